// The Locate Mail Server tool through the installed windows against the
// test zone in unbound: an address on the clipboard offers its domain, the
// window shows a group per mail server with its PTR verdict's icon and tip
// and a group per name server, the PTR that resolves elsewhere also under
// "Errors", "Copy Report" leaves the window open with the report on the
// clipboard, a Test button runs its server test (SMTP, without the relay probe), "Refresh" fetches the
// edited domain, and a domain without MX records still shows its address.

#include "dialogs/kx_locate_window.h"

#include "tests/controls/base/attached_window.h"
#include "tests/support/peers_env.h"
#include "tests/window/framework_world.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/kx_image_control.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_long_operation_windows.h"
#include "dialogs/kx_net_tool_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "net/kx_dns_cache.h"
#include "net/kx_locate_mail_server.h"
#include "net/kx_net_windows.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

std::string narrow(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string text_of(Editbox* e) { return e ? narrow(e->text_raw_get()) : std::string("<none>"); }

std::vector<std::string> g_offered;                 // what each input window offered
std::function<void(LocateWindow&)> g_on_locate;     // answers each tool window
std::vector<std::string> g_results;                 // "<title>|<transcript>" of each result window

void prompt_shown(WindowBase& win)
{
    auto& in = static_cast<InputWindow&>(win);
    g_offered.push_back(narrow(in.editbox_get()->text_raw_get()));
    win.key_press(KEY_ENTER, 0);
}

void locate_shown(LocateWindow& w)
{
    if (g_on_locate)
        g_on_locate(w);
    else
        w.command_post(FORM_COMMAND_CANCEL);
}

void result_shown(ServerResultWindow& w)
{
    g_results.push_back(narrow(w.title) + "|" + narrow(w.text_part().text_raw_get()));
    w.command_post(TEXT_COMMAND_EXIT);
}

class LocateWindowPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        setting_table_clear();
        setting_define_all();
        const uint32_t mode = SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST;
        setting_write(SETTING_ID_DNS_ADDRESS, mode, Var("127.0.0.1"));
        setting_write(SETTING_ID_DNS_PORT, mode, Var(peers.port("DNS_PORT")));
        setting_write(SETTING_ID_AUTO_DETECT_DNS, mode, Var(false));
        setting_write(SETTING_ID_USE_OS_DNS, mode, Var(false));
        setting_write(SETTING_ID_DNS_TIMEOUT, mode, Var(10000));
        dns_caches_clear();
        controls_register();
        message_windows_install();
        ASSERT_NE(native_attach(w), HWND(0));
        net_tool_windows_install();
        long_operation_windows_install();
        previous_prompt = prompt_shown_hook_set(prompt_shown);
        previous_locate = LocateWindow::shown_hook_set(locate_shown);
        previous_result = ServerResultWindow::shown_hook_set(result_shown);
        g_offered.clear();
        g_results.clear();
        g_on_locate = nullptr;
    }
    void TearDown() override
    {
        g_on_locate = nullptr;
        prompt_shown_hook_set(previous_prompt);
        LocateWindow::shown_hook_set(previous_locate);
        ServerResultWindow::shown_hook_set(previous_result);
        long_operation_windows_uninstall();
        net_tool_windows_uninstall();
        message_windows_uninstall();
        FrameworkWorld::drain();
        control_types_clear();
        dns_caches_clear();
        setting_table_clear();
    }

    FrameworkWorld world;
    AttachedWindow w;
    PromptShownHook previous_prompt = nullptr;
    LocateWindow::ShownHook previous_locate = nullptr;
    ServerResultWindow::ShownHook previous_result = nullptr;
};

TEST_F(LocateWindowPeer, GroupsIconsErrorsCopyTestAndRefresh)
{
    ASSERT_TRUE(clipboard_set_text(String::from_cstr("Someone <someone@locate.example.test>")));
    struct Seen {
        std::string domain;
        std::vector<std::string> ptr_tips; // "" where no icon; "ok:" / "error:" and the tip
        std::vector<std::string> ns_addresses;
        std::string errors;
        std::string clipboard;
        bool open_after_copy = false;
    };
    std::vector<Seen> seen;
    g_on_locate = [&](LocateWindow& lw) {
        Seen s;
        s.domain = text_of(lw.domain_edit);
        for (ImageControl* icon : lw.mx_ptr_icons) {
            if (!icon) {
                s.ptr_tips.push_back("");
                continue;
            }
            const bool ok = icon->icon == message_stock_icon("Success");
            s.ptr_tips.push_back(std::string(ok ? "ok:" : "error:") + narrow(icon->tip_text()));
        }
        for (Editbox* e : lw.ns_address_edits)
            s.ns_addresses.push_back(text_of(e));
        s.errors = text_of(lw.errors_edit);
        if (seen.empty()) {
            ASSERT_TRUE(lw.control_command(lw.copy_report_button));
            String clip;
            ASSERT_TRUE(clipboard_get_text(clip));
            s.clipboard = narrow(clip);
            s.open_after_copy = lw.hwnd != 0;
            // mxa's Test button, on its address field: the SMTP test on
            // its address, port 25, where nothing listens on loopback: it
            // fails at once, without probes.
            ButtonControl* test = nullptr;
            for (int i = 0; ButtonControl* b = lw.mx_address_edits[2]->feature_button_get(i); ++i)
                if (b->command == LOCATE_COMMAND_TEST_SMTP + 2)
                    test = b;
            ASSERT_NE(test, nullptr);
            test->click();
            // Refresh with an edited domain.
            lw.domain_edit->text_set("ties.example.test");
            seen.push_back(s);
            ASSERT_TRUE(lw.control_command(lw.refresh_button));
            return;
        }
        seen.push_back(s);
        lw.command_post(FORM_COMMAND_CANCEL);
    };
    locate_mail_server(&w, nullptr, nullptr);

    ASSERT_EQ(g_offered.size(), 1u);
    EXPECT_EQ(g_offered[0], "locate.example.test") << "the address's domain is offered";
    ASSERT_EQ(seen.size(), 2u);
    const Seen& a = seen[0];
    EXPECT_EQ(a.domain, "locate.example.test");
    // In the zone's order mxc (no PTR), mxb (PTR elsewhere), mxa (PTR back).
    const std::string mismatch = "The PTR record mxa.locate.example.test incorrectly resolves to 127.0.0.3 when it "
                                 "should resolve to 127.0.0.4";
    ASSERT_EQ(a.ptr_tips.size(), 3u);
    EXPECT_EQ(a.ptr_tips[0], "");
    EXPECT_EQ(a.ptr_tips[1], "error:" + mismatch);
    EXPECT_EQ(a.ptr_tips[2], "ok:The PTR record correctly resolves back to 127.0.0.3");
    EXPECT_TRUE(has(a.errors, mismatch)) << a.errors;
    EXPECT_TRUE(has(a.errors, "Failed to get PTR record for 127.0.0.5")) << a.errors;
    ASSERT_EQ(a.ns_addresses.size(), 2u);
    EXPECT_EQ(a.ns_addresses[0], "127.0.0.6");
    EXPECT_EQ(a.ns_addresses[1], "") << "an unresolved name server is listed without an address";
    EXPECT_TRUE(has(a.clipboard, "Domain:\r\nlocate.example.test (127.0.0.3)\r\n")) << a.clipboard;
    EXPECT_TRUE(has(a.clipboard, "\r\nMail servers:\r\n")) << a.clipboard;
    EXPECT_TRUE(a.open_after_copy) << "Copy Report leaves the window open";
    ASSERT_EQ(g_results.size(), 1u);
    // The SMTP test starts its run from an empty text.
    EXPECT_EQ(g_results[0].rfind("Test SMTP Server|Server: 127.0.0.3\r\n", 0), 0u) << g_results[0];
    EXPECT_FALSE(has(g_results[0], "MAIL FROM")) << g_results[0];

    const Seen& b = seen[1];
    EXPECT_EQ(b.domain, "ties.example.test") << "Refresh fetched the edited domain";
    EXPECT_EQ(b.ptr_tips.size(), 3u);
}

TEST_F(LocateWindowPeer, ADomainWithoutMailServersAndAnAnswerWithAnAddress)
{
    std::string domain, errors;
    size_t groups = 99;
    g_on_locate = [&](LocateWindow& lw) {
        domain = text_of(lw.domain_edit);
        errors = text_of(lw.errors_edit);
        groups = lw.mx_address_edits.size();
        lw.command_post(FORM_COMMAND_CANCEL);
    };
    const String given = String::from_cstr("postmaster@mail.example.test");
    locate_mail_server(&w, nullptr, &given);
    ASSERT_EQ(g_offered.size(), 1u);
    EXPECT_EQ(g_offered[0], "postmaster@mail.example.test");
    EXPECT_EQ(domain, "mail.example.test") << "only the part after the last @";
    EXPECT_EQ(groups, 0u);
    EXPECT_TRUE(has(errors, "Failed to obtain MX records for mail.example.test: code ")) << errors;
}

} // namespace
} // namespace kx
