// The DNS client's wire side: the request it builds, the decoder on
// hand-made answers (compression, broken lengths, loops), and whole
// exchanges against a scripted server on loopback that answers with wrong
// IDs, other questions, forged sources, truncation and server failures.

#include "net/kx_dns.h"

#include "dns_script_peer.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_dns_servers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace kx;
using test_net::dns_answer;
using test_net::dns_record;
using test_net::dns_wire_name;
using test_net::DnsScriptPeer;

namespace {

String bytes(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

String text(const char* s) { return String::from_cstr(s); }

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// The request for name, with ID 0x1234 and type A.
std::string request_for(const char* name, int type = DNS_TYPE_A)
{
    String out;
    EXPECT_TRUE(dns_request_build(0x1234, type, text(name), out)) << name;
    return str(out);
}

// A resolver asking the scripted peer(s) on 127.0.0.1.
void aim(DNS_Resolver& r, int port, int timeout_ms, int servers = 1)
{
    Vector<IP_Address> list;
    for (int i = 1; i <= servers; i++)
        list.add(IP_Address(127, 0, 0, i));
    r.set_servers(list);
    r.set_port(port);
    r.timeout_ms = timeout_ms;
    r.mode = 0;
}

std::string a_record(int a, int b, int c, int d)
{
    return dns_record(DNS_TYPE_A, std::string{char(a), char(b), char(c), char(d)});
}

uint32_t stat(std::atomic<uint32_t>& counter) { return counter.load(); }

} // namespace

TEST(DnsTexts, CodesAndPermanence)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {5, "Unable to fetch response"},
        {7, "Unable to fetch response"},
        {9, "The DNS server returned an invalid Request ID"},
        {16, "Domain does not exist"},
        {21, "Timeout waiting for DNS server to respond"},
        {29, "A name used in the Prerequisite or Update Section is not within the zone denoted by the Zone Section"},
        {33, "There is no Internet connection."},
        {34, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(dns_error_text(c.code), c.text) << c.code;
    for (int code = -1; code <= 34; code++) {
        const bool permanent = code == 8 || code == 16 || code == 17 || code == 20 || code == 33;
        EXPECT_EQ(dns_error_is_permanent(code), permanent) << code;
    }
}

TEST(DnsRequest, WireForm)
{
    const std::string q = request_for("mail.example.test", DNS_TYPE_MX);
    const std::string expected = std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) +
                                 dns_wire_name("mail.example.test") + std::string("\x00\x0F\x00\x01", 4);
    EXPECT_EQ(q, expected);
    // One trailing dot is the same name; labels keep their case.
    EXPECT_EQ(request_for("mail.example.test.", DNS_TYPE_MX), expected);
    EXPECT_EQ(request_for("MaIl.Example.TEST").substr(12, 5), std::string("\x04MaIl", 5));

    const std::string label63(63, 'a'), label64(64, 'a');
    const struct {
        std::string name;
        bool ok;
    } names[] = {
        {"a.bc", true},
        {"abc", false}, // under 4 bytes
        {std::string(255, 'a'), false}, // a label over 63
        {label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b'), true}, // 253 bytes
        {label63 + "." + label63 + "." + label63 + "." + label63 + "..", false},      // 256 bytes
        {".example.test", false},
        {"mail..example.test", false},
        {"mail.example.test..", false},
        {label64 + ".test", false},
        {label63 + ".test", true},
    };
    for (const auto& c : names) {
        String out;
        EXPECT_EQ(dns_request_build(1, DNS_TYPE_A, bytes(c.name), out), c.ok) << c.name;
    }
}

TEST(DnsDecoder, RecordsOfEveryKind)
{
    const std::string q = request_for("example.test");
    const std::string soa = dns_wire_name("ns1.example.test") + "\xC0\x0C" +
                            std::string("\0\0\0\1\0\0\x0E\x10\0\0\x02\x58\0\1\x51\x80\0\0\x01\x2C", 20);
    const std::string records = a_record(192, 0, 2, 7) + dns_record(DNS_TYPE_MX, std::string("\0\x0A", 2) + "\xC0\x0C") +
                                dns_record(DNS_TYPE_NS, dns_wire_name("ns1.example.test")) +
                                dns_record(DNS_TYPE_TXT, std::string("\5first\6second", 13)) +
                                dns_record(28, std::string(16, '\1')) + // AAAA: kept with its type only
                                dns_record(DNS_TYPE_SOA, soa) + dns_record(DNS_TYPE_TXT, std::string("\0\3abc", 5));
    DNS_AnswerList list;
    ASSERT_EQ(DNS_Resolver::parse_response(bytes(dns_answer(q, 0, 7, records)), list), DNS_SUCCESS);
    ASSERT_EQ(list.answers.count, 7);
    const DNS_Response& a = *list.answers.at(0);
    EXPECT_EQ(a.type, DNS_TYPE_A);
    EXPECT_TRUE(a.address.equals(IP_Address(192, 0, 2, 7)));
    EXPECT_EQ(a.ttl, 300u);
    EXPECT_EQ(list.answers.at(1)->preference, 10u);
    EXPECT_EQ(str(list.answers.at(1)->text), "example.test"); // through the pointer
    EXPECT_EQ(str(list.answers.at(2)->text), "ns1.example.test");
    EXPECT_EQ(str(list.answers.at(3)->text), "first second");
    EXPECT_EQ(list.answers.at(4)->type, 28);
    EXPECT_EQ(list.answers.at(4)->text.length, 0);
    const DNS_Response& s = *list.answers.at(5);
    EXPECT_EQ(str(s.text), "ns1.example.test");
    EXPECT_EQ(str(s.text2), "example.test");
    EXPECT_EQ(s.serial, 1u);
    EXPECT_EQ(s.refresh, 3600u);
    EXPECT_EQ(s.retry, 600u);
    EXPECT_EQ(s.expire, 86400u);
    EXPECT_EQ(s.minimum, 300u);
    EXPECT_EQ(str(list.answers.at(6)->text), " abc"); // an empty first string still gets its space

    // max_answers stops the decoding.
    DNS_AnswerList two;
    two.max_answers = 2;
    EXPECT_EQ(DNS_Resolver::parse_response(bytes(dns_answer(q, 0, 7, records)), two), DNS_SUCCESS);
    EXPECT_EQ(two.answers.count, 2);
}

TEST(DnsDecoder, ResultCodesAndBrokenMessages)
{
    const std::string q = request_for("example.test");
    const std::string good = a_record(10, 0, 0, 1);
    const struct {
        const char* what;
        std::string message;
        int code;
    } cases[] = {
        {"RCODE 1", dns_answer(q, 1, 0, ""), 14},
        {"RCODE 2", dns_answer(q, 2, 0, ""), 15},
        {"RCODE 3", dns_answer(q, 3, 0, ""), 16},
        {"RCODE 4", dns_answer(q, 4, 0, ""), 17},
        {"RCODE 5", dns_answer(q, 5, 0, ""), 18},
        {"RCODE 6", dns_answer(q, 6, 0, ""), 25},
        {"RCODE 10", dns_answer(q, 10, 0, ""), 29},
        {"RCODE 11", dns_answer(q, 11, 0, ""), 10},
        {"no answers", dns_answer(q, 0, 0, ""), 4},
        {"answer count 1001", dns_answer(q, 0, 1001, good), 22},
        {"question count 1001", std::string("\x12\x34\x81\x80\x03\xE9\0\1\0\0\0\0", 12) + good, 11},
        {"shorter than a header", q.substr(0, 11), 13},
        {"RDLENGTH 0", dns_answer(q, 0, 1, dns_record(DNS_TYPE_A, "")), 13},
        {"RDLENGTH past the end", dns_answer(q, 0, 1, good).substr(0, dns_answer(q, 0, 1, good).size() - 1), 13},
        {"fewer records than counted", dns_answer(q, 0, 2, good), 13},
        {"A of 2 bytes", dns_answer(q, 0, 1, dns_record(DNS_TYPE_A, "\1\2")), 13},
        {"MX of 1 byte", dns_answer(q, 0, 1, dns_record(DNS_TYPE_MX, "\1")), 13},
        {"SOA without its numbers", dns_answer(q, 0, 1, dns_record(DNS_TYPE_SOA, std::string("\xC0\x0C\xC0\x0C\0\0", 6))), 13},
        {"TXT string past RDLENGTH", dns_answer(q, 0, 1, dns_record(DNS_TYPE_TXT, "\5abc")), 24},
        {"owner name pointing at itself",
         dns_answer(q, 0, 1, std::string("\xC0\x1E", 2) + a_record(1, 2, 3, 4).substr(2)), 13},
        {"NS name pointing ahead", dns_answer(q, 0, 1, dns_record(DNS_TYPE_NS, std::string("\2ns\xC0\xFF", 5))), 13},
        {"CNAME over 255 bytes",
         dns_answer(q, 0, 1, dns_record(DNS_TYPE_CNAME, dns_wire_name(std::string(63, 'c') + "." + std::string(63, 'c') +
                                                                      "." + std::string(63, 'c') + "." +
                                                                      std::string(63, 'c')))),
         13},
        {"PTR name running past its record",
         dns_answer(q, 0, 1, dns_record(DNS_TYPE_PTR, "\3ptr") + std::string("\4test\0", 6)), 13},
        {"SOA RNAME with a label type 01",
         dns_answer(q, 0, 1, dns_record(DNS_TYPE_SOA, std::string("\xC0\x0C\x41\0", 4) + std::string(20, '\0'))), 13},
        {"SPF string past RDLENGTH", dns_answer(q, 0, 1, dns_record(DNS_TYPE_SPF, "\2ab\7abc")), 24},
    };
    for (const auto& c : cases) {
        DNS_AnswerList list;
        list.max_answers = 200;
        EXPECT_EQ(DNS_Resolver::parse_response(bytes(c.message), list), c.code) << c.what;
        EXPECT_EQ(list.answers.count, 0) << c.what << ": a failed answer leaves no records";
    }
}

TEST(DnsDecoder, AFailedAnswerLeavesNoRecords)
{
    // Good records first, then one whose name (or text) does not decode:
    // the answer fails and none of its records stay in the list, neither
    // the good ones nor the half-read one. Records a caller had in the
    // list before stay.
    const std::string q = request_for("example.test");
    const std::string good = a_record(10, 0, 0, 1);
    const std::string mx_good = dns_record(DNS_TYPE_MX, std::string("\0\x0A\4mail\xC0\x0C", 9));
    const struct {
        const char* what;
        std::string records;
        int count;
        int code;
    } cases[] = {
        {"MX name pointing past the end", good + mx_good + dns_record(DNS_TYPE_MX, std::string("\0\x0A\2mx\xC0\xFF", 7)), 3,
         13},
        {"CNAME name with a label type 01", good + dns_record(DNS_TYPE_CNAME, std::string("\3abc\x40", 5)), 2, 13},
        {"PTR name pointing at itself", dns_record(DNS_TYPE_PTR, std::string("\3ptr\xC0\x2E", 6)), 1, 13},
        {"SOA RNAME without its end", good + dns_record(DNS_TYPE_SOA, std::string("\xC0\x0C\3abc", 6)), 2, 13},
        {"MX name running past its record",
         mx_good + dns_record(DNS_TYPE_MX, std::string("\0\x0A\2mx", 5)) + dns_wire_name("evil.test"), 2, 13},
        {"A of 2 bytes after a good one", good + dns_record(DNS_TYPE_A, "\1\2"), 2, 13},
        {"TXT string past RDLENGTH after a good one", good + dns_record(DNS_TYPE_TXT, "\5abc"), 2, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DNS_AnswerList list;
        list.max_answers = 200;
        EXPECT_EQ(DNS_Resolver::parse_response(bytes(dns_answer(q, 0, c.count, c.records)), list), c.code);
        EXPECT_EQ(list.answers.count, 0);

        DNS_AnswerList kept;
        kept.max_answers = 200;
        kept.answers.add_new()->text = text("earlier.example");
        EXPECT_EQ(DNS_Resolver::parse_response(bytes(dns_answer(q, 0, c.count, c.records)), kept), c.code);
        ASSERT_EQ(kept.answers.count, 1);
        EXPECT_EQ(str(kept.answers.at(0)->text), "earlier.example");
    }
    // The same records without the bad one decode.
    DNS_AnswerList list;
    list.max_answers = 200;
    EXPECT_EQ(DNS_Resolver::parse_response(bytes(dns_answer(q, 0, 2, good + mx_good)), list), DNS_SUCCESS);
    ASSERT_EQ(list.answers.count, 2);
    EXPECT_EQ(str(list.answers.at(1)->text), "mail.example.test");
}

TEST(DnsDecoder, NamesStayInsideTheMessage)
{
    // 12 header bytes, then names at known offsets; the name is read from
    // `at` (12 unless a row says otherwise).
    const std::string header(12, '\0');
    const std::string label63(63, 'a');
    const struct {
        const char* what;
        std::string body;
        const char* name;
        bool ok;
        int next; // position after the name, from 12
        int at = 12;
    } cases[] = {
        {"plain", dns_wire_name("a.example"), "a.example", true, 11},
        {"root", std::string(1, '\0'), "", true, 1},
        {"pointer back to an earlier name", dns_wire_name("a.example") + std::string("\3www\xC0\x0C", 6),
         "www.a.example", true, 17, 23},
        {"pointer to a pointer further back",
         dns_wire_name("a.example") + std::string("\xC0\x0C\1b\xC0\x17", 6), "b.a.example", true, 17, 25},
        {"pointer to itself", std::string("\xC0\x0C", 2), "", false, 2},
        {"label then pointer to its own start", std::string("\3abc\xC0\x0C", 6), "abc", false, 6},
        {"pointer to the pointer itself", std::string("\3abc\xC0\x10", 6), "abc", false, 6},
        {"forward pointer", std::string("\3abc\xC0\x12", 6) + dns_wire_name("evil.test"), "abc", false, 6},
        {"two names pointing at each other", std::string("\1a\xC0\x10\1b\xC0\x0C", 8), "b.a", false, 8, 16},
        {"pointer into the header", std::string("\3abc\xC0\x04", 6), "abc", false, 6},
        {"pointer past the end", std::string("\3abc\xC0\xFF", 6), "abc", false, 6},
        {"pointer's second byte missing", std::string("\3abc\xC0", 5), "abc", false, 6},
        {"label past the end", std::string("\3abc\x09xyz", 8), "abc", false, 14},
        {"no end", std::string("\3abc", 4), "abc", false, 4},
        {"label type 01 (a length of 64)", std::string("\3abc\x40", 5) + std::string(64, 'x') + '\0', "abc", false,
         5},
        {"label type 10", std::string("\3abc\x80\x0C", 6), "abc", false, 5},
        {"255 bytes", dns_wire_name(label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b')),
         nullptr, true, 255},
        {"256 bytes", dns_wire_name(label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b')),
         nullptr, false, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const String message = bytes(header + c.body);
        int position = c.at;
        String out;
        EXPECT_EQ(DNS_Resolver::read_name(message, position, &out), c.ok);
        EXPECT_EQ(position - 12, c.next);
        if (c.name) {
            EXPECT_EQ(str(out), c.name);
        } else if (c.ok) {
            EXPECT_EQ(out.length, 253); // the dots between four labels
        }
    }
    // A chain of pointers, each to the one before, the first to a name:
    // 99 are followed, the hundredth ends the name.
    std::string chain = dns_wire_name("end.test");
    for (int i = 0; i < 120; i++) {
        const int target = 12 + (i == 0 ? 0 : 10 + 2 * (i - 1));
        chain += static_cast<char>(0xC0 | (target >> 8));
        chain += static_cast<char>(target & 0xFF);
    }
    const String chained = bytes(header + chain);
    int position = 12 + 10 + 2 * 98; // the 99th pointer
    String out;
    EXPECT_TRUE(DNS_Resolver::read_name(chained, position, &out));
    EXPECT_EQ(str(out), "end.test");
    EXPECT_EQ(position, 12 + 10 + 2 * 99);
    position = 12 + 10 + 2 * 99; // the 100th
    EXPECT_FALSE(DNS_Resolver::read_name(chained, position, &out));
    EXPECT_EQ(str(out), "");
}

TEST(DnsAnswerCheck, SenderMustAnswerOurQuestion)
{
    const std::string q = request_for("mail.example.test");
    const std::string ok = dns_answer(q, 0, 1, a_record(1, 2, 3, 4));
    std::string wrong_id = ok;
    wrong_id[1] ^= 1;
    std::string not_response = ok;
    not_response[2] &= 0x7F;
    std::string other_type = ok;
    other_type[12 + 20] = 2; // QTYPE NS
    std::string upper = ok;
    upper[13] = 'M';
    const std::string other_name = dns_answer(request_for("mail.example.tesu"), 0, 1, a_record(1, 2, 3, 4));
    std::string two_questions = ok;
    two_questions[5] = 2;
    const struct {
        const char* what;
        std::string response;
        bool match;
        int code;
    } cases[] = {
        {"the answer", ok, true, 0},
        {"name in other case", upper, true, 0},
        {"wrong ID", wrong_id, false, 9},
        {"not a response", not_response, false, 13},
        {"other type", other_type, false, 12},
        {"other name", other_name, false, 12},
        {"two questions", two_questions, false, 11},
        {"header only", ok.substr(0, 12), false, 12},
        {"question cut", ok.substr(0, 20), false, 12},
    };
    for (const auto& c : cases) {
        int code = -1;
        EXPECT_EQ(dns_response_matches(bytes(c.response), bytes(q), code), c.match) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST(DnsServers, SettingText)
{
    Vector<IP_Address> list;
    EXPECT_TRUE(dns_servers_parse(text("; office\r\n10.0.0.1, 10.0.0.2\r\n  bad, 0.0.0.0, 10.0.0.3 main\n"), list));
    ASSERT_EQ(list.count, 3);
    EXPECT_TRUE(list.at(0)->equals(IP_Address(10, 0, 0, 1)));
    EXPECT_TRUE(list.at(1)->equals(IP_Address(10, 0, 0, 2)));
    EXPECT_TRUE(list.at(2)->equals(IP_Address(10, 0, 0, 3)));
    Vector<IP_Address> none;
    EXPECT_FALSE(dns_servers_parse(text("; only a comment\n0.0.0.0"), none));
    EXPECT_EQ(none.count, 0);
}

TEST(DnsResolver, ServerListAndPath)
{
    DNS_Resolver r;
    r.set_servers(Vector<IP_Address>());
    EXPECT_TRUE(r.uses_system_resolver());
    r.set_server(IP_Address(10, 0, 0, 1));
    r.set_server(IP_Address()); // 0.0.0.0 changes nothing
    ASSERT_EQ(r.servers.count, 1);
    r.mode = 0;
    EXPECT_FALSE(r.uses_system_resolver());
    r.mode = 2;
    EXPECT_TRUE(r.uses_system_resolver());
    Vector<IP_Address> three;
    three.add(IP_Address(10, 0, 0, 1));
    three.add(IP_Address(10, 0, 0, 2));
    three.add(IP_Address(10, 0, 0, 3));
    r.set_servers(three);
    r.server_index = 7; // out of range starts over
    EXPECT_TRUE(r.next_server().equals(IP_Address(10, 0, 0, 1)));
    EXPECT_TRUE(r.next_server().equals(IP_Address(10, 0, 0, 2)));
    EXPECT_TRUE(r.next_server().equals(IP_Address(10, 0, 0, 3)));
    EXPECT_TRUE(r.next_server().equals(IP_Address(10, 0, 0, 1)));
    EXPECT_FALSE(r.has_local_address());
}

TEST(DnsExchange, RefusesBadNamesAndNoServerWithoutSending)
{
    DnsScriptPeer peer([](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; });
    DNS_Resolver r;
    aim(r, peer.port(), 500);
    DNS_AnswerList list;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("abc"), list), 8);
    EXPECT_EQ(r.query(DNS_TYPE_A, bytes(std::string(256, 'a')), list), 8);
    EXPECT_EQ(r.query(DNS_TYPE_A, text("a..example.test"), list), 8);
    const std::string label64 = std::string(64, 'a').append(".test");
    EXPECT_EQ(r.query(DNS_TYPE_A, bytes(label64), list), 8);
    r.set_servers(Vector<IP_Address>());
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 20);
    EXPECT_TRUE(peer.queries().empty());
}

TEST(DnsExchange, HostileAnswersAreIgnoredUntilTheRealOne)
{
    // Before the real answer: a forged one from another port, one with
    // another ID, one for another question, one that is no response, a
    // short one and one with a compression loop but the wrong ID.
    DnsScriptPeer peer([](const std::string& q, int) {
        const std::string right = dns_answer(q, 0, 1, a_record(192, 0, 2, 1));
        std::string wrong_id = dns_answer(q, 0, 1, a_record(6, 6, 6, 6));
        wrong_id[0] ^= 0x55;
        std::string other_question = dns_answer(q, 0, 1, a_record(6, 6, 6, 6));
        other_question[14] = 'x'; // "mxil.example.test"
        std::string loop = wrong_id + std::string("\xC0\x0C", 2);
        std::string query_echo = q; // QR clear
        return std::vector<DnsScriptPeer::Reply>{
            {dns_answer(q, 0, 1, a_record(6, 6, 6, 6)), true},
            {wrong_id}, {other_question}, {query_echo}, {q.substr(0, 5)}, {loop}, {right}};
    });
    DNS_Resolver r;
    aim(r, peer.port(), 2000);
    const uint32_t wrong_before = stat(dns_statistics().wrong_request_answered);
    const uint32_t bad_before = stat(dns_statistics().bad_responses);
    DNS_AnswerList list;
    ASSERT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 0);
    ASSERT_EQ(list.answers.count, 1);
    EXPECT_TRUE(list.answers.at(0)->address.equals(IP_Address(192, 0, 2, 1)));
    // The forged one never reached us: the socket is connected to the server.
    EXPECT_EQ(stat(dns_statistics().wrong_request_answered) - wrong_before, 2u);
    EXPECT_EQ(stat(dns_statistics().bad_responses) - bad_before, 5u);
    EXPECT_EQ(peer.queries().size(), 1u);
}

// A scripted server answers MX questions with an exchange name broken in
// one way per row. A name that does not decode fails the whole answer with
// 13, and the MX look-up gives no host at all: direct delivery must never
// go to a host made up of the bytes a broken name left (the loop once gave
// "evil.evil.evil...", the pointer past the end "mx").
TEST(DnsExchange, MalformedNamesFailTheAnswer)
{
    auto pointer = [](int to) { return std::string{char(0xC0 | (to >> 8)), char(to & 0xFF)}; };
    const std::string label63(63, 'a');
    struct Row {
        const char* note;
        // The exchange name's bytes, given the offset they start at.
        std::function<std::string(int at)> exchange;
        std::string after; // bytes after the record, outside it
        int code;
    };
    const std::vector<Row> rows = {
        {"compressed to the question: the one good row", [](int) { return std::string("\4mail\xC0\x0C", 7); }, "", 0},
        {"pointer back to its own name", [&](int at) { return "\4evil" + pointer(at); }, "", 13},
        {"pointer past the end of the message", [&](int) { return "\2mx" + pointer(0x3FFF); }, "", 13},
        {"pointer ahead to a later name", [&](int at) { return "\2mx" + pointer(at + 5) + dns_wire_name("evil.test"); },
         "", 13},
        {"pointer to the pointer itself", [&](int at) { return "\2mx" + pointer(at + 3); }, "", 13},
        {"pointer into the header", [&](int) { return "\2mx" + pointer(2); }, "", 13},
        {"label type 01: a length of 64", [](int) { return "\x40" + std::string(64, 'a') + '\0'; }, "", 13},
        {"label type 10", [](int) { return std::string("\x80\x0C", 2); }, "", 13},
        {"over 255 bytes", [&](int) { return dns_wire_name(label63 + "." + label63 + "." + label63 + "." + label63); },
         "", 13},
        {"runs past its record", [](int) { return std::string("\2mx", 3); }, dns_wire_name("evil.test"), 13},
        {"ends with the message, no zero byte", [](int) { return std::string("\2mx", 3); }, "", 13},
    };
    // The question "r<row>.example.test" names the row.
    DnsScriptPeer peer([&](const std::string& q, int) {
        const size_t row = std::stoul(q.substr(14, static_cast<size_t>(q[12]) - 1));
        const int at = static_cast<int>(q.size()) + 12 + 2; // records follow the question
        const std::string rdata = std::string("\0\x0A", 2) + rows[row].exchange(at);
        return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, 0, 1, dns_record(DNS_TYPE_MX, rdata) + rows[row].after)}};
    });
    DNS_Resolver r;
    aim(r, peer.port(), 2000);
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].note);
        const String domain = text(("r" + std::to_string(i) + ".example.test").c_str());
        DNS_AnswerList list;
        EXPECT_EQ(r.query(DNS_TYPE_MX, domain, list), rows[i].code);
        EXPECT_EQ(list.answers.count, rows[i].code == 0 ? 1 : 0);
        String hosts;
        EXPECT_EQ(r.lookup_mx(domain, hosts, DNS_LOOKUP_NO_CACHE_READ | DNS_LOOKUP_NO_CACHE_WRITE | DNS_LOOKUP_ALL_HOSTS),
                  rows[i].code);
        EXPECT_EQ(str(hosts), rows[i].code == 0 ? "mail.r0.example.test" : "");
    }
    EXPECT_EQ(peer.queries().size(), 2 * rows.size());
}

TEST(DnsExchange, FreshRandomIdAndPortPerQuery)
{
    DnsScriptPeer peer([](const std::string& q, int) {
        return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, 0, 1, a_record(192, 0, 2, 1))}};
    });
    DNS_Resolver r;
    aim(r, peer.port(), 2000);
    for (int i = 0; i < 8; i++) {
        DNS_AnswerList list;
        ASSERT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 0);
    }
    const std::vector<std::string> q = peer.queries();
    ASSERT_EQ(q.size(), 8u);
    int sequential = 0;
    for (size_t i = 1; i < q.size(); i++) {
        const int prev = (uint8_t(q[i - 1][0]) << 8) | uint8_t(q[i - 1][1]);
        const int id = (uint8_t(q[i][0]) << 8) | uint8_t(q[i][1]);
        EXPECT_NE(id, 0);
        EXPECT_NE(id, 0xFFFF);
        sequential += id == prev + 1;
    }
    EXPECT_LT(sequential, 3);
    // Each query came from a socket of its own, on a port of the kernel's
    // random choice.
    const std::vector<int> ports = peer.source_ports();
    EXPECT_GE(std::set<int>(ports.begin(), ports.end()).size(), 7u);
}

TEST(DnsExchange, TruncatedAnswerIsAskedAgainOverTcp)
{
    const std::string txt = std::string("\3big", 4);
    DnsScriptPeer peer(
        [](const std::string& q, int) {
            return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, 0, 0, "", 0x0200)}};
        },
        [&](const std::string& q) { return dns_answer(q, 0, 1, dns_record(DNS_TYPE_TXT, txt)); });
    DNS_Resolver r;
    aim(r, peer.port(), 2000);
    const uint32_t before = stat(dns_statistics().truncations);
    DNS_AnswerList list;
    ASSERT_EQ(r.query(DNS_TYPE_TXT, text("big.example.test"), list), 0);
    ASSERT_EQ(list.answers.count, 1);
    EXPECT_EQ(str(list.answers.at(0)->text), "big");
    EXPECT_EQ(peer.tcp_queries(), 1);
    EXPECT_EQ(stat(dns_statistics().truncations) - before, 1u);
}

TEST(DnsExchange, TcpAnswerMustMatchToo)
{
    DnsScriptPeer peer(
        [](const std::string& q, int) {
            return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, 0, 0, "", 0x0200)}};
        },
        [](const std::string& q) {
            std::string forged = dns_answer(q, 0, 1, a_record(6, 6, 6, 6));
            forged[0] ^= 1;
            return forged;
        });
    DNS_Resolver r;
    aim(r, peer.port(), 2000);
    DNS_AnswerList list;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 9);
    EXPECT_EQ(list.answers.count, 0);
}

TEST(DnsExchange, RefusedTcpIsRetriedWhileTimeRemains)
{
    // Truncated over UDP, and no TCP listener: 30, asked again after 200 ms.
    DnsScriptPeer peer([](const std::string& q, int) {
        return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, 0, 0, "", 0x0200)}};
    });
    DNS_Resolver r;
    aim(r, peer.port(), 550);
    DNS_AnswerList list;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 30);
    // At 0, ~200 and ~400 ms; then under 200 ms remain.
    EXPECT_EQ(peer.queries().size(), 3u);
}

TEST(DnsExchange, ServerFailureThreeTimesThenStop)
{
    DnsScriptPeer peer([](const std::string& q, int n) {
        return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, n < 3 ? 2 : 0, n < 3 ? 0 : 1, a_record(1, 1, 1, 1))}};
    });
    DNS_Resolver r;
    aim(r, peer.port(), 5000);
    const uint32_t errors = stat(dns_statistics().internal_server_errors);
    const uint32_t failures = stat(dns_statistics().failures);
    DNS_AnswerList list;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 15);
    EXPECT_EQ(peer.queries().size(), 3u);
    EXPECT_EQ(stat(dns_statistics().internal_server_errors) - errors, 3u);
    EXPECT_EQ(stat(dns_statistics().failures) - failures, 1u);
    // Two failures and then an answer: success.
    DnsScriptPeer second([](const std::string& q, int n) {
        return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, n < 2 ? 2 : 0, n < 2 ? 0 : 1, a_record(1, 1, 1, 1))}};
    });
    aim(r, second.port(), 5000);
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 0);
}

TEST(DnsExchange, SilentServersResendRoundRobinUntilTimeout)
{
    // Three silent servers on 127.0.0.1..3, one port. Time-out 1,200 ms:
    // sends at 0 (server 1) and 1,000 (server 2), then 21.
    auto silent = [](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; };
    DnsScriptPeer s1(silent);
    DnsScriptPeer s2(silent, nullptr, "127.0.0.2", s1.port());
    DnsScriptPeer s3(silent, nullptr, "127.0.0.3", s1.port());
    DNS_Resolver r;
    aim(r, s1.port(), 1200, 3);
    const uint32_t repeats = stat(dns_statistics().request_repeats);
    const uint32_t timeouts = stat(dns_statistics().timeouts);
    DNS_AnswerList list;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 21);
    EXPECT_EQ(s1.queries().size(), 1u);
    ASSERT_EQ(s2.queries().size(), 1u);
    EXPECT_EQ(s3.queries().size(), 0u);
    EXPECT_GE(s2.arrivals()[0] - s1.arrivals()[0], 900);
    EXPECT_EQ(s1.queries()[0], s2.queries()[0]); // the same request, resent
    EXPECT_EQ(stat(dns_statistics().request_repeats) - repeats, 1u);
    EXPECT_EQ(stat(dns_statistics().timeouts) - timeouts, 1u);
    // The round robin goes on across queries: the next one starts at server 3.
    r.timeout_ms = 100;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 21);
    EXPECT_EQ(s3.queries().size(), 1u);
}

TEST(DnsExchange, LateAnswerOfAnEarlierServerIsTaken)
{
    // Server 1 answers only after the resend to server 2 went out; server 2
    // stays silent. The socket asking server 1 is still listening.
    DnsScriptPeer s1([](const std::string& q, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1150));
        return std::vector<DnsScriptPeer::Reply>{{dns_answer(q, 0, 1, a_record(192, 0, 2, 9))}};
    });
    DnsScriptPeer s2([](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; }, nullptr,
                     "127.0.0.2", s1.port());
    DNS_Resolver r;
    aim(r, s1.port(), 3000, 2);
    DNS_AnswerList list;
    ASSERT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 0);
    EXPECT_TRUE(list.answers.at(0)->address.equals(IP_Address(192, 0, 2, 9)));
    EXPECT_EQ(s2.queries().size(), 1u);
}

TEST(DnsExchange, AbortCallbackEndsTheWait)
{
    DnsScriptPeer peer([](const std::string&, int) { return std::vector<DnsScriptPeer::Reply>{}; });
    DNS_Resolver r;
    aim(r, peer.port(), 5000);
    struct Seen {
        int64_t timeout = 0;
        int calls = 0;
    } seen;
    r.abort_data = &seen;
    r.abort_callback = [](int64_t elapsed, int64_t timeout, int32_t zero, void* data) {
        Seen* s = static_cast<Seen*>(data);
        s->timeout = timeout;
        s->calls++;
        return zero == 0 && elapsed >= 300;
    };
    const uint32_t aborted = stat(dns_statistics().aborted_queries);
    DNS_AnswerList list;
    EXPECT_EQ(r.query(DNS_TYPE_A, text("mail.example.test"), list), 23);
    EXPECT_EQ(seen.timeout, 5000);
    EXPECT_GE(seen.calls, 1);
    EXPECT_EQ(stat(dns_statistics().aborted_queries) - aborted, 1u);
}
