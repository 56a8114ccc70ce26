#pragma once

// The world of the video-hide tests: a 1920 by 1080 TV with a coloured video
// frame (so that an opaque black layer shows against it), the hide layer as the
// compositor sees it, and the cast image in the sandbox.

#include <ostream>
#include <string>

#include "CastImages.h"
#include "PlatformTest.h"

namespace tvout {
namespace test {

// What the newest hide layer is, judged by the compositor's record of it; the
// picture alone cannot tell a blank layer from a shrunk one or from none.
enum class HideState {
    None,      // no live hide layer
    Unposted,  // a layer that never received a buffer: shows nothing
    Blank,     // 1 by 1 at (0, 0), default layer order, transparent
    Full,      // layer 1, 1280 by 720 at (0, 0)
    Shrunk,    // layer 1, 1 by 1 at (0, 0), transparent
    Other,
};

std::ostream& operator<<(std::ostream& out, HideState state);

class VideoHideTest : public TvoutTest {
protected:
    static constexpr uint32_t kVideo = 0xFF2060A0;
    static constexpr uint32_t kBlack = 0xFF000000;
    static constexpr const char* kCastImage = "/data/video_player_tarvisle_cast.png";
    static constexpr const char* kLayerName = "TvoutHideSurface";

    VideoHideTest();

    void putCastImage(const std::string& bytes) { writeDeviceFile(kCastImage, bytes); }
    void putCastImage(const host::Image& image);

    int hideLayerCount() const;
    // The newest live hide layer; false when there is none.
    bool hideLayer(host::LayerInfo* out) const;
    int hideLayerSerial() const;
    HideState hideState() const;

    // Checks the TV picture against the state: for Full the 1280 by 720 area is
    // black at its corners and `centre` at (640, 360), the rest shows the video;
    // for every other state the video shows everywhere.
    void expectPicture(HideState state, uint32_t centre = kBlack) const;

    // A session whose hide layer is posted full, through the host's calls.
    void showFullHideLayer();
};

// One pixel of a TV picture or layer, for messages that say where it went wrong.
std::string hex(uint32_t argb);

}  // namespace test
}  // namespace tvout
