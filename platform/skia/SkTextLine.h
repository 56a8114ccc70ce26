#pragma once

// One line of UTF-8 text: the width of its characters at a size, and its glyphs drawn
// from a pen position along a baseline. Pen positions advance in unrounded units;
// each glyph's origin is rounded to the nearest pixel, so measuring and drawing agree.
// Callers hold SkFontHost::Mutex().

#include <cstddef>

#include "SkBitmap.h"
#include "SkPaint.h"
#include "SkUTF8.h"

// A line's vertical metrics at a size, from the default face whatever faces its glyphs
// come from: ascent and descent (both positive), the face's gap between lines, and the
// line height ascent + descent + gap. A face whose own line distance is below ascent
// plus descent gets no gap. All 0 at size 0 or without a font.
struct SkLineMetrics {
    double top = 0;  // highest ink above the baseline, positive
    double ascent = 0;
    double descent = 0;
    double bottom = 0;  // lowest ink below the baseline, positive
    double leading = 0;
    double height = 0;
};

namespace SkTextLine {

SkLineMetrics metrics(double size);

// `size` is an effective size (SkEffectiveTextSize): 0 gives 0.
double advance(SkUnichar c, double size);
double measure(const char text[], size_t length, double size);
// The line's left end at x, its baseline at y, in the paint's size, colour and smoothing.
void draw(const SkBitmap& dst, const char text[], size_t length, double x, double y,
          const SkPaint& paint);

}  // namespace SkTextLine
