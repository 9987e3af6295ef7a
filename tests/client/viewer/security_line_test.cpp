// The security line: the line composed from S/MIME, DKIM and DomainKeys
// results; stored results read only from the block our spam step writes on
// top of a stored message; and messages signed by dkimpy's dkimsign,
// libopendkim's opendkim-testmsg and our own DomainKeys signer, verified
// with keys served by a test look-up.

#include "client/viewer/header_summary.h"

#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_cracked_email.h"
#include "message/kx_smime.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace ostrel;
using test_world::s8;
using test_world::str;

namespace {

// The two DKIM flags come first, then the two DomainKeys flags, and in each pair the failure
// stands before the pass: results(true, false, false, true) means DKIM failed and DomainKeys
// passed.
SignatureResults results(bool dkim_failed, bool dkim_passed, bool dk_failed, bool dk_passed)
{
    SignatureResults r;
    r.dkim_failed = dkim_failed;
    r.dkim_passed = dkim_passed;
    r.domainkeys_failed = dk_failed;
    r.domainkeys_passed = dk_passed;
    return r;
}

TEST(SecurityLine, ComposedInOrder)
{
    // Taken from the library so that the row for status 7 does not repeat its wording. The copy
    // widens one char at a time, which holds only for ASCII text.
    const std::u16string smime7 = [] {
        std::string t = kx::smime_status_text(7);
        return std::u16string(t.begin(), t.end());
    }();
    // Each row holds the four inputs, then the text and the warning expected. The parts come in a
    // fixed order, S/MIME, encryption, DKIM, DomainKeys, joined by \r\n with none at the end.
    // Statuses 3 and 4 add no S/MIME part, so without signature results the text is empty. One bad
    // part is enough for the warning: a DKIM failure next to a DomainKeys pass still warns, and so
    // does status 0 once a different signer is named.
    static const struct {
        uint32_t status;
        bool encrypted;
        const char16_t* signer;
        SignatureResults r;
        std::u16string text;
        bool warning;
    } rows[] = {
        {3, false, u"", results(false, false, false, false), u"", false},
        {4, false, u"", results(false, false, false, false), u"", false},
        {0, false, u"", results(false, false, false, false), u"S/MIME verified", false},
        {0, true, u"", results(false, true, false, false), u"S/MIME verified\r\nS/MIME encrypted\r\nDKIM verified", false},
        {0, false, u"mallory@example.org", results(false, false, false, false),
         u"S/MIME signed, but by a different sender (mallory@example.org)", true},
        {3, false, u"", results(true, false, false, true), u"DKIM failed verification\r\nDomainKeys verified", true},
        {3, false, u"", results(false, true, false, true), u"DKIM verified\r\nDomainKeys verified", false},
        {3, false, u"", results(false, false, true, false), u"DomainKeys failed verification", true},
        {7, false, u"", results(false, true, false, false), u"S/MIME: " + smime7 + u"\r\nDKIM verified", true},
        {0x12345, false, u"", results(false, false, false, false), u"S/MIME: An unknown error occurred.", true},
    };
    for (const auto& row : rows) {
        const SecurityLine line = security_line_compose(row.status, row.encrypted, row.signer, row.r);
        EXPECT_EQ(line.text, row.text) << row.status;
        EXPECT_EQ(line.warning, row.warning) << row.status;
        // The line is shown exactly when it has text; a row with an empty text must come back
        // hidden.
        EXPECT_EQ(line.shown, !row.text.empty());
    }
}

TEST(HeaderSummary, ValuesSizeAndReplyToHidden)
{
    // Reply-To is left empty when it names the same address as From. The address alone decides:
    // the first row differs from From in letter case and lacks the display name, the second
    // repeats From in full, and only the third is another mailbox.
    static const struct {
        const char* reply_to;
        const char16_t* shown;
    } rows[] = {
        {"ALICE@Example.TEST", u""},
        {"Alice <alice@example.test>", u""},
        {"list@example.test", u"list@example.test"},
    };
    for (const auto& row : rows) {
        const std::string raw = std::string("From: Alice <alice@example.test>\r\nReply-To: ") + row.reply_to +
                                "\r\nTo: bob@example.net\r\nCC: carol@example.net\r\nBCC: dave@example.net\r\n"
                                "Subject: =?utf-8?B?0J/RgNC40LLQtdGC?=\r\n\r\nHi\r\n";
        kx::CrackedEmail message;
        // The header fields are read from the parsed message, so parsing must succeed before the
        // summary is filled.
        ASSERT_TRUE(message.crack(s8(raw)));
        HeaderSummary h;
        header_summary_fill(message, s8(raw), h);
        EXPECT_EQ(h.from, u"Alice <alice@example.test>");
        EXPECT_EQ(h.reply_to, row.shown) << row.reply_to;
        EXPECT_EQ(h.to, u"bob@example.net");
        EXPECT_EQ(h.cc, u"carol@example.net");
        EXPECT_EQ(h.bcc, u"dave@example.net");
        // The Subject is sent as an encoded word; the summary must hold the decoded characters,
        // not the source form.
        EXPECT_EQ(h.subject, u"\u041f\u0440\u0438\u0432\u0435\u0442");
        // Only the form of the size is checked, the word "bytes" and a closing space, so the test
        // does not depend on the exact length of the message.
        EXPECT_EQ(h.size_text.back(), u' ');
        EXPECT_NE(h.size_text.find(u"bytes"), std::u16string::npos);
    }
}

// Later tests look for "see you." and "To:" in this text to change the body and to insert a
// header, so both must stay in it.
const char* const k_body_message = "From: Alice <alice@example.test>\r\n"
                                   "To: bob@example.net\r\n"
                                   "Subject: Hello Bob\r\n"
                                   "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                                   "Message-ID: <1@example.test>\r\n"
                                   "\r\n"
                                   "Hello Bob,\r\n"
                                   "see you.\r\n";

TEST(StoredResults, OnlyTheLeadingBlockOfOurSpamStep)
{
    const std::string ours = "X-Spam-Start: 0\r\n"
                             "X-Spam-Clause: -10; DKIM verify passed\r\n"
                             "X-Spam-Clause: 20; DomainKeys verify failure, code -3: Bad signature\r\n"
                             "X-Spam-Result: Score of 10 is below the threshold of 100\r\n"
                             "X-Message-Read: 1\r\n";
    const std::string forged_header = "X-Spam-Clause: -10; DKIM verify passed\r\n";
    // "block" is the expected return value and the three flags are the results read. In the last
    // row the verdict line makes it a block, but the padding pushes the DKIM clause to offset 4139
    // (21 bytes of verdict line, then 16 + 4100 + 2 of padding), beyond the 4,096 bytes that
    // count, so the block is found with no flag set.
    static const struct {
        std::string text;
        bool block;
        bool dkim_passed;
        bool dkim_failed;
        bool dk_failed;
        const char* why;
    } rows[] = {
        {ours + k_body_message, true, true, false, true, "our block on top"},
        {std::string("From: x@example.test\r\n") + forged_header + "Subject: s\r\n\r\nbody\r\n", false, false, false,
         false, "a sender's line below its own From is not ours"},
        {std::string(k_body_message) + "; DKIM verify passed\r\n", false, false, false, false, "body text"},
        {"X-Spam-Start: 0\r\n" + std::string(5000, 'a') + "\r\n", false, false, false, false, "long junk"},
        {"X-Spam-Start: 20\r\nX-Spam-Clause: -10; DKIM verify passed\r\n" + std::string(k_body_message), false,
         false, false, false, "no verdict line: the spam step did not write it"},
        {"X-Spam-Result: none\r\n" + std::string(4100, 'x').insert(0, "X-Spam-Padding: ") +
             "\r\nX-Spam-Clause: 20; DKIM verify failure, code -3\r\n" + k_body_message,
         true, false, false, false, "a failure past 4,096 bytes is no result"},
    };
    for (const auto& row : rows) {
        // A new object for each row, so that no flag carries over from the row before.
        SignatureResults r;
        EXPECT_EQ(stored_results_read(s8(row.text), r), row.block) << row.why;
        EXPECT_EQ(r.dkim_passed, row.dkim_passed) << row.why;
        EXPECT_EQ(r.dkim_failed, row.dkim_failed) << row.why;
        EXPECT_EQ(r.domainkeys_failed, row.dk_failed) << row.why;
    }
}

// --- Real signatures ---

std::map<std::string, std::string> g_records;

// Stands in for DNS: the name asked for must match a key of g_records in full, selector and domain
// included. A hit fills "out" and returns 0; a miss returns 2 and leaves "out" as it was.
int records_lookup(const kx::String& name, kx::String& out, void*)
{
    auto it = g_records.find(str(name));
    if (it == g_records.end())
        return 2;
    out = s8(it->second);
    return 0;
}

// The bare key value, so that the fixture can put it into records with different leading tags. It
// takes everything after the first "p=" and strips semicolons and spaces from the end, so "k=rsa;
// p=ABC; " gives "ABC". This relies on "p=" being present and being the last tag.
std::string p_of(const kx::String& public_pem)
{
    const std::string record = str(kx::dkim_dns_record_value(public_pem));
    const size_t p = record.find("p=");
    std::string value = record.substr(p + 2);
    while (!value.empty() && (value.back() == ';' || value.back() == ' '))
        value.pop_back();
    return value;
}

// One private key signs everything here, and the selector decides the outcome: "sel1" and "dk"
// publish the matching public key, "wrong" publishes another one. The key is kept twice, as a file
// for the command line tools and in memory for our own signer.
class SignedMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test_world::temp_folder("viewer-sig-");
        ASSERT_FALSE(folder.empty());
        kx::String priv, pub, other_priv, other_pub;
        ASSERT_TRUE(kx::rsa_key_pair_generate(2048, priv, pub));
        ASSERT_TRUE(kx::rsa_key_pair_generate(2048, other_priv, other_pub));
        private_pem = priv;
        key_path = folder + "/key.pem";
        // The temporary stream closes at the end of this statement, so the whole key is on disk
        // before a tool reads it.
        std::ofstream(key_path, std::ios::binary) << str(priv);
        // Replaced as a whole for each test, since the keys are generated anew each time.
        g_records = {
            {"sel1._domainkey.example.test", "v=DKIM1; k=rsa; p=" + p_of(pub)},
            {"dk._domainkey.example.test", "k=rsa; p=" + p_of(pub)},
            // A record whose key is not the signer's: its signatures fail.
            {"wrong._domainkey.example.test", "v=DKIM1; k=rsa; p=" + p_of(other_pub)},
        };
        kx::dkim_txt_lookup_set(records_lookup, nullptr);
    }
    // The look-up is global, so it is taken back after each test, also after one that stopped at a
    // failed ASSERT.
    void TearDown() override { kx::dkim_txt_lookup_set(nullptr, nullptr); }

    // The message signed by an outside tool (its output read back).
    std::string tool_signed(const std::string& command, const std::string& message)
    {
        // Binary mode keeps the \r\n line ends as they are; the input file is overwritten by each
        // call.
        const std::string in = folder + "/in.eml";
        std::ofstream(in, std::ios::binary) << message;
        // Error output is dropped so that only the message is read back. A tool that is not
        // installed therefore shows up as output without a signature, which is why the callers
        // look for "DKIM-Signature:" first.
        return test_support::command_output("cd " + folder + " && " + command + " < " + in + " 2>/dev/null");
    }
    SecurityLine line_of(const std::string& raw, bool stored)
    {
        // S/MIME status 3 without a signer adds no text, so the line holds the DKIM and DomainKeys
        // parts alone. With "stored" false the signatures are verified through the test look-up.
        return security_line_compose(3, false, u"", signature_results_get(s8(raw), stored));
    }

    std::string folder;
    std::string key_path;
    kx::String private_pem;
};

TEST_F(SignedMessages, DkimpyAndOpendkimSignatures)
{
    const std::string by_dkimpy = tool_signed("dkimsign sel1 example.test " + key_path, k_body_message);
    ASSERT_NE(by_dkimpy.find("DKIM-Signature:"), std::string::npos) << "dkimsign (python3-dkim) did not sign";
    const SecurityLine ok = line_of(by_dkimpy, false);
    EXPECT_EQ(ok.text, u"DKIM verified");
    EXPECT_FALSE(ok.warning);
    // A changed body breaks it.
    std::string changed = by_dkimpy;
    // The new words are as long as the old ones, 8 characters, so the content changes but the
    // length of the body does not.
    changed.replace(changed.find("see you."), 8, "pay now.");
    const SecurityLine bad = line_of(changed, false);
    EXPECT_EQ(bad.text, u"DKIM failed verification");
    EXPECT_TRUE(bad.warning);

    // opendkim-testmsg signs with rsa-sha1, which RFC 8301 no longer
    // counts: the line warns.
    const std::string by_opendkim =
        tool_signed("opendkim-testmsg -C -d example.test -s sel1 -k " + key_path, k_body_message);
    ASSERT_NE(by_opendkim.find("DKIM-Signature:"), std::string::npos) << "opendkim-testmsg did not sign";
    // Makes sure of the algorithm: the key and the selector are good here, so the failure expected
    // below comes from rsa-sha1.
    ASSERT_NE(by_opendkim.find("a=rsa-sha1"), std::string::npos);
    const SecurityLine sha1 = line_of(by_opendkim, false);
    EXPECT_EQ(sha1.text, u"DKIM failed verification");
    EXPECT_TRUE(sha1.warning);
}

TEST_F(SignedMessages, DkimFailedWithDomainKeysPassed)
{
    // DKIM under a selector whose published key is another one; DomainKeys
    // by our signer under a good selector.
    std::string raw = tool_signed("dkimsign wrong example.test " + key_path, k_body_message);
    ASSERT_NE(raw.find("DKIM-Signature:"), std::string::npos);
    kx::DomainKeys_Signer dk;
    dk.domain = s8("example.test");
    dk.selector = s8("dk");
    dk.private_key = private_pem;
    kx::String text = s8(raw);
    // Signs in place, over a message that already carries a DKIM-Signature. The two signatures are
    // judged apart, so the failing one does not pull down the other.
    ASSERT_EQ(dk.sign(text), 0);
    const SecurityLine line = line_of(str(text), false);
    EXPECT_EQ(line.text, u"DKIM failed verification\r\nDomainKeys verified");
    EXPECT_TRUE(line.warning);
}

TEST_F(SignedMessages, ForgedStoredLineIsNotBelieved)
{
    // The sender writes our result line into its own headers: with stored
    // results on, the view verifies instead (and finds the bad signature).
    std::string raw = tool_signed("dkimsign wrong example.test " + key_path, k_body_message);
    ASSERT_NE(raw.find("DKIM-Signature:"), std::string::npos);
    // insert() changes raw itself and forged is a copy of the result, so raw carries the inserted
    // line too when it is used again below.
    const std::string forged = raw.insert(raw.find("To:"), "X-Spam-Clause: -10; DKIM verify passed\r\n");
    const SecurityLine line = line_of(forged, true);
    EXPECT_EQ(line.text, u"DKIM failed verification");
    EXPECT_TRUE(line.warning);
    // The same line inside the block our spam step writes is believed.
    const SecurityLine stored =
        line_of("X-Spam-Clause: -10; DKIM verify passed\r\nX-Spam-Result: Score of -10 is below the threshold of 100\r\n" +
                    raw,
                true);
    // The signature underneath still fails against the "wrong" key, so this text can only come
    // from the stored block.
    EXPECT_EQ(stored.text, u"DKIM verified");
}

} // namespace
