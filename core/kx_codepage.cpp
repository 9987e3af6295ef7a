/*
 * Converts 8-bit text to UTF-16, whose length is kept in bytes, two per unit. Each code page fills
 * a local String, which out takes over only once the conversion is complete. The two other
 * functions pass a String's data and length on to the first.
 */
#include "core/kx_codepage.h"

#include "core/kx_cstr.h"
#include "core/kx_string.h"
#include "platform/pf_text.h"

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
        // An odd last byte is dropped: 5 bytes give 2 units, and a single byte gives an empty text
        // and true.
        const int units = n / 2;
        if (units < 1)
            break;
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length(units * 2));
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
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length(n * 2));
        for (int i = 0; i < n; ++i)
            d[i] = pf_cp1252_to_unicode(static_cast<unsigned char>(text[i]));
        break;
    }
    case CP_UTF8_CODEPAGE: {
        // Every byte gives at most one unit (four bytes give a pair).
        char16_t* d = reinterpret_cast<char16_t*>(w.set_length(n * 2 + 2));
        const size_t units = pf_utf8_to_utf16(text, static_cast<size_t>(n), d, static_cast<size_t>(n) + 1);
        // The buffer was sized for the worst case; the length is now cut to the units written.
        w.set_length(static_cast<int>(units) * 2);
        break;
    }
    default:
        out.clear();
        return false;
    }
    // Until here text may still point into out, so out must not change earlier.
    out.take(w);
    return true;
}

bool string_to_wide(const String& source, String& target, int codepage)
{
    return multibyte_to_wide(source.data, source.length, target, codepage);
}

bool string_to_wide_in_place(String& s, int codepage) { return string_to_wide(s, s, codepage); }
