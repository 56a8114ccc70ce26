#pragma once

// The prompt's history file at its edges: loaded only when it is a regular file
// of a bounded size, and saved to a new file renamed over it, so that a FIFO, a
// device or a link put in its place neither stops the prompt nor is written
// through.

#include <histedit.h>

#include <cstddef>
#include <string>

namespace tvout {
namespace sim {

// More than a history of the prompt's 1000 lines holds.
constexpr size_t kMaxHistoryBytes = size_t(4) << 20;

// True when the file at `path` may be handed to the history's load: a regular
// file (a link to one is followed) of at most kMaxHistoryBytes. A missing file
// is false in silence; anything else is false with a line on standard error.
bool historyLoadable(const std::string& path);

// Saves the history to `path`, its folder made, through a new file renamed
// over it: a link or special file at the path is replaced, what it points at
// left alone. False when it cannot be kept.
bool saveHistory(History* history, const std::string& path);

}  // namespace sim
}  // namespace tvout
