#pragma once

// The vector paths of the platform's hot loops. Each loop runs the widest path the
// processor has, chosen once; a test may choose any other path the processor can
// run, to check that every one gives the bytes of the portable one.

#include <vector>

namespace tvout {
namespace host {

enum class VectorPath {
    kPortable,     // plain C++, every processor
    kSse2,         // x86-64's baseline vector unit
    kAvx2,         // x86-64 processors that have it
    kStringStore,  // x86-64's fast-string store (rep stos)
    kNeon,         // every 64-bit ARM; 32-bit ARM processors that have it
};

const char* vectorPathName(VectorPath path);

// The glyph blitter's paths that this build can run on this processor, the
// portable one first and the one in use by default last; useBlitPath() returns
// false for one not among them.
std::vector<VectorPath> blitPaths();
bool useBlitPath(VectorPath path);

// The same for android_memset32.
std::vector<VectorPath> memset32Paths();
bool useMemset32Path(VectorPath path);

}  // namespace host
}  // namespace tvout
