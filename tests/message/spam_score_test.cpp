// The scoring run: thresholds and verdict lines, the sender and signature
// steps with the trusted-sender rule, many threads scoring while the
// settings change, and the run's DNS limits against a scripted server.

#include "message/kx_spam.h"

#include "core/time/kx_date_text.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "message/kx_cracked_email.h"
#include "net/kx_dns_cache.h"
#include "tests/net/dns_script_peer.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

std::string date_now()
{
    String d;
    rfc2822_date_now(d);
    return str(d);
}

// A message no fixed test has anything against: dated now, a mixed-case
// subject, a plain body, a valid Return-Path.
std::string clean_message(const std::string& from = "Alice Example <alice@example.com>",
                          const std::string& to = "bob@example.org", const std::string& extra = "")
{
    return "Return-Path: <alice@example.com>\r\n"
           "From: " + from + "\r\n"
           "To: " + to + "\r\n"
           "Subject: Lunch on Friday\r\n"
           "Date: " + date_now() + "\r\n"
           "Message-ID: <1@example.com>\r\n" + extra +
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "\r\n"
           "Shall we meet at noon by the fountain?\r\n";
}

// Settings under which only the steps of the run itself count: every
// weight of the message tests 0.
SpamSettings run_only_settings()
{
    SpamSettings s;
    s.penalize_symbols = false;
    s.ip_hyperlink_penalty = s.base64_penalty = s.unresolvable_link_penalty = 0;
    s.misdirected_link_penalty = s.illegal_link_penalty = s.to_different_penalty = 0;
    s.no_to_penalty = s.bad_date_penalty = s.foreign_charset_penalty = s.leading_image_penalty = 0;
    s.image_spam_penalty = s.long_link_penalty = s.subject_same_case_penalty = 0;
    s.one_line_html_penalty = s.return_path_penalty = 0;
    s.route_blacklist_penalty = s.link_blacklist_penalty = 0;
    return s;
}

struct Scored {
    int verdict = -1;
    int score = 0;
    std::string headers;
};

Scored score(SpamFilter& f, const std::string& message, int flags = 0, int initial = 0)
{
    const String text = s8(message);
    CrackedEmail parsed;
    parsed.crack(text);
    String headers = s8("old content");
    Scored out;
    out.verdict = spam_score(f, text, parsed, headers, flags, initial, &out.score);
    out.headers = str(headers);
    return out;
}

TEST(SpamScore, VerdictAndThresholds)
{
    SpamFilter f;
    f.settings_set(run_only_settings());
    struct Case {
        int initial;
        int flags;
        int verdict;
        const char* last_line;
    };
    static const Case k_cases[] = {
        {19, 0, 0, "X-Spam-Result: Score of 19 is below the threshold of 100\r\n"},
        {20, 0, 2, "X-Spam-Quarantine: Score of 20 exceeds the quarantine threshold of 20; "},
        {99, 0, 2, "X-Spam-Quarantine: Score of 99 exceeds the quarantine threshold of 20; "},
        {100, 0, 1, "X-Spam-Result: Score of 100 exceeds the threshold of 100\r\n"},
        {50, SPAM_RUN_NO_QUARANTINE, 0, "X-Spam-Result: Score of 50 is below the threshold of 100\r\n"},
        {-20, 0, 0, "X-Spam-Result: Score of -20 is below the threshold of 100\r\n"},
    };
    for (const Case& c : k_cases) {
        const Scored r = score(f, clean_message(), c.flags, c.initial);
        EXPECT_EQ(r.verdict, c.verdict) << c.initial;
        EXPECT_EQ(r.score, c.initial);
        EXPECT_EQ(f.score(), c.initial);
        const std::string initial_line = "X-Spam-Initial: " + std::to_string(c.initial) + "\r\n";
        EXPECT_EQ(r.headers.rfind(initial_line, 0), 0u) << r.headers;
        const size_t at = r.headers.find(c.last_line);
        ASSERT_NE(at, std::string::npos) << r.headers;
        // Exactly one closing line, and it is the last.
        EXPECT_EQ(r.headers.find("X-Spam-Result"), r.headers.rfind("X-Spam-Result"));
        EXPECT_EQ(r.headers.find("\r\n", at) + 2, r.headers.size()) << r.headers;
    }
    // The quarantine line ends with today's date.
    const Scored q = score(f, clean_message(), 0, 30);
    EXPECT_NE(q.headers.find(date_now().substr(0, 16)), std::string::npos) << q.headers;

    // No initial score, no line; no S/MIME signature, no signature line.
    const Scored zero = score(f, clean_message());
    EXPECT_EQ(zero.headers, "X-Spam-Result: Score of 0 is below the threshold of 100\r\n");

    // A switched-off quarantine never quarantines.
    SpamSettings s = run_only_settings();
    s.quarantine_threshold = 2147483647;
    f.settings_set(s);
    EXPECT_EQ(score(f, clean_message(), 0, 99).verdict, 0);
}

TEST(SpamScore, SenderSteps)
{
    SpamFilter f;
    f.settings_set(run_only_settings());
    f.trusted_set(s8("alice@example.com"));

    // A trusted sender ends the run at once; the score stays as it was.
    Scored r = score(f, clean_message(), 0, 150);
    EXPECT_EQ(r.verdict, 0);
    EXPECT_EQ(r.score, 150);
    EXPECT_EQ(r.headers, "X-Spam-Initial: 150\r\nX-Spam-Result: alice@example.com is trusted\r\n");

    // With the full report the sender is scored like anyone else.
    r = score(f, clean_message(), SPAM_RUN_FULL_REPORT, 150);
    EXPECT_EQ(r.verdict, 1);
    EXPECT_NE(r.headers.find("is trusted\r\nX-Spam-Result: Score of 150 exceeds the threshold of 100\r\n"),
              std::string::npos)
        << r.headers;

    // From = To (any case): the penalty, and the trusted table is not asked.
    r = score(f, clean_message("alice@example.com", "ALICE@Example.com"));
    EXPECT_EQ(r.score, 100);
    EXPECT_EQ(r.verdict, 1);
    EXPECT_EQ(r.headers.find("X-Spam-Clause: 100; From=To\r\n"), 0u) << r.headers;
    EXPECT_EQ(r.headers.find("is trusted"), std::string::npos);

    // A From that is no valid address is penalised and never looked up, even
    // when it holds a trusted address.
    for (const char* from : {"alice@example.com bob@example.org", "alice at example", ""}) {
        r = score(f, clean_message(from));
        EXPECT_EQ(r.score, 100) << from;
        EXPECT_EQ(r.headers.find("X-Spam-Clause: 100; illegal header (From)\r\n"), 0u) << r.headers;
        EXPECT_EQ(r.headers.find("is trusted"), std::string::npos);
    }

    // Weights of 0 switch the sender steps off.
    SpamSettings s = run_only_settings();
    s.bad_from_penalty = 0;
    s.from_equals_to_penalty = 0;
    f.settings_set(s);
    EXPECT_EQ(score(f, clean_message("broken")).score, 0);
    EXPECT_EQ(score(f, clean_message("bob@example.org", "bob@example.org")).score, 0);
}

// Key records for the DKIM verifier, served without DNS.
std::map<std::string, std::string>* g_key_records = nullptr;

int key_lookup(const String& name, String& out, void*)
{
    auto it = g_key_records->find(str(name));
    if (it == g_key_records->end())
        return 2;
    out = s8(it->second);
    return 0;
}

class SpamSignatures : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const std::pair<String, String> keys = [] {
            std::pair<String, String> k;
            EXPECT_TRUE(rsa_key_pair_generate(2048, k.first, k.second));
            return k;
        }();
        records_["sel._domainkey.example.com"] = str(dkim_dns_record_value(keys.second));
        g_key_records = &records_;
        dkim_txt_lookup_set(key_lookup, nullptr);
        private_key_ = keys.first;
    }
    void TearDown() override
    {
        dkim_txt_lookup_set(nullptr, nullptr);
        g_key_records = nullptr;
    }
    std::string signed_message(const std::string& message)
    {
        DKIM_Signer signer;
        signer.domain = s8("example.com");
        signer.selector = s8("sel");
        signer.private_key = private_key_;
        String text = s8(message);
        EXPECT_EQ(signer.sign(text), 0);
        return str(text);
    }

    std::map<std::string, std::string> records_;
    String private_key_;
};

TEST_F(SpamSignatures, DkimAwardPenaltyAndTrust)
{
    SpamFilter f;
    f.settings_set(run_only_settings());
    const std::string good = signed_message(clean_message());
    std::string bad = good;
    bad.replace(bad.find("fountain"), 8, "FOUNTAIN");

    Scored r = score(f, good, 0, 10);
    EXPECT_EQ(r.score, -15);
    EXPECT_NE(r.headers.find("X-Spam-Clause: -25; DKIM verify passed\r\n"), std::string::npos) << r.headers;

    r = score(f, bad, 0, 10);
    EXPECT_EQ(r.score, 35);
    EXPECT_NE(r.headers.find("X-Spam-Clause: 25; DKIM verify failure, code -3: Verification failed\r\n"),
              std::string::npos)
        << r.headers;

    // An unsigned message gets neither.
    r = score(f, clean_message(), 0, 10);
    EXPECT_EQ(r.score, 10);
    EXPECT_EQ(r.headers.find("DKIM"), std::string::npos);

    // A trusted sender whose signature holds ends the run at step 7...
    f.trusted_set(s8("alice@example.com"));
    r = score(f, good, 0, 200);
    EXPECT_EQ(r.verdict, 0);
    EXPECT_NE(r.headers.find("is trusted\r\n"), std::string::npos);
    // ...but one whose signature failed is scored in full and keeps the
    // score: the sender's word does not zero it.
    r = score(f, bad, 0, 90);
    EXPECT_EQ(r.score, 115);
    EXPECT_EQ(r.verdict, 1);
    EXPECT_NE(r.headers.find("is trusted\r\n"), std::string::npos) << r.headers;
    EXPECT_NE(r.headers.find("X-Spam-Result: Score of 115 exceeds the threshold of 100\r\n"), std::string::npos)
        << r.headers;
    EXPECT_EQ(r.headers.find("treated as 0"), std::string::npos);

    // Weights of 0 leave DKIM unverified.
    SpamSettings s = run_only_settings();
    s.dkim_award = s.dkim_penalty = 0;
    f.settings_set(s);
    EXPECT_EQ(score(f, bad, 0, 10).score, 10);
}

// A second From put above a signed message: the reader (and the trusted
// sender step) sees the added one, so the signature no longer speaks for
// the message, and the sender's word does not end the run.
TEST_F(SpamSignatures, SecondFromIsASignatureProblem)
{
    SpamFilter f;
    f.settings_set(run_only_settings());
    f.trusted_set(s8("boss@example.com"));
    const std::string forged = "From: Boss <boss@example.com>\r\n" + signed_message(clean_message());
    Scored r = score(f, forged, 0, 90);
    EXPECT_NE(r.headers.find("X-Spam-Clause: 25; DKIM verify failure, code -14: No valid signatures\r\n"),
              std::string::npos)
        << r.headers;
    EXPECT_EQ(r.headers.find("DKIM verify passed"), std::string::npos);
    EXPECT_NE(r.headers.find("X-Spam-Result: boss@example.com is trusted\r\n"), std::string::npos) << r.headers;
    EXPECT_EQ(r.score, 115);
    EXPECT_EQ(r.verdict, 1) << r.headers;
}

TEST(SpamScore, BrokenSmimeSignatureIsAProblem)
{
    SpamFilter f;
    f.settings_set(run_only_settings());
    f.trusted_set(s8("alice@example.com"));
    const std::string message = "From: alice@example.com\r\n"
                                "To: bob@example.org\r\n"
                                "Subject: Signed\r\n"
                                "Date: " + date_now() + "\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\";"
                                " micalg=sha-256; boundary=\"b1\"\r\n"
                                "\r\n"
                                "--b1\r\n"
                                "Content-Type: text/plain\r\n"
                                "\r\n"
                                "Pay the invoice today.\r\n"
                                "--b1\r\n"
                                "Content-Type: application/pkcs7-signature; name=smime.p7s\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment; filename=smime.p7s\r\n"
                                "\r\n"
                                "bm90IGEgc2lnbmF0dXJl\r\n"
                                "--b1--\r\n";
    Scored r = score(f, message, 0, 60);
    ASSERT_EQ(r.headers.rfind("X-Spam-Initial: 60\r\nX-Spam-Signature: 0; code ", 0), 0u) << r.headers;
    EXPECT_EQ(r.headers.find("code 0,"), std::string::npos);
    // Trusted, but the signature failed: scored, quarantined at 60.
    EXPECT_EQ(r.verdict, 2) << r.headers;

    // The caller made the check: no line, and the trusted sender ends it.
    r = score(f, message, SPAM_RUN_NO_SMIME, 60);
    EXPECT_EQ(r.headers.find("X-Spam-Signature"), std::string::npos);
    EXPECT_EQ(r.verdict, 0);
}

TEST(SpamScore, HeadersRemove)
{
    String text = s8("X-Spam-Initial: 5\r\n"
                     "X-Spam-Signature: 0; code 7, bad\r\n"
                     "X-Spam-Clause: 25; curse \"cash\"\r\n"
                     "From: a@example.com\r\n"
                     "x-spam-result: Score of 30 is below\r\n"
                     "  the threshold of 100\r\n"
                     "X-Spam-Quarantine: Score of 30 exceeds\r\n"
                     "Subject: hi\r\n"
                     "\r\n"
                     "X-Spam-Clause: in the body stays\r\n");
    spam_headers_remove(text);
    EXPECT_EQ(str(text), "X-Spam-Initial: 5\r\n"
                         "X-Spam-Signature: 0; code 7, bad\r\n"
                         "From: a@example.com\r\n"
                         "Subject: hi\r\n"
                         "\r\n"
                         "X-Spam-Clause: in the body stays\r\n");
}

// --- DNS within the run's limits ---

using test_net::DnsScriptPeer;

struct ScriptedZone {
    std::atomic<int> a_questions{0};
    // Host names "h<n>.spam-dns.test" resolve to 192.0.2.n; block-list names
    // "<reversed>.bl.test" list 192.0.2.7 only.
    std::vector<DnsScriptPeer::Reply> answer(const std::string& query)
    {
        a_questions++;
        std::string name;
        for (size_t i = 12; i < query.size() && query[i];) {
            const int n = static_cast<unsigned char>(query[i]);
            if (!name.empty())
                name += '.';
            name += query.substr(i + 1, n);
            i += n + 1;
        }
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        using test_net::dns_answer;
        using test_net::dns_record;
        if (name == "7.2.0.192.bl.test")
            return {{dns_answer(query, 0, 1, dns_record(1, std::string("\x7F\0\0\x02", 4))), false}};
        if (name.size() > 15 && name.compare(name.size() - 14, 14, ".spam-dns.test") == 0 && name[0] == 'h') {
            const int n = std::atoi(name.c_str() + 1);
            const std::string rdata{char(192), char(0), char(2), char(n)};
            return {{dns_answer(query, 0, 1, dns_record(1, rdata)), false}};
        }
        return {{dns_answer(query, 3, 0, ""), false}}; // NXDOMAIN
    }
};

SpamSettings aimed_at(int port)
{
    SpamSettings s = run_only_settings();
    s.dns_servers.add(IP_Address(127, 0, 0, 1));
    s.dns_port = port;
    return s;
}

TEST(SpamDns, HostCapAndBlockLists)
{
    dns_caches_clear();
    ScriptedZone zone;
    DnsScriptPeer peer([&zone](const std::string& q, int) { return zone.answer(q); });
    SpamFilter f;
    f.settings_set(aimed_at(peer.port()));
    f.blacklists_set(s8("none.test, bl.test"));
    SpamRun run;
    f.snapshot_take(run);

    int resolved = 0, refused = 0;
    for (int n = 1; n <= 30; n++) {
        IP_Address ip;
        const int r = run.dns_host_resolve(s8("h" + std::to_string(n) + ".spam-dns.test"), ip);
        if (r == 1) {
            resolved++;
            EXPECT_TRUE(ip.equals(IP_Address(192, 0, 2, n)));
        } else {
            EXPECT_EQ(r, -1);
            refused++;
        }
    }
    EXPECT_EQ(resolved, SPAM_LINK_HOSTS_MAX);
    EXPECT_EQ(refused, 30 - SPAM_LINK_HOSTS_MAX);
    EXPECT_EQ(zone.a_questions.load(), SPAM_LINK_HOSTS_MAX);
    // A dotted number is no question and does not count.
    IP_Address ip;
    EXPECT_EQ(run.dns_host_resolve(s8("192.0.2.9"), ip), 1);

    // Block lists: asked in order; the first that lists the address is named.
    String zone_name;
    EXPECT_TRUE(run.dns_listed(IP_Address(192, 0, 2, 7), &zone_name));
    EXPECT_EQ(str(zone_name), "bl.test");
    EXPECT_FALSE(run.dns_listed(IP_Address(192, 0, 2, 8), nullptr));

    // A name that does not exist does not resolve (and is not "not asked").
    SpamRun other;
    f.snapshot_take(other);
    EXPECT_EQ(other.dns_host_resolve(s8("nowhere.spam-dns.test"), ip), 0);
    dns_caches_clear();
}

TEST(SpamDns, BudgetEndsQuestionsAndNoLockIsHeldMeanwhile)
{
    dns_caches_clear();
    // A server that answers nothing until the test lets it.
    std::mutex m;
    std::condition_variable cv;
    bool asked = false, released = false;
    DnsScriptPeer peer([&](const std::string&, int) {
        std::unique_lock<std::mutex> lock(m);
        asked = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        return std::vector<DnsScriptPeer::Reply>{};
    });
    SpamFilter f;
    SpamSettings s = aimed_at(peer.port());
    s.dns_budget_ms = 600;
    f.settings_set(s);

    std::atomic<int> result{2};
    std::thread waiting([&] {
        SpamRun run;
        f.snapshot_take(run);
        IP_Address ip;
        result = run.dns_host_resolve(s8("h1.slow-dns.test"), ip);
        // The budget is spent: nothing more is asked.
        if (run.dns_host_resolve(s8("h2.slow-dns.test"), ip) != -1 || run.dns_listed(IP_Address(192, 0, 2, 7), nullptr))
            result = 3;
    });
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return asked; }));
    }
    // While that question waits, the settings change and other messages are
    // scored: the run in DNS holds no lock of the scorer.
    f.settings_set(s);
    f.trusted_set(s8("alice@example.com"));
    f.curses_set(s8("cash"));
    EXPECT_EQ(score(f, clean_message(), 0, 5).score, 5);
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    waiting.join();
    // Ended by the budget: neither resolved nor "does not resolve".
    EXPECT_EQ(result.load(), -1);
    dns_caches_clear();
}

} // namespace
