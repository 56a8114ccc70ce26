// The host composer: layers, transactions, surfaces and their two buffers, the
// two reference counts of a surface, and the fault switches.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "LayerTest.h"
#include "Pixels.h"
#include "pixels/DeferredErase.h"
#include "surfaceflinger/BufferPages.h"

// Some tests look at a surface's address after it is gone, on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace tvout {
namespace test {
namespace {

using android::NO_ERROR;
using android::sp;
using android::SurfaceComposerClient;
using host::FaultMode;
using host::FaultPoint;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ComposerTest : public LayerTest {};

TEST_F(ComposerTest, JournalTellsALayersLifeCallByCall) {
    Control control = create("TvoutSubtitle", 1920, 1080);
    ASSERT_TRUE(control);
    const std::string n = newestLayer();
    SurfaceRef surface = control->getSurface();
    sp<ANativeWindow> window = surface;
    window->perform(window.get(), NATIVE_WINDOW_SET_USAGE, 0x20000100);
    SurfaceComposerClient::openGlobalTransaction();
    control->setLayer(0x800000);
    control->show(-1);
    control->setPosition(0, 702);
    SurfaceComposerClient::closeGlobalTransaction(false);
    Info info{};
    surface->isValid();
    surface->lock(&info);
    surface->unlockAndPost();
    control->hide();
    control->setSize(1280, 720);
    control.clear();

    EXPECT_THAT(journal().sfCalls(),
                ElementsAre("new SurfaceComposerClient() = client#" +
                                std::to_string(host::objectSerial(client.get())),
                            "createSurface(\"TvoutSubtitle\", 0, 1920, 1080, 1, 0) = " + n,
                            n + " getSurface() = ok", n + " setUsage(0x20000100)",
                            "openGlobalTransaction()", n + " setLayer(8388608)", n + " show(-1)",
                            n + " setPosition(0, 702)", "closeGlobalTransaction(false)",
                            n + " isValid() = 1", n + " lock = 0 (1920x1080 stride 1920)",
                            n + " post", n + " hide()", n + " setSize(1280, 720)", n + " removed"));
}

TEST_F(ComposerTest, LayersAreNumberedInCreationOrderAndListedWhileAlive) {
    Control a = create("A", 4, 4), b = create("B", 4, 4), c = create("C", 4, 4);
    auto layers = compositor().layers();
    ASSERT_EQ(3u, layers.size());
    EXPECT_EQ("A", layers[0].name);
    EXPECT_EQ(layers[0].serial + 1, layers[1].serial);
    EXPECT_EQ(layers[1].serial + 1, layers[2].serial);
    // New layers are hidden, unplaced and empty until someone says otherwise.
    EXPECT_FALSE(layers[0].shown);
    EXPECT_EQ(0, layers[0].layer);
    EXPECT_EQ(4, layers[0].width);
    EXPECT_FALSE(layers[0].hasContent);

    b.clear();
    layers = compositor().layers();
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ("A", layers[0].name);
    EXPECT_EQ("C", layers[1].name);
}

TEST_F(ComposerTest, CreateSurfaceRefusesFormatsItCannotShow) {
    for (android::PixelFormat format : {0, 2, -1}) {
        journal().clear();
        EXPECT_FALSE(create("Odd", 8, 8, format)) << "format " << format;
        EXPECT_THAT(journal().sfCalls(), ElementsAre("createSurface(\"Odd\", 0, 8, 8, " +
                                                     std::to_string(format) + ", 0) = null"));
    }
    EXPECT_THAT(compositor().layers(), IsEmpty());
}

TEST_F(ComposerTest, StrideIsTheWidthRoundedUpTo32Pixels) {
    struct Case {
        uint32_t width, stride;
    };
    const Case kCases[] = {{1, 32},    {31, 32},     {32, 32},     {33, 64},
                           {720, 736}, {1280, 1280}, {1536, 1536}, {1920, 1920}};
    for (const Case& c : kCases) {
        Control control = create("Stride", c.width, 3);
        SurfaceRef surface = control->getSurface();
        Info info{};
        ASSERT_EQ(NO_ERROR, surface->lock(&info)) << "width " << c.width;
        EXPECT_EQ(c.width, info.w);
        EXPECT_EQ(3u, info.h);
        EXPECT_EQ(c.stride, info.s) << "width " << c.width;
        EXPECT_EQ(android::PIXEL_FORMAT_RGBA_8888, info.format);
        ASSERT_NE(nullptr, info.bits);
        // The whole stride of every row is the caller's to write (the sanitizer build
        // catches a buffer that is any shorter).
        std::memset(info.bits, 0xAB, size_t(info.s) * info.h * 4);
        EXPECT_EQ(NO_ERROR, surface->unlockAndPost());
    }
}

TEST_F(ComposerTest, LockFailsWithoutPixelsForSizesNoBufferCanHave) {
    struct Case {
        uint32_t w, h;
    };
    const Case kCases[] = {{0, 0},
                           {0, 10},
                           {10, 0},
                           {16385, 1},
                           {1, 16385},
                           {16384, 16384},
                           {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Case& c : kCases) {
        Control control = create("Empty", c.w, c.h);
        const std::string n = newestLayer();
        SurfaceRef surface = control->getSurface();
        Info info;
        std::memset(&info, 0x5A, sizeof info);
        journal().clear();

        EXPECT_NE(NO_ERROR, surface->lock(&info)) << c.w << "x" << c.h;

        EXPECT_EQ(nullptr, info.bits) << c.w << "x" << c.h;
        EXPECT_EQ(0u, info.w);
        EXPECT_EQ(0u, info.s);
        EXPECT_NE(NO_ERROR, surface->unlockAndPost()) << "nothing was locked";
        EXPECT_THAT(journal().sfCalls(), ElementsAre(n + " lock = ERROR", n + " post = ERROR"));
        host::LayerInfo layer;
        ASSERT_TRUE(compositor().findLayer("Empty", &layer));
        EXPECT_FALSE(layer.hasContent);
    }
}

TEST_F(ComposerTest, LockIsRefusedTwiceBeforeAPostAndPostNeedsALock) {
    Control control = create("Twice", 16, 16);
    SurfaceRef surface = control->getSurface();
    EXPECT_NE(NO_ERROR, surface->unlockAndPost());
    EXPECT_NE(NO_ERROR, surface->lock(nullptr));
    Info first{}, second{};
    ASSERT_EQ(NO_ERROR, surface->lock(&first));
    EXPECT_EQ(android::INVALID_OPERATION, surface->lock(&second));
    EXPECT_EQ(nullptr, second.bits);
    // Through the same record, as an object locking on two threads does: the
    // refusal leaves it to the lock in progress, which may be drawing through it.
    Info shared = first;
    EXPECT_EQ(android::INVALID_OPERATION, surface->lock(&shared));
    EXPECT_EQ(0, std::memcmp(&first, &shared, sizeof first));
    EXPECT_EQ(NO_ERROR, surface->unlockAndPost()) << "the first lock still stands";
}

// A Lock fault fails a lock that would have had the buffer, never a refused one:
// a second lock with the fault set leaves the first lock's record, which its
// thread may be drawing through, and leaves the fault for the next real lock.
TEST_F(ComposerTest, ARefusedLockLeavesTheRecordAndTheLockFault) {
    Control control = create("Faulted", 16, 16);
    SurfaceRef surface = control->getSurface();
    Info first{};
    ASSERT_EQ(NO_ERROR, surface->lock(&first));
    host::setFault(FaultPoint::Lock, FaultMode::Once);
    Info shared = first;
    EXPECT_EQ(android::INVALID_OPERATION, surface->lock(&shared));
    EXPECT_EQ(0, std::memcmp(&first, &shared, sizeof first));
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost()) << "the first lock still stands";

    Info next = first;
    EXPECT_EQ(android::UNKNOWN_ERROR, surface->lock(&next)) << "the fault waited for this lock";
    EXPECT_EQ(nullptr, next.bits);
    EXPECT_NE(NO_ERROR, surface->unlockAndPost()) << "a faulted lock holds no buffer";
    ASSERT_EQ(NO_ERROR, surface->lock(&next));
    EXPECT_NE(nullptr, next.bits);
    EXPECT_EQ(NO_ERROR, surface->unlockAndPost());
}

TEST_F(ComposerTest, ChangesInsideATransactionShowTogetherAtTheOutermostClose) {
    Control control = create("Moved", 10, 10);
    auto geometry = [] {
        host::LayerInfo l = host::compositor().layers().at(0);
        return std::vector<int>{l.layer, l.shown, l.x, l.y, l.width, l.height};
    };

    SurfaceComposerClient::openGlobalTransaction();
    SurfaceComposerClient::openGlobalTransaction();
    control->setLayer(7);
    control->show(-1);
    control->setPosition(-3, 20);
    control->setSize(30, 40);
    EXPECT_EQ(geometry(), (std::vector<int>{0, 0, 0, 0, 10, 10})) << "before any close";
    SurfaceComposerClient::closeGlobalTransaction(false);
    EXPECT_EQ(geometry(), (std::vector<int>{0, 0, 0, 0, 10, 10})) << "after the inner close";
    SurfaceComposerClient::closeGlobalTransaction(false);
    EXPECT_EQ(geometry(), (std::vector<int>{7, 1, -3, 20, 30, 40})) << "after the outer close";

    // Outside a transaction each change shows at once; a stray close changes nothing.
    control->setPosition(5, 6);
    EXPECT_EQ(geometry(), (std::vector<int>{7, 1, 5, 6, 30, 40}));
    SurfaceComposerClient::closeGlobalTransaction(false);
    control->hide();
    EXPECT_EQ(geometry(), (std::vector<int>{7, 0, 5, 6, 30, 40}));
}

TEST_F(ComposerTest, LockAfterSetSizeHandsOutABufferOfTheSizeInForce) {
    Control control = create("Grown", 1, 1);
    SurfaceRef surface = control->getSurface();
    Info info{};
    ASSERT_EQ(NO_ERROR, surface->lock(&info));
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());

    SurfaceComposerClient::openGlobalTransaction();
    control->setSize(1280, 720);
    ASSERT_EQ(NO_ERROR, surface->lock(&info));
    EXPECT_EQ(1u, info.w) << "the size waits for the close";
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
    SurfaceComposerClient::closeGlobalTransaction(false);

    ASSERT_EQ(NO_ERROR, surface->lock(&info));
    EXPECT_EQ(1280u, info.w);
    EXPECT_EQ(720u, info.h);
    EXPECT_EQ(1280u, info.s);
    std::memset(info.bits, 0, size_t(info.s) * info.h * 4);
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());

    control->setSize(720, 2);
    ASSERT_EQ(NO_ERROR, surface->lock(&info));
    EXPECT_EQ(720u, info.w);
    EXPECT_EQ(736u, info.s);
    std::memset(info.bits, 0, size_t(info.s) * info.h * 4);
}

// Two buffers, swapped like a device's queue: a post shows the buffer itself, the
// next lock hands out the other one with whatever it held.
TEST_F(ComposerTest, PostShowsTheLockedBufferAndTheNextLockHandsOutTheOther) {
    Control control = create("Queue", 40, 2);
    SurfaceRef surface = control->getSurface();
    host::Image shown;

    Info first{};
    ASSERT_EQ(NO_ERROR, surface->lock(&first));
    fill(first, 0xFFFF0000);
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());

    Info second{};
    ASSERT_EQ(NO_ERROR, surface->lock(&second));
    EXPECT_NE(first.bits, second.bits);
    fill(second, 0xFF00FF00);
    ASSERT_TRUE(compositor().layerContent("Queue", &shown));
    EXPECT_TRUE(BoxIs(shown, 0, 0, 40, 2, 0xFFFF0000)) << "the drawn buffer is not shown yet";
    ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
    ASSERT_TRUE(compositor().layerContent("Queue", &shown));
    EXPECT_TRUE(BoxIs(shown, 0, 0, 40, 2, 0xFF00FF00));

    Info third{};
    ASSERT_EQ(NO_ERROR, surface->lock(&third));
    EXPECT_EQ(first.bits, third.bits);
    EXPECT_EQ(0xFFu, static_cast<uint8_t*>(third.bits)[0]) << "it still holds the red frame";
    static_cast<uint8_t*>(third.bits)[0] = 0;
    ASSERT_TRUE(compositor().layerContent("Queue", &shown));
    EXPECT_TRUE(PixelIs(shown, 0, 0, 0xFF00FF00)) << "drawing goes to the other buffer";
    host::LayerInfo layer;
    ASSERT_TRUE(compositor().findLayer("Queue", &layer));
    EXPECT_EQ(2, layer.posts);
}

TEST_F(ComposerTest, GetSurfaceHandsOutTheSameSurfaceEveryTime) {
    Control control = create("Same", 4, 4);
    SurfaceRef first = control->getSurface();
    SurfaceRef again = control->getSurface();
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(1, host::liveObjects("Surface"));
}

TEST_F(ComposerTest, UsageSetThroughTheWindowReachesLocksAndTheLayer) {
    Control control = create("Usage", 4, 4);
    sp<ANativeWindow> window = control->getSurface();
    EXPECT_EQ(0, window->perform(window.get(), NATIVE_WINDOW_SET_USAGE, 0x40100));
    EXPECT_NE(0, window->perform(window.get(), 99, 1)) << "an operation the window lacks";
    EXPECT_NE(0, window->perform(nullptr, NATIVE_WINDOW_SET_USAGE, 1));

    host::LayerInfo layer;
    ASSERT_TRUE(compositor().findLayer("Usage", &layer));
    EXPECT_EQ(0x40100u, layer.usage);
    Info info{};
    ASSERT_EQ(NO_ERROR, control->getSurface()->lock(&info));
    EXPECT_EQ(0x40100u, info.usage);
}

TEST_F(ComposerTest, DroppingTheLastControlTakesTheLayerOffWhileItsSurfaceLives) {
    Shown s = showPainted("Gone", 1, 0, 0, 8, 8, 0xFFFFFFFF);
    const std::string n = newestLayer();
    sp<ANativeWindow> window = s.surface;
    Control second = s.control;
    s.control.clear();
    EXPECT_EQ(1u, compositor().layers().size()) << "another reference still holds the control";
    journal().clear();

    second.clear();

    EXPECT_THAT(compositor().layers(), IsEmpty());
    EXPECT_TRUE(PixelIs(compositor().compose(), 0, 0, 0xFF000000));
    EXPECT_EQ(1, host::liveObjects("Surface"));
    EXPECT_EQ(0, host::liveObjects("SurfaceControl"));
    // The surface has nowhere to show a buffer any more, and says so.
    EXPECT_FALSE(s.surface->isValid());
    Info info{};
    EXPECT_NE(NO_ERROR, s.surface->lock(&info));
    EXPECT_EQ(nullptr, info.bits);
    EXPECT_THAT(journal().sfCalls(),
                ElementsAre(n + " removed", n + " isValid() = 0", n + " lock = ERROR"));

    s.surface.clear();
    window.clear();
    client.clear();
    EXPECT_EQ(0, host::liveObjects()) << ::testing::PrintToString(host::liveObjectList());
}

// Buffers are pages given back when their layer goes; the last few freed are kept
// and handed to the next buffer of their size, cleared as fresh pages are.
TEST_F(ComposerTest, ALayerMadeAgainAtItsSizeTakesTheBuffersItsPredecessorFreed) {
    android::composer::dropKeptBuffers();
    Shown first = showPainted("First", 1, 0, 0, 64, 32, 0xFFFF0000);
    const void* firstBits[2] = {};
    for (const void*& bits : firstBits) {
        Info info{};
        ASSERT_EQ(NO_ERROR, first.surface->lock(&info));
        bits = info.bits;
        fill(info, 0xFF00FF00);
        ASSERT_EQ(NO_ERROR, first.surface->unlockAndPost());
    }
    first = Shown();
    EXPECT_EQ(2u, android::composer::bufferPageCounts().kept);

    Control again = create("Again", 64, 32);
    SurfaceRef surface = again->getSurface();
    Info info{};
    ASSERT_EQ(NO_ERROR, surface->lock(&info));

    EXPECT_TRUE(info.bits == firstBits[0] || info.bits == firstBits[1]);
    const auto* bytes = static_cast<const uint8_t*>(info.bits);
    EXPECT_TRUE(std::all_of(bytes, bytes + size_t(info.s) * info.h * 4, [](uint8_t b) {
        return b == 0;
    })) << "a kept buffer starts transparent";
    const android::composer::BufferPageCounts counts = android::composer::bufferPageCounts();
    EXPECT_EQ(2u, counts.mapped);
    EXPECT_EQ(1u, counts.reused);
    EXPECT_EQ(0u, counts.unmapped);
}

struct KeptCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> freed;  // sizes of one buffer each, in this order
    size_t kept;
    uint64_t unmapped;
};

// Past either bound the oldest kept buffer is unmapped; one larger than the byte
// bound is never kept. Rows 1024 pixels wide are 4 KiB: the sizes below are whole
// huge pages, so each is mapped at exactly its size. The sizes shrink, so that no
// kept buffer can serve the oldest size but the newest finds its own.
std::vector<KeptCase> keptCases() {
    using android::composer::kKeptBuffers;
    using android::composer::kKeptBytes;
    auto rows = [](size_t bytes) { return static_cast<uint32_t>(bytes / 4096); };
    KeptCase count{"count", {}, kKeptBuffers, 1};
    for (uint32_t i = 0; i <= kKeptBuffers; ++i)
        count.freed.push_back({64 + 32 * uint32_t(kKeptBuffers - i), 32});
    return {
        count,
        {"bytes",
         {{1024, rows(kKeptBytes / 2)},
          {1024, rows(kKeptBytes / 2 - (2u << 20))},
          {1024, rows(4u << 20)}},
         2,
         1},
        {"too_large_to_keep", {{1024, rows(kKeptBytes + (2u << 20))}}, 0, 1},
    };
}

class KeptBufferTest : public ComposerTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptBufferTest, TheOldestGoesBackToTheSystemPastTheBound) {
    const KeptCase& c = GetParam();
    android::composer::dropKeptBuffers();
    std::vector<Shown> layers;
    for (const auto& size : c.freed)
        layers.push_back(showPainted("Freed", 1, 0, 0, size.first, size.second, 0xFFFFFFFF));
    for (Shown& layer : layers) layer = Shown();
    android::composer::BufferPageCounts counts = android::composer::bufferPageCounts();
    EXPECT_EQ(c.kept, counts.kept);
    EXPECT_EQ(c.unmapped, counts.unmapped);
    EXPECT_LE(counts.keptBytes, android::composer::kKeptBytes);

    // The oldest freed size was the one given back: a buffer of it is mapped afresh,
    // and one of the newest freed size is taken from the kept ones.
    for (const auto& size : {c.freed.front(), c.freed.back()}) {
        Control control = create("Again", size.first, size.second);
        SurfaceRef surface = control->getSurface();
        Info info{};
        ASSERT_EQ(NO_ERROR, surface->lock(&info));
    }
    counts = android::composer::bufferPageCounts();
    EXPECT_EQ(c.freed.size() + 1 + (c.kept == 0 ? 1 : 0), counts.mapped);
    EXPECT_EQ(c.kept == 0 ? 0u : 1u, counts.reused);
}

INSTANTIATE_TEST_SUITE_P(Bounds, KeptBufferTest, ::testing::ValuesIn(keptCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Which kept mapping a buffer takes: the smallest that holds it, if it is at most
// kKeptFit times as large; its own pages cleared whatever was drawn there before.
struct FitCase {
    const char* name;
    std::vector<uint32_t> keptRows;  // 1024-pixel rows of each buffer freed, oldest first
    uint32_t rows;                   // of the buffer made next
    int takes;                       // index in keptRows of the one it takes, or -1
};

class KeptFitTest : public ComposerTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(KeptFitTest, ABufferTakesTheSmallestKeptMappingThatHoldsIt) {
    const FitCase& c = GetParam();
    android::composer::dropKeptBuffers();
    // Each layer's two buffers drawn, so both are mapped and both are kept.
    std::vector<std::vector<const void*>> bits;
    {
        std::vector<Control> layers;
        for (uint32_t rows : c.keptRows) {
            layers.push_back(create("Freed", 1024, rows));
            SurfaceRef surface = layers.back()->getSurface();
            bits.emplace_back();
            for (int i = 0; i < 2; ++i) {
                Info info{};
                ASSERT_EQ(NO_ERROR, surface->lock(&info));
                bits.back().push_back(info.bits);
                fill(info, 0xFF00FF00);
                ASSERT_EQ(NO_ERROR, surface->unlockAndPost());
            }
        }
    }
    const uint64_t mapped = android::composer::bufferPageCounts().mapped;
    ASSERT_EQ(2 * c.keptRows.size(), android::composer::bufferPageCounts().kept);

    Control control = create("Next", 1024, c.rows);
    SurfaceRef surface = control->getSurface();
    Info info{};
    ASSERT_EQ(NO_ERROR, surface->lock(&info));
    const android::composer::BufferPageCounts counts = android::composer::bufferPageCounts();
    EXPECT_EQ(mapped + (c.takes < 0 ? 1 : 0), counts.mapped);
    EXPECT_EQ(c.takes < 0 ? 0u : 1u, counts.reused);
    if (c.takes >= 0) {
        EXPECT_THAT(bits[size_t(c.takes)], Contains(info.bits)) << "took another mapping";
    }
    const auto* bytes = static_cast<const uint8_t*>(info.bits);
    EXPECT_TRUE(std::all_of(bytes, bytes + size_t(info.s) * info.h * 4, [](uint8_t b) {
        return b == 0;
    })) << "a buffer starts transparent";
#if defined(TVOUT_POISON_PENDING_ROWS)
    // In the sanitizer build the rest of a larger mapping belongs to no buffer.
    const size_t size = size_t(info.s) * info.h * 4;
    EXPECT_EQ(nullptr, __asan_region_is_poisoned(const_cast<uint8_t*>(bytes), size));
    if (c.takes >= 0 && c.keptRows[size_t(c.takes)] > c.rows) {
        EXPECT_TRUE(__asan_address_is_poisoned(bytes + size));
    }
#endif
}

// 256 rows are 1 MiB; none of the sizes below is rounded up to huge pages.
const FitCase kFitCases[] = {
    {"same_size", {256}, 256, 0},
    {"smaller_buffer_in_a_larger_mapping", {512}, 256, 0},
    {"the_smallest_that_holds_it_not_the_newest", {768, 512, 768}, 256, 1},
    {"three_times_as_large", {768}, 256, 0},
    {"not_four_times", {1024}, 256, -1},
    {"never_a_smaller_one", {256}, 512, -1},
};

INSTANTIATE_TEST_SUITE_P(Fit, KeptFitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTest, PostingAfterTheLayerWentShowsNothing) {
    Control control = create("Late", 8, 8);
    SurfaceRef surface = control->getSurface();
    Info info{};
    ASSERT_EQ(NO_ERROR, surface->lock(&info));
    fill(info, 0xFFFFFFFF);
    control.clear();
    EXPECT_NE(NO_ERROR, surface->unlockAndPost());
    EXPECT_FALSE(compositor().findLayer("Late", nullptr));
    EXPECT_TRUE(PixelIs(compositor().compose(), 0, 0, 0xFF000000));
}

// A surface has two counts, RefBase's and the native window's; it lives while
// either holds it, and sp<ANativeWindow> only ever touches the window's.
TEST_F(ComposerTest, SurfaceLivesWhileEitherCountHoldsIt) {
    Control control = create("Counts", 4, 4);
    SurfaceRef surface = control->getSurface();
    const void* object = host::journal().entries(host::Channel::Obj).back().object;
    sp<ANativeWindow> window = surface;
    EXPECT_EQ(1, window->getWindowRefCount());

    surface.clear();
    control.clear();
    EXPECT_EQ(1, host::liveObjects("Surface")) << "the window reference alone keeps it";
    EXPECT_EQ(0, window->perform(window.get(), NATIVE_WINDOW_SET_USAGE, 0x100));

    window.clear();
    EXPECT_EQ(0, host::liveObjects("Surface"));

    std::vector<host::RefOp> windowOps;
    for (const host::Entry& e : journal().refEvents())
        if (e.object == object && e.id == &window) windowOps.push_back(e.refOp);
    EXPECT_THAT(windowOps, ElementsAre(host::RefOp::WindowInc, host::RefOp::WindowDec));
}

TEST_F(ComposerTest, WindowCountReachingZeroLeavesAStronglyHeldSurface) {
    Control control = create("Counts", 4, 4);
    SurfaceRef surface = control->getSurface();
    control.clear();
    { sp<ANativeWindow> window = surface; }
    EXPECT_EQ(1, host::liveObjects("Surface"));
    EXPECT_FALSE(surface->isValid());
    surface.clear();
    EXPECT_EQ(0, host::liveObjects("Surface"));
}

// Each fault switch fails its call once or until switched off, with the journal
// saying so; the second call shows which.
struct FaultCase {
    FaultPoint point;
    FaultMode mode;
};

class ComposerFaultTest : public ComposerTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // The call the switch guards; true when it did its work.
    bool attempt(FaultPoint point) {
        Control control = create("Fault", 4, 4);
        if (point == FaultPoint::CreateSurface) return bool(control);
        SurfaceRef surface = control->getSurface();
        if (point == FaultPoint::GetSurface) return bool(surface);
        if (point == FaultPoint::IsValid) return surface->isValid();
        Info info{};
        bool locked = surface->lock(&info) == NO_ERROR;
        if (locked) surface->unlockAndPost();
        return locked && info.bits != nullptr;
    }
};

TEST_P(ComposerFaultTest, FailsOnceOrAlways) {
    const FaultCase c = GetParam();
    host::setFault(c.point, c.mode);
    EXPECT_FALSE(attempt(c.point)) << "first call";
    EXPECT_EQ(c.mode == FaultMode::Once, attempt(c.point)) << "second call";
    host::clearFaults();
    EXPECT_TRUE(attempt(c.point)) << "switched off";
}

std::string faultName(const ::testing::TestParamInfo<FaultCase>& info) {
    return std::string(host::faultPointName(info.param.point)) +
           (info.param.mode == FaultMode::Once ? "Once" : "Always");
}

INSTANTIATE_TEST_SUITE_P(Switches, ComposerFaultTest,
                         ::testing::Values(FaultCase{FaultPoint::CreateSurface, FaultMode::Once},
                                           FaultCase{FaultPoint::CreateSurface, FaultMode::Always},
                                           FaultCase{FaultPoint::GetSurface, FaultMode::Once},
                                           FaultCase{FaultPoint::GetSurface, FaultMode::Always},
                                           FaultCase{FaultPoint::IsValid, FaultMode::Once},
                                           FaultCase{FaultPoint::IsValid, FaultMode::Always},
                                           FaultCase{FaultPoint::Lock, FaultMode::Once},
                                           FaultCase{FaultPoint::Lock, FaultMode::Always}),
                         faultName);

TEST_F(ComposerTest, FaultedCallsAreJournalledAsFailures) {
    host::setFault(FaultPoint::CreateSurface, FaultMode::Once);
    EXPECT_FALSE(create("TvoutSuspend", 1536, 360));
    Control control = create("TvoutSuspend", 1536, 360);
    const std::string n = newestLayer();
    host::setFault(FaultPoint::GetSurface, FaultMode::Once);
    EXPECT_FALSE(control->getSurface());
    SurfaceRef surface = control->getSurface();
    host::setFault(FaultPoint::IsValid, FaultMode::Once);
    surface->isValid();
    host::setFault(FaultPoint::Lock, FaultMode::Once);
    Info info{};
    surface->lock(&info);

    std::vector<std::string> sf = journal().sfCalls();
    sf.erase(sf.begin());  // the client
    EXPECT_THAT(sf, ElementsAre("createSurface(\"TvoutSuspend\", 0, 1536, 360, 1, 0) = null",
                                "createSurface(\"TvoutSuspend\", 0, 1536, 360, 1, 0) = " + n,
                                n + " getSurface() = null", n + " getSurface() = ok",
                                n + " isValid() = 0", n + " lock = ERROR"));
}

}  // namespace
}  // namespace test
}  // namespace tvout
