// The planner of a line's blend: which rows and spans the line's glyphs cover, and
// what is composed, copied or written on the ground. The loops under it are the
// kernels of the set the processor runs (opts/Kernels.h).

#include <algorithm>
#include <cstring>
#include <memory>

#include "SkBitmapPixels.h"
#include "SkMaskBlitter.h"
#include "SkMaskClip.h"
#include "opts/Kernels.h"

using tvout::opts::Piece;

// A line's glyphs, as placed, and one row of coverage that each pixel row of the
// line is composed into in turn, from every glyph that reaches it, and blended or
// written from. The row stays in the first-level cache for the whole line. Enough
// for a line of 4096 pixels; a line of more glyphs, or of masks holding more bytes,
// than it keeps is blended in pieces.
struct SkMaskLine::Band {
    static const int kColumns = 4096;
    static const int kGlyphs = 512;
    static const size_t kMostBytes = 4u << 20;

    struct Glyph {
        const uint8_t* coverage;  // the glyph's first covered pixel in the line, row y0
        int64_t stride;
        const uint8_t* end;  // one past the mask's last byte
        int64_t y0, y1;      // the rows it covers, in the bitmap
        int first, last;     // the columns it covers, in the row
    };

    bool busy = false;
    int count = 0;
    size_t bytes = 0;
    Glyph glyphs[kGlyphs];
    // The rows are taken in bands reached by the same glyphs: each glyph of a band
    // as a piece of its rows, what composing it asks worked out once for the band;
    // the copied pieces, then the composed ones, each in the order added.
    Piece pieces[kGlyphs];
    // The rows where a glyph starts or ends, in order, once each: marked in a set of
    // the line's rows, or sorted where the line is taller than the set.
    int64_t bounds[2 * kGlyphs + 2];
    static const int64_t kEdgeRows = 4096;
    uint64_t edgeMarks[kEdgeRows / 64 + 1];
    uint8_t rowSpace[tvout::opts::kRowMargin + kColumns + tvout::opts::kRowMargin] = {};
    uint8_t* row = rowSpace + tvout::opts::kRowMargin;
};

namespace {

SkMaskLine::Band* takeBand() {
    static thread_local std::unique_ptr<SkMaskLine::Band> band;
    if (!band) band.reset(new SkMaskLine::Band);
    if (band->busy) return nullptr;
    band->busy = true;
    return band.get();
}

// The band's rows in order, once each, from fTop to fBottom; returns how many.
int bandEdges(SkMaskLine::Band& band, int64_t top, int64_t bottom) {
    int64_t* bounds = band.bounds;
    int edges = 0;
    const int64_t span = bottom - top;
    if (span < SkMaskLine::Band::kEdgeRows) {
        uint64_t* marks = band.edgeMarks;
        const int words = static_cast<int>(span / 64 + 1);
        std::memset(marks, 0, sizeof(uint64_t) * size_t(words));
        auto mark = [&](int64_t y) { marks[(y - top) / 64] |= uint64_t(1) << ((y - top) % 64); };
        mark(top);
        mark(bottom);
        for (int i = 0; i < band.count; ++i) {
            mark(band.glyphs[i].y0);
            mark(band.glyphs[i].y1);
        }
        for (int w = 0; w < words; ++w)
            for (uint64_t m = marks[w]; m; m &= m - 1)
                bounds[edges++] = top + 64 * w + __builtin_ctzll(m);
        return edges;
    }
    bounds[edges++] = top;
    bounds[edges++] = bottom;
    for (int i = 0; i < band.count; ++i) {
        bounds[edges++] = band.glyphs[i].y0;
        bounds[edges++] = band.glyphs[i].y1;
    }
    std::sort(bounds, bounds + edges);
    return static_cast<int>(std::unique(bounds, bounds + edges) - bounds);
}

// The pieces of the band of rows [top, bottom): the glyphs that reach all of them.
// A glyph right of all those before it and at most kMostCopied wide is copied by
// one to three steps of 32 bytes, the bytes past it stored as nothing (the row holds
// nothing there yet); the others are composed. The copied pieces come first: none shares a
// column with a glyph before it, and a glyph after it that shares one is composed,
// over it; so copying them all before composing the others gives the same row. Sets
// how many of each, and [*first, *last), the columns they cover. Returns the columns
// of the composed pieces, all told: the copied ones store, on the band's next row,
// over every byte they left, so only the composed ones' need clearing in between.
int bandPieces(SkMaskLine::Band& band, int64_t top, int64_t bottom, int* copies, int* composed,
               int* first, int* last) {
    int rowFirst = SkMaskLine::Band::kColumns, rowLast = 0, copied = 0, others = 0;
    int composedColumns = 0;
    Piece* pieces = band.pieces;
    Piece* other = pieces + SkMaskLine::Band::kGlyphs;  // filled downward
    for (int i = 0; i < band.count; ++i) {
        const SkMaskLine::Band::Glyph& g = band.glyphs[i];
        if (g.y0 > top || g.y1 < bottom) continue;
        const int width = g.last - g.first;
        const int steps =
            g.first >= rowLast && width <= tvout::opts::kMostCopied ? (width + 31) / 32 : 0;
        Piece& p = steps ? pieces[copied++] : *--other;
        others += steps ? 0 : 1;
        composedColumns += steps ? 0 : width;
        p.from = g.coverage + (top - g.y0) * g.stride;
        p.end = g.end;
        p.stride = g.stride;
        p.first = g.first;
        p.last = g.last;
        p.beforeFirst = rowFirst;
        p.beforeLast = rowLast;
        p.steps = steps;
        rowFirst = std::min(rowFirst, g.first);
        rowLast = std::max(rowLast, g.last);
    }
    // The composed ones, in the order added, after the copied.
    std::reverse(other, pieces + SkMaskLine::Band::kGlyphs);
    if (others) std::memmove(pieces + copied, other, sizeof(*other) * size_t(others));
    *copies = copied;
    *composed = others;
    *first = rowFirst;
    *last = rowLast;
    return composedColumns;
}

}  // namespace

SkMaskLine::SkMaskLine(const SkBitmap& dst, SkColor color)
    : fDst(dst), fColor(color), fBand(takeBand()) {}

SkMaskLine::~SkMaskLine() {
    flush();
    if (fBand) fBand->busy = false;
}

bool SkMaskLine::fits(int64_t x0, int64_t, int64_t x1, int64_t) const {
    return x0 >= fLeft && x1 <= fLeft + Band::kColumns;
}

void SkMaskLine::add(const SkGlyphMask& mask, int64_t left, int64_t top) {
    if (!mask.coverage || !fDst.readyToDraw() || (fColor >> 24) == 0) return;
    int64_t x0, y0, x1, y1;
    if (!SkClipMask(fDst, mask, left, top, &x0, &y0, &x1, &y1)) return;
    const size_t bytes = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
    if (!fBand || x1 - x0 > Band::kColumns || bytes > Band::kMostBytes) {
        flush();
        SkBlitMask(fDst, mask, left, top, fColor);
        return;
    }
    if (!fEmpty && (!fits(x0, y0, x1, y1) || fBand->count == Band::kGlyphs ||
                    fBand->bytes + bytes > Band::kMostBytes))
        flush();
    if (fEmpty) {
        // Centred on the first glyph, so that the line's others, left or right of it,
        // fit too; within the bitmap where the bitmap is wider.
        fLeft = std::max<int64_t>(0, std::min<int64_t>(x0 - (Band::kColumns - (x1 - x0)) / 2,
                                                       fDst.width() - Band::kColumns));
        fTop = y0;
        fBottom = y1;
        fEmpty = false;
        // The masks are read when the line is blended: the cache keeps them till then.
        SkGlyphCache::Get().hold();
    }
    fTop = std::min(fTop, y0);
    fBottom = std::max(fBottom, y1);
    Band::Glyph& g = fBand->glyphs[fBand->count++];
    g.coverage = mask.coverage.get() + (y0 - top) * mask.width + (x0 - left);
    g.stride = mask.width;
    g.end = mask.coverage.get() + bytes;
    g.y0 = y0;
    g.y1 = y1;
    g.first = static_cast<int>(x0 - fLeft);
    g.last = static_cast<int>(x1 - fLeft);
    fBand->bytes += bytes;
}

// Each row of a band is composed, then written whole where it is a pending row of
// a deferred erase (ground and ink at once, in the kernels' aligned steps), or else blended over
// what the row holds.
void SkMaskLine::flush() {
    if (fEmpty) return;
    fEmpty = true;
    const tvout::opts::Kernels& k = tvout::opts::kernels();
    // A blended span runs on over coverage of nothing to a whole number of 32
    // pixels, where the row and the bitmap go that far: the tails of a row cost more
    // than the pixels they blend.
    const int columns = static_cast<int>(std::min<int64_t>(Band::kColumns, fDst.width() - fLeft));
    tvout::pixels::DeferredErase* erase = SkBitmapPixels::deferredErase(fDst);
    const tvout::opts::WriteRow write =
        erase && tvout::opts::plainOver(fColor, erase->ground()) ? k.writePlainRow : k.writeRow;
    uint8_t* row = fBand->row;
    const int edges = bandEdges(*fBand, fTop, fBottom);
    for (int band = 0; band + 1 < edges; ++band) {
        const int64_t top = fBand->bounds[band], bottom = fBand->bounds[band + 1];
        int first = 0, last = 0, copies = 0, composed = 0;
        const int composedColumns =
            bandPieces(*fBand, top, bottom, &copies, &composed, &first, &last);
        if (copies + composed == 0) continue;
        const int blendLast = std::min(columns, first + (last - first + 31) / 32 * 32);
        // Between a band's rows the composed pieces' columns are cleared one by one
        // where that is fewer bytes than the band's span.
        const bool clearPieces = composedColumns < blendLast - first;
        for (int64_t y = top; y < bottom; ++y) {
            k.composeBandRow(row, fBand->pieces, copies, composed);
            const int at = static_cast<int>(y);
            if (erase && erase->takeRow(at)) {
                write(SkBitmapPixels::drawAt(fDst, 0, y), fDst.width(), fLeft, row, first, last,
                      fColor, erase->ground());
            } else {
                k.blendRun(SkBitmapPixels::drawAt(fDst, fLeft + first, y), row + first,
                           blendLast - first, fColor);
            }
            if (y + 1 == bottom || !clearPieces) {
                std::memset(row + first, 0, static_cast<size_t>(blendLast - first));
            } else {
                for (int i = copies; i < copies + composed; ++i) {
                    const Piece& p = fBand->pieces[i];
                    std::memset(row + p.first, 0, static_cast<size_t>(p.last - p.first));
                }
            }
        }
    }
    fBand->count = 0;
    fBand->bytes = 0;
    SkGlyphCache::Get().release();
}
