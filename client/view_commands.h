#pragma once
// Two small commands of the main window: Snooze (16580), which holds off
// automatic receiving for 45 minutes, and Starred Only (16560), which
// lists only the starred messages of the folder shown.
//
// GUI thread only.

#include <cstdint>

namespace ostrel {

inline constexpr int32_t COMMAND_STARRED_ONLY = 16560;
inline constexpr int32_t COMMAND_SNOOZE = 16580;
inline constexpr uint32_t SNOOZE_MS = 2700000; // 45 minutes

// The tick until which receiving waits when snoozed at now; never 0 (0
// means no restriction), across the 32-bit wrap too.
uint32_t snooze_until(uint32_t now);

// The Starred Only button shows its "on" picture while the folder shown
// lists its starred messages only, else its own; run after the switch and
// whenever a branch is selected.
void starred_only_icon_update();

// Whether the status pane's receive, send or spam-check line reads "Idle"
// (the workers have nothing under way); false without a main window.
bool receive_status_idle();
bool send_status_idle();
bool spam_status_idle();

void view_commands_install();

} // namespace ostrel
