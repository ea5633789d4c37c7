#include "platform/private/descriptors.h"

#include <unistd.h>

#include <cerrno>

bool write_all(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

size_t write_once_at(int fd, const void* data, size_t length, off_t at) {
    ssize_t n;
    do n = pwrite(fd, data, length, at);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t read_all_at(int fd, void* buffer, size_t length, off_t at) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = pread(fd, static_cast<char*>(buffer) + got, length - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}
