// The module's C library has no sendfile; the web front end gives one made
// of pread and write (platform/web/web_files.cpp).
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif
ssize_t sendfile(int out_fd, int in_fd, off_t* offset, size_t count);
#ifdef __cplusplus
}
#endif
