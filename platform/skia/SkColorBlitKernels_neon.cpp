// Built for NEON (on 32-bit ARM with -mfpu=neon, and run only where the processor has
// it): eight pixels a step, their channels apart.

#include "SkColorBlitKernels.h"

#if defined(TVOUT_COLOR_BLIT_NEON)
#include <arm_neon.h>

namespace {

// src + dst * inverse / 255, rounded and saturated, for one channel of eight pixels.
inline uint8x8_t blendChannel(uint8x8_t dst, uint8x8_t src, uint8x8_t inverse) {
    uint16x8_t x = vaddq_u16(vmull_u8(dst, inverse), vdupq_n_u16(128));
    uint8x8_t scaled = vshrn_n_u16(vaddq_u16(x, vshrq_n_u16(x, 8)), 8);
    return vqadd_u8(src, scaled);
}

void blendColorRowNeon(uint8_t* dst, const uint8_t* src, int64_t count) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint8x8x4_t s = vld4_u8(src + i * 4);
        // A glyph is mostly pixels with nothing in them or opaque ones: over those,
        // source-over leaves the destination or gives the source, so neither is read.
        const uint8x8_t any = vorr_u8(vorr_u8(s.val[0], s.val[1]), vorr_u8(s.val[2], s.val[3]));
        if (vget_lane_u64(vreinterpret_u64_u8(any), 0) == 0) continue;
        if (vget_lane_u64(vreinterpret_u64_u8(s.val[3]), 0) == ~uint64_t(0)) {
            vst4_u8(dst + i * 4, s);
            continue;
        }
        uint8x8x4_t d = vld4_u8(dst + i * 4);
        uint8x8_t inverse = vmvn_u8(s.val[3]);
        for (int c = 0; c < 4; ++c) d.val[c] = blendChannel(d.val[c], s.val[c], inverse);
        vst4_u8(dst + i * 4, d);
    }
    if (i < count) kSkColorBlitPortable.blendRow(dst + i * 4, src + i * 4, count - i);
}

}  // namespace

const SkColorBlitKernel kSkColorBlitNeon = {tvout::host::VectorPath::kNeon, blendColorRowNeon};
#endif
