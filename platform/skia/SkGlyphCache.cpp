#include "SkGlyphCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "SkColorBlit.h"
#include "SkFontHost.h"

namespace {

// Coverage larger than this is not kept: no glyph at the capped raster size needs it.
const uint64_t kMaxMaskBytes = 16u << 20;
// Source pixels one output pixel of a colour glyph may span each way: scaling down by
// more than this gives nothing (no text is that small beside a colour strike).
const int kMaxFootprint = 64;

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

// One output pixel of the scaled colour bitmap covers 1 / scale source pixels each
// way. For each output column (or row): the first source pixel it overlaps, and the
// weight of each it overlaps, the length overlapped times `scale`, so that a whole
// footprint's weights add up to one. The weights lie at kMaxFootprint a column.
struct Footprints {
    std::unique_ptr<int[]> first, count;
    std::unique_ptr<float[]> weight;
    bool make(int outputs) {
        first.reset(new (std::nothrow) int[static_cast<size_t>(outputs)]);
        count.reset(new (std::nothrow) int[static_cast<size_t>(outputs)]);
        weight.reset(new (std::nothrow) float[static_cast<size_t>(outputs) * kMaxFootprint]);
        return first && count && weight;
    }
};

// The source spans [0, n) from `origin` output pixels on, so output pixel o covers
// source [(o - origin) / scale, (o + 1 - origin) / scale).
bool footprintsOf(int outputs, double origin, double scale, int n, Footprints* f) {
    if (!f->make(outputs)) return false;
    for (int o = 0; o < outputs; ++o) {
        const double a = (o - origin) / scale, b = (o + 1 - origin) / scale;
        const int first = std::max(0, static_cast<int>(std::floor(a)));
        int count = 0;
        float* weight = &f->weight[static_cast<size_t>(o) * kMaxFootprint];
        for (int s = first; s < n && s < b && count < kMaxFootprint; ++s, ++count) {
            const double overlap = std::min<double>(s + 1, b) - std::max<double>(s, a);
            weight[count] = overlap > 0 ? static_cast<float>(overlap * scale) : 0;
        }
        f->first[o] = first;
        f->count[o] = count;
    }
    return true;
}

// The strike's premultiplied B, G, R, A pixels scaled to the size by the area each
// output pixel covers (a box filter, in premultiplied space so that transparent
// pixels add no colour), as premultiplied R, G, B, A.
SkGlyphMask rasteriseColor(const SkFace& face, uint32_t glyph, uint32_t size26) {
    SkGlyphMask mask;
    FT_Face ft = face.ft;
    if (FT_Select_Size(ft, face.strike) != 0) return mask;
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) != 0) return mask;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || !bitmap.buffer || bitmap.width == 0 ||
        bitmap.rows == 0)
        return mask;
    const double scale = size26 / 64.0 / face.strikePpem;
    const int sw = static_cast<int>(bitmap.width), sh = static_cast<int>(bitmap.rows);
    // Where the strike's box lands, in output pixels from the origin (y down).
    const double x0 = ft->glyph->bitmap_left * scale, y0 = -ft->glyph->bitmap_top * scale;
    const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
    const int right = static_cast<int>(std::ceil(x0 + sw * scale));
    const int bottom = static_cast<int>(std::ceil(y0 + sh * scale));
    const int w = right - left, h = bottom - top;
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
    if (w <= 0 || h <= 0 || bytes > kMaxMaskBytes || 1 / scale >= kMaxFootprint - 1) return mask;
    Footprints columns, rows;
    std::unique_ptr<float[]> across(new (std::nothrow) float[static_cast<size_t>(w) * sh * 4]);
    std::unique_ptr<float[]> sum(new (std::nothrow) float[static_cast<size_t>(w) * 4]);
    mask.color.reset(new (std::nothrow) uint8_t[bytes]);
    if (!across || !sum || !mask.color || !footprintsOf(w, x0 - left, scale, sw, &columns) ||
        !footprintsOf(h, y0 - top, scale, sh, &rows)) {
        mask.color.reset();
        return mask;
    }
    // Across first: each source row into w output columns, row after row.
    for (int y = 0; y < sh; ++y) {
        const uint8_t* row = sourceRow(bitmap, static_cast<unsigned>(y));
        float* out = &across[static_cast<size_t>(y) * w * 4];
        for (int ox = 0; ox < w; ++ox, out += 4) {
            const uint8_t* p = row + static_cast<size_t>(columns.first[ox]) * 4;
            const float* weight = &columns.weight[static_cast<size_t>(ox) * kMaxFootprint];
            float b = 0, g = 0, r = 0, a = 0;
            for (int k = 0; k < columns.count[ox]; ++k, p += 4) {
                b += weight[k] * p[0];
                g += weight[k] * p[1];
                r += weight[k] * p[2];
                a += weight[k] * p[3];
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
        }
    }
    // Then down, a whole output row at a time, into bytes: B, G, R, A becomes R, G, B, A,
    // no channel above alpha.
    for (int oy = 0; oy < h; ++oy) {
        std::fill(sum.get(), sum.get() + static_cast<size_t>(w) * 4, 0.0f);
        const float* weight = &rows.weight[static_cast<size_t>(oy) * kMaxFootprint];
        for (int k = 0; k < rows.count[oy]; ++k) {
            const float* in = &across[static_cast<size_t>(rows.first[oy] + k) * w * 4];
            for (int i = 0; i < w * 4; ++i) sum[i] += weight[k] * in[i];
        }
        uint8_t* out = &mask.color[static_cast<size_t>(oy) * w * 4];
        for (int ox = 0; ox < w; ++ox, out += 4) {
            auto byte = [&](int c) {
                return static_cast<uint8_t>(
                    std::min(255.0f, std::max(0.0f, sum[ox * 4 + c] + 0.5f)));
            };
            const uint8_t alpha = byte(3);
            out[0] = std::min(byte(2), alpha);
            out[1] = std::min(byte(1), alpha);
            out[2] = std::min(byte(0), alpha);
            out[3] = alpha;
        }
    }
    mask.left = left;
    mask.top = -top;
    mask.width = w;
    mask.height = h;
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
    SkGlyphMask mask = face.color ? rasteriseColor(face, glyph, size26)
                                  : rasterise(face.ft, glyph, size26, antiAlias);
    if (mask.color) SkAddColorRows(&mask);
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
    if (fHolds > 0 && --fHolds == 0 && fBytes > fBudget) evictDownTo(fBudget, fNewest);
}

void SkGlyphCache::setBudget(size_t bytes) {
    fBudget = bytes;
    if (fBytes > fBudget) evictDownTo(fBudget, nullptr);
}
