// The SMTP logins against scripted servers: each mechanism's exchange,
// the order connect tries them in, that only advertised mechanisms are
// tried and PLAIN and LOGIN never over plain text unless the account opts
// in, the masking of credentials in transcripts, and the result codes.

#include "net/kx_smtp.h"

#include "core/text/kx_transfer.h"
#include "files/crypto/kx_ntlm.h"
#include "files/crypto/kx_sasl.h"
#include "message/kx_email.h"

#include "tests/core/support/string_test_support.h"
#include "tests/net/smtp_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using string_test::make;
using string_test::text;
using test_net::SmtpScript;

namespace {

const char* const k_greeting = "220 mx.test.example ESMTP\r\n";

// Encodes a copy, because base64_encode changes its argument in place. Embedded NULs have to
// survive the round through String, as the PLAIN credentials begin with one.
std::string b64(const std::string& s)
{
    String t = make(s);
    base64_encode(t, false);
    return text(t);
}

// The reverse of b64, also on a copy. The DIGEST-MD5 server uses it to read the client's response.
std::string unb64(const std::string& s)
{
    String t = make(s);
    base64_decode(t);
    return text(t);
}

// A login server: EHLO offers `auth`, QUIT gets 221, everything else goes to
// the handler.
std::function<std::string(const std::string&)> auth_server(const std::string& auth,
                                                            std::function<std::string(const std::string&)> rest)
{
    // Both arguments are captured by value because the returned handler outlives this call. What a
    // test's own handler captures by reference must still outlive the script.
    return [auth, rest](const std::string& line) -> std::string {
        // rfind with position 0 is a prefix test. The reply takes two lines: "250-" says that more
        // follows, "250 " ends it.
        if (line.rfind("EHLO ", 0) == 0)
            return "250-mx.test.example\r\n250 AUTH " + auth + "\r\n";
        // Answered here so that a test's handler does not have to tell QUIT from a login line.
        if (line == "QUIT")
            return "221 bye\r\n";
        return rest(line);
    };
}

// What one run of login() leaves for the assertions: connect's result, its log, the email with the
// transcript, and the client's side of the dialogue.
struct Login {
    int32_t result = -99;
    String log;
    Email email;
    // login() leaves out the EHLO lines as well, so the size counts login traffic alone: 1 for an
    // AUTH command with no further line, 2 when one answer follows it.
    std::vector<std::string> lines; // what the server got, QUIT excluded
};

// Connects with authenticate 1 as tim / tanstaaftanstaaf (RFC 2195).
void login(SmtpScript& script, Login& out, bool plain_ok = false, uint32_t timeout_ms = 3000,
           const char* user = "tim", const char* password = "tanstaaftanstaaf")
{
    SMTP_Connection c;
    c.server_add(make("127.0.0.1"), static_cast<uint32_t>(script.port()), 1, make(user), make(password));
    c.helo_domain = make("client.test.example");
    c.socket.timeout_ms = timeout_ms;
    // The script is spoken to without TLS, so PLAIN and LOGIN are used only when a test passes
    // plain_ok; the other mechanisms run without it.
    c.plain_auth_without_tls = plain_ok;
    out.email.transcript_on = true;
    out.result = c.connect(nullptr, &out.log, nullptr, &out.email);
    c.quit();
    for (const std::string& l : script.got())
        if (l != "QUIT" && l.rfind("EHLO ", 0) != 0)
            out.lines.push_back(l);
}

// The CRAM-MD5 example of RFC 2195.
const char* const k_cram_challenge = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
// Belongs to the challenge above together with login()'s default user and password. Changing one
// of them makes the CRAM-MD5 server refuse.
const char* const k_cram_response = "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw";

} // namespace

// The server checks the follow-up line against the full credentials, so the 334 row passes only if
// the client repeats exactly what it sent as its initial response.
TEST(SmtpAuth, PlainSendsTheInitialResponseAgainWhenAsked)
{
    // The explicit length keeps the NULs: 1 + 3 + 1 + 16 = 21 bytes. Built from the bare literal,
    // the string would end at its first byte and be empty.
    const std::string credentials = b64(std::string("\0tim\0tanstaaftanstaaf", 21));
    struct Case {
        const char* first_answer;
        int32_t result;
        // The client lines expected after EHLO: one for AUTH PLAIN with its initial response, a
        // second only if the server answers 334.
        size_t lines;
        const char* note;
    };
    static const Case cases[] = {
        {"235 2.7.0 ok\r\n", SMTP_OK, 1, "accepted with the initial response"},
        {"334 \r\n", SMTP_OK, 2, "334: the response alone on the next line"},
        {"535 5.7.8 bad credentials\r\n", SMTP_AUTH_FAILED, 1, "refused"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(k_greeting, auth_server("PLAIN", [&](const std::string& line) -> std::string {
            if (line.rfind("AUTH PLAIN ", 0) == 0)
                return row.first_answer;
            return line == credentials ? "235 ok\r\n" : "535 no\r\n";
        }));
        Login l;
        login(script, l, true);
        EXPECT_EQ(l.result, row.result) << text(l.log);
        // An ASSERT, because the checks below index into the lines.
        ASSERT_EQ(l.lines.size(), row.lines);
        EXPECT_EQ(l.lines[0], "AUTH PLAIN " + credentials);
        if (row.lines == 2) {
            EXPECT_EQ(l.lines[1], credentials);
        }
        const std::string t = text(l.email.transcript);
        // The command stays readable in the transcript while a star stands for the credentials; a
        // repeated response on a line of its own becomes a bare star.
        EXPECT_NE(t.find(">AUTH PLAIN *\r\n"), std::string::npos) << t;
        EXPECT_EQ(t.find(credentials), std::string::npos) << "credentials never reach the transcript";
        if (row.lines == 2) {
            EXPECT_NE(t.find(">*\r\n"), std::string::npos) << t;
        }
    }
}

// The server refuses whatever follows AUTH LOGIN, so the exchange ends at the user name. LOGIN is
// the only mechanism offered, and the search is then exhausted.
TEST(SmtpAuth, LoginStopsAtARefusedUserName)
{
    SmtpScript script(k_greeting, auth_server("LOGIN", [](const std::string& line) -> std::string {
        if (line == "AUTH LOGIN")
            return "334 VXNlcm5hbWU6\r\n";
        return "535 5.7.8 no such user\r\n";
    }));
    Login l;
    login(script, l, true);
    EXPECT_EQ(l.result, SMTP_AUTH_FAILED);
    EXPECT_EQ(text(l.log), ">Authentication failed\r\n");
    ASSERT_EQ(l.lines.size(), 2u) << "the password is never sent";
    EXPECT_EQ(l.lines[1], b64("tim"));
    const std::string t = text(l.email.transcript);
    // One search string spans the whole exchange, which also proves its order: command, prompt,
    // masked user name, refusal. The user name is masked just as a password is.
    EXPECT_NE(t.find(">AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n>*\r\n535"), std::string::npos) << t;
    EXPECT_NE(t.find(">All authentication methods exhausted, giving up\r\n"), std::string::npos);
}

TEST(SmtpAuth, LoginAccepted)
{
    SmtpScript script(k_greeting, auth_server("LOGIN", [](const std::string& line) -> std::string {
        if (line == "AUTH LOGIN")
            return "334 VXNlcm5hbWU6\r\n";
        if (line == b64("tim"))
            return "334 UGFzc3dvcmQ6\r\n";
        // Lines other than the expected two get 535, so success shows that the password arrived in
        // its encoded form.
        return line == b64("tanstaaftanstaaf") ? "235 welcome\r\n" : "535 no\r\n";
    }));
    Login l;
    login(script, l, true);
    EXPECT_EQ(l.result, SMTP_OK) << text(l.log);
    EXPECT_EQ(text(l.email.transcript).find(b64("tanstaaftanstaaf")), std::string::npos);
}

// Only CRAM-MD5 is offered, so a failed row ends with no other mechanism tried, and the line count
// tells whether a response was sent.
TEST(SmtpAuth, CramMd5WithTheRfcExample)
{
    struct Case {
        const char* challenge_line;
        int32_t result;
        const char* note;
    };
    static const Case cases[] = {
        {"334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n", SMTP_OK, "RFC 2195"},
        {"334\r\n", SMTP_AUTH_FAILED, "\"334\" without the blank is no challenge"},
        {"334 ====\r\n", SMTP_AUTH_FAILED, "a challenge that decodes to nothing: no response sent"},
        {"504 not today\r\n", SMTP_AUTH_FAILED, "the mechanism refused"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(k_greeting, auth_server("CRAM-MD5", [&row](const std::string& line) -> std::string {
            if (line == "AUTH CRAM-MD5")
                return row.challenge_line;
            return line == k_cram_response ? "235 ok\r\n" : "535 no\r\n";
        }));
        Login l;
        // plain_ok stays false: CRAM-MD5 does not send the password itself and needs no opt-in on
        // an unencrypted connection.
        login(script, l);
        EXPECT_EQ(l.result, row.result) << text(l.log);
        // Two lines are the command and the response. One line means the client stopped at the
        // server's answer, be it a refusal or a challenge it could not use.
        EXPECT_EQ(l.lines.size(), row.result == SMTP_OK ? 2u : 1u);
        if (row.result == SMTP_OK) {
            ASSERT_EQ(l.lines.size(), 2u);
            EXPECT_EQ(l.lines[1], k_cram_response);
            // The response is masked in the transcript although it does not hold the password.
            EXPECT_EQ(text(l.email.transcript).find(k_cram_response), std::string::npos);
        }
    }
    (void)k_cram_challenge;
}

TEST(SmtpAuth, DigestMd5AnswersWithTheSmtpDigestUriAndChecksTheServersProof)
{
    // RFC 2831 4's challenge; the server checks the client's response by
    // computing it itself with the client's nonce, and proves itself (or not).
    const std::string challenge =
        "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,charset=utf-8";
    struct Case {
        // The server answers a correct response with 235 at once. The client must not take that as
        // success, since the server has not proved that it knows the password.
        bool direct_235; // skips the rspauth step
        bool good_proof;
        int32_t result;
        const char* note;
    };
    static const Case cases[] = {
        {false, true, SMTP_OK, "the full exchange"},
        {false, false, SMTP_AUTH_FAILED, "a wrong proof: cancelled with \"*\""},
        {true, true, SMTP_AUTH_FAILED, "235 without the rspauth step"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        std::string seen_response;
        // CRAM-MD5 is offered as well, so that the test can see the client go on to it after
        // DIGEST-MD5 has failed.
        SmtpScript script(k_greeting, auth_server("DIGEST-MD5 CRAM-MD5", [&](const std::string& line) -> std::string {
            if (line == "AUTH DIGEST-MD5")
                return "334 " + b64(challenge) + "\r\n";
            // The empty line is the client's last step, sent once it has accepted the server's
            // proof; only then does the server give its 235.
            if (line.empty())
                return "235 2.7.0 ok\r\n";
            if (line == "*")
                return "501 cancelled\r\n";
            const std::string response = unb64(line);
            // The fallback's "AUTH CRAM-MD5" line also ends up here: it decodes to nothing with a
            // digest-uri and is refused with 535.
            if (response.find("digest-uri") == std::string::npos)
                return "535 no\r\n";
            seen_response = response;
            const size_t at = response.find("cnonce=\"");
            if (at == std::string::npos)
                return "535 no cnonce\r\n";
            // The marker cnonce=" is 8 characters long, so the value starts at at + 8 and runs to
            // the next quote. For cnonce="abc" that quote is at at + 11, and 11 - 8 gives a length
            // of 3.
            const std::string cnonce = response.substr(at + 8, response.find('"', at + 8) - at - 8);
            String expected;
            String rspauth;
            // The client's nonce is random, so the server puts it into the same calculation. It
            // can then compare the whole response text and gets the matching rspauth for its own
            // proof.
            if (!sasl_digest_md5_response_with_cnonce(make(challenge), expected, "tim", "tanstaaftanstaaf", "smtp",
                                                      "127.0.0.1", cnonce.c_str(), &rspauth) ||
                text(expected) != response)
                return "535 wrong response\r\n";
            if (row.direct_235)
                return "235 ok\r\n";
            // The false proof has the 32 digits of a real MD5 value, so it can fail only by its
            // content and not by its length.
            return "334 " + b64("rspauth=" + (row.good_proof ? text(rspauth) : std::string(32, '0'))) + "\r\n";
        }));
        Login l;
        login(script, l);
        EXPECT_EQ(l.result, row.result) << text(l.log) << text(l.email.transcript);
        // The digest-uri names the challenge's realm, although the connection was made to
        // 127.0.0.1.
        EXPECT_NE(seen_response.find("digest-uri=\"smtp/elwood.innosoft.com\""), std::string::npos) << seen_response;
        EXPECT_EQ(seen_response.find("tanstaaf"), std::string::npos);
        bool cancelled = false;
        bool empty_line = false;
        for (const std::string& s : l.lines) {
            cancelled = cancelled || s == "*";
            empty_line = empty_line || s.empty();
        }
        EXPECT_EQ(cancelled, !row.good_proof) << "a server that cannot prove itself gets \"*\", never the empty line";
        // Only the full exchange has the empty line. With a false proof the client sends "*" in
        // its place, and after a direct 235 there was no proof to acknowledge.
        EXPECT_EQ(empty_line, row.good_proof && !row.direct_235);
        if (row.result != SMTP_OK) {
            // The refusal is no transport failure: CRAM-MD5 is tried next.
            bool cram = false;
            for (const std::string& s : l.lines)
                cram = cram || s == "AUTH CRAM-MD5";
            EXPECT_TRUE(cram);
        }
    }
}

// The server refuses each AUTH command, so connect walks through all the mechanisms it is willing
// to use and the recorded commands show its list and order.
TEST(SmtpAuth, OnlyAdvertisedMechanismsInTheFixedOrder)
{
    struct Case {
        const char* offered;
        bool plain_ok;
        std::vector<std::string> commands; // the AUTH lines, in order
        const char* note;
    };
    const Case cases[] = {
        {"PLAIN LOGIN CRAM-MD5 CRAM-SHA1 DIGEST-MD5", true,
         {"AUTH DIGEST-MD5", "AUTH CRAM-SHA1", "AUTH CRAM-MD5", "AUTH LOGIN", "AUTH PLAIN"},
         "every offered one, strongest first"},
        {"LOGIN", true, {"AUTH LOGIN"}, "only LOGIN offered: nothing else is tried after it fails"},
        {"PLAIN LOGIN CRAM-MD5", false, {"AUTH CRAM-MD5"}, "no TLS: PLAIN and LOGIN are not used"},
        {"PLAIN", false, {}, "nothing usable: no AUTH at all"},
        {"", true, {}, "nothing offered"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(k_greeting, [&row](const std::string& line) -> std::string {
            if (line.rfind("EHLO ", 0) == 0)
                return std::string("250-mx.test.example\r\n250 AUTH ") + row.offered + "\r\n";
            if (line == "QUIT")
                return "221 bye\r\n";
            return "504 5.5.4 unrecognized authentication type\r\n";
        });
        Login l;
        login(script, l, row.plain_ok);
        // The result is the same whether every attempt was refused or no AUTH command was sent at
        // all.
        EXPECT_EQ(l.result, SMTP_AUTH_FAILED);
        std::vector<std::string> auth;
        // Cuts an initial response off the command: the search for a blank starts behind "AUTH ",
        // so "AUTH PLAIN abc" becomes "AUTH PLAIN". "AUTH LOGIN" has no second blank, and substr
        // then keeps the whole line.
        for (const std::string& s : l.lines)
            if (s.rfind("AUTH ", 0) == 0)
                auth.push_back(s.substr(0, s.find(' ', 5)));
        EXPECT_EQ(auth, row.commands);
        EXPECT_EQ(text(l.log), ">Authentication failed\r\n");
        const std::string t = text(l.email.transcript);
        // Where PLAIN was offered but held back, the transcript has to say why; otherwise the
        // failed login would have no visible cause.
        if (!row.plain_ok && std::string(row.offered).find("PLAIN") != std::string::npos) {
            EXPECT_NE(t.find(">AUTH PLAIN not used: the connection is not encrypted\r\n"), std::string::npos) << t;
        }
    }
}

// A refusal moves connect on to the next mechanism, but a time-out or a lost connection leaves
// nothing to go on with. Its own code is returned in place of SMTP_AUTH_FAILED.
TEST(SmtpAuth, ATransportFailureEndsTheSearchAtOnce)
{
    struct Case {
        const char* digest_answer;
        int32_t result;
        const char* note;
    };
    static const Case cases[] = {
        {"<stall>", SMTP_TIMEOUT, "a time-out in DIGEST-MD5"},
        {"<close>", SMTP_RECEIVE_FAILED, "the server hangs up"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        // The server lists CRAM-MD5 first, yet DIGEST-MD5 is tried first: the client's order
        // decides, not the server's.
        SmtpScript script(k_greeting, auth_server("CRAM-MD5 DIGEST-MD5", [&row](const std::string& line) -> std::string {
            if (line == "AUTH DIGEST-MD5")
                return row.digest_answer;
            return "504 no\r\n";
        }));
        Login l;
        // The short time-out of 300 ms keeps the stalled row quick.
        login(script, l, false, 300);
        EXPECT_EQ(l.result, row.result);
        ASSERT_EQ(l.lines.size(), 1u) << "CRAM-MD5 is never tried";
        EXPECT_EQ(l.lines[0], "AUTH DIGEST-MD5");
    }
}

TEST(SmtpAuth, NtlmCopiesAFailedExchangeMaskedAndTimesOutWaitingForTheChallenge)
{
    // The NTLM functions are not present everywhere; without them there is nothing to test.
    if (!ntlm_available())
        GTEST_SKIP() << "no NTLM package";
    {
        SmtpScript script(k_greeting, auth_server("NTLM", [](const std::string& line) -> std::string {
            if (line.rfind("AUTH NTLM ", 0) == 0)
                return "<stall>";
            return "504 no\r\n";
        }));
        Login l;
        login(script, l, false, 300);
        EXPECT_EQ(l.result, SMTP_TIMEOUT);
        // The time-out comes before the first answer, and the message already sent must still be
        // found in the transcript.
        EXPECT_NE(text(l.email.transcript).find(">AUTH NTLM TlRMTVNT"), std::string::npos)
            << "the failed exchange is copied: " << text(l.email.transcript);
    }
    {
        // A challenge that does not parse: the exchange ends before any
        // authenticate message; the refusal goes on to the next mechanism.
        SmtpScript script(k_greeting, auth_server("NTLM", [](const std::string& line) -> std::string {
            if (line.rfind("AUTH NTLM ", 0) == 0)
                return "334 " + b64("not a challenge") + "\r\n";
            return "535 no\r\n";
        }));
        Login l;
        login(script, l);
        EXPECT_EQ(l.result, SMTP_AUTH_FAILED);
        // The single line is the opening AUTH NTLM command. No second message follows it, and no
        // other mechanism was offered.
        ASSERT_EQ(l.lines.size(), 1u);
    }
}

// The steps are called directly because connect would hide this code: for the same "334 ===="
// answer a login through connect ends in SMTP_AUTH_FAILED.
TEST(SmtpAuth, AnUnusableChallengeIs3017)
{
    SmtpScript script(k_greeting, [](const std::string& line) -> std::string {
        if (line.rfind("EHLO ", 0) == 0)
            return "250-mx.test.example\r\n250 AUTH CRAM-MD5 DIGEST-MD5\r\n";
        if (line == "AUTH CRAM-MD5")
            return "334 ====\r\n";
        if (line == "AUTH DIGEST-MD5")
            return "334 " + b64("realm=\"x\",qop=\"auth\"") + "\r\n"; // no nonce
        return "221 bye\r\n";
    });
    SMTP_Connection c;
    // Authenticate 0 lets connect succeed without a login and leaves the connection open for the
    // two calls below.
    c.server_add(make("127.0.0.1"), static_cast<uint32_t>(script.port()), 0, make("tim"), make("pw"));
    c.helo_domain = make("client.test.example");
    c.socket.timeout_ms = 3000;
    String log;
    ASSERT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
    String t;
    EXPECT_EQ(c.auth_cram_md5(c.server_current(), &t), SMTP_BAD_CHALLENGE);
    EXPECT_EQ(c.auth_digest_md5(c.server_current(), &t), SMTP_BAD_CHALLENGE);
    // Neither failed step may leave its mechanism behind as the one used.
    EXPECT_EQ(c.auth_used, SMTP_AUTH_NONE);
    c.quit();
}

TEST(SmtpAuth, NamesAndTheNullServer)
{
    // Indexes 1 to 6 carry the names; 0 and 7 lie just outside them and must give an empty string,
    // since EXPECT_STREQ would not accept a null pointer for it.
    static const char* const names[] = {"",
                                        "PLAIN (insecure)",
                                        "LOGIN (insecure)",
                                        "CRAM-MD5 (secure)",
                                        "NTLM (secure)",
                                        "DIGEST-MD5 (secure)",
                                        "CRAM-SHA1 (secure)",
                                        ""};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_STREQ(smtp_auth_name(i), names[i]) << i;
    SMTP_Connection c;
    // The connection was never opened, so each step has to notice the missing server before it
    // touches the socket. The null transcript must be accepted as well.
    EXPECT_EQ(c.auth_plain(nullptr, nullptr), SMTP_NO_SERVERS);
    EXPECT_EQ(c.auth_login(nullptr, nullptr), SMTP_NO_SERVERS);
    EXPECT_EQ(c.auth_cram_md5(nullptr, nullptr), SMTP_NO_SERVERS);
    EXPECT_EQ(c.auth_cram_sha1(nullptr, nullptr), SMTP_NO_SERVERS);
    EXPECT_EQ(c.auth_digest_md5(nullptr, nullptr), SMTP_NO_SERVERS);
    EXPECT_EQ(c.auth_ntlm(nullptr, nullptr), SMTP_NO_SERVERS);
}

// The progress callback hangs on the email, so the email has to be passed to connect for the abort
// to be possible.
TEST(SmtpAuth, AnAbortBeforeTheLoginEndsTheConnect)
{
    SmtpScript script(k_greeting, auth_server("CRAM-MD5", [](const std::string&) { return "535 no\r\n"; }));
    SMTP_Connection c;
    c.server_add(make("127.0.0.1"), static_cast<uint32_t>(script.port()), 1, make("tim"), make("pw"));
    c.helo_domain = make("client.test.example");
    c.socket.timeout_ms = 3000;
    Email email;
    std::vector<int> positions;
    email.progress_context = &positions;
    // Returning true asks for the abort. The data argument is the progress_context set above,
    // which lets a lambda without captures reach the vector.
    email.progress_callback = [](int position, int, int total, int, const char* stage, void* data) {
        static_cast<std::vector<int>*>(data)->push_back(position);
        EXPECT_EQ(total, 10000);
        EXPECT_STREQ(stage, "Authenticating");
        return true;
    };
    String log;
    EXPECT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_ABORTED);
    EXPECT_EQ(text(log), ">Aborted by the user\r\n");
    EXPECT_EQ(email.error_code, 4507u);
    // One call only, at 600 of 10000: after the callback has asked to stop, it is not called
    // again.
    EXPECT_EQ(positions, std::vector<int>{600});
    c.quit();
    // The abort takes effect before the login starts, so no credentials have left the client.
    EXPECT_FALSE(script.got_line("AUTH"));
}
