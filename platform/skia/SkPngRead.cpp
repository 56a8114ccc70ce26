/*
 * Sets up a libpng read in two steps around png_read_info: limits before it, pixel conversions
 * after it. Both functions only register settings on the png struct, so the conversions take
 * effect once the caller updates the info and reads rows.
 */
#include "SkPngRead.h"

namespace tvout {
namespace png {

namespace {

// The ancillary chunks libpng knows, less tRNS, the one the pixels need.
const png_byte kUnusedChunks[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0',
    'g', 'A', 'M', 'A', '\0', 'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0',
    'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0', 'p', 'C', 'A', 'L', '\0',
    'p', 'H', 'Y', 's', '\0', 's', 'B', 'I', 'T', '\0', 's', 'C', 'A', 'L', '\0',
    's', 'P', 'L', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0',
    't', 'I', 'M', 'E', '\0', 'z', 'T', 'X', 't', '\0',
};

// Nothing is kept that would use these; they bound what a file could still make
// libpng hold.
const png_uint_32 kMaxCachedChunks = 32;
const png_alloc_size_t kMaxChunkBytes = 1u << 20;

}  // namespace

void limitPngRead(png_structp png) {
    // With no list, this sets the default for unknown chunks; the next call names the known ones.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks,
                                int(sizeof kUnusedChunks / 5));
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
}

void expandPngToRgba(png_structp png, png_infop info) {
    // These describe the file as stored, before any conversion. A 2-bit gray image without tRNS,
    // for example, is widened to 8 bits, spread to RGB, then given alpha 255.
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    // An image with tRNS gets its alpha above, so filler is added only where neither source
    // exists.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !transparency)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
}

}  // namespace png
}  // namespace tvout
