#pragma once

// Host controls of the platform's text: which fonts it has, which face draws a
// character, and its cache of rasterised glyphs. The library never includes this.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvout {
namespace host {

// A default face could be loaded; without one, text draws nothing and measures 0.
bool fontAvailable();

// Whether the code point is drawn by a real glyph of some face (not a face's
// missing-glyph box, and not a control character, which draws nothing); the family
// of the face that draws it (the default face's for a missing glyph) goes to
// *faceFamily when it is given.
bool glyphFor(uint32_t codepoint, std::string* faceFamily);

// Forget every rasterised glyph, so that the next draw starts cold.
void clearGlyphCache();
size_t glyphCacheBytes();

// Use only this font file from now on, without fallback; "" goes back to fontconfig's
// DejaVu Sans and its fallbacks. A path that holds no font leaves the platform without
// one (it says so once on standard error).
void setFontFile(const std::string& path);

}  // namespace host
}  // namespace tvout
