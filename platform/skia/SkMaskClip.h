#pragma once

// Where a glyph's mask lands on a bitmap, clipped once so that the loops after it
// never test bounds.

#include <algorithm>
#include <cmath>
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

// First and one-past-last target pixel whose centre falls inside [start, start + length),
// within [0, limit). Clamped as doubles, so the conversions stay defined.
inline void SkCoveredSpan(double start, double length, int64_t limit, int64_t* first,
                          int64_t* last) {
    *first = *last = 0;
    if (!std::isfinite(start) || !std::isfinite(length)) return;
    double top = static_cast<double>(limit);
    double lo = std::min(std::max(std::ceil(start - 0.5), 0.0), top);
    double hi = std::min(std::max(std::ceil(start + length - 0.5), 0.0), top);
    *first = static_cast<int64_t>(lo);
    *last = static_cast<int64_t>(hi);
}
