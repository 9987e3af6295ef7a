// Window surfaces and the device contexts over them: what of a window may
// be drawn, GetDC / GetDCEx / GetWindowDC / ReleaseDC with own, class and
// cache DCs, PrintWindow and the pixel read-back, and layered-window
// attributes.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

using gdi::ClipRegion;

// Negative for an inverted rectangle, so callers that build regions, unsigned sizes or bitmap
// sizes from it clamp the result first.
int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }

PfRect moved(const PfRect& r, PfPoint by) { return PfRect{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// The window's area (window rectangle within its shape region) with its
// top left at `at`.
ClipRegion shape_locked(const Window& w, PfPoint at) {
    // An inverted window rectangle counts as empty, because the sizes are held at 0 or above.
    ClipRegion r(PfRect{at.x, at.y, at.x + std::max(0, width(w.rect)), at.y + std::max(0, height(w.rect))});
    if (w.window_region)
        if (auto* shape = gdi::handle_as<gdi::Region>(w.window_region, PF_OBJ_REGION)) {
            // Worked on as a copy: the shape is kept relative to the window's own top left, and
            // moving the original would shift the window's shape a little further on each call.
            ClipRegion s = shape->region;
            pixman_region32_translate(&s.r, at.x, at.y);
            pixman_region32_intersect(&r.r, &r.r, &s.r);
        }
    return r;
}

// Where a window's rectangle lies in its top-level window's surface.
PfPoint surface_at_locked(const Window& w, const Window& top) {
    // Going through screen coordinates handles any depth of nesting. With the window at (110, 150)
    // on the screen and its top-level window at (92, 100), the answer is (18, 50); a top-level
    // window itself gives (0, 0).
    PfPoint s = screen_origin_locked(w);
    return PfPoint{s.x - top.rect.left, s.y - top.rect.top};
}

PfPoint client_offset(const Window& w) { return PfPoint{w.client.left - w.rect.left, w.client.top - w.rect.top}; }

// The client rectangle in the coordinates of `at`, which is where the window's top left lies. Its
// size never goes below 0, so visible_locked can cast it to unsigned without wrapping.
PfRect client_at(const Window& w, PfPoint at) {
    PfPoint o = client_offset(w);
    return PfRect{at.x + o.x, at.y + o.y, at.x + o.x + std::max(0, width(w.client)),
                  at.y + o.y + std::max(0, height(w.client))};
}

// Takes the visible siblings above w (in the same parent) out of r.
void siblings_above_out_locked(Window& w, const Window& top, ClipRegion& r) {
    // The list runs from the topmost window down, so the walk stops at w itself: whatever follows
    // lies beneath it and hides nothing.
    for (HWND h : siblings_locked(w)) {
        if (h == w.hwnd) break;
        Window* s = window_locked(h);
        if (!s || !(s->style & PF_WS_VISIBLE)) continue;
        ClipRegion out = shape_locked(*s, surface_at_locked(*s, top));
        pixman_region32_subtract(&r.r, &r.r, &out.r);
    }
}

// Class DCs, one per class, pointed at the window that took it last.
struct ClassDc {
    // The DC is created on the first request by a window of the class and then passed from window
    // to window. It stands in no window's own list, so dcs_refresh_locked and pf_release_dc look
    // here separately.
    HDC dc = 0;
    HWND hwnd = 0;
    WindowDc record;
};

std::unordered_map<const WindowClass*, ClassDc>& class_dcs() {
    static auto* m = new std::unordered_map<const WindowClass*, ClassDc>;
    return *m;
}

// The screen's DCs and the desktop surface they draw on.
struct Desktop {
    // Created by the first screen DC and shared by the later ones; the list is how pf_release_dc
    // tells a screen DC from a window's.
    HBITMAP surface = 0;
    std::vector<HDC> dcs;
};

Desktop& desktop() {
    static auto* d = new Desktop;
    return *d;
}

// At least 1 by 1, in 32-bit pixels; the row copies in this file count on those 4 bytes per pixel.
// Answers 0 with the last error set when the bitmap cannot be made.
HBITMAP bitmap_new(int32_t cx, int32_t cy) {
    auto b = gdi::bitmap_make(std::max(cx, 1), std::max(cy, 1), 32);
    if (!b) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return gdi::handle_add(std::move(b));
}

// Points one DC at what its window may draw now.
void dc_apply_locked(Window& w, const WindowDc& d) {
    // Drawing by the whole family lands in the top-level window's surface, so both the origin and
    // the clip are given in that surface's coordinates.
    Window& top = root_locked(w);
    HBITMAP surface = surface_locked(top);
    if (!surface) return;
    PfPoint origin;
    ClipRegion vis = visible_locked(w, d.flags, &origin);
    if (d.has_region) {
        ClipRegion r = d.region;
        // The caller's region is in screen coordinates and is brought into the surface's: a left
        // edge at 120 becomes 20 when the top-level window starts at 100. The recorded region
        // stays as it was, since the window may have moved by the next call.
        pixman_region32_translate(&r.r, -top.rect.left, -top.rect.top);
        if (d.exclude) pixman_region32_subtract(&vis.r, &vis.r, &r.r);
        else pixman_region32_intersect(&vis.r, &vis.r, &r.r);
    }
    gdi::dc_window_set(d.dc, surface, origin, &vis);
}

}  // namespace

PaintState::~PaintState() {
    // The DCs go before the surface, so that none is left pointing at a deleted bitmap.
    for (const WindowDc& d : dcs) pf_delete_dc(d.dc);
    if (surface) pf_delete_object(surface);
}

// Made on first use, so a null w.paint means nothing has yet asked for the window's drawing state.
// Like the other functions with this suffix it expects table().lock to be held; the lock is a
// plain mutex, and taking it again here would hang.
PaintState& paint_state_locked(Window& w) {
    if (!w.paint) w.paint = std::make_shared<PaintState>();
    return *w.paint;
}

Window& root_locked(Window& w) {
    Window* r = &w;
    while (r->parent) {
        Window* p = window_locked(r->parent);
        // A parent handle that no longer resolves ends the climb, and the last window found counts
        // as the root.
        if (!p) break;
        r = p;
    }
    return *r;
}

bool shown_locked(const Window& w) {
    // One hidden ancestor hides the window, whatever its own style says. The walk ends at the root
    // because handle 0 resolves to no window.
    for (const Window* x = &w; x; x = window_locked(x->parent))
        if (!(x->style & PF_WS_VISIBLE)) return false;
    return true;
}

PfPoint screen_origin_locked(const Window& w) {
    // A child's rectangle is relative to its parent's client area: at (10, 20) in a parent whose
    // client area starts at (100, 130) on the screen, it lies at (110, 150). Without a parent the
    // rectangle is already in screen coordinates.
    PfPoint at{w.rect.left, w.rect.top};
    if (Window* p = window_locked(w.parent)) {
        PfPoint o = client_origin_screen_locked(*p);
        at.x += o.x;
        at.y += o.y;
    }
    return at;
}

// Works out what the window may draw, in its top-level window's surface coordinates: start from
// its own shape, then take away children, siblings and whatever each ancestor cuts off. An empty
// region means nothing may be drawn.
ClipRegion visible_locked(Window& w, uint32_t flags, PfPoint* origin) {
    Window& top = root_locked(w);
    PfPoint at = surface_at_locked(w, top);
    PfRect client = client_at(w, at);
    // Set before the visibility test, so a DC for a hidden window still gets its proper origin,
    // only with an empty clip.
    if (origin) *origin = (flags & PF_DCX_WINDOW) ? at : PfPoint{client.left, client.top};
    ClipRegion vis;
    if (!shown_locked(w)) return vis;
    Window* parent = window_locked(w.parent);
    // The origin stays the child's own, because it was stored above and the inner call gets no
    // place to write one; only the clip is borrowed from the parent. Passing flags 0 keeps the
    // parent's children, this window among them, from being cut out.
    if ((flags & PF_DCX_PARENTCLIP) && parent) {
        // The parent's client area, whatever the parent clips.
        return visible_locked(*parent, 0, nullptr);
    }
    vis = shape_locked(w, at);
    if (!(flags & PF_DCX_WINDOW)) pixman_region32_intersect_rect(&vis.r, &vis.r, client.left, client.top,
                                                                 uint32_t(width(client)), uint32_t(height(client)));
    if (flags & PF_DCX_CLIPCHILDREN) {
        for (HWND h : w.children) {
            Window* c = window_locked(h);
            if (!c || !(c->style & PF_WS_VISIBLE)) continue;
            ClipRegion out = shape_locked(*c, surface_at_locked(*c, top));
            pixman_region32_subtract(&vis.r, &vis.r, &out.r);
        }
    }
    // Only a child has siblings to cut out here. Other top-level windows draw on surfaces of their
    // own and cannot cover this one's pixels.
    if ((flags & PF_DCX_CLIPSIBLINGS) && parent) siblings_above_out_locked(w, top, vis);
    // Every parent on the way up: its client area and shape, and its own
    // clipping siblings.
    for (Window* x = &w; Window* p = window_locked(x->parent); x = p) {
        PfPoint pat = surface_at_locked(*p, top);
        PfRect pc = client_at(*p, pat);
        pixman_region32_intersect_rect(&vis.r, &vis.r, pc.left, pc.top, uint32_t(width(pc)), uint32_t(height(pc)));
        ClipRegion ps = shape_locked(*p, pat);
        pixman_region32_intersect(&vis.r, &vis.r, &ps.r);
        if (p->parent && (p->style & PF_WS_CLIPSIBLINGS)) siblings_above_out_locked(*p, top, vis);
    }
    // The last cut is to the top-level window's current size, so the region never reaches past the
    // surface made for it.
    pixman_region32_intersect_rect(&vis.r, &vis.r, 0, 0, uint32_t(std::max(0, width(top.rect))),
                                   uint32_t(std::max(0, height(top.rect))));
    return vis;
}

// Answers the surface of a top-level window, making or resizing it when the window's size has
// changed. Call it on the root only: any other window would get a surface that its DCs do not draw
// on.
HBITMAP surface_locked(Window& top) {
    PaintState& ps = paint_state_locked(top);
    // The same lower bound as in bitmap_new. Without it a window of zero size would never match
    // its 1 by 1 bitmap and would be given a new one on every call.
    int32_t cx = std::max(1, width(top.rect)), cy = std::max(1, height(top.rect));
    if (ps.surface) {
        PfBitmapInfo info;
        if (pf_get_object_bitmap(ps.surface, &info) && info.width == cx && info.height == cy) return ps.surface;
    }
    HBITMAP made = bitmap_new(cx, cy);
    // If memory runs out, the old surface stays in use at its old size; the answer is 0 only when
    // there was none.
    if (!made) return ps.surface;
    if (ps.surface) {
        // A resize keeps the old pixels at the top left.
        auto* from = gdi::handle_as<gdi::Bitmap>(ps.surface, PF_OBJ_BITMAP);
        auto* to = gdi::handle_as<gdi::Bitmap>(made, PF_OBJ_BITMAP);
        if (from && to) {
            // Cairo may hold back drawing, so it is flushed before the pixels are read directly,
            // and the new surface is marked dirty after they are written directly.
            cairo_surface_flush(from->surface);
            int32_t w = std::min(from->pixels.width, to->pixels.width);
            int32_t h = std::min(from->pixels.height, to->pixels.height);
            for (int32_t y = 0; y < h; ++y) std::memcpy(to->pixels.row(y), from->pixels.row(y), size_t(w) * 4);
            cairo_surface_mark_dirty(to->surface);
        }
        // The DCs still holding the old one let it go when they follow.
        HBITMAP old = ps.surface;
        // The new surface must be in place before the refresh: dc_apply_locked calls
        // surface_locked again, which then finds the right size and returns at once instead of
        // starting another resize.
        ps.surface = made;
        pf_delete_object(old);
        dcs_refresh_locked(top);
        return made;
    }
    ps.surface = made;
    return made;
}

// Points the DCs of the whole family at the current surface, origin and clip again. Their records
// keep the flags and region they were asked for with, so each can be worked out afresh after a
// change.
void dcs_refresh_locked(Window& top) {
    std::vector<HWND> family = family_locked(top.hwnd);
    for (HWND h : family) {
        Window* w = window_locked(h);
        if (!w || !w->paint) continue;
        for (const WindowDc& d : w->paint->dcs) dc_apply_locked(*w, d);
    }
    for (auto& [cls, c] : class_dcs()) {
        // A class DC follows only the window that took it last, and only if that window still
        // exists and belongs to this top-level window.
        Window* w = window_locked(c.hwnd);
        if (w && &root_locked(*w) == &top) dc_apply_locked(*w, c.record);
    }
}

// Hands out a DC of one of three sorts: the window's own, its class's, or a new one that
// pf_release_dc deletes. A region is copied into the record. The answer is 0 when the surface or
// the DC cannot be made.
HDC dc_get_locked(Window& w, const ClipRegion* region, bool exclude, uint32_t flags, bool paint) {
    uint32_t class_style = w.cls->style;
    if (flags & dcx_use_style) {
        // The clipping bits are taken from the window's style in place of the caller's.
        // PF_DCX_WINDOW survives, and it also rules out clipping to the parent, which concerns the
        // client area alone.
        flags &= ~(PF_DCX_CLIPCHILDREN | PF_DCX_CLIPSIBLINGS | PF_DCX_PARENTCLIP | dcx_use_style);
        if (w.style & PF_WS_CLIPCHILDREN) flags |= PF_DCX_CLIPCHILDREN;
        if (w.style & PF_WS_CLIPSIBLINGS) flags |= PF_DCX_CLIPSIBLINGS;
        if ((class_style & PF_CS_PARENTDC) && !(flags & PF_DCX_WINDOW) && w.parent) flags |= PF_DCX_PARENTCLIP;
    }
    WindowDc record;
    record.flags = flags & ~(PF_DCX_CACHE | PF_DCX_INTERSECTRGN | PF_DCX_EXCLUDERGN);
    record.kind = paint ? WindowDc::Kind::paint : WindowDc::Kind::cache;
    if (region) {
        record.has_region = true;
        record.exclude = exclude;
        record.region = *region;
    }
    Window& top = root_locked(w);
    HBITMAP surface = surface_locked(top);
    if (!surface) return 0;
    PaintState& ps = paint_state_locked(w);
    // Own and class DCs are the client area's (GetDC and BeginPaint): a
    // window DC (GetWindowDC, DCX_WINDOW) always comes from the cache, as
    // on Windows, so drawing the frame never moves an own DC's origin or
    // touches its attributes.
    bool cache = (flags & (PF_DCX_CACHE | PF_DCX_WINDOW)) != 0;
    if (!cache && (class_style & PF_CS_OWNDC)) {
        // One DC for the window's life; its attributes stay.
        for (WindowDc& d : ps.dcs) {
            if (d.kind != WindowDc::Kind::own) continue;
            HDC dc = d.dc;
            record.dc = dc;
            record.kind = WindowDc::Kind::own;
            // The whole record is replaced, so a region or flags from an earlier request do not
            // linger in this one.
            d = record;
            dc_apply_locked(w, d);
            return dc;
        }
        // The first request falls through to the creation below; the record is stored as own, and
        // the loop above finds it from then on.
        record.kind = WindowDc::Kind::own;
    } else if (!cache && (class_style & PF_CS_CLASSDC)) {
        ClassDc& c = class_dcs()[w.cls];
        if (!c.dc) c.dc = pf_create_surface_dc(surface);
        if (!c.dc) return 0;
        record.dc = c.dc;
        record.kind = WindowDc::Kind::own;
        c.hwnd = w.hwnd;
        c.record = record;
        dc_apply_locked(w, c.record);
        return c.dc;
    }
    record.dc = pf_create_surface_dc(surface);
    if (!record.dc) return 0;
    dc_apply_locked(w, record);
    ps.dcs.push_back(std::move(record));
    return ps.dcs.back().dc;
}

namespace {

// Looks through the window and all its descendants for a paint that has begun and not ended.
bool tree_painting_locked(const Window& w) {
    if (w.paint && w.paint->painting > 0) return true;
    for (HWND h : w.children)
        if (const Window* c = window_locked(h))
            if (tree_painting_locked(*c)) return true;
    return false;
}

}  // namespace

// Answers a COLORREF: the class brush's colour, or the system window colour when there is no
// brush, a null brush or one that cannot be read. A brush value of 6 that is no GDI object stands
// for system colour 5.
COLORREF background_color_locked(const Window& w) {
    HBRUSH brush = w.cls ? w.cls->background : 0;
    // A system colour's index + 1 stands for its brush.
    if (brush != 0 && brush <= 31 && pf_get_object_type(brush) == 0) return pf_get_sys_color(int32_t(brush) - 1);
    PfLogBrush lb;
    if (brush != 0 && pf_get_object_brush(brush, &lb) && lb.style != PF_BS_NULL) return lb.color & 0xFFFFFF;
    return pf_get_sys_color(PF_COLOR_WINDOW);
}

// Shares the frame, so a holder keeps it alive after the window is gone. Its contents change under
// the frame's own lock, not the table's.
std::shared_ptr<Presented> presented_locked(Window& top) { return top.paint ? top.paint->presented : nullptr; }

// Adds the window's area to what awaits showing and, once nobody in the tree is painting, copies
// it from the surface to the presented frame. pf_release_dc calls it with `painting` false, which
// leaves the paint count alone.
void present_drawn_locked(Window& w, bool painting) {
    if (!display_active()) return;
    Window& top = root_locked(w);
    PaintState& ps = paint_state_locked(top);
    if (painting && w.paint && w.paint->painting > 0) --w.paint->painting;
    PfPoint at = surface_at_locked(w, top);
    PfRect area{at.x, at.y, at.x + std::max(0, width(w.rect)), at.y + std::max(0, height(w.rect))};
    PfRect& p = ps.pending;
    // An empty pending area is replaced, not joined, or its zeros would stretch the union to the
    // surface's corner. Otherwise both are enclosed: (0, 0, 10, 10) and (20, 5, 30, 15) give (0,
    // 0, 30, 15).
    if (p.right <= p.left || p.bottom <= p.top) p = area;
    else p = PfRect{std::min(p.left, area.left), std::min(p.top, area.top), std::max(p.right, area.right),
                    std::max(p.bottom, area.bottom)};
    // A frame half painted never reaches the screen: what was drawn waits
    // for the last EndPaint of the tree.
    if (tree_painting_locked(top)) return;
    auto* b = ps.surface ? gdi::handle_as<gdi::Bitmap>(ps.surface, PF_OBJ_BITMAP) : nullptr;
    if (!b) return;
    if (!ps.presented) ps.presented = std::make_shared<Presented>();
    Presented& f = *ps.presented;
    cairo_surface_flush(b->surface);
    {
        // The frame's lock is held for the copy alone and let go before the display is told.
        std::lock_guard<std::mutex> guard(f.lock);
        f.background = background_color_locked(top);
        int32_t cw = b->pixels.width, ch = b->pixels.height;
        if (f.width != cw || f.height != ch) {
            // The old frame stays at the top left; the rest is background
            // until drawn.
            uint32_t bg = ((f.background & 0xFF) << 16) | (f.background & 0xFF00) | ((f.background >> 16) & 0xFF);
            // COLORREF keeps red in the low byte and the frame keeps blue there, so the two are
            // swapped: 0x112233 fills as 0x332211.
            std::vector<uint32_t> fresh(size_t(cw) * size_t(ch), bg);
            for (int32_t y = 0; y < std::min(ch, f.height); ++y)
                std::memcpy(&fresh[size_t(y) * size_t(cw)], &f.pixels[size_t(y) * size_t(f.width)],
                            size_t(std::min(cw, f.width)) * 4);
            f.pixels.swap(fresh);
            f.width = cw;
            f.height = ch;
        }
        // The pending area may reach past the surface, as a child can stick out of its parent, so
        // it is cut to the bitmap before the rows are copied.
        PfRect copy{std::max(0, p.left), std::max(0, p.top), std::min(cw, p.right), std::min(ch, p.bottom)};
        for (int32_t y = copy.top; y < copy.bottom; ++y)
            std::memcpy(&f.pixels[size_t(y) * size_t(cw) + size_t(copy.left)], b->pixels.row(y) + copy.left,
                        size_t(std::max(0, copy.right - copy.left)) * 4);
    }
    p = PfRect{};
    display_surface_drawn(w.hwnd);
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

namespace {

HDC screen_dc() {
    // Before the lock: the display's start takes it (its first screen).
    pf_display_consult();
    std::lock_guard<std::mutex> guard(table().lock);
    Desktop& d = desktop();
    PfScreen screen = pf_gdi_screen();
    if (!d.surface) d.surface = bitmap_new(screen.width, screen.height);
    if (!d.surface) return 0;
    HDC dc = pf_create_surface_dc(d.surface);
    if (dc) d.dcs.push_back(dc);
    return dc;
}

}  // namespace

HDC pf_get_dc_ex(HWND hwnd, HRGN clip, uint32_t flags) {
    if (!hwnd) return screen_dc();
    ClipRegion region;
    bool has_region = false;
    // A region counts only when a flag says how to use it and the handle really is a region;
    // otherwise the request goes on without one.
    if ((flags & (PF_DCX_INTERSECTRGN | PF_DCX_EXCLUDERGN)) && clip && pf_get_object_type(clip) == PF_OBJ_REGION) {
        // Copied: the caller's region stays the caller's.
        if (auto* r = gdi::handle_as<gdi::Region>(clip, PF_OBJ_REGION)) region = r->region, has_region = true;
    }
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    return dc_get_locked(*w, has_region ? &region : nullptr, (flags & PF_DCX_EXCLUDERGN) != 0, flags, false);
}

HDC pf_get_dc(HWND hwnd) { return pf_get_dc_ex(hwnd, 0, dcx_use_style); }

HDC pf_get_window_dc(HWND hwnd) { return pf_get_dc_ex(hwnd, 0, dcx_use_style | PF_DCX_WINDOW); }

// Releasing is also what shows drawing done outside a paint. Own and class DCs outlive the call
// and cached ones are deleted; the answer is 1 for a DC that was found and 0 for one that was not.
int32_t pf_release_dc(HWND hwnd, HDC dc) {
    HDC gone = 0;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Desktop& d = desktop();
        auto it = std::find(d.dcs.begin(), d.dcs.end(), dc);
        // A screen DC is recognised by itself, whatever window handle came with it.
        if (it != d.dcs.end()) {
            d.dcs.erase(it);
            gone = dc;
        } else {
            Window* w = window_locked(hwnd);
            if (!w) {
                pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            for (auto& [cls, c] : class_dcs())
                if (c.dc == dc) {
                    present_drawn_locked(*w, false);
                    return 1;
                }
            if (!w->paint) return 0;
            auto& dcs = w->paint->dcs;
            auto r = std::find_if(dcs.begin(), dcs.end(), [&](const WindowDc& x) { return x.dc == dc; });
            if (r == dcs.end()) return 0;
            present_drawn_locked(*w, false);
            if (r->kind == WindowDc::Kind::own) {
                // The region belonged to that one request, so the clip is worked out again without
                // it.
                if (r->has_region) {
                    r->has_region = false;
                    dc_apply_locked(*w, *r);
                }
                return 1;
            }
            gone = dc;
            dcs.erase(r);
        }
    }
    pf_delete_dc(gone);
    return 1;
}

bool pf_print_window(HWND hwnd, HDC dc, uint32_t flags) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (pf_get_object_type(dc) != PF_OBJ_DC && pf_get_object_type(dc) != PF_OBJ_MEMDC) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    // Copies from the shared surface, not by asking the window to paint, so the result is what was
    // last drawn there, including any children or siblings lying over the window.
    Window& top = root_locked(*w);
    HBITMAP surface = surface_locked(top);
    if (!surface) return false;
    PfPoint at = surface_at_locked(*w, top);
    PfRect area = (flags & PF_PW_CLIENTONLY) ? client_at(*w, at) : moved(PfRect{0, 0, width(w->rect), height(w->rect)}, at);
    HDC src = pf_create_surface_dc(surface);
    if (!src) return false;
    // The source reads what the surface holds, clipped to nothing.
    gdi::dc_window_set(src, surface, PfPoint{area.left, area.top}, nullptr);
    bool ok = pf_bit_blt(dc, 0, 0, width(area), height(area), src, 0, 0, PF_SRCCOPY);
    pf_delete_dc(src);
    return ok;
}

// Fills `out` row by row with width times height pixels; `area` is relative to the window's top
// left, not its client area. The top byte is cleared, and places outside the surface read as 0.
bool pf_win_surface_pixels(HWND hwnd, const PfRect& area, uint32_t* out) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (!out || width(area) <= 0 || height(area) <= 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    Window& top = root_locked(*w);
    HBITMAP surface = surface_locked(top);
    auto* b = surface ? gdi::handle_as<gdi::Bitmap>(surface, PF_OBJ_BITMAP) : nullptr;
    if (!b) return false;
    cairo_surface_flush(b->surface);
    PfPoint at = surface_at_locked(*w, top);
    for (int32_t y = 0; y < height(area); ++y) {
        int32_t sy = at.y + area.top + y;
        for (int32_t x = 0; x < width(area); ++x) {
            int32_t sx = at.x + area.left + x;
            bool inside = sx >= 0 && sy >= 0 && sx < b->pixels.width && sy < b->pixels.height;
            out[size_t(y) * size_t(width(area)) + size_t(x)] = inside ? b->pixels.row(sy)[sx] & 0xFFFFFFu : 0;
        }
    }
    return true;
}

bool pf_set_layered_window_attributes(HWND hwnd, COLORREF key, uint8_t alpha, uint32_t flags) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (!(w->ex_style & PF_WS_EX_LAYERED) || (flags & ~(PF_LWA_COLORKEY | PF_LWA_ALPHA))) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The values are kept on the window itself, and layered_set marks them as given, so that the
    // getter can refuse a layered window that never had any set.
    PaintState& ps = paint_state_locked(*w);
    ps.layered_set = true;
    ps.layered_key = key;
    ps.layered_alpha = alpha;
    ps.layered_flags = flags;
    display_window_changed(hwnd);
    return true;
}

bool pf_get_layered_window_attributes(HWND hwnd, COLORREF* key, uint8_t* alpha, uint32_t* flags) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    if (!(w->ex_style & PF_WS_EX_LAYERED) || !w->paint || !w->paint->layered_set) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (key) *key = w->paint->layered_key;
    if (alpha) *alpha = w->paint->layered_alpha;
    if (flags) *flags = w->paint->layered_flags;
    return true;
}

}  // namespace kx
