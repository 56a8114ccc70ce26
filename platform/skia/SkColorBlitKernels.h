#pragma once

// Inside the platform: the kernel that draws a colour glyph, once per instruction set.
// Each set's kernel lives in its own translation unit, built with that set's flags
// (SkColorBlitKernels_*.cpp), and all of them give the same bytes: source-over of
// premultiplied R, G, B, A pixels, each channel dst = src + dst * (255 - src alpha) / 255,
// rounded to nearest and saturated, as SkBlendSrcOver() does one pixel.

#include <cstddef>
#include <cstdint>

#include "host/Vector.h"

struct SkColorBlitKernel {
    tvout::host::VectorPath path;
    // `count` source pixels over as many destination pixels; neither need be aligned.
    void (*blendRow)(uint8_t* dst, const uint8_t* src, int64_t count);
};

extern const SkColorBlitKernel kSkColorBlitPortable;
#if defined(__x86_64__)
extern const SkColorBlitKernel kSkColorBlitSse2;
extern const SkColorBlitKernel kSkColorBlitAvx2;
#endif
#if defined(__aarch64__) || (defined(__arm__) && defined(__GNUC__) && !defined(__clang__))
#define TVOUT_COLOR_BLIT_NEON 1
extern const SkColorBlitKernel kSkColorBlitNeon;
#endif

// The kernels this build has, the portable one first; *count gets how many.
const SkColorBlitKernel* const* SkColorBlitKernels(size_t* count);
// The one drawing uses: the widest the processor has, chosen at the first call.
const SkColorBlitKernel& SkColorBlitKernelInUse();
