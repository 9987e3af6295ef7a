// The system's DNS client over libresolv (see platform/net/pf_dns.h).

#include "platform/net/pf_dns.h"

#include "platform/net/pf_socket.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace kx {

namespace {

// A TCP answer may be as long as its two-byte length says.
constexpr int k_answer_max = 65535;

std::mutex g_servers_lock;
uint32_t g_servers[MAXNS];
int g_server_count = 0;
int g_server_port = 53;

// Replaces the state's servers with the tests' own, when they set some.
void servers_override(res_state state)
{
    std::lock_guard<std::mutex> guard(g_servers_lock);
    if (g_server_count == 0)
        return;
    for (int i = 0; i < g_server_count; i++) {
        sockaddr_in& sa = state->nsaddr_list[i];
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(g_servers[i]);
        sa.sin_port = htons(static_cast<uint16_t>(g_server_port));
    }
    state->nscount = g_server_count;
    // Servers named in resolv.conf by IPv6 address live in the extension
    // slots, which res_ninit allocated; they must not stay beside the tests'
    // servers.
    for (int i = 0; i < MAXNS; i++) {
        std::free(state->_u._ext.nsaddrs[i]);
        state->_u._ext.nsaddrs[i] = nullptr;
    }
}

// libresolv's reason when no server answered: every server timed out, or
// every one refused (Windows sees the ICMP refusal of a UDP port as a reset
// connection); anything else travels as its Winsock number.
int status_from_send_errno(int err)
{
    switch (err) {
    case ECONNREFUSED: return PF_DNS_ERROR_CONNECTION_RESET;
    case ETIMEDOUT: return PF_DNS_ERROR_TIMEOUT;
    default: return pf_wsa_error_from_errno(err);
    }
}

// The record's data as text (see PfDnsRecord); false when the data runs
// past its record or the message.
bool record_text(const ns_msg& msg, const ns_rr& rr, PfDnsRecord& out, std::string& text)
{
    const unsigned char* rdata = ns_rr_rdata(rr);
    const int rdlength = ns_rr_rdlen(rr);
    const unsigned char* end = rdata + rdlength;
    char name[NS_MAXDNAME];
    switch (ns_rr_type(rr)) {
    case ns_t_ns:
    case ns_t_cname:
    case ns_t_ptr:
        if (ns_name_uncompress(ns_msg_base(msg), ns_msg_end(msg), rdata, name, sizeof name) < 0)
            return false;
        text = name;
        break;
    case ns_t_mx:
        if (rdlength < 3)
            return false;
        out.preference = ns_get16(rdata);
        if (ns_name_uncompress(ns_msg_base(msg), ns_msg_end(msg), rdata + 2, name, sizeof name) < 0)
            return false;
        text = name;
        break;
    case ns_t_txt:
    case ns_t_spf:
        for (const unsigned char* p = rdata; p < end;) {
            const int n = *p++;
            if (n > end - p)
                return false;
            text.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
        }
        break;
    default: break;
    }
    return true;
}

} // namespace

void pf_dns_query_servers_set(const uint32_t* addresses, int count, int port)
{
    std::lock_guard<std::mutex> guard(g_servers_lock);
    if (!addresses || count < 0)
        count = 0;
    g_server_count = count < MAXNS ? count : MAXNS;
    for (int i = 0; i < g_server_count; i++)
        g_servers[i] = addresses[i];
    g_server_port = port >= 1 && port <= 65535 ? port : 53;
}

int pf_dns_query(const char* name, int type, uint32_t options, PfDnsRecordSink sink, void* data)
{
    (void)options; // libresolv has no cache to bypass
    if (!name || !*name)
        return PF_DNS_ERROR_INVALID_NAME;
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return PF_DNS_ERROR_NO_DNS_SERVERS;
    servers_override(&state);
    // libresolv's own default when resolv.conf names no server is the local
    // host; a configuration with none at all is reported as Windows does.
    if (state.nscount == 0) {
        res_nclose(&state);
        return PF_DNS_ERROR_NO_DNS_SERVERS;
    }

    unsigned char question[NS_PACKETSZ];
    const int question_length =
        res_nmkquery(&state, ns_o_query, name, ns_c_in, type, nullptr, 0, nullptr, question, sizeof question);
    if (question_length < 0) {
        res_nclose(&state);
        return PF_DNS_ERROR_INVALID_NAME;
    }
    std::unique_ptr<unsigned char[]> answer(new unsigned char[k_answer_max]);
    std::memset(answer.get(), 0, NS_HFIXEDSZ);
    errno = 0;
    const int answer_length = res_nsend(&state, question, question_length, answer.get(), k_answer_max);
    const int send_errno = errno;
    res_nclose(&state);
    if (answer_length < 0) {
        // libresolv moves on from a server that answers SERVFAIL, NOTIMP or
        // REFUSED and, when none is left, reports a time-out; the answer it
        // dropped is still in the buffer, and its RCODE is the real reason.
        const HEADER* header = reinterpret_cast<const HEADER*>(answer.get());
        const HEADER* asked = reinterpret_cast<const HEADER*>(question);
        if (header->qr && header->id == asked->id && header->rcode != ns_r_noerror)
            return PF_DNS_ERROR_RCODE_BASE + header->rcode;
        return status_from_send_errno(send_errno);
    }

    ns_msg msg;
    if (ns_initparse(answer.get(), answer_length, &msg) != 0)
        return PF_DNS_ERROR_INVALID_DATA;
    const int rcode = ns_msg_getflag(msg, ns_f_rcode);
    if (rcode != ns_r_noerror)
        return PF_DNS_ERROR_RCODE_BASE + rcode;
    const int count = ns_msg_count(msg, ns_s_an);
    if (count == 0)
        return PF_DNS_INFO_NO_RECORDS;
    std::string text;
    for (int i = 0; i < count; i++) {
        ns_rr rr;
        if (ns_parserr(&msg, ns_s_an, i, &rr) != 0)
            return PF_DNS_ERROR_INVALID_DATA;
        PfDnsRecord record;
        record.type = ns_rr_type(rr);
        record.ttl = ns_rr_ttl(rr);
        text.clear();
        if (!record_text(msg, rr, record, text))
            return PF_DNS_ERROR_INVALID_DATA;
        record.text = text.c_str();
        record.text_length = static_cast<int>(text.size());
        if (sink)
            sink(record, data);
    }
    return PF_DNS_SUCCESS;
}

} // namespace kx
