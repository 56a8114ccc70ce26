// Resolution codes to TV picture sizes, and the HDMI setters.

#include <climits>
#include <cstdlib>

#include "PlatformTest.h"
#include "TvModes.h"

namespace tvout {
namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One code reported by the HDMI service, with the picture size the object must hold after the
// query.
struct ResolutionCase {
    int code;
    int width;
    int height;
};

// clang-format off
const ResolutionCase kCases[] = {
    {1080, 1920, 1080},
    {720, 1280, 720},
    {576, 720, 576},
    {480, 720, 480},
    {1080720, 1920, 1080},  // both groups: the first in the table wins
    {720480, 1280, 720},
    {576480, 720, 576},
    {4801080, 1920, 1080},  // order in the table decides, not place in the text
    {-720, 1280, 720},
    {-1080, 1920, 1080},
    {INT_MIN, 0, 0},        // "-2147483648" holds no group
    {INT_MAX, 0, 0},        // "2147483647"
};
// clang-format on

class ResolutionTest : public TvoutTest, public ::testing::WithParamInterface<ResolutionCase> {};

// Each case runs on a fresh object whose size is 0 by 0, which is why a code that matches nothing
// expects 0 by 0. The code itself is never normalised: -720 gives 1280 by 720 but is returned and
// logged as -720. The log line is written for unmatched codes too.
TEST_P(ResolutionTest, CodeSetsThePictureSizeAndIsReturnedUnchanged) {
    const ResolutionCase& c = GetParam();
    hdmi().setResolution(c.code);
    EXPECT_EQ(c.code, tvout.TvoutGetResolution());
    EXPECT_EQ(c.width, Peer::realWidth(tvout));
    EXPECT_EQ(c.height, Peer::realHeight(tvout));
    EXPECT_THAT(journal().logLines(),
                ElementsAre("I/Tvout: TvoutGetResolution = " + std::to_string(c.code) +
                            ", mRealWidth = " + std::to_string(c.width) +
                            ", mRealHeight = " + std::to_string(c.height)));
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and the names must
// be unique. The minus sign therefore becomes m: 720 gives code_720 and -720 gives code_m720.
INSTANTIATE_TEST_SUITE_P(Codes, ResolutionTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = std::to_string(info.param.code);
    for (char& ch : n)
        if (ch == '-') ch = 'm';
    return "code_" + n;
});

// For the tests that take no ResolutionCase. They are kept off ResolutionTest because GetParam()
// there needs an instantiated parameter.
class ResolutionQueryTest : public TvoutTest {};

// The library's modes and the host's HDMI service are tables on the two sides of
// the platform: a mode added to one alone would lay the overlays out for a
// picture the TV does not show.
TEST_F(ResolutionQueryTest, EveryModeOfTheLibraryIsAPictureTheHdmiServiceShows) {
    for (const android::TvMode& mode : android::kTvModes) {
        SCOPED_TRACE(mode.digits);
        // The digits are the text the library looks for in a code, so turned into a number they
        // are the shortest code that selects the mode.
        const int code = std::atoi(mode.digits);
        hdmi().setResolution(code);
        // Stops at the first failure, since the sizes below say nothing about this mode if the
        // query did not return its code.
        ASSERT_EQ(code, tvout.TvoutGetResolution());
        EXPECT_EQ(compositor().tvWidth(), Peer::realWidth(tvout));
        EXPECT_EQ(compositor().tvHeight(), Peer::realHeight(tvout));
    }
}

// Code 1 is used twice: first on an object with no size yet, then after 720 has set 1280 by 720.
// The second query must leave that size alone, and its log line shows the kept size next to the
// unmatched code.
TEST_F(ResolutionQueryTest, NoMatchKeepsAndLogsTheEarlierSize) {
    hdmi().setResolution(1);
    EXPECT_EQ(1, tvout.TvoutGetResolution());
    hdmi().setResolution(720);
    tvout.TvoutGetResolution();
    hdmi().setResolution(1);
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutGetResolution());

    EXPECT_EQ(1280, Peer::realWidth(tvout));
    EXPECT_EQ(720, Peer::realHeight(tvout));
    EXPECT_THAT(
        journal().logLines(),
        ElementsAre("I/Tvout: TvoutGetResolution = 1, mRealWidth = 1280, mRealHeight = 720"));
}

// Zero is handled apart from other unmatched codes: code 1 still logs a line, zero logs none. The
// 576 query beforehand gives the object a size, so that a reset to 0 by 0 would show.
TEST_F(ResolutionQueryTest, CodeZeroReturnsZeroAndLogsNothing) {
    hdmi().setResolution(576);
    tvout.TvoutGetResolution();
    hdmi().setResolution(0);
    journal().clear();

    EXPECT_EQ(0, tvout.TvoutGetResolution());

    EXPECT_EQ(720, Peer::realWidth(tvout));
    EXPECT_EQ(576, Peer::realHeight(tvout));
    EXPECT_THAT(journal().logLines(), IsEmpty());
    EXPECT_THAT(journal().hdmiCalls(), ElementsAre("getHdmiResolution() = 0"));
}

// Log and HDMI entries are gathered from the one journal because the order between the two
// channels is the point, and separate lists would lose it. The size is not taken from the argument
// of 480 but from the answer to getHdmiResolution() that follows.
TEST_F(ResolutionQueryTest, SetResolutionLogsFirstThenSetsThenRequeries) {
    EXPECT_EQ(1, tvout.TvoutSetResolution(480));

    std::vector<std::string> trace;
    for (const auto& e : journal().entries())
        if (e.channel == host::Channel::Log || e.channel == host::Channel::Hdmi)
            trace.push_back(e.text);
    EXPECT_THAT(trace, ElementsAre("I/Tvout: TvoutSetResolution = 480", "setHdmiResolution(480, 0)",
                                   "getHdmiResolution() = 480",
                                   "I/Tvout: TvoutGetResolution = 480, mRealWidth = 720, "
                                   "mRealHeight = 480"));
    EXPECT_EQ(720, Peer::realWidth(tvout));
    EXPECT_EQ(480, Peer::realHeight(tvout));
}

// With 0 the requery ends early, so only the setter's own line is logged and the size stays 0. The
// setter does not pass the query's 0 on as its result.
TEST_F(ResolutionQueryTest, SetResolutionReturnsOneEvenWhenTheRequeryYieldsNothing) {
    EXPECT_EQ(1, tvout.TvoutSetResolution(0));
    EXPECT_THAT(journal().logLines(), ElementsAre("I/Tvout: TvoutSetResolution = 0"));
    EXPECT_EQ(0, Peer::realWidth(tvout));
}

// Negative values reach the service unchanged, with no range check on the way. The 42 is put in on
// the service side, which shows that the getter asks the service and does not return the INT_MIN
// set just before. Of the three calls only TvoutSetOutputMode logs.
TEST_F(ResolutionQueryTest, OutputAndVideoModesPassThrough) {
    EXPECT_EQ(1, tvout.TvoutSetOutputMode(-7));
    EXPECT_EQ(1, tvout.TvoutSetVideoMode(INT_MIN));
    hdmi().setVideoMode(42);
    EXPECT_EQ(42, tvout.TvoutGetVideoMode());
    EXPECT_THAT(journal().hdmiCalls(),
                ElementsAre("setHdmiMode(-7)", "setVideoMode(-2147483648)", "getVideoMode() = 42"));
    EXPECT_THAT(journal().logLines(), ElementsAre("I/Tvout: TvoutSetOutputMode = -7"));
    EXPECT_EQ(-7, hdmi().state().outputMode);
}

struct RotationCase {
    int degrees;
    int stored;
};

// There is no reduction modulo 360: 450 stays 450 and -90 stays -90. The log line and the HDMI
// call both carry the mapped value, so an argument of 360 appears as 0 in each.
TEST_F(ResolutionQueryTest, VideoRotationMaps360ToZeroOnly) {
    const RotationCase cases[] = {{360, 0}, {450, 450},         {-90, -90},
                                  {90, 90}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.degrees);
        journal().clear();
        EXPECT_EQ(1, tvout.TvoutSetVideoRotation(c.degrees));
        EXPECT_EQ(c.stored, tvout.TvoutGetVideoRotation());
        EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: mHdmiClient->setVideoRotation(" +
                                                      std::to_string(c.stored) + ")"));
        EXPECT_THAT(journal().hdmiCalls(),
                    ElementsAre("setVideoRotation(" + std::to_string(c.stored) + ")"));
    }
}

}  // namespace
}  // namespace test
}  // namespace tvout
