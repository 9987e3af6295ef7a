// Window geometry and show state: rectangles and coordinates, SetWindowPos
// with its messages, ShowWindow with minimise, maximise and restore, the
// placement, and enabling.

#include <algorithm>

#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

// Where Windows parks an iconic window, and its size there (SM_CXMINIMIZED,
// SM_CYMINIMIZED at 96 dots per inch).
constexpr int32_t parked = -32000;
constexpr int32_t minimized_cx = 160;
constexpr int32_t minimized_cy = 28;

int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }

bool topmost(HWND hwnd) {
    Window* w = window_locked(hwnd);
    return w && (w->ex_style & PF_WS_EX_TOPMOST) != 0;
}

// Moves a window in its sibling list as insert_after asks; top-level
// windows keep the topmost ones above the others and take on the band
// they land in, and the windows they own come along above them.
void restack_locked(Window& w, HWND insert_after, bool owned_along) {
    std::vector<HWND>& sib = siblings_locked(w);
    if (insert_after == w.hwnd) return;
    bool top_level = w.parent == 0;
    bool is_topmost = (w.ex_style & PF_WS_EX_TOPMOST) != 0;
    if (insert_after == PF_HWND_NOTOPMOST && (!top_level || !is_topmost)) return;
    if (insert_after > PF_HWND_BOTTOM && insert_after < PF_HWND_NOTOPMOST &&
        std::find(sib.begin(), sib.end(), insert_after) == sib.end())
        return;  // not a sibling: the z-order stays
    sib.erase(std::remove(sib.begin(), sib.end(), w.hwnd), sib.end());
    auto band_end = [&]() {
        size_t n = 0;
        while (n < sib.size() && topmost(sib[n])) ++n;
        return n;
    };
    size_t at = 0;
    if (!top_level) {
        if (insert_after == PF_HWND_BOTTOM) at = sib.size();
        else if (insert_after > PF_HWND_BOTTOM && insert_after < PF_HWND_NOTOPMOST)
            at = size_t(std::find(sib.begin(), sib.end(), insert_after) - sib.begin()) + 1;
    } else if (insert_after == PF_HWND_TOPMOST) {
        is_topmost = true;
    } else if (insert_after == PF_HWND_NOTOPMOST) {
        is_topmost = false;
        at = band_end();
    } else if (insert_after == PF_HWND_TOP) {
        at = is_topmost ? 0 : band_end();
    } else if (insert_after == PF_HWND_BOTTOM) {
        is_topmost = false;
        at = sib.size();
    } else {
        at = size_t(std::find(sib.begin(), sib.end(), insert_after) - sib.begin()) + 1;
        is_topmost = topmost(insert_after);
    }
    sib.insert(sib.begin() + ptrdiff_t(at), w.hwnd);
    if (top_level) {
        if (is_topmost) w.ex_style |= PF_WS_EX_TOPMOST;
        else w.ex_style &= ~PF_WS_EX_TOPMOST;
        if (owned_along) owned_above_locked(w);
    }
}

bool special_insert_after(HWND h) {
    return h == PF_HWND_TOP || h == PF_HWND_BOTTOM || h == PF_HWND_TOPMOST || h == PF_HWND_NOTOPMOST;
}

// Changes the state bits and moves the window to its rectangle for the
// state, with WM_SHOWWINDOW when it was hidden.
void state_apply(HWND hwnd, uint32_t state, bool show, bool was_visible, bool activate) {
    PfRect target;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return;
        if (w->style & PF_WS_CHILD) activate = false;
        w->style = (w->style & ~(PF_WS_MINIMIZE | PF_WS_MAXIMIZE)) | state;
        target = w->normal;
        if (state == PF_WS_MINIMIZE) {
            PfPoint at = w->min_position.x == -1 && w->min_position.y == -1 ? PfPoint{parked, parked} : w->min_position;
            target = PfRect{at.x, at.y, at.x + minimized_cx, at.y + minimized_cy};
        }
    }
    if (state == PF_WS_MAXIMIZE) target = maximized_rect(hwnd);
    if (show && !was_visible) send(hwnd, PF_WM_SHOWWINDOW, 1, 0, true);
    uint32_t flags = PF_SWP_FRAMECHANGED | PF_SWP_NOCOPYBITS | (activate ? 0 : PF_SWP_NOACTIVATE | PF_SWP_NOZORDER);
    if (show && !was_visible) flags |= PF_SWP_SHOWWINDOW;
    set_window_pos(hwnd, 0, target.left, target.top, width(target), height(target), flags);
}

}  // namespace

bool set_window_pos(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    PfWindowPos pos;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        if (!(flags & PF_SWP_NOZORDER) && !special_insert_after(insert_after) && !window_checked_locked(insert_after))
            return false;
        bool visible = (w->style & PF_WS_VISIBLE) != 0;
        if ((flags & PF_SWP_SHOWWINDOW) && visible) flags &= ~PF_SWP_SHOWWINDOW;
        if ((flags & PF_SWP_HIDEWINDOW) && !visible) flags &= ~PF_SWP_HIDEWINDOW;
        if (flags & PF_SWP_NOMOVE) x = w->rect.left, y = w->rect.top;
        if (flags & PF_SWP_NOSIZE) cx = width(w->rect), cy = height(w->rect);
        pos = PfWindowPos{hwnd, insert_after, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    }
    if (!(pos.flags & PF_SWP_NOSENDCHANGING)) send(hwnd, PF_WM_WINDOWPOSCHANGING, 0, LPARAM(&pos), true);
    flags = pos.flags;
    PfRect old_rect, old_client, new_rect;
    bool activate = false;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        old_rect = w->rect;
        old_client = w->client;
        new_rect = old_rect;
        if (!(flags & PF_SWP_NOMOVE)) new_rect = PfRect{pos.x, pos.y, pos.x + width(old_rect), pos.y + height(old_rect)};
        if (!(flags & PF_SWP_NOSIZE)) {
            new_rect.right = new_rect.left + std::max(pos.cx, 0);
            new_rect.bottom = new_rect.top + std::max(pos.cy, 0);
        }
    }
    bool sized = width(new_rect) != width(old_rect) || height(new_rect) != height(old_rect);
    PfRect new_client = old_client;
    if (sized || (flags & PF_SWP_FRAMECHANGED)) {
        PfNcCalcSizeParams params;
        params.rect[0] = new_rect;
        params.rect[1] = old_rect;
        params.rect[2] = old_client;
        params.pos = &pos;
        send(hwnd, PF_WM_NCCALCSIZE, 1, LPARAM(&params), true);
        new_client = params.rect[0];
    } else {
        int32_t dx = new_rect.left - old_rect.left, dy = new_rect.top - old_rect.top;
        new_client = PfRect{old_client.left + dx, old_client.top + dy, old_client.right + dx, old_client.bottom + dy};
    }
    PaintMove before;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        before = paint_move_begin_locked(*w);
        w->rect = new_rect;
        w->client = new_client;
        if (!(flags & PF_SWP_NOZORDER)) {
            if (special_insert_after(pos.insert_after) || window_locked(pos.insert_after))
                restack_locked(*w, pos.insert_after, !(flags & PF_SWP_NOOWNERZORDER));
        }
        if (flags & PF_SWP_SHOWWINDOW) {
            w->style |= PF_WS_VISIBLE;
            w->on_screen = true;
        }
        if (flags & PF_SWP_HIDEWINDOW) {
            w->style &= ~PF_WS_VISIBLE;
            w->on_screen = false;
        }
        if (!(w->style & (PF_WS_MINIMIZE | PF_WS_MAXIMIZE))) w->normal = new_rect;
        if (w->style & PF_WS_MINIMIZE) w->min_position = PfPoint{new_rect.left, new_rect.top};
        if (w->style & PF_WS_MAXIMIZE) w->max_position = PfPoint{new_rect.left, new_rect.top};
        if (width(new_client) == width(old_client) && height(new_client) == height(old_client))
            flags |= PF_SWP_NOCLIENTSIZE;
        if (new_client.left == old_client.left && new_client.top == old_client.top) flags |= PF_SWP_NOCLIENTMOVE;
        activate = !(flags & PF_SWP_NOACTIVATE) && !w->parent && !(w->style & PF_WS_CHILD) &&
                   (w->style & PF_WS_VISIBLE) && w->thread == pf_current_thread_id();
    }
    paint_window_moved(before, flags);
    display_window_changed(hwnd);
    pos.flags = flags;
    pos.x = new_rect.left;
    pos.y = new_rect.top;
    pos.cx = width(new_rect);
    pos.cy = height(new_rect);
    // Windows activates the window before it reports the change.
    if (activate) window_activate(hwnd, PF_WA_ACTIVE);
    send(hwnd, PF_WM_WINDOWPOSCHANGED, 0, LPARAM(&pos), true);
    if (flags & PF_SWP_HIDEWINDOW) {
        focus_window_leaving(hwnd);
        capture_window_leaving(hwnd);
    }
    return true;
}

bool show_window(HWND hwnd, int32_t command) {
    uint32_t style;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        style = w->style;
    }
    // Showing a child neither activates it nor raises it, as on Windows.
    const uint32_t child_flags = (style & PF_WS_CHILD) ? PF_SWP_NOACTIVATE | PF_SWP_NOZORDER : 0;
    bool was_visible = (style & PF_WS_VISIBLE) != 0;
    bool minimized = (style & PF_WS_MINIMIZE) != 0;
    bool maximized = (style & PF_WS_MAXIMIZE) != 0;
    switch (command) {
        case PF_SW_HIDE:
            if (!was_visible) return false;
            send(hwnd, PF_WM_SHOWWINDOW, 0, 0, true);
            set_window_pos(hwnd, 0, 0, 0, 0, 0,
                           PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
            break;
        case PF_SW_SHOW:
        case PF_SW_SHOWNA:
            if (was_visible) break;
            send(hwnd, PF_WM_SHOWWINDOW, 1, 0, true);
            set_window_pos(hwnd, 0, 0, 0, 0, 0,
                           PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | child_flags |
                               (command == PF_SW_SHOWNA ? PF_SWP_NOACTIVATE | PF_SWP_NOZORDER : 0));
            break;
        case PF_SW_SHOWNORMAL:
        case PF_SW_RESTORE:
        case PF_SW_SHOWNOACTIVATE:
        case PF_SW_SHOWDEFAULT: {
            bool activate = command != PF_SW_SHOWNOACTIVATE;
            if (minimized) {
                if (!send(hwnd, PF_WM_QUERYOPEN, 0, 0, true)) return was_visible;
                bool back_to_max;
                {
                    std::lock_guard<std::mutex> guard(table().lock);
                    Window* w = window_checked_locked(hwnd);
                    if (!w) return was_visible;
                    back_to_max = w->restore_maximized && command == PF_SW_RESTORE;
                }
                state_apply(hwnd, back_to_max ? PF_WS_MAXIMIZE : 0, true, was_visible, activate);
            } else if (maximized) {
                state_apply(hwnd, 0, true, was_visible, activate);
            } else if (!was_visible) {
                send(hwnd, PF_WM_SHOWWINDOW, 1, 0, true);
                set_window_pos(hwnd, 0, 0, 0, 0, 0,
                               PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | child_flags |
                                   (activate ? 0 : PF_SWP_NOACTIVATE | PF_SWP_NOZORDER));
            }
            break;
        }
        case PF_SW_MINIMIZE:
        case PF_SW_SHOWMINIMIZED:
        case PF_SW_SHOWMINNOACTIVE:
        case PF_SW_FORCEMINIMIZE:
            if (minimized) {
                if (!was_visible) show_window(hwnd, PF_SW_SHOWNA);
                break;
            }
            {
                std::lock_guard<std::mutex> guard(table().lock);
                Window* w = window_checked_locked(hwnd);
                if (!w) return was_visible;
                w->restore_maximized = maximized;
            }
            state_apply(hwnd, PF_WS_MINIMIZE, true, was_visible, command == PF_SW_SHOWMINIMIZED);
            // SW_MINIMIZE hands the activation on; every minimised window
            // gives up the focus.
            focus_window_minimized(hwnd, command == PF_SW_MINIMIZE || command == PF_SW_FORCEMINIMIZE);
            break;
        case PF_SW_SHOWMAXIMIZED:
            if (maximized) {
                if (!was_visible) show_window(hwnd, PF_SW_SHOW);
                break;
            }
            state_apply(hwnd, PF_WS_MAXIMIZE, true, was_visible, true);
            break;
        default:
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return false;
    }
    return was_visible;
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

bool pf_get_window_rect(HWND hwnd, PfRect* out) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (!out) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    PfRect r = w->rect;
    if (Window* p = window_locked(w->parent)) {
        PfPoint o = client_origin_screen_locked(*p);
        r = PfRect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
    *out = r;
    return true;
}

bool pf_get_client_rect(HWND hwnd, PfRect* out) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (!out) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = PfRect{0, 0, width(w->client), height(w->client)};
    return true;
}

bool pf_client_to_screen(HWND hwnd, PfPoint* point) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w || !point) return false;
    PfPoint o = client_origin_screen_locked(*w);
    point->x += o.x;
    point->y += o.y;
    return true;
}

bool pf_screen_to_client(HWND hwnd, PfPoint* point) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w || !point) return false;
    PfPoint o = client_origin_screen_locked(*w);
    point->x -= o.x;
    point->y -= o.y;
    return true;
}

int32_t pf_map_window_points(HWND from, HWND to, PfPoint* points, uint32_t count) {
    std::lock_guard<std::mutex> guard(table().lock);
    PfPoint a{}, b{};
    if (from) {
        Window* w = window_checked_locked(from);
        if (!w) return 0;
        a = client_origin_screen_locked(*w);
    }
    if (to) {
        Window* w = window_checked_locked(to);
        if (!w) return 0;
        b = client_origin_screen_locked(*w);
    }
    int32_t dx = a.x - b.x, dy = a.y - b.y;
    for (uint32_t i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return int32_t(uint32_t(uint16_t(dx)) | (uint32_t(uint16_t(dy)) << 16));
}

bool pf_move_window(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
    return set_window_pos(hwnd, 0, x, y, cx, cy,
                          PF_SWP_NOZORDER | PF_SWP_NOACTIVATE | (repaint ? 0 : PF_SWP_NOREDRAW));
}

bool pf_set_window_pos(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    return set_window_pos(hwnd, insert_after, x, y, cx, cy, flags);
}

bool pf_show_window(HWND hwnd, int32_t command) { return show_window(hwnd, command); }

bool pf_is_window_visible(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    for (Window* w = window_locked(hwnd); w; w = window_locked(w->parent))
        if (!(w->style & PF_WS_VISIBLE)) return false;
    return window_locked(hwnd) != nullptr;
}

bool pf_is_iconic(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    return w && (w->style & PF_WS_MINIMIZE);
}

bool pf_is_zoomed(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    return w && (w->style & PF_WS_MAXIMIZE);
}

bool pf_get_window_placement(HWND hwnd, PfWindowPlacement* out) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (!out) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    out->length = 44;
    out->flags = w->restore_maximized && (w->style & PF_WS_MINIMIZE) ? PF_WPF_RESTORETOMAXIMIZED : 0;
    out->show_cmd = (w->style & PF_WS_MINIMIZE)   ? uint32_t(PF_SW_SHOWMINIMIZED)
                    : (w->style & PF_WS_MAXIMIZE) ? uint32_t(PF_SW_SHOWMAXIMIZED)
                                                  : uint32_t(PF_SW_SHOWNORMAL);
    out->min_position = w->min_position;
    out->max_position = w->max_position;
    out->normal_position = w->normal;
    return true;
}

bool pf_set_window_placement(HWND hwnd, const PfWindowPlacement& placement) {
    uint32_t style;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        w->normal = placement.normal_position;
        if (placement.flags & PF_WPF_SETMINPOSITION) w->min_position = placement.min_position;
        w->max_position = placement.max_position;
        w->restore_maximized = (placement.flags & PF_WPF_RESTORETOMAXIMIZED) != 0;
        style = w->style;
    }
    // A restored window moves to its new normal rectangle at once.
    if (!(style & (PF_WS_MINIMIZE | PF_WS_MAXIMIZE))) {
        const PfRect& r = placement.normal_position;
        set_window_pos(hwnd, 0, r.left, r.top, width(r), height(r), PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    }
    show_window(hwnd, int32_t(placement.show_cmd));
    return true;
}

bool pf_enable_window(HWND hwnd, bool enable) {
    bool was_disabled;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        was_disabled = (w->style & PF_WS_DISABLED) != 0;
    }
    if (was_disabled == !enable) return was_disabled;
    if (!enable) send(hwnd, PF_WM_CANCELMODE, 0, 0, true);
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return was_disabled;
        if (enable) w->style &= ~PF_WS_DISABLED;
        else w->style |= PF_WS_DISABLED;
    }
    send(hwnd, PF_WM_ENABLE, enable ? 1 : 0, 0, true);
    if (!enable) focus_window_leaving(hwnd);
    return was_disabled;
}

bool pf_is_window_enabled(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    return w && !(w->style & PF_WS_DISABLED);
}

}  // namespace kx
