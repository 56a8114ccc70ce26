// The glyph blitter: every path the processor runs (portable, SSE2, AVX2, AVX512, NEON)
// gives the very bytes of the one-pixel arithmetic, for every colour, coverage and
// ground, at every width and clip, glyph by glyph or a line at a time.

#include <algorithm>
#include <cstring>
#include <random>

#include "PlatformTest.h"
#include "host/Vector.h"
#include "skia/SkBitmap.h"
#include "skia/SkColorPriv.h"
#include "skia/SkGlyphCache.h"
#include "skia/SkMaskBlitter.h"

namespace tvout {
namespace test {
namespace {

// Source-over of colour `ink` at coverage c, one pixel, as the bytes are defined.
void referenceBlend(uint8_t* dst, unsigned c, SkColor ink) {
    unsigned alpha = SkMulDiv255Round(ink >> 24, c);
    uint8_t src[4];
    SkPremultiplyBytes(alpha, (ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF, src);
    SkBlendSrcOver(dst, src);
}

// Fails for the first few bytes that differ; returns how many do.
int wrongBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
    int wrong = 0;
    for (size_t p = 0; p < got.size(); ++p) {
        if (got[p] != want[p] && wrong++ < 3)
            ADD_FAILURE() << "pixel " << p / 4 % width << ", " << p / 4 / width << " byte " << p % 4
                          << ": " << int(got[p]) << " instead of " << int(want[p]);
    }
    return wrong;
}

struct BlitCase {
    int maskWidth, maskHeight;
    int left, top;  // where the mask's top-left pixel lands; may hang over any edge
    SkColor ink;
};

TEST(GfxBlitTest, EveryPathGivesTheBytesOfTheOnePixelBlend) {
    const int kWidth = 61, kHeight = 9;
    const BlitCase kCases[] = {
        {1, 1, 5, 2, 0xFFFFFFFF},     {3, 2, 0, 0, 0xFFFFFFFF},   {4, 3, 1, 1, 0x80FF8040},
        {7, 4, 3, 2, 0xFF102030},     {8, 5, 0, 0, 0x01FFFFFF},   {9, 5, 2, 1, 0xC0123456},
        {13, 6, 40, 3, 0xFFFFFFFF},   {16, 7, 10, 0, 0x7F7F7F7F}, {37, 8, 5, 1, 0xFFFF0000},
        {37, 8, -9, -3, 0xFFFFFFFF},  {37, 8, 40, 4, 0xA0A0B0C0}, {61, 9, 0, 0, 0xFF000000},
        {70, 12, -5, -2, 0xFFFFFFFF},
    };
    const std::vector<host::VectorPath> paths = host::blitPaths();
    ASSERT_EQ(host::VectorPath::kPortable, paths.front());
#if defined(__aarch64__)
    EXPECT_EQ(host::VectorPath::kNeon, paths.back());
#elif defined(__x86_64__)
    EXPECT_NE(paths.end(), std::find(paths.begin(), paths.end(), host::VectorPath::kSse2));
#endif
    std::mt19937 random(7);
    for (const BlitCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.maskWidth << "x" << c.maskHeight << " at (" << c.left
                                          << ", " << c.top << ") ink " << std::hex << c.ink);
        SkGlyphMask mask;
        mask.width = c.maskWidth;
        mask.height = c.maskHeight;
        mask.coverage.reset(new uint8_t[mask.width * mask.height]);
        for (int i = 0; i < mask.width * mask.height; ++i) {
            // Runs of nothing and of full coverage, as glyphs have, between random values;
            // the first row wholly covered, as inside a stroke.
            unsigned r = random() % 4;
            mask.coverage[i] = i < mask.width ? 255
                               : r == 0       ? 0
                               : r == 1       ? 255
                                              : static_cast<uint8_t>(random());
        }
        // Premultiplied grounds: transparent, opaque black, and anything valid.
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        for (size_t p = 0; p < pixels.size(); p += 4) {
            unsigned kind = random() % 3;
            uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(random());
            for (int k = 0; k < 3; ++k)
                pixels[p + k] = kind == 1 ? 0 : a ? static_cast<uint8_t>(random() % (a + 1)) : 0;
            pixels[p + 3] = a;
        }
        std::vector<uint8_t> expected = pixels;
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                int tx = c.left + x, ty = c.top + y;
                unsigned cov = mask.coverage[y * mask.width + x];
                if (tx < 0 || ty < 0 || tx >= kWidth || ty >= kHeight || cov == 0) continue;
                referenceBlend(&expected[(ty * kWidth + tx) * 4], cov, c.ink);
            }
        }

        for (host::VectorPath path : paths) {
            SCOPED_TRACE(host::vectorPathName(path));
            ASSERT_TRUE(host::useBlitPath(path));
            std::vector<uint8_t> blitted = pixels;
            SkBitmap bitmap;
            bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, kWidth * 4);
            bitmap.setPixels(blitted.data());
            SkBlitMask(bitmap, mask, c.left, c.top, c.ink);

            EXPECT_EQ(0, wrongBytes(blitted, expected, kWidth));
        }
    }
}

// A line of glyphs as text lays them out: boxes side by side that may share a
// column of no coverage, one hanging over the left edge, one far below the others
// (a band of its own), one taller than the band (blended on its own), and one
// wholly outside.
TEST(GfxBlitTest, ComposedLineGivesTheBytesOfItsGlyphsBlendedOneByOne) {
    const int kWidth = 2300, kHeight = 400;
    struct Glyph {
        int width, height, left, top;
    };
    const Glyph kGlyphs[] = {{30, 40, -10, 20}, {25, 44, 20, 18},   {40, 30, 44, 30},
                             {9, 9, 84, 60},    {50, 20, 120, 330}, {20, 300, 2200, 50},
                             {30, 30, 2290, 0}, {10, 10, 5000, 10}};
    const SkColor kInks[] = {0xFFFFFFFF, 0xFFFF00FF, 0x80FF8040};
    std::mt19937 random(11);
    std::vector<SkGlyphMask> masks;
    for (const Glyph& g : kGlyphs) {
        SkGlyphMask mask;
        mask.width = g.width;
        mask.height = g.height;
        mask.coverage.reset(new uint8_t[g.width * g.height]);
        for (int i = 0; i < g.width * g.height; ++i) {
            // No coverage in each box's first and last column, where neighbours meet.
            int x = i % g.width;
            unsigned r = random() % 3;
            mask.coverage[i] = x == 0 || x == g.width - 1 ? 0
                               : r == 0                   ? 0
                               : r == 1                   ? 255
                                                          : static_cast<uint8_t>(random());
        }
        masks.push_back(std::move(mask));
    }
    std::vector<uint8_t> ground(kWidth * kHeight * 4);
    for (size_t p = 0; p < ground.size(); p += 4) {
        bool black = random() % 2;
        ground[p + 3] = black ? 255 : 0;
    }
    // Each ink's line a little further on, so that what an earlier line left in the
    // thread's band would show.
    int shift = 0;
    for (SkColor ink : kInks) {
        shift += 3;
        std::vector<uint8_t> expected = ground;
        for (size_t k = 0; k < masks.size(); ++k) {
            const Glyph& g = kGlyphs[k];
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    int tx = g.left + shift + x, ty = g.top + shift + y;
                    unsigned cov = masks[k].coverage[y * g.width + x];
                    if (tx < 0 || ty < 0 || tx >= kWidth || ty >= kHeight || cov == 0) continue;
                    referenceBlend(&expected[(ty * kWidth + tx) * 4], cov, ink);
                }
        }
        for (host::VectorPath path : host::blitPaths()) {
            SCOPED_TRACE(::testing::Message()
                         << host::vectorPathName(path) << " ink " << std::hex << ink);
            ASSERT_TRUE(host::useBlitPath(path));
            std::vector<uint8_t> pixels = ground;
            SkBitmap bitmap;
            bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, kWidth * 4);
            bitmap.setPixels(pixels.data());
            {
                SkMaskLine line(bitmap, ink);
                for (size_t k = 0; k < masks.size(); ++k)
                    line.add(masks[k], kGlyphs[k].left + shift, kGlyphs[k].top + shift);
            }
            EXPECT_EQ(0, wrongBytes(pixels, expected, kWidth));
        }
    }
}

// Where two glyphs of a line cover the same pixel their coverage unites, as two
// opaque blends one after the other would give, not the larger nor the sum.
TEST(GfxBlitTest, OverlappingGlyphsOfALineUnite) {
    struct Case {
        uint8_t a, b, alpha;
    };
    const Case kCases[] = {{128, 128, 192}, {200, 100, 222}, {255, 40, 255}, {0, 77, 77}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << int(c.a) << " and " << int(c.b));
        SkGlyphMask first, second;
        for (SkGlyphMask* m : {&first, &second}) {
            m->width = 4;
            m->height = 1;
            m->coverage.reset(new uint8_t[4]);
        }
        std::memset(first.coverage.get(), c.a, 4);
        std::memset(second.coverage.get(), c.b, 4);
        std::vector<uint8_t> pixels(8 * 4, 0);
        SkBitmap bitmap;
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, 8, 1, 8 * 4);
        bitmap.setPixels(pixels.data());
        {
            SkMaskLine line(bitmap, 0xFFFFFFFF);
            line.add(first, 0, 0);
            line.add(second, 2, 0);  // columns 2 and 3 are both glyphs'
        }
        EXPECT_EQ(c.a, pixels[1 * 4 + 3]);
        EXPECT_EQ(c.alpha, pixels[2 * 4 + 3]);
        EXPECT_EQ(c.alpha, pixels[3 * 4 + 0]);  // white premultiplied: colour = alpha
        EXPECT_EQ(c.b, pixels[4 * 4 + 3]);
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
