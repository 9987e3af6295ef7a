// DKIM against the test DNS (unbound on loopback, tests/peers), which
// publishes one RSA-2048 key as sel1 (h=sha256) and sel2: libopendkim's
// opendkim-testmsg and dkimpy's dkimverify verify our signatures with the
// key fetched from that DNS (run in a private network namespace, see
// ns-verify.sh), and we verify, through the same DNS and our own resolver
// (its TXT look-up with the strings joined), what dkimsign and
// opendkim-testmsg sign.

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
    const std::string file = __FILE__;
    return file.substr(0, file.rfind('/'));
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

    String signed_by_us(const char* selector)
    {
        DKIM_Signer signer;
        signer.domain = s8("example.test");
        signer.selector = s8(selector);
        signer.private_key = key;
        String message = s8(k_message);
        EXPECT_EQ(signer.sign(message), 0);
        return message;
    }

    std::string dns_dir, key_path, folder;
    int dns_port = 0;
    String key;
};

} // namespace

TEST_F(DkimPeer, OpendkimAndDkimpyVerifyOurSignatures)
{
    std::string tampered = str(signed_by_us("sel1"));
    tampered.replace(tampered.find("see you."), 8, "see you!");
    const std::string files = file_write(folder, "ours-sel1.eml", str(signed_by_us("sel1"))) + " " +
                              file_write(folder, "ours-sel2.eml", str(signed_by_us("sel2"))) + " " +
                              file_write(folder, "ours-tampered.eml", tampered);
    // A private mount and network namespace needs the right to make one
    // (root, or user namespaces); a machine that grants neither cannot host
    // a second name server on port 53 for these two tools.
    if (std::system("unshare -mn true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -mn is not permitted here";
    const std::vector<std::string> lines =
        test_support::command_lines("unshare -mn bash " + here() + "/ns-verify.sh " + dns_dir + " " + files + " 2>&1");
    const std::vector<std::string> expected = {"ours-sel1.eml od=0 py=0", "ours-sel2.eml od=0 py=0"};
    ASSERT_EQ(lines.size(), 3u) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
    EXPECT_EQ(lines[2].find("ours-tampered.eml od=0"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("py=0"), std::string::npos) << lines[2];
}

TEST_F(DkimPeer, WeVerifyTheirSignaturesThroughTheDns)
{
    const std::string plain = file_write(folder, "plain.eml", k_message);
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
    };
    for (const Row& row : rows) {
        const std::string out = test_support::command_output(row.command + " 2>/dev/null");
        ASSERT_NE(out.find("DKIM-Signature"), std::string::npos) << row.note << ": " << row.command;
        DKIM_Signer verifier;
        EXPECT_EQ(verifier.verify(s8(out)), row.code) << row.note;
        ASSERT_EQ(verifier.reports.size(), 1u) << row.note;
        EXPECT_EQ(verifier.reports[0].status, row.status) << row.note;
        EXPECT_TRUE(verifier.reports[0].from_aligned) << row.note;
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
