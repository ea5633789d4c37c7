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
#include <cstdio>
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
    bool beside_document;            // path is a name in the document's held directory
    char path[COPY_PATH_SIZE];       // "DIR/NAME.save" or "NAME.save", with room behind for ".N"
    char directory[COPY_PATH_SIZE];  // beside the document: the host path its directory had
    size_t length;                   // 0: no such place
    size_t directory_length;         // the directory part, made when missing (data directory only)
    char shown[COPY_PATH_SIZE];      // the path as the closing line shows it, without ".N"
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
void set_place(CopyPlace& place, const std::string& path, size_t directory_length, const std::string& named) {
    place.length = 0;
    std::string shown = printable_text(named);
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
    // Beside the document, through the directory its saves go through: never
    // through a path that may since lead somewhere else.
    int directory = place.beside_document ? held_document_directory() : AT_FDCWD;
    if (directory < 0 && place.beside_document) return false;
    if (place.directory_length > 0) make_directories(place);
    for (int number = 0; number <= LAST_COPY_NUMBER; ++number) {
        name_numbered(place, number);
        int fd = retrying([&] {
            return openat(directory, place.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          COPY_MODE);
        });
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        // A long document's bytes past the held text follow, as a save writes them.
        bool ok = write_all(fd, data, length) && append_document_tail(fd, static_cast<off_t>(length)) &&
                  fsync(fd) == 0;
        if (close(fd) != 0) ok = false;
        if (ok) return true;
        unlinkat(directory, place.path, 0);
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
    std::string name, host;
    document_place(path, name, host);
    size_t slash = host.rfind('/');
    std::string directory = slash == std::string::npos ? "" : host.substr(0, slash + 1);
    // A long name is cut so that NAME.save.999 still fits in a name.
    name = name_cut_to(name, NAME_MAX - (sizeof ".save.999" - 1));
    copy.beside.beside_document = true;
    std::snprintf(copy.beside.directory, sizeof copy.beside.directory, "%s",
                  directory.empty() ? "." : directory.c_str());
    set_place(copy.beside, name + ".save", 0, directory + name + ".save");
    std::string data = user_data_directory();
    if (data.empty()) {
        copy.fallback.length = 0;
        return;
    }
    set_place(copy.fallback, data + "/" + name + ".save", data.size(), data + "/" + name + ".save");
}

void set_copy_encoder(CopyEncoder encoder) { copy.encoder = encoder; }

namespace {

// Whether the document's directory is still the one its path named at the
// start (not renamed or swapped for a link since).
bool directory_still_named(const CopyPlace& place) {
    struct stat named, held;
    return stat(place.directory, &named) == 0 && fstat(held_document_directory(), &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Names a copy in a directory that its path no longer names by where that
// directory is now, as the kernel tells it: a path that leads elsewhere must
// not be shown as the copy's. Bytes outside printable ASCII show as "?".
void name_by_held_directory(const CopyPlace& place) {
    char link[32] = "/proc/self/fd/";
    char digits[12];
    int count = 0;
    for (int fd = held_document_directory(); fd > 0 || count == 0; fd /= 10)
        digits[count++] = static_cast<char>('0' + fd % 10);
    size_t at = std::strlen(link);
    while (count > 0) link[at++] = digits[--count];
    link[at] = '\0';
    size_t room = sizeof copy.written - std::strlen(place.path) - 2;
    ssize_t n = readlink(link, copy.written, room);
    if (n <= 0) n = 0;
    for (ssize_t i = 0; i < n; ++i)
        if (copy.written[i] < 0x20 || copy.written[i] > 0x7E) copy.written[i] = '?';
    copy.written[n] = '/';
    std::memcpy(copy.written + n + 1, place.path, std::strlen(place.path) + 1);
}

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
        if (place->beside_document && !directory_still_named(*place)) {
            name_by_held_directory(*place);
        } else {
            // The shown path, then the ".N" the name was given.
            size_t shown = std::strlen(place->shown);
            std::memcpy(copy.written, place->shown, shown);
            std::memcpy(copy.written + shown, place->path + place->length,
                        std::strlen(place->path + place->length) + 1);
        }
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

void forget_emergency_copy_written() {
    copy.state = NOT_TRIED;
    copy.reported = 0;
}
