// The NEON kernels: eight pixels a step, by the arithmetic of the portable kernels;
// NEON's loads and stores split a pixel's bytes into one register per channel. Every
// 64-bit ARM has it; on 32-bit ARM this file alone is built with -mfpu=neon, and
// runs only where the processor has it.

#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

#include <cstring>

#include "opts/Compose.h"
#include "opts/Kernels.h"

namespace tvout {
namespace opts {

namespace {

// x / 255 rounded, for x up to 255 * 255: (x + 128 + ((x + 128) >> 8)) >> 8.
inline uint8x8_t div255Round(uint16x8_t x) { return vraddhn_u16(x, vrshrq_n_u16(x, 8)); }

struct InkLanes {
    uint8x8_t alpha;
    uint8x8x4_t solid;  // the ink's R, G, B and 255
    bool opaque;
    explicit InkLanes(uint32_t ink) {
        alpha = vdup_n_u8(static_cast<uint8_t>(ink >> 24));
        solid.val[0] = vdup_n_u8(static_cast<uint8_t>(ink >> 16));
        solid.val[1] = vdup_n_u8(static_cast<uint8_t>(ink >> 8));
        solid.val[2] = vdup_n_u8(static_cast<uint8_t>(ink));
        solid.val[3] = vdup_n_u8(255);
        opaque = (ink >> 24) == 0xFF;
    }
};

// Eight pixels, a register a channel, under their eight coverage bytes.
inline uint8x8x4_t blendEight(uint8x8x4_t d, uint8x8_t coverage, const InkLanes& ink) {
    const uint8x8_t alpha = div255Round(vmull_u8(coverage, ink.alpha));
    const uint8x8_t inverse = vmvn_u8(alpha);
    for (int k = 0; k < 3; ++k)
        d.val[k] = vqadd_u8(div255Round(vmull_u8(alpha, ink.solid.val[k])),
                            div255Round(vmull_u8(d.val[k], inverse)));
    d.val[3] = vqadd_u8(alpha, div255Round(vmull_u8(d.val[3], inverse)));
    return d;
}

void blendRun(uint8_t* pixels, const uint8_t* coverage, int64_t count, uint32_t ink) {
    const InkLanes lanes(ink);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, coverage + i, 8);
        if (!word) continue;
        uint8_t* at = pixels + i * 4;
        // Inside a stroke an opaque ink covers whole groups: nothing to blend.
        if (word == ~uint64_t(0) && lanes.opaque) {
            vst4_u8(at, lanes.solid);
            continue;
        }
        vst4_u8(at, blendEight(vld4_u8(at), vld1_u8(coverage + i), lanes));
    }
    portable::blendRun(pixels + i * 4, coverage + i, count - i, ink);
}

// Copies n bytes with whole vector stores, the last ones overlapping those before:
// nothing past the n bytes is read or written.
inline void copyCoverage(uint8_t* to, const uint8_t* from, int n) {
    if (n >= 16) {
        int x = 0;
        for (; n - x > 16; x += 16) vst1q_u8(to + x, vld1q_u8(from + x));
        vst1q_u8(to + n - 16, vld1q_u8(from + n - 16));
    } else {
        copyShort(to, from, n);
    }
}

// A piece in steps of 32 bytes, two stores a step, the bytes past its width kept
// as nothing by a compare of each lane with what is left of the width.
inline void copySteps(uint8_t* to, const uint8_t* from, int width, int steps) {
    static const uint8_t kLanes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8x16_t lanes = vld1q_u8(kLanes);
    for (int k = 0; k < 2 * steps; ++k) {
        const int rest = width - 16 * k;
        const uint8x16_t keep =
            vcltq_u8(lanes, vdupq_n_u8(static_cast<uint8_t>(rest < 0 ? 0 : rest)));
        vst1q_u8(to + 16 * k, vandq_u8(vld1q_u8(from + 16 * k), keep));
    }
}

void composeBandRow(uint8_t* row, Piece* pieces, int copies, int composed) {
    composeBandRowWith<copyCoverage, copySteps>(row, pieces, copies, composed);
}

// Eight pixels a step, on the row's 32-byte boundaries.
inline uint8x8x4_t groundStepOf(uint32_t ground) {
    uint8x8x4_t step;
    for (int k = 0; k < 4; ++k) step.val[k] = vdup_n_u8(static_cast<uint8_t>(ground >> (8 * k)));
    return step;
}

void writeRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first, int last,
              uint32_t ink, uint32_t ground) {
    const InkLanes lanes(ink);
    const uint8x8x4_t groundStep = groundStepOf(ground);
    auto blend = [=](int64_t x) {
        vst4_u8(pixels + x * 4, blendEight(groundStep, vld1_u8(row + (x - left)), lanes));
    };
    writeInSteps<8>(
        portable::writeRow, pixels, width, left, row, first, last, ink, ground,
        [=](int64_t x) { vst4_u8(pixels + x * 4, groundStep); },
        [=](int64_t x) {
            blend(x);
            blend(x + 8);
        },
        blend);
}

// Sixteen coverage bytes a load, two steps. The ink's channels are each 0 or 255, as
// is its alpha: the masks themselves.
void writePlainRow(uint8_t* pixels, int64_t width, int64_t left, const uint8_t* row, int first,
                   int last, uint32_t ink, uint32_t ground) {
    const uint8x8x4_t groundStep = groundStepOf(ground);
    uint8x8x4_t channels;
    channels.val[0] = vdup_n_u8(static_cast<uint8_t>(ink >> 16));
    channels.val[1] = vdup_n_u8(static_cast<uint8_t>(ink >> 8));
    channels.val[2] = vdup_n_u8(static_cast<uint8_t>(ink));
    channels.val[3] = vdup_n_u8(255);
    auto put = [=](int64_t x, uint8x8_t c) {
        uint8x8x4_t v;
        for (int k = 0; k < 4; ++k)
            v.val[k] = vorr_u8(vand_u8(c, channels.val[k]), groundStep.val[k]);
        vst4_u8(pixels + x * 4, v);
    };
    writeInSteps<8>(
        portable::writePlainRow, pixels, width, left, row, first, last, ink, ground,
        [=](int64_t x) { vst4_u8(pixels + x * 4, groundStep); },
        [=](int64_t x) {
            const uint8x16_t c = vld1q_u8(row + (x - left));
            put(x, vget_low_u8(c));
            put(x + 8, vget_high_u8(c));
        },
        [=](int64_t x) { put(x, vld1_u8(row + (x - left))); });
}

}  // namespace

// Sixty-four bytes a step, then four words, then one.
void fillWordsNeon(uint32_t* dst, uint32_t value, size_t count) {
    const uint32x4_t v = vdupq_n_u32(value);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        vst1q_u32(dst + i, v);
        vst1q_u32(dst + i + 4, v);
        vst1q_u32(dst + i + 8, v);
        vst1q_u32(dst + i + 12, v);
    }
    for (; i + 4 <= count; i += 4) vst1q_u32(dst + i, v);
    for (; i < count; ++i) dst[i] = value;
}

namespace {

// Eight pixels a step, a channel a register. Empty and opaque steps neither read the
// pixels under them nor blend.
void blendColorRun(uint8_t* pixels, const uint8_t* colors, int64_t count) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8x8x4_t s = vld4_u8(colors + i * 4);
        const uint8x8_t any = vorr_u8(vorr_u8(s.val[0], s.val[1]), vorr_u8(s.val[2], s.val[3]));
        if (vget_lane_u64(vreinterpret_u64_u8(any), 0) == 0) continue;
        if (vget_lane_u64(vreinterpret_u64_u8(s.val[3]), 0) == ~uint64_t(0)) {
            vst4_u8(pixels + i * 4, s);
            continue;
        }
        uint8x8x4_t d = vld4_u8(pixels + i * 4);
        const uint8x8_t inverse = vmvn_u8(s.val[3]);
        for (int c = 0; c < 4; ++c)
            d.val[c] = vqadd_u8(s.val[c], div255Round(vmull_u8(d.val[c], inverse)));
        vst4_u8(pixels + i * 4, d);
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
    const uint32x4_t four = vdupq_n_u32(pixel);
    for (int64_t i = 0; i + 4 < count; i += 4) vst1q_u8(pixels + i * 4, vreinterpretq_u8_u32(four));
    vst1q_u8(pixels + (count - 4) * 4, vreinterpretq_u8_u32(four));
}

void blendColorRow(uint8_t* pixels, const uint8_t* colors, const ColorRun* runs, int count) {
    blendColorRowWith<blendColorRun, fillPixel>(pixels, colors, runs, count);
}

}  // namespace

void installNeon(Kernels& k) {
    k.blendColorRun = blendColorRun;
    k.blendColorRow = blendColorRow;
    k.blendRun = blendRun;
    k.composeBandRow = composeBandRow;
    k.writeRow = writeRow;
    k.writePlainRow = writePlainRow;
}

}  // namespace opts
}  // namespace tvout

#endif  // __aarch64__ || __arm__
