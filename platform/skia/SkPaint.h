#pragma once

#include "SkTypes.h"

// How text is drawn: size, colour, alignment, smoothing. A plain value; owns nothing.
// Defaults: no smoothing, size 12, opaque black, left alignment. A size of 0 or below,
// or NaN, draws nothing and measures 0; sizes past 2^20 count as 2^20.
class SkPaint {
public:
    enum Align {
        kLeft_Align = 0,
        kCenter_Align = 1,
        kRight_Align = 2,
    };

    struct FontMetrics {
        SkScalar fTop;      // most above the baseline, negative
        SkScalar fAscent;   // above the baseline, negative
        SkScalar fDescent;  // below the baseline, positive
        SkScalar fBottom;
        SkScalar fLeading;  // gap between lines
    };

    SkPaint();

    // The setters are journalled, so they live out of line.
    void setAntiAlias(bool aa);
    bool isAntiAlias() const { return fAntiAlias; }
    void setTextSize(SkScalar size);
    SkScalar getTextSize() const { return fTextSize; }
    void setColor(SkColor color);
    SkColor getColor() const { return fColor; }
    void setTextAlign(Align align);
    Align getTextAlign() const { return fAlign; }

    // The default face's line metrics at the text size, as FreeType gives them for
    // DejaVu Sans (whatever face draws a character); returns the line height, ascent
    // plus descent plus gap. All 0 without a font.
    SkScalar getFontMetrics(FontMetrics* metrics) const;
    // Advance width of the UTF-8 text at the text size: the sum of the unhinted
    // advances of its shaped glyphs (kerning and ligatures included). Invalid UTF-8
    // measures as U+FFFD, controls as 0.
    SkScalar measureText(const char text[], size_t length) const;

private:
    bool fAntiAlias;
    SkScalar fTextSize;
    SkColor fColor;
    Align fAlign;
};
