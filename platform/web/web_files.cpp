// Calls the module's C library lacks. Its file system (files in memory, the
// dictionary's directory kept in the browser's storage) holds no extended
// attributes, so a save finds none to copy; sendfile is a copy through a
// buffer, and memfd_create a file in /tmp removed as soon as it is open.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

extern "C" {

ssize_t flistxattr(int, char*, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t fgetxattr(int, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}

int fsetxattr(int, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}

int fremovexattr(int, const char*) {
    errno = ENOTSUP;
    return -1;
}

ssize_t sendfile(int out_fd, int in_fd, off_t* offset, size_t count) {
    char buffer[16384];
    size_t want = count < sizeof buffer ? count : sizeof buffer;
    ssize_t n = offset != nullptr ? pread(in_fd, buffer, want, *offset) : read(in_fd, buffer, want);
    if (n <= 0) return n;
    ssize_t written = write(out_fd, buffer, static_cast<size_t>(n));
    if (written > 0 && offset != nullptr) *offset += written;
    return written;
}

int memfd_create(const char*, unsigned) {
    static unsigned made = 0;
    for (int tries = 0; tries < 100; ++tries) {
        char path[64];
        std::snprintf(path, sizeof path, "/tmp/miv-memfd-%u", made++);
        int fd = open(path, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0) unlink(path);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // extern "C"
