#pragma once

// Draws colour glyphs (SkGlyphMask::color) onto a 32-bit bitmap, source-over, in their
// own colours: the ink does not tint them. Both clip the glyph's box to the bitmap
// before their loops, end a put-off erase on the rows they reach before blending, and
// blend by the kernels of the set the blitter runs (opts/Kernels.h).

#include <cstdint>

#include "SkBitmap.h"
#include "SkGlyphCache.h"

// The glyph's top-left pixel lands on (left, top).
void SkBlitColor(const SkBitmap& dst, const SkGlyphMask& glyph, int64_t left, int64_t top);
// The glyph scaled up by `scale` (> 1), its top-left corner at (left, top); each target
// pixel takes the glyph pixel under its centre, as SkBlitMaskScaled() does.
void SkBlitColorScaled(const SkBitmap& dst, const SkGlyphMask& glyph, double left, double top,
                       double scale);
