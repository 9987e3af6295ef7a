// The toolbar's hosts: the docked toolbar window and the toolbar control.

#include "controls/bars/kx_toolbar_hosts.h"

#include "draw/kx_device_context.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kx {

namespace {

// Shared by the toolbar windows of the process: the first create registers the native class, and
// later ones skip it.
bool class_registered = false;

// The framework's key codes of F1 and F12.
constexpr uint32_t k_key_f1 = 0x1000000B;
// The twelve codes are consecutive, 0x1000000B plus 11 being 0x10000016, so on_key can test the
// whole group as one range.
constexpr uint32_t k_key_f12 = 0x10000016;

// The hover timer's period: 150 ms, or the quickest repeat below it.
uint32_t hover_period(const ToolbarControl& bar)
{
    // An interval of 0 means the item does not repeat and is skipped. Intervals of 0, 400 and 50
    // give 50; with none below 150, the period stays at 150.
    uint32_t period = 150;
    for (const auto& item : bar.items)
        if (item->repeat_interval > 0)
            period = std::min(period, item->repeat_interval);
    return period;
}

} // namespace

// --- WindowToolbar ---

void WindowToolbar::hover_timer_start()
{
    // Worked out again at each start, so a changed repeat interval takes effect at the next start
    // and not while the timer is running.
    window.timer_period = hover_period(*this);
    window.timer_set(window.timer_period, TOOLBAR_TIMER);
}

void WindowToolbar::hover_timer_stop() { window.timer_kill(TOOLBAR_TIMER); }

void WindowToolbar::repaint_request()
{
    // Posted instead of painted on the spot: the command comes back through
    // ToolbarWindow::command, which invalidates the window there. A minimised or missing window
    // drops the request.
    if (window.hwnd_get() && !window.is_minimized())
        window.command_post(uint32_t(TOOLBAR_CMD_REPAINT));
}

void WindowToolbar::command_issue(int32_t command)
{
    if (command <= 0)
        return;
    // The command target has first say. What it does not take is posted to the owner, so the owner
    // handles it after the current mouse handling has returned; without an owner the command is
    // dropped.
    if (command_target && command_target->menu_command(command))
        return;
    if (window.parent)
        window.parent->command_post(uint32_t(command));
}

WindowBase* WindowToolbar::command_window() { return window.parent; }

// This is the toolbar's own open state. It stays true while the owner is hidden or minimised and
// the native window is not on screen.
bool WindowToolbar::shown_get() { return window.opened; }

// --- ToolbarWindow ---

ToolbarWindow::ToolbarWindow() : toolbar(*this)
{
    text_store(class_name, TOOLBAR_WINDOW_CLASS);
    text_store(title, TOOLBAR_WINDOW_CLASS);
    own_background_set(true);
    toolbar.host_window = this;
    // A pointer to the member rather than its value, so switching balloons off later reaches the
    // toolbar without another call. It points into this object, as host_window does.
    toolbar.no_tips_value = &balloon_disabled;
    // The window keys act on the owner, never on the toolbar window:
    // Ctrl+F4 does not close it, Ctrl+F7 does not maximise it, Ctrl+F6,
    // Shift+F6 and Shift+F7 neither minimise, enlarge nor shrink it.
    flags_set(WINDOW_NO_EXIT | WINDOW_NO_MAXIMIZE_BOX | WINDOW_NO_MINIMIZE_BOX | WINDOW_NO_ENLARGE |
              WINDOW_NO_SHRINK);
    flags2 |= 0x1c0;
}

ToolbarWindow::~ToolbarWindow()
{
    // Destroyed while this class is still whole: the handlers it sets off read the toolbar member,
    // and once this destructor has finished, calls would reach the base class versions.
    if (hwnd_get())
        destroy(CLOSE_FINAL);
}

bool ToolbarWindow::create(WindowBase* owner)
{
    if (!owner)
        return false;
    // A second create starts afresh: the old window, the items and their order are thrown away, so
    // items have to be added after create. The new window is not shown until open or fit_to_owner
    // does it.
    if (hwnd_get())
        destroy(CLOSE_FINAL);
    toolbar.status_bar = nullptr;
    opened = false;
    // These point into items, so they are cleared before the items they point to are destroyed.
    toolbar.pressed_item = toolbar.armed_item = nullptr;
    toolbar.hot_index = -1;
    toolbar.order.clear();
    toolbar.items.clear();
    if (!class_registered) {
        window_class_register_w(TOOLBAR_WINDOW_CLASS, 0);
        class_registered = true;
    }
    parent_set(owner);
    style = WINDOW_STYLE_CHILD; // the framework's child style, 256
    toolbar.layout_needed = true;
    return native_apply();
}

void ToolbarWindow::open()
{
    if (opened)
        return;
    // Set even if the window cannot be shown yet. When the owner is hidden or minimised,
    // fit_to_owner shows the toolbar later, and it does so just for an open one.
    opened = true;
    if (hwnd_get() && !(parent && (parent->owner_hidden() || parent->is_minimized() || !parent->hwnd_get() ||
                                   !pf_is_window_visible(parent->hwnd_get()))))
        pf_show_window(hwnd_get(), PF_SW_SHOWNA);
    // Controls of hidden items are passed over, or an embedded control would appear where the
    // layout has no place for it.
    for (auto& item : toolbar.items)
        if (item->control && !(item->flags & TOOL_HIDDEN))
            item->control->shown_set(true);
}

void ToolbarWindow::close_bar()
{
    if (!opened)
        return;
    opened = false;
    if (hwnd_get())
        pf_show_window(hwnd_get(), PF_SW_HIDE);
    // Gives the strip taken by fit_to_owner back to the owner's content. The key must be the same
    // this pointer as there.
    if (parent)
        parent->content_rect_unreserve(intptr_t(this));
}

// Places the toolbar across the top of the owner's content and answers the height it took; a
// closed toolbar or a minimised owner gives 0.
int32_t ToolbarWindow::fit_to_owner(int32_t width)
{
    if (!opened || !parent || parent->is_minimized())
        return 0;
    // The old strip is released before the content rectangle is read. Otherwise a toolbar 30
    // pixels high at top 0 would find the content starting at 30 and move down by its own height
    // with each call.
    parent->content_rect_unreserve(intptr_t(this));
    const Rect content = parent->content_rect_get();
    toolbar.top_offset = content.top;
    // The metrics need the width the layout will see.
    toolbar.bounds = Rect(0, 0, width - 1, 0);
    toolbar.metrics_compute();
    const int32_t top = toolbar.top_offset;
    // Rectangles here include their last pixel. Width 800, top 0 and thickness 30 give 0, 0, 799,
    // 29, and the native call below adds 1 to get back to 800 by 30.
    const Rect r(0, top, width - 1, top + toolbar.thickness - 1);
    toolbar.layout_needed = true;
    if (hwnd_get())
        pf_move_window(hwnd_get(), r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, true);
    // The same size seen from inside the toolbar window, so it starts at 0, 0 whatever the top is;
    // the reservation below uses the owner's coordinates.
    toolbar.bounds = Rect(0, 0, r.right - r.left, r.bottom - r.top);
    if (hwnd_get() && !parent->owner_hidden() && parent->hwnd_get() && pf_is_window_visible(parent->hwnd_get()))
        pf_show_window(hwnd_get(), PF_SW_SHOWNA);
    parent->content_rect_reserve(r, intptr_t(this));
    return toolbar.thickness;
}

void ToolbarWindow::client_paint(DeviceContext& dc, const Rect& r)
{
    const Rect client = client_rect_get();
    // An empty client area is ignored and the last good bounds are kept. Any other difference is
    // taken over before painting, so items are not drawn at old positions.
    if (!client.is_empty() && client != toolbar.bounds) {
        toolbar.bounds = client;
        toolbar.layout_needed = true;
    }
    toolbar.paint(dc);
    WindowBase::client_paint(dc, r);
}

bool ToolbarWindow::on_left_down(int32_t x, int32_t y, uint32_t)
{
    // The toolbar's answer is not used: a press anywhere on this window counts as handled, also
    // between the buttons.
    toolbar.mouse_down(x, y);
    return true;
}

bool ToolbarWindow::on_left_up(int32_t x, int32_t y, uint32_t)
{
    toolbar.mouse_up(x, y);
    return true;
}

void ToolbarWindow::on_mouse_move(int32_t x, int32_t y, uint32_t state)
{
    toolbar.mouse_move(x, y);
    WindowBase::on_mouse_move(x, y, state);
}

void ToolbarWindow::on_mouse_enter()
{
    WindowBase::on_mouse_enter();
    // A button released outside the window may not have been reported here. Forgetting the press
    // keeps a later release over the item from counting as its click.
    toolbar.pressed_item = nullptr;
}

void ToolbarWindow::on_mouse_leave()
{
    toolbar.hover_end();
    WindowBase::on_mouse_leave();
}

bool ToolbarWindow::on_wheel(int32_t x, int32_t y, double lines)
{
    Point p(x, y);
    // Only the copy is converted. If the toolbar does not take the wheel, the base class gets the
    // screen point it was called with.
    point_screen_to_drawing(p);
    // lines counts toward the user; the toolbar takes the wheel's own sign.
    if (toolbar.wheel(p.x, p.y, -lines))
        return true;
    return WindowBase::on_wheel(x, y, lines);
}

bool ToolbarWindow::on_right_click(int32_t x, int32_t y, uint32_t)
{
    // The item under the pointer is asked first; the toolbar's general menu opens only when it
    // declines.
    if (toolbar.context_menu_at(x, y, 0))
        return true;
    Point screen(x, y);
    point_client_to_screen(screen);
    context_menu_open(screen, false);
    return true;
}

void ToolbarWindow::context_menu_open(Point screen, bool)
{
    Menu menu;
    toolbar.context_menu_fill(menu);
    toolbar.hover_end();
    // The menu handles messages while it is open, and one of them may destroy this window. The
    // test below therefore asks self before it calls command; chosen is null when nothing was
    // picked.
    const WindowRef self(this);
    MenuOption* chosen = popup_menu_show(&screen, &menu, 0, nullptr);
    if (self.get() && chosen && chosen->command_id > 0 && chosen->command_id != TOOLBAR_NO_COMMAND)
        command(chosen->command_id);
}

int32_t ToolbarWindow::cursor_for_point(int32_t x, int32_t y)
{
    Point p(x, y);
    point_screen_to_client(p);
    if (toolbar.cursor_for_point(p.x, p.y))
        return 0;
    return WindowBase::cursor_for_point(x, y);
}

void ToolbarWindow::on_timer(int32_t id)
{
    if (uint32_t(id) != TOOLBAR_TIMER) {
        WindowBase::on_timer(id);
        return;
    }
    toolbar.idle_tick();
    // The pointer is looked up on each tick instead of waiting for a leave message, which need not
    // come when the window closes or moves away under it. A closed toolbar leaves this false, so
    // its timer ends as well.
    bool over = false;
    if (opened && hwnd_get()) {
        PfPoint cursor{};
        pf_get_cursor_pos(&cursor);
        over = point_in_window(Point(cursor.x, cursor.y));
    }
    if (!over) {
        toolbar.hover_end();
        if (toolbar.timer_running) {
            // The flag goes off together with the timer; left on, it would claim a timer that no
            // longer runs.
            toolbar.timer_running = false;
            toolbar.hover_timer_stop();
        }
    }
}

void ToolbarWindow::command(int32_t id)
{
    // The toolbar sees each id first, so the cases below apply to what it leaves over.
    if (toolbar.menu_command(id))
        return;
    if (id == TOOLBAR_CMD_REPAINT) {
        invalidate();
        return;
    }
    // These concern whoever hosts the toolbar, so they go to the owner at once. Without an owner
    // they end here and do not reach the base class.
    if (id == TOOLBAR_CMD_CHANGED || id == TOOLBAR_CMD_DISPLAY || id == TOOLBAR_CMD_CUSTOMIZE) {
        if (parent)
            parent->command(id);
        return;
    }
    WindowBase::command(id);
}

bool ToolbarWindow::on_key(uint32_t code, uint32_t modifiers)
{
    // Passed on with its modifiers, so the owner's function keys still work while the toolbar
    // window has the keyboard.
    if (code >= k_key_f1 && code <= k_key_f12 && parent)
        return parent->on_key(code, modifiers);
    return WindowBase::on_key(code, modifiers);
}

void ToolbarWindow::on_size(int32_t width, int32_t height)
{
    WindowBase::on_size(width, height);
    if (opened) {
        // The items are about to move, so the highlighted one may no longer lie under the pointer.
        // The layout is just marked as due here.
        toolbar.hover_end();
        toolbar.layout_needed = true;
    }
}

void ToolbarWindow::on_broadcast(WPARAM code, LPARAM value)
{
    toolbar.broadcast(uint32_t(code), intptr_t(value));
    WindowBase::on_broadcast(code, value);
}

void ToolbarWindow::transient_state_cancel()
{
    for (auto& item : toolbar.items)
        if (item->control)
            item->control->shown_set(false);
    // The press and the highlight are dropped together, because no release or leave message has to
    // follow a cancelled state.
    toolbar.pressed_item = toolbar.armed_item = nullptr;
    toolbar.hot_index = -1;
    WindowBase::transient_state_cancel();
}

// --- ControlToolbar ---

void ControlToolbar::hover_timer_start() { control.window_register(); }

// Ends the registration made by hover_timer_start; timer_tick calls this once the pointer has left
// and no repeat is running.
void ControlToolbar::hover_timer_stop() { control.window_unregister(); }

void ControlToolbar::changed()
{
    // Walks outward through all enclosing controls and tells each one, with the toolbar's control
    // as the sender. They hear it at once, while the window gets a posted command afterwards.
    for (Control* owner = control.subcontrol_owner_get(); owner; owner = owner->subcontrol_owner_get())
        owner->change_after(&control);
    if (WindowBase* w = control.parent_get())
        w->command_post(uint32_t(TOOLBAR_CMD_CHANGED));
}

bool ControlToolbar::shown_get() { return control.is_visible(); }

void ControlToolbar::repaint_request()
{
    if (control.is_visible() && control.parent_get())
        control.parent_get()->command_post(uint32_t(TOOLBAR_CMD_REPAINT));
}

void ControlToolbar::command_issue(int32_t command)
{
    if (command <= 0)
        return;
    if (command_target && command_target->menu_command(command))
        return;
    // A command no owner takes is posted to the window, as the docked
    // toolbar posts its commands to its owner: a click never goes nowhere.
    control.command_send(command, 1, 0);
}

WindowBase* ControlToolbar::command_window() { return control.parent_get(); }

// --- ToolbarHostControl ---

ToolbarHostControl::ToolbarHostControl() : toolbar(*this)
{
    type = CONTROL_TYPE_TOOLBAR_HOST;
    toolbar.no_tips_value = &no_tips;
    focusable_set(false);
}

// A copy is a fresh, empty toolbar host: items own controls and icons
// that are not copied.
ToolbarHostControl::ToolbarHostControl(const ToolbarHostControl& other) : Control(other), toolbar(*this)
{
    type = CONTROL_TYPE_TOOLBAR_HOST;
    // Must point to this copy's own member; the other host's pointer would dangle once that host
    // is gone. The lines below take over settings alone, no items.
    toolbar.no_tips_value = &no_tips;
    toolbar.vertical = other.toolbar.vertical;
    toolbar.vertical_width = other.toolbar.vertical_width;
    toolbar.appearance = other.toolbar.appearance;
    toolbar.size = other.toolbar.size;
    toolbar.host_window = parent_get();
}

ToolbarHostControl::~ToolbarHostControl() = default;

int ToolbarHostControl::min_height_get(int)
{
    // A vertical toolbar is limited in width, not in height; max_width_get is the mirror image and
    // answers INT_MAX for a horizontal one.
    if (toolbar.vertical)
        return INT_MAX;
    // The height can be asked for before the first layout or paint, so the window is looked up
    // here if it is not yet known.
    if (!toolbar.host_window)
        toolbar.host_window = parent_get();
    // The thickness is a result of the layout, so a layout that is due has to run before it is
    // read.
    toolbar.layout_if_needed();
    return toolbar.thickness;
}

int ToolbarHostControl::max_width_get()
{
    if (!toolbar.vertical)
        return INT_MAX;
    const double w = points_to_pixels_f(parent_get(), toolbar.vertical_width) * toolbar_size_factor(toolbar.size);
    // Rounds to the nearest pixel with halves away from zero: 52.5 becomes floor(53.0), which is
    // 53, and -52.5 becomes ceil(-53.0), which is -53.
    return int(w < 0 ? std::ceil(w - 0.5) : std::floor(w + 0.5));
}

int ToolbarHostControl::natural_width_get() { return toolbar.vertical ? max_width_get() : 0; }

void ToolbarHostControl::layout()
{
    Control::layout();
    toolbar.host_window = parent_get();
    toolbar.bounds = inner_rect();
    // Marked even when the bounds are unchanged, since the window looked up above may be another
    // one than before.
    toolbar.layout_needed = true;
}

void ToolbarHostControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    // Showing the host must not bring back controls of hidden items; hiding it hides them
    // regardless of their flags.
    for (auto& item : toolbar.items)
        if (item->control)
            item->control->shown_set(shown && !(item->flags & TOOL_HIDDEN));
    if (!shown) {
        toolbar.pressed_item = toolbar.armed_item = nullptr;
        toolbar.hot_index = -1;
    }
}

void ToolbarHostControl::paint(DeviceContext& dc)
{
    toolbar.host_window = parent_get();
    // Catches a move or resize that did not pass through layout, so the items are placed for the
    // rectangle really being painted.
    if (toolbar.bounds != inner_rect()) {
        toolbar.bounds = inner_rect();
        toolbar.layout_needed = true;
    }
    toolbar.paint(dc);
}

void ToolbarHostControl::clip_exclude(HRGN region)
{
    // The toolbar paints its bounds, the control's inner rectangle, and
    // nothing of the control's border around them: that ring is left to
    // the window's background, or it would keep whatever was shown there
    // before (a page shown earlier in the same place).
    if (!is_visible() || flag_test(CONTROL_TRANSPARENT) || toolbar.no_background)
        return;
    // Taken out only when paint fills this area itself. In the cases that returned above, the
    // window still has to draw the background here.
    region_exclude(region, inner_rect());
}

bool ToolbarHostControl::mouse_down(int x, int y, uint32_t) { return toolbar.mouse_down(x, y); }

bool ToolbarHostControl::mouse_up(int x, int y, uint32_t) { return toolbar.mouse_up(x, y); }

bool ToolbarHostControl::mouse_move(int x, int y, uint32_t)
{
    // Answers false whatever happened: the toolbar follows the pointer for its highlight but does
    // not claim the move.
    toolbar.mouse_move(x, y);
    return false;
}

void ToolbarHostControl::mouse_enter(int, int, uint32_t) { toolbar.pressed_item = nullptr; }

void ToolbarHostControl::mouse_leave() { toolbar.hover_end(); }

bool ToolbarHostControl::mouse_wheel_own(int x, int y, double notches) { return toolbar.wheel(x, y, -notches); }

bool ToolbarHostControl::right_click_own(int x, int y, uint32_t flags) { return toolbar.context_menu_at(x, y, flags); }

bool ToolbarHostControl::cursor_apply(Point p)
{
    if (toolbar.cursor_for_point(p.x, p.y))
        return true;
    return Control::cursor_apply(p);
}

void ToolbarHostControl::timer_tick()
{
    toolbar.idle_tick();
    // Unlike the docked window, this relies on the control's hot state instead of looking up the
    // pointer, and a repeat in progress keeps the timer going even after the pointer has left.
    if (!hot_get() && !toolbar.repeat_time) {
        toolbar.hover_end();
        if (toolbar.timer_running) {
            toolbar.timer_running = false;
            toolbar.hover_timer_stop();
        }
    }
}

bool ToolbarHostControl::menu_command(int id)
{
    // This one command goes to the enclosing controls first, from the nearest outward, so one of
    // them can take it over before the toolbar does. Other ids start with the toolbar.
    if (id == TOOLBAR_CMD_DISPLAY)
        for (Control* owner = subcontrol_owner_get(); owner; owner = owner->subcontrol_owner_get())
            if (owner->menu_command(id))
                return true;
    if (toolbar.menu_command(id))
        return true;
    return Control::menu_command(id);
}

bool ToolbarHostControl::context_menu_build(Menu& menu, uint32_t, Point)
{
    toolbar.context_menu_fill(menu);
    // Ends the highlight before the menu opens, as no leave message need arrive while it is up.
    toolbar.hover_end();
    return false;
}

void ToolbarHostControl::window_attached() { toolbar.host_window = parent_get(); }

void ToolbarHostControl::diagnostic_text_append(String& out)
{
    std::string text;
    toolbar.diagnostics_append(text);
    String add;
    text_store(add, text.c_str());
    out.append(add);
}

void ToolbarHostControl::change_after(Control* changed)
{
    // The toolbar deals with its own drop-down first; the base class call then handles the change
    // as for any other control.
    toolbar.drop_down_changed(changed);
    Control::change_after(changed);
}

bool ToolbarHostControl::subcontrol_key(Control* c, uint32_t key, uint32_t modifiers)
{
    // The toolbar gets the key first, and the base class sees just the keys it did not take.
    return toolbar.key_down(c, key, modifiers) || Control::subcontrol_key(c, key, modifiers);
}

ToolItem* ToolbarHostControl::combobox_add(double width_chars, int32_t command, const char* tip, const char* name)
{
    ToolItem* item = toolbar.combobox_add(width_chars, command, tip, name, 0);
    // The toolbar makes the item, but its control must also become a subcontrol of this host, or
    // its changes and keys would not arrive at change_after and subcontrol_key above. A null item
    // is passed on to the caller.
    if (item && item->control)
        subcontrol_add(item->control);
    return item;
}

} // namespace kx
