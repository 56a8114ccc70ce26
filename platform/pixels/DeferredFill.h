#pragma once

// Inside the platform: erases of a locked layer buffer, put off until they are
// drawn over or the buffer leaves the drawing.
//
// An overlay frame erases its whole buffer and then draws text on a small part of
// it. Erased at once, the rows under the text are written twice and read back in
// between, from wherever the rest of the erase pushed them. Put off, each such row
// is written once, ground and ink together, by the draw that reaches it, and the
// rows no draw reached are filled when the buffer is posted.
//
// Only a bitmap lying wholly inside a buffer a surface has handed out by a lock is
// put off, so there is always a point where the fill must end: the buffer's post.
// Every other way to the pixels ends it first: the bitmap's public accessors, every
// draw but the text's, and the text's own draw for rows it does not write whole.
// Each pixel then holds what an erase at once, followed by the same draws, leaves.
//
// A fill is tracked row by row, for bitmaps of at most kMaxRows rows; a taller one,
// one whose pixels or rows are not 4-aligned, or one past the last free record, is
// erased at once. Nothing here allocates.

#include <cstddef>
#include <cstdint>

namespace tvout {
namespace pixels {

class DeferredFill {
public:
    static const int kMaxRows = 4096;

    uint32_t value() const { return mValue; }  // the pixel's bytes, in memory order
    bool rowPending(int y) const {
        return (mPending[static_cast<unsigned>(y) / 64] >> (static_cast<unsigned>(y) % 64)) & 1u;
    }
    // The caller has written every pixel of row y (its bytes between the last
    // pixel and the next row are never touched).
    void rowWritten(int y) {
        mPending[static_cast<unsigned>(y) / 64] &= ~(uint64_t(1) << (static_cast<unsigned>(y) % 64));
    }
    // Fills the rows of [y0, y1) still pending.
    void fillRows(int y0, int y1);

private:
    friend struct DeferredFills;
    void fillAll() { fillRows(0, mHeight); }

    uint8_t* mBase = nullptr;
    int64_t mRowBytes = 0;
    int mWidth = 0;
    int mHeight = 0;
    uint32_t mValue = 0;
    uint64_t mPending[kMaxRows / 64] = {};
};

// A surface's lock handed out [bits, bits + bytes); it ends with the post (the
// pending fills inside it are filled) or is dropped with its memory (they are
// forgotten: nothing may write there any more).
void bufferLocked(void* bits, size_t bytes);
void bufferPosted(void* bits);
void bufferDropped(void* bits);

// Puts off an erase of the bitmap to `value` (bytes in memory order); false when it
// must be done at once. A put-off erase of the same pixels replaces the earlier one.
bool deferFill(void* pixels, int64_t rowBytes, int width, int height, uint32_t value);

// For a draw into the bitmap: its pending fill, to write rows itself, or null. Any
// other fill over its pixels (a bitmap of another shape) is filled first.
DeferredFill* pendingFill(const void* pixels, int64_t rowBytes, int width, int height);

// Fills every pending fill over the bitmap's pixels.
void endFills(const void* pixels, int64_t rowBytes, int width, int height);

}  // namespace pixels
}  // namespace tvout
