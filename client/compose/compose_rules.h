#pragma once
// The parts of the compose command that decide without a window: the
// recipient rules (an empty To taken from the clipboard, further addresses
// moved to CC, "mailto:" parameters), the choice between the HTML and the
// plain version of a template, and the reply's References header. The
// compose entry points and the compose command call them.

#include "client/compose/compose_request.h"
#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

#include <cstdint>

namespace ostrel {

class KXAB_Contact;
class Mailbox;

// Which standard attachments a mode adds.
enum class ComposeAttachments : int { none, all, reply_setting, mass_mail_setting };

// One row of the mode table: the template the mode starts from (-1: none,
// the message file is loaded), the window's title and the mailbox's
// standard attachments.
struct ComposeModeInfo {
    int mode;
    int template_index;
    const char* title;
    ComposeAttachments attachments;
};

// The row of a mode; null for a mode outside the table (the compose
// command then does nothing).
const ComposeModeInfo* compose_mode_find(int mode);
// Whether the mailbox's standard attachments are added: by the mode's row,
// except that the reply and mass-mail templates follow the mailbox's own
// settings whatever mode chose them.
bool compose_standard_attachments_wanted(const ComposeModeInfo& info, int template_index, const Mailbox& mailbox);
// Folder kind 3 is the Sent folder: a message recomposed there is queued as
// a new one; anywhere else its file is replaced.
bool compose_recompose_queues_new(int folder_kind);
// Adds the files a windowless compose queued to the caller's list, as a
// line of their own.
void compose_sent_list_add(kx::String& list, const kx::String& sent_files);

// The fields a compose window starts with after the recipient rules.
struct ComposeRecipients {
    kx::String from;    // the From field
    kx::String subject; // the Subject field
    kx::String to;      // the first valid address written out again; empty when none
    kx::String cc;      // the caller's CC with the further addresses appended
    bool force_plain = false; // "force-plain-text=Y": a plain body, the format counts as chosen
    bool has_body = false;    // a "body" parameter: that text is the plain body, no template is merged
    kx::String body;
};

// The recipient rules. to, cc, from and subject are the request's (8-bit,
// non-ASCII words as encoded words); clipboard_w is the clipboard's UTF-16
// text, read only when to is blank. The "mailto:" parameters are read only
// with `mailto` (a mailto link or the command line, COMPOSE_FLAG_MAILTO):
// an address taken from a received message (a reply's Reply-To or From)
// is written out as parsed, and whatever follows a "?" in it changes
// neither From, Subject nor the body.
void compose_recipients_apply(const kx::String& to, const kx::String& cc, const kx::String& from,
                              const kx::String& subject, const kx::String& clipboard_w, bool mailto,
                              ComposeRecipients& out);

// An address text from the command line or another instance: every "%40"
// turned into "@".
kx::String compose_address_text_unescape(const kx::String& text);

// The formats of the template choice.
enum class ComposeFormat : int { automatic = 0, text = 1, html = 2 };

// Whether the body is HTML, and whether that was decided before the
// template's own flag is read.
struct ComposeFormatChoice {
    bool html = false;
    bool chosen = false;
};

// The template choice's format for the chosen template: HTML and Text
// count as chosen; Auto with the contact template follows the selected
// contact's PrefersText (into prefers_text).
void compose_format_choose(ComposeFormatChoice& choice, ComposeFormat format, int template_index,
                           bool contact_prefers_text, bool& prefers_text);
// The body is HTML unless the format was chosen: then the template's HTML
// flag, unless the recipient prefers text.
bool compose_body_is_html(const ComposeFormatChoice& choice, uint32_t template_flags, bool prefers_text);
// A reply prefers text when "TextReply" is on and the answered message has
// no HTML part.
bool compose_reply_prefers_text(bool text_reply_setting, const kx::CrackedEmail& source);

// The address a reading confirmation goes to: the first of the receipt
// headers the message has ("Disposition-Notification-To",
// "Read-Receipt-To", ... "X-Confirm-Reading-To"), decoded and encoded again.
// False, to emptied, when it has none: then no confirmation is composed.
bool compose_confirmation_address(const kx::CrackedEmail& message, kx::String& to);

// The raw text of a message reported as phishing, as it goes into the
// report: the spam check's own header lines and "X-Date-Downloaded" taken
// out, so that only what the sender sent is reported.
kx::String compose_phishing_mime(const kx::String& message_text);

// The commands that compose to the selected contact: its Email, its Email2,
// its assistant's address.
inline constexpr int COMPOSE_CONTACT_EMAIL = 16446;
inline constexpr int COMPOSE_CONTACT_EMAIL2 = 16503;
inline constexpr int COMPOSE_CONTACT_ASSISTANT = 16565;

// What composing to the selected contact asks for.
struct ComposeContactAddress {
    bool compose = false;        // false: nothing is composed
    const char* error = nullptr; // the message box text, with the title "Compose/Contact"; null: none
    int field = -1;              // with an error: the contact field to show
    int mode = COMPOSE_CONTACT_EMAIL;
    kx::String to;               // RFC 2047 encoded
    bool prefers_text = false;
};

// For one of the three commands and the selected contact (null: none). No
// contact: Email and Email2 compose with an empty To, the assistant's
// address composes nothing. An empty address or one that is not valid is
// an error. A bare address gets the contact's name (first name, last name
// and suffix; for the assistant the Assistant field) and its Company as
// comment.
void compose_contact_address(const KXAB_Contact* contact, int command, ComposeContactAddress& out);

// The requests of the folder pane's message commands, filled as their
// entry points hand them to the compose command. from: the text given, or
// when empty the answered message's To header (encoded). Addresses and
// subjects are RFC 2047 encoded.
//
// Reply: to the Reply-To (else From) address, subject "Re:" counted up;
// text_reply is the "TextReply" setting.
void compose_reply_request_fill(ComposeRequest& request, MailboxControl* pane, kx::CrackedEmail& message,
                                const kx::String& from, const kx::String& cc, const kx::String& message_text,
                                bool text_reply);
// Forward: the forward subject; flags and to as given.
void compose_forward_request_fill(ComposeRequest& request, MailboxControl* pane, kx::CrackedEmail& message,
                                  const kx::String& from, const kx::String& to, uint32_t flags,
                                  const kx::String& message_text);
// Reading confirmation: false, and nothing filled, when the message asks
// for none.
bool compose_confirmation_request_fill(ComposeRequest& request, MailboxControl* pane, kx::CrackedEmail& message,
                                       const kx::String& from);
// Phishing report to the "PhishAddress" setting, subject "Phishing
// Attempt", the message's text without the spam check's lines.
void compose_phishing_request_fill(ComposeRequest& request, MailboxControl* pane, kx::CrackedEmail& message,
                                   const kx::String& message_text, const kx::String& from,
                                   const kx::String& phish_address);

// The longest References text a Message-ID is still appended to.
inline constexpr int COMPOSE_REFERENCES_MAX = 900;

// The References of a reply: the source's own, and its Message-ID after a
// blank unless it is there already or the text has reached 900
// characters; trimmed.
kx::String compose_reply_references(const kx::CrackedEmail& source);

} // namespace ostrel
