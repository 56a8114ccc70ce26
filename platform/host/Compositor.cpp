#include "host/Compositor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "host/Hdmi.h"
#include "surfaceflinger/ComposerState.h"

namespace tvout {
namespace host {

using android::composer::Buffer;
using android::composer::Composer;
using android::composer::Layer;

namespace {

// The TV picture is as large as the HDMI service shows it.
void tvSize(int* width, int* height) {
    const PictureSize size = hdmi().pictureSize();
    *width = size.width;
    *height = size.height;
}

inline uint8_t div255(unsigned v) {
    return static_cast<uint8_t>((v + 128 + ((v + 128) >> 8)) >> 8);
}

// The video frame fills the TV picture, whose top left pixel lies at (left, top)
// of `picture`, scaled nearest-neighbour when its size differs. It is the bottom
// of the picture, so it is shown over black: its colour as stored (premultiplied
// over black is the colour itself), alpha opaque. With no frame the TV picture
// is black.
void drawVideo(const Composer& c, int tvWidth, int tvHeight, int64_t left, int64_t top,
               Image* picture) {
    const int64_t x0 = std::max<int64_t>(0, left), y0 = std::max<int64_t>(0, top);
    const int64_t x1 = std::min<int64_t>(picture->width, left + tvWidth);
    const int64_t y1 = std::min<int64_t>(picture->height, top + tvHeight);
    const int vw = c.videoWidth, vh = c.videoHeight;
    const bool black = c.videoRgba.empty();
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src =
            black ? nullptr : c.videoRgba.data() + size_t((y - top) * vh / tvHeight) * vw * 4;
        uint8_t* dst = picture->rgba.data() + (size_t(y) * picture->width + size_t(x0)) * 4;
        for (int64_t x = x0; x < x1; ++x, dst += 4) {
            static const uint8_t kBlack[4] = {0, 0, 0, 255};
            const uint8_t* s = black ? kBlack : src + size_t((x - left) * vw / tvWidth) * 4;
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
            dst[3] = 255;
        }
    }
}

// Source-over with premultiplied alpha: d = s + d * (1 - sa). Clipped once to the
// picture, so the loops below never test a bound. A sum above 255 can only come
// from a source that is not properly premultiplied; it saturates.
void drawOver(const Buffer& src, int64_t left, int64_t top, Image* picture) {
    const int64_t x0 = std::max<int64_t>(0, left);
    const int64_t y0 = std::max<int64_t>(0, top);
    const int64_t x1 = std::min<int64_t>(picture->width, left + src.w);
    const int64_t y1 = std::min<int64_t>(picture->height, top + src.h);
    if (x0 >= x1 || y0 >= y1) return;
    const size_t count = size_t(x1 - x0);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* s = src.row(uint32_t(y - top)) + size_t(x0 - left) * 4;
        uint8_t* d = picture->rgba.data() + (size_t(y) * picture->width + size_t(x0)) * 4;
        for (size_t i = 0; i < count; ++i, s += 4, d += 4) {
            const unsigned sa = s[3];
            if (sa == 255) {
                std::memcpy(d, s, 4);
            } else if (sa != 0 || s[0] != 0 || s[1] != 0 || s[2] != 0) {
                const unsigned keep = 255 - sa;
                for (int k = 0; k < 4; ++k)
                    d[k] = uint8_t(std::min(255u, s[k] + unsigned(div255(d[k] * keep))));
            }
        }
    }
}

LayerInfo infoOf(const Layer& layer) {
    LayerInfo info;
    info.serial = layer.serial;
    info.name = layer.name;
    info.display = layer.display;
    info.layer = layer.current.z;
    info.shown = layer.current.shown;
    info.x = layer.current.x;
    info.y = layer.current.y;
    info.width = static_cast<int>(layer.current.w);
    info.height = static_cast<int>(layer.current.h);
    info.usage = layer.queue ? layer.queue->usage : 0;
    info.hasContent = layer.queue && layer.queue->shown();
    info.posts = layer.posts;
    return info;
}

// Names need not be unique: the newest live layer of a name is the one meant.
const Layer* newestNamed(const Composer& c, const std::string& name) {
    for (auto it = c.layers.rbegin(); it != c.layers.rend(); ++it)
        if ((*it)->name == name) return *it;
    return nullptr;
}

// The layers compose() draws, bottom first. Stable: layers of one number stay in
// creation order, later ones on top.
std::vector<const Layer*> drawnLayers(const Composer& c) {
    std::vector<const Layer*> order;
    for (const Layer* layer : c.layers)
        if (layer->current.shown && layer->queue && layer->queue->shown()) order.push_back(layer);
    std::stable_sort(order.begin(), order.end(),
                     [](const Layer* a, const Layer* b) { return a->current.z < b->current.z; });
    return order;
}

}  // namespace

std::vector<LayerInfo> Compositor::layers() const {
    Composer& c = android::composer::composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<LayerInfo> out;
    out.reserve(c.layers.size());
    for (const Layer* layer : c.layers) out.push_back(infoOf(*layer));
    return out;
}

bool Compositor::findLayer(const std::string& name, LayerInfo* out) const {
    Composer& c = android::composer::composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    const Layer* layer = newestNamed(c, name);
    if (!layer) return false;
    if (out) *out = infoOf(*layer);
    return true;
}

int Compositor::tvWidth() const {
    int w, h;
    tvSize(&w, &h);
    return w;
}

int Compositor::tvHeight() const {
    int w, h;
    tvSize(&w, &h);
    return h;
}

// Each layer shows its posted buffer at the buffer's own size. After a setSize
// and before the next post that buffer still has the old size; it is drawn as it
// is (not scaled to the new size), which is what a client that resizes and then
// redraws sees for that moment.
Image Compositor::compose() const {
    int w, h;
    tvSize(&w, &h);
    Image picture(w, h, 0xFF000000);
    composeOnto(&picture, 0, 0);
    return picture;
}

void Compositor::composeOnto(Image* base, int64_t left, int64_t top) const {
    int w, h;
    tvSize(&w, &h);
    Composer& c = android::composer::composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    drawVideo(c, w, h, -left, -top, base);
    for (const Layer* layer : drawnLayers(c))
        drawOver(*layer->queue->shown(), int64_t(layer->current.x) - left,
                 int64_t(layer->current.y) - top, base);
}

Area Compositor::wholeArea() const {
    int w, h;
    tvSize(&w, &h);
    int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;
    Composer& c = android::composer::composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const Layer* layer : drawnLayers(c)) {
        const Buffer& b = *layer->queue->shown();
        if (b.w == 0 || b.h == 0) continue;
        x0 = std::min<int64_t>(x0, layer->current.x);
        y0 = std::min<int64_t>(y0, layer->current.y);
        x1 = std::max<int64_t>(x1, int64_t(layer->current.x) + b.w);
        y1 = std::max<int64_t>(y1, int64_t(layer->current.y) + b.h);
    }
    Area area;
    area.left = x0;
    area.top = y0;
    area.width = x1 - x0;
    area.height = y1 - y0;
    return area;
}

bool Compositor::writePng(const std::string& path) const { return host::writePng(path, compose()); }

bool Compositor::layerContent(const std::string& name, Image* out) const {
    Composer& c = android::composer::composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    const Layer* layer = newestNamed(c, name);
    const Buffer* buffer = layer && layer->queue ? layer->queue->shown() : nullptr;
    if (!buffer || !out) return buffer != nullptr;
    Image content;
    content.width = static_cast<int>(buffer->w);
    content.height = static_cast<int>(buffer->h);
    content.rgba.resize(size_t(buffer->w) * buffer->h * 4);
    const size_t rowBytes = size_t(buffer->w) * 4;
    for (uint32_t y = 0; y < buffer->h; ++y)
        std::memcpy(content.rgba.data() + y * rowBytes, buffer->row(y), rowBytes);
    *out = std::move(content);
    return true;
}

bool Compositor::writeLayerPng(const std::string& name, const std::string& path) const {
    Image content;
    return layerContent(name, &content) && host::writePng(path, content);
}

// A frame whose bytes do not match its size is not shown: the picture falls back
// to black rather than reading past the frame.
void Compositor::setVideoFrame(const Image& frame) { setVideoFrame(Image(frame)); }

void Compositor::setVideoFrame(Image&& frame) {
    Composer& c = android::composer::composer();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (frame.empty() || frame.rgba.size() != size_t(frame.width) * frame.height * 4) {
        c.videoWidth = c.videoHeight = 0;
        c.videoRgba.clear();
        return;
    }
    c.videoWidth = frame.width;
    c.videoHeight = frame.height;
    c.videoRgba = std::move(frame.rgba);
}

void Compositor::clearVideoFrame() { setVideoFrame(Image()); }

WholePicture Compositor::composeWhole(uint32_t outside) const {
    const int w = tvWidth(), h = tvHeight();
    const Area area = wholeArea();
    const int64_t x0 = std::max<int64_t>(area.left, -kMaxWholeGrowth);
    const int64_t y0 = std::max<int64_t>(area.top, -kMaxWholeGrowth);
    const int64_t x1 = std::min<int64_t>(area.left + area.width, w + kMaxWholeGrowth);
    const int64_t y1 = std::min<int64_t>(area.top + area.height, h + kMaxWholeGrowth);
    WholePicture out;
    out.clipped = x0 != area.left || y0 != area.top || x1 != area.left + area.width ||
                  y1 != area.top + area.height;
    out.tv.left = -x0;
    out.tv.top = -y0;
    out.tv.width = w;
    out.tv.height = h;
    out.image = Image(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), outside);
    composeOnto(&out.image, x0, y0);
    return out;
}

bool Compositor::writeWholePng(const std::string& path) const {
    return host::writePng(path, composeWhole().image);
}

bool Compositor::writeLayerPng(const std::string& name, const std::string& path,
                               uint32_t ground) const {
    Image content;
    return layerContent(name, &content) && host::writePng(path, onGround(content, ground));
}

Compositor& compositor() {
    static Compositor* instance = new Compositor;
    return *instance;
}

}  // namespace host
}  // namespace tvout
