/*
 * Holds the text settings and answers questions about text size. Each setter writes a journal line
 * when journalling is on, then stores the value as given. The two measuring methods pass the
 * stored size through SkEffectiveTextSize and ask SkTextLine under the font host's mutex.
 */
#include "SkPaint.h"

#include <cstdio>
#include <string>

#include "SkFontHost.h"
#include "SkGfxJournal.h"
#include "SkTextLine.h"
#include "SkTextSize.h"

SkPaint::SkPaint() : fAntiAlias(false), fTextSize(12), fColor(0xFF000000), fAlign(kLeft_Align) {}

void SkPaint::setAntiAlias(bool aa) {
    if (SkGfxJournal::on())
        SkGfxJournal::record(std::string("SkPaint::setAntiAlias(") + (aa ? "true" : "false") + ")");
    fAntiAlias = aa;
}

void SkPaint::setTextSize(SkScalar size) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkPaint::setTextSize(" + SkGfxJournal::number(size) + ")");
    fTextSize = size;
}

void SkPaint::setColor(SkColor color) {
    if (SkGfxJournal::on()) {
        // Ten characters and the terminator fit easily: opaque black gives 0xff000000.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(color));
        SkGfxJournal::record(std::string("SkPaint::setColor(") + hex + ")");
    }
    fColor = color;
}

void SkPaint::setTextAlign(Align align) {
    if (SkGfxJournal::on())
        SkGfxJournal::record("SkPaint::setTextAlign(" + std::to_string(static_cast<int>(align)) +
                             ")");
    fAlign = align;
}

SkScalar SkPaint::getFontMetrics(FontMetrics* metrics) const {
    SkLineMetrics m;
    {
        // The lock covers only the lookup; the conversion below works on the local copy.
        SkAutoFontLock lock(SkFontHost::Mutex());
        m = SkTextLine::metrics(SkEffectiveTextSize(fTextSize));
    }
    if (metrics) {
        // Distances above the baseline change sign here: a top of 11 is reported as -11.
        metrics->fTop = static_cast<SkScalar>(-m.top);
        metrics->fAscent = static_cast<SkScalar>(-m.ascent);
        metrics->fDescent = static_cast<SkScalar>(m.descent);
        metrics->fBottom = static_cast<SkScalar>(m.bottom);
        metrics->fLeading = static_cast<SkScalar>(m.leading);
    }
    // The height is returned even when metrics is null.
    return static_cast<SkScalar>(m.height);
}

SkScalar SkPaint::measureText(const char text[], size_t length) const {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return static_cast<SkScalar>(SkTextLine::measure(text, length, SkEffectiveTextSize(fTextSize)));
}
