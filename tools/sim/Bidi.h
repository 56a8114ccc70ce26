#pragma once

// Where a line of script or printed text must be set apart so that a page
// shows it left to right in the order it was written. Right-to-left text next
// to quotes, commas, parentheses or numbers draws them into its own order: in
// `Post "שלום" 30` the 30 would show before the word, and an override
// character in a string would turn the rest of the line around. Each stretch
// named here is shown isolated (its own direction inside, none outside).

#include <cstddef>
#include <string>
#include <vector>

namespace tvout {
namespace sim {

struct TextRange {
    size_t begin = 0, end = 0;  // bytes of the text, end past the last
};

// The stretches of `text` to isolate, in order and apart:
// - the content of each quoted string, between its quotes (a backslash escapes
//   the next byte), split at its \n escapes, which a subtitle shows as line
//   breaks; a string not closed on its line ends with the line;
// - outside strings, each stretch from a right-to-left letter (or a
//   directional control) to the last letter of that run, where a run goes on
//   over spaces and over what has no direction of its own (marks, emoji) and
//   ends at a left-to-right letter, a digit, an ASCII mark or a byte that is
//   not UTF-8.
// A newline ends a string and a run: each line stands alone.
std::vector<TextRange> isolatedRanges(const std::string& text);

}  // namespace sim
}  // namespace tvout
