#include "Descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "host/System.h"

namespace tvout {
namespace sim {

namespace {

// Where a descriptor kept aside goes: the upper half of the table, which a run
// never reaches. 0 when the table is too small to have one.
int asideFrom() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 64) return 0;
    const rlim_t half = limit.rlim_cur / 2;
    return half > static_cast<rlim_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(half);
}

// The open descriptors from 3 up to `below`, read from /proc/self/fd (its own
// descriptor left out), or tried one by one where there is no /proc.
std::vector<int> openDescriptorsBelow(int below) {
    std::vector<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (struct dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0') continue;
            if (fd > 2 && fd < below && fd != own) fds.push_back(static_cast<int>(fd));
        }
        ::closedir(dir);
        return fds;
    }
    const int last = below < 65536 ? below : 65536;
    for (int fd = 3; fd < last; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0) fds.push_back(fd);
    return fds;
}

}  // namespace

int settleStandardDescriptors() {
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed |= 1 << fd;
        // The lowest free number is this one: the lower ones are open by now.
        int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

bool makePipeAside(int ends[2]) {
    int made[2];
    if (pipe2(made, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    ends[1] = host::keepDescriptorAside(made[1]);
    ends[0] = host::keepDescriptorAside(made[0]);
    return true;
}

void moveInheritedDescriptorsAside() {
    const int from = asideFrom();
    if (from <= 3) return;
    for (int fd : openDescriptorsBelow(from)) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0) continue;
        const int high = ::fcntl(fd, (flags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, from);
        // One that cannot move stays where it is: the run works all the same,
        // only its trace's numbers differ.
        if (high >= 0) ::close(fd);
    }
}

}  // namespace sim
}  // namespace tvout
