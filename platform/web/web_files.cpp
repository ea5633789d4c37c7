// The module's file system (files in memory, the dictionary's directory kept
// in the browser's storage) holds no extended attributes; the C library of
// the module has no calls for them, so a save finds none to copy.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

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

}  // extern "C"
