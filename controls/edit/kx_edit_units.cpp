// The rules for text entering an editbox, on units of the stored form.

#include "controls/edit/kx_edit_units.h"

#include "core/text/kx_char.h"

namespace kx::edit_units {

// Turns stored text into 16-bit units and back, and applies the entry rules to those units. The
// editbox reads its text with of, runs normalize over the units and writes them back with
// to_string, so one set of rules serves 8-bit and UTF-16 storage. Within normalize the order is
// trimming, folding of breaks, class filter, then case. Nothing here keeps state between calls.
std::u16string of(const String& s, bool wide)
{
    std::u16string u;
    if (!s.data)
        return u;
    if (wide) {
        // The length counts bytes: 6 bytes give 3 units.
        u.assign(s.data_w(), size_t(s.length / 2));
        return u;
    }
    u.resize(size_t(s.length));
    // Going through uint8_t stops sign extension: byte 0xE9 becomes unit 0x00E9, where a signed
    // char would give 0xFFE9.
    for (int i = 0; i < s.length; ++i)
        u[size_t(i)] = char16_t(uint8_t(s.data[i]));
    return u;
}

String to_string(const std::u16string& u, bool wide)
{
    String s;
    if (wide) {
        s.set_w(u.data(), int(u.size()));
        return s;
    }
    char* p = s.set_length(int(u.size()));
    if (p)
        for (size_t i = 0; i < u.size(); ++i)
            p[i] = char(uint8_t(u[i]));
    return s;
}

bool class_accepts(int32_t char_class, int32_t& c)
{
    switch (char_class) {
    case 1:
        return is_digit(c);
    case 2:
        return is_alpha_ascii(c);
    case 3:
        return is_alnum_ascii(c);
    case 4:
        // c is a reference, so normalize stores the '0' put here and not the letter typed.
        if (c == 'o' || c == 'O')
            c = '0';
        return is_hex_digit(c);
    case 5:
        return is_digit(c) || c == '.';
    case 6:
        return is_digit(c) || c == '-';
    case 7:
        return is_digit(c) || c == '-' || c == '.';
    default:
        return true;
    }
}

int32_t case_apply(int32_t c, bool upper, bool lower, bool wide)
{
    if (upper)
        return wide ? int32_t(wchar_upper(char16_t(c))) : int32_t(char_upper_ascii(c));
    if (lower)
        return wide ? int32_t(wchar_lower(char16_t(c))) : int32_t(char_lower_ascii(c));
    return c;
}

void normalize(std::u16string& u, const Rules& r)
{
    // Kept breaks, no case rule and no class: every unit stays as it is (a
    // document of many megabytes is not copied unit by unit).
    if (r.multiline && r.keep_breaks && !r.upper && !r.lower && r.char_class == 0)
        return;
    std::u16string out;
    out.reserve(u.size());
    size_t begin = 0;
    size_t end = u.size();
    if (!r.multiline) {
        // Breaks at the ends go before folding, so "abc" with a final CR LF becomes "abc" without
        // a trailing blank.
        while (begin < end && is_break(u[begin]))
            ++begin;
        while (end > begin && is_break(u[end - 1]))
            --end;
    }
    for (size_t i = begin; i < end; ++i) {
        int32_t c = u[i];
        if (is_break(c) && !(r.multiline && r.keep_breaks)) {
            // CR LF and LF CR are one break.
            if (i + 1 < end && is_break(u[i + 1]) && u[i + 1] != c)
                ++i;
            c = r.multiline ? '\n' : ' ';
            // In a single-line field the folded blank must pass the class too: with digits only,
            // "12", LF, "34" becomes "1234". A multi-line break is exempt.
            if (r.char_class != 0 && !r.multiline && !class_accepts(r.char_class, c))
                continue;
            out.push_back(char16_t(c));
            continue;
        }
        if (is_break(c)) {
            out.push_back(char16_t(c));
            continue;
        }
        if (r.char_class != 0 && !class_accepts(r.char_class, c))
            continue;
        // Half of a surrogate pair has no case of its own, so it is stored as it is.
        if (!(r.wide && (is_high(c) || is_low(c))))
            c = case_apply(c, r.upper, r.lower, r.wide);
        out.push_back(char16_t(c));
    }
    u.swap(out);
}

std::u16string crlf(const std::u16string& u)
{
    std::u16string out;
    out.reserve(u.size() + u.size() / 16);
    for (size_t i = 0; i < u.size(); ++i) {
        const char16_t c = u[i];
        if (is_break(c)) {
            // Two equal units are two breaks: CR LF LF gives two CR LF.
            if (i + 1 < u.size() && is_break(u[i + 1]) && u[i + 1] != c)
                ++i;
            out += u"\r\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace kx::edit_units
