// The security line of S/MIME messages made by the openssl tool: signed by
// the sender, signed by someone else, signed and encrypted, and a signature
// that no longer matches; each shown through the whole display.

#include "client/viewer/email_display.h"

#include "message/kx_cracked_email.h"
#include "platform/security/pf_crypt.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ostrel;
using test_world::read_all;
using test_world::s8;
using test_world::write_file;

namespace {

// The command runs in a subshell after the cd, so a cd of its own does not outlast it, and both
// output streams are appended to log.txt in dir, which SetUp prints when the keys could not be
// made. The result is the raw std::system value, so callers only compare it with 0. A dir holding
// a single quote would break the quoting.
int sh(const std::string& dir, const std::string& command)
{
    return std::system(("cd '" + dir + "' && ( " + command + " ) >>log.txt 2>&1").c_str());
}

// A root and two people under it, made once.
struct Pki {
    std::string dir;
    bool ok = false;
};

const Pki& pki()
{
    // The static is filled by the first call and shared by the tests of this process, which then
    // write their own files into the same folder.
    static const Pki p = [] {
        Pki out;
        out.dir = test_world::temp_folder("viewer-pki-");
        // The paths in test_ca are relative, so openssl ca has to run inside cadb, where index.txt
        // and serial lie. The email:copy setting puts the emailAddress of the subject into the
        // certificate's subjectAltName.
        write_file(out.dir + "/ca.cnf",
                   "[ca]\ndefault_ca = test_ca\n"
                   "[test_ca]\ndir = .\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                   "default_md = sha256\npolicy = any\nunique_subject = no\n"
                   "[any]\ncommonName = supplied\nemailAddress = optional\n"
                   "[smime]\nbasicConstraints = CA:FALSE\n"
                   "keyUsage = critical,digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage = emailProtection\nsubjectAltName = email:copy\n");
        // The request is made in the main folder and signed from cadb, hence the ../ paths. The &&
        // joins both steps, so true means that the certificate was issued too.
        const auto person = [&](const std::string& name, const std::string& subject) {
            return sh(out.dir, "openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                                   ".csr -subj '" + subject +
                                   "' && cd cadb && openssl ca -batch -notext -config ../ca.cnf -extensions smime "
                                   "-cert ../ca.pem -keyfile ../ca.key -days 365 -in ../" +
                                   name + ".csr -out ../" + name + ".pem") == 0;
        };
        // The root key, index and serial must exist before person can sign anything, and the &&
        // chain keeps that order and stops at the first failure.
        out.ok = sh(out.dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 "
                             "-subj '/CN=Viewer Test Root' -addext basicConstraints=critical,CA:TRUE "
                             "-addext keyUsage=critical,keyCertSign,cRLSign && mkdir -p cadb && "
                             "touch cadb/index.txt && echo 1000 > cadb/serial") == 0 &&
                 person("alice", "/CN=Alice Example/emailAddress=alice@example.com") &&
                 person("bob", "/CN=Bob Example/emailAddress=bob@example.com");
        return out;
    }();
    return p;
}

class SmimeLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki().ok) << read_all(pki().dir + "/log.txt");
        dir = pki().dir;
        ASSERT_TRUE(kx::pf_cert_store_location_set("ROOT", (dir + "/ca.pem").c_str()));
        const std::string my = dir + "/my";
        (void)sh(dir, "mkdir -p my && chmod 700 my");
        // Certificate and private key go into one PEM file. Only alice gets one here, and
        // SignedAndEncrypted needs her key to open its message.
        write_file(my + "/alice.pem", read_all(dir + "/alice.pem") + read_all(dir + "/alice.key"));
        ASSERT_TRUE(kx::pf_cert_store_location_set("MY", my.c_str()));
    }
    // GoogleTest runs this even when an assertion ended SetUp early.
    void TearDown() override
    {
        (void)kx::pf_cert_store_location_set("MY", nullptr);
        (void)kx::pf_cert_store_location_set("ROOT", nullptr);
    }
    // The From address is alice whoever signs, which is what makes bob's signature one by a
    // different sender. The options are appended to the command, so it must end where more options
    // may follow.
    std::string made(const std::string& command)
    {
        write_file(dir + "/entity.txt", "Content-Type: text/plain\r\n\r\nThe figures are in.\r\n");
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(sh(dir, command + " -in entity.txt -out out.eml -from alice@example.com -to alice@example.com "
                                    "-subject Figures"),
                  0);
        return read_all(dir + "/out.eml");
    }
    EmailDisplay shown(const std::string& raw)
    {
        EmailViewerHooks hooks;
        InlineImageFiles images;
        kx::CrackedEmail message;
        EmailDisplay d;
        email_display_compute(s8(raw), hooks, false, images, message, d);
        return d;
    }
    std::string dir;
};

TEST_F(SmimeLine, SignedBySender)
{
    const EmailDisplay d = shown(made("openssl smime -sign -signer alice.pem -inkey alice.key"));
    EXPECT_EQ(d.smime_status, 0u);
    EXPECT_EQ(d.security.text, u"S/MIME verified");
    EXPECT_FALSE(d.security.warning);
    EXPECT_NE(d.text_html.find("The figures are in."), std::string::npos);
}

// A good signature by bob on mail from alice: named, and a warning, never
// "S/MIME verified"; the content it vouches for is shown.
TEST_F(SmimeLine, SignedByAnotherAddressWarns)
{
    // The empty form leaves the text readable beside a detached signature; with -nodetach the text
    // is inside the signed data and has to be taken out before it can be shown.
    for (const char* form : {"", " -nodetach"}) {
        SCOPED_TRACE(form);
        const EmailDisplay d = shown(made(std::string("openssl smime -sign") + form + " -signer bob.pem -inkey bob.key"));
        // The status stays 0 because the signature itself holds; the mismatch shows only in
        // different_signer and the security line.
        EXPECT_EQ(d.smime_status, 0u);
        EXPECT_EQ(d.different_signer, u"bob@example.com");
        EXPECT_TRUE(d.security.shown);
        EXPECT_TRUE(d.security.warning);
        EXPECT_EQ(d.security.text, u"S/MIME signed, but by a different sender (bob@example.com)");
        EXPECT_NE(d.text_html.find("The figures are in."), std::string::npos);
    }
}

TEST_F(SmimeLine, SignedAndEncrypted)
{
    write_file(dir + "/entity.txt", "Content-Type: text/plain\r\n\r\nThe figures are in.\r\n");
    // made() does not fit here: signing comes first and without mail headers, the addresses go on
    // the encrypted outer message, and the recipient's certificate must be the last argument.
    ASSERT_EQ(sh(dir, "openssl smime -sign -signer alice.pem -inkey alice.key -in entity.txt -out signed.eml && "
                      "openssl smime -encrypt -aes256 -in signed.eml -out out.eml -from alice@example.com "
                      "-to alice@example.com -subject Figures alice.pem"),
              0);
    const EmailDisplay d = shown(read_all(dir + "/out.eml"));
    EXPECT_EQ(d.smime_status, 0u);
    EXPECT_EQ(d.security.text, u"S/MIME verified\r\nS/MIME encrypted");
    EXPECT_FALSE(d.security.warning);
    EXPECT_NE(d.text_html.find("The figures are in."), std::string::npos);
}

TEST_F(SmimeLine, ChangedContentWarns)
{
    std::string raw = made("openssl smime -sign -signer alice.pem -inkey alice.key");
    const size_t at = raw.find("The figures are in.");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 19 characters long, so only the signed words change and the rest of the
    // message keeps its place. This relies on the detached form, where the text can be found in
    // the raw message.
    raw.replace(at, 19, "The figures are out");
    const EmailDisplay d = shown(raw);
    EXPECT_NE(d.smime_status, 0u);
    EXPECT_TRUE(d.security.warning);
}

} // namespace
