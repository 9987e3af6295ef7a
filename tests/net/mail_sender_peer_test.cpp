// The SMTP server test and the one-message sender against the recording
// SMTP server of the test peers (tests/peers/smtpd.py: lenient and strict
// instances), plus scripted servers for a refused relay probe and a server
// that closes in the middle of its greeting. The windows are stand-ins that
// record what was shown (tests/net/net_windows_fake.h).

#include "net/kx_mail_sender.h"

#include "message/kx_email.h"
#include "net/kx_smtp_server_test.h"
#include "net/kx_tls.h"
#include "tests/net/loopback_peer.h"
#include "tests/net/net_windows_fake.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;
using net_fake::FakeNetWindows;
using test_net::LoopbackPeer;
using test_support::recorded_messages;
using test_support::unique_address;

namespace {

String make(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const test_peers::PeersEnv& peers_with_trust()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (peers.ok())
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
    return peers;
}

std::string transcript_of(Thread* t)
{
    String s;
    t->status_get(s);
    return str(s);
}

std::string base64(const std::string& in)
{
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

// A scripted SMTP server: greets, answers EHLO, then each command by the
// script (the command line, upper case, without CR LF -> the reply), and
// keeps every line it was sent.
class ScriptedSmtp {
public:
    using Script = std::function<std::string(const std::string& line)>;
    explicit ScriptedSmtp(Script script, std::string ehlo = "250-scripted.example.test\r\n250 8BITMIME\r\n")
        : peer_([this, script, ehlo](int fd) {
              LoopbackPeer::send_all(fd, "220 scripted.example.test ESMTP\r\n");
              std::string buffer;
              char chunk[1024];
              for (;;) {
                  const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                  if (n <= 0)
                      break;
                  buffer.append(chunk, static_cast<size_t>(n));
                  size_t end;
                  while ((end = buffer.find("\r\n")) != std::string::npos) {
                      const std::string line = buffer.substr(0, end);
                      buffer.erase(0, end + 2);
                      {
                          std::lock_guard<std::mutex> hold(mutex_);
                          lines_.push_back(line);
                      }
                      if (line == "QUIT") {
                          done_ = true;
                          return;
                      }
                      LoopbackPeer::send_all(fd, line.rfind("EHLO", 0) == 0 ? ehlo : script(line));
                  }
              }
              done_ = true;
          })
    {
    }
    int port() const { return peer_.port(); }
    // What the client sent, once it has said QUIT or closed (5 s at most).
    std::vector<std::string> lines()
    {
        for (int i = 0; i < 500 && !done_; i++)
            ::usleep(10000);
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::vector<std::string> lines_;
    LoopbackPeer peer_;
};

SmtpServerTest* smtp_test()
{
    SmtpServerTest* test = new SmtpServerTest();
    test->add_ref(); // the test keeps one past server_test_run's release
    test->connection.helo_domain = make("client.example.test");
    test->connection.socket.timeout_ms = 10000;
    return test;
}

} // namespace

// --- The SMTP server test -------------------------------------------------------------

TEST(SmtpServerTestPeer, RecorderWithAndWithoutLogin)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    FakeNetWindows windows;
    const std::string user = peers.value("SMTP_USER"), password = peers.value("SMTP_PASSWORD");

    SmtpServerTest* test = smtp_test();
    test->connection.tls_mode = TLS_MODE_REQUIRED;
    // The lenient recorder without login (the relay probe runs and is
    // accepted); the strict one with a login.
    test->connection.server_add(make("localhost"), static_cast<uint32_t>(peers.port("SMTP_PORT")), 0, String(),
                                String());
    test->connection.server_add(make("localhost"), static_cast<uint32_t>(peers.port("SMTP_STRICT_PORT")), 1,
                                make(user), make(password));
    EXPECT_TRUE(server_test_run(nullptr, test, "Test Outgoing Server", nullptr, nullptr, nullptr));

    const std::string t = transcript_of(test);
    EXPECT_EQ(test->succeeded_count.load(), 2) << t;
    EXPECT_EQ(net_fake::state().tallies.at(0), "Success");
    const std::string lenient = "Server: localhost\r\nIP (port): 127.0.0.1 (" +
                                std::to_string(peers.port("SMTP_PORT")) + ")\r\nSSL TLSv1.";
    EXPECT_TRUE(has(t, lenient)) << t;
    EXPECT_TRUE(has(t, "Authentication methods supported: CRAM-MD5, LOGIN, PLAIN\r\nResult: OK\r\n\r\n")) << t;
    EXPECT_TRUE(has(t, "Server: localhost\r\nUser: " + user + "\r\n")) << t;
    EXPECT_TRUE(has(t, "Authentication method used: ")) << t;
    // No credential in any form.
    for (const std::string& secret :
         {password, base64(password), base64(std::string("\0", 1) + user + std::string("\0", 1) + password)})
        EXPECT_FALSE(has(t, secret)) << secret << "\n" << t;

    // The probe never reached DATA: the recorder stored nothing for it.
    std::ifstream log(peers.value("SMTP_DIR") + "/smtp-log.jsonl");
    std::stringstream all;
    all << log.rdbuf();
    EXPECT_FALSE(has(all.str(), "relay-probe.example"));
    test->release();
}

TEST(SmtpServerTestPeer, RelayProbeRefusedAndNoProbe)
{
    FakeNetWindows windows;
    // A server that takes MAIL and refuses the outside recipient.
    ScriptedSmtp refusing([](const std::string& line) -> std::string {
        if (line.rfind("MAIL FROM:", 0) == 0)
            return "250 2.1.0 Ok\r\n";
        if (line.rfind("RCPT TO:", 0) == 0)
            return "554 5.7.1 <test@relay-probe.example>: Relay access denied\r\n";
        return "502 5.5.2 Error\r\n";
    });
    SmtpServerTest* test = smtp_test();
    test->connection.server_add(make("127.0.0.1"), static_cast<uint32_t>(refusing.port()), 0, String(), String());
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Outgoing Server", nullptr, nullptr, nullptr));
    std::string t = transcript_of(test);
    EXPECT_TRUE(has(t, "Server: 127.0.0.1\r\nResult: FAILED, code 3014: The server refuses to relay email without a "
                       "user name and password.\r\n554 5.7.1 <test@domain.example>: Relay access denied\r\n"))
        << t;
    test->release();
    const std::vector<std::string> sent = refusing.lines();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], "MAIL FROM:<postmaster@127.0.0.1>");
    EXPECT_EQ(sent[2], "RCPT TO:<test@relay-probe.example>");

    // The same server with no_relay_probe: neither probe command is sent.
    ScriptedSmtp quiet([](const std::string&) -> std::string { return "250 Ok\r\n"; });
    test = smtp_test();
    test->no_relay_probe = true;
    test->connection.server_add(make("127.0.0.1"), static_cast<uint32_t>(quiet.port()), 0, String(), String());
    EXPECT_TRUE(server_test_run(nullptr, test, "Test Outgoing Server", nullptr, nullptr, nullptr));
    t = transcript_of(test);
    EXPECT_EQ(t, "Server: 127.0.0.1\r\nResult: OK\r\n\r\n");
    test->release();
    for (const std::string& line : quiet.lines())
        EXPECT_TRUE(line.rfind("MAIL", 0) != 0 && line.rfind("RCPT", 0) != 0) << line;
}

TEST(SmtpServerTestPeer, RefusedLoginKeepsTheTranscriptWithoutTheCredential)
{
    FakeNetWindows windows;
    ScriptedSmtp refusing(
        [](const std::string& line) -> std::string {
            if (line == "AUTH CRAM-MD5")
                return "334 PDEyMzQ1LjY3ODlAc2NyaXB0ZWQuZXhhbXBsZS50ZXN0Pg==\r\n";
            return "535 5.7.8 Authentication credentials invalid\r\n";
        },
        "250-scripted.example.test\r\n250 AUTH CRAM-MD5\r\n");
    SmtpServerTest* test = smtp_test();
    test->connection.server_add(make("127.0.0.1"), static_cast<uint32_t>(refusing.port()), 1, make("carol"),
                                make("carol-secret"));
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Outgoing Server", nullptr, nullptr, nullptr));
    const std::string t = transcript_of(test);
    EXPECT_TRUE(has(t, "Server: 127.0.0.1\r\nUser: carol\r\nResult: FAILED, code 3010: SMTP authentication "
                       "failed.\r\n"))
        << t;
    EXPECT_TRUE(has(t, "\r\nTranscript:\r\n\r\n220 scripted.example.test ESMTP\r\n")) << t;
    EXPECT_TRUE(has(t, "535 5.7.8 Authentication credentials invalid")) << t;
    EXPECT_FALSE(has(t, "carol-secret")) << t;
    EXPECT_EQ(net_fake::state().tallies.at(0), "Failed");
    test->release();
}

TEST(SmtpServerTestPeer, ServerClosingMidReplyAndNoServer)
{
    FakeNetWindows windows;
    // The first line of a multi-line greeting, then the connection closes.
    LoopbackPeer closing([](int fd) {
        LoopbackPeer::send_all(fd, "220-closing.example.test first line\r\n");
        ::shutdown(fd, SHUT_RDWR);
    });
    SmtpServerTest* test = smtp_test();
    test->connection.server_add(make("127.0.0.1"), static_cast<uint32_t>(closing.port()), 0, String(), String());
    test->connection.server_add(make(" "), 25, 0, String(), String()); // blank: skipped
    EXPECT_FALSE(server_test_run(nullptr, test, "Test Outgoing Server", nullptr, nullptr, nullptr));
    const std::string t = transcript_of(test);
    EXPECT_TRUE(has(t, "Result: FAILED, code 3015: Failed to read from socket.\r\n")) << t;
    EXPECT_TRUE(has(t, ">Failed to receive server greeting")) << t;
    EXPECT_EQ(net_fake::state().tallies.at(0), "Failed");
    test->release();

    SmtpServerTest* none = smtp_test();
    EXPECT_FALSE(server_test_run(nullptr, none, "Test Outgoing Server", nullptr, nullptr, nullptr));
    EXPECT_EQ(transcript_of(none), "No SMTP server is specified.");
    none->release();
}

// --- MailSender ----------------------------------------------------------------------

namespace {

Email* message_to(const std::string& to)
{
    Email* e = new Email();
    e->from = make("Sender <sender@example.test>");
    e->to = make(to);
    e->recipients.add(make(to));
    e->subject = make("MailSender test");
    e->text = make("Hello.\r\n");
    return e;
}

void aim(MailSender& sender, int port)
{
    sender.connection.server_add(make("localhost"), static_cast<uint32_t>(port), 0, String(), String());
    sender.connection.helo_domain = make("client.example.test");
    sender.connection.socket.timeout_ms = 10000;
}

} // namespace

TEST(MailSenderPeer, DeliversAndShowsTheSuccessBox)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    FakeNetWindows windows;
    const std::string to = unique_address("sender");
    MailSender sender;
    aim(sender, peers.port("SMTP_PORT"));
    sender.connection.tls_mode = TLS_MODE_REQUIRED;
    sender.message_set(message_to(to), true);
    EXPECT_TRUE(sender.send());

    const auto got = recorded_messages(peers.value("SMTP_DIR"), to);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0].data, "Subject: MailSender test\r\n"));
    const net_fake::State& s = net_fake::state();
    ASSERT_EQ(s.progress_opened.size(), 1u);
    EXPECT_EQ(s.progress_opened[0], "Sending Email|Sending to " + to);
    EXPECT_EQ(s.progress_closed, 1);
    EXPECT_FALSE(s.progress_positions.empty());
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].kind, NET_BOX_SUCCESS);
    EXPECT_EQ(s.boxes[0].title, "Success");
    EXPECT_EQ(s.boxes[0].text, "Message sent successfully.");
    // The transcript stays on the message; the callback is gone.
    EXPECT_TRUE(has(str(sender.message()->transcript), "RCPT TO:<" + to + ">"));
    EXPECT_EQ(sender.message()->progress_callback, nullptr);
}

TEST(MailSenderPeer, RefusalShowsTheFailureBoxWithTheTranscript)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    FakeNetWindows windows;
    const std::string to = unique_address("rcpt-550");
    MailSender sender;
    aim(sender, peers.port("SMTP_PORT"));
    sender.show_progress = false;
    sender.message_set(message_to(to), true);
    EXPECT_FALSE(sender.send());
    const net_fake::State& s = net_fake::state();
    EXPECT_TRUE(s.progress_opened.empty());
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].kind, NET_BOX_ERROR);
    EXPECT_EQ(s.boxes[0].title, "Error");
    EXPECT_EQ(s.boxes[0].text.rfind("Failed to send email.\r\n\r\n>SMTP Error 4590:\r\nServer refused recipient " + to +
                                    ":\r\n550 5.0.0 Scripted reply 550",
                                    0),
              0u)
        << s.boxes[0].text;
    EXPECT_TRUE(has(s.boxes[0].detail, "550 5.0.0 Scripted reply 550")) << s.boxes[0].detail;
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), to).empty());
}

TEST(MailSenderPeer, CancelShowsTheAbortedBox)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    FakeNetWindows windows;
    net_fake::state().cancel_progress = true;
    const std::string to = unique_address("cancelled");
    MailSender sender;
    aim(sender, peers.port("SMTP_PORT"));
    sender.message_set(message_to(to), false);
    Email* mine = sender.message();
    EXPECT_FALSE(sender.send());
    ASSERT_EQ(net_fake::state().boxes.size(), 1u);
    EXPECT_EQ(net_fake::state().boxes[0].kind, NET_BOX_ABORTED);
    EXPECT_EQ(net_fake::state().boxes[0].title, "Aborted");
    EXPECT_EQ(net_fake::state().boxes[0].text, "The email delivery was aborted by the user.");
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), to).empty());
    // Not owned: the sender leaves it to the caller.
    sender.message_release();
    EXPECT_EQ(sender.message(), nullptr);
    delete mine;

    MailSender empty;
    EXPECT_FALSE(empty.send());
}
