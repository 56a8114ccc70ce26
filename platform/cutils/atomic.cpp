/*
 * Sequentially consistent counters built on compiler atomics; both return the value before the
 * change.
 */
#include "cutils/atomic.h"

extern "C" {

int32_t android_atomic_dec(volatile int32_t* addr) {
    return __atomic_fetch_sub(addr, 1, __ATOMIC_SEQ_CST);
}

int32_t android_atomic_inc(volatile int32_t* addr) {
    return __atomic_fetch_add(addr, 1, __ATOMIC_SEQ_CST);
}
}
