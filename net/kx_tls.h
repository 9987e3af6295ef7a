#pragma once
// The TLS client every protocol embeds (POP3, IMAP, SMTP, HTTP), over the
// descriptor of an already connected Socket, on OpenSSL 3.
//
// Every handshake verifies the peer: the chain against the trust store and
// the certificate against the server's name, or, when no name is given,
// against the address the socket is connected to. A handshake whose check
// fails fails, and the transcript says why (the certificate's subject and
// issuer and the library's verdict: expired, wrong name, unknown issuer
// ...). What a mailbox's TLS mode changes is decided by the protocols
// (whether a server that offers no TLS may be spoken to in plain text);
// no mode lets a certificate that fails the check through, so no password
// goes to a server that could not prove who it is.
//
// The trust store is the certificate stand-in's "ROOT" store (the system's
// CA bundle and the user's own trusted roots, platform/security/pf_crypt.h)
// unless the caller hands its own (tls_trust_store_set): one store per
// process, built once and shared by every session.
//
// Waiting for the peer (handshake, reads, writes) is bounded by the
// session's timeout_ms; a wait that runs out fails with the Winsock error
// 10060 in last_error and in the thread's last error.
//
// One session belongs to the thread that owns its protocol object. The
// library's start, the trust store and the exit clean-up are shared and kept
// under one lock.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

struct ssl_st;
struct ssl_ctx_st;

namespace kx {

// The mailbox TLS mode (a stored setting: the values are fixed).
enum TlsMode : uint32_t {
    TLS_MODE_DISABLED = 0,
    TLS_MODE_OPTIONAL = 1,
    TLS_MODE_REQUIRED = 2,
    TLS_MODE_CERTIFIED = 3,
};

// "Disabled", "Optional", "Required", "Certified"; null for other values.
const char* tls_mode_name(uint32_t mode);
// Appends the four mode names; each one's index in the list is its value
// when the list was empty.
void tls_mode_names_add(Vector<String>& list);

class SSL_Session {
public:
    ssl_ctx_st* context = nullptr;
    ssl_st* connection = nullptr;
    // The longest wait for the peer within one operation.
    uint32_t timeout_ms = 30000;
    // The Winsock error of the last operation (10060 on a time-out, 10054 on
    // a reset ...), 0 when it had none.
    int last_error = 0;

    SSL_Session() = default;
    ~SSL_Session() { free(); }
    SSL_Session(const SSL_Session&) = delete;
    SSL_Session& operator=(const SSL_Session&) = delete;

    bool active() const { return connection != nullptr; }

    // The context and the connection over the socket; false without a
    // socket or when the library refuses.
    bool negotiate(int socket_handle);
    // The whole client handshake, its lines appended to the transcript
    // (which may be null).
    bool create(int socket_handle, String* transcript, const char* server_name);
    // The TLS server name indication and, for the checks, the name the
    // certificate must carry (an IP address is checked as an address and
    // not sent as a name). Null or empty: the certificate must carry the
    // address the socket is connected to.
    void server_name_set(const char* name);
    // SSL_connect: above 0 on success. A failure whose cause is the
    // certificate writes the certificate's subject and issuer and the
    // verdict into the transcript.
    int handshake(String* transcript);
    // Up to 16,384 bytes into the string; the count, or 0 or less (the
    // string emptied) on failure, the close of the connection or a time-out.
    int read(String& out);
    // Writes all of the text; its length, or 0 or less on failure.
    int write(const String& text);
    int write_text(const char* text);
    // Sends the close notification.
    void shutdown();
    void free();
    // SSL_get_error for a result of read, write or handshake.
    int error_code(int result);
    // Whether the last handshake failed because the peer answered in plain
    // text (a greeting where a TLS record belongs), before any certificate.
    bool peer_spoke_plain() const { return plain_peer_; }
    // The certificate check's verdict of the last handshake (an X509_V_
    // code: 0 when it passed or never ran).
    long verify_result() const;
    // The subject and issuer of the peer's certificate and the verdict on
    // it into the transcript; true when it verified.
    bool certificate_check(String* transcript);
    // "%s%s, cipher=%s, bits=%d\r\n" with the prefix (">SSL negotiated, "
    // when null), the protocol, the cipher and its bits.
    void negotiated_report(String* transcript, const char* prefix = nullptr);

private:
    template <class Op>
    int run_waiting(Op op);
    int write_bytes(const void* p, int n);
    // Sets the connected address as the name to check when no name was
    // given; false when the socket has none.
    bool peer_address_expect();
    int last_ssl_error_ = 0;
    bool name_given_ = false;
    bool plain_peer_ = false;
};

// Starts the library once per process and loads the trust store.
void tls_init();
// Reads the "ROOT" store (the system's CA bundle and the user's own trusted
// roots) again and puts it in place as the trust store; false, and the
// store unchanged, when it cannot be read (with no store at all nothing
// verifies).
bool root_certificates_load();
// Where the user puts a certificate authority's certificate (or a server's
// own self-signed one) to trust it: the folder of the user's own roots.
String user_roots_folder();
// Makes the certificates of a PEM file the process's trust store in place
// of the system's (null or empty: the system's again). False, and the store
// unchanged, when the file holds no certificate.
bool tls_trust_store_set(const char* pem_path);
// Reads the trust store again from where it came from (the "ROOT" store,
// or the PEM file given to tls_trust_store_set), so that a root added
// since counts; false, and the store unchanged, when it cannot be read.
bool tls_trust_store_reload();
// Frees the shared state; registered to run at exit by tls_init.
void tls_cleanup_at_exit();

// The text of an SSL_get_error code.
const char* ssl_error_text(int code);
// The library's words for a certificate check's verdict (an X509_V_ code,
// as verify_result gives it): "certificate has expired", "hostname
// mismatch", "self-signed certificate" ...
const char* tls_verify_error_text(long code);
// Drains the library's error queue into one text.
String openssl_error_queue_text();
// The library's own version line ("OpenSSL 3.0.x  <date>").
String openssl_version_text();

} // namespace kx
