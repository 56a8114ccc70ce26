/*
 * Draws bitmaps and text into a held bitmap, which shares its pixels with the one the caller
 * passed in. drawBitmap clips to the overlap, ends the deferred erases it would meet and blends
 * row by row. drawText turns the alignment into a starting x and leaves the drawing to SkTextLine.
 */
#include "SkCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SkBitmapPixels.h"
#include "SkColorPriv.h"
#include "SkFontHost.h"
#include "SkGfxJournal.h"
#include "SkTextLine.h"
#include "SkTextSize.h"

namespace {

void blendRowSrcOver(uint8_t* dst, const uint8_t* src, int64_t count) {
    for (int64_t i = 0; i < count; ++i, dst += 4, src += 4) {
        // Opaque pixels replace the target and all-zero ones leave it alone, so only the rest pay
        // for a blend.
        if (src[3] == 255) {
            std::memcpy(dst, src, 4);
        } else if (src[0] | src[1] | src[2] | src[3]) {
            SkBlendSrcOver(dst, src);
        }
    }
}

// Ends no deferred erase, so the caller must have done that for the row first.
uint8_t* rowAt(const SkBitmap& bitmap, int64_t x, int64_t y) {
    return SkBitmapPixels::drawAt(bitmap, x, y);
}

}  // namespace

SkCanvas::SkCanvas() {}

SkCanvas::SkCanvas(const SkBitmap& bitmap) : fBitmap(bitmap) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkCanvas::SkCanvas(" + SkGfxJournal::size(bitmap) + ")");
}

SkCanvas::~SkCanvas() {}

void SkCanvas::setBitmapDevice(const SkBitmap& bitmap) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkCanvas::setBitmapDevice(" + SkGfxJournal::size(bitmap) + ")");
    fBitmap = bitmap;
}

// Offsets are rounded to the nearest pixel (halves up), as glyph origins are. Only the
// part of the source over the device is visited: the overlap is found once, then
// whole rows are blended, so nothing outside either bitmap is read or written.
void SkCanvas::drawBitmap(const SkBitmap& bitmap, SkScalar left, SkScalar top, const SkPaint*) {
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkCanvas::drawBitmap(" + SkGfxJournal::size(bitmap) + ", " +
                             SkGfxJournal::number(left) + ", " + SkGfxJournal::number(top) + ")");
    }
    if (!bitmap.readyToDraw() || !fBitmap.readyToDraw()) return;
    // NaN and infinity have no nearest pixel, so they are turned away before rounding.
    if (!std::isfinite(left) || !std::isfinite(top)) return;
    int64_t x = SkRoundToPixel(left), y = SkRoundToPixel(top);
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // A source 10 wide at x = -3 over a device 5 wide gives x0 = 0 and x1 = min(7, 5) = 5; reading
    // starts at source column x0 - x = 3.
    int64_t x1 = std::min<int64_t>(x + bitmap.width(), fBitmap.width());
    int64_t y1 = std::min<int64_t>(y + bitmap.height(), fBitmap.height());
    if (x0 >= x1 || y0 >= y1) return;
    SkBitmapPixels::endErase(bitmap);
    // Only the rows about to be blended are ended; the device's other rows can stay deferred.
    SkBitmapPixels::endErase(fBitmap, y0, y1);
    for (int64_t row = y0; row < y1; ++row)
        blendRowSrcOver(rowAt(fBitmap, x0, row), rowAt(bitmap, x0 - x, row - y), x1 - x0);
}

void SkCanvas::drawText(const char text[], size_t length, SkScalar x, SkScalar y,
                        const SkPaint& paint) {
    if (!text || length == 0) return;
    // Held across both measuring and drawing.
    SkAutoFontLock lock(SkFontHost::Mutex());
    double start = x;
    if (paint.getTextAlign() == SkPaint::kCenter_Align ||
        paint.getTextAlign() == SkPaint::kRight_Align) {
        // With x = 100 and a width of 30, centred text starts at 85 and right-aligned text at 70.
        // Other alignments skip the measuring.
        double width = SkTextLine::measure(text, length, SkEffectiveTextSize(paint.getTextSize()));
        start -= paint.getTextAlign() == SkPaint::kCenter_Align ? width / 2 : width;
    }
    SkTextLine::draw(fBitmap, text, length, start, y, paint);
}
