// The hover: a control entering and leaving the state in which the pointer
// is over it, linked meanwhile into its window's list of hovered controls;
// and the control's rectangles in the window's other spaces.

#include "controls/base/kx_control.h"

#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "system/input/kx_input.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// The bit of a move the window replays after its contents changed under
// the pointer: it refreshes the hover without showing a balloon.
constexpr uint32_t k_move_replayed = 0x800;
// The buttons held during a move.
constexpr uint32_t k_hover_left = 8;
constexpr uint32_t k_hover_right = 16;

// A quoted display name and an address, 40 characters: the width layouts
// give an address field.
constexpr char k_sample_address[] = "\"Maximilian Mustermann\" <mm@example.com>";

} // namespace

// Runs for each move over the control. The first one enters: it sets the flag, links the control
// into the window's list and calls mouse_enter. Then the move goes to the control itself and, if
// it does not take it, to its subcontrols. Handlers may delete the control, so each is followed by
// a check of self.
bool Control::mouse_hover(uint32_t flags, int x, int y)
{
    if (flag_test(CONTROL_MOUSE_PASSIVE) || !parent)
        return false;
    const ControlRef self(this);
    bool entered = false;
    if (!flag_test(CONTROL_MOUSE_OVER)) {
        entered = true;
        flags_set(CONTROL_MOUSE_OVER);
        ControlMutuality* link = mutuality_link_into(parent->hot_controls, hover_side)->payload_get();
        link->window = parent;
        link->control = this;
        // A real move sets the balloon flag at once; a replayed one sets it only where the control
        // wants balloons on entering.
        flag_put(CONTROL_BALLOON_UP, (flags & k_move_replayed) ? flag_test(CONTROL_BALLOON_ON_ENTER) : true);
        if (!no_balloon)
            balloon_help_hide();
        // The call stands first in the condition because it has to run whether or not the control
        // repaints on hover.
        if (collapsed_set(false) || flag_test(CONTROL_HOVER_REPAINT))
            invalidate();
        mouse_enter(x, y, flags);
        if (!self.alive())
            return false;
    }
    bool taken = mouse_move(x, y, flags);
    if (!self.alive())
        return false;
    bool sub_taken = false;
    if (!taken) {
        const Point p{x, y};
        int pos = 0;
        for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
            if (!s->is_visible())
                continue;
            // The call stands before the old value, so an earlier subcontrol that took the move
            // does not keep a later one under the pointer from getting it.
            if (s->contains_point(p))
                sub_taken = s->mouse_hover(flags, x, y) || sub_taken;
            else
                s->mouse_leave_all();
            if (!self.alive())
                return false;
        }
    }
    // A replayed move has now refreshed the hover state and stops short of the balloon, reporting
    // false even if a handler took it.
    if (flags & k_move_replayed)
        return false;
    if (taken || sub_taken)
        return true;
    if (entered || flag_test(CONTROL_BALLOON_ON_ENTER))
        return balloon_hover(x, y);
    return false;
}

// Makes up a move from the present cursor position and the keys and buttons held now, for when no
// mouse message supplies them.
bool Control::hover_from_cursor()
{
    if (!parent)
        return false;
    Point p;
    if (!parent->cursor_position_get(p))
        return false;
    uint32_t flags = 0;
    if (key_down_async(PF_VK_SHIFT))
        flags |= MOUSE_SHIFT;
    if (key_down_async(PF_VK_CONTROL))
        flags |= MOUSE_CTRL;
    if (key_down_async(PF_VK_MENU))
        flags |= MOUSE_ALT;
    if (key_down_async(PF_VK_LBUTTON))
        flags |= k_hover_left;
    if (key_down_async(PF_VK_RBUTTON))
        flags |= k_hover_right;
    return mouse_hover(flags, p.x, p.y);
}

// Ends the hover here first, then in the subcontrols, and calls the control's own handler last.
// The result says whether the control was hovered, so it is true even when mouse_leave deleted it.
bool Control::mouse_leave_all()
{
    if (!flag_test(CONTROL_MOUSE_OVER))
        return false;
    const ControlRef self(this);
    hover_end();
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->mouse_leave_all();
    mouse_leave();
    if (!self.alive())
        return true;
    if (collapsed_set(true) || flag_test(CONTROL_HOVER_REPAINT))
        invalidate();
    return true;
}

// --- The other spaces ---

Rect& Control::inner_rect_screen_get(Rect& out) const
{
    out = inner;
    if (parent)
        parent->rect_to_screen_scaled(out);
    return out;
}

// An empty rectangle is returned unscaled, which keeps the marker for a hidden control intact.
Rect& Control::screen_visible_rect_get(Rect& out)
{
    window_visible_rect_get(out);
    // An empty rectangle is returned unscaled, which keeps the marker for a hidden control as it
    // is.
    if (parent && !out.is_empty())
        parent->rect_scale(out);
    return out;
}

// Scales the outer rectangle, then shifts it by the distance between the window's two origins.
// With the client origin at 100, 50 and the logical one at 10, 5 the shift is 90, 45.
Rect& Control::client_rect_get(Rect& out) const
{
    rect_get(out);
    if (parent) {
        const Point client = parent->client_origin_get();
        const Point logical = parent->logical_origin_get();
        out.offset_xy(client.x - logical.x, client.y - logical.y);
    }
    return out;
}

void Control::to_window(Point& p) const
{
    if (!parent)
        return;
    if (flag_test(CONTROL_OUTSIDE_CLIENT)) {
        const Point o = parent->logical_origin_get();
        p.x -= o.x;
        p.y -= o.y;
        return;
    }
    parent->point_unscale(p);
}

void Control::to_window(Rect& r) const
{
    if (!parent)
        return;
    if (flag_test(CONTROL_OUTSIDE_CLIENT)) {
        const Point o = parent->logical_origin_get();
        r.offset_xy(-o.x, -o.y);
        return;
    }
    parent->rect_scale(r);
}

// The result is relative to the top left corner of the outer rectangle, border included.
void Control::to_control(Point& p) const
{
    to_window(p);
    p.x -= outer.left;
    p.y -= outer.top;
}

bool Control::window_rect_contains(Point p)
{
    Rect r;
    return window_visible_rect_get(r).contains(p);
}

bool Control::screen_rect_contains(Point p)
{
    Rect r;
    return screen_visible_rect_get(r).contains(p);
}

bool Control::is_under_mouse()
{
    if (!is_visible())
        return false;
    PfPoint at{};
    if (!pf_get_cursor_pos(&at))
        return false;
    const Point cursor{at.x, at.y};
    Rect r;
    return client_rect_get(r).contains(cursor);
}

// Tests the inner rectangle, so a cursor on the border counts as outside, whereas is_under_mouse
// works with the outer one.
bool Control::cursor_inside()
{
    if (!is_visible())
        return false;
    PfPoint at{};
    if (!pf_get_cursor_pos(&at))
        return false;
    const Point cursor{at.x, at.y};
    Rect r;
    return inner_rect_screen_get(r).contains(cursor);
}

int Control::sample_address_width()
{
    if (!parent)
        return 0;
    // A successful push has to be matched by the pop below, or the window would keep this
    // control's font selected. A failed push leaves nothing to undo.
    if (!parent->font_push(font, false))
        return 0;
    // The size of the array includes the terminating zero, which must not be measured.
    const int width = parent->text_width_a(k_sample_address, int(sizeof(k_sample_address) - 1));
    parent->font_pop();
    return width;
}

// The search starts at the owner, so a table that is not itself inside another table answers
// false.
bool Control::is_inside_table() const
{
    for (const Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
        if (o->type == CONTROL_TYPE_TABLE)
            return true;
    }
    return false;
}

} // namespace kx
