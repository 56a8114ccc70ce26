#include "SkTextBox.h"

#include <climits>
#include <cmath>

#include "SkFontHost.h"
#include "SkGfxJournal.h"
#include "SkLineBreaker.h"
#include "SkTextLine.h"
#include "SkTextSize.h"

// Vertical layout. With line distance d = mul * font height + add, where the font
// height is the default face's ascent + descent + gap at the text size, n lines take
//     block height = ascent + (n - 1) * d + descent
// from the first line's top (its baseline minus the ascent) to the last line's bottom
// (its baseline plus the descent). The gap is in d only, never above or below the
// block. Start puts the block's top at the box top, end its bottom at the box bottom,
// centre its middle at the box's middle. Lines that fall outside the box are drawn
// anyway and clipped by the canvas only, as are lines wider than the box (a single
// character too wide for it).

namespace {

struct Box {
    double left, top, right, bottom;
    bool finite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
               std::isfinite(bottom);
    }
};

struct Block {
    int lines = 0;
    double top = 0;
    double bottom = 0;
    double firstBaseline = 0;
    double distance = 0;
};

int countLines(const char text[], size_t len, double size, double width, SkTextBox::Mode mode) {
    if (!(width > 0)) return 0;
    if (mode == SkTextBox::kOneLine_Mode) return 1;
    SkLineBreaker breaker(text, len, size, width);
    SkTextLineSpan line;
    int lines = 0;
    while (lines < INT_MAX && breaker.next(&line)) ++lines;
    return lines;
}

Block placeBlock(const Box& box, int lines, double distance, const SkLineMetrics& m,
                 SkTextBox::SpacingAlign align) {
    Block block;
    block.lines = lines;
    block.distance = distance;
    double height = m.ascent + (lines - 1) * distance + m.descent;
    switch (align) {
        case SkTextBox::kCenter_SpacingAlign:
            block.top = box.top + (box.bottom - box.top - height) / 2;
            break;
        case SkTextBox::kEnd_SpacingAlign:
            block.top = box.bottom - height;
            break;
        default:
            block.top = box.top;
            break;
    }
    block.bottom = block.top + height;
    block.firstBaseline = block.top + m.ascent;
    return block;
}

double lineLeft(const Box& box, double lineWidth, SkPaint::Align align) {
    switch (align) {
        case SkPaint::kCenter_Align:
            return box.left + (box.right - box.left - lineWidth) / 2;
        case SkPaint::kRight_Align:
            return box.right - lineWidth;
        default:
            return box.left;
    }
}

void drawLines(const SkBitmap& device, const char text[], size_t len, const SkPaint& paint,
               double size, const Box& box, SkTextBox::Mode mode, const Block& block) {
    if (mode == SkTextBox::kOneLine_Mode) {
        double width = SkTextLine::measure(text, len, size);
        SkTextLine::draw(device, text, len, lineLeft(box, width, paint.getTextAlign()),
                         block.firstBaseline, paint);
        return;
    }
    SkLineBreaker breaker(text, len, size, box.right - box.left);
    SkTextLineSpan line;
    // A line whose glyphs cannot reach the bitmap is not laid out at all; no face's
    // glyphs reach four text sizes from their baseline. Lines run downward, so once
    // one is below the bitmap every later one is too.
    double reach = 4 * size;
    for (int i = 0; i < block.lines && breaker.next(&line); ++i) {
        double baseline = block.firstBaseline + i * block.distance;
        if (block.distance >= 0 && baseline - reach > device.height()) break;
        if (baseline + reach < 0 || baseline - reach > device.height()) continue;
        double left = lineLeft(box, line.width, paint.getTextAlign());
        if (line.layout)
            SkTextLine::drawLine(device, *line.layout, line.startUnit, line.endUnit, line.level,
                                 left, baseline, paint);
        else
            SkTextLine::draw(device, line.text, line.length, left, baseline, paint, line.level);
    }
}

}  // namespace

SkTextBox::SkTextBox()
    : fMode(kLineBreak_Mode),
      fSpacingAlign(kStart_SpacingAlign),
      fLeft(0),
      fTop(0),
      fRight(0),
      fBottom(0),
      fSpacingMul(1),
      fSpacingAdd(0) {}

void SkTextBox::setMode(Mode mode) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkTextBox::setMode(" + std::to_string(static_cast<int>(mode)) + ")");
    fMode = mode;
}

void SkTextBox::setSpacingAlign(SpacingAlign align) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkTextBox::setSpacingAlign(" +
                             std::to_string(static_cast<int>(align)) + ")");
    fSpacingAlign = align;
}

void SkTextBox::setBox(SkScalar left, SkScalar top, SkScalar right, SkScalar bottom) {
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkTextBox::setBox(" + SkGfxJournal::number(left) + ", " +
                             SkGfxJournal::number(top) + ", " + SkGfxJournal::number(right) + ", " +
                             SkGfxJournal::number(bottom) + ")");
    }
    fLeft = left;
    fTop = top;
    fRight = right;
    fBottom = bottom;
}

void SkTextBox::setSpacing(SkScalar mul, SkScalar add) {
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkTextBox::setSpacing(" + SkGfxJournal::number(mul) + ", " +
                             SkGfxJournal::number(add) + ")");
    }
    fSpacingMul = mul;
    fSpacingAdd = add;
}

void SkTextBox::draw(SkCanvas* canvas, const char text[], size_t len, const SkPaint& paint) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkTextBox::draw(" + SkGfxJournal::quoted(text, len) + ", " +
                             std::to_string(len) + ")");
    Box box{fLeft, fTop, fRight, fBottom};
    if (!canvas || !text || len == 0 || !box.finite()) return;
    Block block;
    {
        SkAutoFontLock lock(SkFontHost::Mutex());
        double size = SkEffectiveTextSize(paint.getTextSize());
        SkLineMetrics metrics = SkTextLine::metrics(size);
        double distance = static_cast<double>(fSpacingMul) * metrics.height + fSpacingAdd;
        int lines =
            std::isfinite(distance) ? countLines(text, len, size, box.right - box.left, fMode) : 0;
        if (lines == 0) return;
        block = placeBlock(box, lines, distance, metrics, fSpacingAlign);
        drawLines(canvas->getDevice(), text, len, paint, size, box, fMode, block);
    }
    if (SkGfxJournal::on()) {
        SkGfxJournal::record(
            "SkTextBox::placed(box " + SkGfxJournal::number(fLeft) + ", " +
            SkGfxJournal::number(fTop) + ", " + SkGfxJournal::number(fRight) + ", " +
            SkGfxJournal::number(fBottom) + "; lines " + std::to_string(block.lines) + "; block " +
            SkGfxJournal::number(block.top) + ", " + SkGfxJournal::number(block.bottom) + ")");
    }
}

int SkTextLineBreaker::CountLines(const char text[], size_t len, const SkPaint& paint,
                                  SkScalar width) {
    int lines;
    {
        SkAutoFontLock lock(SkFontHost::Mutex());
        lines = countLines(text, len, SkEffectiveTextSize(paint.getTextSize()), width,
                           SkTextBox::kLineBreak_Mode);
    }
    if (SkGfxJournal::on()) {
        SkGfxJournal::record("SkTextLineBreaker::CountLines(" + SkGfxJournal::quoted(text, len) +
                             ", " + std::to_string(len) + ", " + SkGfxJournal::number(width) +
                             ") = " + std::to_string(lines));
    }
    return lines;
}
