#include "SkGfxJournal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "SkBitmap.h"
#include "host/Journal.h"
#include "surfaceflinger/ComposerState.h"

namespace {

thread_local int tQuietDepth = 0;

const size_t kQuotedMax = 40;

}  // namespace

namespace SkGfxJournal {

bool on() { return tQuietDepth == 0 && tvout::host::journal().active(); }

void record(const std::string& line) {
    tvout::host::journal().record(tvout::host::Channel::Gfx, line);
}

std::string number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";  // also -0
    char buf[64];
    if (value == std::floor(value) && std::fabs(value) < 1e18) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    // Exactly, when a few decimals say it (layout positions in 1/64 pixels: 144.578125).
    if (std::fabs(value) < 1e15) {
        for (int decimals = 1; decimals <= 6; ++decimals) {
            std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
            if (std::strtod(buf, nullptr) == value) return buf;
        }
    }
    // Otherwise as the SkScalar it came from: the shortest text that reads back as that
    // float (0.1, not 0.100000001).
    float f = static_cast<float>(value);
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return buf;
}

std::string quoted(const char text[], size_t length) {
    return tvout::host::journalQuote(text, length, kQuotedMax);
}

std::string size(const SkBitmap& bitmap) {
    return std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height());
}

// The layer buffers are the composer's; a lock hands them to the 2D library's
// bitmaps, so it is the composer that can say whose buffer an address lies in.
std::string address(const void* pixels) { return android::composer::journalAddress(pixels); }

}  // namespace SkGfxJournal

SkGfxQuiet::SkGfxQuiet() { ++tQuietDepth; }

SkGfxQuiet::~SkGfxQuiet() { --tQuietDepth; }
