/*
 * Carries TCP and UDP conversations over the platform's socket calls and looks up host names and
 * this machine's own addresses. A stream socket goes through create, an optional bind, then
 * connect, which sets the state bits that send and receive test before they touch the handle; a
 * datagram socket skips that test. Failures land in last_error, which the text functions turn into
 * words. With a proxy record set, connect reaches the proxy first and runs the SOCKS5 exchange
 * over this same send and receive. The host's name, address and start result are process-wide and
 * filled once under a lock.
 */
#include "net/kx_socket.h"

#include "core/runtime/kx_never_destroyed.h"
#include "core/threads/kx_thread_lock.h"
#include "net/kx_dns.h"
#include "net/kx_dns_lookup.h"
#include "platform/net/pf_socket.h"
#include "platform/runtime/pf_error.h"
#include "system/errors/kx_errors.h"
#include "system/time/kx_ticks.h"

#include <cstring>

namespace kx {

namespace {

// The network layer's start: 6 until winsock_init has run. The lock outlives
// the exit: a detached request thread may still start a socket then.
NeverDestroyed<CriticalSection> g_start_lock;
int g_start_result = 6;
// An empty first character means the name could not be learned; local_host_address then gives up
// without asking the resolver.
char g_host_name[100];
IP_Address g_host_address;

struct WinsockText {
    int code;
    const char* text;
};

// Searched from the top by winsock_error_text. The negative codes are Socket's own and the
// positive ones are the system's, so one lookup serves whatever last_error holds.
constexpr WinsockText k_winsock_texts[] = {
    {-3, "cannot listen on unbound socket"},
    {-2, "the proxy server failed"},
    {8, "out of memory"},
    {997, "operation will finish later"},
    {10004, "operation was canceled"},
    {10013, "socket does not have correct permissions"},
    {10014, "invalid address passed to function"},
    {10022, "invalid function parameter"},
    {10024, "too many sockets are in use"},
    {10035, "operation would block thread"},
    {10036, "an operation is already in progress"},
    {10037, "an operation is already in progress"},
    {10038, "handle is not a socket"},
    {10039, "no destination address was specified"},
    {10040, "the datagram is too large"},
    {10041, "invalid protocol"},
    {10042, "invalid protocol option"},
    {10043, "protocol not supported"},
    {10044, "invalid socket type"},
    {10045, "operation not supported"},
    {10046, "protocol family not supported"},
    {10047, "address family not supported"},
    {10048, "address is already bound"},
    {10049, "bind address is invalid"},
    {10050, "the network is down"},
    {10051, "no route to remote host"},
    {10052, "the remote host was reset"},
    {10053, "the connection was aborted by software (usually a firewall)"},
    {10054, "connection closed by remote host"},
    {10055, "out of buffer space"},
    {10056, "socket is already connected"},
    {10057, "socket is not connected"},
    {10058, "the socket was shut down"},
    {10059, "too many references to kernal object: cannot splice"},
    {10060, "timeout error waiting for response"},
    {10061, "connection actively refused"},
    {10064, "the remote host is down"},
    {10065, "no route to remote host"},
    {10067, "too many processes are using wsock32.dll"},
    {10091, "network system unavailable, possible missing DLL"},
    {10092, "winsock.dll or wsock32.dll is wrong version"},
    {10093, "wsock32.dll was not initialized"},
    {10094, "the remote host is disconnecting"},
    {11001, "no such host is known"},
    {11002, "the authoritative name server did not respond"},
    {11003, "an unspecified severe DNS error has occurred"},
    {11004, "host found, but no DNS record of the specified type exists"},
};

// Serves twice: as the assumed buffer size when the system does not report one, and as the size
// send falls back to when buffer space runs out.
constexpr uint32_t k_default_buffer = 4096;

int min3(int a, int b, int c)
{
    const int m = a < b ? a : b;
    return m < c ? m : c;
}

} // namespace

// A code that is not in the table goes to the system's message lookup.
String winsock_error_text(int code)
{
    for (const WinsockText& t : k_winsock_texts)
        if (t.code == code)
            return String::from_cstr(t.text);
    return win32_error_text(static_cast<uint32_t>(code));
}

// --- The start and the host ---

int winsock_init()
{
    // Held through the name lookup as well, so a second thread that arrives during the start waits
    // and gets the finished result instead of a half-filled address.
    CriticalSectionGuard guard(g_start_lock.get());
    // A failure is stored like a success: once the result is 3, later calls return 3 and the
    // lookup is not tried again.
    if (g_start_result != 6)
        return g_start_result;
    // Linux's sockets need no start-up call; what is left is learning the
    // host's own name and address.
    if (pf_gethostname(g_host_name, sizeof g_host_name) != 0)
        g_host_name[0] = 0;
    g_start_result = local_host_address();
    return g_start_result;
}

// Needs g_host_name filled first, which winsock_init does just before the call. On failure
// g_host_address keeps its earlier value.
int local_host_address()
{
    uint32_t value = 0;
    if (!g_host_name[0] || pf_getaddrinfo_ipv4(g_host_name, &value) != 0)
        return 3;
    g_host_address.set_from_value(value);
    return 0;
}

IP_Address local_host_address_get()
{
    // The address is copied out under the lock, so a reader cannot see it while winsock_init is
    // writing it.
    CriticalSectionGuard guard(g_start_lock.get());
    return g_host_address;
}

bool host_resolve_ipv4(const String& name, IP_Address& out)
{
    // A dotted address ends here, with neither the resolver nor the list of unresolvable hosts
    // consulted.
    if (out.parse(name, true))
        return true;
    // Drops whatever the failed parse left behind, so the failure returns below hand back a
    // default address.
    out = IP_Address();
    if (name.length == 0) {
        pf_wsa_set_last_error(PF_WSAEINVAL);
        return false;
    }
    // The lower-case copy is the key for both the check and the later add, so "Example.ORG" and
    // "example.org" share one entry.
    String lower = name;
    lower.to_lower_ascii();
    if (unresolvable_hosts_count() > 0 && unresolvable_host_check(lower)) {
        pf_wsa_set_last_error(PF_WSANO_DATA);
        return false;
    }
    pf_wsa_set_last_error(0);
    uint32_t value = 0;
    const int error = pf_getaddrinfo_ipv4(lower.data, &value);
    if (error != 0) {
        pf_wsa_set_last_error(error);
        // Just the "no data" answer is remembered. Other errors may pass, so the next call asks
        // the resolver again.
        if (error == PF_WSANO_DATA)
            unresolvable_host_add(lower);
        return false;
    }
    out.set_from_value(value);
    return !out.is_null();
}

void local_ipv4_table_get(Vector<IpAddressRow>& list)
{
    list.clear();
    uint32_t count = 0;
    // The first call has no buffer and is made to learn the row count; "insufficient buffer" is
    // therefore the expected answer, and anything else leaves the list empty.
    if (pf_get_ip_addr_table(nullptr, &count) != PF_ERROR_INSUFFICIENT_BUFFER)
        return;
    Vector<PfIpAddrRow> rows;
    rows.resize(static_cast<int>(count));
    // The zero test must come first, because at(0) needs a row to exist. The call also writes
    // count again, and the loop below goes by that value.
    if (count == 0 || pf_get_ip_addr_table(rows.at(0), &count) != 0)
        return;
    for (uint32_t i = 0; i < count; i++) {
        const PfIpAddrRow& r = *rows.at(static_cast<int>(i));
        IpAddressRow* row = list.add_new();
        row->interface_index = r.index;
        row->address.set_from_value(r.address);
        row->mask.set_from_value(r.mask);
        row->broadcast_address.set_from_value(r.broadcast_address);
        row->reassembly_size = r.reassembly_size;
        row->type = r.type;
    }
}

void local_ipv4_addresses(Vector<IP_Address>& list)
{
    list.clear();
    Vector<IpAddressRow> rows;
    local_ipv4_table_get(rows);
    const IP_Address loopback(127, 0, 0, 1);
    for (int i = 0; i < rows.count; i++) {
        const IP_Address& a = rows.at(i)->address;
        if (!a.is_null() && !a.equals(loopback))
            list.add(a);
    }
}

// --- Socket ---

Socket::Socket(SocketKind kind) : remote_address(local_host_address_get())
{
    // The option bit is what is_datagram reads, so it steers the later choices in create, send and
    // receive. The protocol must change with it, since the field starts as TCP.
    if (kind == SocketKind::datagram) {
        options |= SOCKET_OPTION_DATAGRAM;
        protocol = PF_IPPROTO_UDP;
    }
}

bool Socket::create()
{
    // Makes a repeated create release the earlier handle and start with no state bits and no
    // remembered buffer sizes. Addresses, ports, time-out and proxy are kept.
    close();
    handle = pf_socket(family, is_datagram() ? PF_SOCK_DGRAM : PF_SOCK_STREAM, protocol);
    if (handle == PF_INVALID_SOCKET) {
        last_error = pf_wsa_get_last_error();
        return false;
    }
    return true;
}

// Takes local_address and local_port as they stand; port 0, the default, lets the system pick a
// free one.
bool Socket::bind()
{
    if (handle == PF_INVALID_SOCKET) {
        last_error = PF_WSAENOTSOCK;
        return false;
    }
    if (pf_bind(handle, local_address.to_value(), local_port) != 0) {
        last_error = pf_wsa_get_last_error();
        state &= ~SOCKET_STATE_BOUND;
        return false;
    }
    state |= SOCKET_STATE_BOUND;
    return true;
}

bool Socket::bind_local(const IP_Address& address)
{
    // Stays stored even when the bind fails, and connect also passes it to the lookup of the
    // proxy's name.
    local_address = address;
    return bind();
}

Socket::~Socket()
{
    close();
    proxy_clear();
}

void Socket::proxy_set(const ProxySettings* settings)
{
    if (!settings || settings->version == 0) {
        proxy_clear();
        return;
    }
    // An existing record is overwritten in place, so a pointer from proxy() survives a second
    // proxy_set but not a proxy_clear.
    if (!proxy_record)
        proxy_record = new ProxySettings;
    *proxy_record = *settings;
}

void Socket::proxy_clear()
{
    delete proxy_record;
    proxy_record = nullptr;
}

bool Socket::proxy_negotiate(const ProxySettings& settings)
{
    // The time-out applies to each receive, so every read of the exchange gets its own 30 seconds.
    // The caller's value is put back on success and failure alike.
    const uint32_t saved_timeout = timeout_ms;
    timeout_ms = 30000;
    const bool ok = socks5_negotiate(*this, settings);
    timeout_ms = saved_timeout;
    return ok;
}

// Needs a handle from create and a remote port; -1 marks a port that was not set.
bool Socket::connect()
{
    if (handle == PF_INVALID_SOCKET) {
        last_error = PF_WSAENOTSOCK;
        return false;
    }
    if (remote_port == -1) {
        last_error = PF_WSAEINVAL;
        return false;
    }
    const bool through_proxy = proxy_record && proxy_record->version != 0;
    // Works on copies, because remote_address and remote_port must go on naming the real peer:
    // they are what the proxy is asked for further down.
    IP_Address target = remote_address;
    int target_port = remote_port;
    if (through_proxy) {
        proxy_error_text.clear();
        const int code = dns_resolve_host(proxy_record->host, target, 0, local_address);
        if (code != 0) {
            proxy_error_text.format("Failed to resolve the proxy server, code %d: %s", code, dns_error_text(code));
            last_error = SOCKET_ERROR_PROXY;
            state &= ~(SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND);
            return false;
        }
        target_port = static_cast<int>(proxy_record->port);
    }
    if (pf_connect(handle, target.to_value(), target_port) != 0) {
        last_error = pf_wsa_get_last_error();
        state &= ~(SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND);
        return false;
    }
    // Must come before the proxy exchange, whose send and receive calls refuse a stream socket
    // without these bits.
    state |= SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
    if (through_proxy) {
        remote_address.to_text(proxy_record->destination);
        proxy_record->destination_port = static_cast<uint32_t>(remote_port);
        if (!proxy_negotiate(*proxy_record)) {
            // The connection to the proxy stays open for the caller to close.
            last_error = SOCKET_ERROR_PROXY;
            state &= ~(SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND);
            return false;
        }
    }
    return true;
}

bool Socket::connect_to(const IP_Address& address)
{
    remote_address = address;
    return connect();
}

void Socket::wait_readable(uint32_t ms, uint32_t flags)
{
    PfPollFd p{handle, (flags & RECEIVE_OUT_OF_BAND) ? PF_POLLIN : PF_POLLRDNORM, 0};
    // Poll takes a signed count and reads a negative one as waiting without end; 0xFFFFFFFF would
    // become -1, so large values are cut to the biggest positive int.
    pf_wsa_poll(&p, 1, static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
    // A datagram socket that reads ready with nothing waiting holds an empty
    // datagram: take it, so the next wait does not return at once again.
    if (is_datagram() && (p.revents & PF_POLLRDNORM)) {
        uint32_t waiting = 0;
        if (pf_ioctlsocket(handle, PF_FIONREAD, &waiting) == 0 && waiting == 0) {
            char scratch;
            pf_recvfrom(handle, &scratch, 1, 0, nullptr, nullptr);
        }
    }
}

// Each pass asks how many bytes wait and takes what fits; when none wait, it checks the time-out
// and the peer, then sleeps on the socket.
int Socket::receive(void* destination, int n, uint32_t flags)
{
    if (!destination) {
        last_error = PF_WSAEINVAL;
        return 0;
    }
    String* text = (flags & RECEIVE_STRING) ? static_cast<String*>(destination) : nullptr;
    // Done before the checks on n and on the connection, so a refused call does not leave old text
    // that looks like received data.
    if (text && !(flags & RECEIVE_APPEND))
        text->clear();
    if (n < 1 || n > RECEIVE_MAX_BYTES) {
        last_error = PF_WSAEINVAL;
        return 0;
    }
    if (!is_datagram() && !(state & SOCKET_STATE_RECEIVE)) {
        last_error = PF_WSAENOTCONN;
        return 0;
    }
    // Cleared so that a short count with last_error 0 can be told from one cut off by a failure.
    last_error = 0;
    const uint32_t start = tick_count();
    int recv_flags = 0;
    if (flags & RECEIVE_PEEK)
        recv_flags |= PF_MSG_PEEK;
    if (flags & RECEIVE_OUT_OF_BAND)
        recv_flags |= PF_MSG_OOB;
    int total = 0;
    for (;;) {
        const int waiting = bytes_available();
        if (waiting > 0) {
            // With n 10000, 4096 bytes already taken, 8000 waiting and a 65536 buffer, this gives
            // 5904, which fills the request exactly and leaves the rest waiting.
            const int count = min3(waiting, n - total, receive_buffer_size());
            char* into;
            if (text) {
                into = text->grow_by_or_null(count);
                if (!into) {
                    last_error = PF_ERROR_NOT_ENOUGH_MEMORY;
                    break;
                }
            } else {
                into = static_cast<char*>(destination) + total;
            }
            const int got = pf_recvfrom(handle, into, count, recv_flags, nullptr, nullptr);
            if (got < 0)
                last_error = pf_wsa_get_last_error();
            // The String was grown by the full count beforehand, so the unused tail is cut off:
            // 500 asked and 300 received removes 200, and a failed read removes all 500.
            if (text)
                text->remove_last(count - (got > 0 ? got : 0));
            if (got <= 0)
                break;
            total += got;
            // Without RECEIVE_FILL the call ends once it has taken what was waiting. If 5000
            // waited and the buffer size held the read to 4096, another pass fetches the remaining
            // 904.
            if (!(flags & RECEIVE_FILL) && got >= waiting)
                break;
            if (total >= n)
                break;
            continue;
        }
        if (waiting < 0)
            break;
        if (flags & RECEIVE_NO_WAIT)
            break;
        // Measured from the start of the call, not from the last wait. With a time-out of 30000
        // and 12000 spent, the wait below gets 18000; the test also keeps that subtraction from
        // wrapping below zero.
        const uint32_t spent = ticks_since(start);
        if (spent >= timeout_ms) {
            last_error = PF_WSAETIMEDOUT;
            break;
        }
        if (!is_datagram() && !(state & SOCKET_STATE_RECEIVE)) {
            if (last_error == 0)
                last_error = PF_WSAENOTCONN;
            break;
        }
        // Asked after nothing was found waiting, so bytes the peer sent before closing are
        // delivered before the close is reported.
        if (peer_closed()) {
            last_error = PF_WSAECONNRESET;
            break;
        }
        // Waiting on the socket itself in place of sleeping: the call returns
        // as soon as bytes come, and still no later than the time-out.
        wait_readable(timeout_ms - spent, flags);
    }
    return total;
}

int Socket::receive_string(String& out, int n, uint32_t flags) { return receive(&out, n, flags | RECEIVE_STRING); }

// On false, bytes that did arrive have already left the connection, so a retry would not start at
// the same place in the stream.
bool Socket::read_exact(void* buffer, int n) { return receive(buffer, n, RECEIVE_FILL) == n; }

bool Socket::send(const void* buffer, int n)
{
    if (!buffer) {
        last_error = PF_WSAEINVAL;
        return false;
    }
    if (n == SEND_ZERO_TERMINATED)
        n = static_cast<int>(std::strlen(static_cast<const char*>(buffer)));
    // An empty zero-terminated text has length 0 and is refused here too.
    if (n < 1) {
        last_error = PF_WSAEINVAL;
        return false;
    }
    if (!is_datagram() && !(state & SOCKET_STATE_SEND)) {
        last_error = PF_WSAENOTCONN;
        return false;
    }
    const char* p = static_cast<const char*>(buffer);
    int piece = send_buffer_size();
    bool lowered = false;
    int sent = 0;
    while (sent < n) {
        // With n 10000 and a piece of 4096 the calls offer 4096, 4096 and 1808 bytes. The system
        // may accept fewer than offered, so sent advances by what it returned.
        const int count = n - sent < piece ? n - sent : piece;
        const int r = is_datagram() ? pf_sendto(handle, p + sent, count, remote_address.to_value(), remote_port)
                                    : pf_send(handle, p + sent, count);
        if (r >= 0) {
            sent += r;
            continue;
        }
        last_error = pf_wsa_get_last_error();
        // A full buffer is not a failure: wait up to 10 ms for room and offer the same bytes
        // again.
        if (last_error == PF_WSAEWOULDBLOCK) {
            PfPollFd w{handle, PF_POLLOUT, 0};
            pf_wsa_poll(&w, 1, 10);
            continue;
        }
        // Tried once per call: shrink the system's buffer and the pieces to 4096, then go on. A
        // second shortage ends the loop as a failure.
        if (last_error == PF_WSAENOBUFS && !lowered && send_buffer_size() > static_cast<int>(k_default_buffer)) {
            lowered = true;
            send_buffer_size_set(k_default_buffer);
            // send_buffer_size_set may have stored an error of its own, so the original reason is
            // put back.
            last_error = PF_WSAENOBUFS;
            piece = k_default_buffer;
            continue;
        }
        break;
    }
    // last_error is not cleared on success and may still hold a code from a retried piece, so it
    // has meaning after a false return.
    if (sent >= n)
        return true;
    // These codes end the connection, so the handle is closed and create is needed before further
    // use. Other errors take away just the send bit, and bytes already on their way in can still
    // be received.
    switch (last_error) {
    case PF_WSAENETDOWN:
    case PF_WSAENETRESET:
    case PF_WSAECONNABORTED:
    case PF_WSAECONNRESET:
    case PF_WSAETIMEDOUT:
    case PF_WSAEHOSTUNREACH: {
        const int code = last_error;
        close();
        last_error = code;
        break;
    }
    default: state &= ~SOCKET_STATE_SEND; break;
    }
    return false;
}

// May be called repeatedly, as a closed socket returns at once. last_error, the addresses and the
// proxy record are left alone, so the reason for a failure can still be read afterwards.
void Socket::close()
{
    if (handle == PF_INVALID_SOCKET)
        return;
    pf_shutdown(handle, PF_SD_BOTH);
    pf_closesocket(handle);
    reset();
}

// Forgets the handle without closing it, so a direct caller must have closed it or passed it on.
// Zero buffer sizes mean "ask the system again".
void Socket::reset()
{
    handle = PF_INVALID_SOCKET;
    state = 0;
    receive_buffer = 0;
    send_buffer = 0;
}

// Zero means nothing is waiting, which is also the answer after an orderly close; peer_closed
// tells the two apart.
int Socket::bytes_available()
{
    if (!is_datagram() && !(state & SOCKET_STATE_RECEIVE)) {
        last_error = PF_WSAENOTCONN;
        return -1;
    }
    uint32_t waiting = 0;
    if (pf_ioctlsocket(handle, PF_FIONREAD, &waiting) != 0) {
        last_error = pf_wsa_get_last_error();
        // Clearing the bit makes later receives on a stream fail at once as not connected.
        state &= ~SOCKET_STATE_RECEIVE;
        return -1;
    }
    return waiting > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(waiting);
}

// Asks the system once per handle and remembers the answer, including the 4096 assumed when the
// question fails.
int Socket::receive_buffer_size()
{
    if (receive_buffer == 0) {
        int value = 0;
        if (pf_getsockopt(handle, PF_SOL_SOCKET, PF_SO_RCVBUF, &value) != 0 || value <= 0)
            value = k_default_buffer;
        receive_buffer = value;
    }
    return receive_buffer;
}

int Socket::send_buffer_size()
{
    if (send_buffer == 0) {
        int value = 0;
        if (pf_getsockopt(handle, PF_SOL_SOCKET, PF_SO_SNDBUF, &value) != 0 || value <= 0)
            value = k_default_buffer;
        send_buffer = value;
    }
    return send_buffer;
}

bool Socket::send_buffer_size_set(int n)
{
    // The remembered size is dropped instead of set to n, because the system may grant a different
    // one; the next send_buffer_size asks for it.
    send_buffer = 0;
    if (handle == PF_INVALID_SOCKET) {
        last_error = PF_WSAENOTSOCK;
        return false;
    }
    if (pf_setsockopt(handle, PF_SOL_SOCKET, PF_SO_SNDBUF, n) != 0) {
        last_error = pf_wsa_get_last_error();
        return false;
    }
    return true;
}

// Does not block and takes no data. A missing handle counts as closed; a datagram socket has no
// connection to lose, so it does not.
bool Socket::peer_closed()
{
    if (handle == PF_INVALID_SOCKET)
        return true;
    if (is_datagram())
        return false;
    PfPollFd p{handle, PF_POLLRDNORM, 0};
    if (pf_wsa_poll(&p, 1, 0) <= 0 || !(p.revents & (PF_POLLRDNORM | PF_POLLHUP | PF_POLLERR)))
        return false;
    char byte;
    // A closed connection also polls as readable, so one byte is peeked: a byte means still open,
    // 0 means the peer closed in order, and an error is judged by its code below.
    const int r = pf_recv(handle, &byte, 1, PF_MSG_PEEK);
    if (r > 0)
        return false;
    if (r == 0)
        return true;
    const int e = pf_wsa_get_last_error();
    return e == PF_WSAENETRESET || e == PF_WSAECONNABORTED || e == PF_WSAECONNRESET || e == PF_WSAEINVAL;
}

// Asks the system for the address in use, which can differ from the local_address field. On
// failure out is untouched.
bool Socket::local_address_get(IP_Address& out)
{
    uint32_t value = 0;
    if (handle == PF_INVALID_SOCKET || pf_getsockname(handle, &value, nullptr) != 0)
        return false;
    out.set_from_value(value);
    return true;
}

String Socket::error_text() const { return winsock_error_text(last_error); }

// With last_error 10054 the result is "code 10054: connection closed by remote host".
String Socket::error_report() const
{
    String out;
    if (last_error != 0)
        out.format("code %d", last_error);
    const String text = error_text();
    if (text.length > 0) {
        out.append_cstr(": ");
        out.append(text);
    }
    return out;
}

// Narrower than the list on which send closes the socket: a time-out or an unreachable host is not
// counted as a lost connection here.
bool Socket::connection_lost(int code)
{
    return code == PF_WSAENETRESET || code == PF_WSAECONNABORTED || code == PF_WSAECONNRESET;
}

} // namespace kx
