// SkTextLineBreaker::CountLines: where lines break, by a table of cases.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "PlatformTest.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;

class TextLineBreakerTest : public PlatformTest {
protected:
    // At size 32 every DejaVu Sans advance (units of 2048 per em) is a whole number
    // of 1/64 pixels, so widths add up exactly and a text can fill a width exactly.
    TextLineBreakerTest() { paint.setTextSize(32); }

    // Counted from a heap copy of exactly the text's bytes, so that reading past the
    // length is caught by the address sanitizer.
    int countLines(const std::string& text, float width) {
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.data(), text.size());
        return SkTextLineBreaker::CountLines(exact.get(), text.size(), paint, width);
    }
    // Exactly as wide as `fits`: it just fits, and one more glyph would not.
    float widthFor(const char* fits) { return paint.measureText(fits, std::strlen(fits)); }

    SkPaint paint;
};

struct BreakCase {
    const char* name;
    std::string text;
    const char* fits;  // the width is exactly this text's, or `width` when null
    float width;
    int lines;
};

const float kWide = 10000;

const BreakCase kCases[] = {
    // Line feeds.
    {"empty text", "", nullptr, kWide, 0},
    {"one line", "AB", nullptr, kWide, 1},
    {"only a line feed", "\n", nullptr, kWide, 1},
    {"leading line feed starts the first line", "\nAB", nullptr, kWide, 1},
    {"trailing line feed starts an empty line", "AB\n", nullptr, kWide, 2},
    {"two line feeds", "\n\n", nullptr, kWide, 2},
    {"line feed between", "A\nB", nullptr, kWide, 2},
    {"empty line between", "A\n\nB", nullptr, kWide, 3},
    {"CR LF is one break", "aa\r\naa", nullptr, kWide, 2},
    // Width.
    {"zero width", "AB", nullptr, 0, 0},
    {"negative width", "AB", nullptr, -5, 0},
    {"NaN width", "AB", nullptr, std::nanf(""), 0},
    {"zero width, only a line feed", "\n", nullptr, 0, 0},
    {"exactly fitting words", "aaa aaa", "aaa aaa", 0, 1},
    {"wraps at the space", "aaa aaa", "aaa a", 0, 2},
    {"wraps at each space", "aa aa aa aa", "aa a", 0, 4},
    {"a run of spaces is one break", "aa    aa", "aaa", 0, 2},
    {"trailing spaces do not wrap", "aaa     ", "aaa", 0, 1},
    {"spaces before a line feed do not wrap", "aaa     \naaa", "aaa", 0, 2},
    {"CR is white space", "aa\raa", "aaa", 0, 2},
    {"tab is white space", "aa\taa", "aaa", 0, 2},
    {"long word breaks between characters", "aaaaaaa", "aaa", 0, 3},
    {"long word after a short one moves to its own line", "a aaaaaaa", "aaa", 0, 4},
    {"narrower than one character: one a line", "aaa", nullptr, 1, 3},
    {"leading spaces count towards the width", "   aaa", "aaa", 0, 2},
    // Characters of more than one byte.
    {"two-byte characters wrap at the space", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9",
     "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 0, 2},
    {"Han text breaks anywhere", "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2",
     "\xE6\xBC\xA2\xE5\xAD\x97", 0, 3},
    {"Hangul words wrap at the space", "\xED\x95\x9C\xEA\xB8\x80 \xED\x95\x9C\xEA\xB8\x80",
     "\xED\x95\x9C\xEA\xB8\x80 \xED\x95\x9C", 0, 2},
    // Text without white space breaks where ICU finds an opportunity, else between
    // clusters; a cluster is never split.
    {"Thai breaks between words", "ครับครับครับ", "ครับคร", 0, 3},
    {"Japanese: no line starts with 。", "ああ。ああ。", "ああ", 0, 4},
    {"Japanese: no line ends with an opening bracket", "あ「あ」あ", "あ「", 0, 3},
    {"a conjunct is one cluster", "नमस्ते", nullptr, 1, 3},
    {"a base and its marks are one cluster",
     "e\xCC\x81"
     "e\xCC\x81"
     "e\xCC\x81",
     nullptr, 1, 3},
    {"mixed directions wrap at the space", "Hello שלום world", "Hello שלום", 0, 2},
    {"Arabic wraps at the space", "مرحبا مرحبا", "مرحبا", 0, 2},
    // Invalid UTF-8: each broken sequence is one replacement character.
    {"stray bytes are replacement characters", "\xFF\xFE\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD", 0, 2},
    {"a cut-off sequence at the end is one character", "\xEF\xBF\xBD\xE6\xBC", "\xEF\xBF\xBD", 0,
     2},
    {"a lead byte alone at the end", "aa\xF0", "aa", 0, 2},
    {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", 0, 3},
};

TEST_F(TextLineBreakerTest, CountsTheLinesOfEachCase) {
    for (const BreakCase& c : kCases) {
        float width = c.fits ? widthFor(c.fits) : c.width;
        EXPECT_EQ(c.lines, countLines(c.text, width)) << "case: " << c.name << ", width " << width;
    }
}

TEST_F(TextLineBreakerTest, AtTextSizeZeroOnlyLineFeedsBreak) {
    paint.setTextSize(0);
    EXPECT_EQ(1, countLines("aaaaaaaaaaaaaaaaaaaa aaaaaaaaaaaaaaaa", 1));
    EXPECT_EQ(3, countLines("aaaa\naaaa\naaaa", 0.5f));
    EXPECT_EQ(0, countLines("aaaa", 0));
    paint.setTextSize(std::nanf(""));
    EXPECT_EQ(1, countLines("aaaaaaaaaaaaaaaaaaaa", 1));
}

TEST_F(TextLineBreakerTest, IsJournalledWithTheTextAndWidth) {
    paint.setTextSize(80);
    journal().clear();
    EXPECT_EQ(1, SkTextLineBreaker::CountLines("\nWorld", 6, paint, 1900));
    EXPECT_THAT(journal().gfxCalls(),
                ElementsAre("SkTextLineBreaker::CountLines(\"\\nWorld\", 6, 1900) = 1"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
