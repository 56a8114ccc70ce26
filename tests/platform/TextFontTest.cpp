// Fonts: real glyphs for every script the subtitles carry, the default face's
// metrics, widths, replacement characters, smoothing, colour, and life without fonts.

#include <ft2build.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include FT_FREETYPE_H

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

// Needed by the tests that work out metrics with FreeType, use one font alone, or cut and remove a
// copy of it. Those fail where the font is not installed here.
const char kDejaVuPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The canvas draws through `bitmap` straight into the bytes of `picture`, so a test reads its
// result from `picture` without copying it back. `picture.rgba` must therefore never be resized,
// and `picture` is declared before the objects that point into it, so it outlives them. Tests
// change `paint` freely, since each test gets its own fixture.
class TextFontTest : public PlatformTest {
protected:
    TextFontTest() : picture(200, 100) {
        // The last argument is the bytes in a row: 200 pixels of 4 bytes make 800.
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, 200, 100, 800);
        bitmap.setPixels(picture.rgba.data());
        canvas.setBitmapDevice(bitmap);
        paint.setAntiAlias(true);
        paint.setTextSize(40);
        paint.setColor(0xFFFFFFFF);
    }
    // Runs even when an ASSERT ends the test body early, so the font file one test chose does not
    // stay set for the next.
    ~TextFontTest() override { host::setFontFile(""); }

    // The text drawn alone from (10, 70) on a transparent picture.
    host::Image drawn(const std::string& text) {
        bitmap.eraseARGB(0, 0, 0, 0);
        canvas.drawText(text.data(), text.size(), 10, 70, paint);
        // Returned as a copy, so a test can keep one drawing while the next one overwrites the
        // shared pixels.
        return picture;
    }

    host::Image picture;
    SkBitmap bitmap;
    SkCanvas canvas;
    SkPaint paint;
};

TEST_F(TextFontTest, LatinCyrillicGreekKoreanAndHanAreRealGlyphs) {
    struct Case {
        const char* script;
        uint32_t codepoint;
        bool defaultFace;  // DejaVu Sans has it
    };
    const Case kCases[] = {
        {"Latin", 'A', true},          {"Latin accented", 0xE9, true}, {"Cyrillic", 0x416, true},
        {"Cyrillic", 0x44F, true},     {"Greek", 0x3A9, true},         {"Greek", 0x3B1, true},
        {"replacement", 0xFFFD, true}, {"Hangul", 0xD55C, false},      {"Hangul", 0xAE00, false},
        {"Han", 0x6F22, false},        {"Hiragana", 0x3042, false},
    };
    for (const Case& c : kCases) {
        // Fresh for each character, so the check that it is not empty cannot pass on the name left
        // by the one before.
        std::string family;
        EXPECT_TRUE(host::glyphFor(c.codepoint, &family))
            << c.script << " U+" << std::hex << c.codepoint;
        // Checked both ways: a character marked false must come from some other face, which shows
        // that fallback took place.
        EXPECT_EQ(c.defaultFace, family == "DejaVu Sans") << c.script << " from " << family;
        EXPECT_FALSE(family.empty());
    }
    EXPECT_FALSE(host::glyphFor(0x10FFFD, nullptr)) << "private use: no face has it";
    EXPECT_FALSE(host::glyphFor(0x07, nullptr)) << "a control draws nothing";
    EXPECT_FALSE(host::glyphFor(0x110000, nullptr)) << "not a code point";
}

TEST_F(TextFontTest, FallbackGlyphsLeaveInk) {
    // UTF-8 for U+D55C, U+6F22, U+3042, U+0416 and U+03A9, all looked up by code point in the test
    // above; here they go through decoding and drawing too.
    const char* kTexts[] = {"\xED\x95\x9C", "\xE6\xBC\xA2", "\xE3\x81\x82", "\xD0\x96", "\xCE\xA9"};
    for (const char* text : kTexts) EXPECT_GT(inkPixels(drawn(text)), 50) << text;
}

// The line height is what FreeType gives for the default face, scaled to the size.
TEST_F(TextFontTest, MetricsAreTheDefaultFacesAsFreeTypeGivesThem) {
    FT_Library library;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face;
    ASSERT_EQ(0, FT_New_Face(library, kDejaVuPath, 0, &face)) << "DejaVu Sans is not installed";
    // Kept as a double so that scaling does not divide whole numbers: a height of 2384 units in an
    // em of 2048 would give 93.125 at size 80.
    const double em = face->units_per_EM;
    const float kSizes[] = {10, 25, 80, 1000};
    for (float size : kSizes) {
        SCOPED_TRACE(::testing::Message() << "size " << size);
        paint.setTextSize(size);
        SkPaint::FontMetrics m;
        const float height = paint.getFontMetrics(&m);
        EXPECT_FLOAT_EQ(static_cast<float>(face->height * size / em), height);
        // FreeType measures upwards from the baseline and the paint's metrics downwards, so both
        // signs turn: the ascent comes out negative and the descent positive.
        EXPECT_FLOAT_EQ(static_cast<float>(-face->ascender * size / em), m.fAscent);
        EXPECT_FLOAT_EQ(static_cast<float>(-face->descender * size / em), m.fDescent);
        EXPECT_FLOAT_EQ(height, -m.fAscent + m.fDescent + m.fLeading);
        EXPECT_LE(m.fTop, m.fAscent);
        EXPECT_GE(m.fBottom, m.fDescent);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // NaN stands apart from 0 and -3 because every ordered comparison with it is false: a test
    // such as `size <= 0` lets it through.
    const float kNothing[] = {0, -3, std::nanf("")};
    for (float size : kNothing) {
        paint.setTextSize(size);
        SkPaint::FontMetrics m;
        EXPECT_EQ(0, paint.getFontMetrics(&m)) << "size " << size;
        // The metrics must be filled in even when the height returned is 0, as callers may read
        // them without looking at the result.
        EXPECT_EQ(0, m.fAscent);
        EXPECT_EQ(0, paint.measureText("abc", 3));
    }
}

TEST_F(TextFontTest, WidthsAddUpAndScaleWithTheSize) {
    const float ab = paint.measureText("ab", 2);
    EXPECT_GT(ab, 0);
    EXPECT_FLOAT_EQ(ab, paint.measureText("a", 1) + paint.measureText("b", 1));
    paint.setTextSize(80);
    // Holds only while advances stay unrounded. An advance of 24.6 rounded at size 40 would double
    // to 50, while at size 80 its 49.2 would round to 49.
    EXPECT_FLOAT_EQ(2 * ab, paint.measureText("ab", 2));
    EXPECT_EQ(0, paint.measureText(nullptr, 5));
    EXPECT_EQ(0, paint.measureText("\n\r\x1b", 3)) << "controls have no width";
    EXPECT_EQ(paint.measureText(" ", 1), paint.measureText("\t", 1)) << "but a tab is a space";
}

// Each broken sequence draws and measures as one U+FFFD; nothing past the length is
// read (the text is an exact heap copy, so the address sanitizer would see it).
TEST_F(TextFontTest, InvalidUtf8DrawsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        int replacements;
    };
    // A lead byte and the continuation bytes that could validly follow it count as one broken
    // sequence; any other byte counts alone. E6 BC is a good start cut short, so it gives 1. E0
    // cannot be followed by 80, nor ED by A0, nor F4 by 90, so there the lead byte stands alone
    // and so does each byte after it: 3, 3 and 4.
    const Case kCases[] = {
        {"stray continuation byte", "\x80", 1},
        {"byte never in UTF-8", "\xFF", 1},
        {"cut-off three-byte sequence", "\xE6\xBC", 1},
        {"lead byte alone", "\xF0", 1},
        {"overlong slash", "\xC0\xAF", 2},
        {"overlong three-byte form", "\xE0\x80\xAF", 3},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", 4},
        {"surrogate", "\xED\xA0\x80", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
    };
    const std::string kReplacement = "\xEF\xBF\xBD";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (int i = 0; i < c.replacements; ++i) expected += kReplacement;
        std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        EXPECT_FLOAT_EQ(paint.measureText(expected.data(), expected.size()),
                        paint.measureText(exact.get(), c.bytes.size()));
        // Not done through `drawn`, whose std::string keeps a zero byte after the text, where a
        // read past the end would go unnoticed.
        bitmap.eraseARGB(0, 0, 0, 0);
        canvas.drawText(exact.get(), c.bytes.size(), 10, 70, paint);
        // Copied before `drawn(expected)` below erases the shared picture.
        host::Image broken = picture;
        EXPECT_GT(inkPixels(broken), 0);
        EXPECT_TRUE(SameImage(broken, drawn(expected)));
    }
}

// Pixels neither untouched (transparent) nor fully white: partly covered ones.
int partlyCovered(const host::Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t argb = image.argb(x, y);
            // Fits white ink on a transparent ground only: half coverage gives about 0x80808080,
            // which is neither value, but a full pixel of another colour would be counted as well.
            n += argb != 0 && argb != 0xFFFFFFFF ? 1 : 0;
        }
    return n;
}

TEST_F(TextFontTest, SmoothingGivesPartialCoverageAndItsAbsenceNone) {
    paint.setAntiAlias(false);
    host::Image sharp = drawn("Ag");
    EXPECT_GT(inkPixels(sharp), 100);
    EXPECT_EQ(0, partlyCovered(sharp));

    paint.setAntiAlias(true);
    EXPECT_GT(partlyCovered(drawn("Ag")), 20);
}

TEST_F(TextFontTest, GlyphsBlendInThePaintColourSourceOver) {
    bitmap.eraseARGB(0xFF, 0, 0, 0xFF);  // opaque blue
    paint.setColor(0x80FF0000);          // half-transparent red
    canvas.drawText("I", 1, 10, 70, paint);
    // Inside the stem: half red over blue. Outside: blue.
    InkBox ink = inkBounds(picture, 0, -1);
    ASSERT_FALSE(ink.empty());
    // "I" is a single stem, so the middle of its bounds is fully covered. Red at alpha 0x80 gives
    // 0x80, the blue beneath keeps 255 - 128 = 127 = 0x7F, and alpha stays 0xFF.
    EXPECT_TRUE(
        PixelIs(picture, (ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2, 0xFF80007F));
    EXPECT_TRUE(PixelIs(picture, 150, 20, 0xFF0000FF));

    bitmap.eraseARGB(0, 0, 0, 0);
    paint.setColor(0x00FFFFFF);  // fully transparent: nothing at all
    canvas.drawText("I", 1, 10, 70, paint);
    EXPECT_EQ(0, pixelsOtherThan(picture, 0));
}

TEST_F(TextFontTest, AWarmCacheDrawsTheSameAndAClearedOneRebuilds) {
    host::Image cold = drawn("Cache \xED\x95\x9C");
    size_t warm = host::glyphCacheBytes();
    EXPECT_GT(warm, 0u);
    EXPECT_TRUE(SameImage(drawn("Cache \xED\x95\x9C"), cold));
    // The same size after a second drawing shows that its glyphs were found in the cache, not
    // added again.
    EXPECT_EQ(warm, host::glyphCacheBytes());
    host::clearGlyphCache();
    EXPECT_EQ(0u, host::glyphCacheBytes());
    EXPECT_TRUE(SameImage(drawn("Cache \xED\x95\x9C"), cold));
}

TEST_F(TextFontTest, WithoutAnyFontTextDrawsNothingAndSaysSoOnce) {
    ::testing::internal::CaptureStderr();
    // Set after the capture starts, so the message is caught whether it comes now or at the first
    // use. The calls that follow each want a font, and each would be a chance to repeat it.
    host::setFontFile(sandbox() + "/no-such-font.ttf");
    EXPECT_FALSE(host::fontAvailable());
    EXPECT_EQ(0, inkPixels(drawn("Hello")));
    EXPECT_EQ(0, paint.measureText("Hello", 5));
    EXPECT_EQ(0, paint.getFontMetrics(nullptr));
    // Without a font every width is 0, so nothing reaches the limit of 100 and the line feed alone
    // makes the second line.
    EXPECT_EQ(2, SkTextLineBreaker::CountLines("Hello\nWorld", 11, paint, 100))
        << "only line feeds break";
    SkTextBox box;
    box.setBox(0, 0, 200, 100);
    box.draw(&canvas, "Hello", 5, paint);
    EXPECT_FALSE(host::glyphFor('A', nullptr));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("no usable font")) << said;
    // The first and last places found are equal only if the message occurs once; the check above
    // rules out both being npos.
    EXPECT_EQ(said.find("no usable font"), said.rfind("no usable font")) << said;

    host::setFontFile("");
    EXPECT_TRUE(host::fontAvailable());
    EXPECT_GT(inkPixels(drawn("Hello")), 0);
}

TEST_F(TextFontTest, AFontFileGivenAloneServesWithoutFallback) {
    host::setFontFile(kDejaVuPath);
    std::string family;
    EXPECT_TRUE(host::glyphFor('A', &family));
    EXPECT_EQ("DejaVu Sans", family);
    // The same Hangul character is found in the first test, where other faces may serve, so the
    // refusal here comes from having this file alone.
    EXPECT_FALSE(host::glyphFor(0xD55C, &family)) << "Hangul would need a fallback face";
}

// Descriptors of this process open on the file at `path` (or on it since removed).
int descriptorsOn(const std::string& path) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        // Linux shows a removed file's link as its old path followed by " (deleted)", hence the
        // comparison of the beginning only. A longer name starting with `path` would match too, so
        // the names used in one test must not begin alike.
        n += !ec && target.compare(0, path.size(), path) == 0 ? 1 : 0;
    }
    return n;
}

// A face keeps reading its own file: one removed after it was opened still draws, and
// one cut short fails the reads past its end, which is said once, while the glyphs
// drawn before still draw. Neither is read again once the face is let go.
TEST_F(TextFontTest, AFontFileRemovedOrCutShortAfterOpeningKeepsTheProcessDrawing) {
    const std::string copy = sandbox() + "/font.ttf";
    std::filesystem::copy_file(kDejaVuPath, copy);
    // Cyrillic and Greek: far from "A" in the file, so that nothing the face read for
    // "A" holds any of them.
    const std::string kLater = "\xD0\x96\xD0\xAF\xCE\xA9\xCE\xBB";
    host::setFontFile(kDejaVuPath);
    // Drawn from the installed file, so the copy's own outlines have not been read when its name
    // is removed.
    const host::Image fromTheFile = drawn(kLater);
    ASSERT_GT(inkPixels(fromTheFile), 100);

    host::setFontFile(copy);
    const host::Image before = drawn("A");
    ASSERT_GT(inkPixels(before), 50);
    // Shows that the count can see the face's descriptor; without this, the 0 expected later would
    // prove nothing.
    EXPECT_EQ(1, descriptorsOn(copy));
    // Takes away the name only: the data stays until the last descriptor on it is closed.
    ASSERT_EQ(0, ::unlink(copy.c_str()));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(SameImage(fromTheFile, drawn(kLater))) << "a removed file is read still";
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());

    const std::string cut = sandbox() + "/cut.ttf";
    std::filesystem::copy_file(kDejaVuPath, cut);
    host::setFontFile(cut);
    EXPECT_EQ(0, descriptorsOn(copy)) << "the face let go closes its file";
    // Also puts "A" in the cache while the file is whole, which the check after the cut relies on.
    ASSERT_TRUE(SameImage(before, drawn("A")));
    // Shortens the same file in place, so the descriptor already open sees the new end. Writing a
    // new file under this name would leave the face reading the old data.
    ASSERT_EQ(0, ::truncate(cut.c_str(), 4096));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(0, inkPixels(drawn(kLater))) << "its outlines are gone";
    // More glyphs whose reads can fail, giving the message a chance to appear a second time.
    drawn("QRST");
    EXPECT_TRUE(SameImage(before, drawn("A"))) << "a glyph drawn before is kept";
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("cannot read")) << said;
    EXPECT_NE(std::string::npos, said.find(cut)) << said;
    EXPECT_EQ(said.find("cannot read"), said.rfind("cannot read")) << "once: " << said;

    host::setFontFile("");
    EXPECT_GT(inkPixels(drawn("A")), 50);
    EXPECT_EQ(0, descriptorsOn(cut));
}

// FreeType closes the stream of a file it refuses; nothing is left open on it.
TEST_F(TextFontTest, AFileThatHoldsNoFontLeavesNoDescriptor) {
    // Three ways to fail: bytes in no font format, no bytes at all, and a folder, which Linux lets
    // a process open for reading but not read as a file.
    const std::string kFiles[] = {"garbage", "empty", "folder"};
    for (const std::string& name : kFiles) {
        const std::string path = sandbox() + "/" + name;
        if (name == "garbage") writeDeviceFile("/" + name, std::string(5000, 'x'));
        if (name == "empty") writeDeviceFile("/" + name, "");
        if (name == "folder") std::filesystem::create_directory(path);
        ::testing::internal::CaptureStderr();
        host::setFontFile(path);
        EXPECT_FALSE(host::fontAvailable()) << name;
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find("no usable font")) << name << ": " << said;
        EXPECT_EQ(0, descriptorsOn(path)) << name;
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
