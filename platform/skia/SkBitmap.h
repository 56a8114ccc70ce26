#pragma once

// A rectangle of pixels. A bitmap either points at pixels it does not own
// (setPixels: the caller keeps them alive) or at pixels it allocated (allocPixels),
// which live in a counted block shared by every copy and freed with the last one.
// Copying a bitmap never copies pixels: the copy draws into the same memory.

#include <cstddef>
#include <cstdint>

#include "SkColorTable.h"
#include "SkTypes.h"

class SkBitmap {
public:
    enum Config {
        kNo_Config = 0,
        kA1_Config,
        kA8_Config,
        kIndex8_Config,
        kRGB_565_Config,
        kARGB_4444_Config,
        kARGB_8888_Config,  // 6: SkPMColor pixels
        kConfigCount
    };

    SkBitmap();
    SkBitmap(const SkBitmap& other);  // shares the pixels, owned ones by their count
    SkBitmap& operator=(const SkBitmap& other);
    ~SkBitmap();

    // rowBytes 0 means width * bytes per pixel. Drops the pixels. A negative size, a
    // row shorter than width pixels or a row past 2^31 bytes leaves an empty bitmap
    // (kNo_Config, 0 by 0) on which every draw does nothing.
    void setConfig(Config config, int width, int height, int rowBytes = 0);
    void setIsOpaque(bool opaque);
    void setPixels(void* pixels, SkColorTable* ctable = nullptr);
    // Allocates owned, zeroed pixels for the configured size; false when there is no
    // size, or the pixels would pass kMaxAllocBytes, or memory runs out.
    bool allocPixels();
    static const size_t kMaxAllocBytes = 64u << 20;
    void reset();

    // Every pixel set to the colour, premultiplied; components above 255 are cut to
    // their low byte. Only kARGB_8888_Config bitmaps are erased. On a locked layer
    // buffer the erase may be deferred until something reaches a row or the buffer
    // is posted; whatever reads or draws the pixels through the platform finds them
    // erased. An address kept from before the erase is no such way (docs/API.md).
    void eraseARGB(U8CPU a, U8CPU r, U8CPU g, U8CPU b);
    void eraseColor(SkColor color);

    void lockPixels() const;
    void unlockPixels() const;

    Config config() const { return fConfig; }
    int width() const { return fWidth; }
    int height() const { return fHeight; }
    int rowBytes() const { return fRowBytes; }
    bool isOpaque() const { return fOpaque; }
    // The pixels, and the addresses below, with any deferred erase over them ended.
    void* getPixels() const;
    bool isNull() const { return fPixels == nullptr; }
    // The pixel's address, or null outside the bitmap or without 32-bit pixels.
    SkPMColor* getAddr32(int x, int y) const;
    // Its bytes R, G, B, A, or null as above; the address need not be 4-aligned.
    uint8_t* getAddr8888(int x, int y) const;
    // 32-bit pixels with a size: the canvas can draw into it or from it.
    bool readyToDraw() const;

private:
    friend class SkBitmapPixels;
    struct PixelStorage;

    void freeOwned();
    void eraseNow(const uint8_t pixel[4]);

    Config fConfig;
    int fWidth;
    int fHeight;
    int fRowBytes;
    bool fOpaque;
    void* fPixels;
    PixelStorage* fOwned;  // counted block of allocated pixels, or null
    mutable int fLockCount;
};
