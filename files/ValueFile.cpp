// The value writer: one character, 48 plus the value, into a file the host names.
// The library gives the file and the value no meaning of its own.

#include <fcntl.h>
#include <sys/stat.h>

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

// The stream of a "w" open: written from the start, created (0666 less the
// umask) when missing, emptied when present. The open does not wait, so a FIFO
// with no reader cannot hold the caller; a FIFO is no value node and is refused,
// and anything else the open took (a file, a device node) is written as the
// stream's open would have left it, waiting where a write must.
FILE* openForWriting(const char* path) {
    int fd = sys::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags =
        sys::fstat(fd, &st) == 0 && !S_ISFIFO(st.st_mode) ? sys::fcntl(fd, F_GETFL) : -1;
    FILE* stream = flags >= 0 && sys::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0
                       ? sys::fdopen(fd, "w")
                       : nullptr;
    if (!stream) sys::close(fd);
    return stream;
}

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

    Stream file(openForWriting(path));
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
