#pragma once

// A layer's drawing surface. It is both a RefBase object and a native window; it
// lives while either reference count holds it. It owns the layer's two buffers:
// lock hands one out, unlockAndPost makes it the layer's content without copying.

#include <cstdint>

#include "ui/ANativeWindow.h"
#include "ui/PixelFormat.h"
#include "utils/Errors.h"
#include "utils/RefBase.h"

namespace android {

class Region;
class SurfaceControl;

class Surface : public RefBase, public ANativeWindow {
public:
    // The lock record: what a lock hands out.
    struct SurfaceInfo {
        uint32_t w;          // width in pixels
        uint32_t h;          // height in pixels
        uint32_t s;          // stride in pixels
        uint32_t usage;      // buffer usage
        PixelFormat format;  // pixel format
        void* bits;          // address of the first pixel
        uint32_t reserved[2];
    };

    using RefBase::decStrong;
    using RefBase::incStrong;

    // The surface can be locked.
    bool isValid();
    // Hands out a writable buffer of the layer's current size. Fails with an error,
    // the record zeroed (no address to draw through), when the surface has no
    // buffer: a size of 0 (BAD_VALUE) or too large (NO_MEMORY), a layer gone from
    // the screen (NO_INIT). A second lock before the post, from any thread, fails
    // with INVALID_OPERATION and leaves the record to the lock that holds it.
    status_t lock(SurfaceInfo* info, Region* dirty = nullptr);
    // Makes the locked buffer the layer's content.
    status_t unlockAndPost();

    ~Surface() override;

private:
    friend class SurfaceControl;
    struct State;
    explicit Surface(State* state);

    void onLastStrongRef(const void* id) override;
    void onLastWindowRef(const void* id) override;
    const char* refTypeName() const override { return "Surface"; }
    const char* windowTypeName() const override { return "Surface"; }
    const void* windowObject() const override { return static_cast<const RefBase*>(this); }
    static int performHook(ANativeWindow* window, int operation, ...);

    State* mState;
};

}  // namespace android
