// The password windows headless: the question accepts an empty password
// and hands back what was typed; without the empty-password bit OK follows
// the field; the editor checks the old password and the confirmation
// (each refusal after its wait, the window staying open and the caller's
// password untouched), Enter moves between its fields, its Help and intro
// rows come only when given, and the caller's password is never cut.

#include "dialogs/kx_password_windows.h"

#include "system/time/kx_ticks.h"
#include "tests/dialogs/prompt_world.h"

#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

// Both windows run modally inside run, so the tests act from g_on_shown: they fill the fields,
// send 11021 for OK or 11022 for Cancel, and compare the results once run has returned. The
// question leaves the typed text in its own edit field, while the editor writes to the String
// passed by the caller, and only when the change is accepted. Refusals are seen through the
// recorded boxes, the time they took and the window still being open. text8 builds the stored
// passwords from bytes and a length.
String text8(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

class PasswordWindowsTest : public PromptTest {};

TEST_F(PasswordWindowsTest, TheQuestionHandsBackWhatWasTyped)
{
    struct Row {
        const char* typed;
        bool ok;
    };
    const Row rows[] = {{"", true}, {"s3cret pass", true}, {"typed then cancelled", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        PasswordWindow p;
        std::string title, prompt;
        bool ok_enabled = false, password_mode = false;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            title = narrow(win.title);
            prompt = narrow(p.prompt.text_raw_get());
            password_mode = p.password_edit.password();
            EXPECT_EQ(win.focused_control_get(), &p.password_edit);
            type(win, r.typed);
            ok_enabled = !p.ok_button.flag_test(CONTROL_DISABLED);
            // The command is posted and not called, so it is handled after the hook has returned.
            win.command_post(r.ok ? 11021 : 11022);
        };
        EXPECT_EQ(p.run(&w), r.ok);
        EXPECT_EQ(title, "Password Required");
        EXPECT_EQ(prompt, "Please enter the password:");
        EXPECT_TRUE(password_mode);
        EXPECT_TRUE(ok_enabled); // an empty password is accepted
        // The field keeps the typed text even after Cancel, so a caller must go by the result of
        // run and not by whether the field holds something.
        EXPECT_EQ(narrow(p.password_edit.text_raw_get()), r.typed);
        EXPECT_EQ(p.options, 0x7000001u);
    }
}

TEST_F(PasswordWindowsTest, WithoutTheEmptyBitOkFollowsTheField)
{
    PasswordWindow p;
    p.options = PASSWORD_PROMPT_CENTRED;
    std::vector<bool> enabled;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        // run replaces the options set before it, so they are set again while the window is open.
        // The OK button was still enabled under run's options, hence the explicit update before
        // the first reading.
        p.options = PASSWORD_PROMPT_CENTRED; // run set its own
        p.enable_states_update();
        enabled.push_back(!p.ok_button.flag_test(CONTROL_DISABLED));
        type(win, "x");
        enabled.push_back(!p.ok_button.flag_test(CONTROL_DISABLED));
        // The backspace empties the field again, so the third reading shows that OK is disabled
        // anew and not just at the start.
        key(win, 8); // Backspace
        enabled.push_back(!p.ok_button.flag_test(CONTROL_DISABLED));
        win.command_post(11022);
    };
    EXPECT_FALSE(p.run(&w));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
}

TEST_F(PasswordWindowsTest, TheEditorChecksTheOldPasswordAndTheConfirmation)
{
    struct Row {
        const char* note;
        // A null here becomes a String without a buffer, which the editor must treat as an empty
        // old password.
        const char* stored; // null: no buffer
        const char* old_typed;
        const char* new_typed;
        const char* confirm;
        std::vector<std::string> boxes;
        bool ok;
        const char* stored_after;
    };
    // The rows keep pointers into these two strings, so the strings must live as long as the rows.
    const std::string fifty(50, 'p');
    const std::string forty_three(43, 'p');
    // "Old" against "old" and "neW" against "new" differ in case alone, so both comparisons must
    // be case-sensitive. In the last row 43 bytes are typed against 50 stored ones and are
    // accepted, as the comparison stops there.
    const std::vector<Row> rows = {
        {"a change", "old", "old", "new", "new", {}, true, "new"},
        {"the old one wrong", "old", "Old", "new", "new", {"Error|The old password is incorrect."}, false, "old"},
        {"a mismatch", "old", "old", "new", "neW", {"Error|The new passwords do not match."}, false, "old"},
        {"no stored password, empty old field", nullptr, "", "first", "first", {}, true, "first"},
        {"empty new fields remove it", "old", "old", "", "", {}, true, ""},
        {"a long stored password is compared by its first 43 bytes", fifty.c_str(), forty_three.c_str(), "n", "n",
         {}, true, "n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        PasswordEditorWindow e;
        String stored = r.stored ? text8(r.stored) : String();
        int shown = 0;
        bool open_after_refusal = true;
        uint32_t waited = 0;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            ++shown;
            EXPECT_EQ(narrow(win.title), "Password Editor");
            EXPECT_EQ(win.focused_control_get(), &e.old_edit);
            e.old_edit.text_set(r.old_typed);
            e.new_edit.text_set(r.new_typed);
            e.confirm_edit.text_set(r.confirm);
            const uint32_t before = tick_count();
            // The command is called directly, so a refusal's box and wait are over when it returns
            // and the ticks around it measure them. The unsigned subtraction stays right even if
            // the tick counter wraps in between.
            win.command(11021);
            waited = tick_count() - before;
            open_after_refusal = open(win);
            // A refusal leaves the window open, and run would not return without this Cancel.
            // After an accepted change the window is already closing and gets no second command.
            if (open(win))
                win.command_post(11022);
        };
        EXPECT_EQ(e.run(&w, stored), r.ok);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(boxes(), r.boxes);
        EXPECT_EQ(narrow(stored), r.stored_after);
        if (!r.ok) {
            EXPECT_TRUE(open_after_refusal);
            EXPECT_GE(waited, 500u);
        }
    }
}

TEST_F(PasswordWindowsTest, ACancelledEditorLeavesALongPasswordWhole)
{
    // The password is longer than the 43 bytes the editor compares, and its characters are all
    // different, so a cut or a shift would show in the comparison after Cancel.
    const std::string fifty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    ASSERT_EQ(fifty.size(), 50u);
    PasswordEditorWindow e;
    String stored = text8(fifty);
    prompt_world::g_on_shown = [&](WindowBase& win) { win.command_post(11022); };
    EXPECT_FALSE(e.run(&w, stored));
    EXPECT_EQ(narrow(stored), fifty);
}

TEST_F(PasswordWindowsTest, EnterMovesBetweenTheFieldsAndTheRowsComeWhenGiven)
{
    PasswordEditorWindow e;
    String stored;
    std::vector<Control*> focus;
    // The start values are the opposite of what is expected, so the checks fail if the hook does
    // not run.
    bool help_shown_before = true, intro_shown_before = true, help_shown_after = false, intro_shown_after = false;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        help_shown_before = e.help_button.is_visible();
        intro_shown_before = e.intro.is_visible();
        EXPECT_EQ(e.new_edit.limit, PASSWORD_EDITOR_LIMIT);
        EXPECT_EQ(e.confirm_edit.limit, PASSWORD_EDITOR_LIMIT);
        EXPECT_EQ(e.old_edit.limit, 1024);
        // The focus starts in the old-password field; the first Enter must take it to the new
        // password and the second to the confirmation.
        key(win, 13);
        focus.push_back(win.focused_control_get());
        key(win, 13);
        focus.push_back(win.focused_control_get());
        EXPECT_TRUE(open(win)); // Enter did not end it
        // Both rows are given while the window is already open, and they must become visible at
        // once, without a second run.
        e.intro.text_set("Choose a password for the address book.");
        e.help_set("help.qdf", "Address Book Password");
        help_shown_after = e.help_button.is_visible();
        intro_shown_after = e.intro.is_visible();
        win.command_post(11022);
    };
    EXPECT_FALSE(e.run(&w, stored));
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[0], &e.new_edit);
    EXPECT_EQ(focus[1], &e.confirm_edit);
    EXPECT_FALSE(help_shown_before);
    EXPECT_FALSE(intro_shown_before);
    EXPECT_TRUE(help_shown_after);
    EXPECT_TRUE(intro_shown_after);
}

} // namespace
} // namespace kx
