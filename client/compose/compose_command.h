#pragma once
// The entry points of the compose command. Every way of writing a message
// fills a ComposeRequest and calls EmailClient::compose (declared with the
// client object), which prepares the window (compose_open.h), runs it and
// hands the built message to the mailbox's Outbox, writes a recomposed
// message back, or passes a mass mailing to its engine.

#include "client/compose/compose_request.h"
#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

#include <cstdint>

namespace ostrel {

class Mailbox;
class MailboxControl;

// The compose command's Outbox step (mailbox_outbox_add with mode 2 when
// send_now, else 0): when sent now, the new file is listed into sent_list
// (one name a line) when given, else into the mailbox's pending sends.
bool compose_outbox_queue(Mailbox* mailbox, kx::String& text, kx::String* sent_list, bool send_now);

// Command 16410, the command line and the instance string message: every
// "%40" turned into "@", then composed from the default mailbox.
bool compose_to_address_text(const kx::String& text);
// The default mailbox's Inbox composes (mode, to, prefers_text); with no
// mailbox at all the error "A new mailbox must first be created.".
bool compose_with_default_mailbox(int mode, const kx::String& to, bool prefers_text);
// Commands 16489 (1, 1), 16462 (2, 1) and 16465 (1, 2): compose with the
// template choice, to the selected contact's Email (1) or Email2 (2) when
// one is selected (target 2: always the contact, target 1: while the
// Contacts branch shows it).
bool compose_command(int address_field, int target);
// Commands 16446, 16503 and 16565: to the selected contact's Email, Email2
// or assistant.
bool compose_to_contact(int command);
// The folder pane's Compose (16547): with Shift the template choice with
// the shown message; else a new message from the pane's mailbox.
bool compose_from_folder(MailboxControl* pane, const kx::String& from, bool shift);
bool compose_from_folder_with_message(MailboxControl* pane, kx::CrackedEmail* shown);

// The folder still belongs to a mailbox of the client (a modal compose
// may outlive the folder it was opened from).
bool compose_folder_live(const MailboxControl* folder);

// The folder pane's message commands and the automatic forward. Each
// answers true once the message was sent or queued.
bool compose_reply(MailboxControl* pane, kx::CrackedEmail& message, const kx::String& from, const kx::String& cc,
                   const kx::String& message_text);
// Without a window (flags bit 0) the queued file's name joins sent_list.
bool compose_forward(MailboxControl* pane, kx::CrackedEmail& message, const kx::String& from, const kx::String& to,
                     uint32_t flags, kx::String* sent_list, const kx::String& message_text);
// The forward an incoming script asks for (job 16502): message is the
// whole text, composed to recipient from the mailbox whose address is
// sender (else the default mailbox).
bool compose_forward_text(const kx::String& message, const kx::String& recipient, const kx::String& sender);
// Nothing when the message asks for no reading confirmation.
bool compose_reading_confirmation(MailboxControl* pane, kx::CrackedEmail& message, const kx::String& from);
bool compose_phishing_report(MailboxControl* pane, kx::CrackedEmail& message, const kx::String& message_text,
                             const kx::String& from);
// "Report phishing" on a pane: the shown message (null: the pane's error
// "Please select an email first.").
bool mailbox_phishing_report(MailboxControl* pane, kx::CrackedEmail* shown, const kx::String& message_text);
// Recompose of a stored message file (16493).
bool compose_recompose(MailboxControl* pane, const kx::String& path);
// Opening an e-mail file for editing (16517, the command line).
bool email_file_edit(const kx::String& path);

// Installs the compose commands of the command table (16410, 16446, 16462,
// 16465, 16466, 16489, 16503, 16547, 16565) and the string messages 16410 and
// 16517; the start-up calls it once.
void compose_commands_install();

} // namespace ostrel
