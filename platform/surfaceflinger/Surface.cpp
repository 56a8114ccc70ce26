#include "surfaceflinger/Surface.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

#include "host/Faults.h"
#include "host/Journal.h"
#include "pixels/DeferredErase.h"
#include "surfaceflinger/ComposerState.h"

namespace android {

using composer::journalSf;

namespace {

// Hands out the queue's next buffer for the layer's current size, reallocating it
// only when that size changed; a warm frame allocates nothing. A reallocated
// buffer starts transparent (fresh pages, or kept ones cleared); a reused one holds
// what was drawn into it two posts ago, as a device's queue hands it back. Called
// with the mutex held.
status_t lockNext(composer::Queue& q, Surface::SurfaceInfo* info) {
    if (q.locked >= 0) return INVALID_OPERATION;  // locked twice without a post
    // Once the control has gone the surface has nowhere to show a buffer, so it
    // refuses to hand one out: isValid says false and lock fails alike.
    if (!q.layer) return NO_INIT;
    uint32_t w = q.layer->current.w;
    uint32_t h = q.layer->current.h;
    if (w == 0 || h == 0) return BAD_VALUE;
    if (w > composer::kMaxSide || h > composer::kMaxSide) return NO_MEMORY;
    uint32_t stride = composer::strideFor(w);
    uint64_t pixels = uint64_t(stride) * h;
    if (pixels > composer::kMaxPixels) return NO_MEMORY;

    composer::Buffer& b = q.buffers[q.next];
    if (!b.bytes || b.w != w || b.h != h) {
        // The old size's pages go first, so that a buffer kept at the new size may be
        // the one handed out.
        b.bytes.reset();
        b.bytes = composer::BufferPages::map(pixels * 4);
        if (!b.bytes) {
            b.w = b.h = b.stride = 0;
            return NO_MEMORY;
        }
        b.w = w;
        b.h = h;
        b.stride = stride;
    }
    q.locked = q.next;
    info->w = b.w;
    info->h = b.h;
    info->s = b.stride;
    info->usage = q.usage;
    info->format = q.layer->format;
    info->bits = b.bytes.get();
    return NO_ERROR;
}

}  // namespace

Surface::Surface(State* state) : mState(state) {
    perform = performHook;
    tvout::host::objectCreated("Surface", static_cast<const RefBase*>(this));
}

Surface::~Surface() {
    {
        // The layer keeps its surface alive, so it has normally gone already.
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        if (mState->layer) mState->layer->queue = nullptr;
        // A buffer still locked goes with the queue, and any erase deferred in it
        // (its pending rows no longer poisoned: the memory is freed next).
        if (mState->locked >= 0)
            tvout::pixels::bufferDropped(mState->buffers[mState->locked].bytes.get());
    }
    delete mState;
    tvout::host::objectDestroyed("Surface", static_cast<const RefBase*>(this));
}

// The surface lives while either count holds it: the last of the two to reach
// zero destroys it. Both reaching zero at the same moment on two threads is not
// covered; the library uses its references from one thread only.
void Surface::onLastStrongRef(const void*) {
    if (getWindowRefCount() == 0) delete this;
}

void Surface::onLastWindowRef(const void*) {
    if (getStrongCount() == 0) delete this;
}

// Valid while the layer is on the screen: the same condition under which a lock
// can hand out a buffer, so a caller that checks first is not surprised.
bool Surface::isValid() {
    bool valid = false;
    if (!tvout::host::takeFault(tvout::host::FaultPoint::IsValid)) {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        valid = mState->layer != nullptr;
    }
    journalSf("#%d isValid() = %d", mState->serial, valid ? 1 : 0);
    return valid;
}

// The dirty region is not tracked: the whole buffer is handed out every time. On
// failure the record is zeroed, so no caller keeps drawing through the address of
// an earlier lock, which may by now be the buffer on the screen; but a second lock
// before the post leaves it alone, as it is the record of the lock in progress,
// which another thread may be drawing through. The record is written under the
// composer's mutex, and the check and the taking of the buffer are one step there,
// so of two threads locking at once one gets the buffer and the other
// INVALID_OPERATION. A Lock fault fails only a lock that would otherwise have
// succeeded (the buffer is given back at once), so it is still there for the next
// real lock when a refused one comes first. The buffer's lock is told to the
// deferred erases inside the same step, before any post of it can come.
status_t Surface::lock(SurfaceInfo* info, Region* /*dirty*/) {
    status_t status = BAD_VALUE;
    SurfaceInfo taken = SurfaceInfo();
    if (info) {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        status = lockNext(*mState, &taken);
        if (status == NO_ERROR && tvout::host::takeFault(tvout::host::FaultPoint::Lock)) {
            mState->locked = -1;
            taken = SurfaceInfo();
            status = UNKNOWN_ERROR;
        }
        if (status != INVALID_OPERATION) *info = taken;
        if (status == NO_ERROR)
            tvout::pixels::bufferLocked(taken.bits, size_t(taken.s) * taken.h * 4);
    }
    if (status == NO_ERROR)
        journalSf("#%d lock = 0 (%ux%u stride %u)", mState->serial, taken.w, taken.h, taken.s);
    else
        journalSf("#%d lock = ERROR", mState->serial);
    return status;
}

// The locked buffer becomes the layer's content as it is, without a copy, and the
// other buffer is the next one handed out. Posting to a layer that has left the
// screen gives the buffer back and shows nothing.
status_t Surface::unlockAndPost() {
    // The buffer leaves the drawing whole: an erase deferred in it ends first.
    void* locked = nullptr;
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        if (mState->locked >= 0) locked = mState->buffers[mState->locked].bytes.get();
    }
    tvout::pixels::bufferPosted(locked);
    status_t status;
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        composer::Queue& q = *mState;
        if (q.locked < 0) {
            status = INVALID_OPERATION;
        } else if (!q.layer) {
            q.locked = -1;
            status = NO_INIT;
        } else {
            q.posted = q.locked;
            q.next = 1 - q.locked;
            q.locked = -1;
            ++q.layer->posts;
            status = NO_ERROR;
        }
    }
    if (status == NO_ERROR)
        journalSf("#%d post", mState->serial);
    else
        journalSf("#%d post = ERROR", mState->serial);
    return status;
}

int Surface::performHook(ANativeWindow* window, int operation, ...) {
    if (!window) return BAD_VALUE;
    Surface* self = static_cast<Surface*>(window);
    if (operation != NATIVE_WINDOW_SET_USAGE) {
        journalSf("#%d perform(%d) = %d", self->mState->serial, operation, INVALID_OPERATION);
        return INVALID_OPERATION;
    }
    va_list args;
    va_start(args, operation);
    uint32_t usage = static_cast<uint32_t>(va_arg(args, int));
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        self->mState->usage = usage;
    }
    journalSf("#%d setUsage(0x%x)", self->mState->serial, usage);
    return NO_ERROR;
}

}  // namespace android
