// The table's two column dialogs, headless: "Set Entire Column" filled
// from the request (the editor's entries, a fixed list turning the other
// contents off) and answering the chosen content, start and scope; "Trim
// Whitespace" offering the columns with the given one chosen, starting
// from the request's choices, refusing OK without a column and answering
// the choices.

#include "dialogs/kx_set_column_dialog.h"
#include "dialogs/kx_trim_column_dialog.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// Drives each dialog by a callback put in g_on_shown before the dialog function is called: the
// callback plays the user, copying the opening state into locals, changing controls and sending a
// command. Command 11021 accepts and 11022 cancels. The dialog function returns once the dialog
// has ended, so the checks on those locals and on the request come after it. The callbacks capture
// by reference, so the request and the locals must live until that return. The last test opens no
// dialog and only compares the slots' function pointers.
class ColumnDialogsTest : public PromptTest {};

// The length counts bytes, so half of it is the number of UTF-16 units: "hello" has length 10 and
// gives 5 characters. Each unit is cut to one char, which is right only for ASCII text like the
// rows'.
std::string wide_narrow(const String& w)
{
    std::string r;
    for (int i = 0; i < w.length / 2; ++i)
        r.push_back(char(w.data_w()[i]));
    return r;
}

TEST_F(ColumnDialogsTest, SetEntireColumnAnswersContentStartAndScope)
{
    struct Row {
        const char* note;
        int mode;
        const char* typed;
        int scope;
        bool ok;
        // Rows that type no number expect 1, the value the start box opens with.
        int64_t start;
    } const rows[] = {
        {"text over blank cells", 0, "hello", 1, true, 1},
        {"numbers from 42", 1, "42", 0, true, 42},
        {"GUIDs over non-blank cells", 2, "", 2, true, 1},
        {"Cancel", 0, "", 0, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ColumnFillRequest rq;
        rq.parent = &w;
        // Asks for the text in UTF-16, which is why the result is read with wide_narrow below.
        rq.wide = true;
        rq.entries = {u"one", u"two"};
        std::string start_text;
        int entries = 0;
        bool numbers_enabled = false, text_checked = false, text_focused = false;
        g_on_shown = [&](WindowBase& win) {
            auto& d = static_cast<SetColumnDialog&>(win);
            // The opening state has to be read before the lines below change the controls.
            start_text = narrow(d.start->text_get_narrow());
            entries = d.text->count();
            numbers_enabled = !d.fill_numbers->flag_test(CONTROL_DISABLED);
            text_checked = d.fill_text->is_checked();
            text_focused = win.focused_control_get() == d.text;
            // The row's mode is the index here, so this order must match the modes: 0 text, 1
            // numbers, 2 GUIDs.
            RadioControl* radios[] = {d.fill_text, d.fill_numbers, d.fill_guids};
            radios[row.mode]->checked_set(true, 0);
            if (row.mode == 0)
                d.text->text_set(row.typed);
            if (row.mode == 1)
                d.start->text_set(row.typed);
            d.scope->select(row.scope);
            win.command_post(row.ok ? 11021 : 11022);
        };
        EXPECT_EQ(set_column_dialog(rq), row.ok);
        EXPECT_EQ(start_text, "1");
        EXPECT_EQ(entries, 2) << "the editor's entries are offered";
        EXPECT_TRUE(numbers_enabled);
        EXPECT_TRUE(text_checked);
        EXPECT_TRUE(text_focused);
        // After Cancel only the return value and the opening state are checked.
        if (!row.ok)
            continue;
        EXPECT_EQ(rq.mode, row.mode);
        EXPECT_EQ(rq.scope, row.scope);
        EXPECT_EQ(rq.start, row.start);
        // In mode 1 the typed text went to the start box, and in mode 2 nothing was typed.
        if (row.mode == 0) {
            EXPECT_EQ(wide_narrow(rq.text), row.typed) << "UTF-16 for a UTF-16 column";
        }
    }
}

TEST_F(ColumnDialogsTest, SetEntireColumnWithAFixedListOffersOnlyItsTexts)
{
    ColumnFillRequest rq;
    rq.parent = &w;
    rq.entries = {u"red", u"green"};
    rq.fixed_list = true;
    rq.clearable = true;
    // Each starts as the opposite of what is expected, so a callback that never ran fails the
    // test.
    bool numbers_enabled = true, guids_enabled = true, clearable = false;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<SetColumnDialog&>(win);
        numbers_enabled = !d.fill_numbers->flag_test(CONTROL_DISABLED);
        guids_enabled = !d.fill_guids->flag_test(CONTROL_DISABLED);
        clearable = (d.text->combo_flags & COMBO_CLEARABLE) != 0;
        // Entries count from 0, so this is "green".
        d.text->select(1);
        win.command_post(11021);
    };
    ASSERT_TRUE(set_column_dialog(rq));
    EXPECT_FALSE(numbers_enabled);
    EXPECT_FALSE(guids_enabled);
    EXPECT_TRUE(clearable);
    EXPECT_EQ(rq.mode, 0);
    EXPECT_EQ(narrow(rq.text), "green") << "8-bit for an 8-bit column";
}

TEST_F(ColumnDialogsTest, TrimWhitespaceStartsFromTheRequestAndNeedsAColumn)
{
    ColumnTrimRequest rq;
    rq.parent = &w;
    rq.column_names = {u"Name", u"Address"};
    // Runs parallel to the names: the request's column is one of these values, not a position, so
    // 5 means "Address" at position 1.
    rq.column_indexes = {2, 5};
    rq.column = 5;
    rq.leading = 2;
    rq.trailing = 0;
    rq.reduce = true;
    int chosen = -1, leading = -1, trailing = -1;
    bool reduce = false;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<TrimColumnDialog&>(win);
        chosen = d.column->selected_index();
        leading = d.leading->selected_index();
        trailing = d.trailing->selected_index();
        reduce = d.reduce->is_checked();
        // Trailing and reduce are changed while leading is left alone, so the answer must carry
        // both new and untouched choices.
        d.trailing->select(1);
        d.reduce->checked_set(false, 0);
        win.command_post(11021);
    };
    ASSERT_TRUE(trim_column_dialog(rq));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(leading, 2);
    EXPECT_EQ(trailing, 0);
    EXPECT_TRUE(reduce);
    EXPECT_EQ(rq.column, 5);
    EXPECT_EQ(rq.leading, 2);
    EXPECT_EQ(rq.trailing, 1);
    EXPECT_FALSE(rq.reduce);

    // No column chosen: OK is refused with the balloon, and the dialog
    // stays until a column is chosen.
    rq.column = 9;
    std::string refusal;
    bool stayed = false;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<TrimColumnDialog&>(win);
        // No entry stands for column 9, so nothing is selected; the variable still held 1 from the
        // first run.
        chosen = d.column->selected_index();
        // Run directly, not posted, so that the refusal and the still open dialog can be read on
        // the next lines.
        win.command(11021);
        refusal = d.refusal;
        stayed = PromptTest::open(win);
        d.column->select(0);
        win.command_post(11021);
    };
    ASSERT_TRUE(trim_column_dialog(rq));
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(refusal, "You must choose the column to be trimmed.");
    EXPECT_TRUE(stayed);
    // Position 0 is turned back into its column index, 2.
    EXPECT_EQ(rq.column, 2);
}

TEST_F(ColumnDialogsTest, InstalledAsTheTablesDialogs)
{
    dialog_windows_install();
    EXPECT_EQ(dialog_slots().column_fill_dialog, &set_column_dialog);
    EXPECT_EQ(dialog_slots().column_trim_dialog, &trim_column_dialog);
    // The checks above are EXPECT, not ASSERT, so this still runs when one fails and the slots are
    // not left filled.
    dialog_windows_uninstall();
    EXPECT_EQ(dialog_slots().column_fill_dialog, nullptr);
    EXPECT_EQ(dialog_slots().column_trim_dialog, nullptr);
}

} // namespace
} // namespace kx
