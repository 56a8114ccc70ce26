// A warm subtitle or suspend frame allocates nothing on the heap: bitmap, erase,
// canvas, paint, line counting and the text box all run on fixed data and caches.
// This file replaces the global operator new of the test program with one that
// counts, only while a test asks it to.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "PlatformTest.h"
#include "host/Image.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "skia/SkTextBox.h"

namespace {

// Both counters are constant-initialized, so a static constructor that allocates before main
// already finds them valid. They are atomic because any thread may call operator new while a test
// counts.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

// Returns null on failure, which is what the nothrow forms of operator new hand back; the throwing
// forms go through allocateOrThrow. It takes memory straight from malloc, so code that calls
// malloc itself is not counted.
void* allocate(size_t size) noexcept {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which allocateOrThrow would take for exhausted memory, so a
    // request for zero bytes asks for one.
    return std::malloc(size ? size : 1);
}

void* allocateOrThrow(size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// These forms are replaced together: what comes from malloc here must go back through free,
// whichever matching delete the caller uses. Deletes are not counted.
void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tvout {
namespace test {
namespace {

class TextAllocationTest : public PlatformTest {
protected:
    // Runs `frame` once cold, then counts the allocations of a second, warm run.
    template <typename Frame>
    long warmAllocations(Frame frame) {
        frame();
        // Reset only after the cold run, so whatever that run allocated to fill caches stays out
        // of the result. The count covers every thread of the process until counting stops.
        gAllocations = 0;
        gCounting = true;
        frame();
        gCounting = false;
        return gAllocations;
    }
};

TEST_F(TextAllocationTest, TheCounterSeesAnAllocation) {
    // 100 characters exceed the string's internal buffer, so it allocates exactly once. Without
    // this check, an operator new that was never replaced would let the zero-allocation tests
    // pass.
    long n = warmAllocations([] { std::string grown(100, 'x'); });
    EXPECT_EQ(1, n);
}

// As the subtitle frame lays out "first line\nsecond line that wraps ...".
TEST_F(TextAllocationTest, AWarmSubtitleFrameAllocatesNothing) {
    journal().setEnabled(false);  // as measured: nobody keeps journal lines
    // Created outside the lambda, so the pixel storage is not part of the counted frame; the
    // bitmap only points into it. Its rows are 1920 * 4 = 7680 bytes.
    host::Image layer(1920, 1080);
    char text[1024];
    auto frame = [&] {
        SkBitmap bitmap;
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, 1920, 1080, 7680);
        bitmap.setIsOpaque(true);
        bitmap.setPixels(layer.rgba.data());
        bitmap.eraseARGB(0, 0, 0, 0);
        SkCanvas canvas;
        canvas.setBitmapDevice(bitmap);
        SkPaint paint;
        paint.setAntiAlias(true);
        paint.setTextSize(80);
        paint.setColor(0xFFFFFFFF);
        paint.setTextAlign(SkPaint::kCenter_Align);
        SkTextBox box;
        box.setMode(SkTextBox::kLineBreak_Mode);
        box.setSpacingAlign(SkTextBox::kEnd_SpacingAlign);
        box.setBox(10, 10, 1900, 1060);
        std::memset(text, 0, sizeof text);
        // Copied afresh on each run, because the frame overwrites the newline below and the warm
        // run must find it again.
        std::strcpy(text,
                    "First line\nsecond line, long enough to wrap at the width of the box "
                    "\xED\x95\x9C\xEA\xB8\x80 \xE6\xBC\xA2\xE5\xAD\x97");
        char* newline = std::strrchr(text, '\n');
        int lines = SkTextLineBreaker::CountLines(newline, std::strlen(newline), paint, 1900);
        *newline = '\0';
        // The last paragraph goes to the bottom of the box first; the text before the newline, now
        // terminated there, is drawn above it.
        box.draw(&canvas, newline + 1, std::strlen(newline + 1), paint);
        // Raises the bottom by one text size per counted line: 2 lines give 1060 - 160 = 900.
        box.setBox(10, 10, 1900, static_cast<float>(1060u - static_cast<unsigned>(lines) * 80u));
        box.draw(&canvas, text, std::strlen(text), paint);
    };
    EXPECT_EQ(0, warmAllocations(frame));
}

TEST_F(TextAllocationTest, AWarmSuspendFrameAllocatesNothing) {
    journal().setEnabled(false);
    host::Image layer(1536, 360);
    const char* message = "The TV output is suspended. It comes back when the call ends.";
    auto frame = [&] {
        SkBitmap bitmap;
        bitmap.setConfig(SkBitmap::kARGB_8888_Config, 1536, 360, 6144);
        bitmap.setIsOpaque(true);
        bitmap.setPixels(layer.rgba.data());
        // Fills with opaque black, where the subtitle frame clears to transparent.
        bitmap.eraseARGB(0xFF, 0, 0, 0);
        SkCanvas canvas;
        canvas.setBitmapDevice(bitmap);
        SkPaint paint;
        paint.setAntiAlias(true);
        paint.setTextSize(60);
        paint.setColor(0xFFFFFFFF);
        paint.setTextAlign(SkPaint::kCenter_Align);
        SkTextBox box;
        box.setMode(SkTextBox::kLineBreak_Mode);
        box.setSpacingAlign(SkTextBox::kCenter_SpacingAlign);
        box.setBox(0, 0, 1535, 359);
        box.setSpacing(1, 5);
        box.draw(&canvas, message, std::strlen(message), paint);
    };
    EXPECT_EQ(0, warmAllocations(frame));
}

}  // namespace
}  // namespace test
}  // namespace tvout
