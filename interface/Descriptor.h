#pragma once

// A file or device descriptor, closed on every way out of the call that opened it.
// close() hands back the result for the paths that must know whether data reached
// the file.

#include "system/Syscalls.h"

namespace android {

class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) sys::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    int close() {
        int fd = mFd;
        mFd = -1;
        return fd >= 0 ? sys::close(fd) : 0;
    }

private:
    int mFd;
};

}  // namespace android
