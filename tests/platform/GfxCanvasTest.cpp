// SkCanvas::drawBitmap: placement, clipping on every side, source-over.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "PlatformTest.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;

// Draws bitmaps through SkCanvas onto a Target and compares the target's bytes with what should
// have landed there or with the ground that should have stayed. The canvas writes through the
// Target's bitmap straight into its byte vector, which the tests then read with pixel() and
// guardsIntact(). Sources mostly come from makeSource, whose pixels carry their own coordinates,
// so an expected value can be worked out from a target position alone. The cases cover placement
// and rounding, offsets no integer can hold, blending, the journal entry, and draws that must do
// nothing.
class GfxCanvasTest : public PlatformTest {};

// R, G, B, A in memory order. Its blue differs from the 0x5A that makeSource writes, so a copied
// pixel cannot pass for an untouched one.
const uint8_t kGround[4] = {0x11, 0x22, 0x33, 0xFF};
const uint8_t kGuard = 0xA5;
const int kPadding = 8;  // guard bytes after each target row

// A target whose rows are followed by guard bytes, so a write past a row shows.
struct Target {
    // The order of these members matters: they are initialised as declared, and the size of bytes
    // is computed from rowBytes. The bitmap only borrows the vector's memory, so a copied Target
    // would still draw into the first one's bytes.
    int width, height, rowBytes;
    std::vector<uint8_t> bytes;
    SkBitmap bitmap;

    Target(int w, int h)
        : width(w),
          height(h),
          rowBytes(w * 4 + kPadding),
          bytes(static_cast<size_t>(rowBytes) * h, kGuard) {
        // The vector starts as guard bytes throughout; painting the ground over the pixels leaves
        // the guard in the padding alone.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(pixel(x, y), kGround, 4);
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, w, h, rowBytes);
        bitmap.setPixels(bytes.data());
    }
    uint8_t* pixel(int x, int y) { return bytes.data() + y * rowBytes + x * 4; }
    // Looks at the padding of each row: with a width of 8 a row is 40 bytes, and bytes 32 to 39
    // must still be guards.
    bool guardsIntact() const {
        for (int y = 0; y < height; ++y)
            for (int i = width * 4; i < rowBytes; ++i)
                if (bytes[static_cast<size_t>(y * rowBytes + i)] != kGuard) return false;
        return true;
    }
};

// An opaque source whose pixel (x, y) holds R = x, G = y: a misplaced copy names
// the source pixel it came from. Owns its pixels, so reading past them is caught.
SkBitmap makeSource(int w, int h) {
    SkBitmap source;
    source.setConfig(SkBitmap::kARGB_8888_Config, w, h);
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // a bitmap.
    EXPECT_TRUE(source.allocPixels());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = source.getAddr8888(x, y);
            // Keeps the low byte only, so column 300 is stored as 44.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 0x5A;
            p[3] = 0xFF;
        }
    }
    // Copies of a bitmap that owns its pixels share them, so they outlive the local one.
    return source;
}

struct PlaceCase {
    const char* name;
    int srcW, srcH;
    float left, top;
    int atX, atY;  // where the source's top-left corner should land
};
// The expected corners follow floor(v + 0.5): 2.5 gives 3, -0.6 gives -1, and -0.5 gives 0 because
// halves go up and not away from zero.
const PlaceCase kPlaces[] = {
    {"inside", 3, 2, 2, 1, 2, 1},
    {"over the left edge", 3, 2, -2, 1, -2, 1},
    {"over the top edge", 3, 2, 2, -1, 2, -1},
    {"over the right and bottom edges", 3, 2, 7, 5, 7, 5},
    {"larger than the target on every side", 12, 10, -2, -3, -2, -3},
    {"just left of it", 3, 2, -3, 0, -3, 0},
    {"just right of it", 3, 2, 8, 0, 8, 0},
    {"just below it", 3, 2, 0, 6, 0, 6},
    {"rounded down below a half", 3, 2, 2.4f, 1.49f, 2, 1},
    {"rounded up from a half", 3, 2, 2.5f, -0.5f, 3, 0},
    {"negative, rounded to nearest", 3, 2, -0.6f, 0.51f, -1, 1},
};

TEST_F(GfxCanvasTest, CopiesTheSourceWhereItLandsAndCutsOffEveryOverhang) {
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        Target target(8, 6);
        SkBitmap source = makeSource(c.srcW, c.srcH);
        SkCanvas canvas(target.bitmap);
        canvas.drawBitmap(source, c.left, c.top);
        for (int y = 0; y < target.height; ++y) {
            for (int x = 0; x < target.width; ++x) {
                // Goes back from the target pixel to the source pixel that should lie on it. With
                // the corner at x = -2 and a width of 3, column 0 takes source column 2, and
                // column 1 would need source column 3, so it keeps the ground.
                int sx = x - c.atX, sy = y - c.atY;
                bool covered = sx >= 0 && sy >= 0 && sx < c.srcW && sy < c.srcH;
                // Outside the source sx or sy may be negative and wrap in the cast; the value is
                // then not used, as the ground is compared instead.
                uint8_t expected[4] = {static_cast<uint8_t>(sx), static_cast<uint8_t>(sy), 0x5A,
                                       0xFF};
                ASSERT_EQ(0, std::memcmp(target.pixel(x, y), covered ? expected : kGround, 4))
                    << "pixel " << x << "," << y
                    << (covered ? " should be copied" : " should be untouched");
            }
        }
        EXPECT_TRUE(target.guardsIntact());
    }
}

TEST_F(GfxCanvasTest, OffsetsFarOutsideOrNotFiniteDrawNothing) {
    const float kInf = std::numeric_limits<float>::infinity();
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits and put the source right over the
    // target. The larger values, the infinities and the NaN have no int value at all, so they must
    // be ruled out before any conversion.
    const float kOffsets[][2] = {{1e9f, 0},          {-1e9f, -1e9f},    {4294967296.0f, 0},
                                 {0, 4294967296.0f}, {-3e38f, 3e38f},   {kInf, 0},
                                 {0, -kInf},         {std::nanf(""), 0}};
    for (const auto& at : kOffsets) {
        SCOPED_TRACE(::testing::Message() << at[0] << ", " << at[1]);
        Target target(8, 6);
        SkCanvas canvas(target.bitmap);
        // The source is larger than the target both ways, so a draw that wrongly landed at the
        // origin would cover every pixel.
        canvas.drawBitmap(makeSource(12, 10), at[0], at[1]);
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
                ASSERT_EQ(0, std::memcmp(target.pixel(x, y), kGround, 4));
    }
}

TEST_F(GfxCanvasTest, BlendsPremultipliedSourceOver) {
    struct Case {
        const char* name;
        uint8_t src[4];
        uint8_t result[4];  // over kGround
    };
    // Each result is the source plus the ground times (255 - alpha) / 255, rounded, and held at
    // 255. For half red the factor is 127 / 255: red is 128 + 8 = 0x88, green 34 becomes 17 =
    // 0x11, blue 51 becomes 25 = 0x19, and alpha is 128 + 127 = 255. In the last case alpha 0
    // keeps the whole ground, so 255 + 17 has to stop at 255.
    const Case kCases[] = {
        {"opaque replaces", {0x40, 0x50, 0x60, 0xFF}, {0x40, 0x50, 0x60, 0xFF}},
        {"transparent keeps", {0, 0, 0, 0}, {0x11, 0x22, 0x33, 0xFF}},
        {"half red", {0x80, 0, 0, 0x80}, {0x88, 0x11, 0x19, 0xFF}},
        {"not validly premultiplied saturates", {0xFF, 0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Two pixels wide, so that the one at x = 0 shows whether the draw at x = 1 spilled to its
        // left.
        Target target(2, 1);
        SkBitmap source;
        source.setConfig(SkBitmap::kARGB_8888_Config, 1, 1);
        ASSERT_TRUE(source.allocPixels());
        std::memcpy(source.getAddr8888(0, 0), c.src, 4);
        SkCanvas(target.bitmap).drawBitmap(source, 1, 0);
        EXPECT_EQ(0, std::memcmp(target.pixel(1, 0), c.result, 4))
            << int(target.pixel(1, 0)[0]) << " " << int(target.pixel(1, 0)[1]) << " "
            << int(target.pixel(1, 0)[2]) << " " << int(target.pixel(1, 0)[3]);
        EXPECT_EQ(0, std::memcmp(target.pixel(0, 0), kGround, 4));
    }
}

TEST_F(GfxCanvasTest, TheCastImageLandsCentredOnTheHideBufferAndIsJournalled) {
    Target target(1280, 720);
    SkBitmap image = makeSource(301, 201);
    SkCanvas canvas;
    canvas.setBitmapDevice(target.bitmap);
    // Cleared only after the source is made and the device set, because the check below accepts
    // the one drawBitmap entry and nothing else.
    journal().clear();
    canvas.drawBitmap(image, 490, 260);
    EXPECT_THAT(journal().gfxCalls(), ElementsAre("SkCanvas::drawBitmap(301x201, 490, 260)"));
    EXPECT_EQ(0, std::memcmp(target.pixel(489, 260), kGround, 4));
    // Source pixel (0, 0) holds R = 0 where the ground has 0x11, so a zero here proves the copy.
    EXPECT_EQ(0, target.pixel(490, 260)[0]);
    EXPECT_EQ(0x5A, target.pixel(490, 260)[2]);
    // The source's last pixel (300, 200) at (790, 460); R holds x in a byte.
    EXPECT_EQ(300 & 0xFF, target.pixel(790, 460)[0]);
    EXPECT_EQ(200, target.pixel(790, 460)[1]);
    EXPECT_EQ(0, std::memcmp(target.pixel(791, 460), kGround, 4));
    EXPECT_EQ(0, std::memcmp(target.pixel(790, 461), kGround, 4));
}

TEST_F(GfxCanvasTest, ACanvasWithoutPixelsOrAnUnsupportedSourceDrawsNothing) {
    SkCanvas empty;
    empty.drawBitmap(makeSource(3, 3), 0, 0);  // no device: nothing to do

    Target target(4, 4);
    SkBitmap alphaOnly;
    // This one has a size and pixels, so its config alone must keep it from being drawn.
    alphaOnly.setConfig(SkBitmap::kA8_Config, 4, 4);
    ASSERT_TRUE(alphaOnly.allocPixels());
    SkCanvas(target.bitmap).drawBitmap(alphaOnly, 0, 0);
    SkBitmap noPixels;
    // The right config and size, but no allocPixels or setPixels follows, so there is nothing to
    // read from.
    noPixels.setConfig(SkBitmap::kARGB_8888_Config, 4, 4);
    SkCanvas(target.bitmap).drawBitmap(noPixels, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(0, std::memcmp(target.pixel(x, y), kGround, 4));
}

}  // namespace
}  // namespace test
}  // namespace tvout
