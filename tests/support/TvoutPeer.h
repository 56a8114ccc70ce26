/*
 * Gives tests read and write access to fields of TvoutInterface, through static functions that
 * return references into the object passed in. A reference is good for as long as that object
 * lives.
 */
#pragma once

// Tests look at the interface object's fields through this peer.

#include "TvoutInterface.h"

namespace android {

struct TvoutInterfacePeer {
// `TVOUT_PEER_FIELD(bool, status, mStatus)` becomes `static bool& status(TvoutInterface& t)`,
// which returns `t.mStatus`. A type that needs a conversion does not compile, since a non-const
// reference cannot bind to a temporary. Fields that are not public need TvoutInterface to name
// this struct a friend, so its name and namespace must match that declaration.
#define TVOUT_PEER_FIELD(type, name, field) \
    static type& name(TvoutInterface& t) { return t.field; }
    TVOUT_PEER_FIELD(bool, status, mStatus)
    TVOUT_PEER_FIELD(bool, cableStatus, mCableStatus)
    TVOUT_PEER_FIELD(bool, subtitleStatus, mSubtitleStatus)
    TVOUT_PEER_FIELD(bool, suspendStatus, mSuspendStatus)
    TVOUT_PEER_FIELD(int32_t, realHeight, mRealHeight)
    TVOUT_PEER_FIELD(int32_t, realWidth, mRealWidth)
    TVOUT_PEER_FIELD(int32_t, surfaceHeight, mSurfaceHeight)
    TVOUT_PEER_FIELD(int32_t, surfaceWidth, mSurfaceWidth)
    TVOUT_PEER_FIELD(int32_t, videoRotation, mVideoRotation)
    TVOUT_PEER_FIELD(int32_t, audioChannel, mAudioChannel)
    TVOUT_PEER_FIELD(int32_t, orientation, mOrientation)
    TVOUT_PEER_FIELD(bool, wfdStatus, mWFDStatus)
    TVOUT_PEER_FIELD(bool, videoHide, mVideoHide)
    TVOUT_PEER_FIELD(sp<SurfaceComposerClient>, client, mClient)
    TVOUT_PEER_FIELD(sp<SurfaceControl>, surfaceControl, mSurfaceControl)
    TVOUT_PEER_FIELD(sp<Surface>, surface, mSurface)
    TVOUT_PEER_FIELD(sp<ANativeWindow>, window, mWindow)
    TVOUT_PEER_FIELD(Surface::SurfaceInfo, surfaceInfo, mSurfaceInfo)
    TVOUT_PEER_FIELD(sp<SurfaceControl>, hideSurfaceControl, mHideSurfaceControl)
    TVOUT_PEER_FIELD(sp<Surface>, hideSurface, mHideSurface)
    TVOUT_PEER_FIELD(sp<ANativeWindow>, hideWindow, mHideWindow)
    TVOUT_PEER_FIELD(Surface::SurfaceInfo, hideSurfaceInfo, mHideSurfaceInfo)
    TVOUT_PEER_FIELD(ZelHdmiClient*, hdmiClient, mHdmiClient)
#undef TVOUT_PEER_FIELD
};

}  // namespace android
