// Whole reads and writes on a file descriptor that go on after a signal
// interrupts them. Async-signal-safe: nothing but write and pread.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes all length bytes; false when the file takes no more.
bool write_all(int fd, const void* data, size_t length);
// Reads up to length bytes from offset at; the count read, short only at the
// end of the file or on an error.
size_t read_all_at(int fd, void* buffer, size_t length, off_t at);
