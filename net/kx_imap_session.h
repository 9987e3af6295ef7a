#pragma once
// IMAP_Session: the IMAP4 client (RFC 3501) behind every IMAP mailbox. It
// serves the MailSession operations, so the receive worker treats an IMAP
// inbox as a numbered list of messages: it selects "INBOX", fetches messages
// whole by sequence number, flags them deleted and expunges on logout. It
// also gives the unseen count of the selected folder and moves a message to
// another folder. IMAP_SSL_Session, the form always created, adds TLS: plain
// IMAP, STARTTLS, or IMAP inside TLS on port 993.
//
// Commands carry the tags "A001", "A002" ... ("A1000" after "A999").
// Strings the user gives (user name, password) travel as quoted strings with
// '\' and '"' escaped, or as literals when they hold 8-bit bytes; folder
// names as quoted strings in modified UTF-7 (kx_imap_names.h). A string
// holding CR, LF or a zero byte is refused (result 1), so no text can add a
// command of its own.
//
// Every server reply is read through one buffer and bounded by reply_limit:
// a line, or the untagged data of one answer, that grows past it ends the
// conversation with result 7. A message's literal is read by its byte count;
// it ends before that count only when the bytes held end with the tagged
// answer and the server then falls silent (IMAP_LITERAL_STALL_MS), so a
// body line that begins like the tagged answer ends nothing while the
// server goes on sending.

#include "core/string/kx_string.h"
#include "net/kx_mail_session.h"
#include "net/kx_tls.h"

#include <cstdint>

namespace kx {

// The plain and the implicit-TLS ports.
constexpr int32_t IMAP_PORT = 143;
constexpr int32_t IMAP_TLS_PORT = 993;

// How long a server that sent its tagged answer before a FETCH literal's
// announced count must stay silent before the message counts as ended
// there (never longer than the session's time-out).
constexpr uint32_t IMAP_LITERAL_STALL_MS = 2000;

// Flags of IMAP_Session::command and response_read.
constexpr uint32_t IMAP_RECORD = 1;      // record ">" + the tagged command line
constexpr uint32_t IMAP_TAGGED_ONLY = 2; // keep only the tagged status line
constexpr uint32_t IMAP_UNTAGGED_ONLY = 4; // drop the tagged status line

class IMAP_Session : public MailSession {
public:
    uint32_t tag_counter = 1;   // number of the next command tag
    int32_t message_count = -1; // the last count of an untagged EXISTS
    String greeting;
    String selected_folder;
    uint8_t deleted_pending = 0; // a message was flagged \Deleted (logout sends CLOSE)
    // The UIDVALIDITY the last SELECT reported for selected_folder: UIDs
    // name messages only together with it. 0 when the server gave none.
    uint32_t uid_validity = 0;
    // The server enabled UTF8=ACCEPT: folder names go as UTF-8, not in
    // modified UTF-7 (kx_imap_names.h).
    uint8_t utf8_accepted = 0;

    IMAP_Session();
    ~IMAP_Session() override;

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
    uint32_t protocol_kind() const override { return 1; }
    uint32_t noop() override;
    void defaults_set() override;
    void reset() override;
    bool receive(String& out) override;
    bool send(const String& text) override;

    // Sends tag + " " + text + CR LF with the next tag (out in tag); with
    // IMAP_RECORD the line goes to the transcript. A text holding literals
    // ("{n}" CR LF and the bytes, see imap_string_append) is sent piece by
    // piece, each synchronizing literal after the server's "+". Empty text:
    // 1; not connected: 11; a failed send: 9.
    uint32_t command_send(const String& text, String* transcript, String& tag, uint32_t flags);
    // command_send, then response_read for its tag.
    uint32_t command(const String& text, bool& ok, String* transcript, uint32_t flags);
    // Reads the answer up to the line tagged tag, appending it to the
    // transcript as the flags say. An untagged EXISTS sets message_count. A
    // valid tagged status: 0 (ok tells OK from NO and BAD); any other tagged
    // line: 7; "* BYE" before the tagged line: 16; 6 time-out, 8 a failed
    // read, 11 not connected, 7 an answer past reply_limit.
    uint32_t response_read(bool& ok, String* transcript, const String& tag, uint32_t flags);
    // One line (through its LF) into out; the greeting's reader.
    uint32_t line_read(String& out);
    // From position: the first blank must be followed by "OK" (ok true),
    // "NO" or "BAD" (ok false); anything else: false.
    static bool tagged_status(const String& text, int position, bool& ok);

    // SELECT of the folder: 0 with selected_folder, count and uid_validity
    // set; 18 when the server says [NONEXISTENT]; 7 for other refusals.
    uint32_t folder_select(const String& name, String* transcript, int32_t& count);
    // STATUS (UNSEEN) of the selected folder into count.
    uint32_t unseen_status(int32_t& count);
    // COPY to the folder, then \Deleted on the message once the copy is
    // answered OK. The selected folder itself: 0, nothing sent. A blank
    // name: 1; a refused copy: 18 when the folder does not exist, else 7
    // (the message is left alone).
    uint32_t message_move(int n, const String& folder, String* transcript);

protected:
    // Received bytes not yet taken.
    String input_;
    // When the current reply began (the session time-out counts from it).
    uint32_t reply_start_ = 0;

    // Receives more into input_; the session result (6 on a time-out).
    uint32_t input_fill();
    // Takes one line (through LF) from input_ into line, receiving as
    // needed; a line past reply_limit ends the conversation with 7.
    uint32_t line_take(String& line);
    // Takes n bytes from input_ and the socket, appended to out.
    uint32_t bytes_take(String& out, int n);
    // Stops the conversation after a reply it cannot follow; result kept.
    uint32_t abandon(uint32_t code);
    // Between the pieces of a command with synchronizing literals: waits
    // for the server's "+"; false (the answer left to be read) otherwise.
    uint32_t continuation_wait(const String& tag, bool& go_on);
    // --- The login's and TLS start's steps (MailSession) ---
    // The capabilities (LOGINDISABLED, the AUTH= mechanisms).
    uint32_t login_prepare() override;
    // LOGIN with both strings quoted or as literals; the transcript shows
    // "*" for the password, and a password the server repeats is masked.
    uint32_t plain_login(const String& user, const String& password, String* transcript, bool& refused) override;
    // Not when the server announces LOGINDISABLED.
    bool plain_login_offered() override;
    // The first offered of DIGEST-MD5, NTLM, CRAM-MD5.
    uint32_t challenge_login(const String& user, const String& password, String* transcript) override;
    // "STARTTLS", recorded; what the server sent after its OK came before
    // TLS protected the line and is dropped.
    uint32_t starttls_command(String* transcript, bool& accepted) override;
    void conversation_drop() override;

    friend class ImapSaslChannel;
};

class IMAP_SSL_Session : public IMAP_Session {
public:
    SSL_Session tls;
    uint32_t tls_mode = TLS_MODE_DISABLED;
    // The port on which TLS starts right after connecting (993); any other
    // port uses STARTTLS.
    int32_t implicit_tls_port = IMAP_TLS_PORT;
    // The plain port (143), where "Required" goes straight to STARTTLS; on
    // a port that is neither, it tries TLS at once first.
    int32_t plain_port = IMAP_PORT;

    IMAP_SSL_Session();
    ~IMAP_SSL_Session() override;

    void tls_shutdown() override;
    void tls_free() override;
    uint32_t tls_start(String* transcript, int stage, const char* server_name) override;
    bool receive(String& out) override;
    bool send(const String& text) override;

protected:
    bool tls_protected() const override { return tls.active(); }
    bool tls_demanded() const override;
};

// Appends s to out as an IMAP string: a quoted string with '\' and '"'
// escaped, or, when s holds 8-bit bytes, a literal: "{n}" (or "{n+}" with
// non_synchronizing, for a server that offers LITERAL+), CR LF and the
// bytes. False (out unchanged) when s holds CR, LF or a zero byte.
bool imap_string_append(String& out, const String& s, bool non_synchronizing);

// The value of the untagged "* OK [UIDVALIDITY n]" line of a SELECT or
// EXAMINE answer (the words in any case); false when there is none or n is
// not a number from 1 to 4294967295.
bool imap_uid_validity_find(const String& answer, uint32_t& value);

// The message count of a mailbox's inbox: server is "host" or "host:port"
// (993 means implicit TLS, which must verify; elsewhere STARTTLS is used
// when the server offers it, verified as well). -1 the name does not
// resolve, -2 connecting or logging in failed, -3 SELECT failed.
int32_t imap_mailbox_count(const String& server, const String& user, const String& password);

} // namespace kx
