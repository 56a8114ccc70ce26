// Camera rotation compensation. Every case runs in a process of its own, so the
// class-wide fields start as after a fresh load.

#include <climits>

#include "ParamName.h"
#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using android::TvoutInterface;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

enum Camera { Front, Rear };

struct Step {
    Camera camera;
    int angle;
    const char* hdmi;  // the HDMI call it makes, or null for none
};

class CameraRotationTest : public TvoutTest {
protected:
    // Runs the steps, checking each one's single HDMI call and result.
    void run(TvoutInterface& t, const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + (s.camera == Front ? " front " : " rear ") +
                         std::to_string(s.angle));
            journal().clear();
            int r = s.camera == Front ? t.TvoutSetFrontCameraRotation(s.angle)
                                      : t.TvoutSetRearCameraRotation(s.angle);
            EXPECT_EQ(1, r);
            if (s.hdmi)
                EXPECT_THAT(journal().hdmiCalls(), ElementsAre(s.hdmi));
            else
                EXPECT_THAT(journal().hdmiCalls(), IsEmpty());
            EXPECT_THAT(journal().logLines(), IsEmpty());
        }
    }
};

// mSkipRotation is not visible from outside; a switch at 90 shows it: 270 goes
// out when it was 1, 90 when it was 0.
TEST_F(CameraRotationTest, SequenceFromAFreshLoad) {
    run(tvout, {
                   {Front, 90, "setVideoRotation(90)"},   // skip 0
                   {Rear, 90, "setVideoRotation(90)"},    // skip 1
                   {Front, 90, "setVideoRotation(270)"},  // skip 0
                   {Rear, 270, "setVideoRotation(270)"},  // skip 1
                   {Rear, 270, "setVideoRotation(270)"},  // same camera: skip 0
                   {Front, 180, nullptr},                 // skip stays 0
                   {Rear, 0, nullptr},                    // skip stays 0
                   {Front, 90, "setVideoRotation(90)"},   // proves skip was 0
               });
}

TEST_F(CameraRotationTest, SkipOutlastsASwitchAtZeroOrOneEighty) {
    run(tvout, {
                   {Front, 90, "setVideoRotation(90)"},
                   {Rear, 90, "setVideoRotation(90)"},   // skip 1
                   {Front, 0, nullptr},                  // still 1
                   {Rear, 270, "setVideoRotation(90)"},  // turned: skip back to 0
                   {Front, 270, "setVideoRotation(270)"},
               });
}

struct FirstCallCase {
    Camera camera;
    int angle;
};

void PrintTo(const FirstCallCase& c, std::ostream* out) {
    *out << (c.camera == Front ? "front " : "rear ") << c.angle;
}

class FirstCameraCallTest : public TvoutTest,
                            public ::testing::WithParamInterface<FirstCallCase> {};

TEST_P(FirstCameraCallTest, PassesTheAngleUnchanged) {
    const FirstCallCase& c = GetParam();
    int r = c.camera == Front ? tvout.TvoutSetFrontCameraRotation(c.angle)
                              : tvout.TvoutSetRearCameraRotation(c.angle);
    EXPECT_EQ(1, r);
    EXPECT_THAT(journal().hdmiCalls(),
                ElementsAre("setVideoRotation(" + std::to_string(c.angle) + ")"));
}

INSTANTIATE_TEST_SUITE_P(Angles, FirstCameraCallTest,
                         ::testing::Values(FirstCallCase{Front, 0}, FirstCallCase{Rear, 180},
                                           FirstCallCase{Front, 90}, FirstCallCase{Rear, 360},
                                           FirstCallCase{Front, INT_MIN},
                                           FirstCallCase{Rear, INT_MAX}),
                         ParamName());

// Every row of the decision table, for both directions of the switch.
struct SwitchCase {
    Camera to;       // the camera of the switching call
    int skipBefore;  // made by the steps before it
    int angle;
    const char* hdmi;
    int skipAfter;
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << "to " << (c.to == Front ? "front" : "rear") << " skip " << c.skipBefore << " at "
         << c.angle;
}

class CameraSwitchTest : public TvoutTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CameraSwitchTest, FollowsTheDecisionTable) {
    const SwitchCase& c = GetParam();
    const Camera from = c.to == Front ? Rear : Front;
    auto call = [&](Camera cam, int angle) {
        return cam == Front ? tvout.TvoutSetFrontCameraRotation(angle)
                            : tvout.TvoutSetRearCameraRotation(angle);
    };
    // Reach the wanted skip value with the last call made by `from`.
    if (c.skipBefore == 1) {
        call(c.to, 90);
        call(from, 90);  // switch at 90 with skip 0: skip becomes 1
    } else {
        call(from, 45);  // first call: skip 0
    }
    journal().clear();

    EXPECT_EQ(1, call(c.to, c.angle));
    if (c.hdmi)
        EXPECT_THAT(journal().hdmiCalls(), ElementsAre(c.hdmi));
    else
        EXPECT_THAT(journal().hdmiCalls(), IsEmpty());

    // Read the skip value back: a switch back at 90 sends 270 exactly when it is 1.
    journal().clear();
    call(from, 90);
    EXPECT_THAT(journal().hdmiCalls(),
                ElementsAre(c.skipAfter == 1 ? "setVideoRotation(270)" : "setVideoRotation(90)"));
}

const SwitchCase kSwitchCases[] = {
    {Front, 0, 0, nullptr, 0},
    {Front, 1, 0, nullptr, 1},
    {Front, 0, 180, nullptr, 0},
    {Front, 1, 180, nullptr, 1},
    {Front, 1, 90, "setVideoRotation(270)", 0},
    {Front, 1, 270, "setVideoRotation(90)", 0},
    {Front, 0, 90, "setVideoRotation(90)", 1},
    {Front, 0, 270, "setVideoRotation(270)", 1},
    {Front, 1, 360, "setVideoRotation(360)", 0},
    {Front, 1, -90, "setVideoRotation(-90)", 0},
    {Front, 1, INT_MIN, "setVideoRotation(-2147483648)", 0},
    {Front, 0, INT_MAX, "setVideoRotation(2147483647)", 0},
    {Rear, 0, 0, nullptr, 0},
    {Rear, 1, 180, nullptr, 1},
    {Rear, 1, 90, "setVideoRotation(270)", 0},
    {Rear, 1, 270, "setVideoRotation(90)", 0},
    {Rear, 0, 270, "setVideoRotation(270)", 1},
    {Rear, 1, 45, "setVideoRotation(45)", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, CameraSwitchTest, ::testing::ValuesIn(kSwitchCases), ParamName());

TEST_F(CameraRotationTest, ASwitchAcrossTwoObjectsIsASwitch) {
    TvoutInterface other;
    run(tvout, {{Front, 90, "setVideoRotation(90)"}});
    run(other, {{Rear, 90, "setVideoRotation(90)"}});  // skip 1, made through the other object
    run(tvout, {{Front, 90, "setVideoRotation(270)"}});
}

TEST_F(CameraRotationTest, CameraCallsLeaveTheVideoRotationAlone) {
    tvout.TvoutSetVideoRotation(450);
    tvout.TvoutSetFrontCameraRotation(90);
    tvout.TvoutSetRearCameraRotation(270);
    tvout.TvoutSetFrontCameraRotation(360);
    EXPECT_EQ(450, tvout.TvoutGetVideoRotation());
}

}  // namespace
}  // namespace test
}  // namespace tvout
