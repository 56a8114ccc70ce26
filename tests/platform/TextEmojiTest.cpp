// Emoji: each sequence one cluster in one run and one face, drawn in its own colours
// by the colour face, or taking the ink from a monochrome face where no colour face
// is present; lines never break inside one; a character no font has draws a box.

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "PlatformTest.h"
#include "host/Text.h"
#include "host/Vector.h"
#include "opts/Kernels.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkColorBlit.h"
#include "skia/SkColorPriv.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"

namespace tvout {
namespace test {
namespace {

struct EmojiCase {
    const char* name;
    const char* text;
    const char* emoji;  // the part drawn by the emoji's own run
    bool colorful;      // its colour glyph has pixels of other than grey
};

const EmojiCase kCases[] = {
    {"single", "\U0001F600", "\U0001F600", true},
    {"skin tone", "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD", true},
    // The family is drawn in greys by the face, but in its own greys, not the ink.
    {"family", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
     "\U0001F468\u200D\U0001F469\u200D\U0001F467", false},
    {"flag", "\U0001F1EF\U0001F1F5", "\U0001F1EF\U0001F1F5", true},
    {"keycap", "1\uFE0F\u20E3", "1\uFE0F\u20E3", true},
    {"between Arabic words", "مرحبا \U0001F600 بالعالم", "\U0001F600", true},
    {"at the wrap point", "ab\U0001F44D\U0001F3FDcd", "\U0001F44D\U0001F3FD", true},
};

// Text presentation asks for the monochrome face, and a code point no font has (one of
// the last plane's private use) takes the default face's missing-glyph box.
const char kTextPresentation[] = "\u263A\uFE0E";
const char kNoFont[] = "\U0010FFFD";

// Smoothed text at size 40, drawn at (20, 100) on a transparent 600 by 160 picture.
class TextEmojiTest : public PlatformTest {
protected:
    TextEmojiTest() : picture(kWidth, kHeight) {
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, kWidth * 4);
        bitmap.setPixels(picture.rgba.data());
        canvas.setBitmapDevice(bitmap);
        paint.setAntiAlias(true);
        paint.setTextSize(40);
    }
    ~TextEmojiTest() override { host::hideColorFonts(false); }

    const host::Image& drawn(const std::string& text, SkColor ink) {
        bitmap.eraseARGB(0, 0, 0, 0);
        paint.setColor(ink);
        canvas.drawText(text.data(), text.size(), 20, 100, paint);
        return picture;
    }

    // The one run that draws `part` of the text.
    static const host::ShapedRun* runOf(const std::vector<host::ShapedRun>& runs,
                                        const std::string& part) {
        for (const host::ShapedRun& run : runs)
            if (run.text == part) return &run;
        return nullptr;
    }

    static const int kWidth = 600, kHeight = 160;
    host::Image picture;
    SkBitmap bitmap;
    SkCanvas canvas;
    SkPaint paint;
};

// Pixels with ink of their own colour: channels apart by more than rounding.
int colorfulPixels(const host::Image& image) {
    int n = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const int r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
        n += (std::abs(r - g) > 24 || std::abs(g - b) > 24 || std::abs(r - b) > 24) ? 1 : 0;
    }
    return n;
}

// Ink of a red paint: nothing but red in any pixel.
bool onlyRed(const host::Image& image) {
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        if (image.rgba[i + 1] != 0 || image.rgba[i + 2] != 0) return false;
    return true;
}

// Runs of rows holding anything drawn.
size_t alphaRowBands(const host::Image& image) {
    size_t bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height; ++y) {
        bool any = false;
        for (int x = 0; x < image.width && !any; ++x) any = (image.argb(x, y) >> 24) > 0x40;
        bands += any && !inBand ? 1 : 0;
        inBand = any;
    }
    return bands;
}

size_t spaces(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == ' ' ? 1 : 0;
    return n;
}

// At a width of one pixel every line holds one cluster: a line broken inside a
// sequence would give more lines than there are clusters (spaces end lines unseen).
void expectOneLinePerCluster(const SkPaint& paint, const std::string& text, size_t clusters) {
    EXPECT_EQ(static_cast<int>(clusters - spaces(text)),
              SkTextLineBreaker::CountLines(text.data(), text.size(), paint, 1));
}

TEST_F(TextEmojiTest, EachSequenceIsOneClusterInOneColourRunDrawnInItsOwnColours) {
    for (const EmojiCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        const std::vector<host::ShapedRun> runs = host::shapedRuns(text);
        const host::ShapedRun* run = runOf(runs, c.emoji);
        ASSERT_NE(nullptr, run);
        EXPECT_TRUE(run->color) << run->family;
        EXPECT_EQ("Noto Color Emoji", run->family);
        EXPECT_EQ(1u, run->glyphs.size()) << "the face's glyph for the whole sequence";
        // The rest of the text is clusters of one character each, or of Arabic letters.
        const size_t clusters = host::clusterCount(text);
        EXPECT_EQ(host::clusterCount(text.substr(0, text.find(c.emoji))) + 1 +
                      host::clusterCount(text.substr(text.find(c.emoji) + strlen(c.emoji))),
                  clusters);
        expectOneLinePerCluster(paint, text, clusters);

        const host::Image white = drawn(text, 0xFFFFFFFF);
        const InkBox box = boundsOtherThan(white, 0);
        ASSERT_FALSE(box.empty());
        EXPECT_NEAR(paint.measureText(text.data(), text.size()), box.right - box.left + 1, 10)
            << describe(box);
        if (c.colorful) {
            EXPECT_GT(colorfulPixels(white), 200);
        }
        // The ink does not tint it: the emoji alone, in red ink, gives the same pixels.
        const std::string emoji = c.emoji;
        const host::Image whiteEmoji = drawn(emoji, 0xFFFFFFFF);
        const host::Image redEmoji = drawn(emoji, 0xFFFF0000);
        EXPECT_TRUE(samePixels(whiteEmoji, redEmoji));
    }
}

// The line's glyphs share its baseline: the emoji's ink sits about on the text's.
TEST_F(TextEmojiTest, ColourGlyphsSitOnTheBaselineAndAdvanceAsTheyMeasure) {
    const host::Image& line = drawn("H\U0001F600H", 0xFFFFFFFF);
    const InkBox all = boundsOtherThan(line, 0);
    const InkBox h = inkBounds(drawn("H", 0xFFFFFFFF));
    // "H" sits on the baseline; the emoji reaches a little below it and about as high.
    EXPECT_NEAR(h.bottom, 99, 1);
    EXPECT_GT(all.bottom, h.bottom);
    EXPECT_LT(all.bottom, h.bottom + 15);
    EXPECT_NEAR(h.top, all.top, 8);
    EXPECT_NEAR(paint.measureText("H\U0001F600H", 6), all.right - all.left + 1, 6);
}

TEST_F(TextEmojiTest, WithoutAColourFaceSequencesTakeTheInkFromOneMonochromeFace) {
    host::hideColorFonts(true);
    for (const EmojiCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        const std::vector<host::ShapedRun> runs = host::shapedRuns(text);
        const host::ShapedRun* run = runOf(runs, c.emoji);
        ASSERT_NE(nullptr, run) << "one run, in one face";
        EXPECT_FALSE(run->color);
        for (uint32_t glyph : run->glyphs) EXPECT_NE(0u, glyph) << run->family;
        expectOneLinePerCluster(paint, text, host::clusterCount(text));
        const std::string emoji = c.emoji;
        const host::Image& red = drawn(emoji, 0xFFFF0000);
        EXPECT_FALSE(boundsOtherThan(red, 0).empty());
        EXPECT_TRUE(onlyRed(red));
    }
}

TEST_F(TextEmojiTest, TextPresentationAndMissingCharactersTakeTheInk) {
    struct Case {
        const char* text;
        bool missing;  // drawn as the default face's missing-glyph box
    };
    for (const Case& c : {Case{kTextPresentation, false}, Case{kNoFont, true}}) {
        SCOPED_TRACE(c.text);
        const std::vector<host::ShapedRun> runs = host::shapedRuns(c.text);
        ASSERT_EQ(1u, runs.size());
        EXPECT_FALSE(runs[0].color);
        EXPECT_EQ(c.missing, runs[0].glyphs[0] == 0) << runs[0].family;
        EXPECT_EQ(1u, host::clusterCount(c.text));
        const host::Image& red = drawn(c.text, 0xFFFF0000);
        const InkBox box = boundsOtherThan(red, 0);
        ASSERT_FALSE(box.empty());
        EXPECT_TRUE(onlyRed(red));
        EXPECT_GT(paint.measureText(c.text, std::strlen(c.text)), 10);
    }
}

// However narrow the box, a line breaks only between grapheme clusters as ICU finds
// them, with the colour face or without it, and the box draws the lines counted.
TEST_F(TextEmojiTest, LinesBreakOnlyBetweenGraphemeClusters) {
    struct Case {
        const char* text;
        int clusters;
    };
    const Case kGraphemes[] = {
        {"\U0001F1EF\U0001F1F5\U0001F1EF\U0001F1F5", 2},     // two flags
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467x", 2},  // a family, then a letter
        {"\U0001F44D\U0001F3FD\U0001F44D", 2},               // a skin tone, then none
        {"\u0600\u0661\u0662", 2},  // a prepended sign joins the digit after it
    };
    paint.setTextSize(20);
    paint.setColor(0xFFFFFFFF);
    SkTextBox box;
    box.setSpacing(1, 12);
    box.setBox(0, 0, 1, kHeight);
    for (bool hidden : {false, true}) {
        host::hideColorFonts(hidden);
        for (const Case& c : kGraphemes) {
            SCOPED_TRACE(::testing::Message()
                         << c.text << (hidden ? " without" : " with") << " the colour face");
            EXPECT_EQ(c.clusters,
                      SkTextLineBreaker::CountLines(c.text, std::strlen(c.text), paint, 1));
            bitmap.eraseARGB(0, 0, 0, 0);
            box.draw(&canvas, c.text, std::strlen(c.text), paint);
            EXPECT_EQ(static_cast<size_t>(c.clusters), alphaRowBands(picture));
        }
    }
}

// Past the largest size rasterised, a colour glyph is kept at that size and scaled up
// as it is drawn, so memory stays bounded; the part of it on the picture shows.
TEST_F(TextEmojiTest, HugeColourGlyphsAreScaledUpFromABoundedBitmap) {
    const float kSizes[] = {800, 5000, 1e6f, std::numeric_limits<float>::infinity()};
    for (float size : kSizes) {
        SCOPED_TRACE(::testing::Message() << "size " << size);
        host::clearGlyphCache();
        paint.setTextSize(size);
        // The face's middle on the picture's: it is about 0.6 em wide and 0.35 em high.
        const double em = std::min<double>(size, 1048576.0);
        bitmap.eraseARGB(0, 0, 0, 0);
        canvas.drawText("\U0001F600", 4, static_cast<float>(kWidth / 2 - 0.62 * em),
                        static_cast<float>(kHeight / 2 + 0.35 * em), paint);
        EXPECT_GT(colorfulPixels(picture), kWidth * kHeight / 4);
        EXPECT_LT(host::glyphCacheBytes(), 8u << 20);
    }
}

// Emoji, symbols and their selectors take no bidi levels of their own in a left-to-right
// line; the right-to-left mark, an override and an isolate among the same punctuation
// still make a right-to-left run.
TEST_F(TextEmojiTest, EmojiAndSymbolsStayLeftToRightButTheDirectionalControlsDoNot) {
    const struct {
        const char* text;
        bool rightToLeft;
    } kLines[] = {
        {"ab 😀 cd ❤️ 1️⃣ → 🇯🇵", false},
        {"ab 👨‍👩‍👧 󠁧 é", false},
        {"ab ‏😀 cd", true},
        {"ab ‮😀 cd‬", true},
        {"ab ⁧😀 cd⁩", true},
    };
    for (const auto& line : kLines) {
        SCOPED_TRACE(line.text);
        const std::vector<host::ShapedRun> runs = host::shapedRuns(line.text);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(line.rightToLeft, std::any_of(runs.begin(), runs.end(),
                                                [](const auto& run) { return run.rightToLeft; }));
    }
}

// Every kernel set's colour glyph kernel gives the bytes of the one-pixel arithmetic
// (so all give the same), for every width to 65 pixels at every offset of a 32-byte
// step, over the runs of empty and opaque pixels the wide sets pass quickly and on.
TEST(ColorGlyphKernels, EverySetGivesTheOnePixelBytes) {
    std::mt19937 random(7);
    std::vector<uint8_t> source(120 * 4), ground(120 * 4);
    for (size_t i = 0; i < source.size(); i += 4) {
        // Premultiplied: every channel at most alpha. Runs of pixels with nothing in
        // them and of opaque ones first (as a glyph has), then alpha 0 and 255 among
        // others.
        const size_t pixel = i / 4;
        const unsigned alpha = pixel < 16    ? 0
                               : pixel < 32  ? 255
                               : i % 20 == 0 ? 0
                               : i % 20 == 4 ? 255
                                             : random() % 256;
        for (int c = 0; c < 3; ++c) source[i + c] = static_cast<uint8_t>(random() % (alpha + 1));
        source[i + 3] = static_cast<uint8_t>(alpha);
        const unsigned under = random() % 256;
        for (int c = 0; c < 3; ++c) ground[i + c] = static_cast<uint8_t>(random() % (under + 1));
        ground[i + 3] = static_cast<uint8_t>(under);
    }
    const std::vector<host::VectorPath> paths = host::blitPaths();
    ASSERT_EQ(host::VectorPath::kPortable, paths.front());
    for (host::VectorPath path : paths) {
        SCOPED_TRACE(host::vectorPathName(path));
        ASSERT_TRUE(host::useBlitPath(path));
        const auto blendColorRun = opts::kernels().blendColorRun;
        for (int width = 1; width <= 65; ++width) {
            for (int offset = 0; offset < 48; offset += offset < 8 ? 1 : 8) {
                std::vector<uint8_t> out = ground, expected = ground;
                blendColorRun(out.data() + offset * 4, source.data() + offset * 4, width);
                for (int x = offset; x < offset + width; ++x)
                    SkBlendSrcOver(expected.data() + x * 4, source.data() + x * 4);
                ASSERT_TRUE(out == expected) << "width " << width << " offset " << offset;
            }
        }
    }
    host::useBlitPath(paths.back());
}

opts::ColorRun colorRun(int first, int count, int at, bool fill) {
    opts::ColorRun run;
    run.first = static_cast<uint16_t>(first);
    run.count = static_cast<uint16_t>(count);
    run.at = static_cast<uint32_t>(at);
    run.fill = fill ? 1 : 0;
    return run;
}

// A row of a colour glyph's runs as every set blends it: fills of one opaque pixel and
// runs of any pixels, of every length to 40 at every offset of a step, between pixels
// left as they were, give the bytes of the one-pixel arithmetic.
TEST(ColorGlyphKernels, EverySetBlendsARowOfRunsAsTheOnePixelArithmetic) {
    std::mt19937 random(11);
    const int kWidth = 180;  // the widest case reaches pixel 171
    std::vector<uint8_t> source(kWidth * 4), ground(kWidth * 4);
    for (size_t i = 0; i < source.size(); i += 4) {
        const unsigned alpha = i % 28 == 0 ? 0 : i % 28 == 4 ? 255 : random() % 256;
        for (int c = 0; c < 3; ++c) source[i + c] = static_cast<uint8_t>(random() % (alpha + 1));
        source[i + 3] = static_cast<uint8_t>(alpha);
        for (int c = 0; c < 4; ++c) ground[i + c] = static_cast<uint8_t>(random() % 256);
    }
    const uint8_t kFill[4] = {10, 200, 30, 255};
    std::vector<uint8_t> colors(kFill, kFill + 4);  // the fill's pixel, then the source
    colors.insert(colors.end(), source.begin(), source.end());
    const std::vector<host::VectorPath> paths = host::blitPaths();
    for (host::VectorPath path : paths) {
        SCOPED_TRACE(host::vectorPathName(path));
        ASSERT_TRUE(host::useBlitPath(path));
        const auto blendColorRow = opts::kernels().blendColorRow;
        for (int length = 1; length <= 40; ++length) {
            for (int offset = 0; offset < 9; ++offset) {
                // A fill, a gap of two, a run, a gap of one, a fill, a run.
                const int a = offset, b = a + length + 2, c = b + length + 1, d = c + length;
                const opts::ColorRun runs[] = {
                    colorRun(a, length, 0, true), colorRun(b, length, 1 + b, false),
                    colorRun(c, length, 0, true), colorRun(d, length, 1 + d, false)};
                std::vector<uint8_t> out = ground, expected = ground;
                blendColorRow(out.data(), colors.data(), runs, 4);
                for (const opts::ColorRun& run : runs)
                    for (int x = run.first; x < run.first + run.count; ++x)
                        SkBlendSrcOver(expected.data() + x * 4,
                                       run.fill ? kFill : source.data() + x * 4);
                ASSERT_TRUE(out == expected) << "length " << length << " offset " << offset;
            }
        }
    }
    host::useBlitPath(paths.back());
}

// A colour glyph of nothing around a disc of opaque flat colour and blended pixels, with
// a gap wider than a run takes in: drawn from its runs, at every side of the bitmap
// and cut by it, it gives the bytes of every pixel of it blended in turn, as it does
// read whole.
TEST(ColorGlyphRows, AGlyphDrawnFromItsRunsGivesTheBytesOfItsWholePixels) {
    std::mt19937 random(5);
    const int kSize = 90;
    SkGlyphMask glyph;
    glyph.width = glyph.height = kSize;
    glyph.color.reset(new uint8_t[kSize * kSize * 4]());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int dx = x - 45, dy = y - 45, d = dx * dx + dy * dy;
            if (d > 40 * 40 || (x >= 20 && x < 60 && y % 9 == 0)) continue;  // nothing
            uint8_t* p = &glyph.color[(y * kSize + x) * 4];
            const unsigned alpha = d > 36 * 36 || x % 13 == 0 ? random() % 256 : 255;
            const bool flat = alpha == 255 && x > 50;
            for (int c = 0; c < 3; ++c)
                p[c] = flat ? static_cast<uint8_t>(60 * c + y % 3)
                            : static_cast<uint8_t>(random() % (alpha + 1));
            p[3] = static_cast<uint8_t>(alpha);
        }
    SkGlyphMask whole;
    whole.width = whole.height = kSize;
    whole.color.reset(new uint8_t[kSize * kSize * 4]);
    std::memcpy(whole.color.get(), glyph.color.get(), kSize * kSize * 4);
    SkAddColorRows(&glyph);
    ASSERT_NE(nullptr, glyph.colorRows);
    EXPECT_GT(glyph.storeBytes, 0u);

    const int kWidth = 200, kHeight = 150;
    std::vector<uint8_t> ground(kWidth * kHeight * 4);
    for (uint8_t& b : ground) b = static_cast<uint8_t>(random() % 256);
    const struct {
        int left, top;
    } kPlaces[] = {{50, 30}, {-30, 20}, {150, 40}, {60, -50}, {70, 100}, {-89, -89}, {199, 149}};
    for (const auto& place : kPlaces) {
        SCOPED_TRACE(::testing::Message() << "at " << place.left << ", " << place.top);
        std::vector<uint8_t> runs = ground, read = ground, expected = ground;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const int bx = place.left + x, by = place.top + y;
                if (bx >= 0 && bx < kWidth && by >= 0 && by < kHeight)
                    SkBlendSrcOver(&expected[(by * kWidth + bx) * 4],
                                   &glyph.color[(y * kSize + x) * 4]);
            }
        for (auto* pixels : {&runs, &read}) {
            SkBitmap bitmap;
            bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, kWidth * 4);
            bitmap.setPixels(pixels->data());
            SkBlitColor(bitmap, pixels == &runs ? glyph : whole, place.left, place.top);
        }
        EXPECT_TRUE(runs == expected);
        EXPECT_TRUE(read == expected);
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
