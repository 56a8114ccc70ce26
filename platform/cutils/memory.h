#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Fills `size` bytes from `dst` with the 32-bit `value`; `size` is a multiple of 4.
// An erase of a locked layer buffer still deferred under them is ended first.
void android_memset32(uint32_t* dst, uint32_t value, size_t size);
}
