#pragma once

#include <cstddef>
#include <cstdio>

#include "SkTypes.h"

// A source of bytes, reference counted.
class SkStream : public SkRefCnt {
public:
    // Reads up to `size` bytes into `buffer`; with a null buffer, skips them.
    // Returns the number of bytes read or skipped.
    virtual size_t read(void* buffer, size_t size) = 0;
    virtual bool rewind() = 0;
};

// A stream over a file, opened for reading ("rb") when made and closed when destroyed,
// both through the system calls (android::sys), so device paths are sandboxed on the
// host. Owns its FILE. Every stream is registered as a live "SkFILEStream" object.
class SkFILEStream : public SkStream {
public:
    explicit SkFILEStream(const char path[] = nullptr);
    ~SkFILEStream() override;

    bool isValid() const { return fFILE != nullptr; }
    size_t read(void* buffer, size_t size) override;
    bool rewind() override;

private:
    FILE* fFILE;
};
