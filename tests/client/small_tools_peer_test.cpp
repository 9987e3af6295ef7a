// The IMAP capability report against Dovecot (tests/peers): the provider
// table points at the loopback, with two rows naming the same server (one
// report line) and one server where nothing listens (a failed connect).

#include "client/small_tools.h"

#include "client/mail_provider.h"
#include "net/kx_tls.h"

#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

// A loopback port that nothing listens on: bound, read, closed.
int closed_port()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so getsockname must read the chosen number back
    // before the socket is closed.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 1;
    ::close(s);
    return ntohs(a.sin_port);
}

// Splits on CR LF and drops the separators: "a\r\nb\r\n" gives "a" and "b" and leaves at on 6, the
// text's size. A tail without CR LF is not returned, but it fails the check below. An empty text
// passes with no lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "the report ends with CR LF";
    return out;
}

bool step_never_aborts(const char*) { return false; }
void no_busy(const char*, const char*) {}
void no_close() {}
// Holds the title, a bare LF, then the text, so the title can be cut off before the rest is split
// on CR LF.
std::string g_shown;
void text_taken(const char* title, const std::string& text) { g_shown = std::string(title) + "\n" + text; }

TEST(SmallToolsPeer, TheReportListsEachServerOnceWithItsCapabilitiesAfterTls)
{
    const test_peers::PeersEnv& env = test_peers::env();
    ASSERT_TRUE(env.ok()) << env.error;
    kx::tls_trust_store_set(env.value("PEERS_CA").c_str());
    const int imap = env.port("IMAP_PORT");
    const int nothing = closed_port();
    const MailProvider rows[] = {
        {"one.example", "localhost", 995, "localhost", imap, "localhost", 465},
        {"no-imap.example", "localhost", 995, "", 0, "localhost", 465},
        {"two.example", "localhost", 995, "localhost", imap, "localhost", 465},
        {"down.example", "127.0.0.1", 995, "127.0.0.1", nothing, "127.0.0.1", 465},
        {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    };
    SmallToolsUi ui;
    ui.busy_open = no_busy;
    ui.busy_step = step_never_aborts;
    ui.busy_close = no_close;
    ui.text_show = text_taken;
    const SmallToolsUi old = small_tools_ui_set(ui);
    provider_table_set(rows);
    imap_capabilities_report();
    // The rows are local to this test, so the table must stop pointing at them before it returns.
    provider_table_set(nullptr);
    (void)small_tools_ui_set(old);
    const std::string title = "Report IMAP4 Authentications\n";
    // rfind with position 0 is a prefix test. It is an ASSERT because the substr below relies on
    // the title being there.
    ASSERT_EQ(g_shown.rfind(title, 0), 0u) << g_shown;
    const std::string text = g_shown.substr(title.size());

    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    const std::string& up = lines[0];
    EXPECT_EQ(up.rfind("localhost: ", 0), 0u) << up;
    // The blanks on both sides make this a whole-word match, so a longer word that merely starts
    // the same does not count.
    EXPECT_NE(up.find(" IMAP4rev1 "), std::string::npos) << up;
    EXPECT_NE(up.find(" AUTH=PLAIN "), std::string::npos) << up;
    EXPECT_NE(up.find(" AUTH=CRAM-MD5 "), std::string::npos) << up;
    // Asked after STARTTLS: the server no longer offers it.
    EXPECT_EQ(up.find("STARTTLS"), std::string::npos) << up;
    EXPECT_EQ(up.back(), ' ') << "each word is followed by a blank";
    EXPECT_EQ(lines[1].rfind("127.0.0.1: connect failed: ", 0), 0u) << lines[1];
    EXPECT_GT(lines[1].size(), std::string("127.0.0.1: connect failed: ").size()) << "the reason is given";
}

} // namespace
