/*
 * Checks the C-string helpers for 8-bit and UTF-16 text against fixed expectations, largely
 * through tables whose rows pair inputs with expected results. Where one table serves both widths,
 * Wide turns the row's 8-bit text into UTF-16, so a single row holds both variants to the same
 * answer. Tests that replace the global char_hooks hold a HooksGuard, so that later tests find the
 * earlier hooks. Split and labelled-value tests receive their results in String objects, which
 * text() turns into std::string for comparing. The table loops set a SCOPED_TRACE, so a failure
 * names the row that caused it.
 */
#include "core/string/kx_cstr.h"

#include "core/text/kx_char.h"
#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Copies by length, not up to a terminator, so zeros inside the text survive. Null data reads as
// "", which means a comparison through this helper cannot tell a null String from an empty one.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

// The ASCII text as UTF-16, null staying null.
struct Wide {
    std::u16string s;
    // Held apart from the text because a u16string has no null state; without it the null rows
    // would silently test the empty text instead.
    bool null;
    explicit Wide(const char* t) : null(!t)
    {
        // The step through unsigned char keeps "\xE9" as 0x00E9; where char is signed, a direct
        // cast would give 0xFFE9. The loop ends at the first zero, so texts with zeros inside
        // cannot be built this way.
        for (; t && *t; ++t)
            s += static_cast<char16_t>(static_cast<unsigned char>(*t));
    }
    // The pointer leads into this object's own string and is valid only while the object lives.
    // Wide(x).p() written as a call argument is fine, since the temporary lasts to the end of the
    // full expression; storing that pointer would leave it dangling.
    const char16_t* p() const { return null ? nullptr : s.c_str(); }
};

// Keeps the hooks as the test found them.
struct HooksGuard {
    // The copy is taken at construction, so the guard has to be declared before the test assigns
    // to char_hooks; otherwise it would save and restore the changed hooks.
    CharHooks saved = char_hooks;
    ~HooksGuard() { char_hooks = saved; }
};

TEST(CstrLength, BoundedAndSafeLengths)
{
    // KX_ALL measures up to the terminator while -1 counts as nothing, so callers cannot use -1 to
    // mean "no limit". Null has length 0 even with a positive limit.
    static const struct {
        const char* s;
        int n, expected;
    } rows[] = {{"abc", 2, 2}, {"abc", 3, 3}, {"abc", 10, 3}, {"abc", KX_ALL, 3}, {nullptr, 5, 0}, {"abc", 0, 0}, {"abc", -1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.s ? row.s : "null") << " " << row.n);
        EXPECT_EQ(cstr_length_max(row.s, row.n), row.expected);
        EXPECT_EQ(wcstr_length_max(Wide(row.s).p(), row.n), row.expected);
    }
    EXPECT_EQ(cstr_length_safe(nullptr), 0);
    EXPECT_EQ(cstr_length_safe("four"), 4);
    EXPECT_EQ(wcstr_length_units(nullptr), 0);
    EXPECT_EQ(wcstr_length_units(u"four"), 4);
}

TEST(CstrLength, BlankTestsOn8BitAndWideTexts)
{
    // Null and "" behave alike: both are empty and blank, yet contain, start with and end with no
    // blank. They do count as ending with a line break, which a lone space does not. outer_blank
    // is true as soon as one end is blank, so " a" and "a\t" both qualify.
    static const struct {
        const char* s;
        bool empty, blank, has_blank, starts_blank, ends_blank, outer_blank, ends_break;
        char last;
    } rows[] = {
        {nullptr, true, true, false, false, false, false, true, 0},
        {"", true, true, false, false, false, false, true, 0},
        {" ", false, true, true, true, true, true, false, ' '},
        {"a", false, false, false, false, false, false, false, 'a'},
        {" a", false, false, true, true, false, true, false, 'a'},
        {"a\t", false, false, true, false, true, true, false, '\t'},
        {"a b", false, false, true, false, false, false, false, 'b'},
        {"\r\n", false, true, true, true, true, true, true, '\n'},
        {"ab\r", false, false, true, false, true, true, true, '\r'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        Wide w(row.s);
        EXPECT_EQ(cstr_is_empty(row.s), row.empty);
        EXPECT_EQ(wcstr_is_empty(w.p()), row.empty);
        EXPECT_EQ(cstr_is_blank(row.s), row.blank);
        EXPECT_EQ(wcstr_is_blank(w.p()), row.blank);
        EXPECT_EQ(cstr_has_blank(row.s), row.has_blank);
        EXPECT_EQ(cstr_starts_with_blank(row.s), row.starts_blank);
        EXPECT_EQ(wcstr_starts_with_blank(w.p()), row.starts_blank);
        EXPECT_EQ(cstr_ends_with_blank(row.s), row.ends_blank);
        EXPECT_EQ(wcstr_ends_with_blank(w.p()), row.ends_blank);
        EXPECT_EQ(cstr_has_outer_blank(row.s), row.outer_blank);
        EXPECT_EQ(wcstr_has_outer_blank(w.p()), row.outer_blank);
        EXPECT_EQ(cstr_ends_with_line_break(row.s), row.ends_break);
        EXPECT_EQ(cstr_last_char(row.s), row.last);
        EXPECT_EQ(wcstr_last_char(w.p()), static_cast<char16_t>(row.last));
    }
    EXPECT_FALSE(cstr_is_blank("\xA0")); // a no-break space is not a blank
}

TEST(CstrLength, RangesWithLineBreaksAndZeros)
{
    // The break sits at index 2, so a range of 5 includes it and a range of 2 stops just before
    // it.
    EXPECT_TRUE(mem_has_line_break("ab\ncd", 5));
    EXPECT_FALSE(mem_has_line_break("ab\ncd", 2));
    EXPECT_FALSE(mem_has_line_break(nullptr, 5));
    EXPECT_FALSE(mem_has_line_break("\n", 0));
    // The zero at index 1 does not end the scan; the '\r' behind it still has to be found, because
    // the count alone sets the range.
    EXPECT_TRUE(wmem_has_line_break(u"a\0\r", 3));
    EXPECT_FALSE(wmem_has_line_break(u"a\r", 1));

    // The only non-zero byte is at index 4, so the answer flips between lengths 4 and 5. An empty
    // or null range is reported as not all zero, although it has no non-zero byte.
    const char zeros[5] = {0, 0, 0, 0, 1};
    EXPECT_TRUE(mem_is_all_zero(zeros, 4));
    EXPECT_FALSE(mem_is_all_zero(zeros, 5));
    EXPECT_TRUE(mem_is_all_zero(zeros, 1));
    EXPECT_FALSE(mem_is_all_zero(zeros, 0));
    EXPECT_FALSE(mem_is_all_zero(nullptr, 4));
}

TEST(CstrCompare, EightBitOrderIsUnsignedAndFoldsAsciiOnly)
{
    // Results are compared with exactly -1, 0 or 1, so returning a raw byte difference would fail.
    // Null equals "" and sorts before "a". For "_" and "A" the sign depends on folding: 0x5F is
    // above 0x41, but below 0x61 once 'A' has become 'a'.
    static const struct {
        const char* a;
        const char* b;
        int exact, ignore_case;
    } rows[] = {
        {nullptr, "", 0, 0},
        {nullptr, "a", -1, -1},
        {"a", nullptr, 1, 1},
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"ab", "abc", -1, -1},
        {"\xE9", "a", 1, 1},          // bytes are unsigned
        {"\xC9", "\xE9", -1, -1},     // only A-Z fold, whatever the locale
        {"[", "a", -1, -1},           // folded to lower case: '[' sorts before 'a'
        {"_", "A", 1, -1},
        {"Zebra", "apple", -1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(cstr_compare(row.a, row.b), row.exact);
        EXPECT_EQ(cstr_equals(row.a, row.b), row.exact == 0);
        EXPECT_EQ(cstr_compare_i(row.a, row.b), row.ignore_case);
        EXPECT_EQ(cstr_equals_i(row.a, row.b), row.ignore_case == 0);
        EXPECT_EQ(cstr_compare_case(row.a, row.b, true), row.exact);
        EXPECT_EQ(cstr_compare_case(row.a, row.b, false), row.ignore_case);
        // Named objects rather than temporaries, because their pointers are used in two separate
        // statements.
        Wide wa(row.a), wb(row.b);
        EXPECT_EQ(wcstr_compare(wa.p(), wb.p()), row.exact);
        EXPECT_EQ(wcstr_equals(wa.p(), wb.p()), row.exact == 0);
    }
    EXPECT_EQ(cstr_compare_n_i("abcX", "ABCy", 3), 0);
    EXPECT_EQ(cstr_compare_n_i("abcX", "ABCy", 4), -1);
    // The shorter text ends first, and its terminator sorts before 'c'.
    EXPECT_EQ(cstr_compare_n_i("ab", "abc", 5), -1);
    EXPECT_EQ(cstr_compare_n_i("ab", "ab", 5), 0); // stops at the zero
    // The counted form gives 0 for a null text whatever the other holds, while the uncounted
    // comparison above puts null before "a". The two are not interchangeable where null can occur.
    EXPECT_EQ(cstr_compare_n_i(nullptr, "abc", 3), 0);
    EXPECT_EQ(cstr_compare_n_i("a", "b", 0), 0);
    // H, E and L match without regard to case, then 'l' meets 'P', which leaves a prefix of 3.
    EXPECT_EQ(cstr_common_prefix_i("Hello", "HELP"), 3);
    EXPECT_EQ(cstr_common_prefix_i("abc", "abc"), 3);
    EXPECT_EQ(cstr_common_prefix_i(nullptr, "abc"), 0);
}

TEST(CstrCompare, WideIgnoreCaseUsesTheInvariantComparison)
{
    // The first pair ends in ς against Σ. Both σ and ς have the capital Σ, so folding to lower
    // case alone would leave the words unequal.
    static const struct {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } rows[] = {
        {u"Σίσυφος", u"ΣΊΣΥΦΟΣ", 0},
        {u"straße", u"STRASSE", 1}, // one letter each way: ß sorts after s
        {nullptr, u"", 0},
        {u"abc", u"ABD", -1},
        {u"Ä", u"ä", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(wcstr_compare_i(row.a, row.b), row.expected);
        EXPECT_EQ(wcstr_compare_i_entry(row.a, row.b), row.expected);
        EXPECT_EQ(wcstr_equals_i(row.a, row.b), row.expected == 0);
    }
    // Assigning to a plain function pointer fixes the exact signature of wcstr_compare_i_entry, so
    // it has to stay a real function that can be passed as a two-argument comparison callback.
    int (*by_address)(const char16_t*, const char16_t*) = wcstr_compare_i_entry;
    EXPECT_EQ(by_address(u"b", u"A"), 1);
    // The first three units match without case; the fourth compares x with y, so raising the count
    // from 3 to 4 turns 0 into -1.
    EXPECT_EQ(wmem_compare_i(u"ABCx", u"abcy", 3), 0);
    EXPECT_EQ(wmem_compare_i(u"ABCx", u"abcy", 4), -1);
    EXPECT_EQ(wmem_compare_i(u"a", u"b", 0), 0);
}

TEST(CstrCompare, CountedUtf16Ranges)
{
    EXPECT_TRUE(wmem_equals(u"abX", u"abY", 2));
    EXPECT_FALSE(wmem_equals(u"abX", u"abY", 3));
    EXPECT_TRUE(wmem_equals(u"a\0b", u"a\0b", 3)); // zeros are compared, not stopped at
    EXPECT_FALSE(wmem_equals(u"a\0b", u"a\0c", 3));
    EXPECT_TRUE(wmem_equals(u"a", u"b", 0));

    // These three pin down how the count and the case folding interact: unlike wcstr_compare_i,
    // wmem_equals_i does not fold É, and unlike wmem_equals it does not look at X and Y behind the
    // shared zero.
    EXPECT_TRUE(wmem_equals_i(u"AbC", u"aBc", 3));
    EXPECT_FALSE(wmem_equals_i(u"É", u"é", 1)); // ASCII case only
    EXPECT_TRUE(wmem_equals_i(u"ab\0X", u"AB\0Y", 4)); // stops at the shared zero
    // Null stands for the empty text here, so it equals u"" even with a count of 3, but differs
    // from u"a".
    EXPECT_TRUE(wmem_equals_i(nullptr, u"", 3));
    EXPECT_TRUE(wmem_equals_i(nullptr, nullptr, 3));
    EXPECT_FALSE(wmem_equals_i(nullptr, u"a", 1));
    EXPECT_FALSE(wmem_equals_i(u"a", nullptr, 1));

    // A null range sorts before a non-null one and equals another null, whereas mem_compare below
    // answers 0 when its first range is null.
    EXPECT_EQ(wmem_compare(nullptr, u"a", 1), -1);
    EXPECT_EQ(wmem_compare(u"a", nullptr, 1), 1);
    EXPECT_EQ(wmem_compare(nullptr, nullptr, 1), 0);
    EXPECT_EQ(wmem_compare(u"\uFFFF", u"a", 1), 1); // unsigned units
    EXPECT_EQ(wmem_compare(u"abc", u"abd", 2), 0);
    EXPECT_EQ(wmem_compare(u"abc", u"abd", 3), -1);

    // Compared as unsigned bytes, 0x80 is above 0x7F; as signed values it would be -128 against
    // 127 and the sign would turn round.
    EXPECT_EQ(mem_compare("\x80", "\x7F", 1), 1);
    EXPECT_EQ(mem_compare("abc", "abd", 3), -1);
    EXPECT_EQ(mem_compare(nullptr, "abd", 3), 0);
    EXPECT_EQ(mem_compare("a", "b", 0), 0);
}

TEST(CstrCompare, WildcardsAndTripleWords)
{
    // '?' is a wildcard only in the pattern. In the text it is an ordinary character: "a?c"
    // against "abc" gives -1 because '?' is 0x3F and 'b' is 0x62. The count limits the comparison
    // too, so "abz" matches "abc" over 2 characters.
    static const struct {
        const char* s;
        const char* pattern;
        int n, exact, ignore_case;
    } rows[] = {
        {"abc", "a?c", 3, 0, 0},  {"abc", "a?d", 3, -1, -1}, {"ABC", "a?c", 3, -1, 0}, {"a?c", "abc", 3, -1, -1},
        {"abc", "???", 3, 0, 0},  {"abz", "abc", 2, 0, 0},   {"a", "b", 0, 0, 0},       {"\xE9", "a", 1, 1, 1},
        {"[", "a", 1, -1, 1}, // the _i forms raise: 'A' sorts before '['
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.s << " " << row.pattern);
        EXPECT_EQ(mem_compare_wild(row.s, row.pattern, row.n), row.exact);
        EXPECT_EQ(mem_compare_wild_i(row.s, row.pattern, row.n), row.ignore_case);
        // The wide forms must give the same signs as the 8-bit ones, including for "\xE9", which
        // Wide carries over as 0x00E9. Because the _i forms raise, "[" against "a" gives 1 here
        // but -1 in cstr_compare_i, so data sorted by one must not be searched with the other.
        Wide ws(row.s), wp(row.pattern);
        EXPECT_EQ(wmem_compare_wild(ws.p(), wp.p(), row.n), row.exact);
        EXPECT_EQ(wmem_compare_wild_i(ws.p(), wp.p(), row.n), row.ignore_case);
    }
    EXPECT_EQ(mem_compare_wild(nullptr, "a", 1), 0);

    // The first word that differs settles the result: {2, 0, 0} beats {1, 9, 9} although the later
    // words are smaller. The last rows are not in plain numeric order: 0 - 0x7FFFFFFF wraps to
    // 0x80000001, whose top bit makes it negative. Replacing the subtraction with < or > would
    // change how such values are ordered.
    static const struct {
        uint32_t a[3], b[3];
        int expected;
    } triples[] = {
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{1, 2, 3}, {1, 2, 4}, -1},
        {{2, 0, 0}, {1, 9, 9}, 1},
        // The sign of the wrapped difference decides, as the stored data
        // was ordered: 0xFFFFFFFF - 0 is -1.
        {{0xFFFFFFFFu, 0, 0}, {0, 0, 0}, -1},
        {{0, 0, 0}, {0x80000000u, 0, 0}, -1},
        {{0, 0, 0}, {0x7FFFFFFFu, 0, 0}, -1},
    };
    for (const auto& row : triples) {
        SCOPED_TRACE(testing::Message() << "triple " << (&row - triples));
        EXPECT_EQ(u32x3_compare(row.a, row.b), row.expected);
    }
    EXPECT_EQ(u32x3_compare(nullptr, triples[1].b), 0);
}

TEST(CstrSearch, TextSearches)
{
    // The results are compared as pointers into this text, so the search has to return a position
    // in the caller's buffer, and one variable must serve as both haystack and base.
    const char* hay = "The Quick brown fox";
    EXPECT_EQ(cstr_find_text(hay, "quick", false), hay + 4);
    EXPECT_EQ(cstr_find_text(hay, "quick", true), nullptr);
    EXPECT_EQ(cstr_find_text(hay, "Quick", true), hay + 4);
    // An empty needle is not found here, nor by wmem_find_text, but wcstr_find_text below returns
    // the start of the text for it. Swapping one function for another changes this case.
    EXPECT_EQ(cstr_find_text(hay, "", false), nullptr);
    EXPECT_EQ(cstr_find_text(hay, nullptr, true), nullptr);
    EXPECT_EQ(cstr_find_text(nullptr, "a", true), nullptr);
    // At index 0 the needle matches two letters and fails on the third; the search has to retry
    // from index 1 and not skip the letters already matched.
    const char* repeat = "aaab";
    EXPECT_EQ(cstr_find_text(repeat, "AAB", false), repeat + 1);
    EXPECT_EQ(cstr_find_text("ab", "abc", false), nullptr);
    EXPECT_EQ(cstr_index_of_text_i(hay, "FOX"), 16);
    EXPECT_EQ(cstr_index_of_text_i(hay, "cat"), -1);
    EXPECT_EQ(cstr_index_of_text_i(hay, ""), -1);
    EXPECT_TRUE(cstr_contains(hay, "brown"));
    EXPECT_FALSE(cstr_contains(hay, "BROWN"));
    EXPECT_TRUE(cstr_contains_i(hay, "BROWN"));
    EXPECT_FALSE(cstr_contains_i(nullptr, "a"));

    // The two words start at 0 and 6 and differ only in the case of the first letter, so an exact
    // search for the lower-case word must pass over the first one.
    const char16_t* whay = u"Σοφία σοφία";
    EXPECT_EQ(wcstr_find_text(whay, u"σοφία"), whay + 6);
    EXPECT_EQ(wcstr_find_text(whay, u"ΣΟΦΊΑ"), nullptr);
    EXPECT_EQ(wcstr_find_text(whay, u""), whay);
    EXPECT_EQ(wcstr_find_text(nullptr, u"a"), nullptr);
    EXPECT_EQ(wcstr_find_text(u"ab", u"abc"), nullptr);
    EXPECT_TRUE(wcstr_contains(whay, u"ία σ"));
    EXPECT_FALSE(wcstr_contains(nullptr, u""));

    EXPECT_EQ(wmem_find_text(whay, KX_ALL, u"ΦΊΑ", false), whay + 2);
    EXPECT_EQ(wmem_find_text(whay, KX_ALL, u"ΦΊΑ", true), nullptr);
    // The match would occupy units 2 to 4, so a range of 4 cuts off its last unit and a range of 5
    // just holds it.
    EXPECT_EQ(wmem_find_text(whay, 4, u"φία", false), nullptr); // runs past n
    EXPECT_EQ(wmem_find_text(whay, 5, u"φία", true), whay + 2);
    EXPECT_EQ(wmem_find_text(whay, KX_ALL, u"", true), nullptr);
}

TEST(CstrSearch, CountedSearchPassesZeros)
{
    // 'b' lies behind a zero at index 1; a search that ended at the terminator would return null
    // for both calls.
    const char16_t text[] = u"a\0b";
    EXPECT_EQ(wmem_find_text(text, 3, u"b", true), text + 2);
    EXPECT_EQ(wmem_find_text(text, 3, u"B", false), text + 2);
}

TEST(CstrSearch, CharacterSearches)
{
    // Backslashes stand at 1 and 5 and the slash at 3, so the expected 5 proves that the last
    // backslash is taken, not the first, and that '/' does not count as one.
    const char* s = "a\\b/c\\d";
    EXPECT_EQ(cstr_find_char(s, '/'), s + 3);
    EXPECT_EQ(cstr_find_char(s, 0), s + 7); // the terminator
    EXPECT_EQ(cstr_find_char(nullptr, 'a'), nullptr);
    EXPECT_EQ(cstr_index_of_char(s, 'c'), 4);
    EXPECT_EQ(cstr_index_of_char(s, 'z'), -1);
    EXPECT_EQ(cstr_index_of_char(nullptr, 'a'), -1);
    EXPECT_EQ(cstr_last_backslash(s), s + 5);
    EXPECT_EQ(cstr_last_backslash_index(s), 5);
    EXPECT_EQ(cstr_last_backslash_index("abc"), -1);
    EXPECT_EQ(cstr_last_backslash(nullptr), nullptr);

    const char16_t* w = u"a\\b/c\\d";
    EXPECT_EQ(wcstr_find_char(w, u'/'), w + 3);
    EXPECT_EQ(wcstr_find_char(w, 0), w + 7);
    EXPECT_EQ(wcstr_index_of_char(w, u'z'), -1);
    EXPECT_EQ(wcstr_last_backslash(w), w + 5);
    EXPECT_EQ(wcstr_last_backslash_index(w), 5);
    EXPECT_EQ(wcstr_last_backslash_index(nullptr), -1);

    HooksGuard guard;
    // Default-constructed hooks force the built-in fallback. It folds É to é, both within Latin-1,
    // but not Σ to σ; after char_hooks_bind() the same Greek search succeeds. The order matters,
    // since binding first would hide the fallback.
    char_hooks = CharHooks{};
    const char16_t* e = u"xÉy";
    EXPECT_EQ(wcstr_find_char_i(e, u'é'), e + 1);
    EXPECT_EQ(wcstr_find_char_i(e, u'Y'), e + 2);
    EXPECT_EQ(wcstr_find_char_i(u"σ", u'Σ'), nullptr); // the fallback knows Latin-1 only
    char_hooks_bind();
    EXPECT_NE(wcstr_find_char_i(u"σ", u'Σ'), nullptr);
}

TEST(CstrSearch, FindCharIgnoringCase)
{
    const char* s = "xyZ";
    EXPECT_EQ(cstr_find_char_i(s, 'z'), s + 2);
    EXPECT_EQ(cstr_find_char_i(s, 'Y'), s + 1);
    EXPECT_EQ(cstr_find_char_i(s, 'q'), nullptr);
    // The 8-bit search leaves 0xC9 and 0xE9 apart, although the wide search above treats the same
    // two code points as equal even in its fallback.
    EXPECT_EQ(cstr_find_char_i("\xC9", 0xE9), nullptr); // ASCII case only
}

TEST(CstrSearch, Sets)
{
    EXPECT_TRUE(cstr_has_char("abc", 'b'));
    // The terminator is not a member of the text here, whereas cstr_find_char returns its address
    // when asked for 0.
    EXPECT_FALSE(cstr_has_char("abc", 0));
    EXPECT_FALSE(cstr_has_char(nullptr, 'a'));
    EXPECT_TRUE(wcstr_has_char(u"abc", u'c'));
    EXPECT_FALSE(wcstr_has_char(u"abc", 0));

    const char* s = "hello, world";
    // The earliest position in the text wins, not the order of the set: the comma at 5 is returned
    // although the set names the space first.
    EXPECT_EQ(cstr_find_first_of(s, " ,"), s + 5);
    EXPECT_EQ(cstr_find_first_of(s, ""), nullptr);
    EXPECT_EQ(cstr_find_first_of("", "a"), nullptr);
    EXPECT_EQ(cstr_find_first_of(s, "xyz"), nullptr);
    EXPECT_TRUE(cstr_has_any_of(s, "wxyz"));
    EXPECT_FALSE(cstr_has_any_of(nullptr, "a"));
    const char16_t* w = u"hello, world";
    EXPECT_EQ(wcstr_find_first_of(w, u" ,"), w + 5);
    EXPECT_FALSE(wcstr_has_any_of(w, u""));
    EXPECT_TRUE(wcstr_has_any_of(w, u"d"));

    static const struct {
        const char* s;
        // The characters looked for are fixed inside the function. The first literal is split
        // because "\xA0c" would be read as one longer hex escape, 'c' being a hex digit. An
        // ordinary space is no match in the wide variant, as "ab c" shows below.
        int expected;
    } any[] = {{"ab\xA0" "c d", 2}, {"abc", -1}, {"a?b", 1}, {"ab>c", 2}, {"abc\tx", 3}, {"x\r", 1}, {"", -1}, {nullptr, -1}};
    for (const auto& row : any) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(cstr_index_of_any_of(row.s), row.expected);
    }
    EXPECT_EQ(wcstr_index_of_any_of(u"ab c\nd"), 4);
    EXPECT_EQ(wcstr_index_of_any_of(u"ab\rc\nd"), 2);
    EXPECT_EQ(wcstr_index_of_any_of(u"ab c"), -1);
}

TEST(CstrSearch, CountedRanges)
{
    EXPECT_EQ(mem_find_byte("a\xE9" "b", 3, 0xE9), 1);
    // Where char is signed this argument arrives as -23, yet it must find the same byte as 0xE9
    // does, so the search has to reduce both sides to unsigned bytes.
    EXPECT_EQ(mem_find_byte("a\xE9" "b", 3, static_cast<char>(0xE9)), 1);
    EXPECT_EQ(mem_find_byte("a\0b", 3, 'b'), 2);
    EXPECT_EQ(mem_find_byte("abc", 2, 'c'), -1);
    EXPECT_EQ(mem_find_byte(nullptr, 2, 'c'), -1);
    EXPECT_EQ(wmem_find_unit(u"a\0b", 3, u'b'), 2);
    EXPECT_EQ(wmem_find_unit(u"abc", 0, u'a'), -1);
    // Whichever of the two characters comes first is reported: '&' at index 3 wins over '?' at 5.
    // With a count of 3 the '&' is just outside.
    EXPECT_EQ(mem_find_amp_or_question("a=b&c?d", 7), 3);
    EXPECT_EQ(mem_find_amp_or_question("a=b&c?d", 3), -1);
    EXPECT_EQ(wmem_find_amp_or_question(u"ab?c", 4), 2);
    EXPECT_EQ(wmem_find_amp_or_question(nullptr, 4), -1);
}

TEST(CstrSearch, LinesAndWords)
{
    // "\r\n" and "\n\r" are each one break, while a doubled "\n\n" or "\r\r" is two. A break at
    // the very end opens no further line, so "a\n" has 1 line and "\n\n" has 2. Without a break,
    // next_offset is the position of the terminator, as with 3 for "abc".
    static const struct {
        const char* s;
        int next_offset, lines;
    } rows[] = {
        {"a\r\nb", 3, 2}, {"a\n\rb", 3, 2}, {"a\n\nb", 2, 3}, {"a\r\rb", 2, 3}, {"abc", 3, 1},
        {"a\n", 2, 1},    {"", 0, 0},       {"\n\n", 1, 2},   {"a\r\n\r\nb", 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(cstr_next_line(row.s), row.s + row.next_offset);
        EXPECT_EQ(cstr_line_count(row.s), row.lines);
        Wide w(row.s);
        EXPECT_EQ(wcstr_next_line(w.p()), w.p() + row.next_offset);
        EXPECT_EQ(wcstr_line_count(w.p()), row.lines);
    }
    EXPECT_EQ(cstr_next_line(nullptr), nullptr);
    EXPECT_EQ(cstr_line_count(nullptr), 0);

    // Here the count ends the text, not a zero: "a\0b" is a single line. A count of 2 on "a\r\nb"
    // cuts the pair in half, and the remaining '\r' still closes one line without starting a
    // second.
    static const struct {
        const char* p;
        int n, lines;
    } counted[] = {
        {"a\r\nb", 4, 2}, {"a\r\n", 3, 1}, {"a\n\r\n", 4, 2}, {"a", 1, 1},   {"\n", 1, 1},
        {"\r\r", 2, 2},   {"a\r\nb", 2, 1}, {"", 0, 0},       {"a\0b", 3, 1},
    };
    for (const auto& row : counted) {
        SCOPED_TRACE(testing::Message() << "counted " << (&row - counted));
        EXPECT_EQ(mem_count_lines(row.p, row.n), row.lines);
        std::u16string w;
        // Copied by index because Wide would stop at the zero in "a\0b" and hand over fewer units
        // than the count promises.
        for (int i = 0; i < row.n; ++i)
            w += static_cast<char16_t>(row.p[i]);
        EXPECT_EQ(wmem_count_lines(w.data(), row.n), row.lines);
    }

    // 42 contains no letter and adds no word. With a limit of 9 the range ends inside the second
    // word, after "w\xF6", and that cut piece still counts.
    EXPECT_EQ(cstr_count_words("Hello, w\xF6rld 42 x", KX_ALL), 3);
    EXPECT_EQ(cstr_count_words("Hello, w\xF6rld 42 x", 9), 2);
    EXPECT_EQ(cstr_count_words("stra\xDF" "e \x8A", KX_ALL), 1); // ß a letter, Š not one
    EXPECT_EQ(cstr_count_words(nullptr, KX_ALL), 0);
    HooksGuard guard;
    char_hooks = CharHooks{};
    // The fallback does not take ö for a letter, so it breaks the word in two: Hello, w, rld. With
    // the hooks bound the same text has 2 words.
    EXPECT_EQ(wcstr_count_words(u"Hello wörld", KX_ALL), 3);
    char_hooks_bind();
    EXPECT_EQ(wcstr_count_words(u"Hello wörld", KX_ALL), 2);
}

TEST(CstrPrefix, PrefixesAndSuffixes)
{
    EXPECT_TRUE(cstr_starts_with("abc", "ab"));
    EXPECT_FALSE(cstr_starts_with("abc", "AB"));
    // An empty prefix is answered with false, unlike the usual convention that every text starts
    // with the empty one; the ignore-case forms do the same.
    EXPECT_FALSE(cstr_starts_with("abc", ""));
    EXPECT_FALSE(cstr_starts_with(nullptr, "a"));
    EXPECT_FALSE(cstr_starts_with("ab", "abc"));
    EXPECT_TRUE(cstr_starts_with_i("abc", "AB"));
    EXPECT_FALSE(cstr_starts_with_i("ab", "ABC"));
    EXPECT_FALSE(cstr_starts_with_i("abc", nullptr));

    EXPECT_TRUE(wcstr_starts_with_i(u"ΣΟΦΊΑ", u"σοφ"));
    EXPECT_FALSE(wcstr_starts_with_i(u"ab", u"abc"));
    EXPECT_FALSE(wcstr_starts_with_i(u"ab", u""));
    // The closing nullptr is the only mark of the array's end, so leaving it out would let the
    // search read past the last prefix. The argument-list form is closed the same way.
    const char16_t* prefixes[] = {u"re:", u"fw:", nullptr};
    EXPECT_TRUE(wcstr_starts_with_any_i(u"FW: hello", prefixes));
    EXPECT_FALSE(wcstr_starts_with_any_i(u"hello", prefixes));
    EXPECT_FALSE(wcstr_starts_with_any_i(u"hello", nullptr));
    EXPECT_TRUE(wcstr_starts_with_any_i_va(u"Re: x", u"fw:", u"re:", nullptr));
    EXPECT_FALSE(wcstr_starts_with_any_i_va(u"x", u"fw:", u"re:", nullptr));

    // True for texts that end in two slashes; a single one does not do, and a text shorter than
    // two characters must be answered without looking before its start.
    EXPECT_TRUE(cstr_ends_with_cstr("http://"));
    EXPECT_TRUE(cstr_ends_with_cstr("//"));
    EXPECT_FALSE(cstr_ends_with_cstr("a/"));
    EXPECT_FALSE(cstr_ends_with_cstr("/"));
    EXPECT_FALSE(cstr_ends_with_cstr(nullptr));
    EXPECT_TRUE(cstr_ends_with_x_i("box"));
    EXPECT_TRUE(cstr_ends_with_x_i("BOX"));
    EXPECT_FALSE(cstr_ends_with_x_i("boxy"));
    EXPECT_FALSE(cstr_ends_with_x_i(""));
}

TEST(CstrPrefix, Lists)
{
    // The empty text in the middle is a real entry and does not end the list; only nullptr does,
    // which is why "gamma" is still found at 2.
    const char* list[] = {"alpha", "", "gamma", nullptr};
    EXPECT_EQ(cstr_index_in_list("gamma", list), 2);
    EXPECT_EQ(cstr_index_in_list(nullptr, list), 1); // null is the empty text
    EXPECT_EQ(cstr_index_in_list("GAMMA", list), -1);
    EXPECT_TRUE(cstr_in_list("alpha", list));
    EXPECT_FALSE(cstr_in_list("beta", list));
    EXPECT_FALSE(cstr_in_list("beta", nullptr));
    EXPECT_TRUE(cstr_in_list_va("b", "a", "b", nullptr));
    EXPECT_FALSE(cstr_in_list_va("B", "a", "b", nullptr));
    // The argument list holds at most 36 texts.
    const char* x = "x";
    // Thirty-five fillers put "hit" in the 36th and last usable place. The next call has one
    // filler more, so "hit" becomes the 37th and is ignored without any error.
    EXPECT_TRUE(cstr_in_list_va("hit", x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x,
                                x, x, x, x, x, x, x, x, x, x, "hit", nullptr));
    EXPECT_FALSE(cstr_in_list_va("hit", x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x,
                                 x, x, x, x, x, x, x, x, x, x, x, "hit", nullptr));

    EXPECT_TRUE(cstr_equals_any_i("TEXT", "html", "text", nullptr));
    EXPECT_FALSE(cstr_equals_any_i("xml", "html", "text", nullptr));
    // A null text equals nothing here, not even "", in contrast to cstr_index_in_list, where null
    // finds the empty entry.
    EXPECT_FALSE(cstr_equals_any_i(nullptr, "", nullptr));

    // Arguments after the text are key and result pairs. A single argument left over before
    // nullptr is the default, as u"other" is below; without one the answer is null. Wrapping the
    // result in a u16string compares contents, and needs a non-null result.
    EXPECT_EQ(std::u16string(wcstr_select(u"b", u"a", u"1", u"b", u"2", nullptr)), u"2");
    EXPECT_EQ(wcstr_select(u"z", u"a", u"1", u"b", u"2", nullptr), nullptr);
    EXPECT_EQ(std::u16string(wcstr_select(u"z", u"a", u"1", u"other", nullptr)), u"other");
    EXPECT_EQ(std::u16string(wcstr_select(u"a", u"a", u"1", u"other", nullptr)), u"1");
    EXPECT_EQ(std::u16string(wcstr_select(nullptr, u"", u"empty", nullptr)), u"empty");
}

TEST(CstrPrefix, Urls)
{
    static const struct {
        const char* s;
        bool url;
    } rows[] = {
        {"http://example.com", true}, {"HTTPS://example.com", true}, {"ftp://host", true}, {"MailTo:a@b", true},
        {"file:///c:/x", true},       {"file://host/x", false},      {"www.example.com", false}, {"http:/x", false},
        {"", false},                  {nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.s ? row.s : "null");
        EXPECT_EQ(cstr_is_url(row.s), row.url);
        EXPECT_EQ(wcstr_is_url(Wide(row.s).p()), row.url);
    }
    // Looser than wcstr_is_url about what follows the colon, but stricter about case. "fil" ends
    // inside the prefix, so the comparison has to stop at its terminator.
    EXPECT_TRUE(wcstr_is_file_url(u"file:x"));
    EXPECT_FALSE(wcstr_is_file_url(u"FILE:x"));
    EXPECT_FALSE(wcstr_is_file_url(u"fil"));
    EXPECT_FALSE(wcstr_is_file_url(nullptr));
}

TEST(CstrCopy, BlocksFillsAndReversal)
{
    char buf[8] = "abcdef";
    // Source and target overlap by three bytes. A plain forward byte loop would keep re-reading
    // the 'a' it had just written and give "aaaaaf".
    mem_move(buf + 1, buf, 4);
    EXPECT_STREQ(buf, "aabcdf");
    mem_copy(buf, "xy", 2);
    EXPECT_STREQ(buf, "xybcdf");
    // A null source and a zero count must both leave the buffer as it was.
    mem_copy(buf, nullptr, 2);
    mem_copy(buf, "zz", 0);
    EXPECT_STREQ(buf, "xybcdf");
    mem_fill(buf, 3, '-');
    EXPECT_STREQ(buf, "---cdf");
    mem_reverse(buf, 6);
    EXPECT_STREQ(buf, "fdc---");
    mem_reverse(buf, 1);
    EXPECT_STREQ(buf, "fdc---");

    // Two bytes three times fill six places; the seventh stays zero from the initialiser and ends
    // the string for EXPECT_STREQ.
    char rep[7] = {};
    mem_repeat(rep, "ab", 2, 3);
    EXPECT_STREQ(rep, "ababab");

    char16_t w[6] = u"abcde";
    wmem_move(w + 1, w, 3);
    EXPECT_EQ(std::u16string(w), u"aabce");
    wmem_copy(w, u"xy", 2);
    EXPECT_EQ(std::u16string(w), u"xybce");
    wmem_fill(w, 2, u'Ω');
    EXPECT_EQ(std::u16string(w), u"ΩΩbce");
    char16_t swapped[2] = {};
    wmem_copy_swapped(swapped, u"\u1234", 1);
    EXPECT_EQ(swapped[0], 0x3412);

    char16_t wide[3] = {};
    // The byte has to be widened as unsigned: 0xE9 becomes 0x00E9, not 0xFFE9. The opposite
    // direction below simply drops the high byte, so 0x1234 leaves 0x34 and cannot be restored.
    wide_from_bytes_copy("\xE9z", wide, 2);
    EXPECT_EQ(wide[0], 0xE9);
    EXPECT_EQ(wide[1], u'z');
    char narrow[3] = {};
    wide_low_bytes_copy(u"\u1234A", narrow, 2);
    EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x34);
    EXPECT_EQ(narrow[1], 'A');
}

TEST(CstrCopy, BoundedCopiesStayInsideNPlusOne)
{
    // The target needs n + 1 bytes: with n = 5, "ab" is followed by zeros at 2 to 5, and bytes 6
    // and 7 keep their '#'. A count of 0 still writes the terminator, but a negative count writes
    // nothing.
    static const struct {
        const char* src;
        int n;
        const char* expected; // dst after the copy; '#' is a byte left alone
    } rows[] = {
        {"ab", 5, "ab\0\0\0\0##"},      // padded to n with zeros, zero at dst[n]
        {"abcdef", 3, "abc\0####"},
        {"abc", 0, "\0#######"},
        {nullptr, 4, "\0#######"},
        {"abc", -1, "########"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        char dst[8];
        std::memset(dst, '#', sizeof dst);
        cstr_copy_n(dst, row.src, row.n);
        // Both strings are built with an explicit length of 8, so the bytes after the first zero
        // are compared too and a stray write there shows up.
        EXPECT_EQ(std::string(dst, 8), std::string(row.expected, 8));

        char16_t wdst[8];
        std::fill(wdst, wdst + 8, u'#');
        wcstr_copy_n(wdst, Wide(row.src).p(), row.n);
        std::u16string expected;
        for (int i = 0; i < 8; ++i)
            expected += static_cast<char16_t>(row.src ? row.expected[i] : '#'); // null source: untouched
        EXPECT_TRUE(std::u16string(wdst, 8) == expected);
    }
    cstr_copy_n(nullptr, "abc", 3); // nothing to write into
}

TEST(CstrCopy, EllipsisCopy)
{
    // n counts the visible units, points included, and the terminator comes on top. Seven units
    // with n = 6 keep three and add three points; six units fit as they are.
    static const struct {
        const char16_t* src;
        int n;
        const char16_t* expected;
    } rows[] = {
        {u"0123456789", 6, u"012..."},
        {u"0123", 6, u"0123"},
        {u"012345", 6, u"012345"},
        {u"0123456", 6, u"012..."},
        {u"0123456", 3, u"..."},
        {u"0123456", 2, u".."}, // below three units only points fit
        {nullptr, 6, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        char16_t dst[10];
        std::fill(dst, dst + 10, u'#');
        wcstr_copy_ellipsis(dst, row.src, row.n);
        std::u16string expected = row.expected;
        expected += u'\0';
        // The rest of the expected buffer is '#', so writing past the terminator fails the test.
        // This copy therefore must not pad with zeros as cstr_copy_n does.
        while (expected.size() < 10)
            expected += u'#';
        EXPECT_TRUE(std::u16string(dst, 10) == expected);
    }
    char16_t keep[2] = {u'#', u'#'};
    // With no room at all, not even a terminator is written.
    wcstr_copy_ellipsis(keep, u"abc", 0);
    EXPECT_EQ(keep[0], u'#');
}

TEST(CstrCopy, HexAndSlashes)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0xFF};
    char out[16] = {};
    // The separator goes only between bytes: three bytes make 3 * 2 digits plus 2 colons, 8 in
    // all.
    EXPECT_EQ(hex_encode_bytes(bytes, 3, out, ":", 1), 8);
    EXPECT_STREQ(out, "00:AB:FF");
    // Clearing removes the longer earlier result, so its tail cannot show behind the shorter one,
    // and a zero is sure to follow the new digits.
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(hex_encode_bytes(bytes, 3, out, nullptr, 0), 6);
    EXPECT_STREQ(out, "00ABFF");
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(hex_encode_bytes(bytes, 2, out, ", ", 2), 6);
    EXPECT_STREQ(out, "00, AB");

    // A writable array, because the text is changed in place. The result counts replacements, so
    // the backslash that was already there is left out of the 3.
    char path[] = "c:/a/b\\c/";
    EXPECT_EQ(cstr_slashes_to_backslashes(path), 3);
    EXPECT_STREQ(path, "c:\\a\\b\\c\\");
    EXPECT_EQ(cstr_slashes_to_backslashes(nullptr), 0);
}

TEST(CstrCopy, FormattingStaysInsideTheBuffer)
{
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    // The full text would take 15 characters. The size of 8 includes the terminator, so 7 are
    // stored, and the return value is that stored count, not the needed length that snprintf
    // reports. The cast matters, since %I64d reads a 64-bit argument.
    EXPECT_EQ(cstr_format(buf, 8, "%I64d-%s", static_cast<long long>(1234567890123), "x"), 7);
    EXPECT_EQ(std::string(buf, 12), std::string("1234567\0####", 12));
    EXPECT_EQ(cstr_format(buf, 12, "%d%%", 42), 3);
    EXPECT_STREQ(buf, "42%");
    buf[0] = 'z';
    // A size of 0 leaves even the first byte alone, while a null format with room available still
    // empties the buffer.
    EXPECT_EQ(cstr_format(buf, 0, "%d", 1), 0);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(cstr_format(buf, 12, nullptr), 0);
    EXPECT_STREQ(buf, ""); // emptied first

    char16_t wbuf[8];
    std::fill(wbuf, wbuf + 8, u'#');
    // The size is in UTF-16 units, not bytes. In the call below, 4 units hold three letters and
    // the zero.
    EXPECT_EQ(wcstr_format_to(wbuf, 16 / 2, u"%s=%d", u"ä", 5), 3);
    EXPECT_EQ(std::u16string(wbuf), u"ä=5");
    std::fill(wbuf, wbuf + 8, u'#');
    EXPECT_EQ(wcstr_format_to(wbuf, 4, u"%s", u"abcdef"), 3);
    EXPECT_TRUE(std::u16string(wbuf, 8) == std::u16string(u"abc\0####", 8));
}

TEST(CstrCopy, BitsAndBigEndianValues)
{
    // Bits set in the third argument come from the second, the others from the first: 0xF000 from
    // 0xF0F0 and 0x00FF from 0x0FFF join to 0xF0FF.
    EXPECT_EQ(bits_merge(0xF0F0u, 0x0FFFu, 0x00FFu), 0xF0FFu);
    EXPECT_EQ(bits_merge(0xFFFFFFFFu, 0u, 0x80000001u), 0x7FFFFFFEu);
    const unsigned char buf[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
    // The two readers take offset and buffer in opposite order. Offset 1 also shows that the
    // address need not be aligned, and offset 2 with four bytes ends exactly at the last byte of
    // the buffer.
    EXPECT_EQ(u16_be_at(1, buf), 0x1234);
    EXPECT_EQ(mem_u32_be_at(buf, 1), 0x12345678u);
    EXPECT_EQ(mem_u32_be_at(buf, 2), 0x3456789Au);
    EXPECT_EQ(u16_be_at(0, nullptr), 0);
    EXPECT_EQ(mem_u32_be_at(nullptr, 0), 0u);
}

TEST(CstrMove, SkippingBlanksAndQuotes)
{
    const char* p = "  \tx";
    // The call moves p itself and returns the number of characters passed. Only spaces are skipped
    // here, so it stops at the tab, which text_skip_blanks then takes.
    EXPECT_EQ(text_skip_spaces(p), 2);
    EXPECT_EQ(*p, '\t');
    EXPECT_EQ(text_skip_blanks(p), 1);
    EXPECT_EQ(*p, 'x');
    char mutable_text[] = " \r\n\tz";
    char* m = mutable_text;
    EXPECT_EQ(text_skip_blanks(m), 4);
    EXPECT_EQ(*m, 'z');
    // 0xA0 is a no-break space; it ends the run, in line with the 8-bit blank test.
    const char16_t* w = u" \t\xA0";
    EXPECT_EQ(wtext_skip_blanks(w), 2);
    EXPECT_EQ(*w, 0xA0);
    const char* null_text = nullptr;
    EXPECT_EQ(text_skip_blanks(null_text), 0);

    const char* q = "ab\"cd\"e";
    // Each success leaves the pointer just behind the next quote. With no quote left the result is
    // false, but the pointer has still moved, to the terminator, so a caller needing the old
    // position must save it.
    EXPECT_TRUE(text_skip_past_quote(q));
    EXPECT_EQ(*q, 'c');
    EXPECT_TRUE(text_skip_past_quote(q));
    EXPECT_EQ(*q, 'e');
    EXPECT_FALSE(text_skip_past_quote(q));
    EXPECT_EQ(*q, 0);
}

TEST(CstrSplit, AtChar)
{
    String left, right;
    // Only the first separator splits; later ones stay in the right part.
    EXPECT_TRUE(cstr_split_at_char("key=value=x", '=', left, right));
    EXPECT_EQ(text(left), "key");
    EXPECT_EQ(text(right), "value=x");
    EXPECT_TRUE(cstr_split_at_char("=", '=', left, right));
    EXPECT_EQ(text(left), "");
    EXPECT_EQ(text(right), "");
    // A failed split must leave the outputs as they were, so a caller can preset defaults. The
    // separator 0 also fails, although the text does end in a zero.
    left.set("keep", KX_ALL);
    EXPECT_FALSE(cstr_split_at_char("no separator", '=', left, right));
    EXPECT_EQ(text(left), "keep");
    EXPECT_FALSE(cstr_split_at_char(nullptr, '=', left, right));
    EXPECT_FALSE(cstr_split_at_char("abc", 0, left, right));
}

// Containers hand back the new element as a pointer or as a reference.
struct PointerList {
    // Each String has its own allocation, so the pointer handed out by add_new stays valid when
    // the vector grows and moves its elements. A vector of plain String objects would not give
    // that.
    std::vector<std::unique_ptr<String>> items;
    String* add_new()
    {
        items.push_back(std::make_unique<String>());
        return items.back().get();
    }
};

struct ReferenceList {
    std::vector<std::unique_ptr<String>> items;
    String& add_new()
    {
        items.push_back(std::make_unique<String>());
        return *items.back();
    }
};

TEST(CstrSplit, CommasKeepEmptyParts)
{
    // A text with n commas gives n + 1 parts, so "," gives two empty ones, yet "" and null give
    // none at all. Blanks around the commas are kept.
    static const struct {
        const char* s;
        std::vector<std::string> parts;
    } rows[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {",", {"", ""}}, {" x , y", {" x ", " y"}},
        {"one", {"one"}},         {"", {}},          {nullptr, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.s ? row.s : "null");
        PointerList by_pointer;
        EXPECT_EQ(cstr_split_commas(row.s, by_pointer), static_cast<int>(row.parts.size()));
        ReferenceList by_reference;
        // The same call has to compile for a list whose add_new returns a reference, and give the
        // same parts as the pointer form.
        EXPECT_EQ(cstr_split_commas(row.s, by_reference), static_cast<int>(row.parts.size()));
        std::vector<std::string> got, got_ref;
        for (auto& s : by_pointer.items)
            got.push_back(text(*s));
        for (auto& s : by_reference.items)
            got_ref.push_back(text(*s));
        EXPECT_EQ(got, row.parts);
        EXPECT_EQ(got_ref, row.parts);
    }
}

TEST(CstrSplit, LabelledValues)
{
    const char* mail = "From: a@b\r\nSubject:  Hello \r\n\tthere\r\nTo: c@d";
    // The flags combine: 1 ignores case in the label, 2 takes the line after the label's line, 4
    // keeps the outer blanks. So 2 | 4 yields "\tthere" where 2 alone yields "there". A label on
    // the last line with flag 2 is still found, with an empty value.
    static const struct {
        const char* label;
        int flags;
        bool found;
        const char* value;
    } rows[] = {
        {"Subject:", 0, true, "Hello"},
        {"subject:", 0, false, "untouched"},
        {"subject:", 1, true, "Hello"},
        {"Subject:", 4, true, "  Hello "},
        {"Subject:", 2, true, "there"},
        {"Subject:", 2 | 4, true, "\tthere"},
        {"To:", 0, true, "c@d"},
        {"To:", 2, true, ""}, // no next line
        {"Cc:", 1, false, "untouched"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.label << " flags " << row.flags);
        String out;
        // A preset value shows whether a failed search leaves the output alone; an empty String
        // could not tell that from being cleared.
        out.set("untouched", KX_ALL);
        EXPECT_EQ(cstr_line_value_after(mail, row.label, out, row.flags), row.found);
        EXPECT_EQ(text(out), row.value);
    }

    const char* html = "<p><B>  bold </b> rest";
    // A missing label means failure, but a missing or empty end does not: the value then runs to
    // the end of the text. Flag 1 covers the label and the end together, which is why "</b>" is
    // only reached exactly in the rows that use the lower-case form.
    static const struct {
        const char* label;
        const char* end;
        int flags;
        bool found;
        const char* value;
    } between[] = {
        {"<B>", "</B>", 0, true, "bold </b> rest"}, // the end must match exactly too
        {"<b>", "</b>", 1, true, "bold"},
        {"<b>", "</b>", 1 | 4, true, "  bold "},
        {"<b>", "</b>", 0, false, "untouched"},
        {"<B>", "", 0, true, "bold </b> rest"},
    };
    for (const auto& row : between) {
        SCOPED_TRACE(testing::Message() << row.label << row.end << " flags " << row.flags);
        String out;
        out.set("untouched", KX_ALL);
        EXPECT_EQ(cstr_value_between(html, row.label, row.end, out, row.flags), row.found);
        EXPECT_EQ(text(out), row.value);
    }
}

} // namespace
