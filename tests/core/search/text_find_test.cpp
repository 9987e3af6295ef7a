/*
 * Checks text search with its flags and '*' pieces, the filling in of '?' replacements and the
 * edit distance. find8 and find16 wrap the byte and UTF-16 searches, so one table of rows runs
 * through both. Two slower references stand beside the searches: icu_find for case folding, and
 * Reference, a direct recursive form of the algorithm, which is compared on random inputs. Large
 * inputs then check that the wildcard search gives its answers without exponential work.
 */
#include "core/search/kx_text_find.h"

#include "core/text/kx_char.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_cstr.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Keeps the character hooks as the test found them.
struct HooksGuard {
    // Copied when the guard is made, so the guard has to come before the call that changes the
    // hooks.
    CharHooks saved = char_hooks;
    ~HooksGuard() { char_hooks = saved; }
};

using string_test::widen;

int find8(const std::string& text, const std::string& needle, int start, uint32_t flags,
          Vector<WildcardA_Portion>* pieces = nullptr)
{
    return text_find(text.data(), static_cast<int>(text.size()), needle.data(), static_cast<int>(needle.size()), start,
                     flags, pieces);
}

// Answers count UTF-16 units. In the ASCII rows one byte becomes one unit, so the same expected
// index holds in both widths.
int find16(const std::string& text, const std::string& needle, int start, uint32_t flags,
           Vector<WildcardA_Portion>* pieces = nullptr)
{
    const std::u16string t = widen(text);
    const std::u16string n = widen(needle);
    return wtext_find(t.data(), static_cast<int>(t.size()), n.data(), static_cast<int>(n.size()), start, flags,
                      pieces);
}

constexpr uint32_t I = FIND_IGNORE_CASE;
constexpr uint32_t W = FIND_WHOLE_WORDS;
constexpr uint32_t Q = FIND_QUESTION_WILD;
constexpr uint32_t QUOTED = FIND_SKIP_QUOTED;
constexpr uint32_t BACK = FIND_BACKWARDS;
constexpr uint32_t END = FIND_RETURN_END;
constexpr uint32_t SET = FIND_CHAR_SET;
constexpr uint32_t STAR = FIND_STAR_PIECES;
constexpr uint32_t HIGH = FIND_HIGH_WORD_CHARS;
constexpr uint32_t CROSS = FIND_STAR_CROSSES_LINES;

struct FindRow {
    const char* text;
    const char* needle;
    // Forwards this is the first place a match may start, and a negative value counts as 0.
    // Backwards it is the last place a match may end: with "abc" at 3 and 6, start 9 admits 6,
    // since 6 + 3 = 9, while start 8 goes back to 3.
    int start;
    uint32_t flags;
    // The start of the match or -1; with END the index just past it, so "bc" at 1 in "abcabc"
    // gives 3.
    int expected;
};

// Cases whose answer is the same for 8-bit text and for its UTF-16 form.
const FindRow kRows[] = {
    // Plain
    {"concatenate cat", "cat", 0, 0, 3},
    {"concatenate cat", "cat", 4, 0, 12},
    {"concatenate cat", "cat", -5, 0, 3},
    {"concatenate cat", "cat", 13, 0, -1},
    {"concatenate cat", "dog", 0, 0, -1},
    {"abc", "abcd", 0, 0, -1},
    {"aaa", "aa", 1, 0, 1},
    {"x", "x", 0, END, 1},
    {"abcabc", "bc", 0, END, 3},
    // Ignoring case
    {"Hello World", "WORLD", 0, I, 6},
    {"Hello World", "WORLD", 0, 0, -1},
    {"[@]`{", "{", 0, I, 4}, // bytes next to the letters are not letters
    {"@", "`", 0, I, -1},
    // Whole words
    {"concat", "cat", 0, W, -1},
    {"con cat", "cat", 0, W, 4},
    {"cat_s cats cat", "cat", 0, W, 11},
    {"cat", "cat", 0, W, 0},
    {"(cat)", "cat", 0, W | I, 1},
    {"cat9 cat", "cat", 0, W, 5},
    // '?'
    {"abc", "a?c", 0, Q, 0},
    {"xaXc", "a?c", 0, Q, 1},
    {"ABC", "a?c", 0, Q, -1},
    {"ABC", "a?c", 0, Q | I, 0},
    {"abc", "a?c", 0, 0, -1},
    {"a?c abc", "a?c", 0, 0, 0},
    {"xyz", "???", 0, Q, 0},
    {"xy", "???", 0, Q, -1},
    {"zzabcab", "?b", 3, Q, 5},
    // Double-quoted sections
    {"say \"cat\" now", "cat", 0, QUOTED, -1},
    {"say \"cat\" cat", "cat", 0, QUOTED, 10},
    {"\"cat\" cat", "cat", 0, QUOTED, 6},
    {"a \"unclosed cat", "cat", 0, QUOTED, -1},
    {"cat\"s\" x", "t\"s", 0, QUOTED, 2}, // a match may start before a quote
    {"\"x\"", "\"", 0, QUOTED, -1},
    // Backwards: a match must end at or before the start
    {"abcabcabcabcabcabcab", "abc", 10, BACK, 6},
    {"abcabcabcabcabcabcab", "abc", 9, BACK, 6},
    {"abcabcabcabcabcabcab", "abc", 8, BACK, 3},
    {"abcabcabcabcabcabcab", "abc", KX_ALL, BACK, 15},
    {"abcabc", "abc", 2, BACK, -1},
    {"abcabc", "abc", -1, BACK, -1},
    {"abcabc", "abc", 6, BACK | END, 6},
    {"ab AB", "ab", 5, BACK | I, 3},
    {"cats cat", "cat", 8, BACK | W, 5},
    {"cat cats", "cat", 8, BACK | W, 0},
    {"cat \"cat\" x", "cat", 11, BACK | QUOTED, 0},
    {"x \"cat", "cat", 6, BACK | QUOTED, 3}, // the quote below is met only after the match
    {"a?c abc", "a?c", 7, BACK | Q, 4},
    // Character sets: a match is one character
    {"a b,c;d", ",;", 0, SET, 3},
    {"a b,c;d", ",;", 0, SET | END, 4},
    {"a b,c;d", ",;", 4, SET, 5},
    {"a b,c;d", ",;", 7, SET | BACK, 5},
    {"xyzA", "a", 0, SET, -1},
    {"xyzA", "a", 0, SET | I, 3},
    {"x a ab", "ab", 0, SET | W, 2},
    // '*' pieces
    {"xabbcx", "a*c", 0, STAR, 1},
    {"xabbcx", "a*c", 0, STAR | END, 5},
    {"a\nc", "a*c", 0, STAR, -1},
    {"a\nc", "a*c", 0, STAR | CROSS, 0},
    {"a\rc", "a*c", 0, STAR, -1},
    {"abc", "a*c", 0, STAR | BACK, -1},
    {"a\nxa c", "a*c", 0, STAR, 3}, // the next occurrence of the first piece
    {"ABxC", "a*c", 0, STAR | I, 0},
    {"abc", "a*b*c", 0, STAR, 0},
    {"acb", "a*b*c", 0, STAR, -1},
    {"a*b", "a**b", 0, STAR, 0}, // "**" is a literal star
    {"ab", "a**b", 0, STAR, -1},
    {"xconcat cat", "c*t", 0, STAR | W, 8},
    {"concat cat", "c*t", 0, STAR | W, 0},
    {"xa a b", "a*b", 0, STAR | W, 3}, // a rejected match overlaps a whole-word one
    {"xa a b", "a*b", 0, STAR | W | END, 6},
    {"a bx a b", "a*b", 0, STAR | W, 5},
    {"xa_a a b", "a*b", 0, STAR | W, 5},
    {"xy", "x*y", 0, STAR, 0},
    {"a-b", "a?b", 0, STAR | Q, 0},
    // Leading, trailing and lone '*': an empty piece matches where the
    // search stands.
    {"aax bbx", "*x", 0, STAR, 0},
    {"aax bbx", "*x", 0, STAR | END, 3},
    {"aax bbx", "*x", 3, STAR, 3},
    {"ab\ncx", "*x", 0, STAR, 3},
    {"ab\ncx", "*x", 0, STAR | CROSS, 0},
    {"axb", "x*", 0, STAR, 1},
    {"axb", "x*", 0, STAR | END, 2},
    {"ax", "x*", 0, STAR, 1},
    {"abc", "*", 0, STAR, 0},
    {"abc", "*", 2, STAR, 2},
    {"abc", "*", 3, STAR, -1},
    // Null, empty and out of range
    {"", "a", 0, 0, -1},
    {"abc", "", 0, 0, -1},
    {"", "*", 0, STAR, -1},
};

// Rejected wildcard matches are the subtle rows. In "xa a b" with "a*b" and whole words, the 'a'
// at 1 follows a letter and is refused, so the search goes on one place later and finds the 'a' at
// 3.
TEST(TextFind, TableOfCases8Bit)
{
    for (const FindRow& row : kRows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.needle + " flags " + std::to_string(row.flags) + " start " +
                     std::to_string(row.start));
        EXPECT_EQ(find8(row.text, row.needle, row.start, row.flags), row.expected);
    }
}

TEST(TextFind, TableOfCasesUtf16)
{
    for (const FindRow& row : kRows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.needle + " flags " + std::to_string(row.flags) + " start " +
                     std::to_string(row.start));
        EXPECT_EQ(find16(row.text, row.needle, row.start, row.flags), row.expected);
    }
}

TEST(TextFind, NullPointersAndLengthConventions)
{
    EXPECT_EQ(text_find(nullptr, 5, "a", 1, 0, 0), -1);
    EXPECT_EQ(text_find("abc", 3, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(text_find("abc", 3, "b", 0, 0, 0), -1);
    EXPECT_EQ(text_find("abc", 3, "b", -3, 0, 0), -1);
    // -1 (and KX_ALL) measure the text, KX_ALL the needle.
    EXPECT_EQ(text_find("xxabc", -1, "abc", KX_ALL, 0, 0), 2);
    // The needle is cut to its first 3 characters, so "abc" is looked for and not "abcdef".
    EXPECT_EQ(text_find("xxabc", KX_ALL, "abcdef", 3, 0, 0), 2);
    // A counted text ends where its length says, zero bytes included.
    const char with_zero[] = "ab\0cd";
    EXPECT_EQ(text_find(with_zero, 5, "cd", 2, 0, 0), 3);
    // With length 4 the text ends after 'c', so "cd" no longer fits although the next byte is 'd'.
    EXPECT_EQ(text_find(with_zero, 4, "cd", 2, 0, 0), -1);
    const char16_t wide[] = u"xxabc";
    EXPECT_EQ(wtext_find(wide, -1, u"bc", KX_ALL, 0, 0), 3);
    EXPECT_EQ(wtext_find(nullptr, -1, u"bc", KX_ALL, 0, 0), -1);
}

// The literal is split after \xE9 because the escape would otherwise go on into 'c' and 'a', which
// are hexadecimal digits. "cat" stands right after such a byte and "caf" right before one, so both
// edges of a match are covered.
TEST(TextFind, HighBytesAndWholeWords)
{
    // 0xE9 is a word character only with FIND_HIGH_WORD_CHARS.
    const std::string text = "\xE9" "cat and caf\xE9";
    EXPECT_EQ(find8(text, "cat", 0, W), 1);
    EXPECT_EQ(find8(text, "cat", 0, W | HIGH), -1);
    EXPECT_EQ(find8(text, "caf", 0, W), 9);
    EXPECT_EQ(find8(text, "caf", 0, W | HIGH), -1);
    // UTF-16 words are identifier characters: letters of every script.
    HooksGuard guard;
    char_hooks_bind();
    // The first "cat" follows an accented letter and the second a Chinese one, so the one at 11 is
    // the first whole word. FIND_HIGH_WORD_CHARS is not needed for this in UTF-16.
    const std::u16string wide = u"\u00E9cat x\u4E2Dcat cat";
    EXPECT_EQ(wtext_find(wide.data(), static_cast<int>(wide.size()), u"cat", 3, 0, W), 11);
}

TEST(TextFind, IgnoringCaseStopsAtASharedZeroByte)
{
    // The 8-bit compare ignoring case is that of n bytes up to a zero byte.
    const char text[] = "xA\0Bz";
    // 'a' meets 'A', then zero meets zero and the compare ends as equal, so 'Q' is not held
    // against 'B'. Without FIND_IGNORE_CASE nothing matches.
    const char needle[] = "a\0Q";
    EXPECT_EQ(text_find(text, 5, needle, 3, 0, I), 1);
    EXPECT_EQ(text_find(text, 5, needle, 3, 0, 0), -1);
    // Only ASCII letters fold in 8-bit text.
    EXPECT_EQ(find8("\xC9t\xE9", "\xE9T\xC9", 0, I), -1);
    EXPECT_EQ(find8("\xC9t\xE9", "\xC9T\xE9", 0, I), 0);
}

TEST(TextFind, LongTextsTakeTheWordAtATimePaths)
{
    // Matches near word boundaries of the scanners, in both widths.
    std::string text(1000, '.');
    for (int at : {0, 7, 8, 9, 63, 64, 500, 997}) {
        SCOPED_TRACE(at);
        std::string t = text;
        t.replace(static_cast<size_t>(at), 3, "KeY");
        EXPECT_EQ(find8(t, "key", 0, I), at);
        EXPECT_EQ(find8(t, "KeY", 0, 0), at);
        EXPECT_EQ(find8(t, "k?y", 0, Q | I), at);
        EXPECT_EQ(find16(t, "KeY", 0, 0), at);
        EXPECT_EQ(find16(t, "kEy", 0, I), at);
        EXPECT_EQ(find8(t, "KeY", KX_ALL, BACK), at);
        EXPECT_EQ(find16(t, "key", KX_ALL, BACK | I), at);
        // Starting one place past the match leaves nothing but the rest of it and dots, so the
        // search must miss.
        EXPECT_EQ(find8(t, "key", at + 1, I), -1);
    }
    // A letter's candidate test also lets '@' through for '`' etc.: the
    // compare must weed those out.
    std::string tricky(200, '@');
    // '@' and '`' differ in the same single bit as the two cases of a letter, so a filter that
    // ignores this bit meets 200 false candidates before the real one.
    tricky += "`x";
    EXPECT_EQ(find8(tricky, "`X", 0, I), 200);
    EXPECT_EQ(find8(tricky, "@`", 0, I), 199);
    EXPECT_EQ(find8(tricky, "@X", 0, I), -1);
}

// ---------------------------------------------------------------------------
// UTF-16 ignoring case against ICU's simple case folding

// Where needle (n units) first occurs in text ignoring case, or where a
// member of it first occurs (set), by ICU's folding of BMP units.
int icu_find(const char16_t* text, int len, const char16_t* needle, int n, bool set)
{
    // Folds one unit to one unit, so lengths do not change and both sides can be compared index by
    // index.
    auto fold = [](char16_t u) { return u_foldCase(u, U_FOLD_CASE_DEFAULT); };
    for (int i = 0; i + (set ? 1 : n) <= len; ++i) {
        // A sequence starts as a hit and one differing unit spoils it; a set starts as a miss and
        // one equal member is enough.
        bool hit = !set;
        for (int k = 0; k < n; ++k) {
            if (set && fold(text[i]) == fold(needle[k]))
                hit = true;
            if (!set && fold(text[i + k]) != fold(needle[k]))
                hit = false;
        }
        if (hit)
            return i;
    }
    return -1;
}

// Pairs BMP characters with their case mappings, their folding and their neighbour, which adds
// pairs that no mapping suggests. A mismatch is recorded and the loop goes on, so one run lists
// them all.
TEST(TextFind, Utf16IgnoringCaseAgreesWithIcuFoldingOverTheBmp)
{
    int checked = 0;
    for (UChar32 c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        for (UChar32 other : {u_toupper(c), u_tolower(c), u_totitle(c), folded, c + 1}) {
            // The neighbour of U+FFFF does not fit in 16 bits and that of U+D7FF is a surrogate,
            // so such partners are dropped before the cast to char16_t.
            if (other < 1 || other > 0xFFFF || (other >= 0xD800 && other <= 0xDFFF))
                continue;
            const char16_t text[] = {u'x', static_cast<char16_t>(c), u'y', 0};
            // The capital 'Y' against the 'y' in the text makes the second unit depend on folding
            // too.
            const char16_t needle[] = {static_cast<char16_t>(other), u'Y', 0};
            if (wtext_find(text, 3, needle, 2, 0, I) != icu_find(text, 3, needle, 2, false))
                ADD_FAILURE() << std::hex << "U+" << c << " against U+" << other;
            // Character sets ignoring case follow the same folding.
            if (wtext_find(text, 3, needle, 1, 0, I | SET) != icu_find(text, 3, needle, 1, true))
                ADD_FAILURE() << std::hex << "set: U+" << c << " against U+" << other;
            ++checked;
        }
    }
    // Guards against a loop that skips nearly everything and passes for that reason.
    EXPECT_GT(checked, 60000);
}

TEST(TextFind, Utf16IgnoringCaseOutsideTheBmp)
{
    // Deseret: U+10400 folds to U+10428 (surrogate pairs in UTF-16).
    const char16_t text[] = u"ab\U00010428cd";
    // U+10400 and U+10428 share the first half 0xD801 and differ in the second, so the search has
    // to join the halves before folding; folding unit by unit would miss the match at 2.
    const char16_t needle[] = u"\U00010400C";
    EXPECT_EQ(wtext_find(text, -1, needle, KX_ALL, 0, I), 2);
    EXPECT_EQ(wtext_find(text, -1, needle, KX_ALL, 0, 0), -1);
    // Unpaired halves compare as they stand.
    EXPECT_EQ(wtext_find(text, -1, u"\xD801", 1, 0, I), 2);
    EXPECT_EQ(wtext_find(text, -1, u"B\xD801", 2, 0, I), 1);
}

// ---------------------------------------------------------------------------
// The '*' search

TEST(TextFindWildcard, PiecesRecordWhereEachMatched)
{
    Vector<WildcardA_Portion> pieces;
    // The letters stand at 3, 6 and 9, so the match runs from 3 to 10, just past the last piece,
    // and is 7 long.
    EXPECT_EQ(find8("xx a1 b2 c3", "a*b*c", 0, STAR, &pieces), 3);
    ASSERT_EQ(pieces.count, 3);
    EXPECT_EQ(pieces.at(0)->position, 3);
    EXPECT_EQ(pieces.at(1)->position, 6);
    EXPECT_EQ(pieces.at(2)->position, 9);
    EXPECT_EQ(wildcard_pieces_start(pieces), 3);
    EXPECT_EQ(wildcard_pieces_end(pieces), 10);
    EXPECT_EQ(wildcard_match_length(pieces), 7);

    // The list is refilled by each search, never appended to.
    EXPECT_EQ(find16("..ab", "a*b", 0, STAR, &pieces), 2);
    ASSERT_EQ(pieces.count, 2);
    // Pieces of a UTF-16 pattern keep their units as bytes in the same String type, here low byte
    // first, so 'a' is followed by 0. Their ends and lengths are asked for with the _w calls,
    // which count units.
    EXPECT_EQ(std::string(pieces.at(0)->text.data, 2), std::string("a\0", 2));
    EXPECT_EQ(wildcard_pieces_end_w(pieces), 4);
    EXPECT_EQ(wildcard_match_length_w(pieces), 2);

    // Leading and trailing '*' give empty pieces.
    EXPECT_EQ(find8("aax", "*x*", 1, STAR, &pieces), 1);
    // The leading piece sits at the start position 1, 'x' at 2, and the trailing piece at 3, which
    // is the end of the text.
    ASSERT_EQ(pieces.count, 3);
    EXPECT_EQ(pieces.at(0)->position, 1);
    EXPECT_EQ(pieces.at(1)->position, 2);
    EXPECT_EQ(pieces.at(2)->position, 3);
    EXPECT_EQ(pieces.at(2)->text.length, 0);
}

TEST(TextFindWildcard, FindPartsFromAGivenPiece)
{
    Vector<WildcardA_Portion> pieces;
    String::wildcard_split(pieces, "a*b*c", KX_ALL);
    const char* text = "c b a b c";
    // Starting with piece 1 leaves out the 'a': 'b' is found at 2 and 'c' after it at 8. From
    // piece 0 the 'a' at 4 comes first.
    EXPECT_EQ(text_find_parts(text, -1, 0, pieces, 1, 0), 2);
    EXPECT_EQ(pieces.at(2)->position, 4 + 4);
    EXPECT_EQ(text_find_parts(text, -1, 0, pieces, 0, 0), 4);
    EXPECT_EQ(text_find_parts(text, -1, 0, pieces, 3, 0), -1);
    EXPECT_EQ(text_find_parts(text, -1, 0, pieces, -1, 0), -1);
    EXPECT_EQ(text_find_parts(text, -1, 9, pieces, 0, 0), -1);
    EXPECT_EQ(text_find_parts("", -1, 0, pieces, 0, 0), -1);
    // Pieces after the first do not cross a line break.
    EXPECT_EQ(text_find_parts("b\nc", -1, 0, pieces, 1, 0), -1);
    EXPECT_EQ(text_find_parts("b\nc", -1, 0, pieces, 1, CROSS), 0);

    Vector<WildcardA_Portion> wide;
    String::wildcard_split_w(wide, u"a*b", KX_ALL);
    // The 'a' at 1 has a line break between it and the 'b', so the search moves on to the 'a' at
    // 3.
    EXPECT_EQ(wtext_find_parts(u"xa\nab", -1, 0, wide, 0, 0), 3);
}

// The search as the algorithm states it, recursion and all: the reference
// the optimised search must agree with.
struct Reference {
    std::string t;
    // Read by wildcard and parts; plain takes its flags as an argument, because parts has to leave
    // some out.
    uint32_t flags;

    bool word(unsigned char c) const { return is_word_char(c, flags & HIGH); }

    // Search without '*', for the string nd or, with SET, for one character out of it. Gives the
    // start of the match or, with END, its end, and -1 for none.
    int plain(const std::string& nd, int start, uint32_t f) const
    {
        const int n = static_cast<int>(t.size());
        const int m = static_cast<int>(nd.size());
        if (n == 0 || m < 1)
            return -1;
        const bool set = f & SET;
        const int len = set ? 1 : m;
        auto test = [&](int i) {
            if (set) {
                for (char c : nd)
                    if (c && (t[i] == c || ((f & I) && char_lower_ascii(static_cast<unsigned char>(t[i])) ==
                                                           char_lower_ascii(static_cast<unsigned char>(c)))))
                        return true;
                return false;
            }
            for (int k = 0; k < m; ++k) {
                unsigned char a = t[i + k], b = nd[k];
                if ((f & Q) && b == '?')
                    continue;
                if (f & I) {
                    if (char_lower_ascii(a) != char_lower_ascii(b))
                        return false;
                    // A zero byte met on both sides ends the compare as equal. With '?' active the
                    // compare runs to the end of the needle instead.
                    if (!(f & Q) && a == 0)
                        return true;
                } else if (a != b) {
                    return false;
                }
            }
            return true;
        };
        // Places outside the text read as 0, which is no word character, so the start and end of
        // the text bound a word.
        auto whole = [&](int i) {
            if (!(f & W))
                return true;
            const unsigned char before = i > 0 ? t[i - 1] : 0;
            const unsigned char after = i + len < n ? t[i + len] : 0;
            return !word(before) && !word(after);
        };
        if (!(f & BACK)) {
            for (int i = start < 0 ? 0 : start; i < n; ++i) {
                // Quotes are looked at before a match is tried, so a match cannot start on one but
                // can run across one. The jump lands on the closing quote and the loop's own step
                // goes past it; an unclosed section ends the search.
                if ((f & QUOTED) && t[i] == '"') {
                    const size_t close = t.find('"', static_cast<size_t>(i) + 1);
                    if (close == std::string::npos)
                        return -1;
                    i = static_cast<int>(close);
                    continue;
                }
                if (i <= n - len && test(i) && whole(i))
                    return (f & END) ? i + len : i;
            }
            return -1;
        }
        const int lim = start < 0 ? 0 : (start < n ? start : n);
        for (int i = lim - 1; i >= 0; --i) {
            if ((f & QUOTED) && t[i] == '"') {
                // At i = 0 there is nothing below to search, and i - 1 would wrap round to a huge
                // unsigned value.
                const size_t open = i > 0 ? t.rfind('"', static_cast<size_t>(i) - 1) : std::string::npos;
                if (open == std::string::npos)
                    return -1;
                i = static_cast<int>(open);
                continue;
            }
            // A match has to end at or before lim: for lim 8 and a length of 3, i may be 5 at
            // most.
            if (i <= lim - len && test(i) && whole(i))
                return (f & END) ? i + len : i;
        }
        return -1;
    }

    std::vector<std::string> pieces;
    // Where the pieces matched. parts writes an entry after the later pieces have fitted, so the
    // last piece is filled in first.
    std::vector<int> pos;

    // An empty piece takes no room; with SET a piece stands for one character, whatever its size.
    int piece_len(int k) const { return pieces[k].empty() ? 0 : ((flags & SET) ? 1 : static_cast<int>(pieces[k].size())); }

    // Finds piece k at or after s and then, by recursion, the pieces behind it. When the rest does
    // not fit, a later occurrence of piece k is tried, so the first complete arrangement wins.
    // Gives the position of piece k or -1.
    int parts(int s, int k)
    {
        const int n = static_cast<int>(t.size());
        if (n == 0 || k >= static_cast<int>(pieces.size()))
            return -1;
        // At the end of the text an empty piece still fits unless it is the first: "x*" matches in
        // "ax", but a lone '*' started at the end finds nothing.
        if (s > n || (s == n && (!pieces[k].empty() || k == 0)))
            return -1;
        // Whole words and END concern the match as a whole, and wildcard deals with them once the
        // pieces are placed.
        const uint32_t f = flags & ~(W | STAR | END | BACK);
        auto find_from = [&](int from) { return pieces[k].empty() ? (from <= n ? from : -1) : plain(pieces[k], from, f); };
        int p = find_from(s);
        for (;;) {
            if (p < 0)
                return -1;
            // The gap before a piece after the first may not hold a line break. Giving up at once
            // loses nothing, since a later occurrence would have the same break in its gap.
            if (k >= 1 && !(flags & CROSS))
                for (int j = s; j < p; ++j)
                    if (t[j] == '\r' || t[j] == '\n')
                        return -1;
            if (k + 1 == static_cast<int>(pieces.size()) || parts(p + piece_len(k), k + 1) >= 0) {
                pos[k] = p;
                return p;
            }
            // Goes on past the occurrence just tried, so one that overlaps it is not considered;
            // an empty piece steps by one to get ahead.
            const int next = p + (piece_len(k) > 0 ? piece_len(k) : 1);
            if (next > n || (next == n && (!pieces[k].empty() || k == 0)))
                return -1;
            p = find_from(next);
        }
    }

    int wildcard(const std::string& pattern, int start)
    {
        if (flags & BACK)
            return -1;
        pieces.clear();
        std::string cur;
        for (size_t i = 0; i < pattern.size(); ++i) {
            // A doubled star is a literal one: "a**b" stays one piece, "a*b".
            if (pattern[i] == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
                cur += '*';
                ++i;
            } else if (pattern[i] == '*') {
                pieces.push_back(cur);
                cur.clear();
            } else {
                cur += pattern[i];
            }
        }
        // Pushed even when empty, so a trailing '*' gives an empty last piece and the list has at
        // least one entry for pos.back().
        pieces.push_back(cur);
        pos.assign(pieces.size(), -1);
        const int n = static_cast<int>(t.size());
        int s = start < 0 ? 0 : start;
        for (;;) {
            const int r = parts(s, 0);
            if (r < 0)
                return -1;
            const int e = pos.back() + piece_len(static_cast<int>(pieces.size()) - 1);
            const unsigned char before = r > 0 ? t[r - 1] : 0;
            const unsigned char after = e < n ? t[e] : 0;
            if (!(flags & W) || (!word(before) && !word(after)))
                return (flags & END) ? e : r;
            s = r + 1; // a later match may overlap this one
        }
    }
};

// Short texts over few letters make matches, quotes and line breaks frequent, and keep the
// recursion in Reference cheap. The run stops at the first disagreement and prints the inputs that
// reproduce it.
TEST(TextFindWildcard, AgreesWithTheAlgorithmAsStatedOnRandomInputs)
{
    // A fixed seed, with values drawn by % instead of a library distribution, gives the same cases
    // on every platform.
    std::mt19937 rng(12345);
    const char alphabet[] = "aab b\n\r\"?A*";
    const uint32_t flag_bits[] = {I, W, Q, QUOTED, END, CROSS, HIGH, SET};
    auto random_text = [&](int max_len, const char* letters, int count) {
        std::string s;
        const int len = static_cast<int>(rng() % static_cast<unsigned>(max_len + 1));
        for (int i = 0; i < len; ++i)
            s += letters[rng() % static_cast<unsigned>(count)];
        return s;
    };
    int found = 0;
    for (int round = 0; round < 60000; ++round) {
        uint32_t flags = 0;
        for (uint32_t bit : flag_bits)
            if (rng() % 4 == 0)
                flags |= bit;
        const bool star = rng() % 2 == 0;
        if (star)
            flags |= STAR;
        else if (rng() % 3 == 0)
            flags |= BACK;
        const std::string text = random_text(24, alphabet, 10);
        const std::string needle = random_text(6, star ? "ab*?\n " : "ab?\" A", 6);
        // From -2 to 25, so starts before the text and past its end occur, the text being at most
        // 24 long.
        const int start = static_cast<int>(rng() % 28) - 2;
        Reference ref{text, flags, {}, {}};
        const int expected = star ? ref.wildcard(needle, start) : ref.plain(needle, start, flags);
        // Handled apart because Reference splits an empty pattern into one empty piece, which can
        // match, while the search refuses an empty needle.
        if (needle.empty() || text.empty()) {
            EXPECT_EQ(find8(text, needle, start, flags), -1);
            continue;
        }
        const int got = find8(text, needle, start, flags);
        if (got != expected) {
            ADD_FAILURE() << "text \"" << text << "\" needle \"" << needle << "\" start " << start << " flags 0x"
                          << std::hex << flags << std::dec << ": " << got << " instead of " << expected;
            return;
        }
        // The UTF-16 search agrees wherever no byte above 127 is involved.
        if (!(flags & HIGH) && find16(text, needle, start, flags) != expected) {
            ADD_FAILURE() << "UTF-16: text \"" << text << "\" needle \"" << needle << "\" flags 0x" << std::hex
                          << flags;
            return;
        }
        found += expected >= 0;
    }
    // Agreement on misses alone would prove little, so a minimum of real matches is required.
    EXPECT_GT(found, 5000);
}

TEST(TextFindWildcard, ManyPiecesOnALongTextDoNotBlowUp)
{
    // As stated, trying every occurrence of every piece takes time
    // exponential in the number of pieces; none of these may.
    std::string text(200000, 'a');
    // The 'b' stands behind a line break, so without CROSS the long run of 'a' leads nowhere; with
    // it the match starts at 0.
    text += "\nb";
    const std::string pattern = "a*a*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_EQ(find8(text, pattern, 0, STAR), -1);
    EXPECT_EQ(find8(text, pattern, 0, STAR | CROSS), 0);
    EXPECT_EQ(find16(text, pattern, 0, STAR), -1);

    // Lines crossed, the last piece missing.
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "a a a a a\n";
    EXPECT_EQ(find8(lines, "a*a*a*a*a*a*z", 0, STAR | CROSS), -1);
    EXPECT_EQ(find8(lines, "a*a*a*a*a*a*z", 0, STAR), -1);
    EXPECT_EQ(find8(lines, "*a*a*a*a*a*", 0, STAR | W), 0);
    // A line holds five 'a', which is enough for the pattern before; this one needs six on a line.
    EXPECT_EQ(find8(lines, "*a*a*a*a*a*a*", 0, STAR | W), -1);

    // Whole words: every rejected match is tried again one place on.
    std::string glued;
    for (int i = 0; i < 200000; ++i)
        glued += "xa";
    // The glued part is 400000 characters long and a space follows, so the free 'a' is at 400001.
    // The earlier ones come after an 'x' and are refused as words.
    EXPECT_EQ(find8(glued + " a b", "a*b", 0, STAR | W), 400001);
    EXPECT_EQ(find16(glued + " a b", "a*b", 0, STAR | W), 400001);
    EXPECT_EQ(find8(glued + " b", "a*b", 0, STAR | W), -1);

    // Skipping quoted sections, the pieces backtrack as stated; each one
    // after the first is looked for within its line.
    std::string short_lines;
    for (int i = 0; i < 50000; ++i)
        short_lines += "a\n";
    EXPECT_EQ(find8(short_lines + "az", "a*z", 0, STAR | QUOTED), 100000);

    // '?' in a middle piece may meet a line break, so this pattern
    // backtracks as stated, within a bound on the work.
    EXPECT_EQ(find8(lines, "a*?*a*?*a*?*z", 0, STAR | Q), -1);
    // Here the '?' has to meet the line break before the last line.
    std::string tail = lines.substr(0, 20000) + "a?aza";
    // The '?' takes the line break at 19999, the next 'a' is at 20000 and 'z' at 20003. The first
    // 'a' must be on the line that this break ends, which starts at 19990.
    EXPECT_EQ(find8(tail, "a*?*a*z", 0, STAR | Q), 20000 - 10);
}

// ---------------------------------------------------------------------------
// '?' replacements, edit distance

TEST(WildcardFillReplacement, QuestionMarksTakeTheMatchedCharacters)
{
    // The first '?' of the pattern shows which matched character replaces the first '?' of the
    // replacement, and so on. For "b?d" and "bXd" the first becomes 'X', and the second stays
    // because the pattern has no more.
    static const struct {
        const char* replacement;
        const char* pattern;
        const char* matched;
        const char* expected;
    } rows[] = {
        {"??", "b?d", "bXd", "X?"},
        {"x?z", "a?c", "abc", "xbz"},
        {"?-?", "?a?", "1a2", "1-2"},
        {"[?]", "abc", "abc", "[?]"},
        {"?", nullptr, "abc", "?"},
        {"no marks", "a?", "ab", "no marks"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.replacement);
        // Zeroed because the call writes no terminating zero, and EXPECT_STREQ needs one.
        char dest[32] = {};
        wildcard_fill_replacement(dest, row.replacement, row.pattern, row.matched, KX_ALL);
        EXPECT_STREQ(dest, row.expected);

        std::u16string w(std::strlen(row.replacement), u'\0');
        const std::u16string r = widen(row.replacement);
        const std::u16string p = row.pattern ? widen(row.pattern) : std::u16string();
        const std::u16string m = widen(row.matched);
        wildcard_fill_replacement_w(w.data(), r.c_str(), row.pattern ? p.c_str() : nullptr, m.c_str(), KX_ALL);
        EXPECT_EQ(w, widen(row.expected));
    }
    // A count stops the copy; no terminating zero is written.
    char dest[8] = "=======";
    wildcard_fill_replacement(dest, "?bcd", "?", "Zz", 2);
    EXPECT_STREQ(dest, "Zb=====");
    // A zero where the '?' met the text leaves the '?'.
    char zero_dest[4] = {};
    wildcard_fill_replacement(zero_dest, "?", "?", "", KX_ALL);
    EXPECT_STREQ(zero_dest, "?");
}

TEST(WildcardFillReplacement, MatchedTextMayBeTheDestination)
{
    // matched null: dest holds the matched text and is overwritten.
    char buf[] = "a1b2";
    wildcard_fill_replacement(buf, "??" "-?", "a?b?", nullptr, 4);
    EXPECT_STREQ(buf, "12-?");
    char overlap[] = "xa1";
    // Here matched points at dest itself: '1' moves to the front, and the second '?' has no
    // partner and stays.
    wildcard_fill_replacement(overlap + 1, "??", "a?", overlap + 1, 2);
    EXPECT_STREQ(overlap, "x1?");
}

// A null pointer counts as an empty text whatever its length says. Ignoring case folds ASCII
// letters but not high bytes: 0xC9 against 0xE9 still costs 1.
TEST(EditDistance, LevenshteinOfBytes)
{
    static const struct {
        const char* a;
        int a_len;
        const char* b;
        int b_len;
        int expected;
        int expected_i;
    } rows[] = {
        {"kitten", KX_ALL, "sitting", KX_ALL, 3, 3},
        {"", KX_ALL, "abc", KX_ALL, 3, 3},
        {nullptr, 5, "abc", KX_ALL, 3, 3},
        {"abc", KX_ALL, nullptr, KX_ALL, 3, 3},
        {"Flaw", KX_ALL, "lawn", KX_ALL, 2, 2},
        {"ABC", KX_ALL, "abc", KX_ALL, 3, 0},
        {"abcdef", 3, "abcxyz", 3, 0, 0},
        {"\xC9t\xE9", KX_ALL, "\xE9t\xE9", KX_ALL, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.a ? row.a : "(null)");
        EXPECT_EQ(cstr_edit_distance(row.a, row.a_len, row.b, row.b_len), row.expected);
        EXPECT_EQ(text_edit_distance_i(row.a, row.a_len, row.b, row.b_len), row.expected_i);
    }
    // Rows beyond the stack's 5000 bytes come from the heap.
    const std::string long_a(3000, 'a');
    // 3010 bytes against 3000 'a': ten of the 'b' are substitutions and the other ten insertions,
    // which makes 20.
    const std::string long_b = std::string(2990, 'a') + "bbbbbbbbbbbbbbbbbbbb";
    EXPECT_EQ(cstr_edit_distance(long_a.c_str(), KX_ALL, long_b.c_str(), KX_ALL), 20);
    EXPECT_EQ(cstr_edit_distance(long_b.c_str(), KX_ALL, long_a.c_str(), KX_ALL), 20);
}

} // namespace
