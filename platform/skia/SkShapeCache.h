#pragma once

// Shaped words, so that a word already seen is not shaped again. Subtitles say the
// same words over and over: a run of text is shaped word by word (a word ends at a
// space, and each space is a word of its own) and each word's glyphs are kept. That
// gives the glyphs the whole run would, for a face none of whose substitutions or
// positionings involves its space glyph: nothing then reaches across a space (the
// words are shaped in their text, so the shaper still sees what surrounds them).
// wordsApart() tells which faces those are; others are shaped a run at a time, and
// so are the scripts written without spaces between words.
//
// Bounded: at most 2,048 words (half of 4,096 slots), 65,536 UTF-16 units and
// 65,536 glyphs, in storage made once, 1.5 MiB in all; when any of them is full it
// starts over. Nothing is allocated after that. Guarded by
// SkFontHost::Mutex(), like the faces.

#include <cstddef>
#include <cstdint>

struct hb_font_t;
struct hb_glyph_info_t;
struct hb_glyph_position_t;

class SkShapeCache {
public:
    // One glyph as the shaper gave it, in font units; the cluster counts units from
    // the word's first.
    struct Glyph {
        uint32_t glyph;
        uint32_t cluster;
        int32_t xAdvance;
        int32_t xOffset;
        int32_t yOffset;
    };

    // What besides its units a word's glyphs depend on.
    struct Props {
        uint16_t face;
        bool rightToLeft;
        bool textStart;  // the word starts its paragraph
        bool textEnd;    // the word ends it
        uint32_t script;
    };

    static const uint32_t kMaxWordUnits = 64;

    static SkShapeCache& Get();

    // Whether the face's words in the script and direction may be shaped apart
    // (worked out once for each).
    bool wordsApart(int face, hb_font_t* font, uint32_t script, bool rightToLeft);

    // The word's glyphs, or null when it has not been kept.
    const Glyph* find(const Props& props, const char16_t* units, uint32_t length, uint32_t* count);
    // Keeps the shaper's glyphs for the word, whose first unit is `start` in the text
    // it was shaped in; returns them as find() would, or null when the word is too
    // long to keep.
    const Glyph* keep(const Props& props, const char16_t* units, uint32_t length, uint32_t start,
                      const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                      uint32_t count);

    void clear();

private:
    SkShapeCache();
    struct Storage;
    Storage* fStorage;
};
