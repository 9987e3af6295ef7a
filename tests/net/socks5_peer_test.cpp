// Connections through the harness's SOCKS5 proxies (tests/peers/socks5.py:
// one without login, one with user/pass), which record every client's
// greeting, login and request. curl --socks5 is a second client of the same
// proxies: what it sends for the same destination is what we send.

#include "net/kx_socket.h"
#include "net/kx_socks5.h"

#include "loopback_peer.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using namespace kx;
using test_net::LoopbackPeer;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One field of a record line: a JSON string's text, or a bare value (number,
// null) as it stands in the line.
std::string field(const std::string& line, const std::string& key)
{
    const std::string label = "\"" + key + "\": ";
    size_t p = line.find(label);
    if (p == std::string::npos)
        return "";
    p += label.size();
    if (line[p] == '"')
        return line.substr(p + 1, line.find('"', p + 1) - p - 1);
    return line.substr(p, line.find_first_of(",}", p) - p);
}

// The proxy's record of the connection to a destination port (each test's
// destination has a port of its own, so parallel tests do not mix).
std::string record_for_port(const std::string& record_path, int port)
{
    std::istringstream lines(test_world::read_all(record_path));
    std::string line, found;
    while (std::getline(lines, line))
        if (field(line, "port") == std::to_string(port))
            found = line;
    return found;
}

struct Proxy {
    int port;
    std::string record;
    std::string user, password;
};

Proxy proxy_of(const test_peers::PeersEnv& peers, bool login)
{
    if (!login)
        return {peers.port("SOCKS_PORT"), peers.value("SOCKS_RECORD"), "", ""};
    return {peers.port("SOCKS_AUTH_PORT"), peers.value("SOCKS_AUTH_RECORD"), peers.value("SOCKS_USER"),
            peers.value("SOCKS_PASSWORD")};
}

// A socket to destination:port through the proxy, as the HTTP client sets
// one up.
bool connect_through(Socket& s, const Proxy& proxy, const std::string& user, const std::string& password,
                     const IP_Address& destination, int port)
{
    ProxySettings settings;
    settings.version = SOCKS_VERSION_5;
    settings.host = String::from_cstr("127.0.0.1");
    settings.port = static_cast<uint32_t>(proxy.port);
    settings.user = String::from_cstr(user.c_str());
    settings.password = String::from_cstr(password.c_str());
    s.proxy_set(&settings);
    if (!s.create())
        return false;
    s.remote_port = port;
    s.timeout_ms = 5000;
    return s.connect_to(destination);
}

// The destination: answers "world" to "hello".
LoopbackPeer hello_peer()
{
    return LoopbackPeer([](int fd) {
        LoopbackPeer::wait_for_client(fd);
        char buf[5];
        if (::recv(fd, buf, 5, MSG_WAITALL) == 5 && std::string(buf, 5) == "hello")
            LoopbackPeer::send_all(fd, "world");
        LoopbackPeer::read_all(fd);
    });
}

std::string port_hex(int port) { return hex(std::string{static_cast<char>(port >> 8), static_cast<char>(port)}); }

// Runs a command; its standard output.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

TEST(Socks5Peer, ConnectsWithAndWithoutLoginAndSendsWhatTheRfcsSay)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    for (bool login : {false, true}) {
        SCOPED_TRACE(login ? "user/pass" : "no login");
        const Proxy proxy = proxy_of(peers, login);
        LoopbackPeer destination = hello_peer();
        Socket s;
        ASSERT_TRUE(connect_through(s, proxy, proxy.user, proxy.password, IP_Address(127, 0, 0, 1),
                                    destination.port()))
            << text_of(s.proxy_error_text);
        ASSERT_TRUE(s.send("hello", 5));
        char reply[5];
        ASSERT_TRUE(s.read_exact(reply, 5)) << s.error_report().data;
        EXPECT_EQ(std::string(reply, 5), "world");
        s.close();

        const std::string record = record_for_port(proxy.record, destination.port());
        ASSERT_NE(record, "") << "no record in " << proxy.record;
        EXPECT_EQ(field(record, "greeting"), login ? "05020002" : "050100");
        if (login) {
            const std::string login_bytes = std::string(1, '\x01') + static_cast<char>(proxy.user.size()) +
                                            proxy.user + static_cast<char>(proxy.password.size()) + proxy.password;
            EXPECT_EQ(field(record, "login"), hex(login_bytes));
        } else {
            EXPECT_EQ(field(record, "login"), "null");
        }
        // CONNECT to the dotted address: type 1, four bytes, the port.
        EXPECT_EQ(field(record, "request"), "050100017f000001" + port_hex(destination.port()));
        EXPECT_EQ(field(record, "reply"), "0");
    }
}

TEST(Socks5Peer, ProxyRefusalsReachTheCaller)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const Proxy open = proxy_of(peers, false);
    const Proxy guarded = proxy_of(peers, true);
    const int closed_port = test_net::refused_port();
    struct Case {
        const Proxy& proxy;
        std::string user, password;
        IP_Address destination;
        const char* text;
    } cases[] = {
        {guarded, "", "", IP_Address(127, 0, 0, 1), "Proxy server rejected our authentication methods."},
        {guarded, guarded.user, "wrong", IP_Address(127, 0, 0, 1),
         "The proxy server rejected the user name/password."},
        {open, "", "", IP_Address(127, 0, 0, 1), "Proxy server error: connection refused."},
        // The proxy lets no connection leave the machine (reply 2).
        {open, "", "", IP_Address(192, 0, 2, 1), "Proxy server error: user name/password required."},
        {guarded, guarded.user, guarded.password, IP_Address(192, 0, 2, 1),
         "Proxy server error: connection not allowed by ruleset."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Socket s;
        EXPECT_FALSE(connect_through(s, c.proxy, c.user, c.password, c.destination, closed_port));
        EXPECT_EQ(s.last_error, SOCKET_ERROR_PROXY);
        EXPECT_EQ(text_of(s.proxy_error_text), c.text);
    }
}

TEST(Socks5Peer, CurlSendsTheSameRequest)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    for (bool login : {false, true}) {
        SCOPED_TRACE(login ? "user/pass" : "no login");
        const Proxy proxy = proxy_of(peers, login);

        // curl fetches a page from an HTTP destination through the proxy.
        LoopbackPeer page([](int fd) {
            LoopbackPeer::wait_for_client(fd);
            char buf[4096];
            (void)::recv(fd, buf, sizeof buf, 0);
            LoopbackPeer::send_all(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        });
        std::string command = "curl -s --max-time 5 --socks5 127.0.0.1:" + std::to_string(proxy.port);
        if (login)
            command += " -U '" + proxy.user + ":" + proxy.password + "'";
        command += " http://127.0.0.1:" + std::to_string(page.port()) + "/";
        EXPECT_EQ(run(command), "ok");
        const std::string by_curl = record_for_port(proxy.record, page.port());
        ASSERT_NE(by_curl, "");

        LoopbackPeer destination = hello_peer();
        Socket s;
        ASSERT_TRUE(connect_through(s, proxy, proxy.user, proxy.password, IP_Address(127, 0, 0, 1),
                                    destination.port()))
            << text_of(s.proxy_error_text);
        ASSERT_TRUE(s.send("hello", 5));
        char reply[5];
        ASSERT_TRUE(s.read_exact(reply, 5));
        s.close();
        const std::string by_us = record_for_port(proxy.record, destination.port());
        ASSERT_NE(by_us, "");

        // The same request but for the port; the same login.
        const std::string curl_request = field(by_curl, "request");
        const std::string our_request = field(by_us, "request");
        ASSERT_EQ(curl_request.size(), 20u) << curl_request;
        EXPECT_EQ(our_request.substr(0, 16), curl_request.substr(0, 16));
        EXPECT_EQ(curl_request.substr(16), port_hex(page.port()));
        EXPECT_EQ(field(by_us, "login"), field(by_curl, "login"));
        EXPECT_EQ(field(by_curl, "reply"), "0");
    }
}
