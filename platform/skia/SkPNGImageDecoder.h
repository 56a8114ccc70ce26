#pragma once

// Decodes PNG through libpng: every colour type and bit depth, interlaced or not, into
// premultiplied 8-bit RGBA (kARGB_8888_Config), whatever config is asked for. The image
// size is read from the header and checked against kMaxSide and
// SkBitmap::kMaxAllocBytes before anything is allocated for pixels, and libpng's own
// chunk allocations are capped, so a hostile file cannot exhaust memory.

#include "SkImageDecoder.h"

class SkPNGImageDecoder : public SkImageDecoder {
public:
    static const unsigned kMaxSide = 16384;

    // Whether the bytes start with the PNG signature; `length` may be short.
    static bool IsPng(const void* bytes, size_t length);

protected:
    bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) override;
};
