/*
 * Turns a PNG stream into a bitmap by driving libpng in two stages: the header first, then the
 * rows if pixels are asked for. onDecode creates the libpng structs and releases them, while
 * runDecode does the reading in between and reports any failure as false, whether it came by
 * return or by longjmp. Bytes reach libpng through readFromStream, and premultiply rewrites the
 * finished pixels in place.
 */
#include "SkPNGImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "SkColorPriv.h"
#include "SkPngRead.h"

namespace {

// Everything one decode holds. It lives in onDecode's frame, above the setjmp, so
// libpng's longjmp crosses nothing that has a destructor.
struct PngJob {
    SkStream* stream = nullptr;
    SkBitmap* bitmap = nullptr;
    bool wantPixels = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void readFromStream(png_structp png, png_bytep data, size_t length) {
    SkStream* stream = static_cast<SkStream*>(png_get_io_ptr(png));
    // A short read ends in onPngError, which jumps to runDecode's setjmp, so libpng never goes on
    // with a part-filled buffer.
    if (stream->read(data, length) != length) png_error(png, "file ends early");
}

void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onPngWarning(png_structp, png_const_charp) {}

bool sizeAllowed(png_uint_32 width, png_uint_32 height) {
    const uint64_t kSide = SkPNGImageDecoder::kMaxSide;
    // The sides are tested first, so the product is at most 16384 * 16384 * 4 = 2^30.
    return width > 0 && height > 0 && width <= kSide && height <= kSide &&
           static_cast<uint64_t>(width) * height * 4 <= SkBitmap::kMaxAllocBytes;
}

uint8_t* rowOf(const SkBitmap& bitmap, png_uint_32 y) {
    return static_cast<uint8_t*>(bitmap.getPixels()) + static_cast<size_t>(y) * bitmap.rowBytes();
}

void premultiply(const SkBitmap& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* p = rowOf(bitmap, static_cast<png_uint_32>(y));
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            unsigned a = p[3];
            if (a == 255) continue;
            // Colour 200 at alpha 128 becomes 100 (200 * 128 / 255 = 100.4); alpha 0 clears the
            // colour.
            p[0] = static_cast<uint8_t>(SkMulDiv255Round(p[0], a));
            p[1] = static_cast<uint8_t>(SkMulDiv255Round(p[1], a));
            p[2] = static_cast<uint8_t>(SkMulDiv255Round(p[2], a));
        }
    }
}

// libpng reports every error by a longjmp back to the setjmp here. This frame holds
// nothing with a destructor, and all it sets lives in *job.
bool runDecode(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_read_fn(job->png, job->stream, readFromStream);
    tvout::png::limitPngRead(job->png);
    png_read_info(job->png, job->info);
    png_uint_32 width = png_get_image_width(job->png, job->info);
    png_uint_32 height = png_get_image_height(job->png, job->info);
    if (!sizeAllowed(width, height)) return false;
    job->bitmap->setConfig(SkBitmap::kARGB_8888_Config, static_cast<int>(width),
                           static_cast<int>(height));
    // A bounds-only decode stops here, with the bitmap's config and size set but no pixels
    // allocated.
    if (!job->wantPixels) return true;

    tvout::png::expandPngToRgba(job->png, job->info);
    // Must precede png_read_update_info; gives 7 passes for an interlaced image, 1 otherwise.
    int passes = png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    // Rows are written straight into the bitmap, so a row of any other length would not match its
    // four bytes per pixel.
    if (png_get_rowbytes(job->png, job->info) != static_cast<size_t>(width) * 4) return false;
    if (!job->bitmap->allocPixels()) return false;
    // Each pass of an interlaced image fills in more pixels of the same rows.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(job->png, rowOf(*job->bitmap, y), nullptr);
    // Waits for the last pass, since scaling between passes would multiply earlier pixels twice.
    premultiply(*job->bitmap);
    return true;
}

}  // namespace

bool SkPNGImageDecoder::IsPng(const void* bytes, size_t length) {
    return length >= 8 && png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) == 0;
}

bool SkPNGImageDecoder::onDecode(SkStream* stream, SkBitmap* bitmap, SkBitmap::Config, Mode mode) {
    PngJob job;
    job.stream = stream;
    job.bitmap = bitmap;
    job.wantPixels = mode == kDecodePixels_Mode;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!job.png) return false;
    job.info = png_create_info_struct(job.png);
    bool ok = job.info && runDecode(&job);
    png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    if (!ok) bitmap->reset();
    return ok;
}
