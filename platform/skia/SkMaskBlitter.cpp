#include "SkMaskBlitter.h"

#include <algorithm>
#include <cmath>

#include "SkColorPriv.h"

namespace {

// A colour ready to blend: unpremultiplied components.
struct Ink {
    unsigned a, r, g, b;
    explicit Ink(SkColor c) : a(c >> 24), r((c >> 16) & 0xFF), g((c >> 8) & 0xFF), b(c & 0xFF) {}
};

inline void blendCoverage(uint8_t* dst, unsigned coverage, const Ink& ink) {
    unsigned alpha = SkMulDiv255Round(ink.a, coverage);
    if (alpha == 0) return;
    uint8_t src[4];
    SkPremultiplyBytes(alpha, ink.r, ink.g, ink.b, src);
    if (alpha == 255) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
        return;
    }
    SkBlendSrcOver(dst, src);
}

uint8_t* pixelAt(const SkBitmap& bitmap, int64_t x, int64_t y) {
    return static_cast<uint8_t*>(bitmap.getPixels()) + static_cast<size_t>(y) * bitmap.rowBytes() +
           static_cast<size_t>(x) * 4;
}

// First and one-past-last target pixel whose centre falls inside [start, start + length),
// within [0, limit). Clamped as doubles, so the conversions stay defined.
void coveredSpan(double start, double length, int64_t limit, int64_t* first, int64_t* last) {
    *first = *last = 0;
    if (!std::isfinite(start) || !std::isfinite(length)) return;
    double top = static_cast<double>(limit);
    double lo = std::min(std::max(std::ceil(start - 0.5), 0.0), top);
    double hi = std::min(std::max(std::ceil(start + length - 0.5), 0.0), top);
    *first = static_cast<int64_t>(lo);
    *last = static_cast<int64_t>(hi);
}

}  // namespace

void SkBlitMask(const SkBitmap& dst, const SkGlyphMask& mask, int64_t left, int64_t top,
                SkColor color) {
    if (!mask.coverage || !dst.readyToDraw() || (color >> 24) == 0) return;
    int64_t x0 = std::max<int64_t>(left, 0);
    int64_t y0 = std::max<int64_t>(top, 0);
    int64_t x1 = std::min<int64_t>(left + mask.width, dst.width());
    int64_t y1 = std::min<int64_t>(top + mask.height, dst.height());
    if (x0 >= x1 || y0 >= y1) return;
    Ink ink(color);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* coverage = mask.coverage.get() + (y - top) * mask.width + (x0 - left);
        uint8_t* pixel = pixelAt(dst, x0, y);
        for (int64_t x = x0; x < x1; ++x, pixel += 4) {
            unsigned c = *coverage++;
            if (c) blendCoverage(pixel, c, ink);
        }
    }
}

void SkBlitMaskScaled(const SkBitmap& dst, const SkGlyphMask& mask, double left, double top,
                      double scale, SkColor color) {
    if (!mask.coverage || !dst.readyToDraw() || (color >> 24) == 0 || !(scale > 0)) return;
    int64_t x0, x1, y0, y1;
    coveredSpan(left, mask.width * scale, dst.width(), &x0, &x1);
    coveredSpan(top, mask.height * scale, dst.height(), &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    Ink ink(color);
    const int lastColumn = mask.width - 1, lastRow = mask.height - 1;
    for (int64_t y = y0; y < y1; ++y) {
        // The spans hold only centres inside the mask; the min() guards rounding alone.
        int row = std::min(lastRow, static_cast<int>((static_cast<double>(y) + 0.5 - top) / scale));
        const uint8_t* coverage = mask.coverage.get() + static_cast<size_t>(row) * mask.width;
        uint8_t* pixel = pixelAt(dst, x0, y);
        for (int64_t x = x0; x < x1; ++x, pixel += 4) {
            int column = std::min(lastColumn,
                                  static_cast<int>((static_cast<double>(x) + 0.5 - left) / scale));
            unsigned c = coverage[column];
            if (c) blendCoverage(pixel, c, ink);
        }
    }
}
