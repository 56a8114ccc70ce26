#pragma once

// What every fuzz target shares: the host platform set up once per process (a
// sandbox for device paths with "/data/log", the virtual clock, no log output),
// the journal cleared before every input so that memory stays bounded, and a
// check that aborts, so that the fuzzer reports a broken promise as a crash.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TvoutInterface.h"
#include "host/Host.h"

// fontconfig keeps its configuration and patterns for the whole process, but
// stores the pointers inside a pattern as offsets from the pattern itself, so the
// leak checker finds nothing pointing at them and calls the one-time load of the
// fonts a leak. Only that library's allocations are excused; each target has one
// translation unit, so this is defined once.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tvout {
namespace fuzz {

inline void removeSandbox();

// Kept for the whole process and never destroyed: the removal at exit still needs it.
inline const std::string& sandbox() {
    static const std::string* root = [] {
        host::resetHost();
        char pattern[] = "/tmp/tvout-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir) {
            std::fprintf(stderr, "fuzz: cannot make a sandbox folder\n");
            std::abort();
        }
        std::filesystem::create_directories(std::string(dir) + "/data/log");
        host::setSandboxRoot(dir);
        host::setVirtualClock(true);
        host::setLogToStderr(false);
        auto* path = new std::string(dir);
        std::atexit(removeSandbox);
        return path;
    }();
    return *root;
}

inline void removeSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(sandbox(), ec);
}

inline std::string sandboxPath(const std::string& devicePath) { return sandbox() + devicePath; }

// Before each input: no faults, no journal entries; the sandbox and objects kept.
inline void startInput() {
    sandbox();
    host::clearFaults();
    host::journal().clear();
}

// After something else (the simulator's runner) has reset the host: this
// process's settings again.
inline void restoreHost() {
    host::journal().setListener(nullptr);
    host::journal().setEnabled(true);
    host::setSandboxRoot(sandbox());
    host::setVirtualClock(true);
    host::setLogToStderr(false);
}

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

inline void writeHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file, and whether it exists.
inline bool readHostFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Posts so far to the newest live layer of that name; -1 when there is none.
inline int postsOf(const char* layer) {
    host::LayerInfo info;
    return host::compositor().findLayer(layer, &info) ? info.posts : -1;
}

// One interface object per TV size (1080, 720, 576, 480), its overlay of one kind
// switched on and kept up for the whole process.
struct OverlayTv {
    std::unique_ptr<android::TvoutInterface> tvout;
    int layerSerial = 0;  // the composer's number of its overlay layer
};

// `switchOn` turns the overlay on (TvoutSetSubtitleStatus or TvoutSetSuspendStatus);
// `layerName` is the layer it makes. The index picks the TV size, 0 to 3.
inline OverlayTv& overlayTv(int index, int (android::TvoutInterface::*switchOn)(bool),
                            const char* layerName) {
    static const int kTvCodes[] = {1080, 720, 576, 480};
    static OverlayTv tvs[4];
    OverlayTv& tv = tvs[index & 3];
    if (!tv.tvout) {
        host::hdmi().setResolution(kTvCodes[index & 3]);
        tv.tvout.reset(new android::TvoutInterface());
        FUZZ_CHECK(((*tv.tvout).*switchOn)(true) == 1);
        host::LayerInfo newest;
        FUZZ_CHECK(host::compositor().findLayer(layerName, &newest));
        tv.layerSerial = newest.serial;
    }
    return tv;
}

// How many buffers the layer of that number has posted; -1 when it is gone.
inline int postsOfLayer(int serial) {
    for (const host::LayerInfo& layer : host::compositor().layers())
        if (layer.serial == serial) return layer.posts;
    return -1;
}

}  // namespace fuzz
}  // namespace tvout
