// The default suspend message file, and the small-file reader it is read back
// through.
//
// The message is never rewritten in place: it goes to a new file beside the old
// one, is synced, and only then renamed over it. A failed store therefore leaves
// the earlier message exactly as it was, and a reader sees either the old message
// or the whole new one, never an empty or partial file.
//
// One line reports every failure after the temporary file exists, a write, sync,
// close or rename alike: "TvoutSetDefault write error, fd = %d", with the
// descriptor the text was written through (already closed when the rename fails).

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Descriptor.h"
#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "system/Syscalls.h"

namespace android {

namespace {

const char kDefaultStringPath[] = "/data/log/TvoutString.txt";
const mode_t kDefaultStringMode = 0644;  // reduced by the process's umask
const int kTemporaryNameAttempts = 64;

// A temporary file in the message's own folder, so that the rename stays on one
// file system. Its name starts with the message file's and holds the process id
// and an attempt number. Within a process the calls come one at a time and each
// renames or removes its file before it returns, so a name can only be taken by
// one left behind by a process that died: O_EXCL refuses it and the next number
// is tried. No counter is kept between calls.
int createTemporaryFile(char* path, size_t size) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::snprintf(path, size, "%s.%ld.%d.tmp", kDefaultStringPath,
                      static_cast<long>(::getpid()), attempt);
        int fd = sys::open(path, O_WRONLY | O_CREAT | O_EXCL, kDefaultStringMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes on until every byte is written: a short count goes on with the rest, an
// interrupted call is retried. A call that writes nothing makes no progress and
// counts as a failure.
bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = sys::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

const char* TvoutInterface::defaultStringPath() { return kDefaultStringPath; }

int TvoutInterface::TvoutSetDefaultString(const char* text) {
    if (text == nullptr) return 0;
    const size_t length = std::strlen(text);
    TVOUT_LOGI("TvoutSetDefaultString = %s", text);

    char temporaryPath[sizeof kDefaultStringPath + 48];
    Descriptor file(createTemporaryFile(temporaryPath, sizeof temporaryPath));
    if (!file.valid()) {
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }

    const int fd = file.get();
    bool stored = writeAll(fd, text, length) && sys::fsync(fd) == 0;
    // The close is checked: on some file systems it is where a write fails.
    stored = file.close() == 0 && stored;
    stored = stored && sys::rename(temporaryPath, kDefaultStringPath) == 0;
    if (!stored) {
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        sys::unlink(temporaryPath);
        return 0;
    }
    return 1;
}

int TvoutInterface::ReadFromFile(const char* path, char* buffer, int length) {
    if (path == nullptr) return 0;
    if (buffer == nullptr || length < 1) {
        TVOUT_LOGE("ReadFromFile %s: no room for a text, length = %d", path, length);
        return 0;
    }

    Descriptor file(sys::open(path, O_RDONLY));
    if (!file.valid()) {
        TVOUT_LOGE("Can't open %s file. fd : %d", path, file.get());
        return 0;
    }

    // One read: the file is small, and whatever lies past `length` bytes is not
    // wanted.
    ssize_t n = sys::read(file.get(), buffer, static_cast<size_t>(length));
    if (n < 0) {
        TVOUT_LOGE("Can't read %s file", path);
        buffer[0] = '\0';
        return 1;
    }
    if (n >= length) n = length - 1;  // room for the terminator
    // Every trailing line feed goes; a carriage return, or a line feed with text
    // after it, stays.
    while (n > 0 && buffer[n - 1] == '\n') --n;
    buffer[n] = '\0';
    return 1;
}

}  // namespace android
