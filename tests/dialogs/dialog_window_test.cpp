// Dialog windows run headless: each dialog is driven, once its loop is
// about to run, by the keys and clicks a user gives, and answers with its
// result code and the form's results.

#include "tests/dialogs/form_world.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "controls/edit/kx_editbox.h"
#include "controls/list/kx_listbox.h"
#include "controls/kx_radio_button.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using form_world::FormTest;
using form_world::str;

// A dialog that lets the test act once it is on the screen; a dialog the
// actions left open is closed and reported.
class DrivenDialog : public DialogWindow {
public:
    // Called from before_run, before the loop starts. The clicks and keys it gives take effect at
    // once, so a test can check the dialog between two steps.
    std::function<void(DrivenDialog&)> act;
    bool left_open = false;
    bool keep_open = false; // the loop may run: something ends it
    void before_run() override
    {
        if (act)
            act(*this);
        // act may have ended the dialog already, so there is a window to close only if hwnd is
        // still set. One left open must be destroyed here, or run would wait in its loop for input
        // that nobody gives.
        if (!keep_open && is_valid(this) && hwnd) {
            left_open = true;
            destroy(CLOSE_FINAL);
        }
    }
    Control* nth(int n) { return form.control_get(n); }
    void click(int n) { static_cast<ButtonControl*>(form.control_get(n))->click(); }
};

constexpr const char* k_form =
    "text { text='Name:' }; edit { samerow; name='name' }; divider; button { text='`Apply' }; "
    "checkbox { text='Keep' }";
// Numbers: 0 text, 1 edit, 2 divider, 3 Apply, 4 checkbox, 5 divider,
// 6 OK, 7 Cancel.

struct RunRow {
    const char* note;
    bool escape_closes;
    bool any_button_ends;
    std::function<void(DrivenDialog&)> act;
    // What run returns. OK gives -2, Cancel -3 and Escape -4; a button of the form gives its
    // number plus one, so Apply, number 3, gives 4. The button's own command replaces that when
    // any_button_ends is set.
    int32_t result;
};

TEST_F(FormTest, TheWayADialogEndsIsItsResult)
{
    const std::vector<RunRow> rows = {
        {"OK", false, false, [](DrivenDialog& d) { d.click(6); }, -2},
        {"Cancel", false, false, [](DrivenDialog& d) { d.click(7); }, -3},
        {"Enter presses the default OK", false, false,
         [](DrivenDialog& d) { d.controls_key_down(KEY_ENTER, 0); }, -2},
        {"Escape with the flag", true, false, [](DrivenDialog& d) { d.controls_key_down(KEY_ESCAPE, 0); }, -4},
        {"Escape without the flag does nothing", false, false,
         [](DrivenDialog& d) {
             // The ignored Escape leaves the dialog open, so the row has to end it with Cancel; -3
             // and not -4 shows which of the two did it.
             d.controls_key_down(KEY_ESCAPE, 0);
             EXPECT_NE(d.hwnd, 0u) << "still open";
             d.click(7);
         },
         -3},
        {"a form button ends by its number", false, false, [](DrivenDialog& d) { d.click(3); }, 4},
        {"any_button_ends: a button without a command still ends by its number", false, true,
         [](DrivenDialog& d) { d.click(3); }, 4},
        {"any_button_ends: a button with a command ends with the command", false, true,
         [](DrivenDialog& d) {
             static_cast<ButtonControl*>(d.nth(3))->command = 12345;
             d.click(3);
         },
         12345},
        {"any_button_ends leaves OK its own", false, true, [](DrivenDialog& d) { d.click(6); }, -2},
    };
    for (const RunRow& row : rows) {
        SCOPED_TRACE(row.note);
        DrivenDialog d;
        ASSERT_TRUE(d.description_parse(k_form, nullptr, nullptr));
        d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
        if (row.escape_closes)
            d.flags2 |= WINDOW2_ESCAPE_CLOSES;
        d.any_button_ends = row.any_button_ends;
        d.act = row.act;
        EXPECT_EQ(d.run(&w, "Dialog"), row.result);
        EXPECT_FALSE(d.left_open);
        EXPECT_EQ(d.hwnd, 0u);
        // The pressed button's result is "X", the others "".
        for (int n : {0, 2, 3, 5}) {
            // Works backwards from the result to the button: 4 fits n = 3. In the row with a
            // command the result is 12345, which fits no n, so Apply's own result is expected to
            // be empty there though it was pressed.
            const bool pressed = row.result == n + 1;
            EXPECT_EQ(str(d.form.result_get(n)), pressed ? "X" : "") << n;
        }
        EXPECT_EQ(str(d.form.result_get(6)), "") << "OK stores nothing";
        EXPECT_NE(w.hwnd, 0u) << "the owner stays";
    }
}

TEST_F(FormTest, AHelpButtonShowsItsHelpAndLeavesTheDialogOpen)
{
    // The standard row's Help and a described "showhelp" button: a press
    // opens the help at the button's topic and ends nothing; the dialog
    // ends later by the button that does end it.
    struct HelpDialog : DrivenDialog {
        std::vector<std::string> shown;
        // Keeps the topic instead of opening any help, in the order of the presses. A null keyword
        // is stored as an empty string, because a std::string can't be made from a null pointer.
        bool help_show(const char*, const char* keyword) override
        {
            shown.push_back(keyword ? keyword : "");
            return true;
        }
    };
    HelpDialog d;
    ASSERT_TRUE(d.description_parse("button { text='About'; showhelp='about topic' }", nullptr, nullptr));
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_HELP);
    // Numbers: 0 About, 1 divider, 2 OK, 3 Cancel, 4 Help.
    ButtonControl* help = static_cast<ButtonControl*>(d.nth(4));
    ASSERT_TRUE(help->button_flags & BUTTON_HELP);
    // The standard Help button gets its topic here, while About got its own from showhelp in the
    // description; the two different texts tell the presses apart in shown.
    help->help_topic_set("form topic");
    d.act = [](DrivenDialog& dialog) {
        // Help first, then About, the order in which shown is compared after the run. A result
        // still at 0 shows that no ending was recorded.
        for (int n : {4, 0}) {
            dialog.click(n);
            EXPECT_NE(dialog.hwnd, 0u) << n << " leaves the dialog open";
            EXPECT_EQ(dialog.result, 0) << n;
        }
        dialog.click(3);
    };
    EXPECT_EQ(d.run(&w, "Dialog"), -3);
    EXPECT_FALSE(d.left_open);
    EXPECT_EQ(d.shown, (std::vector<std::string>{"form topic", "about topic"}));
    EXPECT_EQ(str(d.form.result_get(4)), "");
    EXPECT_EQ(str(d.form.result_get(0)), "");
}

TEST_F(FormTest, ResultsAreCollectedWhenTheDialogCloses)
{
    DrivenDialog d;
    ASSERT_TRUE(d.description_parse(k_form, nullptr, nullptr));
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_WINDOW_DEFAULT);
    d.act = [](DrivenDialog& dialog) {
        Control* field = dialog.form.control_find("name");
        // The typed keys go to the focused control, so the focus comes first. If it fails, the
        // ASSERT leaves only this lambda, and before_run closes the dialog.
        ASSERT_TRUE(dialog.control_focus(field, true));
        for (char c : std::string("Ann"))
            dialog.controls_key_down(uint32_t(c), 0);
        dialog.controls_key_down(KEY_TAB, 0);
        static_cast<CheckboxControl*>(dialog.nth(4))->checked_set(true);
        dialog.click(6);
    };
    EXPECT_EQ(d.run(&w, "Dialog"), -2);
    EXPECT_EQ(str(d.form.result_get(1)), "Ann");
    EXPECT_EQ(str(d.form.result_get(4)), "X");
    EXPECT_EQ(str(d.form.result_get(0)), "") << "a text control gives nothing";

    // The form can be filled again after close_and_clear.
    d.close_and_clear();
    EXPECT_EQ(d.form.count(), 0);
}

TEST_F(FormTest, HooksMayKeepTheDialogOpen)
{
    struct Refusing : DrivenDialog {
        int refusals = 0;
        // True keeps the dialog open. The first call finds 0 and refuses, the second finds 1 and
        // lets the dialog end, so refusals counts the calls and finishes at 2.
        bool on_ok() override { return refusals++ == 0; } // the first OK is refused
    };
    Refusing d;
    // With no description the standard row is numbered from 0: divider 0, OK 1, Cancel 2.
    d.standard_buttons_add(0);
    d.act = [](DrivenDialog& dialog) {
        dialog.click(1);
        EXPECT_NE(dialog.hwnd, 0u);
        dialog.click(1);
    };
    EXPECT_EQ(d.run(&w, nullptr), -2);
    EXPECT_EQ(d.refusals, 2);
}

// With dclick the double click ends the dialog by the list's number plus one, 0 + 1 = 1. Without
// it the dialog stays open until Cancel gives -3.
TEST_F(FormTest, ADoubleClickEndsOnlyAListThatSaysSo)
{
    for (bool ends : {true, false}) {
        SCOPED_TRACE(ends);
        DrivenDialog d;
        ASSERT_TRUE(d.description_parse(ends ? "list { entries='a,b'; dclick }" : "list { entries='a,b' }", nullptr,
                                        nullptr));
        d.standard_buttons_add(0);
        d.act = [](DrivenDialog& dialog) {
            auto* list = static_cast<Listbox*>(dialog.nth(0));
            list->select(1, LIST_EVENT_PROGRAM);
            // Hands the dialog the notice directly, so no mouse message or item position is
            // needed. The selection is made before it, since the list's value is collected when
            // the dialog ends.
            dialog.list_changed(list, LIST_EVENT_DOUBLE_CLICK);
            // The double click may have ended the dialog, and then there is nothing left to press.
            // Number 3 is Cancel, after the list, the divider and OK.
            if (dialog.hwnd)
                dialog.click(3);
        };
        EXPECT_EQ(d.run(&w, nullptr), ends ? 1 : -3);
        // The list's own value is its result either way.
        EXPECT_EQ(str(d.form.result_get(0)), "b");
    }
}

TEST_F(FormTest, AChoiceInAComboboxEnablesItsDependents)
{
    DrivenDialog d;
    // text='1' selects Plain by its id, so the edit, which waits for id 2, must start out
    // disabled.
    ASSERT_TRUE(d.description_parse(
        "combo { storage='id'; entries='Plain[1],Fancy[2]'; text='1' }; edit { depend_combo=2 }", nullptr, nullptr));
    d.standard_buttons_add(0); // 2 divider, 3 OK, 4 Cancel
    d.act = [](DrivenDialog& dialog) {
        auto* combo = static_cast<ComboboxControl*>(dialog.nth(0));
        Control* dependent = dialog.nth(1);
        EXPECT_TRUE(dependent->flag_test(CONTROL_DISABLED));
        // Indexes, not ids: index 1 is Fancy[2]. The first step comes back at the end, so enabling
        // is seen after a disabling too, and that last choice is what the result holds.
        const struct {
            int index;
            bool enabled;
        } steps[] = {{1, true}, {0, false}, {1, true}};
        for (const auto& step : steps) {
            // No enable_states_update call follows, unlike in the form tests: the choice's own
            // notice must bring the dependents up to date.
            combo->select_notify(step.index, COMBO_REASON_CHOICE);
            EXPECT_EQ(!dependent->flag_test(CONTROL_DISABLED), step.enabled) << step.index;
        }
        dialog.click(3);
    };
    EXPECT_EQ(d.run(&w, nullptr), -2);
    EXPECT_EQ(str(d.form.result_get(0)), "2") << "the chosen entry's id";
}

// A checkbox group's fields (a label, a drop-down and a password on one
// row, as the MAPI import window's "Use Profile" has them) stay shown in
// their panel after the window lays itself out again, as a setting change
// or a repaint of everything asks it to: not only at the first showing.
TEST_F(FormTest, ACheckboxGroupsFieldsStayShownWhenTheWindowLaysItselfOutAgain)
{
    DrivenDialog d;
    d.defaults_set();
    CheckboxControl* use = d.form.checkbox_add(FORM_NEW_ROW, "Use Profile");
    (void)d.form.checkbox_group_start();
    // Flags without 0x400000 keep a control on the current row, as samerow does in a description;
    // 0x1000000 is the bit a text carries.
    TextControl* label = d.form.text_add(0x1000000, "Name:");
    ComboboxControl* name = d.form.combobox_add(0);
    (void)d.form.text_add(0x1000000, "Password:");
    Editbox* password = d.form.editbox_add(0);
    // Ends the group, so the message store checkbox and its combo box are outside it.
    d.form.container_end();
    (void)d.form.checkbox_add(0x1400000, "Use Message Store:");
    (void)d.form.combobox_add(0);
    d.standard_buttons_add(0);
    use->checked_set(true, CHECKED_SET_QUIET);
    // Visibility alone isn't enough, since a visible control can have an empty rectangle or lie
    // outside its panel. So the rectangle must have a height and lie between the top and bottom of
    // the checkbox, whose rectangle takes in its group.
    const auto in_panel = [&](Control* c, const char* when) {
        const Rect r = c->outer_rect();
        const Rect box = use->outer_rect();
        EXPECT_TRUE(c->is_visible()) << when;
        EXPECT_LT(r.top, r.bottom) << when;
        EXPECT_GE(r.top, box.top) << when;
        EXPECT_LE(r.bottom, box.bottom) << when;
    };
    d.act = [&](DrivenDialog& dialog) {
        for (Control* c : {static_cast<Control*>(label), static_cast<Control*>(name), static_cast<Control*>(password)})
            in_panel(c, "shown");
        // The same fields are looked at three times: at the first showing, after a layout, and
        // after a full redraw with a relayout, since each can place the controls anew.
        dialog.layout();
        for (Control* c : {static_cast<Control*>(label), static_cast<Control*>(name), static_cast<Control*>(password)})
            in_panel(c, "laid out again");
        dialog.redraw_all();
        (void)dialog.relayout_now();
        for (Control* c : {static_cast<Control*>(label), static_cast<Control*>(name), static_cast<Control*>(password)})
            in_panel(c, "after a relayout");
    };
    (void)d.run(&w, nullptr);
}

TEST_F(FormTest, AWindowFocusesItsFocusControlThenItsDefaultButton)
{
    DrivenDialog d;
    ASSERT_TRUE(d.description_parse("edit; edit { focus }", nullptr, nullptr));
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    Control* focused = nullptr;
    d.act = [&](DrivenDialog& dialog) {
        dialog.activate();
        focused = dialog.focused_control_get();
        dialog.click(3);
    };
    d.run(&w, nullptr);
    EXPECT_EQ(focused, d.form.control_get(1));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(FormTest, ADialogEndingByQuitKeepsItsWindow)
{
    DrivenDialog d;
    ASSERT_TRUE(d.description_parse("button { text='Stop' }", nullptr, nullptr));
    d.ends_by_quit = true;
    // before_run must not close the window here, as the test is about it staying. The loop then
    // has to end by itself, through the quit message that the click brings.
    d.keep_open = true;
    bool open_after_press = false;
    d.act = [&](DrivenDialog& dialog) {
        dialog.click(0);
        open_after_press = dialog.hwnd != 0;
    };
    EXPECT_EQ(d.run(&w, nullptr), 1);
    EXPECT_TRUE(open_after_press) << "the quit message ends the loop, the window stays";
    EXPECT_NE(d.hwnd, 0u);
    EXPECT_EQ(str(d.form.result_get(0)), "X");
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(FormTest, SpaceChecksAFocusedRadioAndTogglesACheckbox)
{
    // The keys come through the window's messages, as the keyboard gives
    // them: the key going down, then the character it types.
    DrivenDialog d;
    RadioControl* all = d.form.radio_add(FORM_NEW_ROW, "All contacts");
    all->checked_set(true, CHECKED_SET_QUIET);
    RadioControl* in_group = d.form.radio_add(FORM_NEW_ROW | LAYOUT_KEEP_MIN, "Contacts in group:");
    ComboboxControl* combo = d.form.combobox_add(0);
    (void)combo->append_button_add(3);
    CheckboxControl* box = d.form.checkbox_add(FORM_NEW_ROW, "Keep");
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    // One press of the space bar as Win32 sends it: down, character, up. The lParam of the release
    // also has its two top bits set, for a key that was down and is now let go.
    auto space = [](DrivenDialog& dialog) {
        (void)pf_send_message(dialog.hwnd_get(), PF_WM_KEYDOWN, PF_VK_SPACE, 0x00390001);
        (void)pf_send_message(dialog.hwnd_get(), PF_WM_CHAR, 32, 0x00390001);
        (void)pf_send_message(dialog.hwnd_get(), PF_WM_KEYUP, PF_VK_SPACE, LPARAM(0xC0390001u));
    };
    d.act = [&](DrivenDialog& dialog) {
        dialog.activate();
        ASSERT_TRUE(dialog.control_focus(in_group, false));
        space(dialog);
        EXPECT_TRUE(in_group->is_checked()) << "Space checks the focused radio button";
        EXPECT_FALSE(all->is_checked());
        space(dialog);
        EXPECT_TRUE(in_group->is_checked()) << "a second Space leaves it checked";
        ASSERT_TRUE(dialog.control_focus(box, false));
        space(dialog);
        EXPECT_TRUE(box->is_checked()) << "Space toggles the check box";
        space(dialog);
        EXPECT_FALSE(box->is_checked());
        // The arrows move the choice within the group.
        ASSERT_TRUE(dialog.control_focus(all, false));
        (void)pf_send_message(dialog.hwnd_get(), PF_WM_KEYDOWN, PF_VK_DOWN, 0x00500001);
        // The second radio was checked while the focus was put on the first. Down moves from the
        // focused one, so both the focus and the check end on the second.
        EXPECT_TRUE(in_group->is_checked()) << "Down";
        EXPECT_EQ(dialog.focused_control_get(), in_group);
        (void)pf_send_message(dialog.hwnd_get(), PF_WM_KEYDOWN, PF_VK_UP, 0x00480001);
        EXPECT_TRUE(all->is_checked()) << "Up";
        // Tab reaches the unchecked radio button, and Space checks it.
        (void)pf_send_message(dialog.hwnd_get(), PF_WM_KEYDOWN, PF_VK_TAB, 0x000F0001);
        // Up put the check back on the first radio; Tab goes from there to the second and doesn't
        // skip the rest of the group.
        EXPECT_EQ(dialog.focused_control_get(), in_group);
        space(dialog);
        EXPECT_TRUE(in_group->is_checked());
        dialog.controls_key_down(KEY_ENTER, 0);
    };
    EXPECT_EQ(d.run(&w, nullptr), -2);
    EXPECT_TRUE(in_group->is_checked());
}

} // namespace
} // namespace kx
