#pragma once

// Which path a hot loop runs. Each loop lists the paths it was built with, widest
// last; the first get() takes the widest one the processor has, without allocating.
// A test or a host may choose another the processor runs (host/Vector.h).

#include <atomic>
#include <initializer_list>
#include <vector>

#include "opts/VectorPath.h"

namespace tvout {
namespace opts {

bool processorHas(VectorPath path);

class PathChoice {
public:
    explicit PathChoice(std::initializer_list<VectorPath> built) {
        for (VectorPath p : built)
            if (mCount < kMostPaths) mBuilt[mCount++] = p;
    }
    explicit PathChoice(const std::vector<VectorPath>& built) {
        for (VectorPath p : built)
            if (mCount < kMostPaths) mBuilt[mCount++] = p;
    }
    VectorPath get();
    bool use(VectorPath path);
    std::vector<VectorPath> available() const;

private:
    bool runs(VectorPath path) const;

    static const int kMostPaths = kVectorPaths;
    VectorPath mBuilt[kMostPaths] = {};
    int mCount = 0;
    std::atomic<int> mChosen{-1};
};

// The glyph blitter's choice (opts/Kernels.cpp) and android_memset32's
// (platform/cutils/memory.cpp).
PathChoice& blitChoice();
PathChoice& memset32Choice();

}  // namespace opts
}  // namespace tvout
