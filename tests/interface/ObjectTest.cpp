// The interface object: start values, construction with and without a composer
// connection, destruction, and the plain accessors.

#include <memory>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using android::TvoutInterface;
using Peer = android::TvoutInterfacePeer;
using host::Channel;
using host::RefOp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ObjectTest : public PlatformTest {};

// Peer reads the members that have no public getter. The audio channel is the one value here that
// does not start at 0, false or null: it starts at 2. The HDMI client must be the very object
// getInstance() returns, and a normal construction logs nothing.
TEST_F(ObjectTest, NewObjectStartsCleared) {
    TvoutInterface t;
    EXPECT_EQ(0, t.TvoutGetStatus());
    EXPECT_EQ(0, t.TvoutGetCableStatus());
    EXPECT_EQ(0, t.TvoutGetSubtitleStatus());
    EXPECT_EQ(0, t.TvoutGetSuspendStatus());
    EXPECT_EQ(0, t.TvoutGetVideoRotation());
    EXPECT_EQ(2, Peer::audioChannel(t));
    EXPECT_EQ(0, Peer::realWidth(t));
    EXPECT_EQ(0, Peer::realHeight(t));
    EXPECT_EQ(0, Peer::orientation(t));
    EXPECT_FALSE(Peer::wfdStatus(t));
    EXPECT_FALSE(Peer::videoHide(t));
    EXPECT_TRUE(Peer::client(t) != nullptr);
    EXPECT_TRUE(Peer::surfaceControl(t) == nullptr);
    EXPECT_TRUE(Peer::surface(t) == nullptr);
    EXPECT_TRUE(Peer::window(t) == nullptr);
    EXPECT_TRUE(Peer::hideSurfaceControl(t) == nullptr);
    EXPECT_EQ(android::ZelHdmiClient::getInstance(), Peer::hdmiClient(t));
    EXPECT_THAT(journal().logLines(), IsEmpty());
}

// Exactly one reference event means no temporary holder took and dropped a reference on the way.
// An event's id is the address of the member that holds the reference, so comparing it with
// &Peer::client(*t) ties the event to that member and not merely to some client object.
TEST_F(ObjectTest, ConstructionTakesTheClientsFirstReferenceThroughMClient) {
    auto t = std::make_unique<TvoutInterface>();
    auto refs = journal().refEvents();
    ASSERT_EQ(1u, refs.size());
    EXPECT_EQ(RefOp::IncStrong, refs[0].refOp);
    EXPECT_EQ("SurfaceComposerClient", refs[0].type);
    EXPECT_EQ(&Peer::client(*t), refs[0].id);
    EXPECT_EQ(1, Peer::client(*t)->getStrongCount());
}

TEST_F(ObjectTest, WithoutAComposerConnectionConstructionStillCompletes) {
    // The fault fires once, so it has to be set before the object is built, as the constructor is
    // what asks for the composer connection.
    host::setFault(host::FaultPoint::ComposerClient, host::FaultMode::Once);
    TvoutInterface t;
    EXPECT_TRUE(Peer::client(t) == nullptr);
    EXPECT_THAT(journal().logLines(), ElementsAre("E/Tvout: TvoutInterface object is null"));
    EXPECT_EQ(android::ZelHdmiClient::getInstance(), Peer::hdmiClient(t));
    // Everything that needs no surface still works.
    hdmi().setResolution(720);
    EXPECT_EQ(720, t.TvoutGetResolution());
    EXPECT_EQ(1280, Peer::realWidth(t));
    EXPECT_EQ(1, t.TvoutSetStatus(true));
    EXPECT_EQ(1, t.TvoutGetStatus());
}

// Counts live objects around one lifetime. The count rises by exactly 1, so the client is the only
// counted object a fresh interface adds, and it must fall back to the starting value.
TEST_F(ObjectTest, DestroyingAnObjectWithoutOverlaysDropsOnlyTheClient) {
    const int liveBefore = host::liveObjects();
    auto t = std::make_unique<TvoutInterface>();
    // Taken while the object still exists, because the member is gone after reset(). Afterwards
    // the address is only compared, never followed.
    const void* clientRef = &Peer::client(*t);
    EXPECT_EQ(liveBefore + 1, host::liveObjects());
    // Drops the construction's own IncStrong and getInstance() entries, so what is read below
    // comes from the destructor alone.
    journal().clear();

    t.reset();

    auto refs = journal().refEvents();
    ASSERT_EQ(1u, refs.size());
    EXPECT_EQ(RefOp::DecStrong, refs[0].refOp);
    EXPECT_EQ("SurfaceComposerClient", refs[0].type);
    EXPECT_EQ(clientRef, refs[0].id);
    EXPECT_EQ(liveBefore, host::liveObjects());
    EXPECT_THAT(journal().hdmiCalls(), IsEmpty());
}

// The return value reports that the call was done, not the status stored: setting false still
// returns 1 while the getter then gives 0.
TEST_F(ObjectTest, StatusSetterStoresAndReturnsOne) {
    TvoutInterface t;
    EXPECT_EQ(1, t.TvoutSetStatus(true));
    EXPECT_EQ(1, t.TvoutGetStatus());
    EXPECT_EQ(1, t.TvoutSetStatus(false));
    EXPECT_EQ(0, t.TvoutGetStatus());
}

TEST_F(ObjectTest, MirrorAndPlayingStatusChangeNothing) {
    TvoutInterface t;
    // Both arguments are tried so that neither value can reach a member or the HDMI service
    // unnoticed. The checks after the loop expect the same values a new object has.
    for (bool arg : {true, false}) {
        EXPECT_EQ(1, t.TvoutSetForceMirrorMode(arg));
        EXPECT_EQ(1, t.TvoutVideoPlayingStatus(arg));
    }
    EXPECT_EQ(0, t.TvoutGetStatus());
    EXPECT_EQ(0, t.TvoutGetCableStatus());
    EXPECT_EQ(0, t.TvoutGetSubtitleStatus());
    EXPECT_EQ(0, t.TvoutGetSuspendStatus());
    EXPECT_EQ(2, Peer::audioChannel(t));
    // Only the construction's.
    EXPECT_THAT(journal().hdmiCalls(), ElementsAre("getInstance()"));
    EXPECT_THAT(journal().logLines(), IsEmpty());
}

}  // namespace
}  // namespace test
}  // namespace tvout
