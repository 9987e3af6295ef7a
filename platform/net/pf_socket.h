#pragma once
// Winsock over BSD sockets: the IPv4 socket calls the network code makes,
// under Winsock's names, answering and failing as Winsock does. A failing
// call returns PF_SOCKET_ERROR (or PF_INVALID_SOCKET) and leaves the Winsock
// error number (10061 connection refused, 10060 timed out, 10054 reset ...)
// in the thread's last error, where pf_wsa_get_last_error finds it.
//
// Addresses are IPv4 values with the first octet most significant; ports are
// host-order numbers. Every socket is a plain file descriptor, so the TLS
// library can run over it directly.

#include <cstddef>
#include <cstdint>

namespace kx {

using PfSocket = int;
constexpr PfSocket PF_INVALID_SOCKET = -1;
constexpr int PF_SOCKET_ERROR = -1;

// Address family, socket types and protocols, with Windows' values.
constexpr int PF_AF_INET = 2;
constexpr int PF_SOCK_STREAM = 1;
constexpr int PF_SOCK_DGRAM = 2;
constexpr int PF_IPPROTO_TCP = 6;
constexpr int PF_IPPROTO_UDP = 17;

// recv flags.
constexpr int PF_MSG_OOB = 1;
constexpr int PF_MSG_PEEK = 2;

// shutdown directions.
constexpr int PF_SD_RECEIVE = 0;
constexpr int PF_SD_SEND = 1;
constexpr int PF_SD_BOTH = 2;

// ioctlsocket commands.
constexpr uint32_t PF_FIONREAD = 0x4004667F;
constexpr uint32_t PF_FIONBIO = 0x8004667E;

// getsockopt / setsockopt.
constexpr int PF_SOL_SOCKET = 0xFFFF;
constexpr int PF_SO_SNDBUF = 0x1001;
constexpr int PF_SO_RCVBUF = 0x1002;

// WSAPoll event bits.
constexpr int16_t PF_POLLRDNORM = 0x0100;
constexpr int16_t PF_POLLRDBAND = 0x0200;
constexpr int16_t PF_POLLIN = PF_POLLRDNORM | PF_POLLRDBAND;
constexpr int16_t PF_POLLWRNORM = 0x0010;
constexpr int16_t PF_POLLOUT = PF_POLLWRNORM;
constexpr int16_t PF_POLLERR = 0x0001;
constexpr int16_t PF_POLLHUP = 0x0002;
constexpr int16_t PF_POLLNVAL = 0x0004;

// Winsock error numbers.
enum PfWsaError : int32_t {
    PF_WSAEINTR = 10004,
    PF_WSAEBADF = 10009,
    PF_WSAEACCES = 10013,
    PF_WSAEFAULT = 10014,
    PF_WSAEINVAL = 10022,
    PF_WSAEMFILE = 10024,
    PF_WSAEWOULDBLOCK = 10035,
    PF_WSAEINPROGRESS = 10036,
    PF_WSAEALREADY = 10037,
    PF_WSAENOTSOCK = 10038,
    PF_WSAEDESTADDRREQ = 10039,
    PF_WSAEMSGSIZE = 10040,
    PF_WSAEPROTOTYPE = 10041,
    PF_WSAENOPROTOOPT = 10042,
    PF_WSAEPROTONOSUPPORT = 10043,
    PF_WSAESOCKTNOSUPPORT = 10044,
    PF_WSAEOPNOTSUPP = 10045,
    PF_WSAEPFNOSUPPORT = 10046,
    PF_WSAEAFNOSUPPORT = 10047,
    PF_WSAEADDRINUSE = 10048,
    PF_WSAEADDRNOTAVAIL = 10049,
    PF_WSAENETDOWN = 10050,
    PF_WSAENETUNREACH = 10051,
    PF_WSAENETRESET = 10052,
    PF_WSAECONNABORTED = 10053,
    PF_WSAECONNRESET = 10054,
    PF_WSAENOBUFS = 10055,
    PF_WSAEISCONN = 10056,
    PF_WSAENOTCONN = 10057,
    PF_WSAESHUTDOWN = 10058,
    PF_WSAETOOMANYREFS = 10059,
    PF_WSAETIMEDOUT = 10060,
    PF_WSAECONNREFUSED = 10061,
    PF_WSAELOOP = 10062,
    PF_WSAENAMETOOLONG = 10063,
    PF_WSAEHOSTDOWN = 10064,
    PF_WSAEHOSTUNREACH = 10065,
    PF_WSAHOST_NOT_FOUND = 11001,
    PF_WSATRY_AGAIN = 11002,
    PF_WSANO_RECOVERY = 11003,
    PF_WSANO_DATA = 11004,
};

// The thread's Winsock error (the same slot as the last error, as on Windows).
int pf_wsa_get_last_error();
void pf_wsa_set_last_error(int code);

// The Winsock number for an errno value: ECONNREFUSED 10061, ETIMEDOUT
// 10060, ECONNRESET and EPIPE 10054, EHOSTUNREACH 10065 ... (0 for 0). An
// errno without a Winsock counterpart gives the last-error layer's number.
int pf_wsa_error_from_errno(int err);

PfSocket pf_socket(int family, int type, int protocol);
int pf_bind(PfSocket s, uint32_t address, int port);
int pf_connect(PfSocket s, uint32_t address, int port);
// Receives into buf; 0 when the peer has closed its side.
int pf_recv(PfSocket s, void* buf, int n, int flags);
int pf_recvfrom(PfSocket s, void* buf, int n, int flags, uint32_t* from_address, int* from_port);
// Never raises SIGPIPE: a send to a closed connection fails with 10054.
int pf_send(PfSocket s, const void* buf, int n);
int pf_sendto(PfSocket s, const void* buf, int n, uint32_t address, int port);
int pf_shutdown(PfSocket s, int how);
int pf_closesocket(PfSocket s);
// PF_FIONREAD: the bytes waiting; PF_FIONBIO: non-zero makes calls return
// 10035 instead of waiting.
int pf_ioctlsocket(PfSocket s, uint32_t command, uint32_t* argument);
// Integer options only (PF_SO_SNDBUF, PF_SO_RCVBUF).
int pf_getsockopt(PfSocket s, int level, int name, int* value);
int pf_setsockopt(PfSocket s, int level, int name, int value);
int pf_getsockname(PfSocket s, uint32_t* address, int* port);
// The address and port of the connected peer (IPv4 only).
int pf_getpeername(PfSocket s, uint32_t* address, int* port);

struct PfPollFd {
    PfSocket fd;
    int16_t events;
    int16_t revents;
};
// Waits up to timeout_ms (negative: without end) until one of the sockets is
// ready; returns how many are, 0 on a time-out.
int pf_wsa_poll(PfPollFd* fds, uint32_t count, int timeout_ms);

// The machine's host name into buf (always terminated when size > 0).
int pf_gethostname(char* buf, int size);

// The first IPv4 address of a host name through the system resolver
// (getaddrinfo). Returns 0, or the Winsock number getaddrinfo gives on
// Windows: 11001 no such host, 11002 try again, 11003 failure, 11004 the
// name has no IPv4 address, 10047 family, 8 out of memory.
int pf_getaddrinfo_ipv4(const char* name, uint32_t* address);

// One row of the machine's IPv4 address table.
struct PfIpAddrRow {
    uint32_t address;
    uint32_t index;
    uint32_t mask;
    uint32_t broadcast_address;
    uint32_t reassembly_size;
    uint16_t unused;
    uint16_t type;
};
constexpr uint16_t PF_MIB_IPADDR_PRIMARY = 0x0001;
constexpr uint16_t PF_MIB_IPADDR_DISCONNECTED = 0x0008;

// The machine's IPv4 addresses (getifaddrs), as GetIpAddrTable gives them:
// with rows null or *count too small, *count becomes the number of rows and
// the answer is 122 (ERROR_INSUFFICIENT_BUFFER); otherwise the rows are
// filled, *count set, and the answer is 0.
uint32_t pf_get_ip_addr_table(PfIpAddrRow* rows, uint32_t* count);

} // namespace kx
