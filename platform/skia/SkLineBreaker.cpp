#include "SkLineBreaker.h"

#include "SkTextLine.h"
#include "SkUTF8.h"

namespace {

bool isWhiteSpace(SkUnichar c) { return c >= 1 && c <= 0x20; }

}  // namespace

SkLineBreaker::SkLineBreaker(const char text[], size_t length, double size, double width)
    : fPos(text),
      fEnd(text ? text + length : text),
      fSize(size),
      fWidth(width),
      fPending(text && length > 0 && width > 0) {
    if (fPending && text[0] == '\n') ++fPos;
}

bool SkLineBreaker::next(SkTextLineSpan* line) {
    if (!fPending) return false;
    fPending = false;
    const char* start = fPos;
    double width = 0;
    const char* wordEnd = nullptr;  // end of the last word followed by white space
    double wordEndWidth = 0;
    const char* wordStart = nullptr;
    bool inWord = false;
    for (const char* p = fPos; p < fEnd;) {
        const char* here = p;
        SkUnichar c = SkUTF8_Next(&p, fEnd);
        if (c == '\n') {
            *line = {start, static_cast<size_t>(here - start), width};
            fPos = p;
            fPending = true;
            return true;
        }
        double advance = SkTextLine::advance(c, fSize);
        if (isWhiteSpace(c)) {
            if (inWord) {
                wordEnd = here;
                wordEndWidth = width;
                inWord = false;
            }
            width += advance;
            continue;
        }
        if (!inWord) {
            wordStart = here;
            inWord = true;
        }
        if (width + advance > fWidth && here > start) {
            bool atSpace = wordEnd != nullptr;  // this word follows another on the line
            const char* end = atSpace ? wordEnd : here;
            *line = {start, static_cast<size_t>(end - start), atSpace ? wordEndWidth : width};
            fPos = atSpace ? wordStart : here;
            fPending = true;
            return true;
        }
        width += advance;
    }
    *line = {start, static_cast<size_t>(fEnd - start), width};
    fPos = fEnd;
    return true;
}
