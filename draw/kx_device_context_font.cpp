// The font stack of a DeviceContext and its stack of font caches.
//
// A push looks the font up in the top cache by its key text (one hash
// look-up; a hit becomes the most recently used entry, the tail), makes it
// on a miss, selects it and remembers what it replaced, including which
// font was current; the matching pop puts all of that back. Fonts are made
// through the process-wide font cache of GDI fonts, so two device contexts
// that ask for the same LOGFONT share one GDI font.
//
// When the system cannot make a font, the top cache is trimmed to its 32
// most recently used entries and unused GDI fonts are purged before the one
// retry. The trim never drops an entry an open push still names (it would
// be touched again when that push is popped), nor the entry being pushed.
// An entry left without a font is tried again the next time it is pushed.

#include "draw/kx_device_context.h"

#include "core/runtime/kx_fatal.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_font_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// The framework assertion's line for a device context without a font
// cache, which construction never leaves.
constexpr int k_font_top_line = 5314;

// Chains a font cache gets before its first font.
constexpr int k_font_cache_chains = 63;

// Entries a cache keeps when a font could not be made.
constexpr int k_font_cache_kept = 32;

// The style bit the fixed-pitch font setting adds: a fixed-pitch font is
// asked for, so a face the system lacks (the setting names a list of
// faces) falls back to a monospaced one.
constexpr uint32_t k_style_fixed_pitch = 0x0008;

// The LOGFONT of a descriptor on a device of that factor and quality.
PfLogFontA logfont_build(const FontDescriptor& font, double factor, int quality)
{
    PfLogFontA lf; // zero-filled: the cache compares all 60 bytes
    const double height = font.size * factor;
    lf.height = height >= 2147483647.0 ? INT32_MAX : (height <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(height));
    lf.width = 0;
    lf.escapement = font.escapement_get();
    lf.orientation = font.orientation_get();
    lf.weight = font.weight_get();
    lf.italic = (font.style & FONT_ITALIC) ? 1 : 0;
    lf.underline = (font.style & FONT_UNDERLINE) ? 1 : 0;
    lf.strike_out = (font.style & FONT_STRIKE_OUT) ? 1 : 0;
    lf.char_set = static_cast<uint8_t>(font.charset & 0xFF);
    lf.out_precision = PF_OUT_TT_PRECIS;
    lf.clip_precision = 0;
    lf.quality = static_cast<uint8_t>(quality & 0xFF);
    lf.pitch_and_family = (font.style & k_style_fixed_pitch) ? PF_FIXED_PITCH | PF_FF_MODERN : 0;
    if (font.face.data && font.face.length > 0) {
        const size_t n = std::min<size_t>(std::strlen(font.face.data), PF_LF_FACESIZE - 1);
        std::memcpy(lf.face_name, font.face.data, n);
    }
    return lf;
}

// The text alignment a rotation asks for.
uint32_t rotation_alignment(uint32_t style)
{
    switch (style & FONT_ROTATION_MASK) {
    case FONT_ROTATE_270:
        return PF_TA_BOTTOM;
    case FONT_ROTATE_180:
        return PF_TA_BOTTOM | PF_TA_RIGHT;
    case FONT_ROTATE_90:
        return PF_TA_RIGHT;
    default:
        return PF_TA_TOP | PF_TA_LEFT;
    }
}

// SetTextAlign's failure answer.
constexpr uint32_t k_align_error = 0xFFFFFFFFu;

} // namespace

FontData* DeviceContext::font_push(const FontDescriptor& font, bool metrics)
{
    if (FontSource* source = font_source_get())
        return source->push(*this, font, metrics);
    if (!hdc_)
        return nullptr;

    FontCache& cache = font_top_get();
    font.key_text(font_key_, kind(), scaling_ ? FONT_ANISOTROPIC : 0);
    FontCache::BucketT* const before = cache.newest;
    FontCache::BucketT* entry = cache.find(font_key_);
    if (entry) {
        cache.move_to_tail(entry);
        // A font that could not be made when the entry was is asked for
        // again: the system may have the objects for it now.
        FontData& known = entry->value;
        if (known.factor != factor_) {
            known.reset();
            known.factor = factor_;
        }
        if (!known.resource || !known.resource->handle) {
            known.release();
            known.resource_set(font_cache_get(logfont_build(font, factor_, kind())));
        }
    } else {
        if (cache.buckets.count < 1)
            cache.init(k_font_cache_chains);
        entry = cache.find_or_insert(font_key_);
        if (!entry)
            return nullptr;
        FontData& made = entry->value;
        made.descriptor_set(font);
        made.factor = factor_;
        const PfLogFontA lf = logfont_build(font, factor_, kind());
        made.resource_set(font_cache_get(lf));
        if (!made.resource->handle) {
            made.release();
            font_cache_trim(cache, k_font_cache_kept);
            font_cache_purge();
            made.resource_set(font_cache_get(lf));
        }
    }

    FontData& data = entry->value;
    FontStackEntry pushed;
    pushed.mru = before;
    pushed.cache = &cache;
    pushed.alignment = pf_set_text_align(hdc_, rotation_alignment(font.style));
    if (data.resource && data.resource->handle) {
        pushed.previous = pf_select_object(hdc_, data.resource->handle);
        if (metrics && !data.loaded)
            data.metrics_load(hdc_);
    }
    font_stack_.add(pushed);
    return &data;
}

void DeviceContext::font_pop()
{
    if (FontSource* source = font_source_get()) {
        source->pop(*this);
        return;
    }
    if (!hdc_ || font_stack_.count < 1)
        return;
    const FontStackEntry popped = value_stack_pop(font_stack_);
    if (popped.previous)
        pf_select_object(hdc_, popped.previous);
    if (popped.alignment != k_align_error)
        pf_set_text_align(hdc_, popped.alignment);
    // The font current before the push is current again, in the cache it
    // was current in.
    if (popped.mru && popped.cache == font_caches_.last())
        popped.cache->move_to_tail(popped.mru);
}

FontData* DeviceContext::font_push_face(const char* face, uint32_t style, double size)
{
    return font_push(FontDescriptor(face, style, size), true);
}

FontData* DeviceContext::font_push_default()
{
    FontDescriptor d;
    FontDescriptor::control_default_fill(d);
    return font_push(d, true);
}

FontData* DeviceContext::font_push_menu(double scale)
{
    FontDescriptor d;
    FontDescriptor::menu_default_fill(d, scale);
    return font_push(d, true);
}

FontData* DeviceContext::font_push_menu_italic(double scale)
{
    FontDescriptor d;
    FontDescriptor::menu_default_fill(d, scale);
    d.style = FONT_ITALIC;
    return font_push(d, true);
}

FontData* DeviceContext::font_push_menubar()
{
    FontDescriptor d;
    d.face = setting_get_string(SETTING_ID_MENUBAR_FONT_FACE);
    const double size = (setting_get_double(SETTING_ID_MENUBAR_FONT_SIZE) + 0.5) * menubar_height_px() * 0.75;
    d.size = std::clamp(factor_unscale(size), FONT_SIZE_MIN, FONT_SIZE_MAX);
    d.style = menubar_font_style();
    return font_push(d, true);
}

int DeviceContext::font_height(const FontDescriptor& font)
{
    if (!hdc_)
        return -1;
    FontData* data = font_push(font, true);
    if (!data)
        return -1;
    const int h = data->height;
    font_pop();
    return h;
}

FontData* DeviceContext::font_data_get() const
{
    const FontCache* top = font_caches_.last();
    if (!top)
        internal_fatal_error("kx_window", k_font_top_line);
    return top->newest ? &top->newest->value : nullptr;
}

// --- The font-cache stack ---

FontCache& DeviceContext::font_top_get()
{
    FontCache* top = font_caches_.last();
    if (!top)
        internal_fatal_error("kx_window", k_font_top_line);
    return *top;
}

void DeviceContext::font_cache_push_new() { font_caches_.add_new(); }

void DeviceContext::font_cache_push(FontCache* cache)
{
    if (cache)
        font_caches_.add_owned(cache);
    else
        font_caches_.add_new();
}

void DeviceContext::font_cache_pop()
{
    if (font_caches_.count < 2)
        return;
    font_names_forget(font_caches_.last());
    font_caches_.remove_last();
}

FontCache* DeviceContext::font_cache_take()
{
    if (font_caches_.count < 2)
        return nullptr;
    font_names_forget(font_caches_.last());
    return font_caches_.take_last();
}

void DeviceContext::font_cache_clear()
{
    FontCache& top = font_top_get();
    font_names_forget(&top);
    top.clear();
}

void DeviceContext::font_caches_clear()
{
    font_names_forget(nullptr);
    for (int i = 0; i < font_caches_.count; ++i)
        font_caches_.at(i)->clear();
}

void DeviceContext::font_caches_swap(DeviceContext& other)
{
    if (&other == this)
        return;
    // The caches change hands: neither side's open pushes may touch them
    // again.
    font_names_forget(nullptr);
    other.font_names_forget(nullptr);
    Vector<FontCache> mine(static_cast<Vector<FontCache>&&>(font_caches_));
    font_caches_ = static_cast<Vector<FontCache>&&>(other.font_caches_);
    other.font_caches_ = static_cast<Vector<FontCache>&&>(mine);
}

void DeviceContext::font_names_forget(const FontCache* cache)
{
    for (int i = 0; i < font_stack_.count; ++i) {
        FontStackEntry* e = font_stack_.at(i);
        if (!cache || e->cache == cache) {
            e->mru = nullptr;
            e->cache = nullptr;
        }
    }
}

bool DeviceContext::font_named(const FontCache::BucketT* entry) const
{
    for (int i = 0; i < font_stack_.count; ++i)
        if (font_stack_.at(i)->mru == entry)
            return true;
    return false;
}

void DeviceContext::font_cache_trim(FontCache& cache, int keep)
{
    FontCache::BucketT* b = cache.oldest;
    while (cache.count > keep && b && b != cache.newest) {
        FontCache::BucketT* next = b->next;
        if (!font_named(b))
            cache.remove_bucket(b);
        b = next;
    }
}

double measure_points_to_pixels(double points) { return points * measure_dc_get().dpi_y() / 72.0; }

bool DeviceContext::unicode_ranges_get(Vector<uint16_t>& ranges) const
{
    ranges.clear();
    if (!hdc_)
        return false;
    const uint32_t size = pf_get_font_unicode_ranges(hdc_, nullptr, 0);
    if (size < sizeof(PfGlyphSet))
        return false;
    std::vector<unsigned char> bytes(size);
    auto* set = reinterpret_cast<PfGlyphSet*>(bytes.data());
    if (pf_get_font_unicode_ranges(hdc_, set, size) == 0)
        return false;
    const size_t first = offsetof(PfGlyphSet, ranges);
    const uint32_t n = std::min<uint32_t>(set->range_count, uint32_t((size - first) / sizeof(PfWcRange)));
    for (uint32_t i = 0; i < n; ++i) {
        PfWcRange r;
        std::memcpy(&r, bytes.data() + first + i * sizeof(PfWcRange), sizeof r);
        ranges.add(uint16_t(r.low));
        ranges.add(r.glyphs);
    }
    return true;
}

} // namespace kx
