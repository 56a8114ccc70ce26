#pragma once

// Inside the platform: a bitmap's pixels as the drawing code reaches them. Unlike
// SkBitmap::getPixels(), which ends an erase put off on them (pixels/DeferredFill.h),
// these leave it to the draw: it fills the rows it touches, or writes them whole.

#include <cstdint>

#include "SkBitmap.h"
#include "pixels/DeferredFill.h"

class SkBitmapPixels {
public:
    // The first byte of the bitmap's pixels; the caller has dealt with any put-off
    // erase of the rows it reaches.
    static uint8_t* raw(const SkBitmap& bitmap) { return static_cast<uint8_t*>(bitmap.fPixels); }
    static uint8_t* at(const SkBitmap& bitmap, int64_t x, int64_t y) {
        return raw(bitmap) + static_cast<size_t>(y) * static_cast<size_t>(bitmap.fRowBytes) +
               static_cast<size_t>(x) * 4;
    }
    // The erase put off on the bitmap, if any.
    static tvout::pixels::DeferredFill* pending(const SkBitmap& bitmap) {
        return tvout::pixels::pendingFill(bitmap.fPixels, bitmap.fRowBytes, bitmap.fWidth,
                                        bitmap.fHeight);
    }
    // Ends the put-off erase of rows [y0, y1) before a draw that blends onto them.
    static void fillRows(const SkBitmap& bitmap, int64_t y0, int64_t y1) {
        if (tvout::pixels::DeferredFill* fill = pending(bitmap))
            fill->fillRows(static_cast<int>(y0), static_cast<int>(y1));
    }
    // Ends all of it, before the pixels are read as a source.
    static void fillAll(const SkBitmap& bitmap) {
        tvout::pixels::endFills(bitmap.fPixels, bitmap.fRowBytes, bitmap.fWidth, bitmap.fHeight);
    }
};
