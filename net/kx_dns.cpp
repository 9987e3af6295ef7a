#include "net/kx_dns.h"

#include "net/kx_dns_servers.h"
#include "platform/net/pf_socket.h"
#include "platform/runtime/pf_random.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_ticks.h"

#include <cstring>

namespace kx {

namespace {

// The process's counters (kx_dns_statistics.cpp), reached from here often.
DnsStatistics& g_statistics = dns_statistics();

constexpr const char* k_texts[] = {
    "Success",
    "Unable to create socket",
    "Unable to connect to server",
    "Unable to send request",
    "No information available for the domain",
    "Unable to fetch response",
    "Unable to fetch response",
    "Unable to fetch response",
    "Invalid domain requested",
    "The DNS server returned an invalid Request ID",
    "The DNS server returned an invalid Response Code",
    "The DNS server returned an invalid Question Count",
    "The DNS server returned a different domain",
    "The DNS server returned an invalid response",
    "Format error in request",
    "The DNS server was unable to process the request due to an internal error",
    "Domain does not exist",
    "Function not implemented",
    "The DNS server has refused to provide information",
    "The DNS server did not respond with an adequate number of bytes",
    "No DNS server is set",
    "Timeout waiting for DNS server to respond",
    "The DNS server returned an invalid Answer Count",
    "DNS query aborted by the user",
    "A TXT record is not in legal format",
    "A name that should not exist, does exist",
    "An RRset that should not exist, does exist",
    "An RRset that should exist does not",
    "The server is not authoritative for the zone",
    "A name used in the Prerequisite or Update Section is not within the zone denoted by the Zone Section",
    "The DNS server refused a TCP connection",
    "An unknown error occurred.",
    "The connection was reset by the remote host",
    "There is no Internet connection.",
};

// RCODE 1..10 of an answer as result codes.
constexpr int k_rcode_results[] = {0,  DNS_ERROR_FORMAT,  DNS_ERROR_SERVER_FAILURE, DNS_ERROR_NAME,
                                   DNS_ERROR_NOT_IMPLEMENTED, DNS_ERROR_REFUSED, DNS_ERROR_YXDOMAIN,
                                   DNS_ERROR_YXRRSET, DNS_ERROR_NXRRSET, DNS_ERROR_NOTAUTH, DNS_ERROR_NOTZONE};

constexpr int k_header_size = 12;
constexpr uint16_t k_flag_response = 0x8000;
constexpr uint16_t k_flag_truncated = 0x0200;
constexpr int k_datagram_max = 16384;
// The longest a wait for datagrams lasts before the loop looks at the clock,
// the schedule and the abort callback again.
constexpr uint32_t k_receive_slice_ms = 333;
constexpr int k_pointer_hops = 100;

// The message as bytes; reads outside it give all ones, as the wire reader
// of Windows' client did, so a short message fails the length checks.
struct Bytes {
    const uint8_t* p;
    int n;
    explicit Bytes(const String& s) : p(reinterpret_cast<const uint8_t*>(s.data)), n(s.length) {}
    bool inside(int64_t pos, int64_t count) const { return pos >= 0 && count >= 0 && pos + count <= n; }
    uint16_t u16(int pos) const { return inside(pos, 2) ? static_cast<uint16_t>(p[pos] << 8 | p[pos + 1]) : 0xFFFF; }
    uint32_t u32(int pos) const
    {
        if (!inside(pos, 4))
            return 0xFFFFFFFF;
        return static_cast<uint32_t>(p[pos]) << 24 | static_cast<uint32_t>(p[pos + 1]) << 16 |
               static_cast<uint32_t>(p[pos + 2]) << 8 | p[pos + 3];
    }
};

void put_u16(String& out, uint32_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.append_bytes(b, 2);
}

uint8_t ascii_lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// Compares the (possibly compressed) name at pos of message with the
// uncompressed wire name at 12 of request, label by label, ignoring ASCII
// case. next gets the position after the name in message.
bool question_name_equal(const Bytes& message, int pos, const Bytes& request, int& next)
{
    int q = k_header_size;
    int hops = k_pointer_hops;
    bool jumped = false;
    for (;;) {
        if (!message.inside(pos, 1))
            return false;
        const uint8_t b = message.p[pos++];
        if (b >= 64) {
            if (!message.inside(pos, 1) || --hops == 0)
                return false;
            if (!jumped)
                next = pos + 1;
            pos = (b & 63) * 256 + message.p[pos];
            jumped = true;
            continue;
        }
        if (!request.inside(q, 1 + b) || request.p[q] != b || !message.inside(pos, b))
            return false;
        for (int k = 0; k < b; k++)
            if (ascii_lower(message.p[pos + k]) != ascii_lower(request.p[q + 1 + k]))
                return false;
        q += 1 + b;
        pos += b;
        if (b == 0)
            break;
    }
    if (!jumped)
        next = pos;
    return true;
}

} // namespace


const char* dns_error_text(int code)
{
    if (code >= 0 && code < static_cast<int>(sizeof k_texts / sizeof k_texts[0]))
        return k_texts[code];
    return "Unknown";
}

bool dns_error_is_permanent(int code)
{
    return code == DNS_ERROR_INVALID_DOMAIN || code == DNS_ERROR_NAME || code == DNS_ERROR_NOT_IMPLEMENTED ||
           code == DNS_ERROR_NO_SERVER || code == DNS_ERROR_NO_INTERNET;
}

int dns_response_compare_mx(const DNS_Response& a, const DNS_Response& b)
{
    if (a.preference != b.preference)
        return a.preference < b.preference ? -1 : 1;
    return a.text.compare(b.text);
}

bool dns_request_build(uint16_t id, int type, const String& name, String& out)
{
    out.clear();
    if (name.length < 4 || name.length > 255)
        return false;
    int end = name.length;
    if (name.data[end - 1] == '.')
        end--; // one trailing dot ends the name; no empty label follows
    put_u16(out, id);
    const uint8_t flags[2] = {0x01, 0x00}; // RD
    out.append_bytes(flags, 2);
    put_u16(out, 1); // QDCOUNT
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, 0);
    int start = 0;
    while (start <= end) {
        int dot = start;
        while (dot < end && name.data[dot] != '.')
            dot++;
        const int n = dot - start;
        if (n == 0 || n > 63) {
            out.clear();
            return false;
        }
        const uint8_t length = static_cast<uint8_t>(n);
        out.append_bytes(&length, 1);
        out.append_bytes(name.data + start, n);
        start = dot + 1;
    }
    const uint8_t zero = 0;
    out.append_bytes(&zero, 1);
    put_u16(out, static_cast<uint32_t>(type));
    put_u16(out, 1); // IN
    return true;
}

bool dns_response_matches(const String& response, const String& request, int& code)
{
    const Bytes m(response);
    const Bytes r(request);
    code = DNS_ERROR_BAD_RESPONSE;
    if (m.n < k_header_size || !(m.u16(2) & k_flag_response))
        return false;
    code = DNS_ERROR_REQUEST_ID;
    if (m.u16(0) != r.u16(0))
        return false;
    code = DNS_ERROR_QUESTION_COUNT;
    if (m.u16(4) != 1)
        return false;
    code = DNS_ERROR_OTHER_DOMAIN;
    int after = 0;
    if (!question_name_equal(m, k_header_size, r, after))
        return false;
    const int request_tail = r.n - 4; // QTYPE, QCLASS
    if (!m.inside(after, 4) || m.u16(after) != r.u16(request_tail) || m.u16(after + 2) != r.u16(request_tail + 2))
        return false;
    code = DNS_SUCCESS;
    return true;
}

bool DNS_Resolver::read_name(const String& message, int& position, String* out)
{
    if (out)
        out->clear();
    const Bytes m(message);
    int hops = k_pointer_hops;
    bool jumped = false;
    bool ok = true;
    int wire = 1; // the root's zero byte
    int i = position;
    // Where the labels being read began: a pointer must lead to a name
    // that starts before them (RFC 1035 4.1.4: a prior occurrence). So
    // every jump goes further back, and no chain of pointers can loop.
    int run_start = position;
    for (;;) {
        if (!m.inside(i, 1)) {
            ok = false;
            break;
        }
        const uint8_t b = m.p[i++];
        if (b >= 0xC0) {
            if (!jumped)
                position = i + 1;
            jumped = true;
            if (--hops == 0 || !m.inside(i, 1)) {
                ok = false;
                break;
            }
            const int target = (b & 0x3F) * 256 + m.p[i];
            // Into the header, to itself or ahead: no name a server wrote.
            if (target < k_header_size || target >= run_start) {
                ok = false;
                break;
            }
            i = run_start = target;
            continue;
        }
        if (b == 0)
            break;
        // 0x40-0xBF: the label types that RFC 1035 keeps for the future
        // (a length over 63); nothing here can read them.
        if (b > 63 || !m.inside(i, b) || wire + b + 1 > DNS_NAME_MAX) {
            ok = false;
            if (b <= 63)
                i += b;
            break;
        }
        wire += b + 1;
        if (out) {
            if (out->length > 0)
                out->append_bytes(".", 1);
            out->append_bytes(m.p + i, b);
        }
        i += b;
    }
    if (!jumped)
        position = i;
    return ok;
}

namespace {

int answer_records_read(const String& message, DNS_AnswerList& answers)
{
    const Bytes m(message);
    if (m.n < k_header_size)
        return DNS_ERROR_BAD_RESPONSE;
    const int rcode = m.u16(2) & 15;
    if (rcode != 0) {
        if (rcode == 2)
            g_statistics.internal_server_errors++;
        return rcode <= 10 ? k_rcode_results[rcode] : DNS_ERROR_RESPONSE_CODE;
    }
    const int questions = m.u16(4);
    if (questions > 1000)
        return DNS_ERROR_QUESTION_COUNT;
    // A name that does not decode fails the whole answer: a record read
    // past it would stand on made-up bytes, and a host made up of them
    // must never receive mail.
    int pos = k_header_size;
    for (int q = 0; q < questions; q++) {
        if (!DNS_Resolver::read_name(message, pos, nullptr))
            return DNS_ERROR_BAD_RESPONSE;
        pos += 4;
    }
    const int records = m.u16(6);
    if (records == 0)
        return DNS_ERROR_NO_INFORMATION;
    if (records > 1000)
        return DNS_ERROR_ANSWER_COUNT;
    int added = 0;
    for (int r = 0; r < records && answers.answers.count < answers.max_answers; r++) {
        if (!DNS_Resolver::read_name(message, pos, nullptr))
            return DNS_ERROR_BAD_RESPONSE;
        const int type = m.u16(pos);
        const uint32_t ttl = m.u32(pos + 4);
        const int length = m.u16(pos + 8);
        pos += 10;
        if (length == 0 || !m.inside(pos, length))
            return DNS_ERROR_BAD_RESPONSE;
        const int end = pos + length;
        DNS_Response* rec = answers.answers.add_new();
        added++;
        rec->type = type;
        rec->ttl = ttl;
        int p = pos;
        switch (type) {
        case DNS_TYPE_A:
            if (length < 4)
                return DNS_ERROR_BAD_RESPONSE;
            rec->address.set(m.p[p], m.p[p + 1], m.p[p + 2], m.p[p + 3]);
            break;
        case DNS_TYPE_NS:
        case DNS_TYPE_CNAME:
        case DNS_TYPE_PTR:
            // The name's own bytes must lie inside its record.
            if (!DNS_Resolver::read_name(message, p, &rec->text) || p > end)
                return DNS_ERROR_BAD_RESPONSE;
            break;
        case DNS_TYPE_SOA:
            if (!DNS_Resolver::read_name(message, p, &rec->text) ||
                !DNS_Resolver::read_name(message, p, &rec->text2))
                return DNS_ERROR_BAD_RESPONSE;
            if (p < pos || p + 20 > end)
                return DNS_ERROR_BAD_RESPONSE;
            rec->serial = m.u32(p);
            rec->refresh = m.u32(p + 4);
            rec->retry = m.u32(p + 8);
            rec->expire = m.u32(p + 12);
            rec->minimum = m.u32(p + 16);
            break;
        case DNS_TYPE_MX:
            if (length < 3)
                return DNS_ERROR_BAD_RESPONSE;
            rec->preference = m.u16(p);
            p += 2;
            if (!DNS_Resolver::read_name(message, p, &rec->text) || p > end)
                return DNS_ERROR_BAD_RESPONSE;
            break;
        case DNS_TYPE_TXT:
        case DNS_TYPE_SPF:
            for (bool first = true; p < end; first = false) {
                const int n = m.p[p++];
                if (p + n > end)
                    return DNS_ERROR_TXT;
                if (!first)
                    rec->text.append_bytes(" ", 1);
                rec->text.append_bytes(m.p + p, n);
                rec->text_joined.append_bytes(m.p + p, n);
                p += n;
            }
            break;
        default:
            break;
        }
        pos = end;
    }
    return added > 0 ? DNS_SUCCESS : DNS_ERROR_NO_INFORMATION;
}

} // namespace

int DNS_Resolver::parse_response(const String& message, DNS_AnswerList& answers)
{
    // A failed answer leaves no records behind: one cut short by a name
    // that did not decode would name a host made up of stray bytes.
    const int before = answers.answers.count;
    const int code = answer_records_read(message, answers);
    if (code != DNS_SUCCESS)
        answers.answers.resize(before);
    return code;
}

// --- The resolver ---

DNS_Resolver::DNS_Resolver()
{
    timeout_ms = setting_dns_timeout();
    port = setting_auto_detect_dns() ? 53 : setting_dns_port();
    dns_servers_find(servers);
}

DNS_Resolver::~DNS_Resolver() { attempts_close(); }

void DNS_Resolver::set_server(const IP_Address& address)
{
    if (address.is_null())
        return;
    servers.clear();
    servers.add(address);
}

void DNS_Resolver::set_servers(const Vector<IP_Address>& list)
{
    servers.clear();
    for (int i = 0; i < list.count; i++)
        servers.add(*list.at(i));
}

void DNS_Resolver::set_port(int port_number) { port = port_number; }

void DNS_Resolver::close() { attempts_close(); }

void DNS_Resolver::reset_socket()
{
    for (Attempt& a : attempts_) {
        if (a.socket)
            a.socket->reset();
        a.socket.reset();
    }
    attempt_count_ = 0;
}

bool DNS_Resolver::uses_system_resolver() const
{
    if (servers.count == 0)
        return true;
    switch (mode) {
    case 2: return true;
    case 1: return setting_use_os_dns();
    default: return false;
    }
}

IP_Address DNS_Resolver::next_server()
{
    int i = server_index;
    if (i < 0 || i >= servers.count)
        i = 0;
    server_index = i + 1;
    return *servers.at(i);
}

bool DNS_Resolver::abort_requested(int64_t elapsed_ms) const
{
    return abort_callback && abort_callback(elapsed_ms, timeout_ms, 0, abort_data);
}

void DNS_Resolver::attempts_close()
{
    for (Attempt& a : attempts_)
        a.socket.reset();
    attempt_count_ = 0;
}

Socket* DNS_Resolver::attempt_socket(const IP_Address& server, int& code)
{
    const int used = attempt_count_ < DNS_EXCHANGE_SOCKETS ? attempt_count_ : DNS_EXCHANGE_SOCKETS;
    for (int i = 0; i < used; i++)
        if (attempts_[i].socket && attempts_[i].server.equals(server))
            return attempts_[i].socket.get();
    // A longer list than the sockets: the oldest slot makes room.
    Attempt& slot = attempts_[attempt_count_ % DNS_EXCHANGE_SOCKETS];
    attempt_count_++;
    slot.server = server;
    slot.socket = std::make_unique<Socket>(SocketKind::datagram);
    Socket& s = *slot.socket;
    if (!s.create()) {
        code = DNS_ERROR_SOCKET;
        return nullptr;
    }
    // Port 0: the kernel picks the source port at random.
    if (has_local_address() && !s.bind_local(local_address)) {
        code = DNS_ERROR_SEND;
        return nullptr;
    }
    s.remote_port = port;
    if (!s.connect_to(server)) {
        code = DNS_ERROR_SEND;
        return nullptr;
    }
    return &s;
}

int DNS_Resolver::query(int type, const String& name, DNS_AnswerList& answers)
{
    const uint32_t start = tick_count();
    int server_failures = 0;
    int result;
    for (;;) {
        result = exchange(type, name, answers, start);
        if (result == DNS_ERROR_SERVER_FAILURE && ++server_failures == 3)
            break;
        if (result != DNS_ERROR_TCP_REFUSED && result != DNS_ERROR_SERVER_FAILURE)
            break;
        close();
        if (static_cast<int64_t>(timeout_ms) - ticks_since(start) < 200)
            break;
        pf_sleep_ms(200);
    }
    if (result != DNS_SUCCESS)
        g_statistics.failures++;
    return result;
}

namespace {

// Closes the exchange's sockets however it ends.
struct AttemptsCloser {
    DNS_Resolver& resolver;
    ~AttemptsCloser() { resolver.close(); }
};

// A 16-bit ID other than 0 and 65,535, from the system's random source.
bool random_query_id(uint16_t& id)
{
    for (int tries = 0; tries < 16; tries++) {
        if (!pf_random_bytes(&id, sizeof id))
            return false;
        if (id != 0 && id != 0xFFFF)
            return true;
    }
    return false;
}

} // namespace

int DNS_Resolver::exchange(int type, const String& name, DNS_AnswerList& answers, uint32_t start_tick)
{
    g_statistics.queries++;
    if (name.length < 4 || name.length > 255)
        return DNS_ERROR_INVALID_DOMAIN;
    if (servers.count == 0)
        return DNS_ERROR_NO_SERVER;
    uint16_t id = 0;
    if (!random_query_id(id))
        return DNS_ERROR_SEND;
    String request;
    if (!dns_request_build(id, type, name, request))
        return DNS_ERROR_INVALID_DOMAIN;

    AttemptsCloser closer{*this};
    attempts_close();
    uint32_t next_send = start_tick;
    uint32_t interval = 1000;
    int sends = 0;
    String datagram;
    char buffer[k_datagram_max];
    for (;;) {
        if (tick_reached(tick_count(), next_send)) {
            int code = DNS_SUCCESS;
            Socket* s = attempt_socket(next_server(), code);
            if (!s)
                return code;
            if (!s->send(request.data, request.length))
                return DNS_ERROR_SEND;
            if (sends++ > 0)
                g_statistics.request_repeats++;
            next_send += interval;
            interval += 1000;
        }

        // Wait for a datagram on any of the sockets, until the next send or
        // the end of the time, and never longer than one slice.
        const int64_t elapsed = ticks_since(start_tick);
        int64_t wait = static_cast<int64_t>(timeout_ms) - elapsed;
        const int64_t to_send = ticks_difference64(next_send, tick_count());
        if (to_send < wait)
            wait = to_send;
        if (wait > k_receive_slice_ms)
            wait = k_receive_slice_ms;
        if (wait < 0)
            wait = 0;
        PfPollFd polls[DNS_EXCHANGE_SOCKETS];
        Socket* polled[DNS_EXCHANGE_SOCKETS];
        uint32_t n = 0;
        for (Attempt& a : attempts_)
            if (a.socket && a.socket->handle != PF_INVALID_SOCKET) {
                polls[n] = PfPollFd{a.socket->handle, PF_POLLIN, 0};
                polled[n++] = a.socket.get();
            }
        if (pf_wsa_poll(polls, n, static_cast<int>(wait)) > 0) {
            for (uint32_t k = 0; k < n; k++) {
                if (!polls[k].revents)
                    continue;
                // One datagram; an error here (a server's port closed) is
                // consumed and the wait goes on for the others.
                const int got = pf_recv(polled[k]->handle, buffer, k_datagram_max, 0);
                if (got < 0)
                    continue;
                datagram.set(buffer, got);
                int why = DNS_SUCCESS;
                if (!dns_response_matches(datagram, request, why)) {
                    if (why == DNS_ERROR_REQUEST_ID)
                        g_statistics.wrong_request_answered++;
                    g_statistics.bad_responses++;
                    continue;
                }
                if (Bytes(datagram).u16(2) & k_flag_truncated)
                    return exchange_tcp(request, answers, start_tick);
                return parse_response(datagram, answers);
            }
        }

        const int64_t spent = ticks_since(start_tick);
        if (static_cast<int64_t>(timeout_ms) - spent <= 0) {
            g_statistics.timeouts++;
            return DNS_ERROR_TIMEOUT;
        }
        if (abort_requested(spent)) {
            g_statistics.aborted_queries++;
            return DNS_ERROR_ABORTED;
        }
    }
}

int DNS_Resolver::exchange_tcp(const String& request, DNS_AnswerList& answers, uint32_t start_tick)
{
    g_statistics.truncations++;
    Socket tcp(SocketKind::stream);
    tcp.remote_address = next_server();
    tcp.remote_port = port;
    if (!tcp.create())
        return DNS_ERROR_SOCKET;
    if (has_local_address())
        tcp.bind_local(local_address);
    if (!tcp.connect())
        return tcp.last_error == PF_WSAECONNREFUSED ? DNS_ERROR_TCP_REFUSED : DNS_ERROR_CONNECT;
    if (abort_requested(ticks_since(start_tick))) {
        g_statistics.aborted_queries++;
        return DNS_ERROR_ABORTED;
    }
    String framed;
    put_u16(framed, static_cast<uint32_t>(request.length));
    framed.append(request);
    if (!tcp.send(framed.data, framed.length))
        return DNS_ERROR_SEND;
    tcp.timeout_ms = timeout_ms > 0 ? static_cast<uint32_t>(timeout_ms) : 0;
    uint8_t prefix[2];
    if (!tcp.read_exact(prefix, 2))
        return DNS_ERROR_RECEIVE_LENGTH;
    const int length = prefix[0] << 8 | prefix[1];
    if (length < k_header_size)
        return DNS_ERROR_SHORT_RESPONSE;
    String answer;
    char* into = answer.set_length(length);
    if (!into || !tcp.read_exact(into, length))
        return DNS_ERROR_RECEIVE_BODY;
    tcp.close();
    // Over TCP the answer comes from the server we connected to; it must
    // still be the answer to our question.
    int why = DNS_SUCCESS;
    if (!dns_response_matches(answer, request, why)) {
        if (why == DNS_ERROR_REQUEST_ID)
            g_statistics.wrong_request_answered++;
        g_statistics.bad_responses++;
        return why;
    }
    return parse_response(answer, answers);
}

} // namespace kx
