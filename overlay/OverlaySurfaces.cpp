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
const uint32_t kOpaqueBlack = 0xFF000000;

// A length of an overlay in pixels: `pixels`, plus `num`/`den` of the TV
// picture's width (for x and width) or height (for y and height), truncated
// toward zero as the layer geometry has always been computed.
struct Length {
    int32_t num, den, pixels;
};
constexpr Length share(int32_t num, int32_t den) { return {num, den, 0}; }
constexpr Length pixels(int32_t n) { return {0, 1, n}; }

int32_t lengthOf(const Length& length, int32_t tv) {
    return length.pixels + static_cast<int32_t>(static_cast<int64_t>(tv) * length.num / length.den);
}

// What a new layer shows before the host posts to it.
enum class FirstFrame {
    Nothing,          // nothing is drawn until the host posts a message
    ClearedSubtitle,  // cleared through the subtitle post, but only while subtitles are on
    OpaqueBlack,
};

}  // namespace

struct OverlayKind {
    const char* name;      // the layer's name
    const char* opener;    // the operation that makes it, in the "%s object is null" lines
    const char* releaser;  // the operation that takes it down
    bool followsTv;        // asks the resolution, and fails when there is none
    Length x, y, width, height;
    int32_t layer;
    uint32_t usage;
    FirstFrame first;
};

namespace {

enum { kSubtitle, kSuspend, kMoorvane };

// One row a kind: name, opener, releaser, follows the TV, x, y, width, height,
// layer, usage, first frame.
const OverlayKind kOverlayKinds[] = {
    // As large as the TV picture, placed at 0.65 of its height: most of it lies
    // below the picture, and the text is laid out from its bottom edge upward.
    {"TvoutSubtitle", "GetSubtitleSurface", "ClearSubtitleSurface", true, pixels(0), share(65, 100),
     share(1, 1), share(1, 1), kOverlayLayer, 0x20000100, FirstFrame::ClearedSubtitle},
    {"TvoutSuspend", "GetSuspendSurface", "ClearSuspendSurface", true, share(1, 10), share(1, 3),
     share(8, 10), share(1, 3), kOverlayLayer, 0xC0000100, FirstFrame::Nothing},
    // A fixed square, whatever the TV picture: the resolution is not asked.
    {"TvoutCreateMoorvane", "TvoutCreateMoorvaneSurface", "TvoutDestroyMoorvaneSurface", false,
     pixels(0), pixels(0), pixels(1280), pixels(1280), kOverlayLayer, 0x40100,
     FirstFrame::OpaqueBlack},
};

}  // namespace

int TvoutInterface::openOverlay(const OverlayKind& kind) {
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", kind.opener);
        return 0;
    }
    if (kind.followsTv && TvoutGetResolution() == 0) return 0;

    mSurfaceWidth = lengthOf(kind.width, mRealWidth);
    mSurfaceHeight = lengthOf(kind.height, mRealHeight);
    // Dropping the previous control here takes its layer off the screen; the
    // previous surface and window stay in the slot until they are replaced below.
    mSurfaceControl =
        mClient->createSurface(String8(kind.name), kTvDisplay, static_cast<uint32_t>(mSurfaceWidth),
                               static_cast<uint32_t>(mSurfaceHeight), PIXEL_FORMAT_RGBA_8888, 0);
    if (mSurfaceControl == nullptr) {
        TVOUT_LOGE("%s object is null", kind.opener);
        return 0;
    }

    SurfaceComposerClient::openGlobalTransaction();
    mSurfaceControl->setLayer(kind.layer);
    mSurfaceControl->show(-1);
    mSurfaceControl->setPosition(lengthOf(kind.x, mRealWidth), lengthOf(kind.y, mRealHeight));
    SurfaceComposerClient::closeGlobalTransaction(false);

    mSurface = mSurfaceControl->getSurface();
    if (mSurface == nullptr) {
        TVOUT_LOGE("%s object is null", kind.opener);
        return 0;
    }
    // The window reference counts through the native window's own count.
    mWindow = mSurface;
    if (mWindow == nullptr) {
        TVOUT_LOGE("%s object is null", kind.opener);
        return 0;
    }
    // The window reads the mask back as an int; the bits are what matter.
    mWindow->perform(mWindow.get(), NATIVE_WINDOW_SET_USAGE, static_cast<int>(kind.usage));

    switch (kind.first) {
        case FirstFrame::Nothing:
            break;
        case FirstFrame::ClearedSubtitle:
            TvoutPostSubtitle(" ", 20);
            break;
        case FirstFrame::OpaqueBlack:
            drawOverlayFrame(kOpaqueBlack, [](SkCanvas&) {});
            break;
    }
    return 1;
}

int TvoutInterface::releaseOverlaySurface(const char* operation) {
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", operation);
        return 0;
    }
    // The window reference stays: it goes when the slot is next filled or the
    // object is destroyed. Clearing the control is what takes the layer down.
    mSurface.clear();
    mSurfaceControl.clear();
    return 1;
}

int TvoutInterface::GetSubtitleSurface() { return openOverlay(kOverlayKinds[kSubtitle]); }

int TvoutInterface::GetSuspendSurface() { return openOverlay(kOverlayKinds[kSuspend]); }

int TvoutInterface::TvoutCreateMoorvaneSurface() { return openOverlay(kOverlayKinds[kMoorvane]); }

int TvoutInterface::ClearSubtitleSurface() {
    return releaseOverlaySurface(kOverlayKinds[kSubtitle].releaser);
}

int TvoutInterface::ClearSuspendSurface() {
    return releaseOverlaySurface(kOverlayKinds[kSuspend].releaser);
}

int TvoutInterface::TvoutDestroyMoorvaneSurface() {
    return releaseOverlaySurface(kOverlayKinds[kMoorvane].releaser);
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
