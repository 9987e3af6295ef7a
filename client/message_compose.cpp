// The folder pane's commands that write a message: Reply, Reply to all and
// Forward of the previewed or selected messages, and the reading
// confirmation a message asks for, each handed to the compose command.

#include "client/message_commands.h"

#include "client/compose/compose_command.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "message/kx_cracked_email.h"
#include "window/kx_message_box.h"

#include <vector>

using namespace kx;

namespace ostrel {

namespace {

// The previewed message's text, parsed into message; false when the
// preview shows none. Parsed here: the preview parses only what it draws.
bool previewed(MailboxPane& pane, CrackedEmail& message, String& text)
{
    if (!pane.folder || pane.current_index() < 0 || pane.preview.raw_text.length == 0)
        return false;
    text = pane.preview.raw_text;
    String cracked = text;
    (void)message.crack(cracked);
    return true;
}

String own_address(const MailboxControl& folder) { return folder.mailbox ? folder.mailbox->email : String(); }

void select_first_box()
{
    WindowBase* owner = MailboxPane::active ? MailboxPane::active->host : nullptr;
    message_box("Error", "Please select an email first.", MESSAGE_BOX_ERROR, owner, nullptr);
}

// Asks as the mailbox's "ReadConfirmMode" says (0 never, 2 ask, any other
// always) and composes the confirmation of the message at index.
void confirmation_compose(MailboxControl& folder, int index)
{
    if (!folder.mailbox || folder.mailbox->read_confirm_mode == 0)
        return;
    const String path = folder.message_path(index);
    String text;
    if (path.length == 0 || folder.mailbox->message_file_read(path.data, text) != 0)
        return;
    if (folder.mailbox->read_confirm_mode == 2) {
        WindowBase* owner = MailboxPane::active ? MailboxPane::active->host : nullptr;
        if (!message_box_yes_no("Reading Confirmation",
                                "The sender of this email has requested a reading confirmation.  Would you like "
                                "to send one?",
                                0, owner, nullptr))
            return;
    }
    CrackedEmail message;
    String cracked = text;
    (void)message.crack(cracked);
    (void)compose_reading_confirmation(&folder, message, own_address(folder));
}

} // namespace

bool message_reply(MailboxPane& pane, bool all)
{
    CrackedEmail message;
    String text;
    if (!previewed(pane, message, text)) {
        select_first_box();
        return true;
    }
    MailboxControl& folder = *pane.folder;
    (void)replied_set(folder, pane.current_index());
    const String from = own_address(folder);
    String cc;
    if (all) {
        // The other recipients: neither this mailbox nor the one the reply
        // goes to.
        const String to = message.reply_address_get();
        (void)message.reply_all_recipients(cc, &from, &to);
    }
    return compose_reply(&folder, message, from, cc, text);
}

bool message_forward(MailboxPane& pane)
{
    if (!pane.folder)
        return false;
    MailboxControl& folder = *pane.folder;
    PaneSelection selection(pane);
    const String from = own_address(folder);
    if (selection.selected_count() < 2) {
        CrackedEmail message;
        String text;
        if (!previewed(pane, message, text)) {
            select_first_box();
            return true;
        }
        return compose_forward(&folder, message, from, String(), 0, nullptr, text);
    }
    // Several: each composed on its own, from the last selected to the
    // first.
    std::vector<String> texts;
    for (int i = folder.message_count() - 1; i >= 0; --i) {
        if (!selection.is_selected(i) || !folder.mailbox)
            continue;
        const String path = folder.message_path(i);
        String text;
        if (path.length > 0 && folder.mailbox->message_file_read(path.data, text) == 0)
            texts.push_back(text);
    }
    for (const String& text : texts)
        (void)compose_forward_text(text, String(), from);
    return true;
}

void message_compose_install()
{
    MessageCommandUi ui = message_command_ui_set(MessageCommandUi());
    ui.reading_confirmation = confirmation_compose;
    (void)message_command_ui_set(ui);
    message_compose_commands_set(true);
}

} // namespace ostrel
