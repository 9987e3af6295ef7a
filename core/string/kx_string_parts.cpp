// Small String operations: characters and binary values at an index,
// growing and inserting, taking pieces out, splitting in two, moving an
// index, tests of the start and the end, trimming, enclosing and escapes.
//
// Reads outside the text give neutral values (0, -1, 65535, null) and
// writes outside give false; only ptr_at_checked treats an index outside as
// a broken invariant.

#include "core/string/kx_string_parts.h"

#include "core/text/kx_char.h"
#include "core/string/kx_cstr.h"
#include "core/runtime/kx_fatal.h"
#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

// The line of "kx_core" that reports a pointer asked for outside the text.
constexpr int k_line_ptr_at_checked = 20418;

// Does not return, so the code after a size check can narrow the checked value to int.
[[noreturn]] void too_large() { out_of_memory_raise(INT_MAX); }

template <class Ch>
Ch* chars(const String& s)
{
    // The pointer goes into the text itself and is writable even from a const String. It must be
    // fetched again after an edit that may move the data.
    return reinterpret_cast<Ch*>(s.data);
}

template <class Ch>
int char_count(const String& s)
{
    // The shift leaves out an odd last byte, so 5 bytes hold 2 units.
    return sizeof(Ch) == 1 ? s.length : s.length >> 1;
}

// A character position or count as bytes; KX_ALL stays KX_ALL, and a value
// the fields cannot hold becomes one that the core edit refuses or clips.
template <class Ch>
int to_bytes(int n)
{
    if (sizeof(Ch) == 1 || n == KX_ALL)
        return n;
    const int64_t b = static_cast<int64_t>(n) * 2;
    // Doubling is done in 64 bits and clamped: 1500000000 units would be 3000000000 bytes and
    // becomes INT_MAX, where plain int arithmetic would overflow.
    return b > INT_MAX ? INT_MAX : b < INT_MIN ? INT_MIN : static_cast<int>(b);
}

template <class Ch>
bool blank_char(Ch c)
{
    // These four characters are what the trimming and blank-skipping functions here take as blank;
    // a no-break space is not among them.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool has_char(const char* set, char c) { return cstr_has_char(set, c); }
bool has_char(const char16_t* set, char16_t c) { return wcstr_has_char(set, c); }

int text_length(const char* s) { return cstr_length(s); }
int text_length(const char16_t* s) { return wcstr_length(s); }

// n bytes equal with A-Z taken as a-z.
bool equal_bytes_i(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (char_lower_ascii(a[i]) != char_lower_ascii(b[i]))
            return false;
    return true;
}

// n characters equal: exactly, or ignoring case (ASCII for bytes, the
// invariant comparison for units).
bool equal_text(const char* a, const char* b, int n, bool exact)
{
    // The length must already be checked by the caller, since neither comparison looks at where
    // the texts end.
    return exact ? std::memcmp(a, b, static_cast<size_t>(n)) == 0 : equal_bytes_i(a, b, n);
}

bool equal_text(const char16_t* a, const char16_t* b, int n, bool exact)
{
    return exact ? std::memcmp(a, b, static_cast<size_t>(n) * 2) == 0 : wmem_compare_i(a, b, n) == 0;
}

// The first n characters of the text are the first min(n, m) of s, where m
// is s's length; false when that count is below 1 or above the text's.
template <class Ch>
bool starts_with(const String& t, const Ch* s, int m, int n, bool exact)
{
    // With n as KX_ALL the whole of s is compared. With n 3, the text "abcdef" starts with
    // "abcxyz", because three characters of each are looked at.
    if (n < m)
        m = n;
    if (m < 1 || m > char_count<Ch>(t))
        return false;
    return equal_text(chars<Ch>(t), s, m, exact);
}

// The text ends with the last min(n, m) characters of s.
template <class Ch>
bool ends_with(const String& t, const Ch* s, int m, int n, bool exact)
{
    // A smaller n shortens s from its front. For the text "file.txt", s "a.txt" and n 4, the last
    // four characters of both, ".txt", are compared and match.
    const int k = n < m ? n : m;
    const int len = char_count<Ch>(t);
    if (k < 1 || k > len)
        return false;
    return equal_text(chars<Ch>(t) + (len - k), s + (m - k), k, exact);
}

template <class Ch>
bool equals_text(const String& t, const Ch* s, bool exact)
{
    const int n = text_length(s);
    // Two empty texts are equal here, although an empty s is refused by starts_with and ends_with.
    // The test for 0 also keeps a null data pointer out of the comparison.
    return n == char_count<Ch>(t) && (n == 0 || equal_text(chars<Ch>(t), s, n, exact));
}

// A copy of count characters from pos (pos below 0 taken as 0, count
// clipped to the end).
template <class Ch>
String copy_of(const String& s, int pos, int count)
{
    String out;
    const int n = char_count<Ch>(s);
    // Count is not reduced by the part that lay before the text: position -2 with count 5 gives
    // the first five characters.
    if (pos < 0)
        pos = 0;
    if (pos >= n)
        return out;
    // Compared with what remains instead of adding pos and count, a sum that could overflow when
    // count is KX_ALL.
    if (count > n - pos)
        count = n - pos;
    // A count of zero or less gives an empty String, not an error.
    if (count > 0)
        out.set(chars<Ch>(s) + pos, count * static_cast<int>(sizeof(Ch)));
    return out;
}

template <class Ch>
bool remove_range(String& s, int pos, int count)
{
    return s.replace(to_bytes<Ch>(pos), to_bytes<Ch>(count), nullptr, 0);
}

template <class Ch>
String take_range(String& s, int pos, int count)
{
    // Clamped here too, so that the copy and the removal work from the same position.
    if (pos < 0)
        pos = 0;
    // The copy comes first and its length tells how much to remove, so count is already clipped to
    // the text by the time of the cut.
    String out = copy_of<Ch>(s, pos, count);
    if (out.length > 0)
        remove_range<Ch>(s, pos, out.length / static_cast<int>(sizeof(Ch)));
    return out;
}

// The text before position i moves out; with drop the character at i goes
// too. i below 0: the whole text moves out.
template <class Ch>
String take_before(String& s, int i, bool drop)
{
    String out;
    // The searches give a negative index when nothing is found, so a text without the separator is
    // taken whole and the source ends up empty.
    if (i < 0) {
        out.take(s);
        return out;
    }
    out = copy_of<Ch>(s, 0, i);
    // For "a;b" with i 1, drop leaves "b", and without drop ";b" stays.
    remove_range<Ch>(s, 0, i + (drop ? 1 : 0));
    return out;
}

template <class Ch>
bool take_enclosed(String& s, int open_at, String& out)
{
    if (open_at < 0)
        return false;
    const int n = char_count<Ch>(s);
    // The closing character is the last one, so the content has n - 2 - open_at characters.
    // "name[12]" with the opener at 4 gives 8 - 2 - 4 = 2, the piece "12", and the text is cut to
    // "name".
    String piece = copy_of<Ch>(s, open_at + 1, n - 2 - open_at);
    remove_range<Ch>(s, open_at, KX_ALL);
    // On false the callers' out is untouched; it is written only once the piece has been cut from
    // the text.
    out.take(piece);
    return true;
}

// The double-quoted section at pos with doubled quotes undoubled; the
// section, both quotes included, leaves the text (an unterminated one runs
// to the end).
template <class Ch>
String take_quoted(String& s, int pos)
{
    String out;
    const int n = char_count<Ch>(s);
    if (pos < 0)
        pos = 0;
    // Without a quote at pos the result is empty and the text stays whole.
    if (pos >= n || chars<Ch>(s)[pos] != '"')
        return out;
    const Ch* p = chars<Ch>(s);
    int r = pos + 1, end = n, k = 0;
    // Undoubling can only shorten, so the rest of the text is room enough. At least one character
    // is asked for, which covers a lone quote at the very end.
    Ch* q = reinterpret_cast<Ch*>(out.set_length(to_bytes<Ch>(n - r > 0 ? n - r : 1)));
    while (r < n) {
        if (p[r] == '"') {
            // A doubled quote stands for one and does not close the section, so it is tested
            // before the end is accepted.
            if (r + 1 < n && p[r + 1] == '"') {
                q[k++] = '"';
                r += 2;
                continue;
            }
            // One past the closing quote, so that the removal below takes that quote too.
            end = r + 1;
            break;
        }
        q[k++] = p[r++];
    }
    // Cuts the result from its upper bound to the k characters written. For "a""b" in quotes, as
    // in CSV, k is 3: a, one quote, b.
    out.replace(to_bytes<Ch>(k), KX_ALL, nullptr, 0);
    // Done last, because p points into this text while the section is being read.
    remove_range<Ch>(s, pos, end - pos);
    return out;
}

template <class Ch>
String take_trailing_blanks(String& s)
{
    const int n = char_count<Ch>(s);
    int i = n;
    // Finds where the run of blanks at the end begins; with none, i stays n and the take below
    // gives an empty String.
    while (i > 0 && blank_char(chars<Ch>(s)[i - 1]))
        --i;
    return take_range<Ch>(s, i, KX_ALL);
}

// Splits at [i, i + n): before gets what precedes, after what follows.
template <class Ch>
bool split_around(const String& s, int i, int n, String& before, String& after)
{
    // A failed search arrives as a negative index and leaves before and after as they were.
    if (i < 0)
        return false;
    // Both copies are made before either output is written, so before or after may be the very
    // String being split.
    String b = copy_of<Ch>(s, 0, i);
    String a = copy_of<Ch>(s, i + n, KX_ALL);
    before.take(b);
    after.take(a);
    return true;
}

// Passes characters from i while pred holds (i below 0 taken as 0).
template <class Ch, class Pred>
int skip_at(const String& s, int& i, Pred pred)
{
    // The caller's index is corrected even when nothing is passed.
    if (i < 0)
        i = 0;
    const int n = char_count<Ch>(s);
    const Ch* p = chars<Ch>(s);
    const int start = i;
    // An index beyond the end fails the first test, stays as it is and gives 0.
    while (i < n && pred(p[i]))
        ++i;
    return i - start;
}

template <class Ch, class Pred>
int trim_start(String& s, Pred pred)
{
    const int n = char_count<Ch>(s);
    const Ch* p = chars<Ch>(s);
    int k = 0;
    // The run is measured first and removed in one edit, so the rest of the text moves once and
    // not once per character.
    while (k < n && pred(p[k]))
        ++k;
    if (k > 0)
        remove_range<Ch>(s, 0, k);
    return k;
}

template <class Ch, class Pred>
int trim_end(String& s, Pred pred)
{
    const int n = char_count<Ch>(s);
    const Ch* p = chars<Ch>(s);
    int i = n;
    // Walks back from the end; a text that matches throughout brings i to 0 and is emptied. The
    // result is counted in characters.
    while (i > 0 && pred(p[i - 1]))
        --i;
    if (i < n)
        remove_range<Ch>(s, i, KX_ALL);
    return n - i;
}

template <class Ch>
int remove_blanks(String& s, int pos)
{
    if (pos < 0 || pos >= char_count<Ch>(s))
        return 0;
    // skip_at moves the index it is given, and pos is still needed as the start of the removal, so
    // a copy is passed.
    int i = pos;
    const int k = skip_at<Ch>(s, i, [](Ch c) { return blank_char(c); });
    if (k > 0)
        remove_range<Ch>(s, pos, k);
    return k;
}

// The text between before and after, both of nb and na characters.
template <class Ch>
void enclose_with(String& s, const Ch* before, int nb, const Ch* after, int na)
{
    if (nb + na < 1)
        return;
    // Texts that lie inside this one move with the edit: copy them first.
    String copy_b, copy_a;
    if (nb > 0 && s.contains_ptr(before)) {
        copy_b.set(before, nb * static_cast<int>(sizeof(Ch)));
        // The pointer is turned to the copy, so what is written later does not come from bytes
        // that have been moved.
        before = chars<Ch>(copy_b);
    }
    if (na > 0 && s.contains_ptr(after)) {
        copy_a.set(after, na * static_cast<int>(sizeof(Ch)));
        after = chars<Ch>(copy_a);
    }
    // The length is measured before room is made, since make_room changes it and the old count is
    // needed for the move.
    const int n = char_count<Ch>(s);
    const int64_t total = static_cast<int64_t>(nb) + na;
    // The limit is half of INT_MAX so that the total still fits an int when doubled to bytes for
    // UTF-16.
    if (total > INT_MAX / 2)
        too_large();
    s.make_room(to_bytes<Ch>(n), 0, to_bytes<Ch>(static_cast<int>(total)));
    // Fetched after make_room, which may have given the text another buffer.
    Ch* p = chars<Ch>(s);
    // Source and target overlap, hence memmove. For "ab" between "<" and ">", the two characters
    // move to 1, then "<" goes to 0 and ">" to 3.
    std::memmove(p + nb, p, static_cast<size_t>(n) * sizeof(Ch));
    if (nb > 0)
        std::memcpy(p, before, static_cast<size_t>(nb) * sizeof(Ch));
    if (na > 0)
        std::memcpy(p + nb + n, after, static_cast<size_t>(na) * sizeof(Ch));
}

template <class Ch>
int trim_unquote_text(String& s)
{
    const int before = s.length;
    auto blank = [](Ch c) { return blank_char(c); };
    trim_start<Ch>(s, blank);
    trim_end<Ch>(s, blank);
    if constexpr (sizeof(Ch) == 1)
        s.strip_enclosing('"');
    else
        s.strip_enclosing_w(u'"');
    // A second trim, for blanks that stood inside the quotes and are at the ends once those are
    // gone.
    trim_start<Ch>(s, blank);
    trim_end<Ch>(s, blank);
    // Quotes taken off count together with the blanks. It is a difference in bytes, divided to
    // give characters.
    return (before - s.length) / static_cast<int>(sizeof(Ch));
}

String joined(const void* a, int na, const void* b, int nb)
{
    String out;
    const int64_t n = static_cast<int64_t>(na) + nb;
    // Two empty parts give an empty String without an allocation.
    if (n < 1)
        return out;
    if (n > INT_MAX - 2)
        too_large();
    char* p = out.set_length(static_cast<int>(n));
    // The tests keep memcpy from being called with a null pointer, which an empty part may carry.
    if (na > 0)
        std::memcpy(p, a, static_cast<size_t>(na));
    if (nb > 0)
        std::memcpy(p + na, b, static_cast<size_t>(nb));
    return out;
}

// The UTF-16 units of s as bytes, an odd last byte left out.
int unit_bytes(const String& s) { return s.length & ~1; }

// The concatenation of first and the texts of args up to a null one, at
// the start of s.
void prepend_list(String& s, const char* first, va_list args)
{
    va_list count_args;
    // The list is walked twice, once to measure and once to copy, and a va_list can be read
    // through just once, so the measuring pass uses a copy.
    va_copy(count_args, args);
    int64_t total = 0;
    // The null that ends the list is required; without it va_arg would read past the arguments.
    for (const char* p = first; p; p = va_arg(count_args, const char*))
        total += cstr_length(p);
    va_end(count_args);
    if (total < 1)
        return;
    if (total > INT_MAX - 2)
        too_large();
    // Built aside, so that a text that lies inside s is read before s moves.
    String block;
    char* q = block.set_length(static_cast<int>(total));
    for (const char* p = first; p; p = va_arg(args, const char*)) {
        const int n = cstr_length(p);
        std::memcpy(q, p, static_cast<size_t>(n));
        q += n;
    }
    // A single insertion, so the old text moves once however many pieces there are. For "a", "b",
    // null, a text "c" becomes "abc".
    s.replace(0, 0, block.data, block.length);
}

} // namespace

String string_concat_cstr(const char* s, const String& t) { return String(s, t); }

String string_space_concat(const String& t) { return String(" ", t); }

// ---------------------------------------------------------------------------
// Characters and binary values at an index

char String::char_at(int i) const { return i < 0 || i >= length ? 0 : data[i]; }

// The index counts units. A 0 may also be a zero that stands in the text, so the value alone does
// not tell whether the index was inside.
char16_t String::char_at_w(int i) const { return index_outside_w(i) ? 0 : data_w()[i]; }

bool String::set_char_at(int i, char c)
{
    // The position just after the text is refused too, so the terminator cannot be overwritten
    // through this.
    if (i < 0 || i >= length)
        return false;
    data[i] = c;
    return true;
}

bool String::set_char_at_w(int i, char16_t u)
{
    if (index_outside_w(i))
        return false;
    data_w()[i] = u;
    return true;
}

uint32_t String::u32_at(int offset) const
{
    // Subtracting from the length avoids an overflow of offset + 4. For a text shorter than 4
    // bytes the bound is negative and refuses every offset. A stored 0xFFFFFFFF looks the same as
    // the failure value.
    if (offset < 0 || offset > length - 4)
        return 0xFFFFFFFFu;
    const auto* b = reinterpret_cast<const unsigned char*>(data) + offset;
    // Low byte first, put together byte by byte, so the offset need not be aligned and the
    // machine's byte order does not matter. Bytes 01 02 00 00 give 513. Widening before the shift
    // keeps b[3] out of the sign bit of an int.
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint32_t String::u32_be_at(int offset) const
{
    if (offset < 0 || offset > length - 4)
        return 0xFFFFFFFFu;
    // Same bounds as u32_at, but the high byte comes first.
    return mem_u32_be_at(data, offset);
}

bool String::set_u32_at(int offset, uint32_t v)
{
    if (offset < 0 || offset > length - 4)
        return false;
    auto* b = reinterpret_cast<unsigned char*>(data) + offset;
    // Writes in the order u32_at reads, so a value set at an offset reads back unchanged there.
    for (int k = 0; k < 4; ++k)
        b[k] = static_cast<unsigned char>(v >> (8 * k));
    return true;
}

uint16_t String::unit_at_byte(int offset) const
{
    // The offset is in bytes and may be odd, unlike the index of char_at_w, so the unit is built
    // from two bytes.
    if (offset < 0 || offset > length - 2)
        return 0xFFFF;
    const auto* b = reinterpret_cast<const unsigned char*>(data) + offset;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint16_t String::u16_be_at(int offset) const
{
    if (offset < 0 || offset > length - 2)
        return 0xFFFF;
    // The qualification picks the free function; the bare name would find this member instead.
    return kx::u16_be_at(offset, data);
}

char* String::ptr_at(int i) const { return i < 0 || i >= length ? nullptr : data + i; }

// The position after the last unit gives null too, so the result cannot serve as an end pointer.
char16_t* String::ptr_at_w(int i) const { return index_outside_w(i) ? nullptr : data_w() + i; }

char* String::ptr_at_checked(int i) const
{
    if (i < 0 || i >= length)
        internal_fatal_error("kx_core", k_line_ptr_at_checked);
    return data + i;
}

bool String::is_range_outside(int pos, int count) const
{
    // Added in 64 bits because count may be as large as KX_ALL. A range that ends exactly at the
    // length is inside: with length 10, position 8 and count 2 pass, and count 3 does not.
    return pos < 0 || static_cast<int64_t>(pos) + count > length;
}

bool String::set_first_unit_w(char16_t u)
{
    if (length < 2)
        return false;
    data_w()[0] = u;
    return true;
}

void String::terminate_w()
{
    // Without a buffer there is nowhere to put a terminator.
    if (data)
        terminate_at(length);
}

// ---------------------------------------------------------------------------
// Growing and inserting

char16_t* String::grow_by_w(int n)
{
    if (n < 0)
        return nullptr;
    // Checked before the doubling below, which would otherwise overflow.
    if (static_cast<int64_t>(n) * 2 > INT_MAX - 2)
        too_large();
    return reinterpret_cast<char16_t*>(grow_by(n * 2));
}

char* String::grow_by_or_null(int n)
{
    if (n < 0)
        return nullptr;
    const int old = length;
    const int64_t m = static_cast<int64_t>(old) + n;
    // Too large a size is answered with null here, where grow_by_w raises instead.
    if (m > INT_MAX - 2)
        return nullptr;
    // Two bytes of the capacity are kept for the terminator. With capacity 16 and length 10,
    // growing by 4 gives 14 and fits, while growing by 5 has to reallocate.
    if (n > 0 && m > capacity - 2) {
        // The size the edit would choose, had quietly so that a failure
        // leaves the text as it was.
        const int64_t slack = string_slack_for_edit(static_cast<int>(m));
        // The slack is raised to at least 2 so that the terminator has its place in the new
        // buffer.
        const int64_t cap = m + (slack > 2 ? slack : 2);
        if (!realloc_or_null(static_cast<int>(cap > INT_MAX ? INT_MAX : cap)))
            return nullptr;
    }
    // The capacity is already there, so this step has to do no more than extend the text.
    if (n > 0)
        make_room(old, 0, n);
    // Points at the first new byte. Growing an empty String without a buffer by 0 gives null.
    return data ? data + old : nullptr;
}

// Opens the gap at the front, so the returned start of the text is also the start of the n bytes
// the caller has to fill.
char* String::insert_room(int n) { return make_room(0, 0, n) ? data : nullptr; }

bool String::insert_zeros(int n, int pos)
{
    if (pos < 0)
        pos = 0;
    if (!make_room(pos, 0, n))
        return false;
    // The gap is filled after make_room, using data as it is then, since the buffer may have
    // changed.
    std::memset(data + pos, 0, static_cast<size_t>(n));
    return true;
}

void String::prepend_drive_of(const String& other)
{
    // Takes up to two bytes, such as "C:" from "C:\\dir". Nothing checks that they are a drive
    // letter and a colon.
    const int n = other.length < 2 ? other.length : 2;
    if (n > 0)
        replace(0, 0, other.data, n);
}

void String::prepend_strs(const char* first, ...)
{
    va_list args;
    // The arguments have to end with a null pointer, which is what stops prepend_list.
    va_start(args, first);
    prepend_list(*this, first, args);
    va_end(args);
}

void String::prepend_strs_va(va_list args)
{
    va_list copy;
    // Works on a copy, so the caller's list is still unread afterwards.
    va_copy(copy, args);
    const char* first = va_arg(copy, const char*);
    prepend_list(*this, first, copy);
    va_end(copy);
}

int String::replace_cstr(int pos, int count, const char* s)
{
    // Returning the length inserted lets a caller step past the new text without measuring s
    // again.
    const int n = cstr_length(s);
    replace(pos, count, s, n);
    return n;
}

bool String::replace_string(int pos, int count, const String& s) { return replace(pos, count, s.data, s.length); }

bool String::replace_fill(int pos, int count, char c, int n)
{
    if (!make_room(pos, count, n))
        return false;
    // With n 0 this is a plain removal of count bytes and there is nothing to fill.
    if (n > 0)
        std::memset(data + pos, c, static_cast<size_t>(n));
    return true;
}

bool String::splice_fill(int pos, int count, char c, int n) { return replace_fill(pos, count, c, n); }

bool String::insert_fill_w(int pos, char16_t u, int n)
{
    if (pos < 0)
        pos = 0;
    if (!make_room_w(pos, 0, n))
        return false;
    char16_t* p = data_w() + pos;
    // A loop, because memset sets single bytes and could not repeat a 16-bit unit with two
    // different halves.
    for (int i = 0; i < n; ++i)
        p[i] = u;
    return true;
}

bool String::replace_w(int pos, int count, const char16_t* p, int n)
{
    if (n == KX_ALL)
        n = wcstr_length(p);
    // A null text inserts nothing, whatever n says, so the call turns into a removal.
    if (!p)
        n = 0;
    return replace(to_bytes<char16_t>(pos), to_bytes<char16_t>(count), p, to_bytes<char16_t>(n));
}

// u is this call's own copy, so its address cannot lie inside the text being edited.
bool String::replace_with_char_w(int pos, int count, char16_t u) { return replace_w(pos, count, &u, 1); }

bool String::replace_string_w(int pos, int count, const String& s)
{
    // An odd last byte of s is left out; inserting it would shift each unit that follows by one
    // byte.
    return replace(to_bytes<char16_t>(pos), to_bytes<char16_t>(count), s.data, unit_bytes(s));
}

int String::replace_cstr_w(int pos, int count, const char16_t* s)
{
    const int n = wcstr_length(s);
    replace_w(pos, count, s, n);
    return n;
}

// The insert forms take a negative position as the front; replace_w itself hands it on unchanged.
bool String::insert_char_w(char16_t u, int pos) { return replace_w(pos < 0 ? 0 : pos, 0, &u, 1); }

bool String::insert_cstr_w(const char16_t* s, int pos) { return replace_w(pos < 0 ? 0 : pos, 0, s, wcstr_length(s)); }

bool String::insert_cstr_max_w(const char16_t* s, int pos, int n)
{
    return replace_w(pos < 0 ? 0 : pos, 0, s, wcstr_length_max(s, n));
}

bool String::make_room_w(int pos, int count, int n)
{
    // Positions and counts are converted one by one, so a KX_ALL among them keeps its meaning
    // instead of being doubled.
    return make_room(to_bytes<char16_t>(pos), to_bytes<char16_t>(count), to_bytes<char16_t>(n));
}

// ---------------------------------------------------------------------------
// Cutting and taking pieces

String String::mid(int pos, int count) const { return copy_of<char>(*this, pos, count); }
String String::mid_w(int pos, int count) const { return copy_of<char16_t>(*this, pos, count); }
String String::cut(int pos, int count) { return take_range<char>(*this, pos, count); }
String String::cut_w(int pos, int count) { return take_range<char16_t>(*this, pos, count); }

bool String::ellipsize(int n)
{
    if (length <= n)
        return false;
    // The dots count toward n: 10 characters with n 8 keep 5 and add 3. With n of 3 or less
    // nothing of the text is kept and the result is "...".
    replace(n > 3 ? n - 3 : 0, KX_ALL, "...", 3);
    return true;
}

bool String::truncate_w(int n)
{
    if (n < 0)
        n = 0;
    // The shift binds tighter than the comparison, so this compares units with n. False means that
    // nothing had to be cut.
    if (length >> 1 <= n)
        return false;
    return remove_range<char16_t>(*this, n, KX_ALL);
}

String String::take_after_char(char c)
{
    const int i = find_char(c, 0, 0);
    // The character itself stays at the end of the text: "key=val" at "=" returns "val" and leaves
    // "key=". If it is missing, the text is not changed.
    return i < 0 ? String() : take_range<char>(*this, i + 1, KX_ALL);
}

String String::take_from_hash()
{
    const int i = find_char('#', 0, 0);
    // Unlike take_after_char, the mark goes with the piece: "page#top" returns "#top" and leaves
    // "page".
    return i < 0 ? String() : take_range<char>(*this, i, KX_ALL);
}

// The character stays as the first of what remains, so a second call for it returns an empty
// piece. If it is missing, the whole text is taken.
String String::take_until_char(char c) { return take_before<char>(*this, find_char(c, 0, 0), false); }

String String::take_until_semicolon_w() { return take_before<char16_t>(*this, find_char_w(u';', 0, 0), false); }

String String::take_field_semicolon() { return take_before<char>(*this, find_char(';', 0, 0), true); }

// The separator is dropped, so repeated calls give field after field, and the last one, with no
// semicolon behind it, empties the text.
String String::take_field_semicolon_w() { return take_before<char16_t>(*this, find_char_w(u';', 0, 0), true); }

bool String::take_enclosed_tail(char open, char close, String& out)
{
    if (length < 2 || data[length - 1] != close)
        return false;
    // The search starts before the closing character, so equal open and close characters do not
    // match the same one. It runs backward: "a[1][2]" gives "2" and leaves "a[1]".
    return take_enclosed<char>(*this, find_char_reverse(open, length - 2), out);
}

bool String::take_enclosed_tail_w(char16_t open, char16_t close, String& out)
{
    const int n = length >> 1;
    if (n < 2 || data_w()[n - 1] != close)
        return false;
    return take_enclosed<char16_t>(*this, find_char_reverse_w(open, n - 2), out);
}

bool String::take_bracket_int(int& out)
{
    String piece;
    // On false, out keeps its value. On success the bracketed part has already left the text when
    // its number is read.
    if (!take_enclosed_tail('[', ']', piece))
        return false;
    out = piece.to_int();
    return true;
}

bool String::take_bracket_int_w(int& out)
{
    String piece;
    if (!take_enclosed_tail_w(u'[', u']', piece))
        return false;
    out = piece.to_int_w();
    return true;
}

String String::take_quoted_at(int pos) { return take_quoted<char>(*this, pos); }
// Fixed to position 0: a blank before the quote is enough to give an empty result.
String String::take_leading_quoted_w() { return take_quoted<char16_t>(*this, 0); }

String String::last_units_w(int n)
{
    if (n < 1)
        return String();
    const int units = length >> 1;
    // When n reaches the whole length, the start is 0 and the entire text moves out.
    return take_range<char16_t>(*this, n < units ? units - n : 0, KX_ALL);
}

// This changes the text: the blanks are returned and are gone from the end.
String String::trailing_blanks_w() { return take_trailing_blanks<char16_t>(*this); }
String String::trailing_blanks_w_entry(String& s) { return s.trailing_blanks_w(); }

String String::before_first_blank() const
{
    int i = 0;
    // The condition is reversed, so i stops at the first blank, or at the end when there is none.
    // A text that starts with a blank gives an empty piece.
    skip_at<char>(*this, i, [](char c) { return !blank_char(c); });
    return copy_of<char>(*this, 0, i);
}

String String::before_first_blank_entry(const String& s) { return s.before_first_blank(); }

char String::pop_first_char()
{
    if (length < 1)
        return 0;
    // Read before the removal, which puts the next character in its place.
    const char c = data[0];
    replace(0, 1, nullptr, 0);
    return c;
}

char16_t String::pop_first_char_w()
{
    // Less than one full unit counts as empty, so a single leftover byte stays where it is.
    if (length < 2)
        return 0;
    const char16_t c = data_w()[0];
    replace(0, 2, nullptr, 0);
    return c;
}

char String::pop_last_char()
{
    if (length < 1)
        return 0;
    const char c = data[length - 1];
    replace(length - 1, KX_ALL, nullptr, 0);
    return c;
}

char16_t String::pop_last_char_w()
{
    const int n = length >> 1;
    if (n < 1)
        return 0;
    const char16_t c = data_w()[n - 1];
    // Removing to the end also takes an odd byte behind the last unit.
    remove_range<char16_t>(*this, n - 1, KX_ALL);
    return c;
}

// ---------------------------------------------------------------------------
// Splitting in two

bool String::split_at(const char* s, String& before, String& after) const
{
    // The length of s is the width of the gap, so the separator lands in neither half. A failed
    // find is negative and gives false.
    return split_around<char>(*this, find(s, 0, 0, KX_ALL, nullptr), cstr_length(s), before, after);
}

bool String::split_at_cstr_w(const char16_t* s, String& before, String& after) const
{
    return split_around<char16_t>(*this, find_w(s, 0, 0, KX_ALL, nullptr), wcstr_length(s), before, after);
}

bool String::split_at_char(char c, String& before, String& after) const
{
    return split_around<char>(*this, find_char(c, 0, 0), 1, before, after);
}

bool String::split_at_tab_w(String& before, String& after) const
{
    return split_around<char16_t>(*this, find_char_w(u'\t', 0, 0), 1, before, after);
}

bool String::split_at_equals(String& before, String& after) const
{
    // Splits at whichever of the two comes first. "key=v" gives "key" and "v", but "key = v"
    // splits at the space and gives "key" and "= v".
    return split_around<char>(*this, find_any_of("= ", 0), 1, before, after);
}

bool String::split_at_index(int i, String& before, String& after) const
{
    // The upper bound is tested here, and a negative index is refused by split_around. The
    // character at i is in neither half.
    return i < length && split_around<char>(*this, i, 1, before, after);
}

bool String::split_at_index_w(int i, String& before, String& after) const
{
    // The index counts units, and both ends of the range are tested here.
    return !index_outside_w(i) && split_around<char16_t>(*this, i, 1, before, after);
}

// ---------------------------------------------------------------------------
// Moving an index

int String::skip_run_at(int& i, char c) const
{
    return skip_at<char>(*this, i, [c](char x) { return x == c; });
}

int String::skip_spaces_at_w(int& i) const
{
    return skip_at<char16_t>(*this, i, [](char16_t x) { return x == u' '; });
}

int String::skip_blanks_at(int& i) const
{
    return skip_at<char>(*this, i, [](char x) { return blank_char(x); });
}

int String::skip_blanks_at_w(int& i) const
{
    return skip_at<char16_t>(*this, i, [](char16_t x) { return blank_char(x); });
}

int String::skip_any_of_at(int& i, const char* set) const
{
    return skip_at<char>(*this, i, [set](char x) { return has_char(set, x); });
}

bool String::skip_quoted(int& i) const
{
    if (i < 0)
        i = 0;
    // On false the text does not have a quote at i, and apart from a negative i raised to 0, the
    // index is unchanged.
    if (i >= length || data[i] != '"')
        return false;
    int j = i + 1;
    while (j < length) {
        if (data[j] != '"') {
            // Follows the same quoting rule as take_quoted but leaves the text alone: a doubled
            // quote is passed as content, and an unterminated section runs to the end and still
            // gives true.
            ++j;
        } else if (j + 1 < length && data[j + 1] == '"') {
            j += 2;
        } else {
            ++j;
            break;
        }
    }
    i = j;
    return true;
}

bool String::match_any_cstr_i_at(int& i, const char* first, ...) const
{
    if (i < 0 || i >= length)
        return false;
    va_list args;
    va_start(args, first);
    bool found = false;
    for (const char* s = first; s && !found; s = va_arg(args, const char*)) {
        const int n = cstr_length(s);
        // Comparing with length - i keeps the read inside the text without adding to i. Empty
        // alternatives are passed over, since they would match anywhere.
        if (n > 0 && n <= length - i && equal_bytes_i(data + i, s, n)) {
            i += n;
            // The first match in argument order wins, so a longer word has to be listed before its
            // own prefix: "int" before "in".
            found = true;
        }
    }
    va_end(args);
    return found;
}

bool String::scan_to_any_of(int& i, const char* set, String* out) const
{
    if (i < 0)
        i = 0;
    // Remembered before the index moves, so that the passed text can be copied out afterwards.
    const int start = i;
    skip_at<char>(*this, i, [set](char x) { return !has_char(set, x); });
    // The caller may pass null when the passed text is of no interest. When nothing was passed,
    // out becomes empty.
    if (out) {
        String passed = copy_of<char>(*this, start, i - start);
        out->take(passed);
    }
    // True means that i stands on a character of the set; false means that the end was reached.
    return i < length;
}

// ---------------------------------------------------------------------------
// Tests of the start and the end

bool String::starts_with_cstr(const char* s, int n) const { return starts_with(*this, s, cstr_length(s), n, true); }

bool String::starts_with_cstr_w(const char16_t* s, int n) const
{
    // n limits how much of s has to match, as for bytes, but is counted in units.
    return starts_with(*this, s, wcstr_length(s), n, true);
}

bool String::starts_with_cstr_i(const char* s, int n) const { return starts_with(*this, s, cstr_length(s), n, false); }

bool String::starts_with_cstr_i_w(const char16_t* s, int n) const
{
    return starts_with(*this, s, wcstr_length(s), n, false);
}

bool String::starts_with_string(const String& s) const { return starts_with(*this, s.data, s.length, KX_ALL, true); }

bool String::starts_with_string_i(const String& s) const
{
    return starts_with(*this, s.data, s.length, KX_ALL, false);
}

bool String::starts_with_string_i_w(const String& s) const
{
    // The length of s is halved because starts_with counts units.
    return starts_with(*this, s.data_w(), s.length >> 1, KX_ALL, false);
}

bool String::starts_with_string_case(const String& s, bool exact) const
{
    return starts_with(*this, s.data, s.length, KX_ALL, exact);
}

bool String::starts_with_any_cstr(const char* first, ...) const
{
    va_list args;
    va_start(args, first);
    bool found = false;
    // The list ends at a null pointer. An empty string in it does not match, since starts_with
    // refuses a count below 1.
    for (const char* s = first; s && !found; s = va_arg(args, const char*))
        found = starts_with_cstr(s);
    va_end(args);
    return found;
}

bool String::starts_with_any_cstr_w(const char16_t* first, ...) const
{
    va_list args;
    va_start(args, first);
    bool found = false;
    for (const char16_t* s = first; s && !found; s = va_arg(args, const char16_t*))
        found = starts_with_cstr_w(s);
    va_end(args);
    return found;
}

bool String::starts_with_any_cstr_i(const char* first, ...) const
{
    va_list args;
    va_start(args, first);
    bool found = false;
    for (const char* s = first; s && !found; s = va_arg(args, const char*))
        found = starts_with_cstr_i(s);
    va_end(args);
    return found;
}

bool String::first_char_is_i(char c) const { return length > 0 && char_lower_ascii(data[0]) == char_lower_ascii(c); }

bool String::starts_with_any_of(const char* set) const { return length > 0 && has_char(set, data[0]); }

// Needs more than one byte, which is one complete unit.
bool String::first_char_in_set(const char16_t* set) const { return length > 1 && has_char(set, data_w()[0]); }

bool String::ends_with_cstr(const char* s, int n) const { return ends_with(*this, s, cstr_length(s), n, true); }

bool String::ends_with_cstr_w(const char16_t* s) const { return ends_with(*this, s, wcstr_length(s), KX_ALL, true); }

bool String::ends_with_cstr_i(const char* s) const { return ends_with(*this, s, cstr_length(s), KX_ALL, false); }

bool String::ends_with_cstr_i_w(const char16_t* s) const
{
    return ends_with(*this, s, wcstr_length(s), KX_ALL, false);
}

bool String::ends_with_string(const String& s) const { return ends_with(*this, s.data, s.length, KX_ALL, true); }

bool String::ends_with_string_case(const String& s, bool exact) const
{
    return ends_with(*this, s.data, s.length, KX_ALL, exact);
}

bool String::ends_with_any_of(const char* set) const { return length > 0 && has_char(set, data[length - 1]); }

bool String::ends_with_any_of_w(const char16_t* set) const
{
    const int n = length >> 1;
    return n > 0 && has_char(set, data_w()[n - 1]);
}

bool String::equals_any_cstr(const char* first, ...) const
{
    va_list args;
    va_start(args, first);
    bool found = false;
    // Whole texts are compared, so here an empty string in the list does match an empty text,
    // unlike in the starts_with family.
    for (const char* s = first; s && !found; s = va_arg(args, const char*))
        found = equals_text(*this, s, true);
    va_end(args);
    return found;
}

bool String::equals_any_cstr_va(va_list args) const
{
    va_list copy;
    // The copy leaves the caller's list where it was, so the caller can walk it again. The first
    // text also comes from the list here and may already be the null.
    va_copy(copy, args);
    bool found = false;
    for (const char* s = va_arg(copy, const char*); s && !found; s = va_arg(copy, const char*))
        found = equals_text(*this, s, true);
    va_end(copy);
    return found;
}

bool String::equals_any_cstr_i(const char* first, ...) const
{
    va_list args;
    va_start(args, first);
    bool found = false;
    for (const char* s = first; s && !found; s = va_arg(args, const char*))
        found = equals_text(*this, s, false);
    va_end(args);
    return found;
}

bool String::equals_any_cstr_i_va(va_list args) const
{
    va_list copy;
    va_copy(copy, args);
    bool found = false;
    for (const char* s = va_arg(copy, const char*); s && !found; s = va_arg(copy, const char*))
        found = equals_text(*this, s, false);
    va_end(copy);
    return found;
}

bool String::equals_any_cstr_i_w(const char16_t* first, ...) const
{
    va_list args;
    va_start(args, first);
    bool found = false;
    // The arguments must be 16-bit texts, ended by a null pointer of that type, because va_arg
    // reads them as such.
    for (const char16_t* s = first; s && !found; s = va_arg(args, const char16_t*))
        found = equals_text(*this, s, false);
    va_end(args);
    return found;
}

bool String::equals_any_cstr_i_w_va(va_list args) const
{
    va_list copy;
    va_copy(copy, args);
    bool found = false;
    for (const char16_t* s = va_arg(copy, const char16_t*); s && !found; s = va_arg(copy, const char16_t*))
        found = equals_text(*this, s, false);
    va_end(copy);
    return found;
}

bool String::is_single_case() const
{
    bool upper = false, lower = false;
    for (int i = 0; i < length; ++i) {
        upper = upper || is_upper_ascii(data[i]);
        lower = lower || is_lower_ascii(data[i]);
    }
    // True when exactly one of the two cases occurs: "ABC1" is, while "Abc" has both and "123" has
    // neither.
    return upper != lower;
}

bool String::is_single_case_w() const
{
    bool letter = false, all_upper = true, all_lower = true;
    const int n = length >> 1;
    for (int i = 0; i < n; ++i) {
        const char16_t c = data_w()[i];
        if (!wchar_is_alpha(c))
            continue;
        letter = true;
        // A letter that is neither upper nor lower case clears both flags, so a text that contains
        // one gives false.
        all_upper = all_upper && wchar_is_upper(c);
        all_lower = all_lower && wchar_is_lower(c);
    }
    // Without the letter flag a text of digits would pass, since both other flags start as true.
    return letter && (all_upper || all_lower);
}

bool String::has_non_latin1_w() const
{
    const int n = length >> 1;
    for (int i = 0; i < n; ++i)
        if (data_w()[i] > 255)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Operators and concatenation

bool String::operator==(const String& other) const
{
    // The lengths are compared first and settle most cases cheaply. Zeros inside the text are
    // compared like other bytes, and two empty texts are equal without touching their pointers.
    return length == other.length && (length == 0 || std::memcmp(data, other.data, static_cast<size_t>(length)) == 0);
}

String String::concat_space() const { return joined(data, length, " ", 1); }
String String::concat_cstr(const char* s) const { return joined(data, length, s, cstr_length(s)); }
// Goes through joined, which builds a new String, so neither operand changes and a text may be
// joined to itself.
String String::concat(const String& other) const { return joined(data, length, other.data, other.length); }

// ---------------------------------------------------------------------------
// Trimming

int String::trim_left()
{
    return trim_start<char>(*this, [](char c) { return blank_char(c); });
}

int String::trim_left_w()
{
    return trim_start<char16_t>(*this, [](char16_t c) { return blank_char(c); });
}

int String::trim_right()
{
    return trim_end<char>(*this, [](char c) { return blank_char(c); });
}

int String::trim_right_w()
{
    return trim_end<char16_t>(*this, [](char16_t c) { return blank_char(c); });
}

int String::trim_left_char(char c)
{
    return trim_start<char>(*this, [c](char x) { return x == c; });
}

int String::trim_left_char_w(char16_t u)
{
    return trim_start<char16_t>(*this, [u](char16_t x) { return x == u; });
}

int String::trim_right_char(char c)
{
    return trim_end<char>(*this, [c](char x) { return x == c; });
}

int String::trim_right_char_w(char16_t u)
{
    return trim_end<char16_t>(*this, [u](char16_t x) { return x == u; });
}

int String::trim_left_of(const char* set)
{
    // The characters of the set may come in any order and mixture; trimming stops at the first one
    // that is not in it.
    return trim_start<char>(*this, [set](char x) { return has_char(set, x); });
}

int String::trim_left_of_w(const char16_t* set)
{
    return trim_start<char16_t>(*this, [set](char16_t x) { return has_char(set, x); });
}

int String::trim_right_of(const char* set)
{
    return trim_end<char>(*this, [set](char x) { return has_char(set, x); });
}

int String::trim_right_of_w(const char16_t* set)
{
    return trim_end<char16_t>(*this, [set](char16_t x) { return has_char(set, x); });
}

int String::remove_blanks_at(int pos) { return remove_blanks<char>(*this, pos); }
int String::remove_blanks_at_w(int pos) { return remove_blanks<char16_t>(*this, pos); }

int String::strip_leading_slashes()
{
    // Takes the whole run of "/" at the front, and leaves backslashes alone.
    return trim_start<char>(*this, [](char c) { return c == '/'; });
}

int String::trim_unquote() { return trim_unquote_text<char>(*this); }
int String::trim_unquote_w() { return trim_unquote_text<char16_t>(*this); }

// ---------------------------------------------------------------------------
// Enclosing, swapping, case and escapes

void String::enclose_char(char c) { enclose_with(*this, &c, 1, &c, 1); }
void String::enclose_char_w(char16_t u) { enclose_with(*this, &u, 1, &u, 1); }
// Both parameters are local copies, so enclose_with has no need to copy them aside.
void String::enclose_chars(char first, char last) { enclose_with(*this, &first, 1, &last, 1); }
void String::enclose_chars_w(char16_t first, char16_t last) { enclose_with(*this, &first, 1, &last, 1); }

void String::enclose_cstr(const char* s)
{
    const int n = cstr_length(s);
    // Both ends use one pointer. If it lies inside the text, enclose_with makes its own copy for
    // each end.
    enclose_with(*this, s, n, s, n);
}

void String::enclose_cstr_w(const char16_t* s)
{
    const int n = wcstr_length(s);
    enclose_with(*this, s, n, s, n);
}

void String::enclose_cstr2(const char* before, const char* after)
{
    enclose_with(*this, before, cstr_length(before), after, cstr_length(after));
}

bool String::swap_leading_pairs()
{
    // Bytes 0 to 4 are touched, so five are needed.
    if (length < 5)
        return false;
    // Exchanges bytes 0 and 1 with 3 and 4 and leaves byte 2 alone: "12-34" becomes "34-12", and
    // what follows is not changed.
    for (int k = 0; k < 2; ++k) {
        const char t = data[k];
        data[k] = data[3 + k];
        data[3 + k] = t;
    }
    return true;
}

bool String::swap_bytes_at(int i, int j)
{
    // Both positions are checked before anything is written, so a false result means an unchanged
    // text. Equal positions are allowed and change nothing.
    if (i < 0 || i >= length || j < 0 || j >= length)
        return false;
    const char t = data[i];
    data[i] = data[j];
    data[j] = t;
    return true;
}

int String::swap_case_latin1() { return cstr_swap_case_latin1(data, length); }
int String::swap_case_w() { return wcstr_swap_case(data_w(), length >> 1); }

int String::leading_spaces_to_nbsp_w()
{
    const int n = length >> 1;
    char16_t* p = data_w();
    int i = 0;
    // One unit replaces another, so the length stays. It stops at the first other character, a tab
    // included, and i is then the number changed.
    while (i < n && p[i] == u' ')
        p[i++] = u'\u00A0';
    return i;
}

void String::xor_bytes(uint8_t v)
{
    // Applying the same value a second time brings the old bytes back, since x ^ v ^ v is x. The
    // terminator lies beyond length and is not touched.
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<char>(data[i] ^ v);
}

void String::escape_controls()
{
    static const char k_digits[] = "0123456789ABCDEF";
    const int n = length;
    int64_t extra = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // Counts the growth first: a backslash becomes two bytes, and a control byte becomes
        // three, a backslash and two hex digits. The unsigned value keeps bytes above 127 from
        // passing as controls.
        extra += c == '\\' ? 1 : c < 32 ? 2 : 0;
    }
    // With nothing to escape, the text is not resized or rewritten.
    if (extra == 0)
        return;
    if (n + extra > INT_MAX - 2)
        too_large();
    make_room(n, 0, static_cast<int>(extra));
    // From the end, so that no byte is overwritten before it is read.
    int w = n + static_cast<int>(extra);
    // In "a\tb", extra is 2 and w starts at 5. The b goes to 4, the digits 9 and 0 to 3 and 2, the
    // backslash to 1 and the a to 0.
    for (int r = n - 1; r >= 0; --r) {
        const auto c = static_cast<unsigned char>(data[r]);
        if (c == '\\') {
            data[--w] = '\\';
            data[--w] = '\\';
        } else if (c < 32) {
            // Since writing goes from right to left, the low digit comes first and the backslash
            // last.
            data[--w] = k_digits[c & 15];
            data[--w] = k_digits[c >> 4];
            data[--w] = '\\';
        } else {
            data[--w] = static_cast<char>(c);
        }
    }
}

void String::unescape_hex()
{
    const int n = length;
    int w = 0;
    for (int r = 0; r < n;) {
        // The doubled backslash has to be tested before the hex form. Two backslashes followed by
        // 41 then give one backslash and 41, not the character A. This is what makes the function
        // undo escape_controls.
        if (data[r] == '\\' && r + 1 < n && data[r + 1] == '\\') {
            data[w++] = '\\';
            // The test against n makes sure both digits are inside the text. A backslash that
            // starts neither form is kept as it is.
            r += 2;
        } else if (data[r] == '\\' && r + 2 < n && is_hex_digit(data[r + 1]) && is_hex_digit(data[r + 2])) {
            data[w++] = static_cast<char>(hex_pair_value(data[r + 1], data[r + 2]));
            r += 3;
        } else {
            // The result never grows, so w stays at or behind r and the text can be rewritten in
            // place.
            data[w++] = data[r++];
        }
    }
    // Cuts off the bytes left over from the longer text; when nothing was decoded, w equals n and
    // no edit is needed.
    if (w < n)
        replace(w, KX_ALL, nullptr, 0);
}

} // namespace kx
