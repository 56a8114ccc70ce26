#pragma once

// Looking at text in a layer's buffer or a composed picture: where the light
// pixels are, as bands of rows and as a bounding box, and whether two pictures
// agree after a vertical shift. Text is white, so "ink" is any pixel whose red
// byte (premultiplied) rises above a threshold, on a transparent or a black ground.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Image.h"

namespace tvout {
namespace test {

struct InkBox {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left || bottom < top; }
    int centreX2() const { return left + right; }  // twice the centre, exact
    int centreY2() const { return top + bottom; }
};

// A run of rows that hold ink, inclusive.
struct RowBand {
    int top = 0, bottom = 0;
};

bool isInk(uint32_t argb, unsigned threshold = 0x40);

InkBox inkBounds(const host::Image& image, int top = 0, int bottom = -1);
std::vector<RowBand> inkRowBands(const host::Image& image);
int inkPixels(const host::Image& image);
// Pixels whose value is not `argb`.
int pixelsOtherThan(const host::Image& image, uint32_t argb);
// The box around them in rows [top, bottom] (-1: the last): whatever was drawn on a
// plain ground, whatever its colour.
InkBox boundsOtherThan(const host::Image& image, uint32_t argb, int top = 0, int bottom = -1);

// True when `image` rows [top, bottom] equal `reference` rows [top + dy, bottom + dy]
// pixel for pixel; rows outside the reference count as transparent.
bool rowsMatchShifted(const host::Image& image, const host::Image& reference, int top, int bottom,
                      int dy);
bool samePixels(const host::Image& a, const host::Image& b);

std::string describe(const InkBox& box);
std::string describe(const std::vector<RowBand>& bands);

}  // namespace test
}  // namespace tvout
