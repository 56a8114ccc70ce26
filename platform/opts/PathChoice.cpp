/*
 * Decides which built vector path a hot loop runs on the processor at hand. The processor test
 * filters each choice's built list, both for the automatic pick and for a path asked for by name.
 * The result is kept in one atomic, so later calls only load it.
 */
#include "opts/PathChoice.h"

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace tvout {
namespace opts {

const char* vectorPathName(VectorPath path) {
    switch (path) {
        case VectorPath::kPortable:
            return "portable";
        case VectorPath::kSse2:
            return "SSE2";
        case VectorPath::kAvx2:
            return "AVX2";
        case VectorPath::kAvx512:
            return "AVX512";
        case VectorPath::kStringStore:
            return "string store";
        case VectorPath::kNeon:
            return "NEON";
    }
    return "unknown";
}

bool processorHas(VectorPath path) {
    switch (path) {
        case VectorPath::kPortable:
            return true;
#if defined(__x86_64__)
        case VectorPath::kSse2:
        case VectorPath::kStringStore:
            return true;
        case VectorPath::kAvx2: {
            static const bool have = __builtin_cpu_supports("avx2");
            return have;
        }
        case VectorPath::kAvx512: {
            // Both features must be present, and the static keeps the answer after the first
            // query.
            static const bool have =
                __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
            return have;
        }
#elif defined(__aarch64__)
        case VectorPath::kNeon:
            return true;
#elif defined(__arm__)
        case VectorPath::kNeon: {
            // The hard-float baseline promises VFP, not NEON.
            static const bool have = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
            return have;
        }
#endif
        // Paths of another architecture end here, so asking about one is harmless.
        default:
            return false;
    }
}

std::vector<VectorPath> PathChoice::available() const {
    std::vector<VectorPath> paths;
    for (int i = 0; i < mCount; ++i)
        if (processorHas(mBuilt[i])) paths.push_back(mBuilt[i]);
    return paths;
}

bool PathChoice::runs(VectorPath path) const {
    for (int i = 0; i < mCount; ++i)
        if (mBuilt[i] == path) return processorHas(path);
    return false;
}

VectorPath PathChoice::get() {
    int path = mChosen.load(std::memory_order_relaxed);
    if (path >= 0) return static_cast<VectorPath>(path);
    VectorPath best = VectorPath::kPortable;
    // The last runnable entry wins, so list order decides: with portable, SSE2, AVX2 built and no
    // AVX2 on the processor, best ends as SSE2. Threads computing this together reach the same
    // answer.
    for (int i = 0; i < mCount; ++i)
        if (processorHas(mBuilt[i])) best = mBuilt[i];
    mChosen.store(static_cast<int>(best), std::memory_order_relaxed);
    return best;
}

bool PathChoice::use(VectorPath path) {
    // A path not built in or not runnable leaves the earlier choice untouched.
    if (!runs(path)) return false;
    mChosen.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

}  // namespace opts
}  // namespace tvout
