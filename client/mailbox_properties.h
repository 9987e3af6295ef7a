#pragma once
// The Mailbox Properties dialog: every setting of one mailbox on seven
// tabs (Info, Incoming, Outgoing, Options, Templates, Attachments,
// Security), with its templates page and its two server tests.
//
// The dialog works on copies: MailboxProperties holds the fields as the
// controls show them (texts, check marks, selections) and the templates'
// working copy. Loading fills it from a Mailbox, the checks on OK run on
// it, and only a confirmed run saves it back into the Mailbox. The window
// binds its controls to these copies; the engine runs without a display.
//
// Secrets (the two server passwords, the lock password, the S/MIME
// password and the signing keys) are only in memory here, as in the
// Mailbox, and are wiped with the copies; mailbox.dat keeps them sealed.
//
// GUI thread only.

#include "client/layout_preview.h"
#include "client/mailbox_template.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <string>

namespace kx {
class IncomingServerTest;
class SmtpServerTest;
class WindowBase;
} // namespace kx

namespace ostrel {

class Mailbox;

// The tabs, in order.
enum MailboxPropertiesPage : int {
    MAILBOX_PAGE_INFO = 0,
    MAILBOX_PAGE_INCOMING = 1,
    MAILBOX_PAGE_OUTGOING = 2,
    MAILBOX_PAGE_OPTIONS = 3,
    MAILBOX_PAGE_TEMPLATES = 4,
    MAILBOX_PAGE_ATTACHMENTS = 5,
    MAILBOX_PAGE_SECURITY = 6,
    MAILBOX_PAGE_COUNT = 7,
};

// The dialog's commands.
inline constexpr int32_t MBP_COMMAND_NONE = 11000;
inline constexpr int32_t MBP_COMMAND_OK = 11021;
inline constexpr int32_t MBP_COMMAND_CANCEL = 11022;
inline constexpr int32_t MBP_COMMAND_INSERT_VARIABLE = 11009;
inline constexpr int32_t MBP_COMMAND_LOAD_DEFAULT = 11092;
inline constexpr int32_t MBP_COMMAND_EDITOR_LOAD_DEFAULT = 11154;
inline constexpr int32_t MBP_COMMAND_VARIABLES_TEST = 11127;
inline constexpr int32_t MBP_COMMAND_HELP = 11377;
inline constexpr int32_t MBP_COMMAND_INSERT_FUNCTION = 16451;
inline constexpr int32_t MBP_COMMAND_LOAD_DEFAULT_TEMPLATES = 16471;
inline constexpr int32_t MBP_COMMAND_COPY_TEMPLATES = 16472;
inline constexpr int32_t MBP_COMMAND_TEMPLATE_CREATE = 16473;
inline constexpr int32_t MBP_COMMAND_TEMPLATE_DELETE = 16474;
inline constexpr int32_t MBP_COMMAND_REDOWNLOAD = 16478;
inline constexpr int32_t MBP_COMMAND_TEST_OUTGOING = 16528;
inline constexpr int32_t MBP_COMMAND_TEST_INCOMING = 16529;
inline constexpr int32_t MBP_COMMAND_LOOKUP = 16536;
inline constexpr int32_t MBP_COMMAND_TEMPLATE_RENAME = 16572;
inline constexpr int32_t MBP_COMMAND_FORMAT_CYCLE = 16579;

// The fields a check on OK can refuse at.
enum class MailboxField : int {
    none,
    name,
    email,
    lock_password,
    server,
    smtp_name,
    leave_days,
    smime,
};

struct MailboxCheck {
    MailboxField field = MailboxField::none;
    const char* message = nullptr; // null: every check passed
};

// The dialog's copies of one mailbox's settings, as its controls hold them.
struct MailboxProperties {
    // Info
    kx::String name, email, sig_name, sig_font, reply, location;
    bool use_reply = false;
    // Incoming
    int32_t protocol_in = 0; // 0 POP3, 1 IMAP4
    bool auto_detect_in = true;
    kx::String server, port, user, password;
    int32_t incoming_tls = 0;
    bool auth_secure = false, scan_unseen = false;
    // Outgoing
    bool auto_detect_out = true;
    kx::String smtp_name, smtp_port, smtp_user, smtp_password;
    bool login_required = false;
    int32_t outgoing_tls = 0;
    // Options
    bool delete_from_server = true, dfsowdfm = false, leave_used = false;
    kx::String leave_days;
    bool check_at_startup = false, exclude_from_spam = false, ignore_receive_all = false, always_read = false;
    bool use_periodic = false;
    kx::String interval;
    bool limit_downloads = false;
    kx::String download_limit;
    int32_t read_confirm_mode = 0;
    int32_t viewer_type = 1, viewer_location = 3; // -1: no selection
    bool show_headers = true, apply_everywhere = false;
    int32_t send_delay_mode = 0; // the radio: 0 leave, 1 immediately, 2 after delay
    kx::String send_delay;
    bool hide_mailbox = false;
    // Templates: the working copy
    kx::Vector<MailboxTemplate, false> templates;
    // Attachments
    kx::String attachments; // one file a line
    bool attach_reply = false, attach_mass = false;
    // Security
    bool use_encryption = false, lock_at_startup = false;
    kx::String lock_password, lock_confirm;
    bool smime_used = false;
    int32_t smime_location = 0;
    kx::String smime_subject, smime_fp, smime_pwd;
    bool dkim_used = false, dk_used = false;
    kx::String dkim_domain, dkim_selector, dkim_key, dk_domain, dk_selector, dk_key;
    // Working state
    kx::String name_at_opening;
    bool redownload = false;

    MailboxProperties() = default;
    MailboxProperties(const MailboxProperties&) = default;
    MailboxProperties& operator=(const MailboxProperties&) = default;
    // Wipes the secrets.
    ~MailboxProperties();
};

// The default of "Signature font:".
extern const char MAILBOX_SIGNATURE_FONTS_DEFAULT[];

// ---- The engine (mailbox_properties.cpp) ----
// Fills the copies from the mailbox (the dialog's load).
void mailbox_properties_load(MailboxProperties& p, const Mailbox& mailbox);
// The checks on OK in their order; the S/MIME group's own check is the
// window's. The first failure, or MailboxField::none.
MailboxCheck mailbox_properties_check(const MailboxProperties& p);
// Writes the copies into the mailbox (only after a confirmed run).
void mailbox_properties_save(const MailboxProperties& p, Mailbox& mailbox);
// "Incoming protocol:" changed to protocol: the well-known port of the
// other protocol switches with it.
void mailbox_properties_protocol_switch(MailboxProperties& p, int32_t protocol);
// The enabling rules: whether the named control is enabled.
enum class MailboxControlId : int {
    server, port, scan_unseen, download_limit, interval, dfsowdfm, leave_used, leave_days, smtp_name, smtp_port,
    smtp_user, smtp_password,
};
bool mailbox_properties_enabled(const MailboxProperties& p, MailboxControlId id);
// Days in the shortest decimal form (at most six decimals).
kx::String mailbox_days_text(double days);
// The first whole number in the text, 0 when there is none.
int64_t mailbox_first_number(const kx::String& text);
// A "Mail server:" value: one name, or a ";"-separated list of them as the
// receive engine takes, every part a valid name.
bool mailbox_server_list_is_valid(const kx::String& text);

// ---- The server tests (mailbox_properties_servers.cpp) ----
// The result code of an incoming target whose server lacks the secure
// authentication asked for.
inline constexpr int32_t MAILBOX_NO_SECURE_AUTH = 19;
// The domain of an address: the part after the at sign; empty without.
kx::String mailbox_address_domain(const kx::String& address);
// A new incoming test (one reference, the caller's) of the copies' server:
// the typed one, or with auto-detection the address domain's mail server
// on 143 (IMAP4) or 110; null with the error box's text when the look-up
// failed.
kx::IncomingServerTest* mailbox_incoming_test_make(const MailboxProperties& p, kx::String& error);
// The same for the outgoing server (port 25 when detected); a detected
// server goes into an SMTP server name that holds only blanks.
kx::SmtpServerTest* mailbox_outgoing_test_make(MailboxProperties& p, kx::String& error);
// After a run: the first target refused for want of secure authentication
// when it was asked for and something failed; -1 none.
int mailbox_secure_auth_missing(const kx::IncomingServerTest& test, bool secure_asked);

// ---- The templates page (mailbox_properties_templates.cpp) ----
enum class TemplateRefusal : int { none, duplicate, stock, no_selection };
// Create: refused when the name equals a stock or custom name byte for byte.
TemplateRefusal templates_create(kx::Vector<MailboxTemplate, false>& t, const kx::String& name);
TemplateRefusal templates_delete_check(const kx::Vector<MailboxTemplate, false>& t, int index);
TemplateRefusal templates_rename(kx::Vector<MailboxTemplate, false>& t, int index, const kx::String& name);
// Resets the stock templates whose bit is set in mask (bit i: index i).
void templates_defaults_load(kx::Vector<MailboxTemplate, false>& t, uint32_t mask);
// Copies the stock templates of mask from source (whole records; an empty
// text or HTML takes the default).
void templates_copy(kx::Vector<MailboxTemplate, false>& t, const kx::Vector<MailboxTemplate, false>& source,
                    uint32_t mask);
// The variables test text of template index (CRLF lines).
kx::String templates_variables_test_text(int index);
// The help topic of F1 in a template editor: the word at the caret (in
// UTF-16 units) followed by "()", UTF-8; empty when there is no word there
// or it holds a blank.
kx::String template_help_topic(const std::u16string& text, int32_t caret);
// The name shown in the list for template index.
kx::String templates_entry_name(const kx::Vector<MailboxTemplate, false>& t, int index);

// ---- The window (mailbox_properties_window.cpp) ----
// Runs the dialog on the mailbox, opening the tab first_page and posting
// command to itself when it is not MBP_COMMAND_NONE (a caller can start a
// server test at once). True when the user confirmed with OK: the mailbox
// then holds the new values (the caller stores mailbox.dat, renames and
// moves the storage). False on Cancel: nothing changed.
bool mailbox_properties_run(Mailbox& mailbox, kx::WindowBase* owner, int first_page,
                            int32_t command = MBP_COMMAND_NONE);

} // namespace ostrel
