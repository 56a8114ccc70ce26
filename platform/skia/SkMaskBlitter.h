#pragma once

// Blends glyph coverage into a 32-bit bitmap in one colour, source-over, each covered
// pixel written once. Both clip the glyph's box to the bitmap before their loops, so
// the loops never test bounds.

#include <cstdint>

#include "SkBitmap.h"
#include "SkGlyphCache.h"
#include "SkTypes.h"

// The mask's top-left pixel lands on (left, top).
void SkBlitMask(const SkBitmap& dst, const SkGlyphMask& mask, int64_t left, int64_t top,
                SkColor color);
// The mask scaled up by `scale` (> 1), its top-left corner at (left, top); each target
// pixel takes the coverage of the mask pixel under its centre.
void SkBlitMaskScaled(const SkBitmap& dst, const SkGlyphMask& mask, double left, double top,
                      double scale, SkColor color);
