#include "platform/net/pf_socket.h"

#include "platform/runtime/pf_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace kx {

namespace {

struct WsaMapping {
    int err;
    int code;
};

constexpr WsaMapping k_wsa_map[] = {
    {EINTR, PF_WSAEINTR},
    {EBADF, PF_WSAENOTSOCK},
    {EACCES, PF_WSAEACCES},
    {EPERM, PF_WSAEACCES},
    {EFAULT, PF_WSAEFAULT},
    {EINVAL, PF_WSAEINVAL},
    {EMFILE, PF_WSAEMFILE},
    {ENFILE, PF_WSAEMFILE},
    {EAGAIN, PF_WSAEWOULDBLOCK},
    {EINPROGRESS, PF_WSAEINPROGRESS},
    {EALREADY, PF_WSAEALREADY},
    {ENOTSOCK, PF_WSAENOTSOCK},
    {EDESTADDRREQ, PF_WSAEDESTADDRREQ},
    {EMSGSIZE, PF_WSAEMSGSIZE},
    {EPROTOTYPE, PF_WSAEPROTOTYPE},
    {ENOPROTOOPT, PF_WSAENOPROTOOPT},
    {EPROTONOSUPPORT, PF_WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, PF_WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, PF_WSAEOPNOTSUPP},
    {EPFNOSUPPORT, PF_WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, PF_WSAEAFNOSUPPORT},
    {EADDRINUSE, PF_WSAEADDRINUSE},
    {EADDRNOTAVAIL, PF_WSAEADDRNOTAVAIL},
    {ENETDOWN, PF_WSAENETDOWN},
    {ENETUNREACH, PF_WSAENETUNREACH},
    {ENETRESET, PF_WSAENETRESET},
    {ECONNABORTED, PF_WSAECONNABORTED},
    {ECONNRESET, PF_WSAECONNRESET},
    // Linux reports a send on a connection the peer has reset or closed as a
    // broken pipe; Winsock calls it a reset.
    {EPIPE, PF_WSAECONNRESET},
    {ENOBUFS, PF_WSAENOBUFS},
    {EISCONN, PF_WSAEISCONN},
    {ENOTCONN, PF_WSAENOTCONN},
    {ESHUTDOWN, PF_WSAESHUTDOWN},
    {ETOOMANYREFS, PF_WSAETOOMANYREFS},
    {ETIMEDOUT, PF_WSAETIMEDOUT},
    {ECONNREFUSED, PF_WSAECONNREFUSED},
    {ELOOP, PF_WSAELOOP},
    {ENAMETOOLONG, PF_WSAENAMETOOLONG},
    {EHOSTDOWN, PF_WSAEHOSTDOWN},
    {EHOSTUNREACH, PF_WSAEHOSTUNREACH},
};

// Records errno as the Winsock error and answers PF_SOCKET_ERROR.
int fail_from_errno()
{
    pf_wsa_set_last_error(pf_wsa_error_from_errno(errno));
    return PF_SOCKET_ERROR;
}

int fail(int code)
{
    pf_wsa_set_last_error(code);
    return PF_SOCKET_ERROR;
}

sockaddr_in ipv4_address(uint32_t address, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

bool option_of(int level, int name, int& os_level, int& os_name)
{
    if (level != PF_SOL_SOCKET)
        return false;
    os_level = SOL_SOCKET;
    if (name == PF_SO_SNDBUF)
        os_name = SO_SNDBUF;
    else if (name == PF_SO_RCVBUF)
        os_name = SO_RCVBUF;
    else
        return false;
    return true;
}

short os_poll_events(int16_t events)
{
    short out = 0;
    if (events & PF_POLLRDNORM)
        out |= POLLIN;
    if (events & PF_POLLRDBAND)
        out |= POLLPRI;
    if (events & PF_POLLWRNORM)
        out |= POLLOUT;
    return out;
}

int16_t pf_poll_events(short revents)
{
    int16_t out = 0;
    if (revents & POLLIN)
        out |= PF_POLLRDNORM;
    if (revents & POLLPRI)
        out |= PF_POLLRDBAND;
    if (revents & POLLOUT)
        out |= PF_POLLWRNORM;
    if (revents & POLLERR)
        out |= PF_POLLERR;
    if (revents & POLLHUP)
        out |= PF_POLLHUP;
    if (revents & POLLNVAL)
        out |= PF_POLLNVAL;
    return out;
}

uint32_t address_of(const sockaddr* sa)
{
    if (!sa || sa->sa_family != AF_INET)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

} // namespace

int pf_wsa_get_last_error() { return static_cast<int>(pf_last_error()); }

void pf_wsa_set_last_error(int code) { pf_last_error_set(static_cast<uint32_t>(code)); }

int pf_wsa_error_from_errno(int err)
{
    if (err == 0)
        return 0;
    for (const WsaMapping& m : k_wsa_map)
        if (m.err == err)
            return m.code;
    return static_cast<int>(pf_error_from_errno(err));
}

PfSocket pf_socket(int family, int type, int protocol)
{
    if (family != PF_AF_INET) {
        pf_wsa_set_last_error(PF_WSAEAFNOSUPPORT);
        return PF_INVALID_SOCKET;
    }
    int os_type;
    if (type == PF_SOCK_STREAM)
        os_type = SOCK_STREAM;
    else if (type == PF_SOCK_DGRAM)
        os_type = SOCK_DGRAM;
    else {
        pf_wsa_set_last_error(PF_WSAESOCKTNOSUPPORT);
        return PF_INVALID_SOCKET;
    }
    const int s = ::socket(AF_INET, os_type | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        fail_from_errno();
        return PF_INVALID_SOCKET;
    }
    return s;
}

int pf_bind(PfSocket s, uint32_t address, int port)
{
    if (port < 0 || port > 65535)
        return fail(PF_WSAEINVAL);
    const sockaddr_in sa = ipv4_address(address, port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return fail_from_errno();
    return 0;
}

int pf_connect(PfSocket s, uint32_t address, int port)
{
    if (port < 0 || port > 65535)
        return fail(PF_WSAEINVAL);
    const sockaddr_in sa = ipv4_address(address, port);
    int r;
    do
        r = ::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    while (r != 0 && errno == EINTR);
    if (r != 0)
        return fail_from_errno();
    return 0;
}

int pf_recv(PfSocket s, void* buf, int n, int flags)
{
    return pf_recvfrom(s, buf, n, flags, nullptr, nullptr);
}

int pf_recvfrom(PfSocket s, void* buf, int n, int flags, uint32_t* from_address, int* from_port)
{
    if (n < 0)
        return fail(PF_WSAEINVAL);
    int os_flags = 0;
    if (flags & PF_MSG_OOB)
        os_flags |= MSG_OOB;
    if (flags & PF_MSG_PEEK)
        os_flags |= MSG_PEEK;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t r;
    do
        r = ::recvfrom(s, buf, static_cast<size_t>(n), os_flags, reinterpret_cast<sockaddr*>(&from), &from_len);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return fail_from_errno();
    if (from_address)
        *from_address = address_of(reinterpret_cast<const sockaddr*>(&from));
    if (from_port)
        *from_port = ntohs(from.sin_port);
    return static_cast<int>(r);
}

int pf_send(PfSocket s, const void* buf, int n)
{
    if (n < 0)
        return fail(PF_WSAEINVAL);
    ssize_t r;
    do
        r = ::send(s, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return fail_from_errno();
    return static_cast<int>(r);
}

int pf_sendto(PfSocket s, const void* buf, int n, uint32_t address, int port)
{
    if (n < 0 || port < 0 || port > 65535)
        return fail(PF_WSAEINVAL);
    const sockaddr_in sa = ipv4_address(address, port);
    ssize_t r;
    do
        r = ::sendto(s, buf, static_cast<size_t>(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return fail_from_errno();
    return static_cast<int>(r);
}

int pf_shutdown(PfSocket s, int how)
{
    int os_how;
    if (how == PF_SD_RECEIVE)
        os_how = SHUT_RD;
    else if (how == PF_SD_SEND)
        os_how = SHUT_WR;
    else if (how == PF_SD_BOTH)
        os_how = SHUT_RDWR;
    else
        return fail(PF_WSAEINVAL);
    if (::shutdown(s, os_how) != 0)
        return fail_from_errno();
    return 0;
}

int pf_closesocket(PfSocket s)
{
    // The descriptor is gone after close() whatever it answers: never retried.
    if (::close(s) != 0 && errno != EINTR)
        return fail_from_errno();
    return 0;
}

int pf_ioctlsocket(PfSocket s, uint32_t command, uint32_t* argument)
{
    if (!argument)
        return fail(PF_WSAEFAULT);
    if (command == PF_FIONREAD) {
        int waiting = 0;
        if (::ioctl(s, FIONREAD, &waiting) != 0)
            return fail_from_errno();
        *argument = waiting < 0 ? 0u : static_cast<uint32_t>(waiting);
        return 0;
    }
    if (command == PF_FIONBIO) {
        const int flags = ::fcntl(s, F_GETFL);
        if (flags < 0)
            return fail_from_errno();
        const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (wanted != flags && ::fcntl(s, F_SETFL, wanted) != 0)
            return fail_from_errno();
        return 0;
    }
    return fail(PF_WSAEINVAL);
}

int pf_getsockopt(PfSocket s, int level, int name, int* value)
{
    int os_level, os_name;
    if (!value)
        return fail(PF_WSAEFAULT);
    if (!option_of(level, name, os_level, os_name))
        return fail(PF_WSAENOPROTOOPT);
    socklen_t len = sizeof *value;
    if (::getsockopt(s, os_level, os_name, value, &len) != 0)
        return fail_from_errno();
    return 0;
}

int pf_setsockopt(PfSocket s, int level, int name, int value)
{
    int os_level, os_name;
    if (!option_of(level, name, os_level, os_name))
        return fail(PF_WSAENOPROTOOPT);
    if (::setsockopt(s, os_level, os_name, &value, sizeof value) != 0)
        return fail_from_errno();
    return 0;
}

int pf_getsockname(PfSocket s, uint32_t* address, int* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return fail_from_errno();
    if (sa.sin_family != AF_INET)
        return fail(PF_WSAEAFNOSUPPORT);
    if (address)
        *address = ntohl(sa.sin_addr.s_addr);
    if (port)
        *port = ntohs(sa.sin_port);
    return 0;
}

int pf_getpeername(PfSocket s, uint32_t* address, int* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return fail_from_errno();
    if (sa.sin_family != AF_INET)
        return fail(PF_WSAEAFNOSUPPORT);
    if (address)
        *address = ntohl(sa.sin_addr.s_addr);
    if (port)
        *port = ntohs(sa.sin_port);
    return 0;
}

int pf_wsa_poll(PfPollFd* fds, uint32_t count, int timeout_ms)
{
    if (!fds || count == 0)
        return fail(PF_WSAEINVAL);
    std::vector<pollfd> os(count);
    for (uint32_t i = 0; i < count; i++) {
        os[i].fd = fds[i].fd;
        os[i].events = os_poll_events(fds[i].events);
        os[i].revents = 0;
    }
    int r;
    do
        r = ::poll(os.data(), count, timeout_ms < 0 ? -1 : timeout_ms);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return fail_from_errno();
    for (uint32_t i = 0; i < count; i++)
        fds[i].revents = pf_poll_events(os[i].revents);
    return r;
}

int pf_gethostname(char* buf, int size)
{
    if (!buf || size <= 0)
        return fail(PF_WSAEFAULT);
    if (::gethostname(buf, static_cast<size_t>(size)) != 0)
        return fail(PF_WSAEFAULT);
    buf[size - 1] = 0;
    return 0;
}

int pf_getaddrinfo_ipv4(const char* name, uint32_t* address)
{
    if (address)
        *address = 0;
    if (!name || !*name || !address)
        return PF_WSAEINVAL;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int r = ::getaddrinfo(name, nullptr, &hints, &list);
    if (r != 0) {
        switch (r) {
        case EAI_NONAME: return PF_WSAHOST_NOT_FOUND;
        case EAI_NODATA:
        case EAI_ADDRFAMILY: return PF_WSANO_DATA;
        case EAI_AGAIN: return PF_WSATRY_AGAIN;
        case EAI_FAMILY: return PF_WSAEAFNOSUPPORT;
        case EAI_MEMORY: return PF_ERROR_NOT_ENOUGH_MEMORY;
        case EAI_SYSTEM: return pf_wsa_error_from_errno(errno);
        default: return PF_WSANO_RECOVERY;
        }
    }
    int result = PF_WSANO_DATA;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = address_of(a->ai_addr);
            result = 0;
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

uint32_t pf_get_ip_addr_table(PfIpAddrRow* rows, uint32_t* count)
{
    if (!count)
        return PF_ERROR_INVALID_PARAMETER;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return pf_error_from_errno(errno);
    std::vector<PfIpAddrRow> found;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        PfIpAddrRow row{};
        row.address = address_of(a->ifa_addr);
        row.index = a->ifa_name ? ::if_nametoindex(a->ifa_name) : 0;
        row.mask = address_of(a->ifa_netmask);
        if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr)
            row.broadcast_address = address_of(a->ifa_broadaddr);
        row.reassembly_size = 65535;
        row.type = PF_MIB_IPADDR_PRIMARY;
        if (!(a->ifa_flags & IFF_UP))
            row.type |= PF_MIB_IPADDR_DISCONNECTED;
        found.push_back(row);
    }
    ::freeifaddrs(list);
    const uint32_t needed = static_cast<uint32_t>(found.size());
    if (!rows || *count < needed) {
        *count = needed;
        return PF_ERROR_INSUFFICIENT_BUFFER;
    }
    if (needed)
        std::memcpy(rows, found.data(), needed * sizeof(PfIpAddrRow));
    *count = needed;
    return 0;
}

} // namespace kx
