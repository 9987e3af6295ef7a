// The window's pointer for its controls: buttons, moves, hover, wheels and
// the pointer leaving; the controls' painting in the window's paint pass;
// the window-level scrollbars, radio groups and the measures controls
// take from their window.
//
// Every control operation called here may destroy the control or the
// window: the walks ask the live-object registry before going on.

#include "controls/base/kx_control.h"
#include "core/threads/kx_thread.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr int k_setting_control_font_size = 1;
constexpr int k_setting_control_box_thickness = 60;
constexpr int32_t k_radio_none = INT32_MIN;

} // namespace

// A control laid out in device pixels is tested with the point less the
// window's logical origin; every other with the point in logical units.
static Point point_for_control(const WindowBase* w, const Control* c, Point p)
{
    if (c->flag_test(CONTROL_OUTSIDE_CLIENT))
        w->point_offset_sub(p);
    else
        w->point_scale(p);
    return p;
}

Control* WindowBase::control_of_type_at(Point p, uint32_t type)
{
    for (Control* c = first_control; c; c = c->next_control) {
        if (!c->is_visible() || c->type_get() != type)
            continue;
        Point q = p;
        if (c->flag_test(CONTROL_OUTSIDE_CLIENT)) {
            point_unscale(q);
            point_offset_sub(q);
        }
        if (c->hit_test(q.x, q.y))
            return c;
    }
    return nullptr;
}

Control* WindowBase::control_of_type_at_screen(Point screen, uint32_t type)
{
    point_screen_to_drawing(screen);
    return control_of_type_at(screen, type);
}

bool WindowBase::controls_mouse_button(int32_t x, int32_t y, uint32_t state)
{
    const WindowRef self(this);
    // The holder of the capture gets the release of the press it took,
    // wherever the pointer is then.
    if (capture_control && Control::is_valid(capture_control) && capture_control->is_visible()) {
        Control* c = capture_control;
        const Point q = point_for_control(this, c, Point(x, y));
        c->mouse_button_deliver(q.x, q.y, state);
        return true;
    }
    for (Control* c = first_control; c && self.alive(); c = c->next_control) {
        if (!c->is_visible())
            continue;
        const Point q = point_for_control(this, c, Point(x, y));
        if (c->hit_test(q.x, q.y)) {
            c->mouse_button_deliver(q.x, q.y, state);
            return true;
        }
    }
    return false;
}

bool WindowBase::controls_pointer_moved(int32_t x, int32_t y, uint32_t state)
{
    if (!hwnd || closing())
        return true;
    if (flag_test(WINDOW_BUSY))
        return true;
    const WindowRef self(this);
    if (capture_control && Control::is_valid(capture_control)) {
        Control* c = capture_control;
        const Point q = point_for_control(this, c, Point(x, y));
        c->mouse_hover(state, q.x, q.y);
        return true;
    }
    bool handled = false;
    for (Control* c = first_control; c && self.alive();) {
        Control* next = c->next_control;
        if (c->is_visible()) {
            const ControlRef alive(c);
            const Point q = point_for_control(this, c, Point(x, y));
            if (!c->visible_contains_point(q)) {
                c->mouse_leave_all();
            } else if (!c->subcontrol_owner_get()) {
                c->mouse_hover(state, q.x, q.y);
                // Overlapping controls all see the move.
                handled = true;
            }
            if (!self.alive())
                return true;
            if (!alive.alive())
                break; // the chain changed under the walk
        }
        c = next;
    }
    return handled;
}

bool WindowBase::controls_wheel(Point p, double amount, uint32_t modifiers, bool horizontal)
{
    const WindowRef self(this);
    auto offer = [&](Control* c) {
        const Point q = point_for_control(this, c, p);
        return horizontal ? c->mouse_hwheel(q, amount, modifiers) : c->mouse_wheel(q, amount);
    };
    if (capture_control && Control::is_valid(capture_control)) {
        if (offer(capture_control))
            return true;
        if (!self.alive())
            return true;
    }
    for (Control* c = first_control; c && self.alive(); c = c->next_control) {
        if (!c->is_visible_enabled())
            continue;
        const Point q = point_for_control(this, c, p);
        if (!c->hit_test(q.x, q.y))
            continue;
        const ControlRef alive(c);
        if (offer(c))
            return true;
        if (!alive.alive())
            return false;
    }
    if (!self.alive())
        return true;
    if (focused_control && Control::is_valid(focused_control))
        return offer(focused_control);
    return false;
}

void WindowBase::hot_controls_clear()
{
    // Each leave unlinks the control from the list (and a leave may add
    // or remove others): the walk starts again at the list's first linked
    // entry until none is left.
    const WindowRef self(this);
    for (int guard = 0; guard < 100000 && self.alive(); ++guard) {
        int pos = 0;
        ControlMutuality* first = mutuality_first_linked(hot_controls, pos);
        if (!first)
            return;
        Control* c = first->control;
        if (!Control::is_valid(c))
            return;
        if (!c->mouse_leave_all() && Control::is_valid(c))
            c->hover_end();
    }
}

void WindowBase::controls_mouse_leave() { hot_controls_clear(); }

bool WindowBase::client_cursor_set(Point client)
{
    // A busy window keeps the cursor it shows.
    if (flag_test(WINDOW_BUSY))
        return true;
    const Point origin = window_origin_get();
    const Point p(client.x + origin.x, client.y + origin.y);
    for (Control* c = first_control; c; c = c->next_control) {
        if (!c->is_visible())
            continue;
        const Point q = point_for_control(this, c, p);
        if (c->hit_test(q.x, q.y))
            return c->cursor_apply_at(q);
    }
    return false;
}

// --- Painting ---

void WindowBase::controls_draw(DeviceContext* dc)
{
    if (!is_main_thread())
        return;
    if (!first_control)
        return;
    DeviceContext& surface = dc ? *dc : *this;
    if (banner && !banner_rect.is_empty())
        surface.dib_draw(*banner, banner_rect, 0);
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive(); c = c->next_control) {
        const ControlRef alive(c);
        c->paint_dispatch(surface);
        if (!self.alive() || !alive.alive())
            return;
        c->repaint_state_reset();
    }
}

void WindowBase::scrollbar_notify(Control* scrollbar)
{
    if (scrollbar && scrollbar == horizontal_scrollbar)
        scrolled(true);
    else if (scrollbar && scrollbar == vertical_scrollbar)
        scrolled(false);
    else
        scrollbar_event(scrollbar);
}

// --- Framework settings ---

void WindowBase::controls_setting_changed(uint32_t code, int32_t value)
{
    const WindowRef self(this);
    auto each = [&](auto&& op) {
        for (Control* c = first_control; c && self.alive();) {
            Control* next = c->next_control;
            const ControlRef alive(c);
            op(c);
            if (!alive.alive() && self.alive())
                return; // the chain changed under the walk
            c = next;
        }
    };
    each([&](Control* c) { c->framework_setting_changed(code, value); });
    if (!self.alive())
        return;
    if (code == BROADCAST_SETTING_CHANGED) {
        setting_load(value);
        code = BROADCAST_SETTING_REFRESH;
    }
    const uint32_t f = setting_flags(value);
    if (f & SETTING_CONTROL_BORDERS)
        each([](Control* c) { c->border_update(); });
    if (f & SETTING_RELAYOUT)
        each([](Control* c) { c->layout_invalidate(); });
    if (f & SETTING_REBUILD_FONTS) {
        // Each control builds its font again from the changed settings,
        // as when it was attached, and measures its lines in it.
        // A change of the interface's scale keeps the fonts' points (the
        // desktop's DPI changed): each control lays itself out again all the
        // same, as its font's pixels are new.
        const bool scale = value == k_setting_control_font_size;
        each([&](Control* c) {
            control_attached(c);
            if (scale)
                c->relayout(0);
            c->line_height_measure();
            if (!(f & SETTING_RELAYOUT))
                c->layout_invalidate();
            c->border_update();
        });
    }
    if (!self.alive())
        return;
    setting_refresh(value);
    if (!self.alive() || flag_test(WINDOW_BUSY))
        return;
    each([&](Control* c) { c->framework_setting_changed(BROADCAST_SETTING_CHANGED, value); });
}

// --- Banner ---

// A new picture has no place until the next arrangement gives it one.
bool WindowBase::banner_load(int32_t resource_id)
{
    banner_rect = Rect(0, 0, -1, -1);
    if (resource_id <= 0) {
        banner.reset();
        return false;
    }
    auto picture = std::make_shared<DIB>();
    if (!image_load_resource(uint32_t(resource_id), *picture)) {
        banner.reset();
        return false;
    }
    banner = picture;
    return true;
}

bool WindowBase::banner_load_data(const String& bytes)
{
    banner_rect = Rect(0, 0, -1, -1);
    auto picture = std::make_shared<DIB>();
    if (!image_load_memory(bytes, *picture)) {
        banner.reset();
        return false;
    }
    banner = picture;
    return true;
}

// --- Menu hints and messages at a control ---

void WindowBase::menu_option_hover(WindowBase*, MenuOption* option)
{
    if (!status_bar || !Control::is_valid(status_bar))
        return;
    status_bar->status_command_set(!option ? -1 : option->command_id > 0 ? option->command_id : 0);
}

// --- Radio groups ---

void WindowBase::radio_select_next(Control* radio, bool forward)
{
    if (!radio || radio->type_get() != CONTROL_TYPE_RADIO)
        return;
    const int32_t group = radio->radio_group_get();
    Vector<Control*> group_radios;
    int at = -1;
    for (Control* c = first_control; c; c = c->next_control) {
        if (c->type_get() != CONTROL_TYPE_RADIO || !c->is_visible_enabled() || c->radio_group_get() != group)
            continue;
        if (c == radio)
            at = group_radios.count;
        group_radios.add(c);
    }
    const int n = group_radios.count;
    if (n == 0)
        return;
    int next;
    if (at < 0)
        next = forward ? 0 : n - 1;
    else
        next = forward ? (at + 1) % n : (at + n - 1) % n;
    Control* c = *group_radios.get(next);
    const ControlRef alive(c);
    c->checked_set(true);
    if (alive.alive())
        c->focus_set(true);
}

Control* WindowBase::radio_group_selected()
{
    for (Control* c = first_control; c; c = c->next_control) {
        if (c->type_get() == CONTROL_TYPE_RADIO && c->radio_group_get() == 0 && c->checked_get())
            return c;
    }
    return nullptr;
}

int32_t WindowBase::radio_group_value()
{
    const Control* c = radio_group_selected();
    return c ? c->radio_value_get() : k_radio_none;
}

Control* WindowBase::radio_select_by_value(int32_t value)
{
    for (Control* c = first_control; c; c = c->next_control) {
        if (c->type_get() == CONTROL_TYPE_RADIO && c->radio_group_get() == 0 && c->radio_value_get() == value) {
            c->checked_set(true);
            return Control::is_valid(c) ? c : nullptr;
        }
    }
    return nullptr;
}

// --- Measures ---

int32_t WindowBase::box_side_get()
{
    const double thickness = setting_get_double(k_setting_control_box_thickness);
    const double font = factor_scale(setting_get_double(k_setting_control_font_size));
    return int32_t(std::floor(thickness * font * 0.62));
}

int32_t WindowBase::frame_allowance_get()
{
    return 2 * border_width() + int32_t(std::lround(measure_points_to_pixels(1.18)));
}

void WindowBase::paint_rect_adjust(Rect& r)
{
    if (banner && !banner_rect.is_empty())
        r.top = std::max(r.top, banner_rect.bottom + 1);
    if (Control* v = layout_scrollbar_get(false); v && v->is_visible()) {
        const Rect bar = v->outer_rect();
        r.right -= bar.right - bar.left + 1;
    }
    if (Control* h = layout_scrollbar_get(true); h && h->is_visible()) {
        const Rect bar = h->outer_rect();
        r.bottom -= bar.bottom - bar.top + 1;
    }
}


} // namespace kx
