// How a control paints in its window's paint pass: the skin pair in force,
// the focus shade, the hot state, highlighting and transparency.

#include "controls/base/kx_control.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_cursor.h"

#include <cmath>
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "platform/win/pf_win.h"

namespace kx {

namespace {

constexpr int k_setting_separate_hot = 24;
constexpr int k_setting_separate_focus = 58;
constexpr uint32_t k_cursor_not_allowed = 32648;
constexpr int k_setting_black_control_edge = 29;

enum Pair { PAIR_NORMAL = 0, PAIR_DISABLED = 1, PAIR_FOCUSED = 2, PAIR_HOT = 3, PAIR_HIGHLIGHTED = 4 };

} // namespace

static int pair_current(Control& c)
{
    if (c.flag_test(CONTROL_HIGHLIGHTED))
        return PAIR_HIGHLIGHTED;
    if (c.flag_test(CONTROL_DISABLED))
        return PAIR_DISABLED;
    if (c.focus_shown())
        return PAIR_FOCUSED;
    if (c.hot_get())
        return PAIR_HOT;
    return PAIR_NORMAL;
}

uint32_t Control::skin_background_index() { return skin[pair_current(*this) * 2]; }

uint32_t Control::skin_text_index() { return skin[pair_current(*this) * 2 + 1]; }

const Surface* Control::skin_element_current() { return skin_element_get(int(skin_background_index())); }

const Surface* Control::highlight_element_get() const { return skin_element_get(int(skin[PAIR_HIGHLIGHTED * 2])); }

void Control::text_color_current_get(Color& out) { skin_color_get(out, int(skin_text_index())); }

void Control::text_color_shaded_get(Color& out)
{
    text_color_current_get(out);
    const double shade = focus_shade_get();
    if (shade != 1.0)
        out.scale_lightness(shade);
}

bool Control::focus_shown()
{
    return focus_in_chain() && !flag_test(CONTROL_NO_FOCUS_COLORS) && setting_get_bool(k_setting_separate_focus);
}

double Control::focus_shade_get()
{
    if (flag_test(CONTROL_DISABLED) || !focus_in_chain() || flag_test(CONTROL_HIGHLIGHTED) ||
        flag_test(CONTROL_NO_FOCUS_SHADE) || setting_get_bool(k_setting_separate_focus))
        return 1.0;
    return focus_brightness();
}

// Whether the control or a subcontrol is being pressed.
static bool pressing_in(Control& c)
{
    if (c.flag_test(CONTROL_PRESSING))
        return true;
    int pos = 0;
    for (Control* s = c.subcontrol_first(pos); s; s = c.subcontrol_next(pos)) {
        if (pressing_in(*s))
            return true;
    }
    return false;
}

bool Control::hot_compute(Point p)
{
    if (flag_test(CONTROL_DISABLED))
        return false;
    if (hot_tracking == 0 || (hot_tracking == 1 && !setting_get_bool(k_setting_separate_hot)))
        return false;
    if (focus_shown())
        return false;
    if (pressing_in(*this))
        return true;
    bool chain_pressing = false;
    for (Control* o = this; o && !chain_pressing; o = o->subcontrol_owner_get())
        chain_pressing = o->flag_test(CONTROL_PRESSING);
    if (!chain_pressing && parent && parent->capture_control_get() && parent->capture_control_get() != this)
        return false;
    return click_point_hits(p);
}

void Control::highlight_set(bool on, uint32_t flags)
{
    if (flags & 1) {
        int pos = 0;
        for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
            s->highlight_set(on, flags);
    }
    if (flag_test(CONTROL_HIGHLIGHTED) == on)
        return;
    flag_put(CONTROL_HIGHLIGHTED, on);
    if (!(flags & 2))
        invalidate();
}

void Control::transparent_set(bool on)
{
    if (flag_test(CONTROL_TRANSPARENT) == on)
        return;
    flag_put(CONTROL_TRANSPARENT, on);
    if (parent && flag_test(CONTROL_ON_WINDOW)) {
        layout();
        invalidate();
    }
}

void Control::paint_background(DeviceContext& dc) { paint_background_rect(dc, 1, outer); }

bool Control::paint_background_rect(DeviceContext& dc, uint32_t flags, const Rect& r)
{
    if (flag_test(CONTROL_TRANSPARENT) || flag_test(CONTROL_COLLAPSED))
        return true;
    return background_draw(dc, flags, r, focus_shade_get());
}

bool Control::background_draw(DeviceContext& dc, uint32_t flags, const Rect& r, double factor)
{
    const Surface* s = skin_element_current();
    if (!s)
        return false;
    if (setting_get_bool(k_setting_black_control_edge))
        flags |= 2;
    if (flag_test(CONTROL_ROUNDED))
        flags |= 16;
    return dc.surface_paint(r, *s, flags, factor);
}

void Control::frame_draw(DeviceContext& dc, const Rect& r)
{
    if (flag_test(CONTROL_TRANSPARENT) || flag_test(CONTROL_COLLAPSED) || border_width <= 0)
        return;
    dc.frame_3d_draw(r, skin_color_get(int(skin_background_index())).value, 0, border_width);
}

void Control::window_repaint_now()
{
    if (is_visible() && parent)
        parent->update();
}

void Control::highlight_blink()
{
    if (!is_visible())
        return;
    constexpr uint32_t k_blink_ms = 250;
    const ControlRef self(this);
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            sleep_ms(k_blink_ms);
        // Painting may run any window's code: the control may go with it.
        for (const bool on : {true, false}) {
            if (!self.alive())
                return;
            highlight_set(on, 0);
            if (!self.alive())
                return;
            window_repaint_now();
            if (on)
                sleep_ms(k_blink_ms);
        }
    }
    // What was typed or clicked while the control blinked was not meant
    // for what the control has become.
    input_messages_discard();
}

void Control::clip_exclude(HRGN region)
{
    if (is_visible() && !flag_test(CONTROL_TRANSPARENT))
        clip_exclude_self(region);
}

void Control::clip_exclude_self(HRGN region)
{
    if (flag_test(CONTROL_OUTSIDE_CLIENT))
        return;
    Rect r = outer;
    if (flag_test(CONTROL_ROUNDED)) {
        // The round ends leave the window's background showing in their
        // corners.
        const int radius = (r.bottom - r.top + 1) / 2;
        const int inset = int(radius * (std::sqrt(2.0) - 1.0)) + border_width;
        r.left += inset;
        r.right -= inset;
    }
    region_exclude(region, r);
}

void Control::region_exclude(HRGN region, Rect r)
{
    if (!region)
        return;
    Rect paint;
    r.intersect(paint_rect_get(paint));
    if (r.is_empty())
        return;
    if (parent)
        parent->rect_scale(r);
    // Regions leave their right and bottom edges out.
    const HRGN cut = pf_create_rect_rgn(r.left, r.top, r.right + 1, r.bottom + 1);
    if (!cut)
        return;
    pf_combine_rgn(region, region, cut, PF_RGN_DIFF);
    pf_delete_object(cut);
}

// --- The unclipped host ---

namespace {

constexpr char k_unclipped_class[] = "Korvex Unclipped Control";
// Redraw on both sizes, a surface of its own, a drop shadow.
constexpr uint32_t k_unclipped_class_style = 0x20023;

// The popup that shows one control: it paints that control with its
// subcontrols and gives the mouse to them alone. The control keeps its own
// coordinates, the drawing units of its window (scaled when the window
// scales): the host's client corner stands for the control's outer corner
// (origin), which the host applies itself to its paint surface and to the
// points it is given, as far as its own surface does not already.
class UnclippedHost : public WindowBase {
public:
    explicit UnclippedHost(Control* c) : hosted(c) {}
    Control* hosted;
    Point origin;

    void controls_draw(DeviceContext* dc) override
    {
        if (!Control::is_valid(hosted))
            return;
        DeviceContext& surface = dc ? *dc : *this;
        // The window's scale, so that the control draws as large as it
        // would inside its window.
        const WindowBase* window = hosted->parent_get();
        surface.mapping_mode_push();
        if (window)
            surface.mapping_copy(*window);
        const Point before = surface.window_origin_set(origin);
        hosted->paint(surface);
        // Painted here, not in its window: a repaint it asked for is done,
        // so that its next one is asked of the host again. Left pending,
        // every later request (a scroll, a hover, a key's new selection)
        // was dropped until its window happened to paint.
        hosted->repaint_state_reset();
        int pos = 0;
        for (Control* s = hosted->subcontrol_first(pos); s; s = hosted->subcontrol_next(pos)) {
            if (s->is_visible()) {
                s->paint(surface);
                s->repaint_state_reset();
            }
        }
        surface.window_origin_set(before);
        surface.mapping_mode_pop();
    }
    // A point of the host's client area in the control's coordinates.
    Point point_to_control(int32_t x, int32_t y) const
    {
        const Point applied = window_origin_get();
        Point p(x - applied.x, y - applied.y);
        if (const WindowBase* window = hosted->parent_get())
            window->point_scale(p);
        return Point(p.x + origin.x, p.y + origin.y);
    }
    // The control's rectangle (its coordinates) in the host's client area,
    // covering every pixel it touches.
    Rect rect_to_host(Rect r) const
    {
        r.offset_xy(-origin.x, -origin.y);
        if (const WindowBase* window = hosted->parent_get())
            window->rect_unscale_outer(r);
        return r;
    }
    bool on_mouse_button(int32_t x, int32_t y, uint32_t state) override
    {
        if (!Control::is_valid(hosted))
            return false;
        const Point p = point_to_control(x, y);
        if (hosted->hit_test(p.x, p.y))
            return hosted->mouse_button_deliver(p.x, p.y, state) || true;
        int pos = 0;
        for (Control* s = hosted->subcontrol_first(pos); s; s = hosted->subcontrol_next(pos)) {
            if (s->is_visible() && s->hit_test(p.x, p.y))
                return s->mouse_button_deliver(p.x, p.y, state) || true;
        }
        return false;
    }
};

bool g_unclipped_registered = false;

} // namespace

void Control::unclipped_host_update(bool show)
{
    if (!parent)
        return;
    if (show && !unclipped_host) {
        if (!g_unclipped_registered) {
            window_class_register(k_unclipped_class, 0, k_unclipped_class_style);
            g_unclipped_registered = true;
        }
        parent->popup_control = this;
        auto* host = new UnclippedHost(this);
        host->class_name.set(k_unclipped_class, int(sizeof k_unclipped_class - 1));
        host->parent = parent;
        host->flags_set(WINDOW_OWN_BACKGROUND);
        if (!host->native_create(PF_WS_POPUP, PF_WS_EX_TOPMOST | PF_WS_EX_TOOLWINDOW)) {
            delete host;
            if (parent->popup_control == this)
                parent->popup_control = nullptr;
            return;
        }
        unclipped_host = host;
        unclipped_host_place();
        if (unclipped_host && unclipped_host->hwnd)
            pf_show_window(unclipped_host->hwnd, PF_SW_SHOWNA);
    } else if (!show && unclipped_host) {
        auto* host = static_cast<UnclippedHost*>(unclipped_host);
        unclipped_host = nullptr;
        host->hosted = nullptr;
        if (parent->popup_control == this)
            parent->popup_control = nullptr;
        host->destroy(CLOSE_NO_ASK);
        delete host;
    }
}

void Control::area_invalidate(WindowBase* w, Rect r) const
{
    if (!w)
        return;
    for (const Control* c = this; c; c = c->subcontrol_owner_get()) {
        if (c->unclipped_host == w) {
            w->rect_invalidate_device(static_cast<const UnclippedHost*>(w)->rect_to_host(r));
            return;
        }
    }
    if (flag_test(CONTROL_OUTSIDE_CLIENT))
        w->rect_invalidate_device(r);
    else
        w->invalidate_rect(r.left, r.top, r.right, r.bottom);
}

void Control::unclipped_host_place()
{
    if (!unclipped_host || !unclipped_host->hwnd)
        return;
    Rect r;
    client_rect_get(r);
    // On the screen, inclusive edges.
    pf_set_window_pos(unclipped_host->hwnd, PF_HWND_TOPMOST, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
                      PF_SWP_NOACTIVATE);
    // The control paints in its own coordinates inside the host.
    static_cast<UnclippedHost*>(unclipped_host)->origin = Point(outer.left, outer.top);
    unclipped_host->window_origin_set(Point(outer.left, outer.top));
}

bool Control::cursor_apply(Point)
{
    if (flag_test(CONTROL_DISABLED)) {
        pf_set_cursor(pf_load_cursor(k_cursor_not_allowed));
        return true;
    }
    if (!cursor)
        return false;
    pf_set_cursor(pf_load_cursor(cursor));
    return true;
}

bool Control::cursor_apply_at(Point p)
{
    if (hit_test(p.x, p.y) && cursor_apply(p))
        return true;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        if (s->hit_test(p.x, p.y) && s->cursor_apply(p))
            return true;
    }
    return false;
}

void Control::paint_dispatch(DeviceContext& dc)
{
    // A control in an unclipped host (or inside one that is) paints there.
    if (!is_visible() || unclipped_in_chain())
        return;
    Rect r;
    paint_rect_get(r);
    if (r.is_empty())
        return;
    const bool outside = flag_test(CONTROL_OUTSIDE_CLIENT) && parent;
    const bool keeps_clip = outside || flag_test(CONTROL_CLIP_TO_SELF);
    // A control that clips itself may leave its own clip behind; one
    // outside the client area paints in the window's pixels, from the
    // window's corner when the surface covers the frame too.
    if (keeps_clip)
        dc.clip_save();
    if (outside) {
        dc.mapping_mode_push_text();
        Point shift(0, 0);
        if (dc.whole_window_get()) {
            const Point client = parent->client_origin_get();
            const Rect frame = parent->rect_get();
            shift = Point(frame.left - client.x, frame.top - client.y);
        }
        dc.origin_push(shift.x, shift.y);
    }
    const ControlRef self(this);
    // Without a surface to draw on there is no clip area to test against;
    // the control still runs its painting (measuring surfaces).
    if (!dc.hdc_get() || !dc.rect_invisible(r)) {
        dc.clip_push_rect(r);
        paint(dc);
        dc.clip_pop();
        if (self.alive())
            painted = 1;
    }
    if (outside) {
        dc.window_origin_pop();
        dc.mapping_mode_pop();
    }
    if (keeps_clip)
        dc.clip_pop();
}

} // namespace kx
