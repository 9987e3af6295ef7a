// Encoded words (see message/kx_encoded_words.h).

#include "message/kx_encoded_words.h"

#include "core/string/kx_string.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_transfer.h"
#include "message/kx_email_address.h"
#include "message/kx_transfer_coding.h"

#include <cstring>

namespace kx {

namespace {

constexpr int k_decode_limit = 16384;
constexpr int k_word_limit = 75; // RFC 2047, section 2

bool is_blank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One well-formed encoded word at text[start, end).
struct Word {
    int start = 0;
    int end = 0;
    int charset_start = 0;
    int charset_end = 0;
    char coding = 0; // 'B' or 'Q'
    int data_start = 0;
    int data_end = 0;
};

bool is_base64_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The text of a B word is Base64: letters of its alphabet, then at most two
// '=' that complete the last group of four; a missing padding is forgiven
// (as readers do), a group of one letter is not. Blanks are passed over, as
// a header folded inside a word leaves them. Anything else makes the word no
// word: decoding it would only give garbage.
bool is_base64_text(const char* d, int n)
{
    int letters = 0;
    int padding = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (is_blank(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0 || !is_base64_letter(c))
            return false;
        ++letters;
    }
    if (padding > 0)
        return padding <= 2 && (letters + padding) % 4 == 0 && letters % 4 != 0;
    return letters % 4 != 1;
}

// The next well-formed encoded word at or after from. A "=?" that starts no
// word is passed over and the search goes on after it; so is a B word whose
// text is not Base64, which then stays in the text as it was written.
bool next_word(const char* t, int n, int from, Word& w)
{
    for (int p = from; p + 1 < n; ++p) {
        if (t[p] != '=' || t[p + 1] != '?')
            continue;
        int q = p + 2;
        while (q < n && t[q] != '?')
            ++q;
        if (q >= n)
            return false; // no '?' is left: no word can follow
        if (q + 2 >= n || t[q + 2] != '?')
            continue;
        const char coding = static_cast<char>(t[q + 1] & ~0x20);
        if (coding != 'B' && coding != 'Q')
            continue;
        int e = q + 3;
        while (e + 1 < n && !(t[e] == '?' && t[e + 1] == '='))
            ++e;
        if (e + 1 >= n)
            return false; // no "?=" is left
        if (coding == 'B' && !is_base64_text(t + q + 3, e - (q + 3)))
            continue;
        w.start = p;
        w.end = e + 2;
        w.charset_start = p + 2;
        w.charset_end = q;
        w.coding = coding;
        w.data_start = q + 3;
        w.data_end = e;
        return true;
    }
    return false;
}

void append_widened(String& out, const char* bytes, int n)
{
    for (int i = 0; i < n; ++i)
        out.append_char_w(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
}

void append_in_codepage(String& out, const char* bytes, int n, int codepage)
{
    if (n <= 0)
        return;
    String wide;
    if (multibyte_to_wide(bytes, n, wide, codepage))
        out.append(wide);
    else
        append_widened(out, bytes, n);
}

// The code page of a word's charset; -1 when it is not known.
int word_codepage(const String& charset)
{
    // RFC 2231 lets a language follow the charset: "utf-8*en".
    String name = charset;
    name.cut_at_char('*');
    const char* cs = name.data ? name.data : "";
    if (charset_is_utf7(cs))
        return CP_UTF7_CODEPAGE;
    if (charset_is_utf8(cs))
        return CP_UTF8_CODEPAGE;
    return charset_codepage(cs);
}

// A UTF-16 word may begin with a byte-order mark: it says which order the
// word's own bytes are in and is no character of the text. It is removed,
// and the bytes brought to the order of the charset's code page (the order
// a word without a mark is read in).
void utf16_mark_remove(String& bytes, int codepage)
{
    if ((codepage != CP_UTF16LE && codepage != CP_UTF16BE) || bytes.length < 2)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data);
    const bool little = b[0] == 0xFF && b[1] == 0xFE;
    const bool big = b[0] == 0xFE && b[1] == 0xFF;
    if (!little && !big)
        return;
    bytes.remove_first(2);
    if (little != (codepage == CP_UTF16LE))
        bytes.byte_swap_w();
}

// The word's bytes: Base64 cut at its first zero character, or Q with '_'
// a blank. In a UTF-16 charset (codepage) a zero byte is half of most
// characters: the first zero unit ends the text there, once a byte-order
// mark is gone.
String word_bytes(const char* t, const Word& w, int codepage)
{
    String bytes;
    bytes.set(t + w.data_start, w.data_end - w.data_start);
    if (w.coding == 'B') {
        base64_decode(bytes);
        if (codepage == CP_UTF16LE || codepage == CP_UTF16BE) {
            utf16_mark_remove(bytes, codepage);
            for (int i = 0; i + 1 < bytes.length; i += 2)
                if (bytes.data[i] == 0 && bytes.data[i + 1] == 0) {
                    bytes.set_length(i);
                    break;
                }
        } else {
            const int zero = bytes.find_char('\0');
            if (zero >= 0)
                bytes.set_length(zero);
        }
    } else {
        bytes.replace_char('_', ' ');
        qp_decode(bytes);
        utf16_mark_remove(bytes, codepage);
    }
    return bytes;
}

// The bytes of a run of words in one charset, as UTF-16.
void append_in_charset(String& out, const String& bytes, const String& charset)
{
    if (bytes.length == 0)
        return;
    const int codepage = word_codepage(charset);
    if (codepage == -1)
        append_widened(out, bytes.data, bytes.length);
    else
        append_in_codepage(out, bytes.data, bytes.length, codepage);
}

// The longest prefix of n bytes that is at most limit bytes and, for UTF-8,
// does not end inside a sequence (at least one byte).
int chunk_length(const unsigned char* p, int n, int limit, bool utf8)
{
    if (n <= limit)
        return n;
    int cut = limit;
    if (utf8) {
        // Step back over continuation bytes to the lead byte of the
        // sequence that would be cut.
        while (cut > 0 && (p[cut] & 0xC0) == 0x80)
            --cut;
        if (cut == 0)
            cut = limit;
    }
    return cut;
}

// Base64 encoded words of bytes in charset, each at most 75 characters
// (unless the charset name alone leaves no room), separated by blanks.
void append_words(String& out, const char* bytes, int n, const char* charset, bool utf8)
{
    const int overhead = 7 + static_cast<int>(std::strlen(charset)); // "=?" cs "?B?" "?="
    int per_word = (k_word_limit - overhead) / 4 * 3;
    if (per_word < 3)
        per_word = 3;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    bool first = true;
    while (n > 0) {
        const int take = chunk_length(p, n, per_word, utf8);
        String chunk;
        chunk.set(p, take);
        base64_encode(chunk, false);
        if (!first)
            out.append_bytes(" ", 1);
        out.append_cstr("=?");
        out.append_cstr(charset);
        out.append_cstr("?B?");
        out.append(chunk);
        out.append_cstr("?=");
        first = false;
        p += take;
        n -= take;
    }
}

// The result is the text of one header line: a CR or LF written as it is
// would end the line there and let the rest of the text (a decoded header
// of a message being answered, a merge field) start a header of its own.
void end_no_line(String& text)
{
    text.replace_char('\r', ' ');
    text.replace_char('\n', ' ');
}

bool is_separator(char16_t c) { return c == ',' || c == ';' || c == '"'; }

void encode_append(const String& text_w, String& out)
{
    const char16_t* t = text_w.data_w();
    const int n = text_w.length / 2;
    out.reserve(out.length + 2 * text_w.length);
    int pos = 0;
    bool quoted = false; // inside a double-quoted name
    while (pos < n) {
        int region_start = n;
        int region_end = n;
        int found = pos;
        int last = 0;
        if (address_find_w(t, n, found, &last, 0)) {
            region_start = found;
            region_end = last + 1;
            if (region_start > pos && t[region_start - 1] == '<')
                --region_start;
            if (region_end < n && t[region_end] == '>')
                ++region_end;
            while (region_start > pos && is_blank(t[region_start - 1]))
                --region_start;
            while (region_end < n && (is_blank(t[region_end]) || t[region_end] == ',' || t[region_end] == ';'))
                ++region_end;
        }
        // A separator or quote in the phrase ends it; the address comes in a
        // later pass. Inside a quoted name only the closing quote does: a
        // comma there is text, and one encoded word carries it.
        for (int k = pos; k < region_start; ++k)
            if (t[k] == '"' || (!quoted && is_separator(t[k]))) {
                region_start = k;
                region_end = k;
                while (region_end < n && (is_blank(t[region_end]) || (is_separator(t[region_end]) &&
                                                                       (!quoted || t[region_end] == '"'))))
                    ++region_end;
                break;
            }
        int phrase_start = pos;
        if (phrase_start < region_start && t[phrase_start] == '(') {
            out.append_bytes("(", 1);
            ++phrase_start;
            while (region_start > phrase_start && (is_blank(t[region_start - 1]) || t[region_start - 1] == ')'))
                --region_start;
        }
        if (phrase_start < region_start) {
            bool ascii = true;
            for (int k = phrase_start; k < region_start && ascii; ++k)
                ascii = t[k] < 128;
            String phrase;
            if (ascii) {
                wide_to_multibyte(t + phrase_start, region_start - phrase_start, phrase, CP_US_ASCII, "?", 0);
                end_no_line(phrase);
                out.append(phrase);
            } else {
                wide_to_multibyte(t + phrase_start, region_start - phrase_start, phrase, CP_UTF8_CODEPAGE, "?", 0);
                append_words(out, phrase.data, phrase.length, "UTF-8", true);
            }
        }
        if (region_start < region_end) {
            for (int k = region_start; k < region_end; ++k)
                if (t[k] == '"')
                    quoted = !quoted;
            String region;
            wide_to_multibyte(t + region_start, region_end - region_start, region, ANSI_CODEPAGE, "?", 0);
            end_no_line(region);
            out.append(region);
        }
        if (region_end <= pos)
            break;
        pos = region_end;
    }
}

} // namespace

bool rfc2047_decode(String& text, int default_codepage, String* charset_out, int flags)
{
    if (charset_out)
        charset_out->clear();
    if (text.length > k_decode_limit)
        return false;
    const char* t = text.data;
    const int n = text.length;
    Word w;
    if (!t || !next_word(t, n, 0, w))
        return false;
    String out;
    String run;         // bytes of adjacent words in one charset, not yet converted
    String run_charset;
    int pos = 0;
    bool first = true;
    do {
        String charset;
        charset.set(t + w.charset_start, w.charset_end - w.charset_start);
        if (first && charset_out)
            *charset_out = charset;
        bool gap_blank = !first;
        for (int k = pos; k < w.start && gap_blank; ++k)
            gap_blank = is_blank(static_cast<unsigned char>(t[k]));
        const bool drop_gap = gap_blank && !(flags & RFC2047_KEEP_SPACE);
        const String bytes = word_bytes(t, w, word_codepage(charset));
        if (drop_gap && charset.equals_i(run_charset)) {
            run.append(bytes);
        } else {
            append_in_charset(out, run, run_charset);
            if (!drop_gap)
                append_in_codepage(out, t + pos, w.start - pos, default_codepage);
            run = bytes;
            run_charset = charset;
        }
        pos = w.end;
        first = false;
    } while (next_word(t, n, pos, w));
    append_in_charset(out, run, run_charset);
    append_widened(out, t + pos, n - pos);
    text.take(out);
    return true;
}

bool rfc2047_decode_1252(String& text, int flags) { return rfc2047_decode(text, CP_WINDOWS_1252, nullptr, flags); }

void rfc2047_encode(const String& text_w, String& out)
{
    String result;
    encode_append(text_w, result);
    out.take(result);
}

void rfc2047_encode_to(const String& text_w, String& out) { encode_append(text_w, out); }

void rfc2047_encode_in_place(String& text)
{
    String result;
    encode_append(text, result);
    text.take(result);
}

void header_encode_words(String& text, const char* charset)
{
    if (text.length == 0 || text.find("=?") >= 0)
        return;
    if (!charset)
        charset = "";
    String out;
    append_words(out, text.data, text.length, charset, charset_is_utf8(charset));
    text.take(out);
}

void header_encode_words_utf8(String& text)
{
    wide_string_to_multibyte_in_place(text, CP_UTF8_CODEPAGE, "?", 0);
    header_encode_words(text, "utf-8");
}

} // namespace kx
