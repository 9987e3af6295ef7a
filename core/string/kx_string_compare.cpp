// String comparison, tests and counting.
//
// Orderings compare one byte (unit) more than the shorter text holds, so
// that its terminating zero takes part. A String without a buffer is read as
// the two zero bytes of an empty text, so it behaves exactly like an empty
// buffer wherever bytes are compared.

#include "core/string/kx_string.h"

#include "core/text/kx_char.h"
#include "core/string/kx_cstr.h"
#include "core/search/kx_text_find.h"

#include <cstdarg>
#include <cstring>

namespace kx {

namespace {

constexpr int k_ignore_case = static_cast<int>(FIND_IGNORE_CASE);

// The ignore-case comparisons are reduced to -1, 0 or 1 through this, while the results of
// mem_compare and wmem_compare are handed on as they come, so callers should rely on the sign
// alone.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// For "ab" against "abc" this gives 3, so the third pair compared is the terminator of "ab"
// against 'c'. That pair decides the order without a separate test of the lengths.
int shorter_plus_one(int a, int b) { return (a < b ? a : b) + 1; }

const char16_t k_empty_units[2] = {0, 0};

// The text's bytes; an empty text without a buffer reads as its terminator.
const char* bytes_of(const String& s) { return s.data ? s.data : reinterpret_cast<const char*>(k_empty_units); }
// Gives compare_w and compare_i_w a readable pointer even when the other String has no buffer.
const char16_t* units_of(const String& s) { return s.data ? s.data_w() : k_empty_units; }
// An odd last byte belongs to no unit: a length of 5 bytes counts as 2 units, and the wide methods
// below never look at the fifth byte.
int units_in(const String& s) { return s.length / 2; }

// The order rule shared by the forms that take a text and its length: an
// empty other sorts first (0 against an empty text), an empty text before
// any other; else the comparison decides.
template <class Compare>
int order(int length, int other_length, Compare compare)
{
    // Both empty cases are settled before compare runs, so the callbacks may read data and the
    // other text freely: each holds at least one character by then, and the count they get is at
    // least 2.
    if (other_length < 1)
        return length < 1 ? 0 : 1;
    if (length < 1)
        return -1;
    return compare(shorter_plus_one(length, other_length));
}

// Bytes equal ignoring ASCII case, as the 8-bit ignore-case comparison
// sees them (it stops at a zero byte).
bool same_i(const char* a, const char* b, int n) { return n < 1 || cstr_compare_n_i(a, b, n) == 0; }

// Nothing is read through p when n is 0, so a String without a buffer simply counts 0.
template <class Unit, class Test>
int count_if(const Unit* p, int n, Test test)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (test(p[i]))
            ++count;
    return count;
}

// A double quote only switches the state and is never counted, even when c is the quote itself.
// For a,"b,c",d and a comma the result is 2. A quote that is not closed hides the rest of the
// text, and a backslash before a quote has no effect.
template <class Unit>
int count_unquoted(const Unit* p, int n, Unit c)
{
    int count = 0;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        if (p[i] == '"')
            quoted = !quoted;
        else if (!quoted && p[i] == c)
            ++count;
    }
    return count;
}

template <class Unit>
int count_leading(const Unit* p, int n)
{
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    return i;
}

// Walks back from the end and takes CR LF or LF CR as one break, but two equal characters as two.
// Both "a\r\n\r\n" and "a\n\n" therefore give 2.
template <class Unit>
int count_trailing_breaks(const Unit* p, int n)
{
    int count = 0;
    for (int i = n - 1; i >= 0 && is_line_break_char(p[i]); ++count) {
        const Unit partner = p[i] == '\n' ? '\r' : '\n';
        // The test of i keeps the look at the previous character inside the text when the break is
        // its very first character.
        i -= i >= 1 && p[i - 1] == partner ? 2 : 1;
    }
    return count;
}

// Lines as the line stepper walks them: one line, then on after the next
// break (find_next gives its index, -1 when none is left) and a CR or LF
// right after it, until the text ends.
template <class Unit, class FindNext>
int count_lines(const Unit* p, int n, FindNext find_next)
{
    int count = 0;
    // A break at the very end opens no further line, because pos then equals n: "a\n" counts 1. An
    // empty text counts 0.
    for (int pos = 0; pos < n;) {
        ++count;
        const int at = find_next(pos);
        if (at < 0)
            break;
        pos = at + 1;
        // The second character need not differ from the first, so with "a\n\nb" the walk goes from
        // index 1 straight to index 3 and counts 2 lines, as it does for "a\r\nb".
        if (pos < n && is_line_break_char(p[pos]))
            ++pos;
    }
    return count;
}

// Splits the text at sentence breaks and measures the pieces, leaving out those of one or two
// characters. If '.' is such a break, "Hi. Hello." counts 1: "Hi" is too short, and "Hello" sets
// both longest and shortest to 5.
template <class Unit>
int sentence_segments(const Unit* p, int n, int* longest, int* shortest)
{
    // KX_ALL has to lie above the segment lengths, so that the first counted segment replaces it.
    // When no segment counts, the caller gets 0 as longest and KX_ALL as shortest.
    int count = 0, most = 0, least = KX_ALL;
    int start = 0;
    // The index runs up to n itself, so the end of the text closes the last segment just as a
    // separator would.
    for (int i = 0; i <= n; ++i) {
        if (i < n && !is_sentence_break_char(p[i]))
            continue;
        const int len = i - start;
        if (len > 2) {
            ++count;
            if (len > most)
                most = len;
            if (len < least)
                least = len;
        }
        // Blanks after a separator belong to no segment.
        start = i + 1;
        while (start < n && is_blank_char(p[start]))
            ++start;
        // The loop's own step then lands on start, the first character after the blanks, or on n
        // when only blanks were left.
        if (start > i + 1)
            i = start - 1;
    }
    if (longest)
        *longest = most;
    if (shortest)
        *shortest = least;
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// Ordering

int String::compare(const String& other) const
{
    // The count passed in includes the terminator, so both buffers must hold a zero byte right
    // after their length bytes.
    return order(length, other.length, [&](int n) { return mem_compare(data, other.data, n); });
}

int String::compare_cstr_exact(const char* s) const
{
    return order(length, cstr_length(s), [&](int n) { return mem_compare(data, s, n); });
}

int String::compare_i(const String& other) const
{
    return order(length, other.length, [&](int n) { return sign(cstr_compare_n_i(data, other.data, n)); });
}

int String::compare_cstr_i(const char* s) const
{
    return order(length, cstr_length(s), [&](int n) { return sign(cstr_compare_n_i(data, s, n)); });
}

// n limits how many bytes are compared: "abcdef" against "abcxyz" with n 3 gives 0. Empty texts
// are settled by order before the limit is looked at, and a limit below 1 gives -1 when both texts
// hold something.
int String::compare_cstr(const char* s, bool exact, int n) const
{
    return order(length, cstr_length(s), [&](int m) {
        if (m > n)
            m = n;
        if (m < 1)
            return -1;
        return exact ? mem_compare(data, s, m) : sign(cstr_compare_n_i(data, s, m));
    });
}

int String::compare_case(const String& other, bool exact) const
{
    if (length < 1)
        return other.length < 1 ? 0 : -1;
    // An empty other is not answered up front here, unlike in order: n becomes 1, and the first
    // byte of this text is compared with the zero byte that bytes_of supplies.
    const int n = shorter_plus_one(length, other.length);
    return exact ? mem_compare(data, bytes_of(other), n) : sign(cstr_compare_n_i(data, bytes_of(other), n));
}

// Compares exactly n bytes with no terminator taken in, so p must hold n bytes. KX_ALL is the
// answer for a range that does not fit, not an ordering: with length 5, pos 3 and n 3 the end
// would be 6.
int String::compare_range(int pos, int n, const void* p, bool exact) const
{
    // The sum is formed in 64 bits, since pos + n could overflow an int and slip past the test
    // against length.
    if (n < 1 || pos < 0 || static_cast<int64_t>(pos) + n > length)
        return KX_ALL;
    const char* at = data + pos;
    return exact ? mem_compare(at, p, n) : sign(cstr_compare_n_i(at, static_cast<const char*>(p), n));
}

int String::compare_range_i_w(int pos, int n, const char16_t* p) const
{
    if (n < 1 || pos < 0 || static_cast<int64_t>(pos) + n > units_in(*this))
        return KX_ALL;
    return sign(wmem_compare_i(data_w() + pos, p, n));
}

// s needs a readable unit after its n units whenever n does not exceed this text's own count,
// because one unit more than the shorter text is compared. That unit should be zero, or texts
// equal in their first n units will not give 0.
int String::compare_cstr_w(const char16_t* s, int n) const
{
    if (n == KX_ALL)
        n = wcstr_length(s);
    return order(units_in(*this), n, [&](int m) { return wmem_compare(data_w(), s, m); });
}

// The count comes from the other String's length and not from a search for a terminator, so a zero
// unit inside it does not shorten it.
int String::compare_w(const String& other) const { return compare_cstr_w(units_of(other), units_in(other)); }

int String::compare_cstr_i_w(const char16_t* s, int n) const
{
    if (n == KX_ALL)
        n = wcstr_length(s);
    return order(units_in(*this), n, [&](int m) { return sign(wmem_compare_i(data_w(), s, m)); });
}

int String::compare_units_i_w(const char16_t* s, int n) const { return compare_cstr_i_w(s, n); }

int String::compare_i_w(const String& other) const { return compare_cstr_i_w(units_of(other), units_in(other)); }

int String::compare_string_i_w(const String& other) const { return compare_i_w(other); }

// ---------------------------------------------------------------------------
// Equality

bool String::equals(const String& other) const { return equals_bytes(other.data, other.length); }

bool String::equals_cstr(const char* s) const { return equals_bytes(s, cstr_length(s)); }

bool String::equals_bytes(const void* p, int n) const
{
    // A null pointer or a negative count stands for the empty text and thus equals any String of
    // length 0, whether or not that has a buffer.
    if (!p || n < 0)
        n = 0;
    // The lengths are checked first, which bounds the comparison, and the test for 0 keeps null
    // pointers away from memcmp.
    return n == length && (n == 0 || std::memcmp(data, p, static_cast<size_t>(n)) == 0);
}

bool String::equals_i(const String& other) const { return equals_bytes_i(other.data, other.length); }

bool String::equals_cstr_i(const char* s) const { return equals_bytes_i(s, cstr_length(s)); }

bool String::equals_bytes_i(const void* p, int n) const
{
    if (!p || n < 0)
        n = 0;
    // same_i is reached only when the lengths agree, and it answers true for 0 bytes without
    // touching either pointer.
    return n == length && same_i(data, static_cast<const char*>(p), n);
}

bool String::equals_w(const String& other) const { return equals_bytes_w(other.data_w(), units_in(other)); }

bool String::equals_cstr_w(const char16_t* s) const { return equals_bytes_w(s, wcstr_length(s)); }

bool String::equals_bytes_w(const char16_t* p, int n) const
{
    if (!p || n < 0)
        n = 0;
    // n counts units, so memcmp gets twice as many bytes.
    return n == units_in(*this) && (n == 0 || std::memcmp(data, p, static_cast<size_t>(n) * 2) == 0);
}

bool String::equals_i_w(const String& other) const { return equals_units_i_w(other.data_w(), units_in(other)); }

bool String::equals_cstr_i_w(const char16_t* s) const { return equals_units_i_w(s, wcstr_length(s)); }

bool String::equals_units_i_w(const char16_t* p, int n) const
{
    if (!p || n < 0)
        n = 0;
    return n == units_in(*this) && (n == 0 || wmem_compare_i(data_w(), p, n) == 0);
}

// The argument list must end with a null const char16_t*, which is the type va_arg reads. A null
// first gives false. After a match the loop step still fetches one more argument, and the closing
// null makes sure there is one.
bool String::equals_any_cstr_w(const char16_t* first, ...) const
{
    bool found = false;
    va_list args;
    va_start(args, first);
    for (const char16_t* s = first; s && !found; s = va_arg(args, const char16_t*))
        found = equals_cstr_w(s);
    va_end(args);
    return found;
}

int String::edit_distance_i(const String& other) const
{
    return text_edit_distance_i(data, length, other.data, other.length);
}

// ---------------------------------------------------------------------------
// Tests

bool String::contains_char(char c) const { return mem_find_byte(data, length, static_cast<unsigned char>(c)) >= 0; }

bool String::contains_char_w(char16_t c) const { return wmem_find_unit(data_w(), units_in(*this), c) >= 0; }

bool String::contains_cstr(const char* s, bool case_sensitive) const
{
    return find(s, 0, case_sensitive ? 0 : k_ignore_case, KX_ALL, nullptr) >= 0;
}

bool String::contains_cstr_i_w(const char16_t* s) const
{
    return wmem_find_text(data_w(), units_in(*this), s, false) != nullptr;
}

bool String::contains_dddd_w() const { return wmem_find_text(data_w(), units_in(*this), u"dddd", true) != nullptr; }

// Same rule for the list as in equals_any_cstr_w, here with a closing null const char*.
bool String::contains_any_cstr_i(const char* first, ...) const
{
    bool found = false;
    va_list args;
    va_start(args, first);
    for (const char* s = first; s && !found; s = va_arg(args, const char*))
        found = find(s, 0, k_ignore_case, KX_ALL, nullptr) >= 0;
    va_end(args);
    return found;
}

bool String::has_line_i(const char* s) const { return find_line_i(s) >= 0; }

// Checks the form only: one optional sign, then at least one digit and nothing else. A sign alone
// fails, and the number may be longer than an int can hold.
bool String::is_integer() const
{
    int i = length > 0 && (data[0] == '+' || data[0] == '-') ? 1 : 0;
    if (i >= length)
        return false;
    for (; i < length; ++i)
        if (!is_digit(data[i]))
            return false;
    return true;
}

// As is_integer, with one point allowed at any place after the sign: "5." and ".5" pass, while
// "1.2.3" fails at its second point.
bool String::is_decimal_number() const
{
    int i = length > 0 && (data[0] == '+' || data[0] == '-') ? 1 : 0;
    if (i >= length)
        return false;
    bool point = false;
    for (; i < length; ++i) {
        if (data[i] == '.') {
            if (point)
                return false;
            point = true;
        } else if (!is_digit(data[i])) {
            return false;
        }
    }
    return true;
}

bool String::has_lower_ascii() const { return count_if(data, length, is_lower_ascii) > 0; }

bool String::has_upper_ascii() const { return count_if(data, length, is_upper_ascii) > 0; }

bool String::has_high_byte(int pos) const
{
    if (pos < 0)
        pos = 0;
    // The cast matters where char is signed, since a byte from 128 up would be negative there and
    // the test could not succeed.
    for (int i = pos; i < length; ++i)
        if (static_cast<unsigned char>(data[i]) >= 128)
            return true;
    return false;
}

bool String::is_identifier_chars() const
{
    // An empty text fails here, whereas all_match and all_digits_w answer true when there is
    // nothing to test.
    if (length < 1)
        return false;
    for (int i = 0; i < length; ++i)
        if (!is_identifier_char(data[i]))
            return false;
    return true;
}

bool String::all_match(bool (*pred)(int), int pos, int count) const
{
    if (pos < 0)
        pos = 0;
    // The end is computed in 64 bits and then clipped: with length 5, pos 3 and count 10 it goes
    // from 13 to 5, and bytes 3 and 4 are tested. A negative count tests nothing and gives true.
    int64_t end = static_cast<int64_t>(pos) + (count < 0 ? 0 : count);
    if (end > length)
        end = length;
    for (int i = pos; i < end; ++i)
        if (!pred(static_cast<unsigned char>(data[i])))
            return false;
    return true;
}

bool String::all_digits_w() const
{
    const char16_t* p = data_w();
    for (int i = 0, n = units_in(*this); i < n; ++i)
        if (!is_digit(p[i]))
            return false;
    return true;
}

bool String::is_ascii_w() const { return count_non_ascii_w() == 0; }

bool String::is_latin1_w() const { return count_if(data_w(), units_in(*this), [](char16_t u) { return u > 0xFF; }) == 0; }

// ---------------------------------------------------------------------------
// Counting

int String::count_backslashes() const
{
    return count_if(data, length, [](char c) { return c == '\\'; });
}

int String::count_char_w(char16_t c) const
{
    return count_if(data_w(), units_in(*this), [c](char16_t u) { return u == c; });
}

int String::count_char_unquoted(char c) const { return count_unquoted(data, length, c); }

int String::count_char_unquoted_w(char16_t c) const { return count_unquoted(data_w(), units_in(*this), c); }

// Counts characters and not breaks, so a CR LF adds 2, where count_trailing_line_breaks would take
// it as 1.
int String::count_line_break_chars() const { return count_if(data, length, is_line_break_char); }

int String::count_line_break_chars_w() const { return count_if(data_w(), units_in(*this), is_line_break_unit); }

int String::count_cstr_i(const char* s) const
{
    const int n = cstr_length(s);
    // An empty s would never move the search on, as each step advances by n.
    if (n == 0)
        return 0;
    int count = 0;
    // Resuming at + n bytes further makes the matches disjoint: "aa" is found twice in "aaaa", not
    // three times.
    for (int at = find(s, 0, k_ignore_case, n, nullptr); at >= 0;
         at = find(s, at + n, k_ignore_case, n, nullptr))
        ++count;
    return count;
}

int String::count_leading_blanks() const { return count_leading(data, length); }

int String::count_leading_blanks_w() const { return count_leading(data_w(), units_in(*this)); }

int String::count_high_bytes() const
{
    return count_if(data, length, [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

int String::count_non_ascii_w() const
{
    return count_if(data_w(), units_in(*this), [](char16_t u) { return u >= 128; });
}

int String::count_trailing_zero_digits() const
{
    int i = length;
    while (i > 0 && data[i - 1] == '0')
        --i;
    return length - i;
}

// Gives the whole length when the text has no digit. For "v12ab" it is 2, so length less the
// result is the end of the last number.
int String::count_trailing_non_digits() const
{
    int i = length;
    while (i > 0 && !is_digit(data[i - 1]))
        --i;
    return length - i;
}

int String::count_trailing_line_breaks() const { return count_trailing_breaks(data, length); }

int String::count_trailing_line_breaks_w() const { return count_trailing_breaks(data_w(), units_in(*this)); }

// Flag 64: the index of the break itself.
int String::count_text_lines() const
{
    return kx::count_lines(data, length, [this](int pos) { return find_next_line(pos, 64); });
}

int String::count_text_lines_w() const
{
    return kx::count_lines(data_w(), units_in(*this), [this](int pos) { return find_next_line_w(pos, 64); });
}

// Blanks count neither as shown nor as symbols, so "a+b !" gives 2 of 4, or 0.5. A text of blanks
// alone gives 0.0 instead of a division by zero.
double String::symbol_ratio() const
{
    int shown = 0, symbols = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (is_blank_char(c))
            continue;
        ++shown;
        if (!is_alnum_ascii(c))
            ++symbols;
    }
    return shown == 0 ? 0.0 : static_cast<double>(symbols) / shown;
}

// The result is the number of segments between sentence breaks, not of single words; see
// sentence_segments for which ones count.
int String::word_stats(int* longest, int* shortest) const { return sentence_segments(data, length, longest, shortest); }

int String::word_stats_w(int* longest, int* shortest) const
{
    return sentence_segments(data_w(), units_in(*this), longest, shortest);
}

} // namespace kx
