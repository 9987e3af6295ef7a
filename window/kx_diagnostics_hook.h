#pragma once
// The diagnostics report that Ctrl+Alt+G opens in every standard window.
// The report and its tools are the dialog kit's, which installs them at
// start-up; until then Ctrl+Alt+G shows nothing.
//
// GUI thread only.

namespace kx {

class WindowBase;

using DiagnosticsHook = void (*)(WindowBase& window);
// Installs the report (null: none) and answers the one it replaces.
DiagnosticsHook diagnostics_hook_set(DiagnosticsHook hook);

} // namespace kx
