// Draws the cast image, centred, into a locked buffer of the hide layer.
//
// Ownership: the stream is reference counted and this call holds its one
// reference; the decoder is this call's to delete; the decoded image bitmap owns
// its pixels; the target bitmap and the canvas only point at the locked buffer,
// which the caller owns and unlocks.

#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkImageDecoder.h"
#include "skia/SkStream.h"
#include "ui/PixelFormat.h"

namespace android {

namespace {

// Drops this call's reference: the count goes down atomically and the stream is
// destroyed with the last one.
struct StreamRelease {
    void operator()(SkStream* stream) const { stream->unref(); }
};
using StreamRef = std::unique_ptr<SkStream, StreamRelease>;

// The target bitmap's row bytes are an int, and an ARGB_8888 row of the record's
// width has to fit in them, or drawing would run past the end of each row and the
// last one past the end of the buffer. 0 when the record cannot be drawn into.
int drawableRowBytes(const Surface::SurfaceInfo& info) {
    const ssize_t bpp = bytesPerPixel(info.format);
    const uint64_t bpr = bpp > 0 ? uint64_t(bpp) * info.s : 0;
    if (info.bits == nullptr || info.w > uint32_t(INT_MAX) || info.h > uint32_t(INT_MAX) ||
        bpr > uint64_t(INT_MAX) || bpr < uint64_t(info.w) * 4) {
        return 0;
    }
    return int(bpr);
}

}  // namespace

int TvoutInterface::decodeImageFiletoSurface(Surface::SurfaceInfo* info, char* path) {
    if (info == nullptr || path == nullptr) {
        TVOUT_LOGE("%s object is null", "decodeImageFiletoSurface");
        return 0;
    }
    const int bpr = drawableRowBytes(*info);
    if (bpr == 0) return 0;

    // Declared in the reverse order of release: the stream goes first, then the
    // decoder, and the image bitmap last, on every path.
    SkBitmap image;
    std::unique_ptr<SkImageDecoder> decoder;
    StreamRef stream(new (std::nothrow) SkFILEStream(path));
    if (!stream) return 0;

    // A missing or unreadable file yields a stream without content, which no
    // decoder accepts.
    decoder.reset(SkImageDecoder::Factory(stream.get()));
    if (!decoder) return 0;
    if (!decoder->decode(stream.get(), &image, SkBitmap::kARGB_8888_Config,
                         SkImageDecoder::kDecodePixels_Mode, false)) {
        return 0;
    }

    image.lockPixels();
    {
        SkBitmap target;
        target.setConfig(SkBitmap::kARGB_8888_Config, int(info->w), int(info->h), bpr);
        target.setPixels(info->bits, nullptr);
        {
            SkCanvas canvas(target);
            // Integer halves, remainders dropped: an odd size leans to the top left.
            // An image larger than the buffer gets a negative offset; the canvas cuts
            // off whatever overhangs.
            const int32_t left = int32_t(info->w / 2) - int32_t(image.width() / 2);
            const int32_t top = int32_t(info->h / 2) - int32_t(image.height() / 2);
            canvas.drawBitmap(image, SkIntToScalar(left), SkIntToScalar(top), nullptr);
        }
        image.unlockPixels();
    }
    return 1;
}

}  // namespace android
