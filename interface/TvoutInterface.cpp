// The object: construction, destruction and the status accessors.

#include "TvoutInterface.h"

#include "TvoutLog.h"

namespace android {

int32_t TvoutInterface::mSkipRotation;
bool TvoutInterface::mRearMode;
bool TvoutInterface::mFrontMode;

// The lock records are left as they are: they mean something only after a lock.
TvoutInterface::TvoutInterface()
    : mStatus(false),
      mCableStatus(false),
      mSubtitleStatus(false),
      mSuspendStatus(false),
      mRealHeight(0),
      mRealWidth(0),
      mSurfaceHeight(0),
      mSurfaceWidth(0),
      mVideoRotation(0),
      mAudioChannel(2),
      mOrientation(0),
      mWFDStatus(false),
      mVideoHide(false),
      mHdmiClient(nullptr) {
    mClient = new SurfaceComposerClient();
    if (mClient == nullptr) {
        TVOUT_LOGE("%s object is null", "TvoutInterface");
    }
    mSurface = nullptr;
    mHdmiClient = ZelHdmiClient::getInstance();
}

// The composer connection goes first; the members then go in reverse order of
// declaration, the hide slot before the overlay slot.
TvoutInterface::~TvoutInterface() { mClient.clear(); }

int TvoutInterface::TvoutGetStatus() { return mStatus; }

int TvoutInterface::TvoutSetStatus(bool status) {
    mStatus = status;
    return 1;
}

int TvoutInterface::TvoutGetCableStatus() { return mCableStatus; }

int TvoutInterface::TvoutGetSubtitleStatus() { return mSubtitleStatus; }

int TvoutInterface::TvoutGetSuspendStatus() { return mSuspendStatus; }

int TvoutInterface::TvoutGetVideoRotation() { return mVideoRotation; }

int TvoutInterface::TvoutSetForceMirrorMode(bool) { return 1; }

int TvoutInterface::TvoutVideoPlayingStatus(bool) { return 1; }

}  // namespace android
