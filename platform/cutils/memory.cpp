#include "cutils/memory.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/Journal.h"
#include "opts/Kernels.h"
#include "opts/PathChoice.h"
#include "pixels/DeferredErase.h"
#include "surfaceflinger/ComposerState.h"

// Under AddressSanitizer the fill goes through memcpy, whose every range the
// sanitizer checks: a string instruction is not instrumented, and a checked store
// per word would make the sanitized builds crawl.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVOUT_CHECKED_STORES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TVOUT_CHECKED_STORES 1
#endif

namespace {

#if defined(TVOUT_CHECKED_STORES)
// Doubling copies out of the words already filled, at most a page at a time.
void fillWords(uint32_t* dst, uint32_t value, size_t count) {
    dst[0] = value;
    size_t filled = 1;
    while (filled < count) {
        size_t n = filled < count - filled ? filled : count - filled;
        if (n > 1024) n = 1024;
        std::memcpy(dst + filled, dst, n * 4);
        filled += n;
    }
}
#else
void fillWords(uint32_t* dst, uint32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = value;
}
#endif

#if defined(__x86_64__) && !defined(TVOUT_CHECKED_STORES)
#define TVOUT_FILL_STRING_STORE 1
// Below this a string instruction's start-up costs more than the loop.
const size_t kStringFillBytes = 512;

// The same fast-string store memset itself uses for large blocks, eight bytes at a
// time: the pattern twice in a quadword, from an 8-byte boundary.
void fillWordsStringStore(uint32_t* dst, uint32_t value, size_t count) {
    if (count * 4 < kStringFillBytes) {
        fillWords(dst, value, count);
        return;
    }
    if (reinterpret_cast<uintptr_t>(dst) & 4) {
        *dst++ = value;
        --count;
    }
    size_t quads = count / 2;
    uint64_t pattern = (uint64_t(value) << 32) | value;
    void* d = dst;
    asm volatile("rep stosq" : "+D"(d), "+c"(quads) : "a"(pattern) : "memory");
    if (count & 1) dst[count - 1] = value;
}
#endif

#if (defined(__aarch64__) || defined(__arm__)) && !defined(TVOUT_CHECKED_STORES)
#define TVOUT_FILL_NEON 1  // opts::fillWordsNeon, in the NEON kernels' file
#endif

using tvout::opts::VectorPath;

}  // namespace

namespace tvout {
namespace pixels {

void fill32(void* to, uint32_t value, size_t size) {
    uint32_t* dst = static_cast<uint32_t*>(to);
    size_t count = size / 4;
    if (count == 0) return;
    // Equal bytes: the C library's memset is the fastest fill there is.
    uint8_t b = static_cast<uint8_t>(value);
    if (value == b * 0x01010101u) {
        std::memset(dst, b, count * 4);
        return;
    }
    switch (tvout::opts::memset32Choice().get()) {
#if defined(TVOUT_FILL_STRING_STORE)
        case VectorPath::kStringStore:
            fillWordsStringStore(dst, value, count);
            return;
#endif
#if defined(TVOUT_FILL_NEON)
        case VectorPath::kNeon:
            tvout::opts::fillWordsNeon(dst, value, count);
            return;
#endif
        default:
            fillWords(dst, value, count);
    }
}

}  // namespace pixels
}  // namespace tvout

extern "C" {

// A door to a layer buffer's pixels like any other: a deferred erase under the
// fill ends first on the rows it reaches (those it covers whole are handed over).
void android_memset32(uint32_t* dst, uint32_t value, size_t size) {
    if (tvout::host::journal().active()) {
        char args[48];
        std::snprintf(args, sizeof args, ", 0x%08x, %zu)", static_cast<unsigned>(value), size);
        tvout::host::journal().record(
            tvout::host::Channel::Gfx,
            "android_memset32(" + android::composer::journalAddress(dst) + args);
    }
    tvout::pixels::beforeWrite(dst, size / 4 * 4);
    tvout::pixels::fill32(dst, value, size);
}
}

namespace tvout {
namespace opts {

PathChoice& memset32Choice() {
    static PathChoice choice {
        VectorPath::kPortable,
#if defined(TVOUT_FILL_STRING_STORE)
            VectorPath::kStringStore,
#endif
#if defined(TVOUT_FILL_NEON)
            VectorPath::kNeon,
#endif
    };
    return choice;
}

}  // namespace opts
}  // namespace tvout
