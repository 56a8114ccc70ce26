// SkBitmap: describing pixels, erasing them, owning them.

#include <cstring>
#include <vector>

#include "PlatformTest.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;

class GfxBitmapTest : public PlatformTest {};

// How the rows of a test buffer lie: padding after each row, and an offset of the
// first pixel from an aligned address (1 makes every pixel unaligned).
struct Layout {
    const char* name;
    int padding;
    int offset;
};
const Layout kLayouts[] = {{"contiguous", 0, 0}, {"padded rows", 12, 0}, {"unaligned", 1, 1}};

const uint8_t kGuard = 0xA5;

// A w by h bitmap over a buffer of guard bytes laid out as asked.
struct GuardedPixels {
    std::vector<uint8_t> bytes;
    SkBitmap bitmap;
    int rowBytes;
    int offset;

    GuardedPixels(int w, int h, const Layout& layout)
        : bytes(static_cast<size_t>((w * 4 + layout.padding) * h + layout.offset + 8), kGuard),
          rowBytes(w * 4 + layout.padding),
          offset(layout.offset) {
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, w, h, rowBytes);
        bitmap.setPixels(bytes.data() + offset);
    }
    const uint8_t* pixel(int x, int y) const {
        return bytes.data() + offset + y * rowBytes + x * 4;
    }
    // Bytes that are no pixel's and still hold the guard.
    bool guardsIntact() const {
        for (size_t i = 0; i < bytes.size(); ++i) {
            long at = static_cast<long>(i) - offset;
            bool inPixel =
                at >= 0 && at / rowBytes < bitmap.height() && at % rowBytes < bitmap.width() * 4;
            if (!inPixel && bytes[i] != kGuard) return false;
        }
        return true;
    }
};

struct EraseCase {
    unsigned a, r, g, b;
    uint8_t bytes[4];  // memory order R, G, B, A, premultiplied
};
const EraseCase kErases[] = {
    {0, 0, 0, 0, {0, 0, 0, 0}},        // the subtitle's clear
    {0xFF, 0, 0, 0, {0, 0, 0, 0xFF}},  // the suspend layer's black
    {0xFF, 0x10, 0x20, 0x30, {0x10, 0x20, 0x30, 0xFF}},
    {0x80, 0xFF, 0xFF, 0xFF, {0x80, 0x80, 0x80, 0x80}},
    {0x80, 0xFF, 0x00, 0x40, {0x80, 0x00, 0x20, 0x80}},
    {0xFF, 0xFF, 0xFF, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    {0x1FF, 0x100, 0x2AB, 0, {0x00, 0xAB, 0x00, 0xFF}},  // only the low byte of each counts
};

TEST_F(GfxBitmapTest, EraseSetsEveryPixelPremultipliedInMemoryOrderAndNothingElse) {
    for (const Layout& layout : kLayouts) {
        for (const EraseCase& c : kErases) {
            SCOPED_TRACE(::testing::Message() << layout.name << ", ARGB " << c.a << " " << c.r
                                              << " " << c.g << " " << c.b);
            GuardedPixels px(5, 3, layout);
            px.bitmap.eraseARGB(c.a, c.r, c.g, c.b);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    ASSERT_EQ(0, std::memcmp(px.pixel(x, y), c.bytes, 4))
                        << "pixel " << x << "," << y;
            EXPECT_TRUE(px.guardsIntact());
        }
    }
}

TEST_F(GfxBitmapTest, APixelLoadedAsOneWordReadsAlphaInTheTopByte) {
    std::vector<uint32_t> words(4);
    SkBitmap bitmap;
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, 2, 2, 8);
    bitmap.setPixels(words.data());
    bitmap.eraseColor(0xFF112233);
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        EXPECT_EQ(0xFF332211u, words[3]);
    }
    EXPECT_EQ(words[3], *bitmap.getAddr32(1, 1));
    EXPECT_EQ(nullptr, bitmap.getAddr32(2, 0));
    EXPECT_EQ(nullptr, bitmap.getAddr32(0, -1));
}

TEST_F(GfxBitmapTest, GeometryThatCannotDescribePixelsLeavesAnEmptyBitmap) {
    struct Case {
        const char* name;
        int config, width, height, rowBytes;
        bool valid;
        int expectRowBytes;
    };
    const Case kCases[] = {
        {"layer", 6, 1920, 1080, 7680, true, 7680},
        {"row bytes computed", 6, 7, 2, 0, true, 28},
        {"padded rows", 6, 7, 2, 40, true, 40},
        {"zero size", 6, 0, 0, 0, true, 0},
        {"row shorter than the width", 6, 10, 2, 39, false, 0},
        {"negative width", 6, -1, 2, 0, false, 0},
        {"negative height", 6, 2, -1, 8, false, 0},
        {"negative row bytes", 6, 2, 2, -8, false, 0},
        {"row past 2^31 bytes", 6, 0x20000000, 1, 0, false, 0},
        {"unknown config", 42, 2, 2, 8, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SkBitmap bitmap;
        bitmap.setConfig(static_cast<SkBitmap::Config>(c.config), c.width, c.height, c.rowBytes);
        if (c.valid) {
            EXPECT_EQ(c.config, bitmap.config());
            EXPECT_EQ(c.width, bitmap.width());
            EXPECT_EQ(c.expectRowBytes, bitmap.rowBytes());
        } else {
            EXPECT_EQ(SkBitmap::kNo_Config, bitmap.config());
            EXPECT_EQ(0, bitmap.width());
            EXPECT_EQ(0, bitmap.height());
            EXPECT_FALSE(bitmap.allocPixels());
            bitmap.eraseARGB(255, 1, 2, 3);  // nothing to erase, nothing to crash
        }
    }
}

TEST_F(GfxBitmapTest, AllocatesZeroedPixelsUpTo64MiB) {
    SkBitmap small;
    small.setConfig(SkBitmap::kARGB_8888_Config, 3, 2);
    ASSERT_TRUE(small.allocPixels());
    const uint8_t* bytes = static_cast<const uint8_t*>(small.getPixels());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(0, bytes[i]);

    SkBitmap tooLarge;
    tooLarge.setConfig(SkBitmap::kARGB_8888_Config, 4096, 4097);  // 64 MiB and one row
    EXPECT_FALSE(tooLarge.allocPixels());
    EXPECT_TRUE(tooLarge.isNull());

    SkBitmap noSize;
    EXPECT_FALSE(noSize.allocPixels());
}

TEST_F(GfxBitmapTest, CopiesOfAnOwningBitmapShareItsPixelsAndTheLastOneFreesThem) {
    SkBitmap survivor;
    {
        SkBitmap owner;
        owner.setConfig(SkBitmap::kARGB_8888_Config, 4, 4);
        ASSERT_TRUE(owner.allocPixels());
        SkBitmap copy(owner);
        EXPECT_EQ(owner.getPixels(), copy.getPixels());
        survivor = copy;
        const SkBitmap& same = survivor;
        survivor = same;  // self-assignment keeps the pixels
        SkCanvas canvas(owner);
        SkBitmap stamp;
        stamp.setConfig(SkBitmap::kARGB_8888_Config, 1, 1);
        ASSERT_TRUE(stamp.allocPixels());
        stamp.eraseColor(0xFF0000FF);
        canvas.drawBitmap(stamp, 2, 2);  // a canvas draws into the shared pixels
    }
    // The owner and its other copies are gone; the pixels live on in the survivor.
    ASSERT_NE(nullptr, survivor.getAddr32(2, 2));
    const uint8_t* drawn = survivor.getAddr8888(2, 2);
    EXPECT_EQ(0xFF, drawn[2]);
    EXPECT_EQ(0xFF, drawn[3]);
    survivor.eraseColor(0xFF00FF00);
    EXPECT_EQ(0xFF, survivor.getAddr8888(3, 3)[1]);

    survivor.setPixels(nullptr);  // drops the last share; LeakSanitizer sees the free
    EXPECT_TRUE(survivor.isNull());
}

TEST_F(GfxBitmapTest, CopiesOfABorrowingBitmapPointAtTheSamePixelsAndFreeNothing) {
    std::vector<uint8_t> pixels(16, 0);
    SkBitmap copy;
    {
        SkBitmap borrower;
        borrower.setConfig(SkBitmap::kARGB_8888_Config, 2, 2);
        borrower.setPixels(pixels.data());
        copy = borrower;
    }
    EXPECT_EQ(pixels.data(), copy.getPixels());
    copy.eraseARGB(255, 255, 0, 0);
    EXPECT_EQ(0xFF, pixels[12]);
}

TEST_F(GfxBitmapTest, CallsOfTheDrawingFrameAreJournalled) {
    std::vector<uint8_t> pixels(1920 * 1080 * 4, 0x55);
    SkBitmap bitmap;
    journal().clear();
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, 1920, 1080, 7680);
    bitmap.setIsOpaque(true);
    bitmap.setPixels(pixels.data());
    bitmap.eraseARGB(0, 0, 0, 0);
    // Pixels that are no layer's buffer are shown as such, never by their address.
    EXPECT_THAT(
        journal().gfxCalls(),
        ElementsAre("SkBitmap::setConfig(6, 1920, 1080, 7680)", "SkBitmap::setIsOpaque(true)",
                    "SkBitmap::setPixels(other, null)", "SkBitmap::eraseARGB(0, 0, 0, 0)"));
    EXPECT_EQ(0, pixels[1920 * 1080 * 4 - 1]);
}

}  // namespace
}  // namespace test
}  // namespace tvout
