#include "host/Text.h"

#include "skia/SkFontHost.h"
#include "skia/SkGlyphCache.h"

namespace tvout {
namespace host {

bool fontAvailable() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkFontHost::Get().available();
}

bool glyphFor(uint32_t codepoint, std::string* faceFamily) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkFontHost& host = SkFontHost::Get();
    if (faceFamily) faceFamily->clear();
    if (!host.available() || codepoint > 0x10FFFF) return false;
    const SkCharGlyph& glyph = host.lookup(static_cast<SkUnichar>(codepoint));
    if (!glyph.ink) return false;
    if (faceFamily) *faceFamily = host.face(glyph.face).family;
    return glyph.glyph != 0;
}

void clearGlyphCache() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkGlyphCache::Get().clear();
}

size_t glyphCacheBytes() {
    SkAutoFontLock lock(SkFontHost::Mutex());
    return SkGlyphCache::Get().bytes();
}

void setFontFile(const std::string& path) {
    SkAutoFontLock lock(SkFontHost::Mutex());
    SkFontHost::Get().useFontFile(path);
}

}  // namespace host
}  // namespace tvout
