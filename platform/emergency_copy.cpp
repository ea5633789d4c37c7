// The emergency copy: everything it needs is formed while the editor starts,
// so that writing it takes nothing but open, write, fsync, close and unlink
// and is safe inside a signal handler, with the rest of the program stopped
// at any point.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/private/descriptors.h"
#include "platform/private/emergency.h"
#include "platform/private/host_paths.h"

namespace {

constexpr size_t COPY_PATH_SIZE = 4096 + 32;  // a host path, ".save" and ".NNN"
constexpr int LAST_COPY_NUMBER = 999;         // NAME.save.999 is the last name tried (see below)
// Shift-JIS to UTF-8 at most triples a byte (half-width katakana).
constexpr size_t ENCODED_COPY_SIZE = 3 * 16384;
constexpr mode_t DATA_DIRECTORY_MODE = 0755;
// The copy may hold what the user would not share; only its owner reads it.
constexpr mode_t COPY_MODE = 0600;

constexpr char WRITTEN_START[] = "Unsaved text written to [";
constexpr char WRITTEN_END[] = "]\n";
constexpr char NOT_WRITTEN[] = "Unsaved text could not be written anywhere !\n";

struct CopyPlace {
    char path[COPY_PATH_SIZE];   // "DIR/NAME.save", with room behind for ".N"
    size_t length;               // 0: no such place
    size_t directory_length;     // the directory part, made when missing (data directory only)
    char shown[COPY_PATH_SIZE];  // the path as the closing line shows it, without ".N"
};

struct EmergencyCopy {
    const uint8_t* text;                   // the text block reserved at start-up
    const volatile uint16_t* text_length;  // with the terminating CR LF
    uint16_t capacity;                     // bytes of the block
    const volatile int16_t* modified;      // the editor's modified flag
    CopyEncoder encoder;                   // nullptr: the held bytes as they are
    CopyPlace beside;                      // beside the document
    CopyPlace fallback;                    // in the user's data directory
    char written[COPY_PATH_SIZE + 8];      // the copy made, as the closing line shows it
    volatile sig_atomic_t state;           // CopyState
    volatile sig_atomic_t reported;        // the closing line is written
};

enum CopyState : sig_atomic_t { NOT_TRIED = 0, WRITTEN = 1, FAILED = 2 };

EmergencyCopy copy = {};
uint8_t encoded[ENCODED_COPY_SIZE];

// A directory name may hold any byte; none that the terminal would take as
// a command reaches the closing line.
void set_place(CopyPlace& place, const std::string& path, size_t directory_length) {
    place.length = 0;
    std::string shown = printable_text(path);
    if (path.empty() || path.size() + 1 + 4 > COPY_PATH_SIZE || shown.size() >= COPY_PATH_SIZE) return;
    std::memcpy(place.path, path.data(), path.size());
    place.path[path.size()] = '\0';
    place.length = path.size();
    place.directory_length = directory_length;
    std::memcpy(place.shown, shown.c_str(), shown.size() + 1);
}

// Appends ".N" to the place's name (N from 1); the buffer has room for it.
void name_numbered(CopyPlace& place, int number) {
    char* p = place.path + place.length;
    if (number > 0) {
        char digits[8];
        int count = 0;
        for (int n = number; n > 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
        *p++ = '.';
        while (count > 0) *p++ = digits[--count];
    }
    *p = '\0';
}

// Each directory on the way to the data directory, as mkdir -p would.
void make_directories(CopyPlace& place) {
    for (size_t i = 1; i <= place.directory_length; ++i) {
        if (i < place.directory_length && place.path[i] != '/') continue;
        char saved = place.path[i];
        place.path[i] = '\0';
        mkdir(place.path, DATA_DIRECTORY_MODE);
        place.path[i] = saved;
    }
}

// The first free name of the place gets the bytes; a name already taken
// (even by a dangling link) is never opened. False when the directory
// cannot take the copy: it is then left as it was.
bool write_at(CopyPlace& place, const uint8_t* data, size_t length) {
    if (place.length == 0) return false;
    if (place.directory_length > 0) make_directories(place);
    for (int number = 0; number <= LAST_COPY_NUMBER; ++number) {
        name_numbered(place, number);
        int fd = retrying([&] {
            return open(place.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, COPY_MODE);
        });
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        // A long document's bytes past the held text follow, as a save writes them.
        bool ok = write_all(fd, data, length) && append_document_tail(fd, static_cast<off_t>(length)) &&
                  fsync(fd) == 0;
        if (close(fd) != 0) ok = false;
        if (ok) return true;
        unlink(place.path);
        return false;
    }
    return false;
}

void append(char* line, size_t& used, size_t size, const char* s) {
    size_t n = std::strlen(s);
    if (used + n >= size) n = size - 1 - used;
    std::memcpy(line + used, s, n);
    used += n;
}

}  // namespace

void prepare_emergency_copy(const char* path, const uint8_t* text, const uint16_t* text_length,
                            uint16_t capacity, const int16_t* modified) {
    copy.text = text;
    copy.text_length = text_length;
    copy.capacity = capacity;
    copy.modified = modified;
    copy.state = NOT_TRIED;
    std::string host = host_path(path);
    size_t slash = host.rfind('/');
    std::string directory = slash == std::string::npos ? "" : host.substr(0, slash + 1);
    // A long name is cut so that NAME.save.999 still fits in a name.
    std::string name = name_cut_to(slash == std::string::npos ? host : host.substr(slash + 1),
                                   NAME_MAX - (sizeof ".save.999" - 1));
    set_place(copy.beside, directory + name + ".save", 0);
    std::string data = user_data_directory();
    if (data.empty()) {
        copy.fallback.length = 0;
        return;
    }
    set_place(copy.fallback, data + "/" + name + ".save", data.size());
}

void set_copy_encoder(CopyEncoder encoder) { copy.encoder = encoder; }

namespace {

bool write_copy_now() {
    if (copy.state == WRITTEN) return true;
    if (copy.text == nullptr || copy.modified == nullptr || *copy.modified == 0) return false;
    uint16_t in_use = *copy.text_length;
    if (in_use > copy.capacity) in_use = copy.capacity;
    size_t length = in_use >= 2 ? in_use - 2u : 0u;  // the terminating CR LF stays behind
    const uint8_t* data = copy.text;
    if (copy.encoder != nullptr) {
        size_t n = copy.encoder(copy.text, length, encoded, sizeof encoded);
        // Bytes that cannot take the document's form are kept as they are held.
        if (n <= sizeof encoded) {
            data = encoded;
            length = n;
        }
    }
    for (CopyPlace* place : {&copy.beside, &copy.fallback}) {
        if (!write_at(*place, data, length)) continue;
        // The shown path, then the ".N" the name was given.
        size_t shown = std::strlen(place->shown);
        std::memcpy(copy.written, place->shown, shown);
        std::memcpy(copy.written + shown, place->path + place->length,
                    std::strlen(place->path + place->length) + 1);
        copy.state = WRITTEN;
        return true;
    }
    copy.state = FAILED;
    return false;
}

}  // namespace

// Signals wait while the copy is written, so that an ending that comes
// meanwhile (after a failed save and n) cannot start a second copy.
bool write_emergency_copy() {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    bool written = write_copy_now();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return written;
}

void report_emergency_copy() {
    if (copy.state == NOT_TRIED || copy.reported != 0) return;
    copy.reported = 1;
    char line[sizeof WRITTEN_START + sizeof copy.written + sizeof WRITTEN_END];
    size_t used = 0;
    if (copy.state == WRITTEN) {
        append(line, used, sizeof line, WRITTEN_START);
        append(line, used, sizeof line, copy.written);
        append(line, used, sizeof line, WRITTEN_END);
    } else {
        append(line, used, sizeof line, NOT_WRITTEN);
    }
    ssize_t ignored = write(STDERR_FILENO, line, used);
    (void)ignored;
}

void reset_emergency_copy() { copy = {}; }
