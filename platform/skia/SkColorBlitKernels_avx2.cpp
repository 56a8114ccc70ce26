// Built with -mavx2, and run only where the processor has it: eight pixels a step.
// Nothing but intrinsics is included, so that no inline function of a shared header
// is compiled here for AVX2 and taken by the linker for everyone.

#include "SkColorBlitKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

inline __m256i div255Round(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

inline __m256i scaleTwoPerLane(__m256i dst, __m256i src) {
    __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
    __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    return div255Round(_mm256_mullo_epi16(dst, inverse));
}

void blendColorRowAvx2(uint8_t* dst, const uint8_t* src, int64_t count) {
    const __m256i zero = _mm256_setzero_si256();
    int64_t i = 0;
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        // A glyph is mostly pixels with nothing in them or opaque ones: over those,
        // source-over leaves the destination or gives the source, so neither is read.
        if (_mm256_testz_si256(s, s)) continue;
        if (_mm256_testc_si256(s, alphas)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), s);
            continue;
        }
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i * 4));
        // The unpacks and the pack work within each 128-bit lane, so the pixels stay put.
        __m256i lo = scaleTwoPerLane(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        __m256i hi = scaleTwoPerLane(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        __m256i out = _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), out);
    }
    if (i < count) kSkColorBlitSse2.blendRow(dst + i * 4, src + i * 4, count - i);
}

}  // namespace

const SkColorBlitKernel kSkColorBlitAvx2 = {tvout::host::VectorPath::kAvx2, blendColorRowAvx2};
#endif
