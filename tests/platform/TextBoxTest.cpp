// SkTextBox: lines as the breaker counts them, aligned in the box, clipped to the target.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "Pixels.h"
#include "PlatformTest.h"
#include "host/Text.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;

// White, smoothed, centred text on a transparent 400 by 300 picture.
class TextBoxTest : public PlatformTest {
protected:
    TextBoxTest() : picture(kWidth, kHeight) {
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, kWidth * 4);
        bitmap.setPixels(picture.rgba.data());
        canvas.setBitmapDevice(bitmap);
        paint.setAntiAlias(true);
        paint.setTextSize(20);
        paint.setColor(0xFFFFFFFF);
        paint.setTextAlign(SkPaint::kCenter_Align);
        box.setMode(SkTextBox::kLineBreak_Mode);
    }

    void draw(const std::string& text) { box.draw(&canvas, text.data(), text.size(), paint); }
    int countLines(const std::string& text, float width) {
        return SkTextLineBreaker::CountLines(text.data(), text.size(), paint, width);
    }
    void clear() { bitmap.eraseARGB(0, 0, 0, 0); }
    // Whether the two texts draw the same picture in the box as it stands.
    bool drawsAlike(const std::string& text, const std::string& other) {
        clear();
        draw(other);
        const std::vector<uint8_t> expected = picture.rgba;
        clear();
        draw(text);
        return picture.rgba == expected;
    }

    static const int kWidth = 400, kHeight = 300;
    host::Image picture;
    SkBitmap bitmap;
    SkCanvas canvas;
    SkPaint paint;
    SkTextBox box;
};

TEST_F(TextBoxTest, DrawsExactlyTheLinesCountLinesCounts) {
    struct Case {
        const char* text;
        float width;
    };
    const Case kCases[] = {
        {"one two three four five six seven eight", 120},
        {"one two three four five six seven eight", 380},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 90},  // one long word
        {"ab cd\nef gh ij kl mn", 60},
        {"trailing spaces    ", 110},
        {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", 50},  // Han
        {"\xED\x95\x9C\xEA\xB8\x80 \xED\x95\x9C\xEA\xB8\x80 \xED\x95\x9C\xEA\xB8\x80",
         70},  // Hangul
        {"\xD0\x9F\xD1\x80\xD0\xB8 \xCE\x93\xCE\xB5\xCE\xB9 \xD0\x9F\xD1\x80\xD0\xB8", 50},
        {"ตลาดนครตลาดนคร", 60},  // Thai without spaces (and without marks above the line)
        {"今日はいい天気ですね。日本語のテキスト", 90},   // Japanese
        {"Hello שלום עולם and مرحبا بالعالم 2024", 110},  // both directions
        // Characters beyond U+FFFF, two UTF-16 units each, first on a line or alone.
        {"\U0001F600", 380},
        {"\U0001F600 ", 380},
        {"\U00020000", 380},
        {"\U0001D400\U0001D401", 380},
        {"ab \U0001F600cd \U0001F600\U0001F600 ef", 60},
        // Emoji sequences, each one cluster however narrow the box.
        {"ab \U0001F44D\U0001F3FDcd \U0001F1EF\U0001F1F5\U0001F1EF\U0001F1F5 "
         "\U0001F468\u200D\U0001F469\u200D\U0001F467 1\uFE0F\u20E3 ef",
         60},
    };
    box.setSpacing(1, 12);  // a clear gap between the lines' ink
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" at " << c.width);
        clear();
        box.setBox(10, 0, 10 + c.width, kHeight);
        draw(c.text);
        std::vector<RowBand> bands = inkRowBands(picture);
        int counted = countLines(c.text, c.width);
        EXPECT_GT(counted, 0);
        EXPECT_EQ(static_cast<size_t>(counted), bands.size()) << describe(bands);
    }
}

// A tab parts words as a space, as wide; a carriage return (before a line feed, as
// in text from files with CR LF line ends) takes no room and draws nothing.
TEST_F(TextBoxTest, TabsDrawAsSpacesAndCarriageReturnsAsNothing) {
    const struct Case {
        const char* text;
        const char* same;
    } kCases[] = {
        {"tab\there", "tab here"},
        {"\ttabs\t\tinside\t", " tabs  inside "},
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\t\xD8\xA8\xD9\x83",
         "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83"},
        {"line end\r", "line end"},
        {"one\r\ntwo\r", "one\ntwo"},
    };
    box.setBox(10, 0, 390, kHeight);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.same);
        EXPECT_EQ(paint.measureText(c.same, std::strlen(c.same)),
                  paint.measureText(c.text, std::strlen(c.text)));
        EXPECT_TRUE(drawsAlike(c.text, c.same));
    }
    // Wide enough for either word alone, not both: the tab is where the line breaks.
    const float word = std::max(paint.measureText("tab", 3), paint.measureText("here", 4)) + 2;
    EXPECT_EQ(2, countLines("tab here", word));
    EXPECT_EQ(2, countLines("tab\there", word));
}

// White space after a line's last word does not move the centred line, at the end
// of a paragraph as where a line wraps; white space before its first word does.
TEST_F(TextBoxTest, WhiteSpaceAfterTheLastWordDoesNotMoveACentredLine) {
    const struct Case {
        const char* text;
        const char* same;
    } kCases[] = {
        {"Centre          ", "Centre"},
        {"two words   \nand   ", "two words\nand"},
        {"wrapped here       now", "wrapped here now"},  // the line breaks in the spaces
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D   ",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // right to left
    };
    const float width = paint.measureText("wrapped here", 12) + 4;
    box.setBox(10, 0, 10 + width, kHeight);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.same);
        EXPECT_EQ(countLines(c.same, width), countLines(c.text, width));
        EXPECT_TRUE(drawsAlike(c.text, c.same));
    }
    EXPECT_FALSE(drawsAlike("   Centre", "Centre"));
}

// A line that starts with a character beyond U+FFFF draws all of it, whichever way the
// text reaches the glyphs: broken into lines, kept on one, or drawn by the canvas. A
// wrapped line that starts with one draws it there, not at the end of the line above.
TEST_F(TextBoxTest, LinesStartingBeyondUFFFFDrawAsWideAsTheyMeasure) {
    const char* const kTexts[] = {"\U0001F600", "\U0001F600 ", "\U0001F600\U0001F600",
                                  "\U00020000", "\U0001D400",  "\U0001D400x"};
    paint.setTextAlign(SkPaint::kLeft_Align);
    box.setBox(20, 0, kWidth - 20, kHeight);
    for (const char* text : kTexts) {
        SCOPED_TRACE(::testing::Message() << "\"" << text << "\"");
        std::string ink = text;
        while (!ink.empty() && ink.back() == ' ') ink.pop_back();
        const double width = paint.measureText(ink.data(), ink.size());
        ASSERT_GT(width, 10);
        clear();
        draw(text);
        const InkBox broken = boundsOtherThan(picture, 0);
        ASSERT_FALSE(broken.empty());
        EXPECT_NEAR(width, broken.right - broken.left + 1, paint.getTextSize() / 4)
            << describe(broken);
        const std::vector<uint8_t> brokenPixels = picture.rgba;

        clear();
        box.setMode(SkTextBox::kOneLine_Mode);
        draw(text);
        box.setMode(SkTextBox::kLineBreak_Mode);
        EXPECT_TRUE(picture.rgba == brokenPixels) << "one-line mode";

        clear();
        canvas.drawText(text, std::strlen(text), static_cast<float>(broken.left), 150, paint);
        EXPECT_FALSE(boundsOtherThan(picture, 0).empty()) << "canvas";
    }

    // "ab" fits the first line and the two emoji go to the second, each line as wide
    // as its own text.
    const std::string kFirst = "ab", kSecond = "\U0001F600\U0001F600";
    const double firstWidth = paint.measureText(kFirst.data(), kFirst.size());
    const double secondWidth = paint.measureText(kSecond.data(), kSecond.size());
    const float boxWidth = static_cast<float>(std::max(firstWidth, secondWidth) + 2);
    ASSERT_EQ(2, countLines(kFirst + kSecond, boxWidth));
    SkPaint::FontMetrics m;
    const int distance = static_cast<int>(paint.getFontMetrics(&m)) + 12;
    box.setSpacing(1, static_cast<float>(distance - paint.getFontMetrics(&m)));
    box.setBox(20, 0, 20 + boxWidth, kHeight);
    clear();
    draw(kFirst + kSecond);
    for (int line = 0; line < 2; ++line) {
        const InkBox ink = boundsOtherThan(picture, 0, line * distance, (line + 1) * distance - 1);
        ASSERT_FALSE(ink.empty()) << "line " << line;
        EXPECT_NEAR(line == 0 ? firstWidth : secondWidth, ink.right - ink.left + 1,
                    paint.getTextSize() / 4)
            << "line " << line << " " << describe(ink);
    }
}

TEST_F(TextBoxTest, InkStaysInsideTheBoxForEverySpacingAlign) {
    const char* text = "The quick brown fox jumps over the lazy dog again and again";
    for (int align = 0; align <= 2; ++align) {
        SCOPED_TRACE(::testing::Message() << "spacing align " << align);
        clear();
        box.setSpacingAlign(static_cast<SkTextBox::SpacingAlign>(align));
        box.setBox(60, 50, 340, 250);
        draw(text);
        InkBox ink = inkBounds(picture);
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, 60);
        EXPECT_LE(ink.right, 340);
        EXPECT_GE(ink.top, 50);
        EXPECT_LE(ink.bottom, 250);
    }
}

// "H" has a flat bottom on the baseline, so its ink ends on the row above it.
TEST_F(TextBoxTest, SpacingAlignPutsTheBlockAtTheTopMiddleOrBottom) {
    SkPaint::FontMetrics metrics;
    const double height = paint.getFontMetrics(&metrics);
    const double ascent = -metrics.fAscent, descent = metrics.fDescent;
    const double distance = height + 5;
    const double top = 40, bottom = 260;
    const double block = ascent + distance + descent;
    struct Case {
        SkTextBox::SpacingAlign align;
        double firstBaseline;
    };
    const Case kCases[] = {
        {SkTextBox::kStart_SpacingAlign, top + ascent},
        {SkTextBox::kCenter_SpacingAlign, top + (bottom - top - block) / 2 + ascent},
        {SkTextBox::kEnd_SpacingAlign, bottom - descent - distance},
    };
    box.setSpacing(1, 5);
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "spacing align " << c.align);
        clear();
        box.setSpacingAlign(c.align);
        box.setBox(0, static_cast<float>(top), kWidth, static_cast<float>(bottom));
        draw("HH\nHH");
        std::vector<RowBand> bands = inkRowBands(picture);
        ASSERT_EQ(2u, bands.size()) << describe(bands);
        EXPECT_NEAR(c.firstBaseline, bands[0].bottom + 1, 1.0);
        EXPECT_NEAR(c.firstBaseline + distance, bands[1].bottom + 1, 1.0);
    }
}

TEST_F(TextBoxTest, ThePaintAlignsEachLineInTheBoxWidth) {
    box.setBox(100, 0, 300, 100);
    paint.setTextAlign(SkPaint::kCenter_Align);
    draw("HHH");
    InkBox centred = inkBounds(picture);
    EXPECT_NEAR(400, centred.centreX2(), 3);

    clear();
    paint.setTextAlign(SkPaint::kLeft_Align);
    draw("HHH");
    InkBox left = inkBounds(picture);
    EXPECT_GE(left.left, 100);
    EXPECT_LE(left.left, 104);  // the side bearing of "H"

    clear();
    paint.setTextAlign(SkPaint::kRight_Align);
    draw("HHH");
    InkBox right = inkBounds(picture);
    EXPECT_LE(right.right, 299);
    EXPECT_GE(right.right, 295);
    // The same line, its origins rounded from other fractions of a pixel.
    EXPECT_NEAR(centred.right - centred.left, right.right - right.left, 1);
}

TEST_F(TextBoxTest, TextOverTheEdgesIsClippedWithoutTouchingMemoryAround) {
    // Rows padded with guard bytes that no draw may touch.
    const int rowBytes = kWidth * 4 + 16;
    std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes) * kHeight, 0xA5);
    SkBitmap padded;
    padded.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, rowBytes);
    padded.setPixels(bytes.data());
    padded.eraseARGB(0, 0, 0, 0);
    SkCanvas edge(padded);
    paint.setTextSize(90);
    box.setBox(-120, -60, kWidth + 120, kHeight + 60);
    for (int align = 0; align <= 2; ++align) {
        box.setSpacingAlign(static_cast<SkTextBox::SpacingAlign>(align));
        const char* text = "Wide words over every edge of the target, again and again and again";
        box.draw(&edge, text, std::strlen(text), paint);
    }
    edge.drawText("Edge", 4, -30, 20, paint);
    edge.drawText("Edge", 4, kWidth + 10, kHeight + 30, paint);
    int ink = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < rowBytes; ++x) {
            uint8_t b = bytes[static_cast<size_t>(y * rowBytes + x)];
            if (x >= kWidth * 4) {
                ASSERT_EQ(0xA5, b) << "guard byte " << x << " of row " << y;
            } else if (b) {
                ++ink;
            }
        }
    }
    EXPECT_GT(ink, 1000);
}

TEST_F(TextBoxTest, BoxesFarAwayOrMeaninglessDrawNothing) {
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float left, top, right, bottom;
        float size;
        int align;
    };
    const Case kCases[] = {
        {"bottom wrapped to 2^32", 10, 10, 390, 4294967296.0f, 20, 2},
        {"bottom near 2^32, centred", 10, 10, 390, 4294966000.0f, 20, 1},
        {"top far above", 10, -1e30f, 390, -1e29f, 20, 0},
        {"far to the right", 1e9f, 0, 1e9f + 400, 300, 20, 0},
        {"zero width", 200, 0, 200, 300, 20, 0},
        {"negative width", 300, 0, 100, 300, 20, 0},
        {"NaN box", std::nanf(""), 0, 400, 300, 20, 0},
        {"infinite box", 0, 0, kInf, 300, 20, 0},
        {"text size 0", 0, 0, 400, 300, 0, 0},
        {"negative text size", 0, 0, 400, 300, -20, 0},
        {"NaN text size", 0, 0, 400, 300, std::nanf(""), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        box.setBox(c.left, c.top, c.right, c.bottom);
        box.setSpacingAlign(static_cast<SkTextBox::SpacingAlign>(c.align));
        paint.setTextSize(c.size);
        draw("Some subtitle text\nover two lines");
        EXPECT_EQ(0, pixelsOtherThan(picture, 0));
    }
}

TEST_F(TextBoxTest, TextSizesFarLargerThanTheTargetAreClippedInBoundedMemory) {
    const float kSizes[] = {5000, 1e6f, 1e30f, std::numeric_limits<float>::infinity()};
    for (float size : kSizes) {
        SCOPED_TRACE(::testing::Message() << "size " << size);
        host::clearGlyphCache();
        clear();
        paint.setTextSize(size);
        // A full block, centred on the picture with its baseline well below: every
        // visible pixel lies deep inside the glyph.
        canvas.drawText("\xE2\x96\x88", 3, kWidth / 2, kHeight * 2, paint);
        EXPECT_TRUE(BoxIs(picture, 0, 0, kWidth, kHeight, 0xFFFFFFFF));
        EXPECT_LT(host::glyphCacheBytes(), 4u << 20);
    }
}

TEST_F(TextBoxTest, OneLineModeKeepsTheTextOnOneLine) {
    box.setMode(SkTextBox::kOneLine_Mode);
    box.setBox(0, 0, 100, kHeight);
    draw("one two three four five six");
    EXPECT_EQ(1u, inkRowBands(picture).size());
}

// One line's block is its ascent plus descent: DejaVu Sans has 1901 and 483 units
// of 2048, 69.84375 pixels at size 60.
TEST_F(TextBoxTest, TheCallsAndWhereTheBlockLandedAreJournalled) {
    paint.setTextSize(60);
    journal().clear();
    box.setBox(0, 0, 1535, 359);
    box.setSpacing(1, 5);
    box.setSpacingAlign(SkTextBox::kCenter_SpacingAlign);
    draw("Hello");
    box.setSpacingAlign(SkTextBox::kEnd_SpacingAlign);
    box.setBox(10, 10, 1900, 4294967296.0f);
    draw("A \"quoted\" subtitle that is long enough to be cut in the journal");
    EXPECT_THAT(
        journal().gfxCalls(),
        ElementsAre(
            "SkTextBox::setBox(0, 0, 1535, 359)", "SkTextBox::setSpacing(1, 5)",
            "SkTextBox::setSpacingAlign(1)", "SkTextBox::draw(\"Hello\", 5)",
            "SkTextBox::placed(box 0, 0, 1535, 359; lines 1; block 144.578125, 214.421875)",
            "SkTextBox::setSpacingAlign(2)", "SkTextBox::setBox(10, 10, 1900, 4294967296)",
            "SkTextBox::draw(\"A \\\"quoted\\\" subtitle that is long enough \"..., 64)",
            "SkTextBox::placed(box 10, 10, 1900, 4294967296; lines 1; block 4294967226.15625, "
            "4294967296)"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
