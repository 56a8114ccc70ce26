// The glyph blitter: every path the processor runs (portable, SSE2, AVX2, NEON)
// gives the very bytes of the one-pixel arithmetic, for every colour, coverage and
// ground, at every width and clip.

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

            int wrong = 0;
            for (size_t p = 0; p < blitted.size(); ++p) {
                if (blitted[p] != expected[p] && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << p / 4 % kWidth << ", " << p / 4 / kWidth
                                  << " byte " << p % 4 << ": " << int(blitted[p]) << " instead of "
                                  << int(expected[p]);
            }
            EXPECT_EQ(0, wrong);
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
