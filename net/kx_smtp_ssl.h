#pragma once
// SMTP_SSL_Connection: the SMTP connection every sender uses but the crash
// report. It adds TLS (implicit on port 465, STARTTLS after EHLO on any other
// port) in the mailbox's TLS mode, and the signing hook that gives each
// outgoing message its DomainKey-Signature and DKIM-Signature headers when
// those signers are on.
//
// Under "Required" and "Certified" a failed STARTTLS or handshake ends the
// connect: the dialogue never goes on in plain text. "Optional" goes on
// unencrypted only when the server declines STARTTLS; a handshake that broke
// off leaves the stream unusable, so it fails in every mode, and so does a
// certificate that fails the check (kx_tls.h): no login and no message go to
// a server that could not prove who it is. On port 465 there is nothing to
// decline, so "Optional" is "Required" there.
//
// Reads through the session wait with poll() up to the socket's time-out; a
// wait that runs out reports 10060, which the reply reader takes as "no data
// yet" rather than as a broken connection.
//
// One connection belongs to one thread, as its base does.

#include "dkim/kx_dkim.h"
#include "dkim/kx_domainkeys.h"
#include "net/kx_smtp.h"
#include "net/kx_tls.h"

namespace kx {

class SMTP_SSL_Connection : public SMTP_Connection {
public:
    SSL_Session tls;
    uint32_t tls_mode = TLS_MODE_DISABLED;
    String tls_text; // the last negotiation: protocol, cipher, bits
    DomainKeys_Signer domainkeys;
    bool domainkeys_on = false;
    DKIM_Signer dkim;
    bool dkim_on = false;

    SMTP_SSL_Connection() = default;
    ~SMTP_SSL_Connection() override;
    SMTP_SSL_Connection(const SMTP_SSL_Connection&) = delete;
    SMTP_SSL_Connection& operator=(const SMTP_SSL_Connection&) = delete;

    // tls_mode, both signers and their switches, then the base settings; a
    // session is never copied.
    void settings_copy(const SMTP_SSL_Connection& other);

    SMTP_Connection* clone() const override;
    void sign(Email& email, String& text) override;
    void tls_shutdown() override;
    void tls_free() override;
    int32_t tls_start(String* log, int phase, const String& host, Email* email) override;
    int32_t receive(String& dest, String* log) override;
    bool send(const String& text) override;
    bool send_text(const char* text) override;
    bool tls_active() const override;

    // STARTTLS (when send_command) and the handshake with host as the
    // server's name; true when the session is up (and, under "Certified",
    // its certificate passed the check).
    bool starttls(String* log, bool send_command, const String& host);
    // prefix (">SSL negotiated, " when null) and tls_text onto out, when a
    // session was negotiated.
    void tls_report_append(String* out, const char* prefix) const;

    void domainkeys_signer_set(const DomainKeys_Signer& signer);
    DomainKeys_Signer* domainkeys_enable(bool on);
    void dkim_signer_set(const DKIM_Signer& signer);
    DKIM_Signer* dkim_enable(bool on);

private:
    bool connected_both_ways() const;
    // Set when the server declined STARTTLS without any handshake taking
    // place: only then can an "Optional" dialogue go on in plain text.
    bool starttls_declined_ = false;
};

} // namespace kx
