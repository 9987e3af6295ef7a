#pragma once
// Mailbox: one mail account of the client: its identity, its incoming and
// outgoing servers with their logins, its receive, delete, send and spam
// options, its templates and automatic attachments, its stored-mail
// encryption and lock password, its signing settings, its folder tree and
// the working state that the receive, send and spam-filter workers keep on
// it. Its settings live in its own record store, "mailbox.dat", in its
// folder (mailbox_settings.cpp); its message files may be encrypted
// (message_crypt.cpp).
//
// Threads: the state word (0 idle, 2 busy, 3 locked) is the one field
// written under the mailbox's lock, through mailbox_state_set. A worker
// works on a mailbox only while it is busy, so at most one does at a time
// and it uses the other fields without a lock; the GUI thread changes the
// settings only while the mailbox is not busy.
//
// A Mailbox is never copied: it owns a lock. The client's list of mailboxes
// only constructs, reorders and destroys them.

#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"
#include "core/time/kx_date.h"

#include <cstdint>
#include <mutex>

namespace kx {
class Blowfish;
}

namespace ostrel {

inline constexpr uint32_t MAILBOX_TAG = 0x5E73C5D9;

// The state word.
inline constexpr int32_t MAILBOX_IDLE = 0;
inline constexpr int32_t MAILBOX_BUSY = 2;
inline constexpr int32_t MAILBOX_LOCKED = 3;

// Flags of mailbox_settings_exchange.
inline constexpr int MAILBOX_LOAD_QUIET = 1;    // loading: give up silently when the file cannot be opened
inline constexpr int MAILBOX_SAVE_NO_BOX = 2;   // saving: no error box on failure

// TLS modes of the incoming and outgoing connections.
inline constexpr int32_t TLS_DISABLED = 0;
inline constexpr int32_t TLS_OPTIONAL = 1;
inline constexpr int32_t TLS_REQUIRED = 2;
inline constexpr int32_t TLS_CERTIFIED = 3;

// Most user folders a mailbox's settings file may add (beyond the six
// stock folders): a damaged file cannot make the loader build millions.
inline constexpr int MAILBOX_USER_FOLDERS_MAX = 1000;

// The kinds of key the receive engine remembers a message by.
enum class MailKey : uint8_t {
    server_id,  // an IMAP UID or a POP3 UIDL: one copy on the server
    message_id, // a "Message-ID" value in msg-id form
};

// A "Message-ID" value in msg-id form: "<", a local part, "@", a domain
// and ">", in printable ASCII without blanks or further angle brackets.
// Only such a value is kept as a key: a bare "2" could name anything.
bool message_id_form(const kx::String& value);
// A key that could be a server id of the protocol ("ProtocolIn": 0 POP3,
// 1 IMAP4): an IMAP UID is a decimal number from 1 to 4294967295, a POP3
// UIDL 1 to 70 characters from "!" to "~".
bool server_id_form(const kx::String& key, int32_t protocol_in);
// Sorts the keys of one table of a mailbox.dat into server ids and
// Message-IDs, in their order. server_ids >= 0: the file says its first
// server_ids keys are server ids and the rest Message-IDs. server_ids < 0:
// a file from before the kinds were kept apart, whose one table mixed
// them: a key in msg-id form is a Message-ID, another one a server id when
// it could be one of the protocol, and any other key is dropped (a
// Message-ID that is not in msg-id form no longer counts).
template <typename V>
void mail_keys_split(const kx::HashTable<V, kx::String>& both, int server_ids, int32_t protocol_in,
                     kx::HashTable<V, kx::String>& servers, kx::HashTable<V, kx::String>& message_ids);
// The two tables as one, server ids first; server_ids receives how many
// (a Message-ID equal to a server id is left out).
template <typename V>
kx::HashTable<V, kx::String> mail_keys_join(const kx::HashTable<V, kx::String>& servers,
                                            const kx::HashTable<V, kx::String>& message_ids, int& server_ids);

// Where a failed save shows its box (title, text): standard error until the
// window system installs its message box.
using MailboxBoxFn = void (*)(const char* title, const char* text);
MailboxBoxFn mailbox_error_box_set(MailboxBoxFn fn);

class Mailbox {
public:
    uint32_t tag = MAILBOX_TAG;
    kx::String name;
    kx::DateTime quarantine_time; // null: never
    uint32_t last_receive_tick = 0; // 0xFFFFFFFF: due now
    uint32_t last_send_tick = 0;
    // The receive engine's keys, each kind in its own table (insertion
    // order, keys compared byte for byte): a server id names one copy on
    // the server, a Message-ID is the sender's to choose, and neither may
    // be taken for the other.
    // Server ids (IMAP UIDs, POP3 UIDLs) downloaded and not yet deleted on
    // the server, each with the time (UTC) it was first downloaded.
    kx::HashTable<kx::DateTime, kx::String> uid_table;
    // Message-IDs (msg-id form only) of downloaded messages, each with the
    // time (UTC) it was first seen.
    kx::HashTable<kx::DateTime, kx::String> message_id_table;
    // Server ids of messages deleted in the client and still to be deleted
    // on the server (only the keys are used).
    kx::HashTable<int, kx::String> deleted_uids;
    // Message-IDs of messages deleted in the client (only the keys are used).
    kx::HashTable<int, kx::String> deleted_message_ids;
    // The UIDVALIDITY of the IMAP server's INBOX that the server ids in
    // each table were recorded under; 0 unknown (a file from before it was
    // kept, or a mailbox never received over IMAP). An IMAP UID names a
    // message only together with it: the receive engine forgets the server
    // ids of a table whose value is not the server's.
    uint32_t uid_table_validity = 0;
    uint32_t deleted_uids_validity = 0;
    // The receive worker changes the downloaded-keys tables (uid_table,
    // message_id_table, uid_table_validity) while the GUI thread may save
    // mailbox.dat: the worker's changes and every save's reading of them
    // hold keys_lock. settings_file_lock keeps the GUI's saves and the
    // worker's save of the keys from writing the file at the same time.
    std::mutex keys_lock;
    std::mutex settings_file_lock;
    kx::String incoming_script;
    kx::String outgoing_server_used;
    // The number the mailbox's message key is derived from; never 0.
    uint32_t ek = 0;
    kx::Vector<MailboxControl, false> folders; // positions 0-5: the stock folders
    void* branch = nullptr;                    // its branch in the navigation tree (not owned)
    uint8_t unfurled = 0;
    uint8_t sort_folders = 0;
    kx::String settings_file;
    // The display order of the six stock folders: six bytes, byte i being
    // the position in folders of the stock folder shown i-th.
    kx::String stock_folder_order;
    uint32_t incoming_address = 0; // resolved IPv4 address of the incoming server; 0: not yet
    kx::String incoming_server_used;
    int32_t incoming_port_used = 0; // the port of incoming_server_used
    kx::String folder; // relative to the client data folder when inside it
    kx::String email;
    uint8_t use_reply = 0;
    kx::String reply;
    kx::String sig_name;
    kx::String sig_font;
    int32_t protocol_in = 0; // 0 POP3, 1 IMAP4
    kx::String server;
    int32_t port = 110;
    uint8_t auto_detect_in = 1;
    kx::String user;
    kx::String password; // plain in memory; sealed in the file
    int32_t incoming_tls = TLS_DISABLED;
    uint8_t auth_secure = 0;
    uint8_t scan_unseen = 0;
    uint8_t auto_detect_out = 1;
    kx::String smtp_name;
    int32_t smtp_port = 25;
    int32_t smtp_auth_type = 0;
    kx::String smtp_auth_user;
    kx::String smtp_auth_pass; // plain in memory; sealed in the file
    int32_t outgoing_tls = TLS_DISABLED;
    uint8_t delete_from_server = 1;
    uint8_t dfsowdfm = 0; // delete on the server only once deleted in the client
    double delete_days = 0.0;
    uint8_t check_at_startup = 0;
    uint8_t ignore_receive_all = 0;
    uint8_t exclude_from_spam = 0;
    uint8_t always_read = 0;
    uint8_t use_periodic = 0;
    int32_t period_in = 10;
    int32_t max_downloads = 0x7FFFFFFF;
    int32_t read_confirm_mode = 0;
    int32_t send_delay_mode = 1;
    int32_t period_out = 10;
    uint8_t hide_from_branch = 0;
    kx::Vector<MailboxTemplate, false> templates; // the eight stock templates, then the custom ones
    kx::String attachments;
    uint8_t attachments_mass_mailed = 0;
    uint8_t attachments_reply = 1;
    uint8_t use_encryption = 0;
    kx::String mailbox_password; // plain in memory; sealed in the file
    uint8_t lock_at_startup = 0;
    uint8_t smime_used = 0;
    int32_t smime_location = 0; // 1 the certificate store, 0 a file
    kx::String smime_subject;
    kx::String smime_fp;
    kx::String smime_pwd; // plain in memory; sealed in the file
    uint8_t dk_used = 0;
    kx::String dk_domain;
    kx::String dk_selector;
    kx::String dk_key; // plain in memory; sealed in the file
    uint8_t dkim_used = 0;
    kx::String dkim_domain;
    kx::String dkim_selector;
    kx::String dkim_key; // plain in memory; sealed in the file
    kx::String login_text;
    int32_t receive_results[4] = {};
    kx::String error_text;
    kx::String outgoing_host_connected;
    kx::Vector<kx::String, false> pending_sends;

    // All defaults; a random non-zero ek; busy until its interface is built.
    Mailbox();
    // Clears the tag and the secrets held in memory.
    ~Mailbox();
    // A mailbox owns its lock: copying one is a fault in the program (the
    // internal fatal error). The list's element operations need both to
    // exist.
    Mailbox(const Mailbox&);
    Mailbox& operator=(const Mailbox&);

    // --- The state word ---
    // Setting 0 always succeeds; any other state only from 0.
    bool mailbox_state_set(int32_t state);
    int32_t mailbox_state() const;

    // --- Folder and settings file ---
    kx::String folder_absolute() const;
    void folder_set(const kx::String& path);
    kx::String mailbox_settings_path() const;
    // Loads or saves mailbox.dat. True only when a load was abandoned and
    // the caller must drop the mailbox; a load, a save and a failed save
    // give false (a failed save leaves error_text and, unless flags bit 1,
    // shows the error box).
    bool mailbox_settings_exchange(bool loading, int flags);
    // Saves the downloaded-keys table ("Undeleted") into mailbox.dat and
    // nothing else: the file's other entries stay as the last save wrote
    // them (the worker saving them could read settings the GUI thread is
    // changing). The new file is written beside the old one and renamed
    // in, synced, so that a stop at any point leaves one of the two. Any
    // thread; true when the table is on disk, or when there is no file to
    // hold it (a mailbox never saved has no settings to keep either).
    bool mailbox_keys_save();
    // Copies the options of another mailbox: everything from
    // delete_from_server to hide_from_branch, the templates, the automatic
    // attachments, the encryption, the lock password, the S/MIME and the
    // DomainKeys and DKIM settings; not the identity, the servers, the
    // logins or the folders.
    void options_copy(const Mailbox& other);

    // --- Folders ---
    // Adds a top-level folder: forbidden characters removed, "Unnamed" for
    // an empty name, numbered while the name is taken (ignoring case); kind
    // = its position; a directory from folder_directory_for unless it is
    // the Inbox. name holds the final name afterwards. None when the name
    // is still not valid.
    MailboxControl* folder_add(kx::String& name);
    // The six stock folders, Inbox first, on an empty mailbox.
    void stock_folders_add();
    kx::String folder_directory_for(int32_t kind, const kx::String& inbox_dir) const;
    MailboxControl* folder_find_by_name(const kx::String& name, const MailboxControl* except) const;
    int folder_index(const MailboxControl* folder) const;
    // Removes (destroys) the folder wherever it is in the tree: a top-level
    // folder by its position, else from the first top-level folder whose
    // descendants hold it. False when it is not found. The files on disk
    // are the caller's business.
    bool folder_remove(const MailboxControl* folder);
    // Removes the top-level folder at position i (nothing outside the list).
    void folder_remove_at(int i);

    // --- Message files (message_crypt.cpp) ---
    // Decrypts in place a text that carries the encrypted header; false
    // only when decryption failed (the caller discards the text).
    bool message_text_decrypt(kx::String& text, bool* was_encrypted) const;
    // Encrypts in place unless the text already starts with the header.
    bool message_text_encrypt(kx::String& text) const;
    // The same on a file, which is replaced whole (never rewritten in
    // place): a failure leaves it as it was.
    bool message_file_decrypt(const char* path) const;
    bool message_file_encrypt(const char* path) const;
    // Reads a message file, decrypting it: 0, a file error code, or 14 when
    // the decryption failed.
    int message_file_read(const char* path, kx::String& text) const;
    // Keys a Blowfish context with the mailbox's legacy message key, for
    // files of the first method.
    void mailbox_key_init(kx::Blowfish& context) const;

private:
    int32_t state_ = MAILBOX_BUSY;
    mutable kx::CriticalSection lock_;
};

} // namespace ostrel
