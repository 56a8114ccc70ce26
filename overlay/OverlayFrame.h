#pragma once

// The overlay drawing frame: every overlay is drawn through it. The surface owns
// the pixels; the bitmap and the canvas only point at them for the length of one
// frame, so nothing here may outlive the unlock.
//
// A failed lock hands out no pixels, and the record may hold anything (the lock
// fills nothing then): the frame describes, erases, draws and posts nothing, and
// says so in the log. The callers still report success once past their own checks;
// a 0 by 0 overlay, which the composer gives no buffer, is the everyday case.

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
