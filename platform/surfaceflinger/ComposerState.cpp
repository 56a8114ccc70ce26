#include "surfaceflinger/ComposerState.h"

#include <cstdarg>
#include <cstdio>

#include "host/Journal.h"

namespace android {
namespace composer {

uint32_t strideFor(uint32_t width) {
    return (width + kStrideAlign - 1) / kStrideAlign * kStrideAlign;
}

Composer& composer() {
    // Never destroyed: controls and surfaces may still be released during exit.
    static Composer* instance = new Composer;
    return *instance;
}

void journalSf(const char* format, ...) {
    // Checked first so that a warm frame with the journal off formats nothing.
    if (!tvout::host::journal().active()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    tvout::host::journal().record(tvout::host::Channel::Sf, line);
}

}  // namespace composer
}  // namespace android
