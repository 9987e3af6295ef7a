// The hook behind Ctrl+Alt+G.

#include "window/kx_diagnostics_hook.h"

#include "window/kx_window_base.h"

namespace kx {

namespace {

DiagnosticsHook g_hook = nullptr;

} // namespace

DiagnosticsHook diagnostics_hook_set(DiagnosticsHook hook)
{
    const DiagnosticsHook old = g_hook;
    g_hook = hook;
    return old;
}

// This member is defined here because g_hook is visible only in this file; without a hook it does
// nothing.
void WindowBase::diagnostics_show()
{
    if (g_hook)
        g_hook(*this);
}

} // namespace kx
