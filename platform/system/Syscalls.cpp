#include "system/Syscalls.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/ioctl.h>

#include "host/Faults.h"
#include "host/Journal.h"
#include "host/System.h"
#include "system/hpd.h"

namespace tvout {
namespace host {
namespace {

// The sandbox a process starts with, and goes back to on a reset: TVOUT_ROOT when it
// is set, so that a host on a desktop can keep its device files somewhere without
// a line of code; no sandbox otherwise. A relative folder is taken from the
// current one now, so that a later change of folder does not move the sandbox.
std::string rootFromEnvironment() {
    const char* value = std::getenv("TVOUT_ROOT");
    if (value == nullptr || value[0] == '\0') return "";
    std::error_code ec;
    std::string root = std::filesystem::absolute(value, ec).string();
    if (ec) root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

struct SysState {
    std::mutex mutex;
    std::string root = rootFromEnvironment();
    std::map<std::string, std::string> maps;
    HpdMode hpd = HpdMode::Absent;
    int hpdState = 0;
    bool virtualClock = false;
    uint64_t slept = 0;
    std::map<int, std::string> fds;         // open descriptors and their device paths
    std::map<int, bool> hpdFds;             // descriptors of the hot-plug node
    std::map<FILE*, std::string> streams;   // open streams and their device paths
    bool logToStderr = true;
};

SysState& sys() {
    static SysState* s = new SysState;
    return *s;
}

std::string quoted(const char* s) { return journalQuote(s); }

void journalSys(const std::string& text) { journal().record(Channel::Sys, text); }

std::string pathOf(int fd) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.fds.find(fd);
    return it == s.fds.end() ? std::string() : it->second;
}

}  // namespace

void setSandboxRoot(const std::string& hostDir) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = hostDir;
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
}

std::string sandboxRoot() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.root;
}

void mapPath(const std::string& devicePath, const std::string& host) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.maps[devicePath] = host;
}

void clearPathMaps() {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.maps.clear();
}

std::string hostPath(const std::string& devicePath) {
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.maps.find(devicePath);
    if (it != s.maps.end()) return it->second;
    if (!s.root.empty() && !devicePath.empty() && devicePath[0] == '/') return s.root + devicePath;
    return devicePath;
}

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
    SysState& s = sys();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = rootFromEnvironment();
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
    } else if (takeFault(FaultPoint::FileOpen, path)) {
        errno = EACCES;
    } else {
        fd = ::open(hostPath(path).c_str(), flags | O_CLOEXEC, mode);
    }
    int saved = errno;
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.fds[fd] = path;
    }
    journalSys("open(" + quoted(path) + ") = " + std::to_string(fd));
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
    journalSys("read(" + std::to_string(fd) + ", " + std::to_string(count) + ") = " + std::to_string(n));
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
    journalSys("write(" + std::to_string(fd) + ", " + std::to_string(count) + ") = " + std::to_string(n));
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
    int r;
    if (!from || !to) {
        errno = EFAULT;
        r = -1;
    } else if (takeFault(FaultPoint::FileRename, to)) {
        errno = EIO;
        r = -1;
    } else {
        r = ::rename(hostPath(from).c_str(), hostPath(to).c_str());
    }
    int saved = errno;
    journalSys("rename(" + quoted(from) + ", " + quoted(to) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

int unlink(const char* path) {
    int r;
    if (!path) {
        errno = EFAULT;
        r = -1;
    } else {
        r = ::unlink(hostPath(path).c_str());
    }
    int saved = errno;
    journalSys("unlink(" + quoted(path) + ") = " + std::to_string(r));
    errno = saved;
    return r;
}

FILE* fopen(const char* path, const char* mode) {
    FILE* f = nullptr;
    if (!path || !mode) {
        errno = EFAULT;
    } else if (takeFault(FaultPoint::FileOpen, path)) {
        errno = EACCES;
    } else {
        f = ::fopen(hostPath(path).c_str(), mode);
    }
    int saved = errno;
    if (f) {
        SysState& s = tvout::host::sys();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.streams[f] = path;
    }
    journalSys("fopen(" + quoted(path) + ", " + quoted(mode) + ") = " + (f ? "ok" : "null"));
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

}  // namespace sys
}  // namespace android
