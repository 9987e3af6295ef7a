// The login exchanges and the session base's transfer forms against the
// dovecot peer (tests/peers), over plain POP3 and POP3 inside TLS, with a
// bare POP3 framing of the test's own (the POP3 session is tested on its
// own elsewhere).

#include "net/kx_mail_auth.h"
#include "net/kx_mail_session.h"

#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s)
{
    String r;
    r.set(s.data(), static_cast<int>(s.size()));
    return r;
}

class BarePop3 : public MailSession, public SaslChannel {
public:
    SSL_Session tls;
    String greeting;

    ~BarePop3() override { tls_free(); }

    uint32_t capabilities_get() override { return MAIL_OK; }
    uint32_t connect(const IP_Address& address, const String&, const String&, String* transcript,
                     const char* name) override
    {
        server_name = String::from_cstr(name);
        if (!socket.create() || !socket.connect_to(address)) {
            winsock_error = socket.last_error;
            return result = MAIL_CANNOT_CONNECT;
        }
        if (tls_start(transcript, TLS_STAGE_CONNECTED, name) != MAIL_OK)
            return result;
        if (!read_line(greeting))
            return result;
        return result = greeting.starts_with_cstr("+OK") ? MAIL_OK : MAIL_IMPROPER_GREETING;
    }
    uint32_t tls_start(String* transcript, int, const char* name) override
    {
        tls.timeout_ms = socket.timeout_ms;
        return result = tls.create(socket.handle, transcript, name) ? MAIL_OK : MAIL_TLS_FAILED;
    }
    void tls_free() override { tls.free(); }
    uint32_t login(String, String, String*) override { return MAIL_OK; }
    bool logout(String*) override
    {
        send(make("QUIT\r\n"));
        disconnect();
        return true;
    }
    uint32_t inbox_open(int32_t&, String*) override { return MAIL_OK; }
    bool message_delete(int, String*) override { return false; }
    uint32_t message_retrieve(int, String&, String*) override { return MAIL_OK; }
    int32_t message_size(int, String*) override { return -1; }
    uint32_t protocol_kind() const override { return 0; }
    uint32_t noop() override { return MAIL_OK; }
    bool receive(String& out) override { return tls.active() ? receive_tls(tls, out) : receive_plain(out); }
    bool send(const String& text) override { return tls.active() ? send_tls(tls, text) : send_plain(text); }

    uint32_t sasl_start(const char* mechanism, String* transcript) override
    {
        String line = String::from_cstr("AUTH ");
        line.append_cstr(mechanism);
        return sasl_send(line, line.length, transcript);
    }
    uint32_t sasl_send(const String& line, int shown, String* transcript) override
    {
        winsock_error = 0;
        transcript_sent_masked(transcript, line, shown);
        String wire = line;
        wire.append_cstr("\r\n");
        return send(wire) ? MAIL_OK : result;
    }
    uint32_t sasl_read(SaslReply& reply, String& text, String* transcript) override
    {
        String line;
        if (!read_line(line))
            return result;
        transcript_received(transcript, line);
        line.trim_right();
        if (line.starts_with_cstr("+OK")) {
            reply = SaslReply::success;
        } else if (line.starts_with_cstr("+")) {
            reply = SaslReply::continuation;
            line.replace(0, 1, nullptr, 0);
            line.trim_left();
        } else {
            reply = SaslReply::failure;
        }
        text.take(line);
        return MAIL_OK;
    }

    // The greeting's APOP timestamp.
    String timestamp() const
    {
        const int open = greeting.find_char('<');
        const int close = open < 0 ? -1 : greeting.find_char('>', open);
        return close < 0 ? String() : greeting.mid(open, close - open + 1);
    }
};

struct Login {
    const char* what;
    std::function<uint32_t(BarePop3&, const String& user, const String& password, String* t)> run;
    uint32_t method;
};

const Login k_logins[] = {
    {"CRAM-MD5",
     [](BarePop3& s, const String& u, const String& p, String* t) {
         return cram_login(s, s, AUTH_METHOD_CRAM_MD5, u, p, t);
     },
     AUTH_METHOD_CRAM_MD5},
    {"DIGEST-MD5",
     [](BarePop3& s, const String& u, const String& p, String* t) { return digest_md5_login(s, s, "pop", u, p, t); },
     AUTH_METHOD_DIGEST_MD5},
    {"APOP",
     [](BarePop3& s, const String& u, const String& p, String* t) { return apop_login(s, s, s.timestamp(), u, p, t); },
     AUTH_METHOD_APOP},
};

void run_logins(int port, bool implicit_tls)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    tls_trust_store_set(peers.value("PEERS_CA").c_str());
    const String user = make(peers.value("MAIL_USER"));
    const String password = make(peers.value("MAIL_PASSWORD"));
    for (const Login& login : k_logins) {
        for (bool right : {true, false}) {
            BarePop3 s;
            s.socket.remote_port = port;
            s.socket.timeout_ms = 10000;
            String t;
            if (implicit_tls) {
                ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), user, password, &t, "localhost"), MAIL_OK) << text_of(t);
                EXPECT_NE(text_of(t).find(">SSL negotiated, "), std::string::npos);
            } else {
                // The plain port: connect without the TLS step.
                ASSERT_TRUE(s.socket.create());
                ASSERT_TRUE(s.socket.connect_to(IP_Address(127, 0, 0, 1)));
                s.server_name = make("localhost");
                ASSERT_TRUE(s.read_line(s.greeting));
            }
            ASSERT_GT(s.timestamp().length, 0) << text_of(s.greeting);
            const String pw = right ? password : make("not the password");
            const uint32_t r = login.run(s, user, pw, &t);
            EXPECT_EQ(r, right ? MAIL_OK : MAIL_LOGIN_REJECTED) << login.what << "\n" << text_of(t);
            EXPECT_EQ(s.auth_method, right ? login.method : 0u) << login.what;
            // Neither the password nor anything made from it is in the transcript.
            EXPECT_EQ(text_of(t).find(text_of(pw)), std::string::npos) << login.what;
            const std::string masked = login.method == AUTH_METHOD_APOP
                                           ? ">APOP " + text_of(user) + " *\r\n"
                                           : ">AUTH " + std::string(login.what) + "\r\n";
            EXPECT_NE(text_of(t).find(masked), std::string::npos) << text_of(t);
            s.logout(nullptr);
        }
    }
}

} // namespace

TEST(MailAuthPeer, LoginsOverPlainPop3) { run_logins(test_peers::env().port("POP3_PORT"), false); }

TEST(MailAuthPeer, LoginsOverPop3InsideTls) { run_logins(test_peers::env().port("POP3S_PORT"), true); }


TEST(MailAuthPeer, TlsCloseEndsAReceiveInsteadOfAnEmptySuccess)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    tls_trust_store_set(peers.value("PEERS_CA").c_str());
    BarePop3 s;
    s.socket.remote_port = peers.port("POP3S_PORT");
    s.socket.timeout_ms = 10000;
    ASSERT_EQ(s.connect(IP_Address(127, 0, 0, 1), String(), String(), nullptr, "localhost"), MAIL_OK);
    ASSERT_TRUE(s.send(make("QUIT\r\n")));
    String line;
    ASSERT_TRUE(s.read_line(line));
    EXPECT_EQ(text_of(line).substr(0, 3), "+OK");
    // The server has closed the conversation: the next read says so at once.
    String rest;
    EXPECT_FALSE(s.receive(rest));
    EXPECT_EQ(s.result, MAIL_DATA_FETCH_FAILURE);
    EXPECT_NE(s.winsock_error, 0);
    EXPECT_EQ(rest.length, 0);
}
