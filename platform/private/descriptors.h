// Whole reads and writes on a file descriptor that go on after a signal
// interrupts them. Async-signal-safe: nothing but write, pwrite and pread.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes all length bytes; false when the file takes no more.
bool write_all(int fd, const void* data, size_t length);
// Writes length bytes at offset at with one write (tried again only when a
// signal stopped it before it wrote anything); the count written, or 0.
size_t write_once_at(int fd, const void* data, size_t length, off_t at);
// Reads up to length bytes from offset at; the count read, short only at the
// end of the file or on an error.
size_t read_all_at(int fd, void* buffer, size_t length, off_t at);
