// The AVX-512 kernels: the row writers, sixteen pixels a store, one 64-byte store on
// each of the row's cache lines (the layer's rows start on one); the rest of the
// table is the AVX2 set's. Built with -mavx512f -mavx512bw and run only where the
// processor has both.

#if defined(__x86_64__)

#include <immintrin.h>

#include "opts/Compose.h"
#include "opts/Kernels.h"

namespace tvout {
namespace opts {

namespace {

inline __m512i div255Round(__m512i x) {
    x = _mm512_add_epi16(x, _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8);
}

struct InkLanes {
    __m512i alpha;   // the ink's alpha in every lane
    __m512i colour;  // r, g, b, 255 for each pixel widened to 16 bits
    explicit InkLanes(uint32_t c) {
        const uint64_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        alpha = _mm512_set1_epi16(static_cast<short>(c >> 24));
        colour = _mm512_set1_epi64(static_cast<long long>(r | g << 16 | b << 32 | 255ull << 48));
    }
};

// Pixels widened to 16 bits, their coverage in every lane of each.
inline __m512i blendWide(__m512i dst, __m512i coverage, const InkLanes& ink) {
    __m512i alpha = div255Round(_mm512_mullo_epi16(coverage, ink.alpha));
    __m512i src = div255Round(_mm512_mullo_epi16(alpha, ink.colour));
    __m512i inverse = _mm512_sub_epi16(_mm512_set1_epi16(255), alpha);
    return _mm512_add_epi16(src, div255Round(_mm512_mullo_epi16(dst, inverse)));
}

// Sixteen pixels under their coverage, spread over each pixel's four bytes. The
// unpacks and the pack work within each 128-bit lane: the pixels stay put.
inline __m512i blendSixteen(__m512i d, __m512i c, const InkLanes& ink) {
    const __m512i zero = _mm512_setzero_si512();
    __m512i lo = blendWide(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(c, zero), ink);
    __m512i hi = blendWide(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(c, zero), ink);
    return _mm512_packus_epi16(lo, hi);
}

// Sixteen coverage bytes, read into each 128-bit lane (a load, no shuffle), spread
// over their pixels' bytes: lane k takes bytes 4k to 4k + 3.
inline __m512i spread() {
    return _mm512_set_epi32(0x0F0F0F0F, 0x0E0E0E0E, 0x0D0D0D0D, 0x0C0C0C0C, 0x0B0B0B0B, 0x0A0A0A0A,
                            0x09090909, 0x08080808, 0x07070707, 0x06060606, 0x05050505, 0x04040404,
                            0x03030303, 0x02020202, 0x01010101, 0);
}
inline __m512i coverageAt(const uint8_t* coverage, __m512i spreadBytes) {
    // The zeroing form with every lane kept is the plain broadcast; the one without a
    // mask leaves its unused source undefined, which the compiler warns of.
    const __m512i c = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage)));
    return _mm512_shuffle_epi8(c, spreadBytes);
}

// Sixteen pixels a step, on the row's 64-byte boundaries. The row's ends, fewer than
// sixteen pixels each and within one cache line, are one masked step each rather
// than the portable writer's pixel by pixel: `put(x, coverage)` gives the step's
// pixels from their coverage spread over their bytes.
template <typename Put>
inline void writeEdge(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                      int last, uint32_t ground, Put put) {
    const __mmask16 keep = static_cast<__mmask16>((1u << width) - 1);
    // The coverage is read only where the step reaches the row's columns, so that
    // what it reads is within the row's margins.
    const __m512i step = left + first < width && left + last > 0
                             ? put(coverageAt(row - left, spread()))
                             : _mm512_set1_epi32(static_cast<int>(ground));
    _mm512_mask_storeu_epi32(pixels, keep, step);
}

template <typename Put>
inline void writeAvx512(WriteRow edge, uint8_t* pixels, int64_t width, int64_t left,
                        const uint8_t* row, int first, int last, uint32_t ink, uint32_t ground,
                        Put put) {
    const __m512i groundStep = _mm512_set1_epi32(static_cast<int>(ground));
    const __m512i spreadBytes = spread();
    auto store = [=](int64_t x, __m512i v) {
        _mm512_store_si512(reinterpret_cast<__m512i*>(pixels + x * 4), v);
    };
    writeInSteps<16>(
        edge, pixels, width, left, row, first, last, ink, ground,
        [=](int64_t x) { store(x, groundStep); },
        [=](int64_t x) {
            store(x, put(coverageAt(row + (x - left), spreadBytes)));
            store(x + 16, put(coverageAt(row + (x + 16 - left), spreadBytes)));
        },
        [=](int64_t x) { store(x, put(coverageAt(row + (x - left), spreadBytes))); });
}

struct Blend {
    InkLanes lanes;
    __m512i groundStep;
    Blend(uint32_t ink, uint32_t ground)
        : lanes(ink), groundStep(_mm512_set1_epi32(static_cast<int>(ground))) {}
    __m512i operator()(__m512i c) const { return blendSixteen(groundStep, c, lanes); }
};

struct Plain {
    __m512i channels, groundStep;
    Plain(uint32_t ink, uint32_t ground)
        : channels(_mm512_set1_epi32(static_cast<int>(plainChannels(ink)))),
          groundStep(_mm512_set1_epi32(static_cast<int>(ground))) {}
    __m512i operator()(__m512i c) const {
        return _mm512_or_si512(_mm512_and_si512(c, channels), groundStep);
    }
};

template <typename Put>
void edgeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
             uint32_t ink, uint32_t ground) {
    writeEdge(pixels, width, left, row, first, last, ground, Put(ink, ground));
}

void writeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
              uint32_t ink, uint32_t ground) {
    writeAvx512(edgeRow<Blend>, pixels, width, left, row, first, last, ink, ground,
                Blend(ink, ground));
}

void writePlainRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                   int last, uint32_t ink, uint32_t ground) {
    writeAvx512(edgeRow<Plain>, pixels, width, left, row, first, last, ink, ground,
                Plain(ink, ground));
}

}  // namespace

void installAvx512(Kernels& k) {
    k.writeRow = writeRow;
    k.writePlainRow = writePlainRow;
}

}  // namespace opts
}  // namespace tvout

#endif  // __x86_64__
