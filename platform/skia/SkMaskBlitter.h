#pragma once

// Blends glyph coverage into a 32-bit bitmap in one colour, source-over, each covered
// pixel written once: a glyph on its own (SkMaskBlitter.cpp) or a line of them
// (SkMaskLine.cpp), by the kernels of the set the processor runs (opts/Kernels.h).
// Each clips the glyph's box to the bitmap before its loops, so the loops never test
// bounds.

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

// One line's glyphs, blended when the line is done (flush(), or when it goes out of
// scope): each pixel row of the line is composed from every glyph that reaches it into
// one row of coverage, which is blended in one long span instead of one short span per
// glyph, or, where the row is a pending row of a deferred erase, written whole with the
// ground. add() takes what SkBlitMask() takes; the mask must stay as it is until the
// line is blended (the glyph cache keeps its masks while a line holds it). Where glyphs
// overlap, their coverage unites (a + b - ab), which for an opaque ink is what blending
// one after the other gives. The row and the glyph list are the thread's own, made at
// its first line; a glyph that does not fit them is blended on its own after what came
// before it.
class SkMaskLine {
public:
    SkMaskLine(const SkBitmap& dst, SkColor color);
    ~SkMaskLine();
    SkMaskLine(const SkMaskLine&) = delete;
    SkMaskLine& operator=(const SkMaskLine&) = delete;

    void add(const SkGlyphMask& mask, int64_t left, int64_t top);
    void flush();

    struct Band;

private:
    bool fits(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;

    const SkBitmap& fDst;
    const SkColor fColor;
    Band* fBand;        // the thread's, or null when another line of this thread holds it
    int64_t fLeft = 0;  // the bitmap column of the row's first
    int64_t fTop = 0, fBottom = 0;  // the rows the line's glyphs cover
    bool fEmpty = true;
};
