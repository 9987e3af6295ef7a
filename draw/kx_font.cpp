#include "draw/kx_font.h"

#include "core/runtime/kx_fatal.h"
#include "core/values/kx_geometry.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
#include "system/gdi/kx_font_cache.h"
#include "system/gdi/kx_gdi.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kx {

namespace {

FontSource* g_font_source = nullptr;

// The framework assertion's line for a copied font cache entry.
constexpr int k_font_data_copy_line = 2355;

// The wide width cache is given room for 50 code points (63 chains) before
// its first look-up.
constexpr int k_wide_widths_initial = 50;

// At most this many kerning pairs are read from a font.
constexpr uint32_t k_kerning_pairs_max = 32768;

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

uint32_t pair_code_point(uint32_t high, uint32_t low) { return (((high & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000; }

int cut_length(const char* text, int n)
{
    if (!text || n < 1)
        return 0;
    const void* zero = std::memchr(text, 0, static_cast<size_t>(n));
    return zero ? static_cast<int>(static_cast<const char*>(zero) - text) : n;
}

int cut_length_w(const char16_t* text, int n)
{
    if (!text || n < 1)
        return 0;
    int i = 0;
    while (i < n && text[i])
        ++i;
    return i;
}

// A code point whose width depends on its neighbours once shaped.
bool code_point_needs_shaping(uint32_t c)
{
    if (c < 0x0300)
        return false;
    if (c < 0x10000) {
        return (c <= 0x036F) ||                   // combining diacritical marks
               (c >= 0x0483 && c <= 0x0489) ||    // Cyrillic combining marks
               (c >= 0x0590 && c <= 0x08FF) ||    // Hebrew, Arabic, Syriac, Thaana, N'Ko and their kin
               (c >= 0x0900 && c <= 0x109F) ||    // Indic scripts, Thai, Lao, Tibetan, Myanmar
               (c >= 0x1100 && c <= 0x11FF) ||    // conjoining Hangul jamo
               (c >= 0x1700 && c <= 0x1CFF) ||    // Philippine scripts, Khmer, Mongolian, Southeast Asian scripts
               (c >= 0x1DC0 && c <= 0x1DFF) ||    // combining marks supplement
               (c >= 0x200B && c <= 0x200F) ||    // zero-width space, joiners, direction marks
               (c >= 0x2028 && c <= 0x202E) ||    // separators and embeddings
               (c >= 0x2060 && c <= 0x206F) ||    // invisible operators and isolates
               (c >= 0x20D0 && c <= 0x20FF) ||    // combining marks for symbols (keycaps)
               (c >= 0x2DE0 && c <= 0x2DFF) ||    // Cyrillic combining letters
               (c >= 0x302A && c <= 0x302F) ||    // ideographic tone marks
               (c >= 0x3099 && c <= 0x309A) ||    // combining kana voicing marks
               (c >= 0xA66F && c <= 0xA67D) ||    // Cyrillic combining marks
               (c >= 0xA800 && c <= 0xABFF) ||    // Indic and Southeast Asian extensions, jamo
               (c >= 0xD7B0 && c <= 0xD7FF) ||    // Hangul jamo extended
               (c >= 0xFB1D && c <= 0xFDFF) ||    // Hebrew and Arabic presentation forms
               (c >= 0xFE00 && c <= 0xFE0F) ||    // variation selectors
               (c >= 0xFE20 && c <= 0xFE2F) ||    // combining half marks
               (c >= 0xFE70 && c <= 0xFEFF);      // Arabic presentation forms
    }
    return (c >= 0x10800 && c <= 0x11FFF) ||      // right-to-left and Brahmic scripts
           (c >= 0x16F00 && c <= 0x16F9F) ||      // Miao
           (c >= 0x1D165 && c <= 0x1D189) ||      // musical combining marks
           (c >= 0x1E000 && c <= 0x1EFFF) ||      // Glagolitic marks, Adlam, Mende Kikakui, Arabic mathematics
           (c >= 0x1F1E6 && c <= 0x1F1FF) ||      // regional indicators (flags)
           (c >= 0x1F3FB && c <= 0x1F3FF) ||      // emoji skin tones
           (c >= 0xE0000 && c <= 0xE01EF);        // tags and variation selectors
}

// The chars_format::fixed text of the size with two decimals, as printf's
// "%.2f" writes it.
char* size_text(char* p, char* end, double size)
{
    const std::to_chars_result r = std::to_chars(p, end, size, std::chars_format::fixed, 2);
    return r.ec == std::errc() ? r.ptr : p;
}

} // namespace

// --- FontDescriptor ---

FontDescriptor::FontDescriptor(const char* face_name, uint32_t style_flags, double points)
    : style(style_flags)
{
    face.set(face_name ? face_name : "", face_name ? static_cast<int>(std::strlen(face_name)) : 0);
    size = std::clamp(points, FONT_SIZE_MIN, FONT_SIZE_MAX);
}

void FontDescriptor::arial_set(double points)
{
    face.set("Arial", 5);
    size = points;
    style = 0;
}

bool FontDescriptor::operator==(const FontDescriptor& other) const
{
    return face.equals_i(other.face) && size == other.size && style == other.style && charset == other.charset &&
           orientation == other.orientation && escapement == other.escapement;
}

namespace {

int32_t rotation_angle(uint32_t style)
{
    switch (style & FONT_ROTATION_MASK) {
    case FONT_ROTATE_270:
        return 2700;
    case FONT_ROTATE_180:
        return 1800;
    case FONT_ROTATE_90:
        return 900;
    default:
        return -1;
    }
}

} // namespace

int32_t FontDescriptor::escapement_get() const
{
    const int32_t angle = rotation_angle(style);
    return angle < 0 ? escapement : angle;
}

int32_t FontDescriptor::orientation_get() const
{
    const int32_t angle = rotation_angle(style);
    return angle < 0 ? orientation : angle;
}

bool FontDescriptor::is_vertical() const
{
    const uint32_t rotation = style & FONT_ROTATION_MASK;
    return rotation == FONT_ROTATE_270 || rotation == FONT_ROTATE_90;
}

int FontDescriptor::justification_get() const
{
    switch (style & FONT_JUSTIFICATION_MASK) {
    case FONT_CENTRED:
        return JUSTIFY_CENTRE;
    case FONT_RIGHT:
        return JUSTIFY_RIGHT;
    default:
        return JUSTIFY_LEFT;
    }
}

void FontDescriptor::justification_set(int code)
{
    style &= ~FONT_JUSTIFICATION_MASK;
    if (code == JUSTIFY_CENTRE)
        style |= FONT_CENTRED;
    else if (code == JUSTIFY_RIGHT)
        style |= FONT_RIGHT;
}

int32_t FontDescriptor::weight_get() const
{
    if (style & FONT_HEAVY)
        return 900;
    return (style & FONT_BOLD) ? 700 : 400;
}

void FontDescriptor::key_text(String& out, int quality, uint32_t extra) const
{
    // Formatted by hand: every font push builds one, and printf's floating
    // point is most of a push's time. The text is printf's to the byte.
    char number[340]; // the widest double in fixed notation with two decimals
    const int number_length = static_cast<int>(size_text(number, number + sizeof number, size) - number);
    char flags[16];
    const int flags_length =
        static_cast<int>(std::to_chars(flags, flags + sizeof flags, static_cast<int32_t>(style | extra)).ptr - flags);
    char set[16];
    const int set_length =
        static_cast<int>(std::to_chars(set, set + sizeof set, static_cast<int32_t>(charset)).ptr - set);
    const int face_length = face.data ? static_cast<int>(std::strlen(face.data)) : 0;
    char* p = out.set_length(face_length + number_length + flags_length + set_length + 3);
    if (face_length > 0)
        std::memcpy(p, face.data, static_cast<size_t>(face_length));
    p += face_length;
    *p++ = '~';
    std::memcpy(p, number, static_cast<size_t>(number_length));
    p += number_length;
    *p++ = '~';
    std::memcpy(p, flags, static_cast<size_t>(flags_length));
    p += flags_length;
    *p++ = static_cast<char>('A' + quality);
    std::memcpy(p, set, static_cast<size_t>(set_length));
}

// --- Shaping ---

bool text_needs_shaping(const char16_t* text, int n)
{
    n = cut_length_w(text, n);
    for (int i = 0; i < n; ++i) {
        const uint32_t u = text[i];
        if (u < 0x0300)
            continue;
        if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(text[i + 1])) {
            if (code_point_needs_shaping(pair_code_point(u, text[i + 1])))
                return true;
            ++i;
            continue;
        }
        if (code_point_needs_shaping(u))
            return true;
    }
    return false;
}

// --- FontData ---

FontData::FontData()
{
    // The wide width cache follows its own growth rule (wide_width).
    wide_widths.grows_by_load = false;
}

FontData::~FontData() { release(); }

FontData::FontData(const FontData&) { internal_fatal_error("kx_window", k_font_data_copy_line); }

FontData& FontData::operator=(const FontData&) { internal_fatal_error("kx_window", k_font_data_copy_line); }

void FontData::release()
{
    // Pairs still pending can no longer be read without the font.
    kerning_pending = false;
    if (resource)
        font_cache_touch(resource);
    resource = nullptr;
}

void FontData::resource_set(FontResource* r)
{
    if (r == resource)
        return;
    release();
    resource = r;
}

void FontData::reset()
{
    loaded = false;
    fixed_width = 0;
    max_char_width = 0;
    average_char_width = 1;
    height = internal_leading = external_leading = descent = ascent = 0;
    for (int i = 0; i < 256; ++i) {
        abc[i] = AbcWidths();
        advance[i] = 0;
    }
    kerning.clear();
    wide_widths.clear();
    release();
}

void FontData::fill_fixed()
{
    fixed_width = average_char_width;
    for (int i = 0; i < 256; ++i) {
        advance[i] = average_char_width;
        abc[i] = AbcWidths{0, average_char_width, 0};
    }
}

void FontData::metrics_load(HDC hdc)
{
    if (!hdc || loaded)
        return;
    loaded = true;
    kerning.clear();
    kerning_pending = false;

    PfTextMetricA tm;
    if (!pf_get_text_metrics_a(hdc, &tm))
        return;
    height = tm.height;
    average_char_width = std::max(tm.ave_char_width, 1);
    internal_leading = tm.internal_leading;
    external_leading = tm.external_leading;
    descent = tm.descent;
    ascent = tm.ascent;
    max_char_width = tm.max_char_width;
    // The bit is set for a variable-pitch font.
    if (!(tm.pitch_and_family & PF_TMPF_FIXED_PITCH)) {
        fill_fixed();
        return;
    }

    fixed_width = 0;
    PfAbc abcs[256];
    if (pf_get_char_abc_widths_a(hdc, 0, 255, abcs)) {
        for (int i = 0; i < 256; ++i) {
            abc[i] = AbcWidths{abcs[i].a, static_cast<int32_t>(abcs[i].b), abcs[i].c};
            advance[i] = abcs[i].a + static_cast<int32_t>(abcs[i].b) + abcs[i].c;
        }
    } else {
        int32_t widths[256];
        if (!pf_get_char_width_a(hdc, 0, 255, widths)) {
            fill_fixed();
            return;
        }
        for (int i = 0; i < 256; ++i) {
            advance[i] = widths[i];
            abc[i] = AbcWidths{0, widths[i], 0};
        }
    }

    if (descriptor.style & FONT_NO_KERNING)
        return;
    // On an unscaled device the pairs depend on the font alone, so they can
    // be read later from any such device; under a scaled mapping they are
    // in its units and are read now, from this one.
    PfLogFontA lf;
    const HFONT font = resource ? resource->handle : 0;
    if (font && pf_get_map_mode(hdc) == PF_MM_TEXT && pf_get_object_font(font, &lf) && lf.height != 0 &&
        HFONT(pf_get_current_object(hdc, PF_OBJ_FONT)) == font) {
        kerning_pending = true;
        return;
    }
    kerning_read(hdc);
}

void FontData::kerning_ensure() const
{
    if (!kerning_pending)
        return;
    kerning_pending = false;
    const HFONT font = resource ? resource->handle : 0;
    if (!font)
        return;
    const HDC dc = pf_create_compatible_dc(0);
    if (!dc)
        return;
    const HGDIOBJ previous = pf_select_object(dc, font);
    if (previous) {
        kerning_read(dc);
        (void)pf_select_object(dc, previous);
    }
    (void)pf_delete_dc(dc);
}

void FontData::kerning_read(HDC hdc) const
{
    uint32_t n = pf_get_kerning_pairs_w(hdc, 0, nullptr);
    if (n < 1)
        return;
    n = std::min(n, k_kerning_pairs_max);
    Vector<PfKerningPair> pairs;
    if (!pairs.try_resize(static_cast<int>(n)))
        return;
    if (pf_get_kerning_pairs_w(hdc, n, pairs.at(0)) != n) {
        kerning.clear();
        return;
    }
    kerning.init(hash_chains_for(static_cast<int>(n)));
    for (uint32_t i = 0; i < n; ++i) {
        const PfKerningPair& p = *pairs.at(static_cast<int>(i));
        if (p.amount != 0)
            kerning.set((static_cast<uint32_t>(p.first) << 16) | p.second, p.amount);
    }
}

int FontData::wide_width(uint32_t code_point, HDC hdc, const char16_t* units, int count)
{
    if (wide_widths.buckets.count < 1)
        wide_widths.init(hash_chains_for(k_wide_widths_initial));
    const auto key = static_cast<int>(code_point);
    if (const int* known = wide_widths.find_value(key))
        return *known;
    // Without a device nothing can be measured, and nothing is remembered.
    if (!hdc)
        return 0;
    const int width = count == 2 ? text_char_pair_width_w(hdc, units) : text_char_width_w(hdc, units[0]);
    // A character that cannot be measured keeps its 0: it is not asked
    // again on every line.
    Bucket<int, int>* b = wide_widths.find_or_insert(key);
    if (b) {
        b->value = width;
        wide_widths.grow_if_full();
    }
    return width;
}

AbcWidths FontData::abc_widths_get(char16_t code, HDC hdc)
{
    if (code < 128)
        return abc[code];
    return AbcWidths{0, wide_width(code, hdc, &code, 1), 0};
}

AbcWidths FontData::abc_widths_pair_get(char16_t high, char16_t low, HDC hdc)
{
    if (!is_high_surrogate(high) || !is_low_surrogate(low))
        return abc_widths_get(high, hdc);
    const char16_t units[2] = {high, low};
    return AbcWidths{0, wide_width(pair_code_point(high, low), hdc, units, 2), 0};
}

int FontData::char_advance_get(char16_t code, HDC hdc)
{
    const AbcWidths w = abc_widths_get(code, hdc);
    return w.a + w.b + w.c;
}

int FontData::kerning_get(uint32_t first, uint32_t second) const
{
    kerning_ensure();
    if (kerning.count < 1)
        return 0;
    const int* amount = kerning.find_value(((first & 0xFFFF) << 16) | (second & 0xFFFF));
    return amount ? *amount : 0;
}

int FontData::text_width(const char* text, int n) const
{
    n = cut_length(text, n);
    if (n < 1)
        return 0;
    if (fixed_width)
        return n * fixed_width;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int width = 0;
    for (int i = 0; i < n; ++i)
        width += advance[bytes[i]];
    if (n > 1)
        kerning_ensure();
    if (kerning.count > 0)
        for (int i = 0; i + 1 < n; ++i)
            width += kerning_get(bytes[i], bytes[i + 1]);
    return width;
}

int FontData::text_width_w(const char16_t* text, int n, HDC hdc)
{
    n = cut_length_w(text, n);
    if (n < 1)
        return 0;
    // Text that shapes is measured as drawing draws it.
    if (hdc && text_needs_shaping(text, n))
        return text_extent_w(hdc, text, n).width;
    int width = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t u = text[i];
        if (u < 128 && fixed_width) {
            width += fixed_width;
            continue;
        }
        if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(text[i + 1])) {
            // One character: no kerning with what follows.
            const AbcWidths w = abc_widths_pair_get(u, text[i + 1], hdc);
            width += w.a + w.b + w.c;
            ++i;
            continue;
        }
        width += char_advance_get(u, hdc);
        if (!fixed_width && i + 1 < n)
            width += kerning_get(u, text[i + 1]);
    }
    return width;
}

int FontData::ink_of(int width, const AbcWidths& first, const AbcWidths& last) const
{
    if (fixed_width)
        return width;
    if (first.a < 0)
        width -= first.a;
    if (last.c < 0)
        width -= last.c;
    return width;
}

int FontData::ink_width(const char* text, int n) const
{
    n = cut_length(text, n);
    const int width = text_width(text, n);
    if (n < 1)
        return width;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    return ink_of(width, abc[bytes[0]], abc[bytes[n - 1]]);
}

int FontData::ink_width_w(const char16_t* text, int n, HDC hdc)
{
    n = cut_length_w(text, n);
    const int width = text_width_w(text, n, hdc);
    if (n < 1)
        return width;
    return ink_of(width, abc_widths_get(text[0], hdc), abc_widths_get(text[n - 1], hdc));
}

int FontData::widest_line(const char* text) const
{
    if (!text)
        return 0;
    int widest = 0;
    const char* p = text;
    while (*p) {
        while (*p == '\r' || *p == '\n')
            ++p;
        const char* start = p;
        while (*p && *p != '\r' && *p != '\n')
            ++p;
        if (p > start)
            widest = std::max(widest, ink_width(start, static_cast<int>(p - start)));
    }
    return widest;
}

int FontData::widest_line_w(const char16_t* text, int n, HDC hdc)
{
    n = cut_length_w(text, n);
    int widest = 0;
    int i = 0;
    while (i < n) {
        while (i < n && (text[i] == u'\r' || text[i] == u'\n'))
            ++i;
        const int start = i;
        while (i < n && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        if (i > start)
            widest = std::max(widest, ink_width_w(text + start, i - start, hdc));
    }
    return widest;
}

int FontData::advances(const char* text, int n, int* widths, int* overhang) const
{
    if (overhang)
        *overhang = 0;
    if (!text || n < 1)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const AbcWidths& w = abc[bytes[i]];
        const bool last = i == n - 1;
        int width = w.a + w.b;
        if (!(last && w.c < 1))
            width += w.c;
        if (!last)
            width += kerning_get(bytes[i], bytes[i + 1]);
        if (i == 0 && w.a < 0 && overhang)
            *overhang = -w.a;
        widths[i] = width;
        total += width;
    }
    return total;
}

int FontData::advances_w(const char16_t* text, int n, int* widths, int* overhang, HDC hdc)
{
    if (overhang)
        *overhang = 0;
    if (!text || n < 1)
        return 0;
    if (hdc && text_needs_shaping(text, n)) {
        // The platform's own advances: the extent after each unit, taken
        // apart again.
        text_justification_reset(hdc);
        PfSize size;
        if (pf_get_text_extent_ex_point_w(hdc, text, n, -1, nullptr, widths, &size)) {
            for (int i = n - 1; i > 0; --i)
                widths[i] -= widths[i - 1];
            return size.cx;
        }
    }
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t u = text[i];
        if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(text[i + 1])) {
            const AbcWidths w = abc_widths_pair_get(u, text[i + 1], hdc);
            int width = w.a + w.b;
            if (!(i + 1 == n - 1 && w.c < 1))
                width += w.c;
            if (i == 0 && w.a < 0 && overhang)
                *overhang = -w.a;
            widths[i] = width;
            widths[i + 1] = 0;
            total += width;
            ++i;
            continue;
        }
        const AbcWidths w = abc_widths_get(u, hdc);
        const bool last = i == n - 1;
        int width = w.a + w.b;
        if (!(last && w.c < 1))
            width += w.c;
        if (!last)
            width += kerning_get(u, text[i + 1]);
        if (i == 0 && w.a < 0 && overhang)
            *overhang = -w.a;
        widths[i] = width;
        total += width;
    }
    return total;
}

int FontData::widths_list(Vector<int>& list, const char* text, int n) const
{
    list.clear();
    if (!text)
        return 0;
    if (n == KX_ALL)
        n = static_cast<int>(std::strlen(text));
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int total = 0;
    for (int i = 0; i < n; ++i) {
        list.add(advance[bytes[i]]);
        total += advance[bytes[i]];
    }
    return total;
}

int FontData::widths_list_justified(Vector<int>& list, int target, const char* text, int n) const
{
    const int total = widths_list(list, text, n);
    if (list.count < 1 || target == total)
        return total;
    DivisionStepper spread(target - total, list.count);
    for (int i = 0; i < list.count; ++i)
        *list.at(i) += spread.next();
    return target;
}

float FontData::typical_width() const
{
    int sum = average_char_width;
    for (const char c : {'D', 'a', 'c', 'e', 'n', 'r', 's', 't'})
        sum += advance[static_cast<uint8_t>(c)];
    return static_cast<float>(sum) * 0.111111f;
}

int FontData::max_width_get()
{
    if (max_char_width != 0)
        return max_char_width;
    if (fixed_width) {
        max_char_width = fixed_width;
        return max_char_width;
    }
    int widest = 0;
    for (const AbcWidths& w : abc)
        widest = std::max(widest, w.b + std::max(w.a, 0) + std::max(w.c, 0));
    max_char_width = widest;
    return max_char_width;
}

// --- The stand-in source ---

FontSource* font_source_set(FontSource* source)
{
    FontSource* previous = g_font_source;
    g_font_source = source;
    return previous;
}

FontSource* font_source_get() { return g_font_source; }

} // namespace kx
