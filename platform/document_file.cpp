// The document's file: found once at start-up, read, and saved so that no
// byte of it is lost and nothing else is written.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/descriptors.h"
#include "platform/private/emergency.h"
#include "platform/private/host_paths.h"

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;  // as the kernel's own limit
constexpr size_t COPY_CHUNK = 65536;    // never more of a file in memory at a time
constexpr int TEMP_NAME_TRIES = 100;

struct DocumentFile {
    std::string path;            // the DOS path it was found by
    std::string host;            // host path of the file (a link's target's)
    std::string directory_path;  // host path of the directory holding the file
    int directory = -1;          // that directory, held from start-up
    std::string name;            // the file's name in it (a link's target's)
    bool known = false;          // identity holds the file read or last saved
    struct stat identity = {};
    int opened = -1;         // the file as read, held until its rest is taken
    int rest = -1;           // a private copy of the bytes beyond the held text, as read
    bool rest_lost = false;  // there were such bytes, and they could not be copied
    // What document_changed last found at the name (nothing, or `seen`):
    // the save writes only that, not a file put there since.
    bool looked = false;
    bool seen_there = false;
    struct stat seen = {};
};

DocumentFile document;

// The new file a save is writing beside the document, until it takes the
// document's name or is removed. An ending that does not wait for the save
// removes it once the emergency copy holds the same text.
char unfinished_save[NAME_MAX + 1];
volatile sig_atomic_t unfinished_save_named = 0;

void name_unfinished_save(const std::string& name) {
    if (name.size() >= sizeof unfinished_save) return;
    std::memcpy(unfinished_save, name.c_str(), name.size() + 1);
    unfinished_save_named = 1;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory handle that openat, renameat and fsync can use; a directory
// that may be searched but not read still gives one for the first two.
int open_directory(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Follows symbolic links in the last part of path until a name that is no
// link or does not exist; false for a loop.
bool follow_links(std::string& path) {
    for (int i = 0; i < MAX_LINKS_FOLLOWED; ++i) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return true;
        std::string next(target, static_cast<size_t>(n));
        path = next[0] == '/' ? next : directory_of(path) + "/" + next;
    }
    return false;
}

// Takes up the document named by path: its directory and its name there.
// The kernel follows the path's links first, with its own rules for them
// (protected_symlinks: root does not follow another user's link in a sticky
// world-writable directory); they are read by hand only to learn where the
// file it reached lies, which must then be that very file. False when the
// kernel refuses a link, for a link loop, and when the name found is not
// the file reached (the links changed meanwhile).
bool take_up(const char* path) {
    close_fd(document.directory);
    close_fd(document.opened);
    close_fd(document.rest);
    document = DocumentFile{};
    document.path = path;
    std::string host = host_path(path);
    int reached = open(host.c_str(), O_PATH | O_CLOEXEC);
    int refused = reached < 0 ? errno : 0;
    struct stat st;
    bool link = lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    bool followed = follow_links(host);
    document.host = host;
    document.directory_path = directory_of(host);
    document.name = name_of(host);
    document.directory = open_directory(document.directory_path);
    if (reached < 0) return followed && !(link && refused == EACCES);
    struct stat found, there;
    bool same = fstat(reached, &found) == 0 && document.directory >= 0 &&
                fstatat(document.directory, document.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_file(found, there);
    close(reached);
    return followed && same;
}

void take_up_if_new(const char* path) {
    if (document.path != path || document.path.empty()) take_up(path);
}

// The directory, opened now if it was missing until now (a new document's).
bool have_directory() {
    if (document.directory < 0) document.directory = open_directory(document.directory_path);
    return document.directory >= 0;
}

bool unchanged(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A save's chunks; the emergency copy has its own, as it may come in the
// middle of a save.
uint8_t save_chunk[COPY_CHUNK];

// Copies from offset `from` of one file to the end of it, to offset `to` of
// another; `to` ends where the copied bytes end.
bool copy_bytes(int in, off_t from, int out, off_t& to) {
    return copy_to_end(in, from, out, to, save_chunk, sizeof save_chunk);
}

// A file of the editor's own, on no name, holding the bytes of `in` from
// offset `from` to its end; -1 when they cannot all be copied into one. In
// the temporary directory, else in memory.
int private_copy(int in, off_t from) {
    const char* tmp = std::getenv("TMPDIR");
    bool own_tmp = tmp != nullptr && tmp[0] != '\0' && std::strcmp(tmp, "/tmp") != 0;
    const char* places[2] = {own_tmp ? tmp : "/tmp", "/tmp"};
    int count = own_tmp ? 2 : 1;
    for (int i = 0; i <= count; ++i) {
        int fd = i < count ? open(places[i], O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)
                           : memfd_create("miv-rest", MFD_CLOEXEC);
        if (fd < 0) continue;
        bool ok = true;
        for (off_t at = from;;) {
            ssize_t n = retrying([&] { return sendfile(fd, in, &at, COPY_CHUNK); });
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && at == from) {
                off_t to = 0;
                ok = copy_bytes(in, from, fd, to);
                break;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
        }
        if (ok) return fd;
        close(fd);
    }
    return -1;
}

constexpr int RANDOM_LETTERS = 6;

// The document's name for a file beside it with `extra` more bytes: cut
// short, at a whole UTF-8 character, where the whole would be longer than
// the directory takes.
std::string name_with_room(int directory, size_t extra) {
    long longest = fpathconf(directory, _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    size_t room = static_cast<size_t>(longest) > extra ? static_cast<size_t>(longest) - extra : 0;
    return name_cut_to(document.name, room);
}

// A new file in directory named lead + the document's name + tag + six
// random letters, opened for reading and writing; -1 when none can be made.
int make_unique_file(int directory, const std::string& lead, const std::string& tag, std::string& name,
                     mode_t mode = 0600) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string prefix = lead + name_with_room(directory, lead.size() + tag.size() + RANDOM_LETTERS) + tag;
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        name = prefix;
        for (int i = 0; i < RANDOM_LETTERS; ++i) name += letters[random() % (sizeof letters - 1)];
        int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void sync_directory(int directory) {
    if (directory >= 0) fsync(directory);
}

// The names of a file's extended attributes, each ended by a zero byte;
// false when they cannot be listed (none where the file system keeps none).
bool attribute_names(int fd, std::vector<char>& names) {
    names.clear();
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(size));
    size = flistxattr(fd, names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<size_t>(size));
    return true;
}

bool has_name(const std::vector<char>& names, const char* name) {
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
        if (std::strcmp(names.data() + at, name) == 0) return true;
    return false;
}

// Gives the new file the old one's owner, group, permissions and extended
// attributes (ACLs among them), and none it has of its own (a folder's
// default ACL); false when any of them cannot be kept.
bool give_identity(int new_fd, int old_fd, const struct stat& old) {
    if (fchown(new_fd, old.st_uid, old.st_gid) != 0) return false;
    if (old_fd >= 0) {
        std::vector<char> names, own;
        if (!attribute_names(old_fd, names) || !attribute_names(new_fd, own)) return false;
        for (size_t at = 0; at < own.size(); at += std::strlen(own.data() + at) + 1)
            if (!has_name(names, own.data() + at) && fremovexattr(new_fd, own.data() + at) != 0) return false;
        for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
            const char* attribute = names.data() + at;
            ssize_t length = fgetxattr(old_fd, attribute, nullptr, 0);
            if (length < 0) return false;
            std::vector<char> value(static_cast<size_t>(length) + 1);
            length = fgetxattr(old_fd, attribute, value.data(), value.size());
            if (length < 0 || fsetxattr(new_fd, attribute, value.data(), static_cast<size_t>(length), 0) != 0)
                return false;
        }
    }
    // Last, as an ACL set above sets the permissions too.
    if (fchmod(new_fd, old.st_mode & 07777) != 0) return false;
    struct stat now;
    return fstat(new_fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

// The bytes beyond a long document's text go behind the text written to
// out, from the private copy taken when the file was read: whatever was done
// to the file since, they are the rest as it was then.
bool append_tail(int out, off_t& end) {
    if (document.rest < 0) return true;
    return copy_bytes(document.rest, 0, out, end);
}

// After a save the file written is the document's file. A rest that could
// not be kept is no longer missing from it.
void adopt(int fd) {
    struct stat st;
    document.known = fstat(fd, &st) == 0;
    document.identity = st;
    document.rest_lost = false;
}

struct OldCopy {
    int fd = -1;
    int directory = -1;  // where it is (the document's directory or the data directory)
    bool own_directory = false;
    std::string name;
};

// False when the copy is still there.
bool remove_copy(OldCopy& copy) {
    bool removed = unlinkat(copy.directory, copy.name.c_str(), 0) == 0;
    sync_directory(copy.directory);
    return removed;
}

// A good save whose copy of the old bytes could not be removed, until it is told.
bool old_copy_left = false;

void close_copy(OldCopy& copy) {
    close_fd(copy.fd);
    if (copy.own_directory) close_fd(copy.directory);
}

// A complete copy of the file's bytes, synced with its name, beside the
// document where the directory takes it, else in the user's data directory.
bool copy_old_bytes(int fd, OldCopy& copy) {
    for (int place = 0; place < 2; ++place) {
        copy = OldCopy{};
        if (place == 0) {
            copy.directory = document.directory;
        } else {
            std::string data = user_data_directory();
            if (data.empty()) return false;
            make_parent_directories(data + "/");
            copy.directory = open_directory(data);
            copy.own_directory = true;
            if (copy.directory < 0) return false;
        }
        copy.fd = make_unique_file(copy.directory, "", ".miv-old-", copy.name);
        off_t end = 0;
        if (copy.fd >= 0 && copy_bytes(fd, 0, copy.fd, end) && fsync(copy.fd) == 0) {
            sync_directory(copy.directory);
            return true;
        }
        if (copy.fd >= 0) remove_copy(copy);
        close_copy(copy);
    }
    return false;
}

// Rewrites the file where it stands. After a crash at any point either the
// file holds its old bytes, or the copy made first does, or the file holds
// the new bytes; after a failure the old bytes are put back from the copy
// (which is kept if even that fails).
ReplaceResult write_in_place(int fd, const uint8_t* data, uint32_t length) {
    struct stat before;
    if (fstat(fd, &before) != 0) return ReplaceResult::write_error;
    OldCopy copy;
    if (!copy_old_bytes(fd, copy)) return ReplaceResult::write_error;

    off_t end = static_cast<off_t>(length);
    bool ok = write_all_at(fd, data, length, 0) && append_tail(fd, end) && fsync(fd) == 0 &&
              ftruncate(fd, end) == 0 && fsync(fd) == 0;
    if (!ok) {
        // Put back whole, the file is again the one read: a later save need not ask.
        off_t restored_end = 0;
        if (copy_bytes(copy.fd, 0, fd, restored_end) && ftruncate(fd, before.st_size) == 0 &&
            fsync(fd) == 0) {
            remove_copy(copy);
            if (document.known && unchanged(before, document.identity)) fstat(fd, &document.identity);
        }
        close_copy(copy);
        return ReplaceResult::write_error;
    }
    adopt(fd);
    if (!remove_copy(copy)) old_copy_left = true;
    close_copy(copy);
    return ReplaceResult::ok;
}

}  // namespace

bool take_old_copy_left() {
    bool left = old_copy_left;
    old_copy_left = false;
    return left;
}

DocumentFound document_find(const char* path) {
    if (!take_up(path)) return DocumentFound::illegal;
    struct stat st;
    if (document.directory < 0 ||
        fstatat(document.directory, document.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DocumentFound::missing;
    // Devices, FIFOs and sockets are told apart before anything opens them.
    if (!S_ISREG(st.st_mode) || is_editor_file(st.st_dev, st.st_ino)) return DocumentFound::illegal;
    int fd =
        openat(document.directory, document.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return DocumentFound::illegal;
    close(fd);
    return DocumentFound::file;
}

long document_read(const char* path, uint8_t* buffer, uint32_t capacity, bool& more) {
    take_up_if_new(path);
    more = false;
    close_fd(document.opened);
    close_fd(document.rest);
    document.rest_lost = false;
    if (document.directory < 0) return -1;
    int fd =
        openat(document.directory, document.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size_t got = read_all_at(fd, buffer, capacity, 0);
    // A read that stopped short on an error, not at the end of the file,
    // would hold a document cut short (an empty one, when it was the first),
    // and a save would write it so: the end is where a read gives nothing.
    uint8_t probe;
    if (got < capacity && retrying([&] { return pread(fd, &probe, 1, static_cast<off_t>(got)); }) != 0) {
        close(fd);
        return DOCUMENT_READ_ERROR;
    }
    document.known = true;
    document.identity = st;
    uint8_t next;
    more = got == capacity && read_all_at(fd, &next, 1, static_cast<off_t>(capacity)) == 1;
    document.opened = fd;
    return static_cast<long>(got);
}

long document_read_beyond(uint64_t offset, uint8_t* buffer, uint32_t capacity) {
    if (document.opened < 0) return 0;
    ssize_t n =
        retrying([&] { return pread(document.opened, buffer, capacity, static_cast<off_t>(offset)); });
    return n < 0 ? 0 : static_cast<long>(n);
}

RestKept document_keep_rest(uint32_t offset) {
    int in = document.opened;
    document.opened = -1;
    close_fd(document.rest);
    document.rest_lost = false;
    if (in < 0) return RestKept::none;
    uint8_t next;
    ssize_t n = retrying([&] { return pread(in, &next, 1, static_cast<off_t>(offset)); });
    if (n != 0) {
        document.rest = n > 0 ? private_copy(in, static_cast<off_t>(offset)) : -1;
        document.rest_lost = document.rest < 0;
    }
    close(in);
    if (n == 0) return RestKept::none;
    return document.rest_lost ? RestKept::lost : RestKept::kept;
}

bool document_rest_lost() { return document.rest_lost; }

bool document_changed(const char* path) {
    document.looked = false;
    if (document.path != path || !have_directory()) return false;
    struct stat st;
    bool there = fstatat(document.directory, document.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) return false;
    document.looked = true;
    document.seen_there = there;
    document.seen = st;
    return there && (!document.known || S_ISLNK(st.st_mode) || !unchanged(st, document.identity));
}

// Whether the file at the name (st, when there is one) is still what
// document_changed found there.
bool as_looked_at(bool there, const struct stat& st) {
    if (!document.looked) return true;
    return there == document.seen_there && (!there || unchanged(st, document.seen));
}

ReplaceResult file_replace(const char* path, const void* bytes, uint32_t length) {
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    take_up_if_new(path);
    if (!have_directory()) return ReplaceResult::open_error;
    const char* name = document.name.c_str();
    struct stat now;
    bool exists = fstatat(document.directory, name, &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return ReplaceResult::open_error;
    // A link put there since the document was read is replaced, never followed.
    bool regular = exists && S_ISREG(now.st_mode);
    if (exists && !regular && !S_ISLNK(now.st_mode)) return ReplaceResult::open_error;
    if (!as_looked_at(exists, now)) return ReplaceResult::changed;

    // Refused exactly where opening the file for writing is refused.
    int old_fd = -1;
    if (regular) {
        old_fd = openat(document.directory, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old_fd < 0) {
            if (errno != EACCES) return ReplaceResult::open_error;
            int write_only = openat(document.directory, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (write_only < 0) return ReplaceResult::open_error;
            close(write_only);
        }
        struct stat opened;
        if (old_fd >= 0 &&
            (fstat(old_fd, &opened) != 0 || !same_file(opened, now) || !as_looked_at(true, opened))) {
            close(old_fd);
            return ReplaceResult::changed;
        }
    }

    // With a second name the file must stay the same file.
    bool in_place = old_fd >= 0 && now.st_nlink > 1;
    if (!in_place) {
        std::string temp_name;
        // A new file gets the permissions the user's umask leaves of 0666.
        int temp = make_unique_file(document.directory, ".", ".miv-", temp_name, regular ? 0600 : 0666);
        if (temp >= 0) name_unfinished_save(temp_name);
        if (temp < 0) {
            if (old_fd < 0) return ReplaceResult::open_error;
            in_place = true;
        } else {
            bool keeps_identity = !regular || give_identity(temp, old_fd, now);
            if (!keeps_identity && old_fd >= 0) {
                in_place = true;
            } else {
                off_t end = static_cast<off_t>(length);
                bool ok = write_all(temp, data, length) && append_tail(temp, end) && fsync(temp) == 0;
                if (!ok) {
                    close(temp);
                    unfinished_save_named = 0;
                    unlinkat(document.directory, temp_name.c_str(), 0);
                    close_fd(old_fd);
                    return ReplaceResult::write_error;
                }
                bool renamed = renameat(document.directory, temp_name.c_str(), document.directory, name) == 0;
                unfinished_save_named = 0;
                if (renamed) {
                    sync_directory(document.directory);
                    adopt(temp);
                    close(temp);
                    close_fd(old_fd);
                    return ReplaceResult::ok;
                }
                // A sticky directory, a bind-mounted file: the file itself may still be written.
                if (old_fd < 0) {
                    close(temp);
                    unlinkat(document.directory, temp_name.c_str(), 0);
                    return ReplaceResult::write_error;
                }
                in_place = true;
            }
            close(temp);
            unfinished_save_named = 0;
            unlinkat(document.directory, temp_name.c_str(), 0);
        }
    }
    ReplaceResult result = write_in_place(old_fd, data, length);
    close(old_fd);
    return result;
}

void document_place(const char* path, std::string& name, std::string& host) {
    take_up_if_new(path);
    name = document.name;
    host = document.host;
}

int held_document_directory() { return document.directory; }

bool append_document_tail(int out, off_t at) {
    static uint8_t chunk[4096];
    if (document.rest < 0) return true;
    return copy_to_end(document.rest, 0, out, at, chunk, sizeof chunk);
}

void remove_unfinished_save() {
    if (unfinished_save_named == 0) return;
    unfinished_save_named = 0;
    unlinkat(document.directory, unfinished_save, 0);
}
