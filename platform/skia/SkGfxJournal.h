#pragma once

// Journal lines of the 2D graphics calls the library makes (channel Gfx). Lines are
// formatted only while someone keeps or watches the journal, so a call costs nothing
// extra with it off. Calls the platform makes into itself (the decoder configuring its
// bitmap, a text box drawing its lines) run under SkGfxQuiet and leave no line.

#include <cstddef>
#include <string>

#include "SkTypes.h"

class SkBitmap;

namespace SkGfxJournal {

// True when a line would be kept: the journal is active and no SkGfxQuiet is alive
// on this thread.
bool on();
void record(const std::string& line);

// A number as short as it can be written and read back: integers exactly (4294967296),
// values with up to six decimals exactly (144.578125), others with the fewest digits
// that give the same float (0.1).
std::string number(double value);
// Text as a quoted C literal, escaped, cut after about 40 bytes at a character start.
std::string quoted(const char text[], size_t length);
// A bitmap by its size, "1920x1080": its pixels' address differs from run to run.
std::string size(const SkBitmap& bitmap);
// Pixels by where they lie: "#N buffer +OFFSET" in layer #N's buffer, "null", or
// "other" for memory that is no layer's.
std::string address(const void* pixels);

}  // namespace SkGfxJournal

// While alive, the platform's own calls on this thread are not journalled.
class SkGfxQuiet {
public:
    SkGfxQuiet();
    ~SkGfxQuiet();
    SkGfxQuiet(const SkGfxQuiet&) = delete;
    SkGfxQuiet& operator=(const SkGfxQuiet&) = delete;
};
