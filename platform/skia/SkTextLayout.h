#pragma once

// One stretch of a paragraph of UTF-8 text laid out: its characters as UTF-16 units,
// their bidi levels (ICU's bidi algorithm, the paragraph's direction given), runs of
// one script, one face and one direction, and the glyphs HarfBuzz shaped for each run.
// Line breaking reads the advance of each cluster in logical order; drawing reads the
// runs in visual order. Advances and offsets are in ems, y upward.
//
// A layout owns its arrays and keeps them from one use to the next, so a warm layout
// allocates nothing; no stretch holds more than kMaxUnits units, which bounds them.
// Callers hold SkFontHost::Mutex().

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SkShapeCache.h"
#include "SkUTF8.h"

struct UBiDi;
struct UBreakIterator;
struct hb_buffer_t;
struct hb_font_t;

struct SkShapedGlyph {
    uint32_t glyph = 0;
    uint32_t cluster = 0;  // unit of the cluster's first character
    float advance = 0;
    float xOffset = 0;
    float yOffset = 0;
    uint16_t face = 0;
    bool ink = false;  // false for controls and glyphs that draw nothing
};

// Glyphs [glyphStart, glyphEnd) draw units [start, end), in the order they are drawn.
struct SkTextRun {
    uint32_t start = 0, end = 0;
    uint32_t glyphStart = 0, glyphEnd = 0;
    uint16_t face = 0;
    uint8_t level = 0;  // odd: right to left
};

class SkTextLayout {
public:
    static const uint32_t kMaxUnits = 8192;

    SkTextLayout();
    ~SkTextLayout();
    SkTextLayout(const SkTextLayout&) = delete;
    SkTextLayout& operator=(const SkTextLayout&) = delete;

    // The layouts the line breaker measures with: a few, so that the paragraphs of a
    // text counted and then drawn are each laid out once. The one holding the stretch,
    // or null.
    static SkTextLayout* FindBreaking(const char text[], size_t length, int paragraphLevel,
                                      bool paragraphStart, bool paragraphEnd);
    // The one to lay a stretch out in: the one holding it, or the longest unused.
    static SkTextLayout& ForBreaking(const char text[], size_t length, int paragraphLevel,
                                     bool paragraphStart, bool paragraphEnd);
    // The layout lines are drawn with when the breaker's does not hold them.
    static SkTextLayout& ForDrawing();

    // How many times the shaper has run since the process began.
    static uint64_t Shaped();

    // Who laid the layout out last (a line breaker's serial number).
    uint64_t owner() const { return fOwner; }
    void setOwner(uint64_t owner) { fOwner = owner; }

    // Whether the last layOut() was of exactly this, so that its result stands.
    bool holds(const char text[], size_t length, int paragraphLevel, bool paragraphStart,
               bool paragraphEnd) const;

    // 0 for left to right, 1 for right to left: the direction of the first strong
    // character outside isolates, left to right when there is none.
    static int ParagraphLevel(const char text[], size_t length);

    // Lays out the text from its start, as much as fits in kMaxUnits units (always at
    // least one character); returns the bytes taken. `paragraphStart`/`End` say whether
    // the stretch begins or ends its paragraph, for shaping at the edges.
    size_t layOut(const char text[], size_t length, int paragraphLevel, bool paragraphStart,
                  bool paragraphEnd);

    uint32_t units() const { return fUnits; }
    // Byte offset of a unit's character from the stretch's start; units() gives its length.
    size_t byteOf(uint32_t unit) const { return fByte[unit]; }
    // The unit whose character starts at or before the byte offset.
    uint32_t unitAt(size_t byte) const;
    SkUnichar charAt(uint32_t unit) const { return fChar[unit]; }
    bool clusterStart(uint32_t unit) const { return fClusterAdvance[unit] >= 0; }
    float clusterAdvance(uint32_t unit) const {
        return fClusterAdvance[unit] > 0 ? fClusterAdvance[unit] : 0;
    }
    float width() const { return fWidth; }  // ems

    // The runs in visual order, after the bidi reordering of a line.
    size_t runCount() const { return fVisual.size(); }
    const SkTextRun& visualRun(size_t i) const { return fRuns[fVisual[i]]; }
    const SkShapedGlyph& glyph(uint32_t i) const { return fGlyphs[i]; }

    // One line of the stretch, units [start, end), reordered for display on its own
    // (its trailing white space at the paragraph's level): afterwards lineRun(i) gives
    // its pieces of runs, left to right, each with the glyphs it draws.
    size_t orderLine(uint32_t start, uint32_t end, int paragraphLevel);
    const SkTextRun& lineRun(size_t i) const { return fLine[fLineVisual[i]]; }

    // The last line-break opportunity after `after` and at or before `unit`, moved back
    // to a cluster's start; 0 when there is none.
    uint32_t lastBreak(uint32_t after, uint32_t unit);

private:
    // The last stretch laid out, when its text is at most this long.
    static const size_t kKeptBytes = 4096;
    struct Last {
        std::vector<char> text;
        size_t length = 0, taken = 0;
        int level = 0;
        bool start = false, end = false, valid = false;
        uint32_t fonts = 0;
    };

    size_t layOutAnew(const char text[], size_t length, int paragraphLevel, bool paragraphStart,
                      bool paragraphEnd);
    void decode(const char text[], size_t length, size_t* taken);
    void splitRuns();
    void addRun(uint32_t start, uint32_t end, int face);
    void addFaceRuns(uint32_t start, uint32_t end);
    void addTextRuns(uint32_t start, uint32_t end);
    uint32_t nextChar(uint32_t unit) const;
    bool emojiSequenceAt(uint32_t unit, uint32_t end, uint32_t* sequenceEnd, bool* color) const;
    void shapeRun(SkTextRun& run, bool paragraphStart, bool paragraphEnd);
    void shapeUnits(hb_font_t* font, const SkTextRun& run, uint32_t start, uint32_t end,
                    bool textStart, bool textEnd, uint32_t script);
    SkShapeCache::Span spanOf(const SkTextRun& run, uint32_t start, uint32_t end) const;
    void shapeWhole(hb_font_t* font, const SkTextRun& run, bool textStart, bool textEnd,
                    uint32_t script, float em);
    void addShaped(const SkTextRun& run, float em);
    void addGlyph(uint32_t glyph, uint32_t cluster, int32_t xAdvance, int32_t xOffset,
                  int32_t yOffset, const SkTextRun& run, float em);
    void joinClusters();
    void orderRuns();
    void addLinePiece(const SkTextRun& run, uint32_t start, uint32_t end, uint8_t level);

    uint32_t fUnits = 0;
    float fWidth = 0;
    std::vector<char16_t> fText;         // the units, kMaxUnits + 1 reserved
    std::vector<uint32_t> fByte;         // per unit, and one past the last
    std::vector<SkUnichar> fChar;        // per unit: its character (both halves of a pair)
    std::vector<float> fClusterAdvance;  // per unit: the cluster's advance, -1 inside one
    std::vector<uint8_t> fLevel;         // per unit
    // Per unit: in an emoji sequence, and whether its first unit.
    static const uint8_t kEmojiStart = 1, kInsideEmoji = 2;
    std::vector<uint8_t> fInEmoji;
    std::vector<uint32_t> fCodepoints;  // scratch for one run's characters
    std::vector<SkTextRun> fRuns;       // logical order
    std::vector<uint8_t> fRunLevels;
    std::vector<int32_t> fVisual;  // run indices in visual order
    std::vector<SkShapedGlyph> fGlyphs;
    std::vector<SkTextRun> fLine;  // pieces of runs of the line orderLine() was given
    std::vector<uint8_t> fLineLevels;
    std::vector<int32_t> fLineVisual;
    UBiDi* fBidi = nullptr;
    UBreakIterator* fBreaks = nullptr;
    UBreakIterator* fGraphemes = nullptr;
    bool fBreaksStale = true;  // the break iterator has not seen this stretch yet
    hb_buffer_t* fBuffer = nullptr;
    Last fLast;
    uint64_t fOwner = 0;
    uint64_t fUsed = 0;  // when it was last asked for, for the choice of one to reuse
};
