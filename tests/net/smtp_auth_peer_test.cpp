// The SMTP connection and its logins against real servers of the test
// peers: the aiosmtpd recorder (tests/peers/smtpd.py; PLAIN, LOGIN,
// CRAM-MD5, lenient and strict) and Dovecot's submission service (DIGEST-MD5
// with its realm and digest-uri checks). Each mechanism is run on a
// connection of its own, then connect's own choice; a refused password;
// the strict server that offers AUTH only after STARTTLS; QUIT.

#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"

#include "core/text/kx_transfer.h"
#include "message/kx_email.h"
#include "net/kx_tls.h"
#include "tests/support/peers_env.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

// Hands each test the peers' environment and, when that is usable, first points the TLS trust
// store at the peers' CA, so that it is set before the test opens a connection. When ok() is false
// the store is left alone, and the ASSERT that follows each call ends the test with the
// environment's error.
const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

// Gives a connection its one server and its settings, so it has to run before connect. With
// authenticate 0 connect stops short of the login and the test can call one mechanism itself; with
// 1 connect chooses and logs in.
void aim(SMTP_SSL_Connection& c, const std::string& host, int port, uint32_t authenticate, const std::string& user,
         const std::string& password, uint32_t tls_mode)
{
    c.server_add(s8(host), static_cast<uint32_t>(port), authenticate, s8(user), s8(password));
    // The STARTTLS test looks for this name in the transcript's EHLO line, so the two must change
    // together.
    c.helo_domain = s8("client.example.test");
    c.tls_mode = tls_mode;
    c.socket.timeout_ms = 20000;
}

// base64_encode works in place, so the text is copied into a String first and the argument stays
// as it was.
std::string b64(const std::string& s)
{
    String t = s8(s);
    base64_encode(t, false);
    return str(t);
}

} // namespace

// Two users times three mechanisms make six logins, each on a fresh connection, so no login starts
// from the state another one left.
TEST(SmtpAuthPeer, EachMechanismOfTheRecorderOverStarttls)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    using Step = int32_t (SMTP_Connection::*)(SMTP_Server*, String*);
    struct Case {
        const char* name;
        Step run;
        uint32_t used;
    };
    static const Case cases[] = {
        {"PLAIN", &SMTP_Connection::auth_plain, SMTP_AUTH_PLAIN},
        {"LOGIN", &SMTP_Connection::auth_login, SMTP_AUTH_LOGIN},
        {"CRAM-MD5", &SMTP_Connection::auth_cram_md5, SMTP_AUTH_CRAM_MD5},
    };
    // bob's password holds a blank: it must survive every encoding.
    for (const std::string& who : {std::string("SMTP_USER"), std::string("SMTP_USER2")}) {
        const std::string user = env.value(who);
        // The password key must follow the user key: SMTP_USER goes with SMTP_PASSWORD, SMTP_USER2
        // with SMTP_PASSWORD2.
        const std::string password = env.value(who == "SMTP_USER" ? "SMTP_PASSWORD" : "SMTP_PASSWORD2");
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " as " + user);
            SMTP_SSL_Connection c;
            // Authenticate 0 matters here: otherwise connect would already have logged in with a
            // mechanism of its own choice before row.run is called.
            aim(c, "localhost", env.port("SMTP_PORT"), 0, user, password, TLS_MODE_REQUIRED);
            Email email;
            email.transcript_on = true;
            String log;
            ASSERT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_OK) << str(log);
            ASSERT_TRUE(c.tls_active());
            EXPECT_TRUE(c.has_auth_mechanism(row.name));
            String t;
            // The member pointer needs the inner parentheses, since a call binds tighter than
            // ".*". The step takes user and password from the current server and writes its
            // exchange to t.
            EXPECT_EQ((c.*row.run)(c.server_current(), &t), SMTP_OK) << str(t);
            EXPECT_EQ(c.auth_used, row.used);
            // The encoded password is what LOGIN sends as its last line, so finding it here would
            // mean that the masking failed.
            EXPECT_EQ(str(t).find(b64(password)), std::string::npos) << str(t);
            c.quit();
            EXPECT_LT(c.socket.handle, 0);
        }
    }
}

TEST(SmtpAuthPeer, ConnectPicksTheStrongestOfferedAndARefusedPasswordFailsEveryOne)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    {
        // The lenient recorder offers PLAIN, LOGIN and CRAM-MD5 before TLS.
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_PORT"), 1, env.value("SMTP_USER"), env.value("SMTP_PASSWORD"),
            TLS_MODE_DISABLED);
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << str(log);
        EXPECT_EQ(c.auth_used, SMTP_AUTH_CRAM_MD5);
        c.quit();
    }
    {
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_PORT"), 1, env.value("SMTP_USER"), "not-the-password", TLS_MODE_REQUIRED);
        Email email;
        email.transcript_on = true;
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_AUTH_FAILED);
        // The log carries only this one summary line; the single attempts are told in the email's
        // transcript.
        EXPECT_EQ(str(log), ">Authentication failed\r\n");
        const std::string t = str(email.transcript);
        // Each line is only looked for, in whatever order. TLS is required above because PLAIN and
        // LOGIN are passed over on an unencrypted connection.
        for (const char* line : {">AUTH CRAM-MD5\r\n", ">AUTH LOGIN\r\n", ">AUTH PLAIN *\r\n",
                                 ">All authentication methods exhausted, giving up\r\n"})
            EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
        EXPECT_EQ(t.find(b64("not-the-password")), std::string::npos) << t;
        // There is no quit() in this block: after a failed login connect has to close the socket
        // itself, which the negative handle shows.
        EXPECT_LT(c.socket.handle, 0) << "the connection was ended with QUIT";
    }
}

TEST(SmtpAuthPeer, TheStrictServerOffersAuthOnlyAfterStarttls)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    {
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_STRICT_PORT"), 1, env.value("SMTP_USER"), env.value("SMTP_PASSWORD"),
            TLS_MODE_DISABLED);
        Email email;
        email.transcript_on = true;
        String log;
        // A login was asked for and no mechanism was offered, so connect reports a failure and
        // does not carry on without a login.
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_AUTH_FAILED);
        const std::string t = str(email.transcript);
        EXPECT_EQ(t.find(">AUTH"), std::string::npos) << "nothing it did not offer is tried: " << t;
    }
    {
        SMTP_SSL_Connection c;
        aim(c, "localhost", env.port("SMTP_STRICT_PORT"), 1, env.value("SMTP_USER"), env.value("SMTP_PASSWORD"),
            TLS_MODE_REQUIRED);
        Email email;
        email.transcript_on = true;
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_OK) << str(log) << str(email.transcript);
        EXPECT_TRUE(c.tls_active());
        EXPECT_TRUE(c.has_auth_mechanism("PLAIN")) << "the second EHLO's extensions replace the first's";
        EXPECT_NE(c.auth_used, SMTP_AUTH_NONE);
        const std::string t = str(email.transcript);
        const size_t starttls = t.find(">STARTTLS\r\n");
        ASSERT_NE(starttls, std::string::npos) << t;
        // The search starts at the STARTTLS command, so the EHLO sent before it cannot satisfy the
        // check.
        EXPECT_NE(t.find(">EHLO client.example.test\r\n", starttls), std::string::npos) << t;
        c.quit();
    }
}

// The loop calls DIGEST-MD5 directly, once with the right and once with a wrong password; the last
// part leaves the choice to connect.
TEST(SmtpAuthPeer, DigestMd5AgainstDovecotSubmission)
{
    const test_peers::PeersEnv& env = peers();
    ASSERT_TRUE(env.ok()) << env.error;
    const int port = env.port("SUBMISSION_PORT");
    ASSERT_NE(port, 0) << "the peers give no submission port";
    struct Case {
        const char* password_key; // "" for a wrong password
        int32_t result;
        const char* note;
    };
    static const Case cases[] = {
        {"MAIL_PASSWORD", SMTP_OK, "the right password: Dovecot checks the response and proves itself"},
        {"", SMTP_AUTH_FAILED, "a wrong password is refused"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        // An empty key selects the literal wrong password; another key is looked up in the
        // environment.
        const std::string password = *row.password_key ? env.value(row.password_key) : "wrong";
        SMTP_SSL_Connection c;
        aim(c, "localhost", port, 0, env.value("MAIL_USER"), password, TLS_MODE_DISABLED);
        String log;
        // This succeeds in the wrong-password row too, because with authenticate 0 the password is
        // not used until auth_digest_md5 runs.
        ASSERT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << str(log);
        ASSERT_TRUE(c.has_auth_mechanism("DIGEST-MD5"));
        String t;
        EXPECT_EQ(c.auth_digest_md5(c.server_current(), &t), row.result) << str(t);
        // auth_used is set only by a login that succeeded; after a refusal it still reads
        // SMTP_AUTH_NONE.
        EXPECT_EQ(c.auth_used, row.result == SMTP_OK ? SMTP_AUTH_DIGEST_MD5 : SMTP_AUTH_NONE);
        c.quit();
    }
    // connect's own choice: DIGEST-MD5 comes first among what Dovecot offers.
    SMTP_SSL_Connection c;
    // With TLS on, PLAIN and LOGIN are not barred, so DIGEST-MD5 has to win by its place in the
    // order.
    aim(c, "localhost", port, 1, env.value("MAIL_USER"), env.value("MAIL_PASSWORD"), TLS_MODE_REQUIRED);
    Email email;
    email.transcript_on = true;
    String log;
    EXPECT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_OK) << str(log) << str(email.transcript);
    EXPECT_EQ(c.auth_used, SMTP_AUTH_DIGEST_MD5);
    c.quit();
}
