// DKIM signing and verification: RFC 6376's canonicalisation example, the
// signature header's form, round trips through a key served by a test
// look-up, the key and signature records' rules, and dkimpy (python3-dkim)
// verifying our signatures and signing messages we verify.

#include "dkim/kx_dkim.h"

#include "dkim/kx_dkim_engine.h"
#include "dkim/kx_dkim_keys.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_cracked_email.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

// Key records served instead of the DNS, by name.
struct KeyZone {
    std::map<std::string, std::string> records;
    int lookups = 0;
};

int zone_lookup(const String& name, String& out, void* data)
{
    KeyZone* zone = static_cast<KeyZone*>(data);
    zone->lookups++;
    auto it = zone->records.find(str(name));
    if (it == zone->records.end())
        return 2;
    out = s8(it->second);
    return 0;
}

struct Keys {
    String private_pem, public_pem, record;
    String weak_private, weak_record; // 512 bits, made by openssl: we refuse to make one
};

const Keys& keys()
{
    static const Keys k = [] {
        Keys out;
        EXPECT_TRUE(rsa_key_pair_generate(2048, out.private_pem, out.public_pem));
        out.record = dkim_dns_record_value(out.public_pem);
        std::string weak;
        if (python_pipe::run("import subprocess\n"
                             "k=subprocess.run(['openssl','genrsa','512'],capture_output=True).stdout\n"
                             "print(k.decode(),end='')\n",
                             "", weak))
            out.weak_private = s8(weak);
        String ignored;
        // The public half of the weak key, through our own record builder.
        std::string weak_public;
        python_pipe::run("import subprocess,sys\n"
                         "k=open(sys.argv[1],'rb').read()\n"
                         "print(subprocess.run(['openssl','rsa','-pubout'],input=k,capture_output=True)"
                         ".stdout.decode(),end='')\n",
                         weak, weak_public);
        out.weak_record = dkim_dns_record_value(s8(weak_public));
        return out;
    }();
    return k;
}

// The fields every signature of ours lists once more than they occur.
const char* const k_over_signed = "From:Subject:Date:To:Cc:Reply-To:Content-Type:MIME-Version";

const char* const k_message = "Received: from relay by mx; Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                              "From: Alice <alice@mail.example.test>\r\n"
                              "To: bob@example.net\r\n"
                              "Subject: Hello  there\r\n"
                              "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                              "Message-ID: <1@mail.example.test>\r\n"
                              "X-Mailer: test\r\n"
                              "Return-Path: <alice@mail.example.test>\r\n"
                              "\r\n"
                              "Hello Bob,  \r\n"
                              "\r\n"
                              "a line\twith tabs\r\n"
                              "\r\n"
                              "\r\n";

class Dkim : public ::testing::Test {
protected:
    void SetUp() override
    {
        zone.records["sel._domainkey.example.test"] = str(keys().record);
        zone.records["sha1only._domainkey.example.test"] = "v=DKIM1; h=sha1; p=" + base64();
        zone.records["test._domainkey.example.test"] = "v=DKIM1; t=y; p=" + base64();
        zone.records["weak._domainkey.example.test"] = str(keys().weak_record);
        zone.records["revoked._domainkey.example.test"] = "v=DKIM1; p=";
        dkim_txt_lookup_set(zone_lookup, &zone);
    }
    void TearDown() override { dkim_txt_lookup_set(nullptr, nullptr); }

    static std::string base64()
    {
        const std::string r = str(keys().record);
        return r.substr(9, r.size() - 10); // "k=rsa; p=" ... ";"
    }

    // Signs k_message (or text) with the selector; the code, message kept.
    int sign(String& message, const char* selector = "sel", int hash_choice = DKIM_HASH_SHA256,
             uint32_t canonicalization = DKIM_CANON_DEFAULT)
    {
        DKIM_Signer signer;
        signer.domain = s8("example.test");
        signer.selector = s8(selector);
        signer.private_key = keys().private_pem;
        signer.hash_choice = hash_choice;
        signer.canonicalization = canonicalization;
        return signer.sign(message);
    }

    KeyZone zone;
};

// dkimpy's verdict on each message (a message it cannot read is refused),
// the key of selector "sel" served by its dnsfunc; one python run for them
// all.
std::vector<bool> dkimpy_verify_all(const std::vector<std::string>& messages)
{
    const std::string script = "import sys, dkim\n"
                               "rec = b'" + str(keys().record) + "'\n"
                               "def dns(name, timeout=5):\n"
                               "    return rec if name == b'sel._domainkey.example.test.' else None\n"
                               "for m in open(sys.argv[1],'rb').read().split(b'\\0')[:-1]:\n"
                               "    try:\n"
                               "        print(dkim.verify(m, dnsfunc=dns))\n"
                               "    except Exception:\n"
                               "        print('Refused')\n";
    std::string input, out;
    for (const std::string& m : messages)
        input += m + '\0';
    EXPECT_TRUE(python_pipe::run(script, input, out)) << "python3-dkim missing?";
    std::vector<bool> verdicts;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        verdicts.push_back(out.compare(at, end - at, "True") == 0);
    EXPECT_EQ(verdicts.size(), messages.size()) << out;
    verdicts.resize(messages.size(), false);
    return verdicts;
}

// Each message signed by dkimpy with our key as "sel" of example.test, with
// its own further arguments of dkim.sign; one python run for them all.
std::vector<std::string> dkimpy_sign_all(const std::vector<std::pair<std::string, std::string>>& messages)
{
    const std::string script = "import sys, dkim\n"
                               "parts = open(sys.argv[1],'rb').read().split(b'\\0')\n"
                               "key = parts[0]\n"
                               "for i in range(1, len(parts) - 1, 2):\n"
                               "    args = eval('dict(' + parts[i].decode() + ')')\n"
                               "    msg = parts[i + 1]\n"
                               "    sys.stdout.buffer.write(dkim.sign(msg, b'sel', b'example.test', key, **args) + msg"
                               " + b'\\0')\n";
    std::string input = str(keys().private_pem) + '\0', out;
    for (const auto& [message, options] : messages)
        input += options + '\0' + message + '\0';
    EXPECT_TRUE(python_pipe::run(script, input, out)) << "python3-dkim missing?";
    std::vector<std::string> signed_messages;
    for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        signed_messages.push_back(out.substr(at, end - at));
    EXPECT_EQ(signed_messages.size(), messages.size());
    signed_messages.resize(messages.size());
    return signed_messages;
}

std::string header_value(const std::string& message, const std::string& tag)
{
    const size_t end = message.find("\r\n\r\n");
    const std::string header = message.substr(0, message.find("\r\n", message.find("DKIM-Signature")) + 2);
    std::string unfolded;
    for (size_t i = 0; i < end; i++)
        if (message[i] != '\r' && message[i] != '\n' && message[i] != '\t')
            unfolded += message[i];
    const size_t at = unfolded.find(" " + tag + "=");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + tag.size() + 2;
    return unfolded.substr(start, unfolded.find(';', start) - start);
}

} // namespace

// RFC 6376 3.4.6: the example message under each algorithm.
TEST(DkimCanonicalization, Rfc6376Example)
{
    EXPECT_EQ(dkim_header_canonicalize("A: X", DKIM_CANON_RELAXED), "a:X");
    EXPECT_EQ(dkim_header_canonicalize("B : Y\t\r\n\tZ  ", DKIM_CANON_RELAXED), "b:Y Z");
    EXPECT_EQ(dkim_header_canonicalize("B : Y\t\r\n\tZ  ", DKIM_CANON_SIMPLE), "B : Y\t\r\n\tZ  ");

    struct Row {
        uint32_t algorithm;
        const char* expected;
    } rows[] = {
        {DKIM_CANON_SIMPLE, " C \r\nD \t E\r\n"},
        {DKIM_CANON_RELAXED, " C\r\nD E\r\n"},
    };
    for (const Row& row : rows) {
        DKIM_BodyCanon canon;
        canon.algorithm = row.algorithm;
        std::string out;
        auto write = [&out](const char* d, size_t n) { out.append(d, n); };
        for (const char* line : {" C ", "D \t E", "", ""})
            canon.line(line, std::strlen(line), false, write);
        canon.end(write);
        EXPECT_EQ(out, row.expected) << row.algorithm;
    }
}

TEST(DkimCanonicalization, BodyEnds)
{
    struct Row {
        const char* body; // after the empty line
        const char* simple;
        const char* relaxed;
        const char* note;
    } rows[] = {
        {"", "\r\n", "", "no body"},
        {"\r\n\r\n", "\r\n", "", "empty lines only"},
        {"x\r\n\r\n\r\n", "x\r\n", "x\r\n", "trailing empty lines dropped"},
        {"x", "x\r\n", "x\r\n", "last line without CR LF (RFC 6376 3.4.4 adds it under relaxed)"},
        {"a\nb\r\n", "a\nb\r\n", "a b\r\n", "a lone LF belongs to the line"},
        {"  \r\nx  \r\n", "  \r\nx  \r\n", "\r\nx\r\n", "blank line counts as empty under relaxed"},
        {"abc  \r\n", "abc  \r\n", "abc\r\n", "blanks before a line's CR LF go under relaxed"},
        {"abc  ", "abc  \r\n", "abc \r\n",
         "last line without CR LF, ending in blanks: compressed to one blank, kept, then the CR LF added"},
        {"a  b\t\r\nc \t ", "a  b\t\r\nc \t \r\n", "a b\r\nc \r\n", "only the unended last line keeps its blank"},
        {"x\r\n\r\n \t", "x\r\n\r\n \t\r\n", "x\r\n\r\n \r\n", "an unended last line of blanks is not empty"},
    };
    for (const Row& row : rows) {
        for (uint32_t algorithm : {DKIM_CANON_SIMPLE, DKIM_CANON_RELAXED}) {
            struct Capture : DKIM_Context {
                DKIM_BodyCanon canon;
                std::string out;
                int body_line(const char* t, size_t n, bool final) override
                {
                    canon.line(t, n, final, [this](const char* d, size_t k) { out.append(d, k); });
                    return 0;
                }
            } c;
            c.canon.algorithm = algorithm;
            const std::string text = std::string("From: a@b.c\r\n\r\n") + row.body;
            c.chunk_process(text.data(), text.size(), false);
            c.finish();
            c.canon.end([&c](const char* d, size_t k) { c.out.append(d, k); });
            EXPECT_EQ(c.out, algorithm == DKIM_CANON_SIMPLE ? row.simple : row.relaxed) << row.note;
        }
    }
    // Headers without the empty line: the header block ends with the text.
    struct Headers : DKIM_Context {
        int body_line(const char*, size_t, bool) override { return 0; }
    } h;
    const std::string text = "From: a\r\n\tb\r\nTo: c";
    h.chunk_process(text.data(), text.size(), false);
    h.finish();
    ASSERT_EQ(h.headers.size(), 2u);
    EXPECT_EQ(h.headers[0], "From: a\r\n\tb");
    EXPECT_EQ(h.headers[1], "To: c");
}

// The canonical body bytes themselves beside dkimpy's canonicalize_body,
// for bodies whose last line ends in blanks with no line break. RFC 6376
// 3.4.4 takes whitespace off line ends (a) before it adds the missing CR LF
// (b), so such a line keeps one blank; dkimpy reads it so, opendkim does
// not (see the peer test).
TEST(DkimCanonicalization, UnendedLastLineOfBlanksAsDkimpy)
{
    const std::vector<std::string> bodies = {
        "see you.  ", "see you.\t", "see you. \t ", "a  b \t c\t ", "x\r\n  \t", "x\r\n\r\n \t",
        " ", "\t\t", "see you.  \r\n", "x \r\ny  ", "x\r\n\r\n",
    };
    std::string input;
    for (const std::string& b : bodies)
        input += b + '\0';
    std::string out;
    ASSERT_TRUE(python_pipe::run("import sys\n"
                                 "from dkim.canonicalization import Relaxed, Simple\n"
                                 "for b in open(sys.argv[1],'rb').read().split(b'\\0')[:-1]:\n"
                                 "    sys.stdout.buffer.write(Relaxed.canonicalize_body(b) + b'\\0')\n"
                                 "    sys.stdout.buffer.write(Simple.canonicalize_body(b) + b'\\0')\n",
                                 input, out))
        << "python3-dkim missing?";
    std::vector<std::string> theirs;
    for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        theirs.push_back(out.substr(at, end - at));
    ASSERT_EQ(theirs.size(), 2 * bodies.size()) << out;
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(bodies[i]));
        for (uint32_t algorithm : {DKIM_CANON_RELAXED, DKIM_CANON_SIMPLE}) {
            struct Capture : DKIM_Context {
                DKIM_BodyCanon canon;
                std::string out;
                int body_line(const char* t, size_t n, bool final) override
                {
                    canon.line(t, n, final, [this](const char* d, size_t k) { out.append(d, k); });
                    return 0;
                }
            } c;
            c.canon.algorithm = algorithm;
            const std::string text = "From: a@b.c\r\n\r\n" + bodies[i];
            c.chunk_process(text.data(), text.size(), false);
            c.finish();
            c.canon.end([&c](const char* d, size_t k) { c.out.append(d, k); });
            const std::string& expected = theirs[2 * i + (algorithm == DKIM_CANON_SIMPLE ? 1 : 0)];
            EXPECT_EQ(c.out, expected) << (algorithm == DKIM_CANON_SIMPLE ? "simple" : "relaxed");
        }
    }
    // The rule itself, spelt out for the first body.
    EXPECT_EQ(theirs[0], "see you. \r\n");
}

TEST_F(Dkim, SignedHeaderListsAndForm)
{
    String message = s8(k_message);
    ASSERT_EQ(sign(message), 0);
    const std::string m = str(message);
    ASSERT_EQ(m.rfind("DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;\r\n\td=example.test; s=sel;", 0), 0u)
        << m;
    EXPECT_EQ(m.substr(m.find("\r\nReceived: from") + 2), k_message);
    // Every header but Return-Path and X- headers, Date and Message-ID
    // included; then the fields a reader shows from one copy, once more.
    EXPECT_EQ(header_value(m, "h"), "Received:From:To:Subject:Date:Message-ID:" + std::string(k_over_signed));
    // Folded at column 65.
    const std::string header = m.substr(0, m.find("Received:"));
    size_t start = 0;
    for (size_t end; (end = header.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 65u) << header.substr(start, end - start);

    // Over-signing: each of the eight is listed once more than it occurs,
    // whatever its letter case; other repeated names once per copy.
    struct Row {
        const char* headers;
        const char* listed;
        const char* note;
    } rows[] = {
        {"Received: a\r\nreceived: b\r\nSubject: x\r\n", "Received:received:Subject:", "no From: listed once"},
        {"From: a@example.test\r\nsubject: x\r\nCC: c@example.test\r\nCc: d@example.test\r\n",
         "From:subject:CC:Cc:", "two Cc: listed three times"},
        {"From: a@example.test\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\nX-Extra: 1\r\n",
         "From:MIME-Version:Content-Type:", "X- still left out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String other = s8(std::string(row.headers) + "\r\nbody\r\n");
        ASSERT_EQ(sign(other), 0);
        EXPECT_EQ(header_value(str(other), "h"), row.listed + std::string(k_over_signed));
        DKIM_Signer v;
        EXPECT_EQ(v.verify(other), 0);
    }
}

TEST_F(Dkim, RoundTripsAndFailures)
{
    String message = s8(k_message);
    ASSERT_EQ(sign(message), 0);
    DKIM_Signer verifier;
    EXPECT_EQ(verifier.verify(message), 0);
    ASSERT_EQ(verifier.reports.size(), 1u);
    EXPECT_EQ(verifier.reports[0].domain, "example.test");
    EXPECT_TRUE(verifier.reports[0].from_aligned);
    EXPECT_EQ(verifier.verified_domain, "example.test");
    EXPECT_TRUE(verifier.verified_aligned);

    struct Row {
        std::string from, to;
        int code;
        int status;
        const char* note;
    } rows[] = {
        {"Hello Bob", "Hello Eve", DKIM_SIGNATURE_BAD, DKIM_BODY_HASH_MISMATCH, "body changed"},
        {"Hello  there", "Hello there!", DKIM_SIGNATURE_BAD, DKIM_SIGNATURE_BAD, "subject changed"},
        {"Date: Mon", "Date: Tue", DKIM_SIGNATURE_BAD, DKIM_SIGNATURE_BAD, "date is signed"},
        {"a line\twith tabs\r\n", "a line  with   tabs  \r\n", 0, 0, "blanks change under relaxed"},
        {"X-Mailer: test", "X-Mailer: other", 0, 0, "X- headers are not signed"},
        {"s=sel;", "s=nosuch;", DKIM_NO_VALID_SIGNATURES, DKIM_DNS_PERMANENT_FAILURE, "no key record"},
        {"s=sel;", "s=weak;", DKIM_NO_VALID_SIGNATURES, DKIM_PUBLIC_KEY_INVALID, "512-bit key"},
        {"s=sel;", "s=revoked;", DKIM_NO_VALID_SIGNATURES, DKIM_SELECTOR_KEY_REVOKED, "revoked key"},
        {"s=sel;", "s=sha1only;", DKIM_NO_VALID_SIGNATURES, DKIM_SELECTOR_ALGORITHM_MISMATCH, "key wants sha1"},
    };
    for (const Row& row : rows) {
        std::string m = str(message);
        const size_t at = m.find(row.from);
        ASSERT_NE(at, std::string::npos) << row.note;
        m.replace(at, row.from.size(), row.to);
        DKIM_Signer v;
        EXPECT_EQ(v.verify(s8(m)), row.code) << row.note;
        ASSERT_EQ(v.reports.size(), 1u) << row.note;
        EXPECT_EQ(v.reports[0].status, row.status) << row.note;
    }

    // Test mode: a good signature verifies, a broken one is no failure.
    String test_mode = s8(k_message);
    ASSERT_EQ(sign(test_mode, "test"), 0);
    DKIM_Signer v;
    EXPECT_EQ(v.verify(test_mode), 0);
    std::string m = str(test_mode);
    m.replace(m.find("Hello Bob"), 9, "Hello Eve");
    EXPECT_EQ(v.verify(s8(m)), DKIM_ALL_TESTING);
    EXPECT_FALSE(dkim_result_is_failure(DKIM_ALL_TESTING));

    // Unsigned: -13 without any look-up.
    const int before = zone.lookups;
    EXPECT_EQ(v.verify(s8("From: a@b.c\r\n\r\nx\r\n")), DKIM_NOT_SIGNED);
    EXPECT_EQ(zone.lookups, before);
}

TEST_F(Dkim, HashChoicesAndCanonicalizations)
{
    // rsa-sha1 checks out but does not count (RFC 8301); beside an
    // rsa-sha256 signature the result is a partial success.
    String sha1 = s8(k_message);
    ASSERT_EQ(sign(sha1, "sel", DKIM_HASH_SHA1), 0);
    DKIM_Signer v;
    EXPECT_EQ(v.verify(sha1), DKIM_SIGNATURE_BAD);
    ASSERT_EQ(v.reports.size(), 1u);
    EXPECT_EQ(v.reports[0].status, DKIM_SIGNATURE_INCOMPATIBLE);

    String both = s8(k_message);
    ASSERT_EQ(sign(both, "sel", DKIM_HASH_BOTH), 0);
    const std::string b = str(both);
    EXPECT_EQ(b.find("DKIM-Signature: v=1; a=rsa-sha1;"), 0u);
    EXPECT_NE(b.find("\r\nDKIM-Signature: v=1; a=rsa-sha256;"), std::string::npos);
    zone.lookups = 0;
    EXPECT_EQ(v.verify(both), DKIM_PARTIAL_SUCCESS);
    EXPECT_EQ(zone.lookups, 1) << "one look-up per selector and domain";

    for (uint32_t c : {0x00010001u, 0x00010003u, 0x00030001u, 0x00030003u}) {
        String m = s8(k_message);
        ASSERT_EQ(sign(m, "sel", DKIM_HASH_SHA256, c), 0);
        EXPECT_EQ(v.verify(m), 0) << std::hex << c;
    }

    // Keys: not PEM, or too short to be trusted, give 4 and no change.
    DKIM_Signer signer;
    signer.domain = s8("example.test");
    for (const String& key : {s8("not a key"), keys().weak_private}) {
        signer.private_key = key;
        String m = s8(k_message);
        EXPECT_EQ(signer.sign(m), DKIM_BAD_PRIVATE_KEY);
        EXPECT_EQ(str(m), k_message);
    }
    signer.private_key = s8(" \r\n");
    String m = s8(k_message);
    EXPECT_EQ(signer.sign(m), DKIM_BAD_PARAMETER);
    // Blank selector: "default".
    signer.private_key = keys().private_pem;
    signer.selector = s8("  ");
    ASSERT_EQ(signer.sign(m), 0);
    EXPECT_EQ(header_value(str(m), "s"), "default");
}

// The sending order: DomainKeys first, then DKIM, which keeps the
// DomainKeys header out of what it signs; both verify afterwards.
TEST_F(Dkim, BesideADomainKeysSignature)
{
    String message = s8("From: alice@example.test\r\nTo: bob@example.net\r\nSubject: both\r\n\r\nbody\r\n");
    DomainKeys_Signer domainkeys;
    domainkeys.domain = s8("example.test");
    domainkeys.selector = s8("sel");
    domainkeys.private_key = keys().private_pem;
    ASSERT_EQ(domainkeys.sign(message), 0);
    ASSERT_EQ(sign(message), 0);
    const std::string m = str(message);
    EXPECT_EQ(m.find("DKIM-Signature:"), 0u);
    EXPECT_LT(m.find("\r\nDomainKey-Signature:"), m.find("\r\nFrom:"));
    EXPECT_EQ(header_value(m, "h"), "From:To:Subject:" + std::string(k_over_signed));
    DKIM_Signer v;
    EXPECT_EQ(v.verify(message), 0);
    EXPECT_EQ(domainkeys.verify(message), 0);
}

TEST(DkimRecords, KeyRecords)
{
    String priv, pub;
    ASSERT_TRUE(rsa_key_pair_generate(1024, priv, pub));
    const std::string record = str(dkim_dns_record_value(pub));
    const std::string p = record.substr(9, record.size() - 10);
    struct Row {
        std::string text;
        int status;
    } rows[] = {
        {"v=DKIM1; k=rsa; p=" + p, 0},
        {"p=" + p + "; t=y:s", 0},
        {"k=rsa; v=DKIM1; p=" + p, DKIM_SELECTOR_INVALID},
        {"v=DKIM2; p=" + p, DKIM_SELECTOR_INVALID},
        {"v=DKIM1; k=rsa", DKIM_SELECTOR_INVALID},
        {"v=DKIM1; h=md5; p=" + p, DKIM_SELECTOR_INVALID},
        {"v=DKIM1; k=ed25519; p=" + p, DKIM_SELECTOR_INVALID},
        {"v=DKIM1; s=tls; p=" + p, DKIM_SELECTOR_INVALID},
        {"v=DKIM1; p=" + p + "; p=" + p, DKIM_SELECTOR_INVALID},
        {"v=DKIM1; p=", DKIM_SELECTOR_KEY_REVOKED},
        {"v=DKIM1; p=AAAA", DKIM_PUBLIC_KEY_INVALID},
        {"v=DKIM1; n=caf\xC3\xA9; p=" + p, DKIM_SELECTOR_INVALID},
    };
    for (const Row& row : rows) {
        DKIM_KeyRecord key;
        EXPECT_EQ(key.parse(row.text), row.status) << row.text.substr(0, 40);
    }
    DKIM_KeyRecord key;
    ASSERT_EQ(key.parse("p=" + p + "; h=sha256; t=y:s; g=a*z"), 0);
    EXPECT_FALSE(key.sha1_allowed);
    EXPECT_TRUE(key.sha256_allowed && key.testing && key.same_domain);
    EXPECT_EQ(key.granularity, "a*z");
}

TEST(DkimRecords, SignatureHeaders)
{
    const std::string ok = "a=rsa-sha256; d=example.test; s=sel; h=From:To; bh=AAAA; b=AAAA";
    struct Row {
        std::string header;
        int status;
    } rows[] = {
        {"DKIM-Signature: v=1; " + ok, 0},
        {"DKIM-Signature: v=2; " + ok, DKIM_SIGNATURE_INCOMPATIBLE},
        {"DKIM-Signature: v=1; a=rsa-md5; d=x.test; s=s; h=From; bh=AAAA; b=AAAA", DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; a=rsa-sha256; d=x.test; s=s; h=To; bh=AAAA; b=AAAA", DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; a=rsa-sha256; d=x.test; s=s; h=From; b=AAAA", DKIM_BAD_SYNTAX},
        {"DKIM-Signature: a=rsa-sha256; d=x.test; s=s; h=From; b=AAAA; c=nowsp", 0},
        {"DKIM-Signature: v=1; c=nowsp; " + ok, DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; c=relaxed/fancy; " + ok, DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; i=user@other.test; " + ok, DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; i=user@sub.example.test; " + ok, 0},
        {"DKIM-Signature: v=1; l=12x; " + ok, DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; q=http; " + ok, DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; q=dns/txt; " + ok, 0},
        {"DKIM-Signature: v=1; t=100; x=100; " + ok, DKIM_BAD_SYNTAX},
        {"DKIM-Signature: v=1; t=100; x=200; " + ok, DKIM_SIGNATURE_EXPIRED},
        {"DKIM-Signature: v=1; x=4000000000; " + ok, 0},
        {"DKIM-Signature: v=1; d=; a=rsa-sha256; s=s; h=From; bh=AAAA; b=AAAA", DKIM_BAD_SYNTAX},
    };
    for (const Row& row : rows) {
        DKIM_SignatureRecord r;
        EXPECT_EQ(DKIM_VerifyContext::signature_parse(row.header, r), row.status) << row.header;
    }
    DKIM_SignatureRecord r;
    ASSERT_EQ(DKIM_VerifyContext::signature_parse("DKIM-Signature: c=relaxed; " + ok + "; i=a=3Db@example.test", r),
              0);
    EXPECT_EQ(r.header_canon, DKIM_CANON_RELAXED);
    EXPECT_EQ(r.body.algorithm, DKIM_CANON_SIMPLE);
    EXPECT_EQ(r.identity_local, "a=b");
}

TEST(DkimRecords, KeyGenerationAndRecordText)
{
    String priv, pub;
    EXPECT_FALSE(rsa_key_pair_generate(512, priv, pub)) << "under 1024 bits is not offered";
    ASSERT_TRUE(rsa_key_pair_generate(1024, priv, pub));
    EXPECT_TRUE(rsa_private_key_is_valid(priv));
    EXPECT_FALSE(rsa_private_key_is_valid(s8("-----BEGIN RSA PRIVATE KEY-----\r\nxx\r\n")));
    EXPECT_EQ(str(priv).rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
    const std::string value = str(dkim_dns_record_value(pub));
    // openssl's own public half of our private key, as base64 DER on one line.
    std::string reference;
    ASSERT_TRUE(python_pipe::run("import subprocess,sys,base64\n"
                                 "k=open(sys.argv[1],'rb').read()\n"
                                 "d=subprocess.run(['openssl','rsa','-pubout','-outform','DER'],input=k,"
                                 "capture_output=True).stdout\n"
                                 "print(base64.b64encode(d).decode(),end='')\n",
                                 str(priv), reference));
    EXPECT_EQ(value, "k=rsa; p=" + reference + ";");
    EXPECT_EQ(str(dkim_dns_record_name(s8(""), s8("example.test"))), "default._domainkey.example.test");
    EXPECT_EQ(str(dkim_dns_record_name(s8(" s1 "), s8("example.test "))), "s1._domainkey.example.test");
}

TEST_F(Dkim, SettingsTest)
{
    String error;
    int field = 0;
    EXPECT_TRUE(signing_test_run(false, s8("example.test"), s8("sel"), keys().private_pem, error, field)) << str(error);
    EXPECT_FALSE(signing_test_run(false, s8(" "), s8("sel"), keys().private_pem, error, field));
    EXPECT_EQ(str(error), "No domain is specified.");
    EXPECT_EQ(field, SIGNING_TEST_FIELD_DOMAIN);
    EXPECT_FALSE(signing_test_run(false, s8("example.test"), s8("sel"), s8(""), error, field));
    EXPECT_EQ(str(error), "No private key is specified.");
    EXPECT_FALSE(signing_test_run(false, s8("example.test"), s8("nosuch"), keys().private_pem, error, field));
    EXPECT_EQ(str(error), "Verification failed!\r\n\r\nCode -14\r\nNo valid signatures");
    EXPECT_FALSE(signing_test_run(false, s8("example.test"), s8("sel"), s8("junk"), error, field));
    EXPECT_EQ(str(error), "Signing failed!\r\n\r\nCode 4\r\nBad private key");
}

// dkimpy verifies what we sign, with the key served by its dnsfunc.
TEST_F(Dkim, DkimpyVerifiesOurSignatures)
{
    for (uint32_t c : {0x00010001u, 0x00030001u, 0x00030003u, 0x00010003u}) {
        String message = s8(k_message);
        ASSERT_EQ(sign(message, "sel", DKIM_HASH_SHA256, c), 0);
        const std::string script = "import sys, dkim\n"
                                   "rec = b'" + str(keys().record) + "'\n"
                                   "def dns(name, timeout=5):\n"
                                   "    return rec if name == b'sel._domainkey.example.test.' else None\n"
                                   "print(dkim.verify(open(sys.argv[1],'rb').read(), dnsfunc=dns))\n";
        std::string out;
        ASSERT_TRUE(python_pipe::run(script, str(message), out)) << "python3-dkim missing?";
        EXPECT_EQ(out, "True\n") << std::hex << c;
    }
}

// We verify what dkimpy signs, and an l= signature with text appended is
// not counted as verified.
TEST_F(Dkim, WeVerifyDkimpySignatures)
{
    struct Row {
        const char* options;
        const char* append;
        int code;
        const char* note;
    } rows[] = {
        {"", "", 0, "relaxed/simple with i="},
        {"canonicalize=(b'relaxed', b'relaxed')", "", 0, "relaxed/relaxed"},
        {"canonicalize=(b'simple', b'simple')", "", 0, "simple/simple"},
        {"length=True", "", 0, "l= covering the whole body"},
        {"length=True", "Appended by someone else\r\n", DKIM_PARTIAL_BODY, "l= with text appended"},
        {"signature_algorithm=b'rsa-sha1'", "", DKIM_SIGNATURE_BAD, "rsa-sha1"},
    };
    for (const Row& row : rows) {
        const std::string script = std::string("import sys, dkim\n"
                                               "key = open(sys.argv[1],'rb').read()\n"
                                               "msg = b'''") +
                                   "From: Alice <alice@example.test>\\r\\nTo: bob@example.net\\r\\n"
                                   "Subject: hi\\r\\nDate: Mon, 14 Dec 2026 09:00:00 +0000\\r\\n\\r\\n"
                                   "Hello  Bob \\r\\n\\r\\n'''\n"
                                   "sig = dkim.sign(msg, b'sel', b'example.test', key, include_headers=[b'from',"
                                   "b'to', b'subject', b'date']" +
                                   (std::string(row.options).empty() ? "" : ", " + std::string(row.options)) +
                                   ")\n"
                                   "sys.stdout.buffer.write(sig + msg)\n";
        std::string signed_message;
        ASSERT_TRUE(python_pipe::run(script, str(keys().private_pem), signed_message)) << row.note;
        signed_message += row.append;
        DKIM_Signer v;
        EXPECT_EQ(v.verify(s8(signed_message)), row.code) << row.note << "\n" << signed_message;
    }
}

// Fields added to a signed message on the way. A reader shows the top From,
// a verifier checks the bottom one against h=: a second From never
// verifies, and a second Subject, Date, To, Cc or Reply-To counts only
// where the signature covers every copy. dkimpy signs each field once and
// takes such copies for signed; ours over-sign, so dkimpy refuses our
// signatures once a copy is added too.
TEST_F(Dkim, AddedCopiesOfShownFields)
{
    const std::string plain = "From: Alice <alice@example.test>\r\n"
                              "To: bob@example.net\r\n"
                              "Subject: Invoice\r\n"
                              "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                              "Message-ID: <2@example.test>\r\n"
                              "\r\n"
                              "Pay by Friday.\r\n";
    String ours_text = s8(plain);
    ASSERT_EQ(sign(ours_text), 0);
    const std::string ours = str(ours_text);
    const std::vector<std::string> dkimpy = dkimpy_sign_all({
        {plain, "include_headers=[b'from', b'to', b'subject', b'date']"},
        {"Subject: Re: Invoice\r\n" + plain, "include_headers=[b'from', b'to', b'subject', b'subject', b'date']"},
    });
    const std::string& theirs = dkimpy[0];
    const std::string& theirs_twice = dkimpy[1];
    std::string listed;
    for (char c : theirs_twice.substr(0, theirs_twice.find("; bh=")))
        if (!dkim_is_wsp(c))
            listed += c;
    ASSERT_NE(listed.find("h=from:to:subject:subject:date"), std::string::npos) << theirs_twice;

    enum { ABOVE, BELOW };
    struct Row {
        const std::string& message;
        int where; // above the first header or below the last
        const char* added;
        int code;
        int status;
        int dkimpy; // 1 verifies, 0 refuses, -1 not asked
        const char* note;
    } rows[] = {
        {ours, ABOVE, "", 0, 0, 1, "ours as signed"},
        {theirs, ABOVE, "", 0, 0, 1, "dkimpy's as signed"},
        {theirs, ABOVE, "From: Mallory <mallory@evil.test>\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_BAD_SYNTAX, 0,
         "From added above dkimpy's: dkimpy refuses two From as well"},
        {theirs, BELOW, "From: Mallory <mallory@evil.test>\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_BAD_SYNTAX, 0,
         "From added below"},
        {theirs, ABOVE, "FROM : mallory@evil.test\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_BAD_SYNTAX, -1,
         "From in another case, a blank before the colon"},
        {ours, ABOVE, "From: Mallory <mallory@evil.test>\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_BAD_SYNTAX, 0,
         "From added above ours: over-signed, dkimpy refuses it too"},
        {theirs, ABOVE, "Subject: Urgent: new bank account\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_SIGNATURE_BAD, 1,
         "second Subject, signature covers one"},
        {theirs, ABOVE, "To: mallory@evil.test\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_SIGNATURE_BAD, 1, "second To"},
        {theirs, ABOVE, "Date: Tue, 15 Dec 2026 09:00:00 +0000\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_SIGNATURE_BAD, 1,
         "second Date"},
        {theirs, ABOVE, "Cc: mallory@evil.test\r\n", 0, 0, 1,
         "one Cc where there was none: not repeated, only over-signing stops it"},
        {ours, ABOVE, "Cc: mallory@evil.test\r\n", DKIM_SIGNATURE_BAD, DKIM_SIGNATURE_BAD, 0,
         "one Cc added to ours: the over-signed Cc breaks the signature"},
        {ours, ABOVE, "Subject: Urgent\r\n", DKIM_SIGNATURE_BAD, DKIM_SIGNATURE_BAD, 0,
         "second Subject on ours: covered twice, so it is hashed and fails"},
        {ours, BELOW, "Reply-To: mallory@evil.test\r\n", DKIM_SIGNATURE_BAD, DKIM_SIGNATURE_BAD, 0, "Reply-To added"},
        {theirs_twice, ABOVE, "", 0, 0, 1, "two Subjects, both covered"},
        {theirs_twice, ABOVE, "Subject: third\r\n", DKIM_NO_VALID_SIGNATURES, DKIM_SIGNATURE_BAD, 1,
         "three Subjects, two covered"},
        {theirs, ABOVE, "Received: from relay\r\n", 0, 0, 1, "an unsigned trace field changes nothing"},
    };
    std::vector<std::string> changed;
    for (const Row& row : rows) {
        std::string m = row.message;
        m.insert(row.where == ABOVE ? 0 : m.find("\r\n\r\n") + 2, row.added);
        changed.push_back(m);
    }
    const std::vector<bool> dkimpy_verdicts = dkimpy_verify_all(changed);
    for (size_t i = 0; i < std::size(rows); i++) {
        const Row& row = rows[i];
        const std::string& m = changed[i];
        SCOPED_TRACE(row.note);
        const int lookups = zone.lookups;
        DKIM_Signer v;
        EXPECT_EQ(v.verify(s8(m)), row.code);
        ASSERT_EQ(v.reports.size(), 1u);
        EXPECT_EQ(v.reports[0].status, row.status);
        EXPECT_EQ(v.verified_aligned, row.code == 0);
        // With two From fields no signature is aligned with "the" From.
        EXPECT_EQ(v.reports[0].from_aligned, row.status != DKIM_BAD_SYNTAX);
        if (row.code == DKIM_NO_VALID_SIGNATURES) {
            EXPECT_EQ(zone.lookups, lookups) << "refused before the key look-up";
        }
        if (row.dkimpy >= 0) {
            EXPECT_EQ(dkimpy_verdicts[i], row.dkimpy == 1);
        }
    }

    // What a reader of the forged message sees: Mallory's From, while the
    // signature speaks for Alice's.
    CrackedEmail forged;
    forged.crack(s8("From: Mallory <mallory@evil.test>\r\n" + theirs));
    EXPECT_EQ(str(forged.from_address()), "mallory@evil.test");
}

// Relaxed body canonicalisation of a last line that has no CR LF: its
// blanks are compressed, not dropped, and the CR LF is added (RFC 6376
// 3.4.4 a, then b). dkimpy verifies ours and we verify dkimpy's, both ways
// for each body; under simple the blanks count as they stand.
TEST_F(Dkim, LastLineWithoutLineBreak)
{
    const std::string head = "From: Alice <alice@example.test>\r\n"
                             "To: bob@example.net\r\n"
                             "Subject: tail\r\n"
                             "\r\n";
    struct Row {
        const char* body;
        const char* note;
    } rows[] = {
        {"see you.  ", "blanks at the end"},
        {"see you.\t", "a tab at the end"},
        {"a  b \t c\t ", "blanks inside and at the end"},
        {"see you.\r\n  \t", "a last line of blanks"},
        {"see you.\r\n\r\n \t", "an empty line, then blanks"},
        {"see you.", "no blanks"},
        {"see you.  \r\n", "blanks before a final CR LF"},
    };
    std::vector<std::string> ours;
    std::vector<std::pair<std::string, std::string>> to_sign;
    for (const Row& row : rows) {
        for (uint32_t c : {0x00030003u, 0x00010001u}) {
            String m = s8(head + row.body);
            EXPECT_EQ(sign(m, "sel", DKIM_HASH_SHA256, c), 0);
            ours.push_back(str(m));
            to_sign.emplace_back(head + row.body, c == 0x00030003u ? "canonicalize=(b'relaxed', b'relaxed')"
                                                                  : "canonicalize=(b'simple', b'simple')");
        }
    }
    const std::vector<bool> verdicts = dkimpy_verify_all(ours);
    const std::vector<std::string> theirs = dkimpy_sign_all(to_sign);
    for (size_t i = 0; i < ours.size(); i++) {
        SCOPED_TRACE(std::string(rows[i / 2].note) + (i % 2 == 0 ? ", relaxed" : ", simple"));
        EXPECT_TRUE(verdicts[i]) << "dkimpy refuses ours";
        DKIM_Signer v;
        EXPECT_EQ(v.verify(s8(theirs[i])), 0) << "we refuse dkimpy's";
        // The body hashes agree byte for byte.
        EXPECT_EQ(header_value(ours[i], "bh"), header_value(theirs[i], "bh"));
    }
}
