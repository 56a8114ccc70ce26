// The overlay slot: the subtitle, suspend and Moorvane layers, which share it, and
// the two status flags that switch the subtitle and suspend layers.
//
// The slot holds one layer at a time and records nowhere which kind it is; every
// store into it is a strong-reference assignment, so a new layer is taken before
// the old one is dropped and the old layer leaves the screen only then. The flags
// and the slot are independent: nothing here changes a flag except its setter.

#include <cstdint>

#include "OverlayFrame.h"
#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "surfaceflinger/Surface.h"
#include "surfaceflinger/SurfaceComposerClient.h"
#include "surfaceflinger/SurfaceControl.h"
#include "ui/ANativeWindow.h"
#include "ui/PixelFormat.h"
#include "utils/String8.h"

namespace android {

namespace {

const int32_t kOverlayLayer = 0x800000;
const DisplayID kTvDisplay = 0;

const uint32_t kSubtitleUsage = 0x20000100;
const uint32_t kSuspendUsage = 0xC0000100;
const uint32_t kMoorvaneUsage = 0x40100;

const int32_t kMoorvaneSize = 1280;
const uint32_t kOpaqueBlack = 0xFF000000;

// The fractions are taken in double from the signed field and truncated toward
// zero, as the layer geometry has always been computed.
int32_t fractionOf(int32_t value, double fraction) {
    return static_cast<int32_t>(fraction * value);
}

}  // namespace

int TvoutInterface::createOverlaySurface(const char* name, const char* logName, int32_t x,
                                         int32_t y, uint32_t usage) {
    // Dropping the previous control here takes its layer off the screen; the
    // previous surface and window stay in the slot until they are replaced below.
    mSurfaceControl =
        mClient->createSurface(String8(name), kTvDisplay, static_cast<uint32_t>(mSurfaceWidth),
                               static_cast<uint32_t>(mSurfaceHeight), PIXEL_FORMAT_RGBA_8888, 0);
    if (mSurfaceControl == nullptr) {
        TVOUT_LOGE("%s object is null", logName);
        return 0;
    }

    SurfaceComposerClient::openGlobalTransaction();
    mSurfaceControl->setLayer(kOverlayLayer);
    mSurfaceControl->show(-1);
    mSurfaceControl->setPosition(x, y);
    SurfaceComposerClient::closeGlobalTransaction(false);

    mSurface = mSurfaceControl->getSurface();
    if (mSurface == nullptr) {
        TVOUT_LOGE("%s object is null", logName);
        return 0;
    }
    // The window reference counts through the native window's own count.
    mWindow = mSurface;
    if (mWindow == nullptr) {
        TVOUT_LOGE("%s object is null", logName);
        return 0;
    }
    // The window reads the mask back as an int; the bits are what matter.
    mWindow->perform(mWindow.get(), NATIVE_WINDOW_SET_USAGE, static_cast<int>(usage));
    return 1;
}

int TvoutInterface::releaseOverlaySurface(const char* logName) {
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", logName);
        return 0;
    }
    // The window reference stays: it goes when the slot is next filled or the
    // object is destroyed. Clearing the control is what takes the layer down.
    mSurface.clear();
    mSurfaceControl.clear();
    return 1;
}

int TvoutInterface::GetSubtitleSurface() {
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", "GetSubtitleSurface");
        return 0;
    }
    if (TvoutGetResolution() == 0) return 0;

    // As large as the TV picture, placed at 0.65 of its height: most of it lies
    // below the picture, and the text is laid out from its bottom edge upward.
    mSurfaceWidth = mRealWidth;
    mSurfaceHeight = mRealHeight;
    if (!createOverlaySurface("TvoutSubtitle", "GetSubtitleSurface", 0,
                              fractionOf(mRealHeight, 0.65), kSubtitleUsage)) {
        return 0;
    }
    // Clears the new layer, but only while subtitles are switched on.
    TvoutPostSubtitle(" ", 20);
    return 1;
}

int TvoutInterface::GetSuspendSurface() {
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", "GetSuspendSurface");
        return 0;
    }
    if (TvoutGetResolution() == 0) return 0;

    mSurfaceWidth = fractionOf(mRealWidth, 0.8);
    mSurfaceHeight = mRealHeight / 3;
    // Nothing is drawn until the host posts a message.
    return createOverlaySurface("TvoutSuspend", "GetSuspendSurface", fractionOf(mRealWidth, 0.1),
                                mRealHeight / 3, kSuspendUsage);
}

int TvoutInterface::TvoutCreateMoorvaneSurface() {
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutCreateMoorvaneSurface");
        return 0;
    }
    // A fixed square, whatever the TV picture: the resolution is not asked.
    mSurfaceWidth = kMoorvaneSize;
    mSurfaceHeight = kMoorvaneSize;
    if (!createOverlaySurface("TvoutCreateMoorvane", "TvoutCreateMoorvaneSurface", 0, 0,
                              kMoorvaneUsage)) {
        return 0;
    }
    drawOverlayFrame(kOpaqueBlack, [](SkCanvas&) {});
    return 1;
}

int TvoutInterface::ClearSubtitleSurface() { return releaseOverlaySurface("ClearSubtitleSurface"); }

int TvoutInterface::ClearSuspendSurface() { return releaseOverlaySurface("ClearSuspendSurface"); }

int TvoutInterface::TvoutDestroyMoorvaneSurface() {
    return releaseOverlaySurface("TvoutDestroyMoorvaneSurface");
}

int TvoutInterface::TvoutSetSubtitleStatus(bool enable) {
    const bool suspendOn = mSuspendStatus;
    // Stored on the refused path too: a disconnection clears the flag this way
    // while the suspend layer keeps the slot.
    mSubtitleStatus = enable;
    if (suspendOn) {
        TVOUT_LOGE("Suspend mode is already working");
        return 0;
    }
    if (enable) {
        GetSubtitleSurface();
    } else {
        ClearSubtitleSurface();
    }
    return 1;
}

int TvoutInterface::TvoutSetSuspendStatus(bool enable) {
    // No look at the subtitle flag: the suspend layer takes the slot from a
    // subtitle layer, and switching it off does not bring the subtitle back.
    mSuspendStatus = enable;
    if (enable) {
        GetSuspendSurface();
    } else {
        ClearSuspendSurface();
    }
    return 1;
}

}  // namespace android
