#include "SkTextLine.h"

#include <algorithm>
#include <cmath>

#include "SkColorPriv.h"
#include "SkFontHost.h"
#include "SkGlyphCache.h"
#include "SkMaskBlitter.h"
#include "SkTextSize.h"

namespace {

// How one line is drawn: everything its glyphs share.
struct LineRun {
    const SkBitmap& dst;
    const SkPaint& paint;
    double size;      // effective text size
    uint32_t size26;  // raster size in 1/64 pixel
    double scale;     // text size over raster size; 1 up to kSkMaxRasterSize
    int64_t baseline;
    SkMaskLine* glyphs;  // where the line's glyphs are composed, then blended at once
};

// Whether the glyph's box, from the face's box around all its glyphs, can touch the
// bitmap. Checked before rasterising, so glyphs far outside cost nothing. The margin
// covers hinting, which may move outlines by a pixel or so.
bool mayTouch(const SkFace& face, double pen, const LineRun& run) {
    double margin = 2 + run.size / 16;
    double left = pen + face.xMin * run.size - margin;
    double right = pen + face.xMax * run.size + margin;
    double top = static_cast<double>(run.baseline) - face.yMax * run.size - margin;
    double bottom = static_cast<double>(run.baseline) - face.yMin * run.size + margin;
    return right >= 0 && left <= run.dst.width() && bottom >= 0 && top <= run.dst.height();
}

void drawGlyph(const SkCharGlyph& glyph, double pen, const LineRun& run) {
    const SkFace& face = SkFontHost::Get().face(glyph.face);
    if (!mayTouch(face, pen, run)) return;
    const SkGlyphMask& mask = SkGlyphCache::Get().find(face, glyph.face, glyph.glyph, run.size26,
                                                       run.paint.isAntiAlias());
    int64_t originX = SkRoundToPixel(pen);
    if (run.scale == 1) {
        run.glyphs->add(mask, originX + mask.left, run.baseline - mask.top);
        return;
    }
    double left = static_cast<double>(originX) + mask.left * run.scale;
    double top = static_cast<double>(run.baseline) - mask.top * run.scale;
    SkBlitMaskScaled(run.dst, mask, left, top, run.scale, run.paint.getColor());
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

double advance(SkUnichar c, double size) {
    if (size <= 0) return 0;
    return SkFontHost::Get().lookup(c).advance * size;
}

double measure(const char text[], size_t length, double size) {
    if (!text || size <= 0) return 0;
    double width = 0;
    const char* end = text + length;
    for (const char* p = text; p < end;) width += advance(SkUTF8_Next(&p, end), size);
    return width;
}

void draw(const SkBitmap& dst, const char text[], size_t length, double x, double y,
          const SkPaint& paint) {
    double size = SkEffectiveTextSize(paint.getTextSize());
    if (!text || size <= 0 || !dst.readyToDraw() || (paint.getColor() >> 24) == 0) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !SkFontHost::Get().available()) return;
    // Below kSkMaxRasterSize glyphs are rasterised at the size itself (to 1/64 pixel).
    uint32_t size26 = static_cast<uint32_t>(std::lround(std::min(size, kSkMaxRasterSize) * 64));
    if (size26 == 0) return;
    double scale = size > kSkMaxRasterSize ? size / kSkMaxRasterSize : 1;
    SkMaskLine glyphs(dst, paint.getColor());
    LineRun run{dst, paint, size, size26, scale, SkRoundToPixel(y), &glyphs};

    SkFontHost& host = SkFontHost::Get();
    double pen = x;
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        const SkCharGlyph& glyph = host.lookup(SkUTF8_Next(&p, end));
        if (glyph.ink) drawGlyph(glyph, pen, run);
        pen += glyph.advance * size;
    }
}

}  // namespace SkTextLine
