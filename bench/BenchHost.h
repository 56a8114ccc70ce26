#pragma once

// The world every benchmark runs in: the host platform set up once, with a
// sandbox for device paths, the virtual clock, no log output and the journal off
// (it allocates, and the platform is measured without it), on a 1080 TV.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TvoutInterface.h"

namespace tvout {
namespace bench {

void setUpHost();
// The host path of a device path inside the sandbox.
std::string sandboxPath(const std::string& devicePath);

// The buffers an overlay or hide layer hands out in turn (the composer's queue
// has two): the floors clear the same memory the operation clears.
struct LayerBuffers {
    std::vector<void*> bits;
    size_t bytes = 0;
    uint32_t width = 0, height = 0, stride = 0;
};
LayerBuffers overlayBuffers(android::TvoutInterface& tvout);  // calls post() to see them
LayerBuffers hideBuffers(android::TvoutInterface& tvout);

// The words texts are made of: English, Arabic (right to left, joined), or Japanese
// (kana and kanji, no spaces between words).
enum class Script { kLatin, kArabic, kJapanese };

// `count` different two-line texts of ordinary words; the same glyphs throughout.
std::vector<std::string> twoLineTexts(size_t count, size_t wordsPerLine,
                                      Script script = Script::kLatin);
// A message of `bytes` bytes of words and spaces, no newline, cut at a character.
std::string longMessage(size_t bytes, Script script = Script::kLatin);

}  // namespace bench
}  // namespace tvout
