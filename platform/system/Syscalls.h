#pragma once

// The system's file and device calls, as the library makes them. On a device they
// are the C library's own; the host routes them through its sandbox and drivers.

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace android {
namespace sys {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
int close(int fd);
int fsync(int fd);
int ioctl(int fd, unsigned long request, void* arg);
int rename(const char* from, const char* to);
int unlink(const char* path);

FILE* fopen(const char* path, const char* mode);
int fputc(int c, FILE* stream);
int fclose(FILE* stream);

int usleep(useconds_t usec);

}  // namespace sys
}  // namespace android
