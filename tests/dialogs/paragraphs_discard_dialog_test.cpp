// The discard-paragraphs dialog, headless: filled from the request (the
// selection's extra line, the test, the boxes, the numbers), the search
// field focused, "Contains member" disabling the case and whole-word
// boxes while the content button is on, OK giving back the choices and
// Cancel nothing; and the editbox's tool run through the installed slot
// with the dialog's answers, its result box answered with Undo.

#include "dialogs/kx_paragraphs_discard_dialog.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// A ParagraphsDiscardRequest carries the choices in both directions: it fills the dialog, and OK
// writes the edited choices back to it. The dialog runs inside paragraphs_discard_dialog, so
// g_on_shown must be set first; it reads the controls, changes some and posts 11021 for OK or
// 11022 for Cancel. The last test goes through an Editbox instead, which finds the dialog by way
// of dialog_windows_install and needs a second hook for its result box.
class ParagraphsDiscardDialogTest : public PromptTest {};

// The length of a String counts bytes, so a wide text has half as many units: "old" has length 6
// and gives three characters. The cast to char keeps just the low byte, which is enough for the
// ASCII texts used here.
std::string wide_narrow(const String& w)
{
    std::string r;
    for (int i = 0; i < w.length / 2; ++i)
        r.push_back(char(w.data_w()[i]));
    return r;
}

TEST_F(ParagraphsDiscardDialogTest, FilledFromTheRequestAndAnswered)
{
    struct Row {
        const char* note;
        bool selection;
        int32_t how;
        bool ok;
    };
    const Row rows[] = {
        {"a selection, Has suffix, OK", true, 3, true},
        {"no selection, Contains member, OK", false, 4, true},
        {"Cancel", false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ParagraphsDiscardRequest rq;
        rq.parent = &w;
        rq.selection = row.selection;
        rq.how = row.how;
        rq.case_sensitive = true;
        // The two limits differ so that a mix-up of the fields would show. The hook changes only
        // the minimum, so after OK the maximum must still be 42 while the minimum goes from 7 to
        // 12.
        rq.length_max = 42;
        rq.length_min = 7;
        rq.search.set_w(u"old", 3);
        std::string intro, search_text, max_text;
        bool focused_search = false, cs_enabled = true, ww_enabled = true, cs_checked = false;
        int shown = 0;
        g_on_shown = [&](WindowBase& win) {
            ++shown;
            auto& d = static_cast<ParagraphsDiscardDialog&>(win);
            String t;
            d.intro->text_get(t);
            intro = narrow(t);
            search_text = wide_narrow(d.search->text_get_wide());
            max_text = narrow(d.maximum->text_get_narrow());
            // The state is read before the hook edits a field, so the values are those the dialog
            // opened with.
            focused_search = win.focused_control_get() == d.search;
            cs_enabled = !d.case_sensitive->flag_test(CONTROL_DISABLED);
            ww_enabled = !d.whole_word->flag_test(CONTROL_DISABLED);
            cs_checked = d.case_sensitive->is_checked();
            d.search->text_set_w(u"new");
            d.minimum->text_set("12");
            win.command_post(row.ok ? 11021 : 11022);
        };
        EXPECT_EQ(paragraphs_discard_dialog(rq), row.ok);
        EXPECT_EQ(shown, 1);
        const std::string base = "This discards paragraphs that do not meet the specified requirements.";
        // The text control keeps a line break as LF.
        EXPECT_EQ(intro, row.selection ? base + "\nOnly the selected paragraphs will be affected." : base);
        EXPECT_EQ(search_text, "old");
        EXPECT_EQ(max_text, "42");
        EXPECT_TRUE(focused_search) << "the search field has the focus";
        EXPECT_TRUE(cs_checked);
        EXPECT_EQ(cs_enabled, row.how != 4) << "Contains member disables the case box";
        EXPECT_EQ(ww_enabled, row.how != 4) << "and the whole-word box";
        if (row.ok) {
            EXPECT_EQ(rq.mode, 0);
            EXPECT_EQ(rq.how, row.how);
            EXPECT_EQ(wide_narrow(rq.search), "new");
            EXPECT_EQ(rq.length_max, 42);
            EXPECT_EQ(rq.length_min, 12);
        } else {
            EXPECT_EQ(wide_narrow(rq.search), "old") << "Cancel changes nothing";
        }
    }
}

TEST_F(ParagraphsDiscardDialogTest, ChoosingTheTestSwitchesTheBoxes)
{
    ParagraphsDiscardRequest rq;
    rq.parent = &w;
    std::vector<std::string> states;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ParagraphsDiscardDialog&>(win);
        auto note = [&] {
            states.push_back(std::string(d.case_sensitive->flag_test(CONTROL_DISABLED) ? "off" : "on") + "/" +
                             (d.whole_word->flag_test(CONTROL_DISABLED) ? "off" : "on"));
        };
        note();
        // The first argument is a position in the list, not the value stored in how: position 1 is
        // "Contains member", which comes back as how 4, while "Has suffix" is position 4 and how
        // 3.
        d.test->select_notify(1, 1); // "Contains member"
        note();
        d.test->select_notify(4, 1); // "Has suffix"
        note();
        d.test->select_notify(1, 1);
        // This moves the choice from the content button to another mode, returned as mode 1. The
        // test picked in the list is still handed back, so how is 4 although the content button is
        // off.
        d.longer->checked_set(true);
        win.command_post(11021);
    };
    EXPECT_TRUE(paragraphs_discard_dialog(rq));
    // Each entry is the case box, then the whole-word box. Going back to "Has suffix" must enable
    // both again, which is why the middle entry alone is off.
    EXPECT_EQ(states, (std::vector<std::string>{"on/on", "off/off", "on/on"}));
    EXPECT_EQ(rq.mode, 1);
    EXPECT_EQ(rq.how, 4);
}

TEST_F(ParagraphsDiscardDialogTest, TheEditboxToolThroughTheInstalledDialog)
{
    dialog_windows_install();
    Editbox e;
    e.multiline_set(true);
    e.options2 |= EDIT2_KEEP_LINE_BREAKS;
    // The editbox hangs on the fixture's window, so it is detached again below before it goes out
    // of scope.
    e.parent_set(&w);
    e.rect_set(Rect(10, 10, 309, 209));
    e.shown_set(true);
    ASSERT_TRUE(e.text_set("one apple\r\ntwo\r\nApple three"));
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ParagraphsDiscardDialog&>(win);
        d.content->checked_set(true);
        d.test->select_notify(0, 1);
        // With the case box off, "apple" also matches "Apple three". Both the first and the last
        // paragraph are then discarded, and only "two" with its line break remains.
        d.case_sensitive->checked_set(false);
        d.search->text_set_w(u"apple");
        win.command_post(11021);
    };
    // The result box is a message window with a shown hook of its own. Answer 1 is Undo; the hook
    // is put back right after the call so that it does not answer later boxes.
    const MessageWindow::ShownHook previous = MessageWindow::shown_hook_set([](MessageWindow& m) { m.answer(1); });
    // The call reports true even though its result box is answered with Undo.
    EXPECT_TRUE(e.paragraphs_discard_containing());
    MessageWindow::shown_hook_set(previous);
    EXPECT_EQ(narrow(e.text_get_narrow()), "one apple\r\ntwo\r\nApple three") << "Undo recovered the paragraphs";
    // The restored text alone would look the same if nothing had been discarded. A single redo
    // that brings back the shortened text proves that the tool did its work and left it as one
    // undo step.
    EXPECT_TRUE(e.redo());
    EXPECT_EQ(narrow(e.text_get_narrow()), "two\r\n");
    e.window_detach();
    dialog_windows_uninstall();
}

} // namespace
} // namespace kx
