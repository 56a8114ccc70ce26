#pragma once

// Rasterised glyphs by face, glyph, pixel size and smoothing, so that drawing text
// already seen costs no FreeType call and no allocation. SkGlyphCache owns every
// mask. Past its budget it lets the least recently used glyphs go, as many as a
// new glyph needs room for, but never one the draw under way holds (see hold()).
// A mask stays valid until the next find() or clear(), or while the cache is
// held, until its release. Guarded by SkFontHost::Mutex(), like the faces it
// renders.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "opts/Kernels.h"

struct SkFace;

// A colour glyph's rows as runs (opts/Kernels.h), left to right, and the pixels they
// read one after another: a row's pixels that are not all transparent, a run of equal
// opaque ones as one pixel. A draw reads those and none of the rest. Row y's runs are
// runs[rowStart[y]] up to runs[rowStart[y + 1]]. Made when the glyph is cached
// (SkColorBlit.h).
struct SkColorRows {
    std::unique_ptr<uint32_t[]> rowStart;  // height + 1 of them
    std::unique_ptr<tvout::opts::ColorRun[]> runs;
    std::unique_ptr<uint8_t[]> pixels;  // premultiplied R, G, B, A, as SkGlyphMask::color
    size_t runCount = 0, pixelCount = 0;
};

// A glyph's coverage, 0 to 255 per pixel, rows top to bottom. (left, top) is where its
// top-left pixel sits from the glyph origin on the baseline: left to the right, top up.
// A colour glyph holds its own pixels instead: premultiplied R, G, B, A bytes, in the
// order the bitmap keeps them, already scaled to the size drawn.
struct SkGlyphMask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> coverage;     // null for a glyph without ink, or in colour
    std::unique_ptr<uint8_t[]> color;        // null but for a colour glyph with pixels
    std::unique_ptr<SkColorRows> colorRows;  // of `color`; null: its rows are blended whole
    // Of the pixel store the mask owns, whatever its format: what the cache counts.
    size_t storeBytes = 0;
};

class SkGlyphCache {
public:
    static SkGlyphCache& Get();

    // size26 is the pixel size in 1/64 pixel, 1 to kSkMaxRasterSize * 64.
    const SkGlyphMask& find(const SkFace& face, int faceIndex, uint32_t glyph, uint32_t size26,
                            bool antiAlias);
    void clear();  // every glyph, and the high mark
    size_t bytes() const { return fBytes; }
    size_t highMark() const { return fHighMark; }  // the most bytes held since the last clear()
    size_t glyphs() const { return fEntries.size(); }
    uint64_t rasterised() const { return fRasterised; }  // glyphs rasterised, ever
    uint64_t evicted() const { return fEvicted; }        // glyphs let go past the budget, ever
    // Whether the glyph is kept now; finds nothing and moves nothing.
    bool has(int faceIndex, uint32_t glyph, uint32_t size26, bool antiAlias) const;

    // A draw holds the cache while it keeps masks to blend later: from the last
    // find() before the first hold() to the last release(), every mask found is kept,
    // past the budget if it must be. The last release() then lets the least recent
    // go if the budget was passed meanwhile, all but the mask found last.
    void hold();
    void release();

    // Bytes of masks (and their entries) kept before the least recent go. 0 keeps
    // only what the draw under way holds.
    void setBudget(size_t bytes);
    size_t budget() const { return fBudget; }

    // 2,000 distinct kanji at 80 pixels (a 1080 subtitle at size step 20, the
    // largest text the overlays draw in practice), about a film's worth of them,
    // take 10.2 MiB here, 5.2 KiB each with its entry (make bench-memory prints the
    // figure); the rest is for the other scripts of the same film. Skia's own
    // default of 2 MiB would hold about 400 of those kanji, so a film's subtitles
    // would rasterise most of them again and again.
    static constexpr size_t kDefaultBudgetBytes = 12u << 20;

private:
    SkGlyphCache() = default;

    struct Entry {
        SkGlyphMask mask;
        uint64_t key = 0;
        size_t bytes = 0;
        uint64_t used = 0;  // the find() that last handed it out
        Entry* newer = nullptr;
        Entry* older = nullptr;
    };
    void touch(Entry* e);
    void unlink(Entry* e);
    void evictDownTo(size_t bytes, const Entry* keep);
    size_t recentSlot(uint64_t key) const { return (key ^ (key >> 32) ^ (key >> 17)) % kRecent; }

    std::unordered_map<uint64_t, Entry> fEntries;
    // Most recently used first; an entry's `used` only grows along the list.
    Entry* fNewest = nullptr;
    Entry* fOldest = nullptr;
    // The masks found lately, by key: a line asks for the same few glyphs over and
    // over, and a map lookup costs more than the rest of placing one. A slot is
    // emptied with its entry; a map's elements do not move when it grows.
    static const size_t kRecent = 256;
    struct Recent {
        uint64_t key = ~uint64_t(0);
        Entry* entry = nullptr;
    };
    Recent fRecent[kRecent];
    size_t fBytes = 0;
    size_t fHighMark = 0;
    size_t fBudget = kDefaultBudgetBytes;
    uint64_t fUses = 0;
    uint64_t fRasterised = 0;
    uint64_t fEvicted = 0;
    uint64_t fHeldFrom = 0;  // entries used since this find() are held
    int fHolds = 0;
};
