#include "system/Syscalls.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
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
        tvout::host::printToStderr(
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

// The line is built only while the journal keeps or watches lines: with it off
// (the simulator without a trace, the benchmarks) a call costs no formatting.
template <typename Line>
void journalSys(Line&& line) {
    if (journal().active()) journal().record(Channel::Sys, std::string(line()));
}

// The kernel's own large-file bit, which F_GETFL reports on every descriptor of a
// 64-bit process and the C library adds to every open of a 32-bit one. Where the
// C library's O_LARGEFILE is 0 (64-bit x86) only the kernel's number says it.
#if defined(__x86_64__) || defined(__i386__)
const unsigned kLargeFile = 0100000;
#elif defined(__arm__) || defined(__aarch64__)
const unsigned kLargeFile = 0400000;
#else
const unsigned kLargeFile = static_cast<unsigned>(O_LARGEFILE);
#endif

// File flags by name, as the caller wrote them: "O_WRONLY|O_CREAT|O_TRUNC". Their
// numbers differ between processors, and O_LARGEFILE, which the C library adds on
// its own where files are large by default, is left out so that a line reads the
// same on every processor. Bits without a name follow in hex.
std::string fileFlags(int flags) {
    std::string out;
    switch (flags & O_ACCMODE) {
        case O_RDONLY:
            out = "O_RDONLY";
            break;
        case O_WRONLY:
            out = "O_WRONLY";
            break;
        case O_RDWR:
            out = "O_RDWR";
            break;
        default:
            out = "O_ACCMODE";
            break;
    }
    unsigned rest = static_cast<unsigned>(flags) & ~static_cast<unsigned>(O_ACCMODE) & ~kLargeFile;
    // Flags made of several bits come before their parts.
    static const struct {
        int bits;
        const char* name;
    } kNames[] = {
        {O_TMPFILE, "O_TMPFILE"},     {O_SYNC, "O_SYNC"},         {O_CREAT, "O_CREAT"},
        {O_EXCL, "O_EXCL"},           {O_NOCTTY, "O_NOCTTY"},     {O_TRUNC, "O_TRUNC"},
        {O_APPEND, "O_APPEND"},       {O_NONBLOCK, "O_NONBLOCK"}, {O_DSYNC, "O_DSYNC"},
        {O_DIRECTORY, "O_DIRECTORY"}, {O_NOFOLLOW, "O_NOFOLLOW"}, {O_CLOEXEC, "O_CLOEXEC"},
        {O_DIRECT, "O_DIRECT"},       {O_NOATIME, "O_NOATIME"},   {O_PATH, "O_PATH"},
        {O_ASYNC, "O_ASYNC"},
    };
    for (const auto& flag : kNames) {
        const unsigned bits = static_cast<unsigned>(flag.bits);
        if ((rest & bits) != bits) continue;
        out += "|";
        out += flag.name;
        rest &= ~bits;
    }
    if (rest != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "|0x%x", rest);
        out += hex;
    }
    return out;
}

std::string octalMode(mode_t mode) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "0%o", static_cast<unsigned>(mode));
    return octal;
}

std::string flockOperation(int operation) {
    const int kind = operation & ~LOCK_NB;
    std::string out = kind == LOCK_SH   ? "LOCK_SH"
                      : kind == LOCK_EX ? "LOCK_EX"
                      : kind == LOCK_UN ? "LOCK_UN"
                                        : std::to_string(kind);
    if (operation & LOCK_NB) out += "|LOCK_NB";
    return out;
}

const char* whenceName(int whence) {
    switch (whence) {
        case SEEK_SET:
            return "SEEK_SET";
        case SEEK_CUR:
            return "SEEK_CUR";
        case SEEK_END:
            return "SEEK_END";
        default:
            return nullptr;
    }
}

// How a device path was mapped, or why not, beyond the host path itself.
struct Mapping {
    int kernelError = 0;  // the errno a device's kernel fails the call with; 0: the sandbox's
    bool noted = true;    // the reason goes in the call's journal line
    bool served = false;  // served by a map: the device's node, not a link whatever the host's is
};

bool mapForUse(const std::string& devicePath, PathUse use, bool followLast, std::string* host,
               std::string* error, Mapping* mapping);

// The last part's link is followed for a read or a write, unless the call says not to.
bool followsLast(PathUse use) { return use == PathUse::Read || use == PathUse::Write; }

// The host path of a call's device path. A refusal of the sandbox's own sets errno
// to EACCES; one the kernel makes on a device sets its errno. The reason is left in
// *note, for the call's journal line, where the walk found it (a loop or a missing
// folder on a read is left to the kernel's line, as on a device).
bool hostOf(const char* path, PathUse use, bool followLast, std::string* host, std::string* note,
            Mapping* mapping) {
    std::string why;
    if (mapForUse(path, use, followLast, host, &why, mapping)) return true;
    if (mapping->noted) *note = " (refused: " + why + ")";
    errno = mapping->kernelError != 0 ? mapping->kernelError : EACCES;
    return false;
}

bool hostOf(const char* path, PathUse use, std::string* host, std::string* note) {
    Mapping mapping;
    return hostOf(path, use, followsLast(use), host, note, &mapping);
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
            tvout::host::printToStderr(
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

const int kLinkHops = 40;  // the kernel's own limit for one path

// Why a path cannot be walked, from the errno of the step that failed.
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

// A path ending in "/" or "/." names a folder: the kernel follows its last part,
// whatever the call, and fails where that is no folder.
bool namesFolder(const std::string& path) {
    return (!path.empty() && path.back() == '/') ||
           (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0);
}

// The device path a map serves, a trailing "/" or "/." aside; "" for none.
std::string servedPath(const std::map<std::string, std::string>& maps, const std::string& path) {
    if (maps.count(path) != 0) return path;
    std::string bare = path;
    while (bare.size() > 1 && namesFolder(bare))
        bare.erase(bare.size() - (bare.back() == '/' ? 1 : 2));
    return maps.count(bare) != 0 ? bare : std::string();
}

// The parts of a path, empty and "." parts gone; ".." kept, for the walk to take.
void splitParts(const std::string& path, std::deque<std::string>* parts, bool atFront) {
    std::vector<std::string> found;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") found.push_back(part);
        at = end + 1;
    }
    if (atFront)
        parts->insert(parts->begin(), found.begin(), found.end());
    else
        parts->insert(parts->end(), found.begin(), found.end());
}

std::string joined(const std::string& root, const std::vector<std::string>& parts) {
    std::string path = root;
    for (const std::string& part : parts) path += "/" + part;
    return path;
}

// Where a device path lands in a sandbox.
struct Landing {
    std::string host;       // the path to hand the kernel: no link on it past the root
    std::string device;     // the device path it stands for once its links are followed
    int missing = 0;        // the errno of the step that found no entry; 0 when all exist
    bool folder = false;    // the path names a folder: `host` ends in "/", for the kernel to check
    bool lastLink = false;  // the last part is a link, kept as it is
    bool served = false;    // the last link's text is a mapped device path, `host` its host path
};

// Walks the device path `path` under the sandbox `root` as the kernel walks a path
// in a chroot: part by part, each link followed where it lies, an absolute text
// starting again at the sandbox's root (or, when it is exactly a mapped device
// path and nothing follows it, at the host path that serves it), ".." at the
// root staying there, at most kLinkHops links in all. The last part's link is
// followed only when `followLast`; a path (or a last link's text) ending in "/"
// or "/." is handed on with a trailing "/", for the kernel to check the folder.
// Where a part has no entry (or cannot be looked at) the walk stops and the rest
// is kept as written: the kernel stops at that same part, so nothing past it is
// reached. False with the reason, and
// the errno the call fails with, for a loop; when `strict`, also for a step that
// fails other than as a missing entry, and for a ".." in the rest kept as
// written.
//
// The walk and the kernel's call are two steps: a link swapped in between is
// followed by the kernel on the host's terms. A sandbox guards a host's files
// from a device's paths, not from another process of the host.
bool walk(const std::string& root, const std::string& path, bool followLast, bool strict,
          const std::map<std::string, std::string>& maps, Landing* out, std::string* why,
          int* error) {
    std::deque<std::string> todo;
    splitParts(path, &todo, false);
    std::vector<std::string> done;
    out->folder = namesFolder(path);
    int links = 0;
    bool inFolder = true;  // what `done` names is a folder, which a next part needs
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        struct stat st;
        const std::string here = joined(root, done) + "/" + part;
        const bool looked = inFolder && part != ".." && ::lstat(here.c_str(), &st) == 0;
        if (inFolder && part == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        if (!looked) {
            const int step = inFolder ? errno : ENOTDIR;
            if (strict && step != ENOENT && step != ENOTDIR) {
                *why = unresolvable(step);
                *error = step;
                return false;
            }
            todo.push_front(part);
            // The kernel fails at this part, but a host that makes the folders
            // of a write one by one would climb on with a ".." after it.
            if (strict && std::find(todo.begin(), todo.end(), "..") != todo.end()) {
                *why = "a .. past a part that is missing";
                *error = step;
                return false;
            }
            done.insert(done.end(), todo.begin(), todo.end());
            out->host = joined(root, done) + (out->folder ? "/" : "");
            out->device = joined("", done);
            out->missing = step;
            return true;
        }
        const bool last = todo.empty();
        if (!S_ISLNK(st.st_mode) || (last && !followLast)) {
            done.push_back(part);
            inFolder = S_ISDIR(st.st_mode);
            out->lastLink = last && S_ISLNK(st.st_mode);
            continue;
        }
        if (++links > kLinkHops) {
            *why = unresolvable(ELOOP);
            *error = ELOOP;
            return false;
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlink(here.c_str(), text, sizeof text);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof text)) {
            *why = "a link on its way cannot be read";
            *error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        const std::string target(text, static_cast<size_t>(n));
        if (last && namesFolder(target)) out->folder = true;
        if (target[0] == '/') {
            const std::string served = last ? servedPath(maps, target) : std::string();
            if (!served.empty()) {
                out->host = maps.at(served) + (out->folder ? "/" : "");
                out->device = served;
                out->missing = 0;
                out->served = true;
                return true;
            }
            done.clear();
        }
        splitParts(target, &todo, true);
    }
    out->host = joined(root, done) + (out->folder && !done.empty() ? "/" : "");
    out->device = done.empty() ? "/" : joined("", done);
    out->missing = 0;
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

std::map<std::string, std::string> pathMaps() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.maps;
}

// mapDevicePath, with the last part's link followed only when `followLast` (a path
// naming a folder follows it all the same, but for a removal), and in *mapping
// the errno of a refusal the kernel itself makes on a device (a link loop, a
// missing folder, a name too long), which fails the call with that errno; the
// sandbox's own refusals leave it 0.
bool mapForUse(const std::string& devicePath, PathUse use, bool followLast, std::string* host,
               std::string* error, Mapping* mapping) {
    *mapping = Mapping();
    std::map<std::string, std::string> maps = pathMaps();
    const std::string served = servedPath(maps, devicePath);
    if (!served.empty()) {
        // The host's own stand-in for a device: used, never removed.
        if (use == PathUse::Remove) {
            *error = "is served by the host's " + maps[served] + " and is not removed";
            return false;
        }
        *host = maps[served] + (served == devicePath ? "" : "/");
        mapping->served = true;
        return true;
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
    if (parts.empty() && use == PathUse::Remove) {
        *error = "is the whole sandbox";
        return false;
    }
    // A read or a look at an entry fails in the kernel where a folder may not be
    // searched, as it does on a device; a write or a removal says so here.
    const bool strict = use == PathUse::Write || use == PathUse::Remove;
    if (strict) {
        char realRoot[PATH_MAX];
        if (::realpath(root.c_str(), realRoot) == nullptr && errno != ENOENT) {
            *error =
                "has no sandbox: " + root + " cannot be resolved (" + unresolvable(errno) + ")";
            return false;
        }
    }
    // The kernel follows the last part of a folder's path for a look or an open;
    // a removal takes the entry itself, and fails where it is no folder.
    if (namesFolder(devicePath) && use != PathUse::Remove) followLast = true;
    Landing landing;
    std::string why;
    int failed = 0;
    if (!walk(root, devicePath, followLast, strict, maps, &landing, &why, &failed)) {
        *error = "cannot be resolved (" + why + ")";
        mapping->kernelError = failed;
        mapping->noted = strict;
        return false;
    }
    if (use == PathUse::Remove && landing.folder && landing.lastLink) {
        *error = "ends in /, and is a link, not a folder";
        mapping->kernelError = ENOTDIR;
        mapping->noted = false;
        return false;
    }
    if (strict && landing.host.size() >= PATH_MAX) {
        *error = "cannot be resolved (too long)";
        mapping->kernelError = ENAMETOOLONG;
        return false;
    }
    *host = landing.host;
    mapping->served = landing.served;
    return true;
}

}  // namespace

bool mapDevicePath(const std::string& devicePath, PathUse use, std::string* host,
                   std::string* error) {
    Mapping mapping;
    return mapForUse(devicePath, use, followsLast(use), host, error, &mapping);
}

namespace {

// The device path of `path` with every link, "." and ".." resolved, as the C
// library's realpath gives it on a device: every part must exist. False with
// errno set as the C library sets it, and *why empty: nothing here is the
// sandbox's own refusal.
bool deviceRealpath(const std::string& root, const std::string& path, std::string* device,
                    std::string* why) {
    Landing landing;
    int failed = 0;
    if (!walk(root, path, true, false, pathMaps(), &landing, why, &failed)) {
        why->clear();  // a loop fails the C library's realpath as it is
        errno = failed;
        return false;
    }
    if (landing.missing != 0) {
        why->clear();
        errno = landing.missing;
        return false;
    }
    struct stat st;
    if (landing.folder && ::stat(landing.host.c_str(), &st) != 0) {
        why->clear();  // the kernel's ENOTDIR, for a file named as a folder
        return false;
    }
    *device = landing.device;
    return true;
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

void printToStderr(const char* format, ...) {
    sigset_t pipe, old, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const bool blocked = pthread_sigmask(SIG_BLOCK, &pipe, &old) == 0;
    const bool wasPending =
        blocked && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(stderr, format, args);
    const int error = errno;
    va_end(args);
    if (!blocked) return;
    if (written < 0 && error == EPIPE && !wasPending && sigpending(&pending) == 0 &&
        sigismember(&pending, SIGPIPE) == 1) {
        const timespec now = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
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
    // A mode is passed, and shown, only where the call may make a file.
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    if (!path) {
        journalSys([&] {
            return "open(null, " + fileFlags(flags) + (makes ? ", " + octalMode(mode) : "") +
                   ") = -1";
        });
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
        const PathUse use = writes ? PathUse::Write : PathUse::Read;
        // O_NOFOLLOW, and O_CREAT with O_EXCL, take the last part itself: the
        // kernel fails on a link there (ELOOP, EEXIST) rather than reach its target.
        const bool keepLast =
            (flags & O_NOFOLLOW) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
        std::string host;
        Mapping mapping;
        if (!hostOf(path, use, !keepLast, &host, &note, &mapping)) {
            // refused: errno and the note say so
        } else if (takeFault(FaultPoint::FileOpen, path)) {
            errno = EACCES;
        } else {
            // A map stands for the device's node, which is no link whatever
            // serves it on the host.
            const int hostFlags = (flags | O_CLOEXEC) & (mapping.served ? ~O_NOFOLLOW : ~0);
            fd = ::open(host.c_str(), hostFlags, mode);
        }
    }
    int saved = errno;
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.fds[fd] = path;
    }
    journalSys([&] {
        return "open(" + quoted(path) + ", " + fileFlags(flags) +
               (makes ? ", " + octalMode(mode) : "") + ") = " + std::to_string(fd) + note;
    });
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
    journalSys([&] {
        return "read(" + std::to_string(fd) + ", " + std::to_string(count) +
               ") = " + std::to_string(n);
    });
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
    journalSys([&] {
        return "write(" + std::to_string(fd) + ", " + std::to_string(count) +
               ") = " + std::to_string(n);
    });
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
    journalSys([&] {
        return "close(" + std::to_string(fd) + ")" + (r == 0 ? "" : " = " + std::to_string(r));
    });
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
    journalSys([&] { return "fsync(" + std::to_string(fd) + ") = " + std::to_string(r); });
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
    journalSys([&] {
        return "fstat(" + std::to_string(fd) + ") = " + std::to_string(r) +
               (r == 0 ? std::string(", ") + typeName(st->st_mode) : std::string());
    });
    errno = saved;
    return r;
}

int lstat(const char* path, struct stat* st) {
    int r = -1;
    std::string host, note;
    Mapping mapping;
    if (!path || !st) {
        errno = EFAULT;
    } else if (hostOf(path, PathUse::Entry, false, &host, &note, &mapping)) {
        // A mapped path is the device's node: what serves it is looked at as it leads.
        r = mapping.served ? ::stat(host.c_str(), st) : ::lstat(host.c_str(), st);
    }
    int saved = errno;
    journalSys([&] {
        return "lstat(" + quoted(path) + ") = " + std::to_string(r) +
               (r == 0 ? std::string(", ") + (S_ISLNK(st->st_mode) ? "link" : typeName(st->st_mode))
                       : std::string()) +
               note;
    });
    errno = saved;
    return r;
}

int fchmod(int fd, mode_t mode) {
    int r = ::fchmod(fd, mode);
    int saved = errno;
    journalSys([&] {
        return "fchmod(" + std::to_string(fd) + ", " + octalMode(mode) + ") = " + std::to_string(r);
    });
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
    journalSys([&] {
        return "fchown(" + std::to_string(fd) + ", " + id(owner) + ", " + id(group) +
               ") = " + std::to_string(r);
    });
    errno = saved;
    return r;
}

int fcntl(int fd, int command, int arg) {
    int r = ::fcntl(fd, command, arg);
    int saved = errno;
    // The file status flags by name, both those set and those read back.
    journalSys([&] {
        std::string line = "fcntl(" + std::to_string(fd) + ", ";
        if (command == F_GETFL)
            line += "F_GETFL) = " + (r >= 0 ? fileFlags(r) : std::to_string(r));
        else if (command == F_SETFL)
            line += "F_SETFL, " + fileFlags(arg) + ") = " + std::to_string(r);
        else
            line +=
                std::to_string(command) + ", " + std::to_string(arg) + ") = " + std::to_string(r);
        return line;
    });
    errno = saved;
    return r;
}

off_t lseek(int fd, off_t offset, int whence) {
    off_t r = ::lseek(fd, offset, whence);
    int saved = errno;
    journalSys([&] {
        const char* name = whenceName(whence);
        return "lseek(" + std::to_string(fd) + ", " + std::to_string(offset) + ", " +
               (name ? name : std::to_string(whence)) + ") = " + std::to_string(r);
    });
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
    journalSys(
        [&] { return "ioctl(" + std::to_string(fd) + ", " + name + ") = " + std::to_string(r); });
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
    journalSys([&] {
        return "rename(" + quoted(from) + ", " + quoted(to) + ") = " + std::to_string(r) + note;
    });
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
    journalSys([&] { return "unlink(" + quoted(path) + ") = " + std::to_string(r) + note; });
    errno = saved;
    return r;
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    ssize_t r = -1;
    std::string host, note, text;
    Mapping mapping;
    if (!path || !buffer) {
        errno = EFAULT;
    } else if (!hostOf(path, PathUse::Entry, false, &host, &note, &mapping)) {
        // refused: errno and the note say so
    } else if (mapping.served) {
        errno = EINVAL;  // the device's node is no link
    } else {
        // The text as written: in a sandbox an absolute text is a device path
        // already, as the walk of every call takes it.
        char link[PATH_MAX];
        const ssize_t n = ::readlink(host.c_str(), link, sizeof link);
        if (n < 0) {
            // errno says why
        } else if (n >= static_cast<ssize_t>(sizeof link)) {
            errno = ENAMETOOLONG;
        } else {
            text.assign(link, static_cast<size_t>(n));
            r = static_cast<ssize_t>(std::min(size, text.size()));
            std::memcpy(buffer, text.data(), static_cast<size_t>(r));
        }
    }
    int saved = errno;
    journalSys([&] {
        return "readlink(" + quoted(path) + ") = " +
               (r >= 0 ? journalQuote(text.data(), static_cast<size_t>(r)) : std::string("-1")) +
               note;
    });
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
        // climb, and stop at the root as they do there.
        note = " (refused: does not start with /)";
        errno = EACCES;
    } else if (std::strlen(path) >= PATH_MAX) {
        errno = ENAMETOOLONG;
    } else if (!deviceRealpath(root, path, &device, &why)) {
        const int failed = errno;
        if (!why.empty()) note = " (refused: " + why + ")";
        errno = failed;
    } else if (device.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
    } else {
        std::memcpy(resolvedPath, device.c_str(), device.size() + 1);
        r = resolvedPath;
    }
    int saved = errno;
    journalSys(
        [&] { return "realpath(" + quoted(path) + ") = " + (r ? quoted(r) : "null") + note; });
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
    journalSys([&] { return "opendir(" + quoted(path) + ") = " + (dir ? "ok" : "null") + note; });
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
    journalSys([&] { return "readdir() = " + (entry ? quoted(entry->d_name) : "null"); });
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
    journalSys([&] { return "closedir() = " + std::to_string(r); });
    errno = saved;
    return r;
}

int kill(pid_t pid, int signal) {
    int r = ::kill(pid, signal);
    int saved = errno;
    journalSys([&] {
        return "kill(" + std::to_string(pid) + ", " + std::to_string(signal) +
               ") = " + std::to_string(r);
    });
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
    journalSys([&] {
        return "fopen(" + quoted(path) + ", " + quoted(mode) + ") = " + (f ? "ok" : "null") + note;
    });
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
    journalSys([&] {
        return "fdopen(" + std::to_string(fd) + ", " + quoted(mode) + ") = " + (f ? "ok" : "null");
    });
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
    journalSys([&] { return "fputc(" + std::to_string(c) + ") = " + std::to_string(r); });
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
    journalSys([&] { return "fclose() = " + std::to_string(r); });
    errno = saved;
    return r;
}

int usleep(useconds_t usec) {
    journalSys([&] { return "usleep(" + std::to_string(usec) + ")"; });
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
    journalSys([&] {
        return "ftruncate(" + std::to_string(fd) + ", " + std::to_string(length) +
               ") = " + std::to_string(r);
    });
    errno = saved;
    return r;
}

ssize_t flistxattr(int fd, char* list, size_t size) {
    ssize_t r = ::flistxattr(fd, list, size);
    int saved = errno;
    journalSys([&] {
        return "flistxattr(" + std::to_string(fd) + ", " + std::to_string(size) +
               ") = " + std::to_string(r);
    });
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
    journalSys([&] {
        return "fgetxattr(" + std::to_string(fd) + ", " + quoted(name) + ", " +
               std::to_string(size) + ") = " + std::to_string(r);
    });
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
    journalSys([&] {
        return "fsetxattr(" + std::to_string(fd) + ", " + quoted(name) + ", " +
               std::to_string(size) + ") = " + std::to_string(r);
    });
    errno = saved;
    return r;
}

int fremovexattr(int fd, const char* name) {
    int r = -1;
    if (!name) {
        errno = EFAULT;
    } else {
        r = ::fremovexattr(fd, name);
    }
    int saved = errno;
    journalSys([&] {
        return "fremovexattr(" + std::to_string(fd) + ", " + quoted(name) +
               ") = " + std::to_string(r);
    });
    errno = saved;
    return r;
}

int flock(int fd, int operation) {
    int r = ::flock(fd, operation);
    int saved = errno;
    journalSys([&] {
        return "flock(" + std::to_string(fd) + ", " + flockOperation(operation) +
               ") = " + std::to_string(r);
    });
    errno = saved;
    return r;
}

}  // namespace sys
}  // namespace android
