#include "net/kx_socks5.h"

#include "net/kx_ip_address.h"
#include "net/kx_socket.h"

namespace kx {

namespace {

// RFC 1928 methods and address types.
constexpr uint8_t k_method_none = 0x00;
constexpr uint8_t k_method_user_password = 0x02;
constexpr uint8_t k_method_refused = 0xFF;
constexpr uint8_t k_command_connect = 0x01;
constexpr uint8_t k_address_ipv4 = 0x01;
constexpr uint8_t k_address_domain = 0x03;
constexpr uint8_t k_address_ipv6 = 0x04;
// RFC 1929: the version of the user name and password sub-negotiation.
constexpr uint8_t k_login_version = 0x01;

constexpr int k_text_max = 255;

// Sets the failure text.
bool fail(Socket& socket, const char* text)
{
    socket.proxy_error_text = String::from_cstr(text);
    return false;
}

// Sets the failure text of a send or receive: format takes the socket's last
// error and its Winsock text.
bool fail_io(Socket& socket, const char* format)
{
    const String reason = winsock_error_text(socket.last_error);
    socket.proxy_error_text.format(format, socket.last_error, reason.data ? reason.data : "");
    return false;
}

// Reads exactly n bytes; a short read is a failure.
bool read_bytes(Socket& socket, uint8_t* buffer, int n)
{
    return socket.receive(buffer, n, RECEIVE_FILL) == n;
}

} // namespace

String socks5_reply_text(int code, bool user_set)
{
    switch (code) {
    case SOCKS5_REPLY_GENERAL_FAILURE: return String::from_cstr("general failure.");
    case SOCKS5_REPLY_NOT_ALLOWED:
        return String::from_cstr(user_set ? "connection not allowed by ruleset." : "user name/password required.");
    case SOCKS5_REPLY_NETWORK_UNREACHABLE: return String::from_cstr("network unreachable.");
    case SOCKS5_REPLY_HOST_UNREACHABLE: return String::from_cstr("host unreachable.");
    case SOCKS5_REPLY_REFUSED: return String::from_cstr("connection refused.");
    case SOCKS5_REPLY_TTL_EXPIRED: return String::from_cstr("TTL expired.");
    case SOCKS5_REPLY_COMMAND_NOT_SUPPORTED: return String::from_cstr("command not supported.");
    case SOCKS5_REPLY_ADDRESS_TYPE_NOT_SUPPORTED: return String::from_cstr("address type not supported.");
    default: return String::from_format("code %d", code);
    }
}

bool socks5_negotiate(Socket& socket, const ProxySettings& settings)
{
    socket.proxy_error_text.clear();
    if (settings.version == 0)
        return true;
    const uint8_t version = static_cast<uint8_t>(settings.version);
    const bool user_set = settings.user.length > 0;

    // Every length goes out in one byte: check them all before a byte is sent.
    if (settings.user.length > k_text_max)
        return fail(socket, "The user name for the proxy server must not exceed 255 characters.");
    if (settings.password.length > k_text_max)
        return fail(socket, "The password for the proxy server must not exceed 255 characters.");
    if (settings.destination.length == 0)
        return fail(socket, "The proxy server's destination is not specified.");
    if (settings.destination.length > k_text_max)
        return fail(socket, "The proxy server's destination must not exceed 255 characters.");

    // Method selection: no login, and the user name login when we have one.
    uint8_t buffer[3 + 2 * k_text_max];
    int n = 0;
    buffer[n++] = version;
    buffer[n++] = user_set ? 2 : 1;
    buffer[n++] = k_method_none;
    if (user_set)
        buffer[n++] = k_method_user_password;
    if (!socket.send(buffer, n))
        return fail_io(socket, "Failed to send greeting to proxy server, code %d: %s");

    uint8_t reply[2];
    if (!read_bytes(socket, reply, 2))
        return fail_io(socket, "Failed to receive acknowledgement from proxy server, code %d: %s");
    if (reply[0] != version)
        return fail(socket, "Proxy server returned incorrect version.");
    if (reply[1] == k_method_refused)
        return fail(socket, "Proxy server rejected our authentication methods.");

    if (reply[1] == k_method_user_password) {
        n = 0;
        buffer[n++] = k_login_version;
        buffer[n++] = static_cast<uint8_t>(settings.user.length);
        for (int i = 0; i < settings.user.length; i++)
            buffer[n++] = static_cast<uint8_t>(settings.user.data[i]);
        buffer[n++] = static_cast<uint8_t>(settings.password.length);
        for (int i = 0; i < settings.password.length; i++)
            buffer[n++] = static_cast<uint8_t>(settings.password.data[i]);
        if (!socket.send(buffer, n))
            return fail_io(socket, "Failed to send authentication to proxy server, code %d: %s");
        if (!read_bytes(socket, reply, 2))
            return fail_io(socket, "Failed to receive authentication from proxy server, code %d: %s");
        if (reply[1] != 0)
            return fail(socket, "The proxy server rejected the user name/password.");
    }

    // CONNECT to the destination: four address bytes when it is a dotted
    // address, else the name for the proxy to resolve.
    n = 0;
    buffer[n++] = version;
    buffer[n++] = k_command_connect;
    buffer[n++] = 0;
    IP_Address address;
    if (address.parse(settings.destination, true)) {
        buffer[n++] = k_address_ipv4;
        for (uint8_t octet : address.octets)
            buffer[n++] = octet;
    } else {
        buffer[n++] = k_address_domain;
        buffer[n++] = static_cast<uint8_t>(settings.destination.length);
        for (int i = 0; i < settings.destination.length; i++)
            buffer[n++] = static_cast<uint8_t>(settings.destination.data[i]);
    }
    buffer[n++] = static_cast<uint8_t>(settings.destination_port >> 8);
    buffer[n++] = static_cast<uint8_t>(settings.destination_port);
    if (!socket.send(buffer, n))
        return fail_io(socket, "Failed to send connection instructions to proxy server, code %d: %s");

    if (!read_bytes(socket, reply, 2))
        return fail_io(socket, "Failed to receive status from proxy server, code %d: %s");
    if (reply[0] != version)
        return fail(socket, "Proxy server returned incorrect version.");
    if (reply[1] != 0) {
        socket.proxy_error_text = String::from_cstr("Proxy server error: ");
        socket.proxy_error_text.append(socks5_reply_text(reply[1], user_set));
        return false;
    }

    // The rest of the reply is the address the proxy bound for us, which
    // nothing uses; it is read so that the peer's first byte comes next.
    if (!read_bytes(socket, reply, 2))
        return fail_io(socket, "Failed to receive evaluation from proxy server, code %d: %s");
    switch (reply[1]) {
    case k_address_ipv4:
        if (!read_bytes(socket, buffer, 4 + 2))
            return fail_io(socket, "Failed to receive IP4 from proxy server, code %d: %s");
        break;
    case k_address_domain:
        if (!read_bytes(socket, buffer, 1) || !read_bytes(socket, buffer + 1, buffer[0] + 2))
            return fail_io(socket, "Failed to receive domain from proxy server, code %d: %s");
        break;
    case k_address_ipv6:
        if (!read_bytes(socket, buffer, 16 + 2))
            return fail_io(socket, "Failed to receive IP6 from proxy server, code %d: %s");
        break;
    default: break;
    }
    return true;
}

} // namespace kx
