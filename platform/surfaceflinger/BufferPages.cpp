#include "surfaceflinger/BufferPages.h"

#include "pixels/DeferredErase.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVOUT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TVOUT_ASAN 1
#endif
#if defined(TVOUT_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace android {
namespace composer {

namespace {

// Rows marked unreadable while an erase is put off must not stay so for the next
// owner of the memory, nor for whatever the system maps there later.
void unpoison(uint8_t* bytes, size_t length) {
#if defined(TVOUT_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(bytes, length);
#else
    (void)bytes;
    (void)length;
#endif
}

void poison(uint8_t* bytes, size_t length) {
#if defined(TVOUT_ASAN)
    if (length) ASAN_POISON_MEMORY_REGION(bytes, length);
#else
    (void)bytes;
    (void)length;
#endif
}

// Fresh pages, in small pages only: a transparent erase leaves the pages of rows
// nothing drew unwritten (see the deferred erase), so a subtitle's layer holds
// the pages of its text's rows and not the rest; a huge page would take 2 MiB for
// any row drawn in it. Few are faulted in once the kept set holds a run's sizes.
size_t mappingLength(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void* mapFresh(size_t length) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#if defined(MADV_NOHUGEPAGE)
    madvise(p, length, MADV_NOHUGEPAGE);  // also where the system makes huge pages by default
#endif
    return p;
}

// Zeroes [bytes, bytes + length), a whole number of pages of private anonymous
// memory, writing only the pages it has had.
void clearPages(uint8_t* bytes, size_t length) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = length / page;
    std::unique_ptr<bool[]> fresh(new (std::nothrow) bool[pages]);
    if (!fresh || !tvout::pixels::freshPages(bytes, pages, fresh.get())) {
        std::memset(bytes, 0, length);
        return;
    }
    for (size_t i = 0; i < pages;) {
        if (fresh[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < pages && !fresh[j]) ++j;
        std::memset(bytes + i * page, 0, (j - i) * page);
        i = j;
    }
}

struct Kept {
    uint8_t* bytes;
    size_t length;
};

struct KeptSet {
    std::mutex mutex;
    std::deque<Kept> buffers;  // the oldest first
    size_t bytes = 0;
    BufferPageCounts counts;
};

KeptSet& keptSet() {
    // Never destroyed: buffers may still be freed during exit.
    static KeptSet* instance = new KeptSet;
    return *instance;
}

// Called with the set's mutex held.
void unmapLocked(KeptSet& set, const Kept& k) {
    unpoison(k.bytes, k.length);
    munmap(k.bytes, k.length);
    ++set.counts.unmapped;
}

}  // namespace

BufferPages::BufferPages(BufferPages&& other) noexcept
    : mBytes(other.mBytes), mLength(other.mLength) {
    other.mBytes = nullptr;
    other.mLength = 0;
}

BufferPages& BufferPages::operator=(BufferPages&& other) noexcept {
    if (this != &other) {
        reset();
        mBytes = other.mBytes;
        mLength = other.mLength;
        other.mBytes = nullptr;
        other.mLength = 0;
    }
    return *this;
}

BufferPages BufferPages::map(size_t bytes) {
    if (bytes == 0) return BufferPages();
    const size_t length = mappingLength(bytes);
    KeptSet& set = keptSet();
    Kept kept{nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(set.mutex);
        // The smallest that holds the buffer, the newest of those: its pages are the
        // likeliest still in the caches.
        auto best = set.buffers.rend();
        for (auto it = set.buffers.rbegin(); it != set.buffers.rend(); ++it) {
            if (it->length < length || it->length / kKeptFit > length) continue;
            if (best == set.buffers.rend() || it->length < best->length) best = it;
        }
        if (best != set.buffers.rend()) {
            kept = *best;
            set.buffers.erase(std::next(best).base());
            set.bytes -= kept.length;
            ++set.counts.reused;
        }
    }
    if (kept.bytes) {
        // Fresh pages are zero; a kept buffer is made so, as a new one starts
        // transparent: the pages it has had are cleared, and those never faulted in
        // are left so. Past the buffer's own pages the mapping is no one's.
        unpoison(kept.bytes, kept.length);
        clearPages(kept.bytes, length);
        poison(kept.bytes + length, kept.length - length);
        return BufferPages(kept.bytes, kept.length);
    }
    void* p = mapFresh(length);
    if (!p) return BufferPages();
    std::lock_guard<std::mutex> lock(set.mutex);
    ++set.counts.mapped;
    return BufferPages(static_cast<uint8_t*>(p), length);
}

void BufferPages::reset() {
    if (!mBytes) return;
    Kept k{mBytes, mLength};
    mBytes = nullptr;
    mLength = 0;
    KeptSet& set = keptSet();
    std::lock_guard<std::mutex> lock(set.mutex);
    if (k.length > kKeptBytes) {
        unmapLocked(set, k);
        return;
    }
    set.buffers.push_back(k);
    set.bytes += k.length;
    while (set.buffers.size() > kKeptBuffers || set.bytes > kKeptBytes) {
        unmapLocked(set, set.buffers.front());
        set.bytes -= set.buffers.front().length;
        set.buffers.pop_front();
    }
}

BufferPageCounts bufferPageCounts() {
    KeptSet& set = keptSet();
    std::lock_guard<std::mutex> lock(set.mutex);
    BufferPageCounts counts = set.counts;
    counts.kept = set.buffers.size();
    counts.keptBytes = set.bytes;
    return counts;
}

void dropKeptBuffers() {
    KeptSet& set = keptSet();
    std::lock_guard<std::mutex> lock(set.mutex);
    for (const Kept& k : set.buffers) unmapLocked(set, k);
    set.buffers.clear();
    set.bytes = 0;
    set.counts = BufferPageCounts();
}

}  // namespace composer
}  // namespace android
