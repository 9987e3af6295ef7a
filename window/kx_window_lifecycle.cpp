// The native window's life: making it from the style word, closing it for
// a reason, running a window modally, and the list of top-level windows.

#include "controls/base/kx_control.h"
#include "core/text/kx_codepage.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_window_handle.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_process.h"
#include "window/kx_framework.h"
#include "window/kx_framework_tables.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <cstring>
#include <exception>

namespace kx {

namespace {

Vector<WindowBase*> g_top_level;

void native_window_drop(WindowBase* w);

void top_level_remove(WindowBase* w)
{
    for (int i = g_top_level.count - 1; i >= 0; --i) {
        if (*g_top_level.get(i) == w)
            g_top_level.remove(i);
    }
}

void child_unlink(WindowBase* parent, WindowBase* child)
{
    if (!WindowBase::is_valid(parent))
        return;
    for (int i = parent->children.count - 1; i >= 0; --i) {
        if (*parent->children.get(i) == child)
            parent->children.remove(i);
    }
    if (parent->modal_child == child)
        parent->modal_child = nullptr;
}

// A class name of the 8-bit framework texts in UTF-16.
String class_name_wide(const String& name)
{
    String wide;
    (void)string_to_wide(name, wide, CP_WINDOWS_1252);
    return wide;
}

} // namespace

const Vector<WindowBase*>& top_level_windows() { return g_top_level; }

void native_window_release(WindowBase* window)
{
    if (!window->hwnd)
        return;
    const bool main = window->hwnd == main_window_handle();
    native_window_drop(window);
    if (main)
        post_quit(window->result);
}

void top_level_forget(WindowBase* window) { top_level_remove(window); }

void top_level_list_remove(WindowBase* w)
{
    for (int i = 0; i < g_top_level.count; ++i) {
        if (*g_top_level.get(i) == w) {
            g_top_level.remove(i);
            return;
        }
    }
}

// --- Hooks ---

bool WindowBase::close_refused() { return false; }

bool WindowBase::may_close(uint32_t) { return true; }

void WindowBase::on_closing_notify() {}

void WindowBase::on_closing() {}

void WindowBase::on_native_destroyed() {}

void WindowBase::on_native_creating() {}

void WindowBase::on_native_applied() {}

// --- Making the native window ---

uint32_t WindowBase::native_style_for(uint32_t s)
{
    uint32_t n = 0;
    if (s & WINDOW_STYLE_CAPTION) {
        n |= PF_WS_CAPTION;
        if (s & WINDOW_STYLE_SYSTEM_MENU)
            n |= PF_WS_SYSMENU;
        if (s & WINDOW_STYLE_MAXIMIZE_BOX)
            n |= PF_WS_MAXIMIZEBOX;
        if (s & WINDOW_STYLE_MINIMIZE_BOX)
            n |= PF_WS_MINIMIZEBOX;
    }
    if (s & WINDOW_STYLE_SIZING_BORDER)
        n |= PF_WS_THICKFRAME;
    if (s & WINDOW_STYLE_CHILD)
        n |= PF_WS_CHILD;
    else if (s & WINDOW_STYLE_MODAL)
        n |= PF_WS_POPUP;
    else if ((s & WINDOW_STYLE_POPUP) && !(s & WINDOW_STYLE_OVERLAPPED))
        n |= PF_WS_POPUP;
    if (s & WINDOW_STYLE_DISABLED)
        n |= PF_WS_DISABLED;
    if (s & (WINDOW_STYLE_BORDER | WINDOW_STYLE_SIZING_BORDER))
        n |= PF_WS_BORDER;
    return n;
}

bool WindowBase::style_set(uint32_t style_word)
{
    style = style_word;
    return native_apply();
}

bool WindowBase::native_apply()
{
    if (hwnd) {
        WindowBase* const keep = parent;
        destroy(CLOSE_NO_ASK);
        if (is_valid(keep)) {
            parent = keep;
            parent_hwnd = keep->hwnd;
            keep->children.add(this);
        }
    }
    if (!parent)
        style &= ~WINDOW_STYLE_MODAL;
    const uint32_t native = native_style_for(style);
    const bool modal = (style & WINDOW_STYLE_MODAL) != 0 && !(style & WINDOW_STYLE_CHILD);
    if (modal) {
        flags_set(WINDOW_SHOWN_MODAL);
        WindowBase* top = parent->modal_topmost_get();
        if (top != parent) {
            child_unlink(parent, this);
            parent = top;
            top->children.add(this);
        }
        parent_hwnd = top->hwnd;
        top->transient_state_cancel();
        balloon_help_hide();
        // Minimising it goes where minimising its parent goes.
        tray_settings_copy(top);
    }
    if (!native_create(native, topmost ? PF_WS_EX_TOPMOST : 0))
        return false;
    if (!parent)
        g_top_level.add(this);
    if (style & WINDOW_STYLE_NO_CLOSE) {
        // Greying Close in the system menu waits for the menus.
        flags_set(WINDOW_NO_EXIT | WINDOW_NO_CLOSE);
        flags2 |= WINDOW2_CLOSE_DISABLED;
    }
    if (style & WINDOW_STYLE_FIXED_SIZE)
        flags_set(WINDOW_NO_MAXIMIZE_BOX | WINDOW_NO_ENLARGE | WINDOW_NO_SHRINK);
    if (style & (WINDOW_STYLE_SHOW | WINDOW_STYLE_ACTIVATE))
        pf_show_window(hwnd, (style & WINDOW_STYLE_ACTIVATE) ? PF_SW_SHOW : PF_SW_SHOWNA);
    if (modal && is_valid(parent)) {
        owner_disabled_set(true);
        parent->modal_child = this;
    }
    if (!(style & WINDOW_STYLE_NO_DROP))
        (void)drop_target_register();
    if (style & WINDOW_STYLE_ACTIVATE)
        activate();
    on_native_applied();
    return true;
}

bool WindowBase::native_create(uint32_t native_style, uint32_t ex_style)
{
    if (hwnd)
        destroy(CLOSE_NO_ASK);
    const bool visible = (native_style & PF_WS_VISIBLE) != 0;
    native_style &= ~PF_WS_VISIBLE;
    flags_clear(WINDOW_CLOSING);
    flags2 |= WINDOW2_CREATED;
    first_show = true;
    ready = false;
    // A new native window has no notification-area icon yet.
    tray_icon_id = 0;
    if (native_style & PF_WS_CAPTION) {
        if (!(native_style & PF_WS_MAXIMIZEBOX))
            flags_set(WINDOW_NO_MAXIMIZE_BOX);
        if (!(native_style & PF_WS_MINIMIZEBOX))
            flags_set(WINDOW_NO_MINIMIZE_BOX);
    }
    const bool wide = (style & WINDOW_STYLE_UNICODE) != 0 || class_name.length == 0;
    String wide_class;
    const char16_t* wclass = FRAMEWORK_WINDOW_CLASS;
    if (class_name.length) {
        wide_class = class_name_wide(class_name);
        wclass = wide_class.data_w();
    } else if (std::strcmp(window_default_class_get(), "Korvex Window/W") != 0) {
        // The program's own default class, registered in UTF-16 form.
        wide_class = class_name_wide(String::from_cstr(window_default_class_get()));
        wclass = wide_class.data_w();
    }
    uint32_t class_style = 0;
    if (wide) {
        PfWndClassW wc;
        if (!pf_get_class_info_w(framework_instance(), wclass, &wc))
            return false;
        class_style = wc.style;
    } else {
        PfWndClassA wc;
        if (!pf_get_class_info_a(framework_instance(), class_name.data, &wc))
            return false;
        class_style = wc.style;
    }
    const bool child = (native_style & PF_WS_CHILD) != 0;
    const HWND owner = parent && parent->hwnd ? parent->hwnd : parent_hwnd;
    if (child && !owner)
        return false;
    on_native_creating();
    // 1 the framework draws frame and caption, 2 the system does, 0 as the
    // framework's setting says.
    framework_frame = frame_mode == 1 || (frame_mode == 0 && nonclient_self_drawn());
    const uintptr_t menu = child ? uintptr_t(child_id) : 0;
    HWND h = 0;
    if (wide) {
        h = pf_create_window_ex_w(ex_style, wclass, title_w.length ? title_w.data_w() : u"", native_style, 0, 0, 0, 0,
                                  owner, reinterpret_cast<HMENU>(menu), framework_instance(), nullptr);
    } else {
        h = pf_create_window_ex_a(ex_style, class_name.data, title.length ? title.data : "", native_style, 0, 0, 0, 0,
                                  owner, reinterpret_cast<HMENU>(menu), framework_instance(), nullptr);
    }
    if (!h)
        return false;
    hwnd = h;
    parent_hwnd = owner;
    created_tick = pf_tick_count();
    unicode = pf_is_window_unicode(h);
    if (!main_window_handle()) {
        main_window_handle_set(h);
        main_window_set(this);
    }
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    if (class_style & PF_CS_OWNDC)
        flags_set(WINDOW_OWN_DC);
    else
        flags_clear(WINDOW_OWN_DC);
    topmost = (ex_style & PF_WS_EX_TOPMOST) != 0;
    if (ex_style & PF_WS_EX_COMPOSITED)
        flags2 |= WINDOW2_NO_OFFSCREEN;
    const WindowRef self(this);
    native_created();
    if (!self.alive() || hwnd != h)
        return false;
    // The border follows the styles before the frame kind is first worked
    // out: a borderless kind is kept for good.
    border_width_update();
    if (!self.alive() || hwnd != h)
        return false;
    if (framework_frame) {
        window_nc_rendering_set(h, false);
        if (window_kind == WINDOW_KIND_PLAIN && frame_kind_get() != FRAME_KIND_SHAPED)
            window_set_region(h, 0, false);
    }
    on_create();
    if (!self.alive() || hwnd != h)
        return false;
    if (!(style & WINDOW_STYLE_NO_POSITION_LOAD)) {
        position_load_once();
        if (!self.alive() || hwnd != h)
            return false;
    }
    if (visible)
        pf_show_window(h, PF_SW_SHOW);
    ready = true;
    return true;
}

// --- Closing ---

namespace {

// The last step of a close: the window lets go of its native window.
void native_window_drop(WindowBase* w)
{
    const HWND h = w->hwnd;
    if (main_window_get() == w)
        main_window_set(nullptr);
    if (h && h == main_window_handle())
        main_window_handle_set(0);
    w->ready = false;
    if (focus_owner_get() == w)
        focus_owner_set(nullptr);
    w->hwnd = 0;
    w->mouse_last = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    w->mouse_last_nc = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    w->position_loaded = false;
    if (!h)
        return;
    (void)pf_revoke_drag_drop(h);
    // Unlinked first: what the system sends while it destroys the native
    // window reaches only the system.
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
}

// Closes the window's children, last first, each for the window's own
// reason, so that each is asked as the window was. False when one refuses:
// it and the children before it stay open and linked; those after it are
// closed. A child whose own close already runs is let go, not waited for.
bool children_close(WindowBase* w, uint32_t reason)
{
    const WindowRef self(w);
    while (self.alive() && w->children.count > 0) {
        WindowBase* c = *w->children.get(w->children.count - 1);
        bool gone = true;
        if (WindowBase::is_valid(c) && !c->closing_mark)
            gone = c->destroy(reason);
        if (!self.alive())
            return false;
        if (!gone)
            return false;
        // Closed (or not live, or already closing): out of the list and no
        // longer pointing at the window.
        child_unlink(w, c);
        if (WindowBase::is_valid(c) && c->parent == w) {
            c->parent = nullptr;
            c->parent_hwnd = 0;
        }
    }
    return true;
}

// The close of a live window whose closing mark is set.
bool close_run(WindowBase* w, uint32_t reason)
{
    if (!w->hwnd || w->flag_test(WINDOW_CLOSING))
        return true;
    if (reason & CLOSE_DEFERRED) {
        pf_post_message(w->hwnd, PF_WM_COMMAND, COMMAND_EXIT, 0);
        return true;
    }
    const WindowRef self(w);
    const HWND main = main_window_handle();
    w->position_text(&w->position_text_stored);
    if (w->close_refused())
        return false;
    if (!self.alive())
        return true;
    if (WindowBase* m = w->modal_child; m && WindowBase::is_valid(m)) {
        const bool gone = m->destroy(reason);
        if (!self.alive())
            return true;
        if (!gone)
            return false;
        w->modal_child = nullptr;
    }
    w->modal_child = nullptr;
    if (!(reason & CLOSE_NO_ASK)) {
        const bool may = w->may_close(reason + 8);
        if (!self.alive())
            return true; // deleted by its own query: gone
        if (!may)
            return false;
    }
    if (!w->hwnd)
        return true;
    w->flags_set(WINDOW_CLOSING);
    if (!children_close(w, reason)) {
        if (!self.alive())
            return true;
        // A child that refused keeps its owner open with it.
        w->flags_clear(WINDOW_CLOSING);
        return false;
    }
    if (!self.alive())
        return true;
    WindowBase* const former_parent = w->parent;
    if (!former_parent)
        top_level_remove(w);
    w->on_closing_notify();
    if (!self.alive())
        return true;
    // A top-level window with a fade-out time fades before it goes.
    if (!(reason & CLOSE_NO_FADE) && !(w->style & WINDOW_STYLE_CHILD) && !w->fade_out_on_close()) {
        w->fade_wait();
        if (!self.alive())
            return true;
    }
    w->on_closing();
    if (!self.alive())
        return true;
    w->position_save_registry(w->position_registry_path.data, w->position_registry_value.data);
    const bool modal = w->flag_test(WINDOW_SHOWN_MODAL);
    if (modal)
        w->owner_disabled_set(false);
    w->tray_icon_remove();
    if (!self.alive())
        return true;
    w->native_destroying();
    if (!self.alive())
        return true;
    if (former_parent) {
        child_unlink(former_parent, w);
        // A parent that is closing (its children close first) stays back.
        if (!shutdown_pending() && !modal && WindowBase::is_valid(former_parent) && former_parent->hwnd &&
            !former_parent->closing() && !former_parent->minimized_get() &&
            pf_is_window_visible(former_parent->hwnd) && !(w->style & WINDOW_STYLE_CHILD) &&
            w->window_kind == WINDOW_KIND_PLAIN)
            former_parent->activate();
    }
    w->parent = nullptr;
    w->parent_hwnd = 0;
    w->flags_clear(WINDOW_SHOWN_MODAL);
    const HWND h = w->hwnd;
    native_window_drop(w);
    w->controls_native_destroyed();
    if (!self.alive())
        return true;
    w->on_native_destroyed();
    // No balloon comes up over whatever the closed window uncovered until
    // the pointer moves.
    if (const auto remember = control_balloon_hooks().mouse_position_reset)
        remember();
    if (h == main) {
        post_quit(self.alive() ? w->result : 0);
        return true;
    }
    return true;
}

} // namespace

bool WindowBase::destroy(uint32_t reason)
{
    if (!is_valid(this))
        return true;
    if (closing_mark)
        return false;
    closing_mark = true;
    const WindowRef self(this);
    bool done = true;
    try {
        done = close_run(this, reason);
    } catch (const std::exception&) {
        done = true;
    }
    if (self.alive())
        closing_mark = false;
    return done;
}

// --- Modal runs ---

int WindowBase::modal_run(WindowBase* owner)
{
    balloon_help_hide();
    WindowBase* target = owner ? owner->modal_topmost_get() : nullptr;
    const WindowRef self(this);
    if (!hwnd) {
        if (target) {
            parent = target;
            target->children.add(this);
        }
        if (!style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MAXIMIZE_BOX |
                       WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_MODAL))
            return self.alive() ? result : 0;
    }
    if (!self.alive())
        return 0;
    if (hwnd)
        pf_show_window(hwnd, PF_SW_SHOW);
    result = 0;
    // Typing and clicks from before the window appeared do not reach it.
    PfMsg m;
    while (pf_peek_message(&m, 0, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE)) {
    }
    while (pf_peek_message(&m, 0, PF_WM_MOUSEFIRST, PF_WM_MOUSELAST, PF_PM_REMOVE)) {
    }
    run();
    balloon_help_hide();
    // The loop may have ended with the window itself.
    return self.alive() ? result : 0;
}

} // namespace kx
