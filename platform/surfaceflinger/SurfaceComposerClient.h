#pragma once

// A connection to the surface composer, through which layers are made.

#include <cstddef>
#include <cstdint>

#include "surfaceflinger/Surface.h"
#include "surfaceflinger/SurfaceControl.h"
#include "ui/PixelFormat.h"
#include "utils/Errors.h"
#include "utils/RefBase.h"
#include "utils/String8.h"

namespace android {

typedef int32_t DisplayID;

class SurfaceComposerClient : public RefBase {
public:
    SurfaceComposerClient();
    ~SurfaceComposerClient() override;

    // A connection the composer refuses is never handed out: `new` yields null.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    status_t initCheck() const;

    // A new layer of w by h pixels, or none.
    sp<SurfaceControl> createSurface(const String8& name, DisplayID display, uint32_t w, uint32_t h,
                                     PixelFormat format, uint32_t flags = 0);

    // Changes made between these take effect together, at the close.
    static void openGlobalTransaction();
    static void closeGlobalTransaction(bool synchronous = false);

private:
    const char* refTypeName() const override { return "SurfaceComposerClient"; }
};

}  // namespace android
