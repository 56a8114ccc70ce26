#include "SkGlyphCache.h"

#include <cstring>
#include <new>

#include "SkFontHost.h"

namespace {

// Coverage larger than this is not kept: no glyph at the capped raster size needs it.
const uint64_t kMaxMaskBytes = 16u << 20;

uint64_t keyOf(int faceIndex, uint32_t glyph, uint32_t size26, bool antiAlias) {
    return (static_cast<uint64_t>(faceIndex & 0x3FF) << 54) |
           (static_cast<uint64_t>(antiAlias ? 1 : 0) << 53) |
           (static_cast<uint64_t>(glyph & 0x1FFFFF) << 32) | size26;
}

// FreeType rows run downward with a positive pitch; with a negative one the buffer
// starts at the bottom row.
const uint8_t* sourceRow(const FT_Bitmap& bitmap, unsigned y) {
    int pitch = bitmap.pitch;
    if (pitch >= 0) return bitmap.buffer + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    return bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - y) * static_cast<size_t>(-pitch);
}

void copyCoverage(const FT_Bitmap& bitmap, uint8_t* out) {
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const uint8_t* row = sourceRow(bitmap, y);
        uint8_t* dst = out + static_cast<size_t>(y) * bitmap.width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(dst, row, bitmap.width);
        } else {
            for (unsigned x = 0; x < bitmap.width; ++x)
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
}

// A mask without coverage when FreeType cannot render the glyph at that size.
SkGlyphMask rasterise(FT_Face ft, uint32_t glyph, uint32_t size26, bool antiAlias) {
    SkGlyphMask mask;
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(size26), 72, 72) != 0) return mask;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (antiAlias ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(ft, glyph, flags) != 0) return mask;
    if (FT_Render_Glyph(ft->glyph, antiAlias ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_MONO) != 0)
        return mask;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    bool known = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    uint64_t bytes = static_cast<uint64_t>(bitmap.width) * bitmap.rows;
    if (!known || bytes == 0 || bytes > kMaxMaskBytes || !bitmap.buffer) return mask;
    mask.coverage.reset(new (std::nothrow) uint8_t[bytes]);
    if (!mask.coverage) return mask;
    copyCoverage(bitmap, mask.coverage.get());
    mask.left = ft->glyph->bitmap_left;
    mask.top = ft->glyph->bitmap_top;
    mask.width = static_cast<int>(bitmap.width);
    mask.height = static_cast<int>(bitmap.rows);
    mask.storeBytes = static_cast<size_t>(bytes);
    return mask;
}

}  // namespace

SkGlyphCache& SkGlyphCache::Get() {
    static SkGlyphCache* cache = new SkGlyphCache;
    return *cache;
}

void SkGlyphCache::unlink(Entry* e) {
    (e->newer ? e->newer->older : fNewest) = e->older;
    (e->older ? e->older->newer : fOldest) = e->newer;
    e->newer = e->older = nullptr;
}

// The entry becomes the newest, stamped with this find().
void SkGlyphCache::touch(Entry* e) {
    e->used = ++fUses;
    if (fNewest == e) return;
    if (e->newer || e->older || fOldest == e) unlink(e);
    e->older = fNewest;
    if (fNewest) fNewest->newer = e;
    fNewest = e;
    if (!fOldest) fOldest = e;
}

// The oldest go first, and none used since the hold began: those are the newest,
// so the first held one met ends the walk. `keep` stays too.
void SkGlyphCache::evictDownTo(size_t bytes, const Entry* keep) {
    while (fBytes > bytes && fOldest && fOldest != keep) {
        Entry* e = fOldest;
        if (fHolds > 0 && e->used >= fHeldFrom) break;
        unlink(e);
        Recent& recent = fRecent[recentSlot(e->key)];
        if (recent.entry == e) recent = Recent();
        fBytes -= e->bytes;
        ++fEvicted;
        fEntries.erase(e->key);
    }
}

const SkGlyphMask& SkGlyphCache::find(const SkFace& face, int faceIndex, uint32_t glyph,
                                      uint32_t size26, bool antiAlias) {
    uint64_t key = keyOf(faceIndex, glyph, size26, antiAlias);
    Recent& recent = fRecent[recentSlot(key)];
    if (recent.key == key) {
        touch(recent.entry);
        return recent.entry->mask;
    }
    auto it = fEntries.find(key);
    if (it != fEntries.end()) {
        touch(&it->second);
        recent = {key, &it->second};
        return it->second.mask;
    }
    SkGlyphMask mask = rasterise(face.ft, glyph, size26, antiAlias);
    ++fRasterised;
    // The entry and its place in the map count too: a glyph without ink is not free.
    const size_t bytes = mask.storeBytes + sizeof(Entry) + 2 * sizeof(void*);
    // Room for this glyph alone: a new glyph lets go about as many bytes as it takes,
    // so no frame pays for more than its own cold glyphs.
    if (fBytes + bytes > fBudget) evictDownTo(fBudget > bytes ? fBudget - bytes : 0, nullptr);
    Entry& kept = fEntries[key];
    kept.mask = std::move(mask);
    kept.key = key;
    kept.bytes = bytes;
    touch(&kept);
    fBytes += bytes;
    if (fBytes > fHighMark) fHighMark = fBytes;
    recent = {key, &kept};
    return kept.mask;
}

bool SkGlyphCache::has(int faceIndex, uint32_t glyph, uint32_t size26, bool antiAlias) const {
    return fEntries.count(keyOf(faceIndex, glyph, size26, antiAlias)) != 0;
}

void SkGlyphCache::clear() {
    for (Recent& r : fRecent) r = Recent();
    fEntries.clear();
    fNewest = fOldest = nullptr;
    fBytes = 0;
    fHighMark = 0;
}

// The mask found last, before the draw took the cache, is one it keeps.
void SkGlyphCache::hold() {
    if (fHolds++ == 0) fHeldFrom = fUses;
}

// The mask found last stays: a draw may release the cache between finding a mask
// and using it (a line blended in parts lets the last part go as the next begins).
void SkGlyphCache::release() {
    if (fHolds > 0 && --fHolds == 0 && fBytes > fBudget)
        evictDownTo(fBudget, fNewest);
}

void SkGlyphCache::setBudget(size_t bytes) {
    fBudget = bytes;
    if (fBytes > fBudget) evictDownTo(fBudget, nullptr);
}
