// A whole spam run against the block list that unbound serves on loopback
// (tests/peers: bl.example.test lists 192.0.2.1 with 127.0.0.2, answers
// 192.0.2.2 with the lists' error answer 127.255.255.254, 192.0.2.3 with
// 10.0.0.3, and knows nothing of 192.0.2.4), with dig asked the same
// questions as the reference for what "listed" means.

#include "message/kx_spam.h"

#include "message/kx_cracked_email.h"
#include "net/kx_dns_cache.h"
#include "net/kx_unresolvable_hosts.h"
#include "tests/support/dig_answers.h"
#include "tests/support/peers_env.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

int dns_port()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    EXPECT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("DNS_PORT");
    EXPECT_NE(port, 0) << "peers.env has no DNS_PORT";
    return port;
}

// What dig says the list answers for the reversed address: listed when the
// answer is a 127.0.0.0/8 address other than the lists' error answers.
bool dig_lists(const std::string& reversed)
{
    const std::vector<std::string> lines = test_support::dig_short(dns_port(), reversed + ".bl.example.test A");
    for (const std::string& a : lines)
        if (a.rfind("127.", 0) == 0 && a != "127.0.0.1" && a.rfind("127.255.255.", 0) != 0)
            return true;
    return false;
}

} // namespace

TEST(SpamTestsPeer, RelaysAndLinkHostsAgainstTheBlockList)
{
    dns_caches_clear();
    unresolvable_hosts_clear();
    SpamSettings s;
    // Only the DNS tests count.
    s.penalize_symbols = false;
    s.ip_hyperlink_penalty = s.base64_penalty = s.misdirected_link_penalty = s.illegal_link_penalty = 0;
    s.to_different_penalty = s.no_to_penalty = s.bad_date_penalty = s.foreign_charset_penalty = 0;
    s.leading_image_penalty = s.image_spam_penalty = s.long_link_penalty = s.subject_same_case_penalty = 0;
    s.one_line_html_penalty = s.return_path_penalty = s.bad_from_penalty = s.from_equals_to_penalty = 0;
    s.dk_award = s.dk_penalty = s.dkim_award = s.dkim_penalty = 0;
    s.dns_servers.add(IP_Address(127, 0, 0, 1));
    s.dns_port = dns_port();
    SpamFilter f;
    f.settings_set(s);
    f.blacklists_set(s8("bl.example.test"));

    const std::string message =
        "Received: from a ([192.0.2.1]) by b ([192.0.2.2])\r\n"
        "Received: from c ([192.0.2.3]) by d ([192.0.2.4])\r\n"
        "From: sender@example.test\r\nTo: me@example.test\r\nSubject: Links\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n"
        "See http://mail.example.test/ and http://nosuch.example.test/ today.\r\n";
    const String text = s8(message);
    CrackedEmail parsed;
    parsed.crack(text);
    String headers;
    int score = 0;
    spam_score(f, text, parsed, headers, SPAM_RUN_FULL_REPORT | SPAM_RUN_REPORT_ALL | SPAM_RUN_NO_SMIME, 0, &score);
    const std::string lines = str(headers);

    const struct {
        const char* address;
        const char* reversed;
    } relays[] = {
        {"192.0.2.1", "1.2.0.192"}, {"192.0.2.2", "2.2.0.192"}, {"192.0.2.3", "3.2.0.192"}, {"192.0.2.4", "4.2.0.192"},
    };
    int listed = 0;
    for (const auto& r : relays) {
        SCOPED_TRACE(r.address);
        const bool by_dig = dig_lists(r.reversed);
        listed += by_dig ? 1 : 0;
        const std::string line = by_dig ? std::string("X-Spam-Clause: 90; routed through blacklisted server ") + r.address
                                        : std::string("X-Spam-Clause: route thru ") + r.address + " not blacklisted";
        EXPECT_NE(lines.find(line + "\r\n"), std::string::npos) << lines;
    }
    EXPECT_EQ(listed, 1); // only 192.0.2.1
    EXPECT_NE(lines.find("X-Spam-Clause: hyperlink to mail.example.test (127.0.0.1) not blacklisted\r\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("X-Spam-Clause: 65; hyperlink to nosuch.example.test does not resolve to an IP address\r\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(score, 90 + 65);
    dns_caches_clear();
    unresolvable_hosts_clear();
}
