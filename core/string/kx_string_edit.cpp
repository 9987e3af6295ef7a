// In-place editing of String: cutting at a found place, removing and
// stripping characters and affixes, case, line breaks and blanks, the
// hexadecimal, 8-bit and UTF-16 forms, numbers inside a text and duplicate
// lines.
//
// Every removal ends in replace with a null source, so the buffer keeps the
// growth and shrink rules of the core edit. Removals of many scattered
// characters first close the gaps in one pass over the text and then cut
// the freed tail with one such replace, which keeps them linear.

#include "core/string/kx_string.h"

#include "core/text/kx_char.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_cstr.h"
#include "core/containers/kx_string_pieces.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

bool is_break(int c) { return c == '\r' || c == '\n'; }

// The text as characters of one width: bytes, or UTF-16 units.
template <class Ch>
Ch* chars(const String& s)
{
    // A const String still yields a writable pointer, because only its fields are const here. The
    // pointer has to be fetched again after anything that may move the buffer, as
    // group_thousands_text does after make_room.
    return reinterpret_cast<Ch*>(s.data);
}

template <class Ch>
int char_count(const String& s)
{
    return sizeof(Ch) == 1 ? s.length : s.length >> 1;
}

// A character position or count as bytes; KX_ALL stays KX_ALL, and a value
// the fields cannot hold becomes one that the core edit refuses or clips.
template <class Ch>
int to_bytes(int n)
{
    if (sizeof(Ch) == 1 || n == KX_ALL)
        return n;
    // Doubling in 64 bits lets the range be checked: 1,500,000,000 units would be 3,000,000,000
    // bytes and become INT_MAX, not a wrapped negative number.
    const int64_t b = static_cast<int64_t>(n) * 2;
    return b > INT_MAX ? INT_MAX : b < INT_MIN ? INT_MIN : static_cast<int>(b);
}

// Cuts the text after its first kept characters (the tail of a compaction).
template <class Ch>
void cut_after(String& s, int kept)
{
    // When all characters are kept, replace is not called at all and the text stays exactly as it
    // is, including an odd last byte in the UTF-16 form.
    if (kept < char_count<Ch>(s))
        s.replace(kept * static_cast<int>(sizeof(Ch)), KX_ALL, nullptr, 0);
}

// Removes, from character from on, every character for which drop holds;
// returns how many.
template <class Ch, class Drop>
int remove_where(String& s, int from, Drop drop)
{
    const int n = char_count<Ch>(s);
    if (from < 0)
        from = 0;
    Ch* p = chars<Ch>(s);
    int w = from;
    // drop is called once for each character, from left to right, which collapse_spaces_text needs
    // for the state it carries along. As w never passes r, a write cannot destroy a character that
    // is still to be read.
    for (int r = from; r < n; ++r) {
        const Ch c = p[r];
        if (!drop(c))
            p[w++] = c;
    }
    cut_after<Ch>(s, w);
    return n - w;
}

// Removes the characters [pos, pos + n) (n KX_ALL: to the end).
template <class Ch>
bool remove_range(String& s, int pos, int n)
{
    return s.replace(to_bytes<Ch>(pos), to_bytes<Ch>(n), nullptr, 0);
}

template <class Ch>
bool equal_chars(const Ch* a, const Ch* b, int n)
{
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(Ch)) == 0;
}

// n bytes equal with A-Z taken as a-z.
bool equal_bytes_i(const char* a, const char* b, int n)
{
    // Only n ends the comparison; a zero byte is compared like any other, so affixes with embedded
    // zeros work.
    for (int i = 0; i < n; ++i)
        if (char_lower_ascii(a[i]) != char_lower_ascii(b[i]))
            return false;
    return true;
}

// The decimal digits of v, most significant first, into out (room for 10);
// returns how many.
int decimal_digits(uint32_t v, char* out)
{
    // Ten places are enough for the largest value, 4,294,967,295. The digits come out least
    // significant first and are turned round below.
    char tmp[10];
    int n = 0;
    // The body runs before the test so that 0 still yields one digit.
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

// The decimal form of v with its digits padded on the left with '0' to at
// least min_digits, a '-' before them when v is negative.
template <class Ch>
int number_text(int v, int min_digits, Ch* out, int room)
{
    // Negating as unsigned also works for INT_MIN, whose magnitude 2,147,483,648 does not fit an
    // int.
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char digits[10];
    const int nd = decimal_digits(magnitude, digits);
    int n = 0;
    if (v < 0)
        out[n++] = '-';
    // min_digits counts digits without the sign: -5 with 3 gives -005. Padding stops while ten
    // places are still free, so the digits written next fit into room. No terminator is added;
    // callers use the returned count.
    for (int i = nd; i < min_digits && n < room - 10; ++i)
        out[n++] = '0';
    for (int i = 0; i < nd; ++i)
        out[n++] = static_cast<Ch>(digits[i]);
    return n;
}

template <class Ch>
bool is_digit_char(Ch c)
{
    return c >= '0' && c <= '9';
}

// --- Shared bodies of the 8-bit and UTF-16 forms ---

template <class Ch>
bool strip_first(String& s, Ch c)
{
    if (char_count<Ch>(s) < 1 || chars<Ch>(s)[0] != c)
        return false;
    return remove_range<Ch>(s, 0, 1);
}

template <class Ch>
bool strip_last(String& s, Ch c)
{
    const int n = char_count<Ch>(s);
    if (n < 1 || chars<Ch>(s)[n - 1] != c)
        return false;
    return remove_range<Ch>(s, n - 1, KX_ALL);
}

// Takes off a single character, so "--help" becomes "-help".
template <class Ch>
bool strip_switch(String& s)
{
    if (char_count<Ch>(s) < 1)
        return false;
    const Ch c = chars<Ch>(s)[0];
    return (c == '/' || c == '-') && remove_range<Ch>(s, 0, 1);
}

// Removes first and last when the text begins with first and ends with
// last; a text of one character that is both becomes empty.
template <class Ch>
bool strip_pair(String& s, Ch first, Ch last)
{
    const int n = char_count<Ch>(s);
    if (n < 1)
        return false;
    const Ch* p = chars<Ch>(s);
    if (p[0] != first || p[n - 1] != last)
        return false;
    if (n == 1)
        return remove_range<Ch>(s, 0, KX_ALL);
    // The last character goes first, while its index n - 1 is still right.
    remove_range<Ch>(s, n - 1, KX_ALL);
    return remove_range<Ch>(s, 0, 1);
}

// The n characters at p begin the text: exactly, or ignoring ASCII case.
template <class Ch>
bool strip_start(String& s, const Ch* p, int n, bool exact)
{
    // An affix that is longer than the text is refused before the comparison, which would
    // otherwise read past the end. An empty one counts as no match.
    if (!p || n < 1 || n > char_count<Ch>(s))
        return false;
    bool same;
    // The branch is chosen at compile time because the byte and the wide comparisons take
    // different pointer types, and only one of them fits a given Ch.
    if constexpr (sizeof(Ch) == 1)
        same = exact ? equal_chars(chars<Ch>(s), p, n) : equal_bytes_i(chars<Ch>(s), p, n);
    else
        same = exact ? wmem_equals(chars<Ch>(s), p, n) : wmem_equals_i(chars<Ch>(s), p, n);
    return same && remove_range<Ch>(s, 0, n);
}

template <class Ch>
bool strip_end(String& s, const Ch* p, int n, bool exact)
{
    const int len = char_count<Ch>(s);
    if (!p || n < 1 || n > len)
        return false;
    // Stays inside the text because n is at most len by now.
    const Ch* tail = chars<Ch>(s) + (len - n);
    bool same;
    if constexpr (sizeof(Ch) == 1)
        same = exact ? equal_chars(tail, p, n) : equal_bytes_i(tail, p, n);
    else
        same = exact ? wmem_equals(tail, p, n) : wmem_equals_i(tail, p, n);
    return same && remove_range<Ch>(s, len - n, KX_ALL);
}

// KX_ALL asks for a search for the terminator; any other n is used as given, so the affix need not
// be zero-terminated then.
int measure(const char* p, int n) { return n == KX_ALL ? cstr_length(p) : n; }
int measure(const char16_t* p, int n) { return n == KX_ALL ? wcstr_length(p) : n; }

template <class Ch>
int remove_last_chars(String& s, int n)
{
    if (n < 1)
        return 0;
    const int len = char_count<Ch>(s);
    // Asking for more than there is clears the text, and the result is what really went: 10 from a
    // text of 4 gives 4.
    const int k = n < len ? n : len;
    if (k > 0)
        remove_range<Ch>(s, len - k, KX_ALL);
    return k;
}

// The positions refer to the text as it was on entry and are expected in ascending order. The
// stretches between them are moved down one by one: "abcdef" with 1, 3, 3 moves "c" to index 1 and
// "ef" to index 2, leaving "acef".
template <class Ch>
char* remove_positions(String& s, const Container<int>& positions)
{
    const int n = char_count<Ch>(s);
    Ch* p = chars<Ch>(s);
    int w = 0, r = 0, last = -1;
    IterState state;
    positions.iter_start(state);
    while (const int* at = positions.iter_next(state)) {
        const int pos = *at;
        // Starting last at -1 lets this one test skip negative positions as well as repeated ones
        // and those that come out of order.
        if (pos <= last || pos >= n)
            continue;
        if (pos > r)
            std::memmove(p + w, p + r, static_cast<size_t>(pos - r) * sizeof(Ch));
        w += pos - r;
        r = pos + 1;
        last = pos;
    }
    // An accepted position makes r at least 1, so 0 means that nothing was removed.
    if (r == 0)
        return s.data;
    if (n > r)
        std::memmove(p + w, p + r, static_cast<size_t>(n - r) * sizeof(Ch));
    w += n - r;
    cut_after<Ch>(s, w);
    return s.data;
}

// Makes each break a CR LF and returns how many breaks were altered. Reversed pairs are swapped
// where they stand; only a lone CR or LF makes the text longer, and then it is rebuilt from
// pieces. For "a\nb" the pieces are "a\r\n" and "b", and the result is 1.
template <class Ch>
int crlf_normalize_text(String& s)
{
    const int n = char_count<Ch>(s);
    Ch* p = chars<Ch>(s);
    StringPieces pieces;
    int changed = 0, start = 0;
    bool pieced = false;
    for (int i = 0; i < n; ++i) {
        const Ch c = p[i];
        if (c != '\r' && c != '\n')
            continue;
        // Only a differing neighbour completes a pair, so in "\r\r\n" the first CR is a lone break
        // and the other two characters form a finished pair.
        if (i + 1 < n && p[i + 1] == (c == '\r' ? '\n' : '\r')) {
            if (c == '\n') {
                // LF CR: put the pair in order where it stands.
                p[i] = '\r';
                // No piece is needed for the swap: if a later lone break starts one, the stretch
                // copied into it already holds the swapped pair.
                p[i + 1] = '\n';
                ++changed;
            }
            ++i;
            continue;
        }
        // A lone CR or LF: the stretch before it and a CR LF as one piece.
        const int stretch = i - start;
        String* piece = pieces.new_piece();
        piece->set_length(to_bytes<Ch>(stretch + 2));
        Ch* q = chars<Ch>(*piece);
        std::memcpy(q, p + start, static_cast<size_t>(stretch) * sizeof(Ch));
        q[stretch] = '\r';
        q[stretch + 1] = '\n';
        start = i + 1;
        pieced = true;
        ++changed;
    }
    if (pieced) {
        // The rest after the last lone break; there is none when the text ends with that break.
        if (n > start)
            pieces.add_bytes(p + start, to_bytes<Ch>(n - start));
        // Joined only after the walk, since p still reads from s until then. Without a lone break,
        // s was edited in place and must not be replaced by the empty list of pieces.
        pieces.join_into(s);
    }
    return changed;
}

// The result is the number of characters that went, one for each pair. A lone CR that turns into
// LF is not counted: "\r\n\r" becomes "\n\n" and gives 1.
template <class Ch>
int line_breaks_to_lf_text(String& s)
{
    const int n = char_count<Ch>(s);
    Ch* p = chars<Ch>(s);
    int w = 0;
    for (int r = 0; r < n; ++r) {
        const Ch c = p[r];
        if (c == '\r' || c == '\n') {
            p[w++] = '\n';
            if (r + 1 < n && p[r + 1] == (c == '\r' ? '\n' : '\r'))
                ++r;
        } else {
            p[w++] = c;
        }
    }
    cut_after<Ch>(s, w);
    return n - w;
}

template <class Ch>
int collapse_spaces_text(String& s)
{
    // Remembers whether the previous character was a space, dropped or not, so a run of any length
    // leaves its first space. Tabs are not spaces here and end a run.
    bool after_space = false;
    return remove_where<Ch>(s, 0, [&after_space](Ch c) {
        const bool drop = c == ' ' && after_space;
        after_space = c == ' ';
        return drop;
    });
}

// The new number; see add_to_trailing_number.
template <class Ch>
int add_to_trailing(String& s, int delta, int default_value, bool no_sign)
{
    const int n = char_count<Ch>(s);
    const Ch* p = chars<Ch>(s);
    Ch text[48];
    if (n < 1 || !is_digit_char(p[n - 1])) {
        // INT_MIN as the default means that nothing is appended to a text without a trailing
        // number; it is still returned, which tells the caller so.
        if (default_value != INT_MIN) {
            const int k = number_text(default_value, 0, text, 48);
            s.append_bytes(text, to_bytes<Ch>(k));
        }
        return default_value;
    }
    int b = n;
    while (b > 0 && is_digit_char(p[b - 1]))
        --b;
    const int digits = n - b;
    // Wrapping, as the 32-bit arithmetic of the number's owner does.
    uint32_t v = 0;
    for (int i = b; i < n; ++i)
        v = v * 10u + static_cast<uint32_t>(p[i] - '0');
    // With no_sign a '-' is a mere separator. Adding 1 to "file-7" gives "file-6" when the sign
    // counts and "file-8" when it does not.
    const bool negative = !no_sign && b > 0 && p[b - 1] == '-';
    if (negative)
        v = 0u - v;
    const int result = static_cast<int>(v + static_cast<uint32_t>(delta));
    // The zeros go between the sign and the digits, so 005 less 10 gives
    // -005 and not 0-5.
    const int k = number_text(result, digits < 20 ? digits : 20, text, 48);
    // A '-' that was read as the sign is replaced along with the digits, so -1 plus 1 ends as 0
    // without a leftover '-'. The old digit count is the minimum width: "a009" becomes "a010".
    s.replace(to_bytes<Ch>(negative ? b - 1 : b), KX_ALL, text, to_bytes<Ch>(k));
    return result;
}

template <class Ch>
void group_thousands_text(String& s, bool group_four)
{
    // Needed twice, because removing commas can move the first digit to another index.
    auto first_digit = [&s]() {
        const int n = char_count<Ch>(s);
        const Ch* p = chars<Ch>(s);
        for (int i = 0; i < n; ++i)
            if (is_digit_char(p[i]))
                return i;
        return -1;
    };
    if (first_digit() < 0)
        return;
    // Takes out the commas of the whole text, not only those in the number, so a number that is
    // already grouped can be grouped anew.
    remove_where<Ch>(s, 0, [](Ch c) { return c == ','; });
    const int first = first_digit();
    const int n = char_count<Ch>(s);
    int end = first;
    while (end < n && is_digit_char(chars<Ch>(s)[end]))
        ++end;
    const int digits = end - first;
    // With group_four a number of four digits is grouped too, 1234 to 1,234; without it grouping
    // begins at five digits. The commas removed above stay removed either way.
    if (digits <= (group_four ? 3 : 4))
        return;
    // Less one, so that a full group at the front gets no comma: 6 digits need 1 and 7 digits need
    // 2.
    const int commas = (digits - 1) / 3;
    // The room opens behind the last digit and whatever follows, such as decimals, moves up. Only
    // the first run of digits is grouped.
    s.make_room(to_bytes<Ch>(end), 0, to_bytes<Ch>(commas));
    Ch* p = chars<Ch>(s);
    // Works from right to left, with w ahead of r by the number of commas still to be written, so
    // no unread digit is overwritten. For 1234567, r starts at 6 and w at 8, and commas land at
    // indexes 5 and 1.
    int r = end - 1, w = end + commas - 1, k = 0;
    while (r >= first) {
        p[w--] = p[r--];
        // The test of r avoids a comma in front of the first digit when the digits divide evenly
        // into threes.
        if (++k % 3 == 0 && r >= first)
            p[w--] = ',';
    }
}

// "%.6f" of v (zero without a sign) without trailing zeros and point.
int double_text(double v, char* buf, int size)
{
    // Negative zero compares equal to 0 as well, and this assignment takes its sign away.
    if (v == 0)
        v = 0.0;
    int n = cstr_format(buf, size, "%.6f", v);
    // Zeros are cut only behind a point, so 2.500000 becomes 2.5 and 3.000000 becomes 3, while a
    // text without one, such as inf, is left alone.
    if (std::memchr(buf, '.', static_cast<size_t>(n))) {
        while (n > 0 && buf[n - 1] == '0')
            --n;
        if (n > 0 && buf[n - 1] == '.')
            --n;
    }
    return n;
}

// Keeps the first occurrence of each line and returns how many later ones went. Lines are compared
// exactly and without their break, so in "a\nb\na" the last line is a duplicate although it has no
// break, and "a\nb\n" remains.
template <class Ch>
int remove_duplicate_lines_text(String& s)
{
    const int n = char_count<Ch>(s);
    if (n < 1)
        return 0;
    HashTable<bool, String> seen;
    // Sizes the table for lines of about 16 characters plus a quarter: 1600 bytes give 126. This
    // is an estimate only, so grow_if_full below must stay for texts with shorter lines.
    seen.init(static_cast<int>((s.length / (16 * static_cast<int>(sizeof(Ch))) + 1) * 1.25));
    // The kept lines are moved down over the removed ones as the walk goes:
    // the search from r reads only the text not yet walked.
    int r = 0, w = 0, removed = 0;
    String line;
    while (r < n) {
        int end;
        if constexpr (sizeof(Ch) == 1)
            end = s.find_next_line(r, 128);
        else
            end = s.find_next_line_w(r, 128);
        // Any result that does not lead forward inside the text is taken as its end, which
        // guarantees that the walk advances and stops.
        if (end <= r || end > n)
            end = n;
        Ch* p = chars<Ch>(s);
        line.set(p + r, to_bytes<Ch>(end - r));
        if constexpr (sizeof(Ch) == 1)
            line.strip_line_break();
        else
            line.strip_line_break_w();
        bool keep = true;
        // Empty lines are kept however often they occur and are not recorded.
        if (line.length > 0) {
            if (seen.find(line)) {
                keep = false;
                ++removed;
            } else {
                seen.set(line, true);
                seen.grow_if_full();
            }
        }
        if (keep) {
            // The line moves together with its own break. The two ranges can overlap, hence
            // memmove.
            if (w != r)
                std::memmove(p + w, p + r, static_cast<size_t>(end - r) * sizeof(Ch));
            w += end - r;
        }
        r = end;
    }
    cut_after<Ch>(s, w);
    return removed;
}

} // namespace

// ---------------------------------------------------------------------------
// Cutting at a found place

bool String::cut_at_char(char c)
{
    // In these cutting methods false means that nothing was found and the text is unchanged. The
    // found character goes along with what follows it; the cut_after forms keep it.
    const int i = find_char(c, 0, 0);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_at_last_char(char c)
{
    const int i = find_char_reverse(c, KX_ALL);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_at_cstr(const char* s, int search_flags)
{
    const int i = find(s, 0, search_flags, KX_ALL, nullptr);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_after_cstr(const char* s)
{
    const int i = find(s, 0, 0, KX_ALL, nullptr);
    return i >= 0 && replace(i + cstr_length(s), KX_ALL, nullptr, 0);
}

bool String::cut_after_gt()
{
    const int i = find_char('>', 0, 0);
    return i >= 0 && replace(i + 1, KX_ALL, nullptr, 0);
}

bool String::cut_after_last_slash()
{
    const int i = find_char_reverse('/', KX_ALL);
    // The slash stays: "a/b/c" becomes "a/b/".
    return i >= 0 && replace(i + 1, KX_ALL, nullptr, 0);
}

bool String::keep_first_line()
{
    const int i = find_next_line(0, 0);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_at_any_of(const char* set)
{
    const int i = find_any_of(set, 0);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_at_any_of_w(const char16_t* set)
{
    const int i = find_any_of_w(set, 0);
    // i counts units, so the cut goes through remove_range, which turns it into bytes; replace
    // alone would take it as a byte position.
    return i >= 0 && remove_range<char16_t>(*this, i, KX_ALL);
}

bool String::cut_at_blank()
{
    const int i = find_blank(0);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_at_last_blank()
{
    const int i = find_blank_reverse(KX_ALL);
    return i >= 0 && replace(i, KX_ALL, nullptr, 0);
}

bool String::cut_at_last_blank_entry(String& s) { return s.cut_at_last_blank(); }

bool String::cut_at_paren_w()
{
    const int i = find_char_w(u'(', 0, 0);
    return i >= 0 && remove_range<char16_t>(*this, i, KX_ALL);
}

bool String::cut_at_percent1_w()
{
    const int i = find_w(u"%1", 0, 0, KX_ALL, nullptr);
    return i >= 0 && remove_range<char16_t>(*this, i, KX_ALL);
}

bool String::cut_at_last_comma_w()
{
    const int i = find_char_reverse_w(u',', KX_ALL);
    return i >= 0 && remove_range<char16_t>(*this, i, KX_ALL);
}

bool String::capitalize_first()
{
    // Also false for a text that already starts with a capital, so the result tells whether a byte
    // was changed.
    if (length < 1 || !is_lower_ascii(data[0]))
        return false;
    data[0] = static_cast<char>(char_upper_ascii(data[0]));
    return true;
}

// ---------------------------------------------------------------------------
// Removing

int String::remove_all_cstr(const char* s)
{
    const int n = cstr_length(s);
    if (n < 1)
        return 0;
    // A search resumes where the last removal happened, so it never reads
    // the text already kept: the walk can close the gaps as it goes.
    int r = 0, w = 0, removed = 0;
    // Traced for "aa" in "xaabaay": the matches at 1 and 4 move "b" to index 1, then "y" follows
    // at index 2, giving "xby" and a result of 4, which counts bytes and not matches. Matches
    // formed by the closing of a gap are not looked for: "ab" taken from "aabb" leaves "ab". s
    // must not point into this text, whose bytes move during the search.
    for (int i; (i = find(s, r, 0, n, nullptr)) >= 0; r = i + n) {
        if (w != r)
            std::memmove(data + w, data + r, static_cast<size_t>(i - r));
        w += i - r;
        removed += n;
    }
    if (removed == 0)
        return 0;
    // The loop moves only what lies before a match, so the rest behind the last one still has to
    // follow.
    std::memmove(data + w, data + r, static_cast<size_t>(length - r));
    cut_after<char>(*this, w + (length - r));
    return removed;
}

int String::strip_x86_suffix_w()
{
    static const char16_t k_suffix[] = u" (x86)";
    const int i = find_w(k_suffix, 0, 0, KX_ALL, nullptr);
    // The first occurrence goes wherever it stands, not only at the end: "App (x86) 2" becomes
    // "App 2". The 6 is the number of units in k_suffix without its terminator, and the result is
    // 1 or 0, not a count.
    return i >= 0 && remove_range<char16_t>(*this, i, 6) ? 1 : 0;
}

int String::remove_char(char c)
{
    return remove_where<char>(*this, 0, [c](char x) { return x == c; });
}

int String::remove_char_w(char16_t c)
{
    return remove_where<char16_t>(*this, 0, [c](char16_t x) { return x == c; });
}

int String::remove_chars_of(const char* set)
{
    if (!set)
        return 0;
    return remove_where<char>(*this, 0, [set](char x) { return cstr_has_char(set, x); });
}

int String::remove_chars_of_w(const char16_t* set, int start)
{
    if (!set)
        return 0;
    return remove_where<char16_t>(*this, start, [set](char16_t x) { return wcstr_has_char(set, x); });
}

int String::remove_if_not(bool (*pred)(int))
{
    if (!pred)
        return 0;
    return remove_where<char>(*this, 0, [pred](char x) { return !pred(x); });
}

int String::remove_if_not_w(bool (*pred)(int))
{
    if (!pred)
        return 0;
    return remove_where<char16_t>(*this, 0, [pred](char16_t x) { return !pred(x); });
}

char* String::remove_at_positions(const Container<int>& positions) { return remove_positions<char>(*this, positions); }

char* String::remove_at_positions_w(const Container<int>& positions)
{
    return remove_positions<char16_t>(*this, positions);
}

int String::remove_last(int n) { return remove_last_chars<char>(*this, n); }

int String::remove_last_w(int n) { return remove_last_chars<char16_t>(*this, n); }

bool String::erase_w(int pos, int count)
{
    // A negative pos is moved to 0 without shortening count: pos -2 with count 3 removes units 0
    // to 2.
    if (pos < 0)
        pos = 0;
    return remove_range<char16_t>(*this, pos, count);
}

// Divides the text at the same index as keep_first_line, so the two methods yield the two halves
// of one split, and both leave a single line alone.
int String::remove_first_line()
{
    const int i = find_next_line(0, 0);
    return i < 0 ? 0 : remove_first(i);
}

// The break before the last line stays: "a\nb" becomes "a\n". If the text ends with a break,
// nothing follows it and nothing is cut; without any break the text becomes empty.
bool String::remove_last_line()
{
    int i = length - 1;
    while (i >= 0 && !is_break(data[i]))
        --i;
    return replace(i + 1, KX_ALL, nullptr, 0);
}

bool String::remove_first_backquote()
{
    const int i = find_char('`', 0, 0);
    return i >= 0 && replace(i, 1, nullptr, 0);
}

bool String::remove_first_backquote_w()
{
    const int i = find_char_w(u'`', 0, 0);
    return i >= 0 && remove_range<char16_t>(*this, i, 1);
}

int String::strip_leading_zeros()
{
    if (length < 1)
        return 0;
    // A '-' stays in front and only the zeros behind it go: "-007" becomes "-7" with the result 2.
    // No digit is kept back, so a text of zeros alone becomes empty.
    const int start = data[0] == '-' ? 1 : 0;
    int end = start;
    while (end < length && data[end] == '0')
        ++end;
    if (end > start)
        replace(start, end - start, nullptr, 0);
    return end - start;
}

// The found text itself stays and becomes the start. The result is the index it had, so 0 means it
// already stood at the front, and a negative value means it was not found.
int String::remove_before_cstr(const char* s, bool case_sensitive)
{
    const int i = find(s, 0, case_sensitive ? 0 : 1, KX_ALL, nullptr);
    if (i >= 0)
        remove_first(i);
    return i;
}

int String::remove_before_backslashes_w()
{
    // The literal is three backslashes, and they remain at the start of the text.
    const int i = find_w(u"\\\\\\", 0, 0, KX_ALL, nullptr);
    if (i >= 0)
        remove_first_w(i);
    return i;
}

int String::remove_before_char(char c)
{
    const int i = find_char(c, 0, 0);
    if (i >= 0)
        remove_first(i);
    return i;
}

int String::remove_through_char(char c)
{
    const int i = find_char(c, 0, 0);
    // The found character goes too, hence the + 1, which is the difference from
    // remove_before_char.
    return i < 0 ? -1 : remove_first(i + 1);
}

int String::remove_through_char_w(char16_t c)
{
    const int i = find_char_w(c, 0, 0);
    return i < 0 ? -1 : remove_first_w(i + 1);
}

int String::remove_before_last_of(const char* set)
{
    const int i = find_last_of(set);
    if (i >= 0)
        remove_first(i);
    return i;
}

int String::remove_through_last_of_w()
{
    const int i = find_last_of_w(u"< \t\r\n");
    // Only i units go, so the found unit remains as the first one of the text.
    if (i >= 0)
        remove_first_w(i);
    return i;
}

int String::strip_dir_part()
{
    // Either kind of slash ends the directory part, whichever comes last: "a/b\c.txt" becomes
    // "c.txt".
    const int i = find_last_of("/\\");
    return i < 0 ? 0 : remove_first(i + 1);
}

int String::strip_dir_part_w()
{
    const int i = find_last_of_w(u"/\\");
    return i < 0 ? 0 : remove_first_w(i + 1);
}

int String::remove_before_last_dot_w()
{
    const int i = find_char_reverse_w(u'.', KX_ALL);
    // The dot stays, so "a.b.txt" becomes ".txt".
    if (i >= 0)
        remove_first_w(i);
    return i;
}

int String::remove_through_last_char(char c)
{
    const int i = find_char_reverse(c, KX_ALL);
    return i < 0 ? -1 : remove_first(i + 1);
}

// ---------------------------------------------------------------------------
// Stripping affixes

bool String::strip_first_char(char c) { return strip_first(*this, c); }
bool String::strip_first_char_w(char16_t c) { return strip_first(*this, c); }
bool String::strip_last_char(char c) { return strip_last(*this, c); }
bool String::strip_last_char_w(char16_t c) { return strip_last(*this, c); }
bool String::strip_switch_prefix() { return strip_switch<char>(*this); }
bool String::strip_switch_prefix_w() { return strip_switch<char16_t>(*this); }

bool String::strip_prefix(const char* p, int n) { return strip_start(*this, p, measure(p, n), true); }
bool String::strip_prefix_string(const String& p) { return strip_start(*this, p.data, p.length, true); }
bool String::strip_prefix_i(const char* p, int n) { return strip_start(*this, p, measure(p, n), false); }
bool String::strip_prefix_string_i(const String& p) { return strip_start(*this, p.data, p.length, false); }
bool String::strip_prefix_w(const char16_t* p, int n) { return strip_start(*this, p, measure(p, n), true); }

bool String::strip_prefix_string_w(const String& p)
{
    return strip_start(*this, p.data_w(), p.length >> 1, true);
}

bool String::strip_prefix_i_w(const char16_t* p, int n) { return strip_start(*this, p, measure(p, n), false); }

bool String::strip_prefix_string_i_w(const String& p)
{
    return strip_start(*this, p.data_w(), p.length >> 1, false);
}

bool String::strip_suffix(const char* s, int n) { return strip_end(*this, s, measure(s, n), true); }
bool String::strip_suffix_string(const String& s) { return strip_end(*this, s.data, s.length, true); }
bool String::strip_suffix_i(const char* s, int n) { return strip_end(*this, s, measure(s, n), false); }
bool String::strip_suffix_string_i(const String& s) { return strip_end(*this, s.data, s.length, false); }
bool String::strip_suffix_i_w(const char16_t* s, int n) { return strip_end(*this, s, measure(s, n), false); }
bool String::strip_switch_s_w() { return strip_end(*this, u" /s", 3, true); }
bool String::strip_enclosing(char c) { return strip_pair(*this, c, c); }
bool String::strip_enclosing_w(char16_t c) { return strip_pair(*this, c, c); }
bool String::strip_enclosing2(char first, char last) { return strip_pair(*this, first, last); }
bool String::strip_enclosing2_w(char16_t first, char16_t last) { return strip_pair(*this, first, last); }

bool String::strip_enclosing_cstr_w(const char16_t* prefix, const char16_t* suffix)
{
    const int lp = wcstr_length(prefix), ls = wcstr_length(suffix);
    const int n = length >> 1;
    // Prefix and suffix may not share characters: "ab" and "bc" need 4 units and so do not match
    // "abc". One of the two may be empty, but not both.
    if (lp + ls < 1 || lp + ls > n)
        return false;
    const char16_t* p = data_w();
    if (!equal_chars(p, prefix, lp) || !equal_chars(p + n - ls, suffix, ls))
        return false;
    // The suffix is cut first, as n - ls would no longer be its place once the prefix is gone.
    if (ls > 0)
        remove_range<char16_t>(*this, n - ls, KX_ALL);
    if (lp > 0)
        remove_range<char16_t>(*this, 0, lp);
    return true;
}

// Removes one trailing line break: CR LF or LF CR as a pair, else one CR or LF.
bool String::strip_line_break()
{
    if (length < 1 || !is_break(data[length - 1]))
        return false;
    const char last = data[length - 1];
    // Two equal characters are two separate breaks, so "a\n\n" loses just one of them.
    const bool pair = length >= 2 && is_break(data[length - 2]) && data[length - 2] != last;
    replace(length - (pair ? 2 : 1), KX_ALL, nullptr, 0);
    return true;
}

bool String::strip_line_break_w()
{
    const int units = length / 2;
    const char16_t* p = data_w();
    if (units < 1 || !is_break(p[units - 1]))
        return false;
    const char16_t last = p[units - 1];
    const bool pair = units >= 2 && is_break(p[units - 2]) && p[units - 2] != last;
    replace(2 * (units - (pair ? 2 : 1)), KX_ALL, nullptr, 0);
    return true;
}

bool String::strip_leading_line_break()
{
    if (length < 1 || !is_break(data[0]))
        return false;
    const bool pair = length >= 2 && is_break(data[1]) && data[1] != data[0];
    return replace(0, pair ? 2 : 1, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Case

int String::to_lower_ascii() { return cstr_to_lower_ascii(data, length); }
int String::to_upper_ascii() { return cstr_to_upper_ascii(data, length); }
int String::to_lower_latin1() { return cstr_to_lower_latin1(data, length); }
int String::to_upper_latin1() { return cstr_to_upper_latin1(data, length); }
int String::to_lower_w() { return wcstr_to_lower(data_w(), length >> 1); }
int String::to_upper_w() { return wcstr_to_upper(data_w(), length >> 1); }
int String::sentence_case() { return cstr_sentence_case(data, length); }
int String::sentence_case_latin1() { return cstr_sentence_case_latin1(data, length); }
int String::sentence_case_w() { return wcstr_sentence_case(data_w(), length >> 1); }
int String::title_case() { return cstr_title_case(data, length); }
int String::title_case_latin1() { return cstr_title_case_latin1(data, length); }
int String::title_case_w() { return wcstr_title_case(data_w(), length >> 1); }

// ---------------------------------------------------------------------------
// Line breaks and blanks

int String::crlf_normalize() { return crlf_normalize_text<char>(*this); }
int String::crlf_normalize_w() { return crlf_normalize_text<char16_t>(*this); }
int String::line_breaks_to_lf() { return line_breaks_to_lf_text<char>(*this); }
int String::line_breaks_to_lf_w() { return line_breaks_to_lf_text<char16_t>(*this); }

int String::join_lines()
{
    // Trimming comes first because a break at either end would otherwise be turned into a blank at
    // the edge of the text.
    trim_left_of("\r\n");
    trim_right_of("\r\n");
    return replace_line_breaks(" ");
}

int String::join_lines_w()
{
    trim_left_of_w(u"\r\n");
    trim_right_of_w(u"\r\n");
    return replace_line_breaks_w();
}

void String::unwrap_lines()
{
    trim_left_of("\r\n");
    trim_right_of("\r\n");
    // Both ends are now free of breaks, so every run has a byte on each side.
    const int n = length;
    char* p = data;
    int w = 0;
    // A run of breaks yields at most one space, so w never passes r and the text can be rewritten
    // in place.
    for (int r = 0; r < n;) {
        if (!is_break(p[r])) {
            p[w++] = p[r++];
            continue;
        }
        const char before = p[r - 1];
        int end = r;
        while (end < n && is_break(p[end]))
            ++end;
        // A space is put in only where neither neighbour is already a space or tab: "a\r\n\r\nb"
        // and "a \nb" both become "a b".
        if (!is_space_or_tab(before) && !is_space_or_tab(p[end]))
            p[w++] = ' ';
        r = end;
    }
    cut_after<char>(*this, w);
}

int String::collapse_spaces() { return collapse_spaces_text<char>(*this); }
int String::collapse_spaces_w() { return collapse_spaces_text<char16_t>(*this); }

void String::normalize_blanks()
{
    // The other blanks must become spaces first, since collapse_spaces merges nothing else. After
    // it, each end has at most one space left to trim.
    for (int i = 0; i < length; ++i)
        if (is_blank_char(data[i]))
            data[i] = ' ';
    collapse_spaces();
    trim_left();
    trim_right();
}

// ---------------------------------------------------------------------------
// Encodings and characters

int String::hex_decode(const char* set)
{
    // The separators in set are gone even when decoding then fails; the remaining digits stay
    // undecoded. With a blank as set, "4A 6F" becomes the two bytes 4A and 6F. The result is -1
    // for an odd number of digits, -2 for a character that is no hex digit, else the byte count.
    remove_chars_of(set);
    const int n = length;
    if (n & 1)
        return -1;
    // All digits are checked before the first byte is written, so a bad one never leaves a
    // half-decoded text.
    for (int i = 0; i < n; ++i)
        if (!is_hex_digit(data[i]))
            return -2;
    // Can run forwards in place, as byte i is written only after 2 * i and 2 * i + 1, neither of
    // which is below i, have been read.
    for (int i = 0; i < n / 2; ++i)
        data[i] = static_cast<char>(hex_pair_value(data[2 * i], data[2 * i + 1]));
    cut_after<char>(*this, n / 2);
    return n / 2;
}

void String::hex_encode()
{
    static const char k_digits[] = "0123456789ABCDEF";
    const int n = length;
    if (n < 1)
        return;
    make_room(n, 0, n);
    // From the end, so that no byte is overwritten before it is read.
    for (int i = n - 1; i >= 0; --i) {
        // Read as unsigned, since a negative value would give a negative index into k_digits after
        // the shift. Byte AF yields index 10 and index 15.
        const auto b = static_cast<unsigned char>(data[i]);
        data[2 * i + 1] = k_digits[b & 15];
        data[2 * i] = k_digits[b >> 4];
    }
}

char* String::widen_in_place()
{
    const int n = length;
    if (n < 1)
        return data;
    make_room(n, 0, n);
    // Runs from the end for the same reason as in hex_encode. Each byte becomes the low byte of a
    // little-endian unit whose high byte is zero, so bytes from 128 up turn into U+0080 to U+00FF;
    // no multi-byte encoding is decoded.
    for (int i = n - 1; i >= 0; --i) {
        data[2 * i + 1] = 0;
        data[2 * i] = data[i];
    }
    return data;
}

void String::narrow_low_bytes()
{
    // An odd last byte is carried over behind the narrowed units, so 5 bytes become 3;
    // to_low_bytes leaves such a byte out. The high bytes are lost: unit 0141 becomes 41.
    const int units = length >> 1, odd = length & 1;
    for (int i = 0; i < units; ++i)
        data[i] = data[2 * i];
    if (odd)
        data[units] = data[length - 1];
    set_length_exact(units + odd);
}

String String::to_low_bytes() const
{
    String out;
    const int units = length >> 1;
    if (units > 0)
        wide_low_bytes_copy(data_w(), out.set_length(units), units);
    return out;
}

void String::byte_swap_w()
{
    const int units = length >> 1;
    for (int i = 0; i < units; ++i) {
        const char t = data[2 * i];
        data[2 * i] = data[2 * i + 1];
        data[2 * i + 1] = t;
    }
}

int String::escape_apostrophes() { return replace_char_with_cstr('\'', "''"); }

void String::fill(char c)
{
    // An empty String may have no buffer, and memset must not be given a null pointer.
    if (length > 0)
        std::memset(data, c, static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------
// Numbers inside a text

int String::add_to_trailing_number(int delta, int default_value, bool no_sign)
{
    return add_to_trailing<char>(*this, delta, default_value, no_sign);
}

int String::add_to_trailing_number_w(int default_value, bool no_sign)
{
    return add_to_trailing<char16_t>(*this, 1, default_value, no_sign);
}

int String::increment_number_w(int pos)
{
    int start = pos < 0 ? 0 : pos, count = 0;
    char16_t text[16];
    // Without a run of digits a "1" goes to the end of the text, wherever pos was; the 2 is the
    // size of one unit in bytes.
    if (!find_digit_run_w(start, &count)) {
        append_bytes(u"1", 2);
        return 1;
    }
    uint32_t v = 0;
    const char16_t* p = data_w();
    for (int i = start; i < start + count; ++i)
        v = v * 10u + static_cast<uint32_t>(p[i] - '0');
    const int result = static_cast<int>(v + 1u);
    // No minimum width is asked for and no '-' is looked at, unlike in add_to_trailing: 009
    // becomes 10 and -5 becomes -6.
    const int k = number_text(result, 0, text, 16);
    replace(2 * start, 2 * count, text, 2 * k);
    return result;
}

void String::group_thousands(bool group_four) { group_thousands_text<char>(*this, group_four); }
void String::group_thousands_w() { group_thousands_text<char16_t>(*this, false); }

void String::set_double(double v)
{
    // The largest double has 309 digits before the point, so with sign, point, six decimals and
    // terminator it fits.
    char buf[400];
    set(buf, double_text(v, buf, sizeof buf));
}

void String::set_double_precision_w(int decimals, double v)
{
    // Negative decimals select the short form of set_double, without trailing zeros.
    if (decimals < 0) {
        set_double(v);
    } else {
        if (v == 0)
            v = 0.0;
        // One formatted number holds at most 65,535 characters.
        const int size = decimals < 65535 - 400 ? 400 + decimals : 65536;
        String buf;
        buf.set_length(size);
        // Setting the buffer from its own start gives it the length that was really written in
        // place of the full size.
        buf.set(buf.data, cstr_format(buf.data, size, "%.*f", decimals, v));
        take(buf);
    }
    // The number is put together as bytes in both branches and becomes UTF-16 only here.
    widen_in_place();
}

void String::set_double_grouped_w(int decimals, double v)
{
    // Must come first, since the grouping works on units. 1234567.891 with 2 decimals gives
    // 1,234,567.89, while 1234.50 stays without a comma because grouping starts at five digits.
    set_double_precision_w(decimals, v);
    group_thousands_w();
}

// ---------------------------------------------------------------------------
// Duplicate lines

int String::remove_duplicate_lines() { return remove_duplicate_lines_text<char>(*this); }
int String::remove_duplicate_lines_w() { return remove_duplicate_lines_text<char16_t>(*this); }

} // namespace kx
