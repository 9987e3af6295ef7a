// The server tests behind the installed windows against the real peers:
// dovecot's good and refused logins give the tally in its three colourings
// in the result window, the repeat command runs the test again, a run over
// two seconds shows the busy window whose Abort ends it, a quick one shows
// none. Each result window is answered from its shown hook, as no user is
// there to close it.

#include "dialogs/kx_net_tool_windows.h"

#include "tests/controls/base/attached_window.h"
#include "tests/net/dns_script_peer.h"
#include "tests/support/peers_env.h"
#include "tests/window/framework_world.h"

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_long_operation_windows.h"
#include "net/kx_net_windows.h"
#include "net/kx_server_tests.h"
#include "net/kx_tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kx {
namespace {

std::string narrow(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Shown {
    std::string title;
    std::string tally;
    uint32_t tally_text_color = 0;
    std::string transcript;
    bool repeat_button = false;
};
std::vector<Shown> g_shown;
int g_repeats = 0; // how many result windows are answered with the repeat command

void result_shown(ServerResultWindow& w)
{
    Shown s;
    s.title = narrow(w.title);
    s.tally = narrow(w.tally.text_raw_get());
    s.tally_text_color = w.tally.text_color.value & 0xFFFFFF;
    s.transcript = narrow(w.text_part().text_raw_get());
    s.repeat_button = w.button_find(SERVER_RESULT_COMMAND_REPEAT) != nullptr;
    g_shown.push_back(s);
    if (g_repeats > 0) {
        --g_repeats;
        w.command_post(SERVER_RESULT_COMMAND_REPEAT);
    } else {
        w.command_post(TEXT_COMMAND_EXIT);
    }
}

// The installed busy window, watched: how often it opened, and Abort
// pressed the first time it is polled when the case asks for it.
const NetWindowCalls* g_real = nullptr;
int g_busy_opened = 0;
bool g_press_abort = false;

void* watched_busy_open(WindowBase* owner, const char* title, const char* text, const Icon* icon)
{
    ++g_busy_opened;
    return g_real->busy_open(owner, title, text, icon);
}

bool watched_busy_aborted(void* busy)
{
    if (g_press_abort) {
        auto* b = static_cast<BusyWindow*>(busy);
        b->flags |= BUSY_ABORT_AT_ONCE;
        b->command(BUSY_COMMAND_ABORT);
    }
    return g_real->busy_aborted(busy);
}

ServerSpec server(int port, uint32_t protocol, const std::string& user, const std::string& password)
{
    ServerSpec s;
    s.host = String::from_cstr("localhost");
    s.port = uint32_t(port);
    s.protocol = protocol;
    s.user = String::from_cstr(user.c_str());
    s.password = String::from_cstr(password.c_str());
    return s;
}

class NetToolWindowsPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
        controls_register();
        message_windows_install();
        ASSERT_NE(native_attach(w), HWND(0));
        // In the start-up's order: the dialog kit's windows, then the
        // long-operation ones, which keep the result window.
        net_tool_windows_install();
        long_operation_windows_install();
        g_real = net_window_calls();
        ASSERT_NE(g_real, nullptr);
        ASSERT_NE(g_real->result_show, nullptr);
        watched = *g_real;
        watched.busy_open = watched_busy_open;
        watched.busy_aborted = watched_busy_aborted;
        net_window_calls_set(&watched);
        previous_hook = ServerResultWindow::shown_hook_set(result_shown);
        g_shown.clear();
        g_repeats = 0;
        g_busy_opened = 0;
        g_press_abort = false;
    }
    void TearDown() override
    {
        ServerResultWindow::shown_hook_set(previous_hook);
        if (g_real)
            net_window_calls_set(g_real);
        long_operation_windows_uninstall();
        net_tool_windows_uninstall();
        message_windows_uninstall();
        FrameworkWorld::drain();
        control_types_clear();
    }

    FrameworkWorld world;
    AttachedWindow w;
    NetWindowCalls watched{};
    ServerResultWindow::ShownHook previous_hook = nullptr;
};

TEST_F(NetToolWindowsPeer, DovecotLoginsGiveTheTallyInItsColouring)
{
    const std::string good = peers.value("MAIL_ANY_PASSWORD");
    const int pop3 = peers.port("POP3_PORT");
    const int imap = peers.port("IMAP_PORT");
    struct Case {
        const char* name;
        std::vector<ServerSpec> servers;
        std::string tally;
        uint32_t text_color; // white on green, yellow on red, black on yellow
        bool result;
    };
    const std::vector<Case> cases = {
        {"good and refused",
         {server(pop3, SERVER_PROTOCOL_POP3, "srvtest-pop3", good), server(imap, SERVER_PROTOCOL_IMAP4, "bob", "wrong")},
         "1 Succeeded, 1 Failed",
         0x000000,
         false},
        {"all good", {server(imap, SERVER_PROTOCOL_IMAP4, "srvtest-imap", good)}, "Success", 0xFFFFFF, true},
        {"all refused",
         {server(pop3, SERVER_PROTOCOL_POP3, "bob", "wrong"), server(imap, SERVER_PROTOCOL_IMAP4, "alice", "wrong")},
         "Failed",
         0x00FFFF,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_shown.clear();
        IncomingServerTest* test = new IncomingServerTest();
        test->timeout = 10000;
        test->tls_mode = TLS_MODE_REQUIRED;
        for (const ServerSpec& s : c.servers)
            test->servers.add(s);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(server_test_run(&w, test, "Test Incoming Server", nullptr, nullptr, nullptr), c.result);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].title, "Test Incoming Server");
        EXPECT_EQ(g_shown[0].tally, c.tally);
        EXPECT_EQ(g_shown[0].tally_text_color, c.text_color);
        EXPECT_TRUE(g_shown[0].repeat_button);
        EXPECT_TRUE(has(g_shown[0].transcript, "Server: localhost")) << g_shown[0].transcript;
        EXPECT_FALSE(has(g_shown[0].transcript, good)) << "no password in the transcript";
        // A loaded machine may take longer than the two seconds, when the
        // busy window rightly shows.
        if (took < std::chrono::milliseconds(2000)) {
            EXPECT_EQ(g_busy_opened, 0) << "a run under two seconds shows no busy window";
        }
    }
}

TEST_F(NetToolWindowsPeer, TheRepeatCommandRunsTheTestAgain)
{
    g_repeats = 1;
    DnsServerTest* test = new DnsServerTest();
    test->servers.add(IP_Address(127, 0, 0, 1));
    test->port = peers.port("DNS_PORT");
    test->probe_domain = String::from_cstr("example.test");
    EXPECT_TRUE(server_test_run(&w, test, "Test DNS Server", nullptr, nullptr, nullptr));
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].tally, "Success");
    EXPECT_EQ(g_shown[1].tally, "Success");
    const std::string& t = g_shown[1].transcript;
    const size_t first = t.find("127.0.0.1 : OK");
    ASSERT_NE(first, std::string::npos) << t;
    EXPECT_NE(t.find("127.0.0.1 : OK", first + 1), std::string::npos) << "the second run's line follows the first";
}

TEST_F(NetToolWindowsPeer, AbortInTheBusyWindowEndsALongRun)
{
    test_net::DnsScriptPeer silent([](const std::string&, int) { return std::vector<test_net::DnsScriptPeer::Reply>{}; });
    g_press_abort = true;
    DnsServerTest* test = new DnsServerTest();
    test->servers.add(IP_Address(127, 0, 0, 1));
    test->port = silent.port();
    test->timeout = 60000;
    EXPECT_FALSE(server_test_run(&w, test, "Test DNS Server", nullptr, nullptr, nullptr));
    EXPECT_EQ(g_busy_opened, 1) << "the busy window opened after two seconds";
    EXPECT_EQ(busy_window_current, nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    const std::string& t = g_shown[0].transcript;
    EXPECT_TRUE(has(t, "127.0.0.1 : ABORTED\r\n\r\n\r\nAborted by the user.")) << t;
}

} // namespace
} // namespace kx
