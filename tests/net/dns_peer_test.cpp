// The DNS client against unbound's test zone (tests/peers), with dig asking
// the same server the same questions as the reference.

#include "net/kx_dns.h"

#include "tests/support/command_output.h"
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

// Runs dig with the arguments; its output.
std::string run_dig(const std::string& arguments)
{
    const std::string command = "dig @127.0.0.1 -p " + std::to_string(dns_port()) +
                                " +time=2 +tries=1 +noedns " + arguments + " 2>&1";
    return test_support::command_output(command);
}

// dig +short's lines for one question.
std::vector<std::string> dig(const std::string& name, const char* type)
{
    return test_support::text_lines(run_dig("+short '" + name + "' " + type));
}

// One answer line of dig +noall +answer: owner, type and data.
struct DigRecord {
    std::string owner, type, data;
};

// Many questions in one dig run: their answer records.
std::vector<DigRecord> dig_answers(const std::string& questions)
{
    std::vector<DigRecord> out;
    for (const std::string& line : test_support::text_lines(run_dig("+noall +answer " + questions))) {
        // owner, ttl, class, type, data: blanks or tabs between them
        std::vector<std::string> fields;
        size_t pos = 0;
        while (fields.size() < 4 && pos < line.size()) {
            const size_t gap = line.find_first_of(" \t", pos);
            if (gap == std::string::npos)
                break;
            fields.push_back(line.substr(pos, gap - pos));
            pos = line.find_first_not_of(" \t", gap);
        }
        if (fields.size() < 4 || pos == std::string::npos)
            continue;
        std::string owner = fields[0];
        for (char& c : owner)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        out.push_back({owner, fields[3], line.substr(pos)});
    }
    return out;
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
    };
    std::string questions;
    for (const auto& c : cases)
        questions += std::string(" '") + c.name + "' " + c.dig_type;
    const std::vector<DigRecord> reference_all = dig_answers(questions);
    ASSERT_FALSE(reference_all.empty());
    DNS_Resolver r;
    aim(r);
    for (const auto& c : cases) {
        DNS_AnswerList list;
        ASSERT_EQ(r.query(c.type, String::from_cstr(c.name), list), 0) << c.name;
        std::vector<std::string> ours;
        for (int i = 0; i < list.answers.count; i++)
            ours.push_back(as_dig(*list.answers.at(i)));
        std::string owner = c.name;
        for (char& ch : owner)
            ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        if (owner.back() != '.')
            owner += '.';
        std::vector<std::string> reference;
        for (const DigRecord& d : reference_all)
            if (d.owner == owner && (d.type == c.dig_type || d.type == "CNAME"))
                reference.push_back(c.type == DNS_TYPE_TXT ? txt_from_dig(d.data) : d.data);
        EXPECT_FALSE(reference.empty()) << c.name;
        EXPECT_EQ(ours, reference) << c.name;
    }
}

TEST(DnsPeer, NullMxAndTiesAsDecoded)
{
    DNS_Resolver r;
    aim(r);
    // Case and one trailing dot do not matter to the server or to the check
    // of its answer.
    DNS_AnswerList upper;
    ASSERT_EQ(r.query(DNS_TYPE_A, String::from_cstr("MAIL.Example.TEST."), upper), 0);
    ASSERT_EQ(upper.answers.count, 1);
    EXPECT_TRUE(upper.answers.at(0)->address.equals(IP_Address(127, 0, 0, 1)));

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
