#pragma once

// Where a glyph's mask lands on a bitmap, clipped once so that the loops after it
// never test bounds.

#include <algorithm>
#include <cstdint>

#include "SkBitmap.h"
#include "SkGlyphCache.h"

// The part of the bitmap that the mask, its top-left pixel on (left, top), covers.
inline bool SkClipMask(const SkBitmap& dst, const SkGlyphMask& mask, int64_t left, int64_t top,
                       int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) {
    *x0 = std::max<int64_t>(left, 0);
    *y0 = std::max<int64_t>(top, 0);
    *x1 = std::min<int64_t>(left + mask.width, dst.width());
    *y1 = std::min<int64_t>(top + mask.height, dst.height());
    return *x0 < *x1 && *y0 < *y1;
}
