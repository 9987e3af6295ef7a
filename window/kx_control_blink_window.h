#pragma once
// The message window that points a control out while it shows: the
// control's highlight flips every 400 ms and goes off when the window
// closes. It stands on the window base until the framework's message
// windows (with their detail text) exist; only the blinking is its own.
// GUI thread only.

#include "controls/base/kx_control.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

// The timer of the blinking and its period.
constexpr uint32_t TIMER_CONTROL_BLINK = 11065;
constexpr uint32_t CONTROL_BLINK_PERIOD_MS = 400;

class ControlBlinkMessageWindow : public WindowBase {
public:
    // The user may close it: the close-disabled flag (0x80) is cleared.
    explicit ControlBlinkMessageWindow(Control* control);
    ~ControlBlinkMessageWindow() override;
    ControlBlinkMessageWindow(const ControlBlinkMessageWindow&) = delete;
    ControlBlinkMessageWindow& operator=(const ControlBlinkMessageWindow&) = delete;

    // Shown: the blinking starts.
    bool on_show(bool shown, int32_t reason) override;
    // Each tick flips the control's highlight.
    void on_timer(int32_t id) override;
    // Closing switches the highlight off.
    void on_closing() override;

    Control* control_get() const { return control.get(); }

private:
    void highlight_off();

    ControlRef control;
};

} // namespace kx
