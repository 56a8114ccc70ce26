// The overlay slot: the three kinds of layer it holds, their sizes and places,
// the release operations, the status setters, and what each failure leaves.

#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using host::FaultMode;
using host::FaultPoint;
using host::LayerInfo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One value serves the subtitle, suspend and Moorvane layers alike. They share a slot, so a new
// overlay takes the old one's place instead of stacking on it.
const int kOverlayLayer = 0x800000;

class OverlayTest : public TvoutTest {
protected:
    // A missing layer is recorded as a failure but does not stop the test: the caller gets a
    // default LayerInfo, so the checks after it may fail as well. Use alive() where absence is an
    // expected answer.
    LayerInfo layer(const char* name) {
        LayerInfo info;
        EXPECT_TRUE(compositor().findLayer(name, &info)) << name << " is not on the TV";
        return info;
    }
    bool alive(const char* name) {
        LayerInfo info;
        return compositor().findLayer(name, &info);
    }
    // Counts the layers of the whole compositor, not those of one TvoutInterface, so 0 means that
    // no object has left anything on the TV.
    int liveLayers() { return static_cast<int>(compositor().layers().size()); }
    // Finds the first creation since the journal was last cleared. The fallback text makes a
    // failed comparison say what was missing.
    std::string firstCreate() {
        for (const std::string& call : journal().sfCalls())
            if (call.rfind("createSurface(", 0) == 0) return call;
        return "no createSurface";
    }
};

// Sizes and places from the TV picture, for each picture size.
struct GeometryCase {
    int code;
    // The subtitle layer keeps the full picture size and only its top moves, to 65 percent of the
    // height with the fraction dropped: 0.65 * 1080 = 702.
    int subtitleW, subtitleH, subtitleY;
    // The band is 80 percent of the width, starting at 10 percent, and the middle third of the
    // height: for 1920 by 1080 that is 1536 by 360 at 192, 360.
    int suspendW, suspendH, suspendX, suspendY;
};

const GeometryCase kGeometry[] = {
    {1080, 1920, 1080, 702, 1536, 360, 192, 360},
    {720, 1280, 720, 468, 1024, 240, 128, 240},
    {576, 720, 576, 374, 576, 192, 72, 192},  // 0.65 * 576 = 374.4
    {480, 720, 480, 312, 576, 160, 72, 160},
};

class OverlayGeometryTest : public OverlayTest,
                            public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(OverlayGeometryTest, SubtitleSurfaceIsThePictureAtSixtyFivePercent) {
    const GeometryCase& c = GetParam();
    hdmi().setResolution(c.code);
    // The flag is set directly because TvoutSetSubtitleStatus(true) would make the surface itself.
    // With the flag off, the clearing post inside GetSubtitleSurface would be refused and the post
    // count below would be 0.
    Peer::subtitleStatus(tvout) = true;

    EXPECT_EQ(1, tvout.GetSubtitleSurface());

    EXPECT_EQ(c.subtitleW, Peer::surfaceWidth(tvout));
    EXPECT_EQ(c.subtitleH, Peer::surfaceHeight(tvout));
    LayerInfo info = layer("TvoutSubtitle");
    EXPECT_EQ(0, info.display);
    EXPECT_EQ(c.subtitleW, info.width);
    EXPECT_EQ(c.subtitleH, info.height);
    EXPECT_EQ(0, info.x);
    EXPECT_EQ(c.subtitleY, info.y);
    EXPECT_EQ(kOverlayLayer, info.layer);
    EXPECT_TRUE(info.shown);
    // Each kind of overlay has its own usage value, so this one must not be shared with the
    // suspend or Moorvane checks.
    EXPECT_EQ(0x20000100u, info.usage);
    // Cleared through the " " post: a transparent buffer on the TV.
    EXPECT_EQ(1, info.posts);
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutSubtitle", &content));
    EXPECT_EQ(0, pixelsOtherThan(content, 0x00000000));
    // The serial comes from the layer now on the TV, so a match also proves that the first layer
    // created is the one still alive, not a later replacement.
    EXPECT_EQ("createSurface(\"TvoutSubtitle\", 0, " + std::to_string(c.subtitleW) + ", " +
                  std::to_string(c.subtitleH) + ", 1, 0) = #" + std::to_string(info.serial),
              firstCreate());
}

TEST_P(OverlayGeometryTest, SuspendSurfaceIsACentredBandAndStaysUndrawn) {
    const GeometryCase& c = GetParam();
    hdmi().setResolution(c.code);

    EXPECT_EQ(1, tvout.GetSuspendSurface());

    EXPECT_EQ(c.suspendW, Peer::surfaceWidth(tvout));
    EXPECT_EQ(c.suspendH, Peer::surfaceHeight(tvout));
    LayerInfo info = layer("TvoutSuspend");
    EXPECT_EQ(c.suspendW, info.width);
    EXPECT_EQ(c.suspendH, info.height);
    EXPECT_EQ(c.suspendX, info.x);
    EXPECT_EQ(c.suspendY, info.y);
    EXPECT_EQ(kOverlayLayer, info.layer);
    EXPECT_TRUE(info.shown);
    EXPECT_EQ(0xC0000100u, info.usage);
    // Unlike the subtitle, the suspend surface gets no clearing post. It has no content until
    // something is posted to it.
    EXPECT_EQ(0, info.posts);
    EXPECT_FALSE(info.hasContent);
}

// The code becomes the test name, as in tv1080, so each row of the table needs a different code:
// the test framework rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Pictures, OverlayGeometryTest, ::testing::ValuesIn(kGeometry),
                         [](const auto& info) { return "tv" + std::to_string(info.param.code); });

// A code that matches no picture size leaves the size at 0 by 0: the composer
// makes the layer but gives it no buffer, so the first post cannot lock.
TEST_F(OverlayTest, NeverMatchedResolutionMakesZeroByZeroSurfaces) {
    // The value 1 is a query that succeeds but matches nothing, so surfaces are still made. The
    // value 0, used in later tests, makes the query itself fail and no surface is made.
    hdmi().setResolution(1);
    Peer::subtitleStatus(tvout) = true;

    EXPECT_EQ(1, tvout.GetSubtitleSurface());
    LayerInfo info = layer("TvoutSubtitle");
    EXPECT_EQ(0, info.width);
    EXPECT_EQ(0, info.height);
    EXPECT_EQ(0, info.x);
    EXPECT_EQ(0, info.y);
    EXPECT_EQ(0, info.posts);
    // The post reports success although it has no buffer to draw in; only a refused post returns
    // 0.
    EXPECT_EQ(1, tvout.TvoutPostSubtitle("text", 20));

    EXPECT_EQ(1, tvout.GetSuspendSurface());
    info = layer("TvoutSuspend");
    EXPECT_EQ(0, info.width);
    EXPECT_EQ(0, info.height);
    EXPECT_EQ(0, info.x);
    EXPECT_EQ(0, info.y);
    EXPECT_FALSE(alive("TvoutSubtitle"));
}

// A failed lock: nothing described, erased, drawn or posted, one log line, and the
// caller still reports success.
TEST_F(OverlayTest, FailedLockDrawsAndPostsNothing) {
    hdmi().setResolution(720);
    Peer::subtitleStatus(tvout) = true;
    ASSERT_EQ(1, tvout.GetSubtitleSurface());
    // Drops the creation and its clearing post from the journal, so that what follows belongs to
    // the failed post alone.
    journal().clear();
    host::setFault(FaultPoint::Lock, FaultMode::Once);

    EXPECT_EQ(1, tvout.TvoutPostSubtitle("hidden", 20));

    EXPECT_THAT(journal().gfxCalls(), IsEmpty());
    for (const std::string& call : journal().sfCalls())
        EXPECT_EQ(std::string::npos, call.find("post")) << call;
    ASSERT_EQ(1u, journal().logLines().size());
    EXPECT_EQ(0u, journal().logLines()[0].find("E/Tvout: Overlay surface lock failed"));
    // The single post is the clearing one made by GetSubtitleSurface; the text added none.
    EXPECT_EQ(1, layer("TvoutSubtitle").posts);
}

TEST_F(OverlayTest, FailedResolutionQueryLeavesEverythingUntouched) {
    hdmi().setResolution(720);
    // Moorvane fills the slot without asking for the resolution, so there is an overlay to lose
    // while the real width is still 0.
    ASSERT_EQ(1, tvout.TvoutCreateMoorvaneSurface());
    auto control = Peer::surfaceControl(tvout);
    auto surface = Peer::surface(tvout);
    hdmi().setResolution(0);
    journal().clear();

    EXPECT_EQ(0, tvout.GetSubtitleSurface());
    EXPECT_EQ(0, tvout.GetSuspendSurface());

    EXPECT_THAT(journal().logLines(), IsEmpty());
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    // Still Moorvane's 1280 by 1280: a new size is recorded only once the query has succeeded.
    EXPECT_EQ(1280, Peer::surfaceWidth(tvout));
    EXPECT_EQ(1280, Peer::surfaceHeight(tvout));
    EXPECT_TRUE(Peer::surfaceControl(tvout) == control);
    EXPECT_TRUE(Peer::surface(tvout) == surface);
    EXPECT_EQ(0, Peer::realWidth(tvout));  // never matched
    EXPECT_TRUE(alive("TvoutCreateMoorvane"));
}

TEST_F(OverlayTest, MoorvaneIsAnOpaqueBlackSquareWithoutAResolutionQuery) {
    // A picture of 720 by 480 is set so that a size taken from it would show up against the fixed
    // 1280 by 1280.
    hdmi().setResolution(480);

    EXPECT_EQ(1, tvout.TvoutCreateMoorvaneSurface());

    EXPECT_THAT(journal().hdmiCalls(), IsEmpty());
    LayerInfo info = layer("TvoutCreateMoorvane");
    EXPECT_EQ(1280, info.width);
    EXPECT_EQ(1280, info.height);
    EXPECT_EQ(0, info.x);
    EXPECT_EQ(0, info.y);
    EXPECT_EQ(kOverlayLayer, info.layer);
    EXPECT_EQ(0x40100u, info.usage);
    EXPECT_EQ(1, info.posts);
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutCreateMoorvane", &content));
    EXPECT_EQ(1280, content.width);
    EXPECT_EQ(0, pixelsOtherThan(content, 0xFF000000));
    EXPECT_EQ(1280, Peer::surfaceWidth(tvout));
}

TEST_F(OverlayTest, WithoutAComposerClientEveryOperationRefuses) {
    // The fault must be set before the object is constructed. It fires once, yet all six calls
    // below refuse, so the client is obtained at construction and not asked for again by each
    // call.
    host::setFault(FaultPoint::ComposerClient, FaultMode::Once);
    android::TvoutInterface lonely;
    hdmi().setResolution(1080);
    journal().clear();

    EXPECT_EQ(0, lonely.GetSubtitleSurface());
    EXPECT_EQ(0, lonely.GetSuspendSurface());
    EXPECT_EQ(0, lonely.TvoutCreateMoorvaneSurface());
    EXPECT_EQ(0, lonely.ClearSubtitleSurface());
    EXPECT_EQ(0, lonely.ClearSuspendSurface());
    EXPECT_EQ(0, lonely.TvoutDestroyMoorvaneSurface());

    EXPECT_THAT(
        journal().logMessages(),
        ElementsAre("GetSubtitleSurface object is null", "GetSuspendSurface object is null",
                    "TvoutCreateMoorvaneSurface object is null",
                    "ClearSubtitleSurface object is null", "ClearSuspendSurface object is null",
                    "TvoutDestroyMoorvaneSurface object is null"));
    // The client is checked before the resolution is queried, so a refusal costs no HDMI call and
    // leaves the recorded size at 0.
    EXPECT_THAT(journal().hdmiCalls(), IsEmpty());
    EXPECT_EQ(0, Peer::surfaceWidth(lonely));
    // The setters still answer as they always do.
    EXPECT_EQ(1, lonely.TvoutSetSuspendStatus(true));
    EXPECT_EQ(0, liveLayers());
}

// The composer gives no control: the previous control is dropped (its layer gone),
// the previous surface and window stay, the new size is recorded.
TEST_F(OverlayTest, NoControlDropsThePreviousControlOnly) {
    hdmi().setResolution(720);
    ASSERT_EQ(1, tvout.TvoutCreateMoorvaneSurface());
    auto surface = Peer::surface(tvout);
    auto window = Peer::window(tvout);
    journal().clear();
    // Set after the Moorvane layer exists, so the single failure falls on the suspend layer's
    // creation.
    host::setFault(FaultPoint::CreateSurface, FaultMode::Once);

    EXPECT_EQ(0, tvout.GetSuspendSurface());

    EXPECT_THAT(journal().logMessages(),
                ElementsAre("TvoutGetResolution = 720, mRealWidth = 1280, mRealHeight = 720",
                            "GetSuspendSurface object is null"));
    // 1024 by 240 is the suspend band for 720, recorded before the layer is asked for and not
    // undone when that fails.
    EXPECT_EQ(1024, Peer::surfaceWidth(tvout));
    EXPECT_EQ(240, Peer::surfaceHeight(tvout));
    EXPECT_TRUE(Peer::surfaceControl(tvout) == nullptr);
    EXPECT_TRUE(Peer::surface(tvout) == surface);
    EXPECT_TRUE(Peer::window(tvout) == window);
    // The old layer goes although its surface is still held, here and in the object: a layer lives
    // as long as its control, not its surface.
    EXPECT_FALSE(alive("TvoutCreateMoorvane"));
    EXPECT_EQ(0, liveLayers());
}

// The control gives no surface: the new layer is already placed and shown, the
// surface slot is empty, the window is still the previous overlay's.
TEST_F(OverlayTest, NoSurfaceLeavesThePlacedControlAndThePreviousWindow) {
    hdmi().setResolution(1080);
    ASSERT_EQ(1, tvout.TvoutCreateMoorvaneSurface());
    auto window = Peer::window(tvout);
    journal().clear();
    host::setFault(FaultPoint::GetSurface, FaultMode::Once);
    // With the flag on, the missing clearing post can only come from the missing surface, not from
    // a refused subtitle.
    Peer::subtitleStatus(tvout) = true;

    EXPECT_EQ(0, tvout.GetSubtitleSurface());

    EXPECT_EQ("GetSubtitleSurface object is null", journal().logMessages().back());
    LayerInfo info = layer("TvoutSubtitle");
    EXPECT_TRUE(info.shown);
    EXPECT_EQ(kOverlayLayer, info.layer);
    EXPECT_EQ(702, info.y);
    EXPECT_FALSE(info.hasContent);  // no " " post came
    EXPECT_TRUE(Peer::surfaceControl(tvout) != nullptr);
    EXPECT_TRUE(Peer::surface(tvout) == nullptr);
    EXPECT_TRUE(Peer::window(tvout) == window);
    EXPECT_FALSE(alive("TvoutCreateMoorvane"));
    // A post now finds no surface.
    journal().clear();
    // The window left from the previous overlay does not let the post through, because the surface
    // is checked first. This refusal returns 0, unlike a failed lock, which returns 1.
    EXPECT_EQ(0, tvout.TvoutPostSubtitle("x", 20));
    EXPECT_THAT(journal().logMessages(), ElementsAre("Subtitle Surface is not valid"));
}

TEST_F(OverlayTest, ReplacingAnOverlayMakesTheNewLayerBeforeDroppingTheOld) {
    hdmi().setResolution(1080);
    ASSERT_EQ(1, tvout.GetSuspendSurface());
    // Both layers have the same name, so only the serial tells the old one from its replacement.
    const int first = layer("TvoutSuspend").serial;
    journal().clear();

    ASSERT_EQ(1, tvout.GetSuspendSurface());

    const int second = layer("TvoutSuspend").serial;
    EXPECT_NE(first, second);
    auto sf = journal().sfCalls();
    ASSERT_GE(sf.size(), 2u);
    EXPECT_EQ("createSurface(\"TvoutSuspend\", 0, 1536, 360, 1, 0) = #" + std::to_string(second),
              sf[0]);
    // The removal comes straight after the creation, before any other composer call, so the slot's
    // control is replaced before the new layer is placed.
    EXPECT_EQ("#" + std::to_string(first) + " removed", sf[1]);
    EXPECT_EQ(1, liveLayers());
}

TEST_F(OverlayTest, ReleaseEmptiesWhateverTheSlotHoldsAndKeepsTheWindow) {
    hdmi().setResolution(1080);
    ASSERT_EQ(1, tvout.TvoutCreateMoorvaneSurface());
    auto window = Peer::window(tvout);

    // The release is deliberately the wrong kind for a Moorvane layer: the three release calls
    // empty the slot without asking what is in it.
    EXPECT_EQ(1, tvout.ClearSubtitleSurface());

    EXPECT_FALSE(alive("TvoutCreateMoorvane"));
    EXPECT_TRUE(Peer::surfaceControl(tvout) == nullptr);
    EXPECT_TRUE(Peer::surface(tvout) == nullptr);
    EXPECT_TRUE(Peer::window(tvout) == window);
    // A release does not reset the recorded size, so a size other than 0 does not mean that a
    // layer exists.
    EXPECT_EQ(1280, Peer::surfaceWidth(tvout));

    // Any release on an empty slot.
    EXPECT_EQ(1, tvout.ClearSuspendSurface());
    EXPECT_EQ(1, tvout.TvoutDestroyMoorvaneSurface());
    EXPECT_EQ(1, tvout.ClearSubtitleSurface());
    EXPECT_THAT(journal().logLines(), IsEmpty());
}

TEST_F(OverlayTest, SubtitleSurfaceMadeWhileSwitchedOffIsNeverDrawn) {
    hdmi().setResolution(1080);

    EXPECT_EQ(1, tvout.GetSubtitleSurface());

    // The refusal comes from the clearing post inside GetSubtitleSurface, which ignores its result
    // and still returns 1. Only the last message is compared because the resolution query logs one
    // before it.
    EXPECT_EQ("mSubtitleStatus is false. TvoutPostSubtitle can't called",
              journal().logMessages().back());
    EXPECT_FALSE(layer("TvoutSubtitle").hasContent);
}

class StatusSetterTest : public OverlayTest {
protected:
    void SetUp() override { hdmi().setResolution(1080); }
};

TEST_F(StatusSetterTest, SubtitleSwitchesItsLayerOnAndOff) {
    EXPECT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
    EXPECT_EQ(1, tvout.TvoutGetSubtitleStatus());
    // Content proves that the clearing post was accepted, so the setter stores the flag before it
    // makes the surface.
    EXPECT_TRUE(layer("TvoutSubtitle").hasContent);

    EXPECT_EQ(1, tvout.TvoutSetSubtitleStatus(false));
    EXPECT_EQ(0, tvout.TvoutGetSubtitleStatus());
    EXPECT_EQ(0, liveLayers());
}

TEST_F(StatusSetterTest, SubtitleIsRefusedWhileSuspendHoldsTheSlotButTheFlagIsStored) {
    ASSERT_EQ(1, tvout.TvoutSetSuspendStatus(true));
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutSetSubtitleStatus(true));

    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Suspend mode is already working"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    // The stored flag is what lets the post below through, even though the setter returned 0.
    EXPECT_EQ(1, tvout.TvoutGetSubtitleStatus());
    EXPECT_TRUE(alive("TvoutSuspend"));

    // Shared slot: the subtitle lands in the suspend layer, on transparent.
    EXPECT_EQ(1, tvout.TvoutPostSubtitle("In suspend", 20));
    host::Image content;
    ASSERT_TRUE(compositor().layerContent("TvoutSuspend", &content));
    // 1536 is the suspend band's width, where a subtitle layer would be 1920: the post draws in
    // whatever surface the slot holds.
    EXPECT_EQ(1536, content.width);
    EXPECT_EQ(0x00000000u, content.argb(0, 0));
    EXPECT_GT(inkPixels(content), 0);

    // Switching off is refused too, since releasing the shared slot here would take the suspend
    // layer off the TV.
    EXPECT_EQ(0, tvout.TvoutSetSubtitleStatus(false));
    EXPECT_EQ(0, tvout.TvoutGetSubtitleStatus());
    EXPECT_TRUE(alive("TvoutSuspend"));
}

TEST_F(StatusSetterTest, SuspendReplacesTheSubtitleAndOffEmptiesTheSlot) {
    ASSERT_EQ(1, tvout.TvoutSetSubtitleStatus(true));

    EXPECT_EQ(1, tvout.TvoutSetSuspendStatus(true));
    EXPECT_TRUE(alive("TvoutSuspend"));
    EXPECT_FALSE(alive("TvoutSubtitle"));
    EXPECT_EQ(1, tvout.TvoutGetSubtitleStatus());

    EXPECT_EQ(1, tvout.TvoutSetSuspendStatus(false));
    EXPECT_EQ(0, liveLayers());
    EXPECT_EQ(1, tvout.TvoutGetSubtitleStatus());  // the subtitle does not come back
    journal().clear();
    // The flag is still on, so this post passes the status check and fails on the empty slot. The
    // message tells the two refusals apart.
    EXPECT_EQ(0, tvout.TvoutPostSubtitle("late", 20));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: Subtitle Surface is not valid"));
}

TEST_F(StatusSetterTest, SettersReportNoFailureOfTheLayerBeneath) {
    hdmi().setResolution(0);
    EXPECT_EQ(1, tvout.TvoutSetSuspendStatus(true));
    EXPECT_EQ(1, tvout.TvoutSetSuspendStatus(false));
    EXPECT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
    // The calls above stop at the failed query and never reach the composer, so this fault is
    // still waiting when the resolution becomes valid and the next setter tries to create its
    // layer.
    host::setFault(FaultPoint::CreateSurface, FaultMode::Once);
    hdmi().setResolution(720);
    EXPECT_EQ(1, tvout.TvoutSetSubtitleStatus(true));
    EXPECT_EQ(0, liveLayers());
}

TEST_F(StatusSetterTest, DestroyingTheObjectTakesItsLayerOff) {
    {
        // The inner scope ends this object's life before the last checks. The fixture's own tvout
        // makes no overlay here, so the counts concern this one alone.
        android::TvoutInterface other;
        ASSERT_EQ(1, other.TvoutSetSuspendStatus(true));
        EXPECT_EQ(1, liveLayers());
    }
    EXPECT_EQ(0, liveLayers());
    EXPECT_EQ(0, host::liveObjects("Surface"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
