// The text scanner: recognisers on a MemoryStream's position, and the token
// pattern matcher.

#include "core/search/kx_scanner.h"

#include "core/text/kx_char.h"
#include "core/string/kx_cstr.h"
#include "core/runtime/kx_fatal.h"
#include "core/search/kx_text_find.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

// The lines of "kx_core" that name a broken pattern.
constexpr int k_line_group_not_closed = 23685;
constexpr int k_line_bad_element = 23873;

// scan_until hands the flags below its own to the search core; its "one
// past the index" is the search core's character-set mode.
constexpr int k_search_flag_mask = 0x7FFF;
static_assert(SCAN_PAST_CHAR == static_cast<int>(FIND_CHAR_SET));

int exact_compare(const char* a, const char* b, int n) { return mem_compare(a, b, n); }

bool ends_word(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

void cut_to(String& out, int length) { out.set_length(length); }

void append_byte(String& out, uint8_t c) { out.append_bytes(&c, 1); }

// The decimal value of an optional sign and digits, held to the int range.
int saturated_int(const String& text)
{
    int i = 0;
    bool minus = false;
    if (i < text.length && (text.data[i] == '-' || text.data[i] == '+'))
        minus = text.data[i++] == '-';
    int64_t v = 0;
    for (; i < text.length && is_digit(text.data[i]); ++i) {
        v = v * 10 + (text.data[i] - '0');
        if (v > static_cast<int64_t>(INT_MAX) + 1)
            v = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (minus)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<int>(v);
}

// --- Walking a pattern without matching it ---

// From the opening quote of a literal to just after its closing quote; two
// quotes inside stand for one. An unclosed literal ends at the terminator.
int pattern_skip_quoted(const char* p, int i)
{
    for (++i;; ++i) {
        if (p[i] == 0)
            return i;
        if (p[i] == '\'') {
            if (p[i + 1] != '\'')
                return i + 1;
            ++i;
        }
    }
}

// From inside a group to just after the ')' that closes it.
int pattern_skip_group(const char* p, int i)
{
    for (int depth = 0;;) {
        const char c = p[i];
        if (c == 0)
            internal_fatal_error("kx_core", k_line_group_not_closed);
        if (c == '\'') {
            i = pattern_skip_quoted(p, i);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth-- == 0)
            return i + 1;
        ++i;
    }
}

// From where an alternative failed to just after the next '|' of the same
// group; false, the index on the group's ')' or the end, when none is left.
bool pattern_next_alternative(const char* p, int& index)
{
    for (int i = index, depth = 0;;) {
        const char c = p[i];
        if (c == 0 || (c == ')' && depth == 0)) {
            index = i;
            return false;
        }
        if (c == '\'') {
            i = pattern_skip_quoted(p, i);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == '|' && depth == 0) {
            index = i + 1;
            return true;
        }
        ++i;
    }
}

void pattern_read_prefixes(const char* p, int& i, bool& negated, bool& ahead)
{
    for (;; ++i) {
        if (p[i] == '!')
            negated = !negated;
        else if (p[i] == ':')
            ahead = true;
        else
            return;
    }
}

bool is_class_element(char c)
{
    switch (c) {
    case '#': case '$': case '?': case 'a': case 's': case 'l': case 'u': case 'e': case 'n': case 'N': case '_':
    case 'd':
        return true;
    default:
        return false;
    }
}

// Past one element's body (after its prefixes).
int pattern_skip_body(const char* p, int i)
{
    const char c = p[i];
    if (c == '\'')
        return pattern_skip_quoted(p, i);
    if (c == '(')
        return pattern_skip_group(p, i + 1);
    if (c == 'c') {
        for (++i; is_digit(p[i]); ++i) {
        }
        return i;
    }
    if (c == 'd' && p[i + 1] != 0)
        return i + 2;
    if (c != 'd' && is_class_element(c))
        return i + 1;
    internal_fatal_error("kx_core", k_line_bad_element);
}

// Past a '*' or '+', or past every element joined on with '&'.
int pattern_skip_suffix(const char* p, int i)
{
    for (;;) {
        if (p[i] == '*' || p[i] == '+')
            return i + 1;
        if (p[i] != '&')
            return i;
        bool negated = false, ahead = false;
        ++i;
        pattern_read_prefixes(p, i, negated, ahead);
        i = pattern_skip_body(p, i);
    }
}

// --- Matching one element once ---

enum class Outcome {
    match,
    mismatch, // negation turns it into a match
    fail,     // a class letter at the end of the data, '?' on a zero byte: negation keeps it
    blanks,   // '_': matched, and the element ends here
};

// Takes the byte at the position into out.
bool take_byte(MemoryStream& m, String& out, uint8_t& c)
{
    if (!m.more())
        return false;
    c = static_cast<uint8_t>(m.data.data[m.position++]);
    append_byte(out, c);
    return true;
}

Outcome match_literal(MemoryStream& m, String& out, const char* p, int& j)
{
    bool same = true;
    int k = j + 1;
    for (;;) {
        char lit;
        if (p[k] == 0)
            break;
        if (p[k] == '\'') {
            if (p[k + 1] != '\'') {
                ++k;
                break;
            }
            lit = '\'';
            k += 2;
        } else {
            lit = p[k++];
        }
        uint8_t c;
        if (same && (!take_byte(m, out, c) || c != static_cast<uint8_t>(lit)))
            same = false; // the bytes read so far stay taken
    }
    j = k;
    return same ? Outcome::match : Outcome::mismatch;
}

Outcome match_code(MemoryStream& m, String& out, const char* p, int& j)
{
    int code = 0;
    for (++j; is_digit(p[j]); ++j)
        if (code < 256)
            code = code * 10 + (p[j] - '0');
    uint8_t c;
    return take_byte(m, out, c) && c == code ? Outcome::match : Outcome::mismatch;
}

// A number: '+', '-', '.' or a digit (already taken as first), then digits,
// one '.' at most in all (and ',' with commas); the byte that ends it stays.
Outcome match_number(MemoryStream& m, String& out, uint8_t first, bool commas)
{
    if (!(first == '+' || first == '-' || first == '.' || is_digit(first)))
        return Outcome::mismatch;
    bool point = first == '.';
    int digits = is_digit(first) ? 1 : 0;
    for (; m.more(); ++m.position) {
        const uint8_t c = static_cast<uint8_t>(m.data.data[m.position]);
        if (is_digit(c))
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else if (!(commas && c == ','))
            break;
        append_byte(out, c);
    }
    return digits > 0 ? Outcome::match : Outcome::mismatch;
}

// A section from the delimiter (already taken as first) to its closing
// twin; a doubled delimiter inside is one, and only one of the two is kept.
Outcome match_section(MemoryStream& m, String& out, uint8_t first, uint8_t delimiter)
{
    if (first != delimiter)
        return Outcome::mismatch;
    for (;;) {
        uint8_t c;
        if (!take_byte(m, out, c))
            return Outcome::mismatch;
        if (c != delimiter)
            continue;
        if (!m.more() || static_cast<uint8_t>(m.data.data[m.position]) != delimiter)
            return Outcome::match;
        ++m.position; // the doubled one
    }
}

Outcome match_class(MemoryStream& m, String& out, const char* p, int& j)
{
    const char kind = p[j];
    uint8_t delimiter = 0;
    if (kind == 'd') {
        delimiter = static_cast<uint8_t>(p[j + 1] == '`' ? '\'' : p[j + 1]);
        if (delimiter == 0)
            internal_fatal_error("kx_core", k_line_bad_element);
        j += 2;
    } else {
        ++j;
    }
    if (kind == '_') {
        while (m.more() && is_blank_char(static_cast<uint8_t>(m.data.data[m.position])))
            append_byte(out, static_cast<uint8_t>(m.data.data[m.position++]));
        return Outcome::blanks;
    }
    uint8_t c;
    if (!take_byte(m, out, c))
        return Outcome::fail;
    bool ok = false;
    switch (kind) {
    case '#': ok = is_digit(c); break;
    case '$': ok = is_blank_char(c); break;
    case '?':
        if (c == 0)
            return Outcome::fail;
        ok = true;
        break;
    case 'a': ok = is_alpha_ascii(c); break;
    case 's': ok = is_identifier_char(c); break;
    case 'l': ok = is_lower_ascii(c); break;
    case 'u': ok = is_upper_ascii(c); break;
    case 'e': ok = c >= 0x80 || c == 0; break;
    case 'n': return match_number(m, out, c, false);
    case 'N': return match_number(m, out, c, true);
    case 'd': return match_section(m, out, c, delimiter);
    default: break;
    }
    return ok ? Outcome::match : Outcome::mismatch;
}

} // namespace

struct MemoryStream::PatternWalk {
    const char* p;
    int index;         // the next pattern character to read
    int depth;         // groups open around the index
    bool aborted;      // nested too deep: the whole match fails
};

// ---------------------------------------------------------------------------
// Identifiers on any Reader

namespace {

bool read_identifier_chars(Reader& r, String& out, bool dashes)
{
    out.free();
    uint8_t c = r.peek_u8();
    if (!(is_alpha_ascii(c) || c == '_'))
        return false;
    do {
        append_byte(out, c);
        if (!r.seek_by(1))
            break;
        c = r.peek_u8();
    } while (is_identifier_char(c) || (dashes && c == '-'));
    return true;
}

} // namespace

bool Reader::read_identifier(String& out) { return read_identifier_chars(*this, out, false); }

bool Reader::read_identifier_or_dash(String& out) { return read_identifier_chars(*this, out, true); }

// ---------------------------------------------------------------------------
// Characters and fixed texts

bool MemoryStream::match_char(uint8_t c)
{
    if (!more() || peek_u8() != c)
        return false;
    ++position;
    return true;
}

bool MemoryStream::match_bytes(const char* p, int n, int (*compare)(const char* a, const char* b, int n))
{
    if (!p || n < 1 || !compare || remaining() < n)
        return false;
    if (compare(data.data + position, p, n) != 0)
        return false;
    position += n;
    return true;
}

bool MemoryStream::match_text(const char* s) { return match_bytes(s, cstr_length(s), exact_compare); }

bool MemoryStream::match_text_i(const char* s) { return match_bytes(s, cstr_length(s), cstr_compare_n_i); }

bool MemoryStream::match_line_break()
{
    if (!more())
        return false;
    const uint8_t c = peek_u8();
    if (c != '\r' && c != '\n')
        return false;
    ++position;
    match_char(c == '\r' ? '\n' : '\r');
    return true;
}

bool MemoryStream::match_any_of(const char* set)
{
    if (!more() || !cstr_has_char(set, peek_u8()))
        return false;
    ++position;
    return true;
}

bool MemoryStream::match_word_i(const char* s)
{
    const int64_t start = position;
    if (match_text_i(s) && more() && ends_word(peek_u8())) {
        ++position;
        return true;
    }
    position = start;
    return false;
}

bool MemoryStream::match_word_i_entry(const char* s) { return match_word_i(s); }

bool MemoryStream::match_keyword_function()
{
    const int64_t start = position;
    if (match_text("function") && more() && ends_word(peek_u8())) {
        ++position;
        return true;
    }
    position = start;
    return false;
}

bool MemoryStream::match_keyword_function_entry() { return match_keyword_function(); }

// ---------------------------------------------------------------------------
// Numbers

char MemoryStream::take_digit()
{
    if (!more() || !is_digit(peek_u8()))
        return 0;
    return data.data[position++];
}

bool MemoryStream::read_number_text(String& out, bool allow_minus)
{
    const int64_t start = position;
    const int kept = out.length;
    if (allow_minus && match_char('-'))
        append_byte(out, '-');
    const int64_t digits = position;
    while (more() && is_digit(peek_u8()))
        ++position;
    if (position == digits) {
        position = start;
        cut_to(out, kept);
        return false;
    }
    out.append_bytes(data.data + digits, static_cast<int>(position - digits));
    return true;
}

bool MemoryStream::read_int(int& v, bool allow_minus)
{
    String text;
    if (!read_number_text(text, allow_minus))
        return false;
    v = saturated_int(text);
    return true;
}

bool MemoryStream::read_decimal_text(String& out)
{
    const int64_t start = position;
    const int kept = out.length;
    if (more() && (peek_u8() == '-' || peek_u8() == '+'))
        append_byte(out, static_cast<uint8_t>(data.data[position++]));
    bool digit = false;
    while (more()) {
        const uint8_t c = peek_u8();
        if (is_digit(c)) {
            append_byte(out, c);
            ++position;
            digit = true;
        } else if (c == '.') {
            append_byte(out, c);
            ++position;
            bool fraction = false;
            while (const char d = take_digit()) {
                append_byte(out, static_cast<uint8_t>(d));
                fraction = true;
            }
            if (fraction)
                return true;
            break;
        } else {
            break;
        }
    }
    if (digit)
        return true;
    position = start;
    cut_to(out, kept);
    return false;
}

bool MemoryStream::read_double(double& v)
{
    String text;
    if (!read_decimal_text(text))
        return false;
    v = text.parse_number_at(0);
    return true;
}

// ---------------------------------------------------------------------------
// Sections and markers

bool MemoryStream::read_delimited(uint8_t open, uint8_t close, String& out, int flags)
{
    out.free();
    if (!more() || peek_u8() != open)
        return false;
    const bool keep = !(flags & SCAN_DROP_DELIMITERS);
    const int64_t after_open = ++position;
    if (keep)
        append_byte(out, open);
    for (;;) {
        const void* hit = remaining() > 0 ? std::memchr(data.data + position, close, static_cast<size_t>(remaining())) : nullptr;
        if (!hit) {
            out.free();
            position = after_open;
            return false;
        }
        const int at = static_cast<int>(static_cast<const char*>(hit) - data.data);
        out.append_bytes(data.data + position, static_cast<int>(at - position));
        if ((flags & SCAN_DOUBLED_CLOSE) && at + 1 < data.length && static_cast<uint8_t>(data.data[at + 1]) == close) {
            append_byte(out, close);
            position = at + 2;
            continue;
        }
        position = at + 1;
        if (keep)
            append_byte(out, close);
        return true;
    }
}

bool MemoryStream::read_quoted(uint8_t q, String& out)
{
    return read_delimited(q, q, out, SCAN_DOUBLED_CLOSE | SCAN_DROP_DELIMITERS);
}

bool MemoryStream::scan_until(const char* marker, String* before, int flags)
{
    if (before)
        before->free();
    if (!more())
        return false;
    // more() holds: the position lies inside the data.
    const int at = data.find(marker, static_cast<int>(position), flags & k_search_flag_mask, KX_ALL, nullptr);
    if (at < 0)
        return false;
    int64_t next = at;
    if (!(flags & SCAN_BEFORE_MARKER))
        next += (flags & SCAN_PAST_CHAR) ? 1 : cstr_length(marker);
    // Search flags such as "return the end" must not carry the position out
    // of the data.
    if (next > data.length)
        next = data.length;
    if (before) {
        const int end = (flags & SCAN_TEXT_TO_STOP) ? static_cast<int>(next) : at;
        if (end > position)
            before->set(data.data + position, static_cast<int>(end - position));
    }
    position = next;
    return true;
}

// ---------------------------------------------------------------------------
// Patterns

bool MemoryStream::match_pattern(String& out, const char* pattern)
{
    out.free();
    if (!pattern)
        return false;
    PatternWalk walk{pattern, 0, 0, false};
    const int64_t start = position;
    if (match_pattern_run(walk, out) && !walk.aborted)
        return true;
    position = start;
    out.free();
    return false;
}

// One list of alternatives, up to the end of the pattern or the ')' of its
// group: the first alternative whose elements all match wins.
bool MemoryStream::match_pattern_run(PatternWalk& walk, String& out)
{
    const int64_t start = position;
    const int kept = out.length;
    for (;;) {
        for (;;) {
            const char c = walk.p[walk.index];
            if (c == 0 || c == '|' || c == ')')
                return true; // an alternative that ends here has matched
            if (!match_pattern_element(walk, out))
                break;
        }
        if (walk.aborted)
            return false;
        position = start;
        cut_to(out, kept);
        if (!pattern_next_alternative(walk.p, walk.index))
            return false;
    }
}

// One element with its prefixes and its '*', '+' or '&' suffix.
bool MemoryStream::match_pattern_element(PatternWalk& walk, String& out)
{
    const char* p = walk.p;
    int i = walk.index;
    int64_t at = position; // where this element began (after the last repetition)
    int kept = out.length;
    bool optional = false, negated = false, ahead = false, repeated = false;
    if (p[i] == 'o') {
        optional = true;
        ++i;
    }
    pattern_read_prefixes(p, i, negated, ahead);
    for (;;) {
        int j = i;
        Outcome r;
        const char c = p[j];
        if (c == '(') {
            if (walk.depth >= k_pattern_max_depth) {
                walk.aborted = true;
                return false;
            }
            ++walk.depth;
            walk.index = j + 1;
            const bool matched = match_pattern_run(walk, out);
            --walk.depth;
            if (walk.aborted)
                return false;
            j = pattern_skip_group(p, walk.index);
            r = matched ? Outcome::match : Outcome::mismatch;
        } else if (c == '\'') {
            r = match_literal(*this, out, p, j);
        } else if (c == 'c') {
            r = match_code(*this, out, p, j);
        } else if (is_class_element(c)) {
            r = match_class(*this, out, p, j);
        } else {
            internal_fatal_error("kx_core", k_line_bad_element);
        }

        if (r == Outcome::blanks) {
            walk.index = pattern_skip_suffix(p, j);
            return true;
        }
        bool ok = r == Outcome::match;
        if (negated && r != Outcome::fail)
            ok = !ok;
        if (ok) {
            if (p[j] == '&') {
                // The next element must match at the same place.
                position = at;
                cut_to(out, kept);
                i = j + 1;
                pattern_read_prefixes(p, i, negated, ahead);
                continue;
            }
            if (p[j] == '*' || p[j] == '+') {
                if (position == at) {
                    // Nothing was taken: repeating could never end.
                    walk.index = j + 1;
                    return true;
                }
                repeated = true;
                at = position;
                kept = out.length;
                continue;
            }
            walk.index = j;
            if (ahead)
                position = at;
            return true;
        }
        position = at;
        cut_to(out, kept);
        if (p[j] == '*') {
            walk.index = j + 1;
            return true;
        }
        if (p[j] == '+') {
            walk.index = j + 1;
            return repeated;
        }
        walk.index = pattern_skip_suffix(p, j);
        return optional;
    }
}

} // namespace kx
