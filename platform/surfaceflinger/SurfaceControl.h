#pragma once

// Controls one layer of the composer. Dropping the last strong reference to the
// control takes its layer off the screen at once, whoever still holds its surface.

#include <cstdint>

#include "surfaceflinger/Surface.h"
#include "utils/Errors.h"
#include "utils/RefBase.h"

namespace android {

class SurfaceControl : public RefBase {
public:
    status_t setLayer(int32_t layer);
    status_t show(int32_t layer = -1);
    status_t hide();
    status_t setSize(uint32_t w, uint32_t h);
    status_t setPosition(int32_t x, int32_t y);

    // The layer's surface, or none.
    sp<Surface> getSurface() const;

    ~SurfaceControl() override;

private:
    friend class SurfaceComposerClient;
    struct Layer;
    explicit SurfaceControl(Layer* layer);

    const char* refTypeName() const override { return "SurfaceControl"; }

    Layer* mLayer;
};

}  // namespace android
