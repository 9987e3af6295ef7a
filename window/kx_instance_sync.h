#pragma once
// The instance sync message: a window that saved the state its kind shares
// tells every other instance of the program, so that their windows of the
// same kind load it again. The registered message "Quorvanta.qsync.37126"
// goes to every top-level window of every instance (HWND_BROADCAST) with
// the sender's process id as wParam and 0 as lParam; the sender's own
// windows and closing windows ignore it, and so does a window that never
// registered it.

#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

class WindowBase;

inline constexpr const char* SYNC_MESSAGE_NAME = "Quorvanta.qsync.37126";
// What state_exchange(load, what) is asked for: the sender saves, the
// receivers load.
inline constexpr uint32_t SYNC_STATE_SAVE = 80;
inline constexpr uint32_t SYNC_STATE_LOAD = 82;

// The message map's receiver of the sync message: calls the window's
// on_instance_sync unless the message came from this process, the window
// is closing or takes no part. Answers 0.
LRESULT sync_message_receive(WindowBase* window, WPARAM wparam, LPARAM lparam);

} // namespace kx
