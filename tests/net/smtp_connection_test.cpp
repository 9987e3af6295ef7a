// The SMTP connection against scripted servers on loopback: the reply
// reader's last-line rule, EHLO parsing and the HELO fall-back, the EHLO
// domain, the greeting and connect failures with their result codes and
// log lines, QUIT, and the server records.

#include "net/kx_smtp.h"

#include "message/kx_email.h"
#include "net/kx_domain_syntax.h"

#include "tests/core/support/string_test_support.h"
#include "tests/net/smtp_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kx;
using string_test::make;
using string_test::text;
using test_net::SmtpScript;

namespace {

const char* const k_greeting = "220 mx.test.example ESMTP ready\r\n";

// A connection to the script's port with a fixed EHLO domain and a short
// reply time-out.
void prepare(SMTP_Connection& c, const SmtpScript& script, uint32_t authenticate = 0, uint32_t timeout_ms = 3000)
{
    c.server_add(make("127.0.0.1"), static_cast<uint32_t>(script.port()), authenticate, make("tim"),
                 make("tanstaaftanstaaf"));
    c.helo_domain = make("client.test.example");
    c.socket.timeout_ms = timeout_ms;
}

// Answers EHLO with the given extension lines and QUIT with 221; anything
// else with `other` (250 by default).
std::function<std::string(const std::string&)> ehlo_server(std::string extensions, std::string other = "250 ok\r\n")
{
    return [extensions, other](const std::string& line) -> std::string {
        if (line.rfind("EHLO ", 0) == 0)
            return "250-mx.test.example greets you\r\n" + extensions;
        if (line == "QUIT")
            return "221 bye\r\n";
        return other;
    };
}

} // namespace

TEST(SmtpConnection, ReplyReaderWaitsForTheLastLineOfAMultiLineReply)
{
    struct Case {
        const char* answer;
        int32_t status;
        const char* reply; // what reply_out receives (trimmed at its end)
        const char* note;
    };
    static const Case cases[] = {
        {"250-a\r\n<pause>250-b\r\n<pause>250 c\r\n", 250, "250-a\r\n250-b\r\n250 c", "three lines in three pieces"},
        {"25<pause>0 o<pause>k\r\n", 250, "250 ok", "one line split inside its code"},
        {"250-a\r\n250-b\r<pause>\n250 c\r\n", 250, "250-a\r\n250-b\r\n250 c", "CR LF split between packets"},
        {"354 go ahead  \t\r\n", 354, "354 go ahead", "trailing blanks trimmed"},
        {"250\r\n", 250, "250", "a code without text"},
        {"250-a\n250 b\n", 250, "250-a\n250 b", "bare LF line ends"},
        {"250-a\r\n<pause>", -1, "", "an open continuation waits until the time-out"},
        {"250-a\r\n<close>", -3, "", "a closed connection ends the reply at once"},
        {"hello\r\n<pause>", -1, "", "a line without a code never completes"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(k_greeting, ehlo_server("250 SIZE 1000\r\n", row.answer));
        SMTP_Connection c;
        prepare(c, script, 0, 400);
        String log;
        ASSERT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
        String reply;
        String transcript;
        const int32_t status = c.command(&transcript, &reply, "NOOP\r\n");
        EXPECT_EQ(status, row.status);
        if (row.status > 0) {
            EXPECT_EQ(text(reply), row.reply);
        }
        EXPECT_EQ(text(transcript).rfind(">NOOP\r\n", 0), 0u) << text(transcript);
        if (row.status == -1) {
            EXPECT_NE(text(transcript).find(">Timeout waiting for response\r\n"), std::string::npos);
        }
        if (row.status == -3) {
            EXPECT_NE(text(transcript).find(">Failed to receive response\r\n"), std::string::npos);
        }
        EXPECT_EQ(smtp_reply_status(status), row.status == -1 ? SMTP_TIMEOUT
                                             : row.status == -3 ? SMTP_RECEIVE_FAILED
                                                                : SMTP_OK);
        c.quit();
    }
}

TEST(SmtpConnection, AReplyPastTheLimitIsAReceiveFailure)
{
    // A server that never ends its reply cannot make the client hold more
    // than SMTP_REPLY_LIMIT bytes.
    std::string flood;
    for (int i = 0; i < 2 * SMTP_REPLY_LIMIT / 1000 + 2; ++i)
        flood += "250-" + std::string(994, 'x') + "\r\n";
    SmtpScript script(k_greeting, ehlo_server("250 OK\r\n", flood + "<stall>"));
    SMTP_Connection c;
    prepare(c, script);
    String log;
    ASSERT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
    String reply;
    EXPECT_EQ(c.command(nullptr, &reply, "NOOP\r\n"), SMTP_REPLY_RECEIVE_FAILED);
    EXPECT_EQ(reply.length, 0);
    c.quit();
}

TEST(SmtpConnection, EhloFillsTheExtensionTableAndTheMechanisms)
{
    SmtpScript script(k_greeting, ehlo_server("250-SIZE 10240000\r\n"
                                              "250-AUTH=LOGIN PLAIN\r\n"
                                              "250-AUTH CRAM-MD5 digest-md5\r\n"
                                              "250-8BITMIME\r\n"
                                              "250-X.DOTTED ignored\r\n"
                                              "250 DSN  \r\n"));
    SMTP_Connection c;
    prepare(c, script);
    Email email;
    email.transcript_on = true;
    String log;
    ASSERT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_OK) << text(log);
    EXPECT_EQ(text(log), "") << "the log is written only on failures";

    const String* size = c.extensions.find_value(make("size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(text(*size), "10240000\r\n");
    const String* auth = c.extensions.find_value(make("auth"));
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(text(*auth), "LOGIN PLAIN\r\nCRAM-MD5 digest-md5\r\n") << "a keyword on two lines keeps both";
    EXPECT_TRUE(c.has_extension("8BITMIME"));
    EXPECT_TRUE(c.has_extension("dsn"));
    EXPECT_FALSE(c.has_extension("x.dotted"));
    EXPECT_FALSE(c.has_extension("mx.test.example")) << "the server's own name is no keyword";
    EXPECT_EQ(text(*c.extensions.find_value(make("dsn"))), "\r\n");

    ASSERT_EQ(c.auth_mechanisms.count, 4);
    EXPECT_EQ(text(*c.auth_mechanisms.at(0)), "LOGIN");
    EXPECT_EQ(text(*c.auth_mechanisms.at(3)), "digest-md5") << "kept as the server wrote it";
    EXPECT_TRUE(c.has_auth_mechanism("DIGEST-MD5"));
    EXPECT_TRUE(c.has_auth_mechanism("plain"));
    EXPECT_FALSE(c.has_auth_mechanism("NTLM"));

    // The transcript: the greeting, ">EHLO ..." and the reply.
    const std::string t = text(email.transcript);
    EXPECT_EQ(t.rfind("220 mx.test.example ESMTP ready\r\n>EHLO client.test.example\r\n250-mx.test.example", 0), 0u)
        << t;

    c.quit();
    EXPECT_EQ(c.extensions.count, 0);
    EXPECT_EQ(c.auth_mechanisms.count, 0);
    EXPECT_FALSE(c.recyclable);
    EXPECT_LT(c.socket.handle, 0);
    c.quit(); // a second QUIT on the closed connection does nothing
    const std::vector<std::string> lines = script.got();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "QUIT");
}

TEST(SmtpConnection, ASecondConnectEndsTheFirstDialogue)
{
    SmtpScript first(k_greeting, ehlo_server("250 OK\r\n"));
    SmtpScript second(k_greeting, ehlo_server("250 OK\r\n"));
    SMTP_Connection c;
    prepare(c, first);
    String log;
    ASSERT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
    c.servers.at(0)->port = static_cast<uint32_t>(second.port());
    ASSERT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
    EXPECT_EQ(first.got().back(), "QUIT");
    c.quit();
    EXPECT_EQ(second.got().back(), "QUIT");
}

TEST(SmtpConnection, EhloRefusedFallsBackToHeloWithTheSameDomain)
{
    struct Case {
        const char* ehlo_answer;
        const char* helo_answer;
        const char* note;
    };
    static const Case cases[] = {
        {"502 command not implemented\r\n", "250 hello\r\n", "EHLO 502, HELO 250"},
        {"500 what?\r\n", "501 whatever\r\n", "the HELO reply code itself is not tested"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(k_greeting, [&row](const std::string& line) -> std::string {
            if (line.rfind("EHLO ", 0) == 0)
                return row.ehlo_answer;
            if (line.rfind("HELO ", 0) == 0)
                return row.helo_answer;
            return "221 bye\r\n";
        });
        SMTP_Connection c;
        prepare(c, script);
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
        c.quit();
        const std::vector<std::string> lines = script.got();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "EHLO client.test.example");
        EXPECT_EQ(lines[1], "HELO client.test.example");
        EXPECT_EQ(c.extensions.count, 0);
    }
}

TEST(SmtpConnection, TheDomainOfEhloAndHelo)
{
    struct Case {
        const char* helo_domain;
        const char* sender_domain;
        const char* first_line;
        const char* note;
    };
    static const Case cases[] = {
        {"<helo>client.test.example", "", "HELO client.test.example", "<helo> forces HELO, never EHLO"},
        {"<HELO> client.test.example ", "", "HELO client.test.example", "the prefix ignores case; blanks trimmed"},
        {"[192.0.2.5]", "", "EHLO [192.0.2.5]", "an address literal stays one"},
        {"192.0.2.5", "", "EHLO [192.0.2.5]", "a bare address becomes a literal"},
        {"  mail.test.example\t", "", "EHLO mail.test.example", "trimmed"},
        {"bad..test.example", "", "EHLO no-valid-domain.invalid", "an empty label gives the fall-back"},
        {"x.test.example\r\nRCPT TO:<a@b.example>", "", "EHLO no-valid-domain.invalid",
         "a line break can never inject a command"},
        {"", "sender.test.example", "EHLO sender.test.example", "no domain: the sender's"},
        {"", "", "EHLO [127.0.0.1]", "nor that: the server's host, an address"},
        {"b\xFC" "cher.example", "", "EHLO xn--bcher-kva.example", "an international name goes out in ASCII"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(k_greeting, ehlo_server("250 OK\r\n"));
        SMTP_Connection c;
        prepare(c, script);
        c.helo_domain = make(row.helo_domain);
        c.sender_domain = make(row.sender_domain);
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_OK) << text(log);
        c.quit();
        const std::vector<std::string> lines = script.got();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], row.first_line);
        EXPECT_EQ(lines[1], "QUIT") << "one greeting command only";
    }
    EXPECT_TRUE(domain_name_is_valid(HELO_FALLBACK_DOMAIN, DOMAIN_NO_IPV4));
}

TEST(SmtpConnection, GreetingFailures)
{
    struct Case {
        const char* greeting;
        int32_t result;
        const char* log;
        const char* greeting_out;
        const char* note;
    };
    static const Case cases[] = {
        {"554 no service for you\r\n", SMTP_BAD_GREETING, ">Server did not greet properly (code 554)\r\n",
         "554 no service for you", "a refusal reaches greeting_out"},
        {"421-busy\r\n421 try later\r\n", SMTP_BAD_GREETING, ">Server did not greet properly (code 421)\r\n",
         "421-busy\r\n421 try later", "a multi-line refusal, whole"},
        {"<close>", SMTP_RECEIVE_FAILED, ">Failed to receive server greeting\r\n", "", "closed before greeting"},
        {"220-still writing\r\n<pause><pause><pause><pause><pause><pause><pause><pause>", SMTP_TIMEOUT,
         ">Timeout waiting for server greeting\r\n", "", "a greeting that never ends"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SmtpScript script(row.greeting, ehlo_server("250 OK\r\n"));
        SMTP_Connection c;
        prepare(c, script, 0, 300);
        String log;
        String greeting;
        Email email;
        email.transcript_on = true;
        EXPECT_EQ(c.connect(nullptr, &log, &greeting, &email), row.result);
        EXPECT_EQ(text(log), row.log);
        EXPECT_EQ(text(greeting), row.greeting_out);
        EXPECT_TRUE(text(email.transcript).size() < 2 ||
                    text(email.transcript).compare(text(email.transcript).size() - 2, 2, "\r\n") == 0);
        c.quit();
        EXPECT_FALSE(script.got_line("EHLO"));
    }
}

TEST(SmtpConnection, ConnectFailuresBeforeAnyConversation)
{
    struct Case {
        const char* host;
        uint32_t port;
        int32_t result;
        const char* log_start;
        const char* note;
    };
    const int refused = test_net::refused_port();
    const std::string refused_line =
        ">Failed to connect to 127.0.0.1:" + std::to_string(refused) + "\r\n>Socket error code 10061";
    const Case cases[] = {
        {"127.0.0.1", 65536, SMTP_BAD_PORT, ">Invalid SMTP port: 65536\r\n", "port 65536, before any look-up"},
        {"  \t", 25, SMTP_NO_SERVER_NAME, ">No SMTP Server name was specified\r\n", "a blank host"},
        {"127.0.0.1", static_cast<uint32_t>(refused), SMTP_CONNECT_FAILED, refused_line.c_str(),
         "nothing listens; an address host is not written twice"},
        {"127.0.0.1", 0, SMTP_CONNECT_FAILED, ">Failed to connect to 127.0.0.1:0\r\n", "port 0 passes the check"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        SMTP_Connection c;
        c.server_add(make(row.host), row.port, 0, String(), String());
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, nullptr), row.result);
        EXPECT_EQ(text(log).rfind(row.log_start, 0), 0u) << text(log);
    }
    SMTP_Connection empty;
    String log;
    EXPECT_EQ(empty.connect(nullptr, &log, nullptr, nullptr), SMTP_NO_SERVERS);
    EXPECT_EQ(text(log), ">No SMTP Server is specified\r\n");
}

TEST(SmtpConnection, ResultTextsAndCodeHelpers)
{
    struct Case {
        int32_t code;
        const char* text;
    };
    static const Case texts[] = {
        {3000, "No SMTP servers have been specified."},
        {3001, "The port number is invalid."},
        {3003, "The SMTP server could not be located."},
        {3005, "The POP3 login failed."},
        {3008, "A timeout occurred waiting for a response from the SMTP server."},
        {3009, "The SMTP server's greeting was invalid."},
        {3010, "SMTP authentication failed."},
        {3012, "Encryption with STARTTLS failed."},
        {3013, "Success"},
        {3014, "The server refuses to relay email without a user name and password."},
        {3017, "The authentication challenge is not valid syntax."},
        {0, "Success"},
        {3018, "Success"},
        {-1, "Success"},
    };
    for (const Case& row : texts)
        EXPECT_STREQ(smtp_result_text(row.code), row.text) << row.code;

    EXPECT_EQ(smtp_reply_status(-3), 3015);
    EXPECT_EQ(smtp_reply_status(-2), 3016);
    EXPECT_EQ(smtp_reply_status(-1), 3008);
    EXPECT_EQ(smtp_reply_status(250), 0);
    EXPECT_EQ(smtp_reply_status(0), 0);
    for (int32_t code : {0, 3008, 3015, 3016})
        EXPECT_TRUE(smtp_result_ends_auth(code)) << code;
    for (int32_t code : {3010, 3017, 3011, 3012})
        EXPECT_FALSE(smtp_result_ends_auth(code)) << code;
    for (int32_t code : {1, 2, 3, 4})
        EXPECT_FALSE(code_outside_1_to_4(code)) << code;
    for (int32_t code : {0, 5, -1})
        EXPECT_TRUE(code_outside_1_to_4(code)) << code;
}

TEST(SmtpConnection, ServerRecordsAndTheServerList)
{
    SMTP_Server s;
    s.pop3_host = make("pop.example");
    s.spare_a = 9;
    s.set(make(" \tsmtp.example\r\n"), 587, 1, make(" tim\n"), make("\tpw \r"));
    EXPECT_EQ(text(s.host), "smtp.example");
    EXPECT_EQ(text(s.user), "tim");
    EXPECT_EQ(text(s.password), "\tpw \r"); // a password is kept as given
    EXPECT_EQ(text(s.pop3_host), "");
    EXPECT_EQ(s.pop3_port, 110u);
    EXPECT_EQ(s.spare_a, 0u);
    EXPECT_EQ(text(s.login_address()), "tim@smtp.example");
    EXPECT_EQ(text(s.account_key()), "tim@smtp.example");
    s.user = make("tim@mail.example");
    EXPECT_EQ(text(s.login_address()), "tim@mail.example");
    EXPECT_EQ(text(s.account_key()), "tim@mail.example@smtp.example");

    SMTP_Connection c;
    EXPECT_EQ(c.server_current(), nullptr);
    c.server_add(make("a.example"), 25, 0, String(), String());
    c.server_add(make("B.example"), 26, 0, String(), String());
    c.server_add(make("c.example"), 27, 0, String(), String());
    c.server_index = 7;
    ASSERT_NE(c.server_current(), nullptr);
    EXPECT_EQ(text(c.server_current()->host), "a.example");
    EXPECT_EQ(c.server_index, 0);
    c.server_index = 1;
    c.immediate_retries = 2;
    c.helo_domain = make("h.example");
    c.socket.timeout_ms = 1234;
    c.plain_auth_without_tls = true;
    c.dns_time_ms = 99;
    std::unique_ptr<SMTP_Connection> copy(c.clone());
    EXPECT_EQ(copy->servers.count, 3);
    EXPECT_EQ(copy->server_index, 0);
    EXPECT_EQ(copy->immediate_retries, 2u);
    EXPECT_EQ(text(copy->helo_domain), "h.example");
    EXPECT_EQ(copy->socket.timeout_ms, 1234u);
    EXPECT_TRUE(copy->plain_auth_without_tls);
    EXPECT_EQ(copy->dns_time_ms, 0u);

    EXPECT_FALSE(c.server_keep_only(make("d.example")));
    EXPECT_EQ(c.servers.count, 3);
    EXPECT_TRUE(c.server_keep_only(make("b.EXAMPLE")));
    ASSERT_EQ(c.servers.count, 1);
    EXPECT_EQ(c.servers.at(0)->port, 26u);
    EXPECT_EQ(c.server_index, 0);

    c.smime_options = 5;
    c.smime_signer_name = make("x");
    c.smime_configure(8);
    EXPECT_TRUE(c.smime_on);
    EXPECT_EQ(text(c.smime_signer_name), "");
    EXPECT_EQ(c.smime_options, 8u);
    EXPECT_FALSE(c.adapter_is_set());
    c.adapter_address = IP_Address(10, 0, 0, 1);
    EXPECT_TRUE(c.adapter_is_set());
}
