// Erases of a locked layer buffer, deferred until something reaches their rows or
// the buffer is posted (pixels/DeferredErase.h). Whatever draws, reads, writes or
// posts the buffer through the platform finds every pixel as an erase done at once,
// followed by the same calls, leaves it, on every blit and fill path; the bytes
// between a row's last pixel and the next row are never written; a bitmap outside a
// locked buffer is erased at once; a buffer that goes away while locked takes its
// erase with it; and in the sanitizer build a raw access to a pending row is
// reported, and no byte stays poisoned once the buffer is posted or dropped.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LayerTest.h"
#include "cutils/memory.h"
#include "host/Vector.h"
#include "pixels/DeferredErase.h"
#include "skia/SkBitmap.h"
#include "skia/SkBitmapPixels.h"
#include "skia/SkCanvas.h"
#include "skia/SkColorPriv.h"
#include "skia/SkGlyphCache.h"
#include "skia/SkMaskBlitter.h"

namespace tvout {
namespace test {
namespace {

using android::NO_ERROR;

// Every byte of a buffer before a frame: no erase here leaves it, so a pixel the
// erase missed, or a padding byte written, shows.
const uint8_t kGuard = 0xA5;

struct Ground {
    const char* name;
    unsigned a, r, g, b;  // as eraseARGB takes them
};
const Ground kGrounds[] = {
    {"transparent", 0, 0, 0, 0},
    {"opaque black", 0xFF, 0, 0, 0},
    {"opaque grey", 0xFF, 0x80, 0x80, 0x80},
    {"half-transparent", 0x80, 0x20, 0x40, 0xFF},
};

void erase(const SkBitmap& bitmap, const Ground& ground) {
    // eraseARGB is not const, but a copy draws into the same pixels.
    SkBitmap target = bitmap;
    target.eraseARGB(ground.a, ground.r, ground.g, ground.b);
}

SkBitmap bitmapOver(uint8_t* pixels, int width, int height, int rowBytes) {
    SkBitmap bitmap;
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, width, height, rowBytes);
    bitmap.setPixels(pixels);
    return bitmap;
}

// A glyph's coverage as text has it: runs of nothing and of full coverage between
// other values; a first row wholly covered, as inside a stroke.
SkGlyphMask glyphMask(int width, int height, std::mt19937& random) {
    SkGlyphMask mask;
    mask.width = width;
    mask.height = height;
    mask.coverage.reset(new uint8_t[static_cast<size_t>(width) * height]);
    for (int i = 0; i < width * height; ++i) {
        unsigned r = random() % 4;
        mask.coverage[i] = i < width ? 255
                           : r == 0  ? 0
                           : r == 1  ? 255
                                     : static_cast<uint8_t>(random());
    }
    return mask;
}

// A glyph's box: its mask's size and where the mask's top-left pixel lands.
struct Box {
    int width, height, x, y;
};

// One line of glyphs in one ink, their masks made from `seed`, blended as a line.
void drawLine(const SkBitmap& bitmap, const std::vector<Box>& boxes, SkColor ink, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<SkGlyphMask> masks;
    for (const Box& b : boxes) masks.push_back(glyphMask(b.width, b.height, random));
    {
        // Flushed as it goes out of scope, while the masks still live.
        SkMaskLine line(bitmap, ink);
        for (size_t i = 0; i < boxes.size(); ++i) line.add(masks[i], boxes[i].x, boxes[i].y);
    }
}

// The bytes at `got` are those of `want`; otherwise the first few that differ, a
// pixel's or a row's padding.
::testing::AssertionResult SameBytes(const uint8_t* got, const std::vector<uint8_t>& want,
                                     int width, int rowBytes) {
    if (std::memcmp(got, want.data(), want.size()) == 0) return ::testing::AssertionSuccess();
    long wrong = 0;
    std::string first;
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] == want[i] || wrong++ >= 3) continue;
        const size_t y = i / rowBytes, column = i % rowBytes;
        first += column < size_t(width) * 4
                     ? " pixel (" + std::to_string(column / 4) + ", " + std::to_string(y) +
                           ") byte " + std::to_string(column % 4)
                     : " padding of row " + std::to_string(y) + " byte " +
                           std::to_string(column - size_t(width) * 4);
        first += ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]) + ";";
    }
    return ::testing::AssertionFailure() << wrong << " bytes differ:" << first;
}

::testing::AssertionResult AllGuard(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != kGuard)
            return ::testing::AssertionFailure() << "byte " << i << " of " << count << " is "
                                                 << int(bytes[i]) << ", not the guard";
    return ::testing::AssertionSuccess();
}

// Every byte of the buffer that is none of the bitmap's pixels (the bitmap's first
// lying `offset` bytes in) still holds the guard: the padding after each row above
// all.
::testing::AssertionResult OnlyPixelsWritten(const uint8_t* buffer, size_t size, size_t offset,
                                             int width, int height, int rowBytes) {
    auto written = [&](size_t from, size_t to, const std::string& where) {
        for (size_t i = from; i < to && i < size; ++i)
            if (buffer[i] != kGuard)
                return ::testing::AssertionFailure()
                       << "byte " << i - from << " " << where << " written";
        return ::testing::AssertionSuccess();
    };
    ::testing::AssertionResult result = written(0, offset, "before the first pixel");
    for (int y = 0; y < height && result; ++y) {
        const size_t row = offset + size_t(y) * rowBytes;
        const size_t next = y + 1 < height ? row + rowBytes : size;
        result = written(row + size_t(width) * 4, next,
                         "after the last pixel of row " + std::to_string(y));
    }
    return result;
}

// Every pixel of the w by h bitmap at `pixels` holds the ground, premultiplied.
::testing::AssertionResult AllGround(const uint8_t* pixels, int width, int height, int rowBytes,
                                     const Ground& ground) {
    uint8_t want[4];
    SkPremultiplyBytes(ground.a, ground.r, ground.g, ground.b, want);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (std::memcmp(pixels + size_t(y) * rowBytes + size_t(x) * 4, want, 4) != 0)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is not " << ground.name;
    return ::testing::AssertionSuccess();
}

// The bytes as they lie, the pending rows' too, which the sanitizer build poisons:
// read past it, a byte at a time.
#if defined(TVOUT_POISON_PENDING_ROWS)
__attribute__((no_sanitize("address")))
#endif
std::vector<uint8_t>
peek(const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> out(count);
    const volatile uint8_t* from = bytes;
    for (size_t i = 0; i < count; ++i) out[i] = from[i];
    return out;
}

class GfxDeferredEraseTest : public LayerTest {
protected:
    ~GfxDeferredEraseTest() override {
        host::useBlitPath(host::blitPaths().back());
        host::useMemset32Path(host::memset32Paths().back());
    }

    // A layer's buffer, locked, each byte of it (stride padding too) the guard.
    struct Locked {
        Info info{};
        uint8_t* bits() const { return static_cast<uint8_t*>(info.bits); }
        int width() const { return static_cast<int>(info.w); }
        int height() const { return static_cast<int>(info.h); }
        int rowBytes() const { return static_cast<int>(info.s) * 4; }
        size_t bytes() const { return size_t(info.s) * info.h * 4; }
        SkBitmap bitmap() const { return bitmapOver(bits(), width(), height(), rowBytes()); }
    };
    // No byte of the buffer written since it was guarded: the erase was deferred.
    static ::testing::AssertionResult Deferred(const Locked& locked) {
        const std::vector<uint8_t> bytes = peek(locked.bits(), locked.bytes());
        return AllGuard(bytes.data(), bytes.size());
    }
    static ::testing::AssertionResult lockGuarded(const SurfaceRef& surface, Locked* locked) {
        if (surface->lock(&locked->info) != NO_ERROR)
            return ::testing::AssertionFailure() << "lock failed";
        std::memset(locked->bits(), kGuard, locked->bytes());
        return ::testing::AssertionSuccess();
    }
};

// Where a glyph's mask lands: (x, y) from the bitmap's top-left corner, or x pixels
// in from its right edge, or y rows up from its bottom edge.
enum Edge { kTopLeft, kRight, kBottom };
struct Glyph {
    int width, height, x, y;
    Edge from;
};
struct Layout {
    const char* name;
    std::vector<std::vector<Glyph>> lines;
};

TEST_F(GfxDeferredEraseTest, TextOnADeferredEraseGivesTheBytesOfAnEraseAtOnce) {
    const Layout kLayouts[] = {
        {"glyphs apart, rows between them that none reaches",
         {{{9, 4, 4, 2, kTopLeft}, {17, 14, 20, 5, kTopLeft}, {33, 10, 40, 22, kTopLeft}}}},
        {"boxes sharing a column or two",
         {{{12, 12, 10, 6, kTopLeft},
           {12, 12, 21, 6, kTopLeft},
           {16, 10, 31, 8, kTopLeft},
           {8, 14, 47, 4, kTopLeft}}}},
        {"glyphs narrower than 8 pixels, side by side and apart",
         {{{3, 6, 10, 5, kTopLeft},
           {3, 6, 13, 3, kTopLeft},
           {2, 6, 16, 4, kTopLeft},
           {7, 9, 30, 2, kTopLeft},
           {5, 9, 38, 2, kTopLeft},
           {1, 4, 50, 6, kTopLeft}}}},
        {"glyphs clipped by the left and the right edge",
         {{{12, 10, -9, 10, kTopLeft},
           {10, 6, -2, 20, kTopLeft},
           {5, 6, 13, 11, kRight},
           {3, 5, 8, 12, kRight},
           {9, 12, 5, 9, kRight}}}},
        {"glyphs overlapping more than the one before them, or ending inside it",
         {{{20, 10, 5, 20, kTopLeft},
           {10, 10, 15, 22, kTopLeft},
           {10, 10, 22, 20, kTopLeft},
           {4, 6, 26, 21, kTopLeft}}}},
        {"a second line over rows the first wrote",
         {{{14, 12, 6, 10, kTopLeft}, {14, 12, 24, 10, kTopLeft}},
          {{10, 12, 12, 16, kTopLeft}, {20, 8, 30, 20, kTopLeft}}}},
        {"lines clipped by the top and the bottom",
         {{{10, 9, 5, -4, kTopLeft}, {16, 9, 20, -6, kTopLeft}},
          {{12, 9, 8, 5, kBottom}, {9, 9, 30, 3, kBottom}}}},
    };
    // Plain inks (opaque, each channel 0 or 255) are written straight from the masks
    // on a transparent or opaque black ground; the others are blended.
    const SkColor kInks[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF3366CC, 0x80FFFFFF};
    const int kHeight = 40;
    // Strides 64 (rows that follow each other: the rest is filled in runs), 96 and
    // 4160 (rows padded). The widest is wider than a line's band, so a line across it
    // is blended in two pieces, the second starting past column 0. A bitmap may also
    // start a few pixels into the buffer, its rows then off the boundaries rows are
    // written on, and end before the stride.
    struct Shape {
        int width, skew;
    };
    for (const Shape shape : {Shape{64, 0}, Shape{75, 0}, Shape{4133, 0}, Shape{75, 3}}) {
        const int width = shape.width - shape.skew;
        const size_t offset = size_t(shape.skew) * 4;
        Control control = create("Text", shape.width, kHeight);
        ASSERT_TRUE(control);
        SurfaceRef surface = control->getSurface();
        std::vector<uint8_t> eager;  // the same pixels, erased at once
        unsigned seed = 0;
        for (const Layout& layout : kLayouts) {
            std::vector<std::vector<Box>> lines;
            for (const std::vector<Glyph>& glyphs : layout.lines) {
                lines.emplace_back();
                for (const Glyph& g : glyphs)
                    lines.back().push_back({g.width, g.height, g.from == kRight ? width - g.x : g.x,
                                            g.from == kBottom ? kHeight - g.y : g.y});
            }
            ++seed;
            for (const Ground& ground : kGrounds) {
                for (SkColor ink : kInks) {
                    for (host::VectorPath path : host::blitPaths()) {
                        SCOPED_TRACE(::testing::Message()
                                     << width << " wide, " << shape.skew << " in, " << layout.name
                                     << ", " << ground.name << ", ink " << std::hex << ink << ", "
                                     << host::vectorPathName(path));
                        ASSERT_TRUE(host::useBlitPath(path));
                        Locked locked;
                        ASSERT_TRUE(lockGuarded(surface, &locked));
                        eager.assign(locked.bytes(), kGuard);
                        const SkBitmap layer =
                            bitmapOver(locked.bits() + offset, width, kHeight, locked.rowBytes());
                        const SkBitmap plain =
                            bitmapOver(eager.data() + offset, width, kHeight, locked.rowBytes());

                        erase(layer, ground);
                        ASSERT_TRUE(Deferred(locked)) << "not deferred";
                        for (size_t l = 0; l < lines.size(); ++l)
                            drawLine(layer, lines[l], ink, seed * 10 + unsigned(l));
                        erase(plain, ground);
                        for (size_t l = 0; l < lines.size(); ++l)
                            drawLine(plain, lines[l], ink, seed * 10 + unsigned(l));
                        ASSERT_EQ(NO_ERROR, surface->unlockAndPost());

                        EXPECT_TRUE(SameBytes(locked.bits(), eager, width, locked.rowBytes()));
                        EXPECT_TRUE(OnlyPixelsWritten(locked.bits(), locked.bytes(), offset, width,
                                                      kHeight, locked.rowBytes()));
                    }
                }
            }
        }
    }
}

// Each accessor that hands out the pixels ends the erase over all of the bitmap
// first, whichever pixel it is asked for.
TEST_F(GfxDeferredEraseTest, ReadingThePixelsEndsTheDeferredErase) {
    struct Reader {
        const char* name;
        const void* (*read)(const SkBitmap&);
        int x, y;  // the pixel whose address it returns
    };
    const Reader kReaders[] = {
        {"getPixels", [](const SkBitmap& b) -> const void* { return b.getPixels(); }, 0, 0},
        {"getAddr32", [](const SkBitmap& b) -> const void* { return b.getAddr32(3, 2); }, 3, 2},
        {"getAddr8888",
         [](const SkBitmap& b) -> const void* { return b.getAddr8888(b.width() - 1, 4); }, 36, 4},
    };
    Control control = create("Read", 37, 5);  // stride 64
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    for (const Reader& reader : kReaders) {
        for (const Ground& ground : kGrounds) {
            SCOPED_TRACE(::testing::Message() << reader.name << ", " << ground.name);
            Locked locked;
            ASSERT_TRUE(lockGuarded(surface, &locked));
            const SkBitmap layer = locked.bitmap();
            erase(layer, ground);
            ASSERT_TRUE(Deferred(locked)) << "not deferred";

            const void* at = reader.read(layer);

            EXPECT_EQ(locked.bits() + reader.y * locked.rowBytes() + reader.x * 4, at);
            EXPECT_TRUE(AllGround(locked.bits(), 37, 5, locked.rowBytes(), ground));
            EXPECT_TRUE(
                OnlyPixelsWritten(locked.bits(), locked.bytes(), 0, 37, 5, locked.rowBytes()));
            ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
        }
    }
}

// What a case draws into: the layer's pixels whole and through bitmaps of its own
// making over them, and a plain bitmap beside the layer.
struct Target {
    uint8_t* pixels;
    int width, height, rowBytes;
    SkBitmap whole;
    SkBitmap side;
    // A w by h bitmap over the layer's pixels from (x, y), its rows the layer's;
    // `misalign` bytes further on, it has no pixel on a 4-byte boundary.
    SkBitmap inner(int x, int y, int w, int h, int misalign = 0) const {
        return bitmapOver(pixels + y * rowBytes + x * 4 + misalign, w, h, rowBytes);
    }
};

TEST_F(GfxDeferredEraseTest, DrawsAndErasesOverADeferredEraseGiveTheBytesOfAnEraseAtOnce) {
    struct Case {
        const char* name;
        void (*draw)(const Target&);
    };
    const Case kCases[] = {
        {"drawBitmap onto it, inside and over its edges",
         [](const Target& t) {
             std::vector<uint8_t> src(13 * 7 * 4);
             for (size_t p = 0; p < src.size(); p += 4) {
                 const uint8_t a = p / 4 % 3 == 0 ? 0 : p / 4 % 3 == 1 ? 255 : 0x60;
                 src[p] = a / 2;
                 src[p + 1] = a;
                 src[p + 2] = a / 3;
                 src[p + 3] = a;
             }
             SkCanvas canvas(t.whole);
             const SkBitmap source = bitmapOver(src.data(), 13, 7, 13 * 4);
             canvas.drawBitmap(source, 5, 3);
             canvas.drawBitmap(source, t.width - 6, t.height - 4);
             canvas.drawBitmap(source, -5, -2);
         }},
        {"SkBlitMask onto it, clipped at its edges",
         [](const Target& t) {
             std::mt19937 random(1);
             const SkGlyphMask mask = glyphMask(11, 6, random);
             SkBlitMask(t.whole, mask, 3, 2, 0xFFFFFFFF);
             SkBlitMask(t.whole, mask, -2, t.height - 3, 0x80FF8040);
             SkBlitMask(t.whole, mask, t.width - 4, 10, 0xFFFF0000);
         }},
        {"SkBlitMaskScaled onto it",
         [](const Target& t) {
             std::mt19937 random(2);
             const SkGlyphMask mask = glyphMask(5, 4, random);
             SkBlitMaskScaled(t.whole, mask, 7.3, 4.6, 2.5, 0xFF3366CC);
             SkBlitMaskScaled(t.whole, mask, t.width - 6.2, t.height - 5.5, 3, 0xFFFFFFFF);
         }},
        {"erased again in another colour",
         [](const Target& t) {
             erase(t.whole, {"", 0xFF, 0x10, 0x20, 0x30});
         }},
        {"text, erased again, text again",
         [](const Target& t) {
             drawLine(t.whole, {{12, 10, 4, 6}, {9, 8, 30, 20}}, 0xFFFFFFFF, 3);
             erase(t.whole, {"", 0xFF, 0x10, 0x20, 0x30});
             drawLine(t.whole, {{10, 6, 20, 8}}, 0xFFFF0000, 4);
         }},
        {"a smaller bitmap erased over a corner of it, then text across both",
         [](const Target& t) {
             erase(t.inner(5, 3, 20, 9), {"", 0xFF, 0xFF, 0, 0});
             drawLine(t.whole, {{14, 12, 0, 2}, {14, 12, 18, 6}, {9, 9, 40, 30}}, 0xFFFFFFFF, 5);
         }},
        {"a smaller bitmap erased, then the whole again, then text on the smaller",
         [](const Target& t) {
             erase(t.inner(5, 3, 20, 9), {"", 0xFF, 0xFF, 0, 0});
             erase(t.whole, kGrounds[1]);
             drawLine(t.inner(5, 3, 20, 9), {{12, 8, -3, 1}, {9, 12, 14, -2}}, 0xFFFFFFFF, 6);
         }},
        {"text on a smaller bitmap",
         [](const Target& t) {
             drawLine(t.inner(4, 2, 30, 10), {{12, 8, -3, 1}, {9, 12, 24, -2}}, 0xFFFFFFFF, 7);
         }},
        {"text on a smaller bitmap erased on its own",
         [](const Target& t) {
             const SkBitmap smaller = t.inner(6, 4, 33, 14);
             erase(smaller, kGrounds[1]);
             drawLine(smaller, {{12, 8, -3, 1}, {3, 6, 12, 4}, {9, 12, 28, 3}}, 0xFFFFFFFF, 8);
             drawLine(smaller, {{20, 5, 5, 10}}, 0xFF3366CC, 9);
         }},
        {"an erase at once (pixels not 4-aligned) over some of it, then text",
         [](const Target& t) {
             erase(t.inner(3, 5, 12, 6, 1), {"", 0xFF, 0x33, 0x66, 0x99});
             drawLine(t.whole, {{14, 12, 0, 2}}, 0xFFFFFFFF, 10);
         }},
        {"more bands erased than erases are deferred, then text on one and on all",
         [](const Target& t) {
             for (int band = 0; band * 4 < t.height; ++band)
                 erase(t.inner(0, band * 4, t.width, 4),
                       {"", 0xFF, unsigned(band * 20), unsigned(255 - band * 20), unsigned(band)});
             drawLine(t.inner(0, 8, t.width, 4), {{9, 4, 20, 0}}, 0xFFFFFFFF, 11);
             drawLine(t.whole, {{10, 40, 5, 0}, {12, 30, 30, 6}}, 0xFFFFFFFF, 12);
         }},
        {"read as the source of drawBitmap",
         [](const Target& t) { SkCanvas(t.side).drawBitmap(t.whole, -4, -2); }},
    };
    const int kWidth = 53, kHeight = 40, kSideWidth = 24, kSideHeight = 12;  // stride 64
    Control control = create("Draws", kWidth, kHeight);
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    for (const Case& c : kCases) {
        for (const Ground& ground : kGrounds) {
            for (host::VectorPath path : host::blitPaths()) {
                SCOPED_TRACE(::testing::Message() << c.name << ", " << ground.name << ", "
                                                  << host::vectorPathName(path));
                ASSERT_TRUE(host::useBlitPath(path));
                Locked locked;
                ASSERT_TRUE(lockGuarded(surface, &locked));
                std::vector<uint8_t> eager(locked.bytes(), kGuard);
                std::vector<uint8_t> sides[2];
                for (std::vector<uint8_t>& side : sides) {
                    side.assign(kSideWidth * kSideHeight * 4, 0);
                    for (size_t p = 0; p < side.size(); p += 4) side[p + 2] = side[p + 3] = 0xFF;
                }
                for (int run = 0; run < 2; ++run) {
                    uint8_t* pixels = run == 0 ? locked.bits() : eager.data();
                    const Target t{
                        pixels,
                        kWidth,
                        kHeight,
                        locked.rowBytes(),
                        bitmapOver(pixels, kWidth, kHeight, locked.rowBytes()),
                        bitmapOver(sides[run].data(), kSideWidth, kSideHeight, kSideWidth * 4)};
                    erase(t.whole, ground);
                    if (run == 0) {
                        ASSERT_TRUE(Deferred(locked)) << "not deferred";
                    }
                    c.draw(t);
                }
                ASSERT_EQ(NO_ERROR, surface->unlockAndPost());

                EXPECT_TRUE(SameBytes(locked.bits(), eager, kWidth, locked.rowBytes()));
                EXPECT_TRUE(OnlyPixelsWritten(locked.bits(), locked.bytes(), 0, kWidth, kHeight,
                                              locked.rowBytes()));
                EXPECT_TRUE(SameBytes(sides[0].data(), sides[1], kSideWidth, kSideWidth * 4))
                    << "beside";
            }
        }
    }
}

// The address of pixel (x, y) of the target's pixels, as the lock record gives it.
uint32_t* wordsAt(const Target& t, int x, int y) {
    return reinterpret_cast<uint32_t*>(t.pixels + y * t.rowBytes + x * 4);
}

// Every other way the platform offers to the pixels of a buffer whose erase is
// deferred, as a host or the library takes it: each leaves the bytes (padding
// too) an erase at once, then the same calls, leave, on every blit path and every
// android_memset32 path. An address kept from the lock record is no such way: see
// the sanitizer's test below.
TEST_F(GfxDeferredEraseTest, EveryDoorToThePixelsGivesThePictureOfAnEraseAtOnce) {
    struct Case {
        const char* name;
        // `surface` is the layer's in the run on its buffer, null in the other.
        void (*write)(const Target& t, android::Surface* surface);
    };
    static const uint8_t kBytes[] = {1, 2, 3, 4, 0x80, 0x81, 0x82, 0x83, 0xFE, 0x00, 0x7F, 0xFF};
    const Case kCases[] = {
        {"android_memset32 over whole rows and their padding",
         [](const Target& t, android::Surface*) {
             android_memset32(wordsAt(t, 0, 3), 0x11223344, size_t(4) * t.rowBytes);
         }},
        {"android_memset32 over part of a row, and from the end of one row into the next",
         [](const Target& t, android::Surface*) {
             android_memset32(wordsAt(t, 5, 7), 0x80402010, 10 * 4);
             android_memset32(wordsAt(t, t.width - 3, 12), 0xFF0000FF,
                              size_t(t.rowBytes) - (t.width - 3) * 4 + 4 * 4);
         }},
        {"android_memset32 over the whole buffer, as the video hide does, then text",
         [](const Target& t, android::Surface*) {
             android_memset32(wordsAt(t, 0, 0), 0xFF000000, size_t(t.rowBytes) * t.height);
             drawLine(t.whole, {{12, 10, 4, 6}, {9, 8, 30, 20}}, 0xFFFFFFFF, 21);
         }},
        {"text, then android_memset32 over part of rows the text wrote and of rows it did not",
         [](const Target& t, android::Surface*) {
             drawLine(t.whole, {{12, 10, 4, 6}, {9, 8, 30, 12}}, 0xFFFFFFFF, 22);
             for (int y = 10; y < 26; ++y) android_memset32(wordsAt(t, 3, y), 0xC0C0C0C0, 8 * 4);
         }},
        {"android_memset32 over rows, then text over them and beyond",
         [](const Target& t, android::Surface*) {
             android_memset32(wordsAt(t, 0, 8), 0x40302010, size_t(t.rowBytes) * 6);
             drawLine(t.whole, {{12, 12, 4, 5}, {9, 8, 30, 10}}, 0x80FFFFFF, 23);
         }},
        {"memcpy into the address getAddr32 gives, across a row's end",
         [](const Target& t, android::Surface*) {
             uint8_t* to = reinterpret_cast<uint8_t*>(t.whole.getAddr32(t.width - 2, 9));
             for (size_t i = 0; i + sizeof kBytes <= size_t(t.rowBytes) + 24; i += sizeof kBytes)
                 std::memcpy(to + i, kBytes, sizeof kBytes);
         }},
        {"writes through getAddr8888 and getPixels",
         [](const Target& t, android::Surface*) {
             std::memcpy(t.whole.getAddr8888(t.width - 1, t.height - 1), kBytes, 4);
             static_cast<uint8_t*>(t.whole.getPixels())[2 * t.rowBytes + 9] = 0x5A;
         }},
        {"a write through SkBitmapPixels::at",
         [](const Target& t, android::Surface*) {
             std::memcpy(SkBitmapPixels::at(t.whole, 7, 11), kBytes, sizeof kBytes);
         }},
        {"a write into a row through getPixels, then a glyph line over other rows",
         [](const Target& t, android::Surface*) {
             uint8_t* pixels = static_cast<uint8_t*>(t.whole.getPixels());
             std::memcpy(pixels + 30 * t.rowBytes + 8, kBytes, sizeof kBytes);
             drawLine(t.whole, {{12, 10, 4, 6}, {9, 8, 30, 12}}, 0xFFFFFFFF, 24);
         }},
        {"a second lock, refused, then android_memset32 into a row",
         [](const Target& t, android::Surface* surface) {
             if (surface) {
                 Info again{};
                 EXPECT_NE(NO_ERROR, surface->lock(&again));
                 EXPECT_EQ(nullptr, again.bits);
             }
             android_memset32(wordsAt(t, 2, 2), 0x01020304, 6 * 4);
         }},
    };
    const int kWidth = 53, kHeight = 40;  // stride 64: rows padded
    Control control = create("Doors", kWidth, kHeight);
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    for (const Case& c : kCases) {
        for (const Ground& ground : kGrounds) {
            for (host::VectorPath blit : host::blitPaths()) {
                for (host::VectorPath fill : host::memset32Paths()) {
                    SCOPED_TRACE(::testing::Message() << c.name << ", " << ground.name << ", blit "
                                                      << host::vectorPathName(blit) << ", fill "
                                                      << host::vectorPathName(fill));
                    ASSERT_TRUE(host::useBlitPath(blit));
                    ASSERT_TRUE(host::useMemset32Path(fill));
                    Locked locked;
                    ASSERT_TRUE(lockGuarded(surface, &locked));
                    std::vector<uint8_t> eager(locked.bytes(), kGuard);
                    for (int run = 0; run < 2; ++run) {
                        uint8_t* pixels = run == 0 ? locked.bits() : eager.data();
                        const Target t{pixels,
                                       kWidth,
                                       kHeight,
                                       locked.rowBytes(),
                                       bitmapOver(pixels, kWidth, kHeight, locked.rowBytes()),
                                       SkBitmap()};
                        erase(t.whole, ground);
                        if (run == 0) {
                            ASSERT_TRUE(Deferred(locked)) << "not deferred";
                        }
                        c.write(t, run == 0 ? surface.get() : nullptr);
                    }
                    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());

                    EXPECT_TRUE(SameBytes(locked.bits(), eager, kWidth, locked.rowBytes()));
                }
            }
        }
    }
}

// A raw access to a pending row, through an address kept from the lock record,
// goes round every door, so the sanitizer build reports it; each runs in a child
// of its own, which locks, erases and reaches the row.
TEST_F(GfxDeferredEraseTest, ARawAccessToAPendingRowIsReportedInTheSanitizerBuild) {
#if !defined(TVOUT_POISON_PENDING_ROWS)
    GTEST_SKIP() << "pending rows are poisoned only in the AddressSanitizer build";
#else
    struct Case {
        const char* name;
        void (*access)(uint8_t* bits, int rowBytes, const SkBitmap& layer);
    };
    const Case kCases[] = {
        {"memcpy into bits",
         [](uint8_t* bits, int rowBytes, const SkBitmap&) {
             static const uint8_t kBytes[16] = {1, 2, 3};
             std::memcpy(bits + 5 * rowBytes + 8, kBytes, sizeof kBytes);
         }},
        {"a write through a pointer into a row, then a glyph line over other rows",
         [](uint8_t* bits, int rowBytes, const SkBitmap& layer) {
             reinterpret_cast<volatile uint32_t*>(bits + 30 * rowBytes)[3] = 0x12345678;
             drawLine(layer, {{12, 10, 4, 6}}, 0xFFFFFFFF, 25);
         }},
        {"a read through a pointer",
         [](uint8_t* bits, int rowBytes, const SkBitmap&) {
             const volatile uint8_t* row = bits + 2 * rowBytes;
             std::printf("%d\n", row[4]);
         }},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Control control = create("Raw", 53, 40);
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                Locked locked;
                if (!lockGuarded(surface, &locked)) std::abort();
                const SkBitmap layer = locked.bitmap();
                erase(layer, kGrounds[2]);
                c.access(locked.bits(), locked.rowBytes(), layer);
                std::exit(0);
            },
            "AddressSanitizer: use-after-poison");
    }
#endif
}

// In the sanitizer build exactly the pixels of the pending rows are poisoned: not
// a row's padding, not the rows a line of text took, and nothing once the buffer
// is posted or dropped, so its memory can be freed or handed out again.
TEST_F(GfxDeferredEraseTest, OnlyThePendingRowsArePoisonedAndNothingOnceTheBufferIsGone) {
#if !defined(TVOUT_POISON_PENDING_ROWS)
    GTEST_SKIP() << "pending rows are poisoned only in the AddressSanitizer build";
#else
    const int kWidth = 53, kHeight = 40;
    Control control = create("Poisoned", kWidth, kHeight);
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    Locked locked;
    ASSERT_TRUE(lockGuarded(surface, &locked));
    const SkBitmap layer = locked.bitmap();
    erase(layer, kGrounds[1]);
    drawLine(layer, {{12, 10, 4, 6}, {9, 8, 30, 20}}, 0xFFFFFFFF, 26);
    tvout::pixels::DeferredErase* pending = SkBitmapPixels::deferredErase(layer);
    ASSERT_NE(nullptr, pending);
    // The shadow marks eight bytes at a time: the last pixel shares its eight with
    // the padding, so is left unpoisoned.
    const size_t watched = size_t(kWidth) * 4 / 8 * 8;
    int pendingRows = 0, takenRows = 0;
    for (int y = 0; y < kHeight; ++y) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        uint8_t* row = locked.bits() + size_t(y) * locked.rowBytes();
        if (pending->rowPending(y)) {
            ++pendingRows;
            for (size_t i = 0; i < watched; i += 4)
                ASSERT_TRUE(__asan_address_is_poisoned(row + i)) << "byte " << i;
        } else {
            ++takenRows;
            EXPECT_EQ(nullptr, __asan_region_is_poisoned(row, watched));
        }
        EXPECT_EQ(nullptr,
                  __asan_region_is_poisoned(row + kWidth * 4, locked.rowBytes() - kWidth * 4))
            << "padding";
    }
    EXPECT_GT(pendingRows, 0);
    EXPECT_GT(takenRows, 0);
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
    EXPECT_EQ(nullptr, __asan_region_is_poisoned(locked.bits(), locked.bytes())) << "posted";

    // Memory of the test's own, locked as a surface's buffer is, then dropped.
    std::vector<uint32_t> own(64 * 8);
    const size_t bytes = own.size() * 4;
    tvout::pixels::bufferLocked(own.data(), bytes);
    ASSERT_TRUE(tvout::pixels::deferErase(own.data(), 64 * 4, 53, 8, 0xFF000000u));
    EXPECT_NE(nullptr, __asan_region_is_poisoned(own.data(), bytes));
    tvout::pixels::bufferDropped(own.data());
    EXPECT_EQ(nullptr, __asan_region_is_poisoned(own.data(), bytes)) << "dropped";
#endif
}

// Only a bitmap that can be tracked, wholly inside a buffer still locked, is put
// off: every other is erased by eraseARGB itself, with no read or post after it.
TEST_F(GfxDeferredEraseTest, AnEraseThatCannotBeDeferredIsDoneAtOnce) {
    struct Case {
        const char* name;
        uint32_t w, h;
        bool layer;         // pixels of a layer's buffer, not of a vector
        bool posted;        // the buffer posted before the erase
        int misalign;       // bytes the first pixel lies past the buffer's
        int rowBytesShort;  // bytes the bitmap's rows are shorter than the stride
    };
    const Case kCases[] = {
        {"pixels of its own", 9, 5, false, false, 0, 0},
        {"a buffer already posted", 9, 5, true, true, 0, 0},
        {"pixels not 4-aligned", 9, 5, true, false, 2, 0},
        {"rows not a multiple of 4 bytes", 9, 5, true, false, 0, 2},
        {"more rows than a deferred erase keeps", 1, 4097, true, false, 0, 0},
    };
    const Ground& ground = kGrounds[3];
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Control control = create("AtOnce", c.w, c.h);
        ASSERT_TRUE(control);
        SurfaceRef surface = control->getSurface();
        Locked locked;
        ASSERT_TRUE(lockGuarded(surface, &locked));
        std::vector<uint8_t> own(locked.bytes(), kGuard);
        uint8_t* bytes = c.layer ? locked.bits() : own.data();
        if (c.posted) {
            ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
        }
        const int rowBytes = locked.rowBytes() - c.rowBytesShort;
        const SkBitmap bitmap = bitmapOver(bytes + c.misalign, c.w, c.h, rowBytes);

        erase(bitmap, ground);

        EXPECT_TRUE(AllGround(bytes + c.misalign, c.w, c.h, rowBytes, ground));
        EXPECT_TRUE(OnlyPixelsWritten(bytes, locked.bytes(), c.misalign, c.w, c.h, rowBytes));
        if (!c.posted) {
            EXPECT_EQ(NO_ERROR, surface->unlockAndPost());
        }
    }
}

// A surface that goes while locked frees its buffer: its erase is forgotten, never
// written there, and neither it nor the buffer's record is left to use up the few
// the registry keeps. Surfaces of one size, so a freed buffer's address is likely
// to come back.
TEST_F(GfxDeferredEraseTest, ASurfaceDestroyedWhileLockedTakesItsDeferredEraseWithIt) {
    const Ground& ground = kGrounds[2];
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(::testing::Message() << "surface " << i);
        Control control = create("Dropped", 75, 20);
        ASSERT_TRUE(control);
        SurfaceRef surface = control->getSurface();
        Locked locked;
        ASSERT_TRUE(lockGuarded(surface, &locked));
        const SkBitmap layer = locked.bitmap();
        erase(layer, ground);
        ASSERT_TRUE(Deferred(locked)) << "not deferred";
        drawLine(layer, {{12, 8, 3, 2}, {9, 6, 30, 4}}, 0xFFFFFFFF, 13);

        surface.clear();
        control.clear();
        ASSERT_EQ(0, host::liveObjects("Surface"));
    }

    Control control = create("Dropped", 75, 20);
    ASSERT_TRUE(control);
    SurfaceRef surface = control->getSurface();
    Locked locked;
    ASSERT_TRUE(lockGuarded(surface, &locked));
    const SkBitmap layer = locked.bitmap();
    EXPECT_TRUE(AllGuard(static_cast<const uint8_t*>(layer.getPixels()), locked.bytes()))
        << "an erase of a buffer gone was written into this one";
    erase(layer, ground);
    EXPECT_TRUE(Deferred(locked)) << "not deferred";
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
    EXPECT_TRUE(AllGround(locked.bits(), 75, 20, locked.rowBytes(), ground));
    EXPECT_TRUE(OnlyPixelsWritten(locked.bits(), locked.bytes(), 0, 75, 20, locked.rowBytes()));
}

}  // namespace
}  // namespace test
}  // namespace tvout
