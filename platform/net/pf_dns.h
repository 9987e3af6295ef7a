#pragma once
// The system's DNS client, in the shape of Windows' DnsQuery_A: one question
// of a given type to the name servers of the machine's configuration
// (/etc/resolv.conf, through libresolv), answered with the records of the
// answer section and a Windows DNS status.
//
// libresolv keeps no cache of its own, so every question reaches a server;
// the bypass-cache option is accepted and has nothing to bypass. Answers
// that come back truncated are asked again over TCP by libresolv itself.
// Safe from any thread: each call works on its own resolver state.

#include <cstdint>

namespace kx {

// Windows DNS statuses the call returns.
constexpr int PF_DNS_SUCCESS = 0;
constexpr int PF_DNS_ERROR_INVALID_DATA = 13;        // an answer that does not parse
constexpr int PF_DNS_ERROR_INVALID_NAME = 123;       // the name cannot be put in a question
constexpr int PF_DNS_ERROR_TIMEOUT = 1460;           // no server answered in time
constexpr int PF_DNS_ERROR_RCODE_BASE = 9000;        // + the answer's RCODE (9001 .. 9015)
constexpr int PF_DNS_INFO_NO_RECORDS = 9501;         // the name exists, the type has no record
constexpr int PF_DNS_ERROR_NO_DNS_SERVERS = 9852;    // the configuration names no server
constexpr int PF_DNS_ERROR_CONNECTION_RESET = 10054; // a server's port is closed (ICMP refused)

// Options.
constexpr uint32_t PF_DNS_QUERY_BYPASS_CACHE = 8;

// One record of the answer section. text is valid only during the call:
// NS, CNAME and PTR: the name; MX: the exchange (after preference); TXT and
// SPF (99): the character-strings concatenated without separator; names
// come without the trailing dot ("." alone for the root). Other types: empty.
struct PfDnsRecord {
    int type = 0;
    uint32_t ttl = 0;
    uint32_t preference = 0;
    const char* text = "";
    int text_length = 0;
};

using PfDnsRecordSink = void (*)(const PfDnsRecord& record, void* data);

// Asks for name's records of type (class IN) and hands every record of the
// answer section, in order, to sink. Returns 0 when the answer held records,
// else the status: 9501 when it held none, 9000 + RCODE for a failing
// answer (9003 the name does not exist), 1460 when no answer came, 10054
// when the server's port refused, 123 for a name that does not fit a
// question, 13 for an answer that does not parse, 9852 when the
// configuration cannot be read; another failure to reach a server gives
// its Winsock number.
int pf_dns_query(const char* name, int type, uint32_t options, PfDnsRecordSink sink, void* data);

// Tests point the system path at a server of their own: these addresses
// (first octet most significant) and port replace the configuration's
// servers for every later pf_dns_query; count 0 goes back to the
// configuration.
void pf_dns_query_servers_set(const uint32_t* addresses, int count, int port);

} // namespace kx
