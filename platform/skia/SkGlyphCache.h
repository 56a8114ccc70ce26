#pragma once

// Rasterised glyphs by face, glyph, pixel size and smoothing, so that drawing text
// already seen costs no FreeType call and no allocation. SkGlyphCache owns every
// coverage mask; a mask stays valid until the next find() or clear(), or while the
// cache is held, until its release. Guarded by
// SkFontHost::Mutex(), like the faces it renders.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

struct SkFace;

// A glyph's coverage, 0 to 255 per pixel, rows top to bottom. (left, top) is where its
// top-left pixel sits from the glyph origin on the baseline: left to the right, top up.
// A colour glyph holds its own pixels instead: premultiplied R, G, B, A bytes, in the
// order the bitmap keeps them, already scaled to the size drawn.
struct SkGlyphMask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> coverage;  // null for a glyph without ink, or in colour
    std::unique_ptr<uint8_t[]> color;     // null but for a colour glyph with pixels

    // What it holds, for the cache's budget.
    size_t bytes() const {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * (color ? 4 : 1) +
               sizeof(SkGlyphMask);
    }
};

class SkGlyphCache {
public:
    static SkGlyphCache& Get();

    // size26 is the pixel size in 1/64 pixel, 1 to kSkMaxRasterSize * 64.
    const SkGlyphMask& find(const SkFace& face, int faceIndex, uint32_t glyph, uint32_t size26,
                            bool antiAlias);
    void clear();
    size_t bytes() const { return fBytes; }
    // While held, find() keeps every mask it has handed out, past the budget if it
    // must; the last release() starts over if the budget was passed meanwhile.
    void hold() { ++fHolds; }
    void release();

    // Past this the cache starts over: a frame rarely needs more than a few hundred glyphs.
    static const size_t kBudgetBytes = 32u << 20;

private:
    SkGlyphCache() = default;

    std::unordered_map<uint64_t, SkGlyphMask> fMasks;
    // The masks found lately, by key: a line asks for the same few glyphs over and
    // over, and a map lookup costs more than the rest of placing one. Emptied with
    // the map (clear()); a map's elements do not move when it grows.
    static const size_t kRecent = 256;
    struct Recent {
        uint64_t key = ~uint64_t(0);
        const SkGlyphMask* mask = nullptr;
    };
    Recent fRecent[kRecent];
    size_t fBytes = 0;
    int fHolds = 0;
};
