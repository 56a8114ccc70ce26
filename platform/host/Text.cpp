/*
 * Lets a host program inspect and steer text drawing through the font host, the shared layout and
 * the two caches. Each function takes the font host's mutex first and holds it until it returns,
 * so a call sees one consistent state. Results go back by value or as copied strings, and nothing
 * handed out points into that state. The two functions that shape text return an empty result when
 * no font is available.
 */
#include "host/Text.h"

#include <cmath>

#include "skia/SkFontHost.h"
#include "skia/SkGlyphCache.h"
#include "skia/SkShapeCache.h"
#include "skia/SkTextLayout.h"

namespace tvout {
namespace host {

// The header repeats the number instead of including the cache's; changing only one of them stops
// the build here.
static_assert(kDefaultGlyphCacheBudget == SkGlyphCache::kDefaultBudgetBytes,
              "the host's default is the cache's");

bool fontAvailable() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkFontHost::Get().available();
}

// The family is cleared first, so it stays empty when no font is available, the code point is past
// 0x10FFFF or the glyph has no ink. For glyph 0, the missing-glyph box, the family is filled in
// and the result is still false.
bool glyphFor(uint32_t codepoint, std::string* faceFamily) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkFontHost& host = SkFontHost::Get();
    if (faceFamily) faceFamily->clear();
    if (!host.available() || codepoint > 0x10FFFF) return false;
    const SkCharGlyph& glyph = host.lookup(static_cast<SkUnichar>(codepoint));
    if (!glyph.ink) return false;
    if (faceFamily) *faceFamily = host.face(glyph.face).family;
    return glyph.glyph != 0;
}

std::vector<ShapedRun> shapedRuns(const std::string& text) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    std::vector<ShapedRun> runs;
    SkFontHost& host = SkFontHost::Get();
    if (!host.available()) return runs;
    // The layout is held by reference, so everything needed is copied into the runs before the
    // lock is released.
    SkTextLayout& layout = SkTextLayout::ForDrawing();
    layout.layOut(text.data(), text.size(), SkTextLayout::ParagraphLevel(text.data(), text.size()),
                  true, true);
    for (size_t r = 0; r < layout.runCount(); ++r) {
        const SkTextRun& run = layout.visualRun(r);
        const SkFace& face = host.face(run.face);
        ShapedRun out;
        out.fontFile = face.file;
        out.faceIndex = face.index;
        out.family = face.family;
        // Bidi levels are odd for right-to-left text: level 1 gives true, levels 0 and 2 give
        // false.
        out.rightToLeft = (run.level & 1) != 0;
        out.color = face.color;
        // Run bounds are layout units, not bytes, hence byteOf() before cutting the text.
        out.text = text.substr(layout.byteOf(run.start),
                               layout.byteOf(run.end) - layout.byteOf(run.start));
        // Ems to whole font units, rounded to nearest: 0.6015625 em in a face of 2048 units is
        // 1232.
        auto units = [&](float ems) {
            return static_cast<int32_t>(std::lround(ems * face.unitsPerEm));
        };
        for (uint32_t i = run.glyphStart; i < run.glyphEnd; ++i) {
            const SkShapedGlyph& g = layout.glyph(i);
            out.glyphs.push_back(g.glyph);
            out.advances.push_back(units(g.advance));
            out.xOffsets.push_back(units(g.xOffset));
            out.yOffsets.push_back(units(g.yOffset));
            // Counted from the start of the whole text: in a run starting at byte 4, cluster 6 is
            // byte 2 of its own text.
            out.clusters.push_back(static_cast<uint32_t>(layout.byteOf(g.cluster)));
        }
        runs.push_back(out);
    }
    return runs;
}

size_t clusterCount(const std::string& text) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    if (!SkFontHost::Get().available()) return 0;
    SkTextLayout& layout = SkTextLayout::ForDrawing();
    layout.layOut(text.data(), text.size(), SkTextLayout::ParagraphLevel(text.data(), text.size()),
                  true, true);
    size_t clusters = 0;
    for (uint32_t u = 0; u < layout.units(); ++u) clusters += layout.clusterStart(u) ? 1 : 0;
    return clusters;
}

void hideColorFonts(bool hide) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkFontHost::Get().hideColorFaces(hide);
}

void clearGlyphCache() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkGlyphCache::Get().clear();
}

size_t glyphCacheBytes() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkGlyphCache::Get().bytes();
}

size_t glyphCacheHighMark() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkGlyphCache::Get().highMark();
}

uint64_t glyphsRasterised() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkGlyphCache::Get().rasterised();
}

uint64_t glyphsEvicted() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkGlyphCache::Get().evicted();
}

void setGlyphCacheBudget(size_t bytes) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkGlyphCache::Get().setBudget(bytes);
}

size_t glyphCacheBudget() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkGlyphCache::Get().budget();
}

uint64_t textShaped() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkTextLayout::Shaped();
}

void keepShapedText(bool keep) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkShapeCache::Get().setEnabled(keep);
}

// Waits for the mutex, so the font cannot change while shapedRuns() still holds a reference to a
// face.
void setFontFile(const std::string& path) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkFontHost::Get().useFontFile(path);
}

}  // namespace host
}  // namespace tvout
