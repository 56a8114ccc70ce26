// Destroying an object that holds layers: the order of the releases, the counts
// they go through, and that nothing the object made outlives it.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using android::TvoutInterface;
using Peer = android::TvoutInterfacePeer;
using host::Channel;
using host::RefOp;

// One release of a reference: which count it lowers, the object it is on, and as id the address of
// the member that held it. The type is text for failure messages.
struct Drop {
    RefOp op;
    const void* object;
    const void* id;
    std::string type;
};

std::ostream& operator<<(std::ostream& out, const Drop& d) {
    return out << (d.op == RefOp::WindowDec ? "window.decRef(" : "decStrong(") << d.type << " "
               << d.object << ", id=" << d.id << ")";
}

// The type is left out because the two sides fill it differently: the expected list holds labels
// such as "hide window", the journal its own type names.
bool operator==(const Drop& a, const Drop& b) {
    return a.op == b.op && a.object == b.object && a.id == b.id;
}

// The conversion to RefBase can move the pointer when a class has several bases. The journal's
// object addresses are compared with these, so both must be taken at the RefBase part.
const void* asRefBase(const android::RefBase* object) { return object; }

// Every reference the journal shows taken since `from` is dropped again, per
// object and per count; every object made is gone again.
void expectBalancedSince(size_t from) {
    // Strong and window counts are kept apart so that a missing drop on one cannot be hidden by an
    // extra drop on the other. The start index must be taken before the objects are made,
    // otherwise a drop whose take lies earlier would leave -1. The journal must not be cleared in
    // between, as the index would no longer fit.
    std::map<const void*, int> strong, window;
    std::map<std::string, int> objects;
    const std::vector<host::Entry> all = host::journal().entries();
    for (size_t i = from; i < all.size(); ++i) {
        const host::Entry& e = all[i];
        if (e.channel == Channel::Ref) {
            if (e.refOp == RefOp::IncStrong) ++strong[e.object];
            if (e.refOp == RefOp::DecStrong) --strong[e.object];
            if (e.refOp == RefOp::WindowInc) ++window[e.object];
            if (e.refOp == RefOp::WindowDec) --window[e.object];
        } else if (e.channel == Channel::Obj) {
            // What follows "new " or "delete " is the key, so a creation and its deletion cancel
            // out only if that text is the same in both entries.
            if (e.text.rfind("new ", 0) == 0) ++objects[e.text.substr(4)];
            if (e.text.rfind("delete ", 0) == 0) --objects[e.text.substr(7)];
        }
    }
    for (const auto& [object, n] : strong) EXPECT_EQ(0, n) << "strong count of " << object;
    for (const auto& [object, n] : window) EXPECT_EQ(0, n) << "window count of " << object;
    for (const auto& [name, n] : objects) EXPECT_EQ(0, n) << name << " made and not gone";
}

class TeardownTest : public PlatformTest {};

TEST_F(TeardownTest, ClientGoesFirstThenTheHideSlotThenTheOverlaySlot) {
    const int liveBefore = host::liveObjects();
    const size_t journalStart = journal().size();
    auto t = std::make_unique<TvoutInterface>();
    t->TvoutSetWFDStatus(true);
    ASSERT_EQ(1, t->TvoutSetVideoHide(true));
    ASSERT_EQ(1, t->TvoutPostVideoHide());
    ASSERT_EQ(1, t->TvoutCreateMoorvaneSurface());
    ASSERT_TRUE(Peer::surfaceControl(*t) != nullptr && Peer::surface(*t) != nullptr &&
                Peer::window(*t) != nullptr);
    // Both slots must be full before the destruction: the pointers are dereferenced below, and an
    // empty slot would have no drops to put in order.
    ASSERT_TRUE(Peer::hideSurfaceControl(*t) != nullptr && Peer::hideSurface(*t) != nullptr &&
                Peer::hideWindow(*t) != nullptr);

    const void* client = asRefBase(Peer::client(*t).get());
    const void* hideSurface = asRefBase(Peer::hideSurface(*t).get());
    const void* hideControl = asRefBase(Peer::hideSurfaceControl(*t).get());
    const void* surface = asRefBase(Peer::surface(*t).get());
    const void* control = asRefBase(Peer::surfaceControl(*t).get());
    // Within each slot the window goes first, then the surface, then the control. The window
    // entries name the surface as their object, because the window reference is a second count on
    // the same Surface. The addresses are collected before reset(), after which they are only
    // compared.
    const std::vector<Drop> expected = {
        {RefOp::DecStrong, client, &Peer::client(*t), "client"},
        {RefOp::WindowDec, hideSurface, &Peer::hideWindow(*t), "hide window"},
        {RefOp::DecStrong, hideSurface, &Peer::hideSurface(*t), "hide surface"},
        {RefOp::DecStrong, hideControl, &Peer::hideSurfaceControl(*t), "hide control"},
        {RefOp::WindowDec, surface, &Peer::window(*t), "overlay window"},
        {RefOp::DecStrong, surface, &Peer::surface(*t), "overlay surface"},
        {RefOp::DecStrong, control, &Peer::surfaceControl(*t), "overlay control"},
    };
    // The ids of the seven members serve as the filter for the journal below.
    std::set<const void*> fieldIds;
    for (const Drop& d : expected) fieldIds.insert(d.id);
    const size_t before = journal().size();

    t.reset();

    // The drops the object's own references make; the platform's inner references
    // (a layer holding its surface) have ids of their own and are left out.
    std::vector<Drop> drops;
    const std::vector<host::Entry> all = journal().entries();
    for (size_t i = before; i < all.size(); ++i) {
        const host::Entry& e = all[i];
        if (e.channel != Channel::Ref || !fieldIds.count(e.id)) continue;
        // A reference taken through one of these members during destruction would fail here, and
        // it would also be added to the list and break the comparison.
        EXPECT_TRUE(e.refOp == RefOp::DecStrong || e.refOp == RefOp::WindowDec) << e.text;
        drops.push_back({e.refOp, e.object, e.id, e.type});
    }
    // Comparing whole vectors checks order and number together, so a drop that is repeated,
    // missing or swapped with its neighbour fails.
    EXPECT_EQ(expected, drops);
    EXPECT_TRUE(compositor().layers().empty());
    EXPECT_EQ(liveBefore, host::liveObjects()) << ::testing::PrintToString(host::liveObjectList());
    expectBalancedSince(journalStart);
}

// Taking the layer down keeps the window reference, and with it the surface, until
// the object goes.
TEST_F(TeardownTest, HideWindowKeptAfterTheLayerWentIsReleasedByDestruction) {
    const int liveBefore = host::liveObjects();
    const size_t journalStart = journal().size();
    auto t = std::make_unique<TvoutInterface>();
    t->TvoutSetWFDStatus(true);
    ASSERT_EQ(1, t->TvoutSetVideoHide(true));
    ASSERT_EQ(1, t->TvoutSetVideoHide(false));
    ASSERT_TRUE(Peer::hideWindow(*t) != nullptr);
    // The layer is already gone, so the window reference is what keeps this one Surface alive.
    EXPECT_EQ(1, host::liveObjects("Surface"));
    EXPECT_TRUE(compositor().layers().empty());
    const void* window = &Peer::hideWindow(*t);
    const size_t before = journal().size();

    t.reset();

    int windowDrops = 0;
    const std::vector<host::Entry> all = journal().entries();
    for (size_t i = before; i < all.size(); ++i) {
        // Selects by the member's address, so drops made through other references to the same
        // surface are not counted.
        if (all[i].channel != Channel::Ref || all[i].id != window) continue;
        EXPECT_EQ(RefOp::WindowDec, all[i].refOp) << all[i].text;
        ++windowDrops;
    }
    // Exactly one drop through the member, and it must be enough to free the Surface: the live
    // count goes from 1 before reset() to 0 after it.
    EXPECT_EQ(1, windowDrops);
    EXPECT_EQ(0, host::liveObjects("Surface"));
    EXPECT_EQ(liveBefore, host::liveObjects());
    expectBalancedSince(journalStart);
}

}  // namespace
}  // namespace test
}  // namespace tvout
