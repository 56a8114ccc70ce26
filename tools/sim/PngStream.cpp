#include "PngStream.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace tvout {
namespace sim {

namespace {

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void toFile(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<OutFolder::File*>(png_get_io_ptr(png));
    if (!file->write(data, length)) png_error(png, "write");
}
void flushNothing(png_structp) {}

// One row, un-premultiplied as host::writePng writes it.
void straightRow(const uint8_t* in, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const unsigned a = in[3];
        out[3] = in[3];
        for (int k = 0; k < 3; ++k)
            out[k] = a == 255 ? in[k]
                     : a == 0 ? 0
                              : uint8_t(std::min(255u, (in[k] * 255u + a / 2) / a));
    }
}

// Everything between setjmp and a libpng error lives in the caller or in
// libpng, so the jump back skips no destructor.
bool writeAll(png_structp png, png_infop info, OutFolder::File* file, int width, int height,
              const std::function<void(int, host::Image*)>& draw, host::Image* strip,
              uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, file, toFile, flushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One filter, the row above: trying all five on every row took half of a
    // picture's encoding (a 1920x1782 picture 123 ms, against 59 with this one),
    // for files a tenth smaller.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int top = 0; top < height; top += kStripRows) {
        const int rows = std::min(kStripRows, height - top);
        draw(top, strip);
        for (int y = 0; y < rows; ++y) {
            straightRow(strip->rgba.data() + size_t(y) * width * 4, width, row);
            png_write_row(png, row);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePngStrips(OutFolder::File* file, int width, int height,
                    const std::function<void(int top, host::Image* strip)>& draw,
                    std::string* why) {
    if (width <= 0 || height <= 0) {
        *why = "the picture is empty";
        return false;
    }
    host::Image strip(width, std::min(kStripRows, height));
    std::vector<uint8_t> row(size_t(width) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && writeAll(png, info, file, width, height, draw, &strip, row.data());
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) {
        *why = file->failure().empty() ? "the picture cannot be encoded" : file->failure();
        file->drop();
        return false;
    }
    return file->keep(why);
}

}  // namespace sim
}  // namespace tvout
