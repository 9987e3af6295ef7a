// Case and classes of 8-bit text in a code page, and UTF-16 characters.

#include "system/text/kx_codepage_case.h"

#include "core/text/kx_char.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }
using test_world::ustr;

String make(const std::string& s)
{
    String r;
    r.set(s.data(), static_cast<int>(s.size()));
    return r;
}

// The program binds the Unicode tables at start-up; without them the
// Latin-1 rules hold.
class CodepageCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = char_hooks;
        char_hooks_bind();
    }
    void TearDown() override { char_hooks = saved_; }

private:
    CharHooks saved_;
};

TEST(CodepageCaseLatin1Rules, OnlyLatin1LettersChange)
{
    const CharHooks saved = char_hooks;
    char_hooks = CharHooks{};
    EXPECT_EQ(codepage_char_upper('\xE9', 1252), '\xC9');
    EXPECT_EQ(codepage_char_upper('\xFF', 1252), '\x9F');
    EXPECT_EQ(codepage_char_upper('\xE9', 1251), '\xE9'); // Cyrillic is outside the rules
    char_hooks = saved;
}

TEST_F(CodepageCase, CharactersThroughTheCodePage)
{
    // 0xE9 is é in Windows-1252 and й in Windows-1251; 0x9A is š in 1252
    // and no letter in 1251 (љ is 0x9A there: a letter again).
    EXPECT_TRUE(codepage_char_is_alpha('\xE9', 1252));
    EXPECT_TRUE(codepage_char_is_lower('\xE9', 1252));
    EXPECT_EQ(codepage_char_upper('\xE9', 1252), '\xC9');
    EXPECT_EQ(codepage_char_upper('\xE9', 1251), '\xC9'); // й -> Й
    EXPECT_EQ(codepage_char_upper('\x9A', 1252), '\x8A'); // š -> Š
    EXPECT_EQ(codepage_char_lower('\xC0', 437), '\xC0');  // a box-drawing piece
    EXPECT_FALSE(codepage_char_is_alpha('1', 1252));
    EXPECT_TRUE(codepage_char_is_upper('Q', 1250));
    // ÿ's capital Ÿ is 0x9F in 1252 but absent from ISO-8859-1: the byte stays.
    EXPECT_EQ(codepage_char_upper('\xFF', 1252), '\x9F');
    EXPECT_EQ(codepage_char_upper('\xFF', 28591), '\xFF');
}

TEST_F(CodepageCase, WholeTexts)
{
    static const struct {
        int (*change)(String&, int);
        const char* name;
        std::string text;
        std::string expected;
        int changed;
    } rows[] = {
        {text_sentence_case_cp, "sentence", "hello. wORLD", "Hello. World", 6},
        {text_sentence_case_cp, "sentence", "one? two!three\tfour", "One? Two!three\tFour", 3},
        {text_sentence_case_cp, "sentence", "  ...x. Y", "  ...X. Y", 1},
        {text_title_case_cp, "title", "it's a TEST", "It's A Test", 5},
        {text_title_case_cp, "title", "\xE9t\xE9-caf\xC9", "\xC9t\xE9-Caf\xE9", 3},
        {text_title_case_cp, "title", "a\x80" "b", "A\x80" "b", 1}, // the euro sign is inside the word
        {text_upper_cp, "upper", "abc \xE9\xFF", "ABC \xC9\x9F", 5},
        {text_lower_cp, "lower", "ABC \xC9\x8A", "abc \xE9\x9A", 5},
        {text_toggle_case_cp, "toggle", "aBc 1", "AbC 1", 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name + (": " + r.text));
        String s = make(r.text);
        EXPECT_EQ(r.change(s, 1252), r.changed);
        EXPECT_EQ(narrow(s), r.expected);
    }
    char raw[] = "\xE9\xE9";
    EXPECT_EQ(text_upper_cp(raw, 1, 1251), 1); // only the bytes given
    EXPECT_EQ(std::string(raw), "\xC9\xE9");
    String empty;
    EXPECT_EQ(text_title_case_cp(empty, 1252), 0);
}

TEST(Utf16Characters, UnitsOfACharacter)
{
    static const struct {
        std::u16string text;
        int units;
    } rows[] = {
        {u"a", 1},
        {u"a\u0301\u0302b", 3},     // a base and its combining marks
        {u"\U0001F600x", 2},       // a surrogate pair
        {u"\xD83Dx", 1},           // a high surrogate alone
        {u"\xDE00x", 1},           // a low one alone
        {u"e\u0301\xD83D\xDE00", 2}, // the marks end before a surrogate
        {u"", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(utf16_char_units(r.text.c_str()), r.units) << r.units;
}

TEST(Utf16Characters, ReverseKeepsEachCharacter)
{
    String s;
    const std::u16string text = u"ab\u0301\U0001F600c";
    s.set_w(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(ustr(utf16_reverse_characters(s)), u"c\U0001F600b\u0301a");
    String empty;
    EXPECT_EQ(utf16_reverse_characters(empty).length, 0);
}

} // namespace
