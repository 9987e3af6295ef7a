// Focus and activation of a framework window.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_mouse.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

// The system's focus window is looked for this many windows up its
// native parents at most.
constexpr int k_native_parents_most = 51;
// A parent or modal chain longer than this has come back on itself.
constexpr int k_chain_most = 256;

int g_focus_within_depth = 0;

bool native_child(HWND hwnd) { return (uint32_t(pf_get_window_long(hwnd, PF_GWL_STYLE)) & PF_WS_CHILD) != 0; }

} // namespace

bool WindowBase::has_focus()
{
    if (!hwnd)
        return false;
    WindowBase* owner = focus_owner_get();
    if (owner)
        return owner == this;
    return pf_get_focus() == hwnd;
}

bool WindowBase::focus_within()
{
    if (!hwnd)
        return false;
    if (has_focus())
        return true;
    // A native child or a window that is not modal has the focus within
    // when its parent has (which asks the parent's parent in turn).
    if ((native_child(hwnd) || !(style & WINDOW_STYLE_MODAL)) && parent && parent != this && is_valid(parent) &&
        g_focus_within_depth < k_chain_most) {
        ++g_focus_within_depth;
        const bool within = parent->focus_within();
        --g_focus_within_depth;
        if (within)
            return true;
    }
    WindowBase* m = modal_child;
    for (int steps = 0; m && is_valid(m) && m != this && steps < k_chain_most; ++steps, m = m->modal_child) {
        if (m->has_focus())
            return true;
    }
    HWND h = pf_get_focus();
    for (int depth = 0; h && depth < k_native_parents_most; ++depth) {
        if (h == hwnd)
            return true;
        h = pf_get_parent(h);
    }
    return false;
}

bool WindowBase::focus_take()
{
    if (modal_child && is_valid(modal_child) && modal_child != this)
        return modal_child->focus_take();
    if (has_focus())
        return true;
    if (hwnd && !flag_test(WINDOW_NEVER_FOCUS) && pf_is_window_enabled(hwnd)) {
        pf_set_focus(hwnd);
        return true;
    }
    return false;
}

void WindowBase::focus_release()
{
    if (has_focus())
        pf_set_focus(0);
}

void WindowBase::on_activate_child(bool active)
{
    if (!active)
        return;
    active_child = nullptr;
    if (parent && is_valid(parent) && hwnd && native_child(hwnd))
        parent->active_child = this;
}

void WindowBase::on_activate(bool active)
{
    if (active && active_child && is_valid(active_child) && active_child->parent == this)
        active_child->command_post(COMMAND_FOCUS_BACK);
}

WindowBase* WindowBase::root_get()
{
    WindowBase* w = this;
    for (int steps = 0; w->parent && is_valid(w->parent) && steps < k_chain_most; ++steps)
        w = w->parent;
    return w;
}

void WindowBase::activate()
{
    if (modal_child && is_valid(modal_child))
        return;
    if (hwnd)
        pf_set_foreground_window(hwnd);
    if (initial_focus_control && is_valid(this))
        focus_restore(initial_focus_control);
}

bool WindowBase::is_active() { return hwnd && pf_get_active_window() == hwnd; }

void WindowBase::active_set()
{
    if (hwnd)
        pf_set_active_window(hwnd);
}

void WindowBase::capture_mouse()
{
    if (hwnd)
        pf_set_capture(hwnd);
}

} // namespace kx
