// The SOCKS5 client against scripted proxies on loopback: each case's proxy
// is a thread that reads what the client sends and answers byte by byte as
// the case needs (RFC 1928 and RFC 1929 layouts), so the exact bytes on the
// wire and every failure text can be checked.

#include "net/kx_socket.h"
#include "net/kx_socks5.h"

#include "loopback_peer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

using namespace kx;
using test_net::LoopbackPeer;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

// Reads exactly n bytes (less when the client stops sending or closes).
std::string read_n(int fd, size_t n)
{
    std::string out;
    while (out.size() < n) {
        LoopbackPeer::wait_for_client(fd);
        char buf[600];
        const ssize_t r = ::recv(fd, buf, n - out.size() < sizeof buf ? n - out.size() : sizeof buf, MSG_DONTWAIT);
        if (r <= 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// Everything the client sends until it closes or stays silent for 100 ms.
std::string read_rest(int fd)
{
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            return out;
        char buf[600];
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0)
            return out;
        out.append(buf, static_cast<size_t>(r));
    }
}

ProxySettings settings_for(const char* user = "", const char* password = "")
{
    ProxySettings p;
    p.version = SOCKS_VERSION_5;
    p.host = String::from_cstr("127.0.0.1");
    p.destination = String::from_cstr("10.1.2.3");
    p.destination_port = 0x1F90; // 8080
    p.user = String::from_cstr(user);
    p.password = String::from_cstr(password);
    return p;
}

// A socket connected straight to the scripted proxy.
void connect_plain(Socket& s, int port)
{
    ASSERT_TRUE(s.create());
    s.remote_port = port;
    ASSERT_TRUE(s.connect_to(IP_Address(127, 0, 0, 1))) << s.error_report().data;
    s.timeout_ms = 2000;
}

const std::string k_connect_10_1_2_3 = bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1F, 0x90});
const std::string k_success_ipv4 = bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0});

} // namespace

TEST(Socks5, NoLoginGreetsWithOneMethodAndConnectsByAddress)
{
    std::string greeting, request;
    LoopbackPeer proxy([&](int fd) {
        greeting = read_n(fd, 3);
        LoopbackPeer::send_all(fd, bytes({5, 0}));
        request = read_n(fd, 10);
        LoopbackPeer::send_all(fd, k_success_ipv4 + "peer");
        read_rest(fd);
    });
    Socket s;
    connect_plain(s, proxy.port());
    ASSERT_TRUE(socks5_negotiate(s, settings_for())) << text_of(s.proxy_error_text);
    EXPECT_EQ(text_of(s.proxy_error_text), "");
    // The bound address is consumed: the peer's first bytes come next.
    char first[4];
    ASSERT_TRUE(s.read_exact(first, 4));
    EXPECT_EQ(std::string(first, 4), "peer");
    s.close();
    EXPECT_EQ(greeting, bytes({5, 1, 0}));
    EXPECT_EQ(request, k_connect_10_1_2_3);
}

TEST(Socks5, LoginSentOnlyWhenTheProxyAsksForIt)
{
    // The proxy picks the login: RFC 1929 version 1, the two counted texts.
    std::string greeting, login, request;
    {
        LoopbackPeer proxy([&](int fd) {
            greeting = read_n(fd, 4);
            LoopbackPeer::send_all(fd, bytes({5, 2}));
            login = read_n(fd, 3 + 6 + 7);
            LoopbackPeer::send_all(fd, bytes({1, 0}));
            request = read_n(fd, 10);
            LoopbackPeer::send_all(fd, k_success_ipv4);
            read_rest(fd);
        });
        Socket s;
        connect_plain(s, proxy.port());
        EXPECT_TRUE(socks5_negotiate(s, settings_for("tester", "proxypw"))) << text_of(s.proxy_error_text);
        s.close();
    }
    EXPECT_EQ(greeting, bytes({5, 2, 0, 2}));
    EXPECT_EQ(login, bytes({1, 6}) + "tester" + bytes({7}) + "proxypw");
    EXPECT_EQ(request, k_connect_10_1_2_3);

    // A proxy content with no login gets the CONNECT at once.
    std::string after_greeting;
    {
        LoopbackPeer proxy([&](int fd) {
            read_n(fd, 4);
            LoopbackPeer::send_all(fd, bytes({5, 0}));
            after_greeting = read_n(fd, 10);
            LoopbackPeer::send_all(fd, k_success_ipv4);
            read_rest(fd);
        });
        Socket s;
        connect_plain(s, proxy.port());
        EXPECT_TRUE(socks5_negotiate(s, settings_for("tester", "proxypw"))) << text_of(s.proxy_error_text);
        s.close();
    }
    EXPECT_EQ(after_greeting, k_connect_10_1_2_3);
}

TEST(Socks5, NameDestinationAndEveryBoundAddressType)
{
    struct Case {
        std::string bound; // the reply after version and code: reserved, type, address, port
        const char* note;
    } cases[] = {
        {bytes({0, 1, 127, 0, 0, 1, 0, 80}), "IPv4: 6 more bytes"},
        {bytes({0, 3, 10}) + "proxy.test" + bytes({0, 80}), "domain of 10: 12 more bytes"},
        {bytes({0, 4}) + std::string(16, '\x01') + bytes({0, 80}), "IPv6: 18 more bytes"},
        {bytes({0, 9}), "unknown type: nothing more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::string request;
        LoopbackPeer proxy([&](int fd) {
            read_n(fd, 3);
            LoopbackPeer::send_all(fd, bytes({5, 0}));
            request = read_n(fd, 7 + 16);
            LoopbackPeer::send_all(fd, bytes({5, 0}) + c.bound + "next");
            read_rest(fd);
        });
        Socket s;
        connect_plain(s, proxy.port());
        ProxySettings p = settings_for();
        p.destination = String::from_cstr("www.example.test");
        p.destination_port = 443;
        ASSERT_TRUE(socks5_negotiate(s, p)) << text_of(s.proxy_error_text);
        char next[4];
        ASSERT_TRUE(s.read_exact(next, 4));
        EXPECT_EQ(std::string(next, 4), "next");
        s.close();
        EXPECT_EQ(request, bytes({5, 1, 0, 3, 16}) + "www.example.test" + bytes({1, 0xBB}));
    }
}

TEST(Socks5, RefusalsAndBadRepliesGiveTheirTexts)
{
    struct Case {
        const char* user;
        std::string greeting_reply;
        std::string login_reply;
        std::string status_reply;
        const char* text;
    } cases[] = {
        {"", bytes({4, 0}), "", "", "Proxy server returned incorrect version."},
        {"", bytes({5, 0xFF}), "", "", "Proxy server rejected our authentication methods."},
        {"tester", bytes({5, 2}), bytes({1, 1}), "", "The proxy server rejected the user name/password."},
        {"", bytes({5, 0}), "", bytes({4, 0}), "Proxy server returned incorrect version."},
        {"", bytes({5, 0}), "", bytes({5, 1}), "Proxy server error: general failure."},
        {"", bytes({5, 0}), "", bytes({5, 2}), "Proxy server error: user name/password required."},
        {"tester", bytes({5, 0}), "", bytes({5, 2}), "Proxy server error: connection not allowed by ruleset."},
        {"", bytes({5, 0}), "", bytes({5, 3}), "Proxy server error: network unreachable."},
        {"", bytes({5, 0}), "", bytes({5, 4}), "Proxy server error: host unreachable."},
        {"", bytes({5, 0}), "", bytes({5, 5}), "Proxy server error: connection refused."},
        {"", bytes({5, 0}), "", bytes({5, 6}), "Proxy server error: TTL expired."},
        {"", bytes({5, 0}), "", bytes({5, 7}), "Proxy server error: command not supported."},
        {"", bytes({5, 0}), "", bytes({5, 8}), "Proxy server error: address type not supported."},
        {"", bytes({5, 0}), "", bytes({5, 9}), "Proxy server error: code 9"},
        {"", bytes({5, 0}), "", bytes({5, 0xFF}), "Proxy server error: code 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoopbackPeer proxy([&](int fd) {
            read_n(fd, c.user[0] ? 4 : 3);
            LoopbackPeer::send_all(fd, c.greeting_reply);
            if (!c.login_reply.empty()) {
                read_n(fd, 3 + 6 + 2);
                LoopbackPeer::send_all(fd, c.login_reply);
            }
            if (!c.status_reply.empty()) {
                read_n(fd, 10);
                LoopbackPeer::send_all(fd, c.status_reply);
            }
            read_rest(fd);
        });
        Socket s;
        connect_plain(s, proxy.port());
        EXPECT_FALSE(socks5_negotiate(s, settings_for(c.user, "pw")));
        EXPECT_EQ(text_of(s.proxy_error_text), c.text);
        s.close();
    }
}

TEST(Socks5, ProxyHangingUpNamesTheStepAndTheSocketError)
{
    // The proxy reads up to a step, then closes: each read of the exchange
    // has its own text with the socket's code and reason.
    struct Case {
        const char* user;
        std::string script; // what the proxy answers before it closes
        const char* text;
    } cases[] = {
        {"", "", "Failed to receive acknowledgement from proxy server, code 10054: connection closed by remote host"},
        {"u", bytes({5, 2}), "Failed to receive authentication from proxy server, code 10054: connection closed by remote host"},
        {"", bytes({5, 0}), "Failed to receive status from proxy server, code 10054: connection closed by remote host"},
        {"", bytes({5, 0, 5, 0}), "Failed to receive evaluation from proxy server, code 10054: connection closed by remote host"},
        {"", bytes({5, 0, 5, 0, 0, 1, 1, 2}), "Failed to receive IP4 from proxy server, code 10054: connection closed by remote host"},
        {"", bytes({5, 0, 5, 0, 0, 3, 10, 'a'}), "Failed to receive domain from proxy server, code 10054: connection closed by remote host"},
        {"", bytes({5, 0, 5, 0, 0, 4, 1}), "Failed to receive IP6 from proxy server, code 10054: connection closed by remote host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoopbackPeer proxy([&](int fd) {
            LoopbackPeer::wait_for_client(fd);
            LoopbackPeer::send_all(fd, c.script);
            read_rest(fd);
        });
        Socket s;
        connect_plain(s, proxy.port());
        EXPECT_FALSE(socks5_negotiate(s, settings_for(c.user, "p")));
        EXPECT_EQ(text_of(s.proxy_error_text), c.text);
        s.close();
    }
}

TEST(Socks5, OverlongTextsFailBeforeAnyByteIsSent)
{
    const std::string long_text(256, 'a');
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {
        {"user", "The user name for the proxy server must not exceed 255 characters."},
        {"password", "The password for the proxy server must not exceed 255 characters."},
        {"destination", "The proxy server's destination must not exceed 255 characters."},
        {"no destination", "The proxy server's destination is not specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string sent;
        LoopbackPeer proxy([&](int fd) { sent = read_rest(fd); });
        Socket s;
        connect_plain(s, proxy.port());
        ProxySettings p = settings_for("tester", "pw");
        const std::string field = c.field;
        if (field == "user")
            p.user = String::from_cstr(long_text.c_str());
        else if (field == "password")
            p.password = String::from_cstr(long_text.c_str());
        else if (field == "destination")
            p.destination = String::from_cstr(long_text.c_str());
        else
            p.destination.clear();
        EXPECT_FALSE(socks5_negotiate(s, p));
        EXPECT_EQ(text_of(s.proxy_error_text), c.text);
        s.close();
        EXPECT_EQ(sent, "");
    }
    // 255 bytes is still fine.
    Socket s;
    ProxySettings p = settings_for(std::string(255, 'u').c_str(), std::string(255, 'p').c_str());
    std::string login;
    LoopbackPeer proxy([&](int fd) {
        read_n(fd, 4);
        LoopbackPeer::send_all(fd, bytes({5, 2}));
        login = read_n(fd, 3 + 255 + 255);
        LoopbackPeer::send_all(fd, bytes({1, 0}));
        read_n(fd, 10);
        LoopbackPeer::send_all(fd, k_success_ipv4);
        read_rest(fd);
    });
    connect_plain(s, proxy.port());
    EXPECT_TRUE(socks5_negotiate(s, p)) << text_of(s.proxy_error_text);
    s.close();
    EXPECT_EQ(login.size(), 3u + 255 + 255);
}

TEST(Socks5, VersionZeroNegotiatesNothing)
{
    Socket s;
    ProxySettings p;
    s.proxy_error_text = String::from_cstr("old");
    EXPECT_TRUE(socks5_negotiate(s, p));
    EXPECT_EQ(text_of(s.proxy_error_text), "");
}

TEST(SocketProxy, ConnectGoesThroughTheProxyToTheRemoteAddress)
{
    // remote_address and remote_port name the peer; the TCP connection goes
    // to the proxy, which is told the peer in dotted form.
    std::string request;
    LoopbackPeer proxy([&](int fd) {
        read_n(fd, 3);
        LoopbackPeer::send_all(fd, bytes({5, 0}));
        request = read_n(fd, 10);
        LoopbackPeer::send_all(fd, k_success_ipv4 + "hello");
        read_rest(fd);
    });
    Socket s;
    ProxySettings p = settings_for();
    p.port = static_cast<uint32_t>(proxy.port());
    p.destination.clear();
    s.proxy_set(&p);
    ASSERT_NE(s.proxy(), nullptr);
    EXPECT_NE(s.proxy(), &p);
    ASSERT_TRUE(s.create());
    s.remote_port = 110;
    s.timeout_ms = 1234;
    ASSERT_TRUE(s.connect_to(IP_Address(192, 0, 2, 7))) << text_of(s.proxy_error_text);
    EXPECT_EQ(s.timeout_ms, 1234u);
    EXPECT_EQ(s.state & (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND), SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND);
    EXPECT_EQ(text_of(s.proxy()->destination), "192.0.2.7");
    EXPECT_EQ(s.proxy()->destination_port, 110u);
    char got[5];
    ASSERT_TRUE(s.read_exact(got, 5));
    EXPECT_EQ(std::string(got, 5), "hello");
    s.close();
    EXPECT_EQ(request, bytes({5, 1, 0, 1, 192, 0, 2, 7, 0, 110}));
}

TEST(SocketProxy, FailedNegotiationReportsTheProxyCodeAndKeepsTheConnection)
{
    LoopbackPeer proxy([&](int fd) {
        read_n(fd, 3);
        LoopbackPeer::send_all(fd, bytes({5, 0xFF}));
        read_rest(fd);
    });
    Socket s;
    ProxySettings p = settings_for();
    p.port = static_cast<uint32_t>(proxy.port());
    s.proxy_set(&p);
    ASSERT_TRUE(s.create());
    s.remote_port = 25;
    s.timeout_ms = 700;
    EXPECT_FALSE(s.connect_to(IP_Address(127, 0, 0, 1)));
    EXPECT_EQ(s.last_error, SOCKET_ERROR_PROXY);
    EXPECT_EQ(text_of(s.error_report()), "code -2: the proxy server failed");
    EXPECT_EQ(text_of(s.proxy_error_text), "Proxy server rejected our authentication methods.");
    EXPECT_EQ(s.state & (SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND), 0u);
    EXPECT_NE(s.handle, -1);
    EXPECT_EQ(s.timeout_ms, 700u);
    s.close();
}

TEST(SocketProxy, UnresolvableProxyFailsBeforeConnecting)
{
    Socket s;
    ProxySettings p = settings_for();
    p.host.clear();
    p.port = 1080;
    s.proxy_set(&p);
    ASSERT_TRUE(s.create());
    s.remote_port = 25;
    EXPECT_FALSE(s.connect());
    EXPECT_EQ(s.last_error, SOCKET_ERROR_PROXY);
    EXPECT_EQ(text_of(s.proxy_error_text).rfind("Failed to resolve the proxy server, code ", 0), 0u)
        << text_of(s.proxy_error_text);
}

TEST(SocketProxy, SetCopiesAndVersionZeroOrNullRemoves)
{
    Socket s;
    EXPECT_EQ(s.proxy(), nullptr);
    ProxySettings p = settings_for("u", "secret");
    p.port = 1080;
    s.proxy_set(&p);
    p.user = String::from_cstr("changed");
    ASSERT_NE(s.proxy(), nullptr);
    EXPECT_EQ(text_of(s.proxy()->user), "u");
    EXPECT_EQ(text_of(s.proxy()->password), "secret");
    EXPECT_EQ(s.proxy()->port, 1080u);
    ProxySettings none;
    s.proxy_set(&none);
    EXPECT_EQ(s.proxy(), nullptr);
    s.proxy_set(&p);
    s.proxy_set(nullptr);
    EXPECT_EQ(s.proxy(), nullptr);
    s.proxy_set(&p);
    s.proxy_clear();
    EXPECT_EQ(s.proxy(), nullptr);
}
