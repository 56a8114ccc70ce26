#pragma once

// Inside the platform: a bitmap's pixels as the drawing code reaches them, and the
// erase deferred on them (pixels/DeferredErase.h).

#include <cstdint>

#include "SkBitmap.h"
#include "pixels/DeferredErase.h"

class SkBitmapPixels {
public:
    // The pixel's address, with the deferred erase over the bitmap ended first, as
    // SkBitmap::getAddr32 does: whatever is written or read there afterwards lands
    // on erased pixels.
    static uint8_t* at(const SkBitmap& bitmap, int64_t x, int64_t y) {
        tvout::pixels::endErases(bitmap.fPixels, bitmap.fRowBytes, bitmap.fWidth, bitmap.fHeight);
        return drawAt(bitmap, x, y);
    }
    // The pixel's address with nothing ended, for a draw whose rows are no longer
    // pending: it has ended the erase on them (endErase) or taken them to write
    // whole (DeferredErase::takeRow). Under AddressSanitizer a pending row is
    // poisoned, so a draw that skips both is reported by the sanitized tests.
    static uint8_t* drawAt(const SkBitmap& bitmap, int64_t x, int64_t y) {
        return static_cast<uint8_t*>(bitmap.fPixels) +
               static_cast<size_t>(y) * static_cast<size_t>(bitmap.fRowBytes) +
               static_cast<size_t>(x) * 4;
    }
    // The erase deferred on the bitmap, if any, for a draw that takes its rows.
    static tvout::pixels::DeferredErase* deferredErase(const SkBitmap& bitmap) {
        return tvout::pixels::deferredErase(bitmap.fPixels, bitmap.fRowBytes, bitmap.fWidth,
                                            bitmap.fHeight);
    }
    // Ends the deferred erase on rows [y0, y1), before a draw that blends onto them.
    static void endErase(const SkBitmap& bitmap, int64_t y0, int64_t y1) {
        if (tvout::pixels::DeferredErase* erase = deferredErase(bitmap))
            erase->endRows(static_cast<int>(y0), static_cast<int>(y1));
    }
    // Ends it on all rows, before the pixels are read as a source.
    static void endErase(const SkBitmap& bitmap) {
        tvout::pixels::endErases(bitmap.fPixels, bitmap.fRowBytes, bitmap.fWidth, bitmap.fHeight);
    }
};
