// The default suspend message file, and the small-file reader it is read back
// through.
//
// The message is rewritten through a new file beside the old one: written,
// synced, renamed over it, and the folder synced, so that a failed store leaves
// the earlier message exactly as it was, a reader sees either the old message or
// the whole new one, and the new one survives a power cut.
//
// Replacing the file must not change what a write into it would have kept:
// - a link at the message path is followed, as an open would, and the file it
//   leads to is replaced beside itself, in its own folder; the link stays. A
//   link to nowhere creates its target where the target's folder exists;
// - the new file takes the old one's mode, owner, group and extended attributes;
// - whether the old file may be written at all is asked of the kernel, by
//   opening it for writing (without emptying it) before anything else, so that
//   permissions, ACLs, capabilities, immutable files and read-only mounts refuse
//   the store exactly as they would refuse a write;
// - anything but a regular file at the end of the links (a folder, a FIFO, a
//   device) is refused and left alone.
// Each refusal is the can't-open line, with the file as it was.
//
// Where a new file cannot stand in for the old one while the old one takes
// writes, the file is rewritten in place instead, and a line says why: the folder
// refuses the new file or its rename (its permissions, a read-only mount, a path
// the platform serves itself), the new file's name would be too long, the file
// has other hard links, or the new file cannot be given the owner, group or an
// attribute the old one has, or keeps one the old one lacks (a folder's default
// ACL). In place, the file is locked against the stores of other processes, and
// the old bytes are read first and put back when the write fails, so a failed
// store still leaves the earlier message (a file the process may write but not
// read is written without that copy, as a write into it would be, and the line
// says so); only a reader or a power cut during the write may see a part.
//
// One line reports every failure after the file to write exists, a write, sync,
// close or rename alike: "TvoutSetDefault write error, fd = %d", with the
// descriptor the text was written through (already closed when the rename fails).
//
// Stores may run on several threads at once: each takes a temporary name of its
// own, and the stale-file sweep leaves the files of stores under way alone.
//
// Both this file and the reader open without waiting and take only a regular
// file: a FIFO or a device in the file's place is treated as a missing file.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Descriptor.h"
#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "system/Syscalls.h"

namespace android {

namespace {

const char kDefaultStringPath[] = "/data/log/TvoutString.txt";
const mode_t kDefaultStringMode = 0644;  // reduced by the process's umask
const int kTemporaryNameAttempts = 64;
const int kLinkHops = 40;                      // the kernel's own limit for one path
const size_t kTemporarySuffix = 48;            // ".<pid>.<number>.tmp"
const size_t kAttributeListLimit = 64 * 1024;  // the kernel's own limit for a list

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

// The temporary files of this process's stores under way. A name goes in before
// its file is made and out once the file is renamed or removed, so that the sweep
// of another thread's store, which takes the same lock, never removes it.
struct InFlight {
    std::mutex mutex;
    std::set<std::string> paths;
};

InFlight& inFlight() {
    static InFlight* names = new InFlight;  // never destroyed: stores may run at exit
    return *names;
}

// Numbers the temporary files of this process: no two stores of it, on any
// thread, take the same name. The numbers go round below the largest the sweep
// reads back, long after any store that took one is over.
std::atomic<unsigned> gTemporaryNumber{0};
const unsigned kTemporaryNumbers = 1u << 30;

// The temporary file of one store into `target`, in the target's own folder, so
// that the rename stays on one file system, and held in the in-flight set from
// before it is made until it is renamed or removed. Its name is the target's with
// the process id and a number of its own; a name already taken (left behind by an
// earlier process of the same id) is refused by O_EXCL, and the next one tried.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The new file's descriptor, or -1 with errno.
    int create(const char* target) {
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            std::snprintf(mPath, sizeof mPath, "%s.%ld.%u.tmp", target,
                          static_cast<long>(::getpid()),
                          gTemporaryNumber.fetch_add(1) % kTemporaryNumbers);
            if (std::strlen(std::strrchr(mPath, '/') + 1) > NAME_MAX) {
                // Refused as the kernel would refuse it, before it is ever tried.
                mPath[0] = '\0';
                errno = ENAMETOOLONG;
                return -1;
            }
            {
                std::lock_guard<std::mutex> lock(inFlight().mutex);
                inFlight().paths.insert(mPath);
            }
            const int fd = sys::open(mPath, O_WRONLY | O_CREAT | O_EXCL, kDefaultStringMode);
            if (fd >= 0) return fd;
            const int error = errno;
            leave();
            errno = error;
            if (error != EEXIST) return -1;
        }
        return -1;
    }
    const char* path() const { return mPath; }
    // Renamed over the target: the name is free again.
    void renamed() { leave(); }
    // Removed, unless it was renamed or never made.
    void remove() {
        if (mPath[0] == '\0') return;
        const int error = errno;
        sys::unlink(mPath);
        leave();
        errno = error;
    }

private:
    void leave() {
        if (mPath[0] == '\0') return;
        std::lock_guard<std::mutex> lock(inFlight().mutex);
        inFlight().paths.erase(mPath);
        mPath[0] = '\0';
    }

    char mPath[PATH_MAX + kTemporarySuffix] = "";
};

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

// The process id in a temporary file's name of a store into `target`, or 0 for
// any other name.
long temporaryOwner(const char* name, const char* target) {
    const size_t prefix = std::strlen(target);
    if (std::strncmp(name, target, prefix) != 0 || name[prefix] != '.') return 0;
    const char* at = name + prefix + 1;
    long pid = 0, number = 0;
    if (!readNumber(&at, '.', &pid) || !readNumber(&at, '.', &number) ||
        std::strcmp(at, "tmp") != 0 || pid < 1)
        return 0;
    return pid;
}

// A store killed half way leaves its temporary file; the next store into the same
// file removes it. A file of another process still running is kept, as is one of
// this process whose store is under way on another thread.
void removeStaleTemporaries(const char* folder, const char* target) {
    DIR* entries = sys::opendir(folder);
    if (!entries) return;
    const long self = static_cast<long>(::getpid());
    while (struct dirent* entry = sys::readdir(entries)) {
        const long pid = temporaryOwner(entry->d_name, target);
        if (pid == 0) continue;
        if (pid != self && !(sys::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            continue;
        char path[PATH_MAX + sizeof entry->d_name + 1];
        std::snprintf(path, sizeof path, "%s/%s", std::strcmp(folder, "/") == 0 ? "" : folder,
                      entry->d_name);
        if (pid != self) {
            sys::unlink(path);
            continue;
        }
        // Checked and removed under the lock: a store cannot take the name between.
        std::lock_guard<std::mutex> lock(inFlight().mutex);
        if (inFlight().paths.count(path) == 0) sys::unlink(path);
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
    const bool seen = sys::fstat(fd, st) == 0;
    if (!seen || !S_ISREG(st->st_mode)) {
        const int error = seen ? EINVAL : errno;
        sys::close(fd);
        errno = error;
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
        if (length < 0 || static_cast<size_t>(length) >= sizeof target->path) return false;
    }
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

namespace {

// Why a store is written in place rather than through a new file.
struct InPlaceReason {
    char text[160];
};

// The new file takes the old one's owner and group, so that a private message
// stays private and a service's file stays the service's. False, with the reason,
// where the process may not give them: a new file that other owner or group
// would lose must not stand in for the old one.
bool takeOwner(int fd, const struct stat& old, InPlaceReason* why) {
    struct stat now;
    if (sys::fstat(fd, &now) != 0) {
        std::snprintf(why->text, sizeof why->text,
                      "can't see the owner of the file beside DEFAULT_STRING_PATH (%s)",
                      std::strerror(errno));
        return false;
    }
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    if (sys::fchown(fd, now.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid,
                    now.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid) == 0)
        return true;
    std::snprintf(why->text, sizeof why->text,
                  "can't give the file beside DEFAULT_STRING_PATH its owner %lu and group %lu (%s)",
                  static_cast<unsigned long>(old.st_uid), static_cast<unsigned long>(old.st_gid),
                  std::strerror(errno));
    return false;
}

// The names of every extended attribute of an open file the process can see, each
// ended by a zero byte; none where the file system keeps none. False with errno.
bool listAttributes(int fd, std::string* names) {
    for (;;) {
        const ssize_t size = sys::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
            names->clear();
            return true;
        }
        if (size >= 0 && static_cast<size_t>(size) <= kAttributeListLimit) {
            names->resize(static_cast<size_t>(size));
            const ssize_t n = size == 0 ? 0 : sys::flistxattr(fd, &(*names)[0], names->size());
            if (n >= 0) {
                names->resize(static_cast<size_t>(n));
                return true;
            }
            if (errno == ERANGE) continue;  // grown between the two calls
        }
        if (size >= 0) errno = E2BIG;
        return false;
    }
}

// The value of one attribute of an open file; false with errno (ENODATA where the
// file has none of that name).
bool readAttribute(int fd, const char* name, std::string* value) {
    ssize_t n = sys::fgetxattr(fd, name, nullptr, 0);
    if (n < 0) return false;
    value->resize(static_cast<size_t>(n) + 1);  // never empty, for &(*value)[0]
    n = sys::fgetxattr(fd, name, &(*value)[0], static_cast<size_t>(n));
    if (n < 0) return false;
    value->resize(static_cast<size_t>(n));
    return true;
}

// The new file takes every extended attribute of the old one the process can see
// (an ACL, a security label, a user's own), and keeps none the old one lacks: what
// the folder gives a file made in it (its default ACL, a label) is taken off
// again, so that the new file lets in no reader the old one kept out. A value the
// new file holds already is left as it is, so that a label the folder gives by
// itself needs no right to relabel. False, with the reason, where an attribute
// cannot be read, given or taken off.
bool copyAttributes(int from, int to, InPlaceReason* why) {
    std::string names;
    if (!listAttributes(from, &names)) {
        std::snprintf(why->text, sizeof why->text,
                      "can't list the attributes of DEFAULT_STRING_PATH file (%s)",
                      std::strerror(errno));
        return false;
    }
    std::set<std::string> kept;
    std::string value, present;
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        if (*name == '\0') continue;
        kept.insert(name);
        if (!readAttribute(from, name, &value) ||
            (!(readAttribute(to, name, &present) && present == value) &&
             sys::fsetxattr(to, name, value.data(), value.size(), 0) != 0)) {
            std::snprintf(why->text, sizeof why->text,
                          "can't give the file beside DEFAULT_STRING_PATH its attribute %.64s (%s)",
                          name, std::strerror(errno));
            return false;
        }
    }
    std::string given;
    if (!listAttributes(to, &given)) {
        std::snprintf(why->text, sizeof why->text,
                      "can't list the attributes of the file beside DEFAULT_STRING_PATH (%s)",
                      std::strerror(errno));
        return false;
    }
    for (size_t at = 0; at < given.size(); at += std::strlen(&given[at]) + 1) {
        const char* name = &given[at];
        if (*name == '\0' || kept.count(name) != 0) continue;
        if (sys::fremovexattr(to, name) != 0) {
            std::snprintf(why->text, sizeof why->text,
                          "can't take the attribute %.64s off the file beside DEFAULT_STRING_PATH "
                          "(%s)",
                          name, std::strerror(errno));
            return false;
        }
    }
    return true;
}

// The attributes of the old file, opened again as the probe opened it, onto the
// new one.
bool takeAttributes(const Target& target, int to, InPlaceReason* why) {
    Descriptor old(openRegularFile(target.path, O_WRONLY));
    if (!old.valid()) {
        std::snprintf(why->text, sizeof why->text,
                      "can't list the attributes of DEFAULT_STRING_PATH file (%s)",
                      std::strerror(errno));
        return false;
    }
    return copyAttributes(old.get(), to, why);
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

// Every byte of an open file, from where it stands to its end.
bool readAll(int fd, std::string* bytes) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = sys::read(fd, chunk, sizeof chunk);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes->append(chunk, static_cast<size_t>(n));
    }
}

// `bytes` as the whole of the open file: written from its start over what is
// there, then cut to their length, and synced. The file is never emptied first,
// so that a failure part way leaves as much of the earlier bytes as it can.
bool overwrite(int fd, const char* bytes, size_t length) {
    return sys::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes, length) &&
           sys::ftruncate(fd, static_cast<off_t>(length)) == 0 && sys::fsync(fd) == 0;
}

// Stores in place run one at a time in a process: two interleaved would leave
// parts of both, and neither could put the earlier message back. Between
// processes, the file itself is locked (below).
std::mutex& inPlaceMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: stores may run at exit
    return *mutex;
}

// An exclusive lock on the file at `path`, through an open of its own, so that
// it holds while the store's other descriptors are closed and opened again: the
// descriptor that holds it, or -1 with errno. Only the file `same` describes is
// locked: one renamed into its place since is not.
int lockFile(const char* path, const struct stat& same) {
    struct stat st;
    // Close-on-exec: a child that another thread starts meanwhile must not keep
    // the lock after the store is over.
    const int fd = openRegularFile(path, O_WRONLY | O_CLOEXEC, &st);
    if (fd < 0) return -1;
    int error = ESTALE;
    if (st.st_dev == same.st_dev && st.st_ino == same.st_ino) {
        for (;;) {
            if (sys::flock(fd, LOCK_EX) == 0) return fd;
            if (errno != EINTR) break;
        }
        error = errno;
    }
    sys::close(fd);
    errno = error;
    return -1;
}

// The store written into the message file itself, where no new file can stand in
// for it. Only a file that exists already is taken. Its bytes are kept first, and
// written back when the new ones fail; a file the process may write but not read
// is written all the same, as a write into it would be, and a line says that a
// failure could not be undone. The file stays locked from before the read until
// the store is over, so that the in-place stores of other processes run one at a
// time with this one.
int storeInPlace(const char* path, const char* text, size_t length, const char* why) {
    std::lock_guard<std::mutex> lock(inPlaceMutex());
    struct stat st;
    int opened = openRegularFile(path, O_RDWR, &st);
    const bool readable = opened >= 0;
    if (!readable && errno == EACCES) opened = openRegularFile(path, O_WRONLY, &st);
    Descriptor file(opened);
    if (!file.valid()) {
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }
    if (readable)
        TVOUT_LOGW("TvoutSetDefaultString %s: written in place", why);
    else
        TVOUT_LOGW(
            "TvoutSetDefaultString %s: written in place, without a copy of the earlier message "
            "(DEFAULT_STRING_PATH file can't be read)",
            why);
    Descriptor held(lockFile(path, st));
    if (!held.valid()) {
        // Nothing is written yet: the earlier message stands.
        TVOUT_LOGE("TvoutSetDefaultString can't lock DEFAULT_STRING_PATH file (%s)",
                   std::strerror(errno));
        return 0;
    }
    const int fd = file.get();
    std::string earlier;
    if (readable && !readAll(fd, &earlier)) {
        // Nothing is written yet: the earlier message stands.
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        return 0;
    }
    const bool written = overwrite(fd, text, length);
    if (file.close() == 0 && written) return 1;
    TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
    if (!readable) {
        TVOUT_LOGE("TvoutSetDefaultString can't put the earlier DEFAULT_STRING_PATH file back");
        return 0;
    }

    // Opened again: the first descriptor may be where the fault lies. Only into
    // the same file: one that a store of another process has renamed into its place
    // meanwhile holds that store's newer message, which stands.
    struct stat now;
    Descriptor again(openRegularFile(path, O_WRONLY | O_CLOEXEC, &now));
    if (again.valid() && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
        TVOUT_LOGE(
            "TvoutSetDefaultString leaves DEFAULT_STRING_PATH file as another store replaced it");
        return 0;
    }
    if (again.valid() && overwrite(again.get(), earlier.data(), earlier.size()) &&
        again.close() == 0) {
        TVOUT_LOGE("TvoutSetDefaultString put the earlier DEFAULT_STRING_PATH file back");
    } else {
        TVOUT_LOGE("TvoutSetDefaultString can't put the earlier DEFAULT_STRING_PATH file back");
    }
    return 0;
}

// The folder refused the new file, or its rename over the old one: its
// permissions, a read-only mount, a path the platform serves itself.
bool folderRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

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
    InPlaceReason why;
    if (target.exists && target.old.st_nlink > 1) {
        // A new file would leave the other names with the old message.
        std::snprintf(why.text, sizeof why.text, "DEFAULT_STRING_PATH file has %lu links",
                      static_cast<unsigned long>(target.old.st_nlink));
        return storeInPlace(target.path, text, length, why.text);
    }
    char folder[PATH_MAX];
    const char* name;
    splitPath(target.path, folder, sizeof folder, &name);
    removeStaleTemporaries(folder, name);

    TemporaryFile temporary;
    Descriptor file(temporary.create(target.path));
    if (!file.valid()) {
        const int error = errno;
        // A name too long for the new file beside it: the file itself may still be
        // written.
        if (folderRefused(error) || error == ENAMETOOLONG) {
            std::snprintf(why.text, sizeof why.text,
                          "can't open DEFAULT_STRING_PATH file beside it (%s)",
                          std::strerror(error));
            return storeInPlace(target.path, text, length, why.text);
        }
        TVOUT_LOGE("TvoutSetDefaultString can't open DEFAULT_STRING_PATH file");
        return 0;
    }

    const int fd = file.get();
    if (target.exists && (!takeOwner(fd, target.old, &why) || !takeAttributes(target, fd, &why))) {
        file.close();
        temporary.remove();
        return storeInPlace(target.path, text, length, why.text);
    }
    // The owner goes first: a change of owner clears the set-id bits, which the
    // mode then puts back. A mode that cannot be given fails the store, which would
    // otherwise show the message to more readers than before.
    if ((target.exists && sys::fchmod(fd, target.old.st_mode & 07777) != 0) ||
        !writeSyncClose(&file, text, length)) {
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        return 0;
    }
    if (sys::rename(temporary.path(), target.path) != 0) {
        const int error = errno;
        temporary.remove();
        if (folderRefused(error)) {
            std::snprintf(why.text, sizeof why.text,
                          "can't rename the file beside DEFAULT_STRING_PATH over it (%s)",
                          std::strerror(error));
            return storeInPlace(target.path, text, length, why.text);
        }
        TVOUT_LOGE("TvoutSetDefault write error, fd = %d", fd);
        return 0;
    }
    temporary.renamed();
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
