// The glyph cache past its budget: the least recently used glyphs go first, a
// glyph the draw under way holds never goes, and the host sets the budget.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OverlayPixels.h"
#include "Pixels.h"
#include "PlatformTest.h"
#include "host/Text.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "skia/SkFontHost.h"
#include "skia/SkGlyphCache.h"
#include "skia/SkPaint.h"

namespace tvout {
namespace test {
namespace {

const uint32_t kSize26 = 40 * 64;

class GlyphCacheTest : public PlatformTest {
protected:
    GlyphCacheTest() : lock(SkFontHost::Mutex()), cache(SkGlyphCache::Get()) {
        cache.clear();
        face = SkFontHost::Get().defaultFace();
        // Glyphs of letters and digits of the default face: all have ink, and each
        // differs in size from the next.
        if (face)
            for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                glyphs.push_back(FT_Get_Char_Index(face->ft, static_cast<FT_ULong>(c)));
    }
    ~GlyphCacheTest() override {
        cache.setBudget(SkGlyphCache::kDefaultBudgetBytes);
        cache.clear();
    }

    const SkGlyphMask& find(uint32_t glyph) { return cache.find(*face, 0, glyph, kSize26, true); }
    bool has(uint32_t glyph) const { return cache.has(0, glyph, kSize26, true); }
    // The bytes the cache counts for the glyphs, found alone.
    size_t bytesOf(size_t count) {
        cache.clear();
        for (size_t i = 0; i < count; ++i) find(glyphs[i]);
        const size_t bytes = cache.bytes();
        cache.clear();
        return bytes;
    }

    SkAutoFontLock lock;
    SkGlyphCache& cache;
    const SkFace* face = nullptr;
    std::vector<uint32_t> glyphs;
};

TEST_F(GlyphCacheTest, PastTheBudgetTheLeastRecentlyUsedGoFirst) {
    ASSERT_TRUE(face);
    const size_t eight = bytesOf(8);
    cache.setBudget(eight);
    for (size_t i = 0; i < 8; ++i) find(glyphs[i]);
    // A found again is the newest: B is now the least recent.
    find(glyphs[0]);
    const SkGlyphMask& bMask = find(glyphs[1]);
    const std::vector<uint8_t> b(bMask.coverage.get(),
                                 bMask.coverage.get() + bMask.width * bMask.height);
    const int bWidth = bMask.width;
    // Used in this order now, least recent first.
    const std::vector<uint32_t> order = {glyphs[2], glyphs[3], glyphs[4], glyphs[5],
                                         glyphs[6], glyphs[7], glyphs[0], glyphs[1]};

    find(glyphs[8]);  // passes the budget

    EXPECT_LE(cache.bytes(), eight);
    EXPECT_TRUE(has(glyphs[8]));
    // What went is where the order starts, and nothing after what stayed.
    EXPECT_FALSE(has(order[0]));
    size_t kept = 0;
    while (kept < order.size() && !has(order[kept])) ++kept;
    for (size_t i = kept; i < order.size(); ++i) EXPECT_TRUE(has(order[i])) << "glyph " << i;
    EXPECT_TRUE(has(glyphs[0])) << "found again, so not the least recent";

    // A glyph that went is rasterised again, the same, not read from where it was.
    cache.setBudget(0);
    find(glyphs[9]);
    EXPECT_FALSE(has(glyphs[1]));
    const SkGlyphMask& again = find(glyphs[1]);
    ASSERT_EQ(bWidth, again.width);
    EXPECT_EQ(0, std::memcmp(b.data(), again.coverage.get(), b.size()));
}

// Past the budget a new glyph lets go only as much as it needs room for: the cache
// stays full, and no one find lets a long run of glyphs go.
TEST_F(GlyphCacheTest, PastTheBudgetANewGlyphLetsGoOnlyWhatItNeedsRoomFor) {
    ASSERT_TRUE(face);
    size_t largest = 0;
    for (uint32_t glyph : glyphs) {
        cache.clear();
        find(glyph);
        largest = std::max(largest, cache.bytes());
    }
    const size_t budget = bytesOf(16);
    cache.setBudget(budget);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const uint64_t evicted = cache.evicted();
        find(glyphs[i]);
        EXPECT_LE(cache.bytes(), budget) << "glyph " << i;
        if (i < 16) continue;
        EXPECT_GT(cache.bytes() + largest, budget) << "glyph " << i << ": let go more than needed";
        EXPECT_LE(cache.evicted() - evicted, 2u) << "glyph " << i;
    }
}

TEST_F(GlyphCacheTest, AHeldDrawKeepsEveryMaskItFoundTillItsLastRelease) {
    ASSERT_TRUE(face);
    cache.setBudget(0);
    // Unheld, a budget of 0 keeps only the mask found last.
    find(glyphs[0]);
    find(glyphs[1]);
    ASSERT_FALSE(has(glyphs[0]));

    // The mask found before the hold is the draw's first: held as well.
    const SkGlyphMask* first = &find(glyphs[2]);
    cache.hold();
    std::vector<const SkGlyphMask*> masks = {first};
    for (size_t i = 3; i < 12; ++i) masks.push_back(&find(glyphs[i]));
    cache.hold();  // a nested hold changes nothing
    find(glyphs[12]);
    cache.release();
    find(glyphs[13]);
    for (size_t i = 2; i < 14; ++i) EXPECT_TRUE(has(glyphs[i])) << "glyph " << i;
    for (size_t i = 0; i < masks.size(); ++i) EXPECT_EQ(masks[i], &find(glyphs[i + 2]));

    // The last release lets them go, all but the mask found last: its finder may
    // not have used it yet.
    find(glyphs[13]);
    cache.release();
    EXPECT_EQ(1u, cache.glyphs());
    EXPECT_TRUE(has(glyphs[13]));
    EXPECT_FALSE(has(glyphs[2]));
}

// A kept mask stands for the glyph whatever is drawn next, so what a glyph looks like
// must not depend on what was drawn from its face before it, at that size or another,
// nor on the size the face was left at. Masks found in runs at one size, at sizes
// changing every glyph, and with the face set to another size behind the cache's
// back are each the mask found first in a cleared cache.
TEST_F(GlyphCacheTest, AMaskIsTheSameWhateverTheFaceDrewBefore) {
    ASSERT_TRUE(face);
    struct Key {
        int face;
        uint32_t glyph;
        uint32_t size26;
        bool antiAlias;
    };
    std::vector<std::pair<int, uint32_t>> faceGlyphs;
    for (size_t i = 0; i < 6; ++i) faceGlyphs.push_back({0, glyphs[i]});
    // Kanji and Arabic letters, where a fallback face has them (the face hinted by
    // FreeType itself, and one of another script).
    for (SkUnichar c : {0x6620, 0x753B, 0x5B57, 0x0645, 0x0631, 0x062D}) {
        const SkCharGlyph& g = SkFontHost::Get().lookup(c);
        if (g.ink && g.glyph != 0) faceGlyphs.push_back({g.face, g.glyph});
    }
    std::vector<Key> keys;
    for (uint32_t size26 : {40u * 64, 80u * 64, 61u * 64 + 32})
        for (bool antiAlias : {true, false})
            for (const auto& fg : faceGlyphs)
                keys.push_back({fg.first, fg.second, size26, antiAlias});
    auto found = [&](const Key& k) {
        const SkFace& f = SkFontHost::Get().face(k.face);
        const SkGlyphMask& m = cache.find(f, k.face, k.glyph, k.size26, k.antiAlias);
        const size_t pixels = m.coverage ? static_cast<size_t>(m.width) * m.height : 0;
        std::vector<uint8_t> bytes(4 + pixels);
        bytes[0] = static_cast<uint8_t>(m.left);
        bytes[1] = static_cast<uint8_t>(m.top);
        bytes[2] = static_cast<uint8_t>(m.width);
        bytes[3] = static_cast<uint8_t>(m.height);
        if (pixels) std::memcpy(&bytes[4], m.coverage.get(), pixels);
        return bytes;
    };
    std::vector<std::vector<uint8_t>> alone;
    for (const Key& k : keys) {
        cache.clear();
        alone.push_back(found(k));
        ASSERT_GT(alone.back().size(), 4u) << "no coverage for glyph " << k.glyph;
    }

    // In runs at one size, as a line draws them.
    cache.clear();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(alone[i], found(keys[i])) << "in runs: key " << i;
    // Every glyph at another size than the one before it, last first.
    cache.clear();
    const size_t perSize = keys.size() / 3;
    for (size_t n = 0; n < keys.size(); ++n) {
        const size_t i = keys.size() - 1 - ((n % 3) * perSize + n / 3);
        EXPECT_EQ(alone[i], found(keys[i])) << "alternating: key " << i;
    }
    // Something else sets the face to another size between two glyphs of one size.
    cache.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(alone[i], found(keys[i])) << "face set behind the cache: key " << i;
        const SkFace& f = SkFontHost::Get().face(keys[i].face);
        ASSERT_EQ(0, FT_Set_Char_Size(f.ft, 0, 23 * 64, 72, 72));
    }
}

struct BudgetCase {
    const char* name;
    std::string text;
    int width;
    float size;
};

// A short line in three scripts, and a line of more glyphs than the blitter
// blends at once, which it draws in parts, taking and releasing the cache for each.
const BudgetCase kBudgetCases[] = {
    {"scripts", "Budget \xE6\x98\xA0\xE7\x94\xBB \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 400,
     40},
    {"long_line", std::string(700, 'x'), 4000, 8},
};

class GlyphCacheBudgetTest : public PlatformTest,
                             public ::testing::WithParamInterface<BudgetCase> {};

// A budget too small for one line draws the same line: the draw holds its glyphs.
TEST_P(GlyphCacheBudgetTest, TextDrawsTheSameWhateverTheBudget) {
    const BudgetCase& c = GetParam();
    host::Image picture(c.width, 40);
    SkBitmap bitmap;
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, c.width, 40, c.width * 4);
    bitmap.setPixels(picture.rgba.data());
    SkCanvas canvas;
    canvas.setBitmapDevice(bitmap);
    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setTextSize(c.size);
    paint.setColor(0xFFFFFFFF);
    auto drawn = [&] {
        bitmap.eraseARGB(0, 0, 0, 0);
        canvas.drawText(c.text.data(), c.text.size(), 4, 30, paint);
        return picture;
    };
    const host::Image expected = drawn();
    ASSERT_GT(host::glyphCacheBytes(), 0u);
    ASSERT_GT(inkPixels(expected), 0);
    EXPECT_EQ(host::kDefaultGlyphCacheBudget, host::glyphCacheBudget());

    const size_t kBudgets[] = {0, host::glyphCacheBytes() / 2, 1};
    for (size_t budget : kBudgets) {
        host::setGlyphCacheBudget(budget);
        EXPECT_EQ(budget, host::glyphCacheBudget());
        EXPECT_LE(host::glyphCacheBytes(), budget) << "lowered at once";
        EXPECT_TRUE(SameImage(drawn(), expected)) << "budget " << budget;
    }
    host::resetHost();
    EXPECT_EQ(host::kDefaultGlyphCacheBudget, host::glyphCacheBudget());
}

INSTANTIATE_TEST_SUITE_P(Lines, GlyphCacheBudgetTest, ::testing::ValuesIn(kBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
}  // namespace tvout
