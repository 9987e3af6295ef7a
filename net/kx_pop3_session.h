#pragma once
// POP3_Session: the POP3 client (RFC 1939 with CAPA, STLS and SASL) behind
// every POP3 mailbox, driven through the MailSession operations.
// POP3_SSL_Session, the form the program creates, adds the TLS session and
// the mailbox's TLS mode, so that one object talks plain POP3, POP3 with
// STLS, or POP3 inside TLS on port 995.
//
// The login sequence and the start of TLS are the mail-session base's
// (login_run, tls_begin): over TLS USER/PASS first, over plain text the
// offered challenge-response mechanism first; no credential before a
// handshake whose certificate passed the check when the account asks for
// TLS (Required, Certified, or the implicit-TLS port).
//
// Every server answer apart from a message's text is bounded by
// reply_limit; a message by message_limit.
//
// A session belongs to the one thread that created it.

#include "core/string/kx_string.h"
#include "net/kx_mail_auth.h"
#include "net/kx_mail_session.h"
#include "net/kx_tls.h"

#include <cstdint>

namespace kx {

constexpr int32_t POP3_PORT = 110;
constexpr int32_t POP3_TLS_PORT = 995;

// Flags of POP3_Session::command and response_read.
constexpr uint32_t POP3_MULTI_LINE = 1;    // the answer ends with a line holding only "."
constexpr uint32_t POP3_RECORD = 2;        // ">" + the command line goes into the output first
constexpr uint32_t POP3_CUT_AT_BREAK = 4;  // an answer without a final line break ends at its first one

// The most reads message_retrieve makes for one message, and the empty
// reads in a row after which it gives up.
constexpr int POP3_RETRIEVE_PASSES = 500000;
constexpr int POP3_RETRIEVE_EMPTY_READS = 5;
// The default bound on one message's text: 256 MB.
constexpr int POP3_MESSAGE_LIMIT_DEFAULT = 256 * 1024 * 1024;

class POP3_Session : public MailSession, public SaslChannel {
public:
    // The greeting's APOP timestamp: from its first "<" through the next
    // ">", empty when the greeting has none.
    String apop_timestamp;
    // The longest message text message_retrieve holds; a server that sends
    // more ends the download with MAIL_IMPROPER_RESPONSE.
    int message_limit = POP3_MESSAGE_LIMIT_DEFAULT;

    POP3_Session();
    ~POP3_Session() override;

    // Sends text + CR LF and reads the answer into output (appended); ok is
    // true for "+", false for "-". A session result.
    uint32_t command(const String& text, bool& ok, String* output, uint32_t flags);
    uint32_t command(const char* text, bool& ok, String* output, uint32_t flags);
    // Reads one answer: a single line, or with POP3_MULTI_LINE its status
    // line and, after a positive one, the lines up to the line holding only
    // "." (that line kept). A multi-line answer ends only at CR LF "." CR
    // LF, however the reads split it.
    uint32_t response_read(bool& ok, String* output, uint32_t flags);

    // --- MailSession ---
    uint32_t capabilities_get() override;
    uint32_t connect(const IP_Address& address, const String& user, const String& password, String* transcript,
                     const char* server_name) override;
    uint32_t login(String user, String password, String* transcript) override;
    bool logout(String* transcript) override;
    uint32_t inbox_open(int32_t& count, String* transcript) override;
    bool message_delete(int n, String* transcript) override;
    uint32_t message_retrieve(int n, String& message, String* response) override;
    int32_t message_size(int n, String* response) override;
    bool message_uid(int n, String& uid, String* response) override;
    uint32_t protocol_kind() const override { return 0; }
    uint32_t noop() override;
    void defaults_set() override;
    bool receive(String& out) override;
    bool send(const String& text) override;

    // --- SaslChannel: "AUTH name", lines, and "+ challenge" / "+OK" / "-ERR"
    uint32_t sasl_start(const char* mechanism, String* transcript) override;
    uint32_t sasl_send(const String& line, int shown, String* transcript) override;
    uint32_t sasl_read(SaslReply& reply, String& text, String* transcript) override;

protected:
    // --- The login's and TLS start's steps (MailSession) ---
    // USER, then PASS (recorded as ">PASS *"; a password the server repeats
    // is masked).
    uint32_t plain_login(const String& user, const String& password, String* transcript, bool& refused) override;
    // The first offered of DIGEST-MD5, NTLM, CRAM-SHA1, CRAM-MD5, APOP.
    uint32_t challenge_login(const String& user, const String& password, String* transcript) override;
    // "STLS".
    uint32_t starttls_command(String* transcript, bool& accepted) override;
};

class POP3_SSL_Session : public POP3_Session {
public:
    SSL_Session tls;
    TlsMode tls_mode = TLS_MODE_DISABLED;
    // The port that speaks TLS from the first byte (no STLS there).
    int32_t implicit_tls_port = POP3_TLS_PORT;
    // The plain port (110), where "Required" goes straight to STLS; on a
    // port that is neither, it tries TLS at once first.
    int32_t plain_port = POP3_PORT;

    POP3_SSL_Session();
    ~POP3_SSL_Session() override;

    void tls_shutdown() override;
    void tls_free() override;
    uint32_t tls_start(String* transcript, int stage, const char* server_name) override;
    bool receive(String& out) override;
    bool send(const String& text) override;

protected:
    bool tls_protected() const override { return tls.active(); }
    bool tls_demanded() const override;
};

// The number of messages in a POP3 mailbox: server is a host name with an
// optional ":port"; -1 when the host does not resolve, -2 when the login
// fails, -3 when the count cannot be read. Port 995 means implicit TLS;
// on other ports STLS is used when the server offers it (the certificate
// verified either way).
int32_t pop3_mailbox_count(const String& server, const String& user, const String& password);

} // namespace kx
