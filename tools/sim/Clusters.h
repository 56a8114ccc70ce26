#pragma once

// Where what a terminal shows as one character begins and ends in a line of
// code points: the line's grapheme clusters (a letter and its marks, a flag,
// an emoji with its skin tone, a joined sequence, a keycap), as ICU's
// character break iterator finds them.

#include <cstddef>
#include <vector>

namespace tvout {
namespace sim {

// The offsets in `text` at which a cluster starts, in order, with 0 and `n`
// among them. A code point that is not one (a lone surrogate) is a cluster of
// its own.
std::vector<size_t> clusterBounds(const wchar_t* text, size_t n);

}  // namespace sim
}  // namespace tvout
