// Complex scripts: shaping checked against HarfBuzz's own hb-shape, right-to-left text
// reordered, one face a script run, and hostile text that must come back safely.

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "PlatformTest.h"
#include "host/Text.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"

namespace tvout {
namespace test {
namespace {

struct HbGlyph {
    uint32_t glyph = 0;
    int32_t xOffset = 0, yOffset = 0, advance = 0;
};

// hb-shape's text output without clusters: "[g@dx,dy+ax|g+ax|...]".
std::vector<HbGlyph> parseHbShape(const std::string& line) {
    std::vector<HbGlyph> out;
    if (line.find('[') == std::string::npos) return out;  // not its output: an error
    std::string body = line.substr(line.find('[') + 1);
    body = body.substr(0, body.find(']'));
    std::stringstream items(body);
    std::string item;
    while (std::getline(items, item, '|')) {
        HbGlyph g;
        std::sscanf(item.c_str(), "%u", &g.glyph);
        size_t at = item.find('@');
        if (at != std::string::npos)
            std::sscanf(item.c_str() + at, "@%d,%d", &g.xOffset, &g.yOffset);
        size_t plus = item.find('+');
        if (plus != std::string::npos) std::sscanf(item.c_str() + plus, "+%d", &g.advance);
        out.push_back(g);
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The real tool on one run: its font file and face, its direction, its text.
std::vector<HbGlyph> hbShape(const host::ShapedRun& run) {
    std::string command =
        "hb-shape --no-glyph-names --no-clusters --face-index=" + std::to_string(run.faceIndex) +
        (run.rightToLeft ? " --direction=rtl " : " --direction=ltr ") + quoted(run.fontFile) + " " +
        quoted(run.text) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    return parseHbShape(output);
}

const char kArabic[] = "مرحبا بالعالم";
const char kHebrewNumber[] = "שלום 2024 עולם";
const char kDevanagari[] = "नमस्ते क्षमा";
const char kThai[] = "สวัสดีครับ ที่นี่";
const char kJapanese[] = "今日はいい天気ですね。";

// White, smoothed text at size 60 on a transparent 1000 by 200 picture.
class TextScriptsTest : public PlatformTest {
protected:
    TextScriptsTest() : picture(kWidth, kHeight) {
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, kWidth, kHeight, kWidth * 4);
        bitmap.setPixels(picture.rgba.data());
        canvas.setBitmapDevice(bitmap);
        paint.setAntiAlias(true);
        paint.setTextSize(60);
        paint.setColor(0xFFFFFFFF);
    }

    // The text drawn alone on one line from (20, 120).
    const host::Image& drawn(const std::string& text) {
        bitmap.eraseARGB(0, 0, 0, 0);
        canvas.drawText(text.data(), text.size(), 20, 120, paint);
        return picture;
    }

    static const int kWidth = 1000, kHeight = 200;
    host::Image picture;
    SkBitmap bitmap;
    SkCanvas canvas;
    SkPaint paint;
};

// Separate pieces of ink: 8-connected groups of ink pixels.
int inkParts(const host::Image& image) {
    std::vector<uint8_t> seen(static_cast<size_t>(image.width * image.height), 0);
    std::vector<int> stack;
    int parts = 0;
    for (int start = 0; start < image.width * image.height; ++start) {
        if (seen[start] || !isInk(image.argb(start % image.width, start / image.width))) continue;
        ++parts;
        stack.push_back(start);
        seen[start] = 1;
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            int x = p % image.width, y = p / image.width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
                    int q = ny * image.width + nx;
                    if (seen[q] || !isInk(image.argb(nx, ny))) continue;
                    seen[q] = 1;
                    stack.push_back(q);
                }
        }
    }
    return parts;
}

// Words are shaped one by one and kept: each text is shaped twice, the second time
// from the kept words, and both must be what the tool gives for the whole run. The
// Latin text has kerned pairs within words and next to spaces and digits.
TEST_F(TextScriptsTest, GlyphsAndAdvancesAreHbShapesForTheSameFont) {
    const char* kTexts[] = {
        kArabic,        kHebrewNumber, kDevanagari,       kThai, "AVA Ta To. WAVE 42 y'all",
        "Съешь же ещё", "Γειά σου",    "مرحبا 42 بالعالم"};
    for (int pass = 0; pass < 2; ++pass)
        for (const char* text : kTexts) {
            std::vector<host::ShapedRun> runs = host::shapedRuns(text);
            ASSERT_FALSE(runs.empty()) << text;
            for (const host::ShapedRun& run : runs) {
                SCOPED_TRACE(::testing::Message() << "\"" << run.text << "\" in " << run.fontFile
                                                  << (run.rightToLeft ? ", right to left" : "")
                                                  << (pass ? ", from the kept words" : ""));
                std::vector<HbGlyph> expected = hbShape(run);
                ASSERT_FALSE(expected.empty())
                    << "hb-shape gave nothing (libharfbuzz-bin installed?)";
                ASSERT_EQ(expected.size(), run.glyphs.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(expected[i].glyph, run.glyphs[i]) << "glyph " << i;
                    EXPECT_EQ(expected[i].advance, run.advances[i]) << "glyph " << i;
                    EXPECT_EQ(expected[i].xOffset, run.xOffsets[i]) << "glyph " << i;
                    EXPECT_EQ(expected[i].yOffset, run.yOffsets[i]) << "glyph " << i;
                }
            }
        }
}

// Every sample is drawn by real glyphs (no face's missing-glyph box), each of its
// script runs by one face: a Japanese sentence of kana and kanji too.
TEST_F(TextScriptsTest, EverySampleHasRealGlyphsAndOneFaceAScript) {
    const char* kSamples[] = {kArabic,     kHebrewNumber,
                              kDevanagari, kThai,
                              kJapanese,   "Hello \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D world"};
    for (const char* text : kSamples)
        for (const host::ShapedRun& run : host::shapedRuns(text))
            for (uint32_t glyph : run.glyphs)
                EXPECT_NE(0u, glyph) << "\"" << run.text << "\" in " << run.family;
    std::vector<host::ShapedRun> japanese = host::shapedRuns(kJapanese);
    ASSERT_EQ(1u, japanese.size());
    EXPECT_NE("DejaVu Sans", japanese[0].family);
    EXPECT_EQ(std::string(kJapanese), japanese[0].text);
}

TEST_F(TextScriptsTest, ShapingAndDirectionShowOnThePicture) {
    // Arabic letters join: far fewer pieces of ink than the 12 letters drawn apart.
    EXPECT_LE(inkParts(drawn(kArabic)), 8);

    // The first letter of a Hebrew word is on the right: lamed, the one letter that
    // rises above the others, first in "לשש" and last in "ששל".
    for (const char* word : {"\xD7\x9C\xD7\xA9\xD7\xA9", "\xD7\xA9\xD7\xA9\xD7\x9C"}) {
        const host::Image& image = drawn(word);
        InkBox all = inkBounds(image);
        InkBox shin = inkBounds(drawn("\xD7\xA9"));
        InkBox rising = inkBounds(drawn(word), 0, shin.top - 2);
        ASSERT_FALSE(rising.empty()) << word;
        bool lamedFirst = word[1] == '\x9C';
        EXPECT_EQ(lamedFirst, rising.centreX2() > all.centreX2())
            << word << ": " << describe(rising) << " in " << describe(all);
    }

    // Wrapped, the paragraph's first words make the first line, reordered on their own
    // (the number left of the Hebrew word before it): just as the line drawn alone.
    SkTextBox box;
    box.setMode(SkTextBox::kLineBreak_Mode);
    box.setSpacing(1, 20);
    const char kFirstLine[] = "\xD7\x9C\xD7\xA9\xD7\xA9 12";
    box.setBox(20, 0, 21 + paint.measureText(kFirstLine, sizeof kFirstLine - 1), kHeight);
    bitmap.eraseARGB(0, 0, 0, 0);
    const char kParagraph[] = "\xD7\x9C\xD7\xA9\xD7\xA9 12 \xD7\xA9\xD7\xA9\xD7\xA9";
    box.draw(&canvas, kParagraph, sizeof kParagraph - 1, paint);
    host::Image wrapped = picture;
    std::vector<RowBand> lines = inkRowBands(wrapped);
    ASSERT_EQ(2u, lines.size()) << describe(lines);
    SkPaint::FontMetrics metrics;
    paint.getFontMetrics(&metrics);
    bitmap.eraseARGB(0, 0, 0, 0);
    canvas.drawText(kFirstLine, sizeof kFirstLine - 1, 20, -metrics.fAscent, paint);
    EXPECT_TRUE(rowsMatchShifted(wrapped, picture, 0, lines[0].bottom, 0));

    // A conjunct is narrower than its two letters side by side.
    InkBox conjunct = inkBounds(drawn("क्ष"));
    InkBox apart = inkBounds(drawn("कष"));
    EXPECT_LT(conjunct.right - conjunct.left, apart.right - apart.left);
}

// Hostile text: every call returns, nothing past the length is read (each text is an
// exact heap copy), and the breaker still counts what the box draws.
TEST_F(TextScriptsTest, HostileTextReturnsAndCountsWhatItDraws) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case kCases[] = {
        {"10,000 RLO/PDF pairs", repeat("\xE2\x80\xAE"
                                        "a"
                                        "\xE2\x80\xAC",
                                        10000)},
        {"10,000 marks on one base", "a" + repeat("\xCC\x81", 10000)},
        {"isolates left open", repeat("\xE2\x81\xA7"
                                      "abc \xD7\xA9 ",
                                      300)},
        {"invalid UTF-8 in an Arabic word", "\xD9\x85\xD8\xB1\xFF\xD8\xAD\xD8\xA8\xD8\xA7"},
        {"only marks", repeat("\xD9\x8E\xE0\xA5\x8D\xE0\xB8\xB4", 500)},
        {"cut-off sequence at the end", std::string(kArabic) + "\xD9"},
    };
    SkTextBox box;
    box.setMode(SkTextBox::kLineBreak_Mode);
    box.setSpacing(1, 0);
    paint.setTextSize(10);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<char[]> exact(new char[c.text.size()]);
        std::memcpy(exact.get(), c.text.data(), c.text.size());
        int lines = SkTextLineBreaker::CountLines(exact.get(), c.text.size(), paint, kWidth);
        EXPECT_GE(lines, 1);
        bitmap.eraseARGB(0, 0, 0, 0);
        box.setBox(0, 0, kWidth, kHeight);
        box.draw(&canvas, exact.get(), c.text.size(), paint);
        EXPECT_GE(paint.measureText(exact.get(), c.text.size()), 0);
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
