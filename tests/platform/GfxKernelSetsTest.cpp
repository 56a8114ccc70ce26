// Every kernel set the processor runs (portable, SSE2, AVX2, AVX512, NEON) draws the same
// lines of glyphs to the byte: each set against the portable one, and the portable
// one against the one-pixel arithmetic. Every line is drawn twice, onto a layer
// buffer whose erase was deferred (rows written whole from the composed coverage)
// and onto pixels of their own (rows blended), on every ground the overlays use and
// others, in inks opaque and not: so every kernel of every set runs, at every width
// of a glyph from 1 to 97 at every alignment of the 32-byte step, clipped on every
// side, overlapping over several rows.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LayerTest.h"
#include "ParamName.h"
#include "host/Vector.h"
#include "skia/SkBitmap.h"
#include "skia/SkBitmapPixels.h"
#include "skia/SkColorPriv.h"
#include "skia/SkGlyphCache.h"
#include "skia/SkMaskBlitter.h"

namespace tvout {
namespace test {
namespace {

// A glyph's box: its mask's size and where the mask's top-left pixel lands.
struct Box {
    int width, height, x, y;
};

struct LineCase {
    std::string name;
    int width, height;  // the bitmap's
    int skew;           // pixels its first lies past the buffer's
    std::vector<std::vector<Box>> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// A glyph of width w at each of the sixteen pixels of a 64-byte step, each in rows
// of its own, in one line; the bitmap's width not a whole number of steps.
LineCase widthCase(int w) {
    LineCase c{"width " + std::to_string(w), 157, 48, 0, {{}}};
    for (int offset = 0; offset < 16; ++offset)
        c.lines[0].push_back({w, 3, 32 + offset, 3 * offset});
    return c;
}

std::vector<LineCase> lineCases() {
    std::vector<LineCase> cases;
    for (int w = 1; w <= 97; ++w) cases.push_back(widthCase(w));
    const int kWidth = 150, kHeight = 40;
    for (int skew : {0, 3}) {
        const std::string at = skew ? ", the bitmap 3 pixels into its buffer" : "";
        cases.push_back({"clipped on every side" + at,
                         kWidth,
                         kHeight,
                         skew,
                         {{{30, 12, -9, 10},
                           {20, 9, 60, -4},
                           {40, 14, kWidth - 17, 6},
                           {25, 10, 90, kHeight - 6},
                           {12, 12, -5, -5},
                           {14, 9, kWidth - 6, kHeight - 4}}}});
        cases.push_back({"overlapping glyphs over several rows" + at,
                         kWidth,
                         kHeight,
                         skew,
                         {{{20, 30, 5, 2},        // rows 2 to 32
                           {16, 20, 18, 8},       // over the one before, other rows
                           {70, 9, 10, 14},       // over the ones before: composed
                           {9, 36, 30, 1},        // inside the ones before
                           {33, 12, 80, 20},      // right of all: copied
                           {8, 25, 110, 10},      // right of all, taller
                           {12, 6, 105, 12}}}});  // ending inside the one before
        cases.push_back({"a second line over rows the first wrote" + at,
                         kWidth,
                         kHeight,
                         skew,
                         {{{14, 12, 6, 10}, {14, 12, 24, 10}, {50, 8, 60, 20}},
                          {{10, 12, 12, 16}, {20, 8, 30, 20}, {40, 10, 70, 4}}}});
    }
    return cases;
}

struct Ground {
    const char* name;
    unsigned a, r, g, b;  // as eraseARGB takes them
};
const Ground kGrounds[] = {
    {"transparent", 0, 0, 0, 0},
    {"opaque black", 0xFF, 0, 0, 0},
    {"opaque white", 0xFF, 0xFF, 0xFF, 0xFF},
    {"opaque grey", 0xFF, 0x80, 0x80, 0x80},
    {"half-transparent blue", 0x80, 0x20, 0x40, 0xFF},
};
// Opaque inks whose channels are 0 or 255, others, and inks with alpha.
const SkColor kInks[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF3366CC, 0x80FFFFFF, 0x40FF8040};

// A glyph's coverage as text has it: runs of nothing and of full coverage between
// other values, whole rows of full coverage, as inside a stroke.
SkGlyphMask glyphMask(int width, int height, std::mt19937& random) {
    SkGlyphMask mask;
    mask.width = width;
    mask.height = height;
    mask.coverage.reset(new uint8_t[static_cast<size_t>(width) * height]);
    for (int i = 0; i < width * height; ++i) {
        const unsigned r = random() % 4;
        mask.coverage[i] = i / width % 3 == 1 ? 255
                           : r == 0           ? 0
                           : r == 1           ? 255
                                              : static_cast<uint8_t>(random());
    }
    return mask;
}

using Masks = std::vector<std::vector<SkGlyphMask>>;  // a line's, for each line

// The one-pixel arithmetic: each line's coverage of a pixel is the union of its
// glyphs' there (a + b - ab / 255, rounded, in the order added), blended onto what
// the lines before left, onto the ground.
std::vector<uint8_t> expected(const LineCase& c, const Masks& masks, const Ground& ground,
                              SkColor ink) {
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4);
    uint8_t groundBytes[4];
    SkPremultiplyBytes(ground.a, ground.r, ground.g, ground.b, groundBytes);
    for (size_t p = 0; p < pixels.size(); p += 4) std::memcpy(&pixels[p], groundBytes, 4);
    const unsigned a = ink >> 24, r = (ink >> 16) & 0xFF, g = (ink >> 8) & 0xFF, b = ink & 0xFF;
    for (size_t l = 0; l < c.lines.size(); ++l) {
        std::vector<unsigned> coverage(size_t(c.width) * c.height, 0);
        for (size_t i = 0; i < c.lines[l].size(); ++i) {
            const Box& box = c.lines[l][i];
            for (int y = 0; y < box.height; ++y)
                for (int x = 0; x < box.width; ++x) {
                    const int tx = box.x + x, ty = box.y + y;
                    if (tx < 0 || ty < 0 || tx >= c.width || ty >= c.height) continue;
                    unsigned& at = coverage[size_t(ty) * c.width + tx];
                    const unsigned m = masks[l][i].coverage[y * box.width + x];
                    at = at + m - SkMulDiv255Round(at, m);
                }
        }
        for (size_t i = 0; i < coverage.size(); ++i) {
            if (!coverage[i]) continue;
            uint8_t src[4];
            SkPremultiplyBytes(SkMulDiv255Round(a, coverage[i]), r, g, b, src);
            SkBlendSrcOver(&pixels[i * 4], src);
        }
    }
    return pixels;
}

// The first few pixels of the bitmap that differ, or success.
::testing::AssertionResult SamePixels(const uint8_t* got, int rowBytes,
                                      const std::vector<uint8_t>& want, int width, int height) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* g = got + size_t(y) * rowBytes + size_t(x) * 4;
            const uint8_t* w = &want[(size_t(y) * width + x) * 4];
            if (std::memcmp(g, w, 4) == 0 || wrong++ >= 3) continue;
            char text[96];
            std::snprintf(text, sizeof text, " (%d, %d) is %02x%02x%02x%02x, not %02x%02x%02x%02x;",
                          x, y, g[0], g[1], g[2], g[3], w[0], w[1], w[2], w[3]);
            first += text;
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ (bytes R G B A):" << first;
}

void drawLines(const SkBitmap& bitmap, const LineCase& c, const Masks& masks, SkColor ink) {
    for (size_t l = 0; l < c.lines.size(); ++l) {
        SkMaskLine line(bitmap, ink);
        for (size_t i = 0; i < c.lines[l].size(); ++i)
            line.add(masks[l][i], c.lines[l][i].x, c.lines[l][i].y);
    }
}

SkBitmap bitmapOver(uint8_t* pixels, int width, int height, int rowBytes) {
    SkBitmap bitmap;
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, width, height, rowBytes);
    bitmap.setPixels(pixels);
    return bitmap;
}

class GfxKernelSetsTest : public LayerTest, public ::testing::WithParamInterface<LineCase> {
protected:
    ~GfxKernelSetsTest() override { host::useBlitPath(host::blitPaths().back()); }
};

TEST_P(GfxKernelSetsTest, EverySetGivesTheBytesOfThePortableSetAndOfTheOnePixelArithmetic) {
    const LineCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.width * 131 + c.lines[0][0].width));
    Masks masks;
    for (const std::vector<Box>& line : c.lines) {
        masks.emplace_back();
        for (const Box& b : line) masks.back().push_back(glyphMask(b.width, b.height, random));
    }
    const std::vector<host::VectorPath> sets = host::blitPaths();
    ASSERT_EQ(host::VectorPath::kPortable, sets.front());
    Control control = create("Sets", uint32_t(c.width + c.skew), uint32_t(c.height));
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    for (const Ground& ground : kGrounds) {
        for (SkColor ink : kInks) {
            const std::vector<uint8_t> want = expected(c, masks, ground, ink);
            // What the portable set drew, over a deferred erase and blended.
            std::vector<uint8_t> portable[2];
            for (host::VectorPath set : sets) {
                SCOPED_TRACE(::testing::Message() << ground.name << ", ink " << std::hex << ink
                                                  << ", " << host::vectorPathName(set));
                ASSERT_TRUE(host::useBlitPath(set));
                for (int putOff = 0; putOff < 2; ++putOff) {
                    SCOPED_TRACE(putOff ? "over a deferred erase" : "blended over the ground");
                    Info info{};
                    std::vector<uint8_t> own;
                    uint8_t* pixels;
                    int rowBytes = c.width * 4;
                    if (putOff) {
                        ASSERT_EQ(android::NO_ERROR, surface->lock(&info));
                        rowBytes = int(info.s) * 4;
                        // The buffer holds what a set before drew: a pixel the erase
                        // left unwritten would pass unseen.
                        std::memset(info.bits, 0xA5, size_t(rowBytes) * size_t(info.h));
                        pixels = static_cast<uint8_t*>(info.bits) + c.skew * 4;
                    } else {
                        own.assign(want.size(), 0xA5);
                        pixels = own.data();
                    }
                    SkBitmap bitmap = bitmapOver(pixels, c.width, c.height, rowBytes);
                    bitmap.eraseARGB(ground.a, ground.r, ground.g, ground.b);
                    if (putOff) {
                        ASSERT_NE(nullptr, SkBitmapPixels::deferredErase(bitmap))
                            << "the erase was not deferred";
                    }
                    drawLines(bitmap, c, masks, ink);
                    if (putOff) {
                        ASSERT_EQ(android::NO_ERROR, surface->unlockAndPost());
                    }

                    std::vector<uint8_t> drawn(want.size());
                    for (int y = 0; y < c.height; ++y)
                        std::memcpy(&drawn[size_t(y) * c.width * 4], pixels + size_t(y) * rowBytes,
                                    size_t(c.width) * 4);
                    if (set == host::VectorPath::kPortable) {
                        EXPECT_TRUE(SamePixels(drawn.data(), c.width * 4, want, c.width, c.height))
                            << "against the one-pixel arithmetic";
                        portable[putOff] = drawn;
                    } else {
                        EXPECT_TRUE(SamePixels(drawn.data(), c.width * 4, portable[putOff], c.width,
                                               c.height))
                            << "against the portable set";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, GfxKernelSetsTest, ::testing::ValuesIn(lineCases()), ParamName());

}  // namespace
}  // namespace test
}  // namespace tvout
