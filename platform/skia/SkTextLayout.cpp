#include "SkTextLayout.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "SkFontHost.h"
#include "SkShapeCache.h"

namespace {

bool isControl(SkUnichar c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Nothing below U+0300 is a mark: most text asks ICU nothing.
bool isMark(SkUnichar c) {
    if (c < 0x300) return false;
    int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK;
}

// Scripts a run keeps apart. Kana and Han share one, so a Japanese sentence is one run
// and finds one face; spaces, punctuation, digits and marks join their neighbours.
hb_script_t runScript(SkUnichar c) {
    if (c < 0x80)
        return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? HB_SCRIPT_LATIN : HB_SCRIPT_INVALID;
    hb_script_t script =
        hb_unicode_script(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(c));
    switch (script) {
        case HB_SCRIPT_COMMON:
        case HB_SCRIPT_INHERITED:
        case HB_SCRIPT_UNKNOWN:
            return HB_SCRIPT_INVALID;
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
        case HB_SCRIPT_BOPOMOFO:
            return HB_SCRIPT_HAN;
        default:
            return script;
    }
}

bool firstHalf(UChar unit) { return unit >= 0xD800 && unit < 0xDC00; }

// Nothing below U+0590, nor the punctuation, symbols and arrows from U+2000 to U+2BFF
// but for the right-to-left mark, the embeddings and overrides and the isolates, nor
// the variation selectors, the emoji blocks from U+1F000 to U+1FAFF and the tags: so a
// subtitle with emoji asks ICU for no bidi levels.
bool neverRightToLeft(SkUnichar c) {
    if (c < 0x0590) return true;
    if (c >= 0x2000 && c < 0x2C00)
        return c != 0x200F && !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069);
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F000 && c < 0x1FB00) ||
           (c >= 0xE0000 && c < 0xE0080);
}

const SkUnichar kZeroWidthJoiner = 0x200D;
const SkUnichar kTextPresentation = 0xFE0E;
const SkUnichar kEmojiPresentation = 0xFE0F;
const SkUnichar kKeycap = 0x20E3;

bool isRegionalIndicator(SkUnichar c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool isEmojiModifier(SkUnichar c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool isTag(SkUnichar c) { return c >= 0xE0020 && c <= 0xE007F; }
bool isEmoji(SkUnichar c) {
    return u_hasBinaryProperty(c, UCHAR_EMOJI) ||
           u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

// A character of the Basic Multilingual Plane that may join a grapheme cluster other
// than as a mark or a joiner does: Hangul jamo, a prepended sign, a spacing vowel that
// is no mark, a sound mark of halfwidth kana. Only next to one of them, or to a
// character beyond U+FFFF outside any emoji sequence, may a cluster of the shaper's
// start inside a grapheme cluster.
bool joinsOtherwise(char16_t unit) {
    if (unit < 0x0600) return false;
    if (unit < 0x1100)
        return unit <= 0x0605 || unit == 0x06DD || unit == 0x070F || unit == 0x0890 ||
               unit == 0x0891 || unit == 0x08E2 || unit == 0x0D4E || unit == 0x0E33 ||
               unit == 0x0EB3;
    if (unit < 0x1200) return true;
    return (unit >= 0xA960 && unit < 0xA980) || (unit >= 0xD7B0 && unit < 0xD800) ||
           unit == 0xFF9E || unit == 0xFF9F;
}

// Joins the cluster of the character before it in the shaper's eyes: marks, joiners,
// selectors, skin tones, tags and halfwidth kana's sound marks.
bool continuesCluster(SkUnichar c) {
    return isMark(c) || c == kZeroWidthJoiner || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) ||
           isEmojiModifier(c) || isTag(c) || c == 0xFF9E || c == 0xFF9F;
}

bool beyondBmp(char16_t unit) { return unit >= 0xD800 && unit < 0xE000; }

// Joins the cluster before it when the shaper's font has no glyph for it: marks, and
// the parts of an emoji sequence after its first character.
bool joinsPrevious(SkUnichar c) {
    return isMark(c) || c == kZeroWidthJoiner || (c >= 0xFE00 && c <= 0xFE0F) ||
           isEmojiModifier(c) || isTag(c);
}

}  // namespace

SkTextLayout::SkTextLayout() {
    fText.resize(kMaxUnits + 1);
    fByte.resize(kMaxUnits + 1);
    fChar.resize(kMaxUnits + 1);
    fClusterAdvance.resize(kMaxUnits + 1);
    fLevel.resize(kMaxUnits + 1);
    fInEmoji.resize(kMaxUnits + 1);
    fCodepoints.reserve(kMaxUnits);
    fRuns.reserve(256);
    fRunLevels.reserve(256);
    fVisual.reserve(256);
    fLine.reserve(256);
    fLineLevels.reserve(256);
    fLineVisual.reserve(256);
    fGlyphs.reserve(kMaxUnits);
    fLast.text.resize(kKeptBytes);
    UErrorCode error = U_ZERO_ERROR;
    fBidi = ubidi_openSized(static_cast<int32_t>(kMaxUnits), 0, &error);
    if (U_FAILURE(error)) fBidi = nullptr;
    fBuffer = hb_buffer_create();
    hb_buffer_pre_allocate(fBuffer, kMaxUnits);
}

SkTextLayout::~SkTextLayout() {
    if (fBidi) ubidi_close(fBidi);
    if (fBreaks) ubrk_close(fBreaks);
    if (fGraphemes) ubrk_close(fGraphemes);
    hb_buffer_destroy(fBuffer);
}

int SkTextLayout::ParagraphLevel(const char text[], size_t length) {
    if (!text) return 0;
    const char* end = text + length;
    int isolates = 0;
    for (const char* p = text; p < end;) {
        SkUnichar c = SkUTF8_Next(&p, end);
        switch (u_charDirection(c)) {
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
                ++isolates;
                break;
            case U_POP_DIRECTIONAL_ISOLATE:
                if (isolates > 0) --isolates;
                break;
            case U_LEFT_TO_RIGHT:
                if (isolates == 0) return 0;
                break;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC:
                if (isolates == 0) return 1;
                break;
            default:
                break;
        }
    }
    return 0;
}

void SkTextLayout::decode(const char text[], size_t length, size_t* taken) {
    const char* end = text + length;
    const char* p = text;
    uint32_t n = 0;
    while (p < end) {
        const char* here = p;
        SkUnichar c = SkUTF8_Next(&p, end);
        // A tab parts words as a space does, and as wide: a box has no tab stops. The
        // other controls (a carriage return before a line feed, most often) take no
        // room and draw nothing.
        if (c == '\t') c = ' ';
        uint32_t need = c > 0xFFFF ? 2 : 1;
        if (n + need > kMaxUnits) {
            p = here;
            break;
        }
        uint32_t byte = static_cast<uint32_t>(here - text);
        if (need == 2) {
            fText[n] = static_cast<UChar>(0xD7C0 + (c >> 10));
            fText[n + 1] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
            fByte[n + 1] = byte;
            fChar[n + 1] = c;
        } else {
            fText[n] = static_cast<UChar>(c);
        }
        fByte[n] = byte;
        fChar[n] = c;
        n += need;
    }
    fUnits = n;
    fByte[n] = static_cast<uint32_t>(p - text);
    *taken = static_cast<size_t>(p - text);
}

namespace {

const size_t kBreakingLayouts = 4;
SkTextLayout* gBreaking[kBreakingLayouts];  // made when first needed, never freed
uint64_t gUses = 0;
uint64_t gShaped = 0;  // times the shaper ran, for the host's count

}  // namespace

uint64_t SkTextLayout::Shaped() { return gShaped; }

SkTextLayout* SkTextLayout::FindBreaking(const char text[], size_t length, int level, bool start,
                                         bool end) {
    for (SkTextLayout* layout : gBreaking)
        if (layout && layout->holds(text, length, level, start, end)) {
            layout->fUsed = ++gUses;
            return layout;
        }
    return nullptr;
}

SkTextLayout& SkTextLayout::ForBreaking(const char text[], size_t length, int level, bool start,
                                        bool end) {
    if (SkTextLayout* layout = FindBreaking(text, length, level, start, end)) return *layout;
    SkTextLayout** oldest = &gBreaking[0];
    for (SkTextLayout*& layout : gBreaking) {
        if (!layout) {
            oldest = &layout;
            break;
        }
        if (layout->fUsed < (*oldest)->fUsed) oldest = &layout;
    }
    if (!*oldest) *oldest = new SkTextLayout;
    (*oldest)->fUsed = ++gUses;
    return **oldest;
}

SkTextLayout& SkTextLayout::ForDrawing() {
    static SkTextLayout* layout = new SkTextLayout;
    return *layout;
}

// A text is counted, then drawn line by line: the same stretch is asked for again soon,
// and its layout is kept for that.
bool SkTextLayout::holds(const char text[], size_t length, int level, bool start, bool end) const {
    return text && length <= kKeptBytes && fLast.valid && fLast.length == length &&
           fLast.level == level && fLast.start == start && fLast.end == end &&
           fLast.fonts == SkFontHost::Get().generation() &&
           std::memcmp(fLast.text.data(), text, length) == 0;
}

size_t SkTextLayout::layOut(const char text[], size_t length, int paragraphLevel,
                            bool paragraphStart, bool paragraphEnd) {
    if (holds(text, length, paragraphLevel, paragraphStart, paragraphEnd)) return fLast.taken;
    fLast.valid = false;
    size_t taken = layOutAnew(text, length, paragraphLevel, paragraphStart, paragraphEnd);
    if (text && length <= kKeptBytes) {
        std::memcpy(fLast.text.data(), text, length);
        fLast.length = length;
        fLast.level = paragraphLevel;
        fLast.start = paragraphStart;
        fLast.end = paragraphEnd;
        fLast.fonts = SkFontHost::Get().generation();
        fLast.taken = taken;
        fLast.valid = true;
    }
    return taken;
}

size_t SkTextLayout::layOutAnew(const char text[], size_t length, int paragraphLevel,
                                bool paragraphStart, bool paragraphEnd) {
    fRuns.clear();
    fVisual.clear();
    fGlyphs.clear();
    fWidth = 0;
    fBreaksStale = true;
    size_t taken = 0;
    if (text && length > 0)
        decode(text, length, &taken);
    else
        fUnits = 0;
    if (fUnits == 0) return taken;

    UBiDiLevel level = static_cast<UBiDiLevel>(paragraphLevel & 1);
    UErrorCode error = U_ZERO_ERROR;
    const UBiDiLevel* levels = nullptr;
    // A text of characters that are never right to left nor directional controls, in
    // a left-to-right paragraph, is all at level 0, without asking ICU.
    bool simple = level == 0;
    for (uint32_t u = 0; simple && u < fUnits; ++u) simple = neverRightToLeft(fChar[u]);
    if (fBidi && !simple) {
        ubidi_setPara(fBidi, fText.data(), static_cast<int32_t>(fUnits), level, nullptr, &error);
        if (U_SUCCESS(error)) levels = ubidi_getLevels(fBidi, &error);
    }
    for (uint32_t u = 0; u < fUnits; ++u)
        fLevel[u] = levels && U_SUCCESS(error) ? levels[u] : level;

    // Without a font every character is a cluster of its own that draws nothing.
    bool fonts = SkFontHost::Get().available();
    for (uint32_t u = 0; u < fUnits; ++u)
        fClusterAdvance[u] = !fonts && (u == 0 || !firstHalf(fText[u - 1])) ? 0 : -1;
    if (!fonts) return taken;
    splitRuns();
    bool end = paragraphEnd && taken == length;
    for (SkTextRun& run : fRuns) shapeRun(run, paragraphStart, end);
    joinClusters();
    orderRuns();
    return taken;
}

// Runs of one script, each drawn in the first face that has all of its characters;
// where no face has them all, each character takes the face that has it.
void SkTextLayout::splitRuns() {
    std::memset(fInEmoji.data(), 0, fUnits);
    uint32_t start = 0;
    hb_script_t script = HB_SCRIPT_INVALID;
    for (uint32_t u = 0; u < fUnits; ++u) {
        if (u > 0 && firstHalf(fText[u - 1])) continue;
        hb_script_t s = runScript(fChar[u]);
        if (s == HB_SCRIPT_INVALID) continue;
        if (script == HB_SCRIPT_INVALID) {
            script = s;
            continue;
        }
        if (s == script) continue;
        addFaceRuns(start, u);
        start = u;
        script = s;
    }
    addFaceRuns(start, fUnits);
}

uint32_t SkTextLayout::nextChar(uint32_t unit) const {
    return unit + (firstHalf(fText[unit]) && unit + 1 < fUnits ? 2 : 1);
}

// An emoji sequence from `unit`, within [unit, end): a flag (two regional indicators),
// or an emoji followed by any of presentation selectors, a keycap mark, skin-tone
// modifiers, tags, and further emoji each after a zero-width joiner. Its end goes to
// *sequenceEnd, and whether it is shown in colour to *color: so it is when its first
// character is, or when anything but U+FE0E (text presentation) follows it. A lone
// character shown as text by default is no sequence.
bool SkTextLayout::emojiSequenceAt(uint32_t unit, uint32_t end, uint32_t* sequenceEnd,
                                   bool* color) const {
    const SkUnichar c = fChar[unit];
    uint32_t u = nextChar(unit);
    const SkUnichar next = u < end ? fChar[u] : 0;
    // Below U+2000 only the keycaps' digits and signs, (c) and (r) begin one, and only
    // with a selector or the keycap mark after them.
    if (c < 0x2000 && next != kEmojiPresentation && next != kKeycap) return false;
    if (isRegionalIndicator(c)) {
        *sequenceEnd = isRegionalIndicator(next) ? nextChar(u) : u;
        *color = true;
        return true;
    }
    if (!isEmoji(c)) return false;
    bool shown = u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
    bool text = false;
    while (u < end) {
        const SkUnichar x = fChar[u];
        if (x == kTextPresentation) {
            text = true;
        } else if (x == kEmojiPresentation || x == kKeycap || isEmojiModifier(x) || isTag(x)) {
            shown = true;
        } else if (x == kZeroWidthJoiner && nextChar(u) < end && isEmoji(fChar[nextChar(u)])) {
            u = nextChar(u);
            shown = true;
        } else {
            break;
        }
        u = nextChar(u);
    }
    if (!text && !shown) return false;
    *sequenceEnd = u;
    *color = shown && !text;
    return true;
}

// An emoji sequence is one run in one face: the colour face when it is shown in
// colour and that face has it, otherwise the first face of the ordinary fallback
// that has all of it.
void SkTextLayout::addFaceRuns(uint32_t start, uint32_t end) {
    uint32_t from = start;
    for (uint32_t u = start; u < end;) {
        uint32_t sequenceEnd = 0;
        bool color = false;
        if (!emojiSequenceAt(u, end, &sequenceEnd, &color)) {
            u = nextChar(u);
            continue;
        }
        addTextRuns(from, u);
        fInEmoji[u] = kEmojiStart;
        for (uint32_t k = u + 1; k < sequenceEnd; ++k) fInEmoji[k] = kInsideEmoji;
        fCodepoints.clear();
        for (uint32_t k = u; k < sequenceEnd; k = nextChar(k))
            fCodepoints.push_back(static_cast<uint32_t>(fChar[k]));
        SkFontHost& host = SkFontHost::Get();
        int face = color ? host.colorFaceCovering(fCodepoints.data(), fCodepoints.size()) : -1;
        if (face < 0) face = host.faceCovering(fCodepoints.data(), fCodepoints.size());
        if (face >= 0)
            addRun(u, sequenceEnd, face);
        else
            addTextRuns(u, sequenceEnd);
        u = from = sequenceEnd;
    }
    addTextRuns(from, end);
}

void SkTextLayout::addTextRuns(uint32_t start, uint32_t end) {
    if (start >= end) return;
    SkFontHost& host = SkFontHost::Get();
    fCodepoints.clear();
    for (uint32_t u = start; u < end; ++u)
        if (u == start || !firstHalf(fText[u - 1]))
            fCodepoints.push_back(static_cast<uint32_t>(fChar[u]));
    int face = host.faceCovering(fCodepoints.data(), fCodepoints.size());
    if (face >= 0) {
        addRun(start, end, face);
        return;
    }
    uint32_t from = start;
    int current = -1;
    for (uint32_t u = start; u < end; ++u) {
        if (u > start && firstHalf(fText[u - 1])) continue;
        SkUnichar c = fChar[u];
        if (isControl(c) || (current >= 0 && joinsPrevious(c))) continue;
        const SkCharGlyph& glyph = host.lookup(c);
        int f = glyph.ink ? glyph.face : 0;
        if (current < 0) {
            current = f;
        } else if (f != current) {
            addRun(from, u, current);
            from = u;
            current = f;
        }
    }
    addRun(from, end, current < 0 ? 0 : current);
}

// No real text stacks more marks on one base; the shaper's mark positioning looks back
// over a cluster's marks for each one, so a flood of them is shaped in pieces.
const uint32_t kMaxMarksShapedTogether = 64;

void SkTextLayout::addRun(uint32_t start, uint32_t end, int face) {
    while (start < end) {
        uint32_t stop = start + 1;
        uint32_t marks = 0;
        while (stop < end && fLevel[stop] == fLevel[start]) {
            marks = isMark(fChar[stop]) ? marks + 1 : 0;
            if (marks > kMaxMarksShapedTogether) break;
            ++stop;
        }
        SkTextRun run;
        run.start = start;
        run.end = stop;
        run.face = static_cast<uint16_t>(face);
        run.level = fLevel[start];
        fRuns.push_back(run);
        start = stop;
    }
}

void SkTextLayout::addGlyph(uint32_t glyph, uint32_t cluster, int32_t xAdvance, int32_t xOffset,
                            int32_t yOffset, const SkTextRun& run, float em) {
    SkShapedGlyph g;
    g.glyph = glyph;
    g.cluster = cluster < fUnits ? cluster : run.start;
    g.face = run.face;
    g.ink = !isControl(fChar[g.cluster]);
    if (g.ink) {
        g.advance = static_cast<float>(xAdvance) / em;
        g.xOffset = static_cast<float>(xOffset) / em;
        g.yOffset = static_cast<float>(yOffset) / em;
    }
    float& advance = fClusterAdvance[g.cluster];
    if (advance < 0) advance = 0;
    advance += g.advance;
    fWidth += g.advance;
    fGlyphs.push_back(g);
}

// Every glyph the shaping buffer holds.
void SkTextLayout::addShaped(const SkTextRun& run, float em) {
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(fBuffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(fBuffer, nullptr);
    for (unsigned i = 0; i < count; ++i)
        addGlyph(infos[i].codepoint, infos[i].cluster, positions[i].x_advance,
                 positions[i].x_offset, positions[i].y_offset, run, em);
}

// Units [start, end) of the text into the shaping buffer, shaped in the run's face
// and direction; `script` as the shaper guesses it for the whole run (invalid: the
// shaper guesses from these units).
void SkTextLayout::shapeUnits(hb_font_t* font, const SkTextRun& run, uint32_t start, uint32_t end,
                              bool textStart, bool textEnd, uint32_t script) {
    hb_buffer_clear_contents(fBuffer);
    hb_buffer_add_utf16(fBuffer, reinterpret_cast<const uint16_t*>(fText.data()),
                        static_cast<int>(fUnits), start, static_cast<int>(end - start));
    hb_buffer_set_direction(fBuffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(fBuffer, static_cast<hb_script_t>(script));
    hb_buffer_guess_segment_properties(fBuffer);
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (textStart) flags |= HB_BUFFER_FLAG_BOT;
    if (textEnd) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(fBuffer, static_cast<hb_buffer_flags_t>(flags));
    hb_shape(font, fBuffer, nullptr, 0);
    ++gShaped;
}

// Units [start, end) of the run as the shape cache knows them: with the units the
// shaper reads as context past the run's edges (how its first and last letters join),
// and none where a space of the run is next to them.
SkShapeCache::Span SkTextLayout::spanOf(const SkTextRun& run, uint32_t start, uint32_t end) const {
    uint32_t from = start, to = end;
    if (start == run.start)
        from = start > SkShapeCache::kRunContext ? start - SkShapeCache::kRunContext : 0;
    if (end == run.end) to = std::min(fUnits, end + SkShapeCache::kRunContext);
    return {fText.data() + from, to - from, start - from, to - end};
}

// A run shaped whole, or found as it was shaped before in the same units around it.
void SkTextLayout::shapeWhole(hb_font_t* font, const SkTextRun& run, bool textStart, bool textEnd,
                              uint32_t script, float em) {
    SkShapeCache& cache = SkShapeCache::Get();
    const SkShapeCache::Props props{run.face, (run.level & 1) != 0, textStart, textEnd, script};
    const SkShapeCache::Span span = spanOf(run, run.start, run.end);
    uint32_t count = 0;
    if (const SkShapeCache::Glyph* glyphs = cache.findRun(props, span, &count)) {
        for (uint32_t i = 0; i < count; ++i)
            addGlyph(glyphs[i].glyph, run.start + glyphs[i].cluster, glyphs[i].xAdvance,
                     glyphs[i].xOffset, glyphs[i].yOffset, run, em);
        return;
    }
    shapeUnits(font, run, run.start, run.end, textStart, textEnd, HB_SCRIPT_INVALID);
    unsigned shaped = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(fBuffer, &shaped);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(fBuffer, nullptr);
    cache.keepRun(props, span, run.start, infos, positions, shaped);
    addShaped(run, em);
}

void SkTextLayout::shapeRun(SkTextRun& run, bool paragraphStart, bool paragraphEnd) {
    run.glyphStart = run.glyphEnd = static_cast<uint32_t>(fGlyphs.size());
    SkFontHost& host = SkFontHost::Get();
    hb_font_t* font = host.shapingFont(run.face);
    const SkFace& face = host.face(run.face);
    if (!font) return;
    const float em = face.unitsPerEm;
    const bool textStart = paragraphStart && run.start == 0;
    const bool textEnd = paragraphEnd && run.end == fUnits;
    // The script the shaper would guess for the run, given to each word: a word of
    // digits alone would otherwise be shaped as no script at all.
    hb_unicode_funcs_t* unicode = hb_buffer_get_unicode_funcs(fBuffer);
    hb_script_t script = HB_SCRIPT_INVALID;
    for (uint32_t u = run.start; u < run.end && script == HB_SCRIPT_INVALID; ++u) {
        hb_script_t s = hb_unicode_script(unicode, static_cast<hb_codepoint_t>(fChar[u]));
        if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) script = s;
    }
    const bool rightToLeft = run.level & 1;
    SkShapeCache& cache = SkShapeCache::Get();
    if (!cache.wordsApart(run.face, font, static_cast<uint32_t>(script), rightToLeft)) {
        shapeWhole(font, run, textStart, textEnd, static_cast<uint32_t>(script), em);
        run.glyphEnd = static_cast<uint32_t>(fGlyphs.size());
        return;
    }

    // Words in the order the shaper gives a run's glyphs: a right-to-left run's last
    // word first.
    auto shapeWord = [&](uint32_t start, uint32_t end) {
        SkShapeCache::Props props{run.face, rightToLeft, textStart && start == run.start,
                                  textEnd && end == run.end, static_cast<uint32_t>(script)};
        const SkShapeCache::Span word = spanOf(run, start, end);
        uint32_t count = 0;
        const SkShapeCache::Glyph* glyphs = cache.find(props, word, &count);
        if (!glyphs) {
            shapeUnits(font, run, start, end, props.textStart, props.textEnd, script);
            unsigned shaped = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(fBuffer, &shaped);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(fBuffer, nullptr);
            glyphs = cache.keep(props, word, start, infos, positions, shaped);
            if (!glyphs) {
                addShaped(run, em);
                return;
            }
            count = shaped;
        }
        for (uint32_t i = 0; i < count; ++i)
            addGlyph(glyphs[i].glyph, start + glyphs[i].cluster, glyphs[i].xAdvance,
                     glyphs[i].xOffset, glyphs[i].yOffset, run, em);
    };
    // A space is a word of its own, unless a mark or the like follows it: the shaper
    // puts that in the space's cluster, so the space begins the word after it.
    if (!rightToLeft) {
        for (uint32_t start = run.start; start < run.end;) {
            uint32_t end = start + 1;
            if (fText[start] != u' ' || (end < run.end && continuesCluster(fChar[end])))
                while (end < run.end && fText[end] != u' ') ++end;
            shapeWord(start, end);
            start = end;
        }
    } else {
        for (uint32_t end = run.end; end > run.start;) {
            uint32_t start = end - 1;
            if (fText[start] != u' ') {
                while (start > run.start && fText[start - 1] != u' ') --start;
                if (start > run.start && continuesCluster(fChar[start])) --start;
            }
            shapeWord(start, end);
            end = start;
        }
    }
    run.glyphEnd = static_cast<uint32_t>(fGlyphs.size());
}

// A line must not end inside a cluster as a reader sees it. The shaper gives the half
// form of a conjunct a cluster of its own, so the consonant after a virama belongs to
// the cluster before it; and so does a mark that begins a run (a flood of marks shaped
// in pieces).
void SkTextLayout::joinClusters() {
    // And a cluster never starts inside a grapheme cluster as ICU's rules find them:
    // not inside an emoji sequence (its face may lack the ligature), nor at a joiner,
    // and elsewhere as ICU says, asked only next to the rare characters that need it.
    bool ask = false;
    for (uint32_t u = 0; u < fUnits && !ask; ++u)
        ask = joinsOtherwise(fText[u]) || (beyondBmp(fText[u]) && !fInEmoji[u]);
    if (ask) {
        UErrorCode error = U_ZERO_ERROR;
        if (!fGraphemes)
            fGraphemes =
                ubrk_open(UBRK_CHARACTER, "", fText.data(), static_cast<int32_t>(fUnits), &error);
        else
            ubrk_setText(fGraphemes, fText.data(), static_cast<int32_t>(fUnits), &error);
        ask = fGraphemes && U_SUCCESS(error);
    }
    uint32_t start = 0;  // the last cluster's first unit
    for (uint32_t u = 1; u < fUnits; ++u) {
        if (fClusterAdvance[u] < 0) continue;
        const SkUnichar c = fChar[u], previous = fChar[u - 1];
        bool joins =
            fInEmoji[u] == kInsideEmoji || c == kZeroWidthJoiner || c == 0x200C || isMark(c);
        // A virama (combining class 9) lies far above U+0300.
        joins = joins || (previous >= 0x300 && u_getCombiningClass(previous) == 9 && u_isalpha(c));
        if (!joins && ask) {
            const bool near = joinsOtherwise(fText[u]) || joinsOtherwise(fText[u - 1]) ||
                              (beyondBmp(fText[u]) && !fInEmoji[u]) ||
                              (beyondBmp(fText[u - 1]) && !fInEmoji[u - 1]);
            joins = near && !ubrk_isBoundary(fGraphemes, static_cast<int32_t>(u));
        }
        if (joins && fClusterAdvance[start] >= 0) {
            fClusterAdvance[start] += fClusterAdvance[u];
            fClusterAdvance[u] = -1;
            continue;
        }
        start = u;
    }
}

void SkTextLayout::orderRuns() {
    size_t n = fRuns.size();
    fRunLevels.resize(n);
    fVisual.resize(n);
    for (size_t i = 0; i < n; ++i) fRunLevels[i] = fRuns[i].level;
    ubidi_reorderVisual(fRunLevels.data(), static_cast<int32_t>(n), fVisual.data());
}

// The glyphs of `run` whose clusters lie in [start, end): clusters rise along a left-to-
// right run's glyphs and fall along a right-to-left one's.
void SkTextLayout::addLinePiece(const SkTextRun& run, uint32_t start, uint32_t end, uint8_t level) {
    if (start >= end) return;
    const SkShapedGlyph* first = fGlyphs.data() + run.glyphStart;
    const SkShapedGlyph* last = fGlyphs.data() + run.glyphEnd;
    bool rtl = (run.level & 1) != 0;
    auto before = [rtl](const SkShapedGlyph& g, uint32_t unit) {
        return rtl ? g.cluster >= unit : g.cluster < unit;
    };
    const SkShapedGlyph* from = std::lower_bound(first, last, rtl ? end : start, before);
    const SkShapedGlyph* to = std::lower_bound(from, last, rtl ? start : end, before);
    SkTextRun piece = run;
    piece.start = start;
    piece.end = end;
    piece.level = level;
    piece.glyphStart = static_cast<uint32_t>(from - fGlyphs.data());
    piece.glyphEnd = static_cast<uint32_t>(to - fGlyphs.data());
    fLine.push_back(piece);
}

size_t SkTextLayout::orderLine(uint32_t start, uint32_t end, int paragraphLevel) {
    fLine.clear();
    if (end > fUnits) end = fUnits;
    uint32_t trailing = end;  // white space at the line's end takes the paragraph's level
    while (trailing > start && fChar[trailing - 1] >= 1 && fChar[trailing - 1] <= 0x20) --trailing;
    for (const SkTextRun& run : fRuns) {
        if (run.end <= start || run.start >= end) continue;
        uint32_t a = std::max(run.start, start), b = std::min(run.end, end);
        addLinePiece(run, a, std::min(b, trailing), run.level);
        addLinePiece(run, std::max(a, trailing), b, static_cast<uint8_t>(paragraphLevel & 1));
    }
    size_t n = fLine.size();
    fLineLevels.resize(n);
    fLineVisual.resize(n);
    for (size_t i = 0; i < n; ++i) fLineLevels[i] = fLine[i].level;
    ubidi_reorderVisual(fLineLevels.data(), static_cast<int32_t>(n), fLineVisual.data());
    return n;
}

uint32_t SkTextLayout::unitAt(size_t byte) const {
    uint32_t low = 0, high = fUnits;  // fByte[low] <= byte < fByte[high]
    if (byte >= fByte[fUnits]) return fUnits;
    while (high - low > 1) {
        uint32_t middle = low + (high - low) / 2;
        if (fByte[middle] <= byte)
            low = middle;
        else
            high = middle;
    }
    // Both halves of a surrogate pair start at the same byte: the character's unit is
    // its first half.
    if (low > 0 && fByte[low - 1] == fByte[low]) --low;
    return low;
}

uint32_t SkTextLayout::lastBreak(uint32_t after, uint32_t unit) {
    if (unit > fUnits) unit = fUnits;
    if (fBreaksStale) {
        UErrorCode error = U_ZERO_ERROR;
        if (!fBreaks) {
            fBreaks = ubrk_open(UBRK_LINE, "", fText.data(), static_cast<int32_t>(fUnits), &error);
            if (U_FAILURE(error)) fBreaks = nullptr;
        } else {
            ubrk_setText(fBreaks, fText.data(), static_cast<int32_t>(fUnits), &error);
        }
        if (!fBreaks || U_FAILURE(error)) return 0;
        fBreaksStale = false;
    }
    int32_t p = ubrk_preceding(fBreaks, static_cast<int32_t>(unit) + 1);
    if (p == UBRK_DONE || p <= static_cast<int32_t>(after)) return 0;
    uint32_t at = static_cast<uint32_t>(p);
    while (at > after && at < fUnits && !clusterStart(at)) --at;
    return at > after ? at : 0;
}
