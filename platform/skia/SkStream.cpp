/*
 * Serves reads of a regular file through one block buffer, which read() drains and has fill()
 * replace only once it is empty, so small reads share a system call.
 */
#include "SkStream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/Journal.h"
#include "system/Syscalls.h"

namespace {

// A descriptor of the regular file at `path`, or -1. O_NONBLOCK keeps the open
// of a FIFO from waiting for a writer; a regular file reads as it would without.
int openRegularFile(const char* path) {
    if (!path) return -1;
    int fd = android::sys::open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor, not the path, so the file tested is the file read.
    if (android::sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        android::sys::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SkFILEStream::SkFILEStream(const char path[]) : fFD(openRegularFile(path)) {
    tvout::host::objectCreated("SkFILEStream", this);
}

SkFILEStream::~SkFILEStream() {
    if (fFD >= 0) android::sys::close(fFD);
    tvout::host::objectDestroyed("SkFILEStream", this);
}

bool SkFILEStream::fill() {
    ssize_t n;
    do {
        n = android::sys::read(fFD, fBuffer, kBufferSize);
    } while (n < 0 && errno == EINTR);
    fStart = 0;
    // The end and an error both leave the buffer empty, so a later read() tries again.
    fEnd = n > 0 ? static_cast<size_t>(n) : 0;
    return n > 0;
}

size_t SkFILEStream::read(void* buffer, size_t size) {
    if (fFD < 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (fStart == fEnd && !fill()) break;
        // With full blocks, a first read of 20000 takes 16384, then 3616, leaving 12768 unread.
        size_t n = fEnd - fStart < size - done ? fEnd - fStart : size - done;
        if (out) std::memcpy(out + done, fBuffer + fStart, n);
        fStart += n;
        done += n;
    }
    return done;
}

bool SkFILEStream::rewind() {
    if (fFD < 0) return false;
    // Otherwise the next read() would first return bytes left from the old position.
    fStart = fEnd = 0;
    return android::sys::lseek(fFD, 0, SEEK_SET) == 0;
}
