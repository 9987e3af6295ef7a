// Open Email File: the dialog, the message check and the compose.

#include "client/compose/email_file_open.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/store/email_summary.h"
#include "dialogs/kx_tree_choice_window.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_framework.h"

namespace ostrel {

using namespace kx;

namespace {

const char k_filter[] = "Email Files (*.eml;*.msg)\0*.eml;*.msg\0";

// The mailbox the edited file opens with ("DefaultInbox", else the first):
// its key reads a file it keeps encrypted.
Mailbox* default_mailbox_get()
{
    EmailClient& c = email_client();
    const String name = c.settings ? c.settings->text("DefaultInbox") : String();
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (c.mailboxes.at(i)->name.equals(name))
            return c.mailboxes.at(i);
    return c.mailboxes.count > 0 ? c.mailboxes.at(0) : nullptr;
}

} // namespace

bool email_file_open()
{
    ClientValues& values = client_dat().values;
    String path = values.open_email_fp;
    String filter;
    filter.set(k_filter, int(sizeof k_filter - 1));
    if (!file_dialog_show_narrow(main_window_get(), FILE_DIALOG_MUST_EXIST, path, filter, String::from_cstr("eml"),
                                 String::from_cstr(EMAIL_FILE_OPEN_TITLE)) ||
        path.length == 0)
        return false;
    values.open_email_fp = path;
    // Only a message is opened for editing: the compose would otherwise
    // take any file's text for headers and body. A file that cannot be
    // read is reported by the compose itself.
    if (Mailbox* m = default_mailbox_get()) {
        String text;
        if (m->message_file_read(path.data, text) == 0 && !text_starts_with_header_line(text)) {
            compose_box(EMAIL_FILE_OPEN_TITLE, EMAIL_FILE_NOT_MIME);
            return false;
        }
    }
    return email_file_edit(path);
}

} // namespace ostrel
