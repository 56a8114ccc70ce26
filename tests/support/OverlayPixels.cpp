/*
 * Scans pictures pixel by pixel to find where something was drawn and whether two pictures agree.
 * Both bounding-box calls go through one template scan and differ in the test that picks a pixel:
 * ink for one, any value but the ground colour for the other. The describe overloads turn the
 * results into text for failure messages.
 */
#include "OverlayPixels.h"

#include <algorithm>

namespace tvout {
namespace test {

// The comparison is strict: at the default threshold a red byte of 0x40 is not ink and 0x41 is.
bool isInk(uint32_t argb, unsigned threshold) { return ((argb >> 16) & 0xFF) > threshold; }

namespace {

// The box of the pixels in rows [top, bottom] that `counts` picks; bottom < 0 means
// the last row.
template <typename Pick>
InkBox boundsOf(const host::Image& image, int top, int bottom, Pick counts) {
    InkBox box;
    // Left and top start past the picture while right and bottom start at -1, so the first picked
    // pixel sets all four edges.
    box.left = image.width;
    box.top = image.height;
    if (bottom < 0 || bottom >= image.height) bottom = image.height - 1;
    for (int y = std::max(top, 0); y <= bottom; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!counts(image.argb(x, y))) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    // With nothing picked, left and top still hold the picture's size, so the default box is
    // returned to make empty results alike.
    if (box.right < 0) return InkBox();
    return box;
}

}  // namespace

InkBox inkBounds(const host::Image& image, int top, int bottom) {
    return boundsOf(image, top, bottom, [](uint32_t pixel) { return isInk(pixel); });
}

std::vector<RowBand> inkRowBands(const host::Image& image) {
    std::vector<RowBand> bands;
    bool inBand = false;
    for (int y = 0; y < image.height; ++y) {
        bool ink = false;
        for (int x = 0; x < image.width && !ink; ++x) ink = isInk(image.argb(x, y));
        // A band opens at the first ink row after a blank one, then its bottom follows the ink:
        // rows 3, 4 and 7 give [3..4] and [7..7].
        if (ink && !inBand) bands.push_back({y, y});
        if (ink) bands.back().bottom = y;
        inBand = ink;
    }
    return bands;
}

int inkPixels(const host::Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += isInk(image.argb(x, y)) ? 1 : 0;
    return n;
}

int pixelsOtherThan(const host::Image& image, uint32_t argb) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.argb(x, y) != argb ? 1 : 0;
    return n;
}

InkBox boundsOtherThan(const host::Image& image, uint32_t argb, int top, int bottom) {
    return boundsOf(image, top, bottom, [argb](uint32_t pixel) { return pixel != argb; });
}

bool rowsMatchShifted(const host::Image& image, const host::Image& reference, int top, int bottom,
                      int dy) {
    // Only the widths must agree; the heights may differ, because rows are paired by `dy`: with dy
    // = 10, row 5 is held against reference row 15.
    if (image.width != reference.width) return false;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.argb(x, y) != reference.argb(x, y + dy)) return false;
    return true;
}

bool samePixels(const host::Image& a, const host::Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

std::string describe(const InkBox& box) {
    if (box.empty()) return "no ink";
    return "ink x " + std::to_string(box.left) + ".." + std::to_string(box.right) + ", y " +
           std::to_string(box.top) + ".." + std::to_string(box.bottom);
}

std::string describe(const std::vector<RowBand>& bands) {
    std::string out;
    for (const RowBand& b : bands)
        out += "[" + std::to_string(b.top) + ".." + std::to_string(b.bottom) + "] ";
    return out.empty() ? "no bands" : out;
}

}  // namespace test
}  // namespace tvout
