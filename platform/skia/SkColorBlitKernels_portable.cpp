/*
 * Blends one pixel at a time with byte arithmetic, so it takes any count, including the tails SSE2
 * and NEON leave.
 */
#include "SkColorBlitKernels.h"
#include "SkColorPriv.h"

namespace {

void blendColorRowPortable(uint8_t* dst, const uint8_t* src, int64_t count) {
    for (int64_t i = 0; i < count; ++i, dst += 4, src += 4) SkBlendSrcOver(dst, src);
}

}  // namespace

const SkColorBlitKernel kSkColorBlitPortable = {tvout::host::VectorPath::kPortable,
                                                blendColorRowPortable};
