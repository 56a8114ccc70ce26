#include "SkColorBlit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "SkBitmapPixels.h"
#include "SkMaskClip.h"
#include "opts/Kernels.h"

namespace {

using tvout::opts::ColorRun;

// An emoji is mostly opaque pixels inside a ring of blended ones, with nothing around
// it, and much of it flat colour. A row is read from its first pixel with anything in
// it to its last, split at runs of nothing at least kLeastGap long (a run costs more
// than a few pixels blended, and a pixel of nothing blends to the pixel under it),
// with each run of at least kLeastFill equal opaque pixels a fill of one.
const int kLeastGap = 32;
const int kLeastFill = 8;

uint32_t pixelAt(const uint8_t* row, int x) {
    uint32_t pixel;
    std::memcpy(&pixel, row + x * 4, 4);
    return pixel;
}

// `emit(first, last, fill)` for each run of the row, left to right.
template <typename Emit>
void runsOfRow(const uint8_t* row, int width, Emit&& emit) {
    int x = 0;
    while (x < width) {
        while (x < width && pixelAt(row, x) == 0) ++x;
        if (x == width) return;
        // To the last pixel before a run of kLeastGap empty ones or the row's end.
        int end = x + 1;
        for (int i = x + 1; i < width; ++i) {
            if (pixelAt(row, i) != 0)
                end = i + 1;
            else if (i + 1 - end >= kLeastGap)
                break;
        }
        int copyFrom = x;
        for (int i = x; i < end;) {
            const uint32_t pixel = pixelAt(row, i);
            int j = i + 1;
            while (j < end && pixelAt(row, j) == pixel) ++j;
            if (j - i >= kLeastFill && row[i * 4 + 3] == 255) {
                if (copyFrom < i) emit(copyFrom, i, false);
                emit(i, j, true);
                copyFrom = j;
            }
            i = j;
        }
        if (copyFrom < end) emit(copyFrom, end, false);
        x = end;
    }
}

// Columns [x0, x1) of the glyph's row y, in bitmap pixels, onto the bitmap's row there;
// the row's erase is ended already.
void blendGlyphRow(const SkBitmap& dst, const SkGlyphMask& glyph, int64_t left, int64_t top,
                   int64_t x0, int64_t x1, int64_t y, const tvout::opts::Kernels& k) {
    const int64_t row = y - top;
    if (!glyph.colorRows) {
        k.blendColorRun(SkBitmapPixels::drawAt(dst, x0, y),
                        glyph.color.get() + (row * glyph.width + (x0 - left)) * 4, x1 - x0);
        return;
    }
    const SkColorRows& rows = *glyph.colorRows;
    const ColorRun* runs = rows.runs.get() + rows.rowStart[row];
    const int count = static_cast<int>(rows.rowStart[row + 1] - rows.rowStart[row]);
    const int64_t from = x0 - left, to = x1 - left;
    if (from == 0 && to == glyph.width) {
        k.blendColorRow(SkBitmapPixels::drawAt(dst, left, y), rows.pixels.get(), runs, count);
        return;
    }
    // Cut by the bitmap's edge: each run's part inside it, on its own.
    for (int i = 0; i < count; ++i) {
        const int64_t first = std::max<int64_t>(runs[i].first, from);
        const int64_t last = std::min<int64_t>(runs[i].first + runs[i].count, to);
        if (first >= last) continue;
        ColorRun part = runs[i];
        part.first = 0;
        part.count = static_cast<uint16_t>(last - first);
        if (!part.fill) part.at = part.at + static_cast<uint32_t>(first - runs[i].first);
        k.blendColorRow(SkBitmapPixels::drawAt(dst, left + first, y), rows.pixels.get(), &part, 1);
    }
}

}  // namespace

void SkAddColorRows(SkGlyphMask* glyph) {
    if (!glyph->color || glyph->width <= 0 || glyph->height <= 0) return;
    const size_t width = static_cast<size_t>(glyph->width);
    const size_t height = static_cast<size_t>(glyph->height);
    if (width > UINT16_MAX) return;  // past what a run's columns hold
    auto rowOf = [&](size_t y) { return glyph->color.get() + y * width * 4; };
    size_t runs = 0, pixels = 0;
    for (size_t y = 0; y < height; ++y)
        runsOfRow(rowOf(y), glyph->width, [&](int first, int last, bool fill) {
            ++runs;
            pixels += fill ? 1 : static_cast<size_t>(last - first);
        });
    if (runs > UINT32_MAX || pixels >= (1u << 31)) return;
    std::unique_ptr<SkColorRows> rows(new (std::nothrow) SkColorRows);
    if (!rows) return;
    rows->rowStart.reset(new (std::nothrow) uint32_t[height + 1]);
    rows->runs.reset(new (std::nothrow) ColorRun[runs > 0 ? runs : 1]);
    rows->pixels.reset(new (std::nothrow) uint8_t[pixels > 0 ? pixels * 4 : 4]);
    if (!rows->rowStart || !rows->runs || !rows->pixels) return;
    uint32_t run = 0, at = 0;
    for (size_t y = 0; y < height; ++y) {
        rows->rowStart[y] = run;
        runsOfRow(rowOf(y), glyph->width, [&](int first, int last, bool fill) {
            const uint32_t taken = fill ? 1u : static_cast<uint32_t>(last - first);
            std::memcpy(rows->pixels.get() + size_t(at) * 4, rowOf(y) + first * 4, taken * 4);
            ColorRun& r = rows->runs[run++];
            r.first = static_cast<uint16_t>(first);
            r.count = static_cast<uint16_t>(last - first);
            r.at = at;
            r.fill = fill ? 1 : 0;
            at += taken;
        });
    }
    rows->rowStart[height] = run;
    rows->runCount = runs;
    rows->pixelCount = pixels;
    glyph->colorRows = std::move(rows);
    glyph->storeBytes += sizeof(SkColorRows) + (height + 1) * sizeof(uint32_t) +
                         runs * sizeof(ColorRun) + pixels * 4;
}

void SkBlitColor(const SkBitmap& dst, const SkGlyphMask& glyph, int64_t left, int64_t top) {
    if (!glyph.color || !dst.readyToDraw()) return;
    int64_t x0, y0, x1, y1;
    if (!SkClipMask(dst, glyph, left, top, &x0, &y0, &x1, &y1)) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const tvout::opts::Kernels& k = tvout::opts::kernels();
    for (int64_t y = y0; y < y1; ++y) blendGlyphRow(dst, glyph, left, top, x0, x1, y, k);
}

void SkBlitColorScaled(const SkBitmap& dst, const SkGlyphMask& glyph, double left, double top,
                       double scale) {
    if (!glyph.color || !dst.readyToDraw() || !(scale > 0) || !std::isfinite(left) ||
        !std::isfinite(top))
        return;
    int64_t x0, x1, y0, y1;
    SkCoveredSpan(left, glyph.width * scale, dst.width(), &x0, &x1);
    SkCoveredSpan(top, glyph.height * scale, dst.height(), &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    SkBitmapPixels::endErase(dst, y0, y1);
    const auto blendRow = tvout::opts::kernels().blendColorRun;
    const int lastColumn = glyph.width - 1, lastRow = glyph.height - 1;
    for (int64_t y = y0; y < y1; ++y) {
        const int row =
            std::min(lastRow, static_cast<int>((static_cast<double>(y) + 0.5 - top) / scale));
        const uint8_t* source = glyph.color.get() + static_cast<size_t>(row) * glyph.width * 4;
        uint8_t* pixel = SkBitmapPixels::drawAt(dst, x0, y);
        for (int64_t x = x0; x < x1; ++x, pixel += 4) {
            const int column = std::min(
                lastColumn, static_cast<int>((static_cast<double>(x) + 0.5 - left) / scale));
            blendRow(pixel, source + static_cast<size_t>(column) * 4, 1);
        }
    }
}
