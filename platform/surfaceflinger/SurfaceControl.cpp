#include "surfaceflinger/SurfaceControl.h"

#include <algorithm>
#include <mutex>

#include "host/Faults.h"
#include "host/Journal.h"
#include "surfaceflinger/ComposerState.h"

namespace android {

using composer::Composer;
using composer::journalSf;

namespace {

// Inside a global transaction the change waits in `pending` until the outermost
// close; outside one it shows at once. Called with the composer's mutex held.
composer::Geometry& target(composer::Layer* layer, unsigned bits) {
    if (composer::composer().transactionDepth > 0) {
        layer->pendingMask |= bits;
        return layer->pending;
    }
    return layer->current;
}

}  // namespace

SurfaceControl::SurfaceControl(Layer* layer) : mLayer(layer) {
    tvout::host::objectCreated("SurfaceControl", this);
}

// The layer leaves the screen here, whoever still holds its surface or window:
// off the list first, then its surface is let go, which may destroy it.
SurfaceControl::~SurfaceControl() {
    Composer& c = composer::composer();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.layers.erase(std::remove(c.layers.begin(), c.layers.end(), mLayer), c.layers.end());
        if (mLayer->queue) mLayer->queue->layer = nullptr;
        mLayer->queue = nullptr;
    }
    journalSf("#%d removed", mLayer->serial);
    delete mLayer;
    tvout::host::objectDestroyed("SurfaceControl", this);
}

status_t SurfaceControl::setLayer(int32_t layer) {
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        target(mLayer, composer::kPendingZ).z = layer;
    }
    journalSf("#%d setLayer(%d)", mLayer->serial, static_cast<int>(layer));
    return NO_ERROR;
}

// The argument is the old interface's layer hint; like the device's composer we
// only show the layer and leave its number to setLayer.
status_t SurfaceControl::show(int32_t layer) {
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        target(mLayer, composer::kPendingShown).shown = true;
    }
    journalSf("#%d show(%d)", mLayer->serial, static_cast<int>(layer));
    return NO_ERROR;
}

status_t SurfaceControl::hide() {
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        target(mLayer, composer::kPendingShown).shown = false;
    }
    journalSf("#%d hide()", mLayer->serial);
    return NO_ERROR;
}

// Any size is taken; a size no buffer can have (0, or beyond the allocator's
// limits) shows as a failing lock, which is where a client learns of it.
status_t SurfaceControl::setSize(uint32_t w, uint32_t h) {
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        composer::Geometry& g = target(mLayer, composer::kPendingSize);
        g.w = w;
        g.h = h;
    }
    journalSf("#%d setSize(%u, %u)", mLayer->serial, w, h);
    return NO_ERROR;
}

status_t SurfaceControl::setPosition(int32_t x, int32_t y) {
    {
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        composer::Geometry& g = target(mLayer, composer::kPendingPosition);
        g.x = x;
        g.y = y;
    }
    journalSf("#%d setPosition(%d, %d)", mLayer->serial, static_cast<int>(x), static_cast<int>(y));
    return NO_ERROR;
}

// One Surface per control, made on first demand and kept by the layer, so every
// call hands out the same object and the surface lives at least as long as the
// layer it draws into.
sp<Surface> SurfaceControl::getSurface() const {
    if (tvout::host::takeFault(tvout::host::FaultPoint::GetSurface)) {
        journalSf("#%d getSurface() = null", mLayer->serial);
        return nullptr;
    }
    if (!mLayer->surface) {
        Surface::State* state = new Surface::State;
        state->serial = mLayer->serial;
        state->layer = mLayer;
        mLayer->surface = new Surface(state);
        std::lock_guard<std::mutex> lock(composer::composer().mutex);
        mLayer->queue = state;
    }
    journalSf("#%d getSurface() = ok", mLayer->serial);
    return mLayer->surface;
}

}  // namespace android
