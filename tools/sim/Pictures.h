#pragma once

// The pictures the simulator makes of what the library shows, beyond the TV
// picture itself: the whole of every layer where the library put it, and one
// layer's buffer flattened onto a ground so that white text on transparency
// can be seen in any viewer.

#include <string>

#include "host/Compositor.h"
#include "host/Image.h"

namespace tvout {
namespace sim {

// How far past each edge of the TV picture a whole picture grows at most; a
// layer placed further out is cut there.
constexpr int kMaxWholeGrowth = 4096;

struct WholePicture {
    host::Image image;
    host::Area tv;         // where the TV picture lies in `image`
    bool clipped = false;  // a layer reached past kMaxWholeGrowth
};

// The composed TV picture grown until every shown layer fits whole: outside
// the TV picture the ground is hatched dark grey and the picture's edge is
// outlined, under the layers, so ink beyond the edge shows where it lands.
// With every layer inside, it is the TV picture itself.
WholePicture wholePicture();

// The same drawn a strip at a time: its size and where the TV picture lies in
// it, then any rows of it.
struct WholeLayout {
    int64_t left = 0, top = 0;  // the picture's top left in the TV picture's terms
    int width = 0, height = 0;
    host::Area tv;
    bool clipped = false;
};
WholeLayout wholeLayout();
// Draws the rows from `top` into `strip`, which has the layout's width.
void drawWholeRows(const WholeLayout& layout, int top, host::Image* strip);

// An opaque ground: one colour, or a checker of two greys.
struct Ground {
    bool checker = false;
    uint32_t argb = 0xFF000000u;
};

// "black", "grey", "white", "checker" or "#RRGGBB".
bool parseGround(const std::string& text, Ground* ground, std::string* error);
// The (premultiplied) image drawn source-over onto the ground: opaque.
host::Image flatten(const host::Image& image, const Ground& ground);

}  // namespace sim
}  // namespace tvout
