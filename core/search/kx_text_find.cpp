#include "core/search/kx_text_find.h"

#include "core/text/kx_char.h"
#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"
#include "platform/text/pf_unicode.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kx {

namespace {

// Flags that never reach the search of one '*' piece: whole words and the
// end index apply to the whole match, and pieces are found forwards.
constexpr uint32_t kPieceDropped = FIND_WHOLE_WORDS | FIND_STAR_PIECES | FIND_RETURN_END | FIND_BACKWARDS;

int text_length(const char* t, int n) { return (n < 0 || n == KX_ALL) ? cstr_length(t) : n; }
int text_length(const char16_t* t, int n) { return (n < 0 || n == KX_ALL) ? wcstr_length(t) : n; }
int needle_length(const char* s, int n) { return n == KX_ALL ? cstr_length(s) : n; }
int needle_length(const char16_t* s, int n) { return n == KX_ALL ? wcstr_length(s) : n; }

inline unsigned uval(char c) { return static_cast<unsigned char>(c); }
inline unsigned uval(char16_t c) { return c; }

inline bool is_surrogate(unsigned u) { return u >= 0xD800 && u <= 0xDFFF; }

// A work block of bytes; sizes the allocator cannot take end in the
// out-of-memory path.
void* allocate(int64_t bytes)
{
    if (bytes > INT_MAX)
        out_of_memory_raise(INT_MAX);
    return mem_realloc(nullptr, static_cast<int>(bytes));
}

// ---------------------------------------------------------------------------
// UTF-16 case folding by table

// The invariant ignore-case comparison folds code point by code point. Every
// BMP letter folds to a BMP letter, so for texts without surrogates that
// comparison is a comparison of folded units; the table holds the folded
// unit of each BMP value (surrogates as they are). exact is false if the
// platform ever folds a BMP value out of the BMP: the searches then compare
// through wmem_compare_i alone.
struct FoldTable {
    char16_t unit[65536];
    bool exact = true;

    FoldTable()
    {
        for (unsigned c = 0; c < 65536; ++c) {
            char32_t f = is_surrogate(c) ? c : pf_case_fold(c);
            if (f > 0xFFFF || (!is_surrogate(c) && is_surrogate(f))) {
                exact = false;
                f = c;
            }
            unit[c] = static_cast<char16_t>(f);
        }
    }
};

const FoldTable& fold_table()
{
    static const FoldTable table;
    return table;
}

// ---------------------------------------------------------------------------
// Comparisons of one candidate

unsigned char fold_ascii(unsigned c) { return char_lower_ascii(static_cast<int>(c)); }

// n bytes ignoring ASCII case; a zero byte that both share ends the compare.
bool equal_i8(const char* a, const char* b, int n)
{
    for (int k = 0; k < n; ++k) {
        const unsigned ca = uval(a[k]);
        const unsigned cb = uval(b[k]);
        if (ca != cb && fold_ascii(ca) != fold_ascii(cb))
            return false;
        if (ca == 0)
            return true;
    }
    return true;
}

template <class C>
bool equal_wild(const C* s, const C* pattern, int n, bool ignore_case)
{
    for (int k = 0; k < n; ++k) {
        const C p = pattern[k];
        if (p == '?')
            continue;
        if (s[k] == p)
            continue;
        if (!ignore_case)
            return false;
        if constexpr (sizeof(C) == 1) {
            if (char_upper_ascii(uval(s[k])) != char_upper_ascii(uval(p)))
                return false;
        } else {
            if (wchar_upper(s[k]) != wchar_upper(p))
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scanning for one character

// The first k in [lo, hi] with t[k] == u, or -1.
int find_unit(const char* t, int lo, int hi, unsigned u)
{
    if (lo > hi)
        return -1;
    const void* h = std::memchr(t + lo, static_cast<int>(u), static_cast<size_t>(hi - lo) + 1);
    return h ? static_cast<int>(static_cast<const char*>(h) - t) : -1;
}

int find_unit(const char16_t* t, int lo, int hi, unsigned u)
{
    // Four units per 64-bit word: a unit equal to u is a zero lane of w ^ pattern.
    constexpr uint64_t ones = 0x0001000100010001ULL;
    constexpr uint64_t highs = 0x8000800080008000ULL;
    const uint64_t pattern = ones * u;
    int k = lo;
    for (; k + 3 <= hi; k += 4) {
        uint64_t w;
        std::memcpy(&w, t + k, 8);
        const uint64_t x = w ^ pattern;
        if ((x - ones) & ~x & highs)
            break;
    }
    for (; k <= hi; ++k)
        if (t[k] == u)
            return k;
    return -1;
}

// The last k in [lo, hi] with t[k] == u, or -1.
int find_unit_reverse(const char* t, int lo, int hi, unsigned u)
{
    if (lo > hi)
        return -1;
    const void* h = memrchr(t + lo, static_cast<int>(u), static_cast<size_t>(hi - lo) + 1);
    return h ? static_cast<int>(static_cast<const char*>(h) - t) : -1;
}

int find_unit_reverse(const char16_t* t, int lo, int hi, unsigned u)
{
    for (int k = hi; k >= lo; --k)
        if (t[k] == u)
            return k;
    return -1;
}

// The first k in [lo, hi] whose byte equals the ASCII letter lower (either
// case) once bit 0x20 is set; a few other bytes pass too and are weeded out
// by the caller's compare.
int find_letter_candidate(const char* t, int lo, int hi, unsigned lower)
{
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    constexpr uint64_t case_bits = 0x2020202020202020ULL;
    const uint64_t pattern = ones * lower;
    int k = lo;
    for (; k + 7 <= hi; k += 8) {
        uint64_t w;
        std::memcpy(&w, t + k, 8);
        const uint64_t x = (w | case_bits) ^ pattern;
        const uint64_t z = (x - ones) & ~x & highs;
        if (z)
            return k + (__builtin_ctzll(z) >> 3);
    }
    for (; k <= hi; ++k)
        if ((uval(t[k]) | 0x20) == lower)
            return k;
    return -1;
}

// ---------------------------------------------------------------------------
// The test of a needle at a position, chosen once per search

enum class Mode : uint8_t { exact, ignore_case, wild, wild_ignore_case, set, set_ignore_case };

template <class C>
class Matcher {
public:
    int len = 0; // characters a match covers

    void init(const C* text, const C* needle, int m, uint32_t flags)
    {
        t = text;
        nd = needle;
        this->m = m;
        const bool ignore_case = flags & FIND_IGNORE_CASE;
        if (flags & FIND_CHAR_SET) {
            mode = ignore_case ? Mode::set_ignore_case : Mode::set;
            len = 1;
            if constexpr (sizeof(C) == 1) {
                std::memset(members, 0, sizeof members);
                for (int k = 0; k < m; ++k) {
                    const unsigned c = uval(nd[k]);
                    if (!c)
                        continue;
                    members[c] = true;
                    if (ignore_case) {
                        members[char_lower_ascii(static_cast<int>(c))] = true;
                        members[char_upper_ascii(static_cast<int>(c))] = true;
                    }
                }
            } else {
                fold_units = ignore_case && fold_table().exact;
            }
            return;
        }
        len = m;
        if (flags & FIND_QUESTION_WILD) {
            mode = ignore_case ? Mode::wild_ignore_case : Mode::wild;
            anchor = -1;
            for (int k = 0; k < m; ++k)
                if (nd[k] != '?') {
                    anchor = k;
                    break;
                }
            return;
        }
        mode = ignore_case ? Mode::ignore_case : Mode::exact;
        if constexpr (sizeof(C) == 2) {
            if (ignore_case) {
                fold_units = fold_table().exact;
                for (int k = 0; k < m && fold_units; ++k)
                    if (is_surrogate(nd[k]))
                        fold_units = false;
            }
        }
    }

    // Whether a match starts at i (i + len <= the text's length).
    bool test(int i) const
    {
        switch (mode) {
        case Mode::exact:
            return std::memcmp(t + i, nd, static_cast<size_t>(m) * sizeof(C)) == 0;
        case Mode::ignore_case:
            return equal_i(i);
        case Mode::wild:
            return equal_wild(t + i, nd, m, false);
        case Mode::wild_ignore_case:
            return equal_wild(t + i, nd, m, true);
        case Mode::set:
        case Mode::set_ignore_case:
            return member(uval(t[i]));
        }
        return false;
    }

    // The first match start in [lo, hi], or -1 (hi + len <= the length).
    int first(int lo, int hi) const
    {
        if (lo > hi)
            return -1;
        switch (mode) {
        case Mode::exact:
            return first_exact(lo, hi);
        case Mode::ignore_case:
            return first_ignore_case(lo, hi);
        case Mode::wild:
        case Mode::wild_ignore_case:
            return first_wild(lo, hi);
        case Mode::set:
        case Mode::set_ignore_case:
            for (int i = lo; i <= hi; ++i)
                if (member(uval(t[i])))
                    return i;
            return -1;
        }
        return -1;
    }

    // The last match start in [lo, hi], or -1.
    int last(int lo, int hi) const
    {
        if (mode == Mode::exact) {
            for (int i = hi; i >= lo; --i) {
                i = find_unit_reverse(t, lo, i, uval(nd[0]));
                if (i < 0)
                    return -1;
                if (std::memcmp(t + i + 1, nd + 1, static_cast<size_t>(m - 1) * sizeof(C)) == 0)
                    return i;
            }
            return -1;
        }
        for (int i = hi; i >= lo; --i)
            if (test(i))
                return i;
        return -1;
    }

private:
    const C* t = nullptr;
    const C* nd = nullptr;
    int m = 0;
    Mode mode = Mode::exact;
    int anchor = -1;         // '?' modes: the first needle character that is not '?'
    bool fold_units = false; // UTF-16 ignoring case: compare through the fold table
    bool members[sizeof(C) == 1 ? 256 : 1]; // filled by init in set mode only

    bool equal_i(int i) const
    {
        if constexpr (sizeof(C) == 1) {
            return equal_i8(t + i, nd, m);
        } else {
            if (!fold_units)
                return wmem_compare_i(t + i, nd, m) == 0;
            const char16_t* f = fold_table().unit;
            for (int k = 0; k < m; ++k)
                if (f[t[i + k]] != f[nd[k]])
                    return false;
            return true;
        }
    }

    bool member(unsigned c) const
    {
        if constexpr (sizeof(C) == 1) {
            return members[c];
        } else {
            if (!c)
                return false;
            const bool ignore_case = mode == Mode::set_ignore_case;
            for (int k = 0; k < m; ++k) {
                const unsigned s = nd[k];
                if (!s)
                    continue;
                if (s == c)
                    return true;
                if (!ignore_case)
                    continue;
                if (fold_units) {
                    if (fold_table().unit[s] == fold_table().unit[c])
                        return true;
                } else {
                    const char16_t u = static_cast<char16_t>(c);
                    if (wmem_compare_i(&u, nd + k, 1) == 0)
                        return true;
                }
            }
            return false;
        }
    }

    int first_exact(int lo, int hi) const
    {
        if constexpr (sizeof(C) == 1) {
            // The first byte's candidates while they are few (no set-up cost
            // for a match close by), then memmem (linear in the worst case).
            const size_t rest = static_cast<size_t>(m - 1);
            int i = lo;
            for (int tries = 0; tries < 16; ++tries) {
                i = find_unit(t, i, hi, uval(nd[0]));
                if (i < 0)
                    return -1;
                if (std::memcmp(t + i + 1, nd + 1, rest) == 0)
                    return i;
                if (++i > hi)
                    return -1;
            }
            const void* h = memmem(t + i, static_cast<size_t>(hi - i) + static_cast<size_t>(m), nd,
                                   static_cast<size_t>(m));
            return h ? static_cast<int>(static_cast<const char*>(h) - t) : -1;
        } else {
            const size_t rest = static_cast<size_t>(m - 1) * sizeof(C);
            for (int i = lo; i <= hi; ++i) {
                i = find_unit(t, i, hi, nd[0]);
                if (i < 0)
                    return -1;
                if (std::memcmp(t + i + 1, nd + 1, rest) == 0)
                    return i;
            }
            return -1;
        }
    }

    int first_ignore_case(int lo, int hi) const
    {
        if constexpr (sizeof(C) == 1) {
            const unsigned c0 = uval(nd[0]);
            const bool letter = is_alpha_ascii(static_cast<int>(c0));
            const unsigned lower = c0 | 0x20;
            for (int i = lo; i <= hi; ++i) {
                i = letter ? find_letter_candidate(t, i, hi, lower) : find_unit(t, i, hi, c0);
                if (i < 0)
                    return -1;
                if (equal_i8(t + i, nd, m))
                    return i;
            }
            return -1;
        } else {
            if (!fold_units) {
                for (int i = lo; i <= hi; ++i)
                    if (wmem_compare_i(t + i, nd, m) == 0)
                        return i;
                return -1;
            }
            const char16_t* f = fold_table().unit;
            const char16_t f0 = f[nd[0]];
            for (int i = lo; i <= hi; ++i)
                if (f[t[i]] == f0 && equal_i(i))
                    return i;
            return -1;
        }
    }

    int first_wild(int lo, int hi) const
    {
        if (anchor < 0)
            return lo; // only '?': every position matches
        const bool ignore_case = mode == Mode::wild_ignore_case;
        const unsigned a = uval(nd[anchor]);
        for (int i = lo; i <= hi; ++i) {
            int j;
            if constexpr (sizeof(C) == 1) {
                if (ignore_case && is_alpha_ascii(static_cast<int>(a)))
                    j = find_letter_candidate(t, i + anchor, hi + anchor, a | 0x20);
                else
                    j = find_unit(t, i + anchor, hi + anchor, a);
            } else {
                if (ignore_case) {
                    const char16_t ua = wchar_upper(static_cast<char16_t>(a));
                    j = -1;
                    for (int k = i + anchor; k <= hi + anchor; ++k)
                        if (t[k] == a || wchar_upper(t[k]) == ua) {
                            j = k;
                            break;
                        }
                } else {
                    j = find_unit(t, i + anchor, hi + anchor, a);
                }
            }
            if (j < 0)
                return -1;
            i = j - anchor;
            if (equal_wild(t + i, nd, m, ignore_case))
                return i;
        }
        return -1;
    }
};

inline bool word_char(char, unsigned c, bool high) { return is_word_char(static_cast<int>(c), high); }
inline bool word_char(char16_t, unsigned c, bool) { return is_identifier_char_w(static_cast<int>(c)); }

template <class C>
bool whole_word_at(const C* t, int n, int i, int len, bool high)
{
    const unsigned before = i > 0 ? uval(t[i - 1]) : 0;
    const unsigned after = i + len < n ? uval(t[i + len]) : 0;
    return !word_char(C(), before, high) && !word_char(C(), after, high);
}

// Forwards: the first match starting in [i, last]. Double-quoted sections
// are passed over with FIND_SKIP_QUOTED (a match may still start before a
// quote and run into the section); an unclosed section ends the search.
template <class C>
int scan_forward(const C* t, int n, const Matcher<C>& mt, int i, int last, uint32_t flags)
{
    const bool quoted = flags & FIND_SKIP_QUOTED;
    const bool whole = flags & FIND_WHOLE_WORDS;
    const bool high = flags & FIND_HIGH_WORD_CHARS;
    while (i <= last) {
        int seg_last = last;
        if (quoted) {
            const int q = find_unit(t, i, last, '"');
            if (q == i) {
                const int close = find_unit(t, i + 1, n - 1, '"');
                if (close < 0)
                    return -1;
                i = close + 1;
                continue;
            }
            if (q > 0)
                seg_last = q - 1;
        }
        int c = mt.first(i, seg_last);
        while (c >= 0 && whole && !whole_word_at(t, n, c, mt.len, high))
            c = mt.first(c + 1, seg_last);
        if (c >= 0)
            return c;
        i = seg_last + 1;
    }
    return -1;
}

// Backwards from below lim: the last match that ends at or before lim.
template <class C>
int scan_backward(const C* t, int n, const Matcher<C>& mt, int lim, uint32_t flags)
{
    const bool quoted = flags & FIND_SKIP_QUOTED;
    const bool whole = flags & FIND_WHOLE_WORDS;
    const bool high = flags & FIND_HIGH_WORD_CHARS;
    const int last = lim - mt.len; // the highest start a match may have
    int i = lim - 1;
    while (i >= 0) {
        int seg_lo = 0;
        if (quoted) {
            const int q = find_unit_reverse(t, 0, i, '"');
            if (q == i) {
                const int open = find_unit_reverse(t, 0, i - 1, '"');
                if (open < 0)
                    return -1;
                i = open - 1;
                continue;
            }
            seg_lo = q + 1; // 0 when there is no quote
        }
        const int hi = i < last ? i : last;
        int c = mt.last(seg_lo, hi);
        while (c >= 0 && whole && !whole_word_at(t, n, c, mt.len, high))
            c = c > seg_lo ? mt.last(seg_lo, c - 1) : -1;
        if (c >= 0)
            return c;
        i = seg_lo - 1; // the quote below the section, or -1
    }
    return -1;
}

template <class C>
int find_plain(const C* t, int n, const C* needle, int m, int start, uint32_t flags)
{
    Matcher<C> mt;
    mt.init(t, needle, m, flags);
    if (mt.len > n)
        return -1;
    int r;
    if (flags & FIND_BACKWARDS) {
        int lim = start < n ? start : n;
        if (lim < 0)
            lim = 0;
        r = scan_backward(t, n, mt, lim, flags);
    } else {
        r = scan_forward(t, n, mt, start > 0 ? start : 0, n - mt.len, flags);
    }
    if (r >= 0 && (flags & FIND_RETURN_END))
        r += mt.len;
    return r;
}

// ---------------------------------------------------------------------------
// The '*' search

const char* piece_text(const WildcardA_Portion& p, char) { return p.text.data; }
const char16_t* piece_text(const WildcardA_Portion& p, char16_t) { return p.text.data_w(); }
int piece_length(const WildcardA_Portion& p, char) { return p.text.length; }
int piece_length(const WildcardA_Portion& p, char16_t) { return p.text.length >> 1; }

void split_pattern(Vector<WildcardA_Portion>& list, const char* p, int n) { String::wildcard_split(list, p, n); }
void split_pattern(Vector<WildcardA_Portion>& list, const char16_t* p, int n) { String::wildcard_split_w(list, p, n); }

// Matches the pieces of a split pattern in order.
//
// Each piece is found from where the one before it ended; when the pieces
// after it cannot follow, the next occurrence of the piece is tried (its
// search goes on from the end of the occurrence before). Unless '*' may
// cross lines, the text between two pieces holds no CR or LF. Each piece
// remembers where its last search ended, so searching again from a
// position before that occurrence costs nothing.
//
// Trying later occurrences is exponential in the number of pieces. It is
// needed only at the first piece, when no piece between the first and the
// last can match a CR or LF or when '*' crosses lines: then whether pieces
// k, k+1, ... (k >= 1) match from a position e is decided by the first
// occurrence of piece k alone, and once they fail from e they fail from
// every later position up to the line break after e (up to the end when
// lines are crossed). The search keeps that range and passes over the
// occurrences of the first piece that would land in it, so it runs in
// linear time. Other patterns (and searches that skip quoted sections)
// backtrack as described, within a budget of steps proportional to the
// text; past it the search gives up as if nothing matched, so no input can
// hold it up for long.
template <class C>
class StarSearch {
public:
    StarSearch(const C* text, int n, Vector<WildcardA_Portion>& pieces, uint32_t flags)
        : t(text), n(n), list(pieces), count(pieces.count), flags(flags & ~kPieceDropped)
    {
        cross = flags & FIND_STAR_CROSSES_LINES;
        const int64_t cells = count > 0 ? count : 1;
        matchers = static_cast<Matcher<C>*>(allocate(cells * static_cast<int64_t>(sizeof(Matcher<C>))));
        ints = static_cast<int*>(allocate(cells * 9 * static_cast<int64_t>(sizeof(int))));
        pos = ints;
        from = ints + cells;
        len = ints + 2 * cells;
        chars = ints + 3 * cells;
        seen_from = ints + 4 * cells;
        seen_at = ints + 5 * cells;
        brk_from = ints + 6 * cells;
        brk_to = ints + 7 * cells;
        brk_at = ints + 8 * cells;
        quoted = flags & FIND_SKIP_QUOTED;
        const bool wild = flags & FIND_QUESTION_WILD;
        const bool set = flags & FIND_CHAR_SET;
        // Skipping quoted sections makes where a piece is found depend on
        // whether the search starts inside a section, so later positions
        // can find more: such searches backtrack as stated.
        monotone = !(flags & FIND_SKIP_QUOTED);
        for (int k = 0; k < count; ++k) {
            const WildcardA_Portion& piece = *list.at(k);
            const C* p = piece_text(piece, C());
            chars[k] = piece_length(piece, C());
            new (&matchers[k]) Matcher<C>();
            seen_from[k] = 1;
            seen_at[k] = 0;
            brk_from[k] = 1;
            brk_to[k] = 0;
            brk_at[k] = -1;
            if (chars[k] > 0)
                matchers[k].init(t, p, chars[k], this->flags);
            len[k] = chars[k] > 0 ? matchers[k].len : 0;
            if (k >= 1 && k + 1 < count && !cross) {
                for (int j = 0; j < chars[k]; ++j)
                    if (p[j] == '\r' || p[j] == '\n' || (wild && !set && p[j] == '?'))
                        monotone = false;
            }
        }
        budget = static_cast<int64_t>(n) * 32 + (int64_t{1} << 24);
    }
    ~StarSearch()
    {
        std::free(matchers);
        std::free(ints);
    }
    StarSearch(const StarSearch&) = delete;
    StarSearch& operator=(const StarSearch&) = delete;

    // Matches pieces k0, k0 + 1, ... from s0; stores each one's position and
    // returns piece k0's, or -1.
    int run(int k0, int s0)
    {
        if (k0 < 0 || k0 >= count || n < 1)
            return -1;
        int k = k0;
        from[k] = s0;
        int p = find_piece(k, s0, s0);
        for (;;) {
            if (!monotone && budget < 0)
                return -1;
            if (p >= 0) {
                pos[k] = p;
                if (k == count - 1) {
                    for (int j = k0; j < count; ++j)
                        list.at(j)->position = pos[j];
                    return pos[k0];
                }
                const int e = p + len[k];
                from[++k] = e;
                if (monotone && k == 1 && e >= fail_lo && e <= fail_hi)
                    p = -1;
                else
                    p = find_piece(k, e, e);
                continue;
            }
            if (k == k0)
                return -1;
            if (monotone) {
                // Pieces 1, 2, ... cannot match from from[1], nor from any
                // later position before the next line break.
                if (k0 >= 1)
                    return -1;
                note_failure(from[1]);
                k = 0;
            } else {
                --k;
            }
            // The text from from[k] to pos[k] is known to hold no line break.
            const int next = pos[k] + (len[k] > 0 ? len[k] : 1);
            p = find_piece(k, next, pos[k]);
        }
    }

    // Just after the last piece's match (after a successful run).
    int match_end() const { return pos[count - 1] + len[count - 1]; }

private:
    const C* t;
    int n;
    Vector<WildcardA_Portion>& list;
    int count;
    uint32_t flags; // for the search of one piece
    bool cross = false;
    bool monotone = true;
    Matcher<C>* matchers = nullptr;
    int* ints = nullptr;
    int* pos = nullptr;   // where each piece matched
    int* from = nullptr;  // where each piece's search began
    int* len = nullptr;   // characters each piece's match covers
    int* chars = nullptr; // each piece's length
    int64_t budget = 0;
    // Pieces 1, 2, ... are known not to match from any position in
    // [fail_lo, fail_hi].
    int fail_lo = 1;
    int fail_hi = 0;
    bool quoted = false;
    // Piece k's next occurrence at or after seen_from[k] is at seen_at[k]
    // (INT_MAX: none), so a search from anywhere in between has its answer.
    // Not kept when quoted sections are skipped: there the answer depends
    // on where the search starts.
    int* seen_from = nullptr;
    int* seen_at = nullptr;
    // The last scan for line breaks of each piece (break_in; slot 0 serves
    // note_failure, as the first piece needs none): [brk_from, brk_to) was
    // scanned and holds its first break at brk_at (-1: none).
    int* brk_from = nullptr;
    int* brk_to = nullptr;
    int* brk_at = nullptr;

    // The first CR or LF in [a, b), or -1, for piece k. What its last scan
    // learnt is kept, so searches that move forward within a line (a
    // whole-word search tries every match start) scan it once, and no call
    // scans past b.
    int break_in(int k, int a, int b)
    {
        if (a >= brk_from[k] && a <= brk_to[k]) {
            const int at = brk_at[k];
            if (at >= 0 && a <= at)
                return at < b ? at : -1;
            if (at < 0) {
                if (b <= brk_to[k])
                    return -1;
                // [a, brk_to) holds none: go on from there.
                const int from = brk_from[k];
                const int found = scan_breaks(k, brk_to[k], b);
                brk_from[k] = from;
                return found;
            }
        }
        return scan_breaks(k, a, b);
    }

    // Scans [a, b) for the first CR or LF and keeps the answer for piece k.
    int scan_breaks(int k, int a, int b)
    {
        int i = a;
        while (i < b && t[i] != '\r' && t[i] != '\n')
            ++i;
        budget -= i - a;
        brk_from[k] = a;
        if (i < b) {
            brk_to[k] = i + 1;
            brk_at[k] = i;
            return i;
        }
        brk_to[k] = b > a ? b : a;
        brk_at[k] = -1;
        return -1;
    }

    void note_failure(int e)
    {
        if (e >= fail_lo && e <= fail_hi)
            return;
        fail_lo = e;
        if (cross) {
            fail_hi = INT_MAX;
        } else {
            const int b = break_in(0, e, n);
            fail_hi = b < 0 ? n : b;
        }
    }

    // The first occurrence of piece k at or after s; for a piece after the
    // first, -1 when a line break stands between clean_from and it (unless
    // lines may be crossed). An empty piece matches at s itself, also at the
    // end of the text when it is not the first piece.
    int find_piece(int k, int s, int clean_from)
    {
        if (s > n || (s == n && (chars[k] > 0 || k == 0)))
            return -1;
        const bool one_line = k >= 1 && !cross;
        int p;
        if (chars[k] == 0) {
            p = s;
        } else if (quoted) {
            // Looked for only up to the line break.
            int hi = n - len[k];
            if (one_line) {
                const int b = break_in(k, clean_from, n);
                if (b >= 0 && b < hi)
                    hi = b;
            }
            p = s <= hi ? scan_forward(t, n, matchers[k], s, hi, flags) : -1;
            budget -= (p >= 0 ? p : hi) - s + 1;
            return p;
        } else if (s >= seen_from[k] && s <= seen_at[k]) {
            p = seen_at[k] == INT_MAX ? -1 : seen_at[k];
        } else {
            const int hi = n - len[k];
            p = s <= hi ? scan_forward(t, n, matchers[k], s, hi, flags) : -1;
            budget -= (p >= 0 ? p : n) - s + 1;
            seen_from[k] = s;
            seen_at[k] = p >= 0 ? p : INT_MAX;
        }
        if (p < 0)
            return -1;
        if (one_line && break_in(k, clean_from, p) >= 0)
            return -1;
        return p;
    }
};

template <class C>
int find_wildcard(const C* t, int n, const C* needle, int m, int start, uint32_t flags,
                  Vector<WildcardA_Portion>* pieces)
{
    if (m < 1 || (flags & FIND_BACKWARDS))
        return -1;
    Vector<WildcardA_Portion> temp;
    Vector<WildcardA_Portion>& list = pieces ? *pieces : temp;
    list.clear();
    split_pattern(list, needle, m);
    if (n < 1 || list.count < 1)
        return -1;
    StarSearch<C> search(t, n, list, flags);
    const bool high = flags & FIND_HIGH_WORD_CHARS;
    int s = start > 0 ? start : 0;
    for (;;) {
        const int r = search.run(0, s);
        if (r < 0)
            return -1;
        const int e = search.match_end();
        if (!(flags & FIND_WHOLE_WORDS) || whole_word_at(t, n, r, e - r, high))
            return (flags & FIND_RETURN_END) ? e : r;
        // A match that is not a whole word may overlap one that is ("a*b"
        // in "xa a b"): the next try starts just after this one's start.
        s = r + 1;
    }
}

template <class C>
int find_parts(const C* t, int text_len, int start, Vector<WildcardA_Portion>& pieces, int k, uint32_t flags)
{
    if (!t)
        return -1;
    const int n = text_length(t, text_len);
    if (n < 1 || k < 0 || k >= pieces.count)
        return -1;
    StarSearch<C> search(t, n, pieces, flags);
    return search.run(k, start > 0 ? start : 0);
}

template <class C>
int find_any(const C* text, int text_len, const C* needle, int needle_len, int start, uint32_t flags,
             Vector<WildcardA_Portion>* pieces)
{
    if (!text || !needle)
        return -1;
    const int n = text_length(text, text_len);
    const int m = needle_length(needle, needle_len);
    if (n < 1 || m < 1)
        return -1;
    if (flags & FIND_STAR_PIECES)
        return find_wildcard(text, n, needle, m, start, flags, pieces);
    return find_plain(text, n, needle, m, start, flags);
}

// ---------------------------------------------------------------------------
// '?' replacements and edit distance

template <class C>
void fill_replacement(C* dest, const C* replacement, const C* find_pattern, const C* matched, int n)
{
    if (!dest || !replacement)
        return;
    if (n == KX_ALL)
        n = needle_length(replacement, KX_ALL);
    if (n < 1)
        return;
    const int pattern_len = find_pattern ? needle_length(find_pattern, KX_ALL) : 0;
    // The matched text is read as it was before dest was written: copied
    // first when it is dest itself or overlaps it.
    C local[64];
    C* copy = nullptr;
    const C* seen = matched ? matched : dest;
    const auto seen_at = reinterpret_cast<uintptr_t>(seen);
    const auto dest_at = reinterpret_cast<uintptr_t>(dest);
    const bool overlap = seen_at < dest_at + static_cast<uintptr_t>(n) * sizeof(C) &&
                         dest_at < seen_at + static_cast<uintptr_t>(pattern_len) * sizeof(C);
    if (pattern_len > 0 && overlap) {
        const int64_t bytes = static_cast<int64_t>(pattern_len) * static_cast<int64_t>(sizeof(C));
        copy = pattern_len <= 64 ? local : static_cast<C*>(allocate(bytes));
        std::memcpy(copy, seen, static_cast<size_t>(bytes));
        seen = copy;
    }
    int j = 0; // the walk through the pattern and the matched text
    for (int i = 0; i < n; ++i) {
        const C c = replacement[i];
        if (c != '?') {
            dest[i] = c;
            continue;
        }
        while (j < pattern_len && find_pattern[j] != '?')
            ++j;
        if (j < pattern_len && seen[j] != 0) {
            dest[i] = seen[j];
            ++j;
        } else {
            dest[i] = c;
            if (j < pattern_len)
                ++j;
        }
    }
    if (copy && copy != local)
        std::free(copy);
}

template <class Fold>
int edit_distance(const char* a, int a_len, const char* b, int b_len, Fold fold)
{
    if (!a || a_len < 0)
        a_len = 0;
    if (!b || b_len < 0)
        b_len = 0;
    if (a && a_len == KX_ALL)
        a_len = cstr_length(a);
    if (b && b_len == KX_ALL)
        b_len = cstr_length(b);
    if (a_len == 0)
        return b_len;
    if (b_len == 0)
        return a_len;
    // Two rows of a_len + 1 counts; on the stack while they fit in 5000
    // bytes.
    constexpr int stack_counts = 5000 / 2 / static_cast<int>(sizeof(int));
    int local[2 * stack_counts];
    const int64_t counts = static_cast<int64_t>(a_len) + 1;
    int* rows = local;
    if (counts > stack_counts) {
        const int64_t bytes = counts * 2 * static_cast<int64_t>(sizeof(int));
        rows = static_cast<int*>(allocate(bytes));
    }
    int* prev = rows;
    int* cur = rows + counts;
    for (int i = 0; i <= a_len; ++i)
        prev[i] = i;
    for (int j = 1; j <= b_len; ++j) {
        cur[0] = j;
        const unsigned cb = fold(uval(b[j - 1]));
        for (int i = 1; i <= a_len; ++i) {
            const int cost = fold(uval(a[i - 1])) == cb ? 0 : 1;
            int best = prev[i - 1] + cost;
            if (prev[i] + 1 < best)
                best = prev[i] + 1;
            if (cur[i - 1] + 1 < best)
                best = cur[i - 1] + 1;
            cur[i] = best;
        }
        int* swap = prev;
        prev = cur;
        cur = swap;
    }
    const int result = prev[a_len];
    if (rows != local)
        std::free(rows);
    return result;
}

} // namespace

int text_find(const char* text, int text_len, const char* needle, int needle_len, int start, uint32_t flags,
              Vector<WildcardA_Portion>* pieces)
{
    return find_any(text, text_len, needle, needle_len, start, flags, pieces);
}

int wtext_find(const char16_t* text, int text_len, const char16_t* needle, int needle_len, int start,
               uint32_t flags, Vector<WildcardA_Portion>* pieces)
{
    return find_any(text, text_len, needle, needle_len, start, flags, pieces);
}

int text_find_wildcard(const char* text, int text_len, const char* needle, int needle_len, int start,
                       uint32_t flags, Vector<WildcardA_Portion>* pieces)
{
    if (!text || !needle)
        return -1;
    return find_wildcard(text, text_length(text, text_len), needle, needle_length(needle, needle_len), start, flags,
                         pieces);
}

int wtext_find_wildcard(const char16_t* text, int text_len, const char16_t* needle, int needle_len, int start,
                        uint32_t flags, Vector<WildcardA_Portion>* pieces)
{
    if (!text || !needle)
        return -1;
    return find_wildcard(text, text_length(text, text_len), needle, needle_length(needle, needle_len), start, flags,
                         pieces);
}

int text_find_parts(const char* text, int text_len, int start, Vector<WildcardA_Portion>& pieces, int k,
                    uint32_t flags)
{
    return find_parts(text, text_len, start, pieces, k, flags);
}

int wtext_find_parts(const char16_t* text, int text_len, int start, Vector<WildcardA_Portion>& pieces, int k,
                     uint32_t flags)
{
    return find_parts(text, text_len, start, pieces, k, flags);
}

void wildcard_fill_replacement(char* dest, const char* replacement, const char* find_pattern, const char* matched,
                               int n)
{
    fill_replacement(dest, replacement, find_pattern, matched, n);
}

void wildcard_fill_replacement_w(char16_t* dest, const char16_t* replacement, const char16_t* find_pattern,
                                 const char16_t* matched, int n)
{
    fill_replacement(dest, replacement, find_pattern, matched, n);
}

int cstr_edit_distance(const char* a, int a_len, const char* b, int b_len)
{
    return edit_distance(a, a_len, b, b_len, [](unsigned c) { return c; });
}

int text_edit_distance_i(const char* a, int a_len, const char* b, int b_len)
{
    return edit_distance(a, a_len, b, b_len, [](unsigned c) { return static_cast<unsigned>(char_lower_ascii(static_cast<int>(c))); });
}

} // namespace kx
