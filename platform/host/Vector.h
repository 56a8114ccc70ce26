#pragma once

// The vector paths of the platform's hot loops. Each loop runs the widest path the
// processor has, chosen once; a test may choose any other path the processor can
// run, to check that every one gives the bytes of the portable one.

#include <vector>

#include "opts/VectorPath.h"

namespace tvout {
namespace host {

using opts::VectorPath;
using opts::vectorPathName;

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
