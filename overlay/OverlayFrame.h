#pragma once

// The overlay drawing frame: every overlay is drawn through it. The surface owns
// the pixels; the bitmap and the canvas only point at them for the length of one
// frame, so nothing here may outlive the unlock.
//
// A failed lock hands out no pixels, and the record may hold anything (the lock
// fills nothing then): the frame describes, erases, draws and posts nothing, and
// says so in the log. The callers still report success once past their own checks;
// a 0 by 0 overlay, which the composer gives no buffer, is the everyday case.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "surfaceflinger/Surface.h"
#include "ui/PixelFormat.h"
#include "utils/Errors.h"

namespace android {

// The overlays' text: opaque white, smoothed, each line centred.
inline void setUpOverlayTextPaint(SkPaint* paint, int32_t textSize) {
    paint->setAntiAlias(true);
    paint->setTextSize(static_cast<SkScalar>(textSize));
    paint->setColor(0xFFFFFFFF);
    paint->setTextAlign(SkPaint::kCenter_Align);
}

// The length of a text cut at a byte limit, less the first bytes of a UTF-8
// character the cut split: those would draw as a replacement character where the
// host gave a whole one. Anything else, well-formed or not, is kept as it is.
inline size_t lengthWithoutSplitCharacter(const char* text, size_t length) {
    size_t continuations = 0;
    while (continuations < 3 && continuations < length &&
           (static_cast<unsigned char>(text[length - 1 - continuations]) & 0xC0) == 0x80)
        ++continuations;
    if (continuations == length) return length;
    const unsigned char lead = static_cast<unsigned char>(text[length - 1 - continuations]);
    const size_t needs = lead >= 0xF0 && lead <= 0xF4   ? 3
                         : lead >= 0xE0 && lead <= 0xEF ? 2
                         : lead >= 0xC2 && lead <= 0xDF ? 1
                                                        : 0;
    if (needs == 0 || continuations >= needs) return length;
    return length - 1 - continuations;
}

template <typename Draw>
void TvoutInterface::drawOverlayFrame(uint32_t argb, Draw&& draw) {
    if (mSurface == nullptr) return;
    status_t status = mSurface->lock(&mSurfaceInfo);
    if (status != NO_ERROR) {
        TVOUT_LOGE("Overlay surface lock failed, status = %d", static_cast<int>(status));
        return;
    }

    // Widened before multiplying: the record's stride is unsigned 32-bit and the
    // product must not wrap before it reaches the bitmap.
    const int64_t rowBytes =
        static_cast<int64_t>(bytesPerPixel(mSurfaceInfo.format)) * mSurfaceInfo.s;
    SkBitmap bitmap;
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, static_cast<int>(mSurfaceInfo.w),
                     static_cast<int>(mSurfaceInfo.h), static_cast<int>(rowBytes));
    // Opaque whatever the colour: the composer blends by the pixels' own alpha.
    bitmap.setIsOpaque(true);
    bitmap.setPixels(mSurfaceInfo.bits, nullptr);
    bitmap.eraseARGB((argb >> 24) & 0xFF, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);

    SkCanvas canvas;
    canvas.setBitmapDevice(bitmap);
    std::forward<Draw>(draw)(canvas);

    mSurface->unlockAndPost();
}

}  // namespace android
