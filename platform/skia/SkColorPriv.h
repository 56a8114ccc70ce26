#pragma once

// Byte arithmetic of premultiplied pixels, bytes R, G, B, A in memory. Everything
// works on bytes, so pixels need no particular alignment and the byte order is the
// same on every host.

#include <cstdint>

#include "SkTypes.h"

// x / 255, rounded to nearest; exact for every x up to 255 * 255.
static inline unsigned SkDiv255Round(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

static inline unsigned SkMulDiv255Round(unsigned a, unsigned b) { return SkDiv255Round(a * b); }

static inline uint8_t SkClampByte(unsigned v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

// The premultiplied bytes of an unpremultiplied colour at alpha a.
static inline void SkPremultiplyBytes(unsigned a, unsigned r, unsigned g, unsigned b,
                                      uint8_t out[4]) {
    out[0] = static_cast<uint8_t>(SkMulDiv255Round(r, a));
    out[1] = static_cast<uint8_t>(SkMulDiv255Round(g, a));
    out[2] = static_cast<uint8_t>(SkMulDiv255Round(b, a));
    out[3] = static_cast<uint8_t>(a);
}

// dst = src + dst * (1 - src alpha). Saturates, so that a source whose colour bytes
// exceed its alpha (not validly premultiplied) cannot wrap around.
static inline void SkBlendSrcOver(uint8_t dst[4], const uint8_t src[4]) {
    unsigned inv = 255 - src[3];
    dst[0] = SkClampByte(src[0] + SkMulDiv255Round(dst[0], inv));
    dst[1] = SkClampByte(src[1] + SkMulDiv255Round(dst[1], inv));
    dst[2] = SkClampByte(src[2] + SkMulDiv255Round(dst[2], inv));
    dst[3] = SkClampByte(src[3] + SkMulDiv255Round(dst[3], inv));
}

// A coordinate as a whole pixel, rounded to nearest. Values beyond +-2^30 lie off any
// bitmap this platform can hold, so they are clamped there before converting, which
// keeps the conversion defined for huge and infinite inputs. NaN gives the far edge.
static inline int64_t SkRoundToPixel(double v) {
    const double kFar = 1073741824.0;
    if (!(v > -kFar)) return v != v ? static_cast<int64_t>(kFar) : -static_cast<int64_t>(kFar);
    if (v > kFar) return static_cast<int64_t>(kFar);
    double f = v + 0.5;
    int64_t i = static_cast<int64_t>(f);
    return (static_cast<double>(i) > f) ? i - 1 : i;  // floor
}
