// Preloaded into a program (LD_PRELOAD) to count its calls of malloc,
// calloc and realloc; at its exit the count is appended, as a line, to the
// file named by MIV_ALLOCATIONS_FILE. Nothing of the C++ library is used:
// the module is loaded before it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

namespace {
unsigned long calls = 0;
}

void* malloc(size_t size) {
    ++calls;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    ++calls;
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    ++calls;
    return __libc_realloc(p, size);
}

__attribute__((destructor)) static void write_count() {
    const char* path = getenv("MIV_ALLOCATIONS_FILE");
    if (path == nullptr) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char line[32];
    int length = snprintf(line, sizeof line, "%lu\n", calls);
    if (length > 0 && write(fd, line, static_cast<size_t>(length)) < 0) {
    }
    close(fd);
}
}
