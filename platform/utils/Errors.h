/*
 * Defines status codes: zero for success, negative values for failures.
 */
#pragma once

#include <cstdint>

namespace android {

typedef int32_t status_t;

enum {
    OK = 0,
    NO_ERROR = 0,
    // This is INT32_MIN, written so that no literal overflows int.
    UNKNOWN_ERROR = -2147483647 - 1,
    NO_MEMORY = -12,
    INVALID_OPERATION = -38,
    BAD_VALUE = -22,
    NO_INIT = -19,
};

}  // namespace android
