/*
 * Forwards to two choices kept in opts, one for the blitter and one for memset32; no state is held
 * here.
 */
#include "host/Vector.h"

#include "opts/PathChoice.h"

namespace tvout {
namespace host {

std::vector<VectorPath> blitPaths() { return opts::blitChoice().available(); }
bool useBlitPath(VectorPath path) { return opts::blitChoice().use(path); }

std::vector<VectorPath> memset32Paths() { return opts::memset32Choice().available(); }
bool useMemset32Path(VectorPath path) { return opts::memset32Choice().use(path); }

}  // namespace host
}  // namespace tvout
