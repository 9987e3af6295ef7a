// The system resolver path against unbound's test zone (tests/peers), with
// dig's answers to the same questions as the reference. The platform's
// resolver is pointed at unbound in place of the machine's configuration.

#include "net/kx_dns_system.h"

#include "net/kx_dns_lookup.h"
#include "platform/net/pf_dns.h"

#include "tests/support/dig_answers.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// The system path asks unbound for the test's lifetime.
class UnboundAsSystem : public testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    int port = peers.port("DNS_PORT");

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_NE(port, 0);
        const uint32_t loopback = 0x7F000001;
        pf_dns_query_servers_set(&loopback, 1, port);
    }
    void TearDown() override { pf_dns_query_servers_set(nullptr, 0, 0); }

    // dig +short's lines for a question.
    std::vector<std::string> dig(const std::string& name, const char* type) const
    {
        return test_support::dig_short(port, name + " " + type);
    }

    int lookup(const char* name, int type, std::string& out, uint32_t flags) const
    {
        String text;
        const int status = dns_system_lookup(String::from_cstr(name), type, text, flags);
        out = text_of(text);
        return status;
    }
};

// dig's MX lines ("10 host.") as our list: by preference, then by name.
std::string mx_list_from_dig(std::vector<std::string> lines)
{
    std::vector<std::pair<int, std::string>> records;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int preference;
        std::string host;
        in >> preference >> host;
        if (!host.empty() && host.back() == '.')
            host.pop_back();
        records.emplace_back(preference, host);
    }
    std::sort(records.begin(), records.end());
    std::string out;
    for (const auto& r : records)
        out += (out.empty() ? "" : ";") + r.second;
    return out;
}

// dig's TXT line ("\"a\" \"b\"") as the system path gives it: the strings
// run together.
std::string txt_from_dig(const std::string& line)
{
    std::string out;
    bool inside = false;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '"')
            inside = !inside;
        else if (inside)
            out += line[i];
    }
    return out;
}

} // namespace

TEST_F(UnboundAsSystem, MailServersSortedAndFiltered)
{
    std::string out;
    // Preference first, then the names' bytes; dig is the reference.
    for (const char* name : {"example.test", "ties.example.test"}) {
        SCOPED_TRACE(name);
        const std::string expected = mx_list_from_dig(dig(name, "MX"));
        ASSERT_NE(expected, "");
        EXPECT_EQ(lookup(name, DNS_TYPE_MX, out, DNS_LOOKUP_ALL_HOSTS), 0);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(lookup(name, DNS_TYPE_MX, out, 0), 0);
        EXPECT_EQ(out, expected.substr(0, expected.find(';')));
    }
    EXPECT_EQ(mx_list_from_dig(dig("ties.example.test", "MX")), "a.ties.example.test;c.ties.example.test;b.ties.example.test");

    struct Case {
        const char* name;
        uint32_t flags;
        int status;
        const char* out;
        const char* note;
    } cases[] = {
        {"lomx.example.test", DNS_LOOKUP_ALL_HOSTS, 0, "lomx.example.test", "only localhost: the domain itself"},
        {"lomx.example.test", DNS_LOOKUP_NO_DOMAIN_FALLBACK, 9501, "", "only localhost, no fall-back"},
        {"nullmx.example.test", DNS_LOOKUP_ALL_HOSTS, 9501, "", "null MX: no mail, never the domain's address"},
        {"nullmx.example.test", DNS_LOOKUP_NO_DOMAIN_FALLBACK, 9501, "", "null MX, no fall-back"},
        {"mail.example.test", DNS_LOOKUP_ALL_HOSTS, 0, "mail.example.test", "no MX record: the domain itself"},
        {"missing.example.test", DNS_LOOKUP_ALL_HOSTS, 0, "missing.example.test", "no such name: the domain itself"},
        {"missing.example.test", DNS_LOOKUP_NO_DOMAIN_FALLBACK, 9003, "", "no such name, no fall-back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(lookup(c.name, DNS_TYPE_MX, out, c.flags), c.status);
        EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(dns_system_error_to_code(9501), DNS_ERROR_NO_INFORMATION);
}

TEST_F(UnboundAsSystem, RecordsCarryTheirTtlAndLowerCaseOnRequest)
{
    Vector<DNS_Response> records;
    ASSERT_EQ(dns_system_query(String::from_cstr("EXAMPLE.test"), DNS_TYPE_MX, records,
                               DNS_LOOKUP_ALL_HOSTS | DNS_LOOKUP_LOWER_CASE),
              0);
    ASSERT_EQ(records.count, 2);
    for (int i = 0; i < records.count; i++) {
        EXPECT_EQ(records.at(i)->type, DNS_TYPE_MX);
        EXPECT_EQ(records.at(i)->ttl, 300u);
    }
    EXPECT_EQ(records.at(0)->preference + records.at(1)->preference, 30u);
    // Without DNS_LOOKUP_ALL_HOSTS the walk stops at the first record taken.
    ASSERT_EQ(dns_system_query(String::from_cstr("example.test"), DNS_TYPE_NS, records, 0), 0);
    EXPECT_EQ(records.count, 1);
}

TEST_F(UnboundAsSystem, NamesTextsAndFailures)
{
    std::string out;
    // NS sorted and joined; PTR the first name.
    EXPECT_EQ(lookup("example.test", DNS_TYPE_NS, out, DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_ALL_HOSTS), 0);
    EXPECT_EQ(out, "ns1.example.test;ns2.example.test");
    EXPECT_EQ(lookup("2.0.0.127.in-addr.arpa", DNS_TYPE_PTR, out, 0), 0);
    EXPECT_EQ(dig("2.0.0.127.in-addr.arpa", "PTR"), std::vector<std::string>{out + "."});

    // TXT: one record's strings run together; the big answer comes over TCP.
    for (const char* name : {"split.example.test", "long.example.test", "big.example.test"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> reference = dig(name, "TXT");
        ASSERT_EQ(reference.size(), 1u);
        EXPECT_EQ(lookup(name, DNS_TYPE_TXT, out, DNS_LOOKUP_ALL_HOSTS), 0);
        EXPECT_EQ(out, txt_from_dig(reference[0]));
    }
    EXPECT_EQ(out.size(), 6u * 255);

    // SPF: the TXT that holds "v=spf"; none is no record, not a failure.
    EXPECT_EQ(lookup("example.test", DNS_TYPE_SPF, out, DNS_LOOKUP_NO_CACHE_READ), 0);
    EXPECT_EQ(out, "v=spf1 ip4:127.0.0.0/8 -all");
    EXPECT_EQ(lookup("split.example.test", DNS_TYPE_SPF, out, DNS_LOOKUP_NO_CACHE_READ), 9501);
    EXPECT_EQ(out, "");

    struct Case {
        const char* name;
        int type;
        int status;
        int code;
    } failures[] = {
        {"missing.example.test", DNS_TYPE_TXT, 9003, DNS_ERROR_NAME},
        {"mail.example.test", DNS_TYPE_TXT, 9501, DNS_ERROR_NO_INFORMATION},
        {"www.debian.org", DNS_TYPE_NS, 9005, DNS_ERROR_REFUSED},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(c.name, c.type, out, DNS_LOOKUP_ALL_HOSTS), c.status);
        EXPECT_EQ(out, "");
        EXPECT_EQ(dns_system_error_to_code(c.status), c.code);
    }
}
