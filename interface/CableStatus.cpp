// Cable status, and the hot-plug state read through the audio channel query.

#include <fcntl.h>

#include "Descriptor.h"
#include "TvoutInterface.h"
#include "TvoutLog.h"
#include "system/Syscalls.h"
#include "system/hpd.h"

namespace android {

namespace {

// The driver answers only after the TV has settled; every request waits again,
// nothing is cached.
const useconds_t kHpdSettleMicros = 500000;

const unsigned kHdmiLayerA = 2;
const unsigned kHdmiLayerB = 3;

}  // namespace

int TvoutInterface::TvoutSetCableStatus(bool connected) {
    // Acts in full every time: a repeated connection or disconnection is passed on
    // again.
    mCableStatus = connected;
    if (connected) {
        TVOUT_LOGI("HDMI Cable Connected");
        mHdmiClient->setHdmiCableStatus(1);
        return 1;
    }

    TVOUT_LOGI("HDMI Cable Disconnected");
    // Each overlay that is on disables the HDMI layers for itself before its setter
    // switches it off. With both on, the subtitle setter only clears its flag (the
    // suspend layer holds the slot), so the suspend flag is read after it.
    if (mSubtitleStatus) {
        TVOUT_LOGI("call SetSubtitleStatus to false");
        mHdmiClient->disableLayer(kHdmiLayerA);
        mHdmiClient->disableLayer(kHdmiLayerB);
        TvoutSetSubtitleStatus(false);
    }
    if (mSuspendStatus) {
        TVOUT_LOGI("call SetSuspendStatus to false");
        mHdmiClient->disableLayer(kHdmiLayerA);
        mHdmiClient->disableLayer(kHdmiLayerB);
        TvoutSetSuspendStatus(false);
    }
    mHdmiClient->setHdmiCableStatus(0);
    return 1;
}

int TvoutInterface::TvoutGetAudioChannel() {
    mAudioChannel = mHdmiClient->getHdmiAudioChannel();
    TVOUT_LOGE("mAudioChannel = %d\n", mAudioChannel);

    Descriptor hpd(sys::open(HPD_DEVICE_PATH, O_RDWR));
    if (!hpd.valid()) {
        TVOUT_LOGE("hpd drv open failed\n");
        return -1;
    }
    sys::usleep(kHpdSettleMicros);
    // The field itself is the request's output: the hot-plug state replaces the
    // audio channel, which reaches the host only through the line above.
    if (sys::ioctl(hpd.get(), HPD_GET_STATE, &mAudioChannel) != 0) {
        TVOUT_LOGE("hpd drv HPD_GET_STATE ioctl failed\n");
    }
    return mAudioChannel;
}

}  // namespace android
