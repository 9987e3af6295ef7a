/*
 * Checks the S/MIME code against the openssl command-line tool in both directions: messages built
 * here are opened by openssl, and messages made by openssl are read here. pki() creates the
 * certificates once per process, store_folder() copies chosen ones into folders, and SmimeTest
 * points the MY, AddressBook and ROOT stores at them before a test body runs. The tests then
 * change identity with use_my() and use_book(), go through build() and process(), and compare
 * status numbers, texts and signer addresses. The settings tests add a temporary installation with
 * a configuration key, so that stored passwords can be encrypted. Certificates and working files
 * share one folder, so a test has to write a file such as entity.txt before an openssl command
 * reads it.
 */
#include "message/kx_smime.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "message/kx_cracked_email.h"
#include "message/kx_smime_settings.h"
#include "system/config/kx_config.h"
#include "platform/runtime/pf_error.h"
#include "platform/security/pf_crypt.h"

#include "platform/time/pf_clock.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace kx;

using test_world::read_all;
using test_world::s8;
using test_world::str;
using test_world::write_file;

namespace {

// A certificate authority and its people, made once with the openssl tool:
// alice and bob under the trusted root, evilbob whose address holds bob's,
// "alice" again under a root nobody trusts, an expired alice, one valid
// from tomorrow and one without an address.
struct Pki {
    // Also the folder in which the fixture's openssl commands run, which is why they can name
    // certificates and keys without a path.
    std::string dir;
    // Stays false unless each openssl step succeeded. SetUp() asserts it, so a failed preparation
    // shows up with its log and not as a puzzling status number in some test.
    bool ok = false;
    std::time_t future_from = 0; // when "future" becomes valid
};

// Keeps the shell from splitting or expanding a path. The text must not hold a single quote
// itself, since that would end the quoting.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// Returns the raw status of std::system(), so 0 means that the folder was entered and the command
// succeeded. The parentheses make the redirection cover a whole chain joined with &&, not just its
// last part. The log is opened before the command starts, so a cd inside the command, as person()
// uses, does not move it.
int sh(const std::string& dir, const std::string& command)
{
    return std::system(("cd " + quote(dir) + " && ( " + command + " ) >>log.txt 2>&1").c_str());
}

// Writes a time the way openssl ca takes it for -startdate and -enddate, in UTC: 0 becomes
// 19700101000000Z. That is 15 characters and the terminator, so the buffer has room to spare.
std::string utc_stamp(std::time_t t)
{
    char buf[32];
    std::tm tm;
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// Does its work on the first call and hands out the same object afterwards, so the slow key
// generation is paid for once and the tests share one set of certificates.
const Pki& pki()
{
    static Pki p;
    static bool made = false;
    if (made)
        return p;
    // Set before the work begins, so a failed attempt is not repeated: later callers get the same
    // object with ok still false.
    made = true;
    p.dir = test_world::temp_folder("smime-pki-");
    // The relative paths in this text refer to the issuer's own database folder, because person()
    // changes into it before it runs openssl ca. The smime section copies the subject's address
    // into subjectAltName; the plain section leaves that line out and serves the person whose
    // subject has no address.
    const std::string config = "[ca]\ndefault_ca = test_ca\n"
                               "[test_ca]\ndir = .\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                               "default_md = sha256\npolicy = any\nunique_subject = no\n"
                               "[any]\ncommonName = supplied\nemailAddress = optional\n"
                               "[smime]\nbasicConstraints = CA:FALSE\n"
                               "keyUsage = critical,digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage = emailProtection\nsubjectAltName = email:copy\n"
                               "[plain]\nbasicConstraints = CA:FALSE\n"
                               "keyUsage = critical,digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage = emailProtection\n";
    write_file(p.dir + "/ca.cnf", config);
    // Makes a self-signed root and, next to it, a folder with an empty index and a first serial
    // number for openssl ca. The two roots therefore keep separate records, and both begin at
    // serial 1000.
    auto ca = [&](const std::string& name, const std::string& subject) {
        return sh(p.dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                             ".pem -days 3650 -subj '" + subject +
                             "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
                             " && mkdir -p " + name + "db && touch " + name + "db/index.txt && echo 1000 > " + name +
                             "db/serial") == 0;
    };
    // Makes the key and the request in the main folder, then signs the request from inside the
    // issuer's database folder; that is why the other paths get ../ in front. dates is passed on
    // as options, either -days or a pair of start and end stamps. The issuer must have been made
    // by ca() before.
    auto person = [&](const std::string& name, const std::string& subject, const std::string& issuer,
                      const std::string& dates, const std::string& extensions) {
        return sh(p.dir, "openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                             ".csr -subj '" + subject + "' && cd " + issuer +
                             "db && openssl ca -batch -notext -config ../ca.cnf -extensions " + extensions +
                             " -cert ../" + issuer + ".pem -keyfile ../" + issuer + ".key " + dates + " -in ../" +
                             name + ".csr -out ../" + name + ".pem") == 0;
    };
    const std::time_t now = std::time(nullptr);
    // One day and one hour ahead, 90000 seconds, so the certificate stays in the future for any
    // run shorter than that. The exact second is kept because TestAndInfoChecks sets the clock to
    // either side of it.
    p.future_from = now + 86400 + 3600;
    // The chain stops at the first failure, and the two roots come first because person() needs
    // their certificates, keys and databases. "fake" repeats alice's subject exactly and differs
    // only in its key and issuer, so nothing but the chain can tell the two apart.
    p.ok = ca("ca", "/CN=Ostrel Test Root/O=Ostrel Tests/C=US/ST=Oregon/L=Portland") &&
           ca("rogue", "/CN=Rogue Root/O=Nobody") &&
           person("alice", "/CN=Alice Example/emailAddress=alice@example.com", "ca", "-days 365", "smime") &&
           person("bob", "/CN=Bob Example/emailAddress=bob@example.com", "ca", "-days 365", "smime") &&
           person("evilbob", "/CN=Evil Bob/emailAddress=evilbob@example.com", "ca", "-days 365", "smime") &&
           person("fake", "/CN=Alice Example/emailAddress=alice@example.com", "rogue", "-days 365", "smime") &&
           person("expired", "/CN=Alice Expired/emailAddress=alice@example.com", "ca",
                  "-startdate " + utc_stamp(now - 400 * 86400) + " -enddate " + utc_stamp(now - 30 * 86400),
                  "smime") &&
           person("future", "/CN=Future Example/emailAddress=future@example.com", "ca",
                  "-startdate " + utc_stamp(p.future_from) + " -enddate " + utc_stamp(now + 400 * 86400),
                  "smime") &&
           person("nomail", "/CN=No Mail", "ca", "-days 365", "plain");
    return p;
}

// A private folder holding the named people's certificates, with their
// keys when keys is set.
std::string store_folder(const std::string& tag, std::initializer_list<const char*> names, bool keys)
{
    const std::string folder = pki().dir + "/" + tag;
    // The mode matters: BuildRefusals expects status 26 for a MY folder that others can read. The
    // result is not looked at, because an earlier test may have made the folder for the same
    // names; its files are then simply written again.
    mkdir(folder.c_str(), 0700);
    for (const char* name : names) {
        std::string text = read_all(pki().dir + "/" + name + ".pem");
        // Certificate and key end up in one PEM file per person. A folder made without keys can
        // serve to encrypt to someone, but not to sign or decrypt.
        if (keys)
            text += read_all(pki().dir + "/" + name + ".key");
        write_file(folder + "/" + name + ".pem", text, 0600);
    }
    return folder;
}

// Each test starts as alice, with her key in MY, with bob and evilbob in the address book and with
// the ca root in ROOT. A test changes from sender to recipient by replacing the MY location
// halfway through, not by passing other stores to the functions.
class SmimeTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs on half-made
    // certificates. dir has to be set before the store locations, since the ROOT path is built
    // from it.
    void SetUp() override
    {
        ASSERT_TRUE(pki().ok) << read_all(pki().dir + "/log.txt");
        dir = pki().dir;
        ASSERT_TRUE(pf_cert_store_location_set("ROOT", (dir + "/ca.pem").c_str()));
        use_my({"alice"});
        use_book({"bob", "evilbob"});
    }
    // The store locations are not held by the fixture object, so they are reset here, whichever
    // folders the test had moved them to.
    void TearDown() override
    {
        (void)pf_cert_store_location_set("MY", nullptr);
        (void)pf_cert_store_location_set("AddressBook", nullptr);
        (void)pf_cert_store_location_set("ROOT", nullptr);
    }
    // The folder name is made from the names in their order: {"bob"} gives my-bob and {"alice",
    // "expired"} gives my-alice-expired. Each set thus has a folder of its own, and no certificate
    // of another set can turn up in it.
    void use_my(std::initializer_list<const char*> names)
    {
        std::string tag = "my";
        for (const char* n : names)
            tag += std::string("-") + n;
        ASSERT_TRUE(pf_cert_store_location_set("MY", store_folder(tag, names, true).c_str()));
    }
    // Uses the same naming under "book", and leaves the private keys out.
    void use_book(std::initializer_list<const char*> names)
    {
        std::string tag = "book";
        for (const char* n : names)
            tag += std::string("-") + n;
        ASSERT_TRUE(pf_cert_store_location_set("AddressBook", store_folder(tag, names, false).c_str()));
    }
    // The file lands in the folder where openssl() runs, so a command can use either the returned
    // path or the bare name. A file of the same name is meant to be replaced.
    std::string save(const std::string& name, const std::string& text)
    {
        write_file(dir + "/" + name, text);
        return dir + "/" + name;
    }
    // The openssl tool's exit status, its output into out_file.
    int openssl(const std::string& args) { return sh(dir, "openssl " + args); }

    std::string dir;
};

// Trailing blanks and a line that begins with "From" are places where mail software tends to alter
// text. A signature covers them byte for byte, so such a change would show up in the comparisons
// below.
const std::string k_message = "From: Alice Example <alice@example.com>\r\n"
                              "To: Bob Example <bob@example.com>\r\n"
                              "Subject: Quarterly figures\r\n"
                              "MIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=us-ascii\r\n"
                              "Content-Transfer-Encoding: 7bit\r\n"
                              "\r\n"
                              "The figures are in.\r\n"
                              "Line two, with trailing blanks   \r\n"
                              "From the start of a line.\r\n";

// The part of k_message that goes under the signature: its content headers and body, without From,
// To, Subject and MIME-Version. The two texts must be changed together, since the tests build from
// one and compare with the other.
const std::string k_entity = "Content-Type: text/plain; charset=us-ascii\r\n"
                             "Content-Transfer-Encoding: 7bit\r\n"
                             "\r\n"
                             "The figures are in.\r\n"
                             "Line two, with trailing blanks   \r\n"
                             "From the start of a line.\r\n";

// What was signed or encrypted: the entity without its final line break,
// which belongs to the boundary that follows it (RFC 2046).
const std::string k_content = k_entity.substr(0, k_entity.size() - 2);

// Makes a comparison independent of whether openssl wrote CRLF or LF: "a\r\nb" and "a\nb" both
// become "a\nb".
std::string lf(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

// Passes no signer name and null for the stores and the signer, so the certificates come from the
// locations the fixture has set. Flags of 0 ask for signing and encryption; each of the NO_ flags
// takes one of them away. out is overwritten on failure too, so a test can see what a refused
// build left behind.
uint32_t build(std::string& out, uint32_t flags, const std::string& message = k_message, String* missing = nullptr)
{
    String result;
    const uint32_t code = smime_build(result, String(), s8(message), flags, nullptr, nullptr, nullptr, nullptr, missing);
    out = str(result);
    return code;
}

// Picks one of two entry points: a caller that passes was_encrypted gets smime_process(), which
// wants the message cracked beforehand, and the others get smime_process_text(), which takes the
// text alone. Both are handed an address, and out_text and signer are copied whatever the status,
// so tests can check them after a refusal as well.
uint32_t process(const std::string& message, std::string& out_text, std::string* signer = nullptr,
                 bool* was_encrypted = nullptr, bool report_other_signer = false)
{
    String text;
    String address;
    CrackedEmail parsed;
    String in = s8(message);
    uint32_t code;
    if (was_encrypted) {
        parsed.crack(in);
        code = smime_process(parsed, in, text, nullptr, &address, was_encrypted, report_other_signer);
    } else {
        code = smime_process_text(in, text, nullptr, &address, report_other_signer);
    }
    out_text = str(text);
    if (signer)
        *signer = str(address);
    return code;
}

} // namespace

// Needs no certificates, so it runs without the fixture. The numbers 28 and 0xFFFFFFFF show that a
// status without a text of its own gets the general one instead of reading past a table.
TEST(SmimeStatus, TextsAndSystemErrors)
{
    EXPECT_STREQ(smime_status_text(0), "OK");
    EXPECT_STREQ(smime_status_text(17), "Cannot find the recipient's S/MIME certificate.");
    EXPECT_STREQ(smime_status_text(27), "There is no attached signature.");
    EXPECT_STREQ(smime_status_text(28), "An unknown error occurred.");
    EXPECT_STREQ(smime_status_text(0xFFFFFFFF), "An unknown error occurred.");
    // Left the system error, right the status it must turn into. Several errors share status 9. An
    // error of 0 becomes 2 and not 0, so smime_error_code() is only for use after something has
    // failed; its result never stands for success here.
    static const struct {
        uint32_t error;
        uint32_t code;
    } rows[] = {
        {0x80090001, 9}, {0x80090004, 9}, {0x80090005, 2}, {0x80090006, 7},  {0x80090007, 11},
        {0x80090008, 6}, {0x80090009, 9}, {0x8009000C, 9}, {0x8009000E, 8},  {0x80091007, 5},
        {0xC000A000, 5}, {0x8009200A, 9}, {0x8009200C, 13}, {0x8009310B, 9}, {6, 9},
        {8, 8},          {87, 9},         {170, 10},        {0, 2},          {0x8009200E, 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(smime_error_code(row.error), row.code) << std::hex << row.error;
}

// Ours read by openssl: detached and opaque signatures verify against the
// test root and carry the inner entity; encryption is AES-256-CBC and
// opens with the recipient's key and with the sender's.
TEST_F(SmimeTest, OursReadByOpenssl)
{
    std::string signed_detached, signed_opaque, encrypted, both;
    ASSERT_EQ(build(signed_detached, SMIME_FLAG_NO_ENCRYPT), 0u);
    // The text searched for stops inside the boundary value, so the rest of the boundary is left
    // open. The digest name must be there because a reader uses it to choose the hash.
    EXPECT_NE(signed_detached.find("Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
                                   "micalg=sha-256; boundary=\"signature."),
              std::string::npos);
    EXPECT_NE(signed_detached.find("Subject: Quarterly figures\r\n"), std::string::npos);
    ASSERT_EQ(build(signed_opaque, SMIME_FLAG_NO_ENCRYPT | SMIME_FLAG_OPAQUE), 0u);
    EXPECT_NE(signed_opaque.find("smime-type=signed-data"), std::string::npos);
    ASSERT_EQ(build(encrypted, SMIME_FLAG_NO_SIGN), 0u);
    ASSERT_EQ(build(both, 0), 0u);

    // Both forms have to pass two openssl commands, smime and cms. With -purpose smimesign the
    // first also checks that the signer's certificate may be used for S/MIME signing.
    for (const auto& [name, text] : {std::pair{"detached", signed_detached}, std::pair{"opaque", signed_opaque}}) {
        SCOPED_TRACE(name);
        const std::string in = save(std::string(name) + ".eml", text);
        ASSERT_EQ(openssl("smime -verify -purpose smimesign -CAfile ca.pem -in " + in + " -out " + name + ".out"), 0);
        EXPECT_EQ(lf(read_all(dir + "/" + name + ".out")), lf(k_content));
        ASSERT_EQ(openssl("cms -verify -CAfile ca.pem -in " + in + " -out " + name + ".cms.out"), 0);
    }

    // The cipher is looked up in openssl's printout of the structure, because a successful
    // decryption alone would not tell which cipher was used.
    const std::string enc = save("enc.eml", encrypted);
    EXPECT_NE(test_support::command_output("cd " + quote(dir) + " && openssl cms -cmsout -print -in enc.eml")
                  .find("aes-256-cbc"),
              std::string::npos);
    // alice appears only in From, and this message is not signed. Her key can open it only if
    // smime_build() encrypts to the sender's certificate besides those of the recipients.
    for (const char* who : {"bob", "alice"}) {
        SCOPED_TRACE(who);
        ASSERT_EQ(openssl(std::string("smime -decrypt -in enc.eml -recip ") + who + ".pem -inkey " + who +
                          ".key -out dec.out"),
                  0);
        EXPECT_EQ(lf(read_all(dir + "/dec.out")), lf(k_content));
    }
    // evilbob is in the address book too, and his address ends in bob's. If recipients were
    // matched by a part of the address, his key would open the message and this command would
    // succeed.
    EXPECT_NE(openssl("smime -decrypt -in enc.eml -recip evilbob.pem -inkey evilbob.key -out dec.out"), 0);

    // Signed, then encrypted: the decrypted layer is a signed message.
    save("both.eml", both);
    // The layers come off in the reverse of the order in which they were put on: bob's key first,
    // then the check of alice's signature on what came out.
    ASSERT_EQ(openssl("smime -decrypt -in both.eml -recip bob.pem -inkey bob.key -out both.dec"), 0);
    ASSERT_EQ(openssl("smime -verify -CAfile ca.pem -in both.dec -out both.out"), 0);
    EXPECT_EQ(lf(read_all(dir + "/both.out")), lf(k_content));
}

// Openssl's messages read by us: signed detached and opaque, encrypted in
// AES and in the old ciphers (3DES; RC2 through the legacy provider).
TEST_F(SmimeTest, OpensslMessagesReadByUs)
{
    save("entity.txt", k_entity);
    // From has to name alice, the signer: process() compares the two, and another address here
    // would turn status 0 into 7.
    const std::string headers = "-from alice@example.com -to bob@example.com -subject Figures";
    ASSERT_EQ(openssl("smime -sign -signer alice.pem -inkey alice.key -in entity.txt -out o-detached.eml " + headers), 0);
    ASSERT_EQ(
        openssl("smime -sign -nodetach -signer alice.pem -inkey alice.key -in entity.txt -out o-opaque.eml " + headers),
        0);
    std::string out, signer;
    EXPECT_EQ(process(read_all(dir + "/o-detached.eml"), out, &signer), 0u);
    // An empty address together with status 0 means that the signer is the sender. It is not a
    // missing result.
    EXPECT_EQ(signer, "");
    EXPECT_EQ(process(read_all(dir + "/o-opaque.eml"), out, &signer), 0u);
    EXPECT_EQ(signer, "");
    EXPECT_NE(out.find("The figures are in."), std::string::npos);
    EXPECT_NE(out.find("From: alice@example.com"), std::string::npos);

    // The messages that follow are encrypted to bob.pem, so the reader now needs bob's key. The
    // signatures above could be checked without it.
    use_my({"bob"});
    // openssl keeps RC2 and RC4 in its legacy provider. Naming a provider on the command line
    // stops the default one from being loaded by itself, so both are named.
    static const struct {
        const char* cipher;
        const char* note;
    } ciphers[] = {
        {"-aes256", "RFC 8551's cipher"},
        {"-des3", "old mail: 3DES"},
        {"-rc2-40 -provider legacy -provider default", "old mail: RC2, legacy provider"},
        {"-rc4 -provider legacy -provider default", "old mail: RC4, legacy provider"},
    };
    for (const auto& row : ciphers) {
        SCOPED_TRACE(row.note);
        ASSERT_EQ(openssl(std::string("smime -encrypt ") + row.cipher + " -in entity.txt -out o-enc.eml " + headers +
                          " bob.pem"),
                  0);
        String text;
        // Encrypted without a signature inside: decrypted, but not signed.
        EXPECT_EQ(smime_check_opaque(s8(read_all(dir + "/o-enc.eml")), text), 3u);
        // Status 3 does not empty the output: the decrypted text comes back under the headers of
        // the outer message. A caller must therefore go by the status, not by the presence of
        // text, to tell signed from unsigned.
        EXPECT_NE(str(text).find("The figures are in."), std::string::npos);
        EXPECT_NE(str(text).find("Subject: Figures"), std::string::npos);
    }

    // Signed by alice, then encrypted for bob: decrypted and verified.
    ASSERT_EQ(openssl("smime -encrypt -aes256 -in o-detached.eml -out o-both.eml " + headers + " bob.pem"), 0);
    bool was_encrypted = false;
    // One call takes off both layers. Status 0 needs bob's key to fit and alice's signature inside
    // to hold.
    EXPECT_EQ(process(read_all(dir + "/o-both.eml"), out, &signer, &was_encrypted), 0u);
    EXPECT_TRUE(was_encrypted);
    // A message for someone else: no key of the store fits.
    use_my({"evilbob"});
    // evilbob does have a private key, only not one the message was encrypted to, so this is a
    // different case from an empty store.
    EXPECT_EQ(process(read_all(dir + "/o-both.eml"), out, &signer), 13u);
}

// Here openssl makes the certificates but touches no message: alice builds, and our own reader
// takes the result apart. The first half covers a message both signed and encrypted, the second an
// opaque signature.
TEST_F(SmimeTest, RoundTripThroughOurOwnReader)
{
    std::string both, out, signer;
    ASSERT_EQ(build(both, 0), 0u);
    // Has to come after build(), which signs with the key found in MY. From here on only the
    // recipient's key is there.
    use_my({"bob"});
    bool was_encrypted = false;
    EXPECT_EQ(process(both, out, &signer, &was_encrypted), 0u);
    EXPECT_TRUE(was_encrypted);
    // Decrypted, then verified: what comes back is the signed entity under
    // the message's headers, the signature part gone.
    EXPECT_NE(out.find("Subject: Quarterly figures\r\n"), std::string::npos);
    EXPECT_EQ(out.find("multipart/signed"), std::string::npos);
    EXPECT_EQ(out.find("smime.p7s"), std::string::npos);
    // Compares the last k_content.size() characters, so the signed entity must end the text, with
    // nothing after it, not even the line break that belongs to the boundary.
    EXPECT_EQ(out.substr(out.size() - k_content.size()), k_content);

    std::string opaque;
    // The next message is signed again, which needs alice's key back in the store.
    use_my({"alice"});
    ASSERT_EQ(build(opaque, SMIME_FLAG_NO_ENCRYPT | SMIME_FLAG_OPAQUE), 0u);
    EXPECT_EQ(process(opaque, out, &signer), 0u);
    EXPECT_NE(out.find("From: Alice Example <alice@example.com>\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n\r\nThe figures are in.\r\n"), std::string::npos);
}

// What must be refused: a body changed after signing, a signer whose address
// is not the sender's, a chain to a root nobody trusts, an expired signer,
// and a "signed" message without a signature.
TEST_F(SmimeTest, RefusesWhatDoesNotHold)
{
    std::string signed_text, out, signer;
    ASSERT_EQ(build(signed_text, SMIME_FLAG_NO_ENCRYPT), 0u);
    std::string tampered = signed_text;
    // Replaces the 7 letters of "figures", so the line becomes "The figures ARE are in." while the
    // signature stays as it was. The search uses the longer phrase because "figures" alone would
    // first be found in the Subject, which the signature does not cover.
    tampered.replace(tampered.find("figures are in"), 7, "figures ARE");
    EXPECT_EQ(process(tampered, out, &signer), 5u);

    // bob signs mail that claims to be from alice.
    use_my({"bob"});
    // From still says alice, but the only key in MY is now bob's. The signature itself is sound;
    // the status comes from comparing the signer's address with the sender's.
    ASSERT_EQ(build(signed_text, SMIME_FLAG_NO_ENCRYPT), 0u);
    EXPECT_EQ(process(signed_text, out, &signer), 7u);
    EXPECT_EQ(signer, "bob@example.com");
    ASSERT_EQ(build(signed_text, SMIME_FLAG_NO_ENCRYPT | SMIME_FLAG_OPAQUE), 0u);
    EXPECT_EQ(process(signed_text, out, &signer), 7u);

    // Both signers carry alice's address and the mail is from alice, so the comparison of
    // addresses has nothing to object to. Only the chain or the validity period can produce these
    // codes, and they must be the same for detached and opaque signatures.
    static const struct {
        const char* who;
        uint32_t code;
    } signers[] = {{"fake", 19}, {"expired", 18}};
    for (const auto& row : signers) {
        SCOPED_TRACE(row.who);
        save("entity.txt", k_entity);
        ASSERT_EQ(openssl(std::string("smime -sign -signer ") + row.who + ".pem -inkey " + row.who +
                          ".key -in entity.txt -out bad.eml -from alice@example.com -to bob@example.com -subject X"),
                  0);
        EXPECT_EQ(process(read_all(dir + "/bad.eml"), out, &signer), row.code);
        ASSERT_EQ(openssl(std::string("smime -sign -nodetach -signer ") + row.who + ".pem -inkey " + row.who +
                          ".key -in entity.txt -out bad.eml -from alice@example.com -to bob@example.com -subject X"),
                  0);
        EXPECT_EQ(process(read_all(dir + "/bad.eml"), out, &signer), row.code);
    }

    // The second part is no signature.
    std::string octet = k_message;
    // 42 is the length of the header being searched for (14 + 11 + 17 characters), so it is
    // exchanged whole and its line break stays.
    octet.replace(octet.find("Content-Type: text/plain; charset=us-ascii"), 42,
                  "Content-Type: multipart/signed; boundary=\"b\"");
    // A length of 0 turns the replacement into an insertion in front of the body. The original
    // text is left behind the closing boundary, where it belongs to no part.
    octet.replace(octet.find("The figures"), 0,
                  "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: application/octet-stream\r\n\r\n"
                  "AAAA\r\n--b--\r\n");
    EXPECT_EQ(process(octet, out, &signer), 3u);
    EXPECT_EQ(process(k_message, out, &signer), 3u);
    // Empty input has a status of its own and is not counted as an unsigned message, which gives
    // 3.
    EXPECT_EQ(process("", out, &signer), 12u);
    // Signed data without a signer (certificates only): never "OK".
    ASSERT_EQ(openssl("crl2pkcs7 -nocrl -certfile alice.pem -outform DER -out certs.p7 && openssl base64 -in certs.p7 "
                      "-out certs.b64"),
              0);
    // The body is a PKCS#7 structure with alice's certificate in it but without any signer. The
    // header claims signed-data, so only a look at the signers shows that nothing was signed.
    const std::string degenerate = "From: alice@example.com\r\nTo: bob@example.com\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                                   read_all(dir + "/certs.b64");
    EXPECT_EQ(process(degenerate, out, &signer), 3u);
    String opened;
    EXPECT_EQ(smime_check_opaque(s8(degenerate), opened), 3u);
    String ignored;
    // The same message gives 3 from process(). smime_check_opaque() looks only for a signature
    // that encloses its content, and 27 is the status whose text says there is none attached.
    EXPECT_EQ(smime_check_opaque(s8(k_message), ignored), 27u);

    // Damaged CMS data anywhere is an error, never "OK" and never a crash.
    for (const char* kind : {"enveloped-data", "signed-data"}) {
        for (const char* body : {"AAAA", "MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBglghkgBZQMEAgEFADCABgkqhkiG9w0BBwGg", ""}) {
            SCOPED_TRACE(std::string(kind) + " " + body);
            const std::string damaged = std::string("From: alice@example.com\r\nContent-Type: application/pkcs7-mime; "
                                                    "smime-type=") +
                                        kind + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body + "\r\n";
            EXPECT_NE(process(damaged, out, &signer), 0u);
        }
    }
    // The store has held bob since the case further up. With his key the status would already be 7
    // for the address, and the check below would prove nothing about the damaged signature.
    use_my({"alice"});
    std::string bad_signature;
    ASSERT_EQ(build(bad_signature, SMIME_FLAG_NO_ENCRYPT), 0u);
    const std::string marker = "filename=\"smime.p7s\"\r\n\r\n";
    const size_t sig = bad_signature.find(marker);
    ASSERT_NE(sig, std::string::npos);
    // Starts 100 characters into the base64 text and overwrites 40 without changing the length of
    // the message. "A" is a valid base64 letter, so the damage lands in the decoded signature data
    // while the signed text stays intact.
    bad_signature.replace(sig + marker.size() + 100, 40, std::string(40, 'A'));
    EXPECT_NE(process(bad_signature, out, &signer), 0u);
}

// A signature that holds but was made by another address than From: an
// error for every caller, except one that names the signer to the reader,
// which gets 0 and the signer's address. Nothing else gets through that
// way: a broken chain, an expired signer, a weak digest and a signer
// without an address keep their codes, and a signer with the sender's
// address beside another one is the sender.
TEST_F(SmimeTest, AnotherSignerNamedOnlyWhenAsked)
{
    save("entity.txt", k_entity);
    // Some rows have two faults, which fixes the order in which they are reported. fake and
    // expired carry alice's address while From is bob, and yet the codes are 19 and 18, not 7. The
    // SHA-1 row is signed by bob for alice and gives 6. So a difference of address is reported
    // only when nothing else is wrong, and only then can it be lifted to 0.
    static const struct {
        const char* signers; // openssl options
        const char* from;
        uint32_t code;       // by default
        uint32_t named_code; // when the caller names other signers
        const char* address; // signer_address after either
        const char* note;
    } rows[] = {
        {"-signer alice.pem -inkey alice.key", "alice@example.com", 0, 0, "", "the sender"},
        {"-signer bob.pem -inkey bob.key", "alice@example.com", 7, 0, "bob@example.com", "another address"},
        {"-signer evilbob.pem -inkey evilbob.key", "bob@example.com", 7, 0, "evilbob@example.com",
         "an address holding the sender's"},
        {"-signer bob.pem -inkey bob.key -signer alice.pem -inkey alice.key", "alice@example.com", 0, 0, "",
         "another signer beside the sender"},
        {"-signer nomail.pem -inkey nomail.key", "alice@example.com", 7, 7, "", "a signer without an address"},
        {"-signer fake.pem -inkey fake.key", "bob@example.com", 19, 19, "alice@example.com", "a root nobody trusts"},
        {"-signer expired.pem -inkey expired.key", "bob@example.com", 18, 18, "alice@example.com", "expired"},
        {"-md sha1 -signer bob.pem -inkey bob.key", "alice@example.com", 6, 6, "bob@example.com", "SHA-1"},
    };
    // Each row is signed twice, detached and opaque, and each message is read twice: first by
    // default through smime_process_text(), then through smime_process() with report_other_signer
    // set.
    for (const auto& row : rows) {
        for (const char* form : {"", " -nodetach"}) {
            SCOPED_TRACE(std::string(row.note) + form);
            ASSERT_EQ(openssl(std::string("smime -sign") + form + " " + row.signers +
                              " -in entity.txt -out other.eml -to bob@example.com -subject X -from " + row.from),
                      0);
            const std::string message = read_all(dir + "/other.eml");
            std::string out, signer;
            EXPECT_EQ(process(message, out, &signer), row.code);
            EXPECT_EQ(signer, row.address);
            // Starts as true, so the check for false below proves that smime_process() wrote the
            // value and did not just leave it alone.
            bool was_encrypted = true;
            EXPECT_EQ(process(message, out, &signer, &was_encrypted, true), row.named_code);
            EXPECT_EQ(signer, row.address);
            EXPECT_FALSE(was_encrypted);
            if (row.named_code == 0) {
                EXPECT_NE(out.find("The figures are in."), std::string::npos);
            }
        }
    }
    // Those without an address to compare (the spam filter's) still refuse
    // another signer.
    ASSERT_EQ(openssl("smime -sign -signer bob.pem -inkey bob.key -in entity.txt -out other.eml -to bob@example.com "
                      "-subject X -from alice@example.com"),
              0);
    String ignored;
    EXPECT_EQ(smime_process_text(s8(read_all(dir + "/other.eml")), ignored, nullptr, nullptr), 7u);
}

// What a signature vouches for is what is shown, and only a sound digest
// vouches: openssl signs with SHA-256, SHA-512, SHA-1 and MD5, detached and
// opaque; a multipart/signed gets a third, unsigned part, before or after
// the signed one. out_text is the signed entity under the message's
// headers, exactly as verified, or nothing.
TEST_F(SmimeTest, SignedPartsAndDigests)
{
    save("entity.txt", k_entity);
    const std::string headers = " -from alice@example.com -to bob@example.com -subject Figures";
    // Uses EXPECT_EQ because a fatal assertion returns without a value and cannot stand in a
    // lambda that returns a string. The next call overwrites signed.eml, so the text is read back
    // at once.
    auto signed_by_openssl = [&](const std::string& tool_and_options) {
        EXPECT_EQ(openssl(tool_and_options + " -signer alice.pem -inkey alice.key -in entity.txt -out signed.eml" +
                          headers),
                  0)
            << tool_and_options;
        return read_all(dir + "/signed.eml");
    };
    // A part added to a multipart/signed after signing: at the end, or as
    // the first part.
    auto with_part = [](std::string message, bool first) {
        // The 10 steps over boundary= and its opening quote, and the value ends at the next quote:
        // boundary="abc" gives "--abc", the form of a delimiter line.
        const size_t at = message.find("boundary=\"") + 10;
        const std::string boundary = "--" + message.substr(at, message.find('"', at) - at);
        const std::string part = boundary + "\nContent-Type: text/plain\n\nNew bank account: 666.\n";
        // The first match is the first delimiter line and not the header, because there the value
        // follows a quote and not two dashes. With "--" added the search finds the closing
        // delimiter, so the part goes in after the signature.
        if (first)
            message.insert(message.find(boundary), part);
        else
            message.insert(message.find(boundary + "--"), part);
        return message;
    };
    // Three rows are based on this message: as it is, and with a part put in after or before. The
    // signed part and the signature are the same in the three, so a refusal can only come from the
    // extra part.
    const std::string good = signed_by_openssl("smime -sign -md sha256");
    // There are two kinds of refusal. A digest that is too weak gives an error but still shows the
    // signed entity; an extra part gives an error and no text at all, since a reader could take
    // the unsigned part for signed.
    struct Row {
        std::string message;
        uint32_t code;
        bool shown; // out_text holds the signed entity
        const char* note;
    } rows[] = {
        {good, 0, true, "detached, SHA-256"},
        {signed_by_openssl("smime -sign -md sha512"), 0, true, "detached, SHA-512"},
        {signed_by_openssl("cms -sign -md sha256"), 0, true, "cms, detached, SHA-256"},
        {signed_by_openssl("smime -sign -nodetach -md sha256"), 0, true, "opaque, SHA-256"},
        {signed_by_openssl("smime -sign -md sha1"), SMIME_UNKNOWN_ALGORITHM, true, "detached, SHA-1"},
        {signed_by_openssl("smime -sign -md md5"), SMIME_UNKNOWN_ALGORITHM, true, "detached, MD5"},
        {signed_by_openssl("cms -sign -md sha1"), SMIME_UNKNOWN_ALGORITHM, true, "cms, detached, SHA-1"},
        {signed_by_openssl("smime -sign -nodetach -md sha1"), SMIME_UNKNOWN_ALGORITHM, true, "opaque, SHA-1"},
        {signed_by_openssl("smime -sign -nodetach -md md5"), SMIME_UNKNOWN_ALGORITHM, true, "opaque, MD5"},
        {with_part(good, false), SMIME_NOT_MIME, false, "a third part after the signature"},
        {with_part(good, true), SMIME_NOT_MIME, false, "a third part before the signed one"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::string out, signer = "unset";
        EXPECT_EQ(process(row.message, out, &signer), row.code);
        if (!row.shown) {
            EXPECT_EQ(out, "");
            continue;
        }
        // The message's own headers over the signed entity (openssl signs
        // the file whole, its last line break too); no signature part and
        // no other part.
        ASSERT_GE(out.size(), k_entity.size());
        // The size check above matters for this line: sizes are unsigned, so for a shorter text
        // the subtraction would wrap round and substr() would throw.
        EXPECT_EQ(out.substr(out.size() - k_entity.size()), k_entity);
        EXPECT_NE(out.find("Subject: Figures\r\n"), std::string::npos);
        EXPECT_EQ(out.find("pkcs7"), std::string::npos);
        EXPECT_EQ(out.find("666"), std::string::npos);
        // The result is parsed once more, because a text with the right pieces in it could still
        // be a wrong message. Its type must now be the entity's text/plain, no longer the
        // multipart or pkcs7 type of the message that was read.
        CrackedEmail shown;
        ASSERT_TRUE(shown.crack(s8(out)));
        EXPECT_EQ(str(shown.from_address()), "alice@example.com");
        EXPECT_TRUE(shown.type.equals_cstr("text") && shown.subtype.equals_cstr("plain"));
    }
}

// Goes through the statuses smime_build() gives when it cannot do what was asked. The order
// counts: bob is in the address book for the first half, then the book holds only evilbob, and the
// MY location is replaced last of all.
TEST_F(SmimeTest, BuildRefusals)
{
    std::string out = "untouched";
    // Three requests end in 9: both steps switched off, a message without a blank line between
    // headers and body, and encryption for a message that names no recipient.
    EXPECT_EQ(build(out, SMIME_FLAG_NO_SIGN | SMIME_FLAG_NO_ENCRYPT), 9u);
    // build() copies a fresh String here, so an empty text means that smime_build() put nothing
    // into its result.
    EXPECT_EQ(out, "");
    EXPECT_EQ(build(out, SMIME_FLAG_NO_ENCRYPT, "From: a@example.com\r\nTo: b@example.com\r\nno blank line\r\n"), 9u);
    EXPECT_EQ(build(out, SMIME_FLAG_NO_SIGN, "From: alice@example.com\r\nSubject: x\r\n\r\nbody\r\n"), 9u);

    // Every recipient (Cc too) needs a certificate; the ones without are
    // named, and a message signed first can still go out signed.
    const std::string message = "From: alice@example.com\r\nTo: bob@example.com\r\nCc: Carol <carol@example.com>, "
                                "dave@example.com\r\nSubject: x\r\n\r\nbody\r\n";
    String missing;
    EXPECT_EQ(build(out, 0, message, &missing), 17u);
    // bob has a certificate and is not listed. The others appear as bare addresses in the order of
    // the header, without Carol's display name.
    EXPECT_EQ(str(missing), "carol@example.com, dave@example.com");
    // Signing comes first, so status 17 arrives together with a message that is signed but not
    // encrypted. A caller must look at the status before it sends: text in the result does not
    // mean that the content is hidden.
    EXPECT_NE(out.find("multipart/signed"), std::string::npos);
    EXPECT_EQ(build(out, SMIME_FLAG_NO_SIGN, message, &missing), 17u);

    // An address that merely contains bob's is not bob's certificate.
    use_book({"evilbob"});
    EXPECT_EQ(build(out, SMIME_FLAG_NO_SIGN, k_message, &missing), 17u);
    // The list is written anew by each call; carol and dave from the calls above are gone.
    EXPECT_EQ(str(missing), "bob@example.com");

    // No signer certificate by that name.
    String result;
    // Called directly, since build() never passes a signer name. The name is looked up in MY,
    // where only alice is.
    EXPECT_EQ(smime_build(result, s8("Nobody"), s8(k_message), SMIME_FLAG_NO_ENCRYPT, nullptr, nullptr, nullptr), 16u);
    // A store folder open to others holds no keys we trust.
    const std::string open_folder = dir + "/open-my";
    mkdir(open_folder.c_str(), 0755);
    // mkdir() lets the umask take bits away from the mode it is given, and a strict umask would
    // leave the folder private. chmod() sets the mode exactly.
    chmod(open_folder.c_str(), 0755);
    ASSERT_TRUE(pf_cert_store_location_set("MY", open_folder.c_str()));
    EXPECT_EQ(build(out, SMIME_FLAG_NO_ENCRYPT), 26u);
}

TEST_F(SmimeTest, CertificateLookupAndFields)
{
    // The counts further down rest on this list: five names, each with its key.
    use_my({"alice", "expired", "future", "nomail", "bob"});
    SmimeStore my;
    ASSERT_TRUE(my.open_my());
    SmimeCertificate cert;
    // "Alice" matches the valid and the expired certificate: the valid one,
    // with the later NotAfter, wins.
    ASSERT_TRUE(smime_certificate_find(my, s8("alice"), cert));
    EXPECT_EQ(str(cert.display_name()), "Alice Example");
    EXPECT_EQ(str(cert.email()), "alice@example.com");
    // Found although it is not valid yet: the search by name prefers a later end date but does not
    // leave out certificates by their period. Judging the period is left to
    // smime_certificate_test().
    ASSERT_TRUE(smime_certificate_find(my, s8("Future"), cert));
    EXPECT_EQ(str(cert.email()), "future@example.com");
    EXPECT_FALSE(smime_certificate_find(my, s8("nobody"), cert));
    // The address in the certificate is in lower case, so the comparison must not depend on case.
    ASSERT_TRUE(smime_address_certificate_find(my, s8("BOB@example.com"), cert));
    EXPECT_EQ(str(cert.display_name()), "Bob Example");

    // The expected values are the subject that pki() gave to the ca root, for example ST=Oregon
    // for the province, read here from the issuer name of bob's certificate.
    EXPECT_EQ(test_world::ustr(cert.issuer_name_w()), u"Ostrel Test Root");
    EXPECT_EQ(test_world::ustr(cert.issuer_organization_w()), u"Ostrel Tests");
    EXPECT_EQ(test_world::ustr(cert.issuer_country_w()), u"US");
    EXPECT_EQ(test_world::ustr(cert.issuer_province_w()), u"Oregon");
    EXPECT_EQ(test_world::ustr(cert.issuer_city_w()), u"Portland");
    EXPECT_EQ(cert.version(), 3);
    // The ca root starts at serial 1000 and bob's is its second certificate, so openssl prints
    // serial=1001. serial_hex() must give the same digits, without a prefix or separators.
    const std::string serial =
        test_support::command_output("cd " + quote(dir) + " && openssl x509 -noout -serial -in bob.pem");
    EXPECT_EQ("serial=" + str(cert.serial_hex()) + "\n", serial);

    DateTime from, to;
    ASSERT_TRUE(cert.valid_from(from));
    ASSERT_TRUE(cert.valid_to(to));
    // Made within the run, so it may start in this very second.
    EXPECT_GE(DateTime(DateTime::now).seconds_between(from), 0);
    EXPECT_FALSE(to.is_past());

    // Walks the store until next_in() returns false; a certificate that came twice or was skipped
    // would change the count.
    int count = 0, with_key = 0;
    SmimeCertificate each;
    while (each.next_in(my)) {
        ++count;
        with_key += pf_cert_has_private_key(each.get()) ? 1 : 0;
    }
    EXPECT_EQ(count, 5);
    EXPECT_EQ(with_key, 5);
    SmimeCertificate first;
    ASSERT_TRUE(smime_first_private_key_certificate(my, first));

    // PKCS#12: the right password opens it, a wrong one does not.
    ASSERT_EQ(openssl("pkcs12 -export -in alice.pem -inkey alice.key -out alice.p12 -passout pass:s3cret"), 0);
    const std::string p12 = dir + "/alice.p12";
    String path_w;
    ASSERT_TRUE(multibyte_to_wide(p12.data(), static_cast<int>(p12.size()), path_w, 65001));
    SmimeStore file;
    // The same store object is used again after the failure, so a refused password must leave it
    // able to load the file.
    EXPECT_FALSE(file.load_pfx(path_w, test_world::s16(u"wrong")));
    // Read straight after the failed load, before another call can replace the error.
    EXPECT_EQ(pf_last_error(), 86u);
    ASSERT_TRUE(file.load_pfx(path_w, test_world::s16(u"s3cret")));
    SmimeCertificate keyed;
    ASSERT_TRUE(smime_first_private_key_certificate(file, keyed));
    EXPECT_TRUE(pf_cert_has_private_key(keyed.get()));
    EXPECT_EQ(str(keyed.email()), "alice@example.com");
}

// --- The settings group's parameters and its Test and Info checks ---

namespace {

// A configuration key of the test's own in a fixture installation, so that
// passwords can be stored encrypted.
class SmimeSettingsTest : public SmimeTest {
protected:
    // The base class goes first because openssl() needs dir. The settings file is written before
    // the folders are set up and before config_cipher() is asked for, so the key is in place when
    // it is needed.
    void SetUp() override
    {
        SmimeTest::SetUp();
        root = test_world::temp_folder("smime-install-");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share/korvex").c_str(), 0700), 0);
        // 56 random bytes become 112 hexadecimal digits. tr turns them into capitals and removes
        // the final line break, which would otherwise make it 113 characters and end up in the
        // settings file.
        const std::string key = test_support::command_output("openssl rand -hex 56 | tr a-f A-F | tr -d '\\n'");
        ASSERT_EQ(key.size(), 112u);
        write_file(root + "/share/korvex/settings.ini", "[Korvex]\nConfigurationKey=" + key + "\n");
        framework_program_folder_set((root + "/bin").c_str());
        framework_folders_init();
        // Without a cipher the password checks would say nothing about encryption, so the test
        // stops here.
        ASSERT_NE(config_cipher(), nullptr);
        ASSERT_EQ(openssl("pkcs12 -export -in alice.pem -inkey alice.key -out settings.p12 -passout pass:Pa55-word"), 0);
    }
    // Takes the set-up back in reverse order: first the folders, then the program folder they were
    // derived from, and last the certificate stores of the base class.
    void TearDown() override
    {
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        SmimeTest::TearDown();
    }
    static String wide_path(const std::string& path)
    {
        String out;
        multibyte_to_wide(path.data(), static_cast<int>(path.size()), out, 65001);
        return out;
    }

    // A member is constructed together with the fixture, so this folder exists before SetUp()
    // starts.
    test_world::ConfigFolder config{"smime-config-"};
    std::string root;
};

// The way back from wide_path(), with the same code page, so that wide texts can be compared with
// plain literals.
std::string wide_text(const String& w)
{
    String out;
    wide_string_to_multibyte(w, out, 65001, nullptr, 0);
    return str(out);
}

} // namespace

// Covers both sources of a signing certificate, a name in the system store and a PKCS#12 file.
// Where the parameters come out, a message is built with them too, so they have to be usable and
// not merely present.
TEST_F(SmimeSettingsTest, SigningParameters)
{
    SmimeSettings settings;
    ASSERT_TRUE(smime_password_store(test_world::s16(u"Pa55-word"), settings.password_stored));
    EXPECT_EQ(str(settings.password_stored).find("Pa55-word"), std::string::npos);
    EXPECT_EQ(test_world::ustr(smime_password_read(settings.password_stored)), u"Pa55-word");
    // A value stored before encryption reads as it stands.
    EXPECT_EQ(test_world::ustr(smime_password_read(s8("Pa55-word"))), u"Pa55-word");

    // One state of the settings and what must come of it. field tells which setting the problem
    // belongs to and is compared only in the rows that have a problem.
    struct Case {
        bool in_store, in_file;
        const char* subject;
        const char* path;
        const char16_t* password;
        bool encrypt;
        const char* problem; // null: the parameters come out
        SmimeSettingsField field;
        uint32_t flags;
    };
    // With encrypt off the flags are 2, with it on they are 0, the value that asks for signing and
    // encryption. The last row fills in a subject and a path but chooses neither source, and must
    // fail rather than guess one.
    const Case cases[] = {
        {false, true, "", "settings.p12", u"Pa55-word", false, nullptr, SmimeSettingsField::group, 2},
        {false, true, "", "settings.p12", u"Pa55-word", true, nullptr, SmimeSettingsField::group, 0},
        {false, true, "", "missing.p12", u"Pa55-word", false, "The S/MIME certificate file does not exist.",
         SmimeSettingsField::path, 0},
        {false, true, "", "settings.p12", u"wrong", false,
         "Failed to load the S/MIME certificate.  Either the file is not a valid certificate, or the password is "
         "incorrect.",
         SmimeSettingsField::path, 0},
        {false, true, "", "ca.cnf", u"", false,
         "Failed to load the S/MIME certificate.  Either the file is not a valid certificate, or the password is "
         "incorrect.",
         SmimeSettingsField::path, 0},
        {true, false, "alice", "", u"", false, nullptr, SmimeSettingsField::group, 2},
        {true, false, "", "", u"", false, "You must specify the subject name.", SmimeSettingsField::subject, 0},
        {true, false, "Nobody", "", u"", false,
         "Failed to find the subject \"Nobody\" in the system certificate store.", SmimeSettingsField::subject, 0},
        {false, false, "alice", "settings.p12", u"", false,
         "You must choose which method is used to obtain the signing certificate.", SmimeSettingsField::in_store, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + "|" + c.path + "|" + (c.problem ? c.problem : "ok"));
        // One settings object serves all rows, so each setting that a row describes is assigned
        // anew; one left out would carry over from the row before.
        settings.in_store = c.in_store;
        settings.in_file = c.in_file;
        settings.subject = s8(c.subject);
        // An empty path has to stay empty. With dir in front it would name an existing folder and
        // test something else.
        settings.path_w = *c.path ? wide_path(dir + "/" + c.path) : String();
        ASSERT_TRUE(smime_password_store(test_world::s16(c.password), settings.password_stored));
        settings.encrypt = c.encrypt;
        // No row expects 99, so a success that forgot to set the flags would be noticed.
        uint32_t flags = 99;
        SmimeStore signing, recipients;
        SmimeCertificate signer;
        SmimeSettingsProblem problem;
        const bool ok = settings.signing_parameters(flags, signing, recipients, signer, problem);
        if (!c.problem) {
            ASSERT_TRUE(ok) << str(problem.text);
            EXPECT_EQ(flags, c.flags);
            EXPECT_EQ(str(signer.email()), "alice@example.com");
            // What the sender then does with them.
            String out;
            // Hands over the returned stores and signer where build() passes null. When the flags
            // are 0, recipients must also lead to bob's certificate, because k_message is
            // addressed to him.
            EXPECT_EQ(smime_build(out, String(), s8(k_message), flags, &signing, &recipients, &signer), 0u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(str(problem.text), c.problem);
            EXPECT_EQ(problem.field, c.field);
        }
    }
}

TEST_F(SmimeSettingsTest, TestAndInfoChecks)
{
    use_my({"alice", "expired", "future", "nomail"});
    SmimeStore my;
    ASSERT_TRUE(my.open_my());
    // Looks the certificate up by name and returns the text of the check, while good receives its
    // yes or no. Both are compared each time, as a right text with a wrong result would mislead
    // the caller.
    auto verdict = [&](const char* subject, bool& good) {
        SmimeCertificate cert;
        EXPECT_TRUE(smime_certificate_find(my, s8(subject), cert)) << subject;
        String text;
        good = smime_certificate_test(cert, text);
        return wide_text(text);
    };
    bool good = false;
    EXPECT_EQ(verdict("Alice Example", good), "No problems detected.");
    EXPECT_TRUE(good);
    EXPECT_EQ(verdict("Alice Expired", good), "The certificate has expired.");
    EXPECT_FALSE(good);
    // The local date of the moment the certificate was made to start, not
    // of "now" plus a day: the two differ when the run straddles midnight.
    std::tm from;
    localtime_r(&pki().future_from, &from);
    // tm_mon counts from 0 and tm_year from 1900, and nothing is padded: a month of 2, a day of 5
    // and a year of 131 give 3/5/2031.
    const std::string date = std::to_string(from.tm_mon + 1) + "/" + std::to_string(from.tm_mday) + "/" +
                             std::to_string(from.tm_year + 1900);
    EXPECT_EQ(verdict("Future", good), "The certificate is not valid until " + date);
    EXPECT_FALSE(good);
    // The period starts at its first second: on the clock at that second
    // the certificate holds, a millisecond before it does not yet.
    {
        // Static because the clock function below captures nothing and can reach only a variable
        // with static storage. Assigning to it moves the clock for the next verdict().
        static int64_t s_clock_ms = 0;
        const pf_clock_source previous = pf_clock_source_set([] { return s_clock_ms; });
        // future_from counts seconds and the clock milliseconds. With a start at second 1000 the
        // first check runs at 1000400, inside the first valid second, and the second one at
        // 999999, the last millisecond before it.
        s_clock_ms = int64_t(pki().future_from) * 1000 + 400;
        EXPECT_EQ(verdict("Future", good), "No problems detected.");
        EXPECT_TRUE(good);
        s_clock_ms = int64_t(pki().future_from) * 1000 - 1;
        EXPECT_EQ(verdict("Future", good), "The certificate is not valid until " + date);
        EXPECT_FALSE(good);
        // The clock must go back before the block ends, or the later checks and tests would run at
        // a false time. The block uses only EXPECT checks, which do not return early, so this line
        // is reached even when one fails.
        pf_clock_source_set(previous);
    }

    // Copies the rows in the order in which smime_certificate_info() adds them, as pairs of field
    // and value, so that both names and positions can be compared.
    auto fields = [&](const char* subject) {
        SmimeCertificate cert;
        EXPECT_TRUE(smime_certificate_find(my, s8(subject), cert));
        Vector<SmimeInfoRow, false> rows;
        smime_certificate_info(cert, rows);
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < rows.count; ++i)
            out.emplace_back(wide_text(rows.at(i)->field), wide_text(rows.at(i)->value));
        return out;
    };
    const auto alice = fields("Alice Example");
    std::vector<std::string> names;
    for (const auto& row : alice)
        names.push_back(row.first);
    // The order is part of what is checked, and the indexes below depend on it: 1 is Email, 9 is
    // Issuer City and 10 is Version.
    EXPECT_EQ(names, (std::vector<std::string>{"Friendly Name", "Email", "Subject", "Valid From", "Valid To",
                                               "Issuer Name", "Issuer Organization", "Issuer Country",
                                               "Issuer Province", "Issuer City", "Version", "Serial Number"}));
    EXPECT_EQ(alice[1].second, "alice@example.com");
    EXPECT_EQ(alice[9].second, "Portland");
    EXPECT_EQ(alice[10].second, "3");
    // No e-mail name: no "Email" row.
    for (const auto& row : fields("No Mail"))
        EXPECT_NE(row.first, "Email");
}
