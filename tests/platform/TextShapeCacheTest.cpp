// Kept words and runs give exactly the shaper's glyphs for the whole run: the text
// shaped anew with nothing kept, glyph by glyph, cluster by cluster.

#include <string>
#include <vector>

#include "PlatformTest.h"
#include "host/Text.h"

namespace tvout {
namespace test {
namespace {

struct Case {
    const char* what;
    const char* text;
};

const Case kCases[] = {
    {"Arabic words and spaces", "مرحبا بالعالم على الشاشة"},
    {"lam-alef and hamza ligatures", "لا إله الأرض لأن"},
    {"letters that join only before them split words into parts", "الدار وردة زرع ذرة"},
    {"marks on letters", "مُحَمَّدٌ رَسُولٌ كَتَبَ"},
    // The face ligates a space with the mark after it (an isolated haraka): the run is
    // shaped whole, never a word at a time.
    {"a mark after a space", "كلمة ً بعد ٌ"},
    {"Latin inside Arabic", "مرحبا Hello World بالعالم"},
    {"numbers inside Arabic", "مرحبا 42 بالعالم ١٢٣ 1080"},
    // The same first run twice, joined to what follows it through the left-to-right
    // mark (transparent to joining) in one text, and not across the space in the other.
    {"a run joined to its context", "بب\u200Eبب"},
    {"the same run not joined to its context", "بب\u200E بب"},
    {"Japanese", "今日はいい天気ですね。"},
    {"Thai", "สวัสดีครับ ที่นี่"},
    {"Latin kerned inside words and next to spaces", "AVA Ta To. WAVE 42 y'all"},
};

class TextShapeCacheTest : public PlatformTest {
protected:
    static void expectSame(const std::vector<host::ShapedRun>& expected,
                           const std::vector<host::ShapedRun>& actual) {
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            SCOPED_TRACE(::testing::Message() << "run " << r << " \"" << expected[r].text << "\"");
            EXPECT_EQ(expected[r].text, actual[r].text);
            EXPECT_EQ(expected[r].fontFile, actual[r].fontFile);
            EXPECT_EQ(expected[r].rightToLeft, actual[r].rightToLeft);
            EXPECT_EQ(expected[r].glyphs, actual[r].glyphs);
            EXPECT_EQ(expected[r].clusters, actual[r].clusters);
            EXPECT_EQ(expected[r].advances, actual[r].advances);
            EXPECT_EQ(expected[r].xOffsets, actual[r].xOffsets);
            EXPECT_EQ(expected[r].yOffsets, actual[r].yOffsets);
        }
    }

    ~TextShapeCacheTest() override { host::setFontFile(""); }

    // Each text of the table shaped as it is shaped anew, every run whole and nothing
    // kept: first while the words and runs are kept, then when they are found kept (the
    // texts differ one from the next, so no layout is simply reused).
    static void expectKeptAsShapedAnew() {
        std::vector<std::string> texts;
        for (const Case& c : kCases) texts.push_back(c.text);
        const std::vector<std::vector<host::ShapedRun>> expected = shapedAnew(texts);
        for (int pass = 0; pass < 2; ++pass) {
            const uint64_t shaped = host::textShaped();
            for (size_t i = 0; i < texts.size(); ++i) {
                SCOPED_TRACE(::testing::Message()
                             << kCases[i].what << (pass ? ", kept" : ", first"));
                ASSERT_FALSE(expected[i].empty());
                expectSame(expected[i], host::shapedRuns(texts[i]));
            }
            if (pass == 0)
                EXPECT_GT(host::textShaped(), shaped);
            else
                EXPECT_EQ(shaped, host::textShaped()) << "something was shaped again";
        }
    }

    // Each text shaped anew, every run whole, nothing kept.
    static std::vector<std::vector<host::ShapedRun>> shapedAnew(
        const std::vector<std::string>& texts) {
        host::keepShapedText(false);
        std::vector<std::vector<host::ShapedRun>> out;
        for (const std::string& text : texts) out.push_back(host::shapedRuns(text));
        host::keepShapedText(true);
        return out;
    }
};

TEST_F(TextShapeCacheTest, KeptGlyphsAreTheShapersForTheWholeRun) {
    ASSERT_TRUE(host::fontAvailable());
    expectKeptAsShapedAnew();
}

// A face that involves its space glyph in nothing it does to Arabic, whose Arabic
// words are kept one by one: a word at the edge of its run joins, or does not, as the
// characters past the run say.
TEST_F(TextShapeCacheTest, KeptWordsAreTheShapersForTheWholeRun) {
    host::setFontFile("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf");
    ASSERT_TRUE(host::fontAvailable());
    expectKeptAsShapedAnew();
}

// Far more runs than are kept: the runs' store starts over again and again, and what
// it gives after that is still the shaper's.
TEST_F(TextShapeCacheTest, RunsStayRightAcrossTheStoreStartingOver) {
    const char* const kWords[] = {"مرحبا", "بالعالم", "الفيلم", "على", "الشاشة", "النص", "في"};
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = i; n > 0 || text.empty(); n /= 7) text += std::string(kWords[n % 7]) + " ";
        texts.push_back(text + "سطر");
    }
    const std::vector<std::string> probes = {texts[0], texts[1499], texts[2999]};
    const std::vector<std::vector<host::ShapedRun>> expected = shapedAnew(probes);
    for (const std::string& text : texts) host::shapedRuns(text);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < probes.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "probe " << i << (pass ? ", kept" : ""));
            expectSame(expected[i], host::shapedRuns(probes[i]));
        }
}

}  // namespace
}  // namespace test
}  // namespace tvout
