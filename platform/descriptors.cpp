/*
 * Carries whole buffers through descriptors, going on after short transfers until done, end of
 * file or failure; write_once_at alone makes do with one write. The positioned calls leave the
 * descriptor's own offset alone. copy_to_end passes each chunk it reads to write_all_at.
 */
#include "platform/private/descriptors.h"

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int FULL_WAIT_MS = 1000;

}  // namespace

bool write_all(int fd, const void* data, size_t length, bool wait_when_full) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = retrying([&] { return write(fd, p, length); });
        if (n < 0 && errno == EAGAIN && wait_when_full) {
            pollfd out = {fd, POLLOUT, 0};
            // The result is not needed: after room or a timeout the write is tried again, so a
            // descriptor that stays full keeps the caller here.
            poll(&out, 1, FULL_WAIT_MS);
            continue;
        }
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool write_all_at(int fd, const void* data, size_t length, off_t at) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = retrying([&] { return pwrite(fd, p, length, at); });
        if (n <= 0) return false;
        p += n;
        // If 4 of 10 bytes go in at offset 100, the next pass writes 6 at 104.
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

size_t write_once_at(int fd, const void* data, size_t length, off_t at) {
    ssize_t n = retrying([&] { return pwrite(fd, data, length, at); });
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t read_all_at(int fd, void* buffer, size_t length, off_t at) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = retrying([&] {
            return pread(fd, static_cast<char*>(buffer) + got, length - got, at + static_cast<off_t>(got));
        });
        // An error and the end of the file both give a short count; document_read probes one more
        // byte to tell them apart.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool copy_to_end(int in, off_t from, int out, off_t& to, uint8_t* chunk, size_t chunk_size) {
    for (;;) {
        ssize_t n = retrying([&] { return pread(in, chunk, chunk_size, from); });
        if (n < 0) return false;
        if (n == 0) return true;
        // On failure `to` stays at this chunk's start, though part of it may be written.
        if (!write_all_at(out, chunk, static_cast<size_t>(n), to)) return false;
        from += n;
        to += n;
    }
}
