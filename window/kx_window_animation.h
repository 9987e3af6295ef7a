#pragma once
// Small time-driven drawings of a window (a spinner, a pulsing highlight, a
// progress sweep): each is a WindowAnimation registered in its window's
// animation table, and one window timer (11521) ticks all of them. An
// animation draws into its window's own painting, or over it through an
// overlay child window of its own.
//
// The window's side (the table, the timer, transparency and fades) is in
// WindowBase; this is the animation object. GUI thread only.

#include "core/values/kx_geometry.h"
#include "window/kx_live_objects.h"

#include <cstdint>

namespace kx {

class DeviceContext;
class WindowBase;

// The timer that ticks a window's animations, and its longest period.
constexpr uint32_t TIMER_ANIMATIONS = 11521;
constexpr uint32_t ANIMATION_PERIOD_MOST = 50;
// The fade step timer and its period.
constexpr uint32_t TIMER_FADE = 11086;
constexpr uint32_t FADE_PERIOD = 50;
// A long loop's pump runs at most this often.
constexpr uint32_t ANIMATION_PUMP_SPACING = 26;
// The fade modes.
constexpr int32_t FADE_NONE = 0;
constexpr int32_t FADE_IN = 1;
constexpr int32_t FADE_OUT = 2;

class WindowAnimation {
public:
    WindowAnimation();
    // Stops the animation (and closes its overlay).
    virtual ~WindowAnimation();
    WindowAnimation(const WindowAnimation&) = delete;
    WindowAnimation& operator=(const WindowAnimation&) = delete;

    // Draws into the window's context with the time since the last draw.
    virtual void draw_in_window(DeviceContext& dc);
    // The picture itself (default nothing): ms is a duration.
    virtual void draw(DeviceContext& dc, const Rect& r, uint32_t ms);
    // A step of the animation (default nothing).
    virtual void step(uint32_t elapsed_ms);
    // Steps once the interval has passed since the last step (at once the
    // first time, with 0).
    virtual void tick(uint32_t now);

    // Registers with the window (after stopping any previous run); a null
    // window only stops.
    void start(WindowBase* w);
    void stop();
    void rect_set(const Rect& r);
    void invalidate();
    // Draws through an overlay child window on the rectangle: false, and
    // the animation drawing in its window, when none can be made.
    bool overlay_open();
    void overlay_close();
    // Inside a long loop: at most every ANIMATION_PUMP_SPACING ms, the
    // window messages (all, or all but input) are dispatched, so the window
    // and its animations stay alive. True when it pumped.
    bool pump();
    bool pump_no_input();

    bool running() const { return window != nullptr; }

    WindowBase* window = nullptr;
    Rect rect{WINDOW_RECT_UNSET_VALUE, WINDOW_RECT_UNSET_VALUE, WINDOW_RECT_UNSET_VALUE, WINDOW_RECT_UNSET_VALUE};
    int32_t id = 0;                 // the key in the window's table, 0 unregistered
    uint32_t interval = 0;          // ms; 0: drawn only, never ticked
    uint32_t last_step_tick = 0;    // 0: never stepped
    uint32_t start_tick = 0;
    uint32_t last_draw_tick = 0;
    WindowBase* overlay = nullptr;  // owned
    bool enabled = true;

    static constexpr int32_t WINDOW_RECT_UNSET_VALUE = INT32_MIN;

private:
    bool pump_due();
    // The window registered with, as it was then: a window that died (and
    // maybe another at its address) is never touched.
    LiveRef<WindowBase, LIVE_WINDOW> window_ref_;
};

} // namespace kx
