#pragma once
// The program's own DNS client: the resolver object, one question put on
// the wire and answered (RFC 1035 over UDP, TCP when the answer comes back
// truncated), the decoder of answer messages, and the result codes with the
// texts every DNS caller shows.
//
// One question per message, recursion desired; only the answer section is
// read. Each exchange asks from fresh connected UDP sockets (one per name
// server asked, on a port the kernel picks at random) with an identifier
// from the system's random source, and takes only an answer whose sender,
// identifier and question all match the request: the look-up caches keep
// answers for an hour and are shared by every thread, so a forged answer
// must not get in.
//
// A DNS_Resolver belongs to one thread at a time; each worker makes its
// own. The statistics counters are process-wide and atomic.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "net/kx_dns_statistics.h"
#include "net/kx_ip_address.h"
#include "net/kx_socket.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kx {

// --- Result codes (0 = success); dns_error_text gives their texts ---
enum DnsResult : int {
    DNS_SUCCESS = 0,
    DNS_ERROR_SOCKET = 1,           // "Unable to create socket"
    DNS_ERROR_CONNECT = 2,          // "Unable to connect to server"
    DNS_ERROR_SEND = 3,             // "Unable to send request"
    DNS_ERROR_NO_INFORMATION = 4,   // "No information available for the domain"
    DNS_ERROR_RECEIVE_LENGTH = 5,   // "Unable to fetch response" (TCP length)
    DNS_ERROR_RECEIVE_BODY = 6,     // "Unable to fetch response" (TCP body)
    DNS_ERROR_RECEIVE = 7,          // "Unable to fetch response"
    DNS_ERROR_INVALID_DOMAIN = 8,   // "Invalid domain requested"
    DNS_ERROR_REQUEST_ID = 9,       // "... returned an invalid Request ID"
    DNS_ERROR_RESPONSE_CODE = 10,   // "... returned an invalid Response Code"
    DNS_ERROR_QUESTION_COUNT = 11,  // "... returned an invalid Question Count"
    DNS_ERROR_OTHER_DOMAIN = 12,    // "... returned a different domain"
    DNS_ERROR_BAD_RESPONSE = 13,    // "... returned an invalid response"
    DNS_ERROR_FORMAT = 14,          // RCODE 1
    DNS_ERROR_SERVER_FAILURE = 15,  // RCODE 2
    DNS_ERROR_NAME = 16,            // RCODE 3 "Domain does not exist"
    DNS_ERROR_NOT_IMPLEMENTED = 17, // RCODE 4
    DNS_ERROR_REFUSED = 18,         // RCODE 5
    DNS_ERROR_SHORT_RESPONSE = 19,  // TCP answer under 12 bytes
    DNS_ERROR_NO_SERVER = 20,       // "No DNS server is set"
    DNS_ERROR_TIMEOUT = 21,         // "Timeout waiting for DNS server to respond"
    DNS_ERROR_ANSWER_COUNT = 22,    // "... returned an invalid Answer Count"
    DNS_ERROR_ABORTED = 23,         // "DNS query aborted by the user"
    DNS_ERROR_TXT = 24,             // "A TXT record is not in legal format"
    DNS_ERROR_YXDOMAIN = 25,        // RCODE 6
    DNS_ERROR_YXRRSET = 26,         // RCODE 7
    DNS_ERROR_NXRRSET = 27,         // RCODE 8
    DNS_ERROR_NOTAUTH = 28,         // RCODE 9
    DNS_ERROR_NOTZONE = 29,         // RCODE 10
    DNS_ERROR_TCP_REFUSED = 30,     // "The DNS server refused a TCP connection"
    DNS_ERROR_UNKNOWN = 31,         // system path: "An unknown error occurred."
    DNS_ERROR_CONNECTION_RESET = 32,// system path
    DNS_ERROR_NO_INTERNET = 33,     // system path
};

// The fixed text of a result code; "Unknown" for any other number.
const char* dns_error_text(int code);
// True for the codes that say asking again is pointless: 8, 16, 17, 20, 33.
bool dns_error_is_permanent(int code);

// --- Record types the client asks for or decodes ---
enum DnsType : int {
    DNS_TYPE_A = 1,
    DNS_TYPE_NS = 2,
    DNS_TYPE_CNAME = 5,
    DNS_TYPE_SOA = 6,
    DNS_TYPE_PTR = 12,
    DNS_TYPE_MX = 15,
    DNS_TYPE_TXT = 16,
    DNS_TYPE_SPF = 99,
};

// One answer record as decoded (the system resolver path fills the same).
struct DNS_Response {
    int32_t type = -1;
    uint32_t preference = 0; // MX
    // NS, CNAME, PTR: the name; MX: the exchange; SOA: MNAME; TXT and SPF:
    // the character-strings joined by one space.
    String text;
    // TXT and SPF: the character-strings joined without separator, as DKIM
    // keys and SPF policies are read (RFC 6376 3.6.2.2, RFC 7208 3.3).
    String text_joined;
    IP_Address address; // A
    uint32_t ttl = 0;   // seconds, as received; nothing uses it
    String text2;       // SOA: RNAME
    uint32_t serial = 0, refresh = 0, retry = 0, expire = 0, minimum = 0; // SOA
};

// Orders two records by MX preference, smaller first; equal preferences by
// their text, byte by byte. The MX look-ups sort with it.
int dns_response_compare_mx(const DNS_Response& a, const DNS_Response& b);

// Where a query's records go. Decoding stops adding once the vector holds
// max_answers.
struct DNS_AnswerList {
    int32_t max_answers = 200;
    Vector<DNS_Response> answers;
};

// Asked while a query waits: (elapsed ms, the query's time-out in ms, always
// 0, the resolver's abort_data); true ends the query with 23.
using DnsAbortCallback = bool (*)(int64_t elapsed_ms, int64_t timeout_ms, int32_t zero, void* data);


// The longest decoded name: RFC 1035's 255 octets on the wire.
constexpr int DNS_NAME_MAX = 255;
// Name servers one exchange asks at most, each from its own socket.
constexpr int DNS_EXCHANGE_SOCKETS = 8;

class DNS_Resolver {
public:
    // The whole time one query may take (setting DNS_Timeout).
    int32_t timeout_ms = 30000;
    // The name servers, in order of preference.
    Vector<IP_Address> servers;
    // Round-robin index into servers; persists across queries.
    int32_t server_index = 0;
    DnsAbortCallback abort_callback = nullptr;
    void* abort_data = nullptr;
    // When set, every socket of the resolver is bound to it before use.
    IP_Address local_address;
    // 0: always this client; 1: the system resolver when setting Use_OS_DNS
    // is on; 2: always the system resolver.
    int32_t mode = 1;
    // The DNS port: 53 with AutoDetectDNS on, else setting DNS_Port.
    int32_t port = 53;

    // Reads the settings and the name servers (dns_servers_find).
    DNS_Resolver();
    ~DNS_Resolver();
    DNS_Resolver(const DNS_Resolver&) = delete;
    DNS_Resolver& operator=(const DNS_Resolver&) = delete;

    // The list becomes exactly that address; 0.0.0.0 changes nothing.
    void set_server(const IP_Address& address);
    // The list becomes the given addresses, in order.
    void set_servers(const Vector<IP_Address>& list);
    void set_port(int port_number);
    // Closes the resolver's sockets.
    void close();
    // Forgets the sockets without closing them (their owning thread was
    // ended and the descriptors may be reused already).
    void reset_socket();
    bool has_local_address() const { return !local_address.is_null(); }
    // True with no servers; else mode 2, or mode 1 with Use_OS_DNS on.
    bool uses_system_resolver() const;

    // One question with its retries: a server failure is asked up to three
    // times, a refused TCP connection while time remains, 200 ms apart.
    // name is ASCII already. The records go into answers.
    int query(int type, const String& name, DNS_AnswerList& answers);
    // One attempt: build, send, wait, receive, decode.
    int exchange(int type, const String& name, DNS_AnswerList& answers, uint32_t start_tick);
    // Decodes one whole response message (RCODE, counts, the answer records).
    // Any name that does not decode (read_name false), or whose own bytes
    // run past its record, fails the answer with 13. A failed answer adds no
    // records to answers, not even those read before the failing one.
    static int parse_response(const String& message, DNS_AnswerList& answers);
    // Reads the possibly compressed name at position into out (null: skip it)
    // and moves position past it. Bounded: at most 100 pointers are taken,
    // at most DNS_NAME_MAX bytes are produced and nothing outside the
    // message is read. A pointer must lead back, to a name that begins
    // after the header and before the labels that led to it, so pointers
    // cannot loop. False, with out holding what was read so far, when the
    // name breaks a rule: it runs past the message, a pointer leads into
    // the header, to itself or ahead, the hundredth pointer, a label type
    // other than a length of up to 63 or a pointer (0x40-0xBF), or more
    // than 255 bytes.
    static bool read_name(const String& message, int& position, String* out);
    // The round-robin choice of server.
    IP_Address next_server();
    bool abort_requested(int64_t elapsed_ms) const;

    // --- The look-ups (kx_dns_lookup.cpp): codes as above ---
    int lookup_a(const String& name, IP_Address& out, uint32_t flags);
    int lookup_mx(const String& domain, String& out, uint32_t flags);
    int lookup_mx_list(const String& domain, Vector<String>& out);
    int lookup_mx_records(const String& domain, Vector<DNS_Response>& out);
    int lookup_ns(const String& name, String& out);
    int lookup_ptr(const IP_Address& address, String& out);
    int lookup_txt(const String& name, String& out);
    // lookup_txt with each record's strings joined without separator.
    int lookup_txt_joined(const String& name, String& out);
    int lookup_spf(const String& domain, String& out);
    int blocklist_check(const char* zone, const IP_Address& address);

private:
    // lookup_txt and lookup_txt_joined.
    int txt_lookup(const String& name, bool joined, String& out);
    // The sockets of the running exchange: one per server asked, each
    // connected to its server, so the kernel drops datagrams from anyone
    // else. Closed when the exchange ends, so every exchange gets new ports.
    struct Attempt {
        std::unique_ptr<Socket> socket;
        IP_Address server;
    };
    Attempt attempts_[DNS_EXCHANGE_SOCKETS];
    int attempt_count_ = 0;

    // The socket connected to server (made on first use); null on failure
    // with the result code in code.
    Socket* attempt_socket(const IP_Address& server, int& code);
    void attempts_close();
    // The truncated answer's retry over TCP, to the next server.
    int exchange_tcp(const String& request, DNS_AnswerList& answers, uint32_t start_tick);
};

// Builds the request message for one question (id, RD set, QDCOUNT 1).
// False (code 8) when the name is not 4..255 bytes, or has an empty label
// or one over 63 bytes; one trailing dot is allowed and dropped.
bool dns_request_build(uint16_t id, int type, const String& name, String& out);

// Whether response answers the request: QR set, the same ID, one question
// with the same name (ignoring ASCII case), type and class. code says why
// not (9 wrong ID, 11 question count, 12 other name or type, 13 too short).
bool dns_response_matches(const String& response, const String& request, int& code);

} // namespace kx
