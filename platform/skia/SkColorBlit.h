#pragma once

// Draws colour glyphs (SkGlyphMask::color) onto a 32-bit bitmap, source-over, in their
// own colours: the ink does not tint them. Both clip the glyph's box to the bitmap
// before their loops, end a put-off erase on the rows they reach before blending, and
// blend by the kernels of the set the blitter runs (opts/Kernels.h). A glyph at its
// size is read from its runs (SkGlyphMask::colorRows) where it has them.

#include <cstdint>

#include "SkBitmap.h"
#include "SkGlyphCache.h"

// Works out the colour glyph's runs and copies the pixels they read (SkColorRows),
// counted in its storeBytes; without the memory for them the glyph keeps none and is
// read whole.
void SkAddColorRows(SkGlyphMask* glyph);

// The glyph's top-left pixel lands on (left, top).
void SkBlitColor(const SkBitmap& dst, const SkGlyphMask& glyph, int64_t left, int64_t top);
// The glyph scaled up by `scale` (> 1), its top-left corner at (left, top); each target
// pixel takes the glyph pixel under its centre, as SkBlitMaskScaled() does.
void SkBlitColorScaled(const SkBitmap& dst, const SkGlyphMask& glyph, double left, double top,
                       double scale);
