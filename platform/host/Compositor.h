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

    // The last posted buffer of the newest live layer of that name, as it is.
    bool layerContent(const std::string& name, Image* out) const;
    bool writeLayerPng(const std::string& name, const std::string& path) const;

    // The video frame under the layers; opaque black when none is set.
    void setVideoFrame(const Image& frame);
    // The same, taking the frame's pixels rather than copying them.
    void setVideoFrame(Image&& frame);
    void clearVideoFrame();
};

Compositor& compositor();

}  // namespace host
}  // namespace tvout
