// Resolution, output mode, video mode and video rotation through the HDMI client.

#include <cstdio>
#include <cstring>

#include "TvoutInterface.h"
#include "TvoutLog.h"

namespace android {

namespace {

struct PictureSize {
    const char* digits;
    int32_t width;
    int32_t height;
};

// Tested in this order: the first group found anywhere in the code's text wins.
const PictureSize kPictureSizes[] = {
    {"1080", 1920, 1080},
    {"720", 1280, 720},
    {"576", 720, 576},
    {"480", 720, 480},
};

}  // namespace

int TvoutInterface::TvoutGetResolution() {
    int code = mHdmiClient->getHdmiResolution();
    if (code == 0) return 0;

    char text[15];
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "%d", code);
    for (const PictureSize& size : kPictureSizes) {
        if (std::strstr(text, size.digits)) {
            mRealWidth = size.width;
            mRealHeight = size.height;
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
    mVideoRotation = degrees == 360 ? 0 : degrees;
    TVOUT_LOGE("mHdmiClient->setVideoRotation(%d)", mVideoRotation);
    mHdmiClient->setVideoRotation(mVideoRotation);
    return 1;
}

}  // namespace android
