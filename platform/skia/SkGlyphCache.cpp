#include "SkGlyphCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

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
    return mask;
}

// One output pixel of the scaled colour bitmap covers 1 / scale source pixels each
// way. For an output column (or row): the first source pixel it overlaps, and the
// weight of each it overlaps, the length overlapped times `scale`, so that a whole
// footprint's weights add up to one.
struct Footprint {
    int first = 0;
    int count = 0;
    float weight[kMaxFootprint];
};

// The source spans [0, n) at `origin` output pixels, so output pixel o covers source
// [(o - origin) / scale, (o + 1 - origin) / scale).
void footprintOf(int o, double origin, double scale, int n, Footprint* f) {
    const double a = (o - origin) / scale, b = (o + 1 - origin) / scale;
    int first = static_cast<int>(std::floor(a));
    f->first = first < 0 ? 0 : first;
    f->count = 0;
    for (int s = f->first; s < n && s < b && f->count < kMaxFootprint; ++s) {
        const double overlap = std::min<double>(s + 1, b) - std::max<double>(s, a);
        if (overlap > 0)
            f->weight[f->count] = static_cast<float>(overlap * scale);
        else
            f->weight[f->count] = 0;
        ++f->count;
    }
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
    std::unique_ptr<float[]> across(new (std::nothrow) float[static_cast<size_t>(w) * sh * 4]);
    mask.color.reset(new (std::nothrow) uint8_t[bytes]);
    if (!across || !mask.color) {
        mask.color.reset();
        return mask;
    }
    // Across first: each source row into w output columns.
    Footprint f;
    for (int ox = 0; ox < w; ++ox) {
        footprintOf(ox, x0 - left, scale, sw, &f);
        for (int y = 0; y < sh; ++y) {
            const uint8_t* row = sourceRow(bitmap, static_cast<unsigned>(y));
            float sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < f.count; ++k) {
                const uint8_t* p = row + static_cast<size_t>(f.first + k) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += f.weight[k] * p[c];
            }
            float* out = &across[(static_cast<size_t>(y) * w + ox) * 4];
            for (int c = 0; c < 4; ++c) out[c] = sum[c];
        }
    }
    // Then down, into bytes: B, G, R, A becomes R, G, B, A, no channel above alpha.
    for (int oy = 0; oy < h; ++oy) {
        footprintOf(oy, y0 - top, scale, sh, &f);
        for (int ox = 0; ox < w; ++ox) {
            float sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < f.count; ++k) {
                const float* p = &across[(static_cast<size_t>(f.first + k) * w + ox) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += f.weight[k] * p[c];
            }
            uint8_t v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, sum[c] + 0.5f)));
            uint8_t* out = &mask.color[(static_cast<size_t>(oy) * w + ox) * 4];
            out[3] = v[3];
            out[0] = std::min(v[2], v[3]);
            out[1] = std::min(v[1], v[3]);
            out[2] = std::min(v[0], v[3]);
        }
    }
    mask.left = left;
    mask.top = -top;
    mask.width = w;
    mask.height = h;
    return mask;
}

}  // namespace

SkGlyphCache& SkGlyphCache::Get() {
    static SkGlyphCache* cache = new SkGlyphCache;
    return *cache;
}

const SkGlyphMask& SkGlyphCache::find(const SkFace& face, int faceIndex, uint32_t glyph,
                                      uint32_t size26, bool antiAlias) {
    uint64_t key = keyOf(faceIndex, glyph, size26, antiAlias);
    Recent& recent = fRecent[(key ^ (key >> 32) ^ (key >> 17)) % kRecent];
    if (recent.key == key) return *recent.mask;
    auto it = fMasks.find(key);
    if (it != fMasks.end()) {
        recent = {key, &it->second};
        return it->second;
    }
    SkGlyphMask mask = face.color ? rasteriseColor(face, glyph, size26)
                                  : rasterise(face.ft, glyph, size26, antiAlias);
    size_t bytes = mask.bytes();
    if (fBytes + bytes > kBudgetBytes && fHolds == 0) clear();
    fBytes += bytes;
    const SkGlyphMask& kept = fMasks.emplace(key, std::move(mask)).first->second;
    recent = {key, &kept};
    return kept;
}

void SkGlyphCache::clear() {
    for (Recent& r : fRecent) r = Recent();
    fMasks.clear();
    fBytes = 0;
}

void SkGlyphCache::release() {
    if (fHolds > 0 && --fHolds == 0 && fBytes > kBudgetBytes) clear();
}
