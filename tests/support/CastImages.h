#pragma once

// Cast images for the video-hide tests, made in the test: pictures whose pixels
// name their own coordinates, and PNG byte strings that are broken on purpose.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Image.h"

namespace tvout {
namespace test {

// An opaque colour that encodes (x, y) for x and y below 2048, and is never plain
// black, so a pixel of the TV picture tells which image pixel landed there.
uint32_t coordinateColour(int x, int y);
host::Image coordinateImage(int width, int height);

// A PNG byte string: the signature, an IHDR chunk that claims width by height
// (8-bit RGBA), `idat` as the data of one IDAT chunk when not empty, and IEND.
// Every chunk carries a correct CRC, so a decoder gets as far as the header's
// claims before it can refuse.
std::string pngWithHeader(uint32_t width, uint32_t height, const std::string& idat = "");

std::string bytesOf(const std::vector<uint8_t>& bytes);

}  // namespace test
}  // namespace tvout
