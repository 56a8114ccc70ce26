#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Fills `size` bytes from `dst` with the 32-bit `value`; `size` is a multiple of 4.
void android_memset32(uint32_t* dst, uint32_t value, size_t size);
}
