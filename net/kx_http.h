#pragma once
// The program's own HTTP/1.1 client: one connection object makes one
// request at a time over a Socket (through its SOCKS5 proxy when it has
// one) and, for https URLs, over TLS. A request resolves the host, connects,
// sends, reads the status line, the headers and the body (chunked, counted
// by Content-Length, or up to the peer's close), follows redirects and
// repeats once on status 500. Every stage reports to an optional progress
// callback, which may abort.
//
// The result of every operation is one int: the HTTP status as the server
// sent it, or one of the client's own codes HTTP_ERROR_* (1001..1014).
//
// Safety beside the plain protocol:
// - HTTPS checks the certificate chain against the trust store and the
//   certificate against the host name (a failed check fails the handshake:
//   HTTP_ERROR_TLS_NEGOTIATION, the reason in the connection's
//   tls_failure);
// - a redirect from https to plain http is not followed (the redirect's
//   status is the result), relative locations resolve as RFC 3986 section 5
//   says, and one call makes at most ten requests along a redirect chain;
// - a redirect to another origin (scheme, host or port) carries no
//   Authorization or Cookie line of the caller's extra text, and no body:
//   a POST goes on there as a GET without its form. The origin is the one
//   the next request connects to, its URL read as that request reads it;
// - a chunked body whose size line holds no hexadecimal digit is a broken
//   response (HTTP_ERROR_UNEXPECTED_RESPONSE), never a complete body, and
//   so is one whose size or trailer line passes 4,096 bytes, however the
//   bytes arrived;
// - a body up to the close that fails before the close is a failure, also
//   under a success status other than 200;
// - a response that trickles in is cut off once it has taken
//   HTTP_RESPONSE_DEADLINE_FACTOR times inactivity_timeout
//   (HTTP_ERROR_TIMEOUT), and one call of request, its redirects and
//   repeats included, once it has taken request_timeout;
// - a response's status line and headers (HTTP_MAX_HEADER_BYTES) and its
//   body (body_limit) are bounded: a response past them fails with
//   HTTP_ERROR_UNEXPECTED_RESPONSE or HTTP_ERROR_SOCKET_READ (the latter
//   with last_error WSAENOBUFS, 10055), never by running out of memory.
//
// Connections close at the end of each request unless keep_alive is set;
// then a connection the server leaves open (a delimited body, no
// "Connection: close") serves the next request to the same host, port and
// scheme.
//
// A connection object belongs to the thread that made it and holds no lock;
// several may work at once on different threads.

#include "core/containers/kx_hash_table.h"
#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"
#include "net/kx_socket.h"
#include "net/kx_socks5.h"
#include "net/kx_tls.h"

#include <cstdint>

namespace kx {

// Request flags.
constexpr uint32_t HTTP_POST = 0x01;                    // "POST" (else "GET")
constexpr uint32_t HTTP_NO_TEMPORARY_REDIRECT = 0x02;   // do not follow 302, 303, 307
constexpr uint32_t HTTP_NO_PERMANENT_REDIRECT = 0x04;   // do not follow 301, 308
constexpr uint32_t HTTP_TLS = 0x08;                     // over TLS (set by "https:")
constexpr uint32_t HTTP_NO_PROXY = 0x10;                // only the connection's own proxy
constexpr uint32_t HTTP_HEAD = 0x20;                    // "HEAD": no body is read
constexpr uint32_t HTTP_RETURN_URL = 0x40;              // on 200 the result is the final URL
constexpr uint32_t HTTP_WIDE_URL = 0x80;                // the URL is UTF-16 text

// The client's own result codes (their texts: http_status_text).
constexpr int HTTP_ERROR_SOCKET_READ = 1001;
constexpr int HTTP_ERROR_UNEXPECTED_RESPONSE = 1002;
constexpr int HTTP_ERROR_UNKNOWN_LENGTH = 1003;
constexpr int HTTP_ERROR_EMPTY_REQUEST = 1004;
constexpr int HTTP_ERROR_CONNECT = 1005;
constexpr int HTTP_ERROR_ABORTED = 1006;
constexpr int HTTP_ERROR_TIMEOUT = 1007;
constexpr int HTTP_ERROR_DNS = 1008;
constexpr int HTTP_ERROR_CREATE_SOCKET = 1009;
constexpr int HTTP_ERROR_CREATE_TLS = 1010;
constexpr int HTTP_ERROR_TLS_NEGOTIATION = 1011;
constexpr int HTTP_ERROR_SEND = 1012;
constexpr int HTTP_ERROR_INVALID_PARAMETER = 1013;
constexpr int HTTP_ERROR_CONNECTION_DROPPED = 1014;

// Modes of HttpConnection::receive_until.
constexpr int HTTP_READ_LINE = 1;    // a CR LF must be in the buffer too
constexpr int HTTP_READ_TO_CLOSE = 2; // the peer's close ends the read with success

// The expected total of receive_until that sets no limit.
constexpr int HTTP_NO_LIMIT = 0x7FFFFFFF;
// Reads ask for at most this much at a time.
constexpr int HTTP_READ_CHUNK = 16384;
// The progress scale.
constexpr int HTTP_PROGRESS_SCALE = 10000;
// The status line and headers of one response together.
constexpr int HTTP_MAX_HEADER_BYTES = 65536;
// The most headers one response may carry.
constexpr int HTTP_MAX_HEADERS = 200;
// The default bound of a response body.
constexpr int HTTP_DEFAULT_BODY_LIMIT = 256 * 1024 * 1024;
// Requests one call makes along a redirect chain.
constexpr int HTTP_MAX_REDIRECT_REQUESTS = 10;
// One response may take at most this many times inactivity_timeout from
// its first read to its last byte: a server that sends a byte now and then
// cannot hold a request open for ever (HTTP_ERROR_TIMEOUT).
constexpr int HTTP_RESPONSE_DEADLINE_FACTOR = 10;
// The default bound of one call of request, from its start to its result
// (ms): five minutes, far more than any page, image or form the program
// fetches needs.
constexpr int HTTP_DEFAULT_REQUEST_TIMEOUT = 5 * 60 * 1000;

// Progress: position and total (always HTTP_PROGRESS_SCALE), the stage text
// (null: unchanged) and the caller's data; true aborts the request.
using HttpProgressCallback = bool (*)(int64_t position, int64_t total, const char* text, void* data);

bool http_status_is_success(int code);

// RFC 3986 section 5.2: the reference resolved against an absolute base URL
// ("scheme://authority/path?query"), dot segments removed, the fragment
// dropped. A reference with a scheme of its own is taken as it is.
String http_resolve_reference(const String& base, const String& reference);

class HttpConnection {
public:
    Socket socket;
    // The host of the current request without the port: the "Host: "
    // header and the name TLS checks.
    String host;
    HttpProgressCallback progress_callback = nullptr;
    void* progress_data = nullptr;
    // The socket time-out of every read of a response (ms).
    int poll_timeout = 20;
    int progress_position = 0;
    int progress_scale = HTTP_PROGRESS_SCALE;
    // A response read fails when no byte has come for this long (ms).
    int inactivity_timeout = 60000;
    // One call of request, redirects and repeats included, ends with
    // HTTP_ERROR_TIMEOUT once it has taken this long (ms), however steadily
    // bytes arrive; 0: no bound.
    int request_timeout = HTTP_DEFAULT_REQUEST_TIMEOUT;
    uint32_t read_start_tick = 0;
    uint32_t last_receive_tick = 0;
    // The Winsock error of the last failed connect or read.
    int last_error = 0;
    // The local address to bind before connecting; 0.0.0.0: none.
    IP_Address bind_address;
    // The URL of the last request up to and including its last "/".
    String base_url;
    // The last response's headers by lower-case name.
    HashTable<String, String> headers;
    // The parts of the last response's Content-Type, lower case.
    String content_type;
    String content_subtype;
    String charset;
    // The largest body a response may bring (bytes).
    int body_limit = HTTP_DEFAULT_BODY_LIMIT;
    // Leave a connection the server keeps open for the next request.
    bool keep_alive = false;
    // The answer is judged by its status alone: each response ends once its
    // status and headers are in, its body never read (the connection is not
    // kept), so an endless or trickling body holds nothing.
    bool status_only = false;

    HttpConnection();
    virtual ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Appends what arrives within the socket's time-out, at most limit
    // bytes; the count (0: nothing, the reason in socket.last_error).
    virtual int receive(String& buffer, int limit);
    virtual bool send(const String& text);
    virtual void tls_shutdown() {}
    virtual void tls_free() {}
    // 200, or the failure of the TLS start.
    virtual int start_tls(uint32_t flags);
    // The network's part of connect: the host resolved (unless its address
    // is given), the socket made, bound and connected to the port. 200 or a
    // client code. With receive and send, the seam through which a test or
    // a fuzz target plays the server from memory.
    virtual int open_socket(const String& name, int port, const IP_Address* address);

    // The whole request with redirects; result may be null.
    [[nodiscard]] int request(const String& url, String* result, uint32_t flags, const char* extra,
                              const IP_Address* address);
    // host may carry ":port". 200 or a client code.
    [[nodiscard]] int connect(const String& host_and_port, const IP_Address* address, uint32_t flags);
    [[nodiscard]] int send_request(const String& path, String* result, uint32_t flags, const char* extra);
    [[nodiscard]] int read_response(String* result, uint32_t flags);
    [[nodiscard]] int receive_until(String& buffer, int base, int span, int wanted, int expected_total, int mode);
    // The value of a response header (the name is lowered first), or null.
    String* header(const String& name);
    // The "content-length" when it begins with a digit (thousands commas
    // read over), else -1.
    int content_length();
    void disconnect();
    void set_proxy(const ProxySettings* proxy);
    // Reports to the callback; true means abort.
    bool progress(int position, const char* text);

    // The port of the current request (80 after construction).
    int port() const { return socket.remote_port; }
    // A wait of wait_ms cut to what is left of the running request's bound
    // (at least 1 ms).
    uint32_t wait_within_request(uint32_t wait_ms) const;

private:
    // The connection left open by keep_alive: where it goes.
    String open_host_;
    int open_port_ = 0;
    bool open_tls_ = false;
    bool reusable_ = false;
    bool reused_ = false;
    // The last response's status line came (a kept connection answered).
    bool status_line_read_ = false;
    // A call of request is running, begun at request_start_tick_.
    bool request_running_ = false;
    uint32_t request_start_tick_ = 0;
    // The running request has taken request_timeout.
    bool request_overdue() const;

    int read_body(String& buffer, String* result, int status);
    int read_chunked(String& buffer, String* result);
    void content_type_parse();
    // Whether a body of that many bytes is within body_limit; when not,
    // last_error is WSAENOBUFS.
    bool body_fits(int64_t bytes);
};

class HttpsConnection : public HttpConnection {
public:
    SSL_Session tls;
    // The TLS library's code of the last failed handshake.
    int tls_error = 0;
    // Why the last handshake failed, for the user: when the server's
    // certificate was refused, the check's verdict (tls_verify_error, an
    // X509_V_ code, and its words: "certificate has expired", "hostname
    // mismatch", "unable to get local issuer certificate" ...); else the
    // library's error. Both empty / 0 after a handshake that succeeded.
    int tls_verify_error = 0;
    String tls_failure;
    // The negotiation text of the last handshake.
    String tls_text;

    HttpsConnection() = default;
    ~HttpsConnection() override;

    int receive(String& buffer, int limit) override;
    bool send(const String& text) override;
    void tls_shutdown() override;
    void tls_free() override;
    int start_tls(uint32_t flags) override;

private:
    String scratch_;
};

} // namespace kx
