#include "SkStream.h"

#include "host/Journal.h"
#include "system/Syscalls.h"

// Opened and closed through the system calls, so that device paths are sandboxed on
// the host and the journal shows both.
SkFILEStream::SkFILEStream(const char path[])
    : fFILE(path ? android::sys::fopen(path, "rb") : nullptr) {
    tvout::host::objectCreated("SkFILEStream", this);
}

SkFILEStream::~SkFILEStream() {
    if (fFILE) android::sys::fclose(fFILE);
    tvout::host::objectDestroyed("SkFILEStream", this);
}

size_t SkFILEStream::read(void* buffer, size_t size) {
    if (!fFILE) return 0;
    if (buffer) return std::fread(buffer, 1, size, fFILE);
    // Skipping reads too, so the count says how much the file really had.
    char scratch[4096];
    size_t skipped = 0;
    while (skipped < size) {
        size_t want = size - skipped < sizeof scratch ? size - skipped : sizeof scratch;
        size_t got = std::fread(scratch, 1, want, fFILE);
        skipped += got;
        if (got < want) break;
    }
    return skipped;
}

bool SkFILEStream::rewind() {
    if (!fFILE) return false;
    std::clearerr(fFILE);
    return std::fseek(fFILE, 0, SEEK_SET) == 0;
}
