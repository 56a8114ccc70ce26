// The SSE2 kernels: x86-64's baseline vector unit, 128 bits wide as NEON is. Four
// pixels a step, in 16-bit lanes, by the very arithmetic of the portable kernels,
// so that both give the same bytes.

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstring>

#include "opts/Compose.h"
#include "opts/Kernels.h"

namespace tvout {
namespace opts {

namespace {

struct InkLanes {
    __m128i alpha;   // the ink's alpha in every lane
    __m128i colour;  // r, g, b, 255 for two pixels
    explicit InkLanes(uint32_t c)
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
// A pixel without coverage blends to itself: dst * 255 / 255, rounded, is dst.
inline __m128i blendTwo(__m128i dst, __m128i coverage, const InkLanes& ink) {
    __m128i alpha = div255Round(_mm_mullo_epi16(coverage, ink.alpha));
    __m128i src = div255Round(_mm_mullo_epi16(alpha, ink.colour));
    __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(src, div255Round(_mm_mullo_epi16(dst, inverse)));
}

// Four coverage bytes, each four times: one for every byte of its pixel.
inline __m128i spreadFour(uint32_t coverage4) {
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(coverage4));
    c = _mm_unpacklo_epi8(c, c);
    return _mm_unpacklo_epi16(c, c);
}

// Four pixels `d` under their spread coverage `c`.
inline __m128i blendFour(__m128i d, __m128i c, const InkLanes& ink) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = blendTwo(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(c, zero), ink);
    __m128i hi = blendTwo(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(c, zero), ink);
    return _mm_packus_epi16(lo, hi);
}

// Copies n bytes with whole vector stores, the last ones overlapping those before:
// nothing past the n bytes is read or written. The composer runs once per glyph and
// row, and a call to memcpy costs more than the copy.
inline void copyCoverage(uint8_t* to, const uint8_t* from, int n) {
    if (n >= 16) {
        int x = 0;
        for (; n - x > 16; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    } else {
        copyShort(to, from, n);
    }
}

// A piece in steps of 32 bytes, two stores a step, the bytes past its width kept
// as nothing by a compare of each lane with the width (signed: a piece copied in
// steps is at most kMostCopied wide).
inline void copySteps(uint8_t* to, const uint8_t* from, int width, int steps) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int k = 0; k < 2 * steps; ++k) {
        const __m128i keep =
            _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(width - 16 * k)));
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k), _mm_and_si128(bytes, keep));
    }
}

void composeBandRow(uint8_t* row, Piece* pieces, int copies, int composed) {
    composeBandRowWith<copyCoverage, copySteps>(row, pieces, copies, composed);
}

// Four pixels a step, on the row's 16-byte boundaries.
void writeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
              uint32_t ink, uint32_t ground) {
    const InkLanes lanes(ink);
    const __m128i groundStep = _mm_set1_epi32(static_cast<int>(ground));
    auto blend = [=](int64_t x) {
        uint32_t c;
        std::memcpy(&c, row + (x - left), 4);
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + x * 4),
                        blendFour(groundStep, spreadFour(c), lanes));
    };
    writeInSteps<4>(
        portable::writeRow, pixels, width, left, row, first, last, ink, ground,
        [=](int64_t x) { _mm_store_si128(reinterpret_cast<__m128i*>(pixels + x * 4), groundStep); },
        [=](int64_t x) {
            blend(x);
            blend(x + 4);
        },
        blend);
}

// Eight coverage bytes a load, each spread over its pixel's bytes: two steps.
void writePlainRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                   int last, uint32_t ink, uint32_t ground) {
    const __m128i channels = _mm_set1_epi32(static_cast<int>(plainChannels(ink)));
    const __m128i groundStep = _mm_set1_epi32(static_cast<int>(ground));
    auto put = [=](int64_t x, __m128i c) {
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + x * 4),
                        _mm_or_si128(_mm_and_si128(c, channels), groundStep));
    };
    writeInSteps<4>(
        portable::writePlainRow, pixels, width, left, row, first, last, ink, ground,
        [=](int64_t x) { _mm_store_si128(reinterpret_cast<__m128i*>(pixels + x * 4), groundStep); },
        [=](int64_t x) {
            const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + (x - left)));
            const __m128i pairs = _mm_unpacklo_epi8(c, c);
            put(x, _mm_unpacklo_epi16(pairs, pairs));
            put(x + 4, _mm_unpackhi_epi16(pairs, pairs));
        },
        [=](int64_t x) {
            uint32_t c;
            std::memcpy(&c, row + (x - left), 4);
            put(x, spreadFour(c));
        });
}

}  // namespace

namespace sse2 {

void blendRun(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink) {
    const InkLanes lanes(ink);
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t word;
        std::memcpy(&word, coverage + i, 4);
        if (!word) continue;
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i * 4);
        _mm_storeu_si128(at, blendFour(_mm_loadu_si128(at), spreadFour(word), lanes));
    }
    portable::blendRun(pixels + i * 4, coverage + i, count - i, ink);
}

// Four pixels a step. A glyph is mostly pixels with nothing in them or opaque ones:
// over those, source-over leaves the pixels or gives the glyph's, so neither is read.
void blendColorRun(uint8_t* pixels, const uint8_t* colors, int64_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + i * 4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) == 0xFFFF) continue;
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i * 4);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s, alphas), alphas)) & 0x8888) ==
            0x8888) {
            _mm_storeu_si128(at, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(at);
        auto scaled = [&](__m128i dst, __m128i src) {  // dst * (255 - src alpha) / 255
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
            return div255Round(_mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
        };
        const __m128i lo = scaled(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i hi = scaled(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(at, _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
    }
    if (i < count) portable::blendColorRun(pixels + i * 4, colors + i * 4, count - i);
}

// Four pixels a store, the last four overlapping those before where the count is not
// a multiple of four: every pixel gets the same bytes.
void fillPixel(uint8_t* pixels, uint32_t pixel, int64_t count) {
    if (count < 4) {
        portable::fillPixel(pixels, pixel, count);
        return;
    }
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    for (int64_t i = 0; i + 4 < count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i * 4), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + (count - 4) * 4), four);
}

}  // namespace sse2

namespace {

void blendColorRow(uint8_t* pixels, const uint8_t* colors, const ColorRun* runs, int count) {
    blendColorRowWith<sse2::blendColorRun, sse2::fillPixel>(pixels, colors, runs, count);
}

}  // namespace

void installSse2(Kernels& k) {
    k.blendColorRun = sse2::blendColorRun;
    k.blendColorRow = blendColorRow;
    k.blendRun = sse2::blendRun;
    k.composeBandRow = composeBandRow;
    k.writeRow = writeRow;
    k.writePlainRow = writePlainRow;
}

}  // namespace opts
}  // namespace tvout

#endif  // __x86_64__
