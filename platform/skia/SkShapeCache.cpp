#include "SkShapeCache.h"

#include <hb-ot.h>
#include <hb.h>

#include <cstring>
#include <vector>

#include "SkFontHost.h"

namespace {

const uint32_t kSlots = 4096;  // a power of two; at most half of them used
const uint32_t kUnits = 1u << 16;
const uint32_t kGlyphs = 1u << 16;
const size_t kMostApart = 1024;

uint64_t hashOf(const SkShapeCache::Props& p, const char16_t* units, uint32_t length) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(p.face);
    mix((p.rightToLeft ? 1u : 0u) | (p.textStart ? 2u : 0u) | (p.textEnd ? 4u : 0u));
    mix(p.script);
    for (uint32_t i = 0; i < length; ++i) mix(units[i]);
    return h;
}

bool sameProps(const SkShapeCache::Props& a, const SkShapeCache::Props& b) {
    return a.face == b.face && a.rightToLeft == b.rightToLeft && a.textStart == b.textStart &&
           a.textEnd == b.textEnd && a.script == b.script;
}

bool hasTable(hb_face_t* face, hb_tag_t tag) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    const bool has = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    return has;
}

// No lookup the shaper applies to text of these properties reads, replaces or
// positions the glyph, nor looks at it before or after what it changes.
bool noLookupTouches(hb_face_t* face, const hb_segment_properties_t& props, hb_codepoint_t glyph) {
    hb_shape_plan_t* plan = hb_shape_plan_create_cached(face, &props, nullptr, 0, nullptr);
    hb_set_t* lookups = hb_set_create();
    hb_set_t* sets[4] = {hb_set_create(), hb_set_create(), hb_set_create(), hb_set_create()};
    bool clear = true;
    for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
        hb_set_clear(lookups);
        hb_ot_shape_plan_collect_lookups(plan, table, lookups);
        for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
             clear && hb_set_next(lookups, &lookup);) {
            for (hb_set_t* set : sets) hb_set_clear(set);
            hb_ot_layout_lookup_collect_glyphs(face, table, lookup, sets[0], sets[1], sets[2],
                                               sets[3]);
            for (hb_set_t* set : sets) clear = clear && !hb_set_has(set, glyph);
        }
    }
    for (hb_set_t* set : sets) hb_set_destroy(set);
    hb_set_destroy(lookups);
    hb_shape_plan_destroy(plan);
    return clear;
}

}  // namespace

struct SkShapeCache::Storage {
    struct Slot {
        uint64_t hash = 0;
        Props props{};
        uint32_t unitStart = 0;
        uint32_t units = 0;
        uint32_t glyphStart = 0;
        uint32_t glyphs = 0;
        bool used = false;
    };
    std::vector<Slot> slots = std::vector<Slot>(kSlots);
    std::vector<char16_t> units = std::vector<char16_t>(kUnits);
    std::vector<Glyph> glyphs = std::vector<Glyph>(kGlyphs);
    uint32_t usedSlots = 0, usedUnits = 0, usedGlyphs = 0;
    uint32_t generation = 0;  // of the font host's faces the words were shaped with
    // What wordsApart() has worked out, per face, script and direction.
    struct Apart {
        int face;
        uint32_t script;
        bool rightToLeft;
        bool apart;
    };
    std::vector<Apart> apart;
};

SkShapeCache& SkShapeCache::Get() {
    static SkShapeCache* cache = new SkShapeCache;
    return *cache;
}

SkShapeCache::SkShapeCache() : fStorage(new Storage) { fStorage->apart.reserve(kMostApart); }

void SkShapeCache::clear() {
    Storage& s = *fStorage;
    for (Storage::Slot& slot : s.slots) slot.used = false;
    s.usedSlots = s.usedUnits = s.usedGlyphs = 0;
}

bool SkShapeCache::wordsApart(int face, hb_font_t* font, uint32_t script, bool rightToLeft) {
    Storage& s = *fStorage;
    const uint32_t generation = SkFontHost::Get().generation();
    if (s.generation != generation) {
        // Other faces under the same numbers: what was kept is theirs no more.
        clear();
        s.apart.clear();
        s.generation = generation;
    }
    if (face < 0 || !font) return false;
    // Scripts written without spaces between words: what lies between two spaces is
    // a phrase or a line, which seldom comes again. Shaped a run at a time.
    switch (static_cast<hb_script_t>(script)) {
        case HB_SCRIPT_HAN:
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
        case HB_SCRIPT_BOPOMOFO:
        case HB_SCRIPT_THAI:
        case HB_SCRIPT_LAO:
        case HB_SCRIPT_KHMER:
        case HB_SCRIPT_MYANMAR:
            return false;
        default:
            break;
    }
    for (const Storage::Apart& a : s.apart)
        if (a.face == face && a.script == script && a.rightToLeft == rightToLeft) return a.apart;
    // Past the list's room (hundreds of faces and scripts) nothing more is worked out,
    // and each further run of those is shaped whole.
    if (s.apart.size() >= kMostApart) return false;
    hb_face_t* hbFace = hb_font_get_face(font);
    hb_codepoint_t space = 0;
    bool apart = hb_font_get_nominal_glyph(font, ' ', &space);
    // A font the shaper would lay out by other tables, kerning by 'kern' or through
    // Apple's tables, is not looked into: shaped a run at a time.
    apart = apart && !hasTable(hbFace, HB_TAG('m', 'o', 'r', 'x')) &&
            !hasTable(hbFace, HB_TAG('m', 'o', 'r', 't')) &&
            !hasTable(hbFace, HB_TAG('k', 'e', 'r', 'x')) &&
            (hb_ot_layout_has_positioning(hbFace) || !hasTable(hbFace, HB_TAG('k', 'e', 'r', 'n')));
    if (apart) {
        hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
        props.direction = rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
        props.script = static_cast<hb_script_t>(script);
        props.language = hb_language_get_default();
        apart = noLookupTouches(hbFace, props, space);
    }
    s.apart.push_back({face, script, rightToLeft, apart});
    return apart;
}

const SkShapeCache::Glyph* SkShapeCache::find(const Props& props, const char16_t* units,
                                              uint32_t length, uint32_t* count) {
    Storage& s = *fStorage;
    if (length == 0 || length > kMaxWordUnits) return nullptr;
    const uint64_t hash = hashOf(props, units, length);
    for (uint32_t i = uint32_t(hash) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
        const Storage::Slot& slot = s.slots[i];
        if (!slot.used) return nullptr;
        if (slot.hash == hash && slot.units == length && sameProps(slot.props, props) &&
            std::memcmp(&s.units[slot.unitStart], units, length * sizeof(char16_t)) == 0) {
            *count = slot.glyphs;
            return &s.glyphs[slot.glyphStart];
        }
    }
}

const SkShapeCache::Glyph* SkShapeCache::keep(const Props& props, const char16_t* units,
                                              uint32_t length, uint32_t start,
                                              const hb_glyph_info_t* infos,
                                              const hb_glyph_position_t* positions,
                                              uint32_t count) {
    Storage& s = *fStorage;
    if (length == 0 || length > kMaxWordUnits || count > kMaxWordUnits * 4) return nullptr;
    if (s.usedSlots >= kSlots / 2 || s.usedUnits + length > kUnits ||
        s.usedGlyphs + count > kGlyphs)
        clear();
    const uint64_t hash = hashOf(props, units, length);
    uint32_t i = uint32_t(hash) & (kSlots - 1);
    while (s.slots[i].used) i = (i + 1) & (kSlots - 1);
    Storage::Slot& slot = s.slots[i];
    slot.used = true;
    slot.hash = hash;
    slot.props = props;
    slot.unitStart = s.usedUnits;
    slot.units = length;
    slot.glyphStart = s.usedGlyphs;
    slot.glyphs = count;
    std::memcpy(&s.units[s.usedUnits], units, length * sizeof(char16_t));
    for (uint32_t g = 0; g < count; ++g) {
        Glyph& out = s.glyphs[s.usedGlyphs + g];
        out.glyph = infos[g].codepoint;
        // The shaper's clusters lie in the word; one outside it points at its start.
        out.cluster = infos[g].cluster >= start && infos[g].cluster < start + length
                          ? infos[g].cluster - start
                          : 0;
        out.xAdvance = positions[g].x_advance;
        out.xOffset = positions[g].x_offset;
        out.yOffset = positions[g].y_offset;
    }
    s.usedSlots += 1;
    s.usedUnits += length;
    s.usedGlyphs += count;
    return &s.glyphs[slot.glyphStart];
}
