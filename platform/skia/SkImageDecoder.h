#pragma once

#include "SkBitmap.h"
#include "SkStream.h"

// Decodes an encoded image from a stream into a bitmap of its own pixels.
class SkImageDecoder {
public:
    enum Mode {
        kDecodeBounds_Mode = 0,  // only width and height
        kDecodePixels_Mode = 1,  // the pixels too
    };

    virtual ~SkImageDecoder() {}

    // A decoder that accepts the stream's content, or none. The stream is rewound.
    static SkImageDecoder* Factory(SkStream* stream);

    // Decodes into `bitmap`, which gets pixels of its own; false when the content
    // is corrupt, truncated, or too large.
    bool decode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode,
                bool reuseBitmap = false);

protected:
    virtual bool onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref,
                          Mode mode) = 0;
};
