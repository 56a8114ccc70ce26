/*
 * Draws the TV together with the layers that reach beyond its sides, and lays translucent images
 * on an opaque ground. wholeLayout fixes the size, drawWholeRows fills a strip of rows with the
 * background and has the compositor draw over it, and wholePicture does so with one strip as high
 * as the picture. Layout left and top are TV coordinates, while its tv area is in the picture's
 * own.
 */
#include "Pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tvout {
namespace sim {

namespace {

// Dark enough that white text stands out, light enough to tell from a black
// layer or a black video frame; the stripes say "not the picture".
const uint32_t kHatchDark = 0xFF262626u;
const uint32_t kHatchLight = 0xFF3C3C3Cu;
const int kHatchPeriod = 16;
const uint32_t kEdge = 0xFFFF00FFu;  // magenta: a colour none of the layers uses
const int kEdgeWidth = 6;

// The cast drops the higher bits: 0xFF3C3C3C shifted by 16 is 0xFF3C, which leaves 0x3C.
uint8_t channel(uint32_t argb, int shift) { return static_cast<uint8_t>(argb >> shift); }

}  // namespace

// For a TV 1280 wide and an area from -100 to 1400, where the limit allows that growth, the
// picture is 1500 wide and the TV starts at its column 100.
WholeLayout wholeLayout() {
    host::Compositor& c = host::compositor();
    const int tvW = c.tvWidth(), tvH = c.tvHeight();
    host::Area area = c.wholeArea();
    WholeLayout out;
    int64_t x0 = std::max<int64_t>(area.left, -kMaxWholeGrowth);
    int64_t y0 = std::max<int64_t>(area.top, -kMaxWholeGrowth);
    int64_t x1 = std::min<int64_t>(area.left + area.width, int64_t(tvW) + kMaxWholeGrowth);
    int64_t y1 = std::min<int64_t>(area.top + area.height, int64_t(tvH) + kMaxWholeGrowth);
    // Set as soon as one side had to be cut back to the limit.
    out.clipped = x0 != area.left || y0 != area.top || x1 != area.left + area.width ||
                  y1 != area.top + area.height;
    out.left = x0;
    out.top = y0;
    out.width = static_cast<int>(x1 - x0);
    out.height = static_cast<int>(y1 - y0);
    out.tv.left = -x0;
    out.tv.top = -y0;
    out.tv.width = tvW;
    out.tv.height = tvH;
    return out;
}

// Fills the rows from top to top + strip->height. The pattern depends on the row in the whole
// picture, not in the strip, so strips drawn one after another join without a seam.
void drawWholeRows(const WholeLayout& layout, int top, host::Image* strip) {
    // The hatch and the edge only where the picture grew; the TV part is drawn over.
    const int64_t ex0 = layout.tv.left - kEdgeWidth, ey0 = layout.tv.top - kEdgeWidth;
    // The ends are exclusive. A TV at column 100 and 1280 wide gives an edge area from 94 up to
    // 1386; on a side that did not grow, the edge falls outside the picture.
    const int64_t ex1 = layout.tv.left + layout.tv.width + kEdgeWidth;
    const int64_t ey1 = layout.tv.top + layout.tv.height + kEdgeWidth;
    // The three colours are opaque: their bytes are the same premultiplied or not.
    const uint8_t edgeBytes[4] = {channel(kEdge, 16), channel(kEdge, 8), channel(kEdge, 0), 255};
    const uint8_t darkBytes[4] = {channel(kHatchDark, 16), channel(kHatchDark, 8),
                                  channel(kHatchDark, 0), 255};
    const uint8_t lightBytes[4] = {channel(kHatchLight, 16), channel(kHatchLight, 8),
                                   channel(kHatchLight, 0), 255};
    // The loops write 4 bytes for each pixel, so a buffer of another size is left untouched rather
    // than overrun.
    if (strip->rgba.size() != size_t(strip->width) * size_t(strip->height) * 4) return;
    for (int row = 0; row < strip->height; ++row) {
        const int y = top + row;
        uint8_t* out = strip->rgba.data() + size_t(row) * size_t(strip->width) * 4;
        for (int x = 0; x < strip->width; ++x, out += 4) {
            bool edge = x >= ex0 && x < ex1 && y >= ey0 && y < ey1;
            // Bands run diagonally, each 8 pixels wide: x + y of 0 to 7 is dark, 8 to 15 light,
            // and 16 dark again.
            const uint8_t* bytes = edge                               ? edgeBytes
                                   : (x + y) / (kHatchPeriod / 2) % 2 ? lightBytes
                                                                      : darkBytes;
            std::memcpy(out, bytes, 4);
        }
    }
    // The strip's first pixel is passed in TV coordinates: a layout top of -50 and a strip from
    // row 64 give 14.
    host::compositor().composeOnto(strip, layout.left, layout.top + top);
}

WholePicture wholePicture() {
    const WholeLayout layout = wholeLayout();
    WholePicture out;
    out.tv = layout.tv;
    out.clipped = layout.clipped;
    out.image = host::Image(layout.width, layout.height);
    drawWholeRows(layout, 0, &out.image);
    return out;
}

// *ground is reset before the text is read, so after an error it holds the defaults, not its
// earlier value.
bool parseGround(const std::string& text, Ground* ground, std::string* error) {
    struct Named {
        const char* name;
        uint32_t argb;
    };
    static const Named kNamed[] = {{"black", 0xFF000000u},
                                   {"grey", 0xFF808080u},
                                   {"gray", 0xFF808080u},
                                   {"white", 0xFFFFFFFFu}};
    *ground = Ground();
    if (text == "checker") {
        ground->checker = true;
        return true;
    }
    for (const Named& n : kNamed) {
        if (text == n.name) {
            ground->argb = n.argb;
            return true;
        }
    }
    // The length is tested first so that text[0] exists. Checking the digits here matters because
    // strtoul would also accept a sign or stop early; "#1E90FF" becomes 0xFF1E90FF.
    bool hex = text.size() == 7 && text[0] == '#' &&
               text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex) {
        *error = "the ground is black, grey, white, checker or \"#RRGGBB\", not " + text;
        return false;
    }
    ground->argb = 0xFF000000u | static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
    return true;
}

host::Image flatten(const host::Image& image, const Ground& ground) {
    const uint32_t kCheckerA = 0xFF666666u, kCheckerB = 0xFF999999u;
    const int kSquare = 16;
    host::Image out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t g = ground.argb;
            // Squares are 16 pixels wide: at x = 20, y = 5 the sum is 1 + 0, which is odd and
            // gives kCheckerB.
            if (ground.checker) g = (x / kSquare + y / kSquare) % 2 ? kCheckerB : kCheckerA;
            uint32_t s = image.argb(x, y);  // premultiplied
            unsigned keep = 255 - channel(s, 24);
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // The source is already multiplied by its alpha, so only the ground is scaled;
                // adding 127 rounds to nearest. A value of 128 at alpha 128 over 255 gives 128 +
                // 127 = 255. The cap below stops a channel larger than its alpha from spilling
                // into the next one.
                unsigned v = channel(s, shift) + (channel(g, shift) * keep + 127) / 255;
                pixel |= std::min(255u, v) << shift;
            }
            out.setArgb(x, y, pixel);
        }
    }
    return out;
}

}  // namespace sim
}  // namespace tvout
