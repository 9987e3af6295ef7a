#pragma once
// Sending a stored message again without composing it anew: Resend puts a
// copy of each selected message into the Outbox with a new Message-ID (and,
// by choice, a new Date); Redirect puts one copy per address given, each
// with that address as its one "To" and without the headers of its first
// delivery; Recompose opens a message file in a compose window.
//
// Addresses come from the user and the address book: they are split at
// commas, semicolons and line breaks, so no CR or LF reaches a header.
// What the commands ask and show goes through ResendUi, so tests answer.
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <vector>

namespace ostrel {

class Mailbox;
class MailboxControl;
class MessageSelection;

// The Redirect dialog's answer.
struct RedirectChoice {
    kx::String to; // the address text as typed (UTF-8)
    bool delete_original = false;
    bool update_date = false;
    bool in_outbox = false;               // "Delete original email" disabled
    std::vector<kx::String> suggestions; // the "To:" drop-down's entries
};

struct ResendUi {
    // A box: title, text, icon name.
    void (*box)(const char* title, const char* text, const char* icon) = nullptr;
    // The Resend question for count messages with "Keep original date";
    // true for OK.
    bool (*resend_ask)(int count, bool& keep_date) = nullptr;
    // The Redirect dialog; true for OK (then choice holds the answer).
    bool (*redirect_ask)(RedirectChoice& choice) = nullptr;
    // Hands new Outbox files to the send service at once.
    void (*send_now)(Mailbox* mailbox, const kx::Vector<kx::String, false>& files) = nullptr;
};
// Null members take the defaults (the real windows and the send service).
ResendUi resend_ui_set(const ResendUi& ui);
// The real windows behind the defaults.
bool redirect_window_run(RedirectChoice& choice);
bool resend_window_run(int count, bool& keep_date);

// The addresses of a typed redirect text, split at ',' and ';' (and line
// breaks), trimmed, empty parts dropped.
std::vector<kx::String> redirect_addresses_split(const kx::String& text);

// Command 16537.
bool resend_command(MailboxControl& folder, MessageSelection& selection);
// Command 16413.
bool redirect_command(MailboxControl& folder, MessageSelection& selection);
// Redirects the message at index to every address; the text of all of them
// (address_text) is the "To" of a message redirected inside the Outbox.
// New Outbox files are appended to new_files. False when nothing was made.
bool redirect_message(MailboxControl& folder, int index, const std::vector<kx::String>& addresses,
                      const kx::String& address_text, bool update_date, kx::Vector<kx::String, false>& new_files);
// The "To:" drop-down's entries: the remembered redirect addresses, then
// every contact's address text.
std::vector<kx::String> redirect_field_fill();
// Takes the typed text as the folder's "RedirectTo2" and remembers it in
// "Redirections2" when new; nothing for an empty text.
void redirect_address_accept(MailboxControl& folder, const kx::String& text);
// Commands 16493: recomposes the current message's file.
bool recompose_command(MailboxControl& folder, MessageSelection& selection);

} // namespace ostrel
