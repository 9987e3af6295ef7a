#pragma once
// The framework's small tools behind the lower libraries' hooks: the Copy
// Files tool (the dialog slots' files_copy) and the diagnostics report
// behind Ctrl+Alt+G.
//
// GUI thread only.

namespace kx {

struct DialogSlots;

// Puts the tools into the slots (installed by the caller) and the report
// behind Ctrl+Alt+G; the uninstall takes out only what is still theirs.
void framework_tools_install(DialogSlots& slots);
void framework_tools_uninstall(DialogSlots& slots);

} // namespace kx
