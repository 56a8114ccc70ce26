// Resolution, output mode, video mode and video rotation through the HDMI client.

#include <cstdio>
#include <cstring>

#include "TvModes.h"
#include "TvoutInterface.h"
#include "TvoutLog.h"

namespace android {

// A code of 0, or one holding no known digit group, leaves mRealWidth and mRealHeight as the last
// matching query set them.
int TvoutInterface::TvoutGetResolution() {
    int code = mHdmiClient->getHdmiResolution();
    if (code == 0) return 0;

    // The longest 32-bit int, -2147483648, takes 11 characters and a zero byte, so no code is cut
    // short.
    char text[15];
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "%d", code);
    // Code 10804, for instance, contains "1080" and gives 1920 by 1080.
    for (const TvMode& mode : kTvModes) {
        if (std::strstr(text, mode.digits)) {
            mRealWidth = mode.width;
            mRealHeight = mode.height;
            break;
        }
    }
    TVOUT_LOGI("TvoutGetResolution = %s, mRealWidth = %d, mRealHeight = %d", text, mRealWidth,
               mRealHeight);
    return code;
}

int TvoutInterface::TvoutSetResolution(int resolution) {
    TVOUT_LOGI("TvoutSetResolution = %d", resolution);
    mHdmiClient->setHdmiResolution(resolution, static_cast<ZelHdmiClient::HDMI_S3D_MODE>(0));
    // The size comes from the code the client now reports, not from the argument; the result is 1
    // even if that code matches no mode.
    TvoutGetResolution();
    return 1;
}

int TvoutInterface::TvoutSetOutputMode(int mode) {
    TVOUT_LOGI("TvoutSetOutputMode = %d", mode);
    mHdmiClient->setHdmiMode(mode);
    return 1;
}

int TvoutInterface::TvoutGetVideoMode() { return mHdmiClient->getVideoMode(); }

int TvoutInterface::TvoutSetVideoMode(int mode) {
    mHdmiClient->setVideoMode(mode);
    return 1;
}

int TvoutInterface::TvoutSetVideoRotation(int degrees) {
    // Only 360 is folded: 450 or -90 is stored and passed on unchanged.
    mVideoRotation = degrees == 360 ? 0 : degrees;
    TVOUT_LOGE("mHdmiClient->setVideoRotation(%d)", mVideoRotation);
    mHdmiClient->setVideoRotation(mVideoRotation);
    return 1;
}

}  // namespace android
