#pragma once

// The simulated HDMI service behind ZelHdmiClient.

#include <vector>

namespace tvout {
namespace host {

struct HdmiState {
    int resolution = 0;  // what getHdmiResolution reports; 0 is none
    int s3dMode = 0;
    int outputMode = 0;
    int videoMode = 0;
    int videoRotation = 0;
    int audioChannel = 2;
    int cableStatus = 0;
    std::vector<unsigned> disabledLayers;  // every disableLayer, in order
};

// The size of the TV picture the service shows for its current resolution code.
struct PictureSize {
    int width = 0, height = 0;
};

class HdmiService {
public:
    HdmiState state() const;
    // The service knows a code by the first of its groups of decimal digits found
    // in the code's text ("1080", "720", "576", "480", in that order), as the
    // library reads the code; 1920 by 1080 for a code that holds none.
    PictureSize pictureSize() const;
    void setResolution(int code);
    void setAudioChannel(int channel);
    void setVideoMode(int mode);
    void reset();
};

HdmiService& hdmi();

}  // namespace host
}  // namespace tvout
