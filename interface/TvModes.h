#pragma once

// The TV modes the library knows, one row each: the group of decimal digits by
// which an HDMI resolution code names the mode, the TV picture's size, and the
// sizes of the overlays' text on it. The overlays' own size and place follow
// from the picture's size (overlay/OverlaySurfaces.cpp).
//
// The HDMI service reports the code and shows the picture; the host's stand-in
// for it keeps its own row for each code it knows (ZelHdmiClient.cpp in the
// host platform), which the library cannot read across the platform seam.

#include <cstdint>

namespace android {

struct TvMode {
    const char* digits;  // found anywhere in the code's decimal text
    int32_t width;
    int32_t height;
    int32_t subtitleTextAdd;  // the subtitle's text size is 3n plus this, n the host's step
    int32_t suspendTextSize;
};

// Tested in this order: the first group found anywhere in the code's text wins.
inline constexpr TvMode kTvModes[] = {
    {"1080", 1920, 1080, 20, 60},
    {"720", 1280, 720, 10, 40},
    {"576", 720, 576, 0, 25},
    {"480", 720, 480, 0, 25},
};

// The overlays know the mode only by the picture height the last resolution
// query left, so no two modes may share a height.
constexpr bool tvModeHeightsDiffer() {
    for (const TvMode& a : kTvModes)
        for (const TvMode& b : kTvModes)
            if (&a != &b && a.height == b.height) return false;
    return true;
}
static_assert(tvModeHeightsDiffer(), "the overlays find a TV mode by its picture height");

// The mode of a TV picture `height` pixels high; null for one no mode has (no
// resolution found yet).
inline const TvMode* tvModeOfHeight(int32_t height) {
    for (const TvMode& mode : kTvModes)
        if (mode.height == height) return &mode;
    return nullptr;
}

}  // namespace android
