#pragma once

// The process's fonts: the default face (DejaVu Sans), the faces fontconfig offers for
// characters it lacks, and which face and glyph draw each character. SkFontHost owns
// every FreeType face and the fontconfig set it searches; it is made on first use and
// never destroyed, since text may be drawn while the process exits. It takes no lock
// of its own: every caller holds SkFontHost::Mutex(), which also guards the glyph cache.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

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
    int sortedFace(int i);
    SkCharGlyph resolve(SkUnichar c);
    bool findFallback(SkUnichar c, SkCharGlyph* out);
    SkCharGlyph glyphOf(int face, uint32_t glyph) const;

    bool fLoaded = false;
    bool fFontconfigReleased = false;  // the process is exiting
    std::string fFontFile;             // the one file to use, or "" for fontconfig
    FT_Library fLibrary = nullptr;
    FcConfig* fConfig = nullptr;
    FcFontSet* fSorted = nullptr;  // fonts by closeness to the default face
    std::vector<int> fSortedFace;  // per sorted font: face index, -1 unusable, -2 not opened
    std::vector<std::unique_ptr<SkFace>> fFaces;
    std::unordered_map<SkUnichar, SkCharGlyph> fChars;
    SkCharGlyph fAscii[128];
    bool fAsciiKnown[128] = {};
};

typedef std::lock_guard<std::mutex> SkAutoFontLock;
