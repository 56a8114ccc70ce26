#pragma once

// A rectangle of pixels. A bitmap either points at pixels it does not own
// (setPixels) or owns pixels it allocated (allocPixels); copies share nothing.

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
    SkBitmap(const SkBitmap& other);  // shares the pixels it points at, never owned ones
    SkBitmap& operator=(const SkBitmap& other);
    ~SkBitmap();

    // rowBytes 0 means width * bytes per pixel.
    void setConfig(Config config, int width, int height, int rowBytes = 0);
    void setIsOpaque(bool opaque);
    void setPixels(void* pixels, SkColorTable* ctable = nullptr);
    // Allocates owned, zeroed pixels for the configured size; false when too large.
    bool allocPixels();
    void reset();

    void eraseARGB(U8CPU a, U8CPU r, U8CPU g, U8CPU b);
    void eraseColor(SkColor color);

    void lockPixels() const;
    void unlockPixels() const;

    Config config() const { return fConfig; }
    int width() const { return fWidth; }
    int height() const { return fHeight; }
    int rowBytes() const { return fRowBytes; }
    bool isOpaque() const { return fOpaque; }
    void* getPixels() const { return fPixels; }
    bool isNull() const { return fPixels == nullptr; }
    SkPMColor* getAddr32(int x, int y) const;

private:
    void freeOwned();

    Config fConfig;
    int fWidth;
    int fHeight;
    int fRowBytes;
    bool fOpaque;
    void* fPixels;
    void* fOwned;  // pixels this bitmap allocated, or null
    mutable int fLockCount;
};
