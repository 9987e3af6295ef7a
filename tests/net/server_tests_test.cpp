// The parts of the server tests and the Locate Mail Server tool that need
// no peer: the tally label, the relay probe's domain, the domain the tool
// offers from the clipboard and takes from its input window.

#include "net/kx_server_tests.h"

#include "net/kx_locate_mail_server.h"
#include "net/kx_net_windows.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

std::string str(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

} // namespace

TEST(ServerTests, TallyLabel)
{
    struct Case {
        int succeeded, failed;
        const char* text;
        int kind;
    } cases[] = {
        {1, 0, "Success", NET_TALLY_SUCCESS},
        {3, 0, "Success", NET_TALLY_SUCCESS},
        {0, 2, "Failed", NET_TALLY_FAILURE},
        {1, 1, "1 Succeeded, 1 Failed", NET_TALLY_NEUTRAL},
        {0, 0, "0 Succeeded, 0 Failed", NET_TALLY_NEUTRAL},
    };
    for (const Case& c : cases) {
        String text;
        EXPECT_EQ(server_test_tally(c.succeeded, c.failed, text), c.kind) << c.text;
        EXPECT_EQ(str(text), c.text);
    }
}

TEST(ServerTests, RelayProbeDomainsAreReservedOnes)
{
    EXPECT_STREQ(relay_probe_domain(String::from_cstr("smtp.example.test")), "relay-probe.example");
    // A server whose own name holds the first domain gets the second.
    EXPECT_STREQ(relay_probe_domain(String::from_cstr("mx.Relay-Probe.Example")), "relay-check.example");
    for (const char* d : {RELAY_PROBE_DOMAIN, RELAY_PROBE_DOMAIN_2, RELAY_PROBE_NEUTRAL_DOMAIN}) {
        const std::string s(d);
        EXPECT_EQ(s.substr(s.size() - 8), ".example") << s;
    }
}

TEST(LocateMailServer, DomainOfferedAndAnswered)
{
    struct Offer {
        const char* clipboard;
        const char* offered;
    } offers[] = {
        {"  example.org \r\n", "example.org"},
        {"Jane Doe <jane@mail.example.net>", "mail.example.net"},
        {"write to bob@example.com today", "example.com"},
        {"no domain here", ""},
        {"", ""},
    };
    for (const Offer& c : offers)
        EXPECT_EQ(str(locate_domain_offered(String::from_cstr(c.clipboard))), c.offered) << c.clipboard;

    struct Answer {
        const char* typed;
        const char* domain;
    } answers[] = {
        {"example.org", "example.org"},
        {" user@example.org ", "example.org"},
        {"a@b@example.net", "example.net"}, // everything up to the last "@"
    };
    for (const Answer& c : answers)
        EXPECT_EQ(str(locate_domain_from_answer(String::from_cstr(c.typed))), c.domain) << c.typed;
}
