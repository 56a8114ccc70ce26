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

struct OverlayKind;  // a row of the overlay slot's kinds (overlay/OverlaySurfaces.cpp)

class TVOUT_EXPORT TvoutInterface {
public:
    // Every operation is described in docs/API.md. Results: 1 done, 0 refused or
    // failed, or the value asked for; failures also write a log line (tag "Tvout").

    // Connects to the composer and binds the HDMI client; flags false, audio channel 2.
    TvoutInterface();
    // Releases the composer connection, then every layer the object still has.
    ~TvoutInterface();

    // Status accessors.
    // The general status stored by TvoutSetStatus.
    int TvoutGetStatus();
    // Stores the general status, which TvoutSetWFDStatus reads; 1.
    int TvoutSetStatus(bool status);
    // The cable status stored by TvoutSetCableStatus.
    int TvoutGetCableStatus();
    // Whether subtitles are switched on.
    int TvoutGetSubtitleStatus();
    // Whether the suspend message is switched on.
    int TvoutGetSuspendStatus();
    // The rotation stored by TvoutSetVideoRotation, in degrees.
    int TvoutGetVideoRotation();
    // Accepted and ignored; 1.
    int TvoutSetForceMirrorMode(bool force);
    // Accepted and ignored; 1.
    int TvoutVideoPlayingStatus(bool playing);

    // Resolution, output mode, video mode and video rotation.
    // The HDMI resolution code (0 for none); a matching code sets the TV picture size.
    int TvoutGetResolution();
    // Sets the HDMI resolution code, then queries it so the picture size follows; 1.
    int TvoutSetResolution(int resolution);
    // Passes the output mode to the HDMI service; 1.
    int TvoutSetOutputMode(int mode);
    // The HDMI service's video mode, unchanged.
    int TvoutGetVideoMode();
    // Passes the video mode to the HDMI service; 1.
    int TvoutSetVideoMode(int mode);
    // Stores the rotation (360 as 0) and passes it to the HDMI service; 1.
    int TvoutSetVideoRotation(int degrees);

    // Cable status, hot-plug state and audio channel.
    // Stores the cable status; a disconnection takes both overlays down first; 1.
    int TvoutSetCableStatus(bool connected);
    // Logs the audio channel, waits 500 ms, returns the hot-plug state; -1 without /dev/HPD.
    int TvoutGetAudioChannel();

    // Camera rotation compensation.
    // Passes the front camera's rotation on, compensated on a camera switch; 1.
    int TvoutSetFrontCameraRotation(int degrees);
    // Passes the rear camera's rotation on, compensated on a camera switch; 1.
    int TvoutSetRearCameraRotation(int degrees);

    // Overlay surfaces: one slot, holding the subtitle, suspend or Moorvane layer.
    // Makes the subtitle layer, W by H at (0, 0.65 H), and clears it; 1, or 0 when not made.
    int GetSubtitleSurface();
    // Makes the suspend layer, 0.8 W by H / 3 at (0.1 W, H / 3); 1, or 0 when not made.
    int GetSuspendSurface();
    // Makes the Moorvane layer, 1280 by 1280 at (0, 0), opaque black; 1, or 0 when not made.
    int TvoutCreateMoorvaneSurface();
    // Empties the overlay slot, whatever it holds; 1, or 0 without a composer connection.
    int ClearSubtitleSurface();
    // Empties the overlay slot, whatever it holds; 1, or 0 without a composer connection.
    int ClearSuspendSurface();
    // Empties the overlay slot, whatever it holds; 1, or 0 without a composer connection.
    int TvoutDestroyMoorvaneSurface();
    // Stores the subtitle flag and makes or removes its layer; 0 while the suspend flag is set.
    int TvoutSetSubtitleStatus(bool enable);
    // Stores the suspend flag and makes or removes its layer; 1.
    int TvoutSetSuspendStatus(bool enable);

    // Subtitle and suspend message.
    // Draws white centred text, segment by segment from the bottom up, size from step n.
    int TvoutPostSubtitle(const char* text, int n);
    // Draws the message white on black, the stored default when it is null or empty.
    int TvoutPostSuspend(const char* strSuspend);

    // Video-hide layer for Wi-Fi Display.
    // Stores the session status; with the general status, makes or removes the hide layer; 1.
    int TvoutSetWFDStatus(bool active);
    // Stores the request; in a session, makes a blank 1 by 1 hide layer or removes it.
    int TvoutSetVideoHide(bool hide);
    // Sizes and paints the hide layer for the orientation; 0 unless hiding in a session.
    int TvoutPostVideoHide();
    // Stores the orientation's quadrant and, while hiding, repaints the hide layer twice; 1.
    int TvoutSetOrientation(int degrees);
    // Draws the image file centred into the locked buffer `info` describes; 0 when not drawn.
    int decodeImageFiletoSurface(Surface::SurfaceInfo* info, char* path);

    // Default message file and value files.
    // Reads a small text into buffer (trailing line feeds dropped); 1 when the file opened.
    int ReadFromFile(const char* path, char* buffer, int length);
    // Replaces /data/log/TvoutString.txt whole with the text; 1 when stored.
    int TvoutSetDefaultString(const char* text);
    // Writes the one character '0' + value into the file at path; 1 when written.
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

    // Fills the overlay slot with a new layer of `kind`, sized and placed as its
    // row says, and shows its first frame. 1 when the slot holds it.
    TVOUT_HIDDEN int openOverlay(const OverlayKind& kind);
    // Empties the overlay slot, whatever kind it holds; `operation` names the
    // caller in the "%s object is null" line.
    TVOUT_HIDDEN int releaseOverlaySurface(const char* operation);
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
