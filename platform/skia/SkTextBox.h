#pragma once

// Lays UTF-8 text out in a box: lines wrapped at the box width, each aligned by
// the paint, the block of lines at the top, middle or bottom of the box. The box owns
// nothing; the text is read in place and never copied. Line breaking follows
// SkLineBreaker.h, the block's layout is described in SkTextBox.cpp. Text is clipped
// by the canvas only: lines may leave the box, never the bitmap.

#include <cstddef>

#include "SkCanvas.h"
#include "SkPaint.h"
#include "SkTypes.h"

class SkTextBox {
public:
    enum Mode {
        kOneLine_Mode = 0,
        kLineBreak_Mode = 1,
    };
    enum SpacingAlign {
        kStart_SpacingAlign = 0,
        kCenter_SpacingAlign = 1,
        kEnd_SpacingAlign = 2,
    };

    SkTextBox();  // line-break mode, start alignment, box (0, 0, 0, 0), spacing (1, 0)

    void setMode(Mode mode);
    Mode getMode() const { return fMode; }
    void setSpacingAlign(SpacingAlign align);
    SpacingAlign getSpacingAlign() const { return fSpacingAlign; }
    void setBox(SkScalar left, SkScalar top, SkScalar right, SkScalar bottom);
    // Line distance = mul * font height + add, where the font height is the default
    // face's line height at the text size. Default (1, 0).
    void setSpacing(SkScalar mul, SkScalar add);

    // Nothing is drawn for a null canvas or text, a length of 0, a box that is not
    // finite or not wider than 0, or a text size of 0 or below.
    void draw(SkCanvas* canvas, const char text[], size_t len, const SkPaint& paint);

private:
    Mode fMode;
    SpacingAlign fSpacingAlign;
    SkScalar fLeft, fTop, fRight, fBottom;
    SkScalar fSpacingMul, fSpacingAdd;
};

class SkTextLineBreaker {
public:
    // The number of lines the text box makes of the text at `width` (line-break mode):
    // the same breaker, so always the lines draw() would lay out. 0 for "" and for a
    // width of 0 or below. Allocates nothing.
    static int CountLines(const char text[], size_t len, const SkPaint& paint, SkScalar width);
};
