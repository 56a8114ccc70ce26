/*
 * Declares the client through which callers read and change the shared HDMI state. The object
 * holds no data of its own, and its private constructor and deleted copies leave getInstance() as
 * the way to reach it.
 */
#pragma once

// The HDMI service's client: one process-wide instance, never released.

namespace android {

class ZelHdmiClient {
public:
    enum HDMI_S3D_MODE {
        HDMI_S3D_NONE = 0,
        HDMI_S3D_SIDE_BY_SIDE,
        HDMI_S3D_TOP_BOTTOM,
    };

    static ZelHdmiClient* getInstance();

    int getHdmiResolution();
    void setHdmiResolution(int resolution, HDMI_S3D_MODE mode);
    void setHdmiMode(int mode);
    int getVideoMode();
    void setVideoMode(int mode);
    void setVideoRotation(int degrees);
    int getHdmiAudioChannel();
    void disableLayer(unsigned int layer);
    void setHdmiCableStatus(int status);

private:
    ZelHdmiClient() = default;
    ZelHdmiClient(const ZelHdmiClient&) = delete;
    ZelHdmiClient& operator=(const ZelHdmiClient&) = delete;
};

}  // namespace android
