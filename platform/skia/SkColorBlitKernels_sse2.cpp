// Built with x86-64's baseline, SSE2: four pixels a step.

#include "SkColorBlitKernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace {

inline __m128i div255Round(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// dst * (255 - src alpha) / 255 for two pixels widened to 16 bits.
inline __m128i scaleTwo(__m128i dst, __m128i src) {
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
    __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return div255Round(_mm_mullo_epi16(dst, inverse));
}

void blendColorRowSse2(uint8_t* dst, const uint8_t* src, int64_t count) {
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        // A glyph is mostly pixels with nothing in them or opaque ones: over those,
        // source-over leaves the destination or gives the source, so neither is read.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) == 0xFFFF) continue;
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s, alphas), alphas)) & 0x8888) ==
            0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        __m128i lo = scaleTwo(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        __m128i hi = scaleTwo(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        __m128i out = _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), out);
    }
    if (i < count) kSkColorBlitPortable.blendRow(dst + i * 4, src + i * 4, count - i);
}

}  // namespace

const SkColorBlitKernel kSkColorBlitSse2 = {tvout::host::VectorPath::kSse2, blendColorRowSse2};
#endif
