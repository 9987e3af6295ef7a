#pragma once
// MailSession: the base of the incoming-mail clients (POP3 and IMAP).
//
// Whoever receives mail creates one of the TLS-capable sessions, sets its
// port (socket.remote_port), time-out (socket.timeout_ms), TLS mode, bind
// address and secure_only, and then drives it only through the virtual
// operations below, so that one receive loop serves both protocols. Every
// operation stores a session result (MAIL_*) in result and returns it, or
// returns a boolean whose detail is in result; nothing throws. Socket-level
// failures keep the Winsock code in winsock_error.
//
// The virtual operations keep a fixed order (the destructor first, send
// last); a subclass constructor runs its own defaults_set and reset, since
// the base constructor only reaches the base forms.
//
// The base also holds what both protocols do alike, so that they cannot
// drift apart:
// - every argument a user gives (user name, password, folder name) passes
//   one check before a command carries it: CR, LF or a zero byte would end
//   the command line early and let the rest be read as a command of its
//   own, so such a text is refused (result 1, with a transcript line) and
//   nothing is sent;
// - the login sequence (login_run): which login comes first over TLS and
//   over plain text, when the plain-text login is never sent, and the
//   password sent exactly as given (only the user name is trimmed);
// - the start of TLS (tls_begin): implicit TLS on the protocol's TLS port,
//   the protocol's own command elsewhere; a certificate that fails the
//   check ends the conversation in every mode, and "Optional" goes on in
//   plain text only when the server declined the command.
// A password the server repeats in an answer is masked in the transcript.
// Credentials a session builds (command lines, responses) are cleared
// after use.
//
// A session belongs to the one thread that created it; the progress
// callback runs on that thread.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/string/kx_string.h"
#include "net/kx_ip_address.h"
#include "net/kx_socket.h"
#include "net/kx_tls.h"

#include <cstdint>

namespace kx {

// Session results; mail_session_error_text gives their texts.
enum MailSessionResult : uint32_t {
    MAIL_OK = 0,
    MAIL_INVALID_PARAMETER = 1,
    MAIL_CANNOT_CONNECT = 2,
    MAIL_LOGIN_REJECTED = 3,
    MAIL_SOCKET_CREATE_FAILED = 4,
    MAIL_IMPROPER_GREETING = 5,
    MAIL_TIMEOUT = 6,
    MAIL_IMPROPER_RESPONSE = 7,
    MAIL_DATA_FETCH_FAILURE = 8,
    MAIL_SEND_FAILURE = 9,
    MAIL_ABORTED = 10,
    MAIL_NOT_CONNECTED = 11,
    MAIL_COUNT_UNKNOWN = 12,
    MAIL_TLS_FAILED = 13,
    MAIL_UNRECOGNIZED_PROTOCOL = 14,
    MAIL_LOGOFF_FAILED = 15,
    MAIL_SERVER_DISCONNECTED = 16,
    MAIL_AUTH_NOT_SUPPORTED = 17,
    MAIL_NO_SUCH_FOLDER = 18,
    MAIL_NO_SECURE_AUTH = 19,
    MAIL_CHALLENGE_INVALID = 20,
    MAIL_OUT_OF_MEMORY = 21,
};

// How the last login succeeded (auth_method); auth_method_name gives the
// display names.
enum AuthMethod : uint32_t {
    AUTH_METHOD_NONE = 0,
    AUTH_METHOD_PLAIN_TEXT = 1,
    AUTH_METHOD_CRAM_MD5 = 2,
    AUTH_METHOD_NTLM = 3,
    AUTH_METHOD_APOP = 4,
    AUTH_METHOD_CRAM_SHA1 = 5,
    AUTH_METHOD_DIGEST_MD5 = 6,
};

// The two stages at which tls_start may start TLS.
constexpr int TLS_STAGE_CONNECTED = 1; // right after the TCP connection (implicit TLS)
constexpr int TLS_STAGE_GREETED = 2;   // after the greeting (STLS / STARTTLS)

// How many bytes receive asks of the socket at once.
constexpr int MAIL_RECEIVE_CHUNK = 16384;
// The default bound on one server reply held whole (a line, a capability
// list, a multi-line answer other than a message): 1 MB.
constexpr int MAIL_REPLY_LIMIT_DEFAULT = 1048576;
// The shortest time between two calls of the progress callback.
constexpr uint32_t MAIL_PROGRESS_INTERVAL_MS = 200;

// The progress callback: bytes done, bytes expected, reserved (0), the
// owner's data; true asks the session to stop the download.
using MailProgressCallback = bool (*)(int64_t done, int64_t expected, int reserved, void* data);

// The receive worker's progress function: posts the download's progress to
// the window and answers true when the worker must stop. A hook: until the
// receive worker installs its own, it posts nothing and never stops.
bool receive_progress_post_ratio(int64_t done, int64_t expected, int reserved, void* data);
// Installs the receive worker's function (null: the default again).
void receive_progress_post_ratio_set(MailProgressCallback function);

// True when text can go into a command line as it stands: it holds no CR,
// LF or zero byte. The one check of every argument of a POP3, IMAP or SMTP
// command that a user or a file gives.
bool mail_argument_is_safe(const String& text);
bool mail_argument_is_safe(const char* text, int length);

// Whether a TLS mode asks that no credential crosses the line unencrypted:
// "Required" and "Certified" everywhere, "Optional" too on the port that
// speaks TLS from the first byte (there is no plain dialogue to fall back
// to).
bool tls_mode_demands_tls(uint32_t tls_mode, int32_t port, int32_t implicit_tls_port);

// The millisecond tick the sessions read (tick_count unless a test set its
// own clock; null: tick_count again).
void mail_session_clock_set(uint32_t (*clock)());
uint32_t mail_session_ticks();

class MailSession {
public:
    Socket socket;                       // remote_port is the port, timeout_ms the time-out
    IP_Address bind_address;             // 0.0.0.0: no bind
    uint8_t secure_only = 0;             // never a plain-text login
    MailProgressCallback progress_callback = nullptr;
    void* progress_data = nullptr;
    uint32_t result = MAIL_OK;           // the last operation's result
    int32_t winsock_error = 0;           // the socket error behind it
    uint32_t last_activity_tick = 0;     // tick of the last complete server answer
    uint8_t message_complete = 0;        // message_retrieve saw the message's end
    uint8_t receive_failed = 0;          // a read failed during message_retrieve
    uint32_t last_progress_tick = 0;     // when the progress callback last ran
    uint32_t auth_method = AUTH_METHOD_NONE;
    // Capability name (upper case) -> its parameter words.
    HashTable<List<String>, String> capabilities;
    // The upper-case SASL mechanism names the server offers.
    HashTable<bool, String> mechanisms;
    uint8_t capabilities_fetched = 0;
    String server_name;                  // the TLS server name and DIGEST-MD5 host
    // The longest server reply held whole apart from a message's body; a
    // server that sends more ends the operation with MAIL_IMPROPER_RESPONSE.
    int reply_limit = MAIL_REPLY_LIMIT_DEFAULT;

    MailSession();
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

    // --- Virtual operations, in their fixed order ---
    // 0: the socket is closed (subclasses end the conversation first).
    virtual ~MailSession();
    // 1: asks the server's capabilities once per connection and fills the
    // two tables; the result.
    virtual uint32_t capabilities_get() = 0;
    // 2: socket, TLS, greeting, and login when a user name is given.
    virtual uint32_t connect(const IP_Address& address, const String& user, const String& password,
                             String* transcript, const char* server_name) = 0;
    // 3: the protocol's login sequence (login_run). The user name is
    // trimmed; the password goes exactly as given.
    virtual uint32_t login(String user, String password, String* transcript) = 0;
    // 4: polite end of the conversation, then disconnect.
    virtual bool logout(String* transcript) = 0;
    // 5: opens the inbox; count receives the number of messages.
    virtual uint32_t inbox_open(int32_t& count, String* transcript) = 0;
    // 6: marks or deletes message n (1-based).
    virtual bool message_delete(int n, String* transcript) = 0;
    // 7: downloads message n whole into message; response (may be null)
    // receives the server's answer lines.
    virtual uint32_t message_retrieve(int n, String& message, String* response) = 0;
    // 8: the message's size in bytes, -1 when the server gives none.
    virtual int32_t message_size(int n, String* response) = 0;
    // 9: the message's unique id.
    virtual bool message_uid(int n, String& uid, String* response);
    // 10: TLS close notification.
    virtual void tls_shutdown();
    // 11: releases the TLS session.
    virtual void tls_free();
    // 12: 0 POP3, 1 IMAP.
    virtual uint32_t protocol_kind() const = 0;
    // 13: starts TLS at the stage the TLS mode asks for (base: no TLS, 0).
    virtual uint32_t tls_start(String* transcript, int stage, const char* server_name);
    // 14: keeps the connection alive.
    virtual uint32_t noop() = 0;
    // 15: time-out 30,000 ms; bind address, secure_only, callback and data
    // cleared (subclasses then set their port).
    virtual void defaults_set();
    // 16: clears the per-connection state.
    virtual void reset();
    // 17: appends what the server sent (the socket, or TLS when active).
    virtual bool receive(String& out) = 0;
    // 18: sends the text (the socket, or TLS when active).
    virtual bool send(const String& text) = 0;

    // --- Shared operations ---
    // Socket::close, reset, tls_free.
    void disconnect();
    // The plain forms of receive and send, over the socket.
    bool receive_plain(String& out);
    bool send_plain(const String& text);
    // The TLS forms, over an active TLS session.
    bool receive_tls(SSL_Session& tls, String& out);
    bool send_tls(SSL_Session& tls, const String& text);
    // Receives (slot 17) until what came holds CR LF, then appends it to
    // out; false when a receive fails or the line passes reply_limit.
    bool read_line(String& out);
    // Ends the transcript's last line and adds ">Winsock error %d: %s".
    void winsock_error_log(String* transcript) const;
    // The result for a broken authentication exchange: 11 for a lost
    // connection, 6 for a time-out, else 3.
    uint32_t socket_failure_code() const;
    void activity_mark();
    bool mechanism_supported(const char* name) const;
    bool capability_supported(const char* name) const;
    // The argument check (mail_argument_is_safe) with its report: false,
    // result 1 and ">Refused: the <what> holds a line break or a zero
    // byte.", when value fails it.
    bool argument_check(const String& value, const char* what, String* transcript);
    // Asks the progress callback, at most every 200 ms; true means stop.
    bool progress(int64_t done, int64_t expected);
    // The receive worker's progress function, without data.
    void progress_default_set();
    // The report behind "CONNECTION FAILURE" texts.
    void error_text(String& out) const;

protected:
    // --- The login and the start of TLS, shared by both protocols ---

    // The login sequence:
    // 1. the user name trimmed; an empty user name or password: 1; either
    //    failing the argument check: 1, nothing sent;
    // 2. an account that demands TLS (tls_demanded) without it: 13;
    // 3. over TLS, the plain-text login first (the server expects it, and
    //    the password travels encrypted), the offered challenge-response
    //    login after a refusal;
    // 4. over plain text, the offered challenge-response login first; the
    //    plain-text login only when none is offered or the server turned
    //    out not to run the one it listed (17);
    // 5. never the plain-text login with secure_only or when the protocol
    //    says the server has it disabled (plain_login_offered).
    // Nothing left to try: 19 with secure_only, else 3.
    uint32_t login_run(String user, const String& password, String* transcript);
    // The start of TLS at a stage: nothing with tls_mode 0 or TLS already
    // on; stage 1 only on implicit_port (TLS at once), stage 2 only
    // elsewhere (after starttls_command). A server that declines the
    // command: 0 under "Optional" (plain text goes on), else 13. A
    // handshake that fails, its certificate check included, or under
    // "Certified" a certificate_check that fails: 13 in every mode, the
    // conversation dropped without another word.
    //
    // On a port that is neither the protocol's plain one (plain_port) nor
    // its TLS one, "Required" and "Certified" try TLS at once first, as on
    // the TLS port: a server there that greets in plain text instead sets
    // plain_greeting_seen and gives 13, and connect then opens the
    // conversation again the ordinary way (plain, then the command).
    uint32_t tls_begin(SSL_Session& tls, uint32_t tls_mode, int32_t implicit_port, String* transcript, int stage,
                       const char* server_name, int32_t plain_port = 0);
    // The server on this port greeted in plain text where TLS was tried at
    // once (tls_begin): the next connect does not try it again.
    bool plain_greeting_seen = false;
    // The argument check of a user name (trimmed, as the login sends it)
    // and a password; connect makes it before the socket opens, so that a
    // login that cannot be sent costs no conversation.
    bool credentials_check(const String& user, const String& password, String* transcript);

    // --- What each protocol supplies to them ---
    // Whatever must be known before the login (IMAP: the capabilities); a
    // result other than 0 ends the login with it.
    virtual uint32_t login_prepare() { return MAIL_OK; }
    // The plain-text login (POP3 USER/PASS, IMAP LOGIN): 0 with auth_method
    // set, 0 with refused set when the server said no, or the result of a
    // broken exchange. (Base: refused.)
    virtual uint32_t plain_login(const String& user, const String& password, String* transcript, bool& refused);
    // The server has not disabled the plain-text login.
    virtual bool plain_login_offered() { return true; }
    // The best challenge-response login the server offers, run; its
    // result, or MAIL_NOT_OFFERED when the server offers none. (Base: none.)
    virtual uint32_t challenge_login(const String& user, const String& password, String* transcript);
    // The protocol's command that asks for TLS (STLS, STARTTLS), recorded;
    // 0 with accepted telling the server's answer, or the result of a
    // broken exchange. (Base: declined.)
    virtual uint32_t starttls_command(String* transcript, bool& accepted);
    // Ends the conversation without a word (after a failed handshake the
    // stream may hold half of one).
    virtual void conversation_drop();
    // TLS carries the conversation.
    virtual bool tls_protected() const { return false; }
    // The account allows no credential over plain text.
    virtual bool tls_demanded() const { return false; }

    // challenge_login's answer when nothing is offered.
    static constexpr uint32_t MAIL_NOT_OFFERED = 0xFFFFFFFF;
};

// The text of a session result ("Unknown-code %d" for others).
String mail_session_error_text(uint32_t code);
// "insecure", "CRAM-MD5 (secure)", ...; "" for 0 and unknown methods.
const char* auth_method_name(uint32_t method);

// Transcripts. A line the client sends is recorded as ">" + the line + CR
// LF. Lines that carry a credential (a password, or a Base64 blob made from
// one) are recorded with everything after their first `shown` bytes
// replaced by one "*": "PASS secret" with shown 5 gives ">PASS *", a bare
// Base64 line with shown 0 gives ">*". Null transcript: nothing.
void transcript_sent(String* transcript, const String& line);
void transcript_sent_masked(String* transcript, const String& line, int shown);
// Appends text as received.
void transcript_received(String* transcript, const String& text);
// Every copy of the password in a server's answer becomes "*", before the
// answer goes to a transcript (a server may repeat what it was sent).
void transcript_password_mask(String& text, const String& password);

// Drops the first n bytes of a receive buffer and keeps its memory: the
// buffer is filled again at once, and giving its room back only for the
// next read to take it again costs a reallocation on every read (for a
// large buffer a remap of its pages).
void mail_buffer_drop_front(String& buffer, int n);

} // namespace kx
