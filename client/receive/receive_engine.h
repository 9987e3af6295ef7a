#pragma once
// The receive engine: downloads the new messages of one mailbox from its
// POP3 or IMAP server on the receive worker (job 16409), while the mailbox
// is busy. It checks the settings, finds and logs in to the server, walks
// the server's messages newest first (deleting one never renumbers those
// still to come), stores each new one (an unchecked file in the inbox for
// the spam filter, or a file in the folder its routing names), deletes
// server copies when that is due, and logs out. Every failure leaves one
// result code and its text in the mailbox for the job's report.
//
// A message is stored on disk before its server copy is deleted: a message
// is never only in memory when the server forgets it. Its server id is on
// the disk too by then, in the downloaded-keys table saved in mailbox.dat
// or in the "X-Unique-ID" line of its unchecked file, so that the next
// receive never stores it again, whenever the program stopped. Header lines the
// client itself uses for its own state (X-Spam-*, X-Message-Read, X-Color,
// X-Unique-ID, X-Unique-ID-Validity) are removed from what the sender wrote
// before ours are put on top, so a sender cannot mark a message read,
// coloured or scored, nor name a server message to delete.
//
// A message is known by its server id (an IMAP UID, a POP3 UIDL) or by its
// Message-ID, each kind in its own table (MailKey): a Message-ID is the
// sender's to choose and counts only in msg-id form, so that it can never
// pass for the server id of another message. A server copy is deleted for
// a delete in the client only when this client recorded its server id as
// downloaded. IMAP server ids are kept together with the UIDVALIDITY of the
// server's INBOX they were given under (uid_validity_apply): an INBOX the
// server rebuilt reuses UIDs for other messages.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace kx {
class MailSession;
}

namespace ostrel {

class Mailbox;
class MailboxControl;
enum class MailKey : uint8_t; // client/mailbox.h

// Result codes of receive_engine (the job reports all but 0, 1 and 2).
inline constexpr int RECEIVE_OK = 0;
inline constexpr int RECEIVE_ABORTED = 1;
inline constexpr int RECEIVE_NO_SERVER = 4;
inline constexpr int RECEIVE_NO_USER = 5;
inline constexpr int RECEIVE_NO_STORAGE_PATH = 6;
inline constexpr int RECEIVE_STORAGE_MISSING = 7;
inline constexpr int RECEIVE_RESOLVE_FAILED = 8;
inline constexpr int RECEIVE_LOGIN_FAILED = 9;
inline constexpr int RECEIVE_COUNT_FAILED = 10;
inline constexpr int RECEIVE_DOWNLOAD_FAILED = 12;
inline constexpr int RECEIVE_INTERNAL = 15;
inline constexpr int RECEIVE_SCRIPT_ERROR = 16;
inline constexpr int RECEIVE_UNKNOWN_FOLDER = 17;
inline constexpr int RECEIVE_BAD_LOGIN = 18;
// An incoming script's answer when its run reached one of its bounds: the
// message is stored as if no script ran, receiving goes on, and the run
// ends with one report naming every such message.
inline constexpr int RECEIVE_SCRIPT_LIMIT = -1;

// Slots of Mailbox::receive_results.
inline constexpr int RECEIVE_RESULT_RESOLVE = 0;
inline constexpr int RECEIVE_RESULT_LOGIN = 1;
inline constexpr int RECEIVE_RESULT_DOWNLOAD = 2;
inline constexpr int RECEIVE_RESULT_COUNT = 3;

// The session time-out of the incoming connection.
inline constexpr uint32_t RECEIVE_TIMEOUT_MS = 120000;

int receive_engine(Mailbox* mailbox);
// receive_engine, then the session is gone (its destructor logs out).
int receive_engine_run(Mailbox* mailbox);
// Installs receive_engine_run as the receive worker's engine.
void receive_engine_install();

// Fills incoming_server_used, incoming_port_used and incoming_address; 0 or
// the DNS result (8 for a missing server name), with error_text set.
int mail_server_resolve(Mailbox* mailbox);

// The downloaded-keys tables (Mailbox::uid_table for server ids,
// Mailbox::message_id_table for Message-IDs; insertion order). A
// Message-ID that is not in msg-id form is never known nor added.
bool uid_known_check(Mailbox* mailbox, MailKey kind, const kx::String& key, bool* delete_now);
void uid_known_add(Mailbox* mailbox, MailKey kind, const kx::String& key, int expected_count);
// Records the keys an unchecked file carries (its "X-Unique-ID" server id,
// when given under the UIDVALIDITY of the table's server ids, and its
// "Message-ID") in the downloaded-keys tables, as if its receive had
// recorded them: a stop may come after the file was written and before the
// table was saved. True when a key was added.
bool unchecked_keys_record(Mailbox* mailbox, const kx::String& text);
// The same for every unchecked file in folder (the inbox's directory), the
// table saved when a key was added; true then.
bool unchecked_keys_recover(Mailbox* mailbox, const kx::String& folder);
// The deleted-keys tables (Mailbox::deleted_uids, deleted_message_ids): a
// non-empty key is added as it is, a Message-ID only in msg-id form. The
// GUI thread adds while a receive of the same mailbox may run: the tables
// have their own lock.
void mailbox_deleted_key_add(Mailbox* mailbox, MailKey kind, const kx::String& key);
// Records a stored message deleted in the client for deletion on the
// server: its "Message-ID" (in msg-id form); its server id ("X-Unique-ID") only when
// it was given under the UIDVALIDITY the table's server ids belong to
// ("X-Unique-ID-Validity"; none for POP3 and for messages stored before it
// was written). The first id of a known UIDVALIDITY in a table of unknown
// one takes the table over: the server ids already there are dropped.
void mailbox_deleted_ids_record(Mailbox* mailbox, const kx::String& text);

// Compares the UIDVALIDITY of the server's INBOX (0: none known, nothing is
// done) with the one each server-id table was recorded under. A table whose
// value differs, or is unknown, loses its server ids (the Message-IDs
// stay) and takes the server's value: a UID of another UIDVALIDITY names
// another message, so it may neither skip a new message nor delete one.
// Every change is written to the receive log.
void uid_validity_apply(Mailbox* mailbox, uint32_t validity);

// A receive over POP3 after the tables' server ids were recorded over IMAP4
// (their UIDVALIDITY is known): an IMAP UID says nothing about a POP3
// UIDL, so those server ids are forgotten (the Message-IDs stay), the
// tables' UIDVALIDITY becomes unknown, and the receive log says so.
void pop3_server_ids_apply(Mailbox* mailbox);

// What the incoming script may change about one message.
struct IncomingMessage {
    kx::String text;
    kx::String mailbox_value; // "Mailbox": a mailbox name, or name "\" folder
    bool save = true;         // "IncomingSave"
    bool remove = false;      // "IncomingDelete"
    bool spam_check = true;   // "SpamCheck"
    bool read = false;        // "Read"
    int32_t colour = 0;       // "Color"
    int32_t spam_score = 0;   // "SpamScore"
    kx::String from;          // the raw "From" value
    int32_t number = 0;       // the message's number on the server
};

// What the engine does to a downloaded text before anything reads it: a
// POP3 text loses the dot stuffing and gets back its last line break.
void received_text_prepare(kx::String& text, bool pop3);
// Removes the header lines the client keeps its own state in (X-Spam-*,
// X-Message-Read, X-Color, X-Unique-ID, X-Unique-ID-Validity) from what the
// sender wrote.
void received_state_lines_remove(kx::String& text);

// --- Seams, each with its default ---
// The UTC clock of the downloaded-keys table. Default: the system clock.
using ReceiveClockFn = kx::DateTime (*)();
ReceiveClockFn receive_clock_set(ReceiveClockFn fn);
// Runs the incoming script on one message: 0 when it ran, else a result
// code with error_text set (RECEIVE_SCRIPT_LIMIT: a bound was reached). Default: none installed; a message is stored as
// if no script ran.
using IncomingScriptFn = int (*)(Mailbox* mailbox, const kx::String& script, IncomingMessage& message, void* session);
IncomingScriptFn incoming_script_set(IncomingScriptFn fn);
// Stores a message in a folder other than the inbox's unchecked files, with
// its read mark and colour: STORE_OK or a store error. Default: the file and
// its summary are written into the folder's directory at once.
using FolderStoreFn = int (*)(MailboxControl* folder, kx::String& text, bool read, uint8_t colour);
FolderStoreFn receive_folder_store_set(FolderStoreFn fn);

// Called on each new session before it connects (its port, TLS mode and
// time-out set), e.g. to name the port that speaks TLS from the first byte.
// Default: none.
using SessionPrepareFn = void (*)(kx::MailSession* session);
SessionPrepareFn receive_session_prepare_set(SessionPrepareFn fn);

// The folder a "Mailbox" value names: a mailbox name alone is its inbox, a
// name, a backslash and a folder name that folder; null when none.
MailboxControl* receive_folder_find(const kx::String& value);

} // namespace ostrel
