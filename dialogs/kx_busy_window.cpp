// BusyWindow and the global busy window.

#include "dialogs/kx_busy_window.h"

#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_file_prompts.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "system/process/kx_pump.h"
#include "window/kx_framework.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

namespace kx {

// Keeps a message window up to date while the caller's own code holds the GUI thread. open creates
// the native window, sizes it from the message and shows it, either at once or from a timer; later
// text changes go through layout_refresh, which enlarges it if needed and repaints at once. An
// abort travels from the button or Escape through command to cancel, which sets a bit in flags
// that the caller polls. The global functions at the end own a single heap-allocated window and
// reach it through busy_window_current.
BusyWindow* busy_window_current = nullptr;

namespace {

constexpr uint32_t k_message_layout = 0x44000000;
constexpr uint32_t k_button_layout = 0x1400080;
constexpr uint32_t k_text_centred = 97;

// A UTF-16 message counts as different whatever it says. A negative length is taken as empty, and
// for empty texts the data pointers are not touched.
bool same_text(TextControl& c, const char* text)
{
    const String now = c.text_get_narrow();
    const size_t n = text ? std::strlen(text) : 0;
    return !c.wide() && size_t(now.length < 0 ? 0 : now.length) == n && (n == 0 || std::memcmp(now.data, text, n) == 0);
}

} // namespace

BusyWindow::BusyWindow() { reset(); }

BusyWindow::~BusyWindow()
{
    // Without this the global functions would go on using, and later delete, a window that is
    // already gone.
    if (busy_window_current == this)
        busy_window_current = nullptr;
    wait_cursor.reset();
    // Destroyed here in the body, while message and abort_button, which the native window refers
    // to, still exist.
    if (hwnd)
        destroy(CLOSE_FINAL);
}

// Clears the abort state along with the other flags, but leaves the title, the message and any
// open native window alone.
void BusyWindow::reset()
{
    flags = 0;
    cancel_guard = false;
    width_factor = 1.1;
    height_factor = 1.0;
    placed_ = false;
}

// Most steps here can run window code that destroys the object, so a WindowRef is checked before
// members are used again. Without a valid parent the window has no owner and is treated as if the
// focus had been there.
void BusyWindow::open(WindowBase* parent_in, const char* title_in, const char* text, uint32_t open_flags)
{
    // 1. The window stands over the top of the parent's modal chain.
    WindowBase* owner = parent_in && is_valid(parent_in) ? parent_in->modal_topmost_get() : nullptr;
    const bool had_focus = owner ? owner->has_focus() : true;
    // 2-3.
    flags = open_flags;
    if (title_in)
        title_set(title_in);
    if (hwnd) {
        text_set(text);
        return;
    }
    // 4. The message; the Close item greyed unless asked otherwise.
    message.text_set(text ? text : "");
    // 5. The Abort button.
    abort_button.reset();
    if (flags & BUSY_ABORT_BUTTON) {
        abort_button = std::make_unique<ButtonControl>();
        abort_button->setup("Abort", message_stock_icon("Abort"), BUSY_COMMAND_ABORT, "Abort the operation.");
        abort_button->flags_set(0x800000);
    }
    // 6.
    if (!(flags & BUSY_KEEP_BALLOON))
        balloon_help_hide();
    // 7. Owner, style and the message's alignment.
    parent_set(owner);
    // A title in either encoding adds the bits 0xB, and BUSY_FIXED_SIZE takes away 0x10: a titled
    // window has 0x4003B, or 0x4002B when fixed.
    const bool titled = title.length > 0 || title_w.length > 0;
    if (flags & BUSY_FIXED_SIZE)
        style = titled ? 0x4002Bu : 0x40020u;
    else
        style = titled ? 0x4003Bu : 0x40030u;
    if (!(flags & BUSY_CLOSE_ENABLED))
        style |= WINDOW_STYLE_NO_CLOSE;
    if (!(flags & BUSY_LEFT_ALIGNED))
        message.layout_text.format_code_set(k_text_centred);
    const WindowRef self(this);
    placed_ = false;
    if (!native_apply() || !self.alive() || !hwnd)
        return;
    // The native window of a UTF-16 class takes its name from the UTF-16
    // title only: an 8-bit title is given to it now.
    if (title.length > 0 && title_w.length == 0) {
        const String t = title;
        pf_set_window_text_a(hwnd, t.data);
    }
    if (!(flags & BUSY_CLOSE_ENABLED))
        flags_set(WINDOW_NO_CLOSE);
    placement_from_size();
    if (!self.alive())
        return;
    // layout passes LAYOUT_GROW only while sized_ is false. It is cleared on each opening because
    // the object can be closed and opened again.
    sized_ = false;
    layout();
    sized_ = true;
    // 8. Showing.
    if (!(flags & BUSY_DELAYED)) {
        // The order decides when flags are combined: raising beats minimizing, and minimizing
        // beats BUSY_NOT_SHOWN. An owner with a minimized window in its chain brings this window
        // up minimized too.
        if (flags & BUSY_RAISE)
            raise();
        else if ((flags & BUSY_MINIMIZED) || (owner && owner->any_minimized()))
            minimized_set(true, 0);
        else if (!(flags & BUSY_NOT_SHOWN))
            show_now(had_focus);
    } else {
        // 9. Shown after a second only when the operation is still going;
        // the wait cursor says meanwhile that something happens.
        timer_set(BUSY_DELAY_MS, BUSY_DELAY_TIMER);
        wait_cursor = std::make_unique<WaitCursor>();
    }
    // 10.
    if (self.alive() && !(flags & BUSY_NO_PUMP))
        messages_pump_no_input();
}

// Ends the wait cursor even if no native window was made. The object itself stays and can be
// opened again.
void BusyWindow::close()
{
    wait_cursor.reset();
    if (hwnd)
        destroy(CLOSE_NO_ASK);
}

void BusyWindow::show_now(bool activate_it)
{
    if (!hwnd)
        return;
    // A window over a minimized or vanished parent is minimized instead of appearing alone on the
    // screen.
    if (parent && (!is_valid(parent) || parent->any_minimized())) {
        minimized_set(true, 0);
    } else {
        shown_set(true);
        if (activate_it) {
            bring_to_front();
            activate();
        }
    }
    // Abort gets the focus within the window even when the window is not activated.
    if (abort_button && hwnd)
        control_focus(abort_button.get(), true);
    if (hwnd) {
        invalidate();
        // The caller's operation may not pump for a while, so the window is painted now and not at
        // the next poll.
        update();
    }
}

void BusyWindow::text_set(const char* text)
{
    // Operations often set the same message again and again; an unchanged one costs no layout and
    // no repaint.
    if (same_text(message, text ? text : ""))
        return;
    message.text_set(text ? text : "");
    layout_refresh();
}

void BusyWindow::text_set_w(const char16_t* text)
{
    const std::u16string next = text ? text : u"";
    if (message.wide() && message.units_get() == next)
        return;
    message.text_set_w(next.c_str());
    layout_refresh();
}

void BusyWindow::text_printf(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    const String s = String::from_vformat(format, args);
    va_end(args);
    text_set(s.data ? s.data : "");
}

// With "Copying ", null and "x" the message is "Copying ": the third text is not reached.
void BusyWindow::text_concat_w(const char16_t* a, const char16_t* b, const char16_t* c)
{
    std::u16string all;
    for (const char16_t* part : {a, b, c}) {
        if (!part)
            break;
        all += part;
    }
    text_set_w(all.c_str());
}

// Take a message of 200 by 16, a line size of 10 by 20 and a 1920 by 1080 screen. The factors give
// 220 by 16 and the margins 250 by 76; the floor of a twelfth of the screen, 160 by 90, lifts the
// height to 90. An Abort button 24 high then adds 24 + 40, which makes 250 by 154.
Size BusyWindow::size_compute(bool exact)
{
    message.layout_text.layout_drop();
    int32_t w = message.natural_width_get();
    int32_t h = message.min_height_get(std::max(w, 1));
    if (!exact) {
        w = int32_t(w * width_factor);
        h = int32_t(h * height_factor);
    }
    const int32_t lx = line_size_x();
    const int32_t ly = line_size_y();
    w += 3 * lx;
    h += 3 * ly;
    w = std::max(w, pf_get_system_metrics(PF_SM_CXSCREEN) / 12);
    h = std::max(h, pf_get_system_metrics(PF_SM_CYSCREEN) / 12);
    if (abort_button)
        h += abort_button->min_height_get(w) + 2 * ly;
    // Never narrower than the caption's text: the caption's font is larger
    // than the controls', and the icon and the caption's buttons stand
    // beside the text.
    const int32_t title_units = title_w.length > 0 ? title_w.length / 2 : title.length;
    w = std::max(w, int32_t(title_units * text_width_unit() * 1.45) + 8 * lx);
    return Size(w, h);
}

void BusyWindow::placement_from_size()
{
    if (!hwnd)
        return;
    // open clears placed_, so each new native window is sized from its message.
    if (!placed_) {
        placement.size_set(size_compute(false));
        placed_ = true;
    }
    placement_apply(&placement, this);
}

void BusyWindow::layout_refresh()
{
    if (!hwnd)
        return;
    const Size before = client_size_get();
    // Measured without the factors, so the window grows only when the message really lacks room.
    const Size need = size_compute(true);
    const bool grows = need.width > before.width || need.height > before.height;
    if (grows) {
        // Each direction keeps the larger value: a window of 300 by 100 that needs 350 by 80
        // becomes 350 by 100.
        placement.size_set(Size(std::max(need.width, before.width), std::max(need.height, before.height)));
        placed_ = true;
        placement_apply(&placement, this);
    }
    arrange(grows ? LAYOUT_GROW : 0u);
    // The window grows to its controls but never shrinks here: a shorter
    // message keeps the size the longer one needed.
    const Size after = client_size_get();
    if (after.width < before.width || after.height < before.height) {
        client_size_set(std::max(after.width, before.width), std::max(after.height, before.height));
        arrange(0);
    }
    invalidate();
    update();
}

void BusyWindow::cancel()
{
    if (cancel_guard)
        return;
    // The question handles messages while it is up, so Abort could be pressed again; the guard
    // turns that second call away instead of stacking another question.
    cancel_guard = true;
    const WindowRef self(this);
    if (flags & BUSY_ABORT_AT_ONCE) {
        flags |= BUSY_ABORTED;
    } else {
        // If the window was destroyed during the question, no member may be touched, not even the
        // guard. A refusal changes no flag, and the guard is released so that the user can ask
        // again later.
        const bool abort = abort_ask(this, nullptr);
        if (!self.alive())
            return;
        if (abort)
            flags |= BUSY_ABORTED;
    }
    cancel_guard = false;
}

void BusyWindow::activate()
{
    WindowBase::activate();
    if (abort_button && is_valid(this) && hwnd)
        control_focus(abort_button.get(), true);
}

void BusyWindow::on_closing()
{
    // The window can also go without close being called, and the wait cursor and the timer must
    // not outlast it.
    wait_cursor.reset();
    timer_kill(BUSY_DELAY_TIMER);
    WindowBase::on_closing();
}

void BusyWindow::command(int32_t id)
{
    if (id == BUSY_COMMAND_ABORT) {
        cancel();
        return;
    }
    WindowBase::command(id);
}

// The first layout fits the window to its controls; later ones (a resize,
// a pending re-layout) place the controls in the size the window has.
void BusyWindow::layout() { arrange(sized_ ? 0u : LAYOUT_GROW); }

void BusyWindow::arrange(uint32_t layout_flags)
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &message, k_message_layout);
    if (abort_button)
        control_position_add(list, abort_button.get(), k_button_layout);
    controls_arrange(layout_flags, list);
}

void BusyWindow::on_create()
{
    WindowBase::on_create();
    message.parent_set(this);
    if (abort_button)
        abort_button->parent_set(this);
}

void BusyWindow::on_timer(int32_t id)
{
    if (uint32_t(id) != BUSY_DELAY_TIMER) {
        WindowBase::on_timer(id);
        return;
    }
    // Another window, such as the abort question, stands on top. The timer is left running, so the
    // next tick tries again.
    if (modal_topmost_get() != this)
        return;
    if (flags & BUSY_DELAYED) {
        // The window has been shown by other means meanwhile, so only the timer and the wait
        // cursor are left to end.
        if (hwnd && pf_is_window_visible(hwnd) && !pf_is_iconic(hwnd)) {
            timer_kill(BUSY_DELAY_TIMER);
            wait_cursor.reset();
            return;
        }
        if (flags & BUSY_RAISE)
            raise();
        else
            show_now(true);
    }
    timer_kill(BUSY_DELAY_TIMER);
    wait_cursor.reset();
}

bool BusyWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Key 27 is Escape, accepted only with the three low modifier bits clear. It takes the same
    // path as the button and works without one.
    if ((flags & BUSY_ESCAPE_ABORTS) && key == 27 && (modifiers & 7) == 0) {
        command(BUSY_COMMAND_ABORT);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

// --- The global busy window ---

BusyWindow* busy_window_open(WindowBase* parent, const char* title, const char* text, uint32_t open_flags,
                             Icon* icon)
{
    // There is one global window at a time; an earlier one is closed and deleted first.
    busy_window_close();
    auto* w = new BusyWindow();
    if (icon)
        w->icon_set(icon);
    // Set before open, because open may pump messages and code run from there can already ask for
    // the global window.
    busy_window_current = w;
    w->open(parent, title, text, open_flags);
    // Read again instead of returning w: a handler may have closed and deleted the window during
    // open, and the result is then null.
    return busy_window_current;
}

void busy_window_close()
{
    BusyWindow* w = busy_window_current;
    // Cleared before the window closes, so a nested call from one of its handlers finds null and
    // does not delete it twice.
    busy_window_current = nullptr;
    if (w) {
        w->close();
        delete w;
    }
}

bool busy_window_cancelled(uint32_t poll_flags)
{
    if (!(poll_flags & BUSY_NO_PUMP))
        messages_pump();
    // Read after the pump, which may have closed the window. A closed window reports false even if
    // it had been aborted.
    BusyWindow* w = busy_window_current;
    return w && WindowBase::is_valid(w) && w->hwnd && w->aborted();
}

} // namespace kx
