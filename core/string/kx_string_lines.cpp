// The text as a sequence of lines: reading, counting, taking out, editing
// every line, reordering, and the transform entries of the edit boxes.
//
// Most operations exist for 8-bit text and, as _w twins, for UTF-16 units;
// both are written once over the character type.

#include "core/string/kx_string_lines.h"

#include "core/text/kx_char.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"
#include "core/numbers/kx_numeric.h"
#include "core/containers/kx_string_set.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

// Size checks call this without an else branch. Because it does not return, the code after such a
// check may take the size as fitting an int.
[[noreturn]] void too_large() { out_of_memory_raise(INT_MAX); }

// The String read as characters of type C.
template <class C>
int count_of(const String& s)
{
    // Division drops an incomplete last unit: 7 bytes read as UTF-16 give 3 characters, and the
    // odd byte is not looked at by the loops built on this count.
    return s.length / static_cast<int>(sizeof(C));
}
template <class C>
const C* chars_of(const String& s)
{
    return reinterpret_cast<const C*>(s.data);
}
template <class C>
C* chars_of(String& s)
{
    return reinterpret_cast<C*>(s.data);
}

// The step through unsigned char keeps bytes above 127 positive, so 8-bit and 16-bit characters
// can share the tests below without sign extension.
inline unsigned uval(char c) { return static_cast<unsigned char>(c); }
inline unsigned uval(char16_t c) { return c; }

inline bool line_break(unsigned c) { return c == '\r' || c == '\n'; }
inline bool space_or_tab(unsigned c) { return c == ' ' || c == '\t'; }

// The length of the line break at i (0 when none stands there): a CR LF or
// LF CR pair is 2.
template <class C>
int break_length_at(const C* t, int n, int i)
{
    // The range test lets callers pass the result of next_break directly: when that search ran to
    // n, the length here is 0 and nothing is read.
    if (i < 0 || i >= n || !line_break(uval(t[i])))
        return 0;
    // Two equal characters are two breaks, so LF LF counts as 1 and then 1 and the empty line
    // between them survives. In CR LF CR LF the positions 0 and 2 each give 2.
    return i + 1 < n && line_break(uval(t[i + 1])) && t[i + 1] != t[i] ? 2 : 1;
}

// The first CR or LF at or after i, or n.
template <class C>
int next_break(const C* t, int n, int i)
{
    // A zero character does not stop this search; it counts as part of the line. Functions that
    // also end a line at a zero test for it themselves.
    while (i < n && !line_break(uval(t[i])))
        ++i;
    return i;
}

// Characters to bytes for the core edits.
template <class C>
int bytes(int k)
{
    return k * static_cast<int>(sizeof(C));
}

// The count k is in characters and is turned into bytes here, because the core edits of String
// work in bytes.
template <class C>
void set_chars(String& out, const C* p, int k)
{
    out.set(p, bytes<C>(k));
}

// --- Counting ---

template <class C>
int line_count_of(const String& s)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    // An empty text has 0 lines, while any other text has at least 1, even one that begins with a
    // zero and so never enters the loop.
    if (n < 1)
        return 0;
    int breaks = 0;
    // Counting ends at the first zero character. A break at the very end opens one more, empty
    // line: "a\r\nb" gives 2 and "a\n" gives 2 as well.
    for (int i = 0; i < n && t[i];) {
        const int k = break_length_at(t, n, i);
        breaks += k > 0;
        // Stepping over the whole break keeps the second half of a CR LF pair from being counted
        // as another break.
        i += k > 0 ? k : 1;
    }
    return 1 + breaks;
}

// Calls f(start, end) for every non-empty line: runs of CR and LF between
// lines are passed over.
template <class C, class F>
void for_each_nonempty_line(const String& s, F f)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    for (int i = 0; i < n;) {
        // Leading breaks and runs of breaks are passed here, so f is never handed an empty range.
        while (i < n && line_break(uval(t[i])))
            ++i;
        // Reached when the text ends in breaks, or holds nothing else; without this test f would
        // get an empty range at n.
        if (i >= n)
            break;
        const int end = next_break(t, n, i);
        f(i, end);
        // The loop is sure to advance: t[i] was no break, so end is at least i + 1. The break at
        // end is left for the next round to pass.
        i = end;
    }
}

template <class C>
int longest_line_of(const String& s)
{
    int longest = 0;
    // The positions are in characters, so the length is too: units for UTF-16, bytes for 8-bit
    // text. When there is no non-empty line the result stays 0.
    for_each_nonempty_line<C>(s, [&longest](int a, int b) { longest = max_int(longest, b - a); });
    return longest;
}

int count_words_in(const char* p, int n) { return cstr_count_words(p, n); }
int count_words_in(const char16_t* p, int n) { return wcstr_count_words(p, n); }

template <class C>
int max_words_of(const String& s)
{
    const C* t = chars_of<C>(s);
    int most = 0;
    // The word counter gets a pointer into the text and a length, so no line has to be copied out
    // first.
    for_each_nonempty_line<C>(s, [&](int a, int b) { most = max_int(most, count_words_in(t + a, b - a)); });
    return most;
}

template <class C>
bool skip_break_at(const String& s, int& index)
{
    // When no break stands at index, or index is outside the text, k is 0, index keeps its value
    // and the result is false.
    const int k = break_length_at(chars_of<C>(s), count_of<C>(s), index);
    index += k;
    return k > 0;
}

template <class C>
bool skip_break_before(const String& s, int& index)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    // An index equal to n is allowed, since the question is about the character before it. On
    // false, index is left as it was.
    if (index < 1 || index > n || !line_break(uval(t[index - 1])))
        return false;
    int i = index - 1;
    // Takes in the other half of a pair. In "a\r\n" with index 3, i starts at 2, the CR at 1
    // differs from the LF, and index becomes 1.
    if (i >= 1 && line_break(uval(t[i - 1])) && t[i - 1] != t[i])
        --i;
    index = i;
    return true;
}

// --- Taking lines out ---

template <class C>
String take_first_line(String& s)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    int i = 0;
    // Here a zero ends the first line as well as a break does.
    while (i < n && t[i] && !line_break(uval(t[i])))
        ++i;
    String line;
    if (i >= n) {
        // With no end found, the whole text is the line and moves out, so a caller that takes line
        // after line comes to an end.
        line.take(s);
        return line;
    }
    // The terminator goes too: one character for a zero, one or two for a break. For "ab\r\ncd", i
    // is 2 and k is 2, so "ab" is returned and 4 characters are cut, leaving "cd".
    const int k = t[i] ? break_length_at(t, n, i) : 1;
    // The line must be copied before the replace below, since t points into the text being edited.
    set_chars(line, t, i);
    s.replace(0, bytes<C>(i + k), nullptr, 0);
    return line;
}

// The line that holds index: [start, end), end after its break.
template <class C>
bool line_around(const String& s, int index, int& start, int& end)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    if (index < 0 || index >= n)
        return false;
    // Back to the end of the text before the run of breaks index may be in,
    // then forward line by line, pairing breaks as the line search does.
    int q = index;
    // Index may stand on the second half of a pair or among several breaks. Starting before the
    // whole run lets the forward loop pair them from the left, the same way the other functions
    // do.
    while (q > 0 && line_break(uval(t[q - 1])))
        --q;
    int pos = q;
    while (pos > 0 && !line_break(uval(t[pos - 1])) && t[pos - 1])
        --pos;
    for (;;) {
        const int stop = next_break(t, n, pos);
        const int next = stop + break_length_at(t, n, stop);
        // The second test ends the loop at the last line, which may have no break. In
        // "a\r\nb\r\nc" with index 3, the first round gives next 3, not beyond index, and the
        // second gives [3, 6).
        if (next > index || next >= n) {
            start = pos;
            end = next;
            return true;
        }
        pos = next;
    }
}

template <class C>
bool remove_line(String& s, int& index)
{
    int start = 0, end = 0;
    if (!line_around<C>(s, index, start, end))
        return false;
    s.replace(bytes<C>(start), bytes<C>(end - start), nullptr, 0);
    // Index now stands where the following line begins, so repeated calls remove successive lines.
    // Once the last line is gone it equals the length, and the next call returns false.
    index = start;
    return true;
}

// --- Editing every line ---

bool split_lines(const String& s, Vector<String>& lines, int flags, char)
{
    // The unnamed last parameter is a tag: callers pass C() so that overloading picks split for
    // 8-bit text and split_w for UTF-16.
    return s.split(lines, nullptr, flags) > 0;
}
bool split_lines(const String& s, Vector<String>& lines, int flags, char16_t)
{
    return s.split_w(lines, nullptr, flags) > 0;
}

template <class C>
void indent(String& s, int count, C c)
{
    if (count == 0)
        return;
    Vector<String> lines;
    // When the split yields no pieces, the text stays as it is and is not freed.
    if (!split_lines(s, lines, 36, C()))
        return;
    // The negation is done in 64 bits because the lowest int has no positive counterpart in int.
    const int64_t less = -static_cast<int64_t>(count);
    for (int i = 0; i < lines.count; ++i) {
        String& line = *lines.get(i);
        if (count > 0) {
            if constexpr (sizeof(C) == 1)
                line.replace_fill(0, 0, c, count);
            else
                line.insert_fill_w(0, c, count);
            continue;
        }
        // Takes at most the blanks the line has: with count -3, a line that starts with two blanks
        // loses two and its text is not touched. The character c plays no part in this direction.
        if constexpr (sizeof(C) == 1)
            line.remove_first(static_cast<int>(less < line.count_leading_blanks() ? less : line.count_leading_blanks()));
        else
            line.remove_first_w(
                static_cast<int>(less < line.count_leading_blanks_w() ? less : line.count_leading_blanks_w()));
    }
    // The old text has to go first, because the edited lines are appended to whatever s holds.
    s.free();
    string_list_append_all(lines, s);
}

template <class C>
int trim_ends(String& s)
{
    C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    int w = 0, removed = 0;
    for (int i = 0; i < n;) {
        // The text is compacted in place. w can never pass i, so no character is overwritten
        // before it has been read.
        if (!space_or_tab(uval(t[i]))) {
            t[w++] = t[i++];
            continue;
        }
        int j = i;
        while (j < n && space_or_tab(uval(t[j])))
            ++j;
        // Blanks are dropped when they reach the end of the text or stand before a break; others
        // are copied unchanged. "a \t\r\nb  " becomes "a\r\nb" and the result is 4.
        if (j >= n || line_break(uval(t[j]))) {
            removed += j - i;
        } else {
            while (i < j)
                t[w++] = t[i++];
        }
        i = j;
    }
    // Each character was either kept or counted in removed, so w + removed is n and this cut takes
    // exactly the stale tail.
    if (removed > 0)
        s.replace(bytes<C>(w), bytes<C>(removed), nullptr, 0);
    return removed;
}

template <class C>
int trim_starts(String& s)
{
    C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    int w = 0, removed = 0;
    // The text's own start counts as the start of a line, although no break stands before it.
    bool at_start = true;
    for (int i = 0; i < n; ++i) {
        const unsigned c = uval(t[i]);
        if (at_start && space_or_tab(c)) {
            ++removed;
            continue;
        }
        // A break opens a new line start and any other kept character closes it, so blanks inside
        // a line remain. A line of blanks alone becomes empty but keeps its break.
        at_start = line_break(c);
        t[w++] = t[i];
    }
    if (removed > 0)
        s.replace(bytes<C>(w), bytes<C>(removed), nullptr, 0);
    return removed;
}

template <class C>
int normalize(String& s)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    int changed = 0;
    // A sentence end adds at most one space per two characters (". . .").
    String out;
    const int64_t room = static_cast<int64_t>(n) + n / 2 + 1;
    if (bytes<C>(1) * room > INT_MAX - 2)
        too_large();
    // The two extra bytes hold the terminator of two zeros written at the end; it is that wide for
    // 8-bit text as well.
    C* o = reinterpret_cast<C*>(out.reserve(static_cast<int>(bytes<C>(1) * room) + 2));
    int w = 0;
    for (int i = 0; i < n;) {
        const C c = t[i];
        if (c != '.' && c != ' ') {
            o[w++] = t[i++];
            continue;
        }
        // After a dot, i moves on to what follows it, so run may be 0. For a space, i stays on it
        // and run is at least 1.
        if (c == '.')
            o[w++] = t[i++];
        int j = i;
        while (j < n && t[j] == ' ')
            ++j;
        const int run = j - i;
        int keep = run;
        if (c == '.') {
            // A single space after a dot grows to two when text follows, and stays single at the
            // end of the text. Two are kept, and longer runs shrink to two. "One. Two   three"
            // becomes "One.  Two three".
            if (run == 1 && j < n)
                keep = 2;
            else if (run > 2)
                keep = 2;
        } else {
            keep = 1;
        }
        // Added and removed spaces are both counted, since they could cancel out in the length.
        // The example above gives 1 + 2 = 3.
        changed += keep > run ? keep - run : run - keep;
        for (int k = 0; k < keep; ++k)
            o[w++] = ' ';
        i = j;
    }
    // With no change the copy is dropped and s keeps its own buffer.
    if (changed > 0) {
        // The characters were written through the raw pointer, so the length and terminator must
        // be set by hand before the text is handed over.
        out.length = bytes<C>(w);
        out.data[out.length] = 0;
        out.data[out.length + 1] = 0;
        s.take(out);
    }
    return changed;
}

// --- Reordering ---

// The text's first line break, to lend to a last line that has none; CR LF
// when the text has no break.
template <class C>
void first_break_of(const String& s, C out[2], int& k)
{
    const C* t = chars_of<C>(s);
    const int n = count_of<C>(s);
    const int i = next_break(t, n, 0);
    k = break_length_at(t, n, i);
    // Reached when the text was split at zeros alone, for instance.
    if (k == 0) {
        out[0] = '\r';
        out[1] = '\n';
        k = 2;
        return;
    }
    out[0] = t[i];
    // The second element is given a value even for a single break; k tells the caller how much of
    // the array counts.
    out[1] = k == 2 ? t[i + 1] : C();
}

// Whether the line ends with a line break or, when zeros split lines, a
// zero.
template <class C>
bool ends_line(const String& line, bool zero_ends)
{
    const int n = count_of<C>(line);
    // An empty line counts as ended, which also keeps the read of the last character inside the
    // line.
    if (n < 1)
        return true;
    const C last = chars_of<C>(line)[n - 1];
    return line_break(uval(last)) || (zero_ends && last == 0);
}

// The lines of s for reordering. When there are two or more and the last
// has no break, it borrows the text's first kind of break, so that no
// order runs it into another line; lent is then that many characters.
template <class C>
void lines_for_reorder(const String& s, Vector<String>& lines, int flags, int& lent)
{
    lent = 0;
    split_lines(s, lines, flags, C());
    // Fewer than two lines cannot run into each other, so nothing is lent and lent stays 0.
    if (lines.count < 2)
        return;
    String& last = *lines.last();
    if (ends_line<C>(last, flags & 2))
        return;
    C brk[2];
    // Sets lent as well. "b\na" lends "\n" to "a"; sorted, the lines join to "a\nb\n", and
    // return_break then takes one character off to give "a\nb".
    first_break_of<C>(s, brk, lent);
    last.append_bytes(brk, bytes<C>(lent));
}

// After reordering: the text again ends without a break. The line that now
// ends the text (last) gives up its own break, measured on the line itself,
// so no two lines are joined.
template <class C>
void return_break(String& s, const String& last, int lent)
{
    // The text ended with its own break, or had too few lines, and so has nothing to give back.
    if (lent == 0)
        return;
    const C* t = chars_of<C>(last);
    const int n = count_of<C>(last);
    // A line that was split off at a zero may now be last. It has no break to give up, and the
    // zero stays.
    if (n < 1 || !line_break(uval(t[n - 1])))
        return;
    // The length can differ from lent when the text mixes breaks. Sorting "b\r\nc\na" lends CR LF
    // to "a", but "c\n" ends up last, so one character is cut, not two.
    const int k = n >= 2 && line_break(uval(t[n - 2])) && t[n - 2] != t[n - 1] ? 2 : 1;
    s.replace(s.length - bytes<C>(k), KX_ALL, nullptr, 0);
}

template <class C>
void reversed_lines(const String& s, String& out)
{
    Vector<String> lines;
    int lent = 0;
    lines_for_reorder<C>(s, lines, 39, lent);
    // Joining from the back puts the original first line at the end, which is why first() and not
    // last() is handed to return_break.
    string_list_join_reverse(out, lines);
    if (lines.count > 0)
        return_break<C>(out, *lines.first(), lent);
}

template <class C>
int sort_lines_of(String& s, bool descending)
{
    Vector<String> lines;
    int lent = 0;
    lines_for_reorder<C>(s, lines, 36, lent);
    // With one line or none there is no order to change, and the text keeps its buffer.
    if (lines.count < 2)
        return lines.count;
    if constexpr (sizeof(C) == 1)
        lines.sort_text(descending);
    else
        lines.sort_text_w(descending);
    s.free();
    string_list_append_all(lines, s);
    // The list is read after the sort, so last() is the line that now ends the text.
    return_break<C>(s, *lines.last(), lent);
    return lines.count;
}

void shuffle_wide(String& s)
{
    Vector<String> lines;
    int lent = 0;
    lines_for_reorder<char16_t>(s, lines, 39, lent);
    // Leaves an empty text alone, and keeps last() from being asked of an empty list.
    if (lines.count < 1)
        return;
    lines.shuffle();
    s.free();
    string_list_append_all(lines, s);
    return_break<char16_t>(s, *lines.last(), lent);
}

} // namespace

// ---------------------------------------------------------------------------
// Reading and counting

void String::first_line(String& out) const
{
    const int i = next_break(data, length, 0);
    // When out is this very String, it is cut in place, because setting it from its own data would
    // read what is being overwritten.
    if (&out == this)
        out.replace(i, KX_ALL, nullptr, 0);
    else
        out.set(data, i);
}

void String::random_line(String& out) const { line_at(random_int(line_count()), out); }

bool String::read_line_at(String& out, int& index) const
{
    if (index < 0 || index >= length)
        return false;
    const int start = index;
    const int stop = next_break(data, length, start);
    // Index is moved past the break before out is written, since out may be this String and its
    // data and length then change. "a\n\nb" yields "a", "" and "b". A final break yields no empty
    // last line, unlike in line_count.
    index = stop + break_length_at(data, length, stop);
    if (&out == this)
        out.keep_range(start, stop - start);
    else
        out.set(data + start, stop - start);
    return true;
}

void String::line_from(String& out, int index) const
{
    // Outside the text out is emptied, whereas read_line_at leaves it alone.
    if (index < 0 || index >= length) {
        out.free();
        return;
    }
    const int stop = next_break(data, length, index);
    if (&out == this)
        out.keep_range(index, stop - index);
    else
        out.set(data + index, stop - index);
}

bool String::line_at(int n, String& out) const
{
    const int start = start_of_line_number(n);
    // When there is no such line, out keeps its old content.
    if (start < 0)
        return false;
    line_from(out, start);
    return true;
}

int String::last_line_start() const
{
    // A text that ends in a break gives its length: the last line is then empty and starts at the
    // end.
    for (int i = length - 1; i >= 0; --i)
        if (line_break(uval(data[i])))
            return i + 1;
    return 0;
}

int String::line_count() const { return line_count_of<char>(*this); }

int String::line_count_w() const { return line_count_of<char16_t>(*this); }

int String::count_lines() const { return mem_count_lines(data, length); }

int String::count_lines_w() const { return wmem_count_lines(data_w(), length >> 1); }

int String::longest_line_length() const { return longest_line_of<char>(*this); }

int String::longest_line_length_w() const { return longest_line_of<char16_t>(*this); }

int String::max_words_per_line() const { return max_words_of<char>(*this); }

int String::max_words_per_line_w() const { return max_words_of<char16_t>(*this); }

bool String::skip_line_break_at(int& index) const { return skip_break_at<char>(*this, index); }

bool String::skip_line_break_at_w(int& index) const { return skip_break_at<char16_t>(*this, index); }

bool String::skip_line_break_before(int& index) const { return skip_break_before<char>(*this, index); }

bool String::skip_line_break_before_w(int& index) const { return skip_break_before<char16_t>(*this, index); }

// ---------------------------------------------------------------------------
// Taking lines out

String String::take_line() { return take_first_line<char>(*this); }

String String::take_line_w() { return take_first_line<char16_t>(*this); }

String String::take_last_line()
{
    int i = length - 1;
    // Mirrors take_first_line from the other end and stops at a zero as well.
    while (i >= 0 && data[i] && !line_break(uval(data[i])))
        --i;
    String line;
    if (i < 0) {
        line.take(*this);
        return line;
    }
    int cut = i;
    const char c = data[i];
    // Moves the cut before the first half of a pair. For "ab\r\ncd", i is 3 and cut is 2: "cd" is
    // returned and "ab" remains, with no stray CR.
    if (i >= 1 && ((c == '\n' && data[i - 1] == '\r') || (c == '\r' && data[i - 1] == '\n')))
        --cut;
    // Copied before the cut, which removes these bytes. If the text ends in a break, the line is
    // empty and that break is what goes.
    line.set(data + i + 1, length - i - 1);
    replace(cut, KX_ALL, nullptr, 0);
    return line;
}

bool String::remove_line_at(int& index) { return remove_line<char>(*this, index); }

bool String::remove_line_at_w(int& index) { return remove_line<char16_t>(*this, index); }

// ---------------------------------------------------------------------------
// Editing every line

void String::indent_lines(int count, char c) { indent<char>(*this, count, c); }

void String::indent_lines_w(int count, char16_t c) { indent<char16_t>(*this, count, c); }

void String::bullet_lines()
{
    // The first pass counts breaks so that the result can be allocated once at its exact size.
    // Both passes must step over pairs alike, or the writes would not match that size.
    int breaks = 0;
    for (int i = 0; i < length;) {
        const int k = break_length_at(data, length, i);
        breaks += k > 0;
        i += k > 0 ? k : 1;
    }
    // Two characters per line, and one line more than breaks: "a\nb" takes 3 + 2 * 2 = 7 for "*
    // a\n* b". An empty text becomes a lone bullet.
    const int64_t total = length + 2 * (static_cast<int64_t>(breaks) + 1);
    if (total > INT_MAX - 2)
        too_large();
    String out;
    char* o = out.set_length(static_cast<int>(total));
    *o++ = '*';
    *o++ = ' ';
    for (int i = 0; i < length;) {
        const int k = break_length_at(data, length, i);
        if (k == 0) {
            *o++ = data[i++];
            continue;
        }
        std::memcpy(o, data + i, static_cast<size_t>(k));
        o += k;
        i += k;
        *o++ = '*';
        *o++ = ' ';
    }
    take(out);
}

// The wrap points are found in the text as it stands: a line that starts
// after an inserted CR LF is searched exactly as the same line starting at
// the wrap point, so the result is built in one pass instead of one insert
// (and one move of the rest of the text) per wrap.
void String::wrap(int width, int flags, WrapSequence sequence)
{
    if (width < 1 || width >= KX_ALL)
        return;
    String out;
    int done = 0;
    for (int pos = 0; pos < length;) {
        const int from = pos;
        // The search moves pos forward itself. Requiring pos beyond done keeps an empty piece from
        // being written.
        if (find_wrap_point(pos, width, flags, sequence) && pos > done) {
            out.append_bytes(data + done, pos - done);
            out.append_bytes("\r\n", 2);
            done = pos;
        }
        // Stops when the search made no progress, which would otherwise repeat without end.
        if (pos <= from)
            break;
    }
    // Nothing was inserted, so the text is left as it is and out is dropped.
    if (done == 0)
        return;
    out.append_bytes(data + done, length - done);
    take(out);
}

void String::wrap_w(int width, int flags)
{
    if (width < 1 || width >= KX_ALL)
        return;
    String out;
    int done = 0;
    for (int pos = 0; pos < (length >> 1);) {
        const int from = pos;
        if (find_wrap_point_w(pos, width, flags) && pos > done) {
            // Positions are in units here, while append_bytes takes bytes, hence the doubling; the
            // break is 4 bytes for the same reason.
            out.append_bytes(data_w() + done, 2 * (pos - done));
            out.append_bytes(u"\r\n", 4);
            done = pos;
        }
        if (pos <= from)
            break;
    }
    if (done == 0)
        return;
    out.append_bytes(data_w() + done, 2 * ((length >> 1) - done));
    take(out);
}

int String::trim_line_ends() { return trim_ends<char>(*this); }

int String::trim_line_ends_w() { return trim_ends<char16_t>(*this); }

int String::trim_line_starts() { return trim_starts<char>(*this); }

int String::trim_line_starts_w() { return trim_starts<char16_t>(*this); }

int String::normalize_spaces() { return normalize<char>(*this); }

int String::normalize_spaces_w() { return normalize<char16_t>(*this); }

bool String::insert_crlfs(int pos, int n)
{
    if (pos < 0 || pos > length)
        return false;
    // Nothing to insert is a success as long as pos is valid; pos equal to the length appends.
    if (n < 1)
        return true;
    if (2 * static_cast<int64_t>(n) > INT_MAX - 2)
        too_large();
    if (!make_room(pos, 0, 2 * n))
        return false;
    for (int i = 0; i < n; ++i) {
        data[pos + 2 * i] = '\r';
        data[pos + 2 * i + 1] = '\n';
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reordering

void String::reverse() { mem_reverse(data, length); }

void String::lines_reversed(String& out) const { reversed_lines<char>(*this, out); }

void String::lines_reversed_w(String& out) const { reversed_lines<char16_t>(*this, out); }

void String::reverse_lines()
{
    // Built in a separate String, because the lines are read from this one while out is filled.
    String out;
    lines_reversed(out);
    take(out);
}

void String::reverse_lines_w()
{
    String out;
    lines_reversed_w(out);
    take(out);
}

int String::sort_lines(bool descending) { return sort_lines_of<char>(*this, descending); }

int String::sort_lines_w(bool descending) { return sort_lines_of<char16_t>(*this, descending); }

void String::shuffle_lines()
{
    // The byte order mark is taken off first so that it does not travel with the first line to
    // some other place.
    const int kind = strip_bom();
    if (kind == 2 || kind == 3) {
        // Kind 3 has its bytes in the other order, so units are swapped before the lines are
        // searched for and swapped back afterwards, ahead of the mark.
        if (kind == 3)
            byte_swap_w();
        shuffle_wide(*this);
        if (kind == 3)
            byte_swap_w();
        replace(0, 0, kind == 2 ? "\xFF\xFE" : "\xFE\xFF", 2);
        return;
    }
    Vector<String> lines;
    int lent = 0;
    lines_for_reorder<char>(*this, lines, 39, lent);
    if (lines.count > 0) {
        lines.shuffle();
        // The mark goes before whichever line the shuffle put first, so it again opens the text.
        if (kind == 4)
            lines.first()->replace(0, 0, "\xEF\xBB\xBF", 3);
        free();
        string_list_append_all(lines, *this);
        return_break<char>(*this, *lines.last(), lent);
    } else if (kind == 4) {
        // A text that held only the mark keeps it.
        replace(0, 0, "\xEF\xBB\xBF", 3);
    }
}

void String::shuffle_lines_w() { shuffle_wide(*this); }

// ---------------------------------------------------------------------------
// Transform entries

int transform_to_lower_latin1(String& s)
{
    s.to_lower_latin1();
    return 0;
}
int transform_to_lower_w(String& s)
{
    s.to_lower_w();
    return 0;
}
int transform_to_upper_latin1(String& s)
{
    s.to_upper_latin1();
    return 0;
}
int transform_to_upper_w(String& s)
{
    s.to_upper_w();
    return 0;
}
int transform_sentence_case(String& s)
{
    s.sentence_case_latin1();
    return 0;
}
int transform_sentence_case_w(String& s)
{
    s.sentence_case_w();
    return 0;
}
int transform_title_case(String& s)
{
    s.title_case_latin1();
    return 0;
}
int transform_title_case_w(String& s)
{
    s.title_case_w();
    return 0;
}
int transform_swap_case(String& s)
{
    s.swap_case_latin1();
    return 0;
}
int transform_swap_case_w(String& s)
{
    s.swap_case_w();
    return 0;
}
int transform_remove_duplicate_lines(String& s) { return s.remove_duplicate_lines(); }

int transform_remove_duplicate_lines_w(String& s) { return s.remove_duplicate_lines_w(); }

int transform_hex_decode(String& s) { return s.hex_decode(" "); }

int transform_hex_encode(String& s)
{
    s.hex_encode();
    return 0;
}
int transform_indent_tab(String& s)
{
    s.indent_lines(1, '\t');
    return 0;
}
int transform_indent_tab_w(String& s)
{
    s.indent_lines_w(1, u'\t');
    return 0;
}
int transform_unindent_tab(String& s)
{
    // A negative count removes, so at most one leading blank goes from a line, and the tab given
    // here has no effect.
    s.indent_lines(-1, '\t');
    return 0;
}
int transform_unindent_tab_w(String& s)
{
    s.indent_lines_w(-1, u'\t');
    return 0;
}
int transform_indent_space(String& s)
{
    s.indent_lines(1, ' ');
    return 0;
}
int transform_indent_space_w(String& s)
{
    s.indent_lines_w(1, u' ');
    return 0;
}
int transform_normalize_spaces(String& s) { return s.normalize_spaces(); }

int transform_normalize_spaces_w(String& s) { return s.normalize_spaces_w(); }

int transform_trim_line_ends(String& s) { return s.trim_line_ends(); }

int transform_trim_line_ends_w(String& s) { return s.trim_line_ends_w(); }

int transform_shuffle_lines(String& s)
{
    s.shuffle_lines();
    return 0;
}
int transform_shuffle_lines_w(String& s)
{
    s.shuffle_lines_w();
    return 0;
}
int transform_reverse(String& s)
{
    s.reverse();
    return 0;
}
int transform_reverse_lines(String& s)
{
    s.reverse_lines();
    return 0;
}
int transform_reverse_lines_w(String& s)
{
    s.reverse_lines_w();
    return 0;
}
int transform_sort_lines(String& s)
{
    // The line count that sort_lines returns is dropped, so the entry gives 0 like the others
    // without a count.
    s.sort_lines(false);
    return 0;
}
int transform_sort_lines_w(String& s)
{
    s.sort_lines_w(false);
    return 0;
}

} // namespace kx
