#pragma once

#include <sys/types.h>

#include <cstdint>

namespace android {

typedef int32_t PixelFormat;

enum {
    PIXEL_FORMAT_UNKNOWN = 0,
    PIXEL_FORMAT_RGBA_8888 = 1,  // bytes R, G, B, A in memory, premultiplied alpha
};

// Bytes one pixel of `format` takes; 0 for a format the platform does not know.
ssize_t bytesPerPixel(PixelFormat format);

}  // namespace android
