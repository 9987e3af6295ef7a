// String: finding characters, sets, numbers, texts, lines and words;
// splitting; line wrapping; '*' patterns split into pieces.

#include "core/string/kx_string_search.h"

#include "core/text/kx_char.h"
#include "core/containers/kx_container.h"
#include "core/string/kx_cstr.h"
#include "core/search/kx_text_find.h"

#include <cstring>

namespace kx {

namespace {

// A String read as bytes or as UTF-16 units.
template <class C>
struct View {
    const C* t;
    // The count is in units of C, not bytes, and every index in the templates below is such a unit
    // index.
    int n;
};

View<char> bytes(const String& s) { return {s.data, s.length}; }
// The length field counts bytes even for UTF-16 text, so it is halved here; 7 bytes give 3 units
// and the odd last byte is left out.
View<char16_t> units(const String& s) { return {s.data_w(), s.length >> 1}; }

// Plain char may be signed, so a byte such as 0xE9 goes through unsigned char to become 233 rather
// than a negative number. Comparisons and the character tests then see 0 to 255.
inline unsigned uval(char c) { return static_cast<unsigned char>(c); }
inline unsigned uval(char16_t c) { return c; }

inline bool blank(unsigned c) { return is_blank_char(static_cast<int>(c)); }
inline bool space_or_tab(unsigned c) { return c == ' ' || c == '\t'; }
inline bool line_break(unsigned c) { return c == '\r' || c == '\n'; }
// The unnamed first argument carries no value; callers pass C() so that the unit type picks the
// byte or the UTF-16 test.
inline bool word_unit(char, unsigned c) { return is_identifier_char(static_cast<int>(c)); }
inline bool word_unit(char16_t, unsigned c) { return is_identifier_char_w(static_cast<int>(c)); }

// c is not zero and occurs in the zero-terminated set.
template <class C>
bool in_set(const C* set, unsigned c)
{
    // Zero ends the set and so can't be a member of it. Code that wants to stop at a zero unit has
    // to test for it separately, as flag 2 of the split does.
    if (!set || !c)
        return false;
    for (; *set; ++set)
        if (uval(*set) == c)
            return true;
    return false;
}

// The index of the double quote that closes the section opened at i, or -1.
template <class C>
int closing_quote(View<C> v, int i)
{
    for (int k = i + 1; k < v.n; ++k)
        if (v.t[k] == '"')
            return k;
    return -1;
}

// Flag 1 ignores case through fold, flag 16 passes over double-quoted sections, and flag 0x2000
// turns "not found" into the length, so that the result can serve directly as an end index.
template <class C, class Fold>
int find_char_in(View<C> v, unsigned c, int start, int flags, Fold fold)
{
    if (start < 0)
        start = 0;
    const bool ignore_case = flags & 1;
    const unsigned fc = fold(c);
    for (int i = start; i < v.n; ++i) {
        const unsigned u = uval(v.t[i]);
        if (u == c || (ignore_case && fold(u) == fc))
            return i;
        // The match test comes first, so a search for the quote itself still finds an opening one.
        // For a comma in a"b,c",d the quote at 1 jumps to its partner at 5, and the result is 6,
        // not 3. A quote that is never closed ends the search.
        if ((flags & 16) && u == '"') {
            const int close = closing_quote(v, i);
            if (close < 0)
                break;
            i = close;
        }
    }
    return (flags & 0x2000) ? v.n : -1;
}

template <class C>
int find_char_reverse_in(View<C> v, unsigned c, int pos)
{
    // A position past the end is pulled back to the last unit, so callers may pass the length or
    // more. In empty text this gives -1 and the loop doesn't run; a negative position also finds
    // nothing.
    if (pos > v.n - 1)
        pos = v.n - 1;
    for (int i = pos; i >= 0; --i)
        if (uval(v.t[i]) == c)
            return i;
    return -1;
}

// The shared forward scan: a negative start counts as 0, and a start at or past the end gives -1
// without reading a unit.
template <class C, class Test>
int first_where(View<C> v, int start, Test test)
{
    if (start < 0)
        start = 0;
    for (int i = start; i < v.n; ++i)
        if (test(uval(v.t[i])))
            return i;
    return -1;
}

// The backward twin of first_where. The unit at pos is itself tested, and the clamp makes any
// large pos mean "from the last unit".
template <class C, class Test>
int last_where(View<C> v, int pos, Test test)
{
    if (pos > v.n - 1)
        pos = v.n - 1;
    for (int i = pos; i >= 0; --i)
        if (test(uval(v.t[i])))
            return i;
    return -1;
}

template <class C>
int find_any_of_in(View<C> v, const C* set, int start)
{
    if (!set || !*set)
        return -1;
    return first_where(v, start, [set](unsigned u) { return in_set(set, u); });
}

template <class C>
int find_last_of_in(View<C> v, const C* set)
{
    if (!set || !*set)
        return -1;
    return last_where(v, v.n - 1, [set](unsigned u) { return in_set(set, u); });
}

// A sign or point counts even with no digit after it, so the loops that parse from here must cope
// with text such as a lone '-'.
bool number_start(unsigned c) { return is_digit(static_cast<int>(c)) || c == '+' || c == '-' || c == '.'; }
bool signed_digit(unsigned c) { return is_digit(static_cast<int>(c)) || c == '+' || c == '-'; }

// From pos, just after the next line break (or at it, flag 64); flag 16
// passes over double-quoted sections, flag 128 gives the length when no
// break follows. read gives the unit at an index.
template <class C, class Read>
int next_line_in(View<C> v, int pos, int flags, Read read)
{
    if (pos < 0)
        pos = 0;
    // The result for every way of running out of text, including a quoted section that never
    // closes.
    const int none = (flags & 128) ? v.n : -1;
    for (int i = pos; i < v.n; ++i) {
        const unsigned c = read(i);
        if ((flags & 16) && c == '"') {
            int k = i + 1;
            while (k < v.n && read(k) != '"')
                ++k;
            if (k >= v.n)
                return none;
            // Leaves i on the closing quote; the loop's own step then moves past it. Line breaks
            // inside the section are therefore not seen.
            i = k;
            continue;
        }
        if (!line_break(c))
            continue;
        if (flags & 64)
            return i;
        // Two different break characters in a row are one break, two equal ones are two. In a\r\nb
        // the next line starts at 3, but in a\n\nb it starts at 2, which is an empty line.
        if (i + 1 < v.n && line_break(read(i + 1)) && read(i + 1) != c)
            return i + 2;
        return i + 1;
    }
    return none;
}

template <class C>
int line_start_in(View<C> v, int pos)
{
    // The length itself is a valid position, so a caret after the last character still has a line
    // start. Other positions outside the text give -1 rather than being clamped.
    if (pos < 0 || pos > v.n)
        return -1;
    for (int i = pos - 1; i >= 0; --i) {
        const unsigned c = uval(v.t[i]);
        // A zero unit ends a line here just as a break does. Only units before pos are looked at,
        // so a position on a break belongs to the line which that break ends.
        if (line_break(c) || c == 0)
            return i + 1;
    }
    return 0;
}

// Finds the identifier word that contains i or ends right at i. In "foo bar" both 1 and 3 give
// start 0 and end 3, the end being one past the word. On failure both outputs are -1.
template <class C>
bool word_bounds_in(View<C> v, int i, int& start, int& end)
{
    start = end = -1;
    if (i < 0 || i > v.n)
        return false;
    int p;
    if (i < v.n && word_unit(C(), uval(v.t[i])))
        p = i;
    else if (i > 0 && word_unit(C(), uval(v.t[i - 1])))
        p = i - 1;
    else
        return false;
    int a = p;
    while (a > 0 && word_unit(C(), uval(v.t[a - 1])))
        --a;
    int b = p + 1;
    while (b < v.n && word_unit(C(), uval(v.t[b])))
        ++b;
    start = a;
    end = b;
    return true;
}

// Flags 1 and 4 skip blanks, or only spaces and tabs, before the word; flags 2 and 8 do the same
// after it. If both of a pair are set, the wider skip wins. False means that the end of the text
// was reached, and pos is then the length.
template <class C>
bool next_word_end_in(View<C> v, int& pos, int flags)
{
    int i = pos < 0 ? 0 : pos;
    if (flags & 1)
        while (i < v.n && blank(uval(v.t[i])))
            ++i;
    else if (flags & 4)
        while (i < v.n && space_or_tab(uval(v.t[i])))
            ++i;
    int end = -1;
    if (i < v.n && word_unit(C(), uval(v.t[i]))) {
        int k = i;
        while (k < v.n && word_unit(C(), uval(v.t[k])))
            ++k;
        // A word that runs up to the end of the text leaves end at -1, so it is reported as the
        // end of the text and not as a word end.
        if (k < v.n) {
            end = k;
            const unsigned c = uval(v.t[k]);
            // A sentence mark followed by a space stays with its word: in "Hi. Yo" the end from 0
            // is 3, after the point. Without the space, as in "a.b", the word ends before the
            // mark.
            if ((c == '.' || c == '!' || c == '?') && k + 1 < v.n && v.t[k + 1] == ' ')
                end = k + 1;
        }
    } else {
        // Text that isn't an identifier runs to the next blank. If i already rests on a blank,
        // that blank is the result, so pos moves no further unless flag 2 or 8 skips it; a loop
        // over words needs one of the skipping flags.
        end = first_where(v, i, [](unsigned c) { return blank(c); });
    }
    if (end < 0) {
        pos = v.n;
        return false;
    }
    if (flags & 2)
        while (end < v.n && blank(uval(v.t[end])))
            ++end;
    else if (flags & 8)
        while (end < v.n && space_or_tab(uval(v.t[end])))
            ++end;
    pos = end;
    return true;
}

template <class C>
bool prev_word_start_in(View<C> v, int& pos, int flags)
{
    // False leaves pos as it was, and a loop stepping backwards can stop on it.
    if (pos < 1)
        return false;
    int p = pos > v.n ? v.n : pos;
    if (flags & 1)
        while (p > 0 && blank(uval(v.t[p - 1])))
            --p;
    else if (flags & 4)
        while (p > 0 && space_or_tab(uval(v.t[p - 1])))
            --p;
    if (p > 0) {
        int j = p - 1;
        // The last unit before p decides what is taken. In "x+y" from 3 the word stops at the '+'
        // and gives 2, while in "x+" from 2 the run goes back to a blank or the start and gives 0.
        if (word_unit(C(), uval(v.t[j]))) {
            while (j >= 0 && word_unit(C(), uval(v.t[j])))
                --j;
        } else {
            while (j >= 0 && !blank(uval(v.t[j])))
                --j;
        }
        p = j + 1;
    }
    if (flags & 2)
        while (p > 0 && blank(uval(v.t[p - 1])))
            --p;
    else if (flags & 8)
        while (p > 0 && space_or_tab(uval(v.t[p - 1])))
            --p;
    pos = p;
    return true;
}

bool starts_url(const char* p) { return cstr_is_url(p); }
bool starts_url(const char16_t* p) { return wcstr_is_url(p); }

// The wrap search of one line; sequence is the 8-bit form's callback.
template <class C>
bool wrap_point_in(const String& owner, View<C> v, int& pos, int width, int flags, String::WrapSequence sequence)
{
    const C* t = v.t;
    const int n = v.n;
    // A negative pos is set to the end, so a caller that loops until pos reaches the length will
    // stop.
    if (pos < 0) {
        pos = n;
        return false;
    }
    if (pos >= n)
        return false;
    // Flag 2 drops spaces and tabs in front of the line before any column is counted.
    if (flags & 2)
        while (pos < n && space_or_tab(uval(t[pos])))
            ++pos;
    if (pos >= n)
        return false;
    const int s = pos;
    int used = 0;
    // The index just after the last place where the line may be broken, or -1 while there is none.
    int candidate = -1;
    // Units that were passed but took no column, summed over the callback's sequences. It is
    // needed to turn a column count back into an index.
    int hidden = 0;
    bool url = (flags & 1) && starts_url(t + pos);
    int i = pos;
    int stop;
    for (;;) {
        // Inside a URL the width is not enforced, so the scan runs on to the URL's end and the
        // choice is made there.
        if (!url && used >= width) {
            stop = i;
            break;
        }
        if (i >= n) {
            // The rest fits, or it is an overlong URL with no earlier break place, which is left
            // whole. Only a URL that passes the width and has a candidate before it is wrapped.
            if (!url || used <= width || candidate < 0) {
                pos = n;
                return false;
            }
            stop = i;
            break;
        }
        const unsigned c = uval(t[i]);
        if (line_break(c)) {
            int after = i + 1;
            if (after < n && line_break(uval(t[after])) && uval(t[after]) != c)
                ++after;
            // The line ends by its own break before a wrap is needed: pos goes past the break, a
            // pair counting as one, and false tells the caller that this was not a wrap.
            if (!url || used <= width || candidate < 0) {
                pos = after;
                return false;
            }
            stop = i;
            break;
        }
        if constexpr (sizeof(C) == 1) {
            if (sequence) {
                int columns = 0;
                const int k = sequence(owner, i, columns);
                // A positive k says that k units starting at i form one sequence that shows as the
                // given number of columns. With k 4 and columns 0, i moves by 4 while used stays
                // the same. The sequence is stepped over whole, so no break place is recorded
                // inside it.
                if (k > 0) {
                    i += k;
                    hidden += k - columns;
                    used += columns;
                    url = false;
                    continue;
                }
            }
        } else {
            (void)owner;
            (void)sequence;
        }
        if (url) {
            if (space_or_tab(c)) {
                // The URL ended at or beyond the width and there is a break place before it, so
                // the URL moves to the next line as a whole.
                if (used >= width && candidate >= 0) {
                    stop = i + 1;
                    break;
                }
                url = false;
                candidate = i + 1;
            }
        } else if (is_wrap_break_char(static_cast<int>(c))) {
            // The break place lies after the break character, which therefore stays on the upper
            // line.
            candidate = i + 1;
        } else if ((flags & 1) &&
                   (i == candidate || (sizeof(C) == 2 && i > 0 && uval(t[i - 1]) == 0xA0)) && starts_url(t + i)) {
            url = true;
        }
        ++i;
        ++used;
    }
    int place;
    // Start plus columns plus hidden units. From 0 with width 10 and a 4-unit sequence that takes
    // no column, the cut is at 14. The sum is made in 64 bits because a very large width could
    // overflow int; it is then limited to the text.
    const int64_t hard = static_cast<int64_t>(s) + width + hidden;
    const int hard_cut = hard > n ? n : static_cast<int>(hard);
    if (candidate < 0 || used < width)
        place = hard_cut;
    else if (used == width && (stop >= n || blank(uval(t[stop]))))
        place = hard_cut;
    else
        place = candidate;
    // The space at the break is passed over so that the next line doesn't begin with it. After a
    // full stop a second one goes too: in "End.  Next" cut at 4, place becomes 5 and then 6.
    if (place < n && space_or_tab(uval(t[place]))) {
        ++place;
        if (place >= 2 && t[place - 2] == '.' && place < n && space_or_tab(uval(t[place])))
            ++place;
    }
    pos = place;
    if (place >= n)
        return false;
    return !line_break(uval(t[place]));
}

// Removes the blanks at both ends of a part.
void trim_part(String& part, bool wide)
{
    if (wide) {
        part.trim_left_w();
        part.trim_right_w();
    } else {
        part.trim_left();
        part.trim_right();
    }
}

template <class C>
int split_in(const String& owner, View<C> v, Container<String>& consumer, const C* delimiters, int flags)
{
    (void)owner;
    // Empty text yields no part at all, even with flag 1, which otherwise keeps empty parts.
    if (v.n < 1)
        return 0;
    constexpr bool wide = sizeof(C) == 2;
    int count = 0;
    int s = 0;
    int i = 0;
    for (;;) {
        // These defaults describe the last part: if the scan runs out, or an escape or quote steps
        // past the end, the part simply reaches to the end of the text.
        int part_end = v.n;
        int next = v.n;
        bool delimited = false;
        while (i < v.n) {
            const unsigned c = uval(v.t[i]);
            // Delimiters are tested before escapes, quotes and line breaks, so a character in the
            // set splits even if a flag gives it another meaning.
            if (c && in_set(delimiters, c)) {
                // With flag 0x400 a doubled delimiter is text, and both units stay in the part:
                // "a,,b" gives the single part "a,,b".
                if ((flags & 0x400) && i + 1 < v.n && uval(v.t[i + 1]) == c) {
                    i += 2;
                    continue;
                }
                part_end = i;
                next = i + 1;
                delimited = true;
                break;
            }
            if ((flags & 0x800) && c == '\\') {
                // Skips the escaped unit unseen. At the very end this makes i one more than the
                // length, which the loop test allows for.
                i += 2;
                continue;
            }
            if ((flags & 16) && c == '"') {
                int k = i + 1;
                while (k < v.n && v.t[k] != '"')
                    k += ((flags & 0x800) && v.t[k] == '\\') ? 2 : 1;
                // Goes on after the closing quote. Without one, k has reached the end and the
                // whole rest belongs to this part.
                i = k + 1;
                continue;
            }
            if ((flags & 4) && line_break(c)) {
                part_end = i;
                next = i + 1;
                // A CR LF or LF CR pair is taken as one break; otherwise its second half would
                // begin an extra, empty part.
                if (next < v.n && line_break(uval(v.t[next])) && uval(v.t[next]) != c)
                    ++next;
                delimited = true;
                break;
            }
            if ((flags & 2) && c == 0) {
                part_end = i;
                next = i + 1;
                delimited = true;
                break;
            }
            ++i;
        }
        // With flag 32 the part keeps its delimiter, or both units of a line break pair, at its
        // end.
        const int stop = (flags & 32) ? next : part_end;
        String part;
        if (stop > s) {
            if constexpr (wide)
                part.set_w(v.t + s, stop - s);
            else
                part.set(v.t + s, stop - s);
        }
        // Trimming comes before the quotes are stripped, since a blank outside them would keep
        // them from being the outermost characters, and again afterwards for blanks that stood
        // inside. A part of [ " x " ] becomes [" x "], then [ x ], then [x].
        if (flags & 8)
            trim_part(part, wide);
        if (flags & 0x100) {
            const bool stripped = wide ? part.strip_enclosing_w(u'"') : part.strip_enclosing('"');
            // Doubled quotes are reduced only in a part that really had enclosing quotes;
            // elsewhere they are left as they are.
            if (stripped && (flags & 0x200)) {
                if (wide)
                    part.undouble_quotes_w();
                else
                    part.undouble_quotes();
            }
            if (flags & 8)
                trim_part(part, wide);
        }
        if (part.length > 0 || (flags & 1)) {
            consumer.add(part);
            ++count;
        }
        // A delimiter as the last unit leaves an empty part after it, which counts only with flag
        // 1: "a," split at the comma gives two parts with the flag and one without.
        if (!delimited || next >= v.n) {
            if ((flags & 1) && delimited) {
                consumer.add(static_cast<const String*>(nullptr));
                ++count;
            }
            return count;
        }
        s = i = next;
    }
}

template <class C>
void wildcard_split_in(Vector<WildcardA_Portion>& list, const C* pattern, int n)
{
    if (!pattern || n < 1)
        return;
    // Spelled out unit by unit because a string literal would fix the unit type, while C may be
    // either.
    static const C two[] = {'*', '*', 0};
    static const C one[] = {'*', 0};
    auto add = [&](int a, int b) {
        // The entry is added first and then filled through the returned pointer. The list isn't
        // cleared beforehand, so a reused list keeps its old pieces in front.
        WildcardA_Portion* portion = list.add(static_cast<const WildcardA_Portion*>(nullptr));
        if constexpr (sizeof(C) == 1) {
            portion->text.set(pattern + a, b - a);
            portion->text.replace_all(two, one);
        } else {
            portion->text.set_w(pattern + a, b - a);
            portion->text.replace_all_w(two, one);
        }
    };
    int a = 0;
    for (int i = 0; i < n; ++i) {
        if (pattern[i] != '*')
            continue;
        // Stars pair up from the left and a pair is a literal star, not a split. "ab*c**d*e" gives
        // "ab", "c*d" and "e", while "***" gives "*" and an empty piece.
        if (i + 1 < n && pattern[i + 1] == '*') {
            ++i;
            continue;
        }
        add(a, i);
        a = i + 1;
    }
    // The text after the last single star is added even if empty, so there is one more piece than
    // single stars; "*" alone gives two empty ones.
    add(a, n);
}

} // namespace

// ---------------------------------------------------------------------------
// Characters and sets

int String::find_char(char c, int start, int flags) const
{
    // An empty String may have no buffer, which memchr must not be given,
    // whatever the start.
    if (!(flags & (1 | 16)) && start < length && length > 0) {
        const int from = start > 0 ? start : 0;
        const void* hit = std::memchr(data + from, uval(c), static_cast<size_t>(length - from));
        if (hit)
            return static_cast<int>(static_cast<const char*>(hit) - data);
        return (flags & 0x2000) ? length : -1;
    }
    return find_char_in(bytes(*this), uval(c), start, flags,
                        [](unsigned u) { return static_cast<unsigned>(char_upper_ascii(static_cast<int>(u))); });
}

int String::find_char_w(char16_t c, int start, int flags) const
{
    return find_char_in(units(*this), c, start, flags,
                        [](unsigned u) { return static_cast<unsigned>(wchar_upper(static_cast<char16_t>(u))); });
}

// The pointer leads into this String's own buffer, so it is of use only while the String is
// neither changed nor destroyed.
const char* String::find_colon_ptr() const
{
    if (length < 1)
        return nullptr;
    return static_cast<const char*>(std::memchr(data, ':', static_cast<size_t>(length)));
}

int String::find_char_reverse(char c, int pos) const { return find_char_reverse_in(bytes(*this), uval(c), pos); }

int String::find_char_reverse_from(char c, int pos) const { return find_char_reverse(c, pos); }

int String::find_char_reverse_w(char16_t c, int pos) const { return find_char_reverse_in(units(*this), c, pos); }

int String::find_any_of(const char* set, int start) const { return find_any_of_in(bytes(*this), set, start); }

int String::find_any_of_w(const char16_t* set, int start) const { return find_any_of_in(units(*this), set, start); }

int String::find_last_of(const char* set) const { return find_last_of_in(bytes(*this), set); }

int String::find_last_of_w(const char16_t* set) const { return find_last_of_in(units(*this), set); }

int String::find_not_of(const char* set) const
{
    if (!set)
        return -1;
    // An empty set excludes nothing, so the first byte matches and the result is 0 for any text
    // that isn't empty. A zero byte also counts as outside the set.
    return first_where(bytes(*this), 0, [set](unsigned u) { return !in_set(set, u); });
}

int String::skip_blanks_w() const
{
    return first_where(units(*this), 0, [](unsigned u) { return !blank(u); });
}

int String::find_blank(int start) const
{
    return first_where(bytes(*this), start, [](unsigned u) { return blank(u); });
}

int String::find_blank_w(int start) const
{
    return first_where(units(*this), start, [](unsigned u) { return blank(u); });
}

int String::find_blank_reverse(int pos) const
{
    return last_where(bytes(*this), pos, [](unsigned u) { return blank(u); });
}

int String::find_blank_reverse_w(int pos) const
{
    return last_where(units(*this), pos, [](unsigned u) { return blank(u); });
}

int String::find_line_break_char(int start) const
{
    return first_where(bytes(*this), start, [](unsigned u) { return line_break(u); });
}

int String::skip_while(int start, bool (*test)(int)) const
{
    if (!test)
        return -1;
    // The test is turned round: the result is the first byte that fails it, or -1 if all pass. The
    // callback receives values from 0 to 255.
    return first_where(bytes(*this), start, [test](unsigned u) { return !test(static_cast<int>(u)); });
}

int String::skip_while_reverse(int pos, bool (*test)(int)) const
{
    if (!test)
        return -1;
    return last_where(bytes(*this), pos, [test](unsigned u) { return !test(static_cast<int>(u)); });
}

int String::skip_identifier_chars_w(int start) const
{
    return first_where(units(*this), start, [](unsigned u) { return !is_identifier_char_w(static_cast<int>(u)); });
}

int String::skip_identifier_chars_reverse_w(int pos) const
{
    return last_where(units(*this), pos, [](unsigned u) { return !is_identifier_char_w(static_cast<int>(u)); });
}

// Gives the index of the closing quote itself, not the one after it: "a""b" from 0 gives 5.
// Without a quote at i the result is i unchanged, and an unclosed section gives the length.
int String::skip_quoted_at(int i) const
{
    if (i < 0 || i >= length || data[i] != '"')
        return i;
    for (int k = i + 1; k < length; ++k) {
        if (data[k] != '"')
            continue;
        if (k + 1 < length && data[k + 1] == '"') {
            ++k; // a doubled quote is a literal one
            continue;
        }
        return k;
    }
    return length;
}

// ---------------------------------------------------------------------------
// Numbers

int String::find_digit() const
{
    return first_where(bytes(*this), 0, [](unsigned u) { return is_digit(static_cast<int>(u)); });
}

int String::find_digit_w() const
{
    return first_where(units(*this), 0, [](unsigned u) { return is_digit(static_cast<int>(u)); });
}

int String::find_number_start(int start) const { return first_where(bytes(*this), start, number_start); }

int String::find_number_start_w(int start) const { return first_where(units(*this), start, number_start); }

int String::find_signed_digit(int start) const { return first_where(bytes(*this), start, signed_digit); }

// start is both input and output: "ab123c" from 0 sets it to 2 and count to 3. When no digit
// follows, neither is touched.
bool String::find_digit_run_w(int& start, int* count) const
{
    const View<char16_t> v = units(*this);
    const int i = first_where(v, start, [](unsigned u) { return is_digit(static_cast<int>(u)); });
    if (i < 0)
        return false;
    int k = i;
    while (k < v.n && is_digit(v.t[k]))
        ++k;
    start = i;
    if (count)
        *count = k - i;
    return true;
}

int String::for_each_double(Container<double>& consumer) const
{
    int count = 0;
    for (int i = 0;;) {
        i = find_number_start(i);
        if (i < 0)
            return count;
        const int at = i;
        consumer.add(parse_double_at(&i));
        // Every start found is counted and delivered, even if the parser makes nothing of it.
        ++count;
        // If the parser didn't move past its starting place, one byte is stepped over by hand;
        // otherwise the same start would be found again without end.
        if (i <= at)
            i = at + 1;
    }
}

int String::for_each_number(Container<int>& consumer) const
{
    int count = 0;
    for (int i = 0;;) {
        i = find_signed_digit(i);
        if (i < 0)
            return count;
        const int at = i;
        consumer.add(parse_int_at(&i));
        ++count;
        if (i <= at)
            i = at + 1;
    }
}

// ---------------------------------------------------------------------------
// Texts and lines

int String::find(const char* needle, int start, int flags, int needle_len, Vector<WildcardA_Portion>* pieces) const
{
    return text_find(data, length, needle, needle_len, start, static_cast<uint32_t>(flags), pieces);
}

int String::find_w(const char16_t* needle, int start, int flags, int needle_len,
                   Vector<WildcardA_Portion>* pieces) const
{
    return wtext_find(data_w(), length >> 1, needle, needle_len, start, static_cast<uint32_t>(flags), pieces);
}

int String::find_text_flags(const char* needle, int needle_len, int start, int flags) const
{
    return text_find(data, length, needle, needle_len, start, static_cast<uint32_t>(flags), nullptr);
}

int String::find_text_flags_w(const char16_t* needle, int needle_len, int start, int flags) const
{
    return wtext_find(data_w(), length >> 1, needle, needle_len, start, static_cast<uint32_t>(flags), nullptr);
}

// Starting at the length lets the backward search consider a match that ends with the text.
int String::find_reverse_cstr(const char* s) const
{
    return text_find(data, length, s, KX_ALL, length, FIND_BACKWARDS, nullptr);
}

int String::find_reverse_cstr_w(const char16_t* s) const
{
    return wtext_find(data_w(), length >> 1, s, KX_ALL, length >> 1, FIND_BACKWARDS, nullptr);
}

int String::find_any_string(int start, const Container<String>& list) const
{
    int best = -1;
    IterState state;
    if (!list.iter_start(state))
        return -1;
    while (const String* s = list.iter_next(state)) {
        if (s->length < 1)
            continue;
        // Only a match before the best so far can matter.
        const int limit = best < 0 ? length : best + s->length - 1;
        // A better match must start before best, so the searched text can end at best + length -
        // 1. With best 10 and a needle of 3 the limit is 12: a match at 9 still fits, one at 10
        // doesn't.
        const int r = text_find(data, limit < length ? limit : length, s->data, s->length, start, 0, nullptr);
        if (r >= 0 && (best < 0 || r < best))
            best = r;
    }
    return best;
}

// The list ends with a null pointer, and the first equal entry wins.
int String::index_in_list(const char* const* list) const
{
    if (!list)
        return -1;
    for (int i = 0; list[i]; ++i)
        if (equals_cstr(list[i]))
            return i;
    return -1;
}

int String::find_line_i(const char* s) const
{
    const int m = cstr_length(s);
    if (m < 1 || length < 1)
        return -1;
    int line = 0;
    for (int pos = 0; pos < length; ++line) {
        // Flags 64 and 128 give the line's end without its break, or the length for the last line.
        // Comparing the lengths first means that only whole lines match and that data is not read
        // past the line.
        const int end = find_next_line(pos, 64 | 128);
        if (end - pos == m) {
            bool equal = true;
            for (int k = 0; k < m && equal; ++k)
                equal = char_lower_ascii(uval(data[pos + k])) == char_lower_ascii(uval(s[k]));
            if (equal)
                return line;
        }
        const int next = find_next_line(pos, 128);
        if (next <= pos)
            break;
        pos = next;
    }
    return -1;
}

int String::find_next_line(int pos, int flags) const
{
    const View<char> v = bytes(*this);
    return next_line_in(v, pos, flags, [&v](int i) { return uval(v.t[i]); });
}

int String::find_next_line_w(int pos, int flags) const
{
    const View<char16_t> v = units(*this);
    // Flag 0x1000 is for text stored in the other byte order: each unit is swapped as it is read,
    // so 0x0A00 is seen as a line feed. The text itself isn't changed.
    if (flags & 0x1000)
        return next_line_in(v, pos, flags, [&v](int i) {
            const unsigned u = v.t[i];
            return ((u & 0xFF) << 8) | (u >> 8);
        });
    return next_line_in(v, pos, flags, [&v](int i) { return uval(v.t[i]); });
}

int String::start_of_line_number(int n) const
{
    if (n < 0)
        return -1;
    int pos = 0;
    for (int k = 0; k < n; ++k) {
        pos = find_next_line(pos, 0);
        if (pos < 0)
            return -1;
    }
    return pos;
}

int String::find_line_break_reverse(int pos) const
{
    if (pos > length)
        pos = length;
    for (int i = pos - 1; i >= 0; --i) {
        const unsigned c = uval(data[i]);
        if (!line_break(c))
            continue;
        // For a pair the index of its first unit is returned: in a\r\nb from 3 the result is 1.
        // Only breaks before pos are considered.
        if (i > 0 && line_break(uval(data[i - 1])) && uval(data[i - 1]) != c)
            return i - 1;
        return i;
    }
    return -1;
}

int String::line_start(int pos) const { return line_start_in(bytes(*this), pos); }

int String::line_start_w(int pos) const { return line_start_in(units(*this), pos); }

// ---------------------------------------------------------------------------
// Splitting

int String::split(Container<String>& consumer, const char* delimiters, int flags) const
{
    return split_in(*this, bytes(*this), consumer, delimiters, flags);
}

int String::split_w(Container<String>& consumer, const char16_t* delimiters, int flags) const
{
    return split_in(*this, units(*this), consumer, delimiters, flags);
}

// ---------------------------------------------------------------------------
// Words

String String::first_word() const
{
    String word;
    // Words here are bounded by blanks alone, not by identifier characters, so "a,b c" gives
    // "a,b". Text of nothing but blanks gives an empty String.
    const int a = first_where(bytes(*this), 0, [](unsigned u) { return !blank(u); });
    if (a < 0)
        return word;
    int b = a;
    while (b < length && !blank(uval(data[b])))
        ++b;
    word.set(data + a, b - a);
    return word;
}

String String::last_word() const
{
    String word;
    const int b = last_where(bytes(*this), length - 1, [](unsigned u) { return !blank(u); });
    if (b < 0)
        return word;
    int a = b;
    while (a > 0 && !blank(uval(data[a - 1])))
        --a;
    word.set(data + a, b + 1 - a);
    return word;
}

bool String::word_bounds_at(int i, int& start, int& end) const { return word_bounds_in(bytes(*this), i, start, end); }

bool String::word_bounds_at_w(int i, int& start, int& end, int flags) const
{
    const View<char16_t> v = units(*this);
    if (!word_bounds_in(v, i, start, end))
        return false;
    // Flag 1 takes the spaces after the word as well, but not tabs or other blanks.
    if (flags & 1)
        while (end < v.n && v.t[end] == ' ')
            ++end;
    return true;
}

bool String::next_word_end(int& pos, int flags) const { return next_word_end_in(bytes(*this), pos, flags); }

bool String::next_word_end_w(int& pos, int flags) const { return next_word_end_in(units(*this), pos, flags); }

bool String::prev_word_start(int& pos, int flags) const { return prev_word_start_in(bytes(*this), pos, flags); }

bool String::prev_word_start_w(int& pos, int flags) const { return prev_word_start_in(units(*this), pos, flags); }

// ---------------------------------------------------------------------------
// Line wrapping

bool String::find_wrap_point(int& pos, int width, int flags, WrapSequence sequence) const
{
    return wrap_point_in(*this, bytes(*this), pos, width, flags, sequence);
}

bool String::find_wrap_point_w(int& pos, int width, int flags) const
{
    return wrap_point_in(*this, units(*this), pos, width, flags, nullptr);
}

// ---------------------------------------------------------------------------
// Wildcard pieces

void String::wildcard_split(Vector<WildcardA_Portion>& list, const char* pattern, int n)
{
    wildcard_split_in(list, pattern, n == KX_ALL ? cstr_length(pattern) : n);
}

void String::wildcard_split_w(Vector<WildcardA_Portion>& list, const char16_t* pattern, int n)
{
    wildcard_split_in(list, pattern, n == KX_ALL ? wcstr_length(pattern) : n);
}

int wildcard_pieces_start(const Vector<WildcardA_Portion>& list)
{
    // Positions mean something only after a search has set them; a freshly split list still holds
    // 0 in each piece.
    return list.count > 0 ? list.at(0)->position : 0;
}

int wildcard_pieces_end(const Vector<WildcardA_Portion>& list)
{
    if (list.count < 1)
        return 0;
    const WildcardA_Portion* last = list.at(list.count - 1);
    return last->position + last->text.length;
}

int wildcard_pieces_end_w(const Vector<WildcardA_Portion>& list)
{
    if (list.count < 1)
        return 0;
    const WildcardA_Portion* last = list.at(list.count - 1);
    // The position is already in units while the text's length is in bytes, so only the length is
    // halved: position 7 and a piece of 6 bytes end at 10.
    return last->position + (last->text.length >> 1);
}

int wildcard_match_length(const Vector<WildcardA_Portion>& list)
{
    // The extent covers the text matched by the stars too, not just the pieces' own lengths.
    return wildcard_pieces_end(list) - wildcard_pieces_start(list);
}

int wildcard_match_length_w(const Vector<WildcardA_Portion>& list)
{
    return wildcard_pieces_end_w(list) - wildcard_pieces_start(list);
}

} // namespace kx
