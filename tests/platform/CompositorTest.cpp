// The host compositor: the TV picture's size, the video frame under the layers,
// layer order, source-over, clipping, and the pictures it hands out.

#include <cstring>

#include "LayerTest.h"
#include "Pixels.h"

namespace tvout {
namespace test {
namespace {

using android::NO_ERROR;

// The tests share one pattern: build a scene with the layer helpers, let the compositor make a
// picture, then compare boxes of it with colours worked out by hand, written 0xAARRGGBB. Many
// boxes end on the last pixel of a region and a single pixel is read just past it, so an error of
// one pixel in a position or size fails a test.
class CompositorTest : public LayerTest {};

TEST_F(CompositorTest, PictureSizeFollowsTheDigitsOfTheResolutionCode) {
    struct Case {
        int code, width, height;
    };
    // In the mixed codes the larger picture wins: 1080720 gives 1920x1080, 720480 gives 1280x720
    // and 576480 gives 720x576. The minus sign of -720 does not hinder the match.
    const Case kCases[] = {
        {1080, 1920, 1080},  {720, 1280, 720},      {576, 720, 576},
        {480, 720, 480},     {1080720, 1920, 1080},  // both groups: the first in the table wins
        {720480, 1280, 720}, {576480, 720, 576},    {-720, 1280, 720},
        {0, 1920, 1080},     {1, 1920, 1080},  // no group: the default
    };
    for (const Case& c : kCases) {
        hdmi().setResolution(c.code);
        EXPECT_EQ(c.width, compositor().tvWidth()) << "code " << c.code;
        EXPECT_EQ(c.height, compositor().tvHeight()) << "code " << c.code;
        // The size is checked twice because the reported size and the size of the composed image
        // must agree. Both must follow a new code at once, with no reset between the rounds.
        host::Image picture = compositor().compose();
        EXPECT_EQ(c.width, picture.width) << "code " << c.code;
        EXPECT_EQ(c.height, picture.height) << "code " << c.code;
    }
}

TEST_F(CompositorTest, UnderTheLayersIsBlackOrTheVideoFrameScaledToThePicture) {
    // Code 480 makes a 720x480 picture, so each pixel of the 2x2 frame below becomes a box of
    // 360x240. The boxes are checked up to their edges, so scaling must not mix neighbouring
    // pixels.
    hdmi().setResolution(480);
    EXPECT_TRUE(BoxIs(compositor().compose(), 0, 0, 720, 480, 0xFF000000));

    // Four quadrants, one of them half transparent: the TV shows it over black.
    host::Image frame(2, 2, 0xFFFF0000);
    frame.setArgb(1, 0, 0xFF00FF00);
    frame.setArgb(0, 1, 0xFF0000FF);
    // The frame's alpha is straight, not premultiplied: white at 128 of 255 over black gives 128
    // in each channel, hence the 0xFF808080 expected below.
    frame.setArgb(1, 1, 0x80FFFFFF);
    compositor().setVideoFrame(frame);
    host::Image picture = compositor().compose();
    EXPECT_TRUE(BoxIs(picture, 0, 0, 360, 240, 0xFFFF0000));
    EXPECT_TRUE(BoxIs(picture, 360, 0, 360, 240, 0xFF00FF00));
    EXPECT_TRUE(BoxIs(picture, 0, 240, 360, 240, 0xFF0000FF));
    EXPECT_TRUE(BoxIs(picture, 360, 240, 360, 240, 0xFF808080));

    // A frame that already has the picture's size must come through pixel for pixel. The odd white
    // pixel in the last corner exposes a shift or a lost row or column.
    host::Image same(720, 480, 0xFF123456);
    same.setArgb(719, 479, 0xFFFFFFFF);
    compositor().setVideoFrame(same);
    EXPECT_TRUE(SameImage(compositor().compose(), same)) << "a frame of the picture's size";

    compositor().clearVideoFrame();
    EXPECT_TRUE(PixelIs(compositor().compose(), 719, 479, 0xFF000000));
    compositor().setVideoFrame(same);
    // The frame was set again just before, so black at (0, 0) can only come from the reset having
    // dropped it.
    host::resetHost();
    EXPECT_TRUE(PixelIs(compositor().compose(), 0, 0, 0xFF000000)) << "after a host reset";
}

TEST_F(CompositorTest, LayersStackByNumberThenCreationOrder) {
    // Overlapping squares: red and blue share number 2, blue made later; green is
    // on 1 and made between them.
    Shown red = showPainted("Red", 2, 0, 0, 100, 100, 0xFFFF0000);
    // Red covers 0 to 99 on both axes, green 50 to 149 and blue 80 to 179. The boxes below follow
    // from these ranges.
    Shown green = showPainted("Green", 1, 50, 50, 100, 100, 0xFF00FF00);
    Shown blue = showPainted("Blue", 2, 80, 80, 100, 100, 0xFF0000FF);

    host::Image picture = compositor().compose();
    EXPECT_TRUE(BoxIs(picture, 0, 0, 80, 50, 0xFFFF0000)) << "red alone";
    // Only 30 by 30 of the red and green overlap is checked, because blue starts at 80 and covers
    // the rest of it.
    EXPECT_TRUE(BoxIs(picture, 50, 50, 30, 30, 0xFFFF0000)) << "red over green";
    EXPECT_TRUE(BoxIs(picture, 80, 80, 20, 20, 0xFF0000FF)) << "blue over red, same number";
    EXPECT_TRUE(BoxIs(picture, 100, 50, 50, 30, 0xFF00FF00)) << "green alone";
    // Green ends at 149, so this box holds blue over green and, beyond that, blue on its own. The
    // next check, at 180, is the first pixel past blue.
    EXPECT_TRUE(BoxIs(picture, 100, 100, 80, 80, 0xFF0000FF)) << "blue over green";
    EXPECT_TRUE(PixelIs(picture, 180, 180, 0xFF000000));

    // A new number must reorder the layers at the next compose without another post. Green then
    // shows whole, and (160, 160), beyond its edge, stays blue.
    green.control->setLayer(3);
    picture = compositor().compose();
    EXPECT_TRUE(BoxIs(picture, 50, 50, 100, 100, 0xFF00FF00)) << "green raised to the top";
    EXPECT_TRUE(PixelIs(picture, 160, 160, 0xFF0000FF));
}

TEST_F(CompositorTest, SourceOverBlendsPremultipliedPixels) {
    struct Case {
        const char* name;
        uint32_t under, over, expected;  // stored premultiplied bytes as 0xAARRGGBB
    };
    // Each channel is over + under * (255 - alpha) / 255. Half white over red has alpha 128, which
    // leaves 127 of the red: 128 + 127 = 255, while green and blue are 128 + 0 = 0x80. For the
    // quarter blue, alpha 64 leaves 191, or 0xBF, of the green.
    const Case kCases[] = {
        {"opaque replaces", 0xFFFF0000, 0xFF00FF00, 0xFF00FF00},
        {"transparent leaves", 0xFFFF0000, 0x00000000, 0xFFFF0000},
        {"half white over red", 0xFFFF0000, 0x80808080, 0xFFFF8080},
        {"quarter blue over green", 0xFF00FF00, 0x40000040, 0xFF00BF40},
        {"half black over white", 0xFFFFFFFF, 0x80000000, 0xFF7F7F7F},
    };
    for (const Case& c : kCases) {
        // Both layers must be gone when the round ends. Otherwise the opaque green of the first
        // case, on number 2, would still cover the red that the second case expects to see through
        // its transparent layer.
        Shown under = showPainted("Under", 1, 0, 0, 8, 8, c.under);
        Shown over = showPainted("Over", 2, 0, 0, 8, 8, c.over);
        EXPECT_TRUE(BoxIs(compositor().compose(), 0, 0, 8, 8, c.expected)) << "case " << c.name;
    }
}

TEST_F(CompositorTest, HiddenAndUnpostedLayersShowNothing) {
    Shown hidden = showPainted("Hidden", 1, 0, 0, 10, 10, 0xFFFFFFFF);
    hidden.control->hide();
    // This layer is shown but nothing is ever posted to it, so it has no pixels to draw, whereas
    // the hidden one above has pixels but may not show them.
    Control empty = create("Empty", 10, 10);
    empty->show();
    empty->setPosition(20, 0);
    Shown later = showPainted("Later", 1, 40, 0, 10, 10, 0xFFFFFFFF);

    host::Image picture = compositor().compose();
    // One box spans the hidden layer at 0, the empty one at 20 and the gaps between them. The
    // white layer at 40 then proves that composing goes on past the two that are skipped.
    EXPECT_TRUE(BoxIs(picture, 0, 0, 40, 10, 0xFF000000));
    EXPECT_TRUE(BoxIs(picture, 40, 0, 10, 10, 0xFFFFFFFF));
    // Showing the layer again needs no new post: the buffer painted before hide() is still the
    // layer's content.
    hidden.control->show();
    EXPECT_TRUE(BoxIs(compositor().compose(), 0, 0, 10, 10, 0xFFFFFFFF)) << "shown again";
}

TEST_F(CompositorTest, LayersAreClippedToThePicture) {
    hdmi().setResolution(720);
    Shown topLeft = showPainted("TopLeft", 1, -50, -40, 100, 100, 0xFFFF0000);
    Shown bottomRight = showPainted("BottomRight", 1, 1250, 700, 100, 100, 0xFF00FF00);
    Shown outside = showPainted("Outside", 1, 5000, -5000, 100, 100, 0xFFFFFFFF);
    // This x is one above the smallest int, so it puts the clipping arithmetic at the edge of its
    // range. This layer and the one before it are white, a colour none of the checks on this
    // picture expects.
    Shown farLeft = showPainted("FarLeft", 1, -2147483647, 0, 100, 100, 0xFFFFFFFF);

    host::Image picture = compositor().compose();
    // Of the 100x100 layer at (-50, -40), 50 columns and 60 rows remain inside the picture.
    EXPECT_TRUE(BoxIs(picture, 0, 0, 50, 60, 0xFFFF0000));
    EXPECT_TRUE(PixelIs(picture, 50, 0, 0xFF000000));
    EXPECT_TRUE(PixelIs(picture, 0, 60, 0xFF000000));
    // The picture is 1280x720, so a layer at (1250, 700) keeps 1280 - 1250 = 30 columns and 720 -
    // 700 = 20 rows.
    EXPECT_TRUE(BoxIs(picture, 1250, 700, 30, 20, 0xFF00FF00));
    EXPECT_TRUE(PixelIs(picture, 1249, 719, 0xFF000000));

    // A layer larger than the picture covers all of it.
    Shown big = showPainted("Big", 3, 0, 0, 1280, 1280, 0xFF0000FF);
    // The layer is 560 rows taller than the picture, and its number 3 puts it over the layers that
    // are still shown.
    EXPECT_TRUE(BoxIs(compositor().compose(), 0, 0, 1280, 720, 0xFF0000FF));
}

TEST_F(CompositorTest, BufferPostedBeforeASetSizeIsDrawnAtItsOwnSize) {
    Shown s = showPainted("Resized", 1, 10, 10, 100, 100, 0xFFFFFFFF);
    // From here the layer has two sizes: 200x50 as set, and 100x100 in the buffer already posted.
    // Composing must go by the buffer until the next post.
    s.control->setSize(200, 50);

    host::Image picture = compositor().compose();
    EXPECT_TRUE(BoxIs(picture, 10, 10, 100, 100, 0xFFFFFFFF));
    EXPECT_TRUE(PixelIs(picture, 110, 10, 0xFF000000)) << "not stretched to the new width";
    host::LayerInfo layer;
    ASSERT_TRUE(compositor().findLayer("Resized", &layer));
    // The layer's description reports the size that was set, even while the picture still shows
    // the older buffer.
    EXPECT_EQ(200, layer.width);

    ASSERT_TRUE(paint(s.surface, 0xFFFF0000));
    picture = compositor().compose();
    EXPECT_TRUE(BoxIs(picture, 10, 10, 200, 50, 0xFFFF0000)) << "the next post has the new size";
    // Row 60 lies just below the new 50 rows but inside the old 100, so black here also proves
    // that the old buffer is no longer drawn.
    EXPECT_TRUE(PixelIs(picture, 10, 60, 0xFF000000));
}

TEST_F(CompositorTest, LayerContentIsThePostedBufferWithoutItsStridePadding) {
    Control control = create("TvoutSubtitle", 33, 2);  // stride 64
    control->getSurface();
    Info info{};
    ASSERT_EQ(NO_ERROR, control->getSurface()->lock(&info));
    ASSERT_EQ(64u, info.s);
    fill(info, 0xFFFFFFFF);  // padding too: it must not show
    auto* px = static_cast<uint8_t*>(info.bits);
    std::memset(px, 0, 4);                            // (0, 0) transparent
    // The bytes lie in memory as red, green, blue, alpha, so 40 20 10 80 is read back as
    // 0x80402010. The colour is not divided by the alpha on the way out.
    std::memcpy(px + 32 * 4, "\x40\x20\x10\x80", 4);  // (32, 0) half-transparent
    // Row 1 begins 64 pixels on, not 33. A copy that ignored the padding would take white from
    // column 33 of row 0 for this pixel.
    std::memcpy(px + 64 * 4, "\x01\x02\x03\xFF", 4);  // (0, 1) first pixel of row 1
    ASSERT_EQ(NO_ERROR, control->getSurface()->unlockAndPost());

    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutSubtitle", &content));
    EXPECT_EQ(33, content.width);
    EXPECT_EQ(2, content.height);
    EXPECT_TRUE(PixelIs(content, 0, 0, 0x00000000));
    EXPECT_TRUE(BoxIs(content, 1, 0, 31, 1, 0xFFFFFFFF));
    EXPECT_TRUE(PixelIs(content, 32, 0, 0x80402010));
    EXPECT_TRUE(PixelIs(content, 0, 1, 0xFF010203));
    EXPECT_TRUE(BoxIs(content, 1, 1, 32, 1, 0xFFFFFFFF));

    // The newest live layer of a name is the one meant; unknown names have none.
    Shown newer = showPainted("TvoutSubtitle", 0, 0, 0, 3, 3, 0xFF00FF00);
    // The older layer of this name is still alive, so the lookup has to choose. The same image is
    // passed again and must now hold the 3x3 content.
    ASSERT_TRUE(compositor().layerContent("TvoutSubtitle", &content));
    EXPECT_TRUE(BoxIs(content, 0, 0, 3, 3, 0xFF00FF00));
    EXPECT_FALSE(compositor().layerContent("TvoutSuspend", &content));
    Control unposted = create("Unposted", 3, 3);
    // The layer exists but has no posted buffer, which counts as failure just as an unknown name
    // does, both for the content and for writing the file.
    EXPECT_FALSE(compositor().layerContent("Unposted", &content));
    EXPECT_FALSE(compositor().writeLayerPng("Unposted", outputPath("unposted.png")));
}

TEST_F(CompositorTest, WrittenPicturesReadBackAsTheyWereComposed) {
    hdmi().setResolution(576);
    Shown under = showPainted("Under", 1, 100, 100, 300, 200, 0xFF2040C0);
    // This layer lies partly over the first one and partly over plain black, so the written
    // picture holds opaque, blended and empty areas.
    Shown over = showPainted("TvoutSuspend", 2, 200, 150, 300, 100, 0x80808080);

    const std::string picturePath = outputPath("compositor-picture.png");
    ASSERT_TRUE(compositor().writePng(picturePath));
    host::Image read;
    ASSERT_TRUE(host::readPng(picturePath, &read));
    // Composing again for the comparison is valid because nothing in the scene has changed since
    // the file was written.
    EXPECT_TRUE(SameImage(read, compositor().compose()));

    const std::string layerPath = outputPath("compositor-layer.png");
    ASSERT_TRUE(compositor().writeLayerPng("TvoutSuspend", layerPath));
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutSuspend", &content));
    ASSERT_TRUE(host::readPng(layerPath, &read));
    EXPECT_TRUE(SameImage(read, content)) << "half-transparent pixels survive the file";
}

// A subtitle layer's text lies below the TV picture: the whole picture shows
// it where it lands, the TV picture in its place, the outside where no layer is.
TEST_F(CompositorTest, TheWholePictureGrowsUntilEveryLayerFits) {
    hdmi().setResolution(480);
    Shown below = showPainted("Below", 1, 100, 400, 50, 200, 0xFFFF0000);
    Shown left = showPainted("Left", 1, -30, 10, 40, 20, 0x80808080);

    // The layer at y 400 is 200 tall and ends at 600, 120 rows below the picture. The other starts
    // 30 columns left of it. The whole is therefore 720 + 30 by 480 + 120, with the TV picture
    // moved to x 30.
    host::WholePicture whole = compositor().composeWhole(0xFF0000FF);
    EXPECT_FALSE(whole.clipped);
    EXPECT_EQ(30, whole.tv.left);
    EXPECT_EQ(0, whole.tv.top);
    EXPECT_EQ(720, whole.tv.width);
    EXPECT_EQ(480, whole.tv.height);
    ASSERT_EQ(750, whole.image.width);
    ASSERT_EQ(600, whole.image.height);
    EXPECT_TRUE(BoxIs(whole.image, 130, 400, 50, 200, 0xFFFF0000)) << "the layer, all of it";
    // The left layer straddles the TV picture's edge: 30 of its columns blend with the blue
    // outside, giving 128 + 127 = 255 in blue, and the last 10 with the black video.
    EXPECT_TRUE(BoxIs(whole.image, 0, 10, 30, 20, 0xFF8080FF)) << "half white over the outside";
    EXPECT_TRUE(BoxIs(whole.image, 30, 10, 10, 20, 0xFF808080)) << "half white over the video";
    EXPECT_TRUE(BoxIs(whole.image, 0, 480, 130, 120, 0xFF0000FF)) << "the outside";
    EXPECT_TRUE(BoxIs(whole.image, 30, 40, 720, 360, 0xFF000000)) << "the video";

    // Every layer inside: the TV picture itself. Far out: cut at the bound.
    below.control->hide();
    left.control->hide();
    EXPECT_TRUE(SameImage(compositor().compose(), compositor().composeWhole().image));
    // Hidden layers ask for no room, so only this one counts. It would need 100000 + 10 - 480 =
    // 99530 more rows, which is beyond the bound.
    Shown far = showPainted("Far", 1, 0, 100000, 10, 10, 0xFFFFFFFF);
    whole = compositor().composeWhole();
    EXPECT_TRUE(whole.clipped);
    EXPECT_EQ(480 + host::kMaxWholeGrowth, whole.image.height);
    // The last row lies above the far layer, so it shows only the default outside colour.
    EXPECT_TRUE(PixelIs(whole.image, 0, whole.image.height - 1, host::kWholeOutside));

    const std::string path = outputPath("compositor-whole.png");
    ASSERT_TRUE(compositor().writeWholePng(path));
    host::Image read;
    ASSERT_TRUE(host::readPng(path, &read));
    EXPECT_TRUE(SameImage(read, whole.image));
}

TEST_F(CompositorTest, ALayerOnAGroundIsItsBufferOverThatColour) {
    struct Case {
        const char* name;
        uint32_t stored, ground, expected;  // stored: premultiplied bytes as 0xAARRGGBB
    };
    // The blend is the same source-over as on the TV, with the ground in the place of what lies
    // under the layer. Half black over white leaves 255 - 128 = 127, or 0x7F. The last case has a
    // ground of alpha 0 and must still give an opaque file.
    const Case kCases[] = {
        {"transparent shows the ground", 0x00000000, 0xFF808080, 0xFF808080},
        {"opaque white stays", 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF},
        {"half white on black", 0x80808080, 0xFF000000, 0xFF808080},
        {"half black on white", 0x80000000, 0xFFFFFFFF, 0xFF7F7F7F},
        {"the ground's alpha is taken as opaque", 0x00000000, 0x00123456, 0xFF123456},
    };
    for (const Case& c : kCases) {
        Shown layer = showPainted("TvoutSubtitle", 1, 0, 0, 4, 3, c.stored);
        const std::string path = outputPath("compositor-on-ground.png");
        // With a ground colour the file holds the layer alone flattened onto it, so what is read
        // back is opaque in each case, unlike a layer written without one.
        ASSERT_TRUE(compositor().writeLayerPng("TvoutSubtitle", path, c.ground)) << c.name;
        host::Image read;
        ASSERT_TRUE(host::readPng(path, &read));
        EXPECT_EQ(4, read.width);
        EXPECT_TRUE(BoxIs(read, 0, 0, 4, 3, c.expected)) << "case " << c.name;
    }
    EXPECT_FALSE(compositor().writeLayerPng("None", outputPath("none.png"), 0xFF000000));
}

}  // namespace
}  // namespace test
}  // namespace tvout
