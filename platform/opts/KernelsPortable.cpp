// The portable kernels: a pixel at a time, on every processor. Every other set is
// checked against these, byte for byte.

#include <algorithm>
#include <cstring>

#include "opts/Compose.h"
#include "opts/Kernels.h"
#include "skia/SkColorPriv.h"

namespace tvout {
namespace opts {

namespace {

// The ink at every coverage, premultiplied, as the bytes of one pixel: made once
// per colour, so the inner loop does no per-pixel multiplications for the source.
// One draw uses one colour, and the overlays draw all their text in one colour, so
// a single cached table serves whole frames.
struct InkTable {
    uint32_t color = 0;
    bool valid = false;
    uint32_t pixel[256];   // premultiplied R, G, B, A bytes, as stored in memory
    uint8_t inverse[256];  // 255 - alpha of that pixel
};

const InkTable& inkTableFor(uint32_t color) {
    static thread_local InkTable table;
    if (table.valid && table.color == color) return table;
    const unsigned a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF,
                   b = color & 0xFF;
    for (unsigned c = 0; c < 256; ++c) {
        unsigned alpha = SkMulDiv255Round(a, c);
        uint8_t src[4];
        SkPremultiplyBytes(alpha, r, g, b, src);
        std::memcpy(&table.pixel[c], src, 4);
        table.inverse[c] = static_cast<uint8_t>(255 - alpha);
    }
    table.color = color;
    table.valid = true;
    return table;
}

// Source-over of the ink at coverage c onto one pixel.
inline void blendCoverage(uint8_t* dst, unsigned c, const InkTable& ink) {
    const uint8_t inv = ink.inverse[c];
    if (inv == 255) return;  // no ink at this coverage
    if (inv == 0) {
        std::memcpy(dst, &ink.pixel[c], 4);
        return;
    }
    uint8_t src[4];
    std::memcpy(src, &ink.pixel[c], 4);
    SkBlendSrcOver(dst, src);
}

void copy(uint8_t* to, const uint8_t* from, int n) { std::memcpy(to, from, size_t(n)); }

void copySteps(uint8_t* to, const uint8_t* from, int width, int steps) {
    std::memcpy(to, from, size_t(width));
    std::memset(to + width, 0, size_t(32 * steps - width));
}

void composeBandRow(uint8_t* row, Piece* pieces, int copies, int composed) {
    composeBandRowWith<copy, copySteps>(row, pieces, copies, composed);
}

// The coverage of pixel x of a row written from a line's row.
inline unsigned coverageAt(const uint8_t* row, int64_t x, int64_t left, int first, int last) {
    return x >= left + first && x < left + last ? row[x - left] : 0u;
}

}  // namespace

bool plainOver(uint32_t ink, uint32_t ground) {
    auto plain = [](uint32_t v) { return v == 0 || v == 255; };
    uint8_t g[4];
    std::memcpy(g, &ground, 4);
    return (ink >> 24) == 255 && plain((ink >> 16) & 0xFF) && plain((ink >> 8) & 0xFF) &&
           plain(ink & 0xFF) && g[0] == 0 && g[1] == 0 && g[2] == 0 && plain(g[3]);
}

namespace portable {

void blendRun(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink) {
    if (count <= 0) return;
    const InkTable& table = inkTableFor(ink);
    for (int64_t i = 0; i < count; ++i)
        if (coverage[i]) blendCoverage(pixels + i * 4, coverage[i], table);
}

void writeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
              uint32_t ink, uint32_t ground) {
    const InkTable& table = inkTableFor(ink);
    for (int64_t x = 0; x < width; ++x) {
        uint8_t* at = pixels + x * 4;
        std::memcpy(at, &ground, 4);
        if (const unsigned c = coverageAt(row, x, left, first, last)) blendCoverage(at, c, table);
    }
}

void writePlainRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                   int last, uint32_t ink, uint32_t ground) {
    const uint32_t channels = plainChannels(ink);
    for (int64_t x = 0; x < width; ++x) {
        const uint32_t v =
            (coverageAt(row, x, left, first, last) * 0x01010101u & channels) | ground;
        std::memcpy(pixels + x * 4, &v, 4);
    }
}

void blendColorRun(uint8_t* pixels, const uint8_t* colors, int64_t count) {
    for (int64_t i = 0; i < count; ++i, pixels += 4, colors += 4) SkBlendSrcOver(pixels, colors);
}

void fillPixel(uint8_t* pixels, uint32_t pixel, int64_t count) {
    for (int64_t i = 0; i < count; ++i) std::memcpy(pixels + i * 4, &pixel, 4);
}

}  // namespace portable

namespace {

void blendColorRow(uint8_t* pixels, const uint8_t* colors, const ColorRun* runs, int count) {
    blendColorRowWith<portable::blendColorRun, portable::fillPixel>(pixels, colors, runs, count);
}

}  // namespace

void installPortable(Kernels& k) {
    k.blendColorRun = portable::blendColorRun;
    k.blendColorRow = blendColorRow;
    k.blendRun = portable::blendRun;
    k.composeBandRow = composeBandRow;
    k.writeRow = portable::writeRow;
    k.writePlainRow = portable::writePlainRow;
}

}  // namespace opts
}  // namespace tvout
