// The suspend message: opaque black with white, centred text, and the default
// message read from its file whenever the host gives none.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "PlatformTest.h"
#include "skia/SkGfxJournal.h"
#include "skia/SkPaint.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kMessagePath[] = "/data/log/TvoutString.txt";

// Where the box goes and what it draws; its mode and alignment, the same for every
// post, are asserted with the frame's other calls.
std::vector<std::string> boxCalls() {
    std::vector<std::string> out;
    for (const std::string& line : host::journal().gfxCalls())
        if (line.rfind("SkTextBox::", 0) == 0 && line.rfind("SkTextBox::placed", 0) != 0 &&
            line.rfind("SkTextBox::setMode", 0) != 0 &&
            line.rfind("SkTextBox::setSpacingAlign", 0) != 0)
            out.push_back(line);
    return out;
}

std::string draw(const std::string& text) {
    return "SkTextBox::draw(" + SkGfxJournal::quoted(text.data(), text.size()) + ", " +
           std::to_string(text.size()) + ")";
}

// Height of the block the text box placed for the last draw, from its journal line.
double placedBlockHeight() {
    for (const std::string& line : host::journal().gfxCalls()) {
        if (line.rfind("SkTextBox::placed", 0) != 0) continue;
        size_t at = line.find("block ");
        double top = 0, bottom = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "block %lf, %lf", &top, &bottom) == 2)
            return bottom - top;
    }
    return -1;
}

// One line of text at `size`: ascent plus descent.
double oneLineHeight(float size) {
    SkPaint paint;
    paint.setTextSize(size);
    SkPaint::FontMetrics m;
    paint.getFontMetrics(&m);
    return static_cast<double>(m.fDescent) - m.fAscent;
}

bool everyPixelOpaque(const host::Image& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.argb(x, y) >> 24) != 0xFF) return false;
    return true;
}

class SuspendTest : public TvoutTest {
protected:
    void SetUp() override { showSuspend(720); }
    void showSuspend(int code) {
        hdmi().setResolution(code);
        ASSERT_EQ(1, tvout.TvoutSetSuspendStatus(true));
        journal().clear();
    }
    host::Image post(const char* text) {
        EXPECT_EQ(1, tvout.TvoutPostSuspend(text));
        host::Image content;
        EXPECT_TRUE(compositor().layerContent("TvoutSuspend", &content));
        return content;
    }
};

TEST_F(SuspendTest, MessageIsWhiteOnOpaqueBlackCentredBothWays) {
    const host::Image content = post("Suspended, going to sleep");

    ASSERT_EQ(1024, content.width);
    ASSERT_EQ(240, content.height);
    EXPECT_TRUE(everyPixelOpaque(content));
    EXPECT_EQ(0xFF000000u, content.argb(0, 0));
    EXPECT_EQ(0xFF000000u, content.argb(1023, 239));
    InkBox ink = inkBounds(content);
    ASSERT_FALSE(ink.empty());
    // Centred on the box (0, 0, 1023, 239): by advance horizontally, by the line's
    // ascent and descent vertically, so the ink may sit a little off.
    EXPECT_NEAR(1023, ink.centreX2(), 16) << describe(ink);
    EXPECT_NEAR(239, ink.centreY2(), 24) << describe(ink);
    EXPECT_EQ(1u, inkRowBands(content).size());
    bool white = false;
    for (int y = ink.top; y <= ink.bottom && !white; ++y)
        for (int x = ink.left; x <= ink.right && !white; ++x)
            white = content.argb(x, y) == 0xFFFFFFFF;
    EXPECT_TRUE(white);

    EXPECT_THAT(boxCalls(),
                ElementsAre("SkTextBox::setBox(0, 0, 1023, 239)", "SkTextBox::setSpacing(1, 5)",
                            draw("Suspended, going to sleep")));
    EXPECT_THAT(journal().logLines(), IsEmpty());
}

TEST_F(SuspendTest, LongMessageWrapsIntoCentredLines) {
    const host::Image content =
        post("A message long enough that it cannot fit on one line of the layer");
    auto bands = inkRowBands(content);
    ASSERT_EQ(2u, bands.size()) << describe(bands);
    // The block is centred: as much room above the first line as below the last.
    EXPECT_NEAR(bands[0].top, 239 - bands[1].bottom, 16) << describe(bands);
}

// A message whose first word is one character beyond U+FFFF draws it, as wide as it
// measures, on the one line the box was placed for.
TEST_F(SuspendTest, FirstWordsBeyondUFFFFAreDrawn) {
    SkPaint paint;
    paint.setTextSize(40);
    for (const std::string text : {"\U0001F600", "\U0001F600 ", "\U00020000", "\U0001D400"}) {
        SCOPED_TRACE(text);
        const host::Image content = post(text.c_str());
        const InkBox drawn = boundsOtherThan(content, 0xFF000000u);
        ASSERT_FALSE(drawn.empty());
        std::string ink = text;
        while (ink.back() == ' ') ink.pop_back();
        EXPECT_NEAR(paint.measureText(ink.data(), ink.size()), drawn.right - drawn.left + 1, 10)
            << describe(drawn);
        EXPECT_NEAR(239, drawn.centreY2(), 40) << describe(drawn);
    }
}

struct SizeCase {
    int code;
    int width, height;  // of the suspend layer
    float size;
};

const SizeCase kSizes[] = {
    {1080, 1536, 360, 60}, {720, 1024, 240, 40}, {576, 576, 192, 25}, {480, 576, 160, 25}};

class SuspendSizeTest : public SuspendTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    void SetUp() override {}
};

TEST_P(SuspendSizeTest, BoxIsTheLayerLessOneAndTheSizeFollowsTheHeight) {
    const SizeCase& c = GetParam();
    showSuspend(c.code);

    host::Image content = post("Sized");

    EXPECT_EQ(c.width, content.width);
    EXPECT_EQ(c.height, content.height);
    EXPECT_EQ("SkTextBox::setBox(0, 0, " + std::to_string(c.width - 1) + ", " +
                  std::to_string(c.height - 1) + ")",
              boxCalls().at(0));
    EXPECT_NEAR(oneLineHeight(c.size), placedBlockHeight(), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Heights, SuspendSizeTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return "tv" + std::to_string(info.param.code); });

TEST_F(SuspendTest, UnknownHeightDrawsNothingVisible) {
    // A Moorvane layer in the slot on an object that never matched a picture size.
    android::TvoutInterface fresh;
    Peer::suspendStatus(fresh) = true;
    ASSERT_EQ(1, fresh.TvoutCreateMoorvaneSurface());
    journal().clear();

    EXPECT_EQ(1, fresh.TvoutPostSuspend("Invisible"));

    EXPECT_EQ("SkTextBox::setBox(0, 0, 1279, 1279)", boxCalls().at(0));
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutCreateMoorvane", &content));
    EXPECT_EQ(0, pixelsOtherThan(content, 0xFF000000));
}

TEST_F(SuspendTest, NullAndEmptyMessagesDrawTheDefaultMessage) {
    writeDeviceFile(kMessagePath, "Hello\n");
    const host::Image direct = post("Hello");

    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(text ? "empty" : "null");
        journal().clear();
        host::Image content = post(text);
        EXPECT_TRUE(samePixels(direct, content));
        EXPECT_THAT(journal().logLines(),
                    ElementsAre("E/Tvout: strSuspend is NULL or length is 0"));
        EXPECT_EQ(draw("Hello"), boxCalls().back());
    }
}

TEST_F(SuspendTest, DefaultMessageIsReadAnewOnEveryCall) {
    ASSERT_EQ(1, tvout.TvoutSetDefaultString("First"));
    post(nullptr);
    EXPECT_EQ(draw("First"), boxCalls().back());

    ASSERT_EQ(1, tvout.TvoutSetDefaultString("Second"));
    journal().clear();
    post(nullptr);
    EXPECT_EQ(draw("Second"), boxCalls().back());
    EXPECT_EQ(0, host::openDescriptors());
}

TEST_F(SuspendTest, MissingDefaultMessageLeavesOpaqueBlack) {
    post("something before");
    journal().clear();

    host::Image content = post(nullptr);

    EXPECT_EQ(0, pixelsOtherThan(content, 0xFF000000));
    EXPECT_THAT(journal().logLines(),
                ElementsAre("E/Tvout: strSuspend is NULL or length is 0",
                            "E/Tvout: Can't open /data/log/TvoutString.txt file. fd : -1"));
}

TEST_F(SuspendTest, EmptyOrLineFeedOnlyDefaultMessageLeavesOpaqueBlack) {
    for (const char* bytes : {"", "\n\n"}) {
        SCOPED_TRACE(bytes);
        writeDeviceFile(kMessagePath, bytes);
        journal().clear();
        host::Image content = post("");
        EXPECT_EQ(0, pixelsOtherThan(content, 0xFF000000));
        EXPECT_THAT(journal().logLines(),
                    ElementsAre("E/Tvout: strSuspend is NULL or length is 0"));
        EXPECT_EQ(draw(""), boxCalls().back());
    }
}

TEST_F(SuspendTest, DefaultMessageContributesAtMost255Bytes) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>('a' + i % 26);
    writeDeviceFile(kMessagePath, bytes);

    post(nullptr);

    EXPECT_EQ(draw(bytes.substr(0, 255)), boxCalls().back());
}

// Where the 255-byte limit falls inside a character, its first bytes are not drawn;
// a character that ends at the limit, and bytes that are no UTF-8, are. Line feeds
// left at the end by the cut go, as the file's own trailing ones do.
TEST_F(SuspendTest, DefaultMessageCutInsideACharacterDropsItsFirstBytes) {
    struct Case {
        std::string file;
        size_t drawn;
    } const cases[] = {
        {std::string(254, 'y') + "\xe6\x97\xa5", 254},      // 日, one byte read
        {std::string(253, 'y') + "\xe6\x97\xa5", 253},      // two bytes read
        {std::string(252, 'y') + "\xe6\x97\xa5 ok", 255},   // whole at the limit
        {std::string(252, 'y') + "\xf0\x9f\x98\x80", 252},  // 😀, three of four
        {std::string(254, 'y') + "\xc3\xa9", 254},          // é, one of two
        {std::string(254, 'y') + "\xff\xfe", 255},          // no UTF-8: kept
        {std::string(252, 'y') + "\x80\x80\x80\x80", 255},  // no lead: kept
        // The line feeds before the cut character are trailing ones then.
        {std::string(252, 'y') + "\n\n\xc3\xa9", 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        writeDeviceFile(kMessagePath, c.file);
        journal().clear();
        post(nullptr);
        EXPECT_EQ(draw(c.file.substr(0, c.drawn)), boxCalls().back());
    }
}

TEST_F(SuspendTest, HostMessageIsDrawnWholeWhateverItHolds) {
    std::string big(1 << 20, 'm');
    EXPECT_EQ(1, tvout.TvoutPostSuspend(big.c_str()));
    EXPECT_EQ(draw(big), boxCalls().back());

    for (const char* text :
         {"\xff\xfe\xfd", "\xc3", "caf\xc3\xa9 \xe2\x82", "\xf0\x9f\x98\x80 ok"}) {
        EXPECT_EQ(1, tvout.TvoutPostSuspend(text));
    }
}

TEST_F(SuspendTest, SwitchedOffIsRefusedWithoutLookingAtTheMessage) {
    const host::Image before = post("Kept");
    Peer::suspendStatus(tvout) = false;
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutPostSuspend(nullptr));

    EXPECT_THAT(journal().logLines(),
                ElementsAre("E/Tvout: mSuspendStatus is false. TvoutPostSuspend can't called"));
    EXPECT_THAT(journal().sysCalls(), IsEmpty());
    EXPECT_THAT(journal().gfxCalls(), IsEmpty());
    host::Image after;
    ASSERT_TRUE(compositor().layerContent("TvoutSuspend", &after));
    EXPECT_TRUE(samePixels(before, after));
}

TEST_F(SuspendTest, EmptiedSlotIsRefusedAsNotValid) {
    ASSERT_EQ(1, tvout.ClearSuspendSurface());
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutPostSuspend("Nowhere"));

    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Subtitle Surface is not valid"));
}

TEST_F(SuspendTest, OtherKindInTheSlotIsPaintedOverWhole) {
    ASSERT_EQ(1, tvout.TvoutCreateMoorvaneSurface());
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutPostSuspend("Over Moorvane"));

    EXPECT_EQ("SkTextBox::setBox(0, 0, 1279, 1279)", boxCalls().at(0));
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutCreateMoorvane", &content));
    EXPECT_TRUE(everyPixelOpaque(content));
    InkBox ink = inkBounds(content);
    EXPECT_NEAR(1279, ink.centreX2(), 16) << describe(ink);
    EXPECT_NEAR(1279, ink.centreY2(), 24) << describe(ink);
}

// A failed lock: the message is not even chosen, so the default is not read.
TEST_F(SuspendTest, FailedLockReadsAndDrawsNothing) {
    host::setFault(host::FaultPoint::Lock, host::FaultMode::Once);

    EXPECT_EQ(1, tvout.TvoutPostSuspend(nullptr));

    ASSERT_EQ(1u, journal().logLines().size());
    EXPECT_EQ(0u, journal().logLines()[0].find("E/Tvout: Overlay surface lock failed"));
    EXPECT_THAT(journal().gfxCalls(), IsEmpty());
    host::LayerInfo info;
    ASSERT_TRUE(compositor().findLayer("TvoutSuspend", &info));
    EXPECT_EQ(0, info.posts);
}

// The picture worth keeping: the composed 1280 by 720 TV picture with the
// suspend message, over a video frame that shows where the layer ends.
TEST_F(SuspendTest, ComposedPictureAt1280x720IsWrittenAsPng) {
    const uint32_t kVideo = 0xFF2040A0;
    compositor().setVideoFrame(host::Image(1280, 720, kVideo));
    post("The TV-out is suspended");
    const std::string path = outputPath("suspend-tv-1280x720.png");

    ASSERT_TRUE(compositor().writePng(path));

    host::Image png;
    ASSERT_TRUE(host::readPng(path, &png));
    ASSERT_EQ(1280, png.width);
    ASSERT_EQ(720, png.height);
    // The layer: 1024 by 240 at (128, 240), opaque black around the text.
    EXPECT_EQ(kVideo, png.argb(127, 241));
    EXPECT_EQ(0xFF000000u, png.argb(128, 241));
    EXPECT_EQ(0xFF000000u, png.argb(1151, 479));
    EXPECT_EQ(kVideo, png.argb(1152, 479));
    EXPECT_EQ(kVideo, png.argb(640, 239));
    EXPECT_EQ(kVideo, png.argb(640, 480));
    EXPECT_EQ(kVideo, png.argb(0, 0));
    // The text in the middle of the layer, as the composer placed it.
    InkBox ink = inkBounds(png, 240, 479);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 128);
    EXPECT_LE(ink.right, 1151);
    EXPECT_NEAR(2 * 128 + 1023, ink.centreX2(), 16) << describe(ink);
    EXPECT_NEAR(2 * 240 + 239, ink.centreY2(), 24) << describe(ink);
    EXPECT_EQ(0xFFFFFFFFu, [&] {
        for (int y = ink.top; y <= ink.bottom; ++y)
            for (int x = ink.left; x <= ink.right; ++x)
                if (png.argb(x, y) == 0xFFFFFFFF) return 0xFFFFFFFFu;
        return 0u;
    }());
}

}  // namespace
}  // namespace test
}  // namespace tvout
