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
// Replacing the file must not change what a write into it would have kept:
// - a link at the message path is followed, as an open would, and the file it
//   leads to is replaced beside itself, in its own folder; the link stays. A
//   link to nowhere creates its target where the target's folder exists;
// - the new file takes the old one's mode, and its owner and group where the
//   process may give them;
// - whether the old file may be written at all is asked of the kernel, by
//   opening it for writing (without emptying it) before anything else, so that
//   permissions, ACLs, capabilities, immutable files and read-only mounts refuse
//   the store exactly as they would refuse a write;
// - anything but a regular file at the end of the links (a folder, a FIFO, a
//   device) is refused and left alone.
// Each refusal is the can't-open line, with the file as it was.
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
#include <climits>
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
const int kLinkHops = 40;            // the kernel's own limit for one path
const size_t kTemporarySuffix = 48;  // ".<pid>.<attempt>.tmp"

// The file a store writes: the message file, or the one its links lead to.
struct Target {
    char path[PATH_MAX];
    bool exists;
    struct stat old;  // of the existing file, as the open for writing found it
};

// The folder of a path and the name in it: "/data/log" and "TvoutString.txt".
// The folder of "/x" is "/".
void splitPath(const char* path, char* folder, size_t size, const char** name) {
    const char* slash = std::strrchr(path, '/');
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::snprintf(folder, size, "%.*s", static_cast<int>(length), path);
    *name = slash + 1;
}

// The temporary file of a store into `target`, in the target's own folder, so
// that the rename stays on one file system. Its name is the target's with the
// process id and an attempt number. Within a process the calls come one at a
// time and each renames or removes its file before it returns, so a name can
// only be taken by one left behind by a process that died: O_EXCL refuses it and
// the next number is tried. No counter is kept between calls.
int createTemporaryFile(const char* target, char* path, size_t size) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::snprintf(path, size, "%s.%ld.%d.tmp", target, static_cast<long>(::getpid()), attempt);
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

// True for a temporary file of a store into `target` whose store is over: its
// process is gone, or it is this process, whose stores all end before they return.
bool staleTemporary(const char* name, const char* target) {
    const size_t prefix = std::strlen(target);
    if (std::strncmp(name, target, prefix) != 0 || name[prefix] != '.') return false;
    const char* at = name + prefix + 1;
    long pid = 0, attempt = 0;
    if (!readNumber(&at, '.', &pid) || !readNumber(&at, '.', &attempt) ||
        std::strcmp(at, "tmp") != 0 || pid < 1)
        return false;
    if (pid == static_cast<long>(::getpid())) return true;
    return sys::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A store killed half way leaves its temporary file; the next store into the same
// file removes it. A store of a process still running keeps its file.
void removeStaleTemporaries(const char* folder, const char* target) {
    DIR* entries = sys::opendir(folder);
    if (!entries) return;
    while (struct dirent* entry = sys::readdir(entries)) {
        if (!staleTemporary(entry->d_name, target)) continue;
        char path[PATH_MAX + sizeof entry->d_name + 1];
        std::snprintf(path, sizeof path, "%s/%s", std::strcmp(folder, "/") == 0 ? "" : folder,
                      entry->d_name);
        sys::unlink(path);
    }
    sys::closedir(entries);
}

// A descriptor of the regular file at `path`, or -1 as for a missing file. The
// open does not wait (a FIFO would hold it until a writer came), and anything but
// a regular file is closed again. `st`, when given, receives the file's status.
int openRegularFile(const char* path, int flags, struct stat* st = nullptr) {
    int fd = sys::open(path, flags | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat own;
    if (!st) st = &own;
    if (sys::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        sys::close(fd);
        return -1;
    }
    return fd;
}

// Follows the links at the message path to the file a store writes, one link at
// a time as the kernel would: a relative text is taken from the link's folder,
// and the folder each step lands in is resolved, so that ".." and links in the
// text mean what they mean to an open. False, as for a file that cannot be
// opened, for a loop, a link into a folder that is missing or out of reach, or a
// link to something that is not a regular file.
bool findTarget(Target* target) {
    std::snprintf(target->path, sizeof target->path, "%s", kDefaultStringPath);
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (sys::lstat(target->path, &st) != 0) {
            // Missing: a store creates it, if its folder lets it.
            target->exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            target->exists = true;
            return S_ISREG(st.st_mode);
        }
        if (hop == kLinkHops) return false;

        char text[PATH_MAX];
        const ssize_t n = sys::readlink(target->path, text, sizeof text);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof text)) return false;
        text[n] = '\0';
        char joined[2 * PATH_MAX], folder[PATH_MAX], base[PATH_MAX];
        const char* name;
        if (text[0] == '/') {
            std::snprintf(joined, sizeof joined, "%s", text);
        } else {
            splitPath(target->path, folder, sizeof folder, &name);
            std::snprintf(joined, sizeof joined, "%s/%s", folder, text);
        }
        splitPath(joined, folder, sizeof folder, &name);
        // A text ending in "/", "." or ".." names a folder, which is no message file.
        if (*name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            return false;
        if (sys::realpath(folder, base) == nullptr) return false;
        const int length = std::snprintf(target->path, sizeof target->path, "%s/%s",
                                         std::strcmp(base, "/") == 0 ? "" : base, name);
        if (length < 0 || static_cast<size_t>(length) + kTemporarySuffix >= sizeof target->path)
            return false;
    }
}

// The folder refused the new file, but the message file may still take writes.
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

// The new file takes the old one's owner, group and mode, so that a private
// message stays private and a service's file stays the service's. The owner goes
// first: a change of owner clears the set-id bits, which the mode then puts back.
// An owner the process may not give is left as it is, the group still where the
// process may; a mode that cannot be given fails the store, which would
// otherwise show the message to more readers than before.
bool takeOwnerAndMode(int fd, const struct stat& old) {
    struct stat now;
    if (sys::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        sys::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
        sys::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return sys::fchmod(fd, old.st_mode & 07777) == 0;
}

// The text into an open file, synced and closed; false as soon as a step fails.
bool writeSyncClose(Descriptor* file, const char* text, size_t length) {
    bool written = writeAll(file->get(), text, length) && sys::fsync(file->get()) == 0;
    // The close is checked: on some file systems it is where a write fails.
    return file->close() == 0 && written;
}

// The rename is only as lasting as the folder's entry: it is synced too. The new
// message is in place already, so a failure here is reported and the store stands.
void syncFolder(const char* path) {
    Descriptor folder(sys::open(path, O_RDONLY | O_DIRECTORY));
    if (!folder.valid() || sys::fsync(folder.get()) != 0)
        TVOUT_LOGE("TvoutSetDefaultString can't sync the folder of DEFAULT_STRING_PATH");
}

// The store as it was before there was a temporary file: the message file itself
// emptied and written. Only a file that exists already is taken; the folder has
// just refused to make one.
int storeInPlace(const char* path, const char* text, size_t length, int refused) {
    Descriptor file(openRegularFile(path, O_WRONLY | O_TRUNC));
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

    Target target;
    bool writable = findTarget(&target);
    if (writable && target.exists) {
        // Asked of the kernel, and without O_TRUNC: nothing is emptied yet.
        Descriptor probe(openRegularFile(target.path, O_WRONLY, &target.old));
        writable = probe.valid();
    }
    if (!writable) {
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }
    char folder[PATH_MAX];
    const char* name;
    splitPath(target.path, folder, sizeof folder, &name);
    removeStaleTemporaries(folder, name);

    char temporaryPath[PATH_MAX + kTemporarySuffix];
    Descriptor file(createTemporaryFile(target.path, temporaryPath, sizeof temporaryPath));
    if (!file.valid()) {
        const int error = errno;
        if (folderRefused(error)) return storeInPlace(target.path, text, length, error);
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }

    const int fd = file.get();
    if ((target.exists && !takeOwnerAndMode(fd, target.old)) ||
        !writeSyncClose(&file, text, length) || sys::rename(temporaryPath, target.path) != 0) {
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        file.close();
        sys::unlink(temporaryPath);
        return 0;
    }
    syncFolder(folder);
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
