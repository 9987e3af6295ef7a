// The signing settings against the test zone in unbound: Test with the
// zone's selector sel1 and its key (pasted into the masked box) passes,
// with another key it fails "Verification failed!"; Verify Email passes a
// message signed by python3-dkim with that key and fails it once changed.

#include "dialogs/kx_signature_settings.h"

#include "tests/dialogs/long_operation_world.h"
#include "tests/support/peers_env.h"

#include "dkim/kx_dkim_keys.h"
#include "net/kx_dns_cache.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kx {
namespace {

using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;

// Checks signing and verifying end to end, with a DNS server supplying the public key and an
// outside signer supplying a message. The fixture points the DNS settings at the local server and
// empties the DNS caches, so the lookups of both tests go to the test zone. One test drives the
// settings control through its Test and reads the outcome from g_boxes and the error string; the
// other hands signed text to signature_verify_text. Both take the private key from the path the
// peers give as DKIM_KEY, so the peers must be up before either body runs.
std::string s_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// check for that.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The message as python3-dkim signs it (its signature header first), with
// the zone's key.
std::string dkimpy_signed(const std::string& message, const std::string& key_path)
{
    // mkstemp overwrites the six X's with the name it made, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/kx-dkimpy-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(message.data(), 1, message.size(), f);
    std::fclose(f);
    std::string out;
    // The message goes in on standard input and the signed copy comes back on standard output.
    // Selector and domain must name the record the zone serves, or verification finds no matching
    // key.
    const std::string command = "/usr/bin/dkimsign sel1 example.test " + key_path + " < " + path;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Appending by count keeps the bytes as they came, CR LF included; a read of zero ends the
        // loop.
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    std::remove(path);
    return out;
}

class SignatureSettingsPeer : public LongOperationTest {
public:
    const test_peers::PeersEnv& peers = test_peers::env();
    void SetUp() override
    {
        LongOperationTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the body, so with no peers the
        // tests report peers.error instead of a misleading DNS failure. TearDown still runs.
        ASSERT_TRUE(peers.ok()) << peers.error;
        const uint32_t mode = SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST;
        setting_write(SETTING_ID_DNS_ADDRESS, mode, Var("127.0.0.1"));
        setting_write(SETTING_ID_DNS_PORT, mode, Var(peers.port("DNS_PORT")));
        setting_write(SETTING_ID_AUTO_DETECT_DNS, mode, Var(false));
        setting_write(SETTING_ID_USE_OS_DNS, mode, Var(false));
        setting_write(SETTING_ID_DNS_TIMEOUT, mode, Var(10000));
        // Emptied once the new settings are in place, so that no answer cached earlier stands in
        // for the zone's. TearDown empties the caches again so that the zone's answers do not
        // reach later tests.
        dns_caches_clear();
    }
    void TearDown() override
    {
        dns_caches_clear();
        LongOperationTest::TearDown();
    }
};

TEST_F(SignatureSettingsPeer, TestWithTheZonesKeyPassesAndWithAnotherFails)
{
    DKIM_SettingsControl c;
    c.attach(&w);
    // Signing must be on, because Test passes without any check while it is off.
    c.checked_set(true, CHECKED_SET_QUIET);
    c.domain_edit.text_set("example.test");
    c.selector_edit.text_set("sel1");
    // The key comes in by a paste, as a user brings it, all its lines kept.
    const std::string key = file_text(peers.value("DKIM_KEY"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(clipboard_set_text(String::from_cstr(key.c_str())));
    c.key_edit.focus_set(true);
    ASSERT_TRUE(c.key_edit.paste());
    // Shows that the paste kept the key usable: the text read back from the masked box still
    // parses as a private key.
    EXPECT_TRUE(rsa_private_key_is_valid(c.key_edit.text_raw_get()));

    EXPECT_TRUE(c.test(0, nullptr));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Test DKIM|Test succeeded!");

    String other, public_pem;
    // A well-formed key that the zone knows nothing of. Signing with it works, so the failure has
    // to come from checking the signature against the published key.
    ASSERT_TRUE(rsa_key_pair_generate(1024, other, public_pem));
    c.key_edit.text_set(other.data);
    String error;
    EXPECT_FALSE(c.test(0, &error));
    // rfind with position 0 can match only at the start, so this reads as "begins with"; the code
    // that follows is left open.
    EXPECT_EQ(s_of(error).rfind("Verification failed!\r\n\r\nCode ", 0), 0u) << s_of(error);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].rfind("Test DKIM|Verification failed!", 0), 0u) << g_boxes[1];
    EXPECT_EQ(g_boxes[1].find("PRIVATE KEY"), std::string::npos) << "the key is never in a box";
}

TEST_F(SignatureSettingsPeer, VerifyEmailPassesADkimpySignatureAndFailsAChangedMessage)
{
    const std::string message = "From: Sender <sender@example.test>\r\nTo: b@example.test\r\nSubject: signed by "
                                "dkimpy\r\n\r\nHello there.\r\n";
    std::string signed_message = dkimpy_signed(message, peers.value("DKIM_KEY"));
    // Also catches a signer that did not run: its output is then empty and the search gives npos,
    // not 0.
    ASSERT_EQ(signed_message.rfind("DKIM-Signature:", 0), 0u) << signed_message;
    bool success = false;
    String text = signature_verify_text(false, String::from_cstr(signed_message.c_str()), success);
    EXPECT_TRUE(success) << s_of(text);
    EXPECT_EQ(s_of(text), "The message verified successfully.");

    // Pasted with LF line ends, as an editbox keeps them: still verified.
    std::string lf;
    for (char ch : signed_message)
        if (ch != '\r')
            lf += ch;
    text = signature_verify_text(false, String::from_cstr(lf.c_str()), success);
    EXPECT_TRUE(success) << s_of(text);

    // The replacement has the same length and touches one letter of the body, so the headers and
    // the signature stay as signed and only the body no longer matches.
    const size_t at = signed_message.find("Hello");
    signed_message.replace(at, 5, "Jello");
    text = signature_verify_text(false, String::from_cstr(signed_message.c_str()), success);
    EXPECT_FALSE(success);
    EXPECT_EQ(s_of(text).rfind("Verification Failed!\r\n\r\nCode: ", 0), 0u) << s_of(text);
}

} // namespace
} // namespace kx
