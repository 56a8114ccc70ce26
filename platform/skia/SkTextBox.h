#pragma once

// Lays UTF-8 text out in a box: lines wrapped at the box width, each aligned by
// the paint, the block of lines at the top, middle or bottom of the box.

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

    SkTextBox();

    void setMode(Mode mode) { fMode = mode; }
    Mode getMode() const { return fMode; }
    void setSpacingAlign(SpacingAlign align) { fSpacingAlign = align; }
    SpacingAlign getSpacingAlign() const { return fSpacingAlign; }
    void setBox(SkScalar left, SkScalar top, SkScalar right, SkScalar bottom);
    // Line distance = mul * font height + add. Default (1, 0).
    void setSpacing(SkScalar mul, SkScalar add);

    void draw(SkCanvas* canvas, const char text[], size_t len, const SkPaint& paint);

private:
    Mode fMode;
    SpacingAlign fSpacingAlign;
    SkScalar fLeft, fTop, fRight, fBottom;
    SkScalar fSpacingMul, fSpacingAdd;
};

class SkTextLineBreaker {
public:
    // The number of lines the text box makes of the text at `width`.
    static int CountLines(const char text[], size_t len, const SkPaint& paint, SkScalar width);
};
