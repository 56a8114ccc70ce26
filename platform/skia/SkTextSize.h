#pragma once

// The text sizes the platform works with. A size of zero, below zero or NaN draws
// nothing and measures zero. Sizes above kSkMaxTextSize (infinity included) count as
// kSkMaxTextSize: a single glyph there already covers far more than any bitmap, and
// it keeps every width and position finite. Glyph coverage is rasterised at no more
// than kSkMaxRasterSize and scaled up past it, so neither the time nor the memory of
// a draw grows with the text size.

const double kSkMaxTextSize = 1048576.0;
const double kSkMaxRasterSize = 1024.0;

static inline double SkEffectiveTextSize(float size) {
    if (!(size > 0)) return 0;
    return size < kSkMaxTextSize ? size : kSkMaxTextSize;
}
