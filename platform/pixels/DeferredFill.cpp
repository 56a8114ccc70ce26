#include "pixels/DeferredFill.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "cutils/memory.h"

namespace tvout {
namespace pixels {

// The locked buffers and the fills put off inside them. Looked up under the mutex
// once per erase, line of text or post; the rows themselves are written outside it,
// by the thread drawing into the buffer.
struct DeferredFills {
    static const int kBuffers = 8;
    static const int kFills = 8;

    struct Buffer {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
    };

    std::mutex mutex;
    Buffer buffers[kBuffers];
    DeferredFill fills[kFills];
    bool used[kFills] = {};
    std::atomic<int> active{0};  // fills in use: none is the common case, checked unlocked

    static DeferredFills& get() {
        static DeferredFills* all = new DeferredFills;  // never destroyed: used at exit
        return *all;
    }

    static const uint8_t* end(const DeferredFill& f) {
        return f.mBase + (f.mHeight - 1) * f.mRowBytes + int64_t(f.mWidth) * 4;
    }
    static bool overlaps(const DeferredFill& f, const uint8_t* begin, const uint8_t* stop) {
        return f.mBase < stop && begin < end(f);
    }
    static bool same(const DeferredFill& f, const void* pixels, int64_t rowBytes, int width,
                     int height) {
        return f.mBase == pixels && f.mRowBytes == rowBytes && f.mWidth == width &&
               f.mHeight == height;
    }
    static void start(DeferredFill& f, uint8_t* base, int64_t rowBytes, int width, int height,
                      uint32_t value) {
        f.mBase = base;
        f.mRowBytes = rowBytes;
        f.mWidth = width;
        f.mHeight = height;
        f.mValue = value;
        std::memset(f.mPending, 0, sizeof f.mPending);
        for (int y = 0; y < height; y += 64)
            f.mPending[y / 64] =
                height - y >= 64 ? ~uint64_t(0) : (uint64_t(1) << (height - y)) - 1;
    }
    void release(int i) {
        used[i] = false;
        active.fetch_sub(1, std::memory_order_relaxed);
    }
    // Ends (fills, or with `write` false forgets) every fill overlapping [begin, stop)
    // but `keep`; returns the index of a fill of exactly the bitmap's shape, or -1.
    int endOverlapping(const uint8_t* begin, const uint8_t* stop, const void* pixels,
                       int64_t rowBytes, int width, int height, bool keepSame, bool write) {
        int kept = -1;
        for (int i = 0; i < kFills; ++i) {
            if (!used[i] || !overlaps(fills[i], begin, stop)) continue;
            if (keepSame && kept < 0 && same(fills[i], pixels, rowBytes, width, height)) {
                kept = i;
                continue;
            }
            if (write) fills[i].fillAll();
            release(i);
        }
        return kept;
    }
};

namespace {

const uint8_t* bitmapEnd(const void* pixels, int64_t rowBytes, int width, int height) {
    return static_cast<const uint8_t*>(pixels) + (height - 1) * rowBytes + int64_t(width) * 4;
}

bool hasPixels(const void* pixels, int width, int height) {
    return pixels && width > 0 && height > 0;
}

// android_memset32 takes a value of equal bytes to memset itself. A fill's rows are
// 4-aligned: deferFill() takes no other.
void fill(uint8_t* at, size_t bytes, uint32_t value) {
    android_memset32(reinterpret_cast<uint32_t*>(at), value, bytes);
}

}  // namespace

// Runs of pending rows are filled at once where rows follow each other without a
// gap, so the rest of a frame's erase costs what the erase would have. The runs are
// found a word of rows at a time.
void DeferredFill::fillRows(int y0, int y1) {
    if (y0 < 0) y0 = 0;
    if (y1 > mHeight) y1 = mHeight;
    const size_t rowLength = size_t(mWidth) * 4;
    const bool contiguous = mRowBytes == int64_t(rowLength);
    // The first pending row at or after y, or y1.
    auto nextPending = [&](int y) {
        while (y < y1) {
            const uint64_t word = mPending[y / 64] >> (y % 64);
            if (word) return std::min(y1, y + __builtin_ctzll(word));
            y = (y / 64 + 1) * 64;
        }
        return y1;
    };
    // The first row at or after y that is not pending, or y1.
    auto nextDone = [&](int y) {
        while (y < y1) {
            const uint64_t word = ~mPending[y / 64] >> (y % 64);
            if (word) return std::min(y1, y + __builtin_ctzll(word));
            y = (y / 64 + 1) * 64;
        }
        return y1;
    };
    for (int y = nextPending(y0); y < y1; y = nextPending(y)) {
        const int run = nextDone(y);
        for (int r = y; r < run;) {  // the run's rows are no longer pending
            const int end = std::min(run, (r / 64 + 1) * 64);
            const int n = end - r;
            const uint64_t bits = n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1) << (r % 64);
            mPending[r / 64] &= ~bits;
            r = end;
        }
        if (contiguous) {
            fill(mBase + y * mRowBytes, size_t(run - y) * rowLength, mValue);
        } else {
            for (int r = y; r < run; ++r) fill(mBase + r * mRowBytes, rowLength, mValue);
        }
        y = run;
    }
}

void bufferLocked(void* bits, size_t bytes) {
    if (!bits || bytes == 0) return;
    DeferredFills& all = DeferredFills::get();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (DeferredFills::Buffer& b : all.buffers) {
        if (b.begin) continue;
        b.begin = static_cast<const uint8_t*>(bits);
        b.end = b.begin + bytes;
        return;
    }
}

namespace {

void bufferGone(void* bits, bool write) {
    if (!bits) return;
    DeferredFills& all = DeferredFills::get();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (DeferredFills::Buffer& b : all.buffers) {
        if (b.begin != bits) continue;
        all.endOverlapping(b.begin, b.end, nullptr, 0, 0, 0, false, write);
        b = DeferredFills::Buffer();
    }
}

}  // namespace

void bufferPosted(void* bits) { bufferGone(bits, true); }
void bufferDropped(void* bits) { bufferGone(bits, false); }

bool deferFill(void* pixels, int64_t rowBytes, int width, int height, uint32_t value) {
    if (!hasPixels(pixels, width, height) || height > DeferredFill::kMaxRows) return false;
    if (reinterpret_cast<uintptr_t>(pixels) % 4 != 0 || rowBytes % 4 != 0) return false;
    const uint8_t* begin = static_cast<const uint8_t*>(pixels);
    const uint8_t* stop = bitmapEnd(pixels, rowBytes, width, height);
    DeferredFills& all = DeferredFills::get();
    std::lock_guard<std::mutex> lock(all.mutex);
    bool inLocked = false;
    for (const DeferredFills::Buffer& b : all.buffers)
        inLocked = inLocked || (b.begin && b.begin <= begin && stop <= b.end);
    // An erase done at once must still come after every fill put off beneath it.
    int slot = all.endOverlapping(begin, stop, pixels, rowBytes, width, height, inLocked, true);
    if (!inLocked) return false;
    if (slot < 0) {
        for (int i = 0; i < DeferredFills::kFills && slot < 0; ++i)
            if (!all.used[i]) slot = i;
        if (slot < 0) return false;
        all.used[slot] = true;
        all.active.fetch_add(1, std::memory_order_relaxed);
    }
    // The rows an earlier put-off erase of the same pixels left, or that draws wrote
    // since, are all erased again by this one.
    DeferredFills::start(all.fills[slot], static_cast<uint8_t*>(pixels), rowBytes, width, height,
                         value);
    return true;
}

DeferredFill* pendingFill(const void* pixels, int64_t rowBytes, int width, int height) {
    DeferredFills& all = DeferredFills::get();
    if (all.active.load(std::memory_order_relaxed) == 0) return nullptr;
    if (!hasPixels(pixels, width, height)) return nullptr;
    std::lock_guard<std::mutex> lock(all.mutex);
    int kept = all.endOverlapping(static_cast<const uint8_t*>(pixels),
                                  bitmapEnd(pixels, rowBytes, width, height), pixels, rowBytes,
                                  width, height, true, true);
    return kept < 0 ? nullptr : &all.fills[kept];
}

void endFills(const void* pixels, int64_t rowBytes, int width, int height) {
    DeferredFills& all = DeferredFills::get();
    if (all.active.load(std::memory_order_relaxed) == 0) return;
    if (!hasPixels(pixels, width, height)) return;
    std::lock_guard<std::mutex> lock(all.mutex);
    all.endOverlapping(static_cast<const uint8_t*>(pixels),
                       bitmapEnd(pixels, rowBytes, width, height), nullptr, 0, 0, 0, false, true);
}

}  // namespace pixels
}  // namespace tvout
