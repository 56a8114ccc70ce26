#include "SkImageDecoder.h"

#include <new>

#include "SkGfxJournal.h"
#include "SkPNGImageDecoder.h"
#include "host/Faults.h"

// Judges the stream's whole content: it is read from its start and left rewound.
SkImageDecoder* SkImageDecoder::Factory(SkStream* stream) {
    if (!stream) return nullptr;
    SkImageDecoder* decoder = nullptr;
    if (!tvout::host::takeFault(tvout::host::FaultPoint::Decoder) && stream->rewind()) {
        unsigned char signature[8];
        size_t got = stream->read(signature, sizeof signature);
        if (SkPNGImageDecoder::IsPng(signature, got))
            decoder = new (std::nothrow) SkPNGImageDecoder;
    }
    stream->rewind();
    if (SkGfxJournal::on())
        SkGfxJournal::record(std::string("SkImageDecoder::Factory = ") +
                             (decoder ? "png" : "null"));
    return decoder;
}

// Always decodes from the stream's start. The bitmap is replaced only on success, by
// a bitmap owning its pixels; on failure it is left as it was. reuseBitmap is not
// supported: the pixels are always new.
bool SkImageDecoder::decode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config pref, Mode mode,
                            bool) {
    bool ok = false;
    SkBitmap decoded;
    if (stream && bitmap && (mode == kDecodeBounds_Mode || mode == kDecodePixels_Mode)) {
        SkGfxQuiet quiet;
        stream->rewind();
        ok = onDecode(stream, &decoded, pref, mode);
    }
    if (ok) *bitmap = decoded;
    if (SkGfxJournal::on()) {
        std::string line = "SkImageDecoder::decode = " + std::string(ok ? "1" : "0");
        if (ok)
            line += " (" + std::to_string(decoded.width()) + "x" +
                    std::to_string(decoded.height()) + ")";
        SkGfxJournal::record(line);
    }
    return ok;
}
