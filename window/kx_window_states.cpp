// Window states: maximized in one of five shapes, minimised to the taskbar
// or the notification area, shown or hidden; the chain of owner and modal
// windows that is shown, restored and brought forward together; the parent
// link and "Above all".
//
// The window keeps its own maximized flag and mode rather than the
// system's zoomed state, so that a window can be maximized to a half or a
// full height or width of its work area and still report its normal
// rectangle. Every native change re-enters the window procedure with size
// and show messages; state_guard marks the operation running so that the
// size handler leaves the window's state alone meanwhile.

#include "draw/kx_memory_dc.h"
#include "draw/kx_skin.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "system/gdi/kx_screen.h"
#include "system/gdi/kx_window_handle.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_framework.h"
#include "window/kx_position_text.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

// The mode bits that give a shape other than the whole work area.
constexpr uint32_t k_mode_shapes = MAXIMIZE_LEFT | MAXIMIZE_RIGHT | MAXIMIZE_VERTICAL | MAXIMIZE_HORIZONTAL;
// Snap rectangles relative to the work area's corner.
constexpr uint32_t k_mode_relative = 0x40;
// SetWindowPos: no size, no move, no activation.
constexpr uint32_t k_swp_behind = 0x13;
// Chains longer than this have come back on themselves.
constexpr int k_chain_most = 4096;

// Either value blocks both operations: the tests in maximized_set, minimized_set and GuardHold
// compare state_guard with zero, so a minimise can't start inside a maximize or the other way
// round.
constexpr uint32_t k_guard_minimize = 1;
constexpr uint32_t k_guard_maximize = 2;

bool has_sizing_frame(HWND h) { return (uint32_t(pf_get_window_long(h, PF_GWL_STYLE)) & PF_WS_THICKFRAME) != 0; }

bool native_child(HWND h) { return (uint32_t(pf_get_window_long(h, PF_GWL_STYLE)) & PF_WS_CHILD) != 0; }

// A null link, a link to the window itself and a link to a window that is gone all end the chain,
// so callers may follow the result without testing it again.
WindowBase* next_in_chain(const WindowBase* w)
{
    WindowBase* n = w->modal_child;
    return (n && n != w && WindowBase::is_valid(n)) ? n : nullptr;
}

// Climbs through parents whether or not they have a native window; minimize_to_taskbar has its own
// climb because it must stop below a parent without one. The step limit ends a walk through
// parents that form a ring.
WindowBase* root_of(WindowBase* w)
{
    for (int steps = 0; steps < k_chain_most && WindowBase::is_valid(w->parent) && w->parent != w; ++steps)
        w = w->parent;
    return w;
}

// Keeps a window's guard set while a native call re-enters its window
// procedure, unless an operation of its own already holds it.
class GuardHold {
public:
    // held_ records whether this object set the guard. If an outer operation such as minimized_set
    // already did, the value stays as it is and the destructor leaves the clearing to that
    // operation.
    GuardHold(WindowBase* w, uint32_t value) : w_(w), held_(w->state_guard == 0)
    {
        if (held_)
            w_->state_guard = value;
    }
    ~GuardHold()
    {
        // The native call may have destroyed the window, so the pointer is checked before it is
        // written through.
        if (held_ && WindowBase::is_valid(w_))
            w_->state_guard = 0;
    }
    GuardHold(const GuardHold&) = delete;
    GuardHold& operator=(const GuardHold&) = delete;

private:
    WindowBase* w_;
    bool held_;
};

// The native window un-zoomed; false when the system kept it zoomed.
bool unzoom(WindowBase* w)
{
    // A minimised window counts as done, because PF_SW_RESTORE would bring it back on screen
    // instead of just ending its zoom.
    if (!pf_is_zoomed(w->hwnd) || pf_is_iconic(w->hwnd))
        return true;
    pf_show_window(w->hwnd, PF_SW_RESTORE);
    return !pf_is_zoomed(w->hwnd);
}

// Puts a maximized window into the shape of its mode.
void maximize_geometry_apply(WindowBase* w)
{
    if (!w->hwnd)
        return;
    // Without a shape bit this is a native maximize. That call would also make a hidden window
    // visible, so for one the wish is kept in maximize_pending and shown_set carries it out.
    if (!(w->maximize_mode & k_mode_shapes)) {
        if (pf_is_window_visible(w->hwnd))
            pf_show_window(w->hwnd, PF_SW_MAXIMIZE);
        else
            w->maximize_pending = true;
        return;
    }
    // A shape is no native maximize: a window the system keeps zoomed
    // would stay covering the work area.
    unzoom(w);
    // The native restore runs the window procedure, where the window may be destroyed or lose its
    // handle.
    if (!WindowBase::is_valid(w) || !w->hwnd)
        return;
    Rect r;
    w->snap_rect_get(&r, w->maximize_mode);
    w->rect_set(r, 1);
}

bool sound(uint32_t mode, const char* name) { return (mode & MAXIMIZE_QUIET) ? false : system_sound_play(name); }

// Refuses a window without a sizing frame, one not marked maximizable and one of fixed size. The
// mode picks the shape; an already maximized window may be given another shape by a further call.
bool maximize(WindowBase* w, uint32_t mode)
{
    if (!w->hwnd || !has_sizing_frame(w->hwnd) || !w->maximizable || w->flag_test(WINDOW_FIXED_SIZE))
        return false;
    balloon_help_hide();
    // The rectangle is saved just on the way in from the normal state. Going from the left half to
    // the right half keeps the first one, so a later restore returns to the normal position and
    // not to a half.
    if (!w->flag_test(WINDOW_MAXIMIZED))
        w->restore_rect = w->rect_get();
    // A full maximize after a half one starts from the system's normal
    // state.
    if (mode == 0 && (w->maximize_mode & (MAXIMIZE_LEFT | MAXIMIZE_RIGHT)))
        unzoom(w);
    // Flag and mode are set before the geometry, since maximize_geometry_apply takes the shape
    // from maximize_mode.
    w->flags_set(WINDOW_MAXIMIZED);
    w->maximize_mode = mode;
    // For a minimised window the flag and mode are merely recorded; restore_minimized applies the
    // geometry when the window comes back.
    if (!w->is_minimized()) {
        w->maximize_pending = false;
        maximize_geometry_apply(w);
    }
    sound(mode, "Maximize");
    if (WindowBase::is_valid(w))
        w->on_maximized_change(true, mode);
    return true;
}

// Undoes either kind of maximize: the window's own, which returns to restore_rect, or a bare
// system zoom, which returns to the system's normal rectangle. A window that is neither counts as
// restored.
bool maximize_restore(WindowBase* w, uint32_t mode)
{
    if (!w->hwnd)
        return false;
    const bool flagged = w->flag_test(WINDOW_MAXIMIZED);
    if (!flagged && !w->is_zoomed())
        return true;
    balloon_help_hide();
    // The system's own normal rectangle is moved into a work area before the un-zoom, because the
    // native restore goes straight to it.
    if (!flagged) {
        w->native_normal_rect_fit();
    } else {
        Rect r = w->restore_rect;
        // Edges are inclusive, so left equal to right is still one pixel wide; just a reversed
        // rectangle is treated as unset and skipped.
        if (r.left <= r.right && r.top <= r.bottom) {
            r.fit_within(monitor_work_rect_for(r));
            w->restore_rect = r;
        }
    }
    // Kept for the rollback below: if the system holds on to the zoom, flag and mode go back to
    // what they were and the call reports failure.
    const uint32_t mode_before = w->maximize_mode;
    w->flags_clear(WINDOW_MAXIMIZED);
    w->maximize_mode = 0;
    if (!unzoom(w)) {
        if (flagged)
            w->flags_set(WINDOW_MAXIMIZED);
        w->maximize_mode = mode_before;
        return false;
    }
    if (flagged) {
        w->relayout_post();
        const Rect r = w->restore_rect;
        if (r.left <= r.right && r.top <= r.bottom)
            w->rect_set(r, 0);
    }
    sound(mode, "RestoreDown");
    w->maximize_pending = false;
    if (WindowBase::is_valid(w))
        w->on_maximized_change(false, mode);
    return true;
}

// Climbs to the topmost owner with a native window, as the parent's minimized_set comes back here
// for the parent. That window then restores, shows and activates the whole modal chain below it.
bool restore_minimized(WindowBase* w, uint32_t mode)
{
    if (!w->hwnd)
        return false;
    // An owned window comes back with its owner.
    if (WindowBase::is_valid(w->parent) && w->parent != w && w->parent->hwnd)
        return w->parent->minimized_set(false, mode);
    // Read before owner_minimized_mark clears WINDOW_MINIMIZED along the chain.
    const bool was = w->is_minimized();
    w->owner_minimized_mark(false, mode);
    if (!WindowBase::is_valid(w))
        return false;
    // Nothing was minimised, so the chain is shown without the native restore, the sound or the
    // move to the foreground.
    if (!was) {
        w->chain_show();
        return true;
    }
    // PF_SW_RESTORE uses the placement's normal rectangle, so it is brought into a monitor's work
    // area first.
    if (pf_is_iconic(w->hwnd))
        w->native_normal_rect_fit();
    w->frame_redraw_post();
    pf_show_window(w->hwnd, PF_SW_RESTORE);
    if (!WindowBase::is_valid(w) || !w->hwnd)
        return false;
    if (w->tray_icon_id)
        w->tray_icon_remove();
    w->flags_clear(WINDOW_TRAY_MINIMIZED);
    if (w->flag_test(WINDOW_MAXIMIZED) && w->custom_frame_get())
        maximize_geometry_apply(w);
    // Shapes chosen while minimised are applied now. A window followed by a modal one is disabled
    // again, since minimize_to_taskbar enables the root before it goes down.
    for (WindowBase* c = w; c; c = next_in_chain(c)) {
        if (c->flag_test(WINDOW_MAXIMIZED))
            maximize_geometry_apply(c);
        else
            c->size_notify();
        WindowBase* m = next_in_chain(c);
        if (m && m->flag_test(WINDOW_SHOWN_MODAL))
            c->disabled_set(true);
    }
    // The innermost window of the chain gets the foreground and the focus, not the owner it
    // blocks.
    WindowBase* last = w->chain_show();
    if (last && WindowBase::is_valid(last)) {
        last->foreground_set();
        last->bring_to_front();
        last->focus_take();
    }
    if (!WindowBase::is_valid(w))
        return true;
    w->invalidate();
    sound(mode, "RestoreUp");
    return true;
}

} // namespace

// --- Queries ---

bool WindowBase::minimized_get() { return flag_test(WINDOW_MINIMIZED) || (hwnd && pf_is_iconic(hwnd)); }

bool WindowBase::is_zoomed() const { return hwnd && pf_is_zoomed(hwnd); }

// Either the window's own flag or the system's zoom is enough, so a window zoomed by the system
// without maximized_set counts too.
bool WindowBase::is_maximized() const { return flag_test(WINDOW_MAXIMIZED) || is_zoomed(); }

bool WindowBase::is_maximized_full() const { return is_maximized() && !(maximize_mode & k_mode_shapes); }

bool WindowBase::is_snapped_left() const { return is_maximized() && (maximize_mode & MAXIMIZE_LEFT); }

bool WindowBase::is_snapped_right() const { return is_maximized() && (maximize_mode & MAXIMIZE_RIGHT); }

bool WindowBase::is_snapped_vertical() const { return is_maximized() && (maximize_mode & MAXIMIZE_VERTICAL); }

bool WindowBase::is_snapped_horizontal() const { return is_maximized() && (maximize_mode & MAXIMIZE_HORIZONTAL); }

// The first matching bit wins: left, right, vertical, then horizontal. Vertical takes the work
// area's height and keeps the normal left and right edges; horizontal does the reverse. With no
// shape bit the result is the work area grown by the frame on each side.
Rect* WindowBase::snap_rect_get(Rect* out, uint32_t mode) const
{
    if (!out)
        return out;
    Rect r = monitor_work_area_get();
    if (mode & k_mode_relative)
        r.move_to_origin();
    // Halves round towards minus infinity, as an arithmetic shift does.
    const int64_t middle = (int64_t(r.left) + r.right) >> 1;
    // Edges are inclusive and the halves must not overlap. A work area from 0 to 1919 has its
    // middle at 959, giving 0 to 959 and 960 to 1919. On a monitor from -1920 to -1 the sum -1921
    // shifts to -961, giving -1920 to -961 and -960 to -1, again 960 pixels each. The 64-bit sum
    // can't overflow.
    if (mode & MAXIMIZE_LEFT) {
        r.right = int32_t(middle);
    } else if (mode & MAXIMIZE_RIGHT) {
        r.left = int32_t(middle + 1);
    } else if (mode & MAXIMIZE_VERTICAL) {
        const Rect n = normal_rect_get();
        r.left = n.left;
        r.right = n.right;
    } else if (!(mode & MAXIMIZE_HORIZONTAL)) {
        // The sizing frame lies outside the work area.
        const int fx = frame_width();
        const int fy = frame_height();
        r.left -= fx;
        r.top -= fy;
        r.right += fx;
        r.bottom += fy;
    } else {
        const Rect n = normal_rect_get();
        r.top = n.top;
        r.bottom = n.bottom;
    }
    *out = r;
    return out;
}

// Goes by state_guard, not by modal flags: true means that no window from the root down the modal
// chain is in the middle of a guarded operation.
bool WindowBase::no_modal_in_chain() const
{
    const WindowBase* w = root_of(const_cast<WindowBase*>(this));
    for (int steps = 0; w && steps < k_chain_most; ++steps) {
        if (w->state_guard != 0)
            return false;
        w = next_in_chain(w);
    }
    return true;
}

// Falls back to the stored native owner when the root has no window of its own, so the result may
// be null.
HWND WindowBase::top_owner_hwnd_get() const
{
    const WindowBase* root = root_of(const_cast<WindowBase*>(this));
    return root->hwnd ? root->hwnd : root->parent_hwnd;
}

// Searches upwards: a foreground owner counts, a foreground modal child of this window does not.
bool WindowBase::chain_is_foreground() const
{
    const HWND fg = pf_get_foreground_window();
    // Without this test a window that has no handle would match a null foreground window.
    if (!fg)
        return false;
    const WindowBase* w = this;
    for (int steps = 0; w && steps < k_chain_most; ++steps) {
        if (w->hwnd == fg)
            return true;
        w = is_valid(w->parent) && w->parent != w ? w->parent : nullptr;
    }
    return false;
}

// --- Maximize and minimise ---

bool WindowBase::maximized_set(bool on, uint32_t mode)
{
    // A handler that runs during the operation and asks for another one on the same window is
    // refused here.
    if (state_guard != 0)
        return false;
    state_guard = k_guard_maximize;
    const bool done = on ? maximize(this, mode) : maximize_restore(this, mode);
    // The callbacks may have deleted this window, so the guard is cleared only if it still exists.
    if (is_valid(this))
        state_guard = 0;
    return done;
}

// Half, full-height and full-width shapes count as maximized, so toggling one of them restores the
// window instead of maximizing it fully.
void WindowBase::maximized_toggle() { maximized_set(!is_maximized(), 0x20); }

bool WindowBase::minimized_set(bool on, uint32_t mode)
{
    if (state_guard != 0)
        return false;
    state_guard = k_guard_minimize;
    bool done = false;
    // Restoring has no fixed-size condition; minimising a fixed-size window, or one without a
    // handle, falls through and returns false.
    if (!on)
        done = restore_minimized(this, mode);
    else if (hwnd && !flag_test(WINDOW_FIXED_SIZE))
        done = (tray_on_minimize && tray_icon_present()) ? minimize_to_tray(mode) : minimize_to_taskbar(mode);
    if (is_valid(this))
        state_guard = 0;
    return done;
}

bool WindowBase::minimize_to_taskbar(uint32_t mode)
{
    // Windows hides owned windows along with a minimised owner, so the topmost owner that has a
    // native window is the one to minimise.
    WindowBase* root = this;
    for (int steps = 0; steps < k_chain_most && is_valid(root->parent) && root->parent != root && root->parent->hwnd;
         ++steps)
        root = root->parent;
    if (!root->hwnd || root->flag_test(WINDOW_FIXED_SIZE))
        return false;
    balloon_help_hide();
    popup_menu_close();
    // Closing the help balloon and the menu may run handlers that end the window.
    if (!is_valid(root) || !root->hwnd)
        return false;
    // A root blocked by a modal window goes down enabled; restore_minimized disables it again.
    root->disabled_set(false);
    {
        // When the root is this window, minimized_set already holds the guard and this does
        // nothing. It matters when the root is an owner, whose guard is still free.
        GuardHold hold(root, k_guard_minimize);
        pf_show_window(root->hwnd, PF_SW_MINIMIZE);
    }
    if (!is_valid(root))
        return false;
    root->owner_minimized_mark(true, mode);
    if (is_valid(root) && root->tray_icon_id)
        root->tray_icon_remove();
    sound(mode, "Minimize");
    if (!is_valid(this))
        return true;
    // The window goes away under the pointer, so the hover state is ended here by hand.
    if (flag_test(WINDOW_HOVER))
        on_mouse_leave();
    if (is_valid(this))
        back_buffer_release();
    return true;
}

bool WindowBase::minimize_to_tray(uint32_t mode)
{
    // Climbs from modal windows only. An owned window that isn't modal goes to the notification
    // area itself, where minimize_to_taskbar would take its owner.
    WindowBase* w = this;
    for (int steps = 0; steps < k_chain_most && w->flag_test(WINDOW_SHOWN_MODAL) && is_valid(w->parent) &&
                        w->parent != w;
         ++steps)
        w = w->parent;
    if (!w->hwnd || w->flag_test(WINDOW_FIXED_SIZE))
        return false;
    // Already in the notification area. A window minimised without an icon passes and moves there
    // from the taskbar.
    if (w->is_minimized() && w->tray_icon_id)
        return false;
    balloon_help_hide();
    popup_menu_close();
    if (!is_valid(w) || !w->hwnd)
        return false;
    {
        GuardHold hold(w, k_guard_minimize);
        pf_show_window(w->hwnd, PF_SW_MINIMIZE);
        // Pumped inside the guard's scope, so messages queued by the minimise are handled while
        // the guard is still set.
        messages_pump_no_input();
    }
    if (!is_valid(w) || !w->hwnd)
        return false;
    if (!w->tray_icon_show()) {
        // No notification area to go to: the taskbar takes the window,
        // and the caller learns that the tray did not.
        if (is_valid(w))
            w->minimize_to_taskbar(mode);
        return false;
    }
    // A minimised window still has its taskbar button; hiding the chain removes it and leaves the
    // icon.
    w->chain_hide();
    w->flags_set(WINDOW_TRAY_MINIMIZED);
    w->owner_minimized_mark(true, mode);
    sound(mode, "Minimize");
    if (!is_valid(w))
        return true;
    if (w->hwnd)
        pf_kill_timer(w->hwnd, TIMER_MOUSE_LEAVE);
    back_buffer_release();
    return true;
}

// Goes to the notification area whatever tray_on_minimize says, under the same guard as
// minimized_set.
bool WindowBase::tray_minimize_guarded()
{
    if (state_guard != 0)
        return false;
    state_guard = k_guard_minimize;
    const bool done = minimize_to_tray(0);
    if (is_valid(this))
        state_guard = 0;
    return done;
}

// Starts at the root whichever window is asked, then follows the modal links. Owned windows off
// that chain are not marked.
void WindowBase::owner_minimized_mark(bool minimized, uint32_t mode)
{
    WindowBase* w = root_of(this);
    for (int steps = 0; w && steps < k_chain_most; ++steps) {
        // Windows already in the wanted state are passed over, so a repeated call sends no second
        // notification.
        if (w->flag_test(WINDOW_MINIMIZED) != minimized) {
            minimized ? w->flags_set(WINDOW_MINIMIZED) : w->flags_clear(WINDOW_MINIMIZED);
            w->controls_minimized_changed(minimized);
            w->on_minimized_change(minimized, mode);
            // The callback may have deleted the window, and with it the link to the next one.
            if (!is_valid(w))
                return;
        }
        w = next_in_chain(w);
    }
}

void WindowBase::restored_from_minimized()
{
    frame_redraw_post();
    if (!is_valid(this))
        return;
    // The flag is cleared before on_restored, so its handler finds the chain no longer marked as
    // minimised.
    owner_minimized_mark(false, 0);
    if (is_valid(this))
        on_restored();
}

// Returns true only when the rectangle had to move and the system accepted the new placement; a
// rectangle that already fits is not written back.
bool WindowBase::native_normal_rect_fit()
{
    PfWindowPlacement wp;
    if (!hwnd || !pf_get_window_placement(hwnd, &wp))
        return false;
    const PfRect& n = wp.normal_position;
    if (n.right <= n.left || n.bottom <= n.top)
        return false;
    // The system's right and bottom lie one past the last pixel, while Rect includes it: 0, 0,
    // 800, 600 becomes 0, 0, 799, 599, and the 1 is added again before writing.
    Rect r(n.left, n.top, n.right - 1, n.bottom - 1);
    const Rect before = r;
    r.fit_within(monitor_work_rect_for(r));
    if (r == before)
        return false;
    wp.normal_position = PfRect{r.left, r.top, r.right + 1, r.bottom + 1};
    return pf_set_window_placement(hwnd, wp);
}

void WindowBase::on_maximized_change(bool, uint32_t) {}

void WindowBase::on_minimized_change(bool, uint32_t) {}

// --- Showing and the modal chain ---

void WindowBase::shown_set(bool show)
{
    // Native showing sends messages that may ask for showing again; show_guard drops such nested
    // requests.
    if (!hwnd || show_guard)
        return;
    show_guard = true;
    if (!show) {
        // Hiding works in every state, but a request to show a minimised window has no effect: it
        // must be restored first.
        pf_show_window(hwnd, PF_SW_HIDE);
    } else if (!is_minimized()) {
        if (first_show && !native_child(hwnd)) {
            // Cleared before the fade starts, so a later show doesn't fade again.
            first_show = false;
            if (!fade_in_on_show() && is_valid(this))
                fade_in_started();
        }
        if (!is_valid(this))
            return;
        // A full maximize put off while hidden is done by the show itself, so the window doesn't
        // appear at its normal size first.
        if (maximize_pending && is_maximized_full()) {
            maximize_pending = false;
            pf_show_window(hwnd, PF_SW_MAXIMIZE);
        } else if (hwnd) {
            // Shows without activating; coming forward is left to bring_to_front and
            // foreground_set.
            pf_show_window(hwnd, PF_SW_SHOWNA);
            if (is_valid(this) && flag_test(WINDOW_MAXIMIZED) && (maximize_mode & k_mode_shapes))
                maximize_geometry_apply(this);
            if (is_valid(this) && maximize_pending) {
                maximize_pending = false;
                // Lowered around maximized_set so that a request to show made by its callbacks is
                // not dropped, then raised again for the remaining steps.
                show_guard = false;
                maximized_set(true, 0);
                if (!is_valid(this))
                    return;
                show_guard = true;
            }
            if (is_valid(this))
                size_notify();
        }
        // A frame change asked for while the window was hidden (a menu
        // bar set after it was made) takes effect now that it shows.
        if (is_valid(this) && hwnd && (flags2 & WINDOW2_FRAME_CHANGE_PENDING)) {
            flags2 &= ~WINDOW2_FRAME_CHANGE_PENDING;
            frame_changed();
        }
        if (is_valid(this))
            relayout_now();
    }
    if (is_valid(this))
        show_guard = false;
}

// Returns the last window that survived being shown. If this window itself is deleted the result
// is a dead pointer, so callers must test it with is_valid.
WindowBase* WindowBase::chain_show()
{
    WindowBase* last = this;
    for (WindowBase* w = this; w; w = next_in_chain(w)) {
        w->shown_set(true);
        if (!is_valid(w))
            break;
        last = w;
    }
    return last;
}

void WindowBase::chain_hide()
{
    // The links lead from owner to modal window only, so the chain is collected first to hide the
    // innermost window before its owner.
    Vector<WindowBase*> chain;
    for (WindowBase* w = this; w && chain.count < k_chain_most; w = next_in_chain(w))
        chain.add(w);
    for (int i = chain.count - 1; i >= 0; --i) {
        WindowBase* w = *chain.get(i);
        // Hiding one window may delete another that is still in the list.
        if (is_valid(w))
            w->shown_set(false);
    }
}

// --- Coming forward ---

bool WindowBase::bring_to_front()
{
    if (!hwnd)
        return false;
    // Shows the chain from this window down and activates its innermost window. A closing window
    // or one without a handle stops it with false, though the windows before it have been shown.
    WindowBase* last = nullptr;
    for (WindowBase* w = this; w; w = next_in_chain(w)) {
        if (w->closing() || !w->hwnd)
            return false;
        w->shown_set(true);
        if (!is_valid(w))
            return false;
        last = w;
    }
    if (!last || !last->hwnd)
        return false;
    // Windows' SetActiveWindow answer: the window that was active before
    // (this one when it already was), none when nothing was active.
    return window_set_active(last->hwnd) != 0;
}

void WindowBase::raise()
{
    if (!hwnd || closing())
        return;
    // A window whose owner is minimised takes over that state before it is decided whether it may
    // come forward.
    if (is_valid(parent) && parent != this && parent->is_minimized())
        flags_set(WINDOW_MINIMIZED);
    // While the owner is hidden the window is minimised without a sound instead of appearing
    // alone.
    if (owner_hidden()) {
        minimized_set(true, MAXIMIZE_QUIET);
        return;
    }
    bring_to_front();
    if (is_valid(this))
        activate();
}

bool WindowBase::restore_to_front()
{
    if (is_minimized())
        minimized_set(false, 0);
    return is_valid(this) && bring_to_front();
}

bool WindowBase::foreground_set()
{
    WindowBase* last = modal_topmost_get();
    if (!last || !last->hwnd)
        return false;
    // Windows limits which process may take the foreground; when it refuses, plain activation is
    // tried instead.
    if (window_to_foreground(last->hwnd))
        return true;
    return window_set_active(last->hwnd) != 0;
}

void WindowBase::front_action(int code)
{
    switch (code) {
    case 1: raise(); break;
    case 2: bring_to_front(); break;
    case 3: restore_to_front(); break;
    default: break;
    }
}

// Moves the other window, not this one: SetWindowPos places its first argument directly behind its
// second, so other ends up just below this window.
void WindowBase::insert_after(HWND other)
{
    if (hwnd && other)
        pf_set_window_pos(other, hwnd, 0, 0, 0, 0, k_swp_behind);
}

void WindowBase::insert_after_window(WindowBase* other)
{
    if (is_valid(other))
        insert_after(other->hwnd);
}

void WindowBase::topmost_set(bool on)
{
    // Remembered even without a native window; the native style is touched only when it differs.
    above_all = on;
    topmost = on;
    if (!hwnd)
        return;
    const uint32_t ex = uint32_t(pf_get_window_long(hwnd, PF_GWL_EXSTYLE));
    if (((ex & PF_WS_EX_TOPMOST) != 0) == on)
        return;
    pf_set_window_long(hwnd, PF_GWL_EXSTYLE, int32_t(on ? ex | PF_WS_EX_TOPMOST : ex & ~PF_WS_EX_TOPMOST));
    // Writing the style bit alone does not reorder the windows; this call moves the window into or
    // out of the topmost group.
    pf_set_window_pos(hwnd, on ? PF_HWND_TOPMOST : PF_HWND_NOTOPMOST, 0, 0, 0, 0, PF_SWP_NOSIZE | PF_SWP_NOMOVE);
}

// --- The parent link ---

bool WindowBase::child_add(WindowBase* child)
{
    // Adds to the list only and leaves the child's own parent link alone; parent_set keeps both
    // sides in step.
    if (!is_valid(child) || child == this)
        return false;
    for (int i = 0; i < children.count; ++i) {
        if (*children.get(i) == child)
            return false;
    }
    children.add(child);
    return true;
}

bool WindowBase::child_remove(WindowBase* child)
{
    bool found = false;
    // Runs backwards so that a removal doesn't shift entries still to be checked.
    for (int i = children.count - 1; i >= 0; --i) {
        if (*children.get(i) == child) {
            children.remove(i);
            found = true;
        }
    }
    // Cleared even if the child wasn't in the list, so the modal chain can't continue into a
    // removed window.
    if (modal_child == child)
        modal_child = nullptr;
    return found;
}

void WindowBase::parent_set(WindowBase* p)
{
    if (p == this)
        return;
    // The same parent may have got its native window since the link was made, so its handle is
    // taken again.
    if (p == parent) {
        if (p && is_valid(p))
            parent_hwnd = p->hwnd;
        return;
    }
    // A parent that no longer exists is refused before anything changes; the old link stays.
    if (p && !is_valid(p))
        return;
    // The old parent may already be gone, and then there is no list to leave.
    if (is_valid(parent))
        parent->child_remove(this);
    parent = p;
    parent_hwnd = p ? p->hwnd : 0;
    if (hwnd) {
        // A native child moves under its new parent; any other window
        // only changes its owner.
        if (native_child(hwnd)) {
            if (parent_hwnd)
                pf_set_parent(hwnd, parent_hwnd);
        } else {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_HWNDPARENT, intptr_t(parent_hwnd));
        }
    }
    if (p)
        p->child_add(this);
}

// --- Refresh ---

void WindowBase::refresh()
{
    if (!hwnd)
        return;
    // Restored first, as the steps below work on the window's size and frame. The restore may run
    // handlers, hence the check after it.
    if (is_minimized())
        minimized_set(false, 0);
    if (!is_valid(this))
        return;
    transient_state_cancel();
    if (!is_valid(this))
        return;
    // Whether the screen smooths with ClearType is asked again.
    cleartype_ = -1;
    // Cached measures and the back buffer are dropped before the frame and size steps, so these
    // and the repaint don't work from old ones.
    content_rect_stale = true;
    back_buffer_release();
    frame_changed();
    size_notify();
    relayout_post();
    invalidate();
    frame_redraw_post();
}

void WindowBase::background_element_set(int element)
{
    // An element the skin does not have leaves the present background in place.
    if (const Surface* surface = skin_element_get(element))
        background = *surface;
}

} // namespace kx
