#include "core/text/kx_codepage.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "core/text/kx_utf7.h"
#include "core/threads/kx_thread_lock.h"
#include "platform/text/pf_codepage.h"
#include "platform/text/pf_text.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace kx {

namespace {

// A conversion whose text the memory cannot hold fails like a refused code
// page: false and an empty target, never the out-of-memory report.
bool no_memory(String& target)
{
    target.clear();
    return false;
}

// A single-byte code page as two tables: the unit of every byte, and for
// every unit a byte that gives it back (the byte is right only when
// to_unit[byte] is that unit, so no marker for "none" is needed). Bytes
// that form no character read as U+FFFD and are never written.
struct SingleByteCodepage {
    char16_t to_unit[256];
    uint8_t from_unit[65536];

    void fill_reverse()
    {
        std::memset(from_unit, 0, sizeof from_unit);
        // Downwards, so that of two bytes with one character the lower wins.
        for (int b = 255; b >= 0; --b)
            if (to_unit[b] != 0xFFFD)
                from_unit[to_unit[b]] = static_cast<uint8_t>(b);
    }
    int byte_of(char32_t c) const
    {
        if (c > 0xFFFF)
            return -1;
        const uint8_t b = from_unit[c];
        return to_unit[b] == c && c != 0xFFFD ? b : -1;
    }
};

// The tables, built on first use of each code page and kept for the life of
// the process. Readers walk the filled slots without the lock; a new slot is
// written completely before the count that shows it.
struct SingleByteSlot {
    int codepage;
    const SingleByteCodepage* table; // null: not single-byte
};
constexpr int k_single_byte_slots = 256;
SingleByteSlot g_single_byte_slots[k_single_byte_slots];
std::atomic<int> g_single_byte_filled{0};
CriticalSection g_single_byte_lock;

const SingleByteCodepage* find_single_byte(int codepage, int filled, bool& found)
{
    for (int i = 0; i < filled; ++i) {
        if (g_single_byte_slots[i].codepage == codepage) {
            found = true;
            return g_single_byte_slots[i].table;
        }
    }
    found = false;
    return nullptr;
}

// The tables of a resolved code page, or null when it is not single-byte,
// unknown, or its tables cannot be had (the converters then serve it).
const SingleByteCodepage* single_byte_codepage(int codepage)
{
    bool found;
    const SingleByteCodepage* table =
        find_single_byte(codepage, g_single_byte_filled.load(std::memory_order_acquire), found);
    if (found)
        return table;
    const bool own = codepage == CP_WINDOWS_1252;
    if (!own && !pf_codepage_iconv_name(codepage))
        return nullptr; // unknown numbers take no slot
    CriticalSectionGuard guard(g_single_byte_lock);
    const int filled = g_single_byte_filled.load(std::memory_order_relaxed);
    table = find_single_byte(codepage, filled, found);
    if (found)
        return table;
    auto* built = new (std::nothrow) SingleByteCodepage;
    if (!built)
        return nullptr;
    bool single = true;
    if (own) {
        for (int b = 0; b < 256; ++b)
            built->to_unit[b] = pf_cp1252_to_unicode(static_cast<unsigned char>(b));
    } else {
        single = pf_codepage_single_byte_table(codepage, built->to_unit);
    }
    if (single) {
        built->fill_reverse();
    } else {
        delete built;
        built = nullptr;
    }
    if (filled < k_single_byte_slots) {
        g_single_byte_slots[filled] = {codepage, built};
        g_single_byte_filled.store(filled + 1, std::memory_order_release);
    }
    // A table that found no slot (there are fewer known code pages than
    // slots) still serves this call; it is not freed as readers may hold it.
    return built;
}

// Reads one character of UTF-16 at src[i]: a pair gives its code point, a
// lone surrogate itself; advances i.
char32_t next_char(const char16_t* src, int units, int& i)
{
    char32_t c = src[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < units && src[i] >= 0xDC00 && src[i] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (src[i++] - 0xDC00u);
    return c;
}

} // namespace

void codepage_resolve(int& codepage)
{
    switch (codepage) {
    case -1:
    case CP_ANSI_CODEPAGE:
    case CP_THREAD_ANSI_CODEPAGE: codepage = ANSI_CODEPAGE; break;
    case CP_OEM_CODEPAGE: codepage = OEM_CODEPAGE; break;
    case CP_MAC_CODEPAGE: codepage = MAC_CODEPAGE; break;
    default: break;
    }
}

bool multibyte_to_wide(const char* text, int n, String& out, int codepage)
{
    if (n == KX_ALL)
        n = text ? cstr_length(text) : 0;
    if (!text || n < 1) {
        out.clear();
        return true;
    }
    if (n > (KX_ALL - 4) / 2) {
        out.clear();
        return false; // no UTF-16 text of that size fits in a String
    }
    codepage_resolve(codepage);
    if (codepage == CP_US_ASCII)
        codepage = CP_WINDOWS_1252;
    // Built apart, as the text may lie inside out.
    String w;
    switch (codepage) {
    case CP_UTF16LE:
    case CP_UTF16BE: {
        const int units = n / 2;
        if (units < 1)
            break;
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length_or_null(units * 2));
        if (!d)
            return no_memory(out);
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        for (int i = 0; i < units; ++i) {
            const unsigned lo = s[2 * i], hi = s[2 * i + 1];
            d[i] = static_cast<char16_t>(codepage == CP_UTF16LE ? lo | hi << 8 : hi | lo << 8);
        }
        break;
    }
    case CP_UTF8_CODEPAGE: {
        // Every byte gives at most one unit (four bytes give a pair).
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length_or_null(n * 2 + 2));
        if (!d)
            return no_memory(out);
        const size_t units = pf_utf8_to_utf16(text, static_cast<size_t>(n), d, static_cast<size_t>(n) + 1);
        w.set_length(static_cast<int>(units) * 2);
        break;
    }
    case CP_UTF7_CODEPAGE: {
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length_or_null(n * 2));
        if (!d)
            return no_memory(out);
        const size_t units = utf7_to_utf16(text, static_cast<size_t>(n), d);
        w.set_length(static_cast<int>(units) * 2);
        break;
    }
    default: {
        if (const SingleByteCodepage* table = single_byte_codepage(codepage)) {
            char16_t* d = reinterpret_cast<char16_t*>(w.set_length_or_null(n * 2));
            if (!d)
                return no_memory(out);
            const auto* s = reinterpret_cast<const unsigned char*>(text);
            for (int i = 0; i < n; ++i)
                d[i] = table->to_unit[s[i]];
            break;
        }
        // The multi-byte code pages through the system's converters; one
        // byte gives at most one unit, or a pair for four bytes.
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length_or_null(n * 2 + 2));
        if (!d)
            return no_memory(out);
        const size_t units = pf_codepage_to_utf16(codepage, text, static_cast<size_t>(n), d, static_cast<size_t>(n) + 1);
        if (units == static_cast<size_t>(-1)) {
            out.clear();
            return false;
        }
        w.set_length(static_cast<int>(units) * 2);
        break;
    }
    }
    out.take(w);
    return true;
}

bool string_to_wide(const String& source, String& target, int codepage)
{
    return multibyte_to_wide(source.data, source.length, target, codepage);
}

bool string_to_wide_in_place(String& s, int codepage) { return string_to_wide(s, s, codepage); }

std::u16string utf16_of_utf8(const String& utf8)
{
    String w;
    if (!string_to_wide(utf8, w, CP_UTF8_CODEPAGE) || !w.data)
        return std::u16string();
    return std::u16string(w.data_w(), size_t(w.length / 2));
}

bool text_to_wide_bom(const char* bytes, int n, String& out, int codepage)
{
    if (n == KX_ALL)
        n = bytes ? cstr_length(bytes) : 0;
    if (bytes && n >= 2) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        if (b[0] == 0xFF && b[1] == 0xFE)
            return multibyte_to_wide(bytes + 2, n - 2, out, CP_UTF16LE);
        if (b[0] == 0xFE && b[1] == 0xFF)
            return multibyte_to_wide(bytes + 2, n - 2, out, CP_UTF16BE);
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
            return multibyte_to_wide(bytes + 3, n - 3, out, CP_UTF8_CODEPAGE);
    }
    return multibyte_to_wide(bytes, n, out, codepage);
}

bool wide_string_to_multibyte(const String& wide, String& target, int codepage, const char* default_char,
                              int /*flags*/)
{
    const int units = wide.length / 2;
    if (units < 1) {
        target.clear();
        return true;
    }
    const char16_t* src = wide.data_w();
    codepage_resolve(codepage);
    const char fallback = default_char && *default_char ? *default_char : '?';
    // Built apart, as the source may be the target.
    String out;
    switch (codepage) {
    case CP_UTF16LE:
    case CP_UTF16BE: {
        char* d = out.set_length_or_null(units * 2);
        if (!d)
            return no_memory(target);
        for (int i = 0; i < units; ++i) {
            const unsigned u = src[i];
            d[2 * i] = static_cast<char>(codepage == CP_UTF16LE ? u & 0xFF : u >> 8);
            d[2 * i + 1] = static_cast<char>(codepage == CP_UTF16LE ? u >> 8 : u & 0xFF);
        }
        break;
    }
    case CP_US_ASCII: {
        char* d = out.set_length_or_null(units);
        if (!d)
            return no_memory(target);
        int n = 0;
        for (int i = 0; i < units;) {
            const char32_t c = next_char(src, units, i);
            d[n++] = c < 0x80 ? static_cast<char>(c) : fallback;
        }
        out.set_length(n);
        break;
    }
    case CP_UTF8_CODEPAGE: {
        // At most three bytes per unit (a pair gives four for two units).
        if (units > (KX_ALL - 4) / 3) {
            target.clear();
            return false;
        }
        char* d = out.set_length_or_null(units * 3 + 1);
        if (!d)
            return no_memory(target);
        const size_t n = pf_utf16_to_utf8(src, static_cast<size_t>(units), d, static_cast<size_t>(units) * 3 + 1);
        out.set_length(static_cast<int>(n));
        break;
    }
    case CP_UTF7_CODEPAGE: {
        // UTF-7 holds every unit, so it takes no default character.
        if (static_cast<size_t>(units) > (static_cast<size_t>(KX_ALL) - 64) / 5) {
            target.clear();
            return false;
        }
        char* d = out.set_length_or_null(static_cast<int>(utf7_size_for(static_cast<size_t>(units))));
        if (!d)
            return no_memory(target);
        out.set_length(static_cast<int>(utf16_to_utf7(src, static_cast<size_t>(units), d)));
        break;
    }
    default: {
        if (const SingleByteCodepage* table = single_byte_codepage(codepage)) {
            char* d = out.set_length_or_null(units);
            if (!d)
                return no_memory(target);
            int n = 0;
            for (int i = 0; i < units;) {
                const char16_t u = src[i];
                if (u < 0xD800 || u > 0xDFFF) {
                    // The common case: one unit, one character.
                    const uint8_t b = table->from_unit[u];
                    d[n++] = table->to_unit[b] == u && u != 0xFFFD ? static_cast<char>(b) : fallback;
                    ++i;
                } else {
                    next_char(src, units, i); // a pair or a lone half: none is held
                    d[n++] = fallback;
                }
            }
            out.set_length(n);
            break;
        }
        // Other code pages: a unit gives at most four bytes (GB18030) and a
        // stateful code page adds its shift sequences.
        if (units > (KX_ALL - 64) / 8) {
            target.clear();
            return false;
        }
        const size_t room = static_cast<size_t>(units) * 8 + 16;
        char* d = out.set_length_or_null(static_cast<int>(room));
        if (!d)
            return no_memory(target);
        const char* def = default_char && *default_char ? default_char : "?";
        const size_t n = pf_codepage_from_utf16(codepage, src, static_cast<size_t>(units), d, room, def,
                                                static_cast<size_t>(cstr_length(def)), nullptr);
        if (n == static_cast<size_t>(-1)) {
            target.clear();
            return false;
        }
        out.set_length(static_cast<int>(n));
        break;
    }
    }
    target.take(out);
    return true;
}

bool wide_to_multibyte(const char16_t* text, int units, String& out, int codepage, const char* default_char,
                       int flags)
{
    if (units == KX_ALL)
        units = text ? wcstr_length(text) : 0;
    if (!text || units < 1) {
        out.clear();
        return true;
    }
    if (units > (KX_ALL - 4) / 2) {
        out.clear();
        return false;
    }
    String wide;
    char* d = wide.set_length_or_null_w(units);
    if (!d)
        return no_memory(out);
    std::memcpy(d, text, static_cast<size_t>(units) * 2);
    return wide_string_to_multibyte(wide, out, codepage, default_char, flags);
}

bool wide_string_to_multibyte_in_place(String& s, int codepage, const char* default_char, int flags)
{
    return wide_string_to_multibyte(s, s, codepage, default_char, flags);
}

bool bom_text_to_multibyte(const String& text, String& out, int codepage)
{
    const auto* b = reinterpret_cast<const unsigned char*>(text.data);
    const bool marked = text.length >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF) ||
                                             (text.length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF));
    if (!marked) {
        if (&out != &text)
            out.assign(text);
        return true;
    }
    String wide;
    if (!text_to_wide_bom(text.data, text.length, wide, codepage)) {
        out.clear();
        return false;
    }
    return wide_string_to_multibyte(wide, out, codepage, "?", 0);
}

bool utf8_to_codepage_in_place(String& s, int codepage)
{
    return string_to_wide_in_place(s, CP_UTF8_CODEPAGE) && wide_string_to_multibyte_in_place(s, codepage, "?", 0);
}

bool multibyte_char_to_wide(char byte, char16_t& out, int codepage)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
        out = b;
        return true;
    }
    String w;
    if (multibyte_to_wide(&byte, 1, w, codepage) && w.length == 2 && w.data_w()[0] != 0xFFFD) {
        out = w.data_w()[0];
        return true;
    }
    out = u'?';
    return false;
}

bool wide_char_to_multibyte_char(char16_t unit, char& out, int codepage)
{
    if (unit < 0x80) {
        out = static_cast<char>(unit);
        return true;
    }
    out = '?';
    codepage_resolve(codepage);
    switch (codepage) {
    case CP_US_ASCII:
    case CP_UTF16LE:
    case CP_UTF16BE:
    case CP_UTF7_CODEPAGE:
    case CP_UTF8_CODEPAGE: return false; // one byte holds only the units below 128
    default: break;
    }
    if (const SingleByteCodepage* table = single_byte_codepage(codepage)) {
        const int b = table->byte_of(unit);
        if (b < 0)
            return false;
        out = static_cast<char>(b);
        return true;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return false;
    char bytes[32];
    bool used_default = false;
    const size_t n = pf_codepage_from_utf16(codepage, &unit, 1, bytes, sizeof bytes, "", 0, &used_default);
    if (n != 1 || used_default)
        return false;
    out = bytes[0];
    return true;
}

} // namespace kx
