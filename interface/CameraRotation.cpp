// Camera rotation compensation. The three class-wide fields remember which camera
// spoke last and whether the last switch at 90 or 270 degrees passed its angle
// unchanged; the next such switch then passes its angle turned by 180 degrees.

#include "TvoutInterface.h"

namespace android {

namespace {

// One camera call; `own` is the calling camera's flag, `other` the other one's.
void setCameraRotation(ZelHdmiClient* hdmi, int angle, bool& own, bool& other,
                       int32_t& skipRotation) {
    own = true;
    if (!other) {
        skipRotation = 0;
        hdmi->setVideoRotation(angle);
        return;
    }
    other = false;
    if (angle == 0 || angle == 180) return;
    if (angle == 90 || angle == 270) {
        if (skipRotation == 1) {
            skipRotation = 0;
            hdmi->setVideoRotation((angle + 180) % 360);
        } else {
            skipRotation = 1;
            hdmi->setVideoRotation(angle);
        }
        return;
    }
    skipRotation = 0;
    hdmi->setVideoRotation(angle);
}

}  // namespace

int TvoutInterface::TvoutSetFrontCameraRotation(int degrees) {
    setCameraRotation(mHdmiClient, degrees, mFrontMode, mRearMode, mSkipRotation);
    return 1;
}

int TvoutInterface::TvoutSetRearCameraRotation(int degrees) {
    setCameraRotation(mHdmiClient, degrees, mRearMode, mFrontMode, mSkipRotation);
    return 1;
}

}  // namespace android
