/*
 * Showing the window starts a timer whose ticks invert the control's highlight, and both closing
 * and destruction clear it through highlight_off.
 */
#include "window/kx_control_blink_window.h"

namespace kx {

ControlBlinkMessageWindow::ControlBlinkMessageWindow(Control* c) : control(c) { flags_clear(WINDOW_NO_EXIT); }

// A window deleted without its close still leaves the control plain.
ControlBlinkMessageWindow::~ControlBlinkMessageWindow() { highlight_off(); }

bool ControlBlinkMessageWindow::on_show(bool shown, int32_t reason)
{
    if (shown)
        timer_set(CONTROL_BLINK_PERIOD_MS, TIMER_CONTROL_BLINK);
    return WindowBase::on_show(shown, reason);
}

void ControlBlinkMessageWindow::on_timer(int32_t id)
{
    if (id != int32_t(TIMER_CONTROL_BLINK)) {
        WindowBase::on_timer(id);
        return;
    }
    // The reference is asked anew at each tick; when it yields null, the flip is skipped.
    if (Control* c = control.get())
        c->highlight_set(!c->flag_test(CONTROL_HIGHLIGHTED), 0);
}

void ControlBlinkMessageWindow::on_closing()
{
    // A timer still running after highlight_off would light the control again at its next tick.
    timer_kill(TIMER_CONTROL_BLINK);
    highlight_off();
    WindowBase::on_closing();
}

void ControlBlinkMessageWindow::highlight_off()
{
    if (Control* c = control.get())
        c->highlight_set(false, 0);
}

} // namespace kx
