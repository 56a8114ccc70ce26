#include "host/Sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "host/System.h"

namespace tvout {
namespace host {
namespace {

namespace fs = std::filesystem;

// A per-process folder rather than one per user that persists: two host
// processes (tests run side by side, two services) never see each other's
// files, every run starts from the standing folders alone as a freshly set-up
// device does, and nothing piles up. A host that wants its files kept names a
// folder of its own (TVOUT_ROOT, setSandboxRoot).
struct OwnSandbox {
    std::mutex mutex;
    std::string folder;
    pid_t maker = 0;  // a forked child inherits the folder but must not remove it
    bool removesAtExit = false;
    bool ended = false;  // removed at exit: nothing after that makes another
};

OwnSandbox& own() {
    static OwnSandbox* s = new OwnSandbox;
    return *s;
}

// Forgets the folder, and removes it when this process made it.
void dropOwnSandbox(OwnSandbox& s) {
    if (!s.folder.empty() && s.maker == ::getpid()) {
        std::error_code ec;
        fs::remove_all(s.folder, ec);
    }
    s.folder.clear();
}

void removeOwnSandbox() {
    OwnSandbox& s = own();
    std::lock_guard<std::mutex> lock(s.mutex);
    dropOwnSandbox(s);
    s.ended = true;
}

bool standingFolders(const std::string& root, std::error_code* ec) {
    fs::create_directories(root + "/data/log", *ec);
    return !*ec;
}

}  // namespace

std::string ownSandbox(std::string* error) {
    OwnSandbox& s = own();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.folder.empty()) return s.folder;
    if (s.ended) {
        *error = "has no sandbox: the process is ending";
        return "";
    }
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tvout-host-XXXXXX").string();
    if (ec || ::mkdtemp(&pattern[0]) == nullptr) {
        *error = "has no sandbox: the host's own cannot be made in the temporary folder";
        return "";
    }
    if (!standingFolders(pattern, &ec)) {
        fs::remove_all(pattern, ec);
        *error = "has no sandbox: the host's own has no room for its folders";
        return "";
    }
    if (!s.removesAtExit) s.removesAtExit = std::atexit(removeOwnSandbox) == 0;
    s.folder = pattern;
    s.maker = ::getpid();
    if (logToStderr())
        tvout::host::printToStderr(
            "tvout host: device paths (/data/...) are under %s, removed at exit; "
            "TVOUT_ROOT=DIR puts them under DIR, TVOUT_ROOT=/ uses them as given\n",
            s.folder.c_str());
    return s.folder;
}

void resetOwnSandbox() {
    OwnSandbox& s = own();
    std::lock_guard<std::mutex> lock(s.mutex);
    dropOwnSandbox(s);
}

void makeStandingFolders(const std::string& root, bool say) {
    if (root.empty() || root == "/") return;
    std::error_code ec;
    if (!standingFolders(root, &ec) && say)
        tvout::host::printToStderr("tvout host: cannot make the sandbox's %s/data/log: %s\n",
                                   root.c_str(), ec.message().c_str());
}

}  // namespace host
}  // namespace tvout
