// The video-hide layer's states: what each of the four operations does from each
// state, what the TV then shows, the orientation quadrants, and the failures.

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ParamName.h"
#include "VideoHideFixture.h"

namespace tvout {
namespace test {
namespace {

using host::FaultMode;
using host::FaultPoint;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const uint32_t kCentre = 0xFF40C020;  // the one colour of the plain cast image

// Centred on the 1280 by 720 layer, this image covers columns 608 to 671 and rows 344 to 375, so
// the TV pixel (640, 360) lies inside it.
host::Image plainCastImage() { return host::Image(64, 32, kCentre); }

// ---- TvoutSetWFDStatus ------------------------------------------------------

struct WfdCase {
    // The status, videoHide and orientation values are planted in the object and `active` is the
    // argument of the call; logs, after and replaced are what must follow from them.
    bool status;
    bool videoHide;
    bool active;
    int32_t orientation;
    std::vector<std::string> logs;
    HideState after;
    bool replaced;  // the layer from the earlier session gave way to a new one
};

void PrintTo(const WfdCase& c, std::ostream* out) {
    *out << "mStatus=" << c.status << " mVideoHide=" << c.videoHide << " active=" << c.active
         << " orientation=" << c.orientation;
}

// clang-format off
const WfdCase kWfdCases[] = {
    {true, true, true, 0, {"TvoutSetVideoHide call true"}, HideState::Full, true},
    {true, true, true, 270, {"TvoutSetVideoHide call true", "nHideEnable false"},
     HideState::Shrunk, true},
    // Both inner calls are refused: the session has just ended.
    {true, true, false, 0, {"TvoutSetVideoHide call true"}, HideState::Full, false},
    {false, false, true, 0, {"TvoutSetVideoHide call false"}, HideState::None, false},
    {false, false, false, 0, {"TvoutSetVideoHide call false"}, HideState::Full, false},
    {true, false, true, 0, {}, HideState::Full, false},
    {true, false, false, 0, {}, HideState::Full, false},
    {false, true, true, 0, {}, HideState::Full, false},
    {false, true, false, 0, {}, HideState::Full, false},
};
// clang-format on

class WfdStatusTest : public VideoHideTest, public ::testing::WithParamInterface<WfdCase> {};

TEST_P(WfdStatusTest, GeneralStatusAndHideRequestDecideWhatHappensToTheLayer) {
    // The call acts on the layer when mStatus and mVideoHide agree: both set asks for the layer to
    // be made and painted, both clear asks for its removal. When they differ, only the session
    // flag changes and nothing is logged.
    const WfdCase& c = GetParam();
    putCastImage(plainCastImage());
    // This comes before the flags are planted, because putting the full layer up needs the session
    // and hiding both switched on.
    showFullHideLayer();  // the layer an earlier session left up
    const int earlier = hideLayerSerial();
    tvout.TvoutSetStatus(c.status);
    // Written straight into the object, since TvoutSetVideoHide would make or remove a layer on
    // the way. The session flag below starts as the opposite of the argument, so the later check
    // proves that it was stored.
    Peer::videoHide(tvout) = c.videoHide;
    Peer::wfdStatus(tvout) = !c.active;
    Peer::orientation(tvout) = c.orientation;
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetWFDStatus(c.active));

    EXPECT_EQ(c.active, Peer::wfdStatus(tvout));
    EXPECT_EQ(c.logs, logMessages());
    // Priority 6 is Android's error level; even the lines that merely trace a call are logged at
    // it.
    for (const host::Entry& e : journal().entries(host::Channel::Log)) {
        EXPECT_EQ(6, e.priority) << e.message;
        EXPECT_EQ("Tvout", e.tag);
    }
    EXPECT_EQ(c.after, hideState());
    EXPECT_LE(hideLayerCount(), 1);
    // With no layer left there is no serial to compare. Otherwise a new serial means that a new
    // layer was made, while a repaint of the earlier one keeps its serial.
    if (c.after != HideState::None) {
        EXPECT_EQ(c.replaced, hideLayerSerial() != earlier);
    }
    expectPicture(c.after, kCentre);
}

INSTANTIATE_TEST_SUITE_P(Table, WfdStatusTest, ::testing::ValuesIn(kWfdCases), ParamName());

using VideoHideStateTest = VideoHideTest;

TEST_F(VideoHideStateTest, SessionThatEndsWhileHidingLeavesTheLayerUntilHidingIsSwitchedOff) {
    // With mStatus set, the end of the session still reaches the inner hide calls and logs its
    // line; both are then refused, as the session flag is already clear.
    tvout.TvoutSetStatus(true);
    putCastImage(plainCastImage());
    showFullHideLayer();

    EXPECT_EQ(1, tvout.TvoutSetWFDStatus(false));
    EXPECT_THAT(logMessages(), ElementsAre("TvoutSetVideoHide call true"));
    EXPECT_EQ(HideState::Full, hideState());
    expectPicture(HideState::Full, kCentre);

    // Without a session, switching hiding off is refused and the layer stays.
    EXPECT_EQ(0, tvout.TvoutSetVideoHide(false));
    EXPECT_EQ(HideState::Full, hideState());
    // A new session while hiding is off and mStatus is set changes nothing either;
    // switching hiding off inside the session takes it down.
    tvout.TvoutSetWFDStatus(true);
    // The refused call above still stored false, so mStatus and mVideoHide now differ, and the
    // start of a session leaves the layer alone in that case.
    EXPECT_EQ(HideState::Full, hideState());
    EXPECT_EQ(1, tvout.TvoutSetVideoHide(false));
    EXPECT_EQ(HideState::None, hideState());
    expectPicture(HideState::None);
}

TEST_F(VideoHideStateTest, HidingAskedBeforeTheSessionIsPostedWhenTheSessionStarts) {
    tvout.TvoutSetStatus(true);
    putCastImage(plainCastImage());

    EXPECT_EQ(0, tvout.TvoutSetVideoHide(true));
    // The request is refused but remembered. This stored flag, together with mStatus, is what
    // makes the start of the session below create and paint the layer.
    EXPECT_TRUE(Peer::videoHide(tvout));
    EXPECT_EQ(HideState::None, hideState());

    EXPECT_EQ(1, tvout.TvoutSetWFDStatus(true));
    EXPECT_EQ(HideState::Full, hideState());
    expectPicture(HideState::Full, kCentre);
}

// ---- TvoutSetVideoHide ------------------------------------------------------

struct HideCase {
    // Here `wfd` is the session flag planted before the call and `hide` is the argument.
    bool wfd;
    bool hide;
    int result;
    HideState after;
};

void PrintTo(const HideCase& c, std::ostream* out) {
    *out << "mWFDStatus=" << c.wfd << " hide=" << c.hide;
}

const HideCase kHideCases[] = {
    {false, true, 0, HideState::Full},
    {false, false, 0, HideState::Full},
    {true, true, 1, HideState::Blank},
    {true, false, 1, HideState::None},
};

class SetVideoHideTest : public VideoHideTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(SetVideoHideTest, SessionAndArgumentDecideTheLayer) {
    const HideCase& c = GetParam();
    putCastImage(plainCastImage());
    showFullHideLayer();
    const int earlier = hideLayerSerial();
    // Kept for comparing addresses only; it does not hold a reference and must not be
    // dereferenced.
    const ANativeWindow* earlierWindow = Peer::hideWindow(tvout).get();
    Peer::wfdStatus(tvout) = c.wfd;
    // Starts as the opposite of the argument, so that the check after the call shows a store even
    // where the call is refused.
    Peer::videoHide(tvout) = !c.hide;
    journal().clear();

    EXPECT_EQ(c.result, tvout.TvoutSetVideoHide(c.hide));

    EXPECT_EQ(c.hide, Peer::videoHide(tvout)) << "stored on every path";
    EXPECT_THAT(logMessages(), IsEmpty());
    EXPECT_EQ(c.after, hideState());
    EXPECT_LE(hideLayerCount(), 1);
    expectPicture(c.after, kCentre);
    if (!c.wfd) {
        // A refusal comes before any work on the composer: the earlier layer stays up with its
        // picture and its serial.
        EXPECT_THAT(journal().sfCalls(), IsEmpty());
        EXPECT_EQ(earlier, hideLayerSerial());
    } else if (c.hide) {
        // Hiding again does not reuse the layer. The new one is created before the earlier one is
        // removed, is shown and placed within one transaction, and then gets a single blank buffer
        // of 1 by 1.
        EXPECT_NE(earlier, hideLayerSerial());
        EXPECT_TRUE(Peer::hideWindow(tvout) != earlierWindow);
        EXPECT_THAT(
            journal().sfCalls(),
            ElementsAre(
                ::testing::StartsWith("createSurface(\"TvoutHideSurface\", 0, 1, "
                                      "1, 1, 0) = #"),
                ::testing::EndsWith("removed"),  // the earlier layer
                ::testing::EndsWith("getSurface() = ok"), ::testing::EndsWith("setUsage(0x20100)"),
                "openGlobalTransaction()", ::testing::EndsWith("show(-1)"),
                ::testing::EndsWith("setPosition(0, 0)"), "closeGlobalTransaction(false)",
                ::testing::EndsWith("lock = 0 (1x1 stride 32)"), ::testing::EndsWith("post")));
    } else {
        // Removal clears the surface and its control but not the window, so a window that is set
        // does not mean that a layer is up.
        EXPECT_TRUE(Peer::hideSurface(tvout) == nullptr);
        EXPECT_TRUE(Peer::hideSurfaceControl(tvout) == nullptr);
        EXPECT_TRUE(Peer::hideWindow(tvout) == earlierWindow) << "the window is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SetVideoHideTest, ::testing::ValuesIn(kHideCases), ParamName());

TEST_F(VideoHideStateTest, HidingAskedTwiceLeavesOneBlankLayer) {
    tvout.TvoutSetWFDStatus(true);
    EXPECT_EQ(1, tvout.TvoutSetVideoHide(true));
    const int first = hideLayerSerial();
    EXPECT_EQ(1, tvout.TvoutSetVideoHide(true));

    EXPECT_EQ(1, hideLayerCount());
    EXPECT_NE(first, hideLayerSerial());
    EXPECT_EQ(HideState::Blank, hideState());
    // The control of the first layer has to be released when the second replaces it; a reference
    // left behind would make this 2.
    EXPECT_EQ(1, host::liveObjects("SurfaceControl"));
    expectPicture(HideState::Blank);
}

TEST_F(VideoHideStateTest, RemovingWithNoLayerUpSucceedsAndNeedsNoClient) {
    // Armed before the object below is constructed, so that this object goes without a client and
    // not the fixture's own, which already exists.
    host::setFault(FaultPoint::ComposerClient, FaultMode::Once);
    android::TvoutInterface noClient;
    noClient.TvoutSetWFDStatus(true);
    journal().clear();

    // Removal asks for neither a client nor a layer: inside a session it returns 1 and logs
    // nothing, unlike the making of a layer, which fails without a client.
    EXPECT_EQ(1, noClient.TvoutSetVideoHide(false));
    EXPECT_THAT(logMessages(), IsEmpty());
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
}

// The blank buffer is 1 pixel wide and 32 pixels of stride: the fill covers the
// whole row, padding included, also when the queue hands back a buffer that was
// drawn into before.
TEST_F(VideoHideStateTest, TransparentFillsCoverTheWholeStrideOfAReusedBuffer) {
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    // A copy of the record, not a reference: the next post replaces the stored one, and the
    // address of the first buffer is needed afterwards.
    const android::Surface::SurfaceInfo blank = Peer::hideSurfaceInfo(tvout);
    EXPECT_EQ(1u, blank.w);
    EXPECT_EQ(1u, blank.h);
    EXPECT_EQ(32u, blank.s);
    // This quadrant keeps the layer at 1 by 1, so the size does not change and the queue can hand
    // the same buffers out again.
    Peer::orientation(tvout) = 90;
    ASSERT_EQ(1, tvout.TvoutPostVideoHide());  // the other buffer
    std::memset(blank.bits, 0xAB, 32 * 4);     // dirt in the first one, padding too

    ASSERT_EQ(1, tvout.TvoutPostVideoHide());  // the first buffer again, not reallocated

    // Makes sure that the dirtied buffer is the one just painted. Without this the byte check
    // could pass or fail on a buffer the post never used.
    ASSERT_EQ(blank.bits, Peer::hideSurfaceInfo(tvout).bits);
    const uint8_t* bytes = static_cast<const uint8_t*>(blank.bits);
    // The check runs over 32 * 4 = 128 bytes although only the first 4 belong to the visible
    // pixel.
    for (int i = 0; i < 32 * 4; ++i) ASSERT_EQ(0, bytes[i]) << "byte " << i;
    EXPECT_EQ(HideState::Shrunk, hideState());
}

TEST_F(VideoHideStateTest, FullRepaintCoversEveryRowOfAReusedBuffer) {
    putCastImage(plainCastImage());
    showFullHideLayer();
    const android::Surface::SurfaceInfo first = Peer::hideSurfaceInfo(tvout);
    EXPECT_EQ(1280u, first.w);
    EXPECT_EQ(720u, first.h);
    EXPECT_EQ(1280u, first.s);
    // Paints the other buffer, so that the post after the memset gets the first one back.
    ASSERT_EQ(1, tvout.TvoutPostVideoHide());
    // Dirties 1280 * 720 * 4 = 3,686,400 bytes. Any row the repaint skipped would show the 0x55
    // pattern in place of black or the image.
    std::memset(first.bits, 0x55, size_t(first.s) * first.h * 4);

    ASSERT_EQ(1, tvout.TvoutPostVideoHide());

    ASSERT_EQ(first.bits, Peer::hideSurfaceInfo(tvout).bits);
    expectPicture(HideState::Full, kCentre);
    host::Image tv = compositor().compose();
    EXPECT_EQ(hex(kBlack), hex(tv.argb(640, 343))) << "just above the image";
    EXPECT_EQ(hex(kCentre), hex(tv.argb(640, 344))) << "the image's top row";
}

// ---- TvoutPostVideoHide -----------------------------------------------------

struct PostCase {
    // The first three values are planted in the object; result and after are what the post must
    // give, starting from a blank layer.
    bool videoHide;
    bool wfd;
    int32_t orientation;
    int result;
    HideState after;
};

void PrintTo(const PostCase& c, std::ostream* out) {
    *out << "mVideoHide=" << c.videoHide << " mWFDStatus=" << c.wfd
         << " mOrientation=" << c.orientation;
}

// A post needs both flags, whatever the orientation. Given both, quadrants 0 and 180 paint the
// full layer and 90 and 270 shrink it to one transparent pixel. A refused post leaves the blank
// layer as it was.
const PostCase kPostCases[] = {
    {false, true, 0, 0, HideState::Blank},   {false, false, 0, 0, HideState::Blank},
    {false, true, 90, 0, HideState::Blank},  {true, false, 0, 0, HideState::Blank},
    {true, false, 270, 0, HideState::Blank}, {true, true, 0, 1, HideState::Full},
    {true, true, 180, 1, HideState::Full},   {true, true, 90, 1, HideState::Shrunk},
    {true, true, 270, 1, HideState::Shrunk},
};

class PostVideoHideTest : public VideoHideTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostVideoHideTest, FlagsAndOrientationDecideTheLayer) {
    const PostCase& c = GetParam();
    putCastImage(plainCastImage());
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    // Blank is the common starting point because it differs from both results of a successful
    // post, so a post that did nothing cannot pass for one that worked.
    ASSERT_EQ(HideState::Blank, hideState());
    host::LayerInfo before;
    ASSERT_TRUE(hideLayer(&before));
    // Planted after the layer exists: clearing the flags through their own methods, or turning
    // through TvoutSetOrientation, could remove or repaint it before the call under test.
    Peer::videoHide(tvout) = c.videoHide;
    Peer::wfdStatus(tvout) = c.wfd;
    Peer::orientation(tvout) = c.orientation;
    journal().clear();

    EXPECT_EQ(c.result, tvout.TvoutPostVideoHide());

    EXPECT_EQ(c.after, hideState());
    expectPicture(c.after, kCentre);
    host::LayerInfo after;
    ASSERT_TRUE(hideLayer(&after));
    // A post resizes and repaints the layer it finds and does not make another, in contrast to
    // TvoutSetVideoHide(true).
    EXPECT_EQ(before.serial, after.serial);
    if (c.result == 0) {
        EXPECT_THAT(logMessages(), IsEmpty());
        EXPECT_THAT(journal().sfCalls(), IsEmpty());
        EXPECT_EQ(before.posts, after.posts);
        return;
    }
    // One call posts one buffer, so the count goes from the 1 of the blank layer to 2.
    EXPECT_EQ(before.posts + 1, after.posts);
    const bool full = c.after == HideState::Full;
    // The new size is set and the transaction closed before the lock, and the lock then returns a
    // buffer of that size. Locking first would give a buffer of the old size to paint into.
    EXPECT_THAT(
        journal().sfCalls(),
        ElementsAre("openGlobalTransaction()", ::testing::EndsWith("setLayer(1)"),
                    ::testing::EndsWith("show(-1)"),
                    ::testing::EndsWith(full ? "setSize(1280, 720)" : "setSize(1, 1)"),
                    ::testing::EndsWith("setPosition(0, 0)"), "closeGlobalTransaction(false)",
                    ::testing::EndsWith(full ? "lock = 0 (1280x720 stride 1280)"
                                             : "lock = 0 (1x1 stride 32)"),
                    ::testing::EndsWith("post")));
    // Shrinking logs a line even though it succeeds; the full repaint is silent as long as the
    // image decodes.
    if (full) {
        EXPECT_THAT(logMessages(), IsEmpty());
    } else {
        EXPECT_THAT(logMessages(), ElementsAre("nHideEnable false"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PostVideoHideTest, ::testing::ValuesIn(kPostCases), ParamName());

TEST_F(VideoHideStateTest, NewObjectsFirstPostIsTheFullLayer) {
    putCastImage(plainCastImage());
    // A new object starts in quadrant 0, one of the two that paint the full layer, so no
    // orientation has to be set first.
    EXPECT_EQ(0, Peer::orientation(tvout));
    tvout.TvoutSetWFDStatus(true);
    EXPECT_EQ(1, tvout.TvoutSetVideoHide(true));
    EXPECT_EQ(1, tvout.TvoutPostVideoHide());
    EXPECT_EQ(HideState::Full, hideState());
    expectPicture(HideState::Full, kCentre);
}

// ---- TvoutSetOrientation ----------------------------------------------------

struct OrientationCase {
    int degrees;
    int32_t stored;  // kUnchanged: mOrientation keeps what it held
};

const int32_t kUnchanged = -7;  // no quadrant, so a wrong store always shows

void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.degrees << " degrees"; }

std::string degreesName(const ::testing::TestParamInfo<OrientationCase>& info) {
    const int d = info.param.degrees;
    // Handled before the general case, because negating INT_MIN overflows. The words stand in for
    // the minus sign, which GoogleTest does not allow in a test name: -1 becomes "Minus1".
    if (d == INT_MIN) return "IntMin";
    if (d == INT_MAX) return "IntMax";
    return d < 0 ? "Minus" + std::to_string(-d) : "Deg" + std::to_string(d);
}

// The cases sit on both sides of each limit. Below 45, negative values included, gives 90; 45 to
// 134 gives 180; 135 to 224 gives 270; 225 to 314 gives 0. From 315 up nothing is stored, so 359
// and 400 keep the earlier quadrant.
const OrientationCase kOrientationCases[] = {
    {44, 90},          {45, 180},
    {134, 180},        {135, 270},
    {224, 270},        {225, 0},
    {314, 0},          {315, kUnchanged},
    {359, kUnchanged}, {400, kUnchanged},
    {0, 90},           {-1, 90},
    {INT_MIN, 90},     {INT_MAX, kUnchanged},
};

class OrientationTest : public VideoHideTest,
                        public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(OrientationTest, DegreesMapToTheQuadrant) {
    const OrientationCase& c = GetParam();
    Peer::orientation(tvout) = kUnchanged;

    // The result is 1 even for degrees that store nothing, so a caller cannot tell the two
    // outcomes apart by it.
    EXPECT_EQ(1, tvout.TvoutSetOrientation(c.degrees));

    EXPECT_EQ(c.stored, Peer::orientation(tvout)) << c.degrees << " degrees";
    // Hiding is not asked for: no repaint and no pause.
    EXPECT_THAT(journal().sleeps(), IsEmpty());
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    EXPECT_THAT(logMessages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Boundaries, OrientationTest, ::testing::ValuesIn(kOrientationCases),
                         degreesName);

// Posts and pauses in the order they happened, from the whole journal.
std::vector<std::string> postsAndPauses() {
    std::vector<std::string> out;
    for (const host::Entry& e : host::journal().entries()) {
        if (e.channel == host::Channel::Sys && e.text.rfind("usleep(", 0) == 0)
            out.push_back(e.text);
        // The length is checked first: for a text shorter than 5 the unsigned subtraction would
        // wrap round and compare() would throw. The leading space in " post" keeps the match to
        // lines that end in that whole word.
        if (e.channel == host::Channel::Sf && e.text.size() > 5 &&
            e.text.compare(e.text.size() - 5, 5, " post") == 0)
            out.push_back("post");
    }
    return out;
}

TEST_F(VideoHideStateTest, TurningWhileHidingPaintsTwiceTwentyMillisecondsApart) {
    putCastImage(plainCastImage());
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    journal().clear();
    // The host's total of slept time is not assumed to be 0 here, so the test compares the
    // difference, 2 * 20000 microseconds.
    const uint64_t sleptBefore = host::sleptMicros();

    EXPECT_EQ(1, tvout.TvoutSetOrientation(90));

    // 90 degrees falls in the range 45 to 134 and is stored as 180, a quadrant that paints the
    // full layer. The stored value is not the angle passed in.
    EXPECT_EQ(180, Peer::orientation(tvout));
    EXPECT_THAT(journal().sleeps(), ElementsAre(20000u, 20000u));
    EXPECT_EQ(40000u, host::sleptMicros() - sleptBefore);
    // A pause follows the second post as well, so the call blocks its caller for 40 ms in all.
    EXPECT_THAT(postsAndPauses(), ElementsAre("post", "usleep(20000)", "post", "usleep(20000)"));
    host::LayerInfo l;
    ASSERT_TRUE(hideLayer(&l));
    EXPECT_EQ(3, l.posts);  // the blank one and two full ones
    EXPECT_EQ(HideState::Full, hideState());
    expectPicture(HideState::Full, kCentre);
    EXPECT_THAT(logMessages(), IsEmpty());
}

TEST_F(VideoHideStateTest, TurningToPortraitShrinksTheLayerTwice) {
    putCastImage(plainCastImage());
    showFullHideLayer();
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetOrientation(10));

    EXPECT_EQ(90, Peer::orientation(tvout));
    // One line for each of the two posts: 10 degrees is stored as 90, which shrinks the layer.
    EXPECT_THAT(logMessages(), ElementsAre("nHideEnable false", "nHideEnable false"));
    EXPECT_THAT(postsAndPauses(), ElementsAre("post", "usleep(20000)", "post", "usleep(20000)"));
    EXPECT_EQ(HideState::Shrunk, hideState());
    expectPicture(HideState::Shrunk);
}

TEST_F(VideoHideStateTest, TurningWhileHidingWithoutASessionStillPauses) {
    // Refused without a session, yet the request is stored, and it is this flag alone that makes
    // the turn below go through its two posts and pauses.
    EXPECT_EQ(0, tvout.TvoutSetVideoHide(true));
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetOrientation(100));

    EXPECT_EQ(180, Peer::orientation(tvout));
    EXPECT_THAT(journal().sleeps(), ElementsAre(20000u, 20000u));
    // Both posts are refused before they reach the composer, but the pauses do not depend on their
    // result.
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    EXPECT_THAT(logMessages(), IsEmpty());
}

TEST_F(VideoHideStateTest, TurningWithoutHidingShowsOnlyAtTheNextPost) {
    putCastImage(plainCastImage());
    showFullHideLayer();
    // Clears the flag behind the object's back: TvoutSetVideoHide(false) would take the layer
    // down, and the test needs it to stay up.
    Peer::videoHide(tvout) = false;

    EXPECT_EQ(1, tvout.TvoutSetOrientation(200));
    // The new quadrant is stored although nothing is repainted, so the screen lags behind the
    // object until the next post reads it.
    EXPECT_EQ(270, Peer::orientation(tvout));
    EXPECT_EQ(HideState::Full, hideState());

    Peer::videoHide(tvout) = true;
    EXPECT_EQ(1, tvout.TvoutPostVideoHide());
    EXPECT_EQ(HideState::Shrunk, hideState());
}

// ---- failures ---------------------------------------------------------------

TEST_F(VideoHideStateTest, NoComposerClientRefusesToMakeTheLayer) {
    host::setFault(FaultPoint::ComposerClient, FaultMode::Once);
    android::TvoutInterface noClient;
    noClient.TvoutSetWFDStatus(true);
    journal().clear();

    EXPECT_EQ(0, noClient.TvoutSetVideoHide(true));
    EXPECT_TRUE(Peer::videoHide(noClient));
    EXPECT_TRUE(Peer::hideSurfaceControl(noClient) == nullptr);
    // The failed attempt left the request stored but no control, so the post passes both flags and
    // is then stopped, with a line of its own, by the missing layer.
    EXPECT_EQ(0, noClient.TvoutPostVideoHide());
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutSetVideoHide object is null",
                                                  "E/Tvout: TvoutPostVideoHide object is null"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    EXPECT_EQ(HideState::None, hideState());
}

TEST_F(VideoHideStateTest, NoControlTakesTheEarlierLayerDownAndKeepsItsSurfaceAndWindow) {
    putCastImage(plainCastImage());
    showFullHideLayer();
    const android::Surface* earlierSurface = Peer::hideSurface(tvout).get();
    const ANativeWindow* earlierWindow = Peer::hideWindow(tvout).get();
    host::setFault(FaultPoint::CreateSurface, FaultMode::Once);
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutSetVideoHide(true));

    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutSetVideoHide object is null"));
    // The failed creation leaves a null control in place of the earlier one, which takes the layer
    // off the screen. The call stops there, so the surface and the window still belong to the
    // layer that is gone.
    EXPECT_TRUE(Peer::hideSurfaceControl(tvout) == nullptr);
    EXPECT_TRUE(Peer::hideSurface(tvout) == earlierSurface);
    EXPECT_TRUE(Peer::hideWindow(tvout) == earlierWindow);
    EXPECT_EQ(HideState::None, hideState());
    expectPicture(HideState::None);

    // A later post has no layer to size: it touches nothing of the old surface.
    journal().clear();
    EXPECT_EQ(0, tvout.TvoutPostVideoHide());
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutPostVideoHide object is null"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
}

TEST_F(VideoHideStateTest, NoSurfaceKeepsTheNewControlUnpostedAndTheEarlierWindow) {
    putCastImage(plainCastImage());
    showFullHideLayer();
    const int earlier = hideLayerSerial();
    const ANativeWindow* earlierWindow = Peer::hideWindow(tvout).get();
    host::setFault(FaultPoint::GetSurface, FaultMode::Once);
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutSetVideoHide(true));

    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutSetVideoHide object is null"));
    // This failure comes one step later than a failed creation: the new control is already in
    // place and the earlier layer gone, the surface is null, and the window has not been replaced.
    EXPECT_TRUE(Peer::hideSurfaceControl(tvout) != nullptr);
    EXPECT_TRUE(Peer::hideSurface(tvout) == nullptr);
    EXPECT_TRUE(Peer::hideWindow(tvout) == earlierWindow);
    EXPECT_NE(earlier, hideLayerSerial());
    EXPECT_EQ(HideState::Unposted, hideState());
    expectPicture(HideState::None);

    // Neither sized nor locked: the new control stays as the composer made it.
    journal().clear();
    EXPECT_EQ(0, tvout.TvoutPostVideoHide());
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutPostVideoHide object is null"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    host::LayerInfo l;
    ASSERT_TRUE(hideLayer(&l));
    // Still 1 wide and in layer 0. A post that had opened its transaction would have set 1280 and
    // layer 1.
    EXPECT_EQ(1, l.width);
    EXPECT_EQ(0, l.layer);
}

TEST_F(VideoHideStateTest, SessionStartedWhileStatusIsClearLeavesAPostWithNoLayer) {
    // The request is stored despite the refusal. With mStatus clear the two flags then differ, so
    // the session start makes no layer and both conditions for a post hold with nothing to paint.
    EXPECT_EQ(0, tvout.TvoutSetVideoHide(true));
    EXPECT_EQ(1, tvout.TvoutSetWFDStatus(true));  // mStatus clear: nothing is made
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutPostVideoHide());
    EXPECT_EQ(1, tvout.TvoutSetOrientation(100));

    // One line comes from the direct post and two from the turn, which posts twice.
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutPostVideoHide object is null",
                                                  "E/Tvout: TvoutPostVideoHide object is null",
                                                  "E/Tvout: TvoutPostVideoHide object is null"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    EXPECT_EQ(HideState::None, hideState());
}

// A failed lock hands out no pixels: nothing is filled or posted, the result is
// that of a working lock, and the failure is logged as the overlays' is.
const char kLockFailed[] = "Hide surface lock failed, status = -2147483648";

TEST_F(VideoHideStateTest, FailedLockWhenMakingTheLayerPostsNothing) {
    tvout.TvoutSetWFDStatus(true);
    // Armed after the session has started, so that the lock of the new layer's first buffer is the
    // one that fails.
    host::setFault(FaultPoint::Lock, FaultMode::Once);
    journal().clear();

    // The result does not report the failed lock; a caller sees 1 with nothing on the screen.
    EXPECT_EQ(1, tvout.TvoutSetVideoHide(true));

    EXPECT_THAT(logMessages(), ElementsAre(kLockFailed));
    EXPECT_EQ(HideState::Unposted, hideState());
    host::LayerInfo l;
    ASSERT_TRUE(hideLayer(&l));
    // The layer is shown by the transaction that precedes the lock, so it is visible to the
    // composer although it has no content yet.
    EXPECT_TRUE(l.shown);
    EXPECT_EQ(0, l.posts);
    expectPicture(HideState::None);
}

TEST_F(VideoHideStateTest, FailedLockWhenRepaintingKeepsTheLastContentAndDecodesNothing) {
    putCastImage(plainCastImage());
    tvout.TvoutSetWFDStatus(true);
    ASSERT_EQ(1, tvout.TvoutSetVideoHide(true));
    host::setFault(FaultPoint::Lock, FaultMode::Once);
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutPostVideoHide());

    EXPECT_THAT(logMessages(), ElementsAre(kLockFailed)) << "no decoding error without a buffer";
    EXPECT_THAT(journal().entries(host::Channel::Obj), IsEmpty()) << "no stream, no decoder";
    host::LayerInfo l;
    ASSERT_TRUE(hideLayer(&l));
    EXPECT_EQ(1, l.posts) << "only the blank post";
    // The size change is already applied when the lock fails, so until the next successful post a
    // 1280 wide layer still holds the 1 by 1 blank buffer.
    EXPECT_EQ(1280, l.width) << "the layer is still sized";
    host::Image content;
    ASSERT_TRUE(compositor().layerContent(kLayerName, &content));
    EXPECT_EQ(0u, content.argb(0, 0)) << "still the blank buffer";

    // Shrinking with a failed lock likewise posts nothing but still reports it.
    Peer::orientation(tvout) = 90;
    // The fault fires a single time and the post above has used it up, so it has to be armed
    // again.
    host::setFault(FaultPoint::Lock, FaultMode::Once);
    journal().clear();
    EXPECT_EQ(1, tvout.TvoutPostVideoHide());
    // The shrink line is logged before the lock is tried, so it appears even when nothing is
    // painted.
    EXPECT_THAT(logMessages(), ElementsAre("nHideEnable false", kLockFailed));
    ASSERT_TRUE(hideLayer(&l));
    EXPECT_EQ(1, l.posts);
}

}  // namespace
}  // namespace test
}  // namespace tvout
