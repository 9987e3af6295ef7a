#include "net/kx_mail_auth.h"

#include "core/text/kx_transfer.h"
#include "files/crypto/kx_digest.h"
#include "files/crypto/kx_ntlm.h"
#include "files/crypto/kx_sasl.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

class NoSession : public MailSession {
public:
    uint32_t capabilities_get() override { return MAIL_OK; }
    uint32_t connect(const IP_Address&, const String&, const String&, String*, const char*) override { return 0; }
    uint32_t login(String, String, String*) override { return MAIL_OK; }
    bool logout(String*) override { return true; }
    uint32_t inbox_open(int32_t&, String*) override { return MAIL_OK; }
    bool message_delete(int, String*) override { return false; }
    uint32_t message_retrieve(int, String&, String*) override { return MAIL_OK; }
    int32_t message_size(int, String*) override { return -1; }
    uint32_t protocol_kind() const override { return 0; }
    uint32_t noop() override { return MAIL_OK; }
    bool receive(String&) override { return false; }
    bool send(const String&) override { return false; }
};

// A scripted POP3-style server: each client line may queue answers through
// the handler; "+OK" is success, "+" a continuation, "-" a refusal;
// "<lost>" and "<timeout>" break the line as the socket would.
class ScriptChannel : public SaslChannel {
public:
    MailSession& session;
    std::deque<std::string> answers;
    std::vector<std::string> sent;
    std::function<void(const std::string& line)> on_line;

    explicit ScriptChannel(MailSession& s) : session(s) {}

    uint32_t sasl_start(const char* mechanism, String* transcript) override
    {
        String line = String::from_cstr("AUTH ");
        line.append_cstr(mechanism);
        return sasl_send(line, line.length, transcript);
    }
    uint32_t sasl_send(const String& line, int shown, String* transcript) override
    {
        session.winsock_error = 0;
        transcript_sent_masked(transcript, line, shown);
        sent.push_back(text(line));
        if (on_line)
            on_line(text(line));
        return MAIL_OK;
    }
    uint32_t sasl_read(SaslReply& reply, String& out, String* transcript) override
    {
        if (answers.empty() || answers.front() == "<lost>") {
            session.winsock_error = 10054;
            return session.result = MAIL_DATA_FETCH_FAILURE;
        }
        if (answers.front() == "<timeout>") {
            session.winsock_error = 10060;
            return session.result = MAIL_TIMEOUT;
        }
        const std::string a = answers.front();
        answers.pop_front();
        transcript_received(transcript, make(a + "\r\n"));
        out = make(a);
        if (a.rfind("+OK", 0) == 0) {
            reply = SaslReply::success;
        } else if (a.rfind("+", 0) == 0) {
            reply = SaslReply::continuation;
            out = make(a.substr(1));
            out.trim_left();
            out.trim_right();
        } else {
            reply = SaslReply::failure;
        }
        return MAIL_OK;
    }
};

std::string b64(const std::string& s)
{
    String t = make(s);
    base64_encode(t, false);
    return text(t);
}

std::string unb64(const std::string& s)
{
    String t = make(s);
    base64_decode(t);
    return text(t);
}

std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// The value of name="..." or name=... in a DIGEST-MD5 response.
std::string directive(const std::string& response, const std::string& name)
{
    size_t at = response.find(name + "=");
    if (at == std::string::npos)
        return std::string();
    at += name.size() + 1;
    if (response[at] == '"')
        return response.substr(at + 1, response.find('"', at + 1) - at - 1);
    return response.substr(at, response.find(',', at) - at);
}

} // namespace

// RFC 2195's example exchange.
TEST(MailAuth, CramMd5AnswersTheRfcChallenge)
{
    NoSession s;
    ScriptChannel c(s);
    c.answers = {"+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+", "+OK welcome"};
    String t;
    EXPECT_EQ(cram_login(s, c, AUTH_METHOD_CRAM_MD5, make("tim"), make("tanstaaftanstaaf"), &t), MAIL_OK);
    ASSERT_EQ(c.sent.size(), 2u);
    EXPECT_EQ(c.sent[0], "AUTH CRAM-MD5");
    EXPECT_EQ(c.sent[1], "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
    EXPECT_EQ(s.auth_method, AUTH_METHOD_CRAM_MD5);
    EXPECT_EQ(s.result, MAIL_OK);
    EXPECT_EQ(text(t).find("dGlt"), std::string::npos); // the response stays out of the transcript
    EXPECT_NE(text(t).find(">AUTH CRAM-MD5\r\n"), std::string::npos);
}

TEST(MailAuth, CramOutcomes)
{
    String sha1_expected;
    ASSERT_TRUE(cram_sha1_response("tim", sha1_expected, make("PDE4OTY+"), make("pw")));
    struct Case {
        const char* what;
        uint32_t method;
        std::deque<std::string> answers;
        uint32_t result;
        uint32_t auth;
    } cases[] = {
        {"not offered after all", AUTH_METHOD_CRAM_MD5, {"-ERR unknown mechanism"}, MAIL_AUTH_NOT_SUPPORTED, 0},
        {"wrong password", AUTH_METHOD_CRAM_MD5, {"+ PDE4OTY+", "-ERR no"}, MAIL_LOGIN_REJECTED, 0},
        {"line lost", AUTH_METHOD_CRAM_MD5, {"+ PDE4OTY+", "<lost>"}, MAIL_DATA_FETCH_FAILURE, 0},
        {"time-out", AUTH_METHOD_CRAM_MD5, {"<timeout>"}, MAIL_TIMEOUT, 0},
        {"empty challenge", AUTH_METHOD_CRAM_MD5, {"+ ", "+OK"}, MAIL_AUTH_NOT_SUPPORTED, 0},
        {"sha1", AUTH_METHOD_CRAM_SHA1, {"+ PDE4OTY+", "+OK"}, MAIL_OK, AUTH_METHOD_CRAM_SHA1},
    };
    for (auto& k : cases) {
        NoSession s;
        ScriptChannel c(s);
        c.answers = k.answers;
        EXPECT_EQ(cram_login(s, c, k.method, make("tim"), make("pw"), nullptr), k.result) << k.what;
        EXPECT_EQ(s.result, k.result) << k.what;
        EXPECT_EQ(s.auth_method, k.auth) << k.what;
        if (k.auth == AUTH_METHOD_CRAM_SHA1) {
            EXPECT_EQ(c.sent[0], "AUTH CRAM-SHA1");
            EXPECT_EQ(c.sent[1], text(sha1_expected));
        }
    }
}

// RFC 1939's example.
TEST(MailAuth, ApopSendsTheRfcDigestAndHidesIt)
{
    NoSession s;
    ScriptChannel c(s);
    c.answers = {"+OK maildrop has 1 message (369 octets)"};
    String t;
    EXPECT_EQ(apop_login(s, c, make("<1896.697170952@dbc.mtview.ca.us>"), make("mrose"), make("tanstaaf"), &t),
              MAIL_OK);
    ASSERT_EQ(c.sent.size(), 1u);
    EXPECT_EQ(c.sent[0], "APOP mrose c4c9334bac560ecc979e58001b3e22fb");
    EXPECT_EQ(s.auth_method, AUTH_METHOD_APOP);
    EXPECT_EQ(text(t), ">APOP mrose *\r\n+OK maildrop has 1 message (369 octets)\r\n");

    NoSession r;
    ScriptChannel refused(r);
    refused.answers = {"-ERR permission denied"};
    EXPECT_EQ(apop_login(r, refused, make("<1@x>"), make("mrose"), make("bad"), nullptr), MAIL_LOGIN_REJECTED);

    NoSession e;
    ScriptChannel none(e);
    EXPECT_EQ(apop_login(e, none, String(), make("mrose"), make("pw"), nullptr), MAIL_AUTH_NOT_SUPPORTED);
    EXPECT_TRUE(none.sent.empty());
}

namespace {

const char* const k_digest_challenge =
    "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,charset=utf-8";

// A DIGEST-MD5 server for chris/secret: it checks the client's response and
// sends its proof as the mode asks: "good", "wrong" or "none" (success at
// once without a proof).
void digest_server(ScriptChannel& c, NoSession& s, const std::string& proof_mode)
{
    s.server_name = make("elwood.innosoft.com");
    c.answers = {"+ " + b64(k_digest_challenge)};
    c.on_line = [&c, proof_mode](const std::string& line) {
        if (line.rfind("AUTH", 0) == 0)
            return;
        if (line.empty() || line == "*") {
            c.answers.push_back(line.empty() ? "+OK logged in" : "-ERR cancelled");
            return;
        }
        const std::string response = unb64(line);
        String expected;
        String rspauth;
        const std::string cnonce = directive(response, "cnonce");
        ASSERT_TRUE(sasl_digest_md5_response_with_cnonce(make(k_digest_challenge), expected, "chris", "secret",
                                                         "pop", "elwood.innosoft.com", cnonce.c_str(), &rspauth));
        if (directive(response, "response") != directive(text(expected), "response")) {
            c.answers.push_back("-ERR bad response");
            return;
        }
        if (proof_mode == "good")
            c.answers.push_back("+ " + b64("rspauth=" + text(rspauth)));
        else if (proof_mode == "wrong")
            c.answers.push_back("+ " + b64("rspauth=00000000000000000000000000000000"));
        else
            c.answers.push_back("+OK logged in");
    };
}

} // namespace

TEST(MailAuth, DigestMd5ChecksTheServersProof)
{
    {
        NoSession s;
        ScriptChannel c(s);
        digest_server(c, s, "good");
        String t;
        EXPECT_EQ(digest_md5_login(s, c, "pop", make("chris"), make("secret"), &t), MAIL_OK);
        ASSERT_EQ(c.sent.size(), 3u);
        EXPECT_EQ(c.sent[0], "AUTH DIGEST-MD5");
        EXPECT_EQ(directive(unb64(c.sent[1]), "digest-uri"), "pop/elwood.innosoft.com");
        EXPECT_EQ(c.sent[2], ""); // the proof is answered with an empty line
        EXPECT_EQ(s.auth_method, AUTH_METHOD_DIGEST_MD5);
        EXPECT_EQ(text(t).find(c.sent[1]), std::string::npos);
    }
    for (const char* mode : {"wrong", "none"}) {
        NoSession s;
        ScriptChannel c(s);
        digest_server(c, s, mode);
        EXPECT_EQ(digest_md5_login(s, c, "pop", make("chris"), make("secret"), nullptr), MAIL_LOGIN_REJECTED) << mode;
        EXPECT_EQ(s.auth_method, 0u) << mode;
        if (std::string(mode) == "wrong") {
            EXPECT_EQ(c.sent.back(), "*"); // the exchange is cancelled
        }
    }
    {
        NoSession s;
        ScriptChannel c(s);
        digest_server(c, s, "good");
        EXPECT_EQ(digest_md5_login(s, c, "pop", make("chris"), make("wrong"), nullptr), MAIL_LOGIN_REJECTED);
    }
}

TEST(MailAuth, DigestMd5BadChallenges)
{
    struct Case {
        const char* what;
        std::string answer;
        uint32_t result;
    } cases[] = {
        {"not Base64", "+ !!!!", MAIL_CHALLENGE_INVALID},
        {"no nonce", "+ " + b64("realm=\"x\",qop=\"auth\""), MAIL_CHALLENGE_INVALID},
        {"not offered", "-ERR unknown", MAIL_AUTH_NOT_SUPPORTED},
    };
    for (const auto& k : cases) {
        NoSession s;
        ScriptChannel c(s);
        c.answers = {k.answer};
        EXPECT_EQ(digest_md5_login(s, c, "imap", make("u"), make("p"), nullptr), k.result) << k.what;
        EXPECT_EQ(c.sent.size(), 1u) << k.what;
    }
}

namespace {

// The challenge of MS-NLMP's NTLMv2 example.
const char* const k_ntlm_challenge =
    "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef"
    "00000000000000002400240044000000060070170000000f5300650072007600"
    "6500720002000c0044006f006d00610069006e0001000c005300650072007600"
    "6500720000000000";

uint16_t le16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
uint32_t le32(const std::string& s, size_t at) { return le16(s, at) | (static_cast<uint32_t>(le16(s, at + 2)) << 16); }
std::string field(const std::string& m, size_t at) { return m.substr(le32(m, at + 4), le16(m, at)); }

// An NTLM server for Domain\User / Password: it verifies the NTLMv2 proof
// of the authenticate message from its own blob.
void ntlm_server(ScriptChannel& c, std::string challenge = unhex(k_ntlm_challenge))
{
    c.answers = {"+"};
    c.on_line = [&c, challenge](const std::string& line) {
        if (line == "AUTH NTLM")
            return;
        const std::string m = unb64(line);
        if (m.size() >= 12 && m[8] == 1) {
            c.answers.push_back("+ " + b64(challenge));
            return;
        }
        // Type 3: the proof over the server challenge and the client's blob.
        const std::string nt = field(m, 20);
        const std::string domain = field(m, 28);
        uint8_t key[16];
        ASSERT_TRUE(ntlm_ntowf_v2(make("Password"), make("User"), make("Domain"), key));
        const std::string blob = nt.substr(16);
        // Recompute NTProofStr = HMAC-MD5(key, server challenge + blob).
        std::string signed_text = unhex("0123456789abcdef") + blob;
        uint8_t proof[16];
        Md5Digest d;
        hmac_bytes(d, key, 16, signed_text.data(), static_cast<int>(signed_text.size()), proof);
        const bool ok = nt.size() > 16 && nt.compare(0, 16, std::string(reinterpret_cast<char*>(proof), 16)) == 0 &&
                        domain == std::string("D\0o\0m\0a\0i\0n\0", 12);
        c.answers.push_back(ok ? "+OK logged in" : "-ERR bad");
    };
}

} // namespace

TEST(MailAuth, NtlmLogsInWithDomainAndUser)
{
    NoSession s;
    ScriptChannel c(s);
    ntlm_server(c);
    String t;
    EXPECT_EQ(ntlm_login(s, c, make("Domain\\User"), make("Password"), &t), MAIL_OK);
    EXPECT_EQ(s.auth_method, AUTH_METHOD_NTLM);
    ASSERT_EQ(c.sent.size(), 3u);
    EXPECT_EQ(c.sent[0], "AUTH NTLM");
    EXPECT_EQ(text(t), ""); // the exchange reaches the caller only on failure

    NoSession f;
    ScriptChannel bad(f);
    ntlm_server(bad);
    String failed;
    EXPECT_EQ(ntlm_login(f, bad, make("Domain\\User"), make("wrong"), &failed), MAIL_LOGIN_REJECTED);
    // The failed exchange is in the transcript, its blobs masked.
    EXPECT_EQ(text(failed), ">AUTH NTLM\r\n+\r\n>*\r\n+ " + b64(unhex(k_ntlm_challenge)) + "\r\n>*\r\n-ERR bad\r\n");
}

TEST(MailAuth, NtlmFailures)
{
    {
        NoSession s;
        ScriptChannel c(s);
        c.answers = {"-ERR unknown"};
        EXPECT_EQ(ntlm_login(s, c, make("u"), make("p"), nullptr), MAIL_AUTH_NOT_SUPPORTED);
    }
    {
        // A challenge of the package's largest token size or more.
        NoSession s;
        ScriptChannel c(s);
        ntlm_server(c, unhex(k_ntlm_challenge) + std::string(NTLM_MAX_TOKEN, 'x'));
        EXPECT_EQ(ntlm_login(s, c, make("Domain\\User"), make("Password"), nullptr), MAIL_LOGIN_REJECTED);
        EXPECT_EQ(c.sent.size(), 2u); // no answer to it
    }
    {
        // A challenge that is no NTLM message.
        NoSession s;
        ScriptChannel c(s);
        ntlm_server(c, "garbage");
        EXPECT_EQ(ntlm_login(s, c, make("Domain\\User"), make("Password"), nullptr), MAIL_LOGIN_REJECTED);
    }
    {
        // The line breaks after the negotiate message: not a wrong password.
        NoSession s;
        ScriptChannel c(s);
        c.answers = {"+", "<lost>"};
        EXPECT_EQ(ntlm_login(s, c, make("u"), make("p"), nullptr), MAIL_NOT_CONNECTED);
        NoSession t;
        ScriptChannel slow(t);
        slow.answers = {"+", "<timeout>"};
        EXPECT_EQ(ntlm_login(t, slow, make("u"), make("p"), nullptr), MAIL_TIMEOUT);
    }
    {
        // No user name: this system has no logged-on Windows credentials.
        NoSession s;
        ScriptChannel c(s);
        ntlm_server(c);
        EXPECT_EQ(ntlm_login(s, c, String(), make("p"), nullptr), MAIL_LOGIN_REJECTED);
        EXPECT_TRUE(c.sent.empty());
    }
}

namespace {

// Answers one more challenge every time, as a package that never completes
// would see it.
class EndlessAuthenticator : public NtlmAuthenticator {
public:
    int initial = 0;
    int finals = 0;
    uint32_t send_initial(const uint8_t*, int) override
    {
        ++initial;
        return SEC_E_OK;
    }
    uint32_t take_challenge(uint8_t* buffer, int capacity, int& length) override
    {
        const std::string c = unhex(k_ntlm_challenge);
        EXPECT_LT(static_cast<int>(c.size()), capacity);
        std::memcpy(buffer, c.data(), c.size());
        length = static_cast<int>(c.size());
        return SEC_E_OK;
    }
    uint32_t send_final(const uint8_t*, int) override
    {
        ++finals;
        return SEC_E_OK;
    }
};

} // namespace

TEST(MailAuth, NtlmAuthenticatorRunsOnePassAndReleasesItsHandles)
{
    EndlessAuthenticator a;
    EXPECT_EQ(a.authenticate(make("User"), make("Password")), SEC_E_OK);
    EXPECT_EQ(a.initial, 1);
    EXPECT_EQ(a.finals, 1);
    EXPECT_EQ(a.max_token, static_cast<uint32_t>(NTLM_MAX_TOKEN));
    EXPECT_FALSE(a.credential.is_set());
    EXPECT_FALSE(a.context.is_set());
    EXPECT_TRUE(ntlm_status_ok(SEC_I_CONTINUE_NEEDED));
    EXPECT_TRUE(ntlm_status_ok(SEC_I_COMPLETE_AND_CONTINUE));
    EXPECT_FALSE(ntlm_status_ok(SEC_E_INTERNAL_ERROR));
}
