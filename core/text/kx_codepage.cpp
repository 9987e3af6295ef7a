#include "core/text/kx_codepage.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_codepage.h"
#include "platform/text/pf_text.h"

#include <cstring>

namespace kx {

namespace {

// A conversion whose text the memory cannot hold fails like a refused code
// page: false and an empty target, never the out-of-memory report.
bool no_memory(String& target)
{
    target.clear();
    return false;
}

} // namespace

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
    case -1:
    case CP_ANSI_CODEPAGE:
    case CP_WINDOWS_1252:
    case CP_US_ASCII: {
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length_or_null(n * 2));
        if (!d)
            return no_memory(out);
        for (int i = 0; i < n; ++i)
            d[i] = pf_cp1252_to_unicode(static_cast<unsigned char>(text[i]));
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
    default: {
        // Any other code page through the system's converters; one byte
        // gives at most one unit, or a pair for four bytes.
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

bool wide_string_to_multibyte(const String& wide, String& target, int codepage, const char* default_char,
                              int /*flags*/)
{
    const int units = wide.length / 2;
    if (units < 1) {
        target.clear();
        return true;
    }
    const char16_t* src = wide.data_w();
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
    case -1:
    case CP_ANSI_CODEPAGE:
    case CP_WINDOWS_1252:
    case CP_US_ASCII: {
        const char fallback = default_char && *default_char ? *default_char : '?';
        char* d = out.set_length_or_null(units);
        if (!d)
            return no_memory(target);
        int n = 0;
        for (int i = 0; i < units; ++i) {
            char32_t c = src[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (src[++i] - 0xDC00u);
            const int b = pf_unicode_to_cp1252(c);
            d[n++] = b < 0 ? fallback : static_cast<char>(b);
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
    default: {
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
        // UTF-7 takes no default character.
        const char* def = codepage == 65000 ? "" : default_char && *default_char ? default_char : "?";
        size_t def_len = 0;
        while (def[def_len])
            ++def_len;
        const size_t n = pf_codepage_from_utf16(codepage, src, static_cast<size_t>(units), d, room, def, def_len,
                                                nullptr);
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

} // namespace kx
