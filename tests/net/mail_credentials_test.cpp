// Credentials in the mail protocols against scripted servers, for what no
// real server does: a server that repeats the password in its refusal must
// not get it into any transcript (POP3, IMAP, SMTP); the one argument check
// all three share; and an SMTP login that could not be sent as it stands is
// refused before the connection is even opened.

#include "net/kx_imap_session.h"
#include "net/kx_mail_session.h"
#include "net/kx_pop3_session.h"
#include "net/kx_smtp.h"

#include "message/kx_email.h"

#include "tests/net/loopback_peer.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <string>

using namespace kx;
using test_net::LoopbackPeer;
using test_world::s8;
using test_world::str;

namespace {

// A line server: the greeting, then the handler's answer to each client
// line (without its CR LF) until the client goes or the handler answers
// with an empty text.
class LineServer {
public:
    LineServer(std::string greeting, std::function<std::string(const std::string&)> answer)
        : greeting_(std::move(greeting)), answer_(std::move(answer)), peer_([this](int fd) { serve(fd); })
    {
    }
    int port() const { return peer_.port(); }

private:
    void serve(int fd)
    {
        LoopbackPeer::send_all(fd, greeting_);
        std::string buffer;
        char chunk[4096];
        for (;;) {
            const size_t end = buffer.find("\r\n");
            if (end == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) != 1)
                    return;
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return;
                buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            const std::string answer = answer_(line);
            if (answer.empty())
                return;
            LoopbackPeer::send_all(fd, answer);
        }
    }

    std::string greeting_;
    std::function<std::string(const std::string&)> answer_;
    LoopbackPeer peer_; // last: its thread starts once the rest is ready
};

std::string tag_of(const std::string& line) { return line.substr(0, line.find(' ')); }

const char* const k_password = "s3cret \"pw\"";

} // namespace

TEST(MailCredentials, APasswordTheServerRepeatsIsMaskedInEveryTranscript)
{
    const std::string pw = k_password;
    struct Row {
        const char* protocol;
        std::string greeting;
        std::function<std::string(const std::string&)> answer;
        const char* masked; // what the transcript shows of the refusal
    };
    const Row rows[] = {
        {"POP3", "+OK ready\r\n",
         [pw](const std::string& line) -> std::string {
             if (line == "CAPA")
                 return "-ERR no CAPA\r\n";
             if (line.rfind("USER ", 0) == 0)
                 return "+OK\r\n";
             if (line.rfind("PASS ", 0) == 0)
                 return "-ERR password " + line.substr(5) + " is wrong\r\n";
             return line == "QUIT" ? "+OK bye\r\n" : "";
         },
         "-ERR password * is wrong\r\n"},
        {"IMAP, as given", "* OK ready\r\n",
         [pw](const std::string& line) -> std::string {
             const std::string tag = tag_of(line);
             if (line.find(" CAPABILITY") != std::string::npos)
                 return "* CAPABILITY IMAP4rev1\r\n" + tag + " OK done\r\n";
             if (line.find(" LOGIN ") != std::string::npos)
                 return tag + " NO password " + pw + " is wrong\r\n";
             return line.find(" LOGOUT") != std::string::npos ? "* BYE\r\n" + tag + " OK bye\r\n" : "";
         },
         " NO password * is wrong\r\n"},
        {"IMAP, as quoted", "* OK ready\r\n",
         [](const std::string& line) -> std::string {
             const std::string tag = tag_of(line);
             if (line.find(" CAPABILITY") != std::string::npos)
                 return "* CAPABILITY IMAP4rev1\r\n" + tag + " OK done\r\n";
             if (line.find(" LOGIN ") != std::string::npos)
                 return tag + " NO password s3cret \\\"pw\\\" is wrong\r\n";
             return line.find(" LOGOUT") != std::string::npos ? "* BYE\r\n" + tag + " OK bye\r\n" : "";
         },
         " NO password * is wrong\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.protocol);
        LineServer server(row.greeting, row.answer);
        String t;
        uint32_t r;
        if (row.protocol[0] == 'P') {
            POP3_SSL_Session s;
            s.socket.remote_port = server.port();
            s.socket.timeout_ms = 3000;
            r = s.connect(IP_Address(127, 0, 0, 1), s8("tim"), s8(pw), &t, "localhost");
            s.logout(nullptr);
        } else {
            IMAP_SSL_Session s;
            s.socket.remote_port = server.port();
            s.socket.timeout_ms = 3000;
            r = s.connect(IP_Address(127, 0, 0, 1), s8("tim"), s8(pw), &t, "localhost");
            s.logout(nullptr);
        }
        EXPECT_EQ(r, MAIL_LOGIN_REJECTED) << str(t);
        EXPECT_EQ(str(t).find("s3cret"), std::string::npos) << str(t);
        EXPECT_NE(str(t).find(row.masked), std::string::npos) << str(t);
    }

    // SMTP: the password line of AUTH LOGIN, refused with the password in
    // the reply.
    LineServer server("220 mx.test.example ESMTP\r\n", [pw](const std::string& line) -> std::string {
        if (line.rfind("EHLO ", 0) == 0)
            return "250-mx.test.example\r\n250 AUTH LOGIN\r\n";
        if (line == "AUTH LOGIN")
            return "334 VXNlcm5hbWU6\r\n";
        if (line == "dGlt") // "tim"
            return "334 UGFzc3dvcmQ6\r\n";
        if (line == "QUIT")
            return "";
        return "535 5.7.8 password " + pw + " refused\r\n";
    });
    SMTP_Connection c;
    c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(server.port()), 1, s8("tim"), s8(pw));
    c.helo_domain = s8("client.test.example");
    c.socket.timeout_ms = 3000;
    c.plain_auth_without_tls = true;
    Email email;
    email.transcript_on = true;
    String log;
    EXPECT_EQ(c.connect(nullptr, &log, nullptr, &email), SMTP_AUTH_FAILED);
    c.quit();
    const std::string t = str(email.transcript);
    EXPECT_EQ(t.find("s3cret"), std::string::npos) << t;
    EXPECT_NE(t.find("535 5.7.8 password * refused"), std::string::npos) << t;
}

TEST(MailCredentials, OneArgumentCheckForEveryProtocol)
{
    struct Row {
        std::string text;
        bool safe;
        const char* note;
    };
    const Row rows[] = {
        {"", true, "empty"},
        {"bob", true, "plain text"},
        {" tab\tand blanks ", true, "blanks and tabs are text"},
        {"caf\xc3\xa9", true, "8-bit bytes"},
        {"bob\r\nDELE 1", false, "CR LF: a command of its own"},
        {"bob\rx", false, "a bare CR"},
        {"bob\nx", false, "a bare LF"},
        {std::string("bob\0x", 5), false, "a zero byte"},
        {"trailing\r\n", false, "a line break at the end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(mail_argument_is_safe(s8(row.text)), row.safe);
        EXPECT_EQ(mail_argument_is_safe(row.text.data(), static_cast<int>(row.text.size())), row.safe);
        // IMAP strings take the same check.
        String out;
        EXPECT_EQ(imap_string_append(out, s8(row.text), false), row.safe);
    }
}

TEST(MailCredentials, ImplicitTlsPortsDemandTlsUnderOptional)
{
    struct Row {
        uint32_t mode;
        int32_t port;
        bool demanded;
    };
    const Row rows[] = {
        {TLS_MODE_DISABLED, 995, false}, {TLS_MODE_OPTIONAL, 995, true},  {TLS_MODE_OPTIONAL, 110, false},
        {TLS_MODE_REQUIRED, 110, true},  {TLS_MODE_CERTIFIED, 110, true}, {TLS_MODE_REQUIRED, 995, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(tls_mode_name(row.mode)) + " on " + std::to_string(row.port));
        EXPECT_EQ(tls_mode_demands_tls(row.mode, row.port, 995), row.demanded);
    }
}

TEST(MailCredentials, AnSmtpLoginThatCannotBeSentIsRefusedBeforeConnecting)
{
    struct Row {
        std::string user;
        std::string password;
        const char* log;
    };
    const Row rows[] = {
        {"tim\r\nMAIL FROM:<x@example.test>", "pw", ">Refused: the user name holds a line break or a zero byte.\r\n"},
        {"tim", std::string("pw\0admin", 8), ">Refused: the password holds a line break or a zero byte.\r\n"},
        {"tim", "pw\r\n", ">Refused: the password holds a line break or a zero byte.\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.log);
        // Nothing listens on the port: a connection attempt would give 3007.
        SMTP_Connection c;
        c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(test_net::refused_port()), 1, s8(row.user),
                     s8(row.password));
        String log;
        EXPECT_EQ(c.connect(nullptr, &log, nullptr, nullptr), SMTP_AUTH_FAILED);
        EXPECT_EQ(str(log), row.log);
        EXPECT_EQ(c.socket.handle, -1);
    }
}
