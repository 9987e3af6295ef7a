// Search and replace: the engine behind every replace-all of String, and
// the small replace operations that need no options record.

#include "core/search/kx_replace.h"

#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

ReplaceOptions::~ReplaceOptions() = default;

bool ReplaceOptions::ask(String& text, int position, int length)
{
    if (stop)
        return true;
    if (confirm)
        return confirm(text, *this, position, length);
    return false;
}

namespace {

// The engine over bytes or UTF-16 units.
template <class C>
struct Units;

template <>
struct Units<char> {
    static char* at(String& s) { return s.data; }
    static const char* at(const String& s) { return s.data; }
    static int count(const String& s) { return s.length; }
    static void set(String& s, const char* p, int n) { s.set(p, n); }
    static int find(const String& s, const String& needle, int start, uint32_t flags,
                    Vector<WildcardA_Portion>* pieces)
    {
        return text_find(s.data, s.length, needle.data, needle.length, start, flags, pieces);
    }
    static void fill(char* dest, const String& replacement, const char* pattern, const char* matched)
    {
        wildcard_fill_replacement(dest, replacement.data, pattern, matched, replacement.length);
    }
    static void split(Vector<WildcardA_Portion>& list, const String& pattern)
    {
        String::wildcard_split(list, pattern.data, pattern.length);
    }
    static void take(String& s, char* block, int n) { s.take_buffer(block, n); }
};

template <>
struct Units<char16_t> {
    static char16_t* at(String& s) { return s.data_w(); }
    static const char16_t* at(const String& s) { return s.data_w(); }
    static int count(const String& s) { return s.length >> 1; }
    static void set(String& s, const char16_t* p, int n) { s.set_w(p, n); }
    static int find(const String& s, const String& needle, int start, uint32_t flags,
                    Vector<WildcardA_Portion>* pieces)
    {
        return wtext_find(s.data_w(), s.length >> 1, needle.data_w(), needle.length >> 1, start, flags, pieces);
    }
    static void fill(char16_t* dest, const String& replacement, const char16_t* pattern, const char16_t* matched)
    {
        wildcard_fill_replacement_w(dest, replacement.data_w(), pattern, matched, replacement.length >> 1);
    }
    static void split(Vector<WildcardA_Portion>& list, const String& pattern)
    {
        String::wildcard_split_w(list, pattern.data_w(), pattern.length >> 1);
    }
    static void take(String& s, char16_t* block, int n) { s.take_buffer_w(block, n); }
};

// A length in units that the String's 32-bit byte count cannot hold ends
// in the out-of-memory path.
template <class C>
int checked_units(int64_t n)
{
    if (n * static_cast<int64_t>(sizeof(C)) > INT_MAX - 2)
        out_of_memory_raise(INT_MAX);
    return static_cast<int>(n);
}

template <class C>
void set_units(String& s, int n)
{
    s.set_length(n * static_cast<int>(sizeof(C)));
}

template <class C>
class Engine {
    using U = Units<C>;

public:
    Engine(String& text, ReplaceOptions& o) : text(text), o(o) {}

    int run()
    {
        const uint32_t given = o.flags;
        first_only = given & REPLACE_FIRST_ONLY;
        question = given & FIND_QUESTION_WILD;
        backwards = given & FIND_BACKWARDS;
        const bool star = given & FIND_STAR_PIECES;
        nothing = first_only ? -1 : 0;
        find_len = U::count(o.find);
        if (o.max_count < 1 || find_len < 1 || (star && backwards))
            return nothing;
        o.flags &= ~FIND_RETURN_END;
        flags = o.flags;
        // In character-set mode a match is one character of the text, and
        // '?' is a member of the set, not a wildcard.
        const bool set_mode = flags & FIND_CHAR_SET;
        match_len = set_mode ? 1 : find_len;
        if (set_mode)
            question = false;
        repl_len = U::count(o.replacement);
        if (star)
            return star_path();
        if (repl_len == match_len)
            return equal_path();
        return collecting_path();
    }

private:
    String& text;
    ReplaceOptions& o;
    uint32_t flags = 0;
    bool first_only = false;
    bool question = false;
    bool backwards = false;
    int nothing = 0;
    int find_len = 0;
    int match_len = 0;
    int repl_len = 0;
    bool current_ready = false;

    // Puts the replacement of the match at p into the current field.
    void prepare(int p)
    {
        if (!question) {
            // The same text for every match: copied once.
            if (!current_ready)
                o.current = o.replacement;
            current_ready = true;
            return;
        }
        o.current = o.replacement;
        if (repl_len > 0)
            U::fill(U::at(o.current), o.replacement, U::at(o.find), U::at(text) + p);
    }

    int next_start(int p) const { return backwards ? p : p + match_len; }

    // Same length: every replacement is written over its match.
    int equal_path()
    {
        int replaced = 0;
        int handled = 0;
        int skipped = 0;
        int pos = o.start;
        for (;;) {
            const int p = U::find(text, o.find, pos, flags, nullptr);
            if (p < 0)
                break;
            if (skipped < o.skip) {
                ++skipped;
            } else {
                prepare(p);
                if (!o.ask(text, p, match_len)) {
                    if (repl_len > 0)
                        std::memcpy(U::at(text) + p, U::at(o.current), static_cast<size_t>(repl_len) * sizeof(C));
                    o.last_position = p;
                    ++replaced;
                    if (first_only)
                        return p;
                }
                if (++handled >= o.max_count)
                    break;
            }
            pos = next_start(p);
        }
        return first_only ? -1 : replaced;
    }

    // Other lengths: the matches are collected first, then the text is
    // rebuilt in one pass.
    int collecting_path()
    {
        Vector<int> found;
        int skipped = 0;
        int pos = o.start;
        for (;;) {
            const int p = U::find(text, o.find, pos, flags, nullptr);
            if (p < 0)
                break;
            if (skipped < o.skip) {
                ++skipped;
            } else {
                prepare(p);
                if (!o.ask(text, p, match_len))
                    found.add(p);
                if (found.count >= o.max_count)
                    break;
            }
            if (first_only)
                break;
            pos = next_start(p);
        }
        if (found.count < 1)
            return nothing;
        if (backwards)
            found.reverse();
        const int count = found.count;
        const int n = U::count(text);
        const int d = repl_len - match_len;
        if (d < 0) {
            // Front to back: everything moves down.
            C* t = U::at(text);
            int write = *found.at(0);
            for (int i = 0; i < count; ++i) {
                const int p = *found.at(i);
                prepare(p); // from the match, before anything is written over it
                if (repl_len > 0)
                    std::memcpy(t + write, U::at(o.current), static_cast<size_t>(repl_len) * sizeof(C));
                o.last_position = write;
                write += repl_len;
                const int stretch_end = i + 1 < count ? *found.at(i + 1) : n;
                const int from = p + match_len;
                if (stretch_end > from)
                    std::memmove(t + write, t + from, static_cast<size_t>(stretch_end - from) * sizeof(C));
                write += stretch_end - from;
            }
            set_units<C>(text, write);
        } else {
            // Lengthen first, then back to front: everything moves up.
            const int new_n = checked_units<C>(static_cast<int64_t>(n) + static_cast<int64_t>(count) * d);
            set_units<C>(text, new_n);
            C* t = U::at(text);
            for (int i = count - 1; i >= 0; --i) {
                const int p = *found.at(i);
                const int stretch_end = i + 1 < count ? *found.at(i + 1) : n;
                const int from = p + match_len;
                const int to = p + (i + 1) * d + match_len;
                if (stretch_end > from)
                    std::memmove(t + to, t + from, static_cast<size_t>(stretch_end - from) * sizeof(C));
                prepare(p);
                const int q = p + i * d;
                std::memcpy(t + q, U::at(o.current), static_cast<size_t>(repl_len) * sizeof(C));
                o.last_position = q;
            }
        }
        return first_only ? o.last_position : count;
    }

    // Where piece j of a match ends.
    int piece_end(const WildcardA_Portion& piece) const
    {
        const int chars = U::count(piece.text);
        if (flags & FIND_CHAR_SET)
            return piece.position + (chars > 0 ? 1 : 0);
        return piece.position + chars;
    }

    // '*' patterns: the matches are found first, their replacements built,
    // and the new text assembled in one block.
    int star_path()
    {
        Vector<WildcardA_Occurrence> matches;
        const int n = U::count(text);
        const int64_t wanted = first_only ? static_cast<int64_t>(o.skip) + 1
                                          : static_cast<int64_t>(o.skip) + o.max_count;
        int pos = o.start > 0 ? o.start : 0;
        while (matches.count < wanted) {
            WildcardA_Occurrence* m = matches.add_new();
            if (U::find(text, o.find, pos, flags, m) < 0) {
                matches.remove_last();
                break;
            }
            const int begin = m->at(0)->position;
            const int end = piece_end(*m->at(m->count - 1));
            // A match of no characters is passed by one, so that the next
            // search moves on.
            pos = end > begin ? end : begin + 1;
            if (pos > n)
                break;
        }
        if (o.skip > 0)
            matches.remove_first(o.skip);
        if (matches.count < 1)
            return nothing;

        Vector<WildcardA_Portion> portions;
        U::split(portions, o.replacement);
        Vector<String> built;
        int64_t total = n;
        for (int i = 0; i < matches.count;) {
            const WildcardA_Occurrence& m = *matches.at(i);
            build(m, portions, o.current);
            const int begin = m.at(0)->position;
            const int length = piece_end(*m.at(m.count - 1)) - begin;
            if (o.ask(text, begin, length)) {
                matches.remove(i);
                continue;
            }
            total += U::count(o.current) - length;
            built.add(o.current);
            ++i;
        }
        if (matches.count < 1)
            return nothing;

        const int new_n = checked_units<C>(total);
        C* block = nullptr;
        if (new_n > 0) {
            block = static_cast<C*>(mem_realloc(nullptr, new_n * static_cast<int>(sizeof(C)) + 2));
            const C* t = U::at(text);
            int read = 0;
            int write = 0;
            for (int i = 0; i < matches.count; ++i) {
                const WildcardA_Occurrence& m = *matches.at(i);
                const int begin = m.at(0)->position;
                const int stretch = begin - read;
                if (stretch > 0)
                    std::memcpy(block + write, t + read, static_cast<size_t>(stretch) * sizeof(C));
                write += stretch;
                const String& r = *built.at(i);
                const int r_len = U::count(r);
                if (r_len > 0)
                    std::memcpy(block + write, U::at(r), static_cast<size_t>(r_len) * sizeof(C));
                o.last_position = write;
                write += r_len;
                read = piece_end(*m.at(m.count - 1));
            }
            if (n > read)
                std::memcpy(block + write, t + read, static_cast<size_t>(n - read) * sizeof(C));
        } else {
            o.last_position = 0;
        }
        U::take(text, block, new_n);
        return first_only ? o.last_position : matches.count;
    }

    // The replacement of one '*' match: replacement portion j (its '?'s
    // filled from what find piece j matched), then what the j-th '*' of
    // the find pattern matched, while portions follow.
    void build(const WildcardA_Occurrence& m, const Vector<WildcardA_Portion>& portions, String& out)
    {
        out.clear();
        const C* t = U::at(text);
        for (int j = 0; j < portions.count; ++j) {
            const String& portion = portions.at(j)->text;
            const int chars = U::count(portion);
            if (chars > 0) {
                const int at = U::count(out);
                const String& piece_text = j < m.count ? m.at(j)->text : portion;
                // The pieces are found in the text as they stand, so the
                // matched text of piece j is as long as the piece.
                if (question && j < m.count && U::count(piece_text) > 0) {
                    set_units<C>(out, at + chars);
                    U::fill(U::at(out) + at, portion, U::at(piece_text), t + m.at(j)->position);
                } else {
                    append(out, U::at(portion), chars);
                }
            }
            if (j + 1 < portions.count && j + 1 < m.count) {
                const int a = piece_end(*m.at(j));
                const int b = m.at(j + 1)->position;
                if (b > a)
                    append(out, t + a, b - a);
            }
        }
    }

    static void append(String& out, const C* p, int n)
    {
        const int at = U::count(out);
        set_units<C>(out, checked_units<C>(static_cast<int64_t>(at) + n));
        std::memcpy(U::at(out) + at, p, static_cast<size_t>(n) * sizeof(C));
    }
};

// Builds the text that replace_char_with_cstr and replace_line_breaks
// make: every occurrence found by match (which gives the characters it
// covers, 0 for none) becomes the n characters at s. Returns how many.
template <class C, class Match>
int rebuild(String& text, const C* s, int n, Match match)
{
    const int len = Units<C>::count(text);
    const C* t = Units<C>::at(text);
    int occurrences = 0;
    int64_t new_len = 0;
    for (int i = 0; i < len;) {
        const int k = match(t, len, i);
        if (k > 0) {
            ++occurrences;
            new_len += n;
            i += k;
        } else {
            ++new_len;
            ++i;
        }
    }
    if (occurrences == 0)
        return 0;
    const int total = checked_units<C>(new_len);
    C* block = nullptr;
    if (total > 0) {
        block = static_cast<C*>(mem_realloc(nullptr, total * static_cast<int>(sizeof(C)) + 2));
        int w = 0;
        for (int i = 0; i < len;) {
            const int k = match(t, len, i);
            if (k > 0) {
                if (n > 0)
                    std::memcpy(block + w, s, static_cast<size_t>(n) * sizeof(C));
                w += n;
                i += k;
            } else {
                block[w++] = t[i++];
            }
        }
    }
    Units<C>::take(text, block, total);
    return occurrences;
}

template <class C>
int line_break_at(const C* t, int len, int i)
{
    const C c = t[i];
    if (c != '\r' && c != '\n')
        return 0;
    if (i + 1 < len && (t[i + 1] == '\r' || t[i + 1] == '\n') && t[i + 1] != c)
        return 2;
    return 1;
}

template <class C>
int search_replace_units(String& text, const C* find, int find_len, const C* replacement, int replacement_len,
                         uint32_t flags, int start, int max_count, int skip)
{
    ReplaceOptions o;
    Units<C>::set(o.find, find, find_len);
    Units<C>::set(o.replacement, replacement, replacement_len);
    o.flags = flags;
    o.start = start;
    o.max_count = max_count;
    o.skip = skip;
    return Engine<C>(text, o).run();
}

} // namespace

int String::search_replace_run(ReplaceOptions& options) { return Engine<char>(*this, options).run(); }

int String::search_replace_run_w(ReplaceOptions& options) { return Engine<char16_t>(*this, options).run(); }

int String::search_replace(const char* find, int find_len, const char* replacement, int replacement_len,
                           uint32_t flags, int start, int max_count, int skip)
{
    return search_replace_units(*this, find, find_len, replacement, replacement_len, flags, start, max_count, skip);
}

int String::search_replace_w(const char16_t* find, int find_len, const char16_t* replacement, int replacement_len,
                             uint32_t flags, int start, int max_count, int skip)
{
    return search_replace_units(*this, find, find_len, replacement, replacement_len, flags, start, max_count, skip);
}

int String::replace_all(const char* find, const char* replacement, uint32_t flags, int start, int max_count, int skip)
{
    return search_replace(find, KX_ALL, replacement, KX_ALL, flags, start, max_count, skip);
}

int String::replace_all_w(const char16_t* find, const char16_t* replacement, uint32_t flags, int start,
                          int max_count, int skip)
{
    return search_replace_w(find, KX_ALL, replacement, KX_ALL, flags, start, max_count, skip);
}

int String::replace_all_with_string(const char* find, const String& replacement, uint32_t flags, int start,
                                    int max_count, int skip)
{
    return search_replace(find, KX_ALL, replacement.data, replacement.length, flags, start, max_count, skip);
}

int String::replace_all_with_string_w(const char16_t* find, const String& replacement, uint32_t flags, int start,
                                      int max_count, int skip)
{
    return search_replace_w(find, KX_ALL, replacement.data_w(), replacement.length >> 1, flags, start, max_count,
                            skip);
}

int String::replace_all_strings(const String& find, const String& replacement, uint32_t flags, int start,
                                int max_count, int skip)
{
    return search_replace(find.data, find.length, replacement.data, replacement.length, flags, start, max_count,
                          skip);
}

int String::mask_occurrences(const String& find, uint32_t flags, int start, int max_count, int skip)
{
    return search_replace(find.data, find.length, "*", 1, flags, start, max_count, skip);
}

int String::undouble_quotes() { return replace_all("\"\"", "\""); }

int String::undouble_quotes_w()
{
    const int n = length >> 1;
    char16_t* t = data_w();
    int write = 0;
    int pairs = 0;
    for (int i = 0; i < n; ++i) {
        t[write++] = t[i];
        if (t[i] == '"' && i + 1 < n && t[i + 1] == '"') {
            ++i; // the second quote of the pair goes
            ++pairs;
        }
    }
    if (pairs > 0)
        set_length(write * 2);
    return pairs;
}

int String::replace_char(char a, char b)
{
    int changed = 0;
    for (int i = 0; i < length; ++i)
        if (data[i] == a) {
            data[i] = b;
            ++changed;
        }
    return changed;
}

int String::replace_char_w(char16_t a, char16_t b)
{
    const int n = length >> 1;
    char16_t* t = data_w();
    int changed = 0;
    for (int i = 0; i < n; ++i)
        if (t[i] == a) {
            t[i] = b;
            ++changed;
        }
    return changed;
}

int String::replace_char_with_cstr(char c, const char* s)
{
    return rebuild(*this, s, cstr_length(s), [c](const char* t, int, int i) { return t[i] == c ? 1 : 0; });
}

int String::replace_char_with_cstr_w(char16_t c, const char16_t* s)
{
    return rebuild(*this, s, wcstr_length(s), [c](const char16_t* t, int, int i) { return t[i] == c ? 1 : 0; });
}

int String::replace_line_breaks(const char* s)
{
    return rebuild(*this, s, cstr_length(s), line_break_at<char>);
}

int String::replace_line_breaks_w()
{
    static const char16_t space[] = {' ', 0};
    return rebuild(*this, space, 1, line_break_at<char16_t>);
}

bool String::replace_first(const char* find, const char* replacement)
{
    const int m = cstr_length(find);
    const int p = text_find(data, length, find, m, 0, 0, nullptr);
    if (p < 0)
        return false;
    replace(p, m, replacement, cstr_length(replacement));
    return true;
}

bool String::replace_first_w(const char16_t* find, const char16_t* replacement)
{
    const int m = wcstr_length(find);
    const int p = wtext_find(data_w(), length >> 1, find, m, 0, 0, nullptr);
    if (p < 0)
        return false;
    replace(p * 2, m * 2, replacement, wcstr_length(replacement) * 2);
    return true;
}

bool String::replace_percent1_w(const char16_t* s)
{
    static const char16_t percent1[] = {'%', '1', 0};
    const int n = length >> 1;
    const int p = wtext_find(data_w(), n, percent1, 2, n, FIND_BACKWARDS, nullptr);
    if (p < 0)
        return false;
    replace(p * 2, 4, s, wcstr_length(s) * 2);
    return true;
}

} // namespace kx
