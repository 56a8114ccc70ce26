#pragma once

// What the composer shows on the TV. The compositor composes the shown layers
// that have content, by layer number and then creation order, each at its
// position and size, source-over, over the video frame. The picture is the size
// the HDMI service shows for its current resolution (HdmiService::pictureSize).

#include <cstdint>
#include <string>
#include <vector>

#include "host/Image.h"

namespace tvout {
namespace host {

// A rectangle in the TV picture's coordinates; the picture is (0, 0, tvWidth, tvHeight).
struct Area {
    int64_t left = 0, top = 0, width = 0, height = 0;
};

struct LayerInfo {
    int serial = 0;  // "#N" in the journal
    std::string name;
    int display = 0;
    int layer = 0;  // layer number; 0 until setLayer
    bool shown = false;
    int x = 0, y = 0;  // position
    int width = 0, height = 0;
    unsigned usage = 0;       // as set through the native window
    bool hasContent = false;  // a buffer was posted
    int posts = 0;
};

// How far past each edge of the TV picture composeWhole() grows at most; a layer
// placed further out is cut there.
constexpr int64_t kMaxWholeGrowth = 4096;
// Where composeWhole() shows no layer outside the TV picture: dark grey, so that
// white text there shows in any viewer and black layers stand out from it.
constexpr uint32_t kWholeOutside = 0xFF404040u;

struct WholePicture {
    Image image;
    Area tv;               // where the TV picture lies in `image`
    bool clipped = false;  // a layer reached past kMaxWholeGrowth and was cut
};

class Compositor {
public:
    // Layers alive right now, in creation order.
    std::vector<LayerInfo> layers() const;
    bool findLayer(const std::string& name, LayerInfo* out) const;

    // The TV picture now.
    Image compose() const;
    // The TV picture's area grown until every layer compose() draws fits whole
    // (a layer the library places below or beside the picture's edge).
    Area wholeArea() const;
    // What compose() draws, over `base` instead of black: the video frame fills
    // the TV picture's part, then the layers, each clipped to `base`, whose top
    // left pixel lies at (left, top) of the TV picture.
    void composeOnto(Image* base, int64_t left, int64_t top) const;
    int tvWidth() const;
    int tvHeight() const;
    bool writePng(const std::string& path) const;

    // The whole extent of the layers: what compose() draws, on a picture grown
    // until every layer it draws fits whole, `outside` (straight ARGB) wherever
    // no layer covers the part beyond the TV picture. With every layer inside,
    // it is compose() itself.
    WholePicture composeWhole(uint32_t outside = kWholeOutside) const;
    bool writeWholePng(const std::string& path) const;

    // The last posted buffer of the newest live layer of that name, as it is.
    bool layerContent(const std::string& name, Image* out) const;
    bool writeLayerPng(const std::string& name, const std::string& path) const;
    // The same drawn on an opaque ground (straight ARGB; its alpha is taken as
    // opaque), so that white on transparent can be seen: see onGround().
    bool writeLayerPng(const std::string& name, const std::string& path, uint32_t ground) const;

    // The video frame under the layers; opaque black when none is set.
    void setVideoFrame(const Image& frame);
    // The same, taking the frame's pixels rather than copying them.
    void setVideoFrame(Image&& frame);
    void clearVideoFrame();
};

Compositor& compositor();

}  // namespace host
}  // namespace tvout
