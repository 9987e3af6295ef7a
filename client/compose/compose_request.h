#pragma once
// The compose request: the parameter block through which every way of
// writing a message (menus, the folder pane's message commands, reading
// confirmations, the automatic forward, the command line, mass mail)
// asks the client's compose command for a compose window. The caller
// builds one on its stack with the defaults below, sets what it needs,
// calls the compose command and lets it go.
//
// Beside it, the small services used around composing: the mark-as-read
// rule the compose and view windows ask about, and adding a selected text
// to the curse list.

#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

#include <cstdint>

namespace ostrel {

class ClientSettings;
class MailboxControl;
// The mass-mail operation a compose serves; the mass-mail engine defines it.
class SendOperation;

// The modes: the command ids that name the kind of compose.
enum : int {
    COMPOSE_MODE_NONE = -1,
    COMPOSE_MODE_READING_CONFIRMATION = 16401,
    COMPOSE_MODE_NEW = 16410,
    COMPOSE_MODE_REPLY = 16411,
    COMPOSE_MODE_FORWARD = 16412,
    COMPOSE_MODE_CONTACT = 16446,
    COMPOSE_MODE_MASS_MAIL = 16457,
    COMPOSE_MODE_FROM_TEMPLATE = 16489,
    COMPOSE_MODE_RECOMPOSE = 16493,
    COMPOSE_MODE_EDIT_FILE = 16517,
    COMPOSE_MODE_PHISHING = 16533,
};

// flags bit 0: no compose window; the message is built at once and queued
// for immediate sending.
inline constexpr uint32_t COMPOSE_FLAG_NO_WINDOW = 1;
// flags bit 1: `to` is a mailto link or an address text of the command
// line, whose parameters (from, subject, body, force-plain-text) fill the
// window. Without it an address is only an address.
inline constexpr uint32_t COMPOSE_FLAG_MAILTO = 2;

struct ComposeRequest {
    MailboxControl* folder = nullptr; // the sending mailbox's folder pane
    int mode = COMPOSE_MODE_NONE;
    kx::String from;       // the From text; Recompose and Edit Email File: the message file's path
    kx::String to;         // 8-bit, non-ASCII words as RFC 2047 encoded words
    kx::String subject;    // the same
    kx::String cc;
    kx::CrackedEmail* source = nullptr; // answered, forwarded, confirmed or reported; not owned
    SendOperation* mailing = nullptr;   // mass mail only; not owned
    uint32_t flags = 0;
    kx::String sent_files; // output with COMPOSE_FLAG_NO_WINDOW: each queued file's name on a line
    kx::String html_body;  // mass mail: output, the HTML body sent
    uint8_t merge_template = 1; // 0: a prepared mass mailing is edited again
    uint8_t html = 0;           // output: the body is HTML
    uint8_t prefers_text = 0;   // the recipient wants plain text
    uint8_t choose_template = 0;
    uint8_t contact_variables = 0; // give the selected contact's fields to the template
    kx::String importance;  // to preselect; mass mail: output
    kx::String sensitivity; // the same
    kx::String source_mime; // the source message's complete MIME text, when the caller has it

    ComposeRequest() = default;
    ComposeRequest(const ComposeRequest&) = delete;
    ComposeRequest& operator=(const ComposeRequest&) = delete;
};

// Mass mail reaches the compose command through a hook that the mass-mail
// engine installs: the mailing's own interpreter and fields belong to it.
// Until one is installed there is no mass mailing, and a mass-mail compose
// is refused.
using ComposeMassMailHook = bool (*)(ComposeRequest& request);
// Installs the hook (null: none); returns the one before.
ComposeMassMailHook compose_mass_mail_hook_set(ComposeMassMailHook hook);
// Hands a mass-mail request (mode 16457) to the hook; false, with nothing
// done, without one or for another mode.
bool compose_mass_mail(ComposeRequest& request);

// True when "MarkAsReadUsed" is on and "MarkAsRead" is exactly
// "(on leave)": a shown message is marked read when the view leaves it.
bool mark_read_on_leave(const ClientSettings& settings);

// Adds a selected text to the curse list, as the "Add Curse" prompt does
// once the user has confirmed it: the text trimmed and freed of enclosing
// double quotes; nothing when it is empty or already cursed (a line equal
// to it, or to its folded form, ignoring case); else its folded form
// (letters lower-cased, look-alikes mapped, blanks collapsed) becomes a new
// line and the list is marked changed. True when a line was added; out,
// when given, receives the text as it was taken.
bool curse_add_selected(ClientSettings& settings, const kx::String& text, kx::String* taken = nullptr);

} // namespace ostrel
