// IMAP mailbox names: modified UTF-7 and the UTF-8 form of UTF8=ACCEPT.

#include "net/kx_imap_names.h"
#include "net/kx_mail_session.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"

#include <cstdint>

namespace kx {

namespace {

const char k_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

bool printable_ascii(uint32_t c) { return c >= 0x20 && c <= 0x7E; }

// True when text is well-formed UTF-8: no overlong form, no surrogate, no
// code point above U+10FFFF.
bool utf8_valid(const String& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data);
    const int n = text.length;
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        int more;
        uint32_t cp;
        uint32_t least;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i - 1 < more)
            return false;
        for (int k = 1; k <= more; k++) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// The name as UTF-16 (see the header for how its bytes are read).
void name_to_wide(const String& name, String& wide)
{
    if (!string_to_wide(name, wide, utf8_valid(name) ? CP_UTF8_CODEPAGE : CP_WINDOWS_1252))
        wide.clear();
}

void quoted_append(String& out, const String& s)
{
    out.append_cstr("\"");
    for (int i = 0; i < s.length; i++) {
        if (s.data[i] == '\\' || s.data[i] == '"')
            out.append_cstr("\\");
        out.append_bytes(s.data + i, 1);
    }
    out.append_cstr("\"");
}

} // namespace

bool imap_utf7_encode(const String& name, String& out)
{
    String wide;
    name_to_wide(name, wide);
    out.clear();
    const char16_t* units = wide.data_w();
    const int count = wide.length / 2;
    bool in_run = false;
    uint32_t bits = 0;
    int held = 0; // bits waiting in bits
    auto run_end = [&] {
        if (held > 0)
            out.append_bytes(&k_base64[(bits << (6 - held)) & 0x3F], 1);
        out.append_cstr("-");
        in_run = false;
        bits = 0;
        held = 0;
    };
    for (int i = 0; i < count; i++) {
        const char16_t u = units[i];
        if (printable_ascii(u)) {
            if (in_run)
                run_end();
            const char c = static_cast<char>(u);
            out.append_bytes(&c, 1);
            if (c == '&')
                out.append_cstr("-");
            continue;
        }
        if (!in_run) {
            out.append_cstr("&");
            in_run = true;
        }
        bits = (bits << 16) | u;
        held += 16;
        while (held >= 6) {
            held -= 6;
            out.append_bytes(&k_base64[(bits >> held) & 0x3F], 1);
        }
        bits &= (1u << held) - 1;
    }
    if (in_run)
        run_end();
    return true;
}

bool imap_utf7_decode(const String& wire, String& out)
{
    out.clear();
    String wide;
    int run_ended_at = -1; // the index just after the "-" that closed the last run
    int i = 0;
    while (i < wire.length) {
        const char c = wire.data[i];
        if (!printable_ascii(static_cast<unsigned char>(c)))
            return false;
        if (c != '&') {
            wide.append_char_w(static_cast<char16_t>(c));
            i++;
            continue;
        }
        if (i + 1 < wire.length && wire.data[i + 1] == '-') {
            wide.append_char_w(u'&');
            i += 2;
            continue;
        }
        // A run right after another one: the pair should have been one run.
        if (i == run_ended_at)
            return false;
        i++;
        uint32_t bits = 0;
        int held = 0;
        while (i < wire.length && wire.data[i] != '-') {
            const int v = base64_value(wire.data[i]);
            if (v < 0)
                return false;
            bits = (bits << 6) | static_cast<uint32_t>(v);
            held += 6;
            if (held >= 16) {
                held -= 16;
                const char16_t u = static_cast<char16_t>((bits >> held) & 0xFFFF);
                if (printable_ascii(u))
                    return false;
                wide.append_char_w(u);
            }
            bits &= (1u << held) - 1;
            i++;
        }
        // No closing "-", a whole base64 letter too many, or bits left
        // over that are not zero.
        if (i >= wire.length || held >= 6 || bits != 0)
            return false;
        i++;
        run_ended_at = i;
    }
    const char16_t* units = wide.data_w();
    const int count = wide.length / 2;
    for (int k = 0; k < count; k++) {
        const char16_t u = units[k];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= count || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF)
                return false;
            k++;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    if (count == 0)
        return true;
    if (!wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0)) {
        out.clear();
        return false;
    }
    return true;
}

bool imap_mailbox_append(String& out, const String& name, bool utf8)
{
    if (!mail_argument_is_safe(name))
        return false;
    String wire;
    if (utf8) {
        if (utf8_valid(name)) {
            wire = name;
        } else {
            String wide;
            name_to_wide(name, wide);
            wide_string_to_multibyte(wide, wire, CP_UTF8_CODEPAGE, nullptr, 0);
        }
    } else {
        imap_utf7_encode(name, wire);
    }
    quoted_append(out, wire);
    return true;
}

String imap_mailbox_name_decode(const String& wire, bool utf8)
{
    String name;
    if (utf8 || !imap_utf7_decode(wire, name))
        return wire;
    return name;
}

} // namespace kx
