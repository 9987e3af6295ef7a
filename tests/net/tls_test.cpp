// The TLS session's failures against loopback peers that stall, reset or
// speak plain text, and its fixed texts. (The certificate cases run against
// `openssl s_server`: tls_peer_test.cpp.)

#include "net/kx_socket.h"
#include "net/kx_tls.h"

#include "loopback_peer.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using test_net::LoopbackPeer;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

void connect_local(Socket& s, int port)
{
    ASSERT_TRUE(s.create());
    s.remote_port = port;
    ASSERT_TRUE(s.connect_to(IP_Address(127, 0, 0, 1))) << s.error_report().data;
}

} // namespace

TEST(Tls, NoSocketWritesOneLineAndLeavesTheLibraryAlone)
{
    SSL_Session tls;
    String transcript;
    EXPECT_FALSE(tls.create(-1, &transcript, "localhost"));
    EXPECT_EQ(text_of(transcript), ">SSL session could not be created.  Socket handle is NULL.");
    EXPECT_EQ(tls.context, nullptr);
    EXPECT_FALSE(tls.active());
    String out = String::from_cstr("old");
    EXPECT_EQ(tls.read(out), 0);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(tls.write_text("x"), 0);
    transcript.clear();
    tls.negotiated_report(&transcript);
    EXPECT_EQ(text_of(transcript), ">SSL negotiated, , cipher=, bits=0\r\n");
}

TEST(Tls, AStalledServerTimesOutWith10060)
{
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::read_all(fd); // takes the ClientHello, never answers
    });
    Socket s;
    connect_local(s, peer.port());
    SSL_Session tls;
    tls.timeout_ms = 100;
    String transcript;
    EXPECT_FALSE(tls.create(s.handle, &transcript, "localhost"));
    EXPECT_EQ(tls.last_error, 10060);
    EXPECT_NE(text_of(transcript).find(">SSL negotiation failed, code 2: Read incomplete.\r\n"), std::string::npos)
        << text_of(transcript);
    EXPECT_NE(text_of(transcript).find(">Winsock error code 10060: timeout error waiting for response\r\n"),
              std::string::npos)
        << text_of(transcript);
    tls.free();
    s.close();
}

TEST(Tls, AResetDuringTheHandshakeReports10054)
{
    LoopbackPeer* self = nullptr;
    LoopbackPeer peer([&self](int fd) {
        LoopbackPeer::wait_for_client(fd);
        self->reset(fd);
    });
    self = &peer;
    Socket s;
    connect_local(s, peer.port());
    SSL_Session tls;
    tls.timeout_ms = 10000;
    String transcript;
    EXPECT_FALSE(tls.create(s.handle, &transcript, "localhost"));
    EXPECT_EQ(tls.last_error, 10054);
    EXPECT_NE(text_of(transcript).find(">SSL negotiation failed, code 5: System I/O error.\r\n"), std::string::npos)
        << text_of(transcript);
    EXPECT_NE(text_of(transcript).find(">Winsock error code 10054: connection closed by remote host\r\n"),
              std::string::npos)
        << text_of(transcript);
}

TEST(Tls, APlainTextServerNeverPasses)
{
    // A server that answers the ClientHello in plain text: the handshake
    // fails and nothing reads over the broken session.
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::wait_for_client(fd);
        LoopbackPeer::send_all(fd, "+OK POP3 server ready\r\n");
        LoopbackPeer::wait_for_client(fd);
    });
    Socket s;
    connect_local(s, peer.port());
    SSL_Session tls;
    tls.timeout_ms = 10000;
    String transcript;
    EXPECT_FALSE(tls.create(s.handle, &transcript, "localhost"));
    EXPECT_NE(text_of(transcript).find(">SSL negotiation failed, code 1: SSL module internal error.\r\n"),
              std::string::npos)
        << text_of(transcript);
    String data;
    EXPECT_LE(tls.read(data), 0); // nothing reads over the broken session
    EXPECT_EQ(data.length, 0);
    tls.free();
    EXPECT_FALSE(tls.active());
}

TEST(Tls, FixedTexts)
{
    const char* const expected[] = {"Success",
                                    "SSL module internal error",
                                    "Read incomplete",
                                    "Write incomplete",
                                    "Callback incomplete",
                                    "System I/O error",
                                    "Connection closed",
                                    "Connect incomplete",
                                    "Accept incomplete",
                                    "An asynchronous engine is still processing data",
                                    "There are no async jobs available in the pool",
                                    "Handshake suspended"};
    for (int code = 0; code < 12; code++)
        EXPECT_STREQ(ssl_error_text(code), expected[code]) << code;
    EXPECT_STREQ(ssl_error_text(12), "Unknown");
    EXPECT_STREQ(ssl_error_text(-1), "Unknown");

    Vector<String> names;
    tls_mode_names_add(names);
    ASSERT_EQ(names.count, 4);
    EXPECT_EQ(text_of(*names.at(TLS_MODE_DISABLED)), "Disabled");
    EXPECT_EQ(text_of(*names.at(TLS_MODE_OPTIONAL)), "Optional");
    EXPECT_EQ(text_of(*names.at(TLS_MODE_REQUIRED)), "Required");
    EXPECT_EQ(text_of(*names.at(TLS_MODE_CERTIFIED)), "Certified");
    EXPECT_EQ(tls_mode_name(4), nullptr);

    EXPECT_EQ(text_of(openssl_version_text()).rfind("OpenSSL 3.", 0), 0u);
    EXPECT_EQ(openssl_error_queue_text().length, 0);
    EXPECT_FALSE(tls_trust_store_set("/nonexistent/ca.pem"));
}
