#pragma once
// The diagnostics report that Ctrl+Alt+G opens in every standard window: a
// text about the program, the process, the screen, the framework's sizes,
// the system and the libraries, with a row of developer tools (the help
// keywords, the fault test, a spell check of the balloon texts, an exact
// window size, compacting memory, forgetting dialog positions, screenshots,
// dropping the focus).
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class WindowBase;

// The report's text for the window (8-bit, CR LF line ends).
String diagnostics_report_text(WindowBase& window);
// The "CW_" lines for a work area of width x height pixels and the size in
// units of each (width and height of the five standard sizes).
String diagnostics_standard_sizes(int32_t work_width, int32_t work_height, const int32_t unit_sizes[5][2]);
// Builds the report and runs its window over the window.
void diagnostics_report_run(WindowBase& window);

// The buttons of the report's window, in order, after OK.
enum DiagnosticsTool : int32_t {
    DIAGNOSTICS_HELP_TEST = 1,
    DIAGNOSTICS_GREETING,
    DIAGNOSTICS_RAISE,
    DIAGNOSTICS_SPELL_CHECK,
    DIAGNOSTICS_RESIZE,
    DIAGNOSTICS_COMPACT,
    DIAGNOSTICS_RESET_DIALOGS,
    DIAGNOSTICS_SCREENSHOTS,
    DIAGNOSTICS_KILL_FOCUS,
};
// Carries out the tool over the window.
void diagnostics_tool_run(WindowBase& window, int32_t tool);
// "Show Korvex Greeting": the first-run choice of a skin and a font, which
// the interface library above this one installs (null: none, and the
// report's button is disabled). Answers the one it replaces.
using DiagnosticsGreeting = void (*)(WindowBase* owner);
DiagnosticsGreeting diagnostics_greeting_set(DiagnosticsGreeting greeting);

// "Resize Window": true when the window was given the typed size around
// its centre.
bool window_resize_ask(WindowBase& window);

// The fault test: the list of failures; the chosen one is produced and the
// crash handler reports it. Cancel does nothing.
void fault_test_run(WindowBase* parent);
// The number of failures the list offers and the name of each.
constexpr int32_t FAULT_TEST_COUNT = 13;
const char* fault_test_name(int32_t choice);
// Produces failure choice (0 to 12); the process does not go on.
[[noreturn]] void fault_raise(int32_t choice);

// Installs the report behind Ctrl+Alt+G, and takes it away.
void diagnostics_report_install();
void diagnostics_report_uninstall();

} // namespace kx
