#pragma once

// Where what a terminal shows as one character begins and ends in a line of
// code points: the line's grapheme clusters (a letter and its marks, a flag,
// an emoji with its skin tone, a joined sequence, a keycap), as ICU's
// character break iterator finds them.

#include <cstddef>
#include <string>
#include <vector>

namespace tvout {
namespace sim {

// The offsets in `text` at which a cluster starts, in order, with 0 and `n`
// among them. A code point that is not one (a lone surrogate) is a cluster of
// its own.
std::vector<size_t> clusterBounds(const wchar_t* text, size_t n);

// The last offset at or before `max` in the UTF-8 `text` at which a cluster
// starts, so that cutting there splits no character and no cluster; `max`
// itself when the text is no longer. Whether a cluster starts at `max` depends
// on what follows: the text should go on a code point or two past it. A text
// that is one cluster up to `max` (a letter under thousands of marks) is cut
// at a code point instead, so that a cut shows something.
size_t clusterCut(const std::string& text, size_t max);

}  // namespace sim
}  // namespace tvout
