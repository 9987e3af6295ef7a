// The windowed control: a framework window shown inside a control.

#include "controls/kx_windowed_control.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "system/process/kx_main_window.h"
#include "window/kx_framework.h"

namespace kx {

const char WINDOWED_CONTROL_CLASS[] = "Korvex Windowed Control";

// --- The embedded window ---

WindowedControlWindow::~WindowedControlWindow()
{
    // Destroying the native window here, while this class is still whole, lets virtual calls made
    // on the way reach its overrides; in the base destructor they no longer would.
    if (hwnd)
        destroy(CLOSE_FINAL);
}

// Runs for every native window made, so also each time the control is shown again. The flags are
// in place before the base's work, and the owner builds its contents last, on a window the base
// has finished with.
void WindowedControlWindow::on_create()
{
    flags_set(WINDOWED_WINDOW_FLAGS);
    WindowBase::on_create();
    owner_.embedded_create(*this);
}

bool WindowedControlWindow::on_mouse_button(int32_t x, int32_t y, uint32_t state)
{
    // The owner's handler may end this window. The reference is taken before the call and asked
    // after it, so that the base is not entered on a dead window; the press then counts as
    // handled.
    const WindowRef self(this);
    if (owner_.embedded_mouse_button(*this, x, y, state) || !self.alive())
        return true;
    return WindowBase::on_mouse_button(x, y, state);
}

bool WindowedControlWindow::on_nc_left_down(int32_t x, int32_t y)
{
    const WindowRef self(this);
    if (owner_.embedded_nc_left_down(*this, x, y) || !self.alive())
        return true;
    return WindowBase::on_nc_left_down(x, y);
}

void WindowedControlWindow::layout()
{
    // The base lays out the window first, so the owner places its contents in up-to-date areas.
    WindowBase::layout();
    owner_.embedded_layout(*this);
}

void WindowedControlWindow::command(int32_t id)
{
    const WindowRef self(this);
    if (owner_.embedded_command(*this, id) || !self.alive())
        return;
    WindowBase::command(id);
}

int32_t WindowedControlWindow::cursor_for_point(int32_t x, int32_t y)
{
    // Zero tells the caller that the owner has set the pointer itself.
    if (owner_.embedded_cursor_set(*this, x, y))
        return 0;
    return WindowBase::cursor_for_point(x, y);
}

void WindowedControlWindow::context_menu_open(Point screen, bool keyboard)
{
    const WindowRef self(this);
    if (owner_.embedded_context_menu(*this, screen) || !self.alive())
        return;
    WindowBase::context_menu_open(screen, keyboard);
}

// --- The control ---

WindowedControl::WindowedControl() : embedded(*this)
{
    // The initialiser passes a reference to a control still under construction. That works because
    // the window's constructor only stores it.
    type = CONTROL_TYPE_WINDOWED;
    focusable_set(false);
    flags_set(CONTROL_LAYOUT_FILL);
    embedded.flags_set(WINDOW_NEVER_FOCUS | WINDOW_NO_CONTROL_FOCUS);
    embedded.class_name = String::from_cstr(WINDOWED_CONTROL_CLASS);
}

// The body runs before the member embedded is destroyed. Derived parts of the control are already
// gone by now, so hooks called during this destroy are the base versions.
WindowedControl::~WindowedControl() { embedded_destroy(); }

void WindowedControl::embedded_class_set(const char* name)
{
    if (!name || !name[0])
        return;
    // The name is kept twice and both must agree: class_name_ is what native_create registers,
    // embedded.class_name is what the window carries.
    class_name_ = name;
    embedded.class_name = String::from_cstr(name);
}

// Does nothing but report success when the native window exists. Without a parent window that has
// a native handle it fails and changes nothing, so a later showing can try again.
bool WindowedControl::native_create()
{
    if (embedded.hwnd)
        return true;
    WindowBase* window = parent_get();
    if (!window || !window->hwnd)
        return false;
    // The class has to be registered before style_set, the call after which a native handle is
    // expected.
    window_class_register(class_name_.c_str(), 0, k_class_style_default);
    embedded.parent_set(window);
    const ControlRef self(this);
    const bool made = embedded.style_set(native_style);
    // Making the window runs the owner's own code through embedded_create, which may delete this
    // control; no member may be touched before this check.
    if (!self.alive())
        return false;
    // A window inside a control is never the program's main window:
    // destroying it on a hide must not end the program's loop.
    if (embedded.hwnd && main_window_handle() == embedded.hwnd) {
        main_window_handle_set(0);
        main_window_set(nullptr);
    }
    return made && embedded.hwnd != 0;
}

void WindowedControl::embedded_destroy()
{
    if (embedded.hwnd)
        embedded.destroy(CLOSE_FINAL);
}

int WindowedControl::min_height_get(int)
{
    if (fixed_height != WINDOWED_NO_FIXED_HEIGHT)
        return fixed_height;
    return embedded.frame_height_total();
}

// Showing makes the window, places it, then shows it, so that it does not appear at an old
// position. Each step can run handlers that destroy the window or the control, hence the repeated
// tests. The base is told last, if the control still lives.
void WindowedControl::shown_changing(bool showing)
{
    const ControlRef self(this);
    if (!showing) {
        embedded_destroy();
    } else if (native_create() && self.alive()) {
        embedded_place();
        if (embedded.hwnd)
            embedded.shown_set(true);
        if (embedded.hwnd)
            embedded.size_notify();
    }
    if (self.alive())
        Control::shown_changing(showing);
}

void WindowedControl::layout()
{
    inner_rect_set(outer_rect());
    embedded_place();
}

void WindowedControl::embedded_place()
{
    if (!embedded.hwnd || outer_rect() == Rect())
        return;
    Rect r = outer_rect();
    Rect paint;
    r.intersect(paint_rect_get(paint));
    if (r.is_empty())
        return;
    // Right and bottom belong to the rectangle, so left 10 and right 109 give a width of 109 - 10
    // + 1 = 100.
    embedded.fixed_rect_set_xywh(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

void WindowedControl::subcontrols_hidden_set(bool hide)
{
    const ControlRef self(this);
    Control::subcontrols_hidden_set(hide);
    // Only the visibility changes here; unlike shown_changing, the native window and its contents
    // are kept.
    if (self.alive() && embedded.hwnd)
        embedded.shown_set(!hide);
}

void WindowedControl::clip_exclude(HRGN region)
{
    if (!region || !is_visible() || !embedded.hwnd)
        return;
    // The region handle belongs to this method from here on and is deleted below. Moving and
    // cutting it therefore changes only this one.
    if (const HRGN shape = embedded.region_get()) {
        // The embedded window's own shape, at its place in the parent; a
        // shape larger than the window (the full shape) counts only where
        // the window is, since a child never shows outside its rectangle.
        const Rect at = embedded.rect_parent_relative_get();
        pf_offset_rgn(shape, at.left, at.top);
        // A GDI rectangle region leaves out its right and bottom edges, while Rect includes them,
        // hence the + 1.
        if (const HRGN area = pf_create_rect_rgn(at.left, at.top, at.right + 1, at.bottom + 1)) {
            pf_combine_rgn(shape, shape, area, PF_RGN_AND);
            pf_delete_object(area);
        }
        pf_combine_rgn(region, region, shape, PF_RGN_DIFF);
        pf_delete_object(shape);
        return;
    }
    if (embedded.custom_frame_get()) {
        region_exclude(region, outer_rect());
        return;
    }
    Rect r = outer_rect();
    // Only the part inside the border is taken out, so the border strip stays in the parent's
    // region.
    r.deflate(embedded.border_width());
    region_exclude(region, r);
}

} // namespace kx
