// The fault matrix: every fault point of the host platform against every
// operation that reaches it. Each row arranges the object, arms one fault, makes
// one call, and then holds the call to its result, its log lines, the state it
// leaves, and, once the object is gone, to every platform object, descriptor and
// stream it made being released.

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "PlatformTest.h"

namespace tvout {
namespace test {
namespace {

using android::TvoutInterface;
using Peer = android::TvoutInterfacePeer;
using host::FaultMode;
using host::FaultPoint;
using host::HpdMode;

// File of the stored message. messageFolder lists its parent folder by a literal of its own, so a
// new path here needs the same change there.
const char kDefaultStringPath[] = "/data/log/TvoutString.txt";
const char kCastImage[] = "/data/video_player_tarvisle_cast.png";
const char kGpuPath[] = "/data/gpu_lock";
const char kEarlier[] = "Earlier message";
// Colours are 32-bit words with alpha in the top byte. The cast colour must differ from this one,
// since a layer that is black all over is the proof that no picture was drawn.
const uint32_t kOpaqueBlack = 0xFF000000u;
const uint32_t kCastColour = 0xFF20C040u;

// Declared early because the types depend on each other: Step and Act take the fixture, Row stores
// Steps, and the fixture takes Row as its parameter type.
class FaultMatrixTest;
using Step = std::function<void(TvoutInterface&, FaultMatrixTest&)>;
using Act = std::function<int(TvoutInterface&, FaultMatrixTest&)>;

// One test case as plain data. arrange and check may be left empty and are then skipped, but act
// is called without a test, so a row lacking it would throw std::bad_function_call.
struct Row {
    const char* fault;                     // what fails
    const char* operation;                 // the call, with the variant when there are several
    FaultPoint point = FaultPoint::Count;  // Count: no fault switch (the hot-plug rows)
    FaultMode mode = FaultMode::Always;
    const char* prefix = "";
    // It also moves the journal clearing ahead of construction, so the expected lines of such a
    // row cover the constructor, the arrangement and the call together.
    bool beforeObject = false;  // armed before the object is made (the composer client)
    // Applied to every row by arm(), so a row that says nothing about hot-plug runs with the
    // device absent.
    HpdMode hpd = HpdMode::Absent;
    Step arrange;
    Act act;
    // Compared as an int, so an act that yields a bool gives 1 for true.
    int result = 0;
    // Error lines the call must log, in this order (others may come between);
    // one ending in '*' matches any line that starts with the rest.
    std::vector<std::string> logs;
    // Each is compared with every error line under the same '*' rule as logs.
    std::vector<std::string> absent;  // lines that must not come
    // Runs after the faults are cleared and while the object is still alive, so it may call the
    // object again without meeting the armed fault.
    Step check;                       // the state left
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failing row would be shown as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.fault << " x " << row.operation; }

// The using declarations put the helpers in the public section because the rows' lambdas and the
// free functions below are not members; they reach the fixture only through the reference they are
// given.
class FaultMatrixTest : public PlatformTest, public ::testing::WithParamInterface<Row> {
public:
    using PlatformTest::deviceFileExists;
    using PlatformTest::readDeviceFile;
    using PlatformTest::sandboxPath;
    using PlatformTest::writeDeviceFile;

    // Posts to the live layer of that name; -1 when there is none.
    int posts(const std::string& layer) {
        // A layer that exists but has not been posted gives 0, so -1 and 0 tell "no layer" from
        // "nothing drawn". The failed getSurface rows expect 0, while the hide layer lost to a
        // failed createSurface expects -1.
        host::LayerInfo info;
        return compositor().findLayer(layer, &info) ? info.posts : -1;
    }
    int layerCount() { return static_cast<int>(compositor().layers().size()); }
    uint32_t pixel(const std::string& layer, int x, int y) {
        host::Image image;
        return compositor().layerContent(layer, &image) ? image.argb(x, y) : 0x12345678u;
    }
    // A missing or empty layer counts as a failure; otherwise the loops would have nothing to
    // compare and the check would pass without seeing a pixel.
    bool everyPixelIs(const std::string& layer, uint32_t argb) {
        host::Image image;
        if (!compositor().layerContent(layer, &image) || image.empty()) return false;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.argb(x, y) != argb) return false;
        return true;
    }
    // The message folder holds the message file and nothing else: no temporary file.
    std::vector<std::string> messageFolder() {
        // The iteration order is unspecified, which does not matter while the caller expects
        // exactly one name. A missing folder makes the iterator throw.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(sandboxPath("/data/log")))
            names.push_back(e.path().filename().string());
        return names;
    }
    // Writes a real PNG of one flat colour, so that a decoder which is not made to fail has
    // something valid to read. The string is built from a pair of iterators because the bytes may
    // include zeros.
    void writeCastImage() {
        host::Image image(301, 201, kCastColour);
        std::vector<uint8_t> png = host::encodePng(image);
        writeDeviceFile(kCastImage, std::string(png.begin(), png.end()));
    }
    // Post count taken at the end of an arrangement. Checks compare against it rather than a fixed
    // number, since arranging may itself post. GoogleTest builds a new fixture for each row, so
    // nothing carries over.
    int savedPosts = 0;
    // Also serves readMessage as a byte buffer; 32-bit elements keep it aligned for pixels.
    std::vector<uint32_t> record;  // a buffer of the test's own for decodeImageFiletoSurface

protected:
    // Held by pointer so that the test body decides both moments: construction after an early
    // fault is armed, and destruction before the leak counts are compared.
    std::unique_ptr<TvoutInterface> tvout;
};

// Arrangements the rows share.
void subtitleOn(TvoutInterface& t, FaultMatrixTest& w) {
    // A failing ASSERT returns from this helper only. The test body looks at HasFatalFailure after
    // the arrangement and stops there, so the call under test does not run on a half-made state.
    ASSERT_EQ(1, t.TvoutSetSubtitleStatus(true));
    w.savedPosts = w.posts("TvoutSubtitle");
}
void suspendOn(TvoutInterface& t, FaultMatrixTest& w) {
    ASSERT_EQ(1, t.TvoutSetSuspendStatus(true));
    w.savedPosts = w.posts("TvoutSuspend");
}
// Hiding needs both switches on: with only the first, as in hideAskedNoSession,
// TvoutSetVideoHide(true) returns 0.
void session(TvoutInterface& t, FaultMatrixTest&) {
    t.TvoutSetStatus(true);
    t.TvoutSetWFDStatus(true);
}
// Hiding asked for while no session is active: the next session start shows it.
void hideAskedNoSession(TvoutInterface& t, FaultMatrixTest& w) {
    // The picture has to be in place before the session starts, because the start itself decodes
    // and draws it.
    w.writeCastImage();
    t.TvoutSetStatus(true);
    EXPECT_EQ(0, t.TvoutSetVideoHide(true));
}
// Builds a hide layer that has been drawn once without faults. The count is saved last, so one
// more successful post shows as savedPosts + 1 and a post that came to nothing leaves it equal.
void hideLayer(TvoutInterface& t, FaultMatrixTest& w) {
    w.writeCastImage();
    session(t, w);
    ASSERT_EQ(1, t.TvoutSetVideoHide(true));
    ASSERT_EQ(1, t.TvoutPostVideoHide());
    w.savedPosts = w.posts("TvoutHideSurface");
}
void storedMessage(TvoutInterface&, FaultMatrixTest& w) {
    w.writeDeviceFile(kDefaultStringPath, kEarlier);
}
// A suspend post without text falls back on the stored message, so both the file and the layer
// must exist before the file fault is armed.
void storedAndSuspendOn(TvoutInterface& t, FaultMatrixTest& w) {
    storedMessage(t, w);
    suspendOn(t, w);
}

// Checks the rows share.
void noLayer(TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(0, w.layerCount()); }
// The rule for every failed store, whichever step fails: the old text stays whole and no second
// file is left beside it.
void earlierMessageKept(TvoutInterface&, FaultMatrixTest& w) {
    EXPECT_EQ(kEarlier, w.readDeviceFile(kDefaultStringPath));
    EXPECT_THAT(w.messageFolder(), ::testing::ElementsAre("TvoutString.txt"));
}
// The lambda keeps the pointer, not a copy of the text, so the name must outlive the row; the
// callers pass string literals.
Step unchangedPosts(const char* layer) {
    return
        [layer](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(w.savedPosts, w.posts(layer)); };
}
// 64 words of 4 bytes make the 256 bytes passed as the size. The fill has no zero byte, so a
// buffer that was never written can be told from one that holds an empty text.
int readMessage(TvoutInterface& t, FaultMatrixTest& w) {
    w.record.assign(64, 0x7F7F7F7Fu);
    return t.ReadFromFile(kDefaultStringPath, reinterpret_cast<char*>(w.record.data()), 256);
}
// Reads up to the first zero byte, so it suits only rows where the read left a terminated text.
// The failed open leaves the fill in place, and that row compares words instead.
std::string readText(FaultMatrixTest& w) { return reinterpret_cast<const char*>(w.record.data()); }

// The leading space joins it to the operation: nullLine("GetSuspendSurface") gives
// "GetSuspendSurface object is null".
const char kNull[] = " object is null";
std::string nullLine(const char* operation) { return std::string(operation) + kNull; }

// Sets only what names the row and its fault; everything else keeps the defaults of Row, including
// Always as the mode.
Row row(const char* fault, const char* operation, FaultPoint point) {
    Row r;
    r.fault = fault;
    r.operation = operation;
    r.point = point;
    return r;
}

std::vector<Row> clientRows() {
    std::vector<Row> rows;
    // check comes before arrange in the parameters because few of these rows need an arrangement.
    auto client = [&](const char* op, Act act, int result, std::vector<std::string> logs,
                      Step check = nullptr, Step arrange = nullptr) {
        Row r = row("client", op, FaultPoint::ComposerClient);
        // One failure is enough: it leaves the composer client null while the HDMI client is still
        // made, which the first row verifies.
        r.mode = FaultMode::Once;
        r.beforeObject = true;
        r.arrange = arrange;
        r.act = act;
        r.result = result;
        // The constructor logs first, so its line goes in front of those of the operation. For
        // GetSubtitleSurface the list becomes "TvoutInterface object is null", then
        // "GetSubtitleSurface object is null".
        logs.insert(logs.begin(), nullLine("TvoutInterface"));
        r.logs = logs;
        r.check = check;
        rows.push_back(r);
    };
    client("TvoutInterface",
           [](TvoutInterface& t, FaultMatrixTest&) {
               return Peer::client(t) == nullptr && Peer::hdmiClient(t) != nullptr;
           },
           1, {});
    client(
        "GetSubtitleSurface",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.GetSubtitleSurface(); }, 0,
        {nullLine("GetSubtitleSurface")}, noLayer);
    client(
        "GetSuspendSurface",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.GetSuspendSurface(); }, 0,
        {nullLine("GetSuspendSurface")}, noLayer);
    client(
        "TvoutCreateMoorvaneSurface",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutCreateMoorvaneSurface(); }, 0,
        {nullLine("TvoutCreateMoorvaneSurface")}, noLayer);
    client("ClearSubtitleSurface",
           [](TvoutInterface& t, FaultMatrixTest&) { return t.ClearSubtitleSurface(); }, 0,
           {nullLine("ClearSubtitleSurface")});
    client("ClearSuspendSurface",
           [](TvoutInterface& t, FaultMatrixTest&) { return t.ClearSuspendSurface(); }, 0,
           {nullLine("ClearSuspendSurface")});
    client("TvoutDestroyMoorvaneSurface",
           [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutDestroyMoorvaneSurface(); }, 0,
           {nullLine("TvoutDestroyMoorvaneSurface")});
    // The result reports the status change, not the surface: the call returns 1 and the status
    // reads 1 although no layer could be made. The suspend row below follows the same rule.
    client(
        "TvoutSetSubtitleStatus",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetSubtitleStatus(true); }, 1,
        {nullLine("GetSubtitleSurface")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_EQ(1, t.TvoutGetSubtitleStatus());
            EXPECT_EQ(0, w.layerCount());
        });
    client(
        "TvoutSetSuspendStatus",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetSuspendStatus(true); }, 1,
        {nullLine("GetSuspendSurface")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_EQ(1, t.TvoutGetSuspendStatus());
            EXPECT_EQ(0, w.layerCount());
        });
    // The call fails, but the request is remembered: videoHide stays true with no control behind
    // it.
    client(
        "TvoutSetVideoHide",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetVideoHide(true); }, 0,
        {nullLine("TvoutSetVideoHide")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_TRUE(Peer::videoHide(t));
            EXPECT_TRUE(Peer::hideSurfaceControl(t) == nullptr);
            EXPECT_EQ(0, w.layerCount());
        },
        session);
    // Starting the session carries out the hide asked for earlier, so both the creation and the
    // post that follows it log a null object, yet the session start still returns 1.
    client(
        "TvoutSetWFDStatus",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetWFDStatus(true); }, 1,
        {"TvoutSetVideoHide call true", nullLine("TvoutSetVideoHide"),
         nullLine("TvoutPostVideoHide")},
        noLayer, hideAskedNoSession);
    // Changing the resolution does not depend on the composer client: 720 still sets 1280 by 720,
    // and the constructor's line is the only one expected.
    client(
        "TvoutSetResolution",
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetResolution(720); }, 1, {},
        [](TvoutInterface& t, FaultMatrixTest&) {
            EXPECT_EQ(1280, Peer::realWidth(t));
            EXPECT_EQ(720, Peer::realHeight(t));
        });
    return rows;
}

std::vector<Row> composerRows() {
    std::vector<Row> rows;
    // These faults are armed after the arrangement, so any layer an arrangement makes is a working
    // one and only the call under test meets the failure.
    auto add = [&](const char* fault, FaultPoint point, const char* op, Step arrange, Act act,
                   int result, std::vector<std::string> logs, Step check,
                   std::vector<std::string> absent = {}) {
        Row r = row(fault, op, point);
        r.arrange = arrange;
        r.act = act;
        r.result = result;
        r.logs = logs;
        r.absent = absent;
        r.check = check;
        rows.push_back(r);
    };
    const FaultPoint cs = FaultPoint::CreateSurface, gs = FaultPoint::GetSurface;
    const FaultPoint iv = FaultPoint::IsValid, lk = FaultPoint::Lock, dc = FaultPoint::Decoder;

    // createSurface: no control comes back.
    add(
        "createSurface", cs, "GetSubtitleSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.GetSubtitleSurface(); }, 0,
        {nullLine("GetSubtitleSurface")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_TRUE(Peer::surfaceControl(t) == nullptr);
            EXPECT_EQ(0, w.layerCount());
        });
    add(
        "createSurface", cs, "GetSuspendSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.GetSuspendSurface(); }, 0,
        {nullLine("GetSuspendSurface")}, noLayer);
    add(
        "createSurface", cs, "TvoutCreateMoorvaneSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutCreateMoorvaneSurface(); }, 0,
        {nullLine("TvoutCreateMoorvaneSurface")}, noLayer);
    add(
        "createSurface", cs, "TvoutSetSubtitleStatus", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetSubtitleStatus(true); }, 1,
        {nullLine("GetSubtitleSurface")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_EQ(1, t.TvoutGetSubtitleStatus());
            EXPECT_EQ(0, w.layerCount());
        });
    // The new control replaces the subtitle layer's even though it is empty: the
    // subtitle leaves the screen, and the slot keeps only the old surface.
    add(
        "createSurface", cs, "TvoutSetSuspendStatus_over_subtitle", subtitleOn,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetSuspendStatus(true); }, 1,
        {nullLine("GetSuspendSurface")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_EQ(0, w.layerCount());
            EXPECT_TRUE(Peer::surfaceControl(t) == nullptr);
            EXPECT_TRUE(Peer::surface(t) != nullptr);
        });
    // Both calls belong to the act because the creation must run with the fault armed. The surface
    // left from the subtitle is not null, but its layer is gone, so the post is refused as not
    // valid.
    add(
        "createSurface", cs, "TvoutPostSuspend_after_failed_create", subtitleOn,
        [](TvoutInterface& t, FaultMatrixTest&) {
            t.TvoutSetSuspendStatus(true);
            return t.TvoutPostSuspend("Paused");
        },
        0, {nullLine("GetSuspendSurface"), "Subtitle Surface is not valid"}, noLayer);
    // Only the control is replaced by the failed creation. The surface and the window of the
    // earlier layer stay in their slots although the layer itself has gone.
    add(
        "createSurface", cs, "TvoutSetVideoHide_over_earlier_layer", hideLayer,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetVideoHide(true); }, 0,
        {nullLine("TvoutSetVideoHide")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_TRUE(Peer::hideSurfaceControl(t) == nullptr);
            EXPECT_TRUE(Peer::hideSurface(t) != nullptr);
            EXPECT_TRUE(Peer::hideWindow(t) != nullptr);
            EXPECT_EQ(-1, w.posts("TvoutHideSurface"));  // the earlier layer is gone
        });
    add(
        "createSurface", cs, "TvoutSetWFDStatus", hideAskedNoSession,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetWFDStatus(true); }, 1,
        {"TvoutSetVideoHide call true", nullLine("TvoutSetVideoHide"),
         nullLine("TvoutPostVideoHide")},
        noLayer);

    // getSurface: the control yields no surface.
    add(
        "getSurface", gs, "GetSubtitleSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.GetSubtitleSurface(); }, 0,
        {nullLine("GetSubtitleSurface")},
        [](TvoutInterface& t, FaultMatrixTest&) {
            // Here the control was made and stays; only its surface is null. That separates this
            // failure from createSurface, where the control is null too.
            EXPECT_TRUE(Peer::surfaceControl(t) != nullptr);
            EXPECT_TRUE(Peer::surface(t) == nullptr);
        });
    add(
        "getSurface", gs, "GetSuspendSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.GetSuspendSurface(); }, 0,
        {nullLine("GetSuspendSurface")},
        [](TvoutInterface& t, FaultMatrixTest&) { EXPECT_TRUE(Peer::surface(t) == nullptr); });
    add(
        "getSurface", gs, "TvoutCreateMoorvaneSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutCreateMoorvaneSurface(); }, 0,
        {nullLine("TvoutCreateMoorvaneSurface")},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_TRUE(Peer::surface(t) == nullptr);
            // 0 rather than -1: the layer exists because its control does, but nothing was drawn
            // on it.
            EXPECT_EQ(0, w.posts("TvoutCreateMoorvane"));
        });
    add(
        "getSurface", gs, "TvoutPostSubtitle_after_failed_create", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) {
            t.TvoutSetSubtitleStatus(true);
            return t.TvoutPostSubtitle("Hello", 20);
        },
        0, {nullLine("GetSubtitleSurface"), "Subtitle Surface is not valid"},
        [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(0, w.posts("TvoutSubtitle")); });
    // Compared with the createSurface row, control and surface swap roles: the new control is kept
    // and the surface becomes null. The window is not touched in either case.
    add(
        "getSurface", gs, "TvoutSetVideoHide_over_earlier_layer", hideLayer,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetVideoHide(true); }, 0,
        {nullLine("TvoutSetVideoHide")},
        [](TvoutInterface& t, FaultMatrixTest&) {
            EXPECT_TRUE(Peer::hideSurfaceControl(t) != nullptr);
            EXPECT_TRUE(Peer::hideSurface(t) == nullptr);
            EXPECT_TRUE(Peer::hideWindow(t) != nullptr);  // still the earlier layer's
        });
    // The post is tried after the failed creation, so two lines are expected in this order, one
    // from each call.
    add(
        "getSurface", gs, "TvoutPostVideoHide_without_surface", session,
        [](TvoutInterface& t, FaultMatrixTest&) {
            t.TvoutSetVideoHide(true);
            return t.TvoutPostVideoHide();
        },
        0, {nullLine("TvoutSetVideoHide"), nullLine("TvoutPostVideoHide")},
        [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(0, w.posts("TvoutHideSurface")); });

    // isValid: the surface cannot be locked.
    add(
        "isValid", iv, "TvoutPostSubtitle", subtitleOn,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostSubtitle("Hello", 20); }, 0,
        {"Subtitle Surface is not valid"}, unchangedPosts("TvoutSubtitle"));
    add(
        "isValid", iv, "TvoutPostSuspend", suspendOn,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostSuspend("Paused"); }, 0,
        {"Subtitle Surface is not valid"}, unchangedPosts("TvoutSuspend"));
    // Switching the status on draws as well, which is why the refused surface is logged, but the
    // result stays 1.
    add(
        "isValid", iv, "TvoutSetSubtitleStatus", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetSubtitleStatus(true); }, 1,
        {"Subtitle Surface is not valid"},
        [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(0, w.posts("TvoutSubtitle")); });

    // lock: the drawing frame draws and posts nothing; the call still succeeds.
    add("lock", lk, "TvoutPostSubtitle", subtitleOn,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostSubtitle("Hello\nWorld", 20); },
        1, {}, unchangedPosts("TvoutSubtitle"), {"Subtitle Surface is not valid"});
    // The absent line shows that the surface passed the validity check and that the failure came
    // later, at the lock.
    add("lock", lk, "TvoutPostSuspend", suspendOn,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostSuspend("Paused"); }, 1, {},
        unchangedPosts("TvoutSuspend"), {"Subtitle Surface is not valid"});
    add(
        "lock", lk, "TvoutSetSubtitleStatus", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetSubtitleStatus(true); }, 1, {},
        [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(0, w.posts("TvoutSubtitle")); });
    add(
        "lock", lk, "TvoutCreateMoorvaneSurface", nullptr,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutCreateMoorvaneSurface(); }, 1, {},
        [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(0, w.posts("TvoutCreateMoorvane")); });
    // The hide surface is created and kept; only the drawing is lost, so the layer is there with 0
    // posts.
    add(
        "lock", lk, "TvoutSetVideoHide", session,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetVideoHide(true); }, 1, {},
        [](TvoutInterface& t, FaultMatrixTest& w) {
            EXPECT_TRUE(Peer::hideSurface(t) != nullptr);
            EXPECT_EQ(0, w.posts("TvoutHideSurface"));
        });
    // The trailing '*' covers every variant of the decoding line: a surface that could not be
    // locked must not be reported as a picture that could not be decoded.
    add("lock", lk, "TvoutPostVideoHide_full", hideLayer,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostVideoHide(); }, 1, {},
        unchangedPosts("TvoutHideSurface"), {"TREVLO : Decoding Error*"});
    // The count is saved after hiding was switched on, so the check measures TvoutPostVideoHide
    // alone.
    add(
        "lock", lk, "TvoutPostVideoHide_shrunk",
        [](TvoutInterface& t, FaultMatrixTest& w) {
            session(t, w);
            t.TvoutSetOrientation(10);  // 90 degrees, set while hiding is not asked for
            ASSERT_EQ(1, t.TvoutSetVideoHide(true));
            w.savedPosts = w.posts("TvoutHideSurface");
        },
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostVideoHide(); }, 1,
        {"nHideEnable false"}, unchangedPosts("TvoutHideSurface"));
    // Both pauses are still made when neither frame can be drawn. The journal was cleared after
    // the arrangement, so they belong to this call.
    add(
        "lock", lk, "TvoutSetOrientation", hideLayer,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetOrientation(90); }, 1, {},
        [](TvoutInterface&, FaultMatrixTest& w) {
            EXPECT_EQ(w.savedPosts, w.posts("TvoutHideSurface"));
            EXPECT_THAT(host::journal().sleeps(), ::testing::ElementsAre(20000u, 20000u));
        });

    // decoder: no decoder accepts the cast image.
    add(
        "decoder", dc, "TvoutPostVideoHide", hideLayer,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutPostVideoHide(); }, 1,
        {"TREVLO : Decoding Error  bpr =5120"},
        [](TvoutInterface&, FaultMatrixTest& w) {
            // The frame is posted even without a picture: the count rises by one and the layer is
            // black all over, with no trace of the cast colour.
            EXPECT_EQ(w.savedPosts + 1, w.posts("TvoutHideSurface"));
            EXPECT_TRUE(w.everyPixelIs("TvoutHideSurface", kOpaqueBlack));
        });
    add(
        "decoder", dc, "TvoutSetWFDStatus", hideAskedNoSession,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetWFDStatus(true); }, 1,
        {"TvoutSetVideoHide call true", "TREVLO : Decoding Error  bpr =5120"},
        [](TvoutInterface&, FaultMatrixTest& w) {
            EXPECT_TRUE(w.everyPixelIs("TvoutHideSurface", kOpaqueBlack));
        });
    // A change of orientation draws twice, so the same error line is expected twice and the count
    // rises by two.
    add(
        "decoder", dc, "TvoutSetOrientation", hideLayer,
        [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetOrientation(260); }, 1,
        {"TREVLO : Decoding Error  bpr =5120", "TREVLO : Decoding Error  bpr =5120"},
        [](TvoutInterface&, FaultMatrixTest& w) {
            EXPECT_EQ(w.savedPosts + 2, w.posts("TvoutHideSurface"));
        });
    // Called directly, the decoder function reports the failure with 0, whereas TvoutPostVideoHide
    // returns 1 under the same fault. The buffer must come back unchanged.
    add(
        "decoder", dc, "decodeImageFiletoSurface",
        [](TvoutInterface&, FaultMatrixTest& w) { w.writeCastImage(); },
        [](TvoutInterface& t, FaultMatrixTest& w) {
            // One word per pixel, 320 * 240 = 76800 in all. The row length given in info.s equals
            // the width, so the buffer needs no padding.
            w.record.assign(320 * 240, kOpaqueBlack);
            android::Surface::SurfaceInfo info{};
            info.w = 320;
            info.h = 240;
            info.s = 320;
            info.format = android::PIXEL_FORMAT_RGBA_8888;
            info.bits = w.record.data();
            // A writable copy is needed because the function is given a char*; sizeof includes the
            // terminating zero, so the copy is a complete string.
            char path[sizeof kCastImage];
            std::memcpy(path, kCastImage, sizeof kCastImage);
            return t.decodeImageFiletoSurface(&info, path);
        },
        0, {},
        [](TvoutInterface&, FaultMatrixTest& w) {
            // ASSERT ends the loop at the first wrong pixel; EXPECT could report tens of thousands
            // of failures.
            for (uint32_t p : w.record) ASSERT_EQ(kOpaqueBlack, p);
        });
    return rows;
}

std::vector<Row> deviceRows() {
    std::vector<Row> rows;
    // These rows differ only in how the hot-plug device behaves. The audio channel is 6 in both,
    // so the returned value shows whether the call got past the device.
    auto hpd = [&](const char* fault, HpdMode mode, int result, const char* line,
                   std::vector<unsigned> sleeps) {
        Row r = row(fault, "TvoutGetAudioChannel", FaultPoint::Count);
        r.hpd = mode;
        r.arrange = [](TvoutInterface&, FaultMatrixTest&) { host::hdmi().setAudioChannel(6); };
        r.act = [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutGetAudioChannel(); };
        r.result = result;
        // The trailing newlines are part of the logged text and have to match exactly.
        r.logs = {"mAudioChannel = 6\n", line};
        // sleeps is captured by value because the check runs long after this builder has returned.
        // The object's stored channel is expected to be 6 even when the call returns -1.
        r.check = [sleeps](TvoutInterface& t, FaultMatrixTest&) {
            EXPECT_EQ(6, Peer::audioChannel(t));
            EXPECT_EQ(sleeps, host::journal().sleeps());
        };
        rows.push_back(r);
    };
    // With no device the call gives up at once, without sleeping. In the next row the device opens
    // but the state query fails, and the channel is still returned after one sleep.
    hpd("hpdAbsent", HpdMode::Absent, -1, "hpd drv open failed\n", {});
    hpd("hpdFailing", HpdMode::Failing, 6, "hpd drv HPD_GET_STATE ioctl failed\n", {500000u});

    auto file = [&](const char* fault, FaultPoint point, const char* op, Step arrange, Act act,
                    int result, std::vector<std::string> logs, Step check) {
        Row r = row(fault, op, point);
        r.prefix = "/data/";
        r.arrange = arrange;
        r.act = act;
        r.result = result;
        r.logs = logs;
        r.check = check;
        rows.push_back(r);
    };
    const FaultPoint op = FaultPoint::FileOpen, wr = FaultPoint::FileWrite,
                     cl = FaultPoint::FileClose;
    const FaultPoint sy = FaultPoint::FileSync, rn = FaultPoint::FileRename,
                     rd = FaultPoint::FileRead;
    Act store = [](TvoutInterface& t, FaultMatrixTest&) {
        return t.TvoutSetDefaultString("New message");
    };
    Act gpu = [](TvoutInterface& t, FaultMatrixTest&) { return t.TvoutSetGpuLock(kGpuPath, 1); };
    // A null text makes the call log the missing text and then read the stored message in its
    // place.
    Act defaultSuspend = [](TvoutInterface& t, FaultMatrixTest&) {
        return t.TvoutPostSuspend(nullptr);
    };
    const std::string cantOpen = std::string("Can't open ") + kDefaultStringPath + " file. fd : -1";
    const std::string gpuFailed = std::string("Write to ") + kGpuPath + " Failed";
    auto noGpuFile = [](TvoutInterface&, FaultMatrixTest& w) {
        EXPECT_FALSE(w.deviceFileExists(kGpuPath));
    };
    // What remains of a default suspend message that could not be read: one post of a cleared
    // layer without any text on it.
    auto blackLayer = [](TvoutInterface&, FaultMatrixTest& w) {
        EXPECT_EQ(w.savedPosts + 1, w.posts("TvoutSuspend"));
        EXPECT_TRUE(w.everyPixelIs("TvoutSuspend", kOpaqueBlack));
    };

    file("fileOpen", op, "TvoutSetDefaultString", storedMessage, store, 0,
         {"TvoutSetDefaultString can't open DEFAULT_STRING_PATH file"}, earlierMessageKept);
    // A failed open returns 0 and must not write to the caller's buffer. A failed read, further
    // down, returns 1 and leaves an empty text.
    file("fileOpen", op, "ReadFromFile", storedMessage, readMessage, 0, {cantOpen},
         [](TvoutInterface&, FaultMatrixTest& w) {
             for (uint32_t word : w.record) ASSERT_EQ(0x7F7F7F7Fu, word);  // untouched
         });
    // The order of the lines follows the fallback: first the missing text is noticed, then the
    // file fails to open. The post itself still succeeds.
    file("fileOpen", op, "TvoutPostSuspend_default", storedAndSuspendOn, defaultSuspend, 1,
         {"strSuspend is NULL or length is 0", cantOpen}, blackLayer);
    file("fileOpen", op, "TvoutSetGpuLock", nullptr, gpu, 0,
         {std::string("Can't open file : ") + kGpuPath}, noGpuFile);

    // The line ends with a descriptor number that can differ from run to run, hence the '*'.
    file("fileWrite", wr, "TvoutSetDefaultString", storedMessage, store, 0,
         {"TvoutSetDefault write error, fd = *"}, earlierMessageKept);
    // No check on the file: by this point it has been opened, so the row holds the call only to
    // its result, its line and the release of the descriptor.
    file("fileWrite", wr, "TvoutSetGpuLock", nullptr, gpu, 0, {gpuFailed}, nullptr);

    // For a store a failed close counts as a failed write, since close can be the first to report
    // that data did not get through.
    file("fileClose", cl, "TvoutSetDefaultString", storedMessage, store, 0,
         {"TvoutSetDefault write error, fd = *"}, earlierMessageKept);
    file("fileClose", cl, "TvoutSetGpuLock", nullptr, gpu, 0, {gpuFailed}, nullptr);
    // For a read a failed close changes nothing: the text is already in the buffer and the call
    // returns 1.
    file("fileClose", cl, "ReadFromFile", storedMessage, readMessage, 1, {},
         [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ(kEarlier, readText(w)); });

    file("fileSync", sy, "TvoutSetDefaultString", storedMessage, store, 0,
         {"TvoutSetDefault write error, fd = *"}, earlierMessageKept);
    // The rename is what replaces the old message, so when it fails the earlier text is still the
    // one under that path.
    file("fileRename", rn, "TvoutSetDefaultString", storedMessage, store, 0,
         {"TvoutSetDefault write error, fd = *"}, earlierMessageKept);

    // A failed read still leaves a text in the buffer: an empty one.
    file("fileRead", rd, "ReadFromFile", storedMessage, readMessage, 1, {},
         [](TvoutInterface&, FaultMatrixTest& w) { EXPECT_EQ("", readText(w)); });
    // Opening works here, so no "Can't open" line is expected; the text read is empty and the
    // layer ends up black as with a failed open.
    file("fileRead", rd, "TvoutPostSuspend_default", storedAndSuspendOn, defaultSuspend, 1,
         {"strSuspend is NULL or length is 0"}, blackLayer);
    return rows;
}

std::vector<Row> allRows() {
    std::vector<Row> rows = clientRows();
    // The builders run outside any test, so they may only store values and lambdas. Anything that
    // touches the host belongs in arrange, act or check.
    for (auto* more : {composerRows, deviceRows}) {
        std::vector<Row> r = more();
        rows.insert(rows.end(), r.begin(), r.end());
    }
    return rows;
}

void arm(const Row& r) {
    // Count marks a row without a fault switch and must not reach setFault. The hot-plug mode is
    // set in either case.
    if (r.point != FaultPoint::Count) host::setFault(r.point, r.mode, r.prefix);
    host::setHpd(r.hpd);
}

// The error lines of the journal, in order.
std::vector<std::string> errorLines() {
    std::vector<std::string> lines;
    // 6 is Android's error priority; lines of other priorities or tags are left out, so a row need
    // not list them.
    for (const host::Entry& e : host::journal().entries(host::Channel::Log))
        if (e.priority == 6 && e.tag == "Tvout") lines.push_back(e.message);
    return lines;
}

// "TREVLO : Decoding Error*" matches "TREVLO : Decoding Error  bpr =5120" because only the
// characters before the '*' are compared. A line shorter than that does not match, and a pattern
// without '*' must equal the whole line.
bool matches(const std::string& pattern, const std::string& line) {
    if (!pattern.empty() && pattern.back() == '*')
        return line.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return line == pattern;
}

TEST_P(FaultMatrixTest, ResultLogStateAndRelease) {
    const Row& r = GetParam();
    SCOPED_TRACE(std::string(r.fault) + " x " + r.operation);
    // The three counts are taken before the object exists and compared as they stand, so whatever
    // the fixture itself holds does not count as a leak.
    const int objects = host::liveObjects();
    const int descriptors = host::openDescriptors();
    const int streams = host::openStreams();
    // Set before construction so that every row starts from the same display mode.
    hdmi().setResolution(1080);

    // A fault in the constructor has to be armed first, and the journal cleared with it so that
    // the constructor's line is kept.
    if (r.beforeObject) {
        journal().clear();
        arm(r);
    }
    tvout = std::make_unique<TvoutInterface>();
    if (r.arrange) r.arrange(*tvout, *this);
    ASSERT_FALSE(HasFatalFailure());
    // For the other rows the arrangement runs without a fault, and its log lines, sleeps and calls
    // are dropped, leaving the journal to the act alone.
    if (!r.beforeObject) {
        journal().clear();
        arm(r);
    }

    const int result = r.act(*tvout, *this);
    // Cleared straight after the call, so that neither the check nor the destructor meets the
    // fault.
    host::clearFaults();
    EXPECT_EQ(r.result, result);

    const std::vector<std::string> lines = errorLines();
    // Walks both lists once, so the expected lines must appear in order with others allowed
    // between. For wanted A, B and logged A, X, B, next goes to 1 after A, passes X, matches at 2
    // and ends at 3.
    size_t next = 0;
    for (const std::string& want : r.logs) {
        while (next < lines.size() && !matches(want, lines[next])) ++next;
        EXPECT_LT(next, lines.size())
            << "missing error line \"" << want << "\"; logged: " << ::testing::PrintToString(lines);
        // Stepping past the match makes one logged line satisfy one expected line, so a line
        // listed twice must be logged twice. After a miss next stays at the end, and the
        // expectations that follow fail as well.
        if (next < lines.size()) ++next;
    }
    for (const std::string& unwanted : r.absent)
        for (const std::string& line : lines) EXPECT_FALSE(matches(unwanted, line)) << line;
    // Between calls nothing stays open.
    EXPECT_EQ(descriptors, host::openDescriptors());
    // Live objects are not compared yet, since the object may rightly hold surfaces until it is
    // destroyed.
    EXPECT_EQ(streams, host::openStreams());
    if (r.check) r.check(*tvout, *this);

    // Destroyed here rather than with the fixture, so that the counts below include everything the
    // destructor releases.
    tvout.reset();
    EXPECT_EQ(objects, host::liveObjects()) << ::testing::PrintToString(host::liveObjectList());
    EXPECT_EQ(descriptors, host::openDescriptors());
    EXPECT_EQ(streams, host::openStreams());
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so no two rows may share both fault and operation.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = std::string(info.param.fault) + "_x_" + info.param.operation;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // may hold.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A row added to one of the builders becomes a test by itself; nothing else has to be registered.
INSTANTIATE_TEST_SUITE_P(EveryFaultPoint, FaultMatrixTest, ::testing::ValuesIn(allRows()), rowName);

}  // namespace
}  // namespace test
}  // namespace tvout
