#pragma once

// Draws into a bitmap's pixels; everything is clipped to the bitmap once, at the edge.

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

    // Copies the bitmap with its top-left corner at (left, top), source-over.
    void drawBitmap(const SkBitmap& bitmap, SkScalar left, SkScalar top,
                    const SkPaint* paint = nullptr);
    // Draws UTF-8 text on one line; (x, y) is the baseline point the alignment refers to.
    void drawText(const char text[], size_t length, SkScalar x, SkScalar y, const SkPaint& paint);

private:
    SkBitmap fBitmap;
};
