#pragma once

#include <cstdint>

extern "C" {
// Lowers *addr by one atomically; returns the value it held before.
int32_t android_atomic_dec(volatile int32_t* addr);
int32_t android_atomic_inc(volatile int32_t* addr);
}
