#pragma once
// The SMTP client: SMTP_Server (one outgoing server record) and
// SMTP_Connection (one conversation with a server list, its socket, its own
// DNS resolver and the server's EHLO extensions).
//
// What lives where:
//   kx_smtp_connection.cpp  records, result texts, commands and replies,
//                           connect, EHLO/HELO, QUIT
//   kx_smtp_auth.cpp        the AUTH exchanges (RFC 4954)
//   kx_smtp_transfer.cpp    one message over the open connection
//   kx_smtp_delivery.cpp    email_deliver: envelope, direct delivery, retries
//   kx_smtp_ssl.{h,cpp}     SMTP_SSL_Connection: TLS and the signing hook
//
// Every failure is a result code (3000-3017, smtp_result_text) plus lines in
// the caller's log or the message's transcript; nothing throws. A client
// line is recorded as ">" + the line, a server line as received.
// Credentials never reach a transcript: the AUTH lines that carry them (or a
// blob made from them) are recorded as ">AUTH PLAIN *" and ">*".
//
// Logins use only mechanisms the server advertised in its EHLO reply, and
// never PLAIN or LOGIN over a connection TLS does not protect unless
// plain_auth_without_tls says the account accepts that.
//
// A connection belongs to the one thread that uses it; each worker makes its
// own with clone. The only shared state it touches is the public-address
// cache, which has its own lock.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "net/kx_dns.h"
#include "net/kx_ip_address.h"
#include "net/kx_socket.h"

#include <cstdarg>
#include <cstdint>

namespace kx {

class Email;
class SmimeCertificate;
class SmimeStore;

// --- Connection result codes (smtp_result_text gives their texts) ---
enum SmtpResult : int32_t {
    SMTP_OK = 0,
    SMTP_NO_SERVERS = 3000,
    SMTP_BAD_PORT = 3001,
    SMTP_NO_SERVER_NAME = 3002,
    SMTP_SERVER_NOT_FOUND = 3003,
    SMTP_POP3_NOT_FOUND = 3004,  // produced by no SMTP operation; the text is for callers
    SMTP_POP3_LOGIN_FAILED = 3005, // likewise
    SMTP_SOCKET_CREATE_FAILED = 3006,
    SMTP_CONNECT_FAILED = 3007,
    SMTP_TIMEOUT = 3008,
    SMTP_BAD_GREETING = 3009,
    SMTP_AUTH_FAILED = 3010,
    SMTP_ABORTED = 3011,
    SMTP_STARTTLS_FAILED = 3012,
    // No text of its own: tls_start's answer that TLS is now active and EHLO
    // must be said again.
    SMTP_TLS_STARTED = 3013,
    SMTP_RELAY_REFUSED = 3014, // the relay probe of the SMTP server test
    SMTP_RECEIVE_FAILED = 3015,
    SMTP_SEND_FAILED = 3016,
    SMTP_BAD_CHALLENGE = 3017,
};

// Reply statuses of the reply reader beside the three-digit codes 0-999.
constexpr int32_t SMTP_REPLY_TIMEOUT = -1;
constexpr int32_t SMTP_REPLY_SEND_FAILED = -2;
constexpr int32_t SMTP_REPLY_RECEIVE_FAILED = -3;

// The text of a result code; any code not listed (0 included) gives
// "Success". 3013 has no text of its own and gives "Success" too.
const char* smtp_result_text(int32_t code);
// -3 -> 3015, -2 -> 3016, -1 -> 3008, anything else 0.
int32_t smtp_reply_status(int32_t status);
// True for 0, 3008, 3015 and 3016: the login search stops there.
bool smtp_result_ends_auth(int32_t code);
// True unless code is 1, 2, 3 or 4 (a check the mass-mail engine makes on
// its message settings).
bool code_outside_1_to_4(int32_t code);
// An RFC 5321 path "<local@domain>" ("<>" too when null_allowed): no control
// byte, blank or second path anywhere (kx_smtp_transfer.cpp).
bool smtp_path_is_valid(const String& path, bool null_allowed);
// A MAIL FROM argument: a path, optionally followed by ESMTP parameters.
bool smtp_mail_from_is_valid(const String& argument);

// --- Login mechanisms (auth_used) and their display names ---
enum SmtpAuthMechanism : uint32_t {
    SMTP_AUTH_NONE = 0,
    SMTP_AUTH_PLAIN = 1,
    SMTP_AUTH_LOGIN = 2,
    SMTP_AUTH_CRAM_MD5 = 3,
    SMTP_AUTH_NTLM = 4,
    SMTP_AUTH_DIGEST_MD5 = 5,
    SMTP_AUTH_CRAM_SHA1 = 6,
};
// "PLAIN (insecure)", "CRAM-MD5 (secure)" ...; "" for any other number.
const char* smtp_auth_name(uint32_t number);

// The EHLO domain used when none of the candidates is a valid domain name:
// fixed, syntactically valid, and saying that no valid name was available.
extern const char HELO_FALLBACK_DOMAIN[];

// The ports of plain SMTP and of SMTP inside TLS from the first byte.
constexpr int32_t SMTP_PORT = 25;
constexpr int32_t SMTP_TLS_PORT = 465;
// The reply time-out (the socket's) a new connection starts with.
constexpr uint32_t SMTP_TIMEOUT_DEFAULT_MS = 600000;
// The longest reply the reader holds; a server that sends more ends the
// reply as a receive failure (-3).
constexpr int SMTP_REPLY_LIMIT = 1048576;
// How many bytes one receive asks for.
constexpr int SMTP_RECEIVE_CHUNK = 16384;

// The two points at which tls_start may start TLS.
constexpr int SMTP_TLS_PHASE_CONNECTED = 1; // after the TCP connect, before the greeting (port 465)
constexpr int SMTP_TLS_PHASE_GREETED = 2;   // after EHLO (STARTTLS)

// --- Delivery flags: one u32 word passed by pointer; some bits in, some out ---
using DeliveryFlags = uint32_t;
constexpr DeliveryFlags DELIVER_NO_TERMINATOR = 0x01;   // in: the final "." is not sent; counts as success
constexpr DeliveryFlags DELIVER_DIRECT_ONLY = 0x02;     // in: direct delivery is mandatory
constexpr DeliveryFlags DELIVER_ALT_RECIPIENTS = 0x04;  // in: the alternative recipient list is the envelope
constexpr DeliveryFlags DELIVER_PERMANENT = 0x10;       // out: permanent failure, do not retry
constexpr DeliveryFlags DELIVER_RECONNECT = 0x40;       // out: RCPT got 503; one more try on a new connection
constexpr DeliveryFlags DELIVER_KEEP_TRANSCRIPT = 0x80; // in: the transcript is not emptied at the start

// One outgoing server; kept by value in the connection's server list.
class SMTP_Server {
public:
    String host;               // host name or dotted IPv4 text
    uint32_t port = SMTP_PORT;
    uint32_t authenticate = 0; // 1: log in after EHLO; any other value: no login
    String user;
    String password;
    String pop3_host;          // an incoming server kept with the record; not read here
    uint32_t pop3_port = 110;  // its port; not read here
    uint32_t spare_a = 0;      // two words the record carries for its owners
    uint32_t spare_b = 0;

    // host and user lose leading and trailing blanks, CR, LF and tab; the
    // password is kept exactly as given (blanks at its ends are part of it;
    // a line break in it is refused at login). The POP3 fields and the
    // spare words return to their defaults.
    void set(const String& host_name, uint32_t port_number, uint32_t authenticate_value, const String& user_name,
             const String& password_text);
    // One field each, as set() stores it (host and user trimmed, the
    // password as given); the stored length.
    int host_set(const String& text);
    int user_set(const String& text);
    int password_set(const String& text);
    // The user when it holds an at sign, else user "@" host.
    String login_address() const;
    // user "@" host (the mass-mail engine's key).
    String account_key() const;
};

class SMTP_Connection {
public:
    // --- Settings (copied by settings_copy) and state, in order ---
    uint32_t immediate_retries = 0;      // further attempts on the configured servers after the first
    uint32_t direct_retries = 3;         // direct delivery tries up to direct_retries + 1 MX hosts
    bool skip_refused_recipients = false; // a permanently refused recipient does not end the envelope
    String helo_domain;                  // domain for EHLO/HELO; a leading "<helo>" forces HELO
    String sender_domain;                // domain of the envelope sender (set by email_deliver)
    uint32_t caller_value = 0;           // copied with the settings; never interpreted here
    int32_t server_index = 0;            // index of the current server in servers
    Vector<SMTP_Server> servers;         // the outgoing servers in order of use
    IP_Address server_address;           // resolved address of the server being connected
    // EHLO keyword (lower case) -> its parameter text; a keyword seen on
    // several lines holds each parameter text followed by CR LF.
    HashTable<String, String> extensions;
    Vector<String> auth_mechanisms;      // the words of the "auth" extension, as the server spelled them
    Socket socket;                       // its timeout_ms is also the reply time-out
    DNS_Resolver resolver;               // for the MX look-ups of direct delivery
    IP_Address adapter_address;          // local address to bind to; 0.0.0.0: the system's choice
    uint32_t dns_time_ms = 0;            // ms spent in DNS look-ups, summed
    IP_Address local_address;            // the local end's address after connecting
    uint32_t auth_used = SMTP_AUTH_NONE; // mechanism of the last successful login
    String envelope_sender;              // MAIL FROM text
    Vector<String>* recipients = nullptr; // the recipient list of the message being sent
    int32_t recipient_count = 0;         // its count at the start of the delivery
    String first_recipient;              // text of its first entry
    bool direct_attempt = false;         // the current attempt is a direct delivery
    // The open socket carries a greeted and logged-in dialogue that a later
    // message may reuse.
    bool recyclable = false;
    bool smime_on = false;               // S/MIME processing before DATA
    String smime_signer_name;            // S/MIME signer given by name
    uint32_t smime_options = 0;          // S/MIME option bits
    // The caller's S/MIME holders: two certificate lists and one signer
    // certificate; each freed with the connection when its owned flag is set.
    SmimeStore* smime_signing_store = nullptr;
    bool smime_signing_store_owned = true;
    SmimeStore* smime_recipient_store = nullptr;
    bool smime_recipient_store_owned = true;
    SmimeCertificate* smime_signer = nullptr;
    bool smime_signer_owned = true;
    // PLAIN and LOGIN send the password itself; they are used over a
    // connection that TLS does not protect only when this is set (an
    // account on a trusted local relay).
    bool plain_auth_without_tls = false;

    SMTP_Connection();
    SMTP_Connection(const SMTP_Connection&) = delete;
    SMTP_Connection& operator=(const SMTP_Connection&) = delete;

    // --- Virtual operations, in their fixed order (SMTP_SSL_Connection
    // overrides the eight) ---
    // Frees the S/MIME holders it owns, closes the resolver's sockets, then
    // the connection's socket.
    virtual ~SMTP_Connection();
    // 0: a new connection with settings_copy from this one.
    virtual SMTP_Connection* clone() const;
    // 1: the signing hook on the final message text (base: nothing).
    virtual void sign(Email& email, String& text);
    // 2: TLS close notification (base: nothing).
    virtual void tls_shutdown();
    // 3: releases the TLS session (base: nothing).
    virtual void tls_free();
    // 4: starts TLS at the phase (SMTP_TLS_PHASE_*); 0, SMTP_TLS_STARTED
    // after STARTTLS, or a failure code (base: 0).
    virtual int32_t tls_start(String* log, int phase, const String& host, Email* email);
    // 5: appends what the server sent to dest; the count, 0 or less on
    // failure. Waits at most socket.timeout_ms. On failure with a log and a
    // socket last_error, appends ">Socket error code %d: %s\r\n".
    virtual int32_t receive(String& dest, String* log);
    // 6 and 7: send the whole text.
    virtual bool send(const String& text);
    virtual bool send_text(const char* text);
    // True while TLS protects the conversation (base: never).
    virtual bool tls_active() const;

    // --- Server records and settings ---
    void server_add(const String& host, uint32_t port, uint32_t authenticate, const String& user,
                    const String& password);
    // The server at server_index (an index outside the list becomes 0);
    // null for an empty list.
    SMTP_Server* server_current();
    // Keeps only the first server whose host equals name (ASCII case
    // ignored); false and the list unchanged when there is none.
    bool server_keep_only(const String& name);
    // The settings of other: retries, skip_refused_recipients, helo_domain,
    // adapter_address, the server list, the socket time-out, caller_value,
    // plain_auth_without_tls, the resolver's port, servers and time-out;
    // then server_index 0, direct_attempt false, dns_time_ms 0.
    void settings_copy(const SMTP_Connection& other);
    // Every field one for one, as containing objects copy a connection; the
    // socket and the resolver give only their settings (never their
    // handles), and S/MIME holders are shared, not owned, by the copy.
    void copy_from(const SMTP_Connection& other);
    void smime_configure(uint32_t options);
    bool adapter_is_set() const { return !adapter_address.is_null(); }
    // The keyword (ASCII case ignored) is a key of extensions.
    bool has_extension(const char* keyword) const;
    // An entry of auth_mechanisms equals name, ASCII case ignored.
    bool has_auth_mechanism(const char* name) const;

    // --- Commands and replies ---
    // Reads one complete reply: the number its last line begins with, or
    // SMTP_REPLY_TIMEOUT / SMTP_REPLY_RECEIVE_FAILED. out (may be null) is
    // emptied and gets the reply with trailing blanks, CR, LF and tab
    // removed; receive's socket error lines land there too.
    int32_t reply_read(String* out);
    // Sends command (which ends in CR LF); with a transcript records ">" +
    // command first. False for an empty command or a failed send (then
    // ">Failed to send command code %d: text" is recorded).
    bool command_send(String* transcript, const String& command);
    // printf-style command (callers pass ready-made text, which never holds
    // '%'), sent and answered: the reply status. The reply goes to the
    // transcript (ended with CR LF) and is appended to reply_out.
    int32_t command(String* transcript, String* reply_out, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // command for a line carrying a credential: the transcript shows its
    // first `shown` bytes and then "*" (">AUTH PLAIN *", ">*").
    int32_t command_masked(String* transcript, String* reply_out, const String& line, int shown);

    // --- Connecting and closing ---
    // Look-up, socket, optional adapter, implicit TLS, greeting, EHLO,
    // STARTTLS, login. server null: server_current. log (may be null) gets
    // error lines; greeting_out (may be null) the greeting when it is
    // refused; email (may be null) the progress callback and the transcript.
    int32_t connect(SMTP_Server* server, String* log, String* greeting_out, Email* email);
    // EHLO (or HELO) with the domain helo_domain, the public host name, the
    // sender's domain or server_host gives; fills extensions and
    // auth_mechanisms. A result code.
    int32_t ehlo(String* transcript, const String& server_host);
    // "QUIT" (the reply is not read), TLS shutdown, close, TLS free; the
    // extension table and mechanism list emptied; recyclable false.
    void quit();
    // Forgets the socket and the resolver's sockets without closing them.
    void forget_sockets();

    // --- Authentication (kx_smtp_auth.cpp): result codes; null server 3000 ---
    int32_t auth_plain(SMTP_Server* server, String* transcript);
    int32_t auth_login(SMTP_Server* server, String* transcript);
    int32_t auth_cram_md5(SMTP_Server* server, String* transcript);
    int32_t auth_cram_sha1(SMTP_Server* server, String* transcript);
    int32_t auth_digest_md5(SMTP_Server* server, String* transcript);
    int32_t auth_ntlm(SMTP_Server* server, String* transcript);

    // --- Transfer (kx_smtp_transfer.cpp) ---
    // Sends one message over the open (recycled) or a new connection; true
    // when accepted (or, with DELIVER_NO_TERMINATOR, fully sent).
    bool transfer(Email& email, DeliveryFlags* flags);
    // The RCPT TO phase; true when at least one recipient was accepted. An
    // entry that holds no address that can be sent to (4583) fails like a
    // recipient the server refused for good: it ends the envelope unless
    // skip_refused_recipients, which lists it in the refused report.
    bool envelope_send(Email& email, Vector<String>& list, DeliveryFlags* flags);
    // Records a failed send on the message: "connection lost" when the peer
    // closed, else the socket's error.
    void send_failure_record(int32_t code, Email& email);

    // --- Delivery (kx_smtp_delivery.cpp) ---
    // The one call by which the system sends a message.
    bool email_deliver(Email& email, DeliveryFlags flags);

    // Progress position (out of 10,000) and stage text (may be null) to the
    // message's callback; true when the sender asked to stop.
    static bool email_progress(Email* email, int position, const char* text);

private:
    // Sends line, recording it with its first `shown` bytes visible (all of
    // it when shown is negative), and reads the reply: the status.
    int32_t command_line(String* transcript, String* reply_out, const String& line, int shown);
    // The login of connect: the advertised mechanisms in the fixed order
    // DIGEST-MD5, NTLM, CRAM-SHA1, CRAM-MD5, LOGIN, PLAIN.
    int32_t login_run(SMTP_Server& server, String* transcript);
    // The password of the login under way: a reply that repeats it is
    // recorded with "*" in its place. Cleared when the login ends.
    String reply_secret_;
};

} // namespace kx
