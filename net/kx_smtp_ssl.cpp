#include "net/kx_smtp_ssl.h"

#include "message/kx_email.h"
#include "platform/net/pf_socket.h"

#include <openssl/ssl.h>

namespace kx {

SMTP_SSL_Connection::~SMTP_SSL_Connection()
{
    tls.free();
}

void SMTP_SSL_Connection::settings_copy(const SMTP_SSL_Connection& other)
{
    tls_mode = other.tls_mode;
    domainkeys.settings_copy(other.domainkeys);
    domainkeys_on = other.domainkeys_on;
    dkim.settings_copy(other.dkim);
    dkim_on = other.dkim_on;
    SMTP_Connection::settings_copy(other);
}

SMTP_Connection* SMTP_SSL_Connection::clone() const
{
    auto* copy = new SMTP_SSL_Connection();
    copy->settings_copy(*this);
    return copy;
}

bool SMTP_SSL_Connection::connected_both_ways() const
{
    const uint32_t both = SOCKET_STATE_RECEIVE | SOCKET_STATE_SEND;
    return socket.handle >= 0 && (socket.state & both) == both;
}

void SMTP_SSL_Connection::sign(Email& email, String& text)
{
    if (domainkeys_on) {
        const int status = domainkeys.sign(text);
        if (status != 0 && email.transcript_on)
            email.transcript.append_format(">DomainKeys signing failed, code %d: %s\r\n", status,
                                           domainkeys_error_text(status));
    }
    if (dkim_on) {
        const int status = dkim.sign(text);
        if (status != 0 && email.transcript_on)
            email.transcript.append_format(">DKIM signing failed, code %d: %s\r\n", status, dkim_error_text(status));
    }
}

void SMTP_SSL_Connection::tls_shutdown() { tls.shutdown(); }

bool SMTP_SSL_Connection::tls_active() const { return tls.active(); }

void SMTP_SSL_Connection::tls_free() { tls.free(); }

bool SMTP_SSL_Connection::starttls(String* log, bool send_command, const String& host)
{
    tls_text.clear();
    starttls_declined_ = false;
    if (tls.active() || !connected_both_ways())
        return false;
    if (send_command) {
        String reply;
        const int status = command(log, &reply, "STARTTLS\r\n");
        if (status != 220) {
            // A reply of its own is a refusal; a lost or silent connection
            // is not something to carry on over.
            starttls_declined_ = status >= 1 && status <= 999 && status != 421;
            return false;
        }
    }
    tls.timeout_ms = socket.timeout_ms;
    bool ok = tls.create(socket.handle, log, host.data ? host.data : "");
    tls.negotiated_report(&tls_text, "");
    if (ok && tls_mode == TLS_MODE_CERTIFIED)
        ok = tls.certificate_check(log);
    return ok;
}

int32_t SMTP_SSL_Connection::tls_start(String* log, int phase, const String& host, Email* email)
{
    if (tls_mode == TLS_MODE_DISABLED)
        return 0;
    if (email && email->progress_report(500, 0, 10000, 0, "Securing connection")) {
        String text;
        text.set("Interrupted by user", KX_ALL);
        email->smtp_error_set(4506, text, nullptr);
        return SMTP_ABORTED;
    }
    const bool implicit = socket.remote_port == SMTP_TLS_PORT;
    bool ok;
    int success;
    if (phase == SMTP_TLS_PHASE_CONNECTED) {
        if (!implicit)
            return 0;
        ok = starttls(log, false, host);
        success = 0;
    } else {
        if (implicit)
            return 0;
        ok = starttls(log, true, host);
        success = SMTP_TLS_STARTED;
    }
    if (ok)
        return success;
    // "Optional" carries on in plain text only where nothing of TLS took
    // place on the wire: the server declined STARTTLS. After a broken
    // handshake the stream is unusable, and on the implicit-TLS port there
    // is no plain dialogue to fall back to.
    if (tls_mode == TLS_MODE_OPTIONAL && starttls_declined_ && !tls.active())
        return 0;
    return SMTP_STARTTLS_FAILED;
}

int32_t SMTP_SSL_Connection::receive(String& dest, String* log)
{
    if (!tls.active())
        return SMTP_Connection::receive(dest, log);
    // A dialogue whose socket has gone reports it, so the reply reader stops
    // at once instead of waiting out its time-out.
    if (!connected_both_ways()) {
        socket.last_error = PF_WSAENOTCONN;
        return -1;
    }
    tls.timeout_ms = socket.timeout_ms;
    String chunk;
    const int n = tls.read(chunk);
    if (n > 0) {
        dest.append(chunk);
        return n;
    }
    const int e = tls.error_code(n);
    // The session waited with poll() up to the time-out: nothing came yet.
    if (tls.last_error == PF_WSAETIMEDOUT || e == SSL_ERROR_WANT_READ || e == SSL_ERROR_NONE) {
        socket.last_error = PF_WSAETIMEDOUT;
        return 0;
    }
    if (log) {
        log->append_format(">SSL read error %d: %s\r\n", e, ssl_error_text(e));
        log->append(openssl_error_queue_text());
    }
    socket.last_error = tls.last_error;
    if (socket.last_error == 0)
        socket.last_error = e == SSL_ERROR_ZERO_RETURN ? PF_WSAECONNRESET : -1;
    return -1;
}

bool SMTP_SSL_Connection::send(const String& text)
{
    if (!tls.active())
        return SMTP_Connection::send(text);
    if (!connected_both_ways()) {
        socket.last_error = PF_WSAENOTCONN;
        return false;
    }
    tls.timeout_ms = socket.timeout_ms;
    return tls.write(text) > 0;
}

bool SMTP_SSL_Connection::send_text(const char* text)
{
    if (!tls.active())
        return SMTP_Connection::send_text(text);
    if (!connected_both_ways()) {
        socket.last_error = PF_WSAENOTCONN;
        return false;
    }
    tls.timeout_ms = socket.timeout_ms;
    return tls.write_text(text) > 0;
}

void SMTP_SSL_Connection::tls_report_append(String* out, const char* prefix) const
{
    if (tls_text.length == 0 || !out)
        return;
    out->append_cstr(prefix ? prefix : ">SSL negotiated, ");
    out->append(tls_text);
}

void SMTP_SSL_Connection::domainkeys_signer_set(const DomainKeys_Signer& signer)
{
    domainkeys_on = true;
    domainkeys.settings_copy(signer);
}

DomainKeys_Signer* SMTP_SSL_Connection::domainkeys_enable(bool on)
{
    domainkeys_on = on;
    return &domainkeys;
}

void SMTP_SSL_Connection::dkim_signer_set(const DKIM_Signer& signer)
{
    dkim_on = true;
    dkim.settings_copy(signer);
}

DKIM_Signer* SMTP_SSL_Connection::dkim_enable(bool on)
{
    dkim_on = on;
    return &dkim;
}

} // namespace kx
