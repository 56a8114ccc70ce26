// The cable: what a connection and a disconnection pass to the HDMI client and do
// to the overlays, and the hot-plug state read through the audio channel query.

#include <string>
#include <vector>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using host::HpdMode;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class CableStatusTest : public TvoutTest {
protected:
    // Gives the HDMI client a resolution to answer with when an overlay asks for it.
    void SetUp() override { hdmi().setResolution(1080); }

    // HDMI calls that set something: the resolution queries of the overlays are
    // not the cable's business.
    std::vector<std::string> hdmiSettings() const {
        std::vector<std::string> out;
        for (const std::string& call : host::journal().hdmiCalls())
            if (call.rfind("getHdmiResolution", 0) != 0) out.push_back(call);
        return out;
    }
    bool layerAlive(const char* name) const {
        // findLayer needs somewhere to put its details; only whether the layer was found matters
        // here.
        host::LayerInfo info;
        return host::compositor().findLayer(name, &info);
    }
};

TEST_F(CableStatusTest, ConnectionOnlyPassesTheNewsOn) {
    tvout.TvoutSetSubtitleStatus(true);
    tvout.TvoutSetSuspendStatus(true);
    // Drops the calls made by switching the overlays on, so that what follows belongs to the
    // connection alone.
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetCableStatus(true));

    // The unfiltered list is used here: a connection must not even query the resolution, as
    // redrawing an overlay would.
    EXPECT_THAT(journal().hdmiCalls(), ElementsAre("setHdmiCableStatus(1)"));
    EXPECT_THAT(journal().logMessages(), ElementsAre("HDMI Cable Connected"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    EXPECT_EQ(1, tvout.TvoutGetCableStatus());
    EXPECT_EQ(1, tvout.TvoutGetSubtitleStatus());
    EXPECT_EQ(1, tvout.TvoutGetSuspendStatus());
    EXPECT_TRUE(layerAlive("TvoutSuspend"));
}

// Neither, one or both overlays on at a disconnection.
struct DisconnectCase {
    const char* name;
    bool subtitle;
    bool suspend;
    // The calls expected from hdmiSettings(), in order and without the resolution queries.
    std::vector<std::string> hdmi;
    std::vector<std::string> logs;
};

// Each overlay switched off disables layers 2 and 3, and the cable status comes last. With both
// on, the pair therefore appears twice, subtitle first, giving 2, 3, 2, 3 and then the status. The
// line about suspend mode falls between the two switch-offs because suspend is still on while the
// subtitle goes down.
const DisconnectCase kDisconnectCases[] = {
    {"neither", false, false, {"setHdmiCableStatus(0)"}, {"HDMI Cable Disconnected"}},
    {"subtitle",
     true,
     false,
     {"disableLayer(2)", "disableLayer(3)", "setHdmiCableStatus(0)"},
     {"HDMI Cable Disconnected", "call SetSubtitleStatus to false"}},
    {"suspend",
     false,
     true,
     {"disableLayer(2)", "disableLayer(3)", "setHdmiCableStatus(0)"},
     {"HDMI Cable Disconnected", "call SetSuspendStatus to false"}},
    {"both",
     true,
     true,
     {"disableLayer(2)", "disableLayer(3)", "disableLayer(2)", "disableLayer(3)",
      "setHdmiCableStatus(0)"},
     {"HDMI Cable Disconnected", "call SetSubtitleStatus to false",
      "Suspend mode is already working", "call SetSuspendStatus to false"}},
};

class DisconnectTest : public CableStatusTest,
                       public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(DisconnectTest, OverlaysGoDownBeforeTheHdmiClientHears) {
    const DisconnectCase& c = GetParam();
    // Subtitle first: switched on after the suspend overlay it would be refused.
    if (c.subtitle) tvout.TvoutSetSubtitleStatus(true);
    if (c.suspend) tvout.TvoutSetSuspendStatus(true);
    // Checks the starting point: a surface control is held exactly when the case has an overlay
    // on. Otherwise the null check after the disconnection could pass without anything having been
    // released.
    ASSERT_EQ(c.subtitle || c.suspend, Peer::surfaceControl(tvout) != nullptr);
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetCableStatus(false));

    EXPECT_THAT(hdmiSettings(), ElementsAreArray(c.hdmi));
    EXPECT_THAT(journal().logMessages(), ElementsAreArray(c.logs));
    // The state read back must agree with the layers: both overlay flags are cleared, the shared
    // surface control is released and neither layer is left in the compositor.
    EXPECT_EQ(0, tvout.TvoutGetCableStatus());
    EXPECT_EQ(0, tvout.TvoutGetSubtitleStatus());
    EXPECT_EQ(0, tvout.TvoutGetSuspendStatus());
    EXPECT_TRUE(Peer::surfaceControl(tvout) == nullptr);
    EXPECT_FALSE(layerAlive("TvoutSubtitle"));
    EXPECT_FALSE(layerAlive("TvoutSuspend"));
}

// Names each test after its case, so a failure reads as "both" rather than as an index.
INSTANTIATE_TEST_SUITE_P(Overlays, DisconnectTest, ::testing::ValuesIn(kDisconnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The overlay leaves the TV between the last disableLayer and the cable status.
TEST_F(CableStatusTest, SubtitleLayerIsRemovedBeforeTheCableStatusIsSent) {
    tvout.TvoutSetSubtitleStatus(true);
    journal().clear();

    tvout.TvoutSetCableStatus(false);

    std::vector<std::string> order;
    // The trace holds HDMI and compositor events in one sequence. The separate call lists could
    // not show that the layer's removal falls between two HDMI calls.
    for (const std::string& line : journal().traceLines()) {
        if (line.find("removed") != std::string::npos ||
            line.find("disableLayer") != std::string::npos ||
            line.find("setHdmiCableStatus") != std::string::npos)
            order.push_back(line);
    }
    // Expected are disableLayer(2), disableLayer(3), the removal and the cable status. The count
    // is asserted first because the checks below index into the list.
    ASSERT_EQ(4u, order.size());
    EXPECT_EQ("hdmi: disableLayer(3)", order[1]);
    EXPECT_NE(std::string::npos, order[2].find("removed"));
    EXPECT_EQ("hdmi: setHdmiCableStatus(0)", order[3]);
}

// This layer is reached through surface(), not the surface control that the overlays use, so the
// disconnection has no overlay to take down and sends the status alone.
TEST_F(CableStatusTest, MoorvaneLayerIsLeftAloneByADisconnection) {
    ASSERT_EQ(1, tvout.TvoutCreateMoorvaneSurface());
    journal().clear();

    EXPECT_EQ(1, tvout.TvoutSetCableStatus(false));

    EXPECT_THAT(journal().hdmiCalls(), ElementsAre("setHdmiCableStatus(0)"));
    EXPECT_THAT(journal().sfCalls(), IsEmpty());
    EXPECT_TRUE(layerAlive("TvoutCreateMoorvane"));
    EXPECT_TRUE(Peer::surface(tvout) != nullptr);
}

// A status equal to the current one is still passed on: two connections and two disconnections
// make four HDMI calls, with no shortcut for an unchanged state.
TEST_F(CableStatusTest, RepeatedCallsActInFull) {
    tvout.TvoutSetCableStatus(true);
    tvout.TvoutSetCableStatus(true);
    tvout.TvoutSetCableStatus(false);
    tvout.TvoutSetCableStatus(false);
    EXPECT_THAT(journal().hdmiCalls(),
                ElementsAre("setHdmiCableStatus(1)", "setHdmiCableStatus(1)",
                            "setHdmiCableStatus(0)", "setHdmiCableStatus(0)"));
    EXPECT_EQ(0, tvout.TvoutGetCableStatus());
}

class AudioChannelTest : public TvoutTest {
protected:
    // Starts from 6, which differs from the driver's answers of 0 and 1 and from the -1 for a
    // missing driver, so each test can tell where the result came from.
    void SetUp() override { hdmi().setAudioChannel(6); }
};

TEST_F(AudioChannelTest, WithoutTheDriverReturnsMinusOneAtOnce) {
    host::setHpd(HpdMode::Absent);

    EXPECT_EQ(-1, tvout.TvoutGetAudioChannel());

    // The -1 is only returned, not stored: the member keeps the 6 fetched from the HDMI client
    // before the driver was opened.
    EXPECT_EQ(6, Peer::audioChannel(tvout));
    EXPECT_THAT(journal().logLines(),
                ElementsAre("E/Tvout: mAudioChannel = 6\n", "E/Tvout: hpd drv open failed\n"));
    EXPECT_THAT(journal().sleeps(), IsEmpty());
    EXPECT_EQ(0, host::openDescriptors());
}

TEST_F(AudioChannelTest, AnsweringDriverReplacesTheAudioChannelAfterTheWait) {
    host::setHpd(HpdMode::Answering, 1);

    EXPECT_EQ(1, tvout.TvoutGetAudioChannel());

    // The driver's state is written over the channel count in the same member, so the 6 logged
    // beforehand is gone once the call returns.
    EXPECT_EQ(1, Peer::audioChannel(tvout));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: mAudioChannel = 6\n"));
    EXPECT_THAT(journal().hdmiCalls(), ElementsAre("getHdmiAudioChannel() = 6"));
    auto sys = journal().sysCalls();
    // The order matters: open, wait half a second, ask for the state, close. Only parts of the
    // lines are compared, because the descriptor number can differ between runs.
    ASSERT_EQ(4u, sys.size());
    EXPECT_EQ(0u, sys[0].find("open(\"/dev/HPD\", O_RDWR) = "));
    EXPECT_EQ("usleep(500000)", sys[1]);
    EXPECT_EQ(0u, sys[2].find("ioctl("));
    EXPECT_NE(std::string::npos, sys[2].find("HPD_GET_STATE) = 0"));
    EXPECT_EQ(0u, sys[3].find("close("));
    EXPECT_EQ(0, host::openDescriptors());

    // No answer is kept: every call waits again.
    host::setHpd(HpdMode::Answering, 0);
    EXPECT_EQ(0, tvout.TvoutGetAudioChannel());
    // The total covers both calls, 2 x 500000 microseconds, since the journal is not cleared
    // between them.
    EXPECT_EQ(1000000u, host::sleptMicros());
}

TEST_F(AudioChannelTest, FailingDriverThatWritesNothingLeavesTheAudioChannel) {
    host::setHpd(HpdMode::Failing);

    // A failed query is not treated like a missing driver: the result is the untouched 6, not -1.
    // The wait has already happened by then, and the descriptor must be closed on this path too.
    EXPECT_EQ(6, tvout.TvoutGetAudioChannel());

    EXPECT_EQ(6, Peer::audioChannel(tvout));
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: mAudioChannel = 6\n",
                                                  "E/Tvout: hpd drv HPD_GET_STATE ioctl failed\n"));
    EXPECT_THAT(journal().sleeps(), ElementsAre(500000u));
    EXPECT_EQ(0, host::openDescriptors());
}

}  // namespace
}  // namespace test
}  // namespace tvout
