#pragma once

// A picture on the host: RGBA bytes, premultiplied, as the platform's buffers hold them.

#include <cstdint>
#include <string>
#include <vector>

namespace tvout {
namespace host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom

    Image() = default;
    Image(int w, int h, uint32_t argb = 0);

    bool empty() const { return width <= 0 || height <= 0; }
    // 0xAARRGGBB of the stored (premultiplied) bytes; 0 outside the picture.
    uint32_t argb(int x, int y) const;
    // Stores a straight ARGB colour premultiplied, as the constructor does.
    void setArgb(int x, int y, uint32_t argb);
};

// The image drawn source-over on an opaque ground of one colour (straight RGB;
// its alpha is taken as opaque): an opaque image of the same size.
Image onGround(const Image& image, uint32_t groundArgb);

// PNG files. writePng writes 8-bit RGBA (un-premultiplied) to a new file beside
// `path` and renames it over `path`; readPng reads any PNG of a regular file, at
// most 16384 pixels a side and 64 MiB of RGBA pixels (4096 by 4096), into
// premultiplied RGBA, skipping every chunk the pixels do not need. Both return
// false with nothing done on failure.
bool writePng(const std::string& path, const Image& image);
bool readPng(const std::string& path, Image* image);

// Which of readPng's bounds the size in a PNG's header passes, as a reason a
// reader can act on: "1 x 20000: wider or taller than 16384 pixels", "4097 x 4097:
// more than 64 MiB of RGBA pixels". Empty when the size is within them, or when
// the file does not begin as a PNG does: a refusal is then for its bytes.
std::string pngSizeRefusal(const std::string& path);

// Encodes a PNG of the given colour type and bit depth (libpng's values) from an
// image, for tests of decoders: colourType 0 grey, 2 RGB, 3 palette, 4 grey+alpha,
// 6 RGBA; bitDepth 1..16 as the type allows; interlaced Adam7 when asked.
std::vector<uint8_t> encodePng(const Image& image, int colourType = 6, int bitDepth = 8,
                               bool interlaced = false);

}  // namespace host
}  // namespace tvout
