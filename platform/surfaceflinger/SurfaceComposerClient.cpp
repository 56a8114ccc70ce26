/*
 * Creates layers on the process-wide Composer and applies their grouped changes. Creating a layer
 * fills it in, lists it under the composer's mutex and hands it to a SurfaceControl, which owns it
 * from then on. Changes parked in a layer's pending geometry reach its current geometry when the
 * outermost transaction closes. The transaction depth lives in the Composer, not in the client, so
 * opens and closes made through different clients count together.
 */
#include "surfaceflinger/SurfaceComposerClient.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "host/Faults.h"
#include "host/Journal.h"
#include "surfaceflinger/ComposerState.h"

namespace android {

using composer::Composer;
using composer::journalSf;

namespace {

std::string quotedName(const String8& name) {
    return tvout::host::journalQuote(name.string(), name.length());
}

// A serial of 0 stands for a failed creation and prints as null; real serials start at 1. The name
// is joined as a string, so a long one is not cut, while the five numbers need at most 67 bytes
// with the terminator and fit in args.
void journalCreate(const String8& name, DisplayID display, uint32_t w, uint32_t h,
                   PixelFormat format, uint32_t flags, int serial) {
    if (!tvout::host::journal().active()) return;
    char args[96];
    std::snprintf(args, sizeof args, ", %d, %u, %u, %d, %u) = ", static_cast<int>(display), w, h,
                  static_cast<int>(format), flags);
    std::string line = "createSurface(" + quotedName(name) + args +
                       (serial > 0 ? "#" + std::to_string(serial) : std::string("null"));
    tvout::host::journal().record(tvout::host::Channel::Sf, std::move(line));
}

// Called with the composer's mutex held. Pending fields whose bit is not set may be stale and are
// not copied.
void applyPending(composer::Layer* layer) {
    unsigned mask = layer->pendingMask;
    const composer::Geometry& p = layer->pending;
    composer::Geometry& c = layer->current;
    if (mask & composer::kPendingZ) c.z = p.z;
    if (mask & composer::kPendingShown) c.shown = p.shown;
    if (mask & composer::kPendingPosition) {
        c.x = p.x;
        c.y = p.y;
    }
    // No buffer is touched here: the next lock sees the new size and reallocates, while the posted
    // buffer keeps its old one.
    if (mask & composer::kPendingSize) {
        c.w = p.w;
        c.h = p.h;
    }
    layer->pendingMask = 0;
}

}  // namespace

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so callers must check the pointer.
void* SurfaceComposerClient::operator new(size_t size) noexcept {
    if (tvout::host::takeFault(tvout::host::FaultPoint::ComposerClient)) {
        tvout::host::journal().record(tvout::host::Channel::Sf,
                                      "new SurfaceComposerClient() = null");
        return nullptr;
    }
    return ::operator new(size, std::nothrow);
}

void SurfaceComposerClient::operator delete(void* p) noexcept { ::operator delete(p); }

SurfaceComposerClient::SurfaceComposerClient() {
    int serial = tvout::host::objectCreated("SurfaceComposerClient", this);
    tvout::host::journal().record(tvout::host::Channel::Sf,
                                  "new SurfaceComposerClient() = client#" + std::to_string(serial));
}

SurfaceComposerClient::~SurfaceComposerClient() {
    tvout::host::objectDestroyed("SurfaceComposerClient", this);
}

status_t SurfaceComposerClient::initCheck() const { return NO_ERROR; }

// Layers do not belong to the client that made them: a layer stays on the screen
// until its control goes, also when the client has gone before it.
sp<SurfaceControl> SurfaceComposerClient::createSurface(const String8& name, DisplayID display,
                                                        uint32_t w, uint32_t h, PixelFormat format,
                                                        uint32_t flags) {
    // RGBA_8888 is the only format the host compositor can show; refusing others
    // here is clearer than a layer whose every lock fails.
    if (format != PIXEL_FORMAT_RGBA_8888 ||
        tvout::host::takeFault(tvout::host::FaultPoint::CreateSurface)) {
        journalCreate(name, display, w, h, format, flags, 0);
        return nullptr;
    }
    SurfaceControl::Layer* layer = new SurfaceControl::Layer;
    // Everything but the serial is set before the layer is listed, as other threads can reach it
    // from then on.
    layer->name.assign(name.string(), name.length());
    layer->display = display;
    layer->format = format;
    layer->flags = flags;
    layer->current.w = w;
    layer->current.h = h;
    Composer& c = composer::composer();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        layer->serial = ++c.lastSerial;
        c.layers.push_back(layer);
    }
    sp<SurfaceControl> control = new SurfaceControl(layer);
    journalCreate(name, display, w, h, format, flags, layer->serial);
    return control;
}

// Nested pairs count: only the outermost close applies what was set inside. A
// close without an open changes nothing.
void SurfaceComposerClient::openGlobalTransaction() {
    Composer& c = composer::composer();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        ++c.transactionDepth;
    }
    journalSf("openGlobalTransaction()");
}

void SurfaceComposerClient::closeGlobalTransaction(bool synchronous) {
    Composer& c = composer::composer();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // With a depth of 2 the first close only lowers it to 1; the second reaches 0 and updates
        // every listed layer under one hold of the mutex, so a reader holding it sees all the
        // changes or none.
        if (c.transactionDepth > 0 && --c.transactionDepth == 0) {
            for (composer::Layer* layer : c.layers) applyPending(layer);
        }
    }
    journalSf("closeGlobalTransaction(%s)", synchronous ? "true" : "false");
}

}  // namespace android
