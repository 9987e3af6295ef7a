#pragma once
// The challenge-response logins of the incoming-mail sessions: CRAM-MD5,
// CRAM-SHA1, DIGEST-MD5 (RFC 2831), APOP (RFC 1939) and NTLM.
//
// The exchanges are the same in POP3 and IMAP apart from how a command is
// framed and how an answer is told apart; each session supplies that through
// a SaslChannel, and the login functions here run the exchange, set the
// session's result (and auth_method on success) and return the result.
// Which mechanism a session tries, and in which order, is the session's
// business.
//
// Credentials never reach a transcript: every client line of an exchange
// that carries a password or a blob made from one is recorded as ">*"
// (the command word kept where there is one).
//
// NtlmAuthenticator drives the NTLM security package, shared with the SMTP
// login; here the package is the program's own NTLMv2 client
// (files/crypto/kx_ntlm.h) behind the security-package interface's shapes
// and status codes.

#include "core/string/kx_string.h"
#include "net/kx_mail_session.h"

#include <cstdint>

namespace kx {

// How a server answered one step of an exchange.
enum class SaslReply {
    continuation, // "+" and a challenge (POP3 "+ ...", IMAP "+ ...")
    success,      // POP3 "+OK", IMAP the tagged OK
    failure,      // POP3 "-ERR", IMAP the tagged NO or BAD
};

// The protocol's framing of an authentication exchange.
class SaslChannel {
public:
    virtual ~SaslChannel() = default;
    // Sends the command that starts a mechanism: POP3 "AUTH name", IMAP the
    // tagged "AUTHENTICATE name"; recorded in the transcript. A session
    // result (9 with winsock_error set when the send failed).
    virtual uint32_t sasl_start(const char* mechanism, String* transcript) = 0;
    // Sends one line of the exchange; recorded with what follows its first
    // `shown` bytes masked (transcript_sent_masked).
    virtual uint32_t sasl_send(const String& line, int shown, String* transcript) = 0;
    // Reads the server's next answer of the exchange, recorded as received.
    // text: for a continuation, what follows the "+" trimmed on both sides;
    // otherwise the answer line. A session result (6, 8, 11, 16 ...) when
    // no answer could be read.
    virtual uint32_t sasl_read(SaslReply& reply, String& text, String* transcript) = 0;
};

// CRAM-MD5 (method AUTH_METHOD_CRAM_MD5) or CRAM-SHA1
// (AUTH_METHOD_CRAM_SHA1). A first answer that is no challenge: 17; a
// refused response: 3.
uint32_t cram_login(MailSession& session, SaslChannel& channel, uint32_t method, const String& user,
                    const String& password, String* transcript);

// DIGEST-MD5 with the service name ("pop" or "imap") and the session's
// server_name as host. The server's proof (rspauth) must match the one the
// response expects, else 3. A challenge that does not decode or cannot be
// used: 20.
uint32_t digest_md5_login(MailSession& session, SaslChannel& channel, const char* service, const String& user,
                          const String& password, String* transcript);

// APOP (POP3): "APOP user md5hex(timestamp password)". An empty timestamp:
// 17; a refusal: 3.
uint32_t apop_login(MailSession& session, SaslChannel& channel, const String& timestamp, const String& user,
                    const String& password, String* transcript);

// NTLM through NtlmAuthenticator over the channel: status 0 gives
// AUTH_METHOD_NTLM and 0; a server that does not offer it 17; any other
// failure socket_failure_code (11, 6, else 3). Only on failure is the
// exchange's transcript appended to the caller's.
uint32_t ntlm_login(MailSession& session, SaslChannel& channel, const String& user, const String& password,
                    String* transcript);

// The digest of an APOP login: 32 lower-case hexadecimal characters.
void apop_digest(String& out, const String& timestamp, const String& password);

// --- NTLM security package statuses ---
constexpr uint32_t SEC_E_OK = 0;
constexpr uint32_t SEC_I_CONTINUE_NEEDED = 0x00090312;
constexpr uint32_t SEC_I_COMPLETE_NEEDED = 0x00090313;
constexpr uint32_t SEC_I_COMPLETE_AND_CONTINUE = 0x00090314;
constexpr uint32_t SEC_E_INSUFFICIENT_MEMORY = 0x80090300;
constexpr uint32_t SEC_E_INTERNAL_ERROR = 0x80090304;
constexpr uint32_t SEC_E_SECPKG_NOT_FOUND = 0x80090305;
constexpr uint32_t SEC_E_INVALID_TOKEN = 0x80090308;
constexpr uint32_t SEC_E_NO_CREDENTIALS = 0x8009030E;
// The adapters' code for a server that does not offer NTLM.
constexpr uint32_t NTLM_E_NOT_OFFERED = 0x800C000D;
// The most challenge passes one login makes.
constexpr int NTLM_MAX_PASSES = 10;

// OK, CONTINUE_NEEDED, COMPLETE_NEEDED and COMPLETE_AND_CONTINUE.
bool ntlm_status_ok(uint32_t status);

// A handle of the security package: two words, both -1 when none.
struct SecurityHandle {
    uintptr_t lower = ~uintptr_t(0);
    uintptr_t upper = ~uintptr_t(0);
    bool is_set() const { return lower != ~uintptr_t(0) || upper != ~uintptr_t(0); }
};

// The NTLM login. A protocol adapter derives from it and supplies the three
// steps on the wire.
class NtlmAuthenticator {
public:
    SecurityHandle credential;
    SecurityHandle context;
    uint32_t max_token = 0; // the package's largest token

    NtlmAuthenticator() = default;
    NtlmAuthenticator(const NtlmAuthenticator&) = delete;
    NtlmAuthenticator& operator=(const NtlmAuthenticator&) = delete;
    virtual ~NtlmAuthenticator();

    // 0: sends the first token (the negotiate message).
    virtual uint32_t send_initial(const uint8_t* token, int length) = 0;
    // 1: copies the server's decoded challenge into the buffer;
    // SEC_E_INSUFFICIENT_MEMORY when it does not fit below capacity.
    virtual uint32_t take_challenge(uint8_t* buffer, int capacity, int& length) = 0;
    // 2: sends the answering token (the authenticate message) and takes
    // the server's verdict.
    virtual uint32_t send_final(const uint8_t* token, int length) = 0;

    // The whole login; "domain\user" names the domain. An empty user name
    // would use the logged-on user's credentials, which this system does
    // not have: SEC_E_NO_CREDENTIALS.
    uint32_t authenticate(const String& user, const String& password);
    // Releases the context and the credentials that are set.
    void release();
};

// Hands a decoded NTLM challenge to the authenticator: copied into buffer
// with its length, or SEC_E_INSUFFICIENT_MEMORY when it does not fit.
uint32_t ntlm_challenge_copy(const String& challenge, uint8_t* buffer, int capacity, int& length);

// The NTLM adapter over a session's SaslChannel: "AUTH NTLM" /
// "AUTHENTICATE NTLM", then the Base64 tokens as lines.
class SaslNtlmAuthenticator : public NtlmAuthenticator {
public:
    MailSession& session;
    SaslChannel& channel;
    String transcript; // the exchange, appended to the caller's only on failure
    String challenge;  // the decoded server challenge
    uint32_t session_result = MAIL_OK; // the session result behind a failed step

    SaslNtlmAuthenticator(MailSession& s, SaslChannel& c) : session(s), channel(c) {}
    uint32_t send_initial(const uint8_t* token, int length) override;
    uint32_t take_challenge(uint8_t* buffer, int capacity, int& length) override;
    uint32_t send_final(const uint8_t* token, int length) override;
};

} // namespace kx
