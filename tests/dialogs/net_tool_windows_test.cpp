// The network tools' windows headless: the Locate Mail Server tool's input
// window through the installed calls (its label, the offered text selected
// and typed over, Cancel), and the installation in either order with the
// long-operation windows.

#include "dialogs/kx_net_tool_windows.h"

#include "tests/dialogs/prompt_world.h"

#include "controls/kx_image_control.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_locate_window.h"
#include "net/kx_locate_mail_server.h"
#include "dialogs/kx_long_operation_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "net/kx_net_windows.h"

#include <string>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

// The tests reach the windows through the table that net_window_calls returns, or build a
// LocateWindow directly on hand-made results. Where a window waits for the user, the g_on_shown
// hook plays that part from inside the call, so it is set beforehand, and what it reads is checked
// after the call returns. The table exists between install and uninstall, and it is null again
// once both sets of windows are uninstalled.
class NetToolWindowsTest : public PromptTest {};

TEST_F(NetToolWindowsTest, InputAskOffersTheTextLabelledAndTakesWhatIsTyped)
{
    net_tool_windows_install();
    const NetWindowCalls* calls = net_window_calls();
    ASSERT_NE(calls, nullptr);
    ASSERT_NE(calls->input_ask, nullptr);
    std::string title, label, value_shown;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& in = static_cast<InputWindow&>(win);
        title = narrow(win.title);
        label = narrow(in.label.text_raw_get());
        value_shown = narrow(in.editbox_get()->text_raw_get());
        // Typing has to replace the offer: were it not selected, the answer would hold parts of
        // both texts.
        PromptTest::type(win, "example.test");
        win.key_press(KEY_ENTER, 0);
    };
    String answer = String::from_cstr("offered.example");
    EXPECT_TRUE(calls->input_ask(&w, "Locate Mail Server", "Domain: ", "Enter the domain name", nullptr, answer));
    EXPECT_EQ(title, "Locate Mail Server");
    EXPECT_EQ(label, "Domain: ");
    EXPECT_EQ(value_shown, "offered.example");
    EXPECT_EQ(narrow(answer), "example.test") << "the offer was selected and typed over";

    // Escape ends the window with false, and the caller's string must then keep its old content.
    prompt_world::g_on_shown = [](WindowBase& win) { win.key_press(KEY_ESCAPE, 0); };
    answer = String::from_cstr("kept");
    EXPECT_FALSE(calls->input_ask(&w, "Locate Mail Server", "Domain: ", "Enter", nullptr, answer));
    EXPECT_EQ(narrow(answer), "kept");
    net_tool_windows_uninstall();
}

TEST_F(NetToolWindowsTest, InstalledInEitherOrderWithTheLongOperationWindows)
{
    // Both sets of windows fill slots of the same table, so the second install must add to what
    // the first put there. The four slots are checked in both orders, as an install that overwrote
    // the table would lose slots in one of them.
    for (const bool tools_first : {true, false}) {
        SCOPED_TRACE(tools_first ? "tools first" : "long operations first");
        if (tools_first) {
            dialog_windows_install();
            long_operation_windows_install();
        } else {
            long_operation_windows_install();
            dialog_windows_install();
        }
        const NetWindowCalls* calls = net_window_calls();
        ASSERT_NE(calls, nullptr);
        EXPECT_NE(calls->result_show, nullptr);
        EXPECT_NE(calls->input_ask, nullptr);
        EXPECT_NE(calls->busy_open, nullptr);
        EXPECT_NE(calls->progress_open, nullptr);
        // The uninstalls run in the reverse order of the installs, in both branches.
        if (tools_first) {
            long_operation_windows_uninstall();
            dialog_windows_uninstall();
        } else {
            dialog_windows_uninstall();
            long_operation_windows_uninstall();
        }
        EXPECT_EQ(net_window_calls(), nullptr);
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Records as a fetch could leave them from odd answers: a PTR name that is
// no domain name, a 4,000-byte SPF text, a canonical form equal to the
// domain, a mail server without an address.
TEST_F(NetToolWindowsTest, LocateWindowShowsOddRecordsWithoutLosingThem)
{
    // The thread object is only a holder of results here and is not started by the test. It is
    // given back with release at the end, not with delete.
    LocateThread* t = new LocateThread();
    t->domain = String::from_cstr("odd.example.test");
    t->canonical = t->domain;
    t->spf = String::from_cstr(std::string(4000, 'x').c_str());
    const char* names[] = {"bad.odd.example.test", "gone.odd.example.test"};
    // The mx lists are parallel: index i means the same mail server in each, so a pass adds one
    // entry to every list, even an empty one. Server 0 has an address and an invalid PTR name;
    // server 1 has a default IP_Address, which counts as no address, and no PTR.
    for (int i = 0; i < 2; i++) {
        t->mx_names.add(String::from_cstr(names[i]));
        t->mx_addresses.add(i == 0 ? IP_Address(127, 0, 0, 9) : IP_Address());
        t->mx_spf.add(String());
        t->mx_ptr.add(String::from_cstr(i == 0 ? "not a name!" : ""));
        t->mx_ptr_addresses.add(IP_Address());
        t->mx_priorities.add(10 * (i + 1));
        t->mx_ptr_verdicts.add(i == 0 ? LOCATE_PTR_INVALID : LOCATE_PTR_NONE);
        t->mx_ptr_tips.add(String::from_cstr(i == 0 ? "The PTR record is not a valid domain name." : ""));
    }
    {
        // The window is built on *t, so this inner block ends its life before t is released.
        LocateWindow lw(*t);
        ASSERT_TRUE(lw.create(&w, "Locate Mail Server"));
        // The vector keeps one place per server, with null where there is no field, so its indexes
        // stay in step with the mx lists.
        ASSERT_EQ(lw.mx_address_edits.size(), 2u);
        ASSERT_NE(lw.mx_address_edits[0], nullptr);
        EXPECT_EQ(narrow(lw.mx_address_edits[0]->text_raw_get()), "127.0.0.9");
        EXPECT_EQ(lw.mx_address_edits[1], nullptr) << "no address, no field and no Test";
        ASSERT_NE(lw.mx_ptr_icons[0], nullptr);
        EXPECT_EQ(lw.mx_ptr_icons[0]->icon, message_stock_icon("Error"));
        EXPECT_EQ(narrow(lw.mx_ptr_icons[0]->tip_text()), "The PTR record is not a valid domain name.");
        EXPECT_EQ(lw.mx_ptr_icons[1], nullptr);
        EXPECT_EQ(lw.errors_edit, nullptr) << "no failed look-up, no Errors box";
        // The form's controls are searched by their text. The |= keeps an earlier hit when later
        // controls do not match, and the length of 4000 would differ if the text had been cut.
        bool long_spf = false, canonical = false;
        for (int i = 0; i < lw.form.count(); i++) {
            Control* c = lw.form.control_get(i);
            String raw;
            const std::string text = c ? narrow(c->text_get(raw)) : "";
            long_spf |= text.size() == 4000;
            canonical |= text == "Canonical:";
        }
        EXPECT_TRUE(long_spf) << "the whole SPF text is kept in its field";
        EXPECT_FALSE(canonical) << "a canonical form equal to the domain is not shown";
        // A Test on a field that holds no address does nothing.
        lw.mx_address_edits[0]->text_set("no address");
        // True means the command is one of the window's tests, even though none can run without an
        // address; 11000 is not such a command and gives false.
        EXPECT_TRUE(lw.test_run(LOCATE_COMMAND_TEST_SMTP));
        EXPECT_FALSE(lw.test_run(11000));
        lw.destroy(CLOSE_FINAL);
    }
    t->release();
}

} // namespace
} // namespace kx
