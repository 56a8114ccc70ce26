#pragma once

// Characters a statement can hold without its writer seeing them: spaces other
// than the blank, marks of no width, a byte-order mark, and the typographic
// quotes and dashes that stand in for `"` and `-` in text copied from a page;
// and control characters, such as a lone CR or a zero byte.
// A statement that holds one reads as valid in its error message, so the
// message names it.

#include <string>

namespace tvout {
namespace sim {

// "it holds a no-break space (U+00A0) at column 19" for the first such
// character of `line` outside a string and before a comment, its column
// counted in characters from 1; "" when there is none.
std::string lookAlikeNote(const std::string& line);

}  // namespace sim
}  // namespace tvout
