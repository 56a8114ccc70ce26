#pragma once

// Decodes PNG through libpng: every colour type and bit depth, interlaced or not, into
// premultiplied 8-bit RGBA (kARGB_8888_Config), whatever config is asked for. The image
// size is read from the header and checked against kMaxSide and
// SkBitmap::kMaxAllocBytes before anything is allocated for pixels, and every chunk
// the pixels do not need is skipped unread (tvout::png::limitPngRead), so a hostile
// file costs no more memory than its image and no more time than its size and pixels.

#include "SkImageDecoder.h"

class SkPNGImageDecoder : public SkImageDecoder {
public:
    static const unsigned kMaxSide = 16384;  // tvout::png::kMaxPngSide

    // Whether the bytes start with the PNG signature; `length` may be short.
    static bool IsPng(const void* bytes, size_t length);

protected:
    bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) override;
};
