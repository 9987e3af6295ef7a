// DKIM against the test DNS (unbound on loopback, tests/peers), which
// publishes one RSA-2048 key as sel1 (h=sha256) and sel2: libopendkim's
// opendkim-testmsg and dkimpy's dkimverify verify our signatures with the
// key fetched from that DNS (run in a private network namespace, see
// ns-verify.sh), also once fields are added to the message, and we verify,
// through the same DNS and our own resolver (its TXT look-up with the
// strings joined), what dkimsign and opendkim-testmsg sign.

#include "dkim/kx_dkim.h"

#include "dkim/kx_dkim_keys.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns.h"
#include "net/kx_ip_address.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

const char* const k_message = "From: Alice <alice@example.test>\r\n"
                              "To: bob@example.net\r\n"
                              "Subject: Hello Bob\r\n"
                              "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                              "Message-ID: <1@example.test>\r\n"
                              "\r\n"
                              "Hello  Bob,  \r\n"
                              "see you.\r\n"
                              "\r\n";

std::string file_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string file_write(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string here()
{
    return std::string(OSTREL_SOURCE_DIR) + "/tests/dkim";
}

class DkimPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const test_peers::PeersEnv& peers = test_peers::env();
        ASSERT_TRUE(peers.ok()) << peers.error;
        dns_dir = peers.value("DNS_DIR");
        key_path = peers.value("DKIM_KEY");
        ASSERT_FALSE(dns_dir.empty() || key_path.empty()) << "peers.env has no DKIM key";
        key = s8(file_read(key_path));
        // Key records come from the test DNS through our own resolver.
        dns_port = peers.port("DNS_PORT");
        ASSERT_NE(dns_port, 0);
        dkim_txt_lookup_set(test_dns_lookup, &dns_port);
        dns_caches_clear();
        folder = test_world::temp_folder("dkim-peer-");
    }

    void TearDown() override { dkim_txt_lookup_set(nullptr, nullptr); }

    // dkim_dns_txt_get's look-up, asked of the test DNS.
    static int test_dns_lookup(const String& name, String& out, void* data)
    {
        DNS_Resolver resolver;
        resolver.set_server(IP_Address(127, 0, 0, 1));
        resolver.set_port(*static_cast<int*>(data));
        resolver.timeout_ms = 5000;
        resolver.mode = 0;
        const int code = resolver.lookup_txt_joined(name, out);
        return code == DNS_SUCCESS ? 0 : code == DNS_ERROR_TIMEOUT ? 1 : 2;
    }

    String signed_by_us(const char* selector, const std::string& text = k_message)
    {
        DKIM_Signer signer;
        signer.domain = s8("example.test");
        signer.selector = s8(selector);
        signer.private_key = key;
        String message = s8(text);
        EXPECT_EQ(signer.sign(message), 0);
        return message;
    }

    std::string dns_dir, key_path, folder;
    int dns_port = 0;
    String key;
};

} // namespace

// Each of our signatures as opendkim-testmsg (od) and dkimverify (py) judge
// it: 0 verified, anything else refused (-1 in a row: any refusal).
TEST_F(DkimPeer, OpendkimAndDkimpyVerifyOurSignatures)
{
    const std::string ours = str(signed_by_us("sel1"));
    std::string tampered = ours;
    tampered.replace(tampered.find("see you."), 8, "see you!");
    // A body whose last line has no CR LF: with end blanks, and without.
    const std::string head = std::string(k_message).substr(0, std::string(k_message).find("\r\n\r\n") + 4);
    struct Row {
        std::string name;
        std::string message;
        int od, py;
        const char* note;
    } rows[] = {
        {"ours-sel1.eml", ours, 0, 0, "h=sha256 key"},
        {"ours-sel2.eml", str(signed_by_us("sel2")), 0, 0, "key without h="},
        {"ours-tampered.eml", tampered, -1, -1, "body changed"},
        {"ours-added-from.eml", "From: Mallory <mallory@evil.test>\r\n" + ours, -1, -1,
         "a From added: over-signed, so every verifier refuses it"},
        {"ours-added-subject.eml", "Subject: Urgent\r\n" + ours, -1, -1, "a Subject added: over-signed"},
        {"ours-added-cc.eml", "Cc: mallory@evil.test\r\n" + ours, -1, -1, "a Cc where there was none: over-signed"},
        {"ours-tail.eml", str(signed_by_us("sel1", head + "see you.")), 0, 0,
         "last line without CR LF: all add it"},
        // RFC 6376 3.4.4 adds the missing CR LF to a non-empty body (b)
        // after taking the blanks off line ends (a): "see you. \r\n", as
        // dkimpy hashes it. libopendkim drops the blanks and adds no CR LF
        // ("see you."), against b; we follow the RFC and dkimpy.
        {"ours-tail-blanks.eml", str(signed_by_us("sel1", head + "see you.  ")), -1, 0,
         "last line without CR LF, ending in blanks: opendkim alone differs"},
    };
    std::string files;
    for (const Row& row : rows)
        files += " " + file_write(folder, row.name, row.message);
    // A private mount and network namespace needs the right to make one
    // (root, or user namespaces); a machine that grants neither cannot host
    // a second name server on port 53 for these two tools.
    if (std::system("unshare -mn true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -mn is not permitted here";
    const std::vector<std::string> lines =
        test_support::command_lines("unshare -mn bash " + here() + "/ns-verify.sh " + dns_dir + files + " 2>&1");
    ASSERT_EQ(lines.size(), std::size(rows)) << (lines.empty() ? "" : lines[0]);
    for (size_t i = 0; i < lines.size(); i++) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.note);
        const std::string& line = lines[i];
        ASSERT_EQ(line.rfind(row.name + " od=", 0), 0u) << line;
        const int od = std::atoi(line.c_str() + line.find(" od=") + 4);
        const int py = std::atoi(line.c_str() + line.find(" py=") + 4);
        if (row.od == 0)
            EXPECT_EQ(od, 0) << line;
        else
            EXPECT_NE(od, 0) << line;
        if (row.py == 0)
            EXPECT_EQ(py, 0) << line;
        else
            EXPECT_NE(py, 0) << line;
    }
}

TEST_F(DkimPeer, WeVerifyTheirSignaturesThroughTheDns)
{
    const std::string plain = file_write(folder, "plain.eml", k_message);
    const std::string tail = file_write(
        folder, "tail.eml", std::string(k_message).substr(0, std::string(k_message).find("\r\n\r\n") + 4) + "see you. \t ");
    struct Row {
        std::string command;
        int code;
        int status;
        const char* note;
    } rows[] = {
        {"dkimsign sel1 example.test " + key_path + " < " + plain, 0, 0, "dkimpy rsa-sha256 relaxed/simple"},
        {"dkimsign --hcanon relaxed --bcanon relaxed sel2 example.test " + key_path + " < " + plain, 0, 0,
         "dkimpy relaxed/relaxed"},
        {"opendkim-testmsg -C -d example.test -s sel2 -k " + key_path + " < " + plain, DKIM_SIGNATURE_BAD,
         DKIM_SIGNATURE_INCOMPATIBLE, "opendkim rsa-sha1: checks out, yet RFC 8301 does not count it"},
        {"opendkim-testmsg -C -d example.test -s sel1 -k " + key_path + " < " + plain, DKIM_NO_VALID_SIGNATURES,
         DKIM_SELECTOR_ALGORITHM_MISMATCH, "opendkim rsa-sha1 with a key record of h=sha256"},
        {"dkimsign --hcanon relaxed --bcanon relaxed sel1 example.test " + key_path + " < " + tail, 0, 0,
         "dkimpy relaxed/relaxed, last line without CR LF ending in blanks"},
        {"{ printf 'From: Mallory <mallory@evil.test>\\r\\n'; dkimsign sel1 example.test " + key_path + " < " +
             plain + "; }",
         DKIM_NO_VALID_SIGNATURES, DKIM_BAD_SYNTAX, "dkimpy's signature, a second From put above it"},
        {"{ printf 'Subject: Urgent\\r\\n'; dkimsign sel1 example.test " + key_path + " < " + plain + "; }",
         DKIM_NO_VALID_SIGNATURES, DKIM_SIGNATURE_BAD, "dkimpy's signature, a second Subject it does not cover"},
    };
    for (const Row& row : rows) {
        const std::string out = test_support::command_output(row.command + " 2>/dev/null");
        ASSERT_NE(out.find("DKIM-Signature"), std::string::npos) << row.note << ": " << row.command;
        DKIM_Signer verifier;
        EXPECT_EQ(verifier.verify(s8(out)), row.code) << row.note;
        ASSERT_EQ(verifier.reports.size(), 1u) << row.note;
        EXPECT_EQ(verifier.reports[0].status, row.status) << row.note;
        EXPECT_EQ(verifier.reports[0].from_aligned, row.status != DKIM_BAD_SYNTAX) << row.note;
    }
    // An unknown selector: the DNS says no such name.
    std::string ours = str(signed_by_us("sel1"));
    ours.replace(ours.find("s=sel1;"), 7, "s=nope;");
    DKIM_Signer verifier;
    EXPECT_EQ(verifier.verify(s8(ours)), DKIM_NO_VALID_SIGNATURES);
    ASSERT_EQ(verifier.reports.size(), 1u);
    EXPECT_EQ(verifier.reports[0].status, DKIM_DNS_PERMANENT_FAILURE);
}

TEST_F(DkimPeer, SettingsTestThroughTheDns)
{
    String error;
    int field = 0;
    EXPECT_TRUE(signing_test_run(false, s8("example.test"), s8("sel1"), key, error, field)) << str(error);
    EXPECT_TRUE(signing_test_run(true, s8("example.test"), s8("sel2"), key, error, field)) << str(error);
}
