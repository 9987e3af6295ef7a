#include "net/kx_mail_session.h"

#include "tests/core/support/string_test_support.h"
#include "tests/net/loopback_peer.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;
using test_net::LoopbackPeer;

// The smallest concrete session: the base's plain transfer forms and a
// connect that only opens the socket.
class PlainSession : public MailSession {
public:
    uint32_t capabilities_get() override { return MAIL_OK; }
    uint32_t connect(const IP_Address& address, const String&, const String&, String*, const char*) override
    {
        if (!socket.create()) {
            winsock_error = socket.last_error;
            return result = MAIL_SOCKET_CREATE_FAILED;
        }
        if (!socket.connect_to(address)) {
            winsock_error = socket.last_error;
            return result = MAIL_CANNOT_CONNECT;
        }
        return result = MAIL_OK;
    }
    uint32_t login(String, String, String*) override { return MAIL_OK; }
    bool logout(String*) override
    {
        disconnect();
        return true;
    }
    uint32_t inbox_open(int32_t& count, String*) override
    {
        count = 0;
        return MAIL_OK;
    }
    bool message_delete(int, String*) override { return false; }
    uint32_t message_retrieve(int, String&, String*) override { return MAIL_OK; }
    int32_t message_size(int, String*) override { return -1; }
    uint32_t protocol_kind() const override { return 0; }
    uint32_t noop() override { return MAIL_OK; }
    bool receive(String& out) override { return receive_plain(out); }
    bool send(const String& text) override { return send_plain(text); }
};

uint32_t g_now = 0;
uint32_t test_clock() { return g_now; }

struct ClockGuard {
    ClockGuard() { mail_session_clock_set(test_clock); }
    ~ClockGuard() { mail_session_clock_set(nullptr); }
};

int g_calls = 0;
bool counting_callback(int64_t, int64_t, int, void* data)
{
    ++g_calls;
    return data != nullptr;
}

} // namespace

TEST(MailSession, ResultTextsAndAuthNames)
{
    const std::pair<uint32_t, const char*> texts[] = {
        {0, "Success"},
        {2, "Cannot connect to server"},
        {3, "User/password rejected"},
        {10, "Aborted by the user"},
        {18, "The folder does not exist."},
        {19, "No secure authentication protocols are mutually supported."},
        {20, "The authentication challenge is invalid syntax."},
        {21, "There is not enough memory available."},
        {22, "Unknown-code 22"},
        {0xFFFFFFFFu, "Unknown-code -1"},
    };
    for (const auto& [code, expected] : texts)
        EXPECT_EQ(text(mail_session_error_text(code)), expected) << code;

    EXPECT_STREQ(auth_method_name(0), "");
    EXPECT_STREQ(auth_method_name(1), "insecure");
    EXPECT_STREQ(auth_method_name(3), "NTLM (secure)");
    EXPECT_STREQ(auth_method_name(5), "CRAM-SHA1 (secure)");
    EXPECT_STREQ(auth_method_name(6), "DIGEST-MD5 (secure)");
    EXPECT_STREQ(auth_method_name(7), "");
}

TEST(MailSession, DefaultsAndResetClearTheConnectionState)
{
    PlainSession s;
    EXPECT_EQ(s.socket.timeout_ms, 30000u);
    s.secure_only = 1;
    s.socket.timeout_ms = 5;
    s.defaults_set();
    EXPECT_EQ(s.secure_only, 0);
    EXPECT_EQ(s.socket.timeout_ms, 30000u);

    s.capabilities.find_or_insert(make("UIDL"));
    s.mechanisms.set(make("CRAM-MD5"), true);
    s.capabilities_fetched = 1;
    s.auth_method = AUTH_METHOD_APOP;
    s.result = 7;
    s.winsock_error = 10054;
    EXPECT_TRUE(s.capability_supported("uidl"));
    EXPECT_TRUE(s.mechanism_supported("CRAM-MD5"));
    EXPECT_FALSE(s.mechanism_supported("cram-md5")); // the table holds upper case
    s.disconnect();
    EXPECT_FALSE(s.capability_supported("UIDL"));
    EXPECT_FALSE(s.mechanism_supported("CRAM-MD5"));
    EXPECT_EQ(s.capabilities_fetched, 0);
    EXPECT_EQ(s.auth_method, 0u);
    EXPECT_EQ(s.result, 0u);
    EXPECT_EQ(s.winsock_error, 0);
}

TEST(MailSession, SocketFailureCodes)
{
    PlainSession s;
    const std::pair<int, uint32_t> cases[] = {
        {10053, MAIL_NOT_CONNECTED}, {10054, MAIL_NOT_CONNECTED}, {10057, MAIL_NOT_CONNECTED},
        {10060, MAIL_TIMEOUT},       {0, MAIL_LOGIN_REJECTED},    {10061, MAIL_LOGIN_REJECTED},
    };
    for (const auto& [code, expected] : cases) {
        s.winsock_error = code;
        EXPECT_EQ(s.socket_failure_code(), expected) << code;
    }
}

TEST(MailSession, ErrorTextNamesTheWinsockReason)
{
    PlainSession s;
    s.socket.remote_port = test_net::refused_port();
    EXPECT_EQ(s.connect(IP_Address(127, 0, 0, 1), String(), String(), nullptr, nullptr), MAIL_CANNOT_CONNECT);
    String out;
    s.error_text(out);
    EXPECT_EQ(text(out), "Cannot connect to server: connection actively refused (Winsock Error 10061)");

    // Only the transport results name the socket error.
    s.result = MAIL_LOGIN_REJECTED;
    s.error_text(out);
    EXPECT_EQ(text(out), "User/password rejected");

    // A failed proxy adds its own explanation on a line of its own.
    s.result = MAIL_CANNOT_CONNECT;
    s.winsock_error = SOCKET_ERROR_PROXY;
    s.socket.last_error = SOCKET_ERROR_PROXY;
    s.error_text(out);
    EXPECT_EQ(text(out), "Cannot connect to server: " + text(winsock_error_text(-2)) + " (Winsock Error -2)\r\n" +
                             text(winsock_error_text(-2)));
}

TEST(MailSession, WinsockErrorLogEndsTheLastLine)
{
    PlainSession s;
    String t = make("+OK partial");
    s.winsock_error_log(&t); // no error: nothing
    EXPECT_EQ(text(t), "+OK partial");
    s.winsock_error = 10054;
    s.winsock_error_log(&t);
    EXPECT_EQ(text(t), "+OK partial\r\n>Winsock error 10054: " + text(winsock_error_text(10054)) + "\r\n");
    String empty;
    s.winsock_error_log(&empty);
    EXPECT_EQ(text(empty).substr(0, 21), ">Winsock error 10054:");
    s.winsock_error_log(nullptr);
}

TEST(MailSession, ProgressIsAskedAtMostEvery200Ms)
{
    ClockGuard clock;
    PlainSession s;
    EXPECT_FALSE(s.progress(1, 10)); // no callback

    g_calls = 0;
    s.progress_callback = counting_callback;
    s.progress_data = nullptr;
    // Near the wrap of the tick counter, so the interval is taken across it.
    g_now = 0xFFFFFF00u;
    EXPECT_FALSE(s.progress(1, 10));
    EXPECT_EQ(g_calls, 1);
    g_now += 199;
    EXPECT_FALSE(s.progress(2, 10));
    EXPECT_EQ(g_calls, 1); // too soon: not asked
    g_now += 1;             // 200 ms on, past the wrap
    s.progress_data = &g_calls; // now the callback asks to stop
    EXPECT_TRUE(s.progress(3, 10));
    EXPECT_EQ(g_calls, 2);

    // A clock standing at 0 still counts as "asked".
    PlainSession z;
    z.progress_callback = counting_callback;
    g_now = 0;
    z.progress(1, 1);
    g_now = 100;
    z.progress(1, 1);
    EXPECT_EQ(g_calls, 3);
}

TEST(MailSession, ProgressHookDefaultsToNeverStopping)
{
    PlainSession s;
    s.progress_default_set();
    EXPECT_EQ(s.progress_callback, &receive_progress_post_ratio);
    EXPECT_FALSE(s.progress(1, 2));

    receive_progress_post_ratio_set([](int64_t done, int64_t expected, int, void*) { return done == expected; });
    EXPECT_TRUE(receive_progress_post_ratio(5, 5, 0, nullptr));
    EXPECT_FALSE(receive_progress_post_ratio(4, 5, 0, nullptr));
    receive_progress_post_ratio_set(nullptr);
    EXPECT_FALSE(receive_progress_post_ratio(5, 5, 0, nullptr));
}

TEST(MailSession, TranscriptsMaskCredentials)
{
    String t;
    transcript_sent(&t, make("USER alice"));
    transcript_sent_masked(&t, make("PASS s3cret"), 5);
    transcript_sent_masked(&t, make("dGltIGI5MTNhNjAy"), 0);
    transcript_sent_masked(&t, make("NOOP"), 10); // nothing hidden: shown whole
    transcript_received(&t, make("+OK\r\n"));
    EXPECT_EQ(text(t), ">USER alice\r\n>PASS *\r\n>*\r\n>NOOP\r\n+OK\r\n");
    transcript_sent(nullptr, make("x"));
    transcript_sent_masked(nullptr, make("x"), 0);
}

TEST(MailSession, ReadLineWaitsForTheLineEnd)
{
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::send_all(fd, "+OK ready");
        ::usleep(50000);
        LoopbackPeer::send_all(fd, " now\r\n");
        LoopbackPeer::wait_for_client(fd);
        LoopbackPeer::read_all(fd);
    });
    PlainSession s;
    s.socket.remote_port = peer.port();
    ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), String(), String(), nullptr, nullptr), MAIL_OK);
    String line = make("greeting: ");
    ASSERT_TRUE(s.read_line(line));
    EXPECT_EQ(text(line), "greeting: +OK ready now\r\n");
    EXPECT_TRUE(s.send(make("QUIT\r\n")));
    s.disconnect();
}

TEST(MailSession, ReadLineStopsAtTheReplyLimitAndAtTheClose)
{
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::send_all(fd, std::string(5000, 'x'));
        LoopbackPeer::wait_for_client(fd);
    });
    PlainSession s;
    s.reply_limit = 4096;
    s.socket.remote_port = peer.port();
    ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), String(), String(), nullptr, nullptr), MAIL_OK);
    String line;
    EXPECT_FALSE(s.read_line(line));
    EXPECT_EQ(s.result, MAIL_IMPROPER_RESPONSE);
    EXPECT_EQ(line.length, 0);
    s.send(make("bye\r\n"));
    s.disconnect();

    LoopbackPeer closing([](int fd) { LoopbackPeer::send_all(fd, "+OK no end"); });
    PlainSession c;
    c.socket.remote_port = closing.port();
    c.socket.timeout_ms = 5000;
    ASSERT_EQ(c.connect(IP_Address(127, 0, 0, 1), String(), String(), nullptr, nullptr), MAIL_OK);
    String rest;
    EXPECT_FALSE(c.read_line(rest));
    EXPECT_EQ(c.result, MAIL_DATA_FETCH_FAILURE);
    EXPECT_EQ(c.winsock_error, 10054);
    String report;
    c.error_text(report);
    EXPECT_EQ(text(report).substr(0, 20), "Data fetch failure: ");
}

TEST(MailSession, SendOnAClosedSocketIsACommandSendFailure)
{
    PlainSession s;
    EXPECT_FALSE(s.send(make("NOOP\r\n")));
    EXPECT_EQ(s.result, MAIL_SEND_FAILURE);
    EXPECT_NE(s.winsock_error, 0);
    String out;
    EXPECT_FALSE(s.receive(out));
    EXPECT_EQ(s.result, MAIL_DATA_FETCH_FAILURE);
}

TEST(MailSession, DroppingTheFrontOfAReceiveBufferKeepsItsMemory)
{
    static const struct {
        int drop;
        const char* rest;
    } rows[] = {{0, "0123456789"}, {-3, "0123456789"}, {4, "456789"}, {9, "9"}, {10, ""}, {50, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.drop);
        String buffer = make("0123456789");
        buffer.reserve(100000);
        const char* const block = buffer.data;
        const int capacity = buffer.capacity;
        mail_buffer_drop_front(buffer, row.drop);
        EXPECT_EQ(text(buffer), row.rest);
        EXPECT_EQ(buffer.data, block);
        EXPECT_EQ(buffer.capacity, capacity);
        EXPECT_EQ(buffer.data[buffer.length], 0);
        EXPECT_EQ(buffer.data[buffer.length + 1], 0);
    }
}
