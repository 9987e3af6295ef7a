// The main window's display hooks.

#include "client/display_hooks.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox_pane.h"
#include "client/message_edit.h"
#include "client/main_window.h"
#include "system/process/kx_pump.h"

namespace ostrel {

namespace {

bool g_unread_recorded = false;

bool unread_count_shown()
{
    const EmailClient& c = email_client();
    return c.settings && c.settings->checked("ShowUnread");
}

} // namespace

void display_toolbar_sync(MainWindow& window)
{
    g_unread_recorded = unread_count_shown();
    window.toolbar_shown = window.toolbar.opened_get() ? 1 : 0;
}

bool display_unread_count_recorded() { return g_unread_recorded; }

void display_settings_apply(MainWindow& window, bool force)
{
    EmailClient& c = email_client();
    const bool unread = unread_count_shown();
    const bool labels = !force && unread != g_unread_recorded;
    g_unread_recorded = unread;
    window.toolbar_shown_set(window.toolbar_shown != 0);
    if (!c.settings) {
        if (labels)
            window.labels_update(false);
        return;
    }
    c.settings->hyperlink_popup = c.settings->checked("HyperlinkPopup");
    const bool formats_changed = c.settings->formats_update();
    if (labels)
        window.labels_update(false);
    if (formats_changed && !force && window.mailbox_pane) {
        window.mailbox_pane->rows_rebuild();
        (void)kx::messages_pump_no_input();
    }
}

bool message_list_key(uint32_t key, uint32_t modifiers)
{
    // Ctrl+E: the message in the text editor. Ctrl+T and Ctrl+Shift+Z are
    // taken here once the spam check of a selection and speech are there;
    // until then the keys go on to the list.
    if ((key == 'E' || key == 'e' || key == 5) && modifiers == 2 && MailboxPane::active)
        return message_edit(*MailboxPane::active);
    return false;
}

} // namespace ostrel
