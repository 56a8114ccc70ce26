#include "Bidi.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tvout {
namespace sim {

namespace {

enum class Kind { kStarts, kGoesOn, kBlank, kEnds };

// What the code point at text[at] does to a right-to-left run; *next: past it.
Kind kindAt(const std::string& text, size_t at, size_t* next) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        *next = at + 1;
        return c == ' ' || c == '\t' ? Kind::kBlank : Kind::kEnds;
    }
    // A code point is at most 4 bytes: decoded from where it starts, so that
    // the offset of a text of any length fits ICU's.
    const int32_t length = int32_t(text.size() - at < 4 ? text.size() - at : 4);
    int32_t i = 0;
    UChar32 point = 0;
    U8_NEXT(text.data() + at, i, length, point);
    *next = at + size_t(i);
    if (point < 0) return Kind::kEnds;
    switch (u_charDirection(point)) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_POP_DIRECTIONAL_ISOLATE:
            return Kind::kStarts;
        case U_LEFT_TO_RIGHT:
        case U_EUROPEAN_NUMBER:
        case U_BLOCK_SEPARATOR:
            return Kind::kEnds;
        case U_WHITE_SPACE_NEUTRAL:
            return Kind::kBlank;
        default:
            // Arabic digits, marks, symbols, emoji: they belong to the run
            // they are in.
            return Kind::kGoesOn;
    }
}

// The right-to-left runs of text[from, to), which holds no quote.
void addRuns(const std::string& text, size_t from, size_t to, std::vector<TextRange>* ranges) {
    bool inRun = false;
    TextRange run;
    for (size_t at = from, next = from; at < to; at = next) {
        const Kind kind = kindAt(text, at, &next);
        if (next > to) next = to;
        if (kind == Kind::kStarts && !inRun) {
            inRun = true;
            run.begin = at;
        }
        if (!inRun) continue;
        if (kind == Kind::kEnds) {
            ranges->push_back(run);
            inRun = false;
        } else if (kind != Kind::kBlank) {
            run.end = next;
        }
    }
    if (inRun) ranges->push_back(run);
}

}  // namespace

std::vector<TextRange> isolatedRanges(const std::string& text) {
    std::vector<TextRange> ranges;
    size_t plain = 0;  // where the text outside strings resumes
    for (size_t at = 0; at < text.size();) {
        if (text[at] != '"') {
            ++at;
            continue;
        }
        addRuns(text, plain, at, &ranges);
        size_t segment = ++at;
        auto endSegment = [&](size_t end) {
            if (end > segment) ranges.push_back({segment, end});
        };
        while (at < text.size() && text[at] != '"' && text[at] != '\n') {
            if (text[at] != '\\' || at + 1 >= text.size() || text[at + 1] == '\n') {
                ++at;
                continue;
            }
            if (text[at + 1] == 'n') {
                endSegment(at);
                segment = at + 2;
            }
            at += 2;
        }
        endSegment(at);
        if (at < text.size() && text[at] == '"') ++at;
        plain = at;
    }
    addRuns(text, plain, text.size(), &ranges);
    return ranges;
}

}  // namespace sim
}  // namespace tvout
