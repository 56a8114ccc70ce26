#pragma once

// Generated pictures that show where things land: the video frame under the
// layers, and images the script puts on the device (e.g. the cast image).

#include "host/Image.h"

namespace tvout {
namespace sim {

// The video frame: colour bars over the top three quarters, a grey ramp below,
// a grid every 120 pixels. Mid-bright, so white text and black layers both show
// on it, and a transparent layer shows it through.
host::Image videoPattern(int width, int height);

// An image for the device: horizontal colour bands, a white border and black
// diagonals from corner to corner, with a differently coloured square in each
// corner (top left red, top right green, bottom left blue, bottom right
// yellow), so placement, clipping and orientation are plain to see.
host::Image imagePattern(int width, int height);

// The largest width or height `image` makes.
constexpr int kMaxImageSide = 4096;

}  // namespace sim
}  // namespace tvout
