#pragma once

// Inside the platform: the deferred erase, an erase of a locked layer buffer that
// is done row by row when something reaches a row, or when the buffer is posted.
//
// An overlay frame erases its whole buffer and then draws text on a small part of
// it. Erased at once, the rows under the text are written twice and read back in
// between, from wherever the rest of the erase pushed them. Deferred, each such row
// is written once, ground and ink together, by the draw that reaches it, and the
// rows nothing reached are erased when the buffer is posted.
//
// Only a bitmap lying wholly inside a buffer a surface has handed out by a lock is
// erased this way, so there is always a point where the erase ends: the buffer's
// post. Until then its rows not yet written are its pending rows, and every way the
// platform offers to the pixels deals with them before it reads or writes there:
// - a draw takes a pending row it writes whole (DeferredErase::takeRow) and ends
//   the erase on every other row it reaches first (DeferredErase::endRows);
// - the bitmap's accessors (getPixels, getAddr32, getAddr8888, and
//   SkBitmapPixels::at inside the platform), a read of the bitmap as a source
//   and an erase over its pixels end it on all rows; an erase of the same bitmap
//   replaces it;
// - android_memset32 ends it on the rows it reaches and takes the rows it covers
//   whole (beforeWrite);
// - the post ends it; a buffer dropped while locked forgets it.
// Each pixel then holds what an erase at once, followed by the same calls, leaves.
// A caller that writes or reads the buffer through an address it kept from before
// the erase (the lock record's `bits`) goes round all of these, so under
// AddressSanitizer the pending rows' pixels are poisoned: such an access is
// reported, and every door above unpoisons a row before it writes or ends it. The
// bytes between a row's last pixel and the next row are no erase's, are never
// written by one, and are never poisoned. A buffer holds no poisoned byte once it
// is posted or dropped, so its memory can be freed or reused.
//
// An erase is deferred only for bitmaps of at most kMaxRows rows whose pixels and
// rows are 4-aligned, while a record is free; any other is done at once. Nothing
// here allocates.

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVOUT_POISON_PENDING_ROWS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TVOUT_POISON_PENDING_ROWS 1
#endif
#if defined(TVOUT_POISON_PENDING_ROWS)
#include <sanitizer/asan_interface.h>
#endif

namespace tvout {
namespace pixels {

class DeferredErase {
public:
    static const int kMaxRows = 4096;

    uint32_t ground() const { return mGround; }  // the erased pixel's bytes, in memory order
    bool rowPending(int y) const {
        return (mPending[static_cast<unsigned>(y) / 64] >> (static_cast<unsigned>(y) % 64)) & 1u;
    }
    // Hands pending row y to a caller that writes every pixel of it, ground
    // included: true when it was pending (it no longer is), false when the caller
    // must blend onto what the row holds. The caller writes only after this.
    bool takeRow(int y) {
        uint64_t& word = mPending[static_cast<unsigned>(y) / 64];
        const uint64_t bit = uint64_t(1) << (static_cast<unsigned>(y) % 64);
        if (!(word & bit)) return false;
        word &= ~bit;
        unpoison(y, y + 1);
        return true;
    }
    // Writes the ground into the pending rows of [y0, y1), which stop being pending.
    void endRows(int y0, int y1);

private:
    friend struct DeferredErases;
    void endAll() { endRows(0, mHeight); }
    // Rows [y0, y1)'s pixels, made addressable again; nothing outside the
    // sanitizer build.
    void unpoison(int y0, int y1) const {
#if defined(TVOUT_POISON_PENDING_ROWS)
        poison(y0, y1, false);
#else
        (void)y0;
        (void)y1;
#endif
    }
    void poison(int y0, int y1, bool on) const;

    uint8_t* mBase = nullptr;
    int64_t mRowBytes = 0;
    int mWidth = 0;
    int mHeight = 0;
    uint32_t mGround = 0;
    uint64_t mPending[kMaxRows / 64] = {};
};

// A surface's lock handed out [bits, bits + bytes); the erases deferred inside it
// end with the post (their pending rows are erased) or are forgotten when it is
// dropped with its memory. Either way nothing in it is poisoned afterwards.
void bufferLocked(void* bits, size_t bytes);
void bufferPosted(void* bits);
void bufferDropped(void* bits);

// Defers an erase of the bitmap to `ground` (bytes in memory order); false when it
// must be done at once. Every earlier deferred erase over the same pixels ends, or,
// of the same bitmap, is replaced.
bool deferErase(void* pixels, int64_t rowBytes, int width, int height, uint32_t ground);

// For a draw into the bitmap: its deferred erase, whose rows the draw takes or
// ends itself, or null. Any other deferred erase over its pixels (a bitmap of
// another shape) ends first.
DeferredErase* deferredErase(const void* pixels, int64_t rowBytes, int width, int height);

// Ends every deferred erase over the bitmap's pixels, on all of its rows.
void endErases(const void* pixels, int64_t rowBytes, int width, int height);

// Before a write of the bytes [begin, begin + bytes) that is no draw's: every
// deferred erase ends on the rows the write reaches, but hands over unerased a row
// whose every pixel the write covers.
void beforeWrite(const void* begin, size_t bytes);

// The platform's own 32-bit fill: what android_memset32 writes, with no erase
// ended first, for code that has dealt with the rows it writes.
void fill32(void* dst, uint32_t value, size_t bytes);

}  // namespace pixels
}  // namespace tvout
