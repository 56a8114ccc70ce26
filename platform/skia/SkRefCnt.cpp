#include "SkTypes.h"
#include "cutils/atomic.h"

void SkRefCnt::ref() const { android_atomic_inc(&fRefCnt); }

void SkRefCnt::unref() const {
    // The old value: 1 means this was the last reference.
    if (android_atomic_dec(&fRefCnt) == 1) delete this;
}
