// DomainKeys: the signature header, round trips with keys served by a test
// look-up, the refusals, and an independent check of our signature: python
// builds the nofws stream of RFC 4870 itself and openssl verifies the
// rsa-sha1 signature over it (DomainKeys has no maintained verifier).

#include "dkim/kx_domainkeys.h"

#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

std::map<std::string, std::string> g_records;

int records_lookup(const String& name, String& out, void*)
{
    auto it = g_records.find(str(name));
    if (it == g_records.end())
        return 2;
    out = s8(it->second);
    return 0;
}

struct KeyPair {
    String private_pem, public_pem, p;
};

const KeyPair& key_pair()
{
    static const KeyPair k = [] {
        KeyPair out;
        EXPECT_TRUE(rsa_key_pair_generate(1024, out.private_pem, out.public_pem));
        const std::string record = str(dkim_dns_record_value(out.public_pem));
        out.p = s8(record.substr(9, record.size() - 10));
        return out;
    }();
    return k;
}

const char* const k_message = "Received: from relay\r\n"
                              "Return-Path: <alice@mail.example.test>\r\n"
                              "Message-ID: <1@mail.example.test>\r\n"
                              "From: \"Alice (home)\" <alice@mail.example.test> (comment)\r\n"
                              "To: bob@example.net\r\n"
                              "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                              "Subject: Hello\r\n"
                              "  there\r\n"
                              "X-Spam-Result: 0\r\n"
                              "\r\n"
                              "Hello  Bob,\r\n"
                              "\r\n"
                              "\tbye\r\n"
                              "\r\n";

class DomainKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string p = str(key_pair().p);
        g_records = {
            {"sel._domainkey.example.test", "k=rsa; p=" + p},
            {"sel._domainkey.mail.example.test", "k=rsa; p=" + p},
            {"perm._domainkey.example.test", "e=perm;"},
            {"temp._domainkey.example.test", "e=temp;"},
            {"revoked._domainkey.example.test", "k=rsa; p="},
            {"gran._domainkey.example.test", "g=bob; p=" + p},
            {"galice._domainkey.example.test", "g=Alice; p=" + p},
        };
        dkim_txt_lookup_set(records_lookup, nullptr);
    }
    void TearDown() override { dkim_txt_lookup_set(nullptr, nullptr); }

    int sign(String& message, const char* selector = "sel", const char* domain = "example.test")
    {
        DomainKeys_Signer signer;
        signer.domain = s8(domain);
        signer.selector = s8(selector);
        signer.private_key = key_pair().private_pem;
        return signer.sign(message);
    }
};

} // namespace

TEST_F(DomainKeys, SignatureHeaderAndRoundTrip)
{
    String message = s8(k_message);
    ASSERT_EQ(sign(message), 0);
    const std::string m = str(message);
    const std::string prefix = "DomainKey-Signature: a=rsa-sha1; q=dns; c=nofws; s=sel; d=example.test;\r\n"
                               "\th=From:To:Subject;\r\n\tb=";
    ASSERT_EQ(m.rfind(prefix, 0), 0u) << m;
    // Trace headers are gone for good; Message-ID and Date stay where they
    // were, unsigned.
    const std::string rest = m.substr(m.find(";\r\n", prefix.size()) + 3);
    EXPECT_EQ(rest, "Message-ID: <1@mail.example.test>\r\n"
                    "From: \"Alice (home)\" <alice@mail.example.test> (comment)\r\n"
                    "To: bob@example.net\r\n"
                    "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                    "Subject: Hello\r\n"
                    "  there\r\n"
                    "\r\n"
                    "Hello  Bob,\r\n"
                    "\r\n"
                    "\tbye\r\n"
                    "\r\n");
    DomainKeys_Signer verifier;
    EXPECT_EQ(verifier.verify(message), 0);

    // nofws: blanks, folding and trailing empty lines do not count.
    std::string changed = m;
    changed.replace(changed.find("Hello  Bob"), 10, "Hello Bob");
    changed.replace(changed.find("\tbye\r\n"), 6, "b y e\r\n\r\n\r\n");
    EXPECT_EQ(verifier.verify(s8(changed)), 0);
    changed.replace(changed.find("Hello Bob"), 9, "Hello Eve");
    EXPECT_EQ(verifier.verify(s8(changed)), DK_VERIFY_FAILED);
    EXPECT_EQ(verifier.verify(s8("From: a@b.c\r\n\r\nx\r\n")), DK_NO_SIGNATURE);
    EXPECT_FALSE(domainkeys_result_is_failure(DK_NO_SIGNATURE));
}

TEST_F(DomainKeys, OpensslVerifiesOverAnIndependentNofwsStream)
{
    String message = s8(k_message);
    ASSERT_EQ(sign(message), 0);
    const std::string script = std::string(
        "import sys, re, base64, subprocess, tempfile, os\n"
        "m = open(sys.argv[1],'rb').read()\n"
        "head, body = m.split(b'\\r\\n\\r\\n', 1)\n"
        "headers = re.split(b'\\r\\n(?![ \\t])', head)\n"
        "sig = headers[0]\n"
        "b = re.search(rb'b=([^;]*);', sig).group(1)\n"
        "h = [x.lower() for x in re.search(rb'h=([^;]*);', sig).group(1).split(b':')]\n"
        "out = b''\n"
        "for line in headers[1:]:\n"
        "    if line.split(b':')[0].strip().lower() in h:\n"
        "        out += re.sub(rb'[ \\t\\r\\n]', b'', line) + b'\\r\\n'\n"
        "out += b'\\r\\n'\n"
        "lines = [re.sub(rb'[ \\t]', b'', l) for l in body.split(b'\\r\\n')]\n"
        "while lines and lines[-1] == b'': lines.pop()\n"
        "out += b''.join(l + b'\\r\\n' for l in lines)\n"
        "d = tempfile.mkdtemp()\n"
        "open(d + '/data', 'wb').write(out)\n"
        "open(d + '/sig', 'wb').write(base64.b64decode(re.sub(rb'\\s', b'', b)))\n"
        "open(d + '/pub.pem', 'w').write('''") +
                               str(key_pair().public_pem) +
                               "''')\n"
                               "r = subprocess.run(['openssl', 'dgst', '-sha1', '-verify', d + '/pub.pem',"
                               " '-signature', d + '/sig', d + '/data'], capture_output=True)\n"
                               "for f in ('data', 'sig', 'pub.pem'): os.remove(d + '/' + f)\n"
                               "os.rmdir(d)\n"
                               "print(r.stdout.decode().strip())\n";
    std::string out;
    ASSERT_TRUE(python_pipe::run(script, str(message), out)) << out;
    EXPECT_EQ(out, "Verified OK\n");
}

TEST_F(DomainKeys, Refusals)
{
    struct Row {
        std::string message;
        int code;
        const char* note;
    } sign_rows[] = {
        {"From: a@example.test\nTo: b\r\n\r\nx\r\n", DK_INVALID_SYNTAX, "bare LF"},
        {"To: b@x.test\r\nSender: a@example.test\r\n\r\nx\r\n", DK_INVALID_SYNTAX, "no From, a Sender"},
        {"From: a@example.test\r\nFrom: c@example.test\r\n\r\nx\r\n", DK_INVALID_SYNTAX, "two From"},
        {"From: (a@example.test\r\n\r\nx\r\n", DK_INVALID_SYNTAX, "unclosed comment"},
        {"DomainKey-Signature: a=rsa-sha1\r\nFrom: a@example.test\r\n\r\nx\r\n", DK_INVALID_SYNTAX,
         "an earlier signature without a Sender"},
    };
    for (const Row& row : sign_rows) {
        String m = s8(row.message);
        EXPECT_EQ(sign(m), row.code) << row.note;
        EXPECT_EQ(str(m), row.message) << row.note;
    }
    // Verifying: key records and domains.
    struct VerifyRow {
        const char* selector;
        const char* domain;
        int code;
        const char* note;
    } rows[] = {
        {"perm", "example.test", DK_DNS_PERMANENT, "e=perm"},
        {"temp", "example.test", DK_DNS_TEMPORARY, "e=temp"},
        {"nosuch", "example.test", DK_DNS_PERMANENT, "no record"},
        {"revoked", "example.test", DK_KEY_REVOKED, "p empty"},
        {"gran", "example.test", DK_GRANULARITY_MISMATCH, "g is another local part"},
        {"galice", "example.test", 0, "g is the local part, case ignored"},
        {"sel", "mail.example.test", 0, "d= is the sender's domain"},
        {"sel", "other.test", DK_INVALID_SYNTAX, "d= unrelated"},
    };
    for (const VerifyRow& row : rows) {
        String m = s8("From: alice@mail.example.test\r\nSubject: x\r\n\r\nbody\r\n");
        ASSERT_EQ(sign(m, row.selector, row.domain), 0) << row.note;
        DomainKeys_Signer verifier;
        EXPECT_EQ(verifier.verify(m), row.code) << row.note;
    }
    // Headers above the signature are not signed: adding one changes nothing.
    String m = s8("From: alice@mail.example.test\r\nSubject: x\r\n\r\nbody\r\n");
    ASSERT_EQ(sign(m), 0);
    DomainKeys_Signer verifier;
    EXPECT_EQ(verifier.verify(s8("Received: later\r\n" + str(m))), 0);
    // An empty selector is written as "default".
    String d = s8("From: alice@example.test\r\n\r\nx\r\n");
    ASSERT_EQ(sign(d, " "), 0);
    EXPECT_NE(str(d).find("s=default;"), std::string::npos);
}

// A second From makes the message unreadable for DomainKeys wherever it
// stands, also above the signature, where nothing is signed: a reader
// would show it while the signature speaks for the other. Signatures with
// and without h= (then every header below the signature is signed).
TEST_F(DomainKeys, SecondFromAnywhere)
{
    String signed_text = s8("From: alice@mail.example.test\r\nTo: bob@example.net\r\nSubject: x\r\n\r\nbody\r\n");
    ASSERT_EQ(sign(signed_text), 0);
    const std::string with_h = str(signed_text);
    std::string without_h = with_h;
    const size_t h = without_h.find("\th=");
    ASSERT_NE(h, std::string::npos);
    without_h.erase(h, without_h.find(";\r\n", h) + 3 - h);
    enum { ABOVE, BELOW };
    struct Row {
        const std::string& message;
        int where;
        const char* added;
        int code;
        const char* note;
    } rows[] = {
        {with_h, ABOVE, "", 0, "as signed"},
        {without_h, ABOVE, "", 0, "as signed, no h="},
        {with_h, ABOVE, "From: mallory@evil.test\r\n", DK_INVALID_SYNTAX, "From above the signature"},
        {without_h, ABOVE, "From: mallory@evil.test\r\n", DK_INVALID_SYNTAX, "From above the signature, no h="},
        {with_h, BELOW, "From: mallory@evil.test\r\n", DK_INVALID_SYNTAX, "From below the signed ones"},
        {without_h, BELOW, "FROM:mallory@evil.test\r\n", DK_INVALID_SYNTAX, "From in capitals, no h="},
        {with_h, ABOVE, "Subject: other\r\n", 0, "other fields above the signature are not signed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::string m = row.message;
        m.insert(row.where == ABOVE ? 0 : m.find("\r\n\r\n") + 2, row.added);
        DomainKeys_Signer verifier;
        EXPECT_EQ(verifier.verify(s8(m)), row.code);
    }
}

TEST_F(DomainKeys, SettingsTest)
{
    String error;
    int field = 0;
    EXPECT_TRUE(signing_test_run(true, s8("example.test"), s8("sel"), key_pair().private_pem, error, field))
        << str(error);
    EXPECT_FALSE(signing_test_run(true, s8("example.test"), s8("revoked"), key_pair().private_pem, error, field));
    EXPECT_EQ(str(error), "Verification failed!\r\n\r\nCode 9\r\nPublic key was revoked");
}
