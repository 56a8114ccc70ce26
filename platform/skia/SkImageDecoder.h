#pragma once

#include "SkBitmap.h"
#include "SkStream.h"

// Decodes an encoded image from a stream into a bitmap of its own pixels. The
// decoder owns nothing: the stream stays the caller's, the pixels the bitmap's.
// Only PNG is known (SkPNGImageDecoder.h says what it accepts).
class SkImageDecoder {
public:
    enum Mode {
        kDecodeBounds_Mode = 0,  // only width and height
        kDecodePixels_Mode = 1,  // the pixels too
    };

    virtual ~SkImageDecoder() {}

    // A decoder that accepts the stream's content, or none: also when the host's
    // decoder fault is armed. The stream is read from its start and left rewound.
    static SkImageDecoder* Factory(SkStream* stream);

    // Decodes into `bitmap`, which gets pixels of its own (premultiplied ARGB_8888,
    // whatever `pref` asks); false when the content is corrupt, truncated, or too
    // large, and then the bitmap is left as it was. Bounds mode sets only the size
    // and refuses what pixel mode would refuse. The stream is read from its start.
    bool decode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode,
                bool reuseBitmap = false);

protected:
    virtual bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode) = 0;
};
