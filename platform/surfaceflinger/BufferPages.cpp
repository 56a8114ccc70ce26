#include "surfaceflinger/BufferPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <deque>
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

// Fresh pages. A buffer of a huge page or more starts on one and asks for them:
// faulting in 8 MB four 2 MiB pages at a time costs a fraction of 2,025 small
// ones, and a layer made at a new size pays that every time.
const size_t kHugePage = size_t(2) << 20;

size_t roundedUp(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

// Whole pages; whole huge pages where that adds at most a quarter (a 1920x1080
// buffer is 8 MiB less 82 KiB), so that no tail of small pages is faulted in.
size_t mappingLength(size_t bytes) {
    const size_t length = roundedUp(bytes, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    const size_t huge = roundedUp(length, kHugePage);
    return length >= kHugePage && (huge - length) * 4 <= length ? huge : length;
}

void* mapFresh(size_t length) {
    const int prot = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MADV_HUGEPAGE)
    if (length >= kHugePage) {
        void* p = mmap(nullptr, length + kHugePage, prot, flags, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        auto start = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
        if (aligned > start) munmap(p, aligned - start);
        const uintptr_t end = aligned + length, mappedEnd = start + length + kHugePage;
        if (mappedEnd > end) munmap(reinterpret_cast<void*>(end), mappedEnd - end);
        madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(aligned);
    }
#endif
    void* p = mmap(nullptr, length, prot, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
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
        // transparent. Past the buffer's own pages the mapping is no one's.
        unpoison(kept.bytes, kept.length);
        std::memset(kept.bytes, 0, length);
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
