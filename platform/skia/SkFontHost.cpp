#include "SkFontHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include FT_ADVANCES_H

#include <hb-ft.h>

#include "SkFontFile.h"
#include "SkGlyphCache.h"
#include "host/System.h"

namespace {

const char kDefaultFamily[] = "DejaVu Sans";
const char kDefaultFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const size_t kMaxFaces = 1024;  // face indices travel as 16 bits
const uint32_t kPages = 0x110000 >> 8;

bool isControl(SkUnichar c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Joiners, variation selectors and tags draw nothing of their own: a face need not
// have them to draw a sequence that holds them (the shaper hides those it lacks).
bool needsNoGlyph(SkUnichar c) {
    return isControl(c) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

bool patternHasFamily(FcPattern* pattern, const char* family) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(value), family) == 0) return true;
    return false;
}

bool patternFile(FcPattern* pattern, std::string* file, int* index) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &path) != FcResultMatch) return false;
    *file = reinterpret_cast<const char*>(path);
    *index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, index);
    return true;
}

// Colour and bitmap-only faces cannot give coverage at any size; leave them out.
bool patternDrawable(FcPattern* pattern) {
    FcBool value = FcFalse;
    if (FcPatternGetBool(pattern, FC_SCALABLE, 0, &value) == FcResultMatch && !value) return false;
    if (FcPatternGetBool(pattern, FC_COLOR, 0, &value) == FcResultMatch && value) return false;
    return true;
}

}  // namespace

SkFontHost& SkFontHost::Get() {
    static SkFontHost* host = new SkFontHost;
    return *host;
}

std::mutex& SkFontHost::Mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

bool SkFontHost::available() { return defaultFace() != nullptr; }

const SkFace* SkFontHost::defaultFace() {
    load();
    return fFaces.empty() ? nullptr : fFaces[0].get();
}

const SkCharGlyph& SkFontHost::lookup(SkUnichar c) {
    if (c >= 0 && c < 128 && fAsciiKnown[c]) return fAscii[c];
    auto it = fChars.find(c);
    if (it != fChars.end()) return it->second;
    SkCharGlyph glyph = resolve(c);
    if (c >= 0 && c < 128) {
        fAscii[c] = glyph;
        fAsciiKnown[c] = true;
        return fAscii[c];
    }
    // A text of many distinct characters must not grow the table without end; starting
    // over costs one more search per character, which the page index keeps short.
    if (fChars.size() >= kMaxLookups) fChars.clear();
    return fChars.emplace(c, glyph).first->second;
}

bool SkFontHost::faceHasAll(int face, const uint32_t codepoints[], size_t count) {
    if (face == 0) {  // what the default face has is in the lookup table already
        for (size_t i = 0; i < count; ++i) {
            SkUnichar c = static_cast<SkUnichar>(codepoints[i]);
            if (needsNoGlyph(c)) continue;
            const SkCharGlyph& glyph = lookup(c);
            if (glyph.face != 0 || glyph.glyph == 0) return false;
        }
        return true;
    }
    FT_Face ft = fFaces[static_cast<size_t>(face)]->ft;
    for (size_t i = 0; i < count; ++i)
        if (!needsNoGlyph(static_cast<SkUnichar>(codepoints[i])) &&
            FT_Get_Char_Index(ft, codepoints[i]) == 0)
            return false;
    return true;
}

bool SkFontHost::sortedHas(int i, uint32_t c) const {
    FcCharSet* chars = fSortedChars[static_cast<size_t>(i)];
    return needsNoGlyph(static_cast<SkUnichar>(c)) || (chars && FcCharSetHasChar(chars, c));
}

// Candidates come from the page of the run's first character that is not a control:
// a face without any character of that page cannot cover the run.
int SkFontHost::faceCovering(const uint32_t codepoints[], size_t count) {
    if (!defaultFace()) return -1;
    if (faceHasAll(0, codepoints, count)) return 0;
    if (!fFontFile.empty() || !fSorted) return -1;
    size_t first = 0;
    while (first < count && needsNoGlyph(static_cast<SkUnichar>(codepoints[first]))) ++first;
    if (first == count || codepoints[first] > 0x10FFFF) return -1;
    for (uint16_t i : fPageFonts[codepoints[first] >> 8]) {
        size_t k = first;
        while (k < count && sortedHas(i, codepoints[k])) ++k;
        if (k < count) continue;
        int face = sortedFace(i);
        if (face > 0 && faceHasAll(face, codepoints, count)) return face;
    }
    return -1;
}

hb_font_t* SkFontHost::shapingFont(int index) {
    SkFace& face = *fFaces[static_cast<size_t>(index)];
    if (face.hb) return face.hb;
    hb_face_t* hbFace = hb_ft_face_create_referenced(face.ft);
    face.hb = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    if (hb_font_get_empty() == face.hb) face.hb = nullptr;
    return face.hb;
}

int SkFontHost::colorFaceCovering(const uint32_t codepoints[], size_t count) {
    int face = colorFace();
    if (face < 0) return -1;
    FT_Face ft = fFaces[static_cast<size_t>(face)]->ft;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        if (needsNoGlyph(static_cast<SkUnichar>(codepoints[i]))) continue;
        if (codepoints[i] > 0x10FFFF || FT_Get_Char_Index(ft, codepoints[i]) == 0) return -1;
        any = true;
    }
    return any ? face : -1;
}

// The face fontconfig gives for the family "emoji" in colour (Debian's colour emoji
// font names itself so), when the face it gives really is one in colour.
int SkFontHost::colorFace() {
    if (fColorFace != -2) return fColorFace;
    fColorFace = -1;
    if (!defaultFace() || fHideColor || !fFontFile.empty() || !fConfig) return fColorFace;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("emoji"));
    if (!pattern) return fColorFace;
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcConfigSubstitute(fConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(fConfig, pattern, &result);
    FcBool color = FcFalse;
    std::string file;
    int index = 0;
    if (match && FcPatternGetBool(match, FC_COLOR, 0, &color) == FcResultMatch && color &&
        patternFile(match, &file, &index))
        fColorFace = openColorFace(file, index);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return fColorFace;
}

void SkFontHost::hideColorFaces(bool hide) {
    if (hide == fHideColor) return;
    unload();
    fHideColor = hide;
}

void SkFontHost::useFontFile(const std::string& path) {
    unload();
    fFontFile = path;
}

// fontconfig's configuration and sorted set are kept across unload: only the faces
// and what was looked up in them go.
void SkFontHost::unload() {
    SkGlyphCache::Get().clear();
    for (auto& face : fFaces) {
        if (face->hb) hb_font_destroy(face->hb);
        FT_Done_Face(face->ft);
    }
    fFaces.clear();
    fChars.clear();
    std::memset(fAsciiKnown, 0, sizeof fAsciiKnown);
    fSortedFace.assign(fSortedFace.size(), -2);
    fColorFace = -2;
    fLoaded = false;
    ++fGeneration;
}

void SkFontHost::load() {
    if (fLoaded) return;
    fLoaded = true;
    if (!fLibrary && FT_Init_FreeType(&fLibrary) != 0) fLibrary = nullptr;
    if (fFontFile.empty() && !fConfig && !fFontconfigReleased) loadFontconfig();
    if (fLibrary && openDefault()) return;
    tvout::host::printToStderr(
        "tvoutplatform: no usable font (neither fontconfig nor %s gave one); "
        "text draws nothing\n",
        fFontFile.empty() ? kDefaultFontPath : fFontFile.c_str());
}

// fontconfig keeps the insides of its patterns as offsets, not pointers, so a leak
// checker cannot see that a kept configuration still owns them: the configuration
// and the sorted set are released at exit, and nothing else of fontconfig is kept.
void SkFontHost::loadFontconfig() {
    fConfig = FcInitLoadConfigAndFonts();
    if (!fConfig) return;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kDefaultFamily));
    if (pattern) {
        FcConfigSubstitute(fConfig, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        fSorted = FcFontSort(fConfig, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    fSortedFace.assign(fSorted ? static_cast<size_t>(fSorted->nfont) : 0, -2);
    indexPages();
    static bool registered = false;
    if (!registered) registered = std::atexit(ReleaseFontconfigAtExit) == 0;
}

// Built once per face set: afterwards the search for a code point looks only at the
// fonts that have some character of its page, so its time no longer grows with the
// number of fonts installed.
void SkFontHost::indexPages() {
    size_t fonts = fSorted ? static_cast<size_t>(fSorted->nfont) : 0;
    fSortedChars.assign(fonts, nullptr);
    fPageFonts.assign(kPages, std::vector<uint16_t>());
    for (size_t i = 0; i < fonts && i <= 0xFFFF; ++i) {
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(fSorted->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch)
            continue;
        fSortedChars[i] = chars;
        FcChar32 map[FC_CHARSET_MAP_SIZE];
        FcChar32 next = 0;
        for (FcChar32 base = FcCharSetFirstPage(chars, map, &next); base != FC_CHARSET_DONE;
             base = FcCharSetNextPage(chars, map, &next)) {
            if ((base >> 8) < kPages) fPageFonts[base >> 8].push_back(static_cast<uint16_t>(i));
        }
    }
}

void SkFontHost::ReleaseFontconfigAtExit() {
    SkAutoFontLock lock(Mutex());
    SkFontHost& host = Get();
    if (host.fSorted) FcFontSetDestroy(host.fSorted);
    if (host.fConfig) FcConfigDestroy(host.fConfig);
    host.fSorted = nullptr;
    host.fConfig = nullptr;
    host.fSortedFace.clear();
    host.fSortedChars.clear();
    host.fPageFonts.clear();
    // Faces stay open: text drawn during exit still has them, only without fallback.
    host.fFontconfigReleased = true;
}

// DejaVu Sans through fontconfig, then at its usual path, then whatever sans face
// fontconfig likes best; with a font file given, that file alone.
bool SkFontHost::openDefault() {
    if (!fFontFile.empty()) return openFace(fFontFile, 0) == 0;
    std::string file;
    int index = 0;
    if (matchFamily(kDefaultFamily, true, &file, &index) && openFace(file, index) == 0) return true;
    if (openFace(kDefaultFontPath, 0) == 0) return true;
    if (!matchFamily("sans-serif", false, &file, &index) || openFace(file, index) != 0)
        return false;
    // Text still draws, but every width, line break and picture differs from
    // what a host with DejaVu Sans gets, the simulator's examples among them:
    // said once, so that a changed output has its reason beside it.
    static bool told = false;
    if (!told) {
        told = true;
        tvout::host::printToStderr(
            "tvoutplatform: %s is not installed; text is drawn in %s (%s) instead, so "
            "its measures and pictures differ from those made with %s (the "
            "simulator's examples' among them)\n",
            kDefaultFamily, fFaces[0]->family.c_str(), fFaces[0]->file.c_str(), kDefaultFamily);
    }
    return true;
}

bool SkFontHost::matchFamily(const char* family, bool exactFamily, std::string* file, int* index) {
    if (!fConfig) return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return false;
    FcConfigSubstitute(fConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(fConfig, pattern, &result);
    bool found = match && (!exactFamily || patternHasFamily(match, family)) &&
                 patternDrawable(match) && patternFile(match, file, index);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// The face's index among the host's faces; a file opened before is not opened again.
int SkFontHost::openFace(const std::string& file, int index) {
    for (size_t i = 0; i < fFaces.size(); ++i)
        if (fFaces[i]->file == file && fFaces[i]->index == index) return static_cast<int>(i);
    if (!fLibrary || fFaces.size() >= kMaxFaces) return -1;
    FT_Face ft = nullptr;
    if (SkOpenFontFile(fLibrary, file, index, &ft) != 0) return -1;
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0 ||
        (!ft->charmap && FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0)) {
        FT_Done_Face(ft);
        return -1;
    }
    std::unique_ptr<SkFace> face(new SkFace);
    float em = static_cast<float>(ft->units_per_EM);
    face->ft = ft;
    face->family = ft->family_name ? ft->family_name : "";
    face->file = file;
    face->index = index;
    face->ascent = static_cast<float>(ft->ascender) / em;
    face->descent = static_cast<float>(-ft->descender) / em;
    face->height = static_cast<float>(ft->height) / em;
    face->xMin = static_cast<float>(ft->bbox.xMin) / em;
    face->yMin = static_cast<float>(ft->bbox.yMin) / em;
    face->xMax = static_cast<float>(ft->bbox.xMax) / em;
    face->yMax = static_cast<float>(ft->bbox.yMax) / em;
    face->unitsPerEm = em;
    fFaces.push_back(std::move(face));
    return static_cast<int>(fFaces.size() - 1);
}

// A face of colour bitmaps: FreeType gives it no outlines and no units per em, so its
// metrics come from its largest strike, its units from the font's own header.
int SkFontHost::openColorFace(const std::string& file, int index) {
    for (size_t i = 0; i < fFaces.size(); ++i)
        if (fFaces[i]->file == file && fFaces[i]->index == index) return static_cast<int>(i);
    if (!fLibrary || fFaces.size() >= kMaxFaces) return -1;
    FT_Face ft = nullptr;
    if (SkOpenFontFile(fLibrary, file, index, &ft) != 0) return -1;
    int strike = -1;
    for (int i = 0; i < ft->num_fixed_sizes; ++i)
        if (strike < 0 || ft->available_sizes[i].y_ppem > ft->available_sizes[strike].y_ppem)
            strike = i;
    hb_face_t* hbFace = hb_ft_face_create_referenced(ft);
    unsigned upem = hb_face_get_upem(hbFace);
    hb_face_destroy(hbFace);
    if (!FT_HAS_COLOR(ft) || strike < 0 || upem == 0 || ft->available_sizes[strike].y_ppem < 64 ||
        (!ft->charmap && FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0) ||
        FT_Select_Size(ft, strike) != 0) {
        FT_Done_Face(ft);
        return -1;
    }
    std::unique_ptr<SkFace> face(new SkFace);
    const float ppem = static_cast<float>(ft->available_sizes[strike].y_ppem) / 64;
    const FT_Size_Metrics& m = ft->size->metrics;
    face->ft = ft;
    face->family = ft->family_name ? ft->family_name : "";
    face->file = file;
    face->index = index;
    face->ascent = static_cast<float>(m.ascender) / 64 / ppem;
    face->descent = static_cast<float>(-m.descender) / 64 / ppem;
    face->height = static_cast<float>(m.height) / 64 / ppem;
    face->xMin = 0;
    face->xMax = static_cast<float>(m.max_advance) / 64 / ppem;
    face->yMin = -face->descent;
    face->yMax = face->ascent;
    face->unitsPerEm = static_cast<float>(upem);
    face->color = true;
    face->strike = strike;
    face->strikePpem = ppem;
    fFaces.push_back(std::move(face));
    return static_cast<int>(fFaces.size() - 1);
}

int SkFontHost::sortedFace(int i) {
    int& face = fSortedFace[static_cast<size_t>(i)];
    if (face != -2) return face;
    FcPattern* pattern = fSorted->fonts[i];
    std::string file;
    int index = 0;
    face = patternDrawable(pattern) && patternFile(pattern, &file, &index) ? openFace(file, index)
                                                                           : -1;
    return face;
}

SkCharGlyph SkFontHost::resolve(SkUnichar c) {
    SkCharGlyph none;
    const SkFace* base = defaultFace();
    if (!base || isControl(c)) return none;
    FT_UInt glyph = c <= 0x10FFFF ? FT_Get_Char_Index(base->ft, static_cast<FT_ULong>(c)) : 0;
    if (glyph != 0) return glyphOf(0, glyph);
    SkCharGlyph fallback;
    if (c <= 0x10FFFF && findFallback(c, &fallback)) return fallback;
    return glyphOf(0, 0);  // the default face's missing-glyph box
}

// The single best match for a character can be a face without it, so the whole sorted
// list is searched, and a face counts only if its own character map really has it.
bool SkFontHost::findFallback(SkUnichar c, SkCharGlyph* out) {
    if (!fFontFile.empty() || !fSorted) return false;
    for (uint16_t i : fPageFonts[static_cast<uint32_t>(c) >> 8]) {
        if (!sortedHas(i, static_cast<uint32_t>(c))) continue;
        int face = sortedFace(i);
        if (face <= 0) continue;  // unusable, or the default face, which lacks it
        FT_UInt glyph =
            FT_Get_Char_Index(fFaces[static_cast<size_t>(face)]->ft, static_cast<FT_ULong>(c));
        if (glyph == 0) continue;
        *out = glyphOf(face, glyph);
        return true;
    }
    return false;
}

SkCharGlyph SkFontHost::glyphOf(int face, uint32_t glyph) const {
    SkCharGlyph out;
    out.face = static_cast<uint16_t>(face);
    out.glyph = glyph;
    out.ink = true;
    const SkFace& f = *fFaces[static_cast<size_t>(face)];
    FT_Fixed advance = 0;
    if (f.ft->units_per_EM > 0 && FT_Get_Advance(f.ft, glyph, FT_LOAD_NO_SCALE, &advance) == 0)
        out.advance = static_cast<float>(advance) / static_cast<float>(f.ft->units_per_EM);
    return out;
}
