// The process's allocator, counted. Each entry point forwards to the C library's
// own implementation (glibc exports it under __libc_*), so only the count is ours.

#include "CountingAllocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<uint64_t> gAllocations{0};

inline void counted() { gAllocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

extern "C" {

void* malloc(size_t size) {
    counted();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    counted();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    counted();
    return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    counted();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

namespace tvout {
namespace bench {

uint64_t allocationCount() { return gAllocations.load(std::memory_order_relaxed); }

bool allocationCountingWorks() {
    // std::string's storage comes from libstdc++'s operator new, which calls
    // malloc from inside the shared library: the path the platform takes.
    uint64_t before = allocationCount();
    auto* text = new std::string(200, 'x');
    uint64_t after = allocationCount();
    delete text;
    return after >= before + 2;
}

}  // namespace bench
}  // namespace tvout
