#include "net/kx_tls.h"

#include "net/kx_socket.h"

#include "core/threads/kx_thread_lock.h"
#include "platform/net/pf_socket.h"
#include "platform/runtime/pf_error.h"
#include "platform/security/pf_crypt.h"
#include "system/time/kx_ticks.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {

namespace {

constexpr int k_read_size = 16384;

// The library's start and the trust store, under one lock.
CriticalSection g_tls_lock;
bool g_tls_initialised = false;
bool g_tls_exit_registered = false;
X509_STORE* g_trust_store = nullptr;
// The PEM file a caller made the trust store (tls_trust_store_set); empty
// for the system's "ROOT" store.
std::string g_trust_pem;

void tls_cleanup_at_exit_entry() { tls_cleanup_at_exit(); }

// Replaces the shared store (the lock held).
void trust_store_replace(X509_STORE* store)
{
    if (g_trust_store)
        X509_STORE_free(g_trust_store);
    g_trust_store = store;
}

// The certificate stand-in's "ROOT" store, each certificate by its
// encoding, as the library's trust store; null when it cannot be read.
X509_STORE* system_store_new()
{
    pf_cert_store* roots = pf_cert_store_open_system("ROOT");
    if (!roots)
        return nullptr;
    X509_STORE* store = X509_STORE_new();
    std::string der;
    for (size_t i = 0, n = pf_cert_store_count(roots); store && i < n; ++i) {
        if (!pf_cert_encoded(pf_cert_store_at(roots, i), der))
            continue;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        // A certificate that does not decode is skipped; one listed twice
        // (a root in both places) is refused by the store and kept once.
        if (cert) {
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
    }
    pf_cert_store_close(roots);
    ERR_clear_error();
    return store;
}

// The verdicts that a certificate of the issuer in the user's own roots
// would turn into a pass.
bool issuer_unknown(long verdict)
{
    return verdict == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT || verdict == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
           verdict == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE || verdict == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
           verdict == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
}

// One-line form of a certificate name.
void name_line(String* transcript, const char* label, X509_NAME* name)
{
    char text[512];
    X509_NAME_oneline(name, text, sizeof text);
    transcript->append_format(">SSL %s: %s\r\n", label, text);
}

// An IPv4 or IPv6 literal: checked as an address, never sent as SNI.
bool is_address_literal(const char* name)
{
    ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(name);
    if (!bytes) {
        ERR_clear_error();
        return false;
    }
    ASN1_OCTET_STRING_free(bytes);
    return true;
}

} // namespace

const char* tls_mode_name(uint32_t mode)
{
    static const char* const names[] = {"Disabled", "Optional", "Required", "Certified"};
    return mode < 4 ? names[mode] : nullptr;
}

void tls_mode_names_add(Vector<String>& list)
{
    for (uint32_t mode = TLS_MODE_DISABLED; mode <= TLS_MODE_CERTIFIED; mode++)
        list.add(String::from_cstr(tls_mode_name(mode)));
}

void tls_init()
{
    CriticalSectionGuard guard(g_tls_lock);
    if (g_tls_initialised)
        return;
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);
    if (!g_trust_store)
        trust_store_replace(system_store_new());
    g_tls_initialised = true;
    if (!g_tls_exit_registered) {
        g_tls_exit_registered = true;
        std::atexit(tls_cleanup_at_exit_entry);
    }
}

bool root_certificates_load()
{
    X509_STORE* store = system_store_new();
    if (!store)
        return false;
    CriticalSectionGuard guard(g_tls_lock);
    trust_store_replace(store);
    return true;
}

String user_roots_folder()
{
    char path[4096];
    if (!pf_cert_user_roots_location_get(path, sizeof path))
        return String();
    return String::from_cstr(path);
}

bool tls_trust_store_set(const char* pem_path)
{
    tls_init();
    if (!pem_path || !*pem_path) {
        if (!root_certificates_load())
            return false;
        CriticalSectionGuard guard(g_tls_lock);
        g_trust_pem.clear();
        return true;
    }
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return false;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file());
    if (!lookup || X509_LOOKUP_load_file(lookup, pem_path, X509_FILETYPE_PEM) < 1) {
        X509_STORE_free(store);
        ERR_clear_error();
        return false;
    }
    CriticalSectionGuard guard(g_tls_lock);
    trust_store_replace(store);
    g_trust_pem = pem_path;
    return true;
}

bool tls_trust_store_reload()
{
    tls_init();
    std::string pem;
    {
        CriticalSectionGuard guard(g_tls_lock);
        pem = g_trust_pem;
    }
    return pem.empty() ? root_certificates_load() : tls_trust_store_set(pem.c_str());
}

void tls_cleanup_at_exit()
{
    CriticalSectionGuard guard(g_tls_lock);
    if (!g_tls_initialised)
        return;
    g_tls_initialised = false;
    // The library frees its own global state at exit by itself; what is
    // left here is the store this layer holds.
    trust_store_replace(nullptr);
}

const char* ssl_error_text(int code)
{
    switch (code) {
    case 0: return "Success";
    case 1: return "SSL module internal error";
    case 2: return "Read incomplete";
    case 3: return "Write incomplete";
    case 4: return "Callback incomplete";
    case 5: return "System I/O error";
    case 6: return "Connection closed";
    case 7: return "Connect incomplete";
    case 8: return "Accept incomplete";
    case 9: return "An asynchronous engine is still processing data";
    case 10: return "There are no async jobs available in the pool";
    case 11: return "Handshake suspended";
    default: return "Unknown";
    }
}

const char* tls_verify_error_text(long code) { return X509_verify_cert_error_string(code); }

String openssl_error_queue_text()
{
    String out;
    char buf[256];
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        ERR_error_string_n(e, buf, sizeof buf);
        out.append_cstr(buf);
    }
    return out;
}

String openssl_version_text() { return String::from_cstr(OpenSSL_version(OPENSSL_VERSION)); }

// --- SSL_Session ---

bool SSL_Session::negotiate(int socket_handle)
{
    if (socket_handle < 0)
        return false;
    tls_init();
    free();
    context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return false;
    SSL_CTX_set_options(context, SSL_OP_NO_SSLv3 | SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_AUTO_RETRY);
    // A certificate that fails the check stops the handshake, whatever the
    // caller goes on to send.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    {
        CriticalSectionGuard guard(g_tls_lock);
        if (g_trust_store)
            SSL_CTX_set1_cert_store(context, g_trust_store);
    }
    connection = SSL_new(context);
    if (!connection || SSL_set_fd(connection, socket_handle) != 1) {
        free();
        return false;
    }
    SSL_set_read_ahead(connection, 1);
    name_given_ = false;
    return true;
}

bool SSL_Session::create(int socket_handle, String* transcript, const char* server_name)
{
    if (socket_handle < 0) {
        if (transcript)
            transcript->append_cstr(">SSL session could not be created.  Socket handle is NULL.");
        return false;
    }
    if (!negotiate(socket_handle)) {
        if (transcript) {
            transcript->append_cstr(">SSL session could not be created.\r\n");
            transcript->append(openssl_error_queue_text());
        }
        return false;
    }
    server_name_set(server_name);
    if (handshake(transcript) > 0) {
        negotiated_report(transcript);
        return true;
    }
    return false;
}

void SSL_Session::server_name_set(const char* name)
{
    if (!connection || !name || !*name)
        return;
    if (is_address_literal(name)) {
        name_given_ = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), name) == 1;
        return;
    }
    SSL_set_tlsext_host_name(connection, name);
    name_given_ = SSL_set1_host(connection, name) == 1;
}

bool SSL_Session::peer_address_expect()
{
    uint32_t address = 0;
    if (pf_getpeername(SSL_get_fd(connection), &address, nullptr) != 0)
        return false;
    const unsigned char octets[4] = {static_cast<unsigned char>(address >> 24),
                                     static_cast<unsigned char>(address >> 16),
                                     static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address)};
    return X509_VERIFY_PARAM_set1_ip(SSL_get0_param(connection), octets, sizeof octets) == 1;
}

// Runs one library operation on the socket in non-blocking mode, waiting
// with poll() whenever the library needs the peer, until it completes,
// fails, or timeout_ms has passed since the start (then 10060). The socket
// is blocking again afterwards, as the rest of the socket layer expects.
template <class Op>
int SSL_Session::run_waiting(Op op)
{
    last_error = 0;
    pf_wsa_set_last_error(0);
    const int fd = SSL_get_fd(connection);
    uint32_t on = 1;
    pf_ioctlsocket(fd, PF_FIONBIO, &on);
    const uint32_t start = tick_count();
    int result;
    for (;;) {
        ERR_clear_error();
        errno = 0;
        result = op();
        if (result > 0) {
            last_ssl_error_ = SSL_ERROR_NONE;
            break;
        }
        last_ssl_error_ = SSL_get_error(connection, result);
        if (last_ssl_error_ == SSL_ERROR_SYSCALL) {
            last_error = pf_wsa_error_from_errno(errno);
            break;
        }
        if (last_ssl_error_ != SSL_ERROR_WANT_READ && last_ssl_error_ != SSL_ERROR_WANT_WRITE)
            break;
        const uint32_t spent = ticks_since(start);
        if (spent >= timeout_ms) {
            last_error = PF_WSAETIMEDOUT;
            break;
        }
        PfPollFd p{fd, last_ssl_error_ == SSL_ERROR_WANT_READ ? PF_POLLIN : PF_POLLOUT, 0};
        const uint32_t left = timeout_ms - spent;
        if (pf_wsa_poll(&p, 1, static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left)) < 0) {
            last_error = pf_wsa_get_last_error();
            break;
        }
    }
    uint32_t off = 0;
    pf_ioctlsocket(fd, PF_FIONBIO, &off);
    pf_wsa_set_last_error(last_error);
    return result;
}

int SSL_Session::handshake(String* transcript)
{
    if (!connection)
        return 0;
    // Without a name the certificate answers for the address connected
    // to; a certificate is never taken for whatever name it carries.
    if (!name_given_ && !peer_address_expect()) {
        last_ssl_error_ = SSL_ERROR_SSL;
        last_error = 0;
        if (transcript)
            transcript->append_cstr(">SSL negotiation failed: no server name or address to check the "
                                    "certificate against.\r\n");
        return 0;
    }
    plain_peer_ = false;
    const int result = run_waiting([this] { return SSL_connect(connection); });
    if (result <= 0) {
        // A server that greets in plain text: its first bytes are no TLS
        // record, and no certificate came.
        const unsigned long e = ERR_peek_error();
        const int reason = ERR_GET_REASON(e);
        plain_peer_ = ERR_GET_LIB(e) == ERR_LIB_SSL && !SSL_get_peer_cert_chain(connection) &&
                      (reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
                       reason == SSL_R_UNKNOWN_PROTOCOL || reason == SSL_R_HTTP_REQUEST);
    }
    if (result > 0 || !transcript)
        return result;
    const int code = last_ssl_error_;
    transcript->append_format(">SSL negotiation failed, code %d: %s.\r\n", code, ssl_error_text(code));
    transcript->append(openssl_error_queue_text());
    if (!transcript->ends_with_any_of("\r\n"))
        transcript->append_cstr("\r\n");
    const long verdict = SSL_get_verify_result(connection);
    if (verdict != X509_V_OK) {
        // The certificate that was refused: the first of the chain the
        // server sent.
        STACK_OF(X509)* chain = SSL_get_peer_cert_chain(connection);
        if (X509* peer = chain && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr) {
            name_line(transcript, "subject", X509_get_subject_name(peer));
            name_line(transcript, "issuer", X509_get_issuer_name(peer));
        }
        transcript->append_format(">SSL certificate verification error %d: %s\r\n", static_cast<int>(verdict),
                                  X509_verify_cert_error_string(verdict));
        if (issuer_unknown(verdict)) {
            // An issuer no trusted root vouches for: the user's own roots
            // are the place to add a company's or a test's authority.
            const String folder = user_roots_folder();
            if (folder.length > 0)
                transcript->append_format(">To trust the issuer, put its certificate (PEM or DER) in the "
                                          "folder %s and try again.\r\n",
                                          folder.data);
        }
    }
    if ((code == SSL_ERROR_SYSCALL || last_error == PF_WSAETIMEDOUT) && last_error != 0)
        transcript->append_format(">Winsock error code %d: %s\r\n", last_error,
                                  winsock_error_text(last_error).data);
    return result;
}

int SSL_Session::read(String& out)
{
    if (!connection) {
        out.clear();
        return 0;
    }
    char* buf = out.set_length_exact_or_null(k_read_size);
    if (!buf) {
        out.clear();
        last_error = PF_ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    const int n = run_waiting([this, buf] { return SSL_read(connection, buf, k_read_size); });
    if (n < 1) {
        out.clear();
        return n;
    }
    out.set_length(n);
    return n;
}

int SSL_Session::write_bytes(const void* p, int n)
{
    if (!connection || n <= 0)
        return 0;
    return run_waiting([this, p, n] { return SSL_write(connection, p, n); });
}

int SSL_Session::write(const String& text) { return text.length > 0 ? write_bytes(text.data, text.length) : 0; }

int SSL_Session::write_text(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    return n > 0 && n < 0x7FFFFFFF ? write_bytes(text, static_cast<int>(n)) : 0;
}

void SSL_Session::shutdown()
{
    if (connection)
        run_waiting([this] { return SSL_shutdown(connection); });
}

void SSL_Session::free()
{
    if (connection)
        SSL_free(connection);
    if (context)
        SSL_CTX_free(context);
    connection = nullptr;
    context = nullptr;
}

long SSL_Session::verify_result() const { return connection ? SSL_get_verify_result(connection) : X509_V_OK; }

int SSL_Session::error_code(int result)
{
    if (!connection)
        return SSL_ERROR_SSL;
    return result > 0 ? SSL_ERROR_NONE : last_ssl_error_;
}

bool SSL_Session::certificate_check(String* transcript)
{
    X509* peer = connection ? SSL_get1_peer_certificate(connection) : nullptr;
    if (!peer) {
        if (transcript)
            transcript->append_cstr(">Failed to obtain SSL certificate.\r\n");
        return false;
    }
    const long verdict = SSL_get_verify_result(connection);
    if (transcript) {
        name_line(transcript, "subject", X509_get_subject_name(peer));
        name_line(transcript, "issuer", X509_get_issuer_name(peer));
        if (verdict != X509_V_OK)
            transcript->append_format(">SSL certificate verification error %d: %s\r\n", static_cast<int>(verdict),
                                      X509_verify_cert_error_string(verdict));
        else
            transcript->append_cstr(">SSL certificate verified\r\n");
    }
    X509_free(peer);
    return verdict == X509_V_OK;
}

void SSL_Session::negotiated_report(String* transcript, const char* prefix)
{
    if (!transcript)
        return;
    const SSL_CIPHER* cipher = connection ? SSL_get_current_cipher(connection) : nullptr;
    int alg_bits = 0;
    if (cipher)
        SSL_CIPHER_get_bits(cipher, &alg_bits);
    transcript->append_format("%s%s, cipher=%s, bits=%d\r\n", prefix ? prefix : ">SSL negotiated, ",
                              connection ? SSL_get_version(connection) : "", cipher ? SSL_CIPHER_get_name(cipher) : "",
                              alg_bits);
}

} // namespace kx
