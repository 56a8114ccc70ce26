#pragma once

// The prompt's history file at its edges: loaded only when it is a regular file
// of a bounded size in the history's own format, and saved to a new file
// renamed over it, so that a FIFO, a device or a link put in its place neither
// stops the prompt nor is written through. A file that is there but not read
// is never written either: the prompt would replace it with one session.

#include <histedit.h>

#include <cstddef>
#include <string>

namespace tvout {
namespace sim {

// More than a history of the prompt's 1000 lines holds.
constexpr size_t kMaxHistoryBytes = size_t(4) << 20;

// The first line of a history file, as the history's load and save have it.
constexpr char kHistoryCookie[] = "_HiStOrY_V2_";

// Loads the history at `path` into `history` when it is a regular file (a link
// to one is followed) of at most kMaxHistoryBytes that starts with
// kHistoryCookie, or an empty file. A line of it that is not UTF-8 is kept with
// U+FFFD in place of each byte that is not, so the line editor can show it.
// True when the file may be written on exit: it was read, or is missing. A
// file that is there and not read gets one line on standard error, and false.
bool loadHistory(History* history, const std::string& path);

// The line with each byte that does not start a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string withReplacementCharacters(const std::string& line);

// Saves the history to `path`, its folder made, through a new file renamed
// over it: a link or special file at the path is replaced, what it points at
// left alone. False when it cannot be kept.
bool saveHistory(History* history, const std::string& path);

}  // namespace sim
}  // namespace tvout
