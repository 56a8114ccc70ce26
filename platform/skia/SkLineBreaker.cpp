#include "SkLineBreaker.h"

#include <cstdint>
#include <cstring>

#include "SkTextLayout.h"
#include "SkUTF8.h"

namespace {

bool isWhiteSpace(SkUnichar c) { return c >= 1 && c <= 0x20; }

// Units of a stretch a line may start within: beyond it the stretch is laid out anew
// from the line's start, so that an ordinary line always lies in one stretch.
const uint32_t kRefillMargin = SkTextLayout::kMaxUnits / 8;

uint64_t gBreakers = 0;

}  // namespace

SkLineBreaker::SkLineBreaker(const char text[], size_t length, double size, double width)
    : fPos(text),
      fEnd(text ? text + length : text),
      fSize(size),
      fWidth(width),
      fPending(text && length > 0 && width > 0),
      fSerial(++gBreakers) {
    if (fPending && text[0] == '\n') ++fPos;
}

void SkLineBreaker::startParagraph() {
    const void* feed = std::memchr(fPos, '\n', static_cast<size_t>(fEnd - fPos));
    fParagraph = fPos;
    fParagraphEnd = feed ? static_cast<const char*>(feed) : fEnd;
    fLevel = SkTextLayout::ParagraphLevel(fPos, static_cast<size_t>(fParagraphEnd - fPos));
    fStretch = fStretchEnd = nullptr;
}

void SkLineBreaker::layOutFrom(const char* from) {
    size_t length = static_cast<size_t>(fParagraphEnd - from);
    bool start = from == fParagraph;
    fLayout = &SkTextLayout::ForBreaking(from, length, fLevel, start, true);
    size_t taken = fLayout->layOut(from, length, fLevel, start, true);
    fLayout->setOwner(fSerial);
    fStretch = from;
    fStretchEnd = from + taken;
}

bool SkLineBreaker::holds(const char* start) const {
    if (!fLayout || fLayout->owner() != fSerial || !fStretch || start < fStretch) return false;
    if (start == fParagraphEnd) return fStretchEnd == fParagraphEnd;
    if (start >= fStretchEnd) return false;
    return fStretchEnd == fParagraphEnd ||
           fLayout->units() - fLayout->unitAt(static_cast<size_t>(start - fStretch)) >=
               kRefillMargin;
}

bool SkLineBreaker::next(SkTextLineSpan* line) {
    if (!fPending) return false;
    fPending = false;
    if (!fParagraphEnd || fPos > fParagraphEnd) startParagraph();
    const char* start = fPos;
    if (!holds(start)) layOutFrom(start);

    double width = 0;
    const char* wordEnd = nullptr;  // end of the last word followed by white space
    double wordEndWidth = 0;
    const char* wordStart = nullptr;
    bool inWord = false;
    uint32_t first = fLayout->unitAt(static_cast<size_t>(start - fStretch));  // the line's, here
    double widthBefore = 0;  // of the line before this stretch
    bool oneStretch = true;  // the whole line lies in the stretch the layout holds
    auto finish = [&](const char* end, double lineWidth) {
        *line = {start, static_cast<size_t>(end - start), lineWidth, fLevel, nullptr, 0, 0};
        if (!oneStretch) return;
        line->layout = fLayout;
        line->startUnit = first;
        line->endUnit = fLayout->unitAt(static_cast<size_t>(end - fStretch));
    };
    for (uint32_t u = first;; ++u) {
        if (u >= fLayout->units()) {
            if (fStretchEnd >= fParagraphEnd) break;
            // Only a line longer than the refill margin (zero-width floods) gets here.
            layOutFrom(fStretchEnd);
            first = 0;
            oneStretch = false;
            widthBefore = width;
            u = static_cast<uint32_t>(-1);
            continue;
        }
        if (!fLayout->clusterStart(u)) continue;
        const char* here = fStretch + fLayout->byteOf(u);
        SkUnichar c = fLayout->charAt(u);
        double advance = fLayout->clusterAdvance(u) * fSize;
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
            fPending = true;
            if (wordEnd) {  // this word follows another on the line
                finish(wordEnd, wordEndWidth);
                fPos = wordStart;
                return true;
            }
            uint32_t cut = fLayout->lastBreak(first, u);
            if (cut == 0 || fStretch + fLayout->byteOf(cut) <= start) {
                finish(here, width);
                fPos = here;
                return true;
            }
            double cutWidth = widthBefore;
            for (uint32_t k = first; k < cut; ++k) cutWidth += fLayout->clusterAdvance(k) * fSize;
            const char* at = fStretch + fLayout->byteOf(cut);
            finish(at, cutWidth);
            fPos = at;
            return true;
        }
        width += advance;
    }
    // White space after the paragraph's last word is left out of its last line, as
    // it is where a line wraps, so that it does not move a centred line.
    if (inWord)
        finish(fParagraphEnd, width);
    else if (wordEnd)
        finish(wordEnd, wordEndWidth);
    else
        finish(start, 0);  // white space alone
    fPos = fParagraphEnd;
    if (fParagraphEnd < fEnd) {
        ++fPos;
        fPending = true;
    }
    return true;
}
