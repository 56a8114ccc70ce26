#pragma once

// The process's fonts: the default face (DejaVu Sans), the faces fontconfig offers for
// characters it lacks, which face and glyph draw each character, and which face draws
// a whole run of text. SkFontHost owns every FreeType face, its HarfBuzz font and the
// fontconfig set it searches; it is made on first use and never destroyed, since text
// may be drawn while the process exits. It takes no lock of its own: every caller
// holds SkFontHost::Mutex(), which also guards the glyph cache.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

#include <hb.h>

#include "SkUTF8.h"

// One face. Metrics are in ems (design units over units per em), so a text size in
// pixels scales them; y grows upward as in the font.
struct SkFace {
    FT_Face ft = nullptr;
    std::string family;
    std::string file;
    int index = 0;
    float ascent = 0;                              // above the baseline, positive
    float descent = 0;                             // below the baseline, positive
    float height = 0;                              // baseline to baseline, as the font gives it
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // box around every glyph
    float unitsPerEm = 1;
    hb_font_t* hb = nullptr;  // shaping in font units; made on first use
    // A colour face holds bitmaps in colour at fixed sizes only: its glyphs are loaded
    // from the strike at strikePpem pixels an em and scaled to the size drawn.
    bool color = false;
    int strike = -1;
    float strikePpem = 0;
};

// What one character draws.
struct SkCharGlyph {
    uint16_t face = 0;   // the host's face index; 0 is the default face
    uint32_t glyph = 0;  // 0 is the face's missing-glyph box
    bool ink = false;    // false: nothing to draw (controls, or no font at all)
    float advance = 0;   // ems
};

class SkFontHost {
public:
    static SkFontHost& Get();
    static std::mutex& Mutex();

    // A default face could be loaded (loading it on first use).
    bool available();
    // Null without any usable font.
    const SkFace* defaultFace();
    const SkFace& face(int index) const { return *fFaces[static_cast<size_t>(index)]; }
    const SkCharGlyph& lookup(SkUnichar c);
    // The first face, the default one and then fontconfig's sorted list, whose character
    // map has every one of the code points; -1 when none has them all.
    int faceCovering(const uint32_t codepoints[], size_t count);
    // The face's HarfBuzz font at its units per em, or null when HarfBuzz refuses it.
    hb_font_t* shapingFont(int index);

    // The colour face fontconfig gives for emoji, if it has a glyph for each of the code
    // points (default-ignorable ones aside); -1 when it lacks one, or when there is no
    // colour face (none installed, a font file given alone, or colour faces hidden).
    int colorFaceCovering(const uint32_t codepoints[], size_t count);
    // Leave colour faces out from now on, as on a device image without them; emoji
    // then take the monochrome faces of the ordinary fallback. For hosts and tests.
    void hideColorFaces(bool hide);

    // Entries the per-code-point table keeps before it starts over: about 3.7 MiB of
    // map at most (48 bytes an entry and the buckets).
    static const size_t kMaxLookups = 1u << 16;

    // Changes whenever the faces are unloaded: what was laid out with them is stale.
    uint32_t generation() const { return fGeneration; }

    // Use only this font file from now on ("": the normal lookup). For hosts and tests.
    void useFontFile(const std::string& path);

private:
    SkFontHost() = default;

    void load();
    void loadFontconfig();
    static void ReleaseFontconfigAtExit();
    void unload();
    bool openDefault();
    bool matchFamily(const char* family, bool exactFamily, std::string* file, int* index);
    int openFace(const std::string& file, int index);
    int openColorFace(const std::string& file, int index);
    int colorFace();
    int sortedFace(int i);
    SkCharGlyph resolve(SkUnichar c);
    bool findFallback(SkUnichar c, SkCharGlyph* out);
    void indexPages();
    bool sortedHas(int i, uint32_t c) const;
    bool faceHasAll(int face, const uint32_t codepoints[], size_t count);
    SkCharGlyph glyphOf(int face, uint32_t glyph) const;

    bool fLoaded = false;
    uint32_t fGeneration = 0;
    bool fFontconfigReleased = false;  // the process is exiting
    std::string fFontFile;             // the one file to use, or "" for fontconfig
    bool fHideColor = false;
    int fColorFace = -2;  // the colour face's index, -1 none, -2 not looked for yet
    FT_Library fLibrary = nullptr;
    FcConfig* fConfig = nullptr;
    FcFontSet* fSorted = nullptr;  // fonts by closeness to the default face
    std::vector<int> fSortedFace;  // per sorted font: face index, -1 unusable, -2 not opened
    std::vector<FcCharSet*> fSortedChars;  // per sorted font, owned by fSorted; null: none
    // Per page of 256 code points, the sorted fonts with any character in it, in order:
    // the fallback search for a code point looks at these alone.
    std::vector<std::vector<uint16_t>> fPageFonts;
    std::vector<std::unique_ptr<SkFace>> fFaces;
    std::unordered_map<SkUnichar, SkCharGlyph> fChars;
    SkCharGlyph fAscii[128];
    bool fAsciiKnown[128] = {};
};

typedef std::lock_guard<std::mutex> SkAutoFontLock;
