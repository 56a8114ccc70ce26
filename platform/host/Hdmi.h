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

class HdmiService {
public:
    HdmiState state() const;
    void setResolution(int code);
    void setAudioChannel(int channel);
    void setVideoMode(int mode);
    void reset();
};

HdmiService& hdmi();

}  // namespace host
}  // namespace tvout
