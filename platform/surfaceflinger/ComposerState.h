#pragma once

// The host composer's own state, shared by the composer classes and the host
// compositor. Private to the platform: the library never includes this.
//
// Ownership: the Composer lists the live layers but owns none of them; each
// SurfaceControl owns its Layer, each Layer holds its Surface by a strong
// reference, and each Surface owns its Queue (the two buffers). So a layer that
// is on the list always has its buffers, and a Surface that outlives its control
// keeps its buffers but is no longer on any list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "surfaceflinger/BufferPages.h"
#include "surfaceflinger/Surface.h"
#include "surfaceflinger/SurfaceControl.h"
#include "ui/PixelFormat.h"
#include "utils/RefBase.h"

namespace android {
namespace composer {

// Rows of every buffer are padded to a multiple of this many pixels, as the
// device's allocator does; callers must use the stride the lock reports.
constexpr uint32_t kStrideAlign = 32;
// Larger requests fail the lock instead of asking the host for gigabytes:
// at most this many pixels on a side, and this many pixels (stride included)
// in one buffer, which is 256 MiB at 4 bytes a pixel.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

uint32_t strideFor(uint32_t width);

// A buffer's memory starts on a cache line, as a device allocator's pages do: the
// rows, a whole number of cache lines apart, then all start on one. Buffers are
// whole pages (BufferPages), which start on one and more.
constexpr size_t kBufferAlign = 64;

// One RGBA_8888 buffer: stride * h pixels, bytes R, G, B, A, premultiplied.
struct Buffer {
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t stride = 0;
    BufferPages bytes;

    const uint8_t* row(uint32_t y) const { return bytes.get() + size_t(y) * stride * 4; }
};

struct Layer;

// A surface's buffer queue: two buffers, swapped. The layer shows `posted`; a
// lock hands out `next`, which is never the posted one, so the compositor can
// read the shown buffer while the client draws into the other.
struct Queue {
    Buffer buffers[2];
    int next = 0;     // the buffer the next lock hands out
    int locked = -1;  // the buffer handed out and not yet posted
    int posted = -1;  // the buffer the layer shows; -1 before the first post
    uint32_t usage = 0;
    int serial = 0;          // of the layer, for the journal; kept after removal
    Layer* layer = nullptr;  // null once the layer has left the screen

    const Buffer* shown() const { return posted < 0 ? nullptr : &buffers[posted]; }
};

// What a layer looks like on the screen. A new layer is hidden at (0, 0) on
// layer number 0 until it is shown, so nothing appears that nobody asked for.
struct Geometry {
    int32_t z = 0;
    bool shown = false;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
};

enum PendingBits : unsigned {
    kPendingZ = 1u << 0,
    kPendingShown = 1u << 1,
    kPendingPosition = 1u << 2,
    kPendingSize = 1u << 3,
};

struct Layer {
    int serial = 0;  // "#N" in the journal, in creation order per process
    std::string name;
    int32_t display = 0;
    PixelFormat format = PIXEL_FORMAT_RGBA_8888;
    uint32_t flags = 0;
    Geometry current;
    Geometry pending;  // fields named by pendingMask wait for the transaction's close
    unsigned pendingMask = 0;
    int posts = 0;
    sp<Surface> surface;     // made by the first getSurface
    Queue* queue = nullptr;  // that surface's buffers
};

// Process-wide. One mutex guards the layer list, every Layer's and Queue's fields
// and the video frame; it is never held while a reference is dropped, because
// dropping one may destroy a Surface or a control, which takes the mutex itself.
struct Composer {
    std::mutex mutex;
    std::vector<Layer*> layers;  // live layers, in creation order
    int lastSerial = 0;
    int transactionDepth = 0;
    // The host's video frame under all layers; empty means opaque black.
    int videoWidth = 0;
    int videoHeight = 0;
    std::vector<uint8_t> videoRgba;
};

Composer& composer();

// Journal line on the Sf channel, formatted only when someone reads the journal.
void journalSf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An address as journal lines show it, the same on every run: "#N buffer +OFFSET"
// inside a buffer of layer #N (OFFSET in bytes from the buffer's start), "null",
// or "other" for memory that is no live layer's buffer. Takes the composer's mutex.
std::string journalAddress(const void* address);

}  // namespace composer

struct SurfaceControl::Layer : composer::Layer {};
struct Surface::State : composer::Queue {};

}  // namespace android
