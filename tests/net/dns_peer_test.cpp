// The DNS client against unbound's test zone (tests/peers), with dig asking
// the same server the same questions as the reference.

#include "net/kx_dns.h"

#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

int dns_port()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    EXPECT_TRUE(peers.ok()) << peers.error;
    return peers.port("DNS_PORT");
}

void aim(DNS_Resolver& r)
{
    r.set_server(IP_Address(127, 0, 0, 1));
    r.set_port(dns_port());
    r.timeout_ms = 5000;
    r.mode = 0;
}

// dig +short's lines for the question.
std::vector<std::string> dig(const std::string& name, const char* type)
{
    const std::string command = "dig @127.0.0.1 -p " + std::to_string(dns_port()) +
                                " +short +time=2 +tries=1 +noedns '" + name + "' " + type + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return lines;
    char buf[4096];
    std::string all;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    ::pclose(p);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// dig's TXT form "a" "b" as the client's: the strings joined by one space.
std::string txt_from_dig(const std::string& line)
{
    std::string out;
    bool inside = false, first = true;
    for (char c : line) {
        if (c == '"') {
            if (!inside && !first)
                out += ' ';
            if (inside)
                first = false;
            inside = !inside;
        } else if (inside) {
            out += c;
        }
    }
    return out;
}

// A decoded record in dig +short's form.
std::string as_dig(const DNS_Response& r)
{
    switch (r.type) {
    case DNS_TYPE_A: {
        String t;
        r.address.to_text(t);
        return str(t);
    }
    case DNS_TYPE_MX: return std::to_string(r.preference) + " " + str(r.text) + ".";
    case DNS_TYPE_NS:
    case DNS_TYPE_PTR:
    case DNS_TYPE_CNAME: return str(r.text) + ".";
    case DNS_TYPE_TXT: return str(r.text);
    default: return "type " + std::to_string(r.type);
    }
}

} // namespace

TEST(DnsPeer, RecordsAgreeWithDig)
{
    const struct {
        const char* name;
        int type;
        const char* dig_type;
    } cases[] = {
        {"mail.example.test", DNS_TYPE_A, "A"},
        {"example.test", DNS_TYPE_MX, "MX"},
        {"ties.example.test", DNS_TYPE_MX, "MX"},
        {"nullmx.example.test", DNS_TYPE_MX, "MX"},
        {"lomx.example.test", DNS_TYPE_MX, "MX"},
        {"example.test", DNS_TYPE_NS, "NS"},
        {"2.0.0.127.in-addr.arpa", DNS_TYPE_PTR, "PTR"},
        {"alias.example.test", DNS_TYPE_A, "A"},
        {"example.test", DNS_TYPE_TXT, "TXT"},
        {"split.example.test", DNS_TYPE_TXT, "TXT"},
        {"long.example.test", DNS_TYPE_TXT, "TXT"},
        {"h4711.bench.example.test", DNS_TYPE_A, "A"},
        {"2.2.0.192.bl.example.test", DNS_TYPE_A, "A"},
        {"MAIL.Example.TEST.", DNS_TYPE_A, "A"},
    };
    DNS_Resolver r;
    aim(r);
    for (const auto& c : cases) {
        DNS_AnswerList list;
        ASSERT_EQ(r.query(c.type, String::from_cstr(c.name), list), 0) << c.name;
        std::vector<std::string> ours;
        for (int i = 0; i < list.answers.count; i++)
            ours.push_back(as_dig(*list.answers.at(i)));
        std::vector<std::string> reference = dig(c.name, c.dig_type);
        if (c.type == DNS_TYPE_TXT)
            for (std::string& line : reference)
                line = txt_from_dig(line);
        EXPECT_EQ(ours, reference) << c.name;
    }
}

TEST(DnsPeer, NullMxAndTiesAsDecoded)
{
    DNS_Resolver r;
    aim(r);
    DNS_AnswerList list;
    ASSERT_EQ(r.query(DNS_TYPE_MX, String::from_cstr("nullmx.example.test"), list), 0);
    ASSERT_EQ(list.answers.count, 1);
    EXPECT_EQ(list.answers.at(0)->preference, 0u);
    EXPECT_EQ(list.answers.at(0)->text.length, 0); // the root: "."

    DNS_AnswerList ties;
    ASSERT_EQ(r.query(DNS_TYPE_MX, String::from_cstr("ties.example.test"), ties), 0);
    ties.answers.sort([](const void* a, const void* b) {
        return dns_response_compare_mx(**static_cast<DNS_Response* const*>(a), **static_cast<DNS_Response* const*>(b));
    });
    std::vector<std::string> order;
    for (int i = 0; i < ties.answers.count; i++)
        order.push_back(str(ties.answers.at(i)->text));
    EXPECT_EQ(order, (std::vector<std::string>{"a.ties.example.test", "c.ties.example.test", "b.ties.example.test"}));
}

TEST(DnsPeer, TruncatedAnswerComesWholeOverTcp)
{
    DNS_Resolver r;
    aim(r);
    const uint32_t before = dns_statistics().truncations.load();
    DNS_AnswerList list;
    ASSERT_EQ(r.query(DNS_TYPE_TXT, String::from_cstr("big.example.test"), list), 0);
    EXPECT_EQ(dns_statistics().truncations.load() - before, 1u);
    ASSERT_EQ(list.answers.count, 1);
    std::string expected;
    for (int i = 0; i < 6; i++)
        expected += (i ? " " : "") + std::string(255, 'y');
    EXPECT_EQ(str(list.answers.at(0)->text), expected);
    const std::vector<std::string> reference = dig("big.example.test", "TXT");
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(txt_from_dig(reference[0]), expected);
}

TEST(DnsPeer, FailuresAsCodes)
{
    const struct {
        const char* name;
        int type;
        int code;
    } cases[] = {
        {"4.2.0.192.bl.example.test", DNS_TYPE_A, 16}, // NXDOMAIN
        {"nosuch.example.test", DNS_TYPE_MX, 16},
        {"www.debian.org", DNS_TYPE_A, 18},            // refused: no recursion here
        {"mail.example.test", DNS_TYPE_MX, 4},         // the name exists, no MX
    };
    DNS_Resolver r;
    aim(r);
    r.local_address = IP_Address(127, 0, 0, 1); // bound sockets work the same
    for (const auto& c : cases) {
        DNS_AnswerList list;
        EXPECT_EQ(r.query(c.type, String::from_cstr(c.name), list), c.code) << c.name;
    }
}
