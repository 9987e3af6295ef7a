#pragma once
// The lowest floor of the fatal-error path: shows a finished report once and
// ends the process. It works on plain zero-terminated texts and allocates
// nothing, so every library above can end here, the containers included.

#include <cstdint>

namespace kx {

using fatal_handler_fn = void (*)(const char* message);
using fatal_handler_w_fn = void (*)(const char16_t* message);

// Shows the message once and exits with code 1. The first report in the
// process sets the fatal-in-progress flag, runs the fatal-error callbacks and
// calls the 8-bit report handler; any later one (a fault while reporting,
// another thread) only exits.
[[noreturn]] void fatal_report(const char* message);
// The UTF-16 form. It calls the wide handler, or else the 8-bit handler with
// the text in Windows-1252; it does not run the callbacks.
[[noreturn]] void fatal_report_w(const char16_t* message);

bool fatal_in_progress();

// The report handlers; null removes one. They are set while the global
// objects are built (fatal_box_install and fatal_box_install_w).
void pf_fatal_handler_set(fatal_handler_fn handler);
void pf_fatal_handler_w_set(fatal_handler_w_fn handler);
// The routine that runs the registered fatal-error callbacks before the
// 8-bit report is shown.
void pf_fatal_callbacks_runner_set(fatal_handler_fn runner);

// The application-running flag: true from the start of the process until
// the main entry's last step clears it.
bool running_flag_get();
void running_flag_clear();

} // namespace kx
