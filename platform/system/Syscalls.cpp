#include "system/Syscalls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/Faults.h"
#include "host/Journal.h"
#include "host/Sandbox.h"
#include "host/System.h"
#include "system/hpd.h"

namespace tvout {
namespace host {
namespace {

// A sandbox folder as the host names it, made absolute against the current
// folder now, so that a later chdir (a service going to "/" as it daemonises)
// does not move the sandbox; links in it are kept as written, for the host to
// change. "" stays "" (the host's own sandbox). False with the reason when the
// current folder cannot be told.
bool absoluteFolder(const std::string& dir, std::string* out, std::string* why) {
    std::string folder = dir;
    if (!folder.empty() && folder[0] != '/') {
        while (folder.compare(0, 2, "./") == 0) folder.erase(0, 2);
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            *why = errno == ENOENT
                       ? "the current folder has been removed"
                       : std::string("the current folder cannot be told: ") + std::strerror(errno);
            *out = dir;
            return false;
        }
        const std::string base = cwd;
        folder = folder == "." ? base : (base == "/" ? "" : base) + "/" + folder;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/.") folder = "/";
    *out = folder;
    return true;
}

// The sandbox a process starts with, and goes back to on a reset: TVOUT_ROOT when it
// is set, so that a host on a desktop can keep its device files somewhere without
// a line of code; the host's own sandbox ("") otherwise. A folder that cannot be
// made absolute is said on standard error and leaves the process without a
// sandbox (*refusal): its files would otherwise land wherever the process goes.
std::string rootFromEnvironment(std::string* refusal) {
    refusal->clear();
    const char* value = std::getenv("TVOUT_ROOT");
    if (value == nullptr || value[0] == '\0') return "";
    std::string root, why;
    if (!absoluteFolder(value, &root, &why)) {
        *refusal = "has no sandbox: TVOUT_ROOT=" + root + " cannot be made absolute (" + why + ")";
        std::fprintf(stderr,
                     "tvout host: TVOUT_ROOT=%s cannot be made absolute: %s; device paths are "
                     "refused until a sandbox is set\n",
                     root.c_str(), why.c_str());
    }
    return root;
}

struct SysState {
    std::mutex mutex;
    std::string root;
    std::string rootRefusal;       // why every device path is refused; "" while the root is usable
    bool standingPending = false;  // the root's standing folders are made at its first use
    std::map<std::string, std::string> maps;
    HpdMode hpd = HpdMode::Absent;
    int hpdState = 0;
    bool virtualClock = false;
    uint64_t slept = 0;
    std::map<int, std::string> fds;        // open descriptors and their device paths
    std::map<int, bool> hpdFds;            // descriptors of the hot-plug node
    std::map<FILE*, std::string> streams;  // open streams and their device paths
    bool logToStderr = true;

    // TVOUT_ROOT is taken when the process starts, before its program can change
    // folder. Its folders wait for the first device path: a program that sets a
    // sandbox of its own, or never uses one (the simulator), makes nothing under it.
    SysState() {
        root = rootFromEnvironment(&rootRefusal);
        standingPending = rootRefusal.empty();
    }
};

SysState& sys() {
    static SysState* s = new SysState;
    return *s;
}

// The platform is loaded before main runs, and so this reads TVOUT_ROOT then.
[[maybe_unused]] const bool kStateAtLoad = (sys(), true);

std::string quoted(const char* s) { return journalQuote(s); }

void journalSys(const std::string& text) { journal().record(Channel::Sys, text); }

// The host path of a call's device path. A refusal sets errno to EACCES and
// leaves the reason in *note, for the call's journal line.
bool hostOf(const char* path, PathUse use, std::string* host, std::string* note) {
    std::string why;
    if (mapDevicePath(path, use, host, &why)) return true;
    *note = " (refused: " + why + ")";
    errno = EACCES;
    return false;
}

std::string pathOf(int fd) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.fds.find(fd);
    return it == s.fds.end() ? std::string() : it->second;
}

}  // namespace

void setSandboxRoot(const std::string& hostDir) {
    std::string root, why, refusal;
    if (!absoluteFolder(hostDir, &root, &why)) {
        refusal = "has no sandbox: " + root + " cannot be made absolute (" + why + ")";
        if (logToStderr())
            std::fprintf(stderr,
                         "tvout host: the sandbox %s cannot be made absolute: %s; device paths "
                         "are refused until another is set\n",
                         root.c_str(), why.c_str());
    } else {
        makeStandingFolders(root, logToStderr());
    }
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = root;
    s.rootRefusal = refusal;
    s.standingPending = false;
}

std::string sandboxRoot() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.root;
}

void mapPath(const std::string& devicePath, const std::string& host) {
    // Absolute now, as the sandbox is: a later chdir does not move the node.
    std::string path, why;
    absoluteFolder(host, &path, &why);
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.maps[devicePath] = path;
}

void clearPathMaps() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.maps.clear();
}

namespace {

// The parts of a device path, or why it is refused. Empty and "." parts go; the
// path is taken to its length, so a zero byte cannot hide what follows it.
bool deviceParts(const std::string& path, std::vector<std::string>* parts, std::string* error) {
    if (path.find('\0') != std::string::npos) {
        *error = "holds a zero byte";
        return false;
    }
    if (path.empty() || path[0] != '/') {
        *error = "does not start with /";
        return false;
    }
    for (size_t at = 1; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (part == "..") {
            *error = "has a .. part";
            return false;
        }
        if (!part.empty() && part != ".") parts->push_back(part);
        at = end + 1;
    }
    return true;
}

bool within(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

const int kLinkHops = 40;  // the kernel's own limit for one path

// Why a path cannot be resolved, from the errno of its realpath.
std::string unresolvable(int error) {
    switch (error) {
        case ELOOP:
            return "a link loop, or too many links";
        case EACCES:
            return "a folder on its way may not be searched";
        case ENAMETOOLONG:
            return "too long";
        default:
            return std::strerror(error);
    }
}

// Where the absolute `path` lands once every link in it is followed, the parts
// past the last one that exists kept as written. A link to nowhere is followed
// to where it points, which is where a write through it creates its file. False
// with the reason in *why when the path cannot be resolved.
bool resolved(std::string path, std::string* out, std::string* why, int hops = 0) {
    std::string rest;
    char buffer[PATH_MAX];
    while (::realpath(path.c_str(), buffer) == nullptr) {
        struct stat st;
        if (errno != ENOENT && errno != ENOTDIR) {
            *why = unresolvable(errno);
            return false;
        }
        if (::lstat(path.c_str(), &st) == 0) {
            // It exists but does not resolve: a link whose target is missing.
            char text[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
            if (!S_ISLNK(st.st_mode) || hops >= kLinkHops) {
                *why = unresolvable(ELOOP);
                return false;
            }
            if (n <= 0 || n >= static_cast<ssize_t>(sizeof text)) {
                *why = "a link on its way cannot be read";
                return false;
            }
            std::string target(text, static_cast<size_t>(n));
            if (target[0] != '/') target = path.substr(0, path.rfind('/') + 1) + target;
            if (!resolved(target, out, why, hops + 1)) return false;
            *out += rest;
            return true;
        }
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            *why = "is not absolute";
            return false;
        }
        if (slash == 0) {  // only "/" exists, and it is itself
            *out = path + rest;
            return true;
        }
        rest = path.substr(slash) + rest;
        path.erase(slash);
    }
    *out = buffer + rest;
    return true;
}

// The sandbox root for a device path, its standing folders made when its use is
// the first since the process started with it; "" with the reason when there
// is none. "/" is the real paths. The folders are made under the mutex: a thread
// that comes at the same moment as the first waits for them, so no caller is
// handed a root whose data/log is not there yet.
std::string rootInUse(std::string* error) {
    std::string root;
    {
        SysState& s = sys();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.rootRefusal.empty()) {
            *error = s.rootRefusal;
            return "";
        }
        root = s.root;
        if (s.standingPending) makeStandingFolders(root, s.logToStderr);
        s.standingPending = false;
    }
    if (root.empty()) root = ownSandbox(error);
    return root;
}

}  // namespace

bool mapDevicePath(const std::string& devicePath, PathUse use, std::string* host,
                   std::string* error) {
    {
        SysState& s = sys();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.maps.find(devicePath);
        if (it != s.maps.end()) {
            // The host's own stand-in for a device: used, never removed.
            if (use == PathUse::Remove) {
                *error = "is served by the host's " + it->second + " and is not removed";
                return false;
            }
            *host = it->second;
            return true;
        }
    }
    const std::string root = rootInUse(error);
    if (root.empty()) return false;
    if (root == "/") {  // the real paths, asked for
        if (devicePath.find('\0') != std::string::npos) {
            *error = "holds a zero byte";
            return false;
        }
        *host = devicePath;
        return true;
    }
    std::vector<std::string> parts;
    if (!deviceParts(devicePath, &parts, error)) return false;
    std::string path = root;
    for (const std::string& part : parts) path += "/" + part;
    if (use == PathUse::Read) {
        *host = path;
        return true;
    }
    if (parts.empty() && use == PathUse::Remove) {
        *error = "is the whole sandbox";
        return false;
    }

    // A write follows every link; a removal takes the entry itself, so only its
    // folder's links count.
    std::string realRoot, landing, why;
    if (!resolved(root, &realRoot, &why)) {
        *error = "has no sandbox: " + root + " cannot be resolved (" + why + ")";
        return false;
    }
    bool ok;
    if (use == PathUse::Write) {
        ok = resolved(path, &landing, &why);
    } else {
        const size_t slash = path.rfind('/');
        ok = resolved(path.substr(0, slash), &landing, &why);
        landing += path.substr(slash);
    }
    if (!ok) {
        *error = "cannot be resolved (" + why + ")";
        return false;
    }
    if (!within(landing, realRoot)) {
        *error = "leads out of the sandbox";
        return false;
    }
    *host = path;
    return true;
}

namespace {

// The device path a resolved host path stands for under `root`: the host path
// itself with the real paths ("/"), the part under the root in a sandbox, and a
// refusal for a path outside the sandbox.
bool deviceOfHost(const std::string& root, const std::string& hostPath, std::string* device,
                  std::string* error) {
    if (root == "/") {
        *device = hostPath;
        return true;
    }
    std::string realRoot, why;
    if (!resolved(root, &realRoot, &why)) realRoot = root;
    for (const std::string& folder : {realRoot, root}) {
        if (!within(hostPath, folder)) continue;
        *device = hostPath.size() == folder.size() ? "/" : hostPath.substr(folder.size());
        return true;
    }
    *error = "leads out of the sandbox";
    return false;
}

}  // namespace

void setHpd(HpdMode mode, int state) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hpd = mode;
    s.hpdState = state;
}

HpdMode hpdMode() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.hpd;
}

void setVirtualClock(bool on) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.virtualClock = on;
}

bool virtualClock() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.virtualClock;
}

uint64_t sleptMicros() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.slept;
}

int openDescriptors() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.fds.size());
}

int openStreams() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.streams.size());
}

int keepDescriptorAside(int fd) {
    if (fd < 0) return fd;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 64) return fd;
    const rlim_t half = limit.rlim_cur / 2;
    const int from = half > static_cast<rlim_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(half);
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, from);
    if (high < 0) return fd;
    ::close(fd);
    return high;
}

void setLogToStderr(bool on) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logToStderr = on;
}

bool logToStderr() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.logToStderr;
}

void resetSystem() {
    // Said on standard error when its folders cannot be made: a process logs there
    // until it says otherwise, and so does one after a reset.
    std::string refusal;
    std::string root = rootFromEnvironment(&refusal);
    if (refusal.empty()) makeStandingFolders(root, true);
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = root;
    s.rootRefusal = refusal;
    s.standingPending = false;
    s.maps.clear();
    s.hpd = HpdMode::Absent;
    s.hpdState = 0;
    s.virtualClock = false;
    s.slept = 0;
    s.logToStderr = true;
}

}  // namespace host
}  // namespace tvout

namespace android {
namespace sys {

using namespace tvout::host;

int open(const char* path, int flags, mode_t mode) {
    if (!path) {
        journalSys("open(null) = -1");
        errno = EFAULT;
        return -1;
    }
    SysState& s = tvout::host::sys();
    int fd = -1;
    std::string note;
    if (std::strcmp(path, HPD_DEVICE_PATH) == 0) {
        HpdMode hpd = hpdMode();
        if (hpd == HpdMode::Absent) {
            errno = ENOENT;
        } else {
            // A real descriptor number, so that it never collides with a file's.
            fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.hpdFds[fd] = true;
            }
        }
    } else {
        const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
        std::string host;
        if (!hostOf(path, writes ? PathUse::Write : PathUse::Read, &host, &note)) {
            // refused: errno and the note say so
        } else if (takeFault(FaultPoint::FileOpen, path)) {
            errno = EACCES;
        } else {
            fd = ::open(host.c_str(), flags | O_CLOEXEC, mode);
        }
    }
    int saved = errno;
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.fds[fd] = path;
    }
    journalSys("open(" + quoted(path) + ") = " + std::to_string(fd) + note);
    errno = saved;
    return fd;
}

ssize_t read(int fd, void* buf, size_t count) {
    std::string path = pathOf(fd);
    ssize_t n;
    if (takeFault(FaultPoint::FileRead, path.c_str())) {
        errno = EIO;
        n = -1;
    } else {
        n = ::read(fd, buf, count);
    }
    int saved = errno;
    journalSys("read(" + std::to_string(fd) + ", " + std::to_string(count) +
               ") = " + std::to_string(n));
    errno = saved;
    return n;
}

ssize_t write(int fd, const void* buf, size_t count) {
    std::string path = pathOf(fd);
    ssize_t n;
    if (takeFault(FaultPoint::FileWrite, path.c_str())) {
        errno = ENOSPC;
        n = -1;
    } else {
        n = ::write(fd, buf, count);
    }
    int saved = errno;
    journalSys("write(" + std::to_string(fd) + ", " + std::to_string(count) +
               ") = " + std::to_string(n));
    errno = saved;
    return n;
}

int close(int fd) {
    SysState& s = tvout::host::sys();
    std::string path = pathOf(fd);
    bool fail = takeFault(FaultPoint::FileClose, path.c_str());
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.fds.erase(fd);
        s.hpdFds.erase(fd);
    }
    int r = ::close(fd);
    if (fail && r == 0) {
        errno = EIO;
        r = -1;
    }
    int saved = errno;
    journalSys("close(" + std::to_string(fd) + ")" + (r == 0 ? "" : " = " + std::to_string(r)));
    errno = saved;
    return r;
}

int fsync(int fd) {
    std::string path = pathOf(fd);
    int r;
    if (takeFault(FaultPoint::FileSync, path.c_str())) {
        errno = EIO;
        r = -1;
    } else {
        r = ::fsync(fd);
        // Character devices such as /dev/null cannot be synced; nothing is lost there.
        if (r != 0 && errno == EINVAL) r = 0;
    }
    int saved = errno;
    journalSys("fsync(" + std::to_string(fd) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

namespace {

const char* typeName(mode_t mode) {
    if (S_ISREG(mode)) return "file";
    if (S_ISDIR(mode)) return "folder";
    if (S_ISFIFO(mode)) return "fifo";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return "other";
}

}  // namespace

int fstat(int fd, struct stat* st) {
    int r = ::fstat(fd, st);
    int saved = errno;
    journalSys("fstat(" + std::to_string(fd) + ") = " + std::to_string(r) +
               (r == 0 ? std::string(", ") + typeName(st->st_mode) : std::string()));
    errno = saved;
    return r;
}

int lstat(const char* path, struct stat* st) {
    int r = -1;
    std::string host, note;
    if (!path || !st) {
        errno = EFAULT;
    } else if (hostOf(path, PathUse::Read, &host, &note)) {
        r = ::lstat(host.c_str(), st);
    }
    int saved = errno;
    journalSys("lstat(" + quoted(path) + ") = " + std::to_string(r) +
               (r == 0 ? std::string(", ") + (S_ISLNK(st->st_mode) ? "link" : typeName(st->st_mode))
                       : std::string()) +
               note);
    errno = saved;
    return r;
}

int fchmod(int fd, mode_t mode) {
    int r = ::fchmod(fd, mode);
    int saved = errno;
    char octal[16];
    std::snprintf(octal, sizeof octal, "0%o", static_cast<unsigned>(mode));
    journalSys("fchmod(" + std::to_string(fd) + ", " + octal + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int fchown(int fd, uid_t owner, gid_t group) {
    int r = ::fchown(fd, owner, group);
    int saved = errno;
    auto id = [](unsigned long v) {
        return v == static_cast<unsigned long>(static_cast<uid_t>(-1)) ? std::string("-1")
                                                                       : std::to_string(v);
    };
    journalSys("fchown(" + std::to_string(fd) + ", " + id(owner) + ", " + id(group) +
               ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int fcntl(int fd, int command, int arg) {
    int r = ::fcntl(fd, command, arg);
    int saved = errno;
    const char* name = command == F_GETFL ? "F_GETFL" : command == F_SETFL ? "F_SETFL" : nullptr;
    journalSys("fcntl(" + std::to_string(fd) + ", " + (name ? name : std::to_string(command)) +
               ", " + std::to_string(arg) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

off_t lseek(int fd, off_t offset, int whence) {
    off_t r = ::lseek(fd, offset, whence);
    int saved = errno;
    journalSys("lseek(" + std::to_string(fd) + ", " + std::to_string(offset) + ", " +
               std::to_string(whence) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int ioctl(int fd, unsigned long request, void* arg) {
    SysState& s = tvout::host::sys();
    bool isHpd;
    HpdMode mode;
    int state;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        isHpd = s.hpdFds.count(fd) != 0;
        mode = s.hpd;
        state = s.hpdState;
    }
    int r;
    std::string name;
    if (isHpd) {
        name = request == HPD_GET_STATE ? "HPD_GET_STATE" : std::to_string(request);
        if (request != HPD_GET_STATE || !arg) {
            errno = EINVAL;
            r = -1;
        } else if (mode == HpdMode::Answering) {
            std::memcpy(arg, &state, sizeof state);
            r = 0;
        } else {
            errno = EIO;
            r = -1;
        }
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%lx", request);
        name = buf;
        r = ::ioctl(fd, request, arg);
    }
    int saved = errno;
    journalSys("ioctl(" + std::to_string(fd) + ", " + name + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int rename(const char* from, const char* to) {
    int r = -1;
    std::string hostFrom, hostTo, note;
    if (!from || !to) {
        errno = EFAULT;
    } else if (!hostOf(from, PathUse::Remove, &hostFrom, &note) ||
               !hostOf(to, PathUse::Remove, &hostTo, &note)) {
        // refused: errno and the note say so
    } else if (takeFault(FaultPoint::FileRename, to)) {
        errno = EIO;
    } else {
        r = ::rename(hostFrom.c_str(), hostTo.c_str());
    }
    int saved = errno;
    journalSys("rename(" + quoted(from) + ", " + quoted(to) + ") = " + std::to_string(r) + note);
    errno = saved;
    return r;
}

int unlink(const char* path) {
    int r = -1;
    std::string host, note;
    if (!path) {
        errno = EFAULT;
    } else if (hostOf(path, PathUse::Remove, &host, &note)) {
        r = ::unlink(host.c_str());
    }
    int saved = errno;
    journalSys("unlink(" + quoted(path) + ") = " + std::to_string(r) + note);
    errno = saved;
    return r;
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    ssize_t r = -1;
    std::string host, note, text;
    if (!path || !buffer) {
        errno = EFAULT;
    } else if (hostOf(path, PathUse::Read, &host, &note)) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(host.c_str(), link, sizeof link);
        std::string why;
        if (n < 0) {
            // errno says why
        } else if (n >= static_cast<ssize_t>(sizeof link)) {
            errno = ENAMETOOLONG;
        } else if (text.assign(link, static_cast<size_t>(n)),
                   text[0] == '/' && !deviceOfHost(rootInUse(&why), text, &text, &why)) {
            note = " (refused: " + why + ")";
            errno = EACCES;
        } else {
            r = static_cast<ssize_t>(std::min(size, text.size()));
            std::memcpy(buffer, text.data(), static_cast<size_t>(r));
        }
    }
    int saved = errno;
    journalSys("readlink(" + quoted(path) + ") = " +
               (r >= 0 ? journalQuote(text.data(), static_cast<size_t>(r)) : std::string("-1")) +
               note);
    errno = saved;
    return r;
}

char* realpath(const char* path, char* resolvedPath) {
    char* r = nullptr;
    std::string note, device, why;
    const std::string root = path && resolvedPath ? rootInUse(&why) : std::string();
    if (!path || !resolvedPath) {
        errno = EFAULT;
    } else if (root.empty()) {
        note = " (refused: " + why + ")";
        errno = EACCES;
    } else if (root == "/") {
        r = ::realpath(path, resolvedPath);
    } else if (path[0] != '/') {
        // A device path under the sandbox starts at its root; ".." parts may
        // climb, and where they land is checked below.
        note = " (refused: does not start with /)";
        errno = EACCES;
    } else {
        char host[PATH_MAX];
        if (::realpath((root + path).c_str(), host) == nullptr) {
            // errno says why
        } else if (!deviceOfHost(root, host, &device, &why)) {
            note = " (refused: " + why + ")";
            errno = EACCES;
        } else if (device.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
        } else {
            std::memcpy(resolvedPath, device.c_str(), device.size() + 1);
            r = resolvedPath;
        }
    }
    int saved = errno;
    journalSys("realpath(" + quoted(path) + ") = " + (r ? quoted(r) : "null") + note);
    errno = saved;
    return r;
}

DIR* opendir(const char* path) {
    DIR* dir = nullptr;
    std::string host, note;
    if (!path) {
        errno = EFAULT;
    } else if (hostOf(path, PathUse::Read, &host, &note)) {
        dir = ::opendir(host.c_str());
    }
    int saved = errno;
    journalSys("opendir(" + quoted(path) + ") = " + (dir ? "ok" : "null") + note);
    errno = saved;
    return dir;
}

struct dirent* readdir(DIR* dir) {
    if (!dir) {
        errno = EFAULT;
        return nullptr;
    }
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    int saved = errno;
    journalSys(std::string("readdir() = ") + (entry ? quoted(entry->d_name) : "null"));
    errno = saved;
    return entry;
}

int closedir(DIR* dir) {
    if (!dir) {
        errno = EFAULT;
        return -1;
    }
    int r = ::closedir(dir);
    int saved = errno;
    journalSys("closedir() = " + std::to_string(r));
    errno = saved;
    return r;
}

int kill(pid_t pid, int signal) {
    int r = ::kill(pid, signal);
    int saved = errno;
    journalSys("kill(" + std::to_string(pid) + ", " + std::to_string(signal) +
               ") = " + std::to_string(r));
    errno = saved;
    return r;
}

FILE* fopen(const char* path, const char* mode) {
    FILE* f = nullptr;
    std::string host, note;
    if (!path || !mode) {
        errno = EFAULT;
    } else if (!hostOf(path,
                       mode[0] == 'r' && !std::strchr(mode, '+') ? PathUse::Read : PathUse::Write,
                       &host, &note)) {
        // refused: errno and the note say so
    } else if (takeFault(FaultPoint::FileOpen, path)) {
        errno = EACCES;
    } else {
        f = ::fopen(host.c_str(), mode);
    }
    int saved = errno;
    if (f) {
        SysState& s = tvout::host::sys();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.streams[f] = path;
    }
    journalSys("fopen(" + quoted(path) + ", " + quoted(mode) + ") = " + (f ? "ok" : "null") + note);
    errno = saved;
    return f;
}

FILE* fdopen(int fd, const char* mode) {
    FILE* f = mode ? ::fdopen(fd, mode) : nullptr;
    int saved = errno;
    if (f) {
        // The stream owns the descriptor now: its close is the stream's.
        SysState& s = tvout::host::sys();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.fds.find(fd);
        s.streams[f] = it == s.fds.end() ? std::string() : it->second;
        if (it != s.fds.end()) s.fds.erase(it);
    }
    journalSys("fdopen(" + std::to_string(fd) + ", " + quoted(mode) + ") = " + (f ? "ok" : "null"));
    errno = saved;
    return f;
}

int fputc(int c, FILE* stream) {
    SysState& s = tvout::host::sys();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.streams.find(stream);
        if (it != s.streams.end()) path = it->second;
    }
    int r;
    if (!stream) {
        r = EOF;
    } else if (takeFault(FaultPoint::FileWrite, path.c_str())) {
        errno = ENOSPC;
        r = EOF;
    } else {
        r = ::fputc(c, stream);
    }
    int saved = errno;
    journalSys("fputc(" + std::to_string(c) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int fclose(FILE* stream) {
    if (!stream) {
        errno = EFAULT;
        return EOF;
    }
    SysState& s = tvout::host::sys();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.streams.find(stream);
        if (it != s.streams.end()) {
            path = it->second;
            s.streams.erase(it);
        }
    }
    bool fail = takeFault(FaultPoint::FileClose, path.c_str());
    int r = ::fclose(stream);
    if (fail && r == 0) {
        errno = EIO;
        r = EOF;
    }
    int saved = errno;
    journalSys("fclose() = " + std::to_string(r));
    errno = saved;
    return r;
}

int usleep(useconds_t usec) {
    journalSys("usleep(" + std::to_string(usec) + ")");
    SysState& s = tvout::host::sys();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.slept += usec;
        if (s.virtualClock) return 0;
    }
    struct timespec ts;
    ts.tv_sec = usec / 1000000;
    ts.tv_nsec = static_cast<long>(usec % 1000000) * 1000;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
}

int ftruncate(int fd, off_t length) {
    int r = ::ftruncate(fd, length);
    int saved = errno;
    journalSys("ftruncate(" + std::to_string(fd) + ", " + std::to_string(length) +
               ") = " + std::to_string(r));
    errno = saved;
    return r;
}

ssize_t flistxattr(int fd, char* list, size_t size) {
    ssize_t r = ::flistxattr(fd, list, size);
    int saved = errno;
    journalSys("flistxattr(" + std::to_string(fd) + ", " + std::to_string(size) +
               ") = " + std::to_string(r));
    errno = saved;
    return r;
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    ssize_t r = -1;
    if (!name) {
        errno = EFAULT;
    } else {
        r = ::fgetxattr(fd, name, value, size);
    }
    int saved = errno;
    journalSys("fgetxattr(" + std::to_string(fd) + ", " + quoted(name) + ", " +
               std::to_string(size) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    int r = -1;
    if (!name) {
        errno = EFAULT;
    } else {
        r = ::fsetxattr(fd, name, value, size, flags);
    }
    int saved = errno;
    journalSys("fsetxattr(" + std::to_string(fd) + ", " + quoted(name) + ", " +
               std::to_string(size) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

}  // namespace sys
}  // namespace android
