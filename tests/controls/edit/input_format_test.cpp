// Masked input: the date mask and a signed number mask with grouping
// separators and a decimal point, typed into and deleted from both
// directly and through a masked editbox; the sign toggle, caret stops,
// reformatting and the fatal end of a bad placeholder character.

#include "tests/controls/edit/edit_world.h"

#include "controls/edit/kx_input_format.h"

#include "platform/runtime/pf_fatal.h"

#include <cstdio>
#include <cstring>

namespace kx::edit_test {
namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

String s8(const char* t)
{
    String s;
    s.set(t, int(std::strlen(t)));
    return s;
}

// Two required digits, "/", two, "/", four.
EditboxFormat date_mask()
{
    EditboxFormat f;
    for (const char* p = "##/##/####"; *p; ++p) {
        if (*p == '/')
            f.add_literal('/', false);
        else
            f.add(FILTER_REQUIRED, '#');
    }
    return f;
}

// A sign, fifteen optional digits with a "," after every third, ".", ten
// optional "0" places.
EditboxFormat number_mask()
{
    EditboxFormat f;
    f.add_sign();
    for (int i = 0; i < 15; ++i) {
        f.add_placeholder('#');
        if (i % 3 == 2 && i != 14)
            f.add_literal(',', true);
    }
    f.decimal_index = f.count();
    f.add_literal('.', false);
    for (int i = 0; i < 10; ++i)
        f.add_placeholder('0');
    return f;
}

// The visible characters of a number mask's text without padding.
std::string trimmed(const String& s)
{
    std::string t = str(s);
    const size_t a = t.find_first_not_of(' ');
    const size_t b = t.find_last_not_of(' ');
    return a == std::string::npos ? "" : t.substr(a, b - a + 1);
}

TEST(InputFormat, TheDateMask)
{
    const EditboxFormat f = date_mask();
    String t = f.blank_text();
    EXPECT_EQ(str(t), "##/##/####");
    EXPECT_TRUE(f.is_blank_text(t));
    int32_t pos = 0;
    ASSERT_TRUE(f.type_char(t, pos, '1'));
    EXPECT_EQ(str(t), "1#/##/####");
    EXPECT_EQ(pos, 1);
    // "/" skips to the next part and changes nothing else.
    ASSERT_TRUE(f.skip_to_literal(t, pos, '/'));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(str(t), "1#/##/####");
    // A letter for a digit place is refused.
    EXPECT_FALSE(f.type_char(t, pos, 'x'));
    // Typing over a literal lands behind it.
    pos = 2;
    ASSERT_TRUE(f.overwrite_char(t, pos, '5'));
    EXPECT_EQ(str(t), "1#/5#/####");
    // Stops: every required place and the end.
    EXPECT_EQ(f.first_stop(t), 0);
    EXPECT_EQ(f.last_stop(t), 10);
    int32_t p = 2;
    f.seek_stop(t, p, true);
    EXPECT_EQ(p, 2); // right after a required place
}

TEST(InputFormat, TheCommaShowsOnlyOnceADigitStandsLeftOfIt)
{
    const EditboxFormat f = number_mask();
    String t = f.blank_text();
    int32_t pos = f.decimal_index;
    struct Step {
        char c;
        const char* shown;
    };
    const Step steps[] = {{'1', "1."}, {'2', "12."}, {'3', "123."}, {'4', "1,234."}, {'5', "12,345."}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.c);
        ASSERT_TRUE(f.type_char(t, pos, s.c));
        EXPECT_EQ(trimmed(t), s.shown);
        EXPECT_EQ(pos, f.decimal_index);
        EXPECT_EQ(t.length, f.count());
    }
    // Deleting the digit that stood alone left of a "," hides the ",".
    String u = f.blank_text();
    pos = f.decimal_index;
    for (char c : {'1', '2', '3', '4'})
        ASSERT_TRUE(f.type_char(u, pos, c));
    ASSERT_EQ(trimmed(u), "1,234.");
    int32_t at = f.decimal_index - 5; // the "1"
    ASSERT_EQ(u.data[at], '1');
    ASSERT_TRUE(f.delete_at(u, at));
    EXPECT_EQ(trimmed(u), "234.");
    // The fraction side fills left to right.
    pos = f.decimal_index + 1;
    ASSERT_TRUE(f.type_char(u, pos, '5'));
    EXPECT_EQ(trimmed(u), "234.5");
    EXPECT_EQ(pos, f.decimal_index + 2);
}

TEST(InputFormat, TheSignTogglesFromAnywhere)
{
    const EditboxFormat f = number_mask();
    String t = f.blank_text();
    for (int key : {int('-'), int('+'), FORMAT_KEY_PAD_MINUS, FORMAT_KEY_PAD_PLUS}) {
        SCOPED_TRACE(key);
        const char before = t.data[0];
        ASSERT_TRUE(f.sign_key(t, key));
        EXPECT_EQ(t.data[0], before == '-' ? ' ' : '-');
    }
    EXPECT_FALSE(f.sign_key(t, '*'));
    // A mask without a sign place ignores the key.
    String d = date_mask().blank_text();
    EXPECT_FALSE(date_mask().sign_key(d, '-'));
    // Deleting at the sign place makes the value positive.
    f.sign_set(t, true);
    int32_t at = 0;
    ASSERT_TRUE(f.delete_at(t, at));
    EXPECT_EQ(t.data[0], ' ');
}

TEST(InputFormat, Reformatting)
{
    struct Row {
        const char* note;
        bool date;
        const char* in;
        bool ok;
        const char* out;
    };
    EditboxFormat small;
    small.add(FILTER_REQUIRED, '#');
    small.add(FILTER_REQUIRED, '#');
    small.decimal_index = 2;
    small.add_literal('.', false);
    small.add(FILTER_REQUIRED, '#');
    const Row rows[] = {
        {"a date that fits", true, "12/34/5678", true, "12/34/5678"},
        {"too long, no decimal point: the start is kept", true, "12/34/56789", true, "12/34/5678"},
        {"too short: blanks", true, "12", true, "12/##/####"},
        {"a letter for a digit place fails", true, "1x/34/5678", false, "untouched"},
        {"too long, decimal point: the end is kept", false, "123.4", true, "23.4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const EditboxFormat f = r.date ? date_mask() : small;
        String t = s8(r.ok ? r.in : "untouched");
        if (!r.ok)
            t = s8(r.in);
        const bool ok = f.reformat(t);
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(str(t), r.ok ? r.out : r.in);
    }
    // A sign in the input puts the sign in its place.
    const EditboxFormat n = number_mask();
    String t = n.blank_text();
    t.data[n.decimal_index - 1] = '7';
    t.data[0] = '-';
    ASSERT_TRUE(n.reformat(t));
    EXPECT_EQ(t.data[0], '-');
    EXPECT_EQ(t.data[n.decimal_index - 1], '7');
}

TEST(InputFormat, DeletingAtTheDecimalPointTakesTheFirstFractionCharacter)
{
    const EditboxFormat f = number_mask();
    String t = f.blank_text();
    int32_t pos = f.decimal_index + 1;
    for (char c : {'5', '6'})
        ASSERT_TRUE(f.type_char(t, pos, c));
    ASSERT_EQ(trimmed(t), ".56");
    int32_t at = f.decimal_index;
    ASSERT_TRUE(f.delete_at(t, at));
    EXPECT_EQ(trimmed(t), ".6");
    // A range over both sides.
    pos = f.decimal_index;
    for (char c : {'1', '2', '3'})
        ASSERT_TRUE(f.type_char(t, pos, c));
    ASSERT_EQ(trimmed(t), "123.6");
    const int32_t caret = f.delete_range(t, f.decimal_index - 2, f.decimal_index + 1);
    EXPECT_EQ(trimmed(t), "1.");
    EXPECT_EQ(caret, f.decimal_index);
}

TEST(InputFormatDeathTest, ABadPlaceholderCharacterEndsTheProgram)
{
    EditboxFilter bad;
    bad.kind = FILTER_REQUIRED;
    bad.character = 'x';
    // The report's text on standard error, where the death test reads it.
    const auto to_stderr = [](const char* message) { std::fprintf(stderr, "%s\n", message); };
    EXPECT_DEATH(
        {
            pf_fatal_handler_set(to_stderr);
            bad.accepts('1');
        },
        "Bad editbox filter character 'x' \\(120\\)");
    EXPECT_DEATH(
        {
            pf_fatal_handler_set(to_stderr);
            bad.blank_char();
        },
        "Bad editbox filter character");
}

// ----- Through a masked editbox -----

TEST_F(EditTest, AMaskedFieldTypesDeletesAndSteps)
{
    Editbox& e = make();
    e.format_set(number_mask());
    const int32_t dec = e.format.decimal_index;
    EXPECT_EQ(e.options & EDIT_FORMAT_LOW, EDIT_FORMAT_LOW);
    EXPECT_EQ(e.options2 & EDIT_FORMAT_HIGH, EDIT_FORMAT_HIGH);
    EXPECT_EQ(e.length(), e.format.count());
    e.caret_move(dec, true);
    for (char c : {'1', '2', '3', '4'})
        EXPECT_TRUE(e.char_type(c));
    EXPECT_EQ(trimmed(e.text_raw_get()), "1,234.");
    EXPECT_EQ(e.caret, dec);
    // The sign from anywhere.
    e.caret_move(dec + 2, true);
    EXPECT_TRUE(e.char_type('-'));
    EXPECT_EQ(e.text_raw_get().data[0], '-');
    EXPECT_TRUE(e.char_type('+'));
    EXPECT_EQ(e.text_raw_get().data[0], ' ');
    // "." skips to the fraction.
    e.caret_move(dec - 2, true);
    e.char_type('.');
    EXPECT_EQ(e.caret, dec + 1);
    // Backspace across the decimal point leaves the caret on it.
    EXPECT_TRUE(e.char_delete(true));
    EXPECT_EQ(trimmed(e.text_raw_get()), "123.");
    EXPECT_EQ(e.caret, dec);
    // Right from the last integer stop goes on to the fraction.
    e.caret_move(dec, true);
    EXPECT_TRUE(e.caret_right(0));
    EXPECT_EQ(e.caret, dec + 1);
    // A literal of the date mask from the field.
    Editbox& d = make();
    d.format_set(date_mask());
    EXPECT_EQ(test_world_str(d.text_raw_get()), "##/##/####");
    EXPECT_EQ(d.caret, 0);
    EXPECT_TRUE(d.char_type('1'));
    EXPECT_EQ(d.caret, 1);
    d.char_type('/');
    EXPECT_EQ(d.caret, 3);
    EXPECT_EQ(test_world_str(d.text_raw_get()), "1#/##/####");
    EXPECT_FALSE(d.char_type('x'));
    EXPECT_EQ(test_world_str(d.text_raw_get()), "1#/##/####");
    // A pasted text goes in as if typed: the mask keeps its length and
    // refuses what does not fit.
    d.caret_move(3, true);
    EXPECT_TRUE(d.text_insert("2x3/2026", 8, 0, 0));
    EXPECT_EQ(test_world_str(d.text_raw_get()), "1#/23/2026");
    EXPECT_EQ(d.length(), d.format.count());
}

} // namespace
} // namespace kx::edit_test
