#pragma once

// The memory of layer buffers, as a device's composer hands it out: whole pages
// mapped for each buffer and unmapped when the buffer goes, so that a layer that
// is gone holds no memory. The few buffers freed last are kept mapped for a while
// (at most kKeptBuffers of them and kKeptBytes together, the oldest unmapped
// first): a layer made again at the size it had, as a suspend cycle or a
// subtitle switched off and on does, or at a somewhat smaller one, takes them
// back without faulting fresh pages. Private to the platform: the library never includes this.
//
// Ownership: a BufferPages owns its mapping until it is destroyed or reset; then
// the mapping goes to the kept set, which owns it until it is handed out again or
// unmapped. The kept set takes its own lock: a buffer may be freed from any thread.

#include <cstddef>
#include <cstdint>

namespace android {
namespace composer {

// A 1920x1080 layer's two buffers (8 MiB each) and a suspend layer's two (2.1 MiB
// each at 1080) fit: a suspend cycle maps nothing. A change of resolution maps the
// new size's buffers; keeping both sizes' would add 7 MiB to every run's peak.
constexpr size_t kKeptBuffers = 6;
constexpr size_t kKeptBytes = 24u << 20;
// A kept mapping serves a buffer of up to kKeptFit times fewer pages (the smallest
// such one is taken): after a change of resolution the new size's buffers take the
// old size's pages, a 1280x720 layer's in a 1920x1080 one's and its suspend layer's
// likewise, so a run that goes back and forth maps nothing past its first change.
// A layer so holds at most kKeptFit times the pages it needs, and no more pages are
// resident than at the larger size.
constexpr size_t kKeptFit = 3;

class BufferPages {
public:
    BufferPages() = default;
    BufferPages(BufferPages&& other) noexcept;
    BufferPages& operator=(BufferPages&& other) noexcept;
    BufferPages(const BufferPages&) = delete;
    BufferPages& operator=(const BufferPages&) = delete;
    ~BufferPages() { reset(); }

    // At least `bytes` of zeroed memory on a page boundary (a huge page's for a large
    // buffer): a kept mapping that fits (see kKeptFit), its buffer's pages cleared, or
    // fresh pages. size() is the mapping's length, which may be more than asked.
    // Empty when the system has none to give.
    static BufferPages map(size_t bytes);

    uint8_t* get() const { return mBytes; }
    size_t size() const { return mLength; }
    explicit operator bool() const { return mBytes != nullptr; }
    // Gives the memory back: to the kept set, or to the system when it is full.
    void reset();

private:
    BufferPages(uint8_t* bytes, size_t length) : mBytes(bytes), mLength(length) {}
    uint8_t* mBytes = nullptr;
    size_t mLength = 0;  // of the mapping, whole pages
};

// What the kept set has done since the process began (or the last dropKeptBuffers),
// for tests and benchmarks.
struct BufferPageCounts {
    uint64_t mapped = 0;    // mappings made for a buffer
    uint64_t reused = 0;    // buffers handed out of the kept set
    uint64_t unmapped = 0;  // mappings given back to the system
    size_t kept = 0;        // buffers kept now
    size_t keptBytes = 0;   // and their bytes
};
BufferPageCounts bufferPageCounts();
// Unmaps every kept buffer and zeroes the counts.
void dropKeptBuffers();

}  // namespace composer
}  // namespace android
