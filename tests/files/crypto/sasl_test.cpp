/*
 * Tests the client side of DIGEST-MD5: a server challenge goes in, and the response text comes out
 * together with the proof that the server must return. Most tests pass in a fixed client nonce,
 * which makes the whole text predictable, and pick single values out of it with directive(). One
 * test lets the library draw the nonce, then feeds that nonce back through the injecting function
 * and expects the same text. The hash over user, realm and password is also tested alone, because
 * its conversion from UTF-8 to ISO-8859-1 depends on the input.
 */
#include "files/crypto/kx_sasl.h"

#include "files/crypto/kx_digest.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

// Always reads 16 bytes, the size of an MD5 value, so the pointer must have that many behind it.
std::string hex16(const uint8_t* p)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The value of one directive of a response text written by the list
// (every value quoted).
std::string directive(const std::string& response, const std::string& name)
{
    const std::string key = name + "=\"";
    size_t at = response.find(key);
    // A name counts only at the start of the text or right after a comma. Searching for it alone
    // would find "nonce" inside "cnonce". The + 1 steps over the comma so that the position is
    // that of the name.
    if (at != 0)
        at = response.find("," + key) == std::string::npos ? std::string::npos : response.find("," + key) + 1;
    if (at == std::string::npos)
        return "(absent)";
    const size_t start = at + key.size();
    // The value ends at the next quote, escaped or not. Use this for values without quotes in
    // them; the user name a"b would come back cut short.
    return response.substr(start, response.find('"', start) - start);
}

const char k_rfc2831_challenge[] =
    "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,charset=utf-8";

// RFC 2831 section 4, with the example's client nonce.
TEST(DigestMd5, Rfc2831Example)
{
    String out, rspauth;
    // rspauth receives the value that the server has to send back to show that it knows the
    // password too.
    ASSERT_TRUE(sasl_digest_md5_response_with_cnonce(make(k_rfc2831_challenge), out, "chris", "secret", "imap",
                                                     "elwood.innosoft.com", "OA6MHXh6VqTrRk", &rspauth));
    EXPECT_EQ(text(out), "charset=\"utf-8\",username=\"chris\",realm=\"elwood.innosoft.com\","
                         "nonce=\"OA6MG9tEQGm2hh\",nc=\"00000001\",cnonce=\"OA6MHXh6VqTrRk\","
                         "digest-uri=\"imap/elwood.innosoft.com\",response=\"d388dad90d4bbd760a152321f2143af7\","
                         "qop=\"auth\"");
    EXPECT_EQ(text(rspauth), "ea40f60335c427b5527b84dbabcdfffd");
    // The server's value may come without quotes. The four refusals after it cover a wrong last
    // digit, a missing directive, a shortened value and an empty one. In the last case both sides
    // are empty and thus equal, yet equality of nothing must not pass as proof.
    EXPECT_TRUE(sasl_digest_md5_rspauth_ok(make("rspauth=ea40f60335c427b5527b84dbabcdfffd"), rspauth));
    EXPECT_FALSE(sasl_digest_md5_rspauth_ok(make("rspauth=ea40f60335c427b5527b84dbabcdfffe"), rspauth));
    EXPECT_FALSE(sasl_digest_md5_rspauth_ok(make("nothing=1"), rspauth));
    EXPECT_FALSE(sasl_digest_md5_rspauth_ok(make("rspauth=ea40f603"), rspauth));
    EXPECT_FALSE(sasl_digest_md5_rspauth_ok(make("rspauth=\"\""), String()));
}

TEST(DigestMd5, RealmChoice)
{
    // The rows fix the order of choice. Among several realms, one that equals the host apart from
    // case wins and is written in the host's spelling; next comes the first realm inside the
    // host's domain; otherwise the first in the list. A single realm is taken as the server wrote
    // it, and no realm gives an empty one.
    static const struct {
        const char* challenge_realms;
        const char* host;
        const char* chosen;
    } rows[] = {
        {"realm=\"a.example.com\",realm=\"Mail.Example.com\"", "mail.example.com", "mail.example.com"},
        {"realm=\"a.example.com\",realm=\"b.example.com\"", "example.com", "a.example.com"},
        {"realm=\"other.org\",realm=\"b.example.com\"", "example.com", "b.example.com"},
        {"realm=\"one.org\",realm=\"two.org\"", "example.com", "one.org"},
        {"realm=\"Single.Example.com\"", "single.example.com", "Single.Example.com"},
        {"", "example.com", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.challenge_realms);
        // The comma is added only when realms come before it, so the row without realms starts
        // with the nonce directly.
        std::string challenge = std::string(row.challenge_realms) + (row.challenge_realms[0] ? "," : "") +
                                "nonce=\"n1\",qop=\"auth\"";
        String out;
        ASSERT_TRUE(sasl_digest_md5_response_with_cnonce(make(challenge), out, "u", "p", "smtp", row.host, "c",
                                                         nullptr));
        // For the row without realms this demands a realm directive that is present and empty: a
        // missing one would come back as "(absent)".
        EXPECT_EQ(directive(text(out), "realm"), row.chosen);
        // The realm chosen, not the host, follows the service name. The second row asks for
        // example.com and gets "smtp/a.example.com".
        EXPECT_EQ(directive(text(out), "digest-uri"), std::string("smtp/") + row.chosen);
    }
}

TEST(DigestMd5, RefusedChallenges)
{
    // "auth" must be a whole item of the qop list, whatever its case and the blanks around it, so
    // "authx" does not count. A challenge without qop is accepted, one without a nonce never.
    static const struct {
        const char* challenge;
        bool accepted;
    } rows[] = {
        {"nonce=\"n\",qop=\"auth-int,auth-conf\"", false},
        {"nonce=\"n\",qop=\" AUTH ,auth-int\"", true},
        {"nonce=\"n\",qop=\"auth-int,auth\"", true},
        {"nonce=\"n\",qop=\"authx\"", false},
        {"nonce=\"n\"", true},
        {"realm=\"r\",qop=\"auth\"", false},
        {"realm=\"r\",=\"x\"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.challenge);
        // Both outputs start with old text to show that a refusal empties them, so that a caller
        // cannot send a leftover answer.
        String out = make("old");
        String rspauth = make("old");
        EXPECT_EQ(sasl_digest_md5_response_with_cnonce(make(row.challenge), out, "u", "p", "pop", "h", "c", &rspauth),
                  row.accepted);
        if (row.accepted) {
            // Holds for the row without qop as well: the response names "auth" even if the server
            // listed nothing.
            EXPECT_EQ(directive(text(out), "qop"), "auth");
            EXPECT_EQ(rspauth.length, 32);
        } else {
            EXPECT_EQ(out.length, 0);
            EXPECT_EQ(rspauth.length, 0);
        }
    }
}

TEST(DigestMd5, AuthzidAndEscapedValues)
{
    String out;
    ASSERT_TRUE(sasl_digest_md5_response_with_cnonce(make("nonce=\"n\",authzid=\"boss\""), out, "a\"b\\c", "p",
                                                     "imap", "h", "c", nullptr));
    const std::string t = text(out);
    // The user name is a"b\c. The quote and the backslash each get a backslash in front, since the
    // value stands in quotes.
    EXPECT_NE(t.find("username=\"a\\\"b\\\\c\""), std::string::npos) << t;
    // The 15 characters are exactly ,authzid="boss", so the directive comes last.
    EXPECT_EQ(t.substr(t.size() - 15), ",authzid=\"boss\"");
    // The authzid takes part in A1, so it changes the response.
    String without;
    ASSERT_TRUE(sasl_digest_md5_response_with_cnonce(make("nonce=\"n\""), without, "a\"b\\c", "p", "imap", "h", "c",
                                                     nullptr));
    EXPECT_NE(directive(t, "response"), directive(text(without), "response"));
    EXPECT_EQ(text(without).find("authzid"), std::string::npos);
}

TEST(DigestMd5, UserHashLatin1Conversion)
{
    uint8_t out[16];
    // "Jörg" and "päss" in UTF-8 enter as their ISO-8859-1 bytes.
    sasl_digest_md5_user_hash("J\xc3\xb6rg", "r.example", "p\xc3\xa4ss", out);
    EXPECT_EQ(hex16(out), "639c8ca03fb442f672abc5af2ee85750");
    // A character beyond U+00FF keeps the whole text in UTF-8.
    sasl_digest_md5_user_hash("\xe2\x82\xacuro", "r.example", "x", out);
    EXPECT_EQ(hex16(out), "8614602df67a4aaa60e8f780ec6e7e64");
    // The realm is never converted.
    uint8_t plain[16];
    // The hash is over user, realm and password joined by colons. The 7 bytes include both UTF-8
    // bytes of the realm's accented letter; had the realm been converted, there would be 6.
    md5_bytes(plain, "u:r\xc3\xa9:p", 7);
    sasl_digest_md5_user_hash("u", "r\xc3\xa9", "p", out);
    EXPECT_EQ(hex16(out), hex16(plain));
}

TEST(DigestMd5, Utf8FitsLatin1)
{
    // A text fits if its two-byte characters stay at or below U+00FF: C3 B6 is U+00F6, while C4 80
    // is U+0100, the first one too high. A lead byte followed by something that cannot continue it
    // does not fit. A lead byte cut off by the end of the text, or a lone BF, does not spoil the
    // result.
    static const struct {
        std::string bytes;
        bool fits;
    } rows[] = {
        {"", true},        {"plain", true},     {"\xc3\xb6", true},  {"a\xc3", true},
        {"\xc4\x80", false}, {"\xc3x", false}, {"\xe2\x82\xac", false}, {"\xbf", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(utf8_fits_latin1(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                   static_cast<int>(row.bytes.size())),
                  row.fits);
    }
    // A lead byte at the end is dropped when converting.
    Md5Digest d;
    // The five bytes are a, C3 B6, z and a lone C3. The pair becomes the one byte F6 and the lone
    // lead byte vanishes, which leaves the three bytes hashed for comparison below.
    md5_update_utf8_as_latin1(d, true, reinterpret_cast<const uint8_t*>("a\xc3\xb6z\xc3"), 5);
    uint8_t got[16], want[16];
    d.final(got);
    md5_bytes(want, "a\xf6z", 3);
    EXPECT_EQ(hex16(got), hex16(want));
}

TEST(DigestMd5, ClientNonceFromTheSystem)
{
    const String challenge = make(k_rfc2831_challenge);
    String first, second, proof1, proof2;
    ASSERT_TRUE(sasl_digest_md5_response(challenge, first, "chris", "secret", "imap", "elwood.innosoft.com", &proof1));
    ASSERT_TRUE(sasl_digest_md5_response(challenge, second, "chris", "secret", "imap", "elwood.innosoft.com", &proof2));
    const std::string a = text(first), b = text(second);
    const std::string ca = directive(a, "cnonce"), cb = directive(b, "cnonce");
    // 16 bytes in base64 take 24 characters, the last two of them padding.
    EXPECT_EQ(ca.size(), 24u);
    EXPECT_EQ(ca.substr(22), "==");
    EXPECT_NE(ca, cb);
    EXPECT_NE(directive(a, "response"), directive(b, "response"));
    EXPECT_NE(text(proof1), text(proof2));
    // Apart from cnonce and response the two texts are the same.
    std::string rest_a = a, rest_b = b;
    // The loop goes over pointers because an initializer list of strings would hold copies, and
    // the replacements would be lost.
    for (auto* s : {&rest_a, &rest_b}) {
        for (const char* name : {"cnonce", "response"}) {
            const std::string v = directive(*s, name);
            // Replaces name, equals sign, opening quote and value by the bare name; the 2 counts
            // the sign and the quote. The closing quote stays in both texts, so it does not
            // disturb the comparison.
            s->replace(s->find(std::string(name) + "=\"" + v), std::string(name).size() + 2 + v.size(), name);
        }
    }
    EXPECT_EQ(rest_a, rest_b);
    // The response matches what the same nonce gives when injected.
    String again;
    // Feeding the drawn nonce back shows that the two functions differ only in where the nonce
    // comes from.
    ASSERT_TRUE(sasl_digest_md5_response_with_cnonce(challenge, again, "chris", "secret", "imap",
                                                     "elwood.innosoft.com", ca.c_str(), nullptr));
    EXPECT_EQ(text(again), a);
}

} // namespace
