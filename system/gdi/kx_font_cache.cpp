#include "system/gdi/kx_font_cache.h"

#include "core/containers/kx_hash.h"
#include "core/containers/kx_hash_table.h"
#include "core/string/kx_string.h"
#include "platform/gdi/pf_gdi.h"
#include "system/gdi/kx_gdi.h"
#include "system/time/kx_ticks.h"

#include <cstddef>
#include <cstring>

namespace kx {

// The LOGFONT as a key: its 28 bytes of fixed fields and its face name up
// to the terminating zero. Bytes after the zero are not part of the font,
// so two records that differ only there are one key.
struct FontKey {
    PfLogFontA font;
};

constexpr int k_logfont_fixed_bytes = 28;
static_assert(offsetof(PfLogFontA, face_name) == k_logfont_fixed_bytes);

namespace {

int face_length(const PfLogFontA& font) { return static_cast<int>(strnlen(font.face_name, PF_LF_FACESIZE)); }

} // namespace

template <>
struct HashKey<FontKey> {
    static uint32_t hash(const FontKey& key)
    {
        return hash_bytes(&key.font, k_logfont_fixed_bytes + face_length(key.font));
    }
    static bool equal(const FontKey& a, const FontKey& b)
    {
        const int n = face_length(a.font);
        return n == face_length(b.font) && std::memcmp(&a.font, &b.font, k_logfont_fixed_bytes + n) == 0;
    }
};

namespace {

constexpr int k_font_chains = 63;
constexpr uint32_t k_font_idle_ms = 10000;
constexpr int k_face_cache_size = 50;
constexpr int k_face_name_max = 31;
// What the face probe's callback answers, and so what the enumeration
// answers when it listed the face.
constexpr int32_t k_face_marker = 53172;

// Both live as long as the program: fonts may still be released while
// static objects go at exit.
HashTable<FontResource, FontKey>& font_table()
{
    static auto* table = new HashTable<FontResource, FontKey>;
    return *table;
}

HashTable<bool, String>& face_table()
{
    static auto* table = new HashTable<bool, String>;
    return *table;
}

HFONT font_make(const PfLogFontA& logfont) { return pf_create_font_indirect_a(&logfont); }

int32_t face_probe(const PfLogFontA*, const PfTextMetricA*, uint32_t, intptr_t) { return k_face_marker; }

struct FamilyWalk {
    FontFamilyHandler handler;
    void* context;
    uint32_t filter;
};

int32_t family_visit(const PfLogFontA* font, const PfTextMetricA*, uint32_t font_type, intptr_t data)
{
    const auto* walk = reinterpret_cast<const FamilyWalk*>(data);
    const uint32_t f = walk->filter;
    const uint32_t pitch = font->pitch_and_family & 3u;
    if ((f & FONT_FAMILIES_TRUETYPE) && !(font_type & PF_TRUETYPE_FONTTYPE))
        return 1;
    if ((f & FONT_FAMILIES_RASTER) && !(font_type & PF_RASTER_FONTTYPE))
        return 1;
    if ((f & FONT_FAMILIES_DEVICE) && !(font_type & PF_DEVICE_FONTTYPE))
        return 1;
    if ((f & FONT_FAMILIES_FIXED_PITCH) && pitch != PF_FIXED_PITCH)
        return 1;
    if ((f & FONT_FAMILIES_VARIABLE_PITCH) && pitch != PF_VARIABLE_PITCH)
        return 1;
    walk->handler(font->face_name, walk->context);
    return 1;
}

} // namespace

FontResource* font_cache_get(const PfLogFontA& logfont)
{
    auto& table = font_table();
    if (table.buckets.count < 1)
        table.init(k_font_chains);
    FontKey key{logfont};
    auto* bucket = table.find(key);
    if (!bucket)
        bucket = table.find_or_insert(key);
    FontResource& entry = bucket->value;
    // A new entry, or one whose font could not be made before: whatever
    // stood in the way then (the system out of objects) may be gone now.
    if (!entry.handle) {
        entry.handle = font_make(logfont);
        if (!entry.handle) {
            // Out of fonts: give back the idle ones and try once more. The
            // entry's own tick is fresh, so the purge leaves it alone.
            entry.last_use = tick_count();
            if (font_cache_purge())
                entry.handle = font_make(logfont);
        }
    }
    ++entry.use_count;
    return &bucket->value;
}

void font_cache_touch(FontResource* entry)
{
    if (!entry)
        return;
    --entry->use_count;
    entry->last_use = tick_count();
}

bool font_cache_purge()
{
    auto& table = font_table();
    bool removed = false;
    for (auto* b = table.first_bucket(); b;) {
        auto* next = b->next;
        const FontResource& entry = b->value;
        if (entry.use_count < 1 && ticks_since(entry.last_use) > k_font_idle_ms) {
            if (entry.handle)
                pf_delete_object(entry.handle);
            table.remove_bucket(b);
            removed = true;
        }
        b = next;
    }
    return removed;
}

bool font_face_exists(const char* name)
{
    if (!name)
        return false;
    String face;
    face.set_cstr_max(name, k_face_name_max);
    if (face.is_blank())
        return false;
    auto& cache = face_table();
    if (cache.buckets.count < 1)
        cache.init(hash_chains_for(k_face_cache_size));
    if (const bool* known = cache.find_value(face))
        return *known;
    PfLogFontA filter;
    filter.char_set = PF_DEFAULT_CHARSET;
    std::memcpy(filter.face_name, face.data, static_cast<size_t>(face.length));
    const HDC dc = screen_dc_get();
    const bool installed = pf_enum_font_families_ex_a(dc, &filter, face_probe, 0, 0) == k_face_marker;
    screen_dc_release(dc);
    cache.set(face, installed);
    return installed;
}

String& font_first_available(const char* list, String& out)
{
    const char* p = list ? list : "";
    while (*p) {
        const char* end = std::strchr(p, ',');
        const int n = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
        String name;
        name.set(p, n);
        name.trim_left();
        name.trim_right();
        if (name.length > 0 && font_face_exists(name.data)) {
            out = name;
            return out;
        }
        if (!end)
            break;
        p = end + 1;
    }
    out.set("Arial", 5);
    return out;
}

void font_families_enum(FontFamilyHandler handler, void* context, uint32_t filter)
{
    if (!handler)
        return;
    FamilyWalk walk{handler, context, filter};
    const HDC dc = screen_dc_get();
    pf_enum_font_families_a(dc, nullptr, family_visit, reinterpret_cast<intptr_t>(&walk));
    screen_dc_release(dc);
}

HFONT font_fixed_create(int32_t height)
{
    return pf_create_font_a(height, 0, 0, 0, PF_FW_NORMAL, 0, 0, 0, PF_DEFAULT_CHARSET, PF_OUT_TT_PRECIS, 0,
                            PF_ANTIALIASED_QUALITY, PF_FIXED_PITCH, "Courier New");
}

} // namespace kx
