#pragma once
// The fatal-error report as the user sees it, and the callbacks that run
// before it. The path from a message to the end of the process is
// fatal_report (platform/runtime/pf_fatal.h).

#include "core/runtime/kx_fatal.h"

namespace kx {

// Shows a fatal report. Until the window system exists the box is its title
// and text written to standard error.
void fatal_box_show(const char* message);
void fatal_box_show_w(const char16_t* message);
// Make the boxes above the report handlers.
void fatal_box_install();
void fatal_box_install_w();

// Callbacks run once, in the order added, before the 8-bit report is shown.
void fatal_callback_add(fatal_handler_fn callback);
void fatal_callbacks_run(const char* message);

// Stops at a breakpoint.
void trap();

} // namespace kx
