#pragma once

// Shaped words and runs, so that text already seen is not shaped again. Subtitles say
// the same words over and over: a run of text is shaped word by word (a word ends at a
// space, and each space is a word of its own) and each word's glyphs are kept. That
// gives the glyphs the whole run would, for a face none of whose substitutions or
// positionings the run's shaping applies involves its space glyph: nothing then
// reaches across a space (the words are shaped in their text, so the shaper still sees
// what surrounds them). wordsApart() tells which faces those are, for a script and a
// direction. The other runs, and those of scripts written without spaces between
// words, are shaped whole and kept whole: the same line comes again when a subtitle
// is posted again.
//
// Bounded, in storage made once, whose pages are touched only as it fills: words at
// most 2,048 (half of 4,096 slots), 65,536 UTF-16 units and 65,536 glyphs, 1.5 MiB;
// runs at most 1,024 (half of 2,048 slots), 32,768 units with their context and 32,768
// glyphs, 0.8 MiB. When any part of either is full, that one starts over. Nothing is
// allocated after that. Guarded by SkFontHost::Mutex(), like the faces.

#include <cstddef>
#include <cstdint>

struct hb_font_t;
struct hb_glyph_info_t;
struct hb_glyph_position_t;

class SkShapeCache {
public:
    // One glyph as the shaper gave it, in font units; the cluster counts units from
    // the word's or run's first.
    struct Glyph {
        uint32_t glyph;
        uint32_t cluster;
        int32_t xAdvance;
        int32_t xOffset;
        int32_t yOffset;
    };

    // What besides its units a word's or run's glyphs depend on. The shaping font is
    // the face at its units per em whatever the text size, and no feature is asked for:
    // neither is part of it.
    struct Props {
        uint16_t face;
        bool rightToLeft;
        bool textStart;  // the word or run starts its paragraph
        bool textEnd;    // it ends it
        uint32_t script;
    };

    // A word or run in the units the shaper was given around it, which it reads as
    // context (five characters on either side at most, so ten units): units[0, length)
    // holds `before` units, the word or run, and `after` units. A word inside its run
    // has a space on either side, which no shaper looks past: its context is left out.
    struct Span {
        const char16_t* units;
        uint32_t length;
        uint32_t before;
        uint32_t after;
    };

    static const uint32_t kMaxWordUnits = 64;
    static const uint32_t kMaxRunUnits = 512;  // longer runs are shaped every time
    static const uint32_t kRunContext = 10;

    static SkShapeCache& Get();

    // Whether the face's words in the script and direction may be shaped apart
    // (worked out once for each).
    bool wordsApart(int face, hb_font_t* font, uint32_t script, bool rightToLeft);

    // The word's glyphs, or null when it has not been kept.
    const Glyph* find(const Props& props, const Span& word, uint32_t* count);
    // Keeps the shaper's glyphs for the word, whose first unit is `start` in the text
    // it was shaped in; returns them as find() would, or null when the word is too
    // long to keep.
    const Glyph* keep(const Props& props, const Span& word, uint32_t start,
                      const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                      uint32_t count);

    // The same for a run shaped whole. A run is kept only as the shaper gave it: not
    // when it is too long, nor when a cluster lies outside it.
    const Glyph* findRun(const Props& props, const Span& run, uint32_t* count);
    const Glyph* keepRun(const Props& props, const Span& run, uint32_t start,
                         const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                         uint32_t count);

    // Off, nothing is kept or found and every run is shaped whole: the shaper's own
    // result, to hold the kept one against.
    void setEnabled(bool enabled);
    void clear();

private:
    SkShapeCache();
    struct Storage;
    Storage* fStorage;
};
