// The folder pane's commands that write a message: Reply, Reply to all and
// Forward of the previewed or selected messages, and the reading
// confirmation a message asks for, each handed to the compose command.

#include "client/message_commands.h"

#include "client/compose/compose_command.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/store/message_store.h"
#include "message/kx_cracked_email.h"
#include "dialogs/kx_input_window.h"
#include "message/kx_email_address.h"
#include "window/kx_message_box.h"

#include <string>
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
    // The answered message by its file: the list may change while the
    // compose window is open.
    std::string answered;
    if (folder.store && pane.current_index() < folder.store->summaries.count)
        answered = folder.store->summaries.at(pane.current_index())->file_name;
    const String from = own_address(folder);
    String cc;
    if (all) {
        // The other recipients: neither this mailbox nor the one the reply
        // goes to.
        const String to = message.reply_address_get();
        (void)message.reply_all_recipients(cc, &from, &to);
    }
    // A reply the user cancels leaves the message unanswered: the mark
    // comes once the reply is sent or queued.
    if (!compose_reply(&folder, message, from, cc, text))
        return true;
    if (answered.empty() || !compose_folder_live(&folder) || !folder.store)
        return true;
    for (int i = 0; i < folder.store->summaries.count; ++i)
        if (answered == folder.store->summaries.at(i)->file_name) {
            (void)replied_set(folder, i);
            break;
        }
    return true;
}

namespace {

const char* const k_forward_to_hint = "If all forwards should go to the same recipient, specify the email address.";
const char* const k_dont_compose_hint = "If checked, the Compose Window will not appear.  The forwards are sent "
                                        "immediately.  Note:  it is usually better to use the 'Redirect' tool.";

// The recipient may stay empty (each forward is then addressed in its
// compose window); anything else must be an address.
class ForwardWindow : public InputWindow {
public:
    bool validate() override
    {
        const String to = value_get();
        bool blank = true;
        for (int32_t i = 0; i < to.length && blank; ++i)
            blank = to.data[i] == ' ' || to.data[i] == '\t';
        if (blank || email_address_is_valid(to))
            return false;
        error_show("The email address is not valid.");
        return true;
    }
};

WindowBase* owner_window() { return MailboxPane::active ? MailboxPane::active->host : nullptr; }

} // namespace

bool forward_window_run(ForwardChoice& choice)
{
    ForwardWindow window;
    window.prompt.tip_text_set(k_forward_to_hint);
    window.editbox_get()->tip_text_set(k_forward_to_hint);
    window.checkbox.text_set("Don't compose");
    window.checkbox.tip_text_set(k_dont_compose_hint);
    window.checkbox.checked_set(choice.dont_compose, CHECKED_SET_QUIET);
    if (!window.run(owner_window(), "Forward", "To: ", 512, INPUT_EMPTY_ALLOWED, &choice.to))
        return false;
    choice.to = window.value_get();
    choice.dont_compose = window.checkbox.is_checked();
    return true;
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
    // Several: one recipient for all, asked once.
    ForwardChoice choice;
    choice.to = folder.forward_to;
    choice.dont_compose = (folder.forward_flags & FORWARD_DONT_COMPOSE) != 0;
    if (!forward_window_run(choice))
        return true;
    String to = choice.to;
    (void)to.trim_left();
    (void)to.trim_right();
    folder.forward_to = to;
    folder.forward_flags = choice.dont_compose ? (folder.forward_flags | FORWARD_DONT_COMPOSE)
                                               : (folder.forward_flags & ~FORWARD_DONT_COMPOSE);
    // Without a recipient there is nothing to send to: every forward is
    // composed.
    const bool direct = choice.dont_compose && to.length > 0;
    // Read first, from the last selected to the first: a compose may
    // change the folder's list.
    std::vector<String> texts;
    for (int i = folder.message_count() - 1; i >= 0; --i) {
        if (!selection.is_selected(i) || !folder.mailbox)
            continue;
        const String path = folder.message_path(i);
        String text;
        if (path.length > 0 && folder.mailbox->message_file_read(path.data, text) == 0)
            texts.push_back(text);
    }
    bool queued = false;
    for (const String& text : texts) {
        if (!direct) {
            (void)compose_forward_text(text, to, from);
            continue;
        }
        CrackedEmail message;
        String cracked = text;
        if (!message.crack(cracked))
            continue;
        String sent;
        queued = compose_forward(&folder, message, from, to, COMPOSE_FLAG_NO_WINDOW, &sent, text) || queued;
    }
    if (queued && folder.mailbox)
        message_command_ui().outbox_send(folder.mailbox);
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
