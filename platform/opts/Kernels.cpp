// The kernel sets this build has, each made once from the set under it, and the
// one the blitter runs.

#include "opts/Kernels.h"

#include <vector>

#include "opts/PathChoice.h"

namespace tvout {
namespace opts {

namespace {

struct Set {
    VectorPath path;
    VectorPath under;  // the set whose table this one starts from
    void (*install)(Kernels& k);
};

// Widest last. The portable set is under itself, its table filled from nothing.
const Set kSets[] = {
    {VectorPath::kPortable, VectorPath::kPortable, installPortable},
#if defined(__x86_64__)
    {VectorPath::kSse2, VectorPath::kPortable, installSse2},
    {VectorPath::kAvx2, VectorPath::kSse2, installAvx2},
    {VectorPath::kAvx512, VectorPath::kAvx2, installAvx512},
#endif
#if defined(__aarch64__) || defined(__arm__)
    {VectorPath::kNeon, VectorPath::kPortable, installNeon},
#endif
};

const int kPaths = static_cast<int>(VectorPath::kNeon) + 1;

// Every set's table, by its path's number (a path with no set here is never chosen).
struct Tables {
    Kernels of[kPaths] = {};
    Tables() {
        for (const Set& set : kSets) {
            Kernels& k = of[static_cast<int>(set.path)];
            k = of[static_cast<int>(set.under)];
            set.install(k);
        }
    }
};

std::vector<VectorPath> builtPaths() {
    std::vector<VectorPath> paths;
    for (const Set& set : kSets) paths.push_back(set.path);
    return paths;
}

}  // namespace

PathChoice& blitChoice() {
    static PathChoice choice(builtPaths());
    return choice;
}

const Kernels& kernels() {
    static const Tables tables;
    return tables.of[static_cast<int>(blitChoice().get())];
}

}  // namespace opts
}  // namespace tvout
