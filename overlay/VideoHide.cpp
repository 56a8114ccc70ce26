// The video-hide layer for Wi-Fi Display sessions: the hide slot, its states and
// the orientation that decides between the full and the shrunk layer.
//
// The hide slot is this file's alone; the overlays never touch it. The layer is
// made 1 by 1 and blank by TvoutSetVideoHide(true), then sized and painted by
// TvoutPostVideoHide. Every fill covers the buffer the lock handed out, as the
// record describes it (its stride can be wider than its width), never the size
// just asked of the composer: a resize reaches the buffer only with the next lock.

#include <climits>
#include <cstddef>
#include <cstdint>

#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "cutils/memory.h"
#include "surfaceflinger/Surface.h"
#include "surfaceflinger/SurfaceComposerClient.h"
#include "surfaceflinger/SurfaceControl.h"
#include "system/Syscalls.h"
#include "ui/ANativeWindow.h"
#include "ui/PixelFormat.h"
#include "utils/String8.h"

namespace android {

namespace {

const char kHideSurfaceName[] = "TvoutHideSurface";
// Writable only because decodeImageFiletoSurface takes a char*; nothing writes it.
char kCastImagePath[] = "/data/video_player_tarvisle_cast.png";

const uint32_t kHideUsage = 0x20100;
const int32_t kHideLayer = 1;
const uint32_t kFullWidth = 1280;
const uint32_t kFullHeight = 720;
const uint32_t kOpaqueBlack = 0xFF000000;
const uint32_t kTransparent = 0x00000000;
const useconds_t kRepaintPauseUs = 20000;

// Bytes per row of a locked buffer, 0 when the format is unknown or the row does
// not fit in size_t.
size_t rowBytes(const Surface::SurfaceInfo& info) {
    ssize_t bpp = bytesPerPixel(info.format);
    size_t bytes = 0;
    if (bpp <= 0 || __builtin_mul_overflow(static_cast<size_t>(bpp), size_t(info.s), &bytes)) {
        return 0;
    }
    return bytes;
}

// One 32-bit pattern over the whole locked buffer: height rows of stride pixels.
// A record whose size cannot be expressed, or that hands out no pixels, is left
// alone rather than filled partly.
void fillLockedBuffer(const Surface::SurfaceInfo& info, uint32_t value) {
    size_t length = 0;
    if (info.bits == nullptr || __builtin_mul_overflow(rowBytes(info), size_t(info.h), &length)) {
        return;
    }
    android_memset32(static_cast<uint32_t*>(info.bits), value, length);
}

// The log line takes the row bytes as an int; a row that wide never comes from a
// real buffer, but it must not wrap into a negative number either.
int rowBytesForLog(size_t bytes) { return bytes > size_t(INT_MAX) ? INT_MAX : int(bytes); }

// Locks the hide layer's buffer into its record; a lock that fails says so, as
// the overlays' does, and hands out no pixels.
bool lockHideSurface(const sp<Surface>& surface, Surface::SurfaceInfo* info) {
    const status_t status = surface->lock(info, nullptr);
    if (status == NO_ERROR) return true;
    TVOUT_LOGE("Hide surface lock failed, status = %d", static_cast<int>(status));
    return false;
}

}  // namespace

int TvoutInterface::TvoutSetWFDStatus(bool active) {
    mWFDStatus = active;
    // The general status decides here, not the session flag just stored: a session
    // that ends while hiding is asked for refuses both calls and leaves the layer.
    if (mStatus && mVideoHide) {
        TVOUT_LOGE("TvoutSetVideoHide call true");
        TvoutSetVideoHide(true);
        TvoutPostVideoHide();
    } else if (!mStatus && !mVideoHide) {
        TVOUT_LOGE("TvoutSetVideoHide call false");
        TvoutSetVideoHide(false);
    }
    return 1;
}

int TvoutInterface::TvoutSetVideoHide(bool hide) {
    mVideoHide = hide;
    if (!mWFDStatus) return 0;

    if (!hide) {
        // Dropping the control takes the layer off the screen. The window reference
        // stays until the slot is filled again or the object goes.
        mHideSurface.clear();
        mHideSurfaceControl.clear();
        return 1;
    }

    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutSetVideoHide");
        return 0;
    }
    // Storing the new control drops the earlier one, whose layer leaves the screen
    // even when the rest of this call fails.
    mHideSurfaceControl =
        mClient->createSurface(String8(kHideSurfaceName), 0, 1, 1, PIXEL_FORMAT_RGBA_8888, 0);
    if (mHideSurfaceControl == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutSetVideoHide");
        return 0;
    }
    mHideSurface = mHideSurfaceControl->getSurface();
    if (mHideSurface == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutSetVideoHide");
        return 0;
    }
    mHideWindow = mHideSurface;
    if (mHideWindow == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutSetVideoHide");
        return 0;
    }
    // The usage has to be on the window before the first buffer is handed out; a
    // refusal only changes how the buffers are allocated, so it is not looked at.
    mHideWindow->perform(mHideWindow.get(), NATIVE_WINDOW_SET_USAGE, int(kHideUsage));

    SurfaceComposerClient::openGlobalTransaction();
    mHideSurfaceControl->show(-1);
    mHideSurfaceControl->setPosition(0, 0);
    SurfaceComposerClient::closeGlobalTransaction(false);

    // A failed lock hands out no pixels: nothing is filled and nothing posted, and
    // the layer stays without content. It is still the layer this call made, so the
    // result does not change; the failure has its line.
    if (lockHideSurface(mHideSurface, &mHideSurfaceInfo)) {
        fillLockedBuffer(mHideSurfaceInfo, kTransparent);
        mHideSurface->unlockAndPost();
    }
    return 1;
}

int TvoutInterface::TvoutPostVideoHide() {
    if (!mVideoHide) return 0;
    if (!mWFDStatus) return 0;

    // Hiding asked for before the session, then the session started while mStatus
    // was clear, or a creation that failed half-way: there is no layer to size or no
    // buffer to paint, and sizing one without the other would only show garbage.
    if (mHideSurfaceControl == nullptr || mHideSurface == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutPostVideoHide");
        return 0;
    }

    const bool nHideEnable = mOrientation != 90 && mOrientation != 270;

    SurfaceComposerClient::openGlobalTransaction();
    mHideSurfaceControl->setLayer(kHideLayer);
    mHideSurfaceControl->show(-1);
    if (nHideEnable) {
        mHideSurfaceControl->setSize(kFullWidth, kFullHeight);
    } else {
        mHideSurfaceControl->setSize(1, 1);
    }
    mHideSurfaceControl->setPosition(0, 0);
    SurfaceComposerClient::closeGlobalTransaction(false);

    if (!nHideEnable) {
        TVOUT_LOGE("nHideEnable false");
        if (lockHideSurface(mHideSurface, &mHideSurfaceInfo)) {
            fillLockedBuffer(mHideSurfaceInfo, kTransparent);
            mHideSurface->unlockAndPost();
        }
        return 1;
    }

    // With a failed lock there is no buffer to fill or draw the image into, so the
    // image is not decoded either and no decoding error is reported; the layer keeps
    // its last content. The result is that of a working lock.
    if (!lockHideSurface(mHideSurface, &mHideSurfaceInfo)) return 1;

    const size_t bpr = rowBytes(mHideSurfaceInfo);
    fillLockedBuffer(mHideSurfaceInfo, kOpaqueBlack);
    // Decoded anew on every full repaint: the file may change between sessions.
    if (decodeImageFiletoSurface(&mHideSurfaceInfo, kCastImagePath) == 0) {
        TVOUT_LOGE("TREVLO : Decoding Error  bpr =%d", rowBytesForLog(bpr));
    }
    mHideSurface->unlockAndPost();
    return 1;
}

int TvoutInterface::TvoutSetOrientation(int degrees) {
    // Signed comparisons, so every negative angle lands in the first row. 315 and
    // above keep the quadrant there is rather than wrapping round to 90.
    if (degrees <= 44) {
        mOrientation = 90;
    } else if (degrees <= 134) {
        mOrientation = 180;
    } else if (degrees <= 224) {
        mOrientation = 270;
    } else if (degrees <= 314) {
        mOrientation = 0;
    }

    // Painted twice, 20 ms apart: the surface has two buffers, and both must carry
    // the new size and content. The session flag is left to the posts' own gates.
    if (mVideoHide) {
        TvoutPostVideoHide();
        sys::usleep(kRepaintPauseUs);
        TvoutPostVideoHide();
        sys::usleep(kRepaintPauseUs);
    }
    return 1;
}

}  // namespace android
