#include "SkFontHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include FT_ADVANCES_H

#include "SkGlyphCache.h"

namespace {

const char kDefaultFamily[] = "DejaVu Sans";
const char kDefaultFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const size_t kMaxFaces = 1024;  // face indices travel as 16 bits

bool isControl(SkUnichar c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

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
    return fChars.emplace(c, glyph).first->second;
}

void SkFontHost::useFontFile(const std::string& path) {
    unload();
    fFontFile = path;
}

// fontconfig's configuration and sorted set are kept across unload: only the faces
// and what was looked up in them go.
void SkFontHost::unload() {
    SkGlyphCache::Get().clear();
    for (auto& face : fFaces) FT_Done_Face(face->ft);
    fFaces.clear();
    fChars.clear();
    std::memset(fAsciiKnown, 0, sizeof fAsciiKnown);
    fSortedFace.assign(fSortedFace.size(), -2);
    fLoaded = false;
}

void SkFontHost::load() {
    if (fLoaded) return;
    fLoaded = true;
    if (!fLibrary && FT_Init_FreeType(&fLibrary) != 0) fLibrary = nullptr;
    if (fFontFile.empty() && !fConfig && !fFontconfigReleased) loadFontconfig();
    if (fLibrary && openDefault()) return;
    std::fprintf(stderr,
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
    static bool registered = false;
    if (!registered) registered = std::atexit(ReleaseFontconfigAtExit) == 0;
}

void SkFontHost::ReleaseFontconfigAtExit() {
    SkAutoFontLock lock(Mutex());
    SkFontHost& host = Get();
    if (host.fSorted) FcFontSetDestroy(host.fSorted);
    if (host.fConfig) FcConfigDestroy(host.fConfig);
    host.fSorted = nullptr;
    host.fConfig = nullptr;
    host.fSortedFace.clear();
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
    return matchFamily("sans-serif", false, &file, &index) && openFace(file, index) == 0;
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
    if (FT_New_Face(fLibrary, file.c_str(), index, &ft) != 0) return -1;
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
    for (int i = 0; i < fSorted->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(fSorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, static_cast<FcChar32>(c)))
            continue;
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
    if (FT_Get_Advance(f.ft, glyph, FT_LOAD_NO_SCALE, &advance) == 0)
        out.advance = static_cast<float>(advance) / static_cast<float>(f.ft->units_per_EM);
    return out;
}
