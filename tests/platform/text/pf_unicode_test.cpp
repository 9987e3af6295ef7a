#include "platform/text/pf_unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

bool is_surrogate(UChar32 c) { return c >= 0xD800 && c <= 0xDFFF; }

TEST(PfUnicode, TablesArePresent)
{
    // Every machine the program is built and tested on has C.UTF-8.
    EXPECT_TRUE(pf_unicode_tables_present());
}

// Case mapping of every BMP unit against ICU's simple case mapping.
TEST(PfUnicode, CaseMappingMatchesIcuOnTheWholeBmp)
{
    int differences = 0;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        if (is_surrogate(c))
            continue;
        auto u = static_cast<char16_t>(c);
        UChar32 upper = u_toupper(c), lower = u_tolower(c);
        if (pf_char_upper_w(u) != upper || pf_char_lower_w(u) != lower) {
            ADD_FAILURE() << std::hex << "U+" << c << " upper " << int{pf_char_upper_w(u)} << " / " << upper
                          << ", lower " << int{pf_char_lower_w(u)} << " / " << lower;
            if (++differences > 20)
                return;
        }
    }
}

// glibc's upper and lower classes against Unicode's Uppercase and Lowercase
// properties. Two kinds of letter differ, both harmless to the program,
// which asks these questions to decide what to convert:
// - title-case letters (Dž, ᾈ ...): Unicode gives them neither property;
//   glibc counts them upper case, and the four Latin digraphs lower case as
//   well;
// - five modifier letters that Unicode 15 (ICU 72) made lower case, after
//   the Unicode 14 data of glibc 2.36.
TEST(PfUnicode, UpperAndLowerTestsMatchIcuExceptTitleCaseAndNewModifierLetters)
{
    static const UChar32 k_new_lowercase[] = {0x10FC, 0xA7F2, 0xA7F3, 0xA7F4, 0xAB69};
    int differences = 0;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        if (is_surrogate(c) || u_charType(c) == U_TITLECASE_LETTER)
            continue;
        auto u = static_cast<char16_t>(c);
        bool lower_expected = u_isULowercase(c);
        for (UChar32 m : k_new_lowercase)
            if (c == m)
                lower_expected = false;
        if ((pf_is_char_upper_w(u) != 0) != static_cast<bool>(u_isUUppercase(c)) ||
            (pf_is_char_lower_w(u) != 0) != lower_expected) {
            ADD_FAILURE() << std::hex << "U+" << c << " upper " << pf_is_char_upper_w(u) << " lower "
                          << pf_is_char_lower_w(u);
            if (++differences > 20)
                return;
        }
    }
    EXPECT_TRUE(pf_is_char_upper_w(0x01C5)); // Dž
    EXPECT_TRUE(pf_is_char_upper_w(0x1F88)); // ᾈ
}

// glibc's alphabetic class holds every Unicode letter; beyond them it adds
// marks, digits of other scripts, letter numbers and letter-like symbols
// (circled letters), but never an ASCII digit.
TEST(PfUnicode, AlphaHoldsEveryLetterAndOnlyLetterLikeExtras)
{
    int differences = 0;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        if (is_surrogate(c))
            continue;
        bool alpha = pf_is_char_alpha_w(static_cast<char16_t>(c)) != 0;
        int type = u_charType(c);
        bool fine = u_isalpha(c) ? alpha
                                 : !alpha || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
                                       type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                                       type == U_OTHER_SYMBOL;
        if (!fine) {
            ADD_FAILURE() << std::hex << "U+" << c << " alpha " << alpha << " type " << std::dec << type;
            if (++differences > 20)
                return;
        }
    }
    for (char16_t d = u'0'; d <= u'9'; ++d)
        EXPECT_FALSE(pf_is_char_alpha_w(d));
}

TEST(PfUnicode, CaseFoldMatchesIcuOnEveryCodePoint)
{
    int differences = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (is_surrogate(c))
            continue;
        UChar32 expected = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (pf_case_fold(static_cast<char32_t>(c)) != static_cast<char32_t>(expected)) {
            ADD_FAILURE() << std::hex << "U+" << c << " " << static_cast<UChar32>(pf_case_fold(static_cast<char32_t>(c))) << " / " << expected;
            if (++differences > 20)
                return;
        }
    }
}

// The comparison as ICU's folding would give it: fold each code point,
// compare the UTF-16 units.
int reference_compare(const std::u16string& a, const std::u16string& b)
{
    auto fold = [](const std::u16string& s) {
        std::u16string out;
        for (size_t i = 0; i < s.size(); ++i) {
            UChar32 c = s[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            if (!is_surrogate(c))
                c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            if (c >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(c);
            }
        }
        return out;
    };
    int r = fold(a).compare(fold(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int compare(const std::u16string& a, const std::u16string& b)
{
    return pf_compare_i_w(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

TEST(PfUnicode, CompareIgnoringCase)
{
    static const struct {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } rows[] = {
        {u"", u"", 0},
        {u"Hello", u"hELLO", 0},
        {u"abc", u"ABD", -1},
        {u"abc", u"ab", 1},            // a prefix sorts first
        {u"ÄÖÜ", u"äöü", 0},
        {u"ΣΊΣΥΦΟΣ", u"σίσυφος", 0},   // final sigma folds with sigma
        {u"\u212A", u"k", 0},          // Kelvin sign
        {u"\u0130", u"i", 1},          // dotted capital I does not fold by default
        {u"\u0131", u"i", 1},          // nor does dotless i
        {u"STRASSE", u"straße", -1},   // simple folding: ß stays one letter
        {u"\u1E9E", u"ß", 0},          // capital sharp s
        {u"\U00010400", u"\U00010428", 0}, // Deseret, a surrogate pair each
        {u"\U00010400", u"\uFFFD", -1},    // code-unit order: surrogates before U+E000 up
        {u"\u13A0", u"\uAB70", 0},     // Cherokee folds to its upper case
        {u"\u13A0", u"\u13A1", -1},
        {u"[", u"a", -1},              // folded to lower case before comparing: '[' < 'a'
        {u"_", u"A", -1},
    };
    for (const auto& row : rows) {
        std::u16string a = row.a, b = row.b;
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(compare(a, b), row.expected);
        EXPECT_EQ(compare(b, a), -row.expected);
        EXPECT_EQ(reference_compare(a, b), row.expected);
    }
}

TEST(PfUnicode, CompareAgreesWithIcuFoldingOnRandomTexts)
{
    // Letters whose folding is special, and surrogates: a pair, and halves
    // that random texts leave unpaired.
    std::u16string pool = u"aAbBzZ[_`{ßẞİıiIσςΣÿŸµΜKkK\u13A0\uAB70\uFFFD\uE000";
    pool += {char16_t(0xD801), char16_t(0xDC00), char16_t(0xDC28)};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> length(0, 5);
    for (int i = 0; i < 20000; ++i) {
        std::u16string a, b;
        for (int n = length(rng); n > 0; --n)
            a += pool[pick(rng)];
        for (int n = length(rng); n > 0; --n)
            b += pool[pick(rng)];
        ASSERT_EQ(compare(a, b), reference_compare(a, b)) << "case " << i;
    }
}

TEST(PfUnicode, CompareTakesNullAsEmptyAndNegativeCountsAsZeroTerminated)
{
    EXPECT_EQ(pf_compare_i_w(nullptr, -1, u"", -1), 0);
    EXPECT_EQ(pf_compare_i_w(nullptr, 5, nullptr, 0), 0);
    EXPECT_EQ(pf_compare_i_w(nullptr, -1, u"a", -1), -1);
    EXPECT_EQ(pf_compare_i_w(u"ABC", -1, u"abcd", 3), 0);
    // Counted texts may hold zeros.
    EXPECT_EQ(pf_compare_i_w(u"a\0b", 3, u"A\0B", 3), 0);
    EXPECT_EQ(pf_compare_i_w(u"a\0b", 3, u"A\0C", 3), -1);
}

TEST(PfUnicode, ProcessLocaleIsLeftAlone)
{
    std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(pf_char_upper_w(u'é'), u'É');
    EXPECT_EQ(pf_compare_i_w(u"É", -1, u"é", -1), 0);
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

} // namespace
