#pragma once

// One line of UTF-8 text: its width at a size, and its glyphs drawn from a pen position
// along a baseline. The line is laid out by SkTextLayout (shaped, and reordered for
// display when it holds right-to-left text); the layout gives each line its positioned
// glyphs and the mask blitter draws them. Pen positions advance in unrounded units;
// each glyph's origin is rounded to the nearest pixel, so measuring and drawing agree.
// Callers hold SkFontHost::Mutex().

#include <cstddef>

#include "SkBitmap.h"
#include "SkPaint.h"
#include "SkTextLayout.h"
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

// A paragraph level for the functions below: the text's own, from its first strong
// character.
const int kOwnLevel = -1;

// `size` is an effective size (SkEffectiveTextSize): 0 gives 0.
double measure(const char text[], size_t length, double size);
// The line's left end at x, its baseline at y, in the paint's size, colour and smoothing.
// `level` is the direction of the paragraph the line belongs to (0 left to right, 1 right
// to left), or kOwnLevel.
void draw(const SkBitmap& dst, const char text[], size_t length, double x, double y,
          const SkPaint& paint, int level = kOwnLevel);
// Units [start, end) of a laid-out paragraph as one line, reordered for display on its
// own, drawn the same way.
void drawLine(const SkBitmap& dst, SkTextLayout& layout, uint32_t start, uint32_t end, int level,
              double x, double y, const SkPaint& paint);

}  // namespace SkTextLine
