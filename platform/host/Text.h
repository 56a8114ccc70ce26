#pragma once

// Host controls of the platform's text: which fonts it has, which face draws a
// character, and its cache of rasterised glyphs. The library never includes this.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvout {
namespace host {

// A default face could be loaded; without one, text draws nothing and measures 0.
bool fontAvailable();

// Whether the code point is drawn by a real glyph of some face (not a face's
// missing-glyph box, and not a control character, which draws nothing); the family
// of the face that draws it (the default face's for a missing glyph) goes to
// *faceFamily when it is given.
bool glyphFor(uint32_t codepoint, std::string* faceFamily);

// One run of a line as the platform shapes it: one face, one direction, its glyphs in
// the order they are drawn, advances and offsets in the face's font units.
struct ShapedRun {
    std::string fontFile;
    int faceIndex = 0;
    std::string family;
    bool rightToLeft = false;
    std::string text;  // the run's bytes of the line
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> advances;
    std::vector<int32_t> xOffsets, yOffsets;
    std::vector<uint32_t> clusters;  // each glyph's cluster: the byte of its first character
    bool color = false;              // a face of colour bitmaps
};

// The runs `text` is drawn as on one line, left to right on the picture.
std::vector<ShapedRun> shapedRuns(const std::string& text);

// Clusters of the text as the line breaker sees them: a line never breaks inside one.
size_t clusterCount(const std::string& text);

// Leave the colour emoji face out (true), as on a device image without it, or take it
// again (false). Without it emoji take monochrome faces of the ordinary fallback.
void hideColorFonts(bool hide);

// Forget every rasterised glyph, so that the next draw starts cold (the high mark
// starts over too).
void clearGlyphCache();
size_t glyphCacheBytes();
// The most bytes the cache has held since it was last cleared.
size_t glyphCacheHighMark();
// Glyphs rasterised since the process began: a draw that adds none found all its
// glyphs in the cache.
uint64_t glyphsRasterised();
// Glyphs let go past the budget since the process began.
uint64_t glyphsEvicted();
// The bytes of rasterised glyphs kept before the least recently used go (12 MiB
// unless a program sets it; resetHost() puts that back). A smaller budget costs
// time, as glyphs are rasterised again, not pixels: a draw keeps the glyphs it is
// drawing whatever the budget.
constexpr size_t kDefaultGlyphCacheBudget = 12u << 20;
void setGlyphCacheBudget(size_t bytes);
size_t glyphCacheBudget();

// Times the shaper has run since the process began: a layout that adds none found
// every word and run it shapes among those the platform keeps.
uint64_t textShaped();
// Keep shaped words and runs (true, as resetHost() leaves it), or keep nothing and
// shape every run whole each time (false): the shaper's own result, for holding the
// kept glyphs against. Either way what was kept is let go.
void keepShapedText(bool keep);

// Use only this font file from now on, without fallback; "" goes back to fontconfig's
// DejaVu Sans and its fallbacks. A path that holds no font leaves the platform without
// one (it says so once on standard error).
void setFontFile(const std::string& path);

}  // namespace host
}  // namespace tvout
