#include "cutils/memory.h"

#include <cstring>

extern "C" {

void android_memset32(uint32_t* dst, uint32_t value, size_t size) {
    size_t count = size / 4;
    if (count == 0) return;
    // Equal bytes: the C library's memset is the fastest fill there is.
    uint8_t b = static_cast<uint8_t>(value);
    if (value == b * 0x01010101u) {
        std::memset(dst, b, count * 4);
        return;
    }
    // Doubling copies: each memcpy is a wide, non-overlapping block move.
    dst[0] = value;
    size_t filled = 1;
    while (filled < count) {
        size_t n = filled < count - filled ? filled : count - filled;
        if (n > 4096) n = 4096;  // stay within the first page, which is hot in cache
        std::memcpy(dst + filled, dst, n * 4);
        filled += n;
    }
}

}
