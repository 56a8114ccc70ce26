#include "pixels/DeferredErase.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tvout {
namespace pixels {

// The locked buffers and the erases deferred inside them. Looked up under the
// mutex once per erase, line of text, write through a door or post; the rows
// themselves are written outside it, by the thread drawing into the buffer.
struct DeferredErases {
    static const int kBuffers = 8;
    static const int kErases = 8;

    struct Buffer {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
    };

    std::mutex mutex;
    Buffer buffers[kBuffers];
    DeferredErase erases[kErases];
    bool used[kErases] = {};
    std::atomic<int> active{0};  // erases in use: none is the common case, checked unlocked

    static DeferredErases& get() {
        static DeferredErases* all = new DeferredErases;  // never destroyed: used at exit
        return *all;
    }

    static const uint8_t* end(const DeferredErase& e) {
        return e.mBase + (e.mHeight - 1) * e.mRowBytes + int64_t(e.mWidth) * 4;
    }
    static bool overlaps(const DeferredErase& e, const uint8_t* begin, const uint8_t* stop) {
        return e.mBase < stop && begin < end(e);
    }
    static bool same(const DeferredErase& e, const void* pixels, int64_t rowBytes, int width,
                     int height) {
        return e.mBase == pixels && e.mRowBytes == rowBytes && e.mWidth == width &&
               e.mHeight == height;
    }
    static void start(DeferredErase& e, uint8_t* base, int64_t rowBytes, int width, int height,
                      uint32_t ground) {
        e.mBase = base;
        e.mRowBytes = rowBytes;
        e.mWidth = width;
        e.mHeight = height;
        e.mGround = ground;
        std::memset(e.mPending, 0, sizeof e.mPending);
        for (int y = 0; y < height; y += 64)
            e.mPending[y / 64] =
                height - y >= 64 ? ~uint64_t(0) : (uint64_t(1) << (height - y)) - 1;
        e.poison(0, height, true);
    }
    // Ends, on the rows the write of [begin, stop) reaches, the erase it overlaps.
    static void beforeWrite(DeferredErase& e, const uint8_t* begin, const uint8_t* stop) {
        const size_t rowLength = size_t(e.mWidth) * 4;
        const int first = begin <= e.mBase ? 0 : int((begin - e.mBase) / e.mRowBytes);
        const int last = int(std::min<int64_t>(e.mHeight - 1, (stop - 1 - e.mBase) / e.mRowBytes));
        for (int y = first; y <= last; ++y) {
            const uint8_t* row = e.mBase + y * e.mRowBytes;
            if (!e.rowPending(y) || row + rowLength <= begin || stop <= row) continue;
            if (begin <= row && row + rowLength <= stop)
                e.takeRow(y);
            else
                e.endRows(y, y + 1);
        }
    }
    void release(int i) {
        used[i] = false;
        active.fetch_sub(1, std::memory_order_relaxed);
    }
    // Ends (erases the pending rows of, or with `write` false forgets) every erase
    // overlapping [begin, stop) but, with `keepSame`, one of exactly the bitmap's
    // shape, whose index it returns (or -1).
    int endOverlapping(const uint8_t* begin, const uint8_t* stop, const void* pixels,
                       int64_t rowBytes, int width, int height, bool keepSame, bool write) {
        int kept = -1;
        for (int i = 0; i < kErases; ++i) {
            if (!used[i] || !overlaps(erases[i], begin, stop)) continue;
            if (keepSame && kept < 0 && same(erases[i], pixels, rowBytes, width, height)) {
                kept = i;
                continue;
            }
            if (write)
                erases[i].endAll();
            else
                erases[i].unpoison(0, erases[i].mHeight);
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

#if defined(TVOUT_POISON_PENDING_ROWS)
void poisonBytes(const uint8_t* at, size_t bytes, bool on) {
    if (on)
        ASAN_POISON_MEMORY_REGION(at, bytes);
    else
        ASAN_UNPOISON_MEMORY_REGION(at, bytes);
}
#endif

}  // namespace

// Only the pixels: a row's bytes past its last pixel stay as they were. The
// shadow memory marks eight bytes at a time, so where a row ends inside such a
// granule and the next byte is not poisoned too, its last pixel is left
// unpoisoned; one poisoned region over rows that follow each other has that edge
// only at its end.
void DeferredErase::poison(int y0, int y1, bool on) const {
#if defined(TVOUT_POISON_PENDING_ROWS)
    if (y0 < 0) y0 = 0;
    if (y1 > mHeight) y1 = mHeight;
    if (y0 >= y1) return;
    const size_t rowLength = size_t(mWidth) * 4;
    if (mRowBytes == int64_t(rowLength)) {
        poisonBytes(mBase + y0 * mRowBytes, size_t(y1 - y0) * rowLength, on);
        return;
    }
    for (int y = y0; y < y1; ++y) poisonBytes(mBase + y * mRowBytes, rowLength, on);
#else
    (void)y0;
    (void)y1;
    (void)on;
#endif
}

// Runs of pending rows are erased at once where rows follow each other without a
// gap, so the rest of a frame's erase costs what the erase would have. The runs are
// found a word of rows at a time.
void DeferredErase::endRows(int y0, int y1) {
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
        unpoison(y, run);
        if (contiguous) {
            fill32(mBase + y * mRowBytes, mGround, size_t(run - y) * rowLength);
        } else {
            for (int r = y; r < run; ++r) fill32(mBase + r * mRowBytes, mGround, rowLength);
        }
        y = run;
    }
}

void bufferLocked(void* bits, size_t bytes) {
    if (!bits || bytes == 0) return;
    DeferredErases& all = DeferredErases::get();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (DeferredErases::Buffer& b : all.buffers) {
        if (b.begin) continue;
        b.begin = static_cast<const uint8_t*>(bits);
        b.end = b.begin + bytes;
        return;
    }
}

namespace {

void bufferGone(void* bits, bool write) {
    if (!bits) return;
    DeferredErases& all = DeferredErases::get();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (DeferredErases::Buffer& b : all.buffers) {
        if (b.begin != bits) continue;
        all.endOverlapping(b.begin, b.end, nullptr, 0, 0, 0, false, write);
        b = DeferredErases::Buffer();
    }
}

}  // namespace

void bufferPosted(void* bits) { bufferGone(bits, true); }
void bufferDropped(void* bits) { bufferGone(bits, false); }

bool deferErase(void* pixels, int64_t rowBytes, int width, int height, uint32_t ground) {
    if (!hasPixels(pixels, width, height) || height > DeferredErase::kMaxRows) return false;
    if (reinterpret_cast<uintptr_t>(pixels) % 4 != 0 || rowBytes % 4 != 0) return false;
    const uint8_t* begin = static_cast<const uint8_t*>(pixels);
    const uint8_t* stop = bitmapEnd(pixels, rowBytes, width, height);
    DeferredErases& all = DeferredErases::get();
    std::lock_guard<std::mutex> lock(all.mutex);
    bool inLocked = false;
    for (const DeferredErases::Buffer& b : all.buffers)
        inLocked = inLocked || (b.begin && b.begin <= begin && stop <= b.end);
    // An erase done at once must still come after every erase deferred beneath it.
    int slot = all.endOverlapping(begin, stop, pixels, rowBytes, width, height, inLocked, true);
    if (!inLocked) return false;
    if (slot < 0) {
        for (int i = 0; i < DeferredErases::kErases && slot < 0; ++i)
            if (!all.used[i]) slot = i;
        if (slot < 0) return false;
        all.used[slot] = true;
        all.active.fetch_add(1, std::memory_order_relaxed);
    }
    // The rows an earlier deferred erase of the same pixels left pending, or that
    // draws wrote since, are all pending again, for this one.
    DeferredErases::start(all.erases[slot], static_cast<uint8_t*>(pixels), rowBytes, width, height,
                          ground);
    return true;
}

DeferredErase* deferredErase(const void* pixels, int64_t rowBytes, int width, int height) {
    DeferredErases& all = DeferredErases::get();
    if (all.active.load(std::memory_order_relaxed) == 0) return nullptr;
    if (!hasPixels(pixels, width, height)) return nullptr;
    std::lock_guard<std::mutex> lock(all.mutex);
    int kept = all.endOverlapping(static_cast<const uint8_t*>(pixels),
                                  bitmapEnd(pixels, rowBytes, width, height), pixels, rowBytes,
                                  width, height, true, true);
    return kept < 0 ? nullptr : &all.erases[kept];
}

void endErases(const void* pixels, int64_t rowBytes, int width, int height) {
    DeferredErases& all = DeferredErases::get();
    if (all.active.load(std::memory_order_relaxed) == 0) return;
    if (!hasPixels(pixels, width, height)) return;
    std::lock_guard<std::mutex> lock(all.mutex);
    all.endOverlapping(static_cast<const uint8_t*>(pixels),
                       bitmapEnd(pixels, rowBytes, width, height), nullptr, 0, 0, 0, false, true);
}

void beforeWrite(const void* begin, size_t bytes) {
    DeferredErases& all = DeferredErases::get();
    if (all.active.load(std::memory_order_relaxed) == 0) return;
    if (!begin || bytes == 0) return;
    const uint8_t* from = static_cast<const uint8_t*>(begin);
    const uint8_t* stop = from + bytes;
    std::lock_guard<std::mutex> lock(all.mutex);
    for (int i = 0; i < DeferredErases::kErases; ++i)
        if (all.used[i] && DeferredErases::overlaps(all.erases[i], from, stop))
            DeferredErases::beforeWrite(all.erases[i], from, stop);
}

}  // namespace pixels
}  // namespace tvout
