// Whole reads and writes on a file descriptor that go on after a signal
// interrupts them. Async-signal-safe: nothing but write, pread, pwrite and poll.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// The result of a system call, made again for as long as a signal
// interrupts it; the one place where EINTR is retried.
template <typename Call>
auto retrying(Call call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Writes all length bytes; false when the file takes no more. With
// wait_when_full, a descriptor in non-blocking mode (a shared terminal) is
// waited on while it is full instead.
bool write_all(int fd, const void* data, size_t length, bool wait_when_full = false);
// Writes all length bytes at offset at; false when the file takes no more.
bool write_all_at(int fd, const void* data, size_t length, off_t at);
// Writes length bytes at offset at with one write (made again only when a
// signal stopped it before it wrote anything); the count written, or 0.
size_t write_once_at(int fd, const void* data, size_t length, off_t at);
// Reads up to length bytes from offset at; the count read, short only at the
// end of the file or on an error.
size_t read_all_at(int fd, void* buffer, size_t length, off_t at);
// Copies from offset `from` of one file to its end, to offset `to` of another,
// through chunk; `to` ends where the copied bytes end. False on an error.
bool copy_to_end(int in, off_t from, int out, off_t& to, uint8_t* chunk, size_t chunk_size);
