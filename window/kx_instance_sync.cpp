// The instance sync message (kx_instance_sync.h).

#include "window/kx_instance_sync.h"

#include "platform/runtime/pf_process.h"
#include "platform/win/pf_win.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

bool WindowBase::sync_message_register()
{
    sync_message_id = pf_register_window_message_a(SYNC_MESSAGE_NAME);
    if (!sync_message_id)
        return false;
    if (message_map_find(sync_message_id) != sync_message_receive)
        (void)message_map_add(sync_message_id, sync_message_receive);
    return true;
}

void WindowBase::state_save_and_sync()
{
    if (!sync_message_id || !hwnd)
        return;
    (void)state_exchange(false, SYNC_STATE_SAVE);
    sync_message_broadcast();
}

void WindowBase::sync_message_broadcast()
{
    // Reaches the other instances too (the platform's broadcast).
    if (sync_message_id)
        (void)pf_post_message_a(PF_HWND_BROADCAST, sync_message_id, WPARAM(pf_current_process_id()), 0);
}

void WindowBase::on_instance_sync() { (void)state_exchange(true, SYNC_STATE_LOAD); }

bool WindowBase::state_exchange(bool, uint32_t) { return true; }

LRESULT sync_message_receive(WindowBase* window, WPARAM wparam, LPARAM)
{
    // The broadcast comes back to the sender too. A window that never
    // registered takes no part, though the map's entry is the process's.
    if (!window || uint32_t(wparam) == pf_current_process_id() || window->closing() ||
        !window->sync_message_id)
        return 0;
    window->on_instance_sync();
    return 0;
}

} // namespace kx
