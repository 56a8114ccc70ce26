#include "SkMaskBlitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "SkBitmapPixels.h"
#include "SkColorPriv.h"
#include "cutils/memory.h"
#include "host/Neon.h"
#include "host/VectorPaths.h"

namespace {

// The ink at every coverage, premultiplied, as the bytes of one pixel: made once
// per colour, so the inner loop does no per-pixel multiplications for the source.
// One draw uses one colour, and the overlays draw all their text in one colour, so
// a single cached table serves whole frames.
struct InkTable {
    SkColor color = 0;
    bool valid = false;
    uint32_t pixel[256];   // premultiplied R, G, B, A bytes, as stored in memory
    uint8_t inverse[256];  // 255 - alpha of that pixel
};

const InkTable& inkTableFor(SkColor color) {
    static thread_local InkTable table;
    if (table.valid && table.color == color) return table;
    const unsigned a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF,
                   b = color & 0xFF;
    for (unsigned c = 0; c < 256; ++c) {
        unsigned alpha = SkMulDiv255Round(a, c);
        uint8_t src[4];
        SkPremultiplyBytes(alpha, r, g, b, src);
        std::memcpy(&table.pixel[c], src, 4);
        table.inverse[c] = static_cast<uint8_t>(255 - alpha);
    }
    table.color = color;
    table.valid = true;
    return table;
}

// Source-over of the ink at coverage c onto one pixel. Most pixels under a glyph
// lie on the overlay's own ground, transparent or opaque black: with no colour in
// the destination the result's colour is the source's, and only the alpha blends.
inline void blendCoverage(uint8_t* dst, unsigned c, const InkTable& ink) {
    const uint8_t inv = ink.inverse[c];
    if (inv == 255) return;  // no ink at this coverage
    uint32_t d;
    std::memcpy(&d, dst, 4);
    if (inv == 0 || d == 0) {
        std::memcpy(dst, &ink.pixel[c], 4);
        return;
    }
    uint8_t src[4];
    std::memcpy(src, &ink.pixel[c], 4);
    if ((dst[0] | dst[1] | dst[2]) == 0) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = SkClampByte(src[3] + SkMulDiv255Round(dst[3], inv));
        return;
    }
    SkBlendSrcOver(dst, src);
}

#if defined(__SSE2__)
// Four pixels at once, in 16-bit lanes, by the very arithmetic of the one-pixel
// path (premultiply the ink at each coverage, then source-over with rounding
// division by 255 and saturation), so both give the same bytes. A pixel without
// coverage blends to itself: dst * 255 / 255, rounded, is dst.
struct InkLanes {
    __m128i alpha;   // the ink's alpha in every lane
    __m128i colour;  // r, g, b, 255 for two pixels
    explicit InkLanes(SkColor c)
        : alpha(_mm_set1_epi16(static_cast<short>(c >> 24))),
          colour(_mm_setr_epi16(
              static_cast<short>((c >> 16) & 0xFF), static_cast<short>((c >> 8) & 0xFF),
              static_cast<short>(c & 0xFF), 255, static_cast<short>((c >> 16) & 0xFF),
              static_cast<short>((c >> 8) & 0xFF), static_cast<short>(c & 0xFF), 255)) {}
};

inline __m128i div255Round(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two pixels: coverage in every lane of its pixel, destination widened to 16 bits.
inline __m128i blendTwo(__m128i dst, __m128i coverage, const InkLanes& ink) {
    __m128i alpha = div255Round(_mm_mullo_epi16(coverage, ink.alpha));
    __m128i src = div255Round(_mm_mullo_epi16(alpha, ink.colour));
    __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(src, div255Round(_mm_mullo_epi16(dst, inverse)));
}

inline void blendFour(uint8_t* dst, uint32_t coverage4, const InkLanes& ink) {
    const __m128i zero = _mm_setzero_si128();
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(coverage4));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);  // each coverage byte four times
    __m128i lo = blendTwo(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(c, zero), ink);
    __m128i hi = blendTwo(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(c, zero), ink);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
}
#endif

#if defined(__x86_64__)
// The same arithmetic eight pixels at a time where the processor has AVX2; chosen
// at run time, so the library runs on every x86-64.
#define TVOUT_BLIT_AVX2 1

__attribute__((target("avx2"))) inline __m256i div255Round8(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i blendTwoPerLane(__m256i dst, __m256i coverage,
                                                               __m256i inkAlpha,
                                                               __m256i inkColour) {
    __m256i alpha = div255Round8(_mm256_mullo_epi16(coverage, inkAlpha));
    __m256i src = div255Round8(_mm256_mullo_epi16(alpha, inkColour));
    __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    return _mm256_add_epi16(src, div255Round8(_mm256_mullo_epi16(dst, inverse)));
}

// dst * inverse / 255, rounded, for the bytes of eight pixels.
__attribute__((target("avx2"))) inline __m256i scaleBytes(__m256i dst, __m256i inverse) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = div255Round8(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(inverse, zero)));
    __m256i hi = div255Round8(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(inverse, zero)));
    return _mm256_packus_epi16(lo, hi);
}

// The overlays draw in opaque white. For an opaque ink whose channels are each 0 or
// 255 (a plain ink) the premultiplied ink at coverage c is c in those channels and 0
// in the others, so it takes no arithmetic at all; and on the overlays' own grounds,
// opaque black or transparent, source-over then gives that ink with the ground's
// alpha (dst * (255 - c) / 255 is 255 - c for dst 255, and 0 for 0).
//
// All bits set in each pixel of the eight that is opaque black or transparent.
__attribute__((target("avx2"))) inline __m256i groundPixels(__m256i dst) {
    const __m256i black = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm256_or_si256(_mm256_cmpeq_epi32(dst, _mm256_setzero_si256()),
                           _mm256_cmpeq_epi32(dst, black));
}

// A plain ink, its coverage in every byte of each pixel, over eight pixels.
__attribute__((target("avx2"))) inline __m256i blendPlain(__m256i dst, __m256i coverage,
                                                          __m256i channels, bool onGround) {
    const __m256i src = _mm256_and_si256(coverage, channels);
    if (onGround)
        return _mm256_or_si256(
            src, _mm256_and_si256(dst, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
    const __m256i inverse = _mm256_xor_si256(coverage, _mm256_set1_epi8(-1));
    return _mm256_adds_epu8(src, scaleBytes(dst, inverse));
}

// One row span of the mask, eight pixels a step; returns how many it blended (a
// multiple of 8). The rest goes four and one at a time: masked stores, which would
// take it in one step, are slower than that on some processors.
__attribute__((target("avx2"))) int64_t blendEightsAvx2(uint8_t* pixel, const uint8_t* coverage,
                                                        int64_t span, SkColor color) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i inkAlpha = _mm256_set1_epi16(static_cast<short>(color >> 24));
    const short r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const __m256i inkColour =
        _mm256_setr_epi16(r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255);
    // Each 128-bit lane takes four coverage bytes, each repeated for the four
    // bytes of its pixel; the unpacks below work per lane, so the pixels pair up.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
                                            4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const bool opaque = (color >> 24) == 0xFF;
    auto full = [](short v) { return v == 255 ? 0xFFu : 0u; };
    const bool plainInk =
        opaque && (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
    // The opaque ink's pixel, bytes R, G, B, A, eight times; for a plain ink, also
    // the mask of its channels that are 255.
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(
        0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF)));
    const __m256i plainChannels =
        _mm256_set1_epi32(static_cast<int>(0xFF000000u | full(b) << 16 | full(g) << 8 | full(r)));
    int64_t i = 0;
    if (plainInk) {
        // Thirty-two pixels a step: a test of each group would mispredict at every
        // edge of a stroke, and a group without coverage gives the ground back anyway.
        const __m256i spreadWords =
            _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4,
                             4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
        for (; i + 32 <= span; i += 32) {
            const __m256i block =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coverage + i));
            if (_mm256_testz_si256(block, block)) continue;
            __m256i* at = reinterpret_cast<__m256i*>(pixel + i * 4);
            __m256i c[4], d[4];
            __m256i ground = _mm256_set1_epi8(-1);
            for (int k = 0; k < 4; ++k) {
                const __m128i eight =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i + 8 * k));
                c[k] = _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(eight), spreadWords);
                d[k] = _mm256_loadu_si256(at + k);
                ground = _mm256_and_si256(ground, groundPixels(d[k]));
            }
            const bool onGround = _mm256_movemask_epi8(ground) == -1;
            for (int k = 0; k < 4; ++k)
                _mm256_storeu_si256(at + k, blendPlain(d[k], c[k], plainChannels, onGround));
        }
    }
    for (; i + 8 <= span; i += 8) {
        uint64_t word;
        std::memcpy(&word, coverage + i, 8);
        if (!word) continue;
        __m256i* at = reinterpret_cast<__m256i*>(pixel + i * 4);
        // Inside a stroke an opaque ink covers whole groups: nothing to blend.
        if (word == ~uint64_t(0) && opaque) {
            _mm256_storeu_si256(at, solid);
            continue;
        }
        __m256i c = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(word)), spread);
        __m256i d = _mm256_loadu_si256(at);
        if (plainInk) {
            const bool onGround = _mm256_movemask_epi8(groundPixels(d)) == -1;
            _mm256_storeu_si256(at, blendPlain(d, c, plainChannels, onGround));
            continue;
        }
        __m256i lo = blendTwoPerLane(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(c, zero),
                                     inkAlpha, inkColour);
        __m256i hi = blendTwoPerLane(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(c, zero),
                                     inkAlpha, inkColour);
        _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

// The pixels from `from` to `span` one at a time.
void blendTail(uint8_t* pixel, const uint8_t* coverage, int64_t from, int64_t span, SkColor color) {
    if (from >= span) return;
    const InkTable& ink = inkTableFor(color);
    for (int64_t i = from; i < span; ++i) {
        unsigned c = coverage[i];
        if (c) blendCoverage(pixel + i * 4, c, ink);
    }
}

// Every row blender takes `span` pixels from `pixel`, their coverage from `coverage`.
// Coverage is often empty between and around the strokes: a group of pixels is
// tested at once, and blended at once where any is covered.
void blendRowPortable(uint8_t* pixel, const uint8_t* coverage, int64_t span, SkColor color) {
    blendTail(pixel, coverage, 0, span, color);
}

#if defined(__SSE2__)
int64_t blendFours(uint8_t* pixel, const uint8_t* coverage, int64_t from, int64_t span,
                   SkColor color) {
    if (from + 4 > span) return from;
    const InkLanes ink(color);
    int64_t i = from;
    for (; i + 4 <= span; i += 4) {
        uint32_t word;
        std::memcpy(&word, coverage + i, 4);
        if (word) blendFour(pixel + i * 4, word, ink);
    }
    return i;
}

void blendRowSse2(uint8_t* pixel, const uint8_t* coverage, int64_t span, SkColor color) {
    blendTail(pixel, coverage, blendFours(pixel, coverage, 0, span, color), span, color);
}
#endif

#if defined(TVOUT_BLIT_AVX2)
void blendRowAvx2(uint8_t* pixel, const uint8_t* coverage, int64_t span, SkColor color) {
    int64_t i = blendEightsAvx2(pixel, coverage, span, color);
    blendTail(pixel, coverage, blendFours(pixel, coverage, i, span, color), span, color);
}
#endif

#if defined(TVOUT_NEON)
// The same arithmetic eight pixels a step on NEON, whose loads split the pixels'
// bytes into one register per channel.
#define TVOUT_BLIT_NEON 1

// x / 255 rounded, for x up to 255 * 255: (x + 128 + ((x + 128) >> 8)) >> 8.
TVOUT_NEON_TARGET inline uint8x8_t div255RoundNeon(uint16x8_t x) {
    return vraddhn_u16(x, vrshrq_n_u16(x, 8));
}

TVOUT_NEON_TARGET void blendRowNeon(uint8_t* pixel, const uint8_t* coverage, int64_t span,
                                    SkColor color) {
    const uint8x8_t inkAlpha = vdup_n_u8(static_cast<uint8_t>(color >> 24));
    uint8x8x4_t solid;
    solid.val[0] = vdup_n_u8(static_cast<uint8_t>(color >> 16));
    solid.val[1] = vdup_n_u8(static_cast<uint8_t>(color >> 8));
    solid.val[2] = vdup_n_u8(static_cast<uint8_t>(color));
    solid.val[3] = vdup_n_u8(255);
    const bool opaque = (color >> 24) == 0xFF;
    int64_t i = 0;
    for (; i + 8 <= span; i += 8) {
        uint64_t word;
        std::memcpy(&word, coverage + i, 8);
        if (!word) continue;
        uint8_t* at = pixel + i * 4;
        // Inside a stroke an opaque ink covers whole groups: nothing to blend.
        if (word == ~uint64_t(0) && opaque) {
            vst4_u8(at, solid);
            continue;
        }
        const uint8x8_t alpha = div255RoundNeon(vmull_u8(vld1_u8(coverage + i), inkAlpha));
        const uint8x8_t inverse = vmvn_u8(alpha);
        uint8x8x4_t d = vld4_u8(at);
        for (int k = 0; k < 3; ++k)
            d.val[k] = vqadd_u8(div255RoundNeon(vmull_u8(alpha, solid.val[k])),
                                div255RoundNeon(vmull_u8(d.val[k], inverse)));
        d.val[3] = vqadd_u8(alpha, div255RoundNeon(vmull_u8(d.val[3], inverse)));
        vst4_u8(at, d);
    }
    blendTail(pixel, coverage, i, span, color);
}

#endif

using tvout::host::VectorPath;
using RowBlender = void (*)(uint8_t* pixel, const uint8_t* coverage, int64_t span, SkColor color);

tvout::host::PathChoice& blitPath() {
    static tvout::host::PathChoice choice {
        VectorPath::kPortable,
#if defined(__SSE2__)
            VectorPath::kSse2,
#endif
#if defined(TVOUT_BLIT_AVX2)
            VectorPath::kAvx2,
#endif
#if defined(TVOUT_BLIT_NEON)
            VectorPath::kNeon,
#endif
    };
    return choice;
}

RowBlender rowBlender() {
    switch (blitPath().get()) {
#if defined(__SSE2__)
        case VectorPath::kSse2:
            return blendRowSse2;
#endif
#if defined(TVOUT_BLIT_AVX2)
        case VectorPath::kAvx2:
            return blendRowAvx2;
#endif
#if defined(TVOUT_BLIT_NEON)
        case VectorPath::kNeon:
            return blendRowNeon;
#endif
        default:
            return blendRowPortable;
    }
}

uint8_t* pixelAt(const SkBitmap& bitmap, int64_t x, int64_t y) {
    return SkBitmapPixels::drawAt(bitmap, x, y);
}


// A whole pending row of an erase to `ground`, with the coverage of pixels
// [from, from + span) blended over it: the bytes an erase, then blendRow(), leave.
// The row is erased and blended at once, while it is in the cache, instead of
// erased with the rest and read back. (A plain ink on an overlay's own ground takes
// writeComposedRowAvx2() instead, where it can.)
void writeRowOnGround(uint8_t* row, int64_t width, int64_t from, const uint8_t* coverage,
                      int64_t span, SkColor color, uint32_t ground, RowBlender blendRow) {
    tvout::pixels::fill32(row, ground, static_cast<size_t>(width) * 4);
    blendRow(row + from * 4, coverage, span, color);
}

// First and one-past-last target pixel whose centre falls inside [start, start + length),
// within [0, limit). Clamped as doubles, so the conversions stay defined.
void coveredSpan(double start, double length, int64_t limit, int64_t* first, int64_t* last) {
    *first = *last = 0;
    if (!std::isfinite(start) || !std::isfinite(length)) return;
    double top = static_cast<double>(limit);
    double lo = std::min(std::max(std::ceil(start - 0.5), 0.0), top);
    double hi = std::min(std::max(std::ceil(start + length - 0.5), 0.0), top);
    *first = static_cast<int64_t>(lo);
    *last = static_cast<int64_t>(hi);
}

// The part of the bitmap that the mask, its top-left pixel on (left, top), covers.
bool clipMask(const SkBitmap& dst, const SkGlyphMask& mask, int64_t left, int64_t top, int64_t* x0,
              int64_t* y0, int64_t* x1, int64_t* y1) {
    *x0 = std::max<int64_t>(left, 0);
    *y0 = std::max<int64_t>(top, 0);
    *x1 = std::min<int64_t>(left + mask.width, dst.width());
    *y1 = std::min<int64_t>(top + mask.height, dst.height());
    return *x0 < *x1 && *y0 < *y1;
}

}  // namespace

void SkBlitMask(const SkBitmap& dst, const SkGlyphMask& mask, int64_t left, int64_t top,
                SkColor color) {
    if (!mask.coverage || !dst.readyToDraw() || (color >> 24) == 0) return;
    int64_t x0, y0, x1, y1;
    if (!clipMask(dst, mask, left, top, &x0, &y0, &x1, &y1)) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const RowBlender blendRow = rowBlender();
    const int64_t span = x1 - x0;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* coverage = mask.coverage.get() + (y - top) * mask.width + (x0 - left);
        blendRow(pixelAt(dst, x0, y), coverage, span, color);
    }
}

// A line's glyphs, as placed, and one row of coverage that each pixel row of the
// line is composed into in turn, from every glyph that reaches it, and blended from.
// The row stays in the first-level cache for the whole line. Enough for a line of
// 4096 pixels; a line of more glyphs, or of masks holding more bytes, than it keeps
// is blended in pieces.
struct SkMaskLine::Band {
    static const int kColumns = 4096;
    static const int kGlyphs = 512;
    static const size_t kMostBytes = 4u << 20;

    struct Glyph {
        const uint8_t* coverage;  // the glyph's first covered pixel in the line, row y0
        int64_t stride;
        const uint8_t* end;  // one past the mask's last byte
        int64_t y0, y1;      // the rows it covers, in the bitmap
        int first, last;     // the columns it covers, in the row
    };

    bool busy = false;
    int count = 0;
    size_t bytes = 0;
    Glyph glyphs[kGlyphs];
    // Rows are blended in bands reached by the same glyphs, each band with a list
    // of just those: most of a line's rows pass over most of its glyphs.
    Glyph reaching[kGlyphs];
    // The same for the wide path: each glyph as a piece of the band's rows, what
    // composing it asks worked out once for the band.
    struct Piece {
        const uint8_t* from;  // the glyph's coverage in the row being composed
        const uint8_t* end;   // one past the mask's last byte
        int64_t stride;
        int first, last;          // the columns it covers
        int beforeFirst, beforeLast;  // those the pieces before it cover, together
        int stores;               // 32-byte stores that copy it whole, or 0: composed
    };
    // The band's copied pieces, then its composed ones, each in the order added.
    Piece pieces[kGlyphs];
    int64_t bounds[2 * kGlyphs + 2];
    static const int64_t kEdgeRows = 4096;
    uint64_t edgeMarks[kEdgeRows / 64 + 1];
    // The line's row of coverage, with room of nothing either side: a step of eight
    // may start before the row's first column or run on past its last.
    static const int kRowMargin = 64;
    uint8_t rowSpace[kRowMargin + kColumns + kRowMargin] = {};
    uint8_t* row = rowSpace + kRowMargin;
};

namespace {

SkMaskLine::Band* takeBand() {
    static thread_local std::unique_ptr<SkMaskLine::Band> band;
    if (!band) band.reset(new SkMaskLine::Band);
    if (band->busy) return nullptr;
    band->busy = true;
    return band.get();
}

// The union of two coverages: a + b - ab / 255, rounded; never above 255.
inline uint8_t unite(unsigned a, unsigned b) {
    return static_cast<uint8_t>(a + b - SkMulDiv255Round(a, b));
}

// Unites `count` coverage bytes of a glyph's row into the line's row at `to`, whose
// columns [rowFirst, rowLast) may hold some already. Where the row holds nothing
// yet the glyph's coverage is only copied; the boxes of neighbours share a column or
// two, where the two unite.
void composeRowPortable(uint8_t* row, const uint8_t* from, int first, int last, int rowFirst,
                        int rowLast) {
    uint8_t* to = row;
    const int shareFirst = std::max<int>(first, rowFirst);
    const int shareLast = std::min<int>(last, rowLast);
    if (shareFirst >= shareLast) {
        std::memcpy(to + first, from, static_cast<size_t>(last - first));
        return;
    }
    std::memcpy(to + first, from, static_cast<size_t>(shareFirst - first));
    for (int x = shareFirst; x < shareLast; ++x) to[x] = unite(to[x], from[x - first]);
    std::memcpy(to + shareLast, from + (shareLast - first), static_cast<size_t>(last - shareLast));
}

#if defined(TVOUT_BLIT_AVX2)
// Copies n bytes with whole vector stores, the last ones overlapping those before:
// nothing past the n bytes is read or written, and there is no byte-wise tail.
__attribute__((target("avx2"))) inline void copyCoverage(uint8_t* to, const uint8_t* from, int n) {
    if (n >= 32) {
        // A glyph row is mostly 32 to 64 bytes: two steps, the loop not entered.
        int x = 0;
        for (; n - x > 64; x += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x)));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + n - 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n - 32), b);
    } else if (n >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), b);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (int x = 0; x < n; ++x) to[x] = from[x];
    }
}

// composeRowPortable() with the copies inline: the composer runs once per glyph and
// row, and a call to memcpy costs more than the copy. The row is never read where
// the glyph meets nothing in it, so a store just made by the glyph before is not
// waited for.
__attribute__((target("avx2"))) inline void composeRowAvx2(uint8_t* row, const uint8_t* from, int first,
                                                    int last, int rowFirst, int rowLast) {
    const int shareFirst = std::max<int>(first, rowFirst);
    const int shareLast = std::min<int>(last, rowLast);
    if (shareFirst >= shareLast) {
        copyCoverage(row + first, from, last - first);
        return;
    }
    copyCoverage(row + first, from, shareFirst - first);
    for (int x = shareFirst; x < shareLast; ++x) row[x] = unite(row[x], from[x - first]);
    copyCoverage(row + shareLast, from + (shareLast - first), last - shareLast);
}
#endif

using RowComposer = void (*)(uint8_t* row, const uint8_t* from, int first, int last, int rowFirst,
                             int rowLast);

// Composes row y of every glyph that reaches it, in the order they were added: where
// they overlap, each unites with what those before it left. [first, last) widens to
// the columns they cover. The composer is a template argument where it is known, so
// the per-glyph call is inline.
template <typename Compose>
inline void composeGlyphRows(Compose compose, uint8_t* row, const SkMaskLine::Band::Glyph* glyphs,
                             int count, int64_t y, int* first, int* last) {
    int rowFirst = *first, rowLast = *last;
    for (int i = 0; i < count; ++i) {
        const SkMaskLine::Band::Glyph& g = glyphs[i];
        if (y < g.y0 || y >= g.y1) continue;
        compose(row, g.coverage + (y - g.y0) * g.stride, g.first, g.last, rowFirst, rowLast);
        rowFirst = std::min(rowFirst, g.first);
        rowLast = std::max(rowLast, g.last);
    }
    *first = rowFirst;
    *last = rowLast;
}

#if defined(TVOUT_BLIT_AVX2)
// The pieces of the band of rows [top, bottom): the glyphs that reach all of them.
// A glyph right of all those before it and at most 64 wide is copied by one or two
// whole stores, the bytes past it stored as nothing (the row holds nothing there
// yet); the others are composed. The copied pieces come first: none shares a column
// with a glyph before it, and a glyph after it that shares one is composed, over it;
// so copying them all before composing the others gives the same row. Sets how many
// of each, and [*first, *last), the columns they cover. Returns whether every glyph
// is copied: the next row of the band then stores over every byte a row left, and
// the row need not be cleared in between.
bool bandPieces(const SkMaskLine::Band::Glyph* glyphs, int total, int64_t top, int64_t bottom,
                SkMaskLine::Band::Piece* pieces, int* copies, int* composed, int* first,
                int* last) {
    int rowFirst = SkMaskLine::Band::kColumns, rowLast = 0, copied = 0, others = 0;
    SkMaskLine::Band::Piece* other = pieces + SkMaskLine::Band::kGlyphs;  // filled downward
    for (int i = 0; i < total; ++i) {
        const SkMaskLine::Band::Glyph& g = glyphs[i];
        if (g.y0 > top || g.y1 < bottom) continue;
        const int width = g.last - g.first;
        const int stores = g.first >= rowLast && width <= 64 ? (width <= 32 ? 1 : 2) : 0;
        SkMaskLine::Band::Piece& p = stores ? pieces[copied++] : *--other;
        others += stores ? 0 : 1;
        p.from = g.coverage + (top - g.y0) * g.stride;
        p.end = g.end;
        p.stride = g.stride;
        p.first = g.first;
        p.last = g.last;
        p.beforeFirst = rowFirst;
        p.beforeLast = rowLast;
        p.stores = stores;
        rowFirst = std::min(rowFirst, g.first);
        rowLast = std::max(rowLast, g.last);
    }
    // The composed ones, in the order added, after the copied.
    std::reverse(other, pieces + SkMaskLine::Band::kGlyphs);
    if (others) std::memmove(pieces + copied, other, sizeof(*other) * size_t(others));
    *copies = copied;
    *composed = others;
    *first = rowFirst;
    *last = rowLast;
    return others == 0;
}

// Composes the band's next row from its pieces, and moves them on to the row after.
__attribute__((target("avx2"))) void composePiecesAvx2(uint8_t* row,
                                                       SkMaskLine::Band::Piece* pieces,
                                                       int copies, int composed) {
    const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                           16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                           30, 31);
    const __m256i thirtyTwo = _mm256_set1_epi8(32);
    for (int i = 0; i < copies; ++i) {
        SkMaskLine::Band::Piece& p = pieces[i];
        const uint8_t* from = p.from;
        p.from = from + p.stride;
        // The mask's last rows may hold fewer bytes after them than a store takes.
        if (p.end - from < 32 * p.stores) {
            composeRowAvx2(row, from, p.first, p.last, p.beforeFirst, p.beforeLast);
            continue;
        }
        const __m256i keep = _mm256_set1_epi8(static_cast<char>(p.last - p.first));
        uint8_t* to = row + p.first;
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(to),
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                             _mm256_cmpgt_epi8(keep, lanes)));
        if (p.stores > 1)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(to + 32),
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)),
                                 _mm256_cmpgt_epi8(keep, _mm256_add_epi8(lanes, thirtyTwo))));
    }
    for (int i = copies; i < copies + composed; ++i) {
        SkMaskLine::Band::Piece& p = pieces[i];
        composeRowAvx2(row, p.from, p.first, p.last, p.beforeFirst, p.beforeLast);
        p.from += p.stride;
    }
}
#endif

#if defined(TVOUT_BLIT_AVX2)
// A row whose erase was put off, written whole from the line's composed coverage
// (`row`, column 0 at bitmap column `left`, nothing outside [first, last)) in a
// plain ink over the ground: eight pixels a step, each step on a 32-byte boundary
// of the row's memory, so that no store straddles two cache lines; a step the row's
// ends cut short is written a pixel at a time. The row's margins are read as nothing.
__attribute__((target("avx2"))) void writeComposedRowAvx2(uint8_t* pixels, int64_t width,
                                                          int64_t left, const uint8_t* row,
                                                          int first, int last,
                                                          uint32_t channelBits,
                                                          uint32_t groundBits) {
    const __m256i channels = _mm256_set1_epi32(static_cast<int>(channelBits));
    const __m256i ground = _mm256_set1_epi32(static_cast<int>(groundBits));
    const int64_t a = left + first, b = left + last;
    auto store = [pixels](int64_t x, __m256i v) __attribute__((target("avx2"))) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(pixels + x * 4), v);
    };
    auto pixel = [&](int64_t x) {
        const uint32_t c = x >= a && x < b ? row[x - left] : 0u;
        const uint32_t v = (c * 0x01010101u & channelBits) | groundBits;
        std::memcpy(pixels + x * 4, &v, 4);
    };
    const int64_t skew =
        static_cast<int64_t>((32 - (reinterpret_cast<uintptr_t>(pixels) & 31)) & 31) / 4;
    int64_t x = std::min(skew, width);
    for (int64_t p = 0; p < x; ++p) pixel(p);
    for (; x + 8 <= a && x + 8 <= width; x += 8) store(x, ground);
    // Sixteen coverage bytes in both halves of a vector, each spread over its pixel's
    // four bytes by a shuffle within the halves: two steps of eight pixels a load.
    // White, the overlays' ink, has every channel.
    const __m256i low = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4,
                                         5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const __m256i high = _mm256_add_epi8(low, _mm256_set1_epi8(8));
    const bool everyChannel = channelBits == 0xFFFFFFFFu;
    auto ink = [&](__m256i c) __attribute__((target("avx2"))) {
        return _mm256_or_si256(everyChannel ? c : _mm256_and_si256(c, channels), ground);
    };
    auto sixteen = [&](int64_t at) __attribute__((target("avx2"))) {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (at - left))));
    };
    for (; x < b && x + 16 <= width; x += 16) {
        const __m256i c = sixteen(x);
        store(x, ink(_mm256_shuffle_epi8(c, low)));
        store(x + 8, ink(_mm256_shuffle_epi8(c, high)));
    }
    if (x < b && x + 8 <= width) {
        store(x, ink(_mm256_shuffle_epi8(sixteen(x), low)));
        x += 8;
    }
    for (; x + 8 <= width; x += 8) store(x, ground);
    for (; x < width; ++x) pixel(x);
}
#endif

RowComposer rowComposer() {
#if defined(TVOUT_BLIT_AVX2)
    if (blitPath().get() == VectorPath::kAvx2) return composeRowAvx2;
#endif
    return composeRowPortable;
}

}  // namespace

SkMaskLine::SkMaskLine(const SkBitmap& dst, SkColor color)
    : fDst(dst), fColor(color), fBand(takeBand()) {}

SkMaskLine::~SkMaskLine() {
    flush();
    if (fBand) fBand->busy = false;
}

bool SkMaskLine::fits(int64_t x0, int64_t, int64_t x1, int64_t) const {
    return x0 >= fLeft && x1 <= fLeft + Band::kColumns;
}

void SkMaskLine::add(const SkGlyphMask& mask, int64_t left, int64_t top) {
    if (!mask.coverage || !fDst.readyToDraw() || (fColor >> 24) == 0) return;
    int64_t x0, y0, x1, y1;
    if (!clipMask(fDst, mask, left, top, &x0, &y0, &x1, &y1)) return;
    const size_t bytes = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
    if (!fBand || x1 - x0 > Band::kColumns || bytes > Band::kMostBytes) {
        flush();
        SkBlitMask(fDst, mask, left, top, fColor);
        return;
    }
    if (!fEmpty && (!fits(x0, y0, x1, y1) || fBand->count == Band::kGlyphs ||
                    fBand->bytes + bytes > Band::kMostBytes))
        flush();
    if (fEmpty) {
        // Centred on the first glyph, so that the line's others, left or right of it,
        // fit too; within the bitmap where the bitmap is wider.
        fLeft = std::max<int64_t>(0, std::min<int64_t>(x0 - (Band::kColumns - (x1 - x0)) / 2,
                                                       fDst.width() - Band::kColumns));
        fTop = y0;
        fBottom = y1;
        fEmpty = false;
        // The masks are read when the line is blended: the cache keeps them till then.
        SkGlyphCache::Get().hold();
    }
    fTop = std::min(fTop, y0);
    fBottom = std::max(fBottom, y1);
    Band::Glyph& g = fBand->glyphs[fBand->count++];
    g.coverage = mask.coverage.get() + (y0 - top) * mask.width + (x0 - left);
    g.stride = mask.width;
    g.end = mask.coverage.get() + bytes;
    g.y0 = y0;
    g.y1 = y1;
    g.first = static_cast<int>(x0 - fLeft);
    g.last = static_cast<int>(x1 - fLeft);
    fBand->bytes += bytes;
}

void SkMaskLine::flush() {
    if (fEmpty) return;
    fEmpty = true;
    const RowBlender blendRow = rowBlender();
    const RowComposer compose = rowComposer();
    // Each span runs on over coverage of nothing to a whole number of the wide
    // steps, where the row and the bitmap go that far: the tails of a row cost more
    // than the pixels they blend.
    const int columns = static_cast<int>(std::min<int64_t>(Band::kColumns, fDst.width() - fLeft));
    // The pending rows of a deferred erase are written whole, ground and ink at once.
    tvout::pixels::DeferredErase* erase = SkBitmapPixels::deferredErase(fDst);
    uint8_t* row = fBand->row;
#if defined(TVOUT_BLIT_AVX2)
    // A plain ink over an overlay's own ground, on pending rows: each row is
    // composed, then written whole in aligned steps.
    const unsigned a = fColor >> 24, r = (fColor >> 16) & 0xFF, gr = (fColor >> 8) & 0xFF,
                   b = fColor & 0xFF;
    auto plain = [](unsigned v) { return v == 0 || v == 255; };
    auto full = [](unsigned v) { return v == 255 ? 0xFFu : 0u; };
    const bool direct = erase && compose == composeRowAvx2 && a == 255 && plain(r) && plain(gr) &&
                        plain(b) && (erase->ground() == 0 || erase->ground() == 0xFF000000u);
    const uint32_t channels = 0xFF000000u | full(b) << 16 | full(gr) << 8 | full(r);
#endif
    // The rows where a glyph starts or ends, in order, once each: marked in a set of
    // the line's rows, or sorted where the line is taller than the set.
    int64_t* bounds = fBand->bounds;
    int edges = 0;
    const int64_t span = fBottom - fTop;
    if (span < Band::kEdgeRows) {
        uint64_t* marks = fBand->edgeMarks;
        const int words = static_cast<int>(span / 64 + 1);
        std::memset(marks, 0, sizeof(uint64_t) * size_t(words));
        auto mark = [&](int64_t y) { marks[(y - fTop) / 64] |= uint64_t(1) << ((y - fTop) % 64); };
        mark(fTop);
        mark(fBottom);
        for (int i = 0; i < fBand->count; ++i) {
            mark(fBand->glyphs[i].y0);
            mark(fBand->glyphs[i].y1);
        }
        for (int w = 0; w < words; ++w)
            for (uint64_t m = marks[w]; m; m &= m - 1)
                bounds[edges++] = fTop + 64 * w + __builtin_ctzll(m);
    } else {
        bounds[edges++] = fTop;
        bounds[edges++] = fBottom;
        for (int i = 0; i < fBand->count; ++i) {
            bounds[edges++] = fBand->glyphs[i].y0;
            bounds[edges++] = fBand->glyphs[i].y1;
        }
        std::sort(bounds, bounds + edges);
        edges = static_cast<int>(std::unique(bounds, bounds + edges) - bounds);
    }
    for (int band = 0; band + 1 < edges; ++band) {
    int count = 0;
    const Band::Glyph* glyphs = fBand->reaching;
#if defined(TVOUT_BLIT_AVX2)
    int bandFirst = 0, bandLast = 0, copies = 0, composed = 0;
    const bool wide = compose == composeRowAvx2;
    const bool copied = wide && bandPieces(fBand->glyphs, fBand->count, bounds[band],
                                           bounds[band + 1], fBand->pieces, &copies, &composed,
                                           &bandFirst, &bandLast);
    if (wide) count = copies + composed;
    if (!wide)
#endif
        for (int i = 0; i < fBand->count; ++i)
            if (fBand->glyphs[i].y0 <= bounds[band] && fBand->glyphs[i].y1 >= bounds[band + 1])
                fBand->reaching[count++] = fBand->glyphs[i];
    if (count == 0) continue;
    for (int64_t y = bounds[band]; y < bounds[band + 1]; ++y) {
        int first = Band::kColumns, last = 0;
#if defined(TVOUT_BLIT_AVX2)
        if (wide) {
            composePiecesAvx2(row, fBand->pieces, copies, composed);
            first = bandFirst;
            last = bandLast;
        }
        if (direct && erase->takeRow(static_cast<int>(y))) {
            writeComposedRowAvx2(pixelAt(fDst, 0, y), fDst.width(), fLeft, row, first, last,
                                 channels, erase->ground());
            if ((!copied || y + 1 == bounds[band + 1]) && first < last)
                std::memset(row + first, 0, static_cast<size_t>(last - first));
            continue;
        }
        if (!wide)
#endif
            composeGlyphRows(compose, row, glyphs, count, y, &first, &last);
        if (first >= last) continue;
        last = std::min(columns, first + (last - first + 31) / 32 * 32);
        uint8_t* coverage = row + first;
        const int at = static_cast<int>(y);
        if (erase && erase->takeRow(at)) {
            writeRowOnGround(pixelAt(fDst, 0, y), fDst.width(), fLeft + first, coverage,
                             last - first, fColor, erase->ground(), blendRow);
        } else {
            blendRow(pixelAt(fDst, fLeft + first, y), coverage, last - first, fColor);
        }
        std::memset(coverage, 0, static_cast<size_t>(last - first));
    }
    }
    fBand->count = 0;
    fBand->bytes = 0;
    SkGlyphCache::Get().release();
}

void SkBlitMaskScaled(const SkBitmap& dst, const SkGlyphMask& mask, double left, double top,
                      double scale, SkColor color) {
    if (!mask.coverage || !dst.readyToDraw() || (color >> 24) == 0 || !(scale > 0)) return;
    int64_t x0, x1, y0, y1;
    coveredSpan(left, mask.width * scale, dst.width(), &x0, &x1);
    coveredSpan(top, mask.height * scale, dst.height(), &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const InkTable& ink = inkTableFor(color);
    const int lastColumn = mask.width - 1, lastRow = mask.height - 1;
    for (int64_t y = y0; y < y1; ++y) {
        // The spans hold only centres inside the mask; the min() guards rounding alone.
        int row = std::min(lastRow, static_cast<int>((static_cast<double>(y) + 0.5 - top) / scale));
        const uint8_t* coverage = mask.coverage.get() + static_cast<size_t>(row) * mask.width;
        uint8_t* pixel = pixelAt(dst, x0, y);
        for (int64_t x = x0; x < x1; ++x, pixel += 4) {
            int column = std::min(lastColumn,
                                  static_cast<int>((static_cast<double>(x) + 0.5 - left) / scale));
            unsigned c = coverage[column];
            if (c) blendCoverage(pixel, c, ink);
        }
    }
}

namespace tvout {
namespace host {

std::vector<VectorPath> blitPaths() { return blitPath().available(); }
bool useBlitPath(VectorPath path) { return blitPath().use(path); }

}  // namespace host
}  // namespace tvout
