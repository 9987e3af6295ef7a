// Stepping a field's value (decimal, trailing integer, date), adding to the
// integer at the caret in both storages, and reading the number around a
// position. Dates are checked against date(1).

#include "tests/controls/edit/edit_world.h"

#include "window/kx_window_input.h"

#include <cstdio>
#include <string>

namespace kx::edit_test {
namespace {

// Tests the editbox calls that find a number or date in the text, and those that change it. Most
// tests run a table of rows, each in 8-bit and in UTF-16 storage, and compare the text afterwards
// as UTF-16 units, so one expected string serves both. The value tests need a value kind set on
// the editbox first, while the integer tests depend on the caret or selection. Date results come
// from an outside command run by run_text, and undo is used to see where one step ends.
class EditStepping : public EditTest {};

// Returns what the shell command prints, without the line breaks at its end. If the command cannot
// be started the result is empty, which the date test notices by its length.
std::string run_text(const std::string& cmd)
{
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[256];
    // A line longer than 255 characters arrives in several pieces, and appending them joins it
    // again.
    while (fgets(buf, sizeof buf, f))
        out += buf;
    pclose(f);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST_F(EditStepping, ValueKinds)
{
    struct Row {
        const char* note;
        int32_t kind;
        uint32_t options2;
        // Rows that are not about limits use -1e300 and 1e300, far beyond any value they reach.
        double lo, hi;
        const char* text;
        double delta;
        const char16_t* expect;
    };
    // The number of decimals follows the old text: 2.50 plus 1 gives 3.50, and 9.5 plus 1 is 10.5,
    // cut to the maximum 10 and written 10.0. Text already at the limit is not rewritten, so "10"
    // stays "10". A trailing integer keeps its width, so 007 becomes 008.
    const Row rows[] = {
        {"decimals padded back", EDIT_VALUE_DECIMAL, 0, -1e300, 1e300, "2.50", 1.0, u"3.50"},
        {"unit text kept with 0x10", EDIT_VALUE_DECIMAL, EDIT2_STEP_KEEPS_SUFFIX, -1e300, 1e300, "9.5 kg", 1.0,
         u"10.5 kg"},
        {"unit text dropped without 0x10", EDIT_VALUE_DECIMAL, 0, -1e300, 1e300, "9.5 kg", 1.0, u"10.5"},
        {"at the maximum stays", EDIT_VALUE_DECIMAL, 0, 0, 10, "10", 1.0, u"10"},
        {"clamped to the maximum", EDIT_VALUE_DECIMAL, 0, 0, 10, "9.5", 1.0, u"10.0"},
        {"at the minimum stays", EDIT_VALUE_DECIMAL, 0, 0, 10, "0", -1.0, u"0"},
        {"negative zero prints as 0", EDIT_VALUE_DECIMAL, 0, -1e300, 1e300, "-1", 1.0, u"0"},
        {"empty text counts as 0", EDIT_VALUE_DECIMAL, 0, -1e300, 1e300, "", 0.25, u"0.25"},
        {"trailing integer keeps its digit count", EDIT_VALUE_INTEGER, 0, -1e300, 1e300, "item007", 1.0,
         u"item008"},
        {"trailing integer, a '-' counts", EDIT_VALUE_INTEGER, 0, -1e300, 1e300, "x-5", 2.0, u"x-3"},
        {"date over the year end", EDIT_VALUE_DATE, 0, -1e300, 1e300, "12/31/19", 1.0, u"01/01/20"},
        {"date with a time keeps it", EDIT_VALUE_DATE, 0, -1e300, 1e300, "02/28/20 10:30:05", 1.0,
         u"02/29/20 10:30:05"},
        {"date stepped back", EDIT_VALUE_DATE, 0, -1e300, 1e300, "03/01/21", -1.0, u"02/28/21"},
        {"a non-date is left alone", EDIT_VALUE_DATE, 0, -1e300, 1e300, "hello", 1.0, u"hello"},
        {"an empty date is left alone", EDIT_VALUE_DATE, 0, -1e300, 1e300, "", 1.0, u""},
    };
    for (const Row& r : rows) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(r.note) + (wide ? " (UTF-16)" : " (8-bit)"));
            // The second argument picks the storage, and the check of wide() at the end shows that
            // stepping did not convert it.
            Editbox& e = make(false, wide);
            if (wide)
                e.text_set_converted(r.text);
            else
                e.text_set(r.text);
            e.value_kind = r.kind;
            // Adds the row's flag to whatever options the editbox already has.
            e.options2 |= r.options2;
            e.minimum = r.lo;
            e.maximum = r.hi;
            // The call reports true even for rows whose text stays the same, such as a value at
            // its limit or a text that is no date.
            EXPECT_TRUE(e.value_step_by(r.delta));
            EXPECT_EQ(units(e), std::u16string(r.expect));
            EXPECT_EQ(e.wide(), wide);
        }
    }
}

TEST_F(EditStepping, DatesAgreeWithDateCommand)
{
    // Covers a year end, late February with and without a leap day, and the turn from 99 to 00.
    // For example 02/28/24 plus 40 days is 04/08/24, but 02/28/23 plus 40 is 04/09/23.
    const char* dates[] = {"12/31/19", "02/28/24", "02/28/23", "12/31/99", "01/01/00"};
    for (const char* d : dates) {
        for (int delta : {1, -1, 40}) {
            SCOPED_TRACE(std::string(d) + " + " + std::to_string(delta));
            // The C locale and UTC keep the machine's language and clock changes out of the
            // expected date.
            const std::string oracle =
                run_text("LC_ALL=C TZ=UTC date -d '" + std::string(d) + " " + std::to_string(delta) +
                         " day' +%m/%d/%y");
            // mm/dd/yy has 8 characters; an error or a missing command gives another length and
            // ends the test before a useless comparison.
            ASSERT_EQ(oracle.size(), 8u);
            Editbox& e = make();
            e.text_set(d);
            e.value_kind = EDIT_VALUE_DATE;
            ASSERT_TRUE(e.value_step_by(delta));
            EXPECT_EQ(units(e), widen(oracle));
        }
    }
}

TEST_F(EditStepping, StepIsOneUndoStepAndKeysUseIt)
{
    Editbox& e = make();
    e.text_set("2.50");
    e.value_kind = EDIT_VALUE_DECIMAL;
    e.step = 0.5;
    EXPECT_TRUE(e.value_step(true));
    EXPECT_EQ(units(e), u"3.00");
    // The caret lands behind the new text, which is 4 characters long.
    EXPECT_EQ(e.caret, 4);
    EXPECT_TRUE(e.value_step(false));
    EXPECT_TRUE(e.value_step(false));
    EXPECT_EQ(units(e), u"2.00");
    // Two steps down went from 3.00 through 2.50 to 2.00. One undo returns only to 2.50, so each
    // step is undone by itself.
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"2.50");
    Editbox& none = make();
    none.text_set("5");
    // No value kind was set here, so the step is refused and the text is kept.
    EXPECT_FALSE(none.value_step(true));
    EXPECT_EQ(units(none), u"5");
}

TEST_F(EditStepping, IntegerAtTheCaret)
{
    struct Row {
        const char* note;
        const char16_t* text;
        // An anchor of -1 means no selection, and only then is the caret checked afterwards.
        int32_t caret, anchor;
        int32_t delta;
        bool handled;
        const char16_t* expect;
        int32_t caret_after;
    };
    // After a change without a selection the caret stands at the start of the number, sign
    // included: "x0" minus one gives "x-1" with the caret at 1. Twenty nines exceed a 64-bit
    // integer, so the result must not pass through one. Unlike the trailing integer step, leading
    // zeros are lost and 007 becomes 8. A selection counts only if the number is at its start.
    const Row rows[] = {
        {"caret right after -5", u"-5", 2, -1, 1, true, u"-4", 0},
        {"caret inside 007 drops the zeros", u"007", 1, -1, 1, true, u"8", 0},
        {"twenty nines plus one is exact", u"n=99999999999999999999;", 22, -1, 1, true,
         u"n=100000000000000000000;", 2},
        {"a long negative run minus one", u"-99999999999999999999", 0, -1, -1, true, u"-100000000000000000000", 0},
        {"zero minus one", u"x0", 2, -1, -1, true, u"x-1", 1},
        {"-1 plus one is 0, no sign", u"-1", 2, -1, 1, true, u"0", 0},
        {"a word without digits", u"word ", 4, -1, 1, false, u"word ", 4},
        {"a lone hyphen is not a number", u"a-b", 2, -1, 1, false, u"a-b", 2},
        {"a '-' after the digits stays", u"3-5", 1, -1, 1, true, u"4-5", 0},
        {"caret before the number", u"ab 41 cd", 3, -1, 1, true, u"ab 42 cd", 3},
        {"in a selection from its start", u"v 9 w", 0, 5, 1, false, u"v 9 w", 0},
        {"a selection starting on digits", u"ab19cd", 2, 4, 1, true, u"ab20cd", 4},
    };
    for (const Row& r : rows) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(r.note) + (wide ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(false, wide);
            // The rows are plain ASCII, so narrowing these units to bytes for 8-bit storage loses
            // nothing.
            std::u16string t(r.text);
            if (wide)
                e.text_set_w(t.c_str());
            else
                e.text_set(std::string(t.begin(), t.end()).c_str());
            if (r.anchor >= 0)
                e.selection_set(r.caret, r.anchor);
            else
                e.caret_move(r.caret, true);
            EXPECT_EQ(e.integer_step(r.delta), r.handled);
            EXPECT_EQ(units(e), std::u16string(r.expect));
            if (r.anchor < 0) {
                EXPECT_EQ(e.caret, r.caret_after);
            }
            EXPECT_EQ(e.wide(), wide);
        }
    }
}

TEST_F(EditStepping, IntegerStepRefusals)
{
    {
        SCOPED_TRACE("read-only");
        Editbox& e = make();
        e.text_set("5");
        e.options |= EDIT_READ_ONLY;
        EXPECT_FALSE(e.integer_step(1));
        EXPECT_EQ(units(e), u"5");
    }
    {
        SCOPED_TRACE("the key, and its undo step");
        Editbox& e = make();
        e.text_set("a1");
        e.caret_move(2, true);
        // The keypad minus with Ctrl and Alt turns a1 into a0, and a single undo takes it back.
        EXPECT_TRUE(e.key_down(KEY_PAD_SUBTRACT, KEY_MOD_CTRL | KEY_MOD_ALT));
        EXPECT_EQ(units(e), u"a0");
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(units(e), u"a1");
    }
    {
        SCOPED_TRACE("switched off by 0x40000");
        Editbox& e = make();
        e.text_set("1");
        e.options2 |= EDIT2_NO_INTEGER_STEP;
        // With the option set the key is reported as not handled.
        EXPECT_FALSE(e.key_down(KEY_PAD_ADD, KEY_MOD_CTRL | KEY_MOD_ALT));
        EXPECT_EQ(units(e), u"1");
    }
}

TEST_F(EditStepping, NumberAtPosition)
{
    struct Row {
        const char* note;
        const char* text;
        int32_t pos;
        double expect;
    };
    // In the first text the digits start at 6 and the last one is at 12, so 9 lies inside the
    // number and 13 right behind it. The result 0 also stands for "no number", so it cannot be
    // told from a real zero.
    const Row rows[] = {
        {"inside a grouped number", "total 1,234.5 EUR", 9, 1234.5},
        {"right after the number", "total 1,234.5 EUR", 13, 1234.5},
        {"before it, the next number", "pay 12 now", 0, 12},
        {"a sign at the position", "x -7", 2, -7},
        {"clamped past the end", "42", 99, 42},
        {"clamped below 0", "42", -3, 42},
        {"no number", "none", 2, 0},
    };
    for (const Row& r : rows) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(r.note) + (wide ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(false, wide);
            if (wide)
                e.text_set_converted(r.text);
            else
                e.text_set(r.text);
            EXPECT_DOUBLE_EQ(e.number_at_position(r.pos), r.expect);
        }
    }
    Editbox& e = make();
    e.text_set("a 3.25 b 9");
    // Positions 2 to 6 hold exactly "3.25"; the 9 further on must not be taken.
    e.selection_set(2, 6);
    EXPECT_DOUBLE_EQ(e.number_at_selection(), 3.25);
}

} // namespace
} // namespace kx::edit_test
