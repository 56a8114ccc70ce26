#include "SkShapeCache.h"

#include <hb-ot.h>
#include <hb.h>

#include <cstring>
#include <memory>
#include <vector>

#include "SkFontHost.h"

namespace {

const size_t kMostApart = 1024;

// What a kept entry is found by: its properties packed in one word, its units, and
// for a run or a word at a run's edge how many of the units are context on either side.
struct Key {
    uint64_t props;
    const char16_t* units;
    uint32_t length;
    uint32_t edges;
};

uint64_t packed(const SkShapeCache::Props& p) {
    return uint64_t(p.face) | uint64_t(p.rightToLeft) << 16 | uint64_t(p.textStart) << 17 |
           uint64_t(p.textEnd) << 18 | uint64_t(p.script) << 32;
}

// Four units at a step; each step folds the product's high half down, where the
// slot's index is taken from.
uint64_t hashOf(const Key& k) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    };
    mix(k.props);
    mix(uint64_t(k.edges) << 32 | k.length);
    uint32_t i = 0;
    for (; i + 4 <= k.length; i += 4) {
        uint64_t v;
        std::memcpy(&v, k.units + i, sizeof v);
        mix(v);
    }
    // The last few units in a register: copied to memory piecewise and read back
    // whole, they would stall the load.
    uint64_t rest = 0;
    for (; i < k.length; ++i) rest = rest << 16 | k.units[i];
    mix(rest);
    return h;
}

// Entries of units and their glyphs in an open-addressed table at most half full,
// the units and glyphs laid end to end in arrays that only fill: when any part is
// full, it starts over. The arrays are left uninitialised, so a page is touched only
// when an entry reaches it.
class ShapeTable {
public:
    ShapeTable(uint32_t slots, uint32_t units, uint32_t glyphs)
        : fSlots(new Slot[slots]()),
          fUnits(new char16_t[units]),
          fGlyphs(new SkShapeCache::Glyph[glyphs]),
          fSlotCount(slots),
          fUnitCount(units),
          fGlyphCount(glyphs) {}

    const SkShapeCache::Glyph* find(const Key& key, uint32_t* count) const {
        const uint64_t hash = hashOf(key);
        for (uint32_t i = uint32_t(hash) & (fSlotCount - 1);; i = (i + 1) & (fSlotCount - 1)) {
            const Slot& slot = fSlots[i];
            if (!slot.used) return nullptr;
            if (slot.hash == hash && slot.props == key.props && slot.units == key.length &&
                slot.edges == key.edges &&
                std::memcmp(&fUnits[slot.unitStart], key.units, key.length * sizeof(char16_t)) ==
                    0) {
                *count = slot.glyphs;
                return &fGlyphs[slot.glyphStart];
            }
        }
    }

    // Room for `count` glyphs of a new entry, to be filled by the caller, who keeps
    // entries far smaller than the table.
    SkShapeCache::Glyph* add(const Key& key, uint32_t count) {
        if (fUsedSlots >= fSlotCount / 2 || fUsedUnits + key.length > fUnitCount ||
            fUsedGlyphs + count > fGlyphCount)
            clear();
        const uint64_t hash = hashOf(key);
        uint32_t i = uint32_t(hash) & (fSlotCount - 1);
        while (fSlots[i].used) i = (i + 1) & (fSlotCount - 1);
        Slot& slot = fSlots[i];
        slot.used = true;
        slot.hash = hash;
        slot.props = key.props;
        slot.edges = key.edges;
        slot.unitStart = fUsedUnits;
        slot.units = key.length;
        slot.glyphStart = fUsedGlyphs;
        slot.glyphs = count;
        std::memcpy(&fUnits[fUsedUnits], key.units, key.length * sizeof(char16_t));
        fUsedSlots += 1;
        fUsedUnits += key.length;
        fUsedGlyphs += count;
        return &fGlyphs[slot.glyphStart];
    }

    void clear() {
        for (uint32_t i = 0; i < fSlotCount; ++i) fSlots[i].used = false;
        fUsedSlots = fUsedUnits = fUsedGlyphs = 0;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        uint64_t props = 0;
        uint32_t edges = 0;
        uint32_t unitStart = 0;
        uint32_t units = 0;
        uint32_t glyphStart = 0;
        uint32_t glyphs = 0;
        bool used = false;
    };
    std::unique_ptr<Slot[]> fSlots;
    std::unique_ptr<char16_t[]> fUnits;
    std::unique_ptr<SkShapeCache::Glyph[]> fGlyphs;
    const uint32_t fSlotCount, fUnitCount, fGlyphCount;
    uint32_t fUsedSlots = 0, fUsedUnits = 0, fUsedGlyphs = 0;
};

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
    ShapeTable words{4096, 1u << 16, 1u << 16};
    ShapeTable runs{2048, 1u << 15, 1u << 15};
    bool enabled = true;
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
    fStorage->words.clear();
    fStorage->runs.clear();
}

void SkShapeCache::setEnabled(bool enabled) {
    fStorage->enabled = enabled;
    clear();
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
    if (face < 0 || !font || !s.enabled) return false;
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

namespace {

void copyGlyphs(SkShapeCache::Glyph* out, uint32_t start, const hb_glyph_info_t* infos,
                const hb_glyph_position_t* positions, uint32_t count) {
    for (uint32_t g = 0; g < count; ++g) {
        out[g].glyph = infos[g].codepoint;
        out[g].cluster = infos[g].cluster - start;
        out[g].xAdvance = positions[g].x_advance;
        out[g].xOffset = positions[g].x_offset;
        out[g].yOffset = positions[g].y_offset;
    }
}

bool fits(const SkShapeCache::Span& span, uint32_t most) {
    return span.before <= SkShapeCache::kRunContext && span.after <= SkShapeCache::kRunContext &&
           span.before + span.after < span.length && span.length - span.before - span.after <= most;
}

Key keyOf(const SkShapeCache::Props& props, const SkShapeCache::Span& span) {
    return {packed(props), span.units, span.length, span.before | span.after << 16};
}

}  // namespace

const SkShapeCache::Glyph* SkShapeCache::find(const Props& props, const Span& word,
                                              uint32_t* count) {
    if (!fits(word, kMaxWordUnits)) return nullptr;
    return fStorage->words.find(keyOf(props, word), count);
}

const SkShapeCache::Glyph* SkShapeCache::keep(const Props& props, const Span& word, uint32_t start,
                                              const hb_glyph_info_t* infos,
                                              const hb_glyph_position_t* positions,
                                              uint32_t count) {
    if (!fits(word, kMaxWordUnits) || count > kMaxWordUnits * 4) return nullptr;
    const uint32_t length = word.length - word.before - word.after;
    Glyph* glyphs = fStorage->words.add(keyOf(props, word), count);
    copyGlyphs(glyphs, start, infos, positions, count);
    // The shaper's clusters lie in the word; one outside it points at its start.
    for (uint32_t g = 0; g < count; ++g)
        if (infos[g].cluster < start || infos[g].cluster >= start + length) glyphs[g].cluster = 0;
    return glyphs;
}

const SkShapeCache::Glyph* SkShapeCache::findRun(const Props& props, const Span& run,
                                                 uint32_t* count) {
    if (!fStorage->enabled || !fits(run, kMaxRunUnits)) return nullptr;
    return fStorage->runs.find(keyOf(props, run), count);
}

const SkShapeCache::Glyph* SkShapeCache::keepRun(const Props& props, const Span& run,
                                                 uint32_t start, const hb_glyph_info_t* infos,
                                                 const hb_glyph_position_t* positions,
                                                 uint32_t count) {
    if (!fStorage->enabled || !fits(run, kMaxRunUnits) || count > kMaxRunUnits * 4) return nullptr;
    const uint32_t length = run.length - run.before - run.after;
    for (uint32_t g = 0; g < count; ++g)
        if (infos[g].cluster < start || infos[g].cluster >= start + length) return nullptr;
    Glyph* glyphs = fStorage->runs.add(keyOf(props, run), count);
    copyGlyphs(glyphs, start, infos, positions, count);
    return glyphs;
}
