#pragma once
// The client side of a SOCKS5 proxy (RFC 1928, with the user name and
// password login of RFC 1929). A Socket that carries a ProxySettings record
// connects to the proxy, and once the TCP connection stands this exchange
// asks the proxy to open the connection to the real peer; afterwards the
// socket is used exactly as a direct connection.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Socket;

// The SOCKS version byte sent first in every request and expected first in
// every reply.
constexpr uint32_t SOCKS_VERSION_5 = 5;

// Reply codes of RFC 1928 section 6 (0 means success).
constexpr int SOCKS5_REPLY_GENERAL_FAILURE = 1;
constexpr int SOCKS5_REPLY_NOT_ALLOWED = 2;
constexpr int SOCKS5_REPLY_NETWORK_UNREACHABLE = 3;
constexpr int SOCKS5_REPLY_HOST_UNREACHABLE = 4;
constexpr int SOCKS5_REPLY_REFUSED = 5;
constexpr int SOCKS5_REPLY_TTL_EXPIRED = 6;
constexpr int SOCKS5_REPLY_COMMAND_NOT_SUPPORTED = 7;
constexpr int SOCKS5_REPLY_ADDRESS_TYPE_NOT_SUPPORTED = 8;

// The proxy a socket goes through. The socket keeps its own copy.
struct ProxySettings {
    uint32_t version = 0;      // SOCKS_VERSION_5; 0 means no proxy
    String host;               // the proxy's host name or dotted address
    String destination;        // the peer as text (Socket::connect fills it)
    uint32_t port = 0;         // the proxy's TCP port
    uint32_t destination_port = 0;
    String user;               // empty: no user name and password login
    String password;
};

// Runs the exchange on a socket connected to the proxy. On failure the
// socket's proxy_error_text says why (its last_error is left as the failing
// call set it; Socket::connect turns it into SOCKET_ERROR_PROXY). Version 0
// succeeds at once.
[[nodiscard]] bool socks5_negotiate(Socket& socket, const ProxySettings& settings);

// The text after "Proxy server error: " for a reply code; user_set tells
// reply 2 apart (a proxy that wanted a login we did not offer, or a ruleset).
String socks5_reply_text(int code, bool user_set);

} // namespace kx
