#pragma once

// Splits UTF-8 text into the lines of a box `width` pixels wide. The text box draws
// the lines it gives and SkTextLineBreaker::CountLines counts them, so the two always
// agree. Widths are those of the shaped text (SkTextLayout), cluster by cluster.
//
// - A line breaks at the last white space (U+0001 to U+0020, CR included) before the
//   word that would pass the width; that run of white space is not drawn and the next
//   line starts at the word.
// - A word wider than the width, or the first word of a line too wide to fit, breaks
//   at the last line-break opportunity that fits as ICU's line break iterator finds it
//   (between Thai words, between CJK characters but not before "。" or after an
//   opening bracket), and where there is none at the last cluster that fits; each line
//   takes at least one cluster, and no line splits one.
// - A line feed ends its line and starts the next, so text ending in one has an empty
//   last line; but a line feed that is the text's first byte only starts the first
//   line. "" has no lines, "\n" one empty line, "\nAB" one line, "AB\n" two.
// - Each paragraph (the text between line feeds) takes its direction from its first
//   strong character; lines are broken in logical order and reordered when drawn.
// - A width of 0 or below (or NaN) gives no lines at all.
// Callers hold SkFontHost::Mutex(): widths come from the fonts. The breaker keeps only
// positions in the caller's text; the layout it measures with is kept for reuse.

#include <cstddef>
#include <cstdint>

#include "SkTextLayout.h"

struct SkTextLineSpan {
    const char* text;
    size_t length;  // bytes, without the white space or line feed that ended it
    double width;   // pixels at the text size
    int level;      // the paragraph's direction: 0 left to right, 1 right to left
    // The breaker's layout of the paragraph, and the line's units in it, until the next
    // call of next(); null when the line is longer than one stretch of it.
    SkTextLayout* layout;
    uint32_t startUnit, endUnit;
};

class SkLineBreaker {
public:
    // `size` is an effective text size (SkEffectiveTextSize).
    SkLineBreaker(const char text[], size_t length, double size, double width);

    // The next line, or false when there is none left.
    bool next(SkTextLineSpan* line);

private:
    void startParagraph();
    void layOutFrom(const char* from);
    bool holds(const char* start) const;  // the layout has this line's start, with room

    const char* fPos;
    const char* fEnd;
    double fSize;
    double fWidth;
    bool fPending;     // a line starts at fPos, even when fPos is the end
    uint64_t fSerial;  // which breaker laid the shared layout out last
    const char* fParagraph = nullptr;
    const char* fParagraphEnd = nullptr;  // its line feed, or the end
    int fLevel = 0;
    SkTextLayout* fLayout = nullptr;  // shared; holds this breaker's stretch while its owner
    const char* fStretch = nullptr;   // the text the layout holds, from here
    const char* fStretchEnd = nullptr;
};
