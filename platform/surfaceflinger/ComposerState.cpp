#include "surfaceflinger/ComposerState.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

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

std::string journalAddress(const void* address) {
    if (address == nullptr) return "null";
    const uint8_t* p = static_cast<const uint8_t*>(address);
    Composer& c = composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const Layer* layer : c.layers) {
        if (layer->queue == nullptr) continue;
        for (const Buffer& buffer : layer->queue->buffers) {
            const uint8_t* start = buffer.bytes.get();
            const size_t size = size_t(buffer.stride) * buffer.h * 4;
            // Compared as integers: the address may belong to any other object.
            const uintptr_t at = reinterpret_cast<uintptr_t>(p);
            const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
            if (start != nullptr && at >= begin && at - begin < size)
                return "#" + std::to_string(layer->serial) + " buffer +" +
                       std::to_string(at - begin);
        }
    }
    return "other";
}

}  // namespace composer
}  // namespace android
