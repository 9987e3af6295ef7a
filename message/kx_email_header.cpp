// The header table and header block parsing (see message/kx_email_header.h).

#include "message/kx_email_header.h"

#include "core/numbers/kx_number_parse.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "core/time/kx_date.h"
#include "core/time/kx_date_text.h"
#include "message/kx_encoded_words.h"

#include <cstdarg>
#include <cstring>

namespace kx {

namespace {

// Chain count handed to init for a table that takes a whole header block.
// header_table_content_type_set uses the smaller count below when it has to set up a table itself.
constexpr int k_parse_chains = 22;
constexpr int k_content_type_chains = 8;

// CR and LF count as blanks here as well. The parameter is unsigned char so that bytes from 0x80
// up do not arrive as negative values.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void trim_blanks(String& s)
{
    s.trim_right();
    s.trim_left();
}

void trim_blanks_w(String& s)
{
    s.trim_right_w();
    s.trim_left_w();
}

// Stored names and looked-up names both pass through this, which is what makes a lookup ignore
// case. Bytes outside ASCII keep their value, so two names that differ there are different keys.
String lower_key(const char* name, int n)
{
    String key;
    key.set(name, n);
    key.to_lower_ascii();
    return key;
}

// value_w, value and charset of one record from its raw text: the encoded
// words are decoded once, and the ANSI form is made from that UTF-16 text.
// Bytes outside encoded words are read as UTF-8 when they form it (the
// internationalized headers of RFC 6532, which mail from today's servers
// carries), else as windows-1252.
int raw_codepage(const String& raw)
{
    // Pure ASCII reads the same in both code pages, so the UTF-8 check runs just for text with a
    // high byte. The bytes C3 A9 form UTF-8 and select it; a lone E9 does not and is read as
    // windows-1252.
    bool high = false;
    for (int i = 0; i < raw.length && !high; ++i)
        high = static_cast<unsigned char>(raw.data[i]) >= 0x80;
    return high && utf8_valid(raw.data, static_cast<size_t>(raw.length)) ? CP_UTF8_CODEPAGE : CP_WINDOWS_1252;
}

// Rebuilds the derived fields from raw and leaves raw as it is, so it must run after the last
// piece of raw has been appended. header_block_parse calls it once the end of the block has been
// found.
void record_derive(EmailHeader& h)
{
    h.value_w = h.raw;
    h.charset.clear();
    const int codepage = raw_codepage(h.raw);
    // The decoder works in place, hence the copy of raw into value_w first. True means value_w now
    // holds UTF-16, from which value is converted. False means there was nothing to decode:
    // value_w is then converted from raw, and value takes the raw bytes without conversion.
    if (rfc2047_decode(h.value_w, codepage, &h.charset, 0)) {
        if (!wide_string_to_multibyte(h.value_w, h.value, CP_ANSI_CODEPAGE, "?", 0))
            h.value.clear();
    } else {
        if (!string_to_wide(h.raw, h.value_w, codepage))
            h.value_w.clear();
        h.value = h.raw;
    }
    // Trimming comes last, so blanks that were inside an encoded word at either end go too. raw
    // keeps its own blanks, among them the one that usually follows the colon.
    trim_blanks(h.value);
    trim_blanks_w(h.value_w);
}

} // namespace

// --- EmailHeaderTable ---

void EmailHeaderTable::reset(int chains)
{
    init(chains);
    // The flag belongs to one parse; left standing, it would make the next good block return
    // false.
    bad_header = false;
}

EmailHeader* EmailHeaderTable::find(const char* name) const
{
    // A table whose chains were not set up has nothing to search and counts as empty, so the
    // lookups built on this can be used before a parse.
    if (!name || buckets.count < 1)
        return nullptr;
    return find_value(lower_key(name, static_cast<int>(std::strlen(name))));
}

EmailHeader* EmailHeaderTable::find(const String& name) const
{
    if (buckets.count < 1)
        return nullptr;
    return find_value(lower_key(name.data, name.length));
}

// Returns the record for the name, adding an empty one when there is none. A table without chains
// is not set up here: the result is null and callers must check it.
EmailHeader* EmailHeaderTable::get_or_add(const String& name)
{
    if (buckets.count < 1)
        return nullptr;
    const String key = lower_key(name.data, name.length);
    BucketT* b = find_or_insert(key);
    if (!b)
        return nullptr;
    // A new record has an empty name, while one found under this key already carries it, so
    // comparing the lengths is enough to tell them apart.
    if (b->value.name.length != key.length)
        b->value.name = key;
    return &b->value;
}

EmailHeader* EmailHeaderTable::get_or_add(const char* name)
{
    String n;
    // A null name is treated as the empty name.
    n.set(name, name ? static_cast<int>(std::strlen(name)) : 0);
    return get_or_add(n);
}

// On a miss out is cleared, so no earlier content remains in it. The return value separates a
// missing header from one with an empty value.
bool EmailHeaderTable::lookup(const char* name, String& out) const
{
    const EmailHeader* h = find(name);
    if (!h) {
        out.clear();
        return false;
    }
    out = h->value;
    return true;
}

// Gives the UTF-16 form. It is filled by record_derive, so it stays empty after a parse that found
// no end of the block, and for a value set through header_table_content_type_set.
bool EmailHeaderTable::lookup_decoded(const char* name, String& out) const
{
    const EmailHeader* h = find(name);
    if (!h) {
        out.clear();
        return false;
    }
    out = h->value_w;
    return true;
}

// Gives the text as collected by the parser: encoded words undecoded, folds joined by one space,
// repeated headers separated by CR LF.
bool EmailHeaderTable::lookup_raw(const char* name, String& out) const
{
    const EmailHeader* h = find(name);
    if (!h) {
        out.clear();
        return false;
    }
    out = h->raw;
    return true;
}

// A missing header and an empty one both give an empty String here; exists or lookup tells them
// apart.
String EmailHeaderTable::get(const char* name) const
{
    const EmailHeader* h = find(name);
    return h ? h->value : String();
}

String EmailHeaderTable::get_decoded(const char* name) const
{
    const EmailHeader* h = find(name);
    return h ? h->value_w : String();
}

bool EmailHeaderTable::exists(const char* name) const { return find(name) != nullptr; }

// --- Parsing ---

bool header_block_parse(EmailHeaderTable& table, const String& text, int& position, const char* boundary,
                        String* error_text, bool lf_only)
{
    // The loop first collects raw text and decodes nothing, because fold lines and repeats of a
    // header may still add to a record. Decoding follows in one pass after the end of the block is
    // found.
    table.reset(k_parse_chains);
    const char* t = text.data;
    const int n = text.length;
    const int boundary_len = boundary ? static_cast<int>(std::strlen(boundary)) : 0;
    // The record that fold lines are added to. It is null until the first header, so fold lines
    // before that are dropped.
    EmailHeader* current = nullptr;
    int p = position < 0 ? 0 : position;
    bool ended = false;
    while (p < n) {
        const int line_start = p;
        int line_end = p;
        while (line_end < n && t[line_end] != '\r' && t[line_end] != '\n')
            ++line_end;
        // LF, CR, CR LF and LF CR each end one line (LF alone when the
        // message's lines end so).
        p = line_end;
        if (p < n) {
            const char first = t[p++];
            // Two break characters form one line end just when they differ: "\n\n" is a line end
            // followed by an empty line, which closes the block. With lf_only a CR after LF is
            // left for the next line.
            if (p < n && (t[p] == '\r' || t[p] == '\n') && t[p] != first && !(lf_only && first == '\n'))
                ++p;
        }
        const char* line = t + line_start;
        const int len = line_end - line_start;
        // This test stands before the one for the empty line, so a line made up of blanks counts
        // as a fold and does not end the block.
        if (len > 0 && (line[0] == ' ' || line[0] == '\t')) {
            if (!current)
                continue;
            int a = 0;
            int b = len;
            while (a < b && is_blank(static_cast<unsigned char>(line[a])))
                ++a;
            while (b > a && is_blank(static_cast<unsigned char>(line[b - 1])))
                --b;
            // One space stands for the break and the blanks around it: " one" followed by the line
            // "\t two" becomes " one two". A record that is still empty gets no space.
            if (current->raw.length > 0)
                current->raw.append_bytes(" ", 1);
            current->raw.append_bytes(line + a, b - a);
            continue;
        }
        if (len == 0) {
            // p is already past the line's break, so position ends up on the first byte of the
            // body.
            ended = true;
            break;
        }
        // The caller passes the boundary without its two leading dashes, and the line must match
        // in full. A line with more after the boundary goes on to the colon test.
        if (boundary_len > 0 && len == boundary_len + 2 && line[0] == '-' && line[1] == '-' &&
            std::memcmp(line + 2, boundary, boundary_len) == 0) {
            // Stepping back leaves the boundary line unread, so the caller finds it at position.
            p = line_start;
            ended = true;
            break;
        }
        const void* colon = std::memchr(line, ':', len);
        if (!colon) {
            // Parsing goes on after such a line, and the later headers are still collected and
            // decoded. The caller learns of it from bad_header, the false result and error_text.
            table.bad_header = true;
            if (error_text) {
                error_text->append_cstr("Illegal header has no colon: ");
                error_text->append_bytes(line, len);
                error_text->append_cstr("\r\n");
            }
            continue;
        }
        const int name_len = static_cast<int>(static_cast<const char*>(colon) - line);
        String name;
        name.set(line, name_len);
        EmailHeader* h = table.get_or_add(name);
        if (!h)
            continue;
        current = h;
        const int value_len = len - name_len - 1;
        if (value_len > 0) {
            String& raw = h->raw;
            // Repeats of a header share one record, with CR LF between their texts: values " a"
            // and " b" give " a\r\n b".
            if (raw.length > 0 && raw.data[raw.length - 1] != '\n' && raw.data[raw.length - 1] != '\r')
                raw.append_bytes("\r\n", 2);
            raw.append_bytes(line + name_len + 1, value_len);
        }
    }
    // Written on failure too, so a caller that wants to try again from the same place must keep
    // its own copy.
    position = p;
    if (!ended) {
        // The records keep raw only: nothing says the block is complete.
        if (error_text) {
            // This message replaces those collected for lines without a colon.
            error_text->clear();
            error_text->append_cstr("There is no blank line after the headers.\r\n");
        }
        return false;
    }
    for (auto* b = table.first_bucket(); b; b = b->next)
        record_derive(b->value);
    return !table.bad_header;
}

// Writes value alone; raw, value_w and charset of the record stay as they were. A table without
// chains is set up first, as get_or_add would refuse it.
void header_table_content_type_set(EmailHeaderTable& table, const String& text)
{
    if (table.buckets.count < 1)
        table.init(k_content_type_chains);
    if (EmailHeader* h = table.get_or_add("Content-Type"))
        h->value = text;
}

bool header_value_decode(String& text, String* charset_out)
{
    // The result says whether encoded words were decoded, not whether the ANSI conversion worked:
    // when that fails, text is left empty and the result is still true.
    if (!rfc2047_decode(text, CP_WINDOWS_1252, charset_out, 0))
        return false;
    String ansi;
    if (!wide_string_to_multibyte(text, ansi, CP_ANSI_CODEPAGE, "?", 0))
        ansi.clear();
    text.take(ansi);
    return true;
}

bool header_value_decode_ansi(String& text) { return header_value_decode(text, nullptr); }

// out is UTF-16 in both cases, and the result tells whether encoded words were decoded. Text
// without them is read in the ANSI code page, not as windows-1252. A failed conversion leaves out
// empty.
bool header_decode_w(const String& text, String& out)
{
    out = text;
    if (rfc2047_decode(out, CP_WINDOWS_1252, nullptr, 0))
        return true;
    if (!string_to_wide(text, out, CP_ANSI_CODEPAGE))
        out.clear();
    return false;
}

// --- Raw header text ---

namespace {

bool is_break(char c) { return c == '\r' || c == '\n'; }

// A name a header line may carry: printable ASCII without the colon.
bool is_field_name(const char* name, int n)
{
    if (n < 1)
        return false;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 33 || c > 126 || c == ':')
            return false;
    }
    return true;
}

// The line at p begins with name (ASCII case ignored) and a colon.
bool line_has_name(const String& text, int p, const char* name, int name_len)
{
    // The colon must stand right after the name, so "Subject" does not match a line "Subject-Id:
    // x". The length test also keeps the comparison below inside the text.
    if (p + name_len >= text.length || text.data[p + name_len] != ':')
        return false;
    for (int i = 0; i < name_len; ++i) {
        unsigned char a = static_cast<unsigned char>(text.data[p + i]);
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// The value of the header line text[start, end), name and colon dropped.
void occurrence_value(const String& text, int value_start, int end, bool keep_folding, String& out)
{
    const char* t = text.data;
    int b = end;
    // In this mode the inner breaks and the blank after the colon stay, since nothing is trimmed.
    if (keep_folding) {
        // Only the final line break: CR LF, LF CR, CR or LF.
        if (b > value_start && is_break(t[b - 1])) {
            const char last = t[--b];
            if (b > value_start && is_break(t[b - 1]) && t[b - 1] != last)
                --b;
        }
        out.set(t + value_start, b - value_start);
        return;
    }
    out.clear();
    out.reserve(end - value_start);
    // Unfolds into one line. In "one\r\n\ttwo" the break run adds nothing because a tab follows,
    // and the tab itself then becomes a space, giving "one two".
    for (int i = value_start; i < end;) {
        const char c = t[i];
        if (is_break(c)) {
            int j = i;
            while (j < end && is_break(t[j]))
                ++j;
            // One blank for the run, none when a blank already stands next to it.
            const bool blank_before = out.length > 0 && out.data[out.length - 1] == ' ';
            const bool blank_after = j < end && (t[j] == ' ' || t[j] == '\t');
            if (!blank_before && !blank_after)
                out.append_bytes(" ", 1);
            i = j;
            continue;
        }
        const char ch = c == '\t' ? ' ' : c;
        out.append_bytes(&ch, 1);
        ++i;
    }
    out.trim_right();
    out.trim_left();
}

// A value made safe for one header: its final line breaks dropped, and a tab
// after every inner line break that no blank follows, so the value can
// neither end the header block nor start a header line of its own.
String value_folded(const char* value, int n)
{
    String out;
    // raw_header_set adds its own CR LF after the value; a break left here would produce an empty
    // line and end the header block early.
    while (n > 0 && is_break(value[n - 1]))
        --n;
    out.reserve(n + 8);
    for (int i = 0; i < n;) {
        const char c = value[i++];
        out.append_bytes(&c, 1);
        if (!is_break(c))
            continue;
        // CR LF and LF CR are one break.
        if (i < n && is_break(value[i]) && value[i] != c)
            out.append_bytes(value + i++, 1);
        // A second break counts as not blank, so an empty line inside the value gets a tab too:
        // "a\r\n\r\nb" becomes "a\r\n\t\r\n\tb".
        if (i < n && value[i] != ' ' && value[i] != '\t')
            out.append_bytes("\t", 1);
    }
    return out;
}

} // namespace

// Returns the offset just past the header that begins at position, its fold lines and final break
// included. In "A: 1\r\n 2\r\nB: 3" position 0 gives 10, the offset of B. The other raw header
// functions step through the block with this, so position must be the start of a line.
int raw_header_line_end(const String& text, int position)
{
    const char* t = text.data;
    const int n = text.length;
    if (position < 0 || position >= n)
        return -1;
    // A NUL or a break at this place means the header block is over, so -1 is what stops the
    // callers' loops before the body.
    const char c0 = t[position];
    if (c0 == 0 || is_break(c0))
        return -1;
    for (int i = position + 1; i < n;) {
        const char c = t[i];
        if (c == 0)
            return i;
        if (!is_break(c)) {
            ++i;
            continue;
        }
        int q = i + 1;
        if (q < n && is_break(t[q]) && t[q] != c)
            ++q;
        // A blank after the break makes the next line part of this header, so the scan carries on
        // from there.
        if (q < n && (t[q] == ' ' || t[q] == '\t')) {
            i = q;
            continue;
        }
        return q;
    }
    // A last line without a break ends with the text.
    return n;
}

// start is both input and output: the search begins there, which must be the start of a line, and
// a hit overwrites it. On a miss start and end keep their values. Lines after the first empty line
// are not searched.
bool raw_header_find(const String& text, const char* name, int& start, int& end)
{
    const int name_len = name ? static_cast<int>(std::strlen(name)) : 0;
    if (name_len < 1)
        return false;
    int p = start < 0 ? 0 : start;
    for (;;) {
        const int e = raw_header_line_end(text, p);
        if (e < 0)
            return false;
        if (line_has_name(text, p, name, name_len)) {
            start = p;
            end = e;
            return true;
        }
        if (e <= p)
            return false;
        p = e;
    }
}

bool raw_header_exists(const String& text, const char* name)
{
    int start = 0;
    int end = 0;
    return raw_header_find(text, name, start, end);
}

// By default the non-empty values of the occurrences are joined with CR LF. RAW_GET_FIRST stops
// after the first one, and RAW_GET_LAST keeps the last, even an empty one. The result says that
// the header exists, so it can be true with out empty.
bool raw_header_get(const String& text, const char* name, String& out, int options)
{
    out.clear();
    const int name_len = name ? static_cast<int>(std::strlen(name)) : 0;
    if (name_len < 1)
        return false;
    bool found = false;
    int start = 0;
    int end = 0;
    String one;
    while (raw_header_find(text, name, start, end)) {
        found = true;
        // The 1 skips the colon, which line_has_name has checked to stand right after the name.
        occurrence_value(text, start + name_len + 1, end, (options & RAW_GET_KEEP_FOLDING) != 0, one);
        if (options & RAW_GET_LAST) {
            out = one;
        } else if (one.length > 0) {
            if (out.length > 0 && !is_break(out.data[out.length - 1]))
                out.append_bytes("\r\n", 2);
            out.append(one);
        }
        if (options & RAW_GET_FIRST)
            break;
        // Carrying on from the end of this occurrence finds the next one; without it the loop
        // would find the same line again.
        start = end;
    }
    if (options & RAW_GET_DECODE) {
        // Decoding runs once over the joined text and turns out into UTF-16, with or without
        // encoded words. If the plain conversion fails, out is emptied while found stays as it
        // was.
        if (!rfc2047_decode(out, CP_WINDOWS_1252, nullptr, 0) && !string_to_wide_in_place(out, CP_WINDOWS_1252))
            out.clear();
    }
    return found;
}

String raw_header_value(const String& text, const char* name)
{
    String out;
    raw_header_get(text, name, out, 0);
    return out;
}

// False covers a missing header, in which case datetime is not touched, as well as a value that
// parse_mail_date refuses.
bool raw_header_date_get(const String& text, const char* name, DateTime& datetime, int mode)
{
    String value;
    if (!raw_header_get(text, name, value, 0))
        return false;
    return datetime.parse_mail_date(value, mode);
}

// True says that the header exists, not that its value is a number.
bool raw_header_int_get(const String& text, const char* name, int& number)
{
    String value;
    if (!raw_header_get(text, name, value, 0))
        return false;
    number = text_to_int(value.data ? value.data : "", 0);
    return true;
}

// Without options the first occurrence gets the new value, or a new line is added. RAW_SET_PREPEND
// adds a line without looking for an existing one, RAW_SET_KEEP leaves an existing one alone,
// RAW_SET_EXISTING does not add, and RAW_SET_RENAME takes value as the new name and does not add
// either.
void raw_header_set(String& text, const char* name, const char* value, int options)
{
    const int name_len = name ? static_cast<int>(std::strlen(name)) : 0;
    // Names come from callers that build or edit messages; one with a
    // blank, a control or a colon would corrupt the block.
    if (!is_field_name(name, name_len))
        return;
    const int value_len = value ? static_cast<int>(std::strlen(value)) : 0;
    auto new_line = [&]() {
        String line;
        line.set(name, name_len);
        line.append_bytes(": ", 2);
        line.append(value_folded(value, value_len));
        line.append_bytes("\r\n", 2);
        return line;
    };
    if (options & RAW_SET_PREPEND) {
        const String line = new_line();
        text.replace(0, 0, line.data, line.length);
        return;
    }
    if (text.length == 0) {
        if (!(options & (RAW_SET_EXISTING | RAW_SET_RENAME)))
            text = new_line();
        return;
    }
    int start = 0;
    int end = 0;
    if (raw_header_find(text, name, start, end)) {
        if (options & RAW_SET_KEEP)
            return;
        if (options & RAW_SET_RENAME) {
            // The new name must pass the same test as name; if it does not, the text stays
            // unchanged. Just the name's bytes are exchanged, so the header's value remains.
            if (is_field_name(value, value_len))
                text.replace(start, name_len, value, value_len);
            return;
        }
        String rest;
        rest.set(" ", 1);
        rest.append(value_folded(value, value_len));
        rest.append_bytes("\r\n", 2);
        const int value_start = start + name_len + 1;
        // The range runs from behind the colon through the fold lines and the final break, which
        // is why rest brings its own blank and CR LF. Setting "c" on "To: a\r\n b\r\n" gives "To:
        // c\r\n", and the name keeps the spelling it had.
        text.replace(value_start, end - value_start, rest.data, rest.length);
        return;
    }
    if (!(options & (RAW_SET_EXISTING | RAW_SET_RENAME))) {
        const String line = new_line();
        // The new line goes to the front, where it lies in the header block whatever follows in
        // text.
        text.replace(0, 0, line.data, line.length);
    }
}

void raw_header_set(String& text, const char* name, const String& value, int options)
{
    // The value goes on as a C string, so it ends at its first NUL. Null data stands for an empty
    // value.
    raw_header_set(text, name, value.data ? value.data : "", options);
}

void raw_header_date_set(String& text, const char* name)
{
    String now;
    rfc2822_date_now(now);
    raw_header_set(text, name, now, 0);
}

void raw_header_int_set(String& text, const char* name, int number)
{
    raw_header_set(text, name, String::from_int(number), 0);
}

void raw_header_to_set_w(String& text, const String& to_w)
{
    String to;
    // The header text is made of bytes, so the UTF-16 value is encoded before it is stored.
    rfc2047_encode(to_w, to);
    raw_header_set(text, "To", to, 0);
}

// Takes out the first occurrence together with its fold lines; the result is false when there was
// none.
bool raw_header_remove(String& text, const char* name)
{
    int start = 0;
    int end = 0;
    if (!raw_header_find(text, name, start, end))
        return false;
    text.replace(start, end - start, nullptr, 0);
    return true;
}

bool raw_header_remove_all(String& text, const char* name)
{
    bool any = false;
    int start = 0;
    int end = 0;
    // start is not moved after a removal, because the following line has slid to that offset and
    // may be a match itself.
    while (raw_header_find(text, name, start, end)) {
        text.replace(start, end - start, nullptr, 0);
        any = true;
    }
    return any;
}

void raw_headers_remove(String& text, const char* name, ...)
{
    // A few names at most: a list compared in turn serves.
    String names[32];
    int count = 0;
    va_list args;
    va_start(args, name);
    // The argument list must end with a null const char*, or va_arg reads past it. Names beyond
    // the 32nd are ignored.
    for (const char* n = name; n && count < 32; n = va_arg(args, const char*)) {
        names[count].set(n, static_cast<int>(std::strlen(n)));
        names[count++].to_lower_ascii();
    }
    va_end(args);
    int p = 0;
    String line_name;
    for (;;) {
        const int e = raw_header_line_end(text, p);
        if (e < 0)
            break;
        const void* colon = std::memchr(text.data + p, ':', e - p);
        // For a line without a colon the whole line, its break included, is compared as the name.
        const int name_len = colon ? static_cast<int>(static_cast<const char*>(colon) - (text.data + p)) : e - p;
        line_name.set(text.data + p, name_len);
        line_name.to_lower_ascii();
        bool hit = false;
        for (int i = 0; i < count && !hit; ++i)
            hit = names[i] == line_name;
        // After a removal p stays, since the next line now begins there.
        if (hit)
            text.replace(p, e - p, nullptr, 0);
        else if (e <= p)
            break;
        else
            p = e;
    }
}

// The returned piece is the whole line with name and colon, not just the value. On a miss the
// result is empty and offset is not written.
String raw_header_line_take(String& text, const char* name, int* offset)
{
    int start = 0;
    int end = 0;
    if (!raw_header_find(text, name, start, end))
        return String();
    if (offset)
        *offset = start;
    return text.cut(start, end - start);
}

String dsn_header_get(String& text)
{
    String value = raw_header_line_take(text, "X-DSN", nullptr);
    // Removes the five characters of the name, then the colon, then the blanks: "X-DSN: abc" gives
    // "abc". With the header missing, value is empty and stays so.
    if (value.starts_with_cstr_i("X-DSN")) {
        value.remove_first(5);
        value.trim_left();
        value.strip_first_char(':');
    }
    value.trim_right();
    value.trim_left();
    return value;
}

// A NUL anywhere in the line rules it out. Apart from that just the part before the first colon is
// tested: "Subject: a b" passes, while "see this: x" fails on the blank in its name.
bool is_header_line(const String& line)
{
    const char* t = line.data;
    const int n = line.length;
    if (n < 1 || std::memchr(t, 0, n))
        return false;
    const void* colon = std::memchr(t, ':', n);
    if (!colon)
        return false;
    const int name_len = static_cast<int>(static_cast<const char*>(colon) - t);
    for (int i = 0; i < name_len; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 33 || c > 126)
            return false;
    }
    return true;
}

// A header with fold lines counts once. "A: 1\r\nB: 2\r\n\r\n" gives 2; without the final empty
// line the text runs out and the result is -1, as it is for an empty text. A line that is no
// header ends the count without an error.
int header_lines_count(const String& text)
{
    int count = 0;
    int p = 0;
    String line;
    for (;;) {
        if (p >= text.length)
            return -1;
        const int e = raw_header_line_end(text, p);
        if (e < 0)
            return count;
        int b = e;
        while (b > p && is_break(text.data[b - 1]))
            --b;
        line.set(text.data + p, b - p);
        if (!is_header_line(line))
            return count;
        ++count;
        if (e < text.length && text.data[e] == 0)
            return count;
        p = e;
    }
}

bool text_starts_with_header(const String& text)
{
    const int n = text.length;
    int i = 0;
    while (i < n && !is_break(text.data[i]))
        ++i;
    // A first line without a break is not accepted, even if it looks like a header.
    if (i >= n)
        return false;
    String line;
    // The break character is copied along, which does not matter to is_header_line: it looks for a
    // NUL and tests what precedes the colon.
    line.set(text.data, i + 1);
    return is_header_line(line);
}

// Blanks around the brackets are trimmed first so that the brackets stand at the ends. One bracket
// is taken from each end, and blanks inside them stay.
void angle_brackets_strip(String& text)
{
    text.trim_right();
    text.trim_left();
    text.strip_first_char('<');
    text.strip_last_char('>');
}

void header_value_fold(String& text)
{
    text.trim_right();
    text.trim_left();
    const int n = text.length;
    // Text on one line is done after the trim, with no copy made.
    if (!std::memchr(text.data, '\n', n) && !std::memchr(text.data, '\r', n))
        return;
    String out;
    out.reserve(n + n / 8 + 8);
    for (int i = 0; i < n; ++i) {
        out.append_bytes(text.data + i, 1);
        if (is_break(text.data[i]) && i + 1 < n) {
            const char next = text.data[i + 1];
            // In a CR LF pair the CR is followed by another break and gets no tab, so the pair
            // gets a single one after the LF: "a\r\nb" becomes "a\r\n\tb".
            if (next != ' ' && next != '\t' && !is_break(next))
                out.append_bytes("\t", 1);
        }
    }
    text.take(out);
}

} // namespace kx
