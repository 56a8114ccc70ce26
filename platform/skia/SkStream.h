#pragma once

#include <cstddef>

#include "SkTypes.h"

// A source of bytes, reference counted.
class SkStream : public SkRefCnt {
public:
    // Reads up to `size` bytes into `buffer`; with a null buffer, skips them.
    // Returns the number of bytes read or skipped.
    virtual size_t read(void* buffer, size_t size) = 0;
    virtual bool rewind() = 0;
};

// A stream over a regular file, opened for reading when made and closed when
// destroyed, both through the system calls (android::sys), so device paths are
// sandboxed on the host. The open does not wait: a FIFO or a device in the file's
// place gives an invalid stream, as a missing file does. Owns its descriptor and
// its read buffer. Every stream is registered as a live "SkFILEStream" object.
class SkFILEStream : public SkStream {
public:
    explicit SkFILEStream(const char path[] = nullptr);
    ~SkFILEStream() override;
    SkFILEStream(const SkFILEStream&) = delete;
    SkFILEStream& operator=(const SkFILEStream&) = delete;

    bool isValid() const { return fFD >= 0; }
    size_t read(void* buffer, size_t size) override;
    bool rewind() override;

private:
    // Reads the next block into the buffer; false at the end or on an error.
    bool fill();

    static const size_t kBufferSize = 16 * 1024;
    int fFD;
    unsigned char fBuffer[kBufferSize];
    size_t fStart = 0;  // the unread bytes of fBuffer are [fStart, fEnd)
    size_t fEnd = 0;
};
