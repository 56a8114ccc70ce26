#pragma once

// The system's file and device calls, as the library makes them. A device build's
// header of this name hands each to the C library's function of the same name; the
// host routes them through its sandbox, drivers and journal.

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
int lstat(const char* path, struct stat* st);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int fcntl(int fd, int command, int arg = 0);
off_t lseek(int fd, off_t offset, int whence);
int ioctl(int fd, unsigned long request, void* arg);
int rename(const char* from, const char* to);
int unlink(const char* path);
// The text of the link at `path`, not terminated, as the C library's. Where the
// host keeps device paths in a sandbox, the text is a device path as written.
ssize_t readlink(const char* path, char* buffer, size_t size);
// The path with every link, "." and ".." resolved; `resolved` has room for
// PATH_MAX bytes. In a sandbox the links and ".." are those of the device's
// paths: ".." stops at the root, an absolute link text starts there again.
char* realpath(const char* path, char* resolved);

DIR* opendir(const char* path);
struct dirent* readdir(DIR* dir);
int closedir(DIR* dir);
int kill(pid_t pid, int signal);

FILE* fopen(const char* path, const char* mode);
FILE* fdopen(int fd, const char* mode);
int fputc(int c, FILE* stream);
int fclose(FILE* stream);

int usleep(useconds_t usec);

// The calls the message store keeps a file's length and extended attributes with.
int ftruncate(int fd, off_t length);
ssize_t flistxattr(int fd, char* list, size_t size);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size);
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags);

// The calls the message store takes out an extra attribute with, and holds a file
// against another process's store with.
int fremovexattr(int fd, const char* name);
int flock(int fd, int operation);

}  // namespace sys
}  // namespace android
