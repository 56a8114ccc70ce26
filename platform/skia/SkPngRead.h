#pragma once

// What every PNG read of the platform sets up alike, its decoder (SkPNGImageDecoder)
// and the host's own reader (host/Image.h): the bounds libpng keeps to whatever a
// file claims, and the one form the pixels come out in.

#include <png.h>

namespace tvout {
namespace png {

constexpr png_uint_32 kMaxPngSide = 16384;

// Before png_read_info. Every ancillary chunk but tRNS, and every unknown one, is
// skipped as it is read, its bytes never kept: text, colour profiles, palettes of
// suggestions and the like take no memory and no time to inflate, and a chunk's
// claimed length is never allocated. Sides stay within kMaxPngSide, and the chunk
// cache and chunk memory stay capped for whatever is still kept.
void limitPngRead(png_structp png);

// After png_read_info: any colour type and depth to 8-bit R, G, B, A, in that
// order; 16-bit samples are scaled, not cut, and opaque alpha is added.
void expandPngToRgba(png_structp png, png_infop info);

}  // namespace png
}  // namespace tvout
