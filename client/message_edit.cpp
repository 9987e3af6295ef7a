// "Edit" (Ctrl+E): the current message in the text editor.

#include "client/message_edit.h"

#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "files/ops/kx_file_ops.h"
#include "folvane/folvane_window.h"

namespace ostrel {

using namespace kx;

namespace {

void message_edit_run_modal(FolvaneWindow& window)
{
    WindowBase* owner = MailboxPane::active ? MailboxPane::active->host : nullptr;
    (void)window.modal_run(owner);
}

MessageEditRunFn g_message_edit_run = message_edit_run_modal;

} // namespace

MessageEditRunFn message_edit_run_set(MessageEditRunFn run)
{
    const MessageEditRunFn old = g_message_edit_run;
    g_message_edit_run = run ? run : message_edit_run_modal;
    return old;
}

bool message_edit(MailboxPane& pane)
{
    MailboxControl* folder = pane.folder;
    if (!folder || !folder->mailbox || folder->mailbox_locked())
        return false;
    const int index = pane.current_index();
    const String path = folder->message_path(index);
    if (index < 0 || path.length == 0)
        return false;
    // An encrypted message stays encrypted on disk: the editor would write
    // the decrypted text back in the clear.
    String raw;
    if (file_read_string(path.data, raw, 0) != 0)
        return false;
    bool encrypted = false;
    String text = raw;
    if (!folder->mailbox->message_text_decrypt(text, &encrypted) || encrypted)
        return false;
    std::unique_ptr<FolvaneWindow> window = folvane_message_edit(pane.host, path.data);
    if (!window)
        return false;
    window->tdi_stored = 0;
    g_message_edit_run(*window);
    if (window->flags & FolvaneWindow::SAVED) {
        (void)folder->summary_refresh(index);
        pane.rows_rebuild();
        // The edited message stays the current one, and the preview shows
        // its file as it is now.
        (void)pane_select_only(pane, index);
        folder->preview_stale = true;
        folder->preview_update(pane.current_index(), folder->preview_shown());
    }
    return true;
}

} // namespace ostrel
