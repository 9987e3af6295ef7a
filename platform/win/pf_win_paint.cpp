// Update regions and WM_PAINT: invalidation and validation, RedrawWindow
// and UpdateWindow, BeginPaint and EndPaint, the default procedure's
// painting messages, and what moves, sizes, shows and hides invalidate.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

using gdi::ClipRegion;

int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }

void caret_none(HWND, bool) {}
std::atomic<PaintCaretFn> g_caret{caret_none};
std::atomic<NcPrintFn> g_nc_print{nullptr};

PfRect whole(const Window& w) { return PfRect{0, 0, std::max(0, width(w.rect)), std::max(0, height(w.rect))}; }

// The client area in window coordinates.
PfRect client_in_window(const Window& w) {
    PfPoint o{w.client.left - w.rect.left, w.client.top - w.rect.top};
    return PfRect{o.x, o.y, o.x + std::max(0, width(w.client)), o.y + std::max(0, height(w.client))};
}

void intersect(ClipRegion& r, const PfRect& box) {
    pixman_region32_intersect_rect(&r.r, &r.r, box.left, box.top, uint32_t(std::max(0, width(box))),
                                   uint32_t(std::max(0, height(box))));
}

// The update region of a window (window coordinates); with make, one is
// made when there is none.
ClipRegion* update_locked(Window& w, bool make) {
    if (!w.update_region && make) w.update_region = pf_create_rect_rgn(0, 0, 0, 0);
    if (!w.update_region) return nullptr;
    auto* r = gdi::handle_as<gdi::Region>(w.update_region, PF_OBJ_REGION);
    return r ? &r->region : nullptr;
}

bool update_empty_locked(Window& w) {
    ClipRegion* u = update_locked(w, false);
    return !u || u->empty();
}

// Whether GetMessage owes the window a WM_PAINT: it shows and has
// something to paint.
void mark_locked(Window& w) {
    bool internal = w.paint && w.paint->internal;
    window_paint_needed_set(w, shown_locked(w) && (internal || !update_empty_locked(w)));
}

void marks_refresh_locked(Window& w) {
    for (HWND h : family_locked(w.hwnd))
        if (Window* x = window_locked(h)) mark_locked(*x);
}

// The window's area in its own window coordinates, within its shape.
ClipRegion own_area_locked(const Window& w) {
    ClipRegion r(whole(w));
    if (w.window_region)
        if (auto* shape = gdi::handle_as<gdi::Region>(w.window_region, PF_OBJ_REGION))
            pixman_region32_intersect(&r.r, &r.r, &shape->region.r);
    return r;
}

// Adds `rgn` (window coordinates) to, or takes it out of, w's update
// region by the RDW_* flags, and goes on to the children the flags reach
// (all but `skip`). Every window touched is listed, parents first.
void redraw_locked(Window& w, ClipRegion rgn, uint32_t flags, std::vector<HWND>* touched, HWND skip = 0) {
    PaintState& ps = paint_state_locked(w);
    ClipRegion area = own_area_locked(w);
    pixman_region32_intersect(&rgn.r, &rgn.r, &area.r);
    PfRect client = client_in_window(w);
    if (flags & PF_RDW_INVALIDATE) {
        ClipRegion add = rgn;
        if (!(flags & PF_RDW_FRAME)) intersect(add, client);
        // A window that clips its children leaves them out of what it
        // paints itself.
        if (w.style & PF_WS_CLIPCHILDREN) {
            for (HWND h : w.children) {
                Window* c = window_locked(h);
                if (!c || !(c->style & PF_WS_VISIBLE)) continue;
                ClipRegion out = own_area_locked(*c);
                pixman_region32_translate(&out.r, client.left + c->rect.left, client.top + c->rect.top);
                pixman_region32_subtract(&add.r, &add.r, &out.r);
            }
        }
        if (!add.empty()) {
            ClipRegion* u = update_locked(w, true);
            if (u) pixman_region32_union(&u->r, &u->r, &add.r);
            if (flags & PF_RDW_ERASE) ps.erase = true;
        }
        if ((flags & PF_RDW_FRAME) && !rgn.empty()) ps.frame = true;
    } else if (flags & PF_RDW_VALIDATE) {
        if (ClipRegion* u = update_locked(w, false)) {
            pixman_region32_subtract(&u->r, &u->r, &rgn.r);
            if (u->empty()) ps.erase = ps.frame = ps.erase_unanswered = false;
        }
    }
    if (flags & PF_RDW_INTERNALPAINT) ps.internal = true;
    if (flags & PF_RDW_NOINTERNALPAINT) ps.internal = false;
    if (flags & PF_RDW_NOERASE) ps.erase = false;
    if (flags & PF_RDW_NOFRAME) ps.frame = false;
    mark_locked(w);
    if (touched) touched->push_back(w.hwnd);
    bool reach = (flags & PF_RDW_ALLCHILDREN) || (!(flags & PF_RDW_NOCHILDREN) && !(w.style & PF_WS_CLIPCHILDREN));
    if (!reach) return;
    intersect(rgn, client);
    std::vector<HWND> children = w.children;
    for (HWND h : children) {
        Window* c = window_locked(h);
        if (!c || h == skip || !(c->style & PF_WS_VISIBLE)) continue;
        ClipRegion part = rgn;
        pixman_region32_translate(&part.r, -(client.left + c->rect.left), -(client.top + c->rect.top));
        if (part.empty()) continue;
        redraw_locked(*c, part, flags, touched);
    }
}

// A region in window coordinates as a new HRGN in screen coordinates.
HRGN screen_region_locked(const Window& w, const ClipRegion& r) {
    HRGN h = pf_create_rect_rgn(0, 0, 0, 0);
    if (auto* out = gdi::handle_as<gdi::Region>(h, PF_OBJ_REGION)) {
        out->region = r;
        PfPoint at = screen_origin_locked(w);
        pixman_region32_translate(&out->region.r, at.x, at.y);
    }
    return h;
}

// WM_NCPAINT when the frame is due: wParam 1 for the whole window, else the
// update region in screen coordinates.
void frame_now(HWND hwnd) {
    HRGN region = 0;
    WPARAM wparam = 1;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w || !w->paint || !w->paint->frame || !shown_locked(*w)) return;
        w->paint->frame = false;
        ClipRegion* u = update_locked(*w, false);
        ClipRegion all(whole(*w));
        if (u && !u->empty()) {
            ClipRegion rest;
            pixman_region32_subtract(&rest.r, &all.r, &u->r);
            if (!rest.empty()) {
                region = screen_region_locked(*w, *u);
                wparam = WPARAM(region);
            }
        }
    }
    send(hwnd, PF_WM_NCPAINT, wparam, 0, true);
    if (region) pf_delete_object(region);
}

// WM_ERASEBKGND now, with a DC clipped to the update region, when due.
void erase_now(HWND hwnd) {
    HDC dc = 0;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w || !w->paint || !w->paint->erase || !shown_locked(*w)) return;
        w->paint->erase = false;
        ClipRegion* u = update_locked(*w, false);
        if (!u || u->empty()) return;
        ClipRegion r = *u;
        PfPoint at = screen_origin_locked(*w);
        pixman_region32_translate(&r.r, at.x, at.y);
        dc = dc_get_locked(*w, &r, false, dcx_use_style | PF_DCX_CACHE, false);
    }
    if (!dc) return;
    LRESULT erased = send(hwnd, PF_WM_ERASEBKGND, WPARAM(dc), 0, true);
    pf_release_dc(hwnd, dc);
    std::lock_guard<std::mutex> guard(table().lock);
    if (Window* w = window_locked(hwnd); w && w->paint) w->paint->erase_unanswered = erased == 0;
}

bool needs_wm_paint(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_locked(hwnd);
    return w && shown_locked(*w) && !update_empty_locked(*w);
}

// RDW_ERASENOW and RDW_UPDATENOW over the windows touched, parents first.
void now(const std::vector<HWND>& windows, bool paint) {
    for (HWND h : windows) {
        if (paint) {
            if (needs_wm_paint(h)) send(h, PF_WM_PAINT, 0, 0, true);
        } else {
            frame_now(h);
            erase_now(h);
        }
    }
}

// The region a rectangle or region in client coordinates names, in window
// coordinates; with neither, the client area (the window with RDW_FRAME).
bool region_from_args_locked(const Window& w, const PfRect* rect, HRGN region, uint32_t flags, ClipRegion* out) {
    PfRect client = client_in_window(w);
    if (region) {
        auto* r = gdi::handle_as<gdi::Region>(region, PF_OBJ_REGION);
        if (!r) return false;
        *out = r->region;
        pixman_region32_translate(&out->r, client.left, client.top);
    } else if (rect) {
        PfRect r{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
                 std::max(rect->top, rect->bottom)};
        *out = ClipRegion(PfRect{r.left + client.left, r.top + client.top, r.right + client.left, r.bottom + client.top});
    } else {
        *out = ClipRegion((flags & PF_RDW_FRAME) ? whole(w) : client);
    }
    return true;
}

bool redraw(HWND hwnd, const PfRect* rect, HRGN region, uint32_t flags) {
    std::vector<HWND> touched;
    if (!hwnd) {
        // The desktop: with RDW_ALLCHILDREN (or InvalidateRect's null
        // window) every top-level window, whole.
        if (!(flags & PF_RDW_ALLCHILDREN)) return true;
        std::vector<HWND> tops;
        {
            std::lock_guard<std::mutex> guard(table().lock);
            tops = table().top;
        }
        for (HWND t : tops) redraw(t, nullptr, 0, flags);
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        ClipRegion rgn;
        if (!region_from_args_locked(*w, rect, region, flags, &rgn)) return false;
        redraw_locked(*w, rgn, flags, &touched);
    }
    if (flags & (PF_RDW_ERASENOW | PF_RDW_UPDATENOW)) now(touched, false);
    if (flags & PF_RDW_UPDATENOW) now(touched, true);
    return true;
}

// Copies the surface's pixels into `dest` from delta back (surface
// pixels), as a move takes a window's bits along.
void bits_copy_locked(Window& top, const ClipRegion& dest, PfPoint delta) {
    if (!top.paint || !top.paint->surface || dest.empty()) return;
    auto* b = gdi::handle_as<gdi::Bitmap>(top.paint->surface, PF_OBJ_BITMAP);
    if (!b) return;
    const gdi::Pixels& px = b->pixels;
    // The source box, kept aside first: it may overlap the destination.
    const pixman_box32_t* e = pixman_region32_extents(&dest.r);
    int32_t x0 = std::max(e->x1 - delta.x, 0), x1 = std::min(e->x2 - delta.x, px.width);
    int32_t y0 = std::max(e->y1 - delta.y, 0), y1 = std::min(e->y2 - delta.y, px.height);
    if (x0 >= x1 || y0 >= y1) return;
    int32_t w = x1 - x0;
    cairo_surface_flush(b->surface);
    std::vector<uint32_t> copy(size_t(w) * size_t(y1 - y0));
    for (int32_t y = y0; y < y1; ++y) std::memcpy(&copy[size_t(y - y0) * size_t(w)], px.row(y) + x0, size_t(w) * 4);
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&dest.r), &n);
    for (int i = 0; i < n; ++i) {
        for (int32_t y = std::max(boxes[i].y1, y0 + delta.y); y < std::min(boxes[i].y2, y1 + delta.y); ++y) {
            int32_t from = std::max(boxes[i].x1, x0 + delta.x), to = std::min(boxes[i].x2, x1 + delta.x);
            if (from >= to) continue;
            std::memcpy(px.row(y) + from, &copy[size_t(y - delta.y - y0) * size_t(w) + size_t(from - delta.x - x0)],
                        size_t(to - from) * 4);
        }
    }
    cairo_surface_mark_dirty(b->surface);
}

// Where a window's rectangle lies in its top-level window's surface.
PfPoint surface_at_locked(const Window& w) {
    const Window& top = root_locked(const_cast<Window&>(w));
    PfPoint s = screen_origin_locked(w);
    return PfPoint{s.x - top.rect.left, s.y - top.rect.top};
}

LRESULT erase_background(HWND hwnd, HDC dc) {
    HBRUSH brush;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        brush = w->cls->background;
    }
    if (!brush) return 0;
    // A system colour's index + 1 stands for its brush.
    if (brush <= 31 && pf_get_object_type(brush) == 0) brush = pf_get_sys_color_brush(int32_t(brush) - 1);
    PfRect box;
    if (pf_get_clip_box(dc, &box) == PF_RGN_ERROR) return 0;
    pf_fill_rect(dc, box, brush);
    return 1;
}

// WM_PRINT as Windows' default procedure handles it: the frame, the
// background, the client area (WM_PRINTCLIENT) and the children.
LRESULT print(HWND hwnd, HDC dc, LPARAM flags) {
    PfPoint client_at;
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if ((flags & PF_PRF_CHECKVISIBLE) && !shown_locked(*w)) return 0;
        PfRect c = client_in_window(*w);
        client_at = PfPoint{c.left, c.top};
        // Bottom first, so the upper ones end on top.
        children.assign(w->children.rbegin(), w->children.rend());
    }
    if (flags & PF_PRF_NONCLIENT) {
        if (NcPrintFn nc = g_nc_print.load()) {
            int32_t saved = pf_save_dc(dc);
            nc(hwnd, dc);
            pf_restore_dc(dc, saved);
        }
    }
    int32_t saved = pf_save_dc(dc);
    if (flags & PF_PRF_NONCLIENT) pf_offset_viewport_org_ex(dc, client_at.x, client_at.y, nullptr);
    if (flags & PF_PRF_ERASEBKGND) send(hwnd, PF_WM_ERASEBKGND, WPARAM(dc), 0, true);
    if (flags & PF_PRF_CLIENT) send(hwnd, PF_WM_PRINTCLIENT, WPARAM(dc), flags, true);
    if (flags & PF_PRF_CHILDREN) {
        for (HWND h : children) {
            PfRect r;
            {
                std::lock_guard<std::mutex> guard(table().lock);
                Window* c = window_locked(h);
                if (!c || !(c->style & PF_WS_VISIBLE)) continue;
                r = c->rect;
            }
            int32_t child_saved = pf_save_dc(dc);
            pf_offset_viewport_org_ex(dc, r.left, r.top, nullptr);
            pf_intersect_clip_rect(dc, 0, 0, width(r), height(r));
            send(h, PF_WM_PRINT, WPARAM(dc), (flags & ~PF_PRF_CHECKVISIBLE) | PF_PRF_NONCLIENT, true);
            pf_restore_dc(dc, child_saved);
        }
    }
    pf_restore_dc(dc, saved);
    return 0;
}

}  // namespace

PaintCaretFn paint_caret_hook_set(PaintCaretFn fn) { return g_caret.exchange(fn ? fn : caret_none); }
NcPrintFn nc_print_hook_set(NcPrintFn fn) { return g_nc_print.exchange(fn); }

PaintMove paint_move_begin_locked(Window& w) {
    PaintMove m;
    m.hwnd = w.hwnd;
    m.rect = w.rect;
    m.client = w.client;
    m.shown = shown_locked(w);
    m.at = surface_at_locked(w);
    uint32_t flags = PF_DCX_WINDOW | ((w.style & PF_WS_CLIPSIBLINGS) ? PF_DCX_CLIPSIBLINGS : 0);
    m.vis = visible_locked(w, flags, nullptr);
    return m;
}

void paint_window_moved(const PaintMove& m, uint32_t flags) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_locked(m.hwnd);
    if (!w) return;
    Window& top = root_locked(*w);
    if (top.paint && top.paint->surface) surface_locked(top);  // fitted to a new size
    bool shown = shown_locked(*w);
    PfPoint at = surface_at_locked(*w);
    PfPoint delta{at.x - m.at.x, at.y - m.at.y};
    bool sized = width(w->rect) != width(m.rect) || height(w->rect) != height(m.rect);
    PfPoint old_offset{m.client.left - m.rect.left, m.client.top - m.rect.top};
    PfRect client = client_in_window(*w);
    bool client_moved = client.left != old_offset.x || client.top != old_offset.y;
    uint32_t clip = PF_DCX_WINDOW | ((w->style & PF_WS_CLIPSIBLINGS) ? PF_DCX_CLIPSIBLINGS : 0);
    ClipRegion vis = visible_locked(*w, clip, nullptr);
    if (!(flags & PF_SWP_NOREDRAW)) {
        Window* parent = window_locked(w->parent);
        if (m.shown && parent) {
            // What the window uncovered, for its parent and the siblings
            // under it.
            ClipRegion uncovered;
            pixman_region32_subtract(&uncovered.r, &m.vis.r, &vis.r);
            PfPoint pat = surface_at_locked(*parent);
            pixman_region32_translate(&uncovered.r, -pat.x, -pat.y);
            if (!uncovered.empty())
                redraw_locked(*parent, uncovered, PF_RDW_INVALIDATE | PF_RDW_ERASE | PF_RDW_ALLCHILDREN, nullptr, w->hwnd);
        }
        if (shown && !m.shown) {
            redraw_locked(*w, ClipRegion(whole(*w)),
                          PF_RDW_INVALIDATE | PF_RDW_ERASE | PF_RDW_FRAME | PF_RDW_ALLCHILDREN, nullptr);
        } else if (shown) {
            uint32_t style = w->cls->style;
            bool redraw_all = (flags & PF_SWP_NOCOPYBITS) || client_moved ||
                              ((style & PF_CS_HREDRAW) && width(w->rect) != width(m.rect)) ||
                              ((style & PF_CS_VREDRAW) && height(w->rect) != height(m.rect));
            ClipRegion kept;
            if (!redraw_all) {
                kept = m.vis;
                pixman_region32_translate(&kept.r, delta.x, delta.y);
                pixman_region32_intersect(&kept.r, &kept.r, &vis.r);
                if (delta.x || delta.y) bits_copy_locked(top, kept, delta);
            }
            ClipRegion invalid;
            pixman_region32_subtract(&invalid.r, &vis.r, &kept.r);
            pixman_region32_translate(&invalid.r, -at.x, -at.y);
            if (!invalid.empty()) redraw_locked(*w, invalid, PF_RDW_INVALIDATE | PF_RDW_ERASE | PF_RDW_ALLCHILDREN, nullptr);
            if (sized || (flags & PF_SWP_FRAMECHANGED)) {
                // The frame is drawn again.
                ClipRegion frame(whole(*w));
                ClipRegion inner(client);
                pixman_region32_subtract(&frame.r, &frame.r, &inner.r);
                redraw_locked(*w, frame, PF_RDW_INVALIDATE | PF_RDW_FRAME | PF_RDW_NOCHILDREN, nullptr);
            }
        }
    }
    if (shown != m.shown) marks_refresh_locked(*w);
    dcs_refresh_locked(top);
}

void paint_geometry_changed(HWND hwnd) {
    std::lock_guard<std::mutex> guard(table().lock);
    if (Window* w = window_locked(hwnd)) dcs_refresh_locked(root_locked(*w));
}

LRESULT paint_def_window_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case PF_WM_PAINT: {
            PfPaintStruct ps;
            if (pf_begin_paint(hwnd, &ps)) pf_end_paint(hwnd, &ps);
            return 0;
        }
        case PF_WM_ERASEBKGND: return erase_background(hwnd, HDC(wparam));
        case PF_WM_PRINT: return print(hwnd, HDC(wparam), lparam);
        default: return 0;  // WM_PRINTCLIENT: nothing of its own
    }
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

bool pf_invalidate_rect(HWND hwnd, const PfRect* rect, bool erase) {
    uint32_t flags = PF_RDW_INVALIDATE | (erase ? PF_RDW_ERASE : 0);
    return redraw(hwnd, rect, 0, hwnd ? flags : flags | PF_RDW_ALLCHILDREN | PF_RDW_FRAME);
}

bool pf_invalidate_rgn(HWND hwnd, HRGN region, bool erase) {
    uint32_t flags = PF_RDW_INVALIDATE | (erase ? PF_RDW_ERASE : 0);
    return redraw(hwnd, nullptr, region, hwnd ? flags : flags | PF_RDW_ALLCHILDREN | PF_RDW_FRAME);
}

bool pf_validate_rect(HWND hwnd, const PfRect* rect) {
    return redraw(hwnd, rect, 0, PF_RDW_VALIDATE | PF_RDW_NOCHILDREN);
}

bool pf_validate_rgn(HWND hwnd, HRGN region) {
    return redraw(hwnd, nullptr, region, PF_RDW_VALIDATE | PF_RDW_NOCHILDREN);
}

bool pf_redraw_window(HWND hwnd, const PfRect* rect, HRGN region, uint32_t flags) {
    return redraw(hwnd, rect, region, flags);
}

bool pf_update_window(HWND hwnd) {
    std::vector<HWND> family;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        if (!window_checked_locked(hwnd)) return false;
        family = family_locked(hwnd);
    }
    now(family, true);
    return true;
}

bool pf_get_update_rect(HWND hwnd, PfRect* rect, bool erase) {
    PfRect box{};
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        if (ClipRegion* u = update_locked(*w, false)) {
            ClipRegion r = *u;
            PfRect client = client_in_window(*w);
            intersect(r, client);
            if (!r.empty()) {
                const pixman_box32_t* e = pixman_region32_extents(&r.r);
                box = PfRect{e->x1 - client.left, e->y1 - client.top, e->x2 - client.left, e->y2 - client.top};
            }
        }
    }
    if (erase) {
        frame_now(hwnd);
        erase_now(hwnd);
    }
    if (rect) *rect = box;
    return width(box) > 0 && height(box) > 0;
}

int32_t pf_get_update_rgn(HWND hwnd, HRGN region, bool erase) {
    int32_t answer;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return PF_RGN_ERROR;
        auto* out = gdi::handle_as<gdi::Region>(region, PF_OBJ_REGION);
        if (!out) return PF_RGN_ERROR;
        ClipRegion r;
        if (ClipRegion* u = update_locked(*w, false)) r = *u;
        PfRect client = client_in_window(*w);
        intersect(r, client);
        pixman_region32_translate(&r.r, -client.left, -client.top);
        out->region = r;
        answer = gdi::region_complexity(r);
    }
    if (erase) {
        frame_now(hwnd);
        erase_now(hwnd);
    }
    return answer;
}

HDC pf_begin_paint(HWND hwnd, PfPaintStruct* ps) {
    {
        std::lock_guard<std::mutex> guard(table().lock);
        if (!window_checked_locked(hwnd)) return 0;
    }
    if (!ps) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    *ps = PfPaintStruct{};
    g_caret.load()(hwnd, true);
    frame_now(hwnd);
    bool erase;
    ClipRegion paint;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        PaintState& st = paint_state_locked(*w);
        erase = st.erase && shown_locked(*w);
        ps->erase = st.erase_unanswered;
        if (ClipRegion* u = update_locked(*w, false)) {
            paint = *u;
            pixman_region32_clear(&u->r);
        }
        st.erase = st.frame = st.internal = st.erase_unanswered = false;
        mark_locked(*w);
        PfRect client = client_in_window(*w);
        intersect(paint, client);
        if (!paint.empty()) {
            const pixman_box32_t* e = pixman_region32_extents(&paint.r);
            ps->paint = PfRect{e->x1 - client.left, e->y1 - client.top, e->x2 - client.left, e->y2 - client.top};
        }
        PfPoint at = screen_origin_locked(*w);
        pixman_region32_translate(&paint.r, at.x, at.y);
        ps->hdc = dc_get_locked(*w, &paint, false, dcx_use_style, true);
        // Until EndPaint the frame is unfinished: the display keeps showing
        // the last one.
        if (ps->hdc) ++st.painting;
    }
    if (!ps->hdc) return 0;
    if (erase) ps->erase = send(hwnd, PF_WM_ERASEBKGND, WPARAM(ps->hdc), 0, true) == 0;
    return ps->hdc;
}

bool pf_end_paint(HWND hwnd, const PfPaintStruct* ps) {
    {
        std::lock_guard<std::mutex> guard(table().lock);
        if (Window* w = window_locked(hwnd))
            if (w->paint && w->paint->painting > 0 && ps && ps->hdc) --w->paint->painting;
    }
    if (ps && ps->hdc) pf_release_dc(hwnd, ps->hdc);
    g_caret.load()(hwnd, false);
    return true;
}

}  // namespace kx
