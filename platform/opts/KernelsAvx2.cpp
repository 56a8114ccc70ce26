// The AVX2 kernels: eight pixels a step, by the arithmetic of the portable kernels.
// Built with -mavx2 and run only where the processor has it; what a step leaves
// goes to the SSE2 or the portable kernels.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "opts/Compose.h"
#include "opts/Kernels.h"

namespace tvout {
namespace opts {

namespace {

inline __m256i div255Round(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

struct InkLanes {
    __m256i alpha;   // the ink's alpha in every lane
    __m256i colour;  // r, g, b, 255 for four pixels
    explicit InkLanes(uint32_t c) {
        const short r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        alpha = _mm256_set1_epi16(static_cast<short>(c >> 24));
        colour = _mm256_setr_epi16(r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255);
    }
};

// Pixels widened to 16 bits, their coverage in every lane of each.
inline __m256i blendWide(__m256i dst, __m256i coverage, const InkLanes& ink) {
    __m256i alpha = div255Round(_mm256_mullo_epi16(coverage, ink.alpha));
    __m256i src = div255Round(_mm256_mullo_epi16(alpha, ink.colour));
    __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    return _mm256_add_epi16(src, div255Round(_mm256_mullo_epi16(dst, inverse)));
}

// Eight pixels under their coverage, spread over each pixel's four bytes. The
// unpacks work within each 128-bit half, and so does the pack after them.
inline __m256i blendEight(__m256i d, __m256i c, const InkLanes& ink) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = blendWide(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(c, zero), ink);
    __m256i hi = blendWide(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(c, zero), ink);
    return _mm256_packus_epi16(lo, hi);
}

// Spreads coverage bytes 0 to 7 (`low`) or 8 to 15 (`high`) of sixteen held in both
// halves of a vector over their pixels' bytes, by a shuffle within the halves.
inline __m256i spreadLow() {
    return _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
                            6, 6, 6, 6, 7, 7, 7, 7);
}
inline __m256i spreadHigh() { return _mm256_add_epi8(spreadLow(), _mm256_set1_epi8(8)); }
inline __m256i sixteenAt(const uint8_t* coverage) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage)));
}

void blendRun(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink) {
    const InkLanes lanes(ink);
    const bool opaque = (ink >> 24) == 0xFF;
    // The opaque ink's pixel, bytes R, G, B, A, eight times.
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(
        0xFF000000u | ((ink & 0xFF) << 16) | (ink & 0xFF00) | ((ink >> 16) & 0xFF)));
    // Eight coverage bytes in both halves of a vector, spread as sixteen would be.
    const __m256i spread = spreadLow();
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, coverage + i, 8);
        if (!word) continue;
        __m256i* at = reinterpret_cast<__m256i*>(pixels + i * 4);
        // Inside a stroke an opaque ink covers whole groups: nothing to blend.
        if (word == ~uint64_t(0) && opaque) {
            _mm256_storeu_si256(at, solid);
            continue;
        }
        const __m256i c =
            _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(word)), spread);
        _mm256_storeu_si256(at, blendEight(_mm256_loadu_si256(at), c, lanes));
    }
    sse2::blendRun(pixels + i * 4, coverage + i, count - i, ink);
}

// Copies n bytes with whole vector stores, the last ones overlapping those before:
// nothing past the n bytes is read or written, and there is no byte-wise tail.
inline void copyCoverage(uint8_t* to, const uint8_t* from, int n) {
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
    } else {
        copyShort(to, from, n);
    }
}

// A piece in one to three steps of 32 bytes, the bytes past its width kept as
// nothing by a compare of each lane with the width (signed: a piece copied in steps
// is at most kMostCopied wide).
inline void copySteps(uint8_t* to, const uint8_t* from, int width, int steps) {
    const __m256i lanes =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i keep = _mm256_set1_epi8(static_cast<char>(width));
    auto step = [=](int at) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
        const __m256i kept = _mm256_cmpgt_epi8(
            keep, _mm256_add_epi8(lanes, _mm256_set1_epi8(static_cast<char>(at))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), _mm256_and_si256(bytes, kept));
    };
    step(0);
    if (steps > 1) step(32);
    if (steps > 2) step(64);
}

void composeBandRow(uint8_t* row, Piece* pieces, int copies, int composed) {
    composeBandRowWith<copyCoverage, copySteps>(row, pieces, copies, composed);
}

// Eight pixels a step, on the row's 32-byte boundaries; sixteen coverage bytes make
// two steps from one load (eight widened across the halves and then shuffled cost
// two shuffles a step).
template <typename Put>
inline void writeAvx2(WriteRow portableRow, uint8_t* pixels, int64_t width, int64_t left,
                      const uint8_t* row, int first, int last, uint32_t ink, uint32_t ground,
                      Put put) {
    const __m256i groundStep = _mm256_set1_epi32(static_cast<int>(ground));
    const __m256i low = spreadLow(), high = spreadHigh();
    writeInSteps<8>(
        portableRow, pixels, width, left, row, first, last, ink, ground,
        [=](int64_t x) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(pixels + x * 4), groundStep);
        },
        [=](int64_t x) {
            const __m256i c = sixteenAt(row + (x - left));
            put(x, _mm256_shuffle_epi8(c, low));
            put(x + 8, _mm256_shuffle_epi8(c, high));
        },
        [=](int64_t x) { put(x, _mm256_shuffle_epi8(sixteenAt(row + (x - left)), low)); });
}

void writeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
              uint32_t ink, uint32_t ground) {
    const InkLanes lanes(ink);
    const __m256i groundStep = _mm256_set1_epi32(static_cast<int>(ground));
    writeAvx2(portable::writeRow, pixels, width, left, row, first, last, ink, ground,
              [=](int64_t x, __m256i c) {
                  _mm256_store_si256(reinterpret_cast<__m256i*>(pixels + x * 4),
                                     blendEight(groundStep, c, lanes));
              });
}

void writePlainRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                   int last, uint32_t ink, uint32_t ground) {
    const __m256i channels = _mm256_set1_epi32(static_cast<int>(plainChannels(ink)));
    const __m256i groundStep = _mm256_set1_epi32(static_cast<int>(ground));
    writeAvx2(portable::writePlainRow, pixels, width, left, row, first, last, ink, ground,
              [=](int64_t x, __m256i c) {
                  _mm256_store_si256(reinterpret_cast<__m256i*>(pixels + x * 4),
                                     _mm256_or_si256(_mm256_and_si256(c, channels), groundStep));
              });
}

}  // namespace

namespace {

// Source-over of eight colour pixels `s` onto eight `d`.
inline __m256i blendColorEight(__m256i d, __m256i s) {
    const __m256i zero = _mm256_setzero_si256();
    auto scaled = [&](__m256i dst, __m256i src) {  // dst * (255 - src alpha) / 255
        const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
        return div255Round(
            _mm256_mullo_epi16(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
    };
    // The unpacks and the pack work within each 128-bit half: the pixels stay put.
    const __m256i lo = scaled(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
    const __m256i hi = scaled(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
    return _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi));
}

// Eight pixels a step; empty and opaque steps as the SSE2 kernel takes them. The last
// pixels, fewer than eight, in one step of masked loads and stores, which neither
// read nor write a pixel past them: a glyph's runs are mostly short.
void blendColorRun(uint8_t* pixels, const uint8_t* colors, int64_t count) {
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colors + i * 4));
        if (_mm256_testz_si256(s, s)) continue;
        __m256i* at = reinterpret_cast<__m256i*>(pixels + i * 4);
        if (_mm256_testc_si256(s, alphas)) {
            _mm256_storeu_si256(at, s);
            continue;
        }
        _mm256_storeu_si256(at, blendColorEight(_mm256_loadu_si256(at), s));
    }
    if (i == count) return;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)), lanes);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(colors + i * 4), keep);
    int* at = reinterpret_cast<int*>(pixels + i * 4);
    _mm256_maskstore_epi32(at, keep, blendColorEight(_mm256_maskload_epi32(at, keep), s));
}

// Eight pixels a store, the last eight overlapping those before, as the SSE2 fill.
void fillPixel(uint8_t* pixels, uint32_t pixel, int64_t count) {
    if (count < 8) {
        sse2::fillPixel(pixels, pixel, count);
        return;
    }
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(pixel));
    for (int64_t i = 0; i + 8 < count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i * 4), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + (count - 8) * 4), eight);
}

void blendColorRow(uint8_t* pixels, const uint8_t* colors, const ColorRun* runs, int count) {
    blendColorRowWith<blendColorRun, fillPixel>(pixels, colors, runs, count);
}

}  // namespace

void installAvx2(Kernels& k) {
    k.blendColorRun = blendColorRun;
    k.blendColorRow = blendColorRow;
    k.blendRun = blendRun;
    k.composeBandRow = composeBandRow;
    k.writeRow = writeRow;
    k.writePlainRow = writePlainRow;
}

}  // namespace opts
}  // namespace tvout

#endif  // __x86_64__
