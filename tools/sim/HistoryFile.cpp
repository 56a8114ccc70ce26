#include "HistoryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Escape.h"

namespace tvout {
namespace sim {

namespace fs = std::filesystem;

bool historyLoadable(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        std::fprintf(stderr, "tvout-sim: the history %s is not read: %s\n",
                     escapeControls(path).c_str(), std::strerror(errno));
        return false;
    }
    const char* why = !S_ISREG(st.st_mode)                      ? "it is not a regular file"
                      : uint64_t(st.st_size) > kMaxHistoryBytes ? "it is larger than 4 MiB"
                                                                : nullptr;
    if (!why) return true;
    std::fprintf(stderr, "tvout-sim: the history %s is not read: %s\n",
                 escapeControls(path).c_str(), why);
    return false;
}

bool saveHistory(History* history, const std::string& path) {
    const fs::path target(path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::string partial;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        partial = path + ".partial-" + std::to_string(attempt);
        fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        std::remove(partial.c_str());
        return false;
    }
    HistEvent ev;
    bool ok = ::history(history, &ev, H_SAVE_FP, file) >= 0;
    ok = std::fclose(file) == 0 && ok;
    // The rename replaces a link at the path, not what it points at.
    ok = ok && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

}  // namespace sim
}  // namespace tvout
