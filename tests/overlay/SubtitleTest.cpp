// Subtitle layout, looked at in the subtitle layer's own buffer and in the text
// box calls the layout makes.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "PlatformTest.h"
#include "skia/SkGfxJournal.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The text box calls of the last post: setBox and draw lines only.
std::vector<std::string> boxCalls() {
    std::vector<std::string> out;
    for (const std::string& line : host::journal().gfxCalls())
        if (line.rfind("SkTextBox::setBox", 0) == 0 || line.rfind("SkTextBox::draw", 0) == 0)
            out.push_back(line);
    return out;
}

std::string setBox(uint32_t right, uint32_t bottom) {
    return "SkTextBox::setBox(10, 10, " + SkGfxJournal::number(static_cast<float>(right)) + ", " +
           SkGfxJournal::number(static_cast<float>(bottom)) + ")";
}

std::string draw(const std::string& text) {
    return "SkTextBox::draw(" + SkGfxJournal::quoted(text.data(), text.size()) + ", " +
           std::to_string(text.size()) + ")";
}

// Lines the platform counts for a piece at the subtitle's counting width.
int countLines(const std::string& piece, float textSize, float width) {
    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setTextSize(textSize);
    return SkTextLineBreaker::CountLines(piece.data(), piece.size(), paint, width);
}

class SubtitleTest : public TvoutTest {
protected:
    static constexpr int kW = 1920, kH = 1080, kSize = 80;  // a 1080 picture, step 20

    void SetUp() override {
        hdmi().setResolution(1080);
        ASSERT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
        journal().clear();
    }
    host::Image post(const char* text, int n = 20) {
        EXPECT_EQ(1, tvout.TvoutPostSubtitle(text, n)) << (text ? text : "(null)");
        host::Image content;
        EXPECT_TRUE(compositor().layerContent("TvoutSubtitle", &content));
        return content;
    }
    host::Image post(const std::string& text, int n = 20) { return post(text.c_str(), n); }
};

TEST_F(SubtitleTest, SecondSegmentSitsAtTheBottomAndTheFirstDirectlyAbove) {
    const host::Image lowerAlone = post("LOWER LINE");
    const host::Image upperAlone = post("UPPER LINE");
    journal().clear();
    const host::Image both = post("UPPER LINE\nLOWER LINE");

    ASSERT_EQ(kW, both.width);
    ASSERT_EQ(kH, both.height);
    auto bands = inkRowBands(both);
    ASSERT_EQ(2u, bands.size()) << describe(bands);
    // The last segment ends at the first box's bottom, h - 20.
    EXPECT_LE(bands[1].bottom, kH - 20);
    EXPECT_GT(bands[1].bottom, kH - 20 - kSize);
    // The first segment is the same picture, raised by exactly one text size.
    EXPECT_TRUE(rowsMatchShifted(both, lowerAlone, bands[1].top, kH - 1, 0));
    EXPECT_TRUE(rowsMatchShifted(both, upperAlone, 0, bands[1].top - 1, kSize));
    // Centred in the box 10..1900.
    InkBox lower = inkBounds(both, bands[1].top, bands[1].bottom);
    EXPECT_NEAR(10 + 1900, lower.centreX2(), 24) << describe(lower);

    EXPECT_THAT(boxCalls(), ElementsAre(setBox(1900, 1060), draw("LOWER LINE"),
                                        setBox(1900, 1060 - kSize), draw("UPPER LINE")));
    // Every pixel outside the text stays transparent: the ground is 0x00000000.
    EXPECT_EQ(0u, both.argb(0, 0));
    EXPECT_EQ(0u, both.argb(kW - 1, kH - 1));
}

// Empty segments count their lines, but move the box only with the next drawn tail.
TEST_F(SubtitleTest, EmptySegmentsAtEitherEndOrInARowChangeNothingVisible) {
    struct Case {
        const char* text;
        const char* samePictureAs;
    };
    const Case cases[] = {
        {"ONLY\n", "ONLY"}, {"\nONLY", "ONLY"}, {"UPPER\n\nLOWER", "UPPER\nLOWER"},
        {"\n", ""},         {"\n\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host::Image expected = post(c.samePictureAs);
        host::Image actual = post(c.text);
        EXPECT_TRUE(samePixels(expected, actual));
    }
}

TEST_F(SubtitleTest, EmptyPieceOpensAGapAboveTheNextTailOnly) {
    const int k = countLines("\n", kSize, 1900);
    const int one = countLines("\nTHREE", kSize, 1900);
    ASSERT_EQ(1, one);
    journal().clear();

    post("ONE\nTWO\n\nTHREE");

    const uint32_t afterThree = 1060 - 1 * kSize;
    const uint32_t afterTwo = 1060 - static_cast<uint32_t>(2 + k) * kSize;
    EXPECT_THAT(boxCalls(), ElementsAre(setBox(1900, 1060), draw("THREE"), setBox(1900, afterThree),
                                        draw("TWO"), setBox(1900, afterTwo), draw("ONE")));
}

TEST_F(SubtitleTest, SegmentThatWrapsRaisesTheNextByTwoLines) {
    const std::string wide = "THIS SEGMENT IS FAR TOO WIDE FOR ONE LINE OF THE BOX";
    ASSERT_EQ(2, countLines("\n" + wide, kSize, 1900)) << "the fixture must wrap";
    const host::Image topAlone = post("TOP");
    journal().clear();

    const host::Image both = post("TOP\n" + wide);

    EXPECT_THAT(boxCalls(), ElementsAre(setBox(1900, 1060), draw(wide),
                                        setBox(1900, 1060 - 2 * kSize), draw("TOP")));
    auto bands = inkRowBands(both);
    ASSERT_EQ(3u, bands.size()) << describe(bands);
    EXPECT_LE(bands[2].bottom, kH - 20);
    EXPECT_TRUE(rowsMatchShifted(both, topAlone, 0, bands[1].top - 1, 2 * kSize));
}

// Fourteen lines of 80 fill the box's 1060; the fifteenth segment's box bottom
// wraps past zero to near 2^32, and what is drawn there is never seen.
TEST_F(SubtitleTest, SegmentsBeyondTheTopWrapBelowTheLayerUnseen) {
    std::string visible;
    for (int i = 2; i <= 15; ++i)
        visible += (i > 2 ? "\n" : "") + std::string("LINE ") + std::to_string(i);
    const host::Image expected = post(visible);
    journal().clear();

    const host::Image actual = post("LINE 1\n" + visible);

    EXPECT_TRUE(samePixels(expected, actual));
    auto calls = boxCalls();
    ASSERT_EQ(30u, calls.size());
    EXPECT_EQ(setBox(1900, 1060 - 13 * kSize), calls[26]);
    EXPECT_EQ(setBox(1900, 1060u - 14u * kSize), calls[28]);  // 4294967236 as a float
    EXPECT_EQ(draw("LINE 1"), calls[29]);
    EXPECT_EQ("SkTextBox::setBox(10, 10, 1900, 4294967296)", calls[28]);
}

TEST_F(SubtitleTest, MissingEmptyAndBlankTextsClearTheLayer) {
    post("something to clear");
    for (const char* text : {static_cast<const char*>(nullptr), "", " "}) {
        SCOPED_TRACE(text ? text : "(null)");
        journal().clear();
        host::Image content = post(text);
        EXPECT_EQ(0, pixelsOtherThan(content, 0x00000000));
        std::vector<std::string> expected = {setBox(1900, 1060)};
        if (text && *text) expected.push_back(draw(text));  // " " is one blank line
        EXPECT_THAT(boxCalls(), ElementsAreArray(expected));
        EXPECT_THAT(journal().logLines(), IsEmpty());
    }
}

TEST_F(SubtitleTest, SwitchedOffIsRefusedAndTheLayerKept) {
    const host::Image kept = post("kept");
    Peer::subtitleStatus(tvout) = false;
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutPostSubtitle("refused", 20));

    EXPECT_THAT(journal().logLines(),
                ElementsAre("E/Tvout: mSubtitleStatus is false. TvoutPostSubtitle can't called"));
    EXPECT_THAT(journal().gfxCalls(), IsEmpty());
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    host::Image after;
    ASSERT_TRUE(compositor().layerContent("TvoutSubtitle", &after));
    EXPECT_TRUE(samePixels(kept, after));
}

TEST_F(SubtitleTest, InvalidSurfaceIsRefused) {
    host::setFault(host::FaultPoint::IsValid, host::FaultMode::Once);
    EXPECT_EQ(0, tvout.TvoutPostSubtitle("refused", 20));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Subtitle Surface is not valid"));
    EXPECT_THAT(journal().gfxCalls(), IsEmpty());
}

// Text size from the TV height and the step, seen as the box's rise after one line.
struct SizeCase {
    int code;
    int height;
    int n;
    int64_t size;  // before clamping
};

const SizeCase kSizeCases[] = {
    {1080, 1080, 20, 80},
    {720, 720, 20, 70},
    {576, 576, 20, 60},
    {480, 480, 20, 60},
    {1080, 1080, 0, 20},
    {720, 720, 0, 10},
    {576, 576, 0, 0},
    {480, 480, -5, -15},
    {1080, 1080, 1, 23},
    {1080, 1080, INT_MAX, 3LL * INT_MAX + 20},
    {720, 720, INT_MAX, 3LL * INT_MAX + 10},
    {480, 480, INT_MAX, 3LL * INT_MAX},
    {1080, 1080, INT_MIN, 3LL * INT_MIN + 20},
    {576, 576, INT_MIN, 3LL * INT_MIN},
    {720, 720, INT_MAX / 3, 3LL * (INT_MAX / 3) + 10},
};

class SubtitleSizeTest : public TvoutTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SubtitleSizeTest, BoxRisesByOneTextSizePerLine) {
    const SizeCase& c = GetParam();
    hdmi().setResolution(c.code);
    ASSERT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
    const int width = c.height == 1080 ? 1920 : c.height == 720 ? 1280 : 720;
    const int64_t clamped = c.size > INT32_MAX   ? INT32_MAX
                            : c.size < INT32_MIN ? INT32_MIN
                                                 : c.size;
    // Unsigned 32-bit, as the layout computes the box.
    const uint32_t right = static_cast<uint32_t>(width) - 20;
    const uint32_t bottom = static_cast<uint32_t>(c.height) - 20;
    const uint32_t raised = bottom - static_cast<uint32_t>(static_cast<int32_t>(clamped));
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutPostSubtitle("A\nB", c.n));

    auto calls = boxCalls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(setBox(right, bottom), calls[0]);
    EXPECT_EQ(setBox(right, raised), calls[2]);
}

INSTANTIATE_TEST_SUITE_P(Heights, SubtitleSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) {
                             std::string n = std::to_string(info.param.n);
                             if (n[0] == '-') n[0] = 'm';
                             return "tv" + std::to_string(info.param.code) + "_step_" + n;
                         });

// A 720-pixel layer: its rows are padded in the buffer, so only a frame that
// describes the pixels by the lock's stride keeps the text upright and centred.
TEST_F(SubtitleTest, TextStaysCentredOnALayerWithPaddedRows) {
    android::TvoutInterface small;
    hdmi().setResolution(576);
    ASSERT_EQ(1, small.TvoutSetSubtitleStatus(true));
    ASSERT_EQ(1, small.TvoutPostSubtitle("CENTRE", 20));
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutSubtitle", &content));
    ASSERT_EQ(720, content.width);

    auto bands = inkRowBands(content);
    ASSERT_EQ(1u, bands.size()) << describe(bands);
    EXPECT_LE(bands[0].bottom, 576 - 20);
    EXPECT_GT(bands[0].top, 576 - 20 - 60);
    InkBox ink = inkBounds(content);
    EXPECT_NEAR(10 + 700, ink.centreX2(), 24) << describe(ink);
    EXPECT_LT(ink.right - ink.left, 400) << describe(ink);
}

// On a picture size that never matched, the size is 0: the box never rises. The
// Moorvane layer gives the slot a drawable surface there.
TEST_F(SubtitleTest, UnknownHeightGivesSizeZero) {
    android::TvoutInterface fresh;
    Peer::subtitleStatus(fresh) = true;
    ASSERT_EQ(1, fresh.TvoutCreateMoorvaneSurface());
    journal().clear();

    EXPECT_EQ(1, fresh.TvoutPostSubtitle("A\nB", 20));

    EXPECT_THAT(boxCalls(), ElementsAre("SkTextBox::setBox(10, 10, 1260, 1260)", draw("B"),
                                        "SkTextBox::setBox(10, 10, 1260, 1260)", draw("A")));
}

TEST_F(SubtitleTest, OnlyTheFirst1023BytesAreLaidOut) {
    std::string big(1 << 20, 'a');
    big[2000] = '\n';  // beyond the cut: never seen
    post(big);
    EXPECT_THAT(boxCalls(), ElementsAre(setBox(1900, 1060), draw(big.substr(0, 1023))));

    // A newline inside the cut still splits.
    big[500] = '\n';
    journal().clear();
    post(big);
    auto calls = boxCalls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(draw(big.substr(501, 522)), calls[1]);
    EXPECT_EQ(draw(big.substr(0, 500)), calls[3]);
}

// The 1023-byte limit inside a character lays the text out without its first bytes;
// a text of exactly 1023 bytes is not cut at all, whatever it ends with.
TEST_F(SubtitleTest, ACharacterCutByTheLimitIsNotLaidOut) {
    struct Case {
        std::string text;
        size_t laidOut;
    } const cases[] = {
        {std::string(1021, 'y') + "\xe6\x97\xa5\xe6\x9c\xac", 1021},  // 日本, 日 cut
        {std::string(1022, 'y') + "\xe6\x97\xa5", 1022},
        {std::string(1020, 'y') + "\xe6\x97\xa5\xe6\x9c\xac", 1023},  // 日 whole
        {std::string(1020, 'y') + "\xf0\x9f\x98\x80", 1020},          // 😀 cut
        {std::string(1022, 'y') + "\xc3\xa9", 1022},                  // é cut
        {std::string(1022, 'y') + "\xc3", 1023},                      // not cut: 1023 bytes
        {std::string(1022, 'y') + "\xff\xfe", 1023},                  // no UTF-8: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laidOut);
        journal().clear();
        post(c.text);
        EXPECT_THAT(boxCalls(), ElementsAre(setBox(1900, 1060), draw(c.text.substr(0, c.laidOut))));
    }
}

TEST_F(SubtitleTest, InvalidUtf8IsLaidOutWithoutHarm) {
    // Bytes that are no UTF-8, a sequence cut by the 1023-byte limit, and newlines
    // inside would-be sequences.
    std::string cut(1022, 'b');
    cut += "\xc3\xa9";
    for (const std::string& text : {std::string("\xff\xfe\xfd"), std::string("\xc3\n\xa9"),
                                    std::string("\xe2\x82\n\n\xf0"), cut}) {
        EXPECT_EQ(1, tvout.TvoutPostSubtitle(text.c_str(), 20));
    }
}

// A subtitle whose first word is one character beyond U+FFFF (two UTF-16 units) draws
// it, as wide as it measures, on the line the box was placed for.
TEST_F(SubtitleTest, FirstWordsBeyondUFFFFAreDrawn) {
    SkPaint paint;
    paint.setTextSize(kSize);
    for (const std::string text :
         {"\U0001F600", "\U0001F600 ", "\U00020000", "\U0001D400", "\U0001F600 ok"}) {
        SCOPED_TRACE(text);
        const host::Image content = post(text);
        const InkBox drawn = boundsOtherThan(content, 0);
        ASSERT_FALSE(drawn.empty());
        std::string ink = text;
        while (ink.back() == ' ') ink.pop_back();
        EXPECT_NEAR(paint.measureText(ink.data(), ink.size()), drawn.right - drawn.left + 1,
                    kSize / 4)
            << describe(drawn);
        EXPECT_GT(drawn.top, 1060 - 2 * kSize);  // one line, at the bottom
    }
}

// One emoji subtitle against its picture in tests/overlay/expected: the rows of its
// line, through a PNG file both ways. TVOUT_UPDATE_EXPECTED=1 rewrites the picture
// instead (then look at it before keeping it). Scaling the strike is done in floating
// point, so a channel may differ by rounding between processors; no more.
TEST_F(SubtitleTest, EmojiSubtitleLooksAsItsExpectedPicture) {
    const host::Image content = post(
        "Hi \U0001F600 \U0001F44D\U0001F3FD \U0001F1EF\U0001F1F5 "
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 1\uFE0F\u20E3");
    const int kTop = 940;
    host::Image rows(kW, kH - kTop);
    std::copy(content.rgba.begin() + static_cast<std::ptrdiff_t>(kTop) * kW * 4, content.rgba.end(),
              rows.rgba.begin());
    ASSERT_TRUE(boundsOtherThan(content, 0, 0, kTop - 1).empty()) << "all of it in the rows";
    const std::string drawnPath = outputPath("emoji-subtitle-rows.png");
    const std::string expectedPath = TVOUT_SOURCE_DIR "/tests/overlay/expected/emoji-subtitle.png";
    ASSERT_TRUE(host::writePng(drawnPath, rows));
    const char* update = std::getenv("TVOUT_UPDATE_EXPECTED");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(host::writePng(expectedPath, rows));
        GTEST_SKIP() << "rewrote " << expectedPath;
    }
    host::Image drawn, expected;
    ASSERT_TRUE(host::readPng(drawnPath, &drawn));
    ASSERT_TRUE(host::readPng(expectedPath, &expected));
    ASSERT_EQ(expected.width, drawn.width);
    ASSERT_EQ(expected.height, drawn.height);
    int different = 0, first = -1;
    for (size_t i = 0; i < drawn.rgba.size(); ++i) {
        if (std::abs(drawn.rgba[i] - expected.rgba[i]) <= 2) continue;
        if (different++ == 0) first = static_cast<int>(i / 4);
    }
    EXPECT_EQ(0, different) << "first at (" << first % kW << ", " << kTop + first / kW
                            << "); the picture drawn is " << drawnPath;
}

// The picture worth keeping: a two-line subtitle on a 1080 picture, written as the
// layer's PNG and checked after reading it back.
TEST_F(SubtitleTest, TwoLineSubtitleAt1920x1080IsWrittenAsPng) {
    const host::Image content = post("The first line of the subtitle\nAnd the second line");
    const std::string path = outputPath("subtitle-layer-1920x1080.png");

    ASSERT_TRUE(compositor().writeLayerPng("TvoutSubtitle", path));

    host::Image png;
    ASSERT_TRUE(host::readPng(path, &png));
    ASSERT_EQ(1920, png.width);
    ASSERT_EQ(1080, png.height);
    auto bands = inkRowBands(png);
    ASSERT_EQ(2u, bands.size()) << describe(bands);
    EXPECT_LE(bands[1].bottom, 1060);
    EXPECT_GT(bands[1].bottom, 1060 - 80);
    EXPECT_LT(bands[0].bottom, bands[1].top);
    EXPECT_GT(bands[0].top, 1060 - 2 * 80 - 40);  // within the second text size above
    // Fully covered pixels keep their colour through the file: opaque white.
    int white = 0;
    for (int y = bands[1].top; y <= bands[1].bottom; ++y)
        for (int x = 0; x < png.width; ++x) white += png.argb(x, y) == 0xFFFFFFFF ? 1 : 0;
    EXPECT_GT(white, 100);
    EXPECT_EQ(0u, png.argb(5, 5));
    EXPECT_EQ(inkPixels(content), inkPixels(png));
}

}  // namespace
}  // namespace test
}  // namespace tvout
