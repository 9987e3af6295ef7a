// The network tools' windows headless: the Locate Mail Server tool's input
// window through the installed calls (its label, the offered text selected
// and typed over, Cancel), and the installation in either order with the
// long-operation windows.

#include "dialogs/kx_net_tool_windows.h"

#include "tests/dialogs/prompt_world.h"

#include "dialogs/kx_input_window.h"
#include "dialogs/kx_long_operation_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "net/kx_net_windows.h"

#include <string>

namespace kx {
namespace {

using prompt_world::narrow;
using prompt_world::PromptTest;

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
        PromptTest::type(win, "example.test");
        win.key_press(KEY_ENTER, 0);
    };
    String answer = String::from_cstr("offered.example");
    EXPECT_TRUE(calls->input_ask(&w, "Locate Mail Server", "Domain: ", "Enter the domain name", nullptr, answer));
    EXPECT_EQ(title, "Locate Mail Server");
    EXPECT_EQ(label, "Domain: ");
    EXPECT_EQ(value_shown, "offered.example");
    EXPECT_EQ(narrow(answer), "example.test") << "the offer was selected and typed over";

    prompt_world::g_on_shown = [](WindowBase& win) { win.key_press(KEY_ESCAPE, 0); };
    answer = String::from_cstr("kept");
    EXPECT_FALSE(calls->input_ask(&w, "Locate Mail Server", "Domain: ", "Enter", nullptr, answer));
    EXPECT_EQ(narrow(answer), "kept");
    net_tool_windows_uninstall();
}

TEST_F(NetToolWindowsTest, InstalledInEitherOrderWithTheLongOperationWindows)
{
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
