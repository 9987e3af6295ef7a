/*
 * Tests and changes the case of 8-bit text by taking each byte to a UTF-16 unit, applying the
 * wchar_ rules and taking the result back to one byte, so a text keeps its length. Lower, upper
 * and toggle pass a byte function to one shared loop; sentence and title case run loops of their
 * own with a flag for a pending start. Case changes in a text are written and counted by one
 * helper. The String overloads forward to the pointer versions, and the last two functions handle
 * UTF-16 characters instead.
 */
#include "system/text/kx_codepage_case.h"

#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"

namespace kx {

namespace {

// The UTF-16 unit of a byte, 0 when the byte is no character of the code
// page (0 is no letter).
char16_t unit_of(char byte, int codepage)
{
    char16_t u;
    // u is read only after a successful conversion, as it holds no value before that.
    return multibyte_char_to_wide(byte, u, codepage) ? u : 0;
}

// The byte of a changed unit, or the byte itself when the code page cannot
// hold it.
char byte_of(char16_t changed, char byte, int codepage)
{
    char out;
    return wide_char_to_multibyte_char(changed, out, codepage) ? out : byte;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes the changed byte and counts it.
void put(char* text, int i, char changed, int& count)
{
    // Comparing first keeps letters already in the wanted case out of the count, so a result of 0
    // means the text is unchanged.
    if (text[i] != changed) {
        text[i] = changed;
        ++count;
    }
}

int each_byte(char* text, int n, int codepage, char (*change)(char, int))
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        put(text, i, change(text[i], codepage), count);
    return count;
}

char toggled(char byte, int codepage)
{
    const char16_t u = unit_of(byte, codepage);
    // Both tests look at the original unit, so a letter is changed once and a unit that is neither
    // case falls through.
    if (wchar_is_upper(u))
        return byte_of(wchar_lower(u), byte, codepage);
    if (wchar_is_lower(u))
        return byte_of(wchar_upper(u), byte, codepage);
    return byte;
}

// A String without data counts as empty, so the loops never touch its null pointer.
int length_of(const String& text) { return text.data ? text.length : 0; }

} // namespace

bool codepage_char_is_alpha(char byte, int codepage) { return wchar_is_alpha(unit_of(byte, codepage)); }
bool codepage_char_is_lower(char byte, int codepage) { return wchar_is_lower(unit_of(byte, codepage)); }
bool codepage_char_is_upper(char byte, int codepage) { return wchar_is_upper(unit_of(byte, codepage)); }

char codepage_char_lower(char byte, int codepage)
{
    const char16_t u = unit_of(byte, codepage);
    // Without the test, unit 0 would go through byte_of and could replace a byte that is no
    // character.
    return u ? byte_of(wchar_lower(u), byte, codepage) : byte;
}

char codepage_char_upper(char byte, int codepage)
{
    const char16_t u = unit_of(byte, codepage);
    return u ? byte_of(wchar_upper(u), byte, codepage) : byte;
}

int text_lower_cp(char* text, int n, int codepage) { return each_byte(text, n, codepage, codepage_char_lower); }
int text_upper_cp(char* text, int n, int codepage) { return each_byte(text, n, codepage, codepage_char_upper); }
int text_toggle_case_cp(char* text, int n, int codepage) { return each_byte(text, n, codepage, toggled); }

// "HELLO. WORLD" becomes "Hello. World" and returns 8: H and W are already upper case and are not
// counted.
int text_sentence_case_cp(char* text, int n, int codepage)
{
    int count = 0;
    bool sentence_start = true;
    for (int i = 0; i < n; ++i) {
        const char b = text[i];
        if (sentence_start) {
            // Digits, quotes and blanks keep the start pending, so in "1st" the s is raised.
            if (codepage_char_is_alpha(b, codepage)) {
                if (codepage_char_is_lower(b, codepage))
                    put(text, i, codepage_char_upper(b, codepage), count);
                sentence_start = false;
            }
        } else if (b == '\r' || b == '\n' || b == '\t') {
            sentence_start = true;
        } else if ((b == '.' || b == '?' || b == '!') && i + 1 < n && is_blank(text[i + 1])) {
            // A mark without a blank after it starts nothing, as in "3.5"; i + 1 < n is tested
            // first so that a mark in the last byte reads nothing past the text.
            sentence_start = true;
            ++i;
        } else if (codepage_char_is_upper(b, codepage)) {
            put(text, i, codepage_char_lower(b, codepage), count);
        }
    }
    return count;
}

// "don't STOP" becomes "Don't Stop" and returns 4: the d raised, then T, O and P lowered.
int text_title_case_cp(char* text, int n, int codepage)
{
    int count = 0;
    bool word_start = true;
    for (int i = 0; i < n; ++i) {
        const char b = text[i];
        if (codepage_char_is_lower(b, codepage)) {
            if (word_start)
                put(text, i, codepage_char_upper(b, codepage), count);
            word_start = false;
        } else if (codepage_char_is_upper(b, codepage)) {
            if (!word_start)
                put(text, i, codepage_char_lower(b, codepage), count);
            word_start = false;
        } else if (b == '\'') {
            // inside a word as between words
        } else if (static_cast<signed char>(b) < 32 && b != '\r' && b != '\n') {
            // control bytes and high bytes that are no letters
        } else {
            // The signed cast above makes bytes 0x80 to 0xFF negative whether or not char is
            // signed, so only CR, LF and non-letters from 32 to 127 get here.
            word_start = true;
        }
    }
    return count;
}

int text_lower_cp(String& text, int codepage) { return text_lower_cp(text.data, length_of(text), codepage); }
int text_upper_cp(String& text, int codepage) { return text_upper_cp(text.data, length_of(text), codepage); }
int text_sentence_case_cp(String& text, int codepage)
{
    return text_sentence_case_cp(text.data, length_of(text), codepage);
}
int text_title_case_cp(String& text, int codepage) { return text_title_case_cp(text.data, length_of(text), codepage); }
int text_toggle_case_cp(String& text, int codepage) { return text_toggle_case_cp(text.data, length_of(text), codepage); }

int utf16_char_units(const char16_t* p)
{
    if (!p || !*p)
        return 0;
    // Reading p[1] is within the text, because *p is not the terminating zero.
    if (*p >= 0xD800 && *p <= 0xDBFF)
        return p[1] >= 0xDC00 && p[1] <= 0xDFFF ? 2 : 1;
    // The character with the marks that combine with it; the run stops
    // before a high surrogate (no mark is one).
    int n = 1;
    while (p[n] && !(p[n] >= 0xD800 && p[n] <= 0xDBFF) && wchar_is_combining_mark(p[n]))
        ++n;
    return n;
}

String utf16_reverse_characters(const String& text)
{
    String out;
    const int units = length_of(text) / 2;
    if (units < 1)
        return out;
    // A copy with its own terminating zero, so that a zero unit inside the
    // text counts as a character of one unit.
    String source;
    source.set_w(text.data_w(), units);
    const char16_t* s = source.data_w();
    char16_t* d = reinterpret_cast<char16_t*>(out.set_length(units * 2));
    int end = units;
    for (int i = 0; i < units;) {
        // A zero unit would give a step of 0 and the loop would not advance, hence the fixed 1.
        int step = s[i] ? utf16_char_units(s + i) : 1;
        if (i + step > units)
            step = units - i;
        // The output fills from the back: for a, e, U+0301, b the a goes to 3, the e with its mark
        // to 1 and 2, and b to 0.
        end -= step;
        for (int k = 0; k < step; ++k)
            d[end + k] = s[i + k];
        i += step;
    }
    return out;
}

} // namespace kx
