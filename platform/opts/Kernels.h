#pragma once

// The glyph blitter's kernels: the small loops under its planner (SkMaskLine,
// platform/skia/SkMaskLine.cpp), which says which rows and spans a line of glyphs
// covers and what is composed, copied or written on the ground. One table of them
// per instruction set, each set in a file of its own built with that set's flags:
// KernelsPortable.cpp, KernelsSse2.cpp, KernelsAvx2.cpp (-mavx2), KernelsAvx512.cpp
// (-mavx512f -mavx512bw), KernelsNeon.cpp (-mfpu=neon on 32-bit ARM, whose baseline
// does not promise NEON). A set starts as the table of the set under it (portable;
// SSE2 under AVX2, AVX2 under AVX-512) and puts in what it
// does faster, so a kernel written once in portable code is in every set.
//
// Pixels are premultiplied R, G, B, A bytes in memory. An ink is an unpremultiplied
// colour as SkColor holds it (0xAARRGGBB); a ground is one pixel's four bytes read
// as a word in memory order. Coverage is a byte a pixel. Every kernel of every set
// gives the bytes of the one-pixel arithmetic (SkColorPriv.h): the ink premultiplied
// at alpha * coverage / 255, then source-over, each division by 255 rounded.
//
// A kernel is added as a member of Kernels below, a portable version in
// KernelsPortable.cpp put into the table by installPortable(), and, in each set
// that does it faster, its own version put in by that set's install function; a set
// that has none runs the one of the set under it. GfxKernelSetsTest checks every set.
//
// The files of a set built with flags of their own include nothing but their
// intrinsics, this header and opts/Compose.h: an inline function of another header built with those
// flags could be the one copy the linker keeps, and run where the set does not.

#include <cstddef>
#include <cstdint>

#include "opts/VectorPath.h"

namespace tvout {
namespace opts {

// One glyph of a band of a line's rows (rows every one of its glyphs reaches) as
// composing each row of the band takes it.
struct Piece {
    const uint8_t* from;  // the glyph's coverage in the row being composed
    const uint8_t* end;   // one past the mask's last byte
    int64_t stride;
    int first, last;              // the columns of the line's row it covers
    int beforeFirst, beforeLast;  // those the pieces before it cover, together
    // 32-byte steps that copy it whole, each byte past it as nothing (at most
    // kMostCopied / 32); 0: composed, united with what the pieces before it left
    // where they share a column.
    int steps;
};

// The widest piece copied in steps: three, so that a glyph of a large text size (an
// ideograph at 80 pixels is about 70 wide) is copied as its narrower neighbours are.
const int kMostCopied = 96;

// A line's row of coverage has this much room of nothing on either side: a kernel
// may read a step before the row's first column or past its last.
const int kRowMargin = 64;

// A stretch of a colour glyph's row as blendColorRow() takes it: `count` pixels from
// column `first` of the row, read from the glyph's pixels from pixel `at` on, or, for
// a fill, the one opaque pixel at `at`, `count` times. Eight bytes: a glyph has a few
// hundred, read with its pixels on every draw.
struct ColorRun {
    uint16_t first, count;
    uint32_t at : 31;
    uint32_t fill : 1;
};

using WriteRow = void (*)(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row,
                          int first, int last, uint32_t ink, uint32_t ground);

struct Kernels {
    // Source-over of `ink` at each pixel's coverage onto `count` pixels; a pixel of
    // no coverage keeps its bytes.
    void (*blendRun)(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink);

    // Composes a band's next row into `row` from its pieces, the `copies` copied ones
    // first, then the `composed` ones, and moves each piece on to the row after.
    // Nothing outside the pieces' columns and their steps is written.
    void (*composeBandRow)(uint8_t* row, Piece* pieces, int copies, int composed);

    // A whole pending row of `width` pixels of an erase to `ground`, written from
    // the line's composed coverage: `row` holds column `left` of the bitmap's row, and
    // nothing outside its columns [first, last). Each pixel ends as the erase and then
    // the blend of its coverage leave it; every pixel is written once, in steps on the
    // row's memory boundaries where the set has them.
    WriteRow writeRow;
    // The same, for an ink and a ground plainOver() takes: the pixel is the coverage in
    // the ink's channels, or'ed with the ground, with no arithmetic.
    WriteRow writePlainRow;

    // Source-over of `count` premultiplied pixels of their own colours (a colour
    // glyph's) onto as many: each byte src + dst * (255 - src alpha) / 255, rounded
    // and saturated, as SkBlendSrcOver() does one pixel. No ink tints them.
    void (*blendColorRun)(uint8_t* pixels, const uint8_t* colors, int64_t count);
    // The `count` runs of a colour glyph's row, left to right, source-over as
    // blendColorRun() blends, onto the row whose column 0 is at `pixels`; a fill's
    // pixel is opaque, so it is stored as it is. Pixels between runs keep their bytes.
    void (*blendColorRow)(uint8_t* pixels, const uint8_t* colors, const ColorRun* runs, int count);
};

// An opaque ink whose channels are each 0 or 255, over a ground with no colour that
// is transparent or opaque: source-over then gives each channel of the ink the
// coverage or nothing, and the alpha the coverage or 255.
bool plainOver(uint32_t ink, uint32_t ground);

// The table of the set the blitter runs (blitChoice(), opts/PathChoice.h).
const Kernels& kernels();

// Each set's file puts its kernels into the table it is given.
void installPortable(Kernels& k);
void installSse2(Kernels& k);
void installAvx2(Kernels& k);
void installAvx512(Kernels& k);
void installNeon(Kernels& k);

// What the sets take from the one under them, for the pixels their steps leave.
namespace portable {
void blendRun(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink);
void writeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
              uint32_t ink, uint32_t ground);
void writePlainRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                   int last, uint32_t ink, uint32_t ground);
void blendColorRun(uint8_t* pixels, const uint8_t* colors, int64_t count);
void fillPixel(uint8_t* pixels, uint32_t pixel, int64_t count);
}  // namespace portable
namespace sse2 {
void blendRun(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink);
void blendColorRun(uint8_t* pixels, const uint8_t* colors, int64_t count);
void fillPixel(uint8_t* pixels, uint32_t pixel, int64_t count);
}  // namespace sse2

// android_memset32's NEON fill (platform/cutils/memory.cpp), in the NEON set's file.
void fillWordsNeon(uint32_t* dst, uint32_t value, size_t count);

}  // namespace opts
}  // namespace tvout
