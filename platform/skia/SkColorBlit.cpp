#include "SkColorBlit.h"

#include <algorithm>
#include <cmath>

#include "SkBitmapPixels.h"
#include "SkMaskClip.h"
#include "opts/Kernels.h"

void SkBlitColor(const SkBitmap& dst, const SkGlyphMask& glyph, int64_t left, int64_t top) {
    if (!glyph.color || !dst.readyToDraw()) return;
    int64_t x0, y0, x1, y1;
    if (!SkClipMask(dst, glyph, left, top, &x0, &y0, &x1, &y1)) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const auto blendRow = tvout::opts::kernels().blendColorRun;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.color.get() + ((y - top) * glyph.width + (x0 - left)) * 4;
        blendRow(SkBitmapPixels::drawAt(dst, x0, y), src, x1 - x0);
    }
}

void SkBlitColorScaled(const SkBitmap& dst, const SkGlyphMask& glyph, double left, double top,
                       double scale) {
    if (!glyph.color || !dst.readyToDraw() || !(scale > 0) || !std::isfinite(left) ||
        !std::isfinite(top))
        return;
    int64_t x0, x1, y0, y1;
    SkCoveredSpan(left, glyph.width * scale, dst.width(), &x0, &x1);
    SkCoveredSpan(top, glyph.height * scale, dst.height(), &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const auto blendRow = tvout::opts::kernels().blendColorRun;
    const int lastColumn = glyph.width - 1, lastRow = glyph.height - 1;
    for (int64_t y = y0; y < y1; ++y) {
        const int row =
            std::min(lastRow, static_cast<int>((static_cast<double>(y) + 0.5 - top) / scale));
        const uint8_t* source = glyph.color.get() + static_cast<size_t>(row) * glyph.width * 4;
        uint8_t* pixel = SkBitmapPixels::drawAt(dst, x0, y);
        for (int64_t x = x0; x < x1; ++x, pixel += 4) {
            const int column = std::min(
                lastColumn, static_cast<int>((static_cast<double>(x) + 0.5 - left) / scale));
            blendRow(pixel, source + static_cast<size_t>(column) * 4, 1);
        }
    }
}
