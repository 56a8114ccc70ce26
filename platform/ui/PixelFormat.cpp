/*
 * Turns a pixel format code into its size in bytes.
 */
#include "ui/PixelFormat.h"

namespace android {

ssize_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PIXEL_FORMAT_RGBA_8888:
            return 4;
        default:
            return 0;
    }
}

}  // namespace android
