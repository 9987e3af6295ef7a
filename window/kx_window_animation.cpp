// Window animations, transparency steps and fades.
//
// A window's animations share one timer: the first animation with an
// interval starts it at min(interval, 50) ms and the last one removed stops
// it. A later animation with a shorter interval is still stepped at that
// period. Fades step the window's opacity every 50 ms along t² (in) or
// 1 - t² (out) between invisible and the window's own transparency.

#include "window/kx_window_animation.h"

#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework_tables.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <algorithm>

namespace kx {

namespace {

// The child window an animation draws through: it keeps its own
// background, has no back buffer and paints the animation only.
class AnimationOverlay final : public WindowBase {
public:
    explicit AnimationOverlay(WindowAnimation* a) : animation(a)
    {
        flags2 |= WINDOW2_NO_OFFSCREEN;
        flags_set(WINDOW_OWN_BACKGROUND);
    }
    void client_paint(DeviceContext& dc, const Rect&) override
    {
        if (!animation)
            return;
        const Rect& r = animation->rect;
        const Rect at_origin(0, 0, r.right - r.left, r.bottom - r.top);
        // The elapsed time, as drawing in the window hands it: the
        // animations take the value as a duration.
        const uint32_t now = tick_count();
        animation->draw(dc, at_origin, now - animation->last_draw_tick);
        animation->last_draw_tick = now;
    }
    void own_background_paint(DeviceContext&) override {}
    WindowAnimation* animation;
};

void animations_timer(WindowBase* w) { w->animations_tick(); }
void fade_timer(WindowBase* w) { w->fade_tick(); }

void timers_register()
{
    if (!timer_callback_find(TIMER_ANIMATIONS))
        timer_callback_add(TIMER_ANIMATIONS, animations_timer);
    if (!timer_callback_find(TIMER_FADE))
        timer_callback_add(TIMER_FADE, fade_timer);
}

} // namespace

// --- The animation ---

WindowAnimation::WindowAnimation() = default;

WindowAnimation::~WindowAnimation() { stop(); }

void WindowAnimation::draw_in_window(DeviceContext& dc)
{
    const uint32_t now = tick_count();
    draw(dc, rect, now - last_draw_tick);
    last_draw_tick = now;
}

void WindowAnimation::draw(DeviceContext&, const Rect&, uint32_t) {}

void WindowAnimation::step(uint32_t) {}

void WindowAnimation::tick(uint32_t now)
{
    if (last_step_tick != 0 && now - last_step_tick < interval)
        return;
    step(last_step_tick != 0 ? now - last_step_tick : 0);
    // 0 stays "never stepped": a tick count of 0 is taken as 1.
    last_step_tick = now != 0 ? now : 1;
}

void WindowAnimation::start(WindowBase* w)
{
    stop();
    if (!w || !WindowBase::is_valid(w))
        return;
    window = w;
    window_ref_ = LiveRef<WindowBase, LIVE_WINDOW>(w);
    last_step_tick = 0;
    id = w->animation_add(this);
    start_tick = last_draw_tick = tick_count();
}

void WindowAnimation::stop()
{
    overlay_close();
    if (window) {
        if (window_ref_.get() && id != 0)
            window->animation_remove(id);
        id = 0;
        window = nullptr;
        window_ref_ = LiveRef<WindowBase, LIVE_WINDOW>();
    }
}

void WindowAnimation::rect_set(const Rect& r)
{
    rect = r;
    if (overlay && WindowBase::is_valid(overlay) && overlay->hwnd_get())
        overlay->rect_set(r);
}

void WindowAnimation::invalidate()
{
    if (window && window_ref_.get() && rect.left != WINDOW_RECT_UNSET_VALUE)
        window->rect_invalidate(rect);
}

bool WindowAnimation::overlay_open()
{
    overlay_close();
    if (!window || !window_ref_.get())
        return false;
    auto* o = new AnimationOverlay(this);
    o->parent_set(window);
    o->style_set(WINDOW_STYLE_CHILD | WINDOW_STYLE_NO_POSITION_LOAD);
    if (!o->hwnd_get()) {
        delete o;
        return false;
    }
    overlay = o;
    o->rect_set(rect);
    o->shown_set(true);
    return true;
}

void WindowAnimation::overlay_close()
{
    WindowBase* o = overlay;
    overlay = nullptr;
    if (!o || !WindowBase::is_valid(o))
        return;
    static_cast<AnimationOverlay*>(o)->animation = nullptr;
    o->destroy(CLOSE_FINAL);
    if (WindowBase::is_valid(o))
        delete o;
}

bool WindowAnimation::pump_due()
{
    const uint32_t now = tick_count();
    if (now - start_tick < ANIMATION_PUMP_SPACING)
        return false;
    start_tick = now;
    return true;
}

bool WindowAnimation::pump()
{
    if (!pump_due())
        return false;
    messages_pump();
    return true;
}

bool WindowAnimation::pump_no_input()
{
    if (!pump_due())
        return false;
    messages_pump_no_input();
    return true;
}

// --- The window's table ---

int32_t WindowBase::animation_add(WindowAnimation* animation)
{
    if (!animation)
        return 0;
    timers_register();
    if (animation->interval != 0) {
        ++animations_ticked;
        if (animations_ticked == 1)
            timer_set(std::min(animation->interval, ANIMATION_PERIOD_MOST), TIMER_ANIMATIONS);
    }
    const int32_t id = animation_next_id++;
    animation_table_set(animations, id, animation);
    return id;
}

void WindowBase::animation_remove(int32_t id)
{
    WindowAnimation** slot = animation_table_find(animations, id);
    if (!slot)
        return;
    WindowAnimation* a = *slot;
    if (a && a->interval != 0 && animations_ticked > 0) {
        --animations_ticked;
        if (animations_ticked == 0)
            timer_kill(TIMER_ANIMATIONS);
    }
    if (a && a->rect.left != WindowAnimation::WINDOW_RECT_UNSET_VALUE)
        rect_invalidate(a->rect);
    animations.remove_key(id);
}

void WindowBase::animations_tick()
{
    const uint32_t now = tick_count();
    // An animation's step may stop it or another: walk over the ids as
    // they stand and look each up again.
    Vector<int32_t> ids;
    for (auto* b = animations.first_bucket(); b; b = b->next)
        ids.add(b->key);
    const WindowRef self(this);
    for (int i = 0; i < ids.count && self.alive(); ++i) {
        if (WindowAnimation** slot = animation_table_find(animations, *ids.get(i)))
            if (*slot)
                (*slot)->tick(now);
    }
}

// --- Fades ---

uint32_t WindowBase::fade_in_duration() { return 0; }

uint32_t WindowBase::fade_out_duration() { return 0; }

bool WindowBase::fade_possible() const { return hwnd != 0 && transparency_possible(); }

bool WindowBase::fade_in_on_show()
{
    if (fade_in_duration() == 0)
        return true;
    fade_start(false);
    return false;
}

void WindowBase::fade_in_started() {}

bool WindowBase::fade_out_on_close()
{
    if (fade_out_duration() == 0)
        return true;
    fade_start(true);
    cursor = WINDOW_CURSOR_ARROW;
    return false;
}

void WindowBase::fade_start(bool out)
{
    if (!fade_possible()) {
        fade_mode = FADE_NONE;
        return;
    }
    timers_register();
    if (!out)
        transparency_set(1.0);
    fade_mode = out ? FADE_OUT : FADE_IN;
    fade_start_tick = tick_count();
    timer_set(FADE_PERIOD, TIMER_FADE);
}

void WindowBase::fade_end()
{
    if (fade_mode == FADE_NONE)
        return;
    timer_kill(TIMER_FADE);
    const bool was_in = fade_mode == FADE_IN;
    fade_mode = FADE_NONE;
    if (was_in)
        transparency_apply();
}

void WindowBase::fade_tick()
{
    if (fade_mode == FADE_NONE) {
        timer_kill(TIMER_FADE);
        return;
    }
    const uint32_t d = fade_mode == FADE_IN ? fade_in_duration() : fade_out_duration();
    const double t = d != 0 ? double(tick_count() - fade_start_tick) / double(d) : 1.0;
    if (d == 0 || t < 0.0 || t >= 1.0) {
        // A faded-out window stays invisible until it is gone.
        fade_end();
        return;
    }
    const double v = fade_mode == FADE_IN ? t * t : 1.0 - t * t;
    const double own = std::clamp(transparency, 0, 100) / 100.0;
    transparency_set(1.0 + v * (own - 1.0));
}

void WindowBase::fade_wait()
{
    if (fade_mode == FADE_NONE)
        return;
    const uint32_t duration = fade_mode == FADE_OUT ? fade_out_duration() : fade_in_duration();
    const uint32_t began = tick_count();
    // One pass more than the duration needs, so that a clock that stands
    // still cannot hold the close up for good.
    const uint32_t passes = duration / FADE_PERIOD + 2;
    const WindowRef self(this);
    // A window closed meanwhile (its native window gone) waits no more.
    for (uint32_t n = 0;
         n < passes && self.alive() && hwnd && fade_mode != FADE_NONE && tick_count() - began < duration; ++n)
        messages_pump_for(FADE_PERIOD);
    if (self.alive())
        fade_end();
}

} // namespace kx
