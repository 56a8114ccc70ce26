#pragma once

// Pixel assertions over host pictures (compositor().compose(), layerContent(),
// readPng()). Colours are 0xAARRGGBB of the stored, premultiplied bytes, as
// Image::argb returns them. A failure names the pixel, what it held and what was
// expected; add the case with `<< "case " << name` or SCOPED_TRACE.
//
//     EXPECT_TRUE(PixelIs(picture, 10, 702, 0xFFFFFFFF));
//     EXPECT_TRUE(BoxIs(picture, 0, 0, 1920, 702, 0xFF000000)) << "above the subtitle";

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Image.h"

namespace tvout {
namespace test {

inline std::string argbText(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", argb);
    return text;
}

// Every channel within `tolerance` of the expected one (anti-aliased edges).
inline bool argbNear(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF);
        int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) return false;
    }
    return true;
}

inline ::testing::AssertionResult PixelIs(const host::Image& image, int x, int y, uint32_t expected,
                                          int tolerance = 0) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the "
                                             << image.width << "x" << image.height << " picture";
    uint32_t actual = image.argb(x, y);
    if (argbNear(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                         << argbText(actual) << ", expected " << argbText(expected);
}

// Every pixel of the w by h box at (x, y) is `expected`. Names the first pixel
// that is not, row by row, and how many of the box are wrong.
inline ::testing::AssertionResult BoxIs(const host::Image& image, int x, int y, int w, int h,
                                        uint32_t expected, int tolerance = 0) {
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > image.width || y + h > image.height)
        return ::testing::AssertionFailure()
               << "box " << w << "x" << h << " at (" << x << ", " << y << ") is not inside the "
               << image.width << "x" << image.height << " picture";
    long wrong = 0;
    int firstX = 0, firstY = 0;
    uint32_t first = 0;
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) {
            uint32_t actual = image.argb(col, row);
            if (argbNear(actual, expected, tolerance)) continue;
            if (wrong++ == 0) {
                firstX = col;
                firstY = row;
                first = actual;
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "box " << w << "x" << h << " at (" << x << ", " << y << ") should be "
           << argbText(expected) << ": " << wrong << " pixels are not, the first (" << firstX
           << ", " << firstY << ") is " << argbText(first);
}

// Same size and the same pixels; names the first pixel that differs.
inline ::testing::AssertionResult SameImage(const host::Image& actual, const host::Image& expected,
                                            int tolerance = 0) {
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure()
               << "picture is " << actual.width << "x" << actual.height << ", expected "
               << expected.width << "x" << expected.height;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            uint32_t a = actual.argb(x, y), e = expected.argb(x, y);
            if (!argbNear(a, e, tolerance))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << argbText(a) << ", expected " << argbText(e);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
}  // namespace tvout
