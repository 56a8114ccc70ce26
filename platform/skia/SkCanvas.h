#pragma once

// Draws into a bitmap's pixels. The canvas keeps a copy of the bitmap, which shares
// its pixels and owns none of them (allocated ones stay alive through the copy's
// share). Everything is clipped to the bitmap once, at the edge, before any loop.

#include "SkBitmap.h"
#include "SkPaint.h"
#include "SkTypes.h"

class SkCanvas {
public:
    SkCanvas();
    explicit SkCanvas(const SkBitmap& bitmap);
    ~SkCanvas();

    void setBitmapDevice(const SkBitmap& bitmap);
    const SkBitmap& getDevice() const { return fBitmap; }

    // Copies the bitmap with its top-left corner at (left, top), premultiplied
    // source-over, cutting off whatever overhangs the device on any side. Offsets are
    // rounded to the nearest pixel (halves up); NaN or infinite ones draw nothing. The
    // paint is not used. Only 32-bit bitmaps are drawn, onto 32-bit devices.
    void drawBitmap(const SkBitmap& bitmap, SkScalar left, SkScalar top,
                    const SkPaint* paint = nullptr);
    // Draws UTF-8 text on one line; (x, y) is the baseline point the alignment refers to.
    // Line feeds and other controls draw nothing there.
    void drawText(const char text[], size_t length, SkScalar x, SkScalar y, const SkPaint& paint);

private:
    SkBitmap fBitmap;
};
