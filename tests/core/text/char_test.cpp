#include "core/text/kx_char.h"

#include "core/string/kx_string.h"
#include "platform/text/pf_text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

using namespace kx;

namespace {

// Saves the process-wide hooks and empties them; restores them afterwards.
class CharHooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = char_hooks;
        char_hooks = CharHooks{};
    }
    void TearDown() override { char_hooks = saved_; }

private:
    CharHooks saved_;
};

// Windows-1252 agrees with Unicode's case rules except for the letters the
// fixed rules leave out on purpose: those at 0x80-0x9F other than Ÿ, the
// ordinal indicators and micro sign, and sharp s, which is a letter without
// case here.
TEST(CharLatin1, AgreesWithUnicodeExceptTheLettersTheRulesLeaveOut)
{
    static const unsigned char k_left_out[] = {0x83, 0x88, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0xAA, 0xB5, 0xBA};
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << std::hex << "byte " << b);
        auto c = static_cast<unsigned char>(b);
        bool left_out = false;
        for (unsigned char x : k_left_out)
            left_out |= x == c;
        if (left_out || c == 0xDF) {
            EXPECT_EQ(is_letter_latin1(c), c == 0xDF);
            EXPECT_FALSE(is_upper_latin1(c));
            EXPECT_FALSE(is_lower_latin1(c));
            EXPECT_EQ(char_upper_latin1(c), c);
            EXPECT_EQ(char_lower_latin1(c), c);
            continue;
        }
        UChar32 u = pf_cp1252_to_unicode(c);
        auto byte_of = [c](UChar32 v) {
            int r = pf_unicode_to_cp1252(static_cast<char32_t>(v));
            return r < 0 ? c : static_cast<unsigned char>(r);
        };
        EXPECT_EQ(is_letter_latin1(c), static_cast<bool>(u_isalpha(u)));
        EXPECT_EQ(is_upper_latin1(c), static_cast<bool>(u_isUUppercase(u)));
        EXPECT_EQ(is_lower_latin1(c), static_cast<bool>(u_isULowercase(u)));
        EXPECT_EQ(char_upper_latin1(c), byte_of(u_toupper(u)));
        EXPECT_EQ(char_lower_latin1(c), byte_of(u_tolower(u)));
    }
}

TEST(CharLatin1, Edges)
{
    EXPECT_EQ(char_upper_latin1(0xFF), 0x9F);
    EXPECT_EQ(char_lower_latin1(0x9F), 0xFF);
    for (unsigned char c : {0xD7, 0xF7}) {
        EXPECT_EQ(char_upper_latin1(c), c);
        EXPECT_EQ(char_lower_latin1(c), c);
        EXPECT_FALSE(is_letter_latin1(c));
    }
    EXPECT_TRUE(is_letter_latin1(0xDF));
    // A signed char arrives as its byte.
    const char e_acute = static_cast<char>(0xC9);
    EXPECT_TRUE(is_upper_latin1(e_acute));
    EXPECT_EQ(char_lower_latin1(e_acute), 0xE9);
}

TEST(CharAscii, PredicatesOverEveryValue)
{
    static const struct {
        const char* name;
        bool (*test)(int);
        const char* members; // printable members; the controls are listed below
        bool tab, cr, lf, zero, negative, high;
    } rows[] = {
        {"is_digit", is_digit, "0123456789", false, false, false, false, false, false},
        {"is_digit_or_minus", is_digit_or_minus, "0123456789-", false, false, false, false, false, false},
        {"is_digit_or_point", is_digit_or_point, "0123456789.", false, false, false, false, false, false},
        {"is_hex_digit", is_hex_digit, "0123456789ABCDEFabcdef", false, false, false, false, false, false},
        {"is_alpha_ascii", is_alpha_ascii, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", false, false, false, false, false, false},
        {"is_alnum_ascii", is_alnum_ascii, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", false, false, false, false, false, false},
        {"is_identifier_char", is_identifier_char, "_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", false, false, false, false, false, false},
        {"is_lower_ascii", is_lower_ascii, "abcdefghijklmnopqrstuvwxyz", false, false, false, false, false, false},
        {"is_upper_ascii", is_upper_ascii, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", false, false, false, false, false, false},
        {"is_blank_char", is_blank_char, " ", true, true, true, false, false, false},
        {"is_space_or_tab", is_space_or_tab, " ", true, false, false, false, false, false},
        {"is_line_break_char", is_line_break_char, "", false, true, true, false, false, false},
        {"is_line_break_unit", is_line_break_unit, "", false, true, true, false, false, false},
        {"is_sentence_break_char", is_sentence_break_char, ".?!", true, true, true, false, false, false},
        {"is_wrap_break_char", is_wrap_break_char, " -;>/\\", true, false, false, true, false, false},
        {"is_wrap_break_char_w", is_wrap_break_char_w, " -;>/\\", true, false, false, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int c = -300; c < 0x400; ++c) {
            bool expected;
            if (c < 0)
                expected = row.negative;
            else if (c == 0)
                expected = row.zero;
            else if (c == '\t')
                expected = row.tab;
            else if (c == '\r')
                expected = row.cr;
            else if (c == '\n')
                expected = row.lf;
            else if (c >= 128)
                expected = row.high && c < 256;
            else
                expected = std::string(row.members).find(static_cast<char>(c)) != std::string::npos;
            ASSERT_EQ(row.test(c), expected) << c;
        }
    }
    EXPECT_TRUE(is_not_digit(-1));
    EXPECT_TRUE(is_not_digit('a'));
    EXPECT_FALSE(is_not_digit('7'));
    EXPECT_TRUE(is_ascii_code(127));
    EXPECT_FALSE(is_ascii_code(128));
    // Bytes above 0x7F belong to words as the caller says, however they
    // arrive.
    for (bool high : {false, true}) {
        EXPECT_EQ(is_word_char(static_cast<char>(0xE9), high), high);
        EXPECT_EQ(is_word_char(0xE9, high), high);
        EXPECT_TRUE(is_word_char('_', high));
        EXPECT_FALSE(is_word_char('-', high));
        EXPECT_FALSE(is_word_char(0x100, high));
    }
}

TEST(CharAscii, SingleConversionsReturnTheByte)
{
    EXPECT_EQ(char_upper_ascii('q'), 'Q');
    EXPECT_EQ(char_lower_ascii('Q'), 'q');
    EXPECT_EQ(char_upper_ascii(static_cast<char>(0xE9)), 0xE9);
    EXPECT_EQ(char_lower_ascii('['), '[');
}

TEST(CharSmall, YesNoAndHexValues)
{
    EXPECT_STREQ(yes_no_text(true), "Yes");
    EXPECT_STREQ(yes_no_text(false), "No");
    static const struct {
        char c1, c2;
        int value;
    } rows[] = {{'4', 'f', 79}, {'g', '0', -1}, {'0', 'g', -1}, {'F', 'F', 255}, {'a', 'B', 0xAB}, {'0', '0', 0}, {'/', '0', -1}, {':', '0', -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.c1 << row.c2);
        EXPECT_EQ(hex_pair_value(row.c1, row.c2), row.value);
    }
    EXPECT_EQ(hex_digit_value('9'), 9);
    EXPECT_EQ(hex_digit_value('a'), 10);
    EXPECT_EQ(hex_digit_value('F'), 15);
}

// Runs one of the in-place 8-bit conversions on a copy of input.
struct Conversion8 {
    const char* name;
    int (*convert)(char*, int);
    const char* input;
    int n;
    const char* expected;
    int changed;
};

void run_rows(const Conversion8* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(testing::Message() << row.name << "(\"" << row.input << "\", " << row.n << ")");
        std::string text = row.input;
        EXPECT_EQ(row.convert(text.data(), row.n), row.changed);
        EXPECT_EQ(text, row.expected);
    }
}

TEST(CharText, CaseConversions8)
{
    static const Conversion8 rows[] = {
        {"cstr_to_lower_ascii", cstr_to_lower_ascii, "MiXeD \xC9T\xC9", KX_ALL, "mixed \xC9t\xC9", 4},
        {"cstr_to_upper_ascii", cstr_to_upper_ascii, "MiXeD \xE9t\xE9", KX_ALL, "MIXED \xE9T\xE9", 3},
        {"cstr_to_upper_ascii", cstr_to_upper_ascii, "abcdef", 3, "ABCdef", 3},
        {"cstr_to_upper_ascii", cstr_to_upper_ascii, "abc", 0, "abc", 0},
        {"cstr_to_upper_ascii", cstr_to_upper_ascii, "abc", -5, "abc", 0},
        {"cstr_to_lower_latin1", cstr_to_lower_latin1, "\xC9T\xC9 \x9F \xD7\xDF", KX_ALL, "\xE9t\xE9 \xFF \xD7\xDF", 4},
        {"cstr_to_upper_latin1", cstr_to_upper_latin1, "\xE9t\xE9 \xFF \xF7\xDF", KX_ALL, "\xC9T\xC9 \x9F \xF7\xDF", 4},
        {"cstr_swap_case_latin1", cstr_swap_case_latin1, "aB\xE9\xC9\xFF\x9F\xDF" "1", KX_ALL, "Ab\xC9\xE9\x9F\xFF\xDF" "1", 6},
    };
    run_rows(rows, sizeof rows / sizeof rows[0]);
    // A counted range runs on past a zero.
    std::string zero("a\0b", 3);
    EXPECT_EQ(cstr_to_upper_latin1(zero.data(), 3), 2);
    EXPECT_EQ(zero, std::string("A\0B", 3));
    EXPECT_EQ(cstr_to_upper_ascii(nullptr, KX_ALL), 0);
}

TEST(CharText, SentenceCase8)
{
    static const Conversion8 rows[] = {
        {"cstr_sentence_case", cstr_sentence_case, "HELLO. world!  next", KX_ALL, "Hello. World!  Next", 6},
        // Blanks, digits and punctuation before the first letter are passed over.
        {"cstr_sentence_case", cstr_sentence_case, "  3 apples. PEARS", KX_ALL, "  3 Apples. Pears", 5},
        {"cstr_sentence_case", cstr_sentence_case, "one.two", KX_ALL, "One.two", 1},
        {"cstr_sentence_case", cstr_sentence_case, "end?\r\nnew\tline", KX_ALL, "End?\r\nNew\tLine", 3},
        {"cstr_sentence_case", cstr_sentence_case, "done.", KX_ALL, "Done.", 1},
        // Only ASCII letters start a sentence in the ASCII form.
        {"cstr_sentence_case", cstr_sentence_case, "\xE9lan \xC9T\xC9", KX_ALL, "\xE9Lan \xC9t\xC9", 2},
        {"cstr_sentence_case_latin1", cstr_sentence_case_latin1, "\xE9lan. \xC9T\xC9", KX_ALL, "\xC9lan. \xC9t\xE9", 3},
        {"cstr_sentence_case_latin1", cstr_sentence_case_latin1, "\xDF\xFF", KX_ALL, "\xDF\xFF", 0},
        {"cstr_sentence_case", cstr_sentence_case, "abc. def", 5, "Abc. def", 1},
    };
    run_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(CharText, TitleCase8)
{
    static const Conversion8 rows[] = {
        {"cstr_title_case", cstr_title_case, "mcDONALD's", KX_ALL, "Mcdonald's", 7},
        {"cstr_title_case", cstr_title_case, "4th street", KX_ALL, "4Th Street", 2},
        {"cstr_title_case", cstr_title_case, "don't STOP o'neil", KX_ALL, "Don't Stop O'neil", 5},
        {"cstr_title_case", cstr_title_case, "a\tb\nc-d", KX_ALL, "A\tb\nC-D", 3},
        // In the ASCII form bytes above 0x7F leave the word state as it is.
        {"cstr_title_case", cstr_title_case, "a\xA0" "b \xE9t\xE9", KX_ALL, "A\xA0" "b \xE9T\xE9", 2},
        {"cstr_title_case_latin1", cstr_title_case_latin1, "a\xA0" "b \xE9t\xE9", KX_ALL, "A\xA0" "B \xC9t\xE9", 3},
        {"cstr_title_case_latin1", cstr_title_case_latin1, "stra\xDF" "e \xC9" "COLE a\xD7" "b", KX_ALL, "Stra\xDF" "e \xC9" "cole A\xD7" "B", 7},
        {"cstr_title_case", cstr_title_case, "ab cd", 3, "Ab cd", 1},
    };
    run_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(CharHooksTest, FallbackRulesWhileTheHooksAreEmpty)
{
    EXPECT_EQ(wchar_upper(0xFF), 0x178);
    EXPECT_EQ(wchar_lower(0x178), 0xFF);
    EXPECT_EQ(wchar_upper(0xF7), 0xF7);
    EXPECT_EQ(wchar_upper(0xE9), 0xC9);
    EXPECT_EQ(wchar_lower(0xDE), 0xFE);
    EXPECT_EQ(wchar_upper(0x3B1), 0x3B1);
    EXPECT_FALSE(wchar_is_alpha(0xE9));
    EXPECT_TRUE(wchar_is_alpha('q'));
    EXPECT_TRUE(wchar_is_lower(0xFF));
    EXPECT_FALSE(wchar_is_lower(0xF7));
    EXPECT_TRUE(wchar_is_upper(0x178));
    EXPECT_FALSE(wchar_is_upper(0x9F)); // a C1 control in UTF-16
    EXPECT_FALSE(wchar_is_upper(0xD7));
    EXPECT_FALSE(is_identifier_char_w(0xE9));
    EXPECT_TRUE(is_identifier_char_w('_'));
    EXPECT_TRUE(is_identifier_char_w('7'));

    // A String lowered and raised through the fallbacks takes Ÿ both ways.
    String s;
    s.set_w(u"ŸES", KX_ALL);
    EXPECT_EQ(s.to_lower_w(), 3);
    EXPECT_TRUE(std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) == u"ÿes");
    EXPECT_EQ(s.to_upper_w(), 3);
    EXPECT_TRUE(std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) == u"ŸES");
}

int g_hook_calls = 0;
int counting_alpha(char16_t) { return ++g_hook_calls, 1; }
int only_q_lower(char16_t c) { return c == 'q'; }
char16_t q_to_omega(char16_t c) { return c == 'q' ? u'Ω' : c; }

TEST_F(CharHooksTest, FilledHooksAnswerAndValuesBeyondTheBmpNeverReachThem)
{
    char_hooks.is_char_alpha_w = counting_alpha;
    g_hook_calls = 0;
    EXPECT_TRUE(wchar_is_alpha(0xFFFF));
    EXPECT_FALSE(wchar_is_alpha(0x10000));
    EXPECT_FALSE(wchar_is_alpha(-1));
    EXPECT_EQ(g_hook_calls, 1);

    char_hooks.is_char_lower_w = only_q_lower;
    char_hooks.char_upper_w = q_to_omega;
    std::u16string text = u"aqb";
    EXPECT_EQ(wcstr_to_upper(text.data(), KX_ALL), 1);
    EXPECT_EQ(text, u"aΩb");
}

TEST_F(CharHooksTest, BoundHooksFollowUnicode)
{
    char_hooks_bind();
    EXPECT_EQ(wchar_upper(u'é'), u'É');
    EXPECT_EQ(wchar_lower(u'Σ'), u'σ');
    EXPECT_EQ(wchar_upper(0xFF), 0x178);
    EXPECT_TRUE(wchar_is_alpha(u'é'));
    EXPECT_TRUE(wchar_is_alpha(u'ж'));
    EXPECT_TRUE(is_identifier_char_w(u'ж'));
    EXPECT_FALSE(wchar_is_alpha(u'-'));
    EXPECT_TRUE(wchar_is_upper(u'Ж'));
    EXPECT_FALSE(wchar_is_upper(0x9F)); // a control, whatever the fallback says
}

TEST_F(CharHooksTest, WideTextConversions)
{
    static const struct {
        bool bound;
        int (*convert)(char16_t*, int);
        const char16_t* input;
        const char16_t* expected;
        int changed;
    } rows[] = {
        {false, wcstr_to_upper, u"straße ÿ", u"STRAßE Ÿ", 6},
        {true, wcstr_to_upper, u"straße ÿ ж", u"STRAßE Ÿ Ж", 7}, // ß has no simple upper case
        {true, wcstr_to_lower, u"ΣΟΦΊΑ", u"σοφία", 5},
        // The fallbacks know Latin-1 and Ÿ (U+0178), not Greek.
        {false, wcstr_to_lower, u"ΣΟΦΊΑ Ÿ É", u"ΣΟΦΊΑ ÿ é", 2},
        {false, wcstr_swap_case, u"Ÿÿ", u"ÿŸ", 2},
        {true, wcstr_swap_case, u"aBж", u"AbЖ", 3},
        {false, wcstr_sentence_case, u"élan. ÉTÉ", u"éLan. ÉTé", 2},
        {true, wcstr_sentence_case, u"élan. ÉTÉ", u"Élan. Été", 3},
        {true, wcstr_title_case, u"o'NEIL жук", u"O'neil Жук", 6},
        {false, wcstr_title_case, u"4th street", u"4Th Street", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        char_hooks = CharHooks{};
        if (row.bound)
            char_hooks_bind();
        std::u16string text = row.input;
        EXPECT_EQ(row.convert(text.data(), KX_ALL), row.changed);
        EXPECT_TRUE(text == row.expected);
    }
}

TEST(CharWide, CombiningMarkRanges)
{
    static const struct {
        int c;
        bool mark;
    } rows[] = {{0x2FF, false}, {0x300, true},  {0x36F, true},  {0x370, false}, {0x1AAF, false}, {0x1AB0, true},
                {0x1AFF, true}, {0x1DBF, false}, {0x1DC0, true}, {0x1DFF, true},  {0x20CF, false}, {0x20D0, true},
                {0x20FF, true}, {0x2100, false}, {0xFE1F, false}, {0xFE20, true}, {0xFE2F, true},  {0xFE30, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.c);
        EXPECT_EQ(wchar_is_combining_mark(row.c), row.mark);
    }
}

} // namespace
