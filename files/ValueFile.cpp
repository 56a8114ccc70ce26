// The value writer: one character, 48 plus the value, into a file the host names.
// The library gives the file and the value no meaning of its own.

#include <cstdint>
#include <cstdio>

#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "system/Syscalls.h"

namespace android {

namespace {

const int64_t kDigitZero = 48;

// A stream closed on every early return; close() hands back the result for the
// path that must know whether the character reached the file.
class Stream {
public:
    explicit Stream(FILE* stream) : mStream(stream) {}
    ~Stream() {
        if (mStream) sys::fclose(mStream);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    FILE* get() const { return mStream; }
    int close() {
        FILE* stream = mStream;
        mStream = nullptr;
        return stream ? sys::fclose(stream) : 0;
    }

private:
    FILE* mStream;
};

}  // namespace

int TvoutInterface::TvoutSetGpuLock(const char* path, int value) {
    if (path == nullptr) {
        TVOUT_LOGE("Can't open file : %s", "(null)");
        return 0;
    }
    // A code outside one byte cannot be written as itself. It is refused before
    // the open, so the file is not even emptied.
    const int64_t code = kDigitZero + value;
    if (code < 0 || code > 255) {
        TVOUT_LOGE("Write to %s Failed", path);
        return 0;
    }

    Stream file(sys::fopen(path, "w"));
    if (file.get() == nullptr) {
        TVOUT_LOGE("Can't open file : %s", path);
        return 0;
    }
    if (sys::fputc(static_cast<int>(code), file.get()) != code) {
        TVOUT_LOGE("Write to %s Failed", path);
        return 0;
    }
    // The character is buffered: the close is where the file takes or refuses it.
    if (file.close() != 0) {
        TVOUT_LOGE("Write to %s Failed", path);
        return 0;
    }
    return 1;
}

}  // namespace android
