#include "SkPaint.h"

#include "SkFontHost.h"
#include "SkTextLine.h"
#include "SkTextSize.h"

SkPaint::SkPaint() : fAntiAlias(false), fTextSize(12), fColor(0xFF000000), fAlign(kLeft_Align) {}

SkScalar SkPaint::getFontMetrics(FontMetrics* metrics) const {
    SkLineMetrics m;
    {
        SkAutoFontLock lock(SkFontHost::Mutex());
        m = SkTextLine::metrics(SkEffectiveTextSize(fTextSize));
    }
    if (metrics) {
        metrics->fTop = static_cast<SkScalar>(-m.top);
        metrics->fAscent = static_cast<SkScalar>(-m.ascent);
        metrics->fDescent = static_cast<SkScalar>(m.descent);
        metrics->fBottom = static_cast<SkScalar>(m.bottom);
        metrics->fLeading = static_cast<SkScalar>(m.leading);
    }
    return static_cast<SkScalar>(m.height);
}

SkScalar SkPaint::measureText(const char text[], size_t length) const {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return static_cast<SkScalar>(SkTextLine::measure(text, length, SkEffectiveTextSize(fTextSize)));
}
