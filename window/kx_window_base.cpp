#include "controls/base/kx_control.h"
#include "window/kx_window_base.h"

#include "draw/kx_skin.h"
#include "platform/ole/pf_com.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "window/kx_message_loop.h"

namespace kx {

namespace {

// The setting's value for an automatic choice of the font quality.
constexpr int32_t k_quality_automatic = 255;
// font_smoothing_kind's answer for ClearType.
constexpr int k_smoothing_cleartype = 3;
// A modal chain longer than this has come back on itself.
constexpr int k_modal_chain_most = 4096;

} // namespace

// --- The drop-target part ---

uint32_t WindowDropTarget::query(const PfGuid& iid, void** out)
{
    if (!out)
        return PF_E_POINTER;
    if (iid == PF_IID_IUNKNOWN || iid == PF_IID_IDROPTARGET) {
        *out = static_cast<PfDropTarget*>(this);
        add_ref();
        return PF_S_OK;
    }
    *out = nullptr;
    return PF_E_NOINTERFACE;
}

uint32_t WindowDropTarget::add_ref() { return static_cast<uint32_t>(++count_); }

uint32_t WindowDropTarget::release() { return static_cast<uint32_t>(--count_); }

// --- Life ---

WindowBase::WindowBase() : drop_target_(*this)
{
    live_object_add(this, LIVE_WINDOW);
    init();
}

WindowBase::~WindowBase()
{
    destroy(CLOSE_FINAL);
    // Controls outlive nothing of the window: they are detached, not deleted;
    // only the window-level scrollbars it owns go with it.
    controls_remove_all();
    if (horizontal_scrollbar_owned)
        control_delete(horizontal_scrollbar);
    if (vertical_scrollbar_owned)
        control_delete(vertical_scrollbar);
    horizontal_scrollbar = vertical_scrollbar = nullptr;
    // Deleted from inside its own close: the native window still goes.
    native_window_release(this);
    if (is_valid(parent)) {
        for (int i = parent->children.count - 1; i >= 0; --i) {
            if (*parent->children.get(i) == this)
                parent->children.remove(i);
        }
        if (parent->modal_child == this)
            parent->modal_child = nullptr;
    }
    // A child that refused the close (or whose own close runs) outlives the
    // window: it no longer points at it.
    for (int i = 0; i < children.count; ++i) {
        WindowBase* c = *children.get(i);
        if (is_valid(c) && c->parent == this) {
            c->parent = nullptr;
            c->parent_hwnd = 0;
        }
    }
    children.clear();
    modal_child = nullptr;
    top_level_forget(this);
    stamp = 0;
    live_object_remove(this, LIVE_WINDOW);
}

void WindowBase::init()
{
    stamp = LIVE_WINDOW;
    result = 0;
    flags = 0;
    flags2 = 0;
    closing_mark = false;
    topmost = false;
    created_tick = 0;
    child_id = 0;
    parent_hwnd = 0;
    class_name.free();
    style = WINDOW_STYLE_DEFAULT;
    window_kind = WINDOW_KIND_PLAIN;
    hwnd = 0;
    parent = nullptr;
    modal_child = nullptr;
    children.clear();
    placement = PlacementRequest();
    placement.init();
    placement.fraction_set(0.5);
    size_minimum = Size(0x7FFFFFFF, 0x7FFFFFFF);
    size_maximum = Size(INT32_MIN, INT32_MIN);
    content_rect.clear();
    content_rect_stale = true;
    content_client_seen.clear();
    reserved_areas.clear();
    if (reserved_areas.buckets.count == 0)
        reserved_areas.init(4);
    own_border_width = 0;
    client_rect_in_window = Rect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN);
    frame_kind = 0;
    frame_mode = 0;
    framework_frame = false;
    region_full = false;
    size_move = false;
    shortcuts.clear();
    cursor = WINDOW_CURSOR_ARROW;
    mouse_last = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    mouse_down_at = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    mouse_moved_since = true;
    // The skin's window background (element 0) until the window chooses
    // its own: an empty surface would paint every new window black.
    background = *skin_element_get(0);
    title.free();
    title_w.free();
    icon_mode = 1;
    icon = nullptr;
    help_document.free();
    help_topic.free();
    menu_bar = nullptr;
    dynamic_commands.clear();
    ready = false;
    unicode = true;
    positioning = false;
    mouse_last_nc = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    active_child = nullptr;
    caret_rect.clear();
    cleartype_ = -1;
}

bool WindowBase::is_valid(const WindowBase* window) { return live_object_is(window, LIVE_WINDOW); }

// --- The drawing surface ---

void WindowBase::scale_set(Size viewport, Size window)
{
    DeviceContext::scale_set(viewport, window);
    control_border_compute();
    relayout_mark();
}

int32_t WindowBase::kind()
{
    const int32_t quality = setting_get_int(SETTING_ID_ANTIALIAS3);
    if (quality != k_quality_automatic)
        return quality;
    if (cleartype_ < 0)
        cleartype_ = font_smoothing_kind() == k_smoothing_cleartype ? 1 : 0;
    return cleartype_ ? DC_KIND_CLEARTYPE : DC_KIND_ANTIALIASED;
}

// --- State ---

WindowBase* WindowBase::modal_topmost_get()
{
    WindowBase* w = this;
    for (int steps = 0; steps < k_modal_chain_most; ++steps) {
        WindowBase* next = w->modal_child;
        if (!next || next == this || !is_valid(next))
            return w;
        w = next;
    }
    return w;
}

// --- Drag and drop ---

HWND WindowBase::drop_window_handle() { return hwnd; }

void WindowBase::on_drag_enter(const DropDescription&) {}

void WindowBase::on_drag_leave() {}


// --- Hooks ---

void WindowBase::on_create() {}

void WindowBase::on_destroy() {}

void WindowBase::native_created()
{
    // A child window's parent lets go of the controls pressed before.
    if (flag_test(WINDOW_CHILD) && is_valid(parent))
        parent->controls_pressed_clear();
}

void WindowBase::native_destroying()
{
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive();) {
        Control* next = c->next_control;
        const ControlRef alive(c);
        c->window_closing();
        if (!alive.alive())
            break; // the chain changed under the walk
        c = next;
    }
    if (self.alive())
        on_destroy();
}

bool WindowBase::on_idle()
{
    idle_sleep(20);
    return false;
}

void WindowBase::on_timer(int32_t) {}

bool WindowBase::key_hook(int32_t, uint32_t) { return false; }

bool WindowBase::key_down(int32_t key, uint32_t modifiers) { return controls_key_down(uint32_t(key), modifiers); }

} // namespace kx
