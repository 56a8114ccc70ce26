// The default suspend message file, and the small-file reader it is read back
// through.
//
// The message is rewritten through a new file beside the old one: written,
// synced, renamed over it, and the folder synced, so that a failed store leaves
// the earlier message exactly as it was, a reader sees either the old message or
// the whole new one, and the new one survives a power cut. Only where the folder
// refuses the new file (its permissions, a read-only mount) while the message
// file itself takes writes is the file rewritten in place, as stores always were,
// so that a store that used to succeed still does; the failure line says so.
//
// One line reports every failure after the file to write exists, a write, sync,
// close or rename alike: "TvoutSetDefault write error, fd = %d", with the
// descriptor the text was written through (already closed when the rename fails).
//
// Both this file and the reader open without waiting and take only a regular
// file: a FIFO or a device in the file's place is treated as a missing file.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
const char kDefaultStringFolder[] = "/data/log";
const char kDefaultStringName[] = "TvoutString.txt";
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

// Reads the decimal digits at *at, up to `stop`; false when there are none or the
// number does not fit.
bool readNumber(const char** at, char stop, long* value) {
    const char* p = *at;
    long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (n > (INT32_MAX - 9) / 10) return false;
        n = n * 10 + (*p - '0');
    }
    if (p == *at || *p != stop) return false;
    *at = p + 1;
    *value = n;
    return true;
}

// True for a temporary file of ours whose store is over: its process is gone, or
// it is this process, whose stores all end before they return.
bool staleTemporary(const char* name) {
    const size_t prefix = sizeof kDefaultStringName - 1;
    if (std::strncmp(name, kDefaultStringName, prefix) != 0 || name[prefix] != '.') return false;
    const char* at = name + prefix + 1;
    long pid = 0, attempt = 0;
    if (!readNumber(&at, '.', &pid) || !readNumber(&at, '.', &attempt) ||
        std::strcmp(at, "tmp") != 0 || pid < 1)
        return false;
    if (pid == static_cast<long>(::getpid())) return true;
    return sys::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A store killed half way leaves its temporary file; the next store removes it.
// A store of a process still running keeps its file.
void removeStaleTemporaries() {
    DIR* folder = sys::opendir(kDefaultStringFolder);
    if (!folder) return;
    while (struct dirent* entry = sys::readdir(folder)) {
        if (!staleTemporary(entry->d_name)) continue;
        char path[sizeof kDefaultStringFolder + sizeof entry->d_name + 1];
        std::snprintf(path, sizeof path, "%s/%s", kDefaultStringFolder, entry->d_name);
        sys::unlink(path);
    }
    sys::closedir(folder);
}

// A descriptor of the regular file at `path`, or -1 as for a missing file. The
// open does not wait (a FIFO would hold it until a writer came), and anything but
// a regular file is closed again.
int openRegularFile(const char* path, int flags) {
    int fd = sys::open(path, flags | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        sys::close(fd);
        return -1;
    }
    return fd;
}

// The folder turned the new file down, but the message file may still take writes.
bool folderRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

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

namespace {

// The text into an open file, synced and closed; false as soon as a step fails.
bool writeSyncClose(Descriptor* file, const char* text, size_t length) {
    bool written = writeAll(file->get(), text, length) && sys::fsync(file->get()) == 0;
    // The close is checked: on some file systems it is where a write fails.
    return file->close() == 0 && written;
}

// The rename is only as lasting as the folder's entry: it is synced too. The new
// message is in place already, so a failure here is reported and the store stands.
void syncFolder() {
    Descriptor folder(sys::open(kDefaultStringFolder, O_RDONLY | O_DIRECTORY));
    if (!folder.valid() || sys::fsync(folder.get()) != 0)
        TVOUT_LOGE("TvoutSetDefaultString can't sync the folder of DEFAULT_STRING_PATH");
}

// The store as it was before there was a temporary file: the message file itself
// emptied and written. Only a file that exists already is taken; the folder has
// just refused to make one.
int storeInPlace(const char* text, size_t length, int refused) {
    Descriptor file(openRegularFile(kDefaultStringPath, O_WRONLY | O_TRUNC));
    if (!file.valid()) {
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }
    TVOUT_LOGE(
        "TvoutSetDefaultString can't open DEFAULT_STRING_PATH file beside it (%s): "
        "written in place",
        std::strerror(refused));
    const int fd = file.get();
    if (!writeSyncClose(&file, text, length)) {
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        return 0;
    }
    return 1;
}

}  // namespace

int TvoutInterface::TvoutSetDefaultString(const char* text) {
    if (text == nullptr) return 0;
    const size_t length = std::strlen(text);
    TVOUT_LOGI("TvoutSetDefaultString = %s", text);
    removeStaleTemporaries();

    char temporaryPath[sizeof kDefaultStringPath + 48];
    Descriptor file(createTemporaryFile(temporaryPath, sizeof temporaryPath));
    if (!file.valid()) {
        const int error = errno;
        if (folderRefused(error)) return storeInPlace(text, length, error);
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }

    const int fd = file.get();
    if (!writeSyncClose(&file, text, length) ||
        sys::rename(temporaryPath, kDefaultStringPath) != 0) {
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        sys::unlink(temporaryPath);
        return 0;
    }
    syncFolder();
    return 1;
}

int TvoutInterface::ReadFromFile(const char* path, char* buffer, int length) {
    if (path == nullptr) return 0;
    if (buffer == nullptr || length < 1) {
        TVOUT_LOGE("ReadFromFile %s: no room for a text, length = %d", path, length);
        return 0;
    }

    Descriptor file(openRegularFile(path, O_RDONLY));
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
