#include "SkTextLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "SkColorBlit.h"
#include "SkColorPriv.h"
#include "SkFontHost.h"
#include "SkGlyphCache.h"
#include "SkMaskBlitter.h"
#include "SkTextLayout.h"
#include "SkTextSize.h"

namespace {

// How one line is drawn: everything its glyphs share.
struct LineRun {
    const SkBitmap& dst;
    const SkPaint& paint;
    double size;         // effective text size
    uint32_t size26;     // raster size in 1/64 pixel
    double scale;        // text size over raster size; 1 up to kSkMaxRasterSize
    SkMaskLine* glyphs;  // where the line's glyphs are composed, then blended at once
};

// A colour glyph found for the line, drawn over the line's coverage once that is
// blended: glyphs of a line seldom overlap, and the composed rows stay whole.
struct ColorGlyph {
    const SkGlyphMask* glyph;
    int64_t left, top;             // at the size drawn
    double scaledLeft, scaledTop;  // past kSkMaxRasterSize, where it is scaled up
};

std::vector<ColorGlyph>& colorGlyphs() {
    static std::vector<ColorGlyph>* glyphs = [] {
        auto* v = new std::vector<ColorGlyph>;
        v->reserve(2 * SkTextLayout::kMaxUnits);
        return v;
    }();
    return *glyphs;
}

// A glyph placed on the line: its origin on the baseline, in pixels of the bitmap.
struct PlacedGlyph {
    uint16_t face;
    uint32_t glyph;
    double x;
    double y;
};

// Kept from line to line, so that a warm line allocates nothing.
std::vector<PlacedGlyph>& placedGlyphs() {
    static std::vector<PlacedGlyph>* glyphs = [] {
        auto* v = new std::vector<PlacedGlyph>;
        v->reserve(2 * SkTextLayout::kMaxUnits);
        return v;
    }();
    return *glyphs;
}

// Whether the glyph's box, from the face's box around all its glyphs, can touch the
// bitmap. Checked before rasterising, so glyphs far outside cost nothing. The margin
// covers hinting, which may move outlines by a pixel or so.
bool mayTouch(const SkFace& face, const PlacedGlyph& g, const LineRun& run) {
    double margin = 2 + run.size / 16;
    double left = g.x + face.xMin * run.size - margin;
    double right = g.x + face.xMax * run.size + margin;
    double top = g.y - face.yMax * run.size - margin;
    double bottom = g.y - face.yMin * run.size + margin;
    return right >= 0 && left <= run.dst.width() && bottom >= 0 && top <= run.dst.height();
}

void drawGlyph(const PlacedGlyph& g, const LineRun& run) {
    const SkFace& face = SkFontHost::Get().face(g.face);
    if (!mayTouch(face, g, run)) return;
    const SkGlyphMask& mask =
        SkGlyphCache::Get().find(face, g.face, g.glyph, run.size26, run.paint.isAntiAlias());
    int64_t originX = SkRoundToPixel(g.x);
    int64_t originY = SkRoundToPixel(g.y);
    if (mask.color) {
        std::vector<ColorGlyph>& color = colorGlyphs();
        if (color.size() == color.capacity()) return;  // a line holds fewer glyphs
        if (color.empty()) SkGlyphCache::Get().hold();
        color.push_back({&mask, originX + mask.left, originY - mask.top,
                         static_cast<double>(originX) + mask.left * run.scale,
                         static_cast<double>(originY) - mask.top * run.scale});
        return;
    }
    if (run.scale == 1) {
        run.glyphs->add(mask, originX + mask.left, originY - mask.top);
        return;
    }
    double left = static_cast<double>(originX) + mask.left * run.scale;
    double top = static_cast<double>(originY) - mask.top * run.scale;
    SkBlitMaskScaled(run.dst, mask, left, top, run.scale, run.paint.getColor());
}

// Lays the text out stretch by stretch (one, unless it passes SkTextLayout::kMaxUnits)
// and hands each laid-out stretch to `use`. A line that is its whole paragraph is
// often what the line breaker has just laid out: its layout is used as it stands.
template <typename Use>
void forEachStretch(const char text[], size_t length, int level, Use&& use) {
    if (level == SkTextLine::kOwnLevel) level = SkTextLayout::ParagraphLevel(text, length);
    if (SkTextLayout* breaking = SkTextLayout::FindBreaking(text, length, level, true, true)) {
        use(*breaking);
        return;
    }
    SkTextLayout& layout = SkTextLayout::ForDrawing();
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        size_t taken = layout.layOut(p, static_cast<size_t>(end - p), level, p == text, true);
        if (taken == 0) break;
        use(layout);
        p += taken;
    }
}

// The layout places a line's glyphs; the blitter then draws them, in that order.
void placeRun(const SkTextLayout& layout, const SkTextRun& textRun, double size, double baseline,
              double* pen, std::vector<PlacedGlyph>* placed) {
    for (uint32_t i = textRun.glyphStart; i < textRun.glyphEnd; ++i) {
        const SkShapedGlyph& g = layout.glyph(i);
        if (g.ink)
            placed->push_back(
                {g.face, g.glyph, *pen + g.xOffset * size, baseline - g.yOffset * size});
        *pen += g.advance * size;
    }
}

// Calls `draw(run, baseline)` with what every glyph of the line shares, unless nothing
// of it could show.
template <typename Draw>
void drawPlaced(const SkBitmap& dst, double x, double y, const SkPaint& paint, Draw&& draw) {
    double size = SkEffectiveTextSize(paint.getTextSize());
    if (size <= 0 || !dst.readyToDraw() || (paint.getColor() >> 24) == 0) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !SkFontHost::Get().available()) return;
    // Below kSkMaxRasterSize glyphs are rasterised at the size itself (to 1/64 pixel).
    uint32_t size26 = static_cast<uint32_t>(std::lround(std::min(size, kSkMaxRasterSize) * 64));
    if (size26 == 0) return;
    double scale = size > kSkMaxRasterSize ? size / kSkMaxRasterSize : 1;
    SkMaskLine glyphs(dst, paint.getColor());
    LineRun run{dst, paint, size, size26, scale, &glyphs};
    std::vector<ColorGlyph>& color = colorGlyphs();
    color.clear();
    draw(run, static_cast<double>(SkRoundToPixel(y)));
    glyphs.flush();
    if (color.empty()) return;
    for (const ColorGlyph& g : color) {
        if (scale == 1)
            SkBlitColor(dst, *g.glyph, g.left, g.top);
        else
            SkBlitColorScaled(dst, *g.glyph, g.scaledLeft, g.scaledTop, scale);
    }
    color.clear();
    SkGlyphCache::Get().release();
}

}  // namespace

namespace SkTextLine {

SkLineMetrics metrics(double size) {
    SkLineMetrics m;
    const SkFace* face = size > 0 ? SkFontHost::Get().defaultFace() : nullptr;
    if (!face) return m;
    m.top = face->yMax * size;
    m.ascent = face->ascent * size;
    m.descent = face->descent * size;
    m.bottom = -face->yMin * size;
    m.leading =
        std::max(0.0, static_cast<double>(face->height - face->ascent - face->descent)) * size;
    m.height = m.ascent + m.descent + m.leading;
    return m;
}

double measure(const char text[], size_t length, double size) {
    if (!text || size <= 0 || !SkFontHost::Get().available()) return 0;
    double width = 0;
    forEachStretch(text, length, kOwnLevel,
                   [&](const SkTextLayout& layout) { width += layout.width() * size; });
    return width;
}

void draw(const SkBitmap& dst, const char text[], size_t length, double x, double y,
          const SkPaint& paint, int level) {
    if (!text) return;
    drawPlaced(dst, x, y, paint, [&](const LineRun& run, double baseline) {
        double pen = x;
        forEachStretch(text, length, level, [&](const SkTextLayout& layout) {
            std::vector<PlacedGlyph>& placed = placedGlyphs();
            placed.clear();
            for (size_t r = 0; r < layout.runCount(); ++r)
                placeRun(layout, layout.visualRun(r), run.size, baseline, &pen, &placed);
            for (const PlacedGlyph& g : placed) drawGlyph(g, run);
        });
    });
}

void drawLine(const SkBitmap& dst, SkTextLayout& layout, uint32_t start, uint32_t end, int level,
              double x, double y, const SkPaint& paint) {
    drawPlaced(dst, x, y, paint, [&](const LineRun& run, double baseline) {
        double pen = x;
        std::vector<PlacedGlyph>& placed = placedGlyphs();
        placed.clear();
        size_t pieces = layout.orderLine(start, end, level);
        for (size_t i = 0; i < pieces; ++i)
            placeRun(layout, layout.lineRun(i), run.size, baseline, &pen, &placed);
        for (const PlacedGlyph& g : placed) drawGlyph(g, run);
    });
}

}  // namespace SkTextLine
