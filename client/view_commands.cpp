// Snooze and Starred Only.

#include "client/view_commands.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/email_client.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_timer.h"
#include "client/main_window.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"

namespace ostrel {

using namespace kx;

namespace {

// Counts from the present tick and replaces the earlier limit, so snoozing twice does not add up
// to 90 minutes.
void snooze_command(int32_t, int32_t) { email_client().receive_not_before_tick = snooze_until(tick_count()); }

void starred_only_command(int32_t, int32_t)
{
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    MailboxPane* pane = w && WindowBase::is_valid(w) ? w->mailbox_pane.get() : nullptr;
    MailboxControl* folder = pane ? pane->folder : nullptr;
    if (!folder) {
        MessageBoxRequest r;
        r.parent = w;
        r.title = "Starred Only";
        r.text = "When enabled, only starred messages are shown.  This only applies to a single mail folder.  You "
                 "must first select the folder.";
        r.flags = MESSAGE_BOX_INFORMATION;
        (void)message_box_show(r);
        return;
    }
    // The order matters: the rows are rebuilt from the switched flag, and the icon is then chosen
    // from the same flag.
    folder->starred_only = !folder->starred_only;
    pane->rows_rebuild();
    starred_only_icon_update();
}

// Whether the status pane's line of that worker reads "Idle".
bool status_idle(int block)
{
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    if (!w || !WindowBase::is_valid(w) || !w->mailbox_pane || block < 0 || block >= STATUS_BLOCK_COUNT)
        return false;
    String text;
    return w->mailbox_pane->bars.status[block].status.text_get(text).equals(String::from_cstr("Idle"));
}

} // namespace

bool receive_status_idle() { return status_idle(int(ProgressBar::receive)); }
bool send_status_idle() { return status_idle(int(ProgressBar::send)); }
bool spam_status_idle() { return status_idle(int(ProgressBar::spam)); }

void starred_only_icon_update()
{
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    if (!w || !WindowBase::is_valid(w))
        return;
    // The folder of the selected branch (a mailbox's shows its inbox).
    const MailboxControl* folder = w->folder_for_branch(w->tree.selected_get());
    // Without a folder for the branch the ordinary picture is shown.
    const bool on = folder && folder->starred_only;
    // A toolbar without the button takes nothing.
    w->toolbar.toolbar.special_item_icon_set(
        client_toolbar_icon(on ? CLIENT_TOOLBAR_STARRED_ON_PICTURE : CLIENT_TOOLBAR_STARRED_PICTURE));
}

uint32_t snooze_until(uint32_t now)
{
    // Unsigned addition wraps: at tick 4292267296 the sum is exactly 2^32, that is 0, and 1 is
    // returned instead. Four ticks later the sum is 4, which is returned as it is.
    const uint32_t until = now + SNOOZE_MS;
    return until != 0 ? until : 1;
}

void view_commands_install()
{
    (void)command_handler_set(COMMAND_SNOOZE, snooze_command);
    (void)command_handler_set(COMMAND_STARRED_ONLY, starred_only_command);
}

} // namespace ostrel
