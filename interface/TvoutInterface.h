#pragma once

// The TV-out interface: the one class a TV-out service drives. It holds every
// platform object through a strong reference: the composer connection for its
// whole life, the overlay slot and the hide slot while their layers are up. The
// HDMI client is the process's and is never released.

#include <cstdint>

#include "hdmiclient/ZelHdmiClient.h"
#include "surfaceflinger/Surface.h"
#include "surfaceflinger/SurfaceComposerClient.h"
#include "surfaceflinger/SurfaceControl.h"
#include "ui/ANativeWindow.h"
#include "utils/RefBase.h"

#define TVOUT_EXPORT __attribute__((visibility("default")))
#define TVOUT_HIDDEN __attribute__((visibility("hidden")))

namespace android {

class TVOUT_EXPORT TvoutInterface {
public:
    TvoutInterface();
    ~TvoutInterface();

    // Status accessors.
    int TvoutGetStatus();
    int TvoutSetStatus(bool status);
    int TvoutGetCableStatus();
    int TvoutGetSubtitleStatus();
    int TvoutGetSuspendStatus();
    int TvoutGetVideoRotation();
    int TvoutSetForceMirrorMode(bool force);
    int TvoutVideoPlayingStatus(bool playing);

    // Resolution, output mode, video mode and video rotation.
    int TvoutGetResolution();
    int TvoutSetResolution(int resolution);
    int TvoutSetOutputMode(int mode);
    int TvoutGetVideoMode();
    int TvoutSetVideoMode(int mode);
    int TvoutSetVideoRotation(int degrees);

    // Cable status, hot-plug state and audio channel.
    int TvoutSetCableStatus(bool connected);
    int TvoutGetAudioChannel();

    // Camera rotation compensation.
    int TvoutSetFrontCameraRotation(int degrees);
    int TvoutSetRearCameraRotation(int degrees);

    // Overlay surfaces.
    int GetSubtitleSurface();
    int GetSuspendSurface();
    int TvoutCreateMoorvaneSurface();
    int ClearSubtitleSurface();
    int ClearSuspendSurface();
    int TvoutDestroyMoorvaneSurface();
    int TvoutSetSubtitleStatus(bool enable);
    int TvoutSetSuspendStatus(bool enable);

    // Subtitle and suspend message.
    int TvoutPostSubtitle(const char* text, int n);
    int TvoutPostSuspend(const char* strSuspend);

    // Video-hide layer for Wi-Fi Display.
    int TvoutSetWFDStatus(bool active);
    int TvoutSetVideoHide(bool hide);
    int TvoutPostVideoHide();
    int TvoutSetOrientation(int degrees);
    int decodeImageFiletoSurface(Surface::SurfaceInfo* info, char* path);

    // Default message file and value files.
    int ReadFromFile(const char* path, char* buffer, int length);
    int TvoutSetDefaultString(const char* text);
    int TvoutSetGpuLock(const char* path, int value);

private:
    TvoutInterface(const TvoutInterface&) = delete;
    TvoutInterface& operator=(const TvoutInterface&) = delete;

    // Tests look at the fields through a peer of their own.
    friend struct TvoutInterfacePeer;

    // Runs the overlay drawing frame on the overlay slot: lock, describe the
    // pixels, erase to `argb`, let `draw` paint, unlock and post.
    template <typename Draw>
    void drawOverlayFrame(uint32_t argb, Draw&& draw);

    // Fills the overlay slot with a new layer named `name`, `mSurfaceWidth` by
    // `mSurfaceHeight`, placed at (x, y), its buffers of `usage`; `logName` names
    // the operation in the "%s object is null" lines. 1 when the slot holds it.
    TVOUT_HIDDEN int createOverlaySurface(const char* name, const char* logName, int32_t x,
                                          int32_t y, uint32_t usage);
    // Empties the overlay slot, whatever kind it holds.
    TVOUT_HIDDEN int releaseOverlaySurface(const char* logName);
    // DEFAULT_STRING_PATH: where the default suspend message is stored.
    TVOUT_HIDDEN static const char* defaultStringPath();

    bool mStatus;
    bool mCableStatus;
    bool mSubtitleStatus;
    bool mSuspendStatus;
    int32_t mRealHeight;
    int32_t mRealWidth;
    int32_t mSurfaceHeight;
    int32_t mSurfaceWidth;
    int32_t mVideoRotation;
    int32_t mAudioChannel;
    int32_t mOrientation;
    bool mWFDStatus;
    bool mVideoHide;
    sp<SurfaceComposerClient> mClient;
    sp<SurfaceControl> mSurfaceControl;
    sp<Surface> mSurface;
    sp<ANativeWindow> mWindow;
    Surface::SurfaceInfo mSurfaceInfo;
    sp<SurfaceControl> mHideSurfaceControl;
    sp<Surface> mHideSurface;
    sp<ANativeWindow> mHideWindow;
    Surface::SurfaceInfo mHideSurfaceInfo;
    ZelHdmiClient* mHdmiClient;

    // Class-wide: shared by every object, zero when the library is loaded.
    TVOUT_HIDDEN static int32_t mSkipRotation;
    TVOUT_HIDDEN static bool mRearMode;
    TVOUT_HIDDEN static bool mFrontMode;
};

}  // namespace android
