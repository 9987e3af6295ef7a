// The mail services' windows on a real display, for screenshots: the
// settings page hosting the DKIM and S/MIME controls (as the mailbox
// properties will), a server test's result window, and the Locate Mail
// Server window over records like a fetch leaves. Arguments: the log file
// ("-" for none) and the kind ("page", "result" or "locate"). Once the
// window is up the program writes "ready"; it runs until closed.
//
// The kind "walk" with the test DNS server's port runs the tool itself as
// a user does, with the dialog kit installed and an address on the
// clipboard: it logs "shown <title>" once a prompt reads the keys; "locate
// <domain>" and the places "copy", "refresh", "domain" and "servers" once
// the tool's window shows; and the places "result_copy", "result_exit"
// and "result_repeat", then
// "result <title> <tally>", once a result window shows. While the tool's
// window shows it logs "test visible" with the place "test" or "test
// hidden" as the third mail server's Test button comes into or out of the
// scrolling servers' group (place "servers"), and "servers offset N" as
// that group scrolls. It ends when the tool's window is closed.

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_locate_window.h"
#include "dialogs/kx_net_tool_windows.h"
#include "dialogs/kx_signature_settings.h"
#include "dialogs/kx_smime_settings_control.h"
#include "net/kx_locate_mail_server.h"
#include "net/kx_net_windows.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "dialogs/kx_prompt_windows.h"
#include "net/kx_dns_cache.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_setting.h"
#include "system/process/kx_main_window.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

void result_ready(ServerResultWindow&) { log_line("ready"); }
void locate_ready(LocateWindow&) { log_line("ready"); }

int page()
{
    WindowBase window;
    window.title_w.append_cstr_w(u"Mailbox Properties");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    const int line = window.default_text_row_height();
    window.rect_set(Rect(40, 40, 40 + 52 * line, 40 + 30 * line));
    window.shown_set(true);
    window.activate();
    DKIM_SettingsControl dkim;
    dkim.attach(&window);
    dkim.checked_set(true, CHECKED_SET_QUIET);
    dkim.domain_edit.text_set("example.test");
    dkim.selector_edit.text_set("sel1");
    dkim.key_edit.text_set("-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n");
    SmimeSettingsControl smime;
    smime.attach(&window);
    smime.checked_set(true, CHECKED_SET_QUIET);
    smime.path_edit.text_set("/home/user/certificates/alice.p12");
    smime.password_edit.text_set("secret");
    const Rect client = window.client_rect_get();
    const int w = client.right - client.left - 2 * line;
    for (auto [c, top, height] : {std::tuple<Control*, int, int>{&dkim, line, 13 * line},
                                  std::tuple<Control*, int, int>{&smime, 15 * line, 13 * line}}) {
        c->relayout(0);
        c->rect_set(Rect(line, top, line + w, top + height));
        c->shown_set(true);
        c->layout();
    }
    log_line("ready");
    return x11_program::run(window);
}

int result()
{
    const NetWindowCalls* calls = net_window_calls();
    if (!calls || !calls->result_show)
        return 4;
    ServerResultWindow::shown_hook_set(result_ready);
    const char* transcript =
        "Server: localhost\r\nUser: srvtest-pop3\r\nIP (port): 127.0.0.1 (10110)\r\nProtocol: POP3\r\n"
        "SSL TLSv1.3, TLS_AES_256_GCM_SHA384\r\nAuthentication methods supported: PLAIN LOGIN CRAM-MD5 \r\n"
        "There are 0 emails present.\r\nResult:  OK\r\n\r\nServer: localhost\r\nUser: bob\r\n"
        "Protocol: IMAP4\r\nERROR code 3:  The server refused the user name or password.\r\n\r\n"
        "Operation completed: 1.2 seconds";
    (void)calls->result_show(nullptr, "Test Incoming Server", nullptr, nullptr, nullptr, transcript,
                             "1 Succeeded, 1 Failed", NET_TALLY_NEUTRAL);
    return 0;
}

int locate()
{
    LocateThread* t = new LocateThread();
    t->domain = String::from_cstr("locate.example.test");
    t->address.parse("127.0.0.3", true);
    t->ptr = String::from_cstr("mxa.locate.example.test");
    t->spf = String::from_cstr("v=spf1 mx -all");
    const char* names[] = {"mxc.locate.example.test", "mxb.locate.example.test", "mxa.locate.example.test"};
    const char* addresses[] = {"127.0.0.5", "127.0.0.4", "127.0.0.3"};
    const char* ptrs[] = {"", "mxa.locate.example.test", "mxa.locate.example.test"};
    const int verdicts[] = {LOCATE_PTR_NONE, LOCATE_PTR_MISMATCH, LOCATE_PTR_OK};
    const char* tips[] = {"",
                          ("The PTR record mxa.locate.example.test incorrectly resolves to 127.0.0.3 when it should "
                           "resolve to 127.0.0.4"),
                          "The PTR record correctly resolves back to 127.0.0.3"};
    for (int i = 0; i < 3; i++) {
        IP_Address a;
        a.parse(addresses[i], true);
        t->mx_names.add(String::from_cstr(names[i]));
        t->mx_addresses.add(a);
        t->mx_spf.add(String::from_cstr(i == 2 ? "v=spf1 a -all" : ""));
        t->mx_ptr.add(String::from_cstr(ptrs[i]));
        t->mx_ptr_addresses.add(IP_Address());
        t->mx_priorities.add(i == 0 ? 20 : 10);
        t->mx_ptr_verdicts.add(verdicts[i]);
        t->mx_ptr_tips.add(String::from_cstr(tips[i]));
    }
    t->ns_names.add(String::from_cstr("ns1.locate.example.test"));
    IP_Address ns;
    ns.parse("127.0.0.6", true);
    t->ns_addresses.add(ns);
    t->ns_names.add(String::from_cstr("ns2.locate.example.test"));
    t->ns_addresses.add(IP_Address());
    LocateWindow::shown_hook_set(locate_ready);
    String domain;
    (void)locate_window_show(nullptr, *t, domain);
    t->release();
    return 0;
}

std::string narrow(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

void place(const char* tag, Control* c)
{
    if (!c)
        return;
    Rect r;
    c->inner_rect_screen_get(r);
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

// The tool's window while it shows, and what the watch last logged of it.
LocateWindow* g_tool = nullptr;
int g_servers_offset = -1;
int g_test_visible = -1;

ButtonControl* third_test_button(LocateWindow& w)
{
    if (w.mx_address_edits.size() >= 3 && w.mx_address_edits[2])
        for (int i = 0; ButtonControl* b = w.mx_address_edits[2]->feature_button_get(i); ++i)
            if (b->command == LOCATE_COMMAND_TEST_SMTP + 2)
                return b;
    return nullptr;
}

void walk_locate_shown(LocateWindow& w)
{
    log_line("locate " + (w.domain_edit ? narrow(w.domain_edit->text_raw_get()) : std::string()));
    place("copy", w.copy_report_button);
    place("refresh", w.refresh_button);
    place("domain", w.domain_edit);
    place("servers", w.servers_group);
    g_tool = &w;
    g_servers_offset = g_test_visible = -1;
    log_line("ready");
}

// The watch, on the host's timer: "test visible" (with the button's
// place) or "test hidden" when the third mail server's Test button comes
// into or goes out of the servers' visible area, then "servers offset N"
// when that area has scrolled.
class WalkHost : public WindowBase {
public:
    void on_timer(int32_t id) override
    {
        if (id != 7101) {
            WindowBase::on_timer(id);
            return;
        }
        if (!g_tool || !WindowBase::is_valid(g_tool) || !g_tool->hwnd || !g_tool->servers_group) {
            g_tool = nullptr;
            return;
        }
        ButtonControl* b = third_test_button(*g_tool);
        if (!b)
            return;
        const Rect& area = g_tool->servers_group->inner_rect();
        const Rect& at = b->outer_rect();
        const int visible = b->is_visible() && at.top >= area.top && at.bottom <= area.bottom ? 1 : 0;
        if (visible != g_test_visible) {
            g_test_visible = visible;
            if (visible)
                place("test", b);
            log_line(visible ? "test visible" : "test hidden");
        }
        if (g_tool->servers_group->scroll_offset != g_servers_offset) {
            g_servers_offset = g_tool->servers_group->scroll_offset;
            log_line("servers offset " + std::to_string(g_servers_offset));
        }
    }
};

void walk_result_shown(ServerResultWindow& w)
{
    place("result_copy", w.button_find(TEXT_COMMAND_COPY));
    place("result_exit", w.button_find(TEXT_COMMAND_EXIT));
    place("result_repeat", w.button_find(SERVER_RESULT_COMMAND_REPEAT));
    log_line("result " + narrow(w.title) + " " + narrow(w.tally.text_raw_get()));
}

int walk(int dns_port)
{
    const uint32_t mode = SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST;
    setting_write(SETTING_ID_DNS_ADDRESS, mode, Var("127.0.0.1"));
    setting_write(SETTING_ID_DNS_PORT, mode, Var(dns_port));
    setting_write(SETTING_ID_AUTO_DETECT_DNS, mode, Var(false));
    setting_write(SETTING_ID_USE_OS_DNS, mode, Var(false));
    setting_write(SETTING_ID_DNS_TIMEOUT, mode, Var(10000));
    dns_caches_clear();
    dialog_windows_install();
    (void)prompt_shown_hook_set([](WindowBase& shown) { log_line("shown " + narrow(shown.title)); });
    LocateWindow::shown_hook_set(walk_locate_shown);
    ServerResultWindow::shown_hook_set(walk_result_shown);
    if (!clipboard_set_text(String::from_cstr("Someone <someone@locate.example.test>")))
        return 5;
    // The tool runs over the program's main window, as in the client: the
    // closing of one of its windows is not the program's end.
    WalkHost host;
    host.title_w.append_cstr_w(u"Mail services walk");
    if (!host.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    host.rect_set(Rect(10, 10, 300, 200));
    host.shown_set(true);
    (void)host.timer_set(100, 7101);
    main_window_handle_set(host.hwnd);
    main_window_set(&host);
    locate_mail_server(&host, nullptr, nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kx;
    if (!x11_program::start(argc >= 3, "usage: signing_settings_look LOG page|result|locate"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    net_tool_windows_install();
    if (std::strcmp(argv[2], "page") == 0)
        return page();
    if (std::strcmp(argv[2], "result") == 0)
        return result();
    if (std::strcmp(argv[2], "walk") == 0)
        return argc >= 4 ? walk(std::atoi(argv[3])) : 2;
    return locate();
}
