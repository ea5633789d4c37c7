// Files named by DOS paths, mapped onto the host's directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private/descriptors.h"
#include "platform/private/host_paths.h"

#ifndef MIV_DATA_DIR
#define MIV_DATA_DIR "/usr/local/share/miv"
#endif
// The installed data directory as seen from the installed programs' directory.
#ifndef MIV_DATA_DIR_FROM_PROGRAM
#define MIV_DATA_DIR_FROM_PROGRAM "../share/miv"
#endif

// Files are read with pread at a position of their own, so a glyph or an
// index record costs one system call and no buffer refill, and written with
// one pwrite each: no buffer ever splits a write, and what a write left on
// disk is known as soon as it returns.
struct PlatformFile {
    int fd;
    bool writable;  // opened with "rb+"
    uint32_t position;
    std::string host;  // the host path it was opened by
};

std::string user_data_directory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/miv";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/miv";
    return std::string();
}

void make_parent_directories(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

namespace {

// Every file opened through file_open (the font, the index, the dictionary),
// so that the document can be told apart from them.
struct OpenedFile {
    std::string host;
    dev_t device;
    ino_t inode;
};

std::vector<OpenedFile>& opened_files() {
    static std::vector<OpenedFile> files;
    return files;
}

void remember_opened(const std::string& host, int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) opened_files().push_back({host, st.st_dev, st.st_ino});
}

// False when to cannot be made; from must be readable.
bool copy_file(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    make_parent_directories(to);
    std::string partial = to + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    std::fclose(in);
    if (ok) ok = std::rename(partial.c_str(), to.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

std::string with_slashes(const char* rest) {
    std::string s(rest);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::vector<PlatformFile*>& open_files() {
    static std::vector<PlatformFile*> files;
    return files;
}

}  // namespace

namespace {
std::string program_directory_override;
}

// The installed resources: share/miv beside the programs' bin directory, so
// that an installed tree finds them wherever it was unpacked; else the
// directory the build was configured to install them in.
const std::string& installed_data_directory() {
    static std::string directory;
    std::string beside = program_directory() + "/" + MIV_DATA_DIR_FROM_PROGRAM;
    struct stat st;
    directory = stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? beside : std::string(MIV_DATA_DIR);
    return directory;
}

const char* resource_directories() {
    static std::string text;
    std::string user = user_data_directory();
    text = "       " + program_directory() + "/ (the program's own directory), then\n       " +
           (user.empty()
                ? installed_data_directory() + "/\n"
                : user + "/,\n       filled from " + installed_data_directory() + "/ the first time.\n");
    return text.c_str();
}

void override_program_directory(const std::string& directory) { program_directory_override = directory; }

const std::string& program_directory() {
    if (!program_directory_override.empty()) return program_directory_override;
    static std::string directory = [] {
        char buffer[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return std::string(".");
        std::string exe(buffer, static_cast<size_t>(n));
        size_t slash = exe.rfind('/');
        return slash == 0 ? std::string("/") : exe.substr(0, slash);
    }();
    return directory;
}

namespace {

bool is_dictionary_file(const std::string& rest) {
    return rest == "/dic/jisyo.dic" || rest == "/dic/jisyo.idx";
}

// The programs as the build made them, in the build tree: they learn into the
// user's data directory as an installed copy does, so that neither a new
// dictionary from the build nor the removal of the tree takes the learned order.
bool run_from_build_tree() {
#ifdef MIV_BUILD_DIR
    char* built = realpath(MIV_BUILD_DIR, nullptr);
    char* running = realpath(program_directory().c_str(), nullptr);
    bool same = built != nullptr && running != nullptr && std::strcmp(built, running) == 0;
    std::free(built);
    std::free(running);
    return same;
#else
    return false;
#endif
}

// The user's copy of a file below source (the installed or built data): an
// installed file is copied there the first time, the dictionary again when
// source holds a new one. A copy that cannot be made says where it could not
// go, rather than passing for a missing resource.
std::string user_copy(const std::string& user, const std::string& source, const std::string& rest) {
    std::string path = user + rest;
    bool copied = is_dictionary_file(rest) ? refresh_user_dictionary(source + "/dic", user + "/dic")
                  : access(path.c_str(), F_OK) == 0 || access((source + rest).c_str(), R_OK) != 0
                      ? true
                      : copy_file(source + rest, path);
    if (!copied) {
        print_line("ERROR --- cannot make or write the data directory %s !!\n", user.c_str());
        end_process(-1);
    }
    return path;
}

}  // namespace

std::string host_path(const char* dos_path) {
    char drive = dos_path[0];
    if (drive != '\0' && dos_path[1] == ':') {
        std::string rest = with_slashes(dos_path + 2);
        if (!rest.empty() && rest[0] != '/') rest.insert(0, "/");
        if (drive == PROGRAM_DRIVE || drive == PROGRAM_DRIVE + 32) {
            std::string user = user_data_directory();
            if (is_dictionary_file(rest) && !user.empty() && run_from_build_tree())
                return user_copy(user, program_directory(), rest);
            return program_directory() + rest;
        }
        if (drive == 'C' || drive == 'c') {
            std::string user = user_data_directory();
            if (user.empty()) return installed_data_directory() + rest;
            return user_copy(user, installed_data_directory(), rest);
        }
    }
    return with_slashes(dos_path);
}

std::string name_cut_to(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

PlatformFile* file_open(const char* path, const char* mode) {
    std::string host = host_path(path);
    bool update = std::strcmp(mode, "rb+") == 0;
    if (!update && std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) return nullptr;
    // A FIFO must not block the editor before it can say what is wrong.
    int fd = open(host.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Directories and devices open on this host but hold no file to edit.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto* file = new PlatformFile{fd, update, 0, host};
    open_files().push_back(file);
    if (mode[1] == 'b') remember_opened(host, fd);  // "r" is only a probe
    return file;
}

size_t file_read(PlatformFile* file, void* buffer, size_t record_size, size_t record_count) {
    if (file == nullptr || record_size == 0) return 0;
    size_t got =
        read_all_at(file->fd, buffer, record_size * record_count, static_cast<off_t>(file->position));
    file->position += static_cast<uint32_t>(got);
    return got / record_size;
}

bool file_write_at(PlatformFile* file, uint32_t offset, const void* bytes, size_t length) {
    if (file == nullptr || !file->writable) return false;
    return write_once_at(file->fd, bytes, length, static_cast<off_t>(offset)) == length;
}

bool file_seek(PlatformFile* file, uint32_t offset) {
    if (file == nullptr) return false;
    file->position = offset;
    return true;
}

void file_close(PlatformFile* file) {
    if (file == nullptr) return;
    auto& files = open_files();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == file) {
            files.erase(files.begin() + static_cast<long>(i));
            break;
        }
    close(file->fd);
    delete file;
}

void close_all_files() {
    while (!open_files().empty()) file_close(open_files().back());
    opened_files().clear();
}

bool file_still_at_path(PlatformFile* file) {
    if (file == nullptr) return false;
    struct stat at_path, opened;
    return stat(file->host.c_str(), &at_path) == 0 && fstat(file->fd, &opened) == 0 &&
           at_path.st_dev == opened.st_dev && at_path.st_ino == opened.st_ino;
}

bool file_holds_on_disk(PlatformFile* file, uint32_t offset, const void* bytes, size_t length) {
    if (file == nullptr) return false;
    // Read a piece at a time into room of its own: nothing is allocated.
    const auto* expected = static_cast<const uint8_t*>(bytes);
    uint8_t on_disk[512];
    for (size_t done = 0; done < length;) {
        size_t piece = std::min(sizeof on_disk, length - done);
        if (read_all_at(file->fd, on_disk, piece, static_cast<off_t>(offset + done)) != piece ||
            std::memcmp(on_disk, expected + done, piece) != 0)
            return false;
        done += piece;
    }
    return true;
}

bool is_editor_file(dev_t device, ino_t inode) {
    for (const OpenedFile& f : opened_files()) {
        struct stat st;
        // Only as the file still stands there: a file long gone may have
        // left its inode number to another.
        if (f.device == device && f.inode == inode && stat(f.host.c_str(), &st) == 0 && st.st_dev == device &&
            st.st_ino == inode)
            return true;
    }
    return false;
}
