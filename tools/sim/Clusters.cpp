#include "Clusters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace tvout {
namespace sim {

namespace {

// Made once: making one reads ICU's rules.
icu::BreakIterator* characters() {
    static std::unique_ptr<icu::BreakIterator> kIterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return kIterator.get();
}

}  // namespace

std::vector<size_t> clusterBounds(const wchar_t* text, size_t n) {
    std::vector<size_t> bounds;
    bounds.reserve(n + 1);
    static_assert(sizeof(wchar_t) == sizeof(UChar32), "the line editor's text is UTF-32");
    // Each code point the editor holds stays one here: one that is not valid
    // becomes U+FFFD, one unit.
    const icu::UnicodeString units =
        icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text), int32_t(n));
    icu::BreakIterator* it = characters();
    if (!it || size_t(units.countChar32()) != n) {
        for (size_t i = 0; i <= n; ++i) bounds.push_back(i);  // one code point a cluster
        return bounds;
    }
    it->setText(units);
    size_t points = 0;
    int32_t previous = 0;
    bounds.push_back(0);
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) {
        points += size_t(units.countChar32(previous, at - previous));
        previous = at;
        bounds.push_back(points);
    }
    if (bounds.back() != n) bounds.push_back(n);
    // The iterator keeps a pointer to `units`; the next call gives it new text
    // before it looks again.
    return bounds;
}

size_t clusterCut(const std::string& text, size_t max) {
    if (text.size() <= max) return text.size();
    // First where a code point starts, never inside a UTF-8 sequence; a longer
    // row of continuation bytes is no sequence, and may be cut anywhere.
    size_t cut = max;
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    icu::BreakIterator* it = characters();
    UErrorCode status = U_ZERO_ERROR;
    UText* units = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    if (it && U_SUCCESS(status) && cut < size_t(INT32_MAX)) {
        // ICU takes an offset inside a code point for the code point's start,
        // so it is asked only at starts.
        it->setText(units, status);
        if (U_SUCCESS(status) && !it->isBoundary(int32_t(cut))) {
            const int32_t at = it->preceding(int32_t(cut));
            if (at > 0) cut = size_t(at);
        }
    }
    utext_close(units);
    return cut;
}

}  // namespace sim
}  // namespace tvout
