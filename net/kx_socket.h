#pragma once
// Socket: the blocking IPv4 TCP or UDP socket every conversation of the
// program runs over. It adds to the system's socket a time-out per receive
// call, sends that go out whole, Winsock's error numbers with fixed texts,
// and the faces of a byte stream (Reader and Writer), so that parsers read
// a connection as they read a file.
//
// A Socket belongs to the one thread that runs its session. The process-wide
// parts here (the host's own name and address, the memory of names that do
// not resolve) are safe from any thread.

#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"
#include "net/kx_socks5.h"
#include "net/kx_unresolvable_hosts.h"

#include <cstdint>

namespace kx {

// Option bits.
constexpr uint32_t SOCKET_OPTION_DATAGRAM = 2;
// State bits.
constexpr uint32_t SOCKET_STATE_RECEIVE = 1;
constexpr uint32_t SOCKET_STATE_SEND = 2;
constexpr uint32_t SOCKET_STATE_BOUND = 4;

// Flags of Socket::receive.
constexpr uint32_t RECEIVE_NO_WAIT = 1;   // return at once when nothing waits
constexpr uint32_t RECEIVE_FILL = 2;      // keep going until n bytes came
constexpr uint32_t RECEIVE_STRING = 4;    // the destination is a String
constexpr uint32_t RECEIVE_APPEND = 8;    // with 4: keep the String's text
constexpr uint32_t RECEIVE_PEEK = 16;     // leave the bytes waiting
constexpr uint32_t RECEIVE_OUT_OF_BAND = 32;

constexpr int RECEIVE_MAX_BYTES = 1048576;
// The count Socket::send reads as "up to the terminating zero".
constexpr int SEND_ZERO_TERMINATED = 0x7FFFFFFF;

// Socket's own error numbers beside Winsock's.
constexpr int SOCKET_ERROR_PROXY = -2;
constexpr int SOCKET_ERROR_UNBOUND_LISTEN = -3;

enum class SocketKind { stream, datagram };

class Socket : public Reader, public Writer {
public:
    int handle = -1;
    uint32_t options = 0;
    uint32_t state = 0;
    int32_t last_error = 0;
    IP_Address remote_address;
    IP_Address local_address;
    int32_t remote_port = -1;
    int32_t local_port = 0;
    uint16_t protocol = 6;
    uint16_t family = 2;
    uint32_t timeout_ms = 30000;
    int32_t receive_buffer = 0;
    int32_t send_buffer = 0;
    // Why the proxy failed (last_error SOCKET_ERROR_PROXY); the caller shows
    // it beside its own error.
    String proxy_error_text;

    // The remote address starts as the local host's (winsock_init).
    explicit Socket(SocketKind kind = SocketKind::stream);
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool is_datagram() const { return (options & SOCKET_OPTION_DATAGRAM) != 0; }

    bool create();
    bool bind();
    bool bind_local(const IP_Address& address);
    // Connects to remote_address:remote_port, or through the proxy when the
    // socket has one: then the proxy's address is looked up, the TCP
    // connection goes to the proxy and the SOCKS5 exchange asks it for the
    // peer. A failed proxy leaves SOCKET_ERROR_PROXY in last_error and the
    // reason in proxy_error_text.
    bool connect();
    bool connect_to(const IP_Address& address);

    // The proxy: a null record or one of version 0 removes it; otherwise the
    // socket keeps its own copy.
    void proxy_set(const ProxySettings* settings);
    void proxy_clear();
    const ProxySettings* proxy() const { return proxy_record; }
    // The SOCKS5 exchange on the connection to the proxy, with the time-out
    // at 30 s for its duration.
    [[nodiscard]] bool proxy_negotiate(const ProxySettings& settings);
    // Receives up to n bytes (1..1,048,576) into destination, a buffer or,
    // with RECEIVE_STRING, a String; returns the count received. The
    // time-out counts from the start of the call. A failure, a time-out
    // (10060) or the peer's close (10054) ends the call with the bytes so
    // far and the reason in last_error.
    int receive(void* destination, int n, uint32_t flags);
    int receive_string(String& out, int n, uint32_t flags);
    bool read_exact(void* buffer, int n);
    // Sends all n bytes (SEND_ZERO_TERMINATED: up to the zero byte).
    bool send(const void* buffer, int n);
    void close();
    void reset();
    // The bytes waiting to be read, or -1.
    int bytes_available();
    int receive_buffer_size();
    int send_buffer_size();
    bool send_buffer_size_set(int n);
    // True when the peer has closed or reset the connection.
    bool peer_closed();
    bool local_address_get(IP_Address& out);
    String error_text() const;
    // "code %d: text" for the last error.
    String error_report() const;
    static bool connection_lost(int code);

    // Reader and Writer.
    bool read(void* buf, int n) override { return read_exact(buf, n); }
    bool write(const void* p, int n) override { return send(p, n); }

private:
    ProxySettings* proxy_record = nullptr;

    // Waits until the socket is readable or ms pass.
    void wait_readable(uint32_t ms, uint32_t flags);
};

// One row of the machine's IPv4 address table.
struct IpAddressRow {
    uint32_t interface_index = 0;
    IP_Address address;
    IP_Address mask;
    IP_Address broadcast_address;
    uint32_t reassembly_size = 0;
    uint32_t type = 0;
};

// The start of the network layer, once per process; later calls give the
// stored result. 0 ready; 1 the socket library failed; 3 the host name does
// not resolve; 4 its address is not IPv4; 5 its address length is not 4.
int winsock_init();
// Finds the local host's address (codes as above).
int local_host_address();
IP_Address local_host_address_get();
// The system resolver's IPv4 address for a name (a dotted address is taken
// as it is). Names that answered "no data" fail at once for an hour. The
// Winsock reason of a failure is in the thread's last error.
bool host_resolve_ipv4(const String& name, IP_Address& out);
// The machine's IPv4 address table.
void local_ipv4_table_get(Vector<IpAddressRow>& list);
// Its addresses apart from 0.0.0.0 and 127.0.0.1.
void local_ipv4_addresses(Vector<IP_Address>& list);

// The fixed text of a Winsock error number, or the system's text for it.
String winsock_error_text(int code);

} // namespace kx
