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
    // 3: the protocol's login sequence (user and password by value: they
    // are trimmed).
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
    // Asks the progress callback, at most every 200 ms; true means stop.
    bool progress(int64_t done, int64_t expected);
    // The receive worker's progress function, without data.
    void progress_default_set();
    // The report behind "CONNECTION FAILURE" texts.
    void error_text(String& out) const;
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

} // namespace kx
