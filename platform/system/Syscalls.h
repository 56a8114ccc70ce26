#pragma once

// The system's file and device calls, as the library makes them. On a device they
// are the C library's own; the host routes them through its sandbox and drivers.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace android {
namespace sys {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
int close(int fd);
int fsync(int fd);
int fstat(int fd, struct stat* st);
off_t lseek(int fd, off_t offset, int whence);
int ioctl(int fd, unsigned long request, void* arg);
int rename(const char* from, const char* to);
int unlink(const char* path);

DIR* opendir(const char* path);
struct dirent* readdir(DIR* dir);
int closedir(DIR* dir);
int kill(pid_t pid, int signal);

FILE* fopen(const char* path, const char* mode);
int fputc(int c, FILE* stream);
int fclose(FILE* stream);

int usleep(useconds_t usec);

}  // namespace sys
}  // namespace android
