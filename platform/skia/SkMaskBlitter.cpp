// One glyph blended on its own, at its size or scaled up. A line of glyphs is
// blended by SkMaskLine (SkMaskLine.cpp); both run the kernels of opts/Kernels.h.

#include "SkMaskBlitter.h"

#include <algorithm>
#include <cmath>

#include "SkBitmapPixels.h"
#include "SkMaskClip.h"
#include "opts/Kernels.h"

void SkBlitMask(const SkBitmap& dst, const SkGlyphMask& mask, int64_t left, int64_t top,
                SkColor color) {
    if (!mask.coverage || !dst.readyToDraw() || (color >> 24) == 0) return;
    int64_t x0, y0, x1, y1;
    if (!SkClipMask(dst, mask, left, top, &x0, &y0, &x1, &y1)) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const tvout::opts::Kernels& k = tvout::opts::kernels();
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* coverage = mask.coverage.get() + (y - top) * mask.width + (x0 - left);
        k.blendRun(SkBitmapPixels::drawAt(dst, x0, y), coverage, x1 - x0, color);
    }
}

// Each row's coverage is picked into a piece of a row at a time, then blended as one
// run.
void SkBlitMaskScaled(const SkBitmap& dst, const SkGlyphMask& mask, double left, double top,
                      double scale, SkColor color) {
    if (!mask.coverage || !dst.readyToDraw() || (color >> 24) == 0 || !(scale > 0)) return;
    int64_t x0, x1, y0, y1;
    SkCoveredSpan(left, mask.width * scale, dst.width(), &x0, &x1);
    SkCoveredSpan(top, mask.height * scale, dst.height(), &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const tvout::opts::Kernels& k = tvout::opts::kernels();
    const int lastColumn = mask.width - 1, lastRow = mask.height - 1;
    const int64_t kPiece = 256;
    uint8_t picked[kPiece];
    for (int64_t y = y0; y < y1; ++y) {
        // The spans hold only centres inside the mask; the min() guards rounding alone.
        int row = std::min(lastRow, static_cast<int>((static_cast<double>(y) + 0.5 - top) / scale));
        const uint8_t* coverage = mask.coverage.get() + static_cast<size_t>(row) * mask.width;
        for (int64_t from = x0; from < x1; from += kPiece) {
            const int64_t count = std::min(kPiece, x1 - from);
            for (int64_t i = 0; i < count; ++i) {
                const double x = static_cast<double>(from + i);
                picked[i] =
                    coverage[std::min(lastColumn, static_cast<int>((x + 0.5 - left) / scale))];
            }
            k.blendRun(SkBitmapPixels::drawAt(dst, from, y), picked, count, color);
        }
    }
}
