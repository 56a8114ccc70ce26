/*
 * Prepares the TV for the hide-layer tests and judges the layer in two ways. hideState sorts the
 * compositor's record of the layer into one of the named states, and expectPicture checks sample
 * pixels of the composed picture against such a state. showFullHideLayer brings the interface to
 * the full state through its own calls and confirms it with hideState.
 */
#include "VideoHideFixture.h"

#include <cstdio>

namespace tvout {
namespace test {

std::ostream& operator<<(std::ostream& out, HideState state) {
    switch (state) {
        case HideState::None:
            return out << "None";
        case HideState::Unposted:
            return out << "Unposted";
        case HideState::Blank:
            return out << "Blank";
        case HideState::Full:
            return out << "Full";
        case HideState::Shrunk:
            return out << "Shrunk";
        case HideState::Other:
            return out << "Other";
    }
    return out << "?";
}

std::string hex(uint32_t argb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", argb);
    return buf;
}

VideoHideTest::VideoHideTest() {
    hdmi().setResolution(1080);
    compositor().setVideoFrame(host::Image(1920, 1080, kVideo));
    journal().clear();  // the fixture's object has made its composer connection
}

void VideoHideTest::putCastImage(const host::Image& image) {
    putCastImage(bytesOf(host::encodePng(image)));
}

int VideoHideTest::hideLayerCount() const {
    // Counts every live layer of that name, so a test can notice an old one left beside the new.
    int n = 0;
    for (const host::LayerInfo& l : host::compositor().layers())
        if (l.name == kLayerName) ++n;
    return n;
}

bool VideoHideTest::hideLayer(host::LayerInfo* out) const {
    // The loop does not stop at a match: the last layer listed under the name wins, and `out` is
    // left alone when there is none.
    bool found = false;
    for (const host::LayerInfo& l : host::compositor().layers()) {
        if (l.name == kLayerName) {
            *out = l;
            found = true;
        }
    }
    return found;
}

int VideoHideTest::hideLayerSerial() const {
    host::LayerInfo l;
    return hideLayer(&l) ? l.serial : 0;
}

HideState VideoHideTest::hideState() const {
    host::LayerInfo l;
    if (!hideLayer(&l)) return HideState::None;
    // Asked before the position and usage checks, so a layer without a buffer is Unposted wherever
    // it lies.
    if (!l.hasContent) return HideState::Unposted;
    if (!l.shown || l.x != 0 || l.y != 0 || l.usage != 0x20100) return HideState::Other;
    host::Image content;
    if (!host::compositor().layerContent(kLayerName, &content)) return HideState::Other;
    if (l.width == 1 && l.height == 1) {
        // A 1 by 1 layer has just this pixel to check. The layer order then tells Blank (0) from
        // Shrunk (1), and another order falls through to Other.
        if (content.argb(0, 0) != 0) return HideState::Other;
        if (l.layer == 0) return HideState::Blank;
        if (l.layer == 1) return HideState::Shrunk;
    }
    // The content's colours are not looked at here; expectPicture checks them.
    if (l.layer == 1 && l.width == 1280 && l.height == 720) return HideState::Full;
    return HideState::Other;
}

void VideoHideTest::expectPicture(HideState state, uint32_t centre) const {
    host::Image tv = host::compositor().compose();
    // A fatal assertion returns from this function, so no pixel is read from a picture of the
    // wrong size.
    ASSERT_EQ(1920, tv.width);
    ASSERT_EQ(1080, tv.height);
    struct Point {
        int x, y;
    };
    // The points sit on both sides of the edge: (1279, 719) is the last pixel of the 1280 by 720
    // area and (1280, 720) lies just past its corner, so a size wrong by one shows.
    const Point inside[] = {{0, 0}, {1279, 0}, {0, 719}, {1279, 719}};
    const Point outside[] = {{1280, 0}, {0, 720}, {1280, 720}, {1919, 1079}};
    const bool full = state == HideState::Full;
    for (const Point& p : inside)
        EXPECT_EQ(hex(full ? kBlack : kVideo), hex(tv.argb(p.x, p.y)))
            << "at (" << p.x << ", " << p.y << ") in state " << state;
    for (const Point& p : outside)
        EXPECT_EQ(hex(kVideo), hex(tv.argb(p.x, p.y)))
            << "at (" << p.x << ", " << p.y << ") in state " << state;
    EXPECT_EQ(hex(full ? centre : kVideo), hex(tv.argb(640, 360))) << "centre in state " << state;
}

void VideoHideTest::showFullHideLayer() {
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    ASSERT_EQ(1, tvout.TvoutPostVideoHide());
    ASSERT_EQ(HideState::Full, hideState());
}

}  // namespace test
}  // namespace tvout
