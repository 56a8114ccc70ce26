#pragma once

// Splits UTF-8 text into the lines of a box `width` pixels wide. The text box draws
// the lines it gives and SkTextLineBreaker::CountLines counts them, so the two always
// agree. It keeps only positions in the caller's text: no allocation.
//
// - A line breaks at the last white space (U+0001 to U+0020, CR included) before the
//   word that would pass the width; that run of white space is not drawn and the next
//   line starts at the word.
// - A word wider than the width, or the first word of a line too wide to fit, breaks
//   between characters; each line takes at least one character.
// - A line feed ends its line and starts the next, so text ending in one has an empty
//   last line; but a line feed that is the text's first byte only starts the first
//   line. "" has no lines, "\n" one empty line, "\nAB" one line, "AB\n" two.
// - A width of 0 or below (or NaN) gives no lines at all.
// Callers hold SkFontHost::Mutex(): widths come from the fonts.

#include <cstddef>

struct SkTextLineSpan {
    const char* text;
    size_t length;  // bytes, without the white space or line feed that ended it
    double width;   // pixels at the text size
};

class SkLineBreaker {
public:
    // `size` is an effective text size (SkEffectiveTextSize).
    SkLineBreaker(const char text[], size_t length, double size, double width);

    // The next line, or false when there is none left.
    bool next(SkTextLineSpan* line);

private:
    const char* fPos;
    const char* fEnd;
    double fSize;
    double fWidth;
    bool fPending;  // a line starts at fPos, even when fPos is the end
};
