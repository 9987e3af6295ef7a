// Non-client areas: frames by style, hit testing, finding the window under
// a point, shape regions, the default procedure's non-client, mouse and
// cursor handling, and where a maximised window goes.

#include "platform/win/pf_win_nc.h"

#include <algorithm>
#include <atomic>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

// Rectangles here are half open: right and bottom lie one past the last pixel. Nothing is clamped,
// so an inverted rectangle gives a negative width, which callers must expect.
int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }
// Because right and bottom are excluded, two touching rectangles do not both claim a pixel, and an
// empty or inverted one contains no point. The hit tests below rely on that: a part that is absent
// is an empty rectangle and simply does not match.
bool contains(const PfRect& r, PfPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
PfRect offset(const PfRect& r, int32_t dx, int32_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

int32_t sm(int32_t index, uint32_t dpi) { return pf_get_system_metrics_for_dpi(index, dpi); }

// WM_PRINT with PRF_NONCLIENT draws the frame as WM_NCPAINT does.
[[maybe_unused]] const NcPrintFn g_previous_nc_print = nc_print_hook_set(frame_draw);

// The parts of a window's frame by its styles.
struct Frame {
    int32_t border = 0;    // each side
    bool sizing = false;   // WS_THICKFRAME
    int32_t caption = 0;   // below the top border
    int32_t edge = 0;      // the client edge, each side
    bool tool = false;
};

// The widest frame wins, so the order of the tests matters: a sizable window usually carries
// WS_DLGFRAME and WS_BORDER as well, and must get the sizing frame, not the fixed one. Painting,
// hit testing and the client rectangle all measure with this function, which keeps them in step.
Frame frame_of(uint32_t style, uint32_t ex_style, uint32_t dpi) {
    Frame f;
    if (style & PF_WS_THICKFRAME) {
        f.border = sm(PF_SM_CXSIZEFRAME, dpi) + sm(PF_SM_CXPADDEDBORDER, dpi);
        f.sizing = true;
    } else if ((style & PF_WS_DLGFRAME) || (ex_style & PF_WS_EX_DLGMODALFRAME)) {
        f.border = sm(PF_SM_CXFIXEDFRAME, dpi);
    } else if ((style & PF_WS_BORDER) || (ex_style & PF_WS_EX_STATICEDGE)) {
        f.border = sm(PF_SM_CXBORDER, dpi);
    }
    f.tool = (ex_style & PF_WS_EX_TOOLWINDOW) != 0;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for a nonzero result
    // would give a caption to a window that has just one of them.
    if ((style & PF_WS_CAPTION) == PF_WS_CAPTION) f.caption = sm(f.tool ? PF_SM_CYSMCAPTION : PF_SM_CYCAPTION, dpi);
    if (ex_style & PF_WS_EX_CLIENTEDGE) f.edge = sm(PF_SM_CXEDGE, dpi);
    return f;
}

// The window less its frame, caption and client edge.
PfRect inside(const PfRect& window, const Frame& f) {
    // The caption is taken off the top alone. With border 8, edge 2 and caption 23, a window of
    // 0,0,200,100 leaves 10,33,190,90. A window smaller than its frame comes out inverted;
    // default_client_rect straightens that out for its callers.
    int32_t in = f.border + f.edge;
    return PfRect{window.left + in, window.top + in + f.caption, window.right - in, window.bottom - in};
}

// The scroll bars' places inside `area` (the window less frame, caption
// and edge); empty when the style has none or there is no room.
struct Bars {
    PfRect vscroll, hscroll, corner;
    PfRect client;
};

// Cuts the client area down first and then places the bars against what is left, so both stop
// short of the corner they share. With 17-pixel bars an area of 0,0,100,80 gives client 0,0,83,63,
// vertical bar 83,0,100,63, horizontal bar 0,63,83,80 and corner 83,63,100,80.
Bars bars_of(const PfRect& area, uint32_t style, uint32_t ex_style, uint32_t dpi) {
    Bars b;
    b.client = area;
    int32_t cx = sm(PF_SM_CXVSCROLL, dpi), cy = sm(PF_SM_CYHSCROLL, dpi);
    // A bar that does not fit is dropped and takes no space from the client area. One that fits
    // exactly is kept and leaves the client area empty.
    bool v = (style & PF_WS_VSCROLL) && width(area) >= cx;
    bool h = (style & PF_WS_HSCROLL) && height(area) >= cy;
    bool left = (ex_style & PF_WS_EX_LEFTSCROLLBAR) != 0;
    if (v) {
        if (left) b.client.left += cx; else b.client.right -= cx;
    }
    if (h) b.client.bottom -= cy;
    if (v) b.vscroll = left ? PfRect{area.left, area.top, area.left + cx, b.client.bottom}
                            : PfRect{b.client.right, area.top, area.right, b.client.bottom};
    if (h) b.hscroll = PfRect{b.client.left, b.client.bottom, b.client.right, area.bottom};
    if (v && h) b.corner = left ? PfRect{area.left, b.client.bottom, b.client.left, area.bottom}
                                : PfRect{b.client.right, b.client.bottom, area.right, area.bottom};
    return b;
}

// The caption's buttons and icon, Windows 10's places.
struct CaptionParts {
    PfRect bar;
    PfRect icon, min, max, close;  // empty when absent
};

// Lays the buttons out from the right end leftwards, each starting where the last one ended. With
// a bar from 8 to 192 and 36-pixel buttons, close is 156 to 192, maximise 120 to 156 and minimise
// 84 to 120. The left sides are held at the bar's start, so in a narrow caption the buttons shrink
// to empty rather than leave the bar.
CaptionParts caption_of(const PfRect& window, uint32_t style, uint32_t ex_style, const Frame& f, uint32_t dpi) {
    CaptionParts c;
    if (f.caption == 0) return c;
    c.bar = PfRect{window.left + f.border, window.top + f.border, window.right - f.border,
                   window.top + f.border + f.caption};
    if (!(style & PF_WS_SYSMENU)) return c;
    int32_t bw = sm(f.tool ? PF_SM_CXSMSIZE : PF_SM_CXSIZE, dpi);
    int32_t bh = f.caption - 1;  // the caption's last row is its bottom line
    int32_t right = c.bar.right;
    c.close = PfRect{std::max(c.bar.left, right - bw), c.bar.top, right, c.bar.top + bh};
    right = c.close.left;
    // Either box style brings both buttons. The one whose style is missing is still drawn and hit,
    // but click_command answers 0 for it.
    if (!f.tool && (style & (PF_WS_MINIMIZEBOX | PF_WS_MAXIMIZEBOX))) {
        c.max = PfRect{std::max(c.bar.left, right - bw), c.bar.top, right, c.bar.top + bh};
        right = c.max.left;
        c.min = PfRect{std::max(c.bar.left, right - bw), c.bar.top, right, c.bar.top + bh};
    }
    // Without an icon the left end of the bar belongs to the caption: hit_test answers HTCAPTION
    // there and the title starts at the bar's edge.
    if (!f.tool && !(ex_style & PF_WS_EX_DLGMODALFRAME)) {
        int32_t side = sm(PF_SM_CYSIZE, dpi);
        c.icon = PfRect{c.bar.left, c.bar.top, std::min(c.bar.left + side, c.min.left ? c.min.left : c.close.left),
                        c.bar.top + bh};
    }
    return c;
}

// A window's place on the screen, as hit testing needs it.
struct Placed {
    // A copy taken under the table lock, so that hit_test can work it through after the lock is
    // released.
    PfRect window;  // screen
    PfRect client;  // screen
    uint32_t style = 0;
    uint32_t ex_style = 0;
    bool in_shape = true;  // the point is inside the shape region
};

// A child's rectangle counts from its parent's client origin, so that origin is added; without a
// live parent the rectangle is taken as screen coordinates already. The caller holds the table
// lock.
PfRect window_screen_locked(const Window& w) {
    if (Window* p = window_locked(w.parent)) {
        PfPoint o = client_origin_screen_locked(*p);
        return offset(w.rect, o.x, o.y);
    }
    return w.rect;
}

// The shape region counts from the window's top left corner, frame included, not from the client
// area. For a window at 100,50 the screen point 130,60 is looked up as 30,10. A window without a
// region is its whole rectangle.
bool in_shape_locked(const Window& w, const PfRect& window_screen, PfPoint p) {
    return !w.window_region || pf_pt_in_region(w.window_region, p.x - window_screen.left, p.y - window_screen.top);
}

// Takes the table lock itself, so it must not be called with the lock held. False means the handle
// names no window, and out is then left as it was.
bool placed_of(HWND hwnd, PfPoint p, Placed* out) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    out->window = window_screen_locked(*w);
    PfPoint o = client_origin_screen_locked(*w);
    // Only the size of the stored client rectangle is used; its place comes from the screen
    // origin.
    out->client = PfRect{o.x, o.y, o.x + width(w->client), o.y + height(w->client)};
    out->style = w->style;
    out->ex_style = w->ex_style;
    out->in_shape = in_shape_locked(*w, out->window, p);
    return true;
}

// Expects a point already known to lie in the border band; the last return takes what remains as
// the right edge. The corner zones reach further along the edges than the border is thick, to make
// them easier to grab. For a window of 0,0,200,100 with border 8 and corner 30, the point 20,3 is
// HTTOPLEFT, 60,3 is HTTOP and 3,50 is HTLEFT.
int32_t sizing_code(const PfRect& r, PfPoint p, int32_t border, int32_t corner) {
    bool left = p.x < r.left + border, right = p.x >= r.right - border;
    bool top = p.y < r.top + border, bottom = p.y >= r.bottom - border;
    bool near_left = p.x < r.left + corner, near_right = p.x >= r.right - corner;
    bool near_top = p.y < r.top + corner, near_bottom = p.y >= r.bottom - corner;
    // Corners come before edges, as a point in a corner also satisfies an edge test. In a window
    // so small that the corner zones overlap, the top ones win over the bottom ones, and left over
    // right.
    if ((top && near_left) || (left && near_top)) return PF_HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return PF_HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return PF_HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return PF_HTBOTTOMRIGHT;
    if (top) return PF_HTTOP;
    if (bottom) return PF_HTBOTTOM;
    if (left) return PF_HTLEFT;
    return PF_HTRIGHT;
}

// Works from the outside in: shape, client area, border, caption, client edge, scroll bars. Each
// step relies on the earlier ones having returned, so the tests cannot be reordered freely.
int32_t hit_test(const Placed& pl, PfPoint p) {
    const PfRect& r = pl.window;
    if (!contains(r, p) || !pl.in_shape) return PF_HTNOWHERE;
    // A minimised window has no parts to tell apart; as a caption throughout, it can be dragged,
    // and a double click restores it.
    if (pl.style & PF_WS_MINIMIZE) return PF_HTCAPTION;
    // The client rectangle the window really has is asked before the frame worked out from its
    // styles, so where the two overlap the client area wins.
    if (contains(pl.client, p)) return PF_HTCLIENT;
    uint32_t dpi = pf_get_dpi_for_system();
    Frame f = frame_of(pl.style, pl.ex_style, dpi);
    PfRect framed{r.left + f.border, r.top + f.border, r.right - f.border, r.bottom - f.border};
    if (!contains(framed, p)) {
        // A maximised window keeps its border but answers HTBORDER for it, which click_command
        // turns into no command, so its edges cannot be dragged.
        if (f.sizing && !(pl.style & PF_WS_MAXIMIZE))
            return sizing_code(r, p, f.border, f.border + sm(PF_SM_CYSIZE, dpi));
        return PF_HTBORDER;
    }
    CaptionParts c = caption_of(r, pl.style, pl.ex_style, f, dpi);
    // The buttons end one row above the bar's bottom, so a point on that last row falls through to
    // HTCAPTION, even below the close button.
    if (contains(c.bar, p)) {
        if (contains(c.close, p)) return PF_HTCLOSE;
        if (contains(c.max, p)) return PF_HTMAXBUTTON;
        if (contains(c.min, p)) return PF_HTMINBUTTON;
        if (contains(c.icon, p)) return PF_HTSYSMENU;
        return PF_HTCAPTION;
    }
    PfRect area = inside(r, f);
    if (!contains(area, p)) return PF_HTBORDER;  // the client edge
    Bars b = bars_of(area, pl.style, pl.ex_style, dpi);
    if (contains(b.vscroll, p)) return PF_HTVSCROLL;
    if (contains(b.hscroll, p)) return PF_HTHSCROLL;
    // The corner between the bars works as a size grip on the same terms as the border: a sizing
    // frame, and not maximised.
    if (contains(b.corner, p)) return f.sizing && !(pl.style & PF_WS_MAXIMIZE) ? PF_HTSIZE : PF_HTNOWHERE;
    // Reached when the window's client area is smaller than the one its styles would give and the
    // point lies in the difference.
    return PF_HTNOWHERE;
}

// The deepest visible window under the point, passing over the windows in
// skip (with their children) and, when only_thread is set, the windows of
// other threads.
HWND search_locked(PfPoint p, const std::vector<HWND>& skip, uint32_t only_thread) {
    auto candidate = [&](Window* w, bool child) {
        if (!w || !(w->style & PF_WS_VISIBLE)) return false;
        // A disabled child is passed over, and the point falls to a sibling beneath it or to the
        // parent. A disabled top-level window is still found, so that it shields what lies behind
        // it.
        if (child && (w->style & PF_WS_DISABLED)) return false;
        if (only_thread && w->thread != only_thread) return false;
        // Skipping a window also skips its children, since the descent below reaches a child only
        // through its parent.
        if (std::find(skip.begin(), skip.end(), w->hwnd) != skip.end()) return false;
        PfRect r = window_screen_locked(*w);
        return contains(r, p) && in_shape_locked(*w, r, p);
    };
    Window* found = nullptr;
    // The first match ends the walk, so the list has to run from the topmost window down. The same
    // holds for the children lists.
    for (HWND h : table().top) {
        Window* w = window_locked(h);
        if (candidate(w, false)) {
            found = w;
            break;
        }
    }
    // Goes down one level a round. A child counts only inside its parent's client area, so a point
    // on the frame stops at the window that owns the frame, and a minimised window is not searched
    // for children.
    while (found && !(found->style & PF_WS_MINIMIZE)) {
        PfPoint o = client_origin_screen_locked(*found);
        PfRect client{o.x, o.y, o.x + width(found->client), o.y + height(found->client)};
        if (!contains(client, p)) break;
        Window* next = nullptr;
        for (HWND h : found->children) {
            Window* c = window_locked(h);
            if (candidate(c, true)) {
                next = c;
                break;
            }
        }
        if (!next) break;
        found = next;
    }
    return found ? found->hwnd : 0;
}

// Takes the point in the parent's client coordinates and looks at direct children alone, without
// descending and without sending WM_NCHITTEST. A point outside the client area gives 0; one inside
// it that meets no child gives the parent itself.
HWND child_from_point(HWND parent, PfPoint p, uint32_t flags) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(parent);
    if (!w) return 0;
    if (!contains(PfRect{0, 0, width(w->client), height(w->client)}, p)) return 0;
    PfPoint o = client_origin_screen_locked(*w);
    PfPoint screen{p.x + o.x, p.y + o.y};
    for (HWND h : w->children) {
        Window* c = window_locked(h);
        if (!c) continue;
        if ((flags & PF_CWP_SKIPINVISIBLE) && !(c->style & PF_WS_VISIBLE)) continue;
        if ((flags & PF_CWP_SKIPDISABLED) && (c->style & PF_WS_DISABLED)) continue;
        if ((flags & PF_CWP_SKIPTRANSPARENT) && (c->ex_style & PF_WS_EX_TRANSPARENT)) continue;
        // Two coordinate systems meet here: the child's rectangle counts from the parent's client
        // area, like p, while the shape test wants the screen point.
        if (contains(c->rect, p) && in_shape_locked(*c, window_screen_locked(*c), screen)) return h;
    }
    return parent;
}

// The reverse of inside: grows a wanted client rectangle to the window that holds it. With border
// 8, no edge and caption 23, the client 0,0,300,200 becomes -8,-31,308,208. Scroll bars are not
// counted even when the style has them, as with AdjustWindowRect, and a menu is taken as a single
// row.
bool adjust(PfRect* rect, uint32_t style, bool menu, uint32_t ex_style, uint32_t dpi) {
    if (!rect || dpi == 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    Frame f = frame_of(style, ex_style, dpi);
    int32_t in = f.border + f.edge;
    rect->left -= in;
    rect->right += in;
    rect->top -= in + f.caption + (menu ? sm(PF_SM_CYMENU, dpi) : 0);
    rect->bottom += in;
    return true;
}

// What the default procedure needs to know of a window, copied under the lock so that messages can
// be sent after it is released. A procedure called with the lock held would block as soon as it
// asked the table for something.
struct Basics {
    uint32_t style = 0;
    uint32_t ex_style = 0;
    HWND parent = 0;
    HCURSOR class_cursor = 0;
};

bool basics_of(HWND hwnd, Basics* out) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return false;
    out->style = w->style;
    out->ex_style = w->ex_style;
    // A parent is reported for WS_CHILD windows alone. Messages handed upwards by nc_default
    // therefore stop at the top-level window.
    out->parent = (w->style & PF_WS_CHILD) ? w->parent : 0;
    out->class_cursor = w->cls->cursor;
    return true;
}

uint32_t sizing_cursor(int32_t hit) {
    switch (hit) {
        case PF_HTLEFT:
        case PF_HTRIGHT: return PF_IDC_SIZEWE;
        case PF_HTTOP:
        case PF_HTBOTTOM: return PF_IDC_SIZENS;
        case PF_HTTOPLEFT:
        case PF_HTBOTTOMRIGHT:
        case PF_HTSIZE: return PF_IDC_SIZENWSE;
        case PF_HTTOPRIGHT:
        case PF_HTBOTTOMLEFT: return PF_IDC_SIZENESW;
        default: return PF_IDC_ARROW;
    }
}

// The system command a click on a non-client part asks for; 0 for none.
uint32_t click_command(int32_t hit, uint32_t style) {
    // The result goes into the wParam of WM_SYSCOMMAND, whose low four bits are free for details.
    // HTLEFT is 10 and gives edge 1; HTBOTTOMRIGHT is 17 and gives edge 8. Receivers must mask
    // with 0xFFF0 before they compare commands.
    switch (hit) {
        case PF_HTCAPTION: return PF_SC_MOVE | uint32_t(PF_HTCAPTION);
        case PF_HTLEFT:
        case PF_HTRIGHT:
        case PF_HTTOP:
        case PF_HTTOPLEFT:
        case PF_HTTOPRIGHT:
        case PF_HTBOTTOM:
        case PF_HTBOTTOMLEFT:
        case PF_HTBOTTOMRIGHT:
            // The low bits say which edge (WMSZ_LEFT 1 ... WMSZ_BOTTOMRIGHT 8).
            return PF_SC_SIZE | uint32_t(hit - PF_HTLEFT + 1);
        // The button can be there without its style, because caption_of places minimise and
        // maximise together; the click then asks for nothing.
        case PF_HTMINBUTTON: return (style & PF_WS_MINIMIZEBOX) ? PF_SC_MINIMIZE : 0;
        case PF_HTMAXBUTTON:
            if (!(style & PF_WS_MAXIMIZEBOX)) return 0;
            return (style & PF_WS_MAXIMIZE) ? PF_SC_RESTORE : PF_SC_MAXIMIZE;
        case PF_HTCLOSE: return (style & PF_WS_SYSMENU) ? PF_SC_CLOSE : 0;
        default: return 0;
    }
}

void fill(HDC dc, const PfRect& r, int32_t color) {
    // Empty and inverted rectangles are dropped here, which lets callers pass absent scroll bars
    // and zero-width bands without checking.
    if (r.right > r.left && r.bottom > r.top) pf_fill_rect(dc, r, pf_get_sys_color_brush(color));
}

// The four bands between outer and inner.
void fill_bands(HDC dc, const PfRect& outer, const PfRect& inner, int32_t color) {
    // The top and bottom bands take the full width and the side bands only the rows between, so no
    // pixel is filled twice.
    fill(dc, PfRect{outer.left, outer.top, outer.right, inner.top}, color);
    fill(dc, PfRect{outer.left, inner.bottom, outer.right, outer.bottom}, color);
    fill(dc, PfRect{outer.left, inner.top, inner.left, inner.bottom}, color);
    fill(dc, PfRect{inner.right, inner.top, outer.right, inner.bottom}, color);
}

// A one-pixel edge: top and left in one colour, bottom and right in another.
void edge(HDC dc, const PfRect& r, int32_t top_left, int32_t bottom_right) {
    // The bottom and right sides are painted last and so own the top right and bottom left corner
    // pixels.
    fill(dc, PfRect{r.left, r.top, r.right, r.top + 1}, top_left);
    fill(dc, PfRect{r.left, r.top, r.left + 1, r.bottom}, top_left);
    fill(dc, PfRect{r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
    fill(dc, PfRect{r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

// As in GDI, the end point itself is not drawn. The glyphs below are measured for that: a line
// from x to x + s covers s pixels.
void line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    pf_move_to_ex(dc, x0, y0, nullptr);
    pf_line_to(dc, x1, y1);
}

enum class Glyph { close, maximize, restore, minimize };

// A caption button's glyph, centred, half the button's height across.
void glyph(HDC dc, const PfRect& r, Glyph g) {
    // Clearing the low bit keeps the size even: a button 22 pixels high gives 11, then 10. The
    // floor of 2 means something is drawn even for an empty rectangle, so callers must test for an
    // absent button themselves.
    int32_t s = std::max(2, (r.bottom - r.top) / 2) & ~1;
    int32_t x = r.left + (r.right - r.left - s) / 2, y = r.top + (r.bottom - r.top - s) / 2;
    switch (g) {
        case Glyph::close:
            line(dc, x, y, x + s, y + s);
            // Starts on the last column and aims one before the first, so that this diagonal
            // covers the same s columns as the other although its end point is left out.
            line(dc, x + s - 1, y, x - 1, y + s);
            break;
        case Glyph::maximize:
            // One closed path: the pixel each line leaves out at its end is drawn as the start of
            // the next one.
            pf_move_to_ex(dc, x, y, nullptr);
            pf_line_to(dc, x + s - 1, y);
            pf_line_to(dc, x + s - 1, y + s - 1);
            pf_line_to(dc, x, y + s - 1);
            pf_line_to(dc, x, y);
            break;
        case Glyph::restore: {
            // Two outlines of equal size, shifted by a quarter. With s 10 the shift is 2: the back
            // one spans x+2 to x+10 and y to y+8, the front one x to x+8 and y+2 to y+10. Neither
            // is filled, so both show completely.
            int32_t d = std::max(1, s / 4);
            PfRect back{x + d, y, x + s, y + s - d}, front{x, y + d, x + s - d, y + s};
            for (const PfRect& b : {back, front}) {
                pf_move_to_ex(dc, b.left, b.top, nullptr);
                pf_line_to(dc, b.right - 1, b.top);
                pf_line_to(dc, b.right - 1, b.bottom - 1);
                pf_line_to(dc, b.left, b.bottom - 1);
                pf_line_to(dc, b.left, b.top);
            }
            break;
        }
        case Glyph::minimize: line(dc, x, y + s / 2, x + s, y + s / 2); break;
    }
}

}  // namespace

// Draws with the window's own top left corner as 0,0, so dc must be one for the whole window and
// not for its client area. The state is copied under the lock and the drawing done without it. A
// dead window draws nothing.
void frame_draw(HWND hwnd, HDC dc) {
    PfRect r;
    uint32_t style = 0, ex_style = 0;
    bool active = false;
    std::u16string title;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return;
        r = PfRect{0, 0, width(w->rect), height(w->rect)};
        style = w->style;
        ex_style = w->ex_style;
        // The state WM_NCACTIVATE stored last, not a fresh look at which window is active.
        active = w->caption_active;
        title = w->text;
    }
    uint32_t dpi = pf_get_dpi_for_system();
    Frame f = frame_of(style, ex_style, dpi);
    // The frame: a dark outer line, the rest in the border colour.
    if (f.border > 0) {
        PfRect in{r.left + f.border, r.top + f.border, r.right - f.border, r.bottom - f.border};
        int32_t face = f.sizing ? (active ? PF_COLOR_ACTIVEBORDER : PF_COLOR_INACTIVEBORDER) : PF_COLOR_BTNFACE;
        // Starts one pixel in and leaves the outermost ring to the dark line. With a border of 1
        // the outer and inner rectangles are the same here, all four bands are empty, and the dark
        // line is the whole frame.
        fill_bands(dc, PfRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, in, face);
        fill_bands(dc, r, PfRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, PF_COLOR_WINDOWFRAME);
    }
    // The caption, its bottom line in the border colour.
    CaptionParts c = caption_of(r, style, ex_style, f, dpi);
    if (f.caption > 0) {
        fill(dc, PfRect{c.bar.left, c.bar.top, c.bar.right, c.bar.bottom - 1},
             active ? PF_COLOR_ACTIVECAPTION : PF_COLOR_INACTIVECAPTION);
        fill(dc, PfRect{c.bar.left, c.bar.bottom - 1, c.bar.right, c.bar.bottom}, PF_COLOR_BTNFACE);
        COLORREF ink = pf_get_sys_color(active ? PF_COLOR_CAPTIONTEXT : PF_COLOR_INACTIVECAPTIONTEXT);
        HPEN pen = pf_create_pen(PF_PS_SOLID, 1, ink);
        HGDIOBJ old_pen = pf_select_object(dc, pen);
        // An absent button must be caught here, since glyph would still draw its smallest size for
        // an empty rectangle.
        if (!(c.close.right <= c.close.left)) glyph(dc, c.close, Glyph::close);
        if (!(c.max.right <= c.max.left)) glyph(dc, c.max, (style & PF_WS_MAXIMIZE) ? Glyph::restore : Glyph::maximize);
        if (!(c.min.right <= c.min.left)) glyph(dc, c.min, Glyph::minimize);
        // The old pen goes back first: a pen still selected into a device context must not be
        // deleted. The font below is handled the same way.
        pf_select_object(dc, old_pen);
        pf_delete_object(pen);
        if (!title.empty()) {
            PfNonClientMetricsW m;
            pf_system_parameters_info_w(PF_SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
            HFONT font = pf_create_font_indirect_w(f.tool ? &m.sm_caption_font : &m.caption_font);
            HGDIOBJ old_font = pf_select_object(dc, font);
            pf_set_text_color(dc, ink);
            int32_t mode = pf_set_bk_mode(dc, PF_TRANSPARENT);
            // The title runs from the icon's place, or the bar's start, to the leftmost button
            // present. The icon's space is kept free even though no icon is drawn here.
            int32_t left = (c.icon.right > c.icon.left ? c.icon.right : c.bar.left) + sm(PF_SM_CXEDGE, dpi);
            int32_t right = c.min.right > c.min.left ? c.min.left : c.close.right > c.close.left ? c.close.left : c.bar.right;
            PfRect room{left, c.bar.top, right, c.bar.bottom - 1};
            PfSize size;
            pf_get_text_extent_point32_w(dc, title.data(), int32_t(title.size()), &size);
            // Text taller than the caption gets a y above the room; the clipping to room keeps it
            // off the frame.
            int32_t y = room.top + (room.bottom - room.top - size.cy) / 2;
            if (room.right > room.left)
                pf_ext_text_out_w(dc, left, y, PF_ETO_CLIPPED, &room, title.data(), uint32_t(title.size()), nullptr);
            pf_set_bk_mode(dc, mode);
            pf_select_object(dc, old_font);
            pf_delete_object(font);
        }
    }
    // The sunken client edge, and the scroll bars' places.
    PfRect area = inside(r, f);
    if (f.edge > 0) {
        // The area already excludes the client edge, so it is grown by the edge's width to find
        // the ring to paint. The ring is drawn as two one-pixel edges, one inside the other.
        PfRect e{area.left - f.edge, area.top - f.edge, area.right + f.edge, area.bottom + f.edge};
        edge(dc, e, PF_COLOR_BTNSHADOW, PF_COLOR_BTNHIGHLIGHT);
        edge(dc, PfRect{e.left + 1, e.top + 1, e.right - 1, e.bottom - 1}, PF_COLOR_3DDKSHADOW, PF_COLOR_3DLIGHT);
    }
    // A minimised window has no client area to put scroll bars beside.
    if (!(style & PF_WS_MINIMIZE)) {
        Bars b = bars_of(area, style, ex_style, dpi);
        fill(dc, b.vscroll, PF_COLOR_SCROLLBAR);
        fill(dc, b.hscroll, PF_COLOR_SCROLLBAR);
        fill(dc, b.corner, PF_COLOR_BTNFACE);
    }
}

// The border alone, without caption or client edge: the amount by which a maximised window hangs
// over its area.
int32_t frame_width(uint32_t style, uint32_t ex_style, uint32_t dpi) { return frame_of(style, ex_style, dpi).border; }

// The client rectangle comes back in the coordinates the window was given in. A minimised window
// gets an empty one at its top left corner.
PfRect default_client_rect(const PfRect& window, uint32_t style, uint32_t ex_style) {
    if (style & PF_WS_MINIMIZE) return PfRect{window.left, window.top, window.left, window.top};
    uint32_t dpi = pf_get_dpi_for_system();
    PfRect r = bars_of(inside(window, frame_of(style, ex_style, dpi)), style, ex_style, dpi).client;
    // A window smaller than its frame has an empty client area, never an
    // inverted one.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// Fills in the default limits, lets the window change them through WM_GETMINMAXINFO, and remembers
// the tracking sizes it settled on. The answer is returned as the window left it, without checks.
// For a dead window the untouched defaults come back and no message is sent.
PfMinMaxInfo min_max_info(HWND hwnd) {
    PfMinMaxInfo mmi;
    uint32_t dpi = pf_get_dpi_for_system();
    PfRect area;
    int32_t frame = 0;
    bool child = false;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        if (!w) return mmi;
        frame = frame_of(w->style, w->ex_style, dpi).border;
        if ((w->style & PF_WS_CHILD) && w->parent)
            if (Window* p = window_locked(w->parent)) {
                // A maximised child fills its parent's client area, so its limits start at 0,0
                // there and involve no monitor.
                area = PfRect{0, 0, width(p->client), height(p->client)};
                child = true;
            }
    }
    if (!child) {
        // Windows describes the primary monitor here and moves the answer
        // to the window's own monitor when it maximises (maximized_rect).
        PfMonitorInfo info;
        if (pf_get_monitor_info_w(pf_monitor_primary(), &info)) area = info.work;
    }
    // The frame lies outside the area, as Windows places it.
    mmi.max_size = PfPoint{width(area) + 2 * frame, height(area) + 2 * frame};
    // With a work area of 0,0,1920,1040 and a frame of 8 the position is -8,-8 and the size 1936
    // by 1056, which puts the frame just out of sight.
    mmi.max_position = PfPoint{area.left - frame, area.top - frame};
    mmi.min_track_size = PfPoint{sm(PF_SM_CXMINTRACK, dpi), sm(PF_SM_CYMINTRACK, dpi)};
    mmi.max_track_size = PfPoint{sm(PF_SM_CXMAXTRACK, dpi), sm(PF_SM_CYMAXTRACK, dpi)};
    // The window writes straight into the local record, so this must be a call that waits for its
    // answer. The table lock is not held, as the procedure may well call back into the window
    // functions.
    send(hwnd, PF_WM_GETMINMAXINFO, 0, LPARAM(&mmi), true);
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        // Looked up again rather than kept from above: the handler may have destroyed the window
        // meanwhile.
        if (Window* w = window_locked(hwnd)) {
            // Compared with the limits recorded last, so the display is told on the first answer
            // and on real changes, not on each query.
            changed = !w->track_known || w->min_track.x != mmi.min_track_size.x ||
                      w->min_track.y != mmi.min_track_size.y || w->max_track.x != mmi.max_track_size.x ||
                      w->max_track.y != mmi.max_track_size.y;
            w->min_track = mmi.min_track_size;
            w->max_track = mmi.max_track_size;
            w->track_known = true;
        }
    }
    // The window manager keeps the user's drags within them, rather than
    // the window being sized back afterwards.
    if (changed) display_window_changed(hwnd);
    return mmi;
}

// Turns the window's limits into a rectangle. They describe the primary monitor, so for a
// top-level window on another one the result is moved and, where needed, resized.
PfRect maximized_rect(HWND hwnd) {
    PfMinMaxInfo mmi = min_max_info(hwnd);
    PfRect r{mmi.max_position.x, mmi.max_position.y, mmi.max_position.x + mmi.max_size.x,
             mmi.max_position.y + mmi.max_size.y};
    uint32_t style = 0, ex_style = 0;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(hwnd);
        // A child's rectangle is relative to its parent and has nothing to do with monitors.
        if (!w || (w->style & PF_WS_CHILD)) return r;
        style = w->style;
        ex_style = w->ex_style;
    }
    PfMonitorInfo primary, own;
    if (!pf_get_monitor_info_w(pf_monitor_primary(), &primary) ||
        !pf_get_monitor_info_w(pf_monitor_from_window(hwnd, PF_MONITOR_DEFAULTTONEAREST), &own))
        return r;
    if (own.work == primary.work) return r;
    // On another monitor the answer moves with the work area; a size that
    // covers the primary work area grows or shrinks to the own one.
    int32_t frame = frame_width(style, ex_style, pf_get_dpi_for_system());
    // With primary work area 0,0,1920,1040, own work area 1920,0,4480,1400 and frame 8, the
    // default -8,-8 moves to 1912,-8, and the full size stretches it to 4488,1408.
    r = offset(r, own.work.left - primary.work.left, own.work.top - primary.work.top);
    // Width and height are judged separately. A window that asked for less than the full work area
    // in one direction keeps its own size in that direction.
    if (mmi.max_size.x >= width(primary.work) + 2 * frame) r.right = r.left + width(own.work) + 2 * frame;
    if (mmi.max_size.y >= height(primary.work) + 2 * frame) r.bottom = r.top + height(own.work) + 2 * frame;
    return r;
}

// Alternates between a search under the lock and a WM_NCHITTEST sent without it. Unless any_thread
// is set, a window of another thread is not asked but taken as HTCLIENT, so the call does not wait
// for that thread. hit may be null, and it is written only when a window is found.
HWND window_from_point_hit(PfPoint p, bool any_thread, int32_t* hit) {
    const uint32_t me = pf_current_thread_id();
    std::vector<HWND> skip;
    uint32_t only_thread = 0;
    // Each round passes over one more transparent window; the windows can
    // only be so many.
    for (;;) {
        HWND found;
        uint32_t thread = 0;
        {
            std::lock_guard<std::mutex> guard(table().lock);
            found = search_locked(p, skip, only_thread);
            // Read under the same lock as the search, before the window can go away.
            if (Window* w = window_locked(found)) thread = w->thread;
        }
        if (!found) return 0;
        int32_t code = PF_HTCLIENT;
        if (thread == me || any_thread) code = int32_t(send(found, PF_WM_NCHITTEST, 0, pf_make_lparam(p.x, p.y), true));
        // Each transparent answer adds one window to skip, and the search leaves those out, so the
        // rounds come to an end. Past the limit the window is returned with its HTTRANSPARENT code
        // as it is.
        if (code == PF_HTTRANSPARENT && skip.size() < 0xFFFF) {
            // Only the windows beneath of the same thread are asked next.
            skip.push_back(found);
            only_thread = thread;
            continue;
        }
        if (hit) *hit = code;
        return found;
    }
}

// The layer's own move or size loop, for a display whose window manager
// does not take the drag (or none): while the left button stays down the
// window follows the pointer, each step proposed to the window first
// (WM_MOVING, WM_SIZING); Escape puts it back. Only for a top-level window
// whose drag began with the button held. The pointer is read from the
// messages, not the device: the drag follows the input in its order even
// when the button came up before the loop began.
namespace {
// The window whose move or size loop is running here, 0 for none. Set by move_size_loop_begin and
// cleared by the WM_SYSCOMMAND handler after the loop; atomic, so it can be read without the table
// lock.
std::atomic<HWND> g_move_size_loop{0};

// Whether the loop can run (a top-level window, the button down at the
// press); it then holds the mouse.
bool move_size_loop_begin(HWND hwnd) {
    Basics b;
    PfRect r{};
    // A key state below zero means the button is down. This is the state as of the messages taken
    // so far, not of the device, so a release still waiting in the queue does not stop the loop
    // from starting.
    if (!basics_of(hwnd, &b) || b.parent || !pf_get_window_rect(hwnd, &r) || pf_get_key_state(PF_VK_LBUTTON) >= 0)
        return false;
    // With the capture the window keeps getting the moves when the pointer leaves it. The loop
    // also takes the capture as its licence to run.
    pf_set_capture(hwnd);
    g_move_size_loop.store(hwnd);
    return true;
}

// Follows the drag until release, Escape, WM_QUIT or loss of the capture. Expects
// move_size_loop_begin to have succeeded, and gives the capture back on every way out if the
// window still holds it.
void move_size_loop(HWND hwnd, uint32_t command, bool unicode) {
    PfRect start{};
    PfPoint origin{};
    if (!pf_get_window_rect(hwnd, &start)) {
        pf_release_capture();
        return;
    }
    const uint32_t pos = pf_get_message_pos();
    // The halves are signed, as a monitor left of or above the primary one has negative
    // coordinates: 0xFFF6 is -10, not 65526.
    origin = PfPoint{int16_t(pos & 0xFFFF), int16_t(pos >> 16)};
    const bool moving = (command & 0xFFF0) == PF_SC_MOVE;
    const uint32_t edge = command & 0xF;  // WMSZ_: 1 left, 2 right, 3 top, 6 bottom, the corners between
    // A corner moves two sides: 4 is left and top, 8 right and bottom. With edge 0 no side is
    // marked, and the rectangle stays as it started.
    const bool left = edge == 1 || edge == 4 || edge == 7, right = edge == 2 || edge == 5 || edge == 8;
    const bool top = edge == 3 || edge == 4 || edge == 5, bottom = edge == 6 || edge == 7 || edge == 8;
    PfMsg m;
    for (;;) {
        // Tested anew in each round, because a message dispatched below can end or take the
        // capture; WM_CANCELMODE does so through nc_default. Losing it ends the drag where it
        // stands.
        if (pf_get_capture() != hwnd) break;
        if (!pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            // A release the window never saw (made before the capture, off
            // the window) still ends the drag.
            if (pf_get_async_key_state(PF_VK_LBUTTON) >= 0) break;
            pf_wait_message();
            continue;
        }
        if (m.message == PF_WM_QUIT) {
            // The loop has taken the quit message out of the queue, so it is posted again for the
            // outer message loop to end on.
            pf_post_quit_message(int32_t(m.wparam));
            break;
        }
        // The release belongs to the drag: it is taken from the queue and not dispatched, so the
        // window does not see it.
        if (m.message == PF_WM_LBUTTONUP || m.message == PF_WM_NCLBUTTONUP) break;
        if (m.message == PF_WM_KEYDOWN && m.wparam == WPARAM(PF_VK_ESCAPE)) {
            pf_set_window_pos(hwnd, 0, start.left, start.top, width(start), height(start),
                              PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
            break;
        }
        // Timers, painting and other input keep running during the drag. Only the moves are held
        // back.
        if (m.message != PF_WM_MOUSEMOVE && m.message != PF_WM_NCMOUSEMOVE) {
            pf_translate_message(&m);
            pf_dispatch_message(&m);
            continue;
        }
        // The message's own screen point serves both kinds of move; their lParam would not, being
        // in client coordinates for one and screen coordinates for the other.
        const PfPoint p = m.pt;
        const int32_t dx = p.x - origin.x, dy = p.y - origin.y;
        // Measured from the starting rectangle each time, not from the last step, so changes the
        // window makes to one proposal do not add up over the drag.
        PfRect r = start;
        if (moving) {
            r = offset(start, dx, dy);
        } else {
            // The dragged side stops one pixel short of the opposite one. With left 100 and right
            // 300, a pull of 250 to the right gives min(350, 299), a width of 1, and not an
            // inverted rectangle.
            if (left) r.left = std::min(start.left + dx, start.right - 1);
            if (right) r.right = std::max(start.right + dx, start.left + 1);
            if (top) r.top = std::min(start.top + dy, start.bottom - 1);
            if (bottom) r.bottom = std::max(start.bottom + dy, start.top + 1);
        }
        // The window may alter r through the pointer in lParam, and what it leaves there is what
        // gets applied next.
        send(hwnd, moving ? PF_WM_MOVING : PF_WM_SIZING, moving ? 0 : edge, LPARAM(&r), unicode);
        pf_set_window_pos(hwnd, 0, r.left, r.top, width(r), height(r), PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    }
    // Another window may have taken the capture during the drag, and that one must not lose it.
    if (pf_get_capture() == hwnd) pf_release_capture();
}
}  // namespace

HWND move_size_loop_window() { return g_move_size_loop.load(); }

// The default handling of non-client, mouse and cursor messages. True means the message is dealt
// with and result holds the answer, 0 unless a case sets it; false leaves it to the caller. A
// handle that names no window counts as dealt with. Cases that hand work on do so by sending
// messages, with the table lock released.
bool nc_default(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode, LRESULT* result) {
    *result = 0;
    switch (message) {
        case PF_WM_NCHITTEST: {
            PfPoint p = pf_point_from_lparam(lparam);
            Placed pl;
            if (!placed_of(hwnd, p, &pl)) return true;
            *result = hit_test(pl, p);
            return true;
        }
        case PF_WM_NCLBUTTONDOWN:
        case PF_WM_NCLBUTTONDBLCLK: {
            Basics b;
            if (!basics_of(hwnd, &b)) return true;
            int32_t hit = int32_t(wparam);
            uint32_t command = 0;
            if (message == PF_WM_NCLBUTTONDBLCLK && hit == PF_HTCAPTION) {
                // A double click on the caption maximises or restores.
                if (b.style & PF_WS_MINIMIZE) command = PF_SC_RESTORE;
                else if (b.style & PF_WS_MAXIMIZEBOX) command = (b.style & PF_WS_MAXIMIZE) ? PF_SC_RESTORE : PF_SC_MAXIMIZE;
            } else if (message == PF_WM_NCLBUTTONDBLCLK && hit == PF_HTSYSMENU) {
                // A double click on the icon closes the window; a single press there asks for
                // nothing, as click_command has no entry for it.
                if (b.style & PF_WS_SYSMENU) command = PF_SC_CLOSE;
            } else {
                // Also taken for a double click on the other parts, so a quick second press on a
                // button or edge works like a first one.
                command = click_command(hit, b.style);
            }
            // Goes through the window's own procedure, so that it can refuse or replace the
            // command. Moving and sizing come back to the WM_SYSCOMMAND case below if it passes
            // them on.
            if (command) send(hwnd, PF_WM_SYSCOMMAND, command, lparam, unicode);
            return true;
        }
        case PF_WM_SYSCOMMAND:
            // The low four bits carry the hit or edge, so they are masked off: 0xF012, a drag by
            // the caption, compares as 0xF010.
            if ((wparam & 0xFFF0) == PF_SC_MOVE || (wparam & 0xFFF0) == PF_SC_SIZE) {
                // The display's window manager does the drag where it can
                // (the window follows its moves); else the layer's own loop
                // runs between the loop's bounds.
                const bool by_display = display_move_size(hwnd, uint32_t(wparam));
                // The own loop holds the mouse from before it is announced.
                const bool own_loop = !by_display && move_size_loop_begin(hwnd);
                // Sent in a pair with WM_EXITSIZEMOVE whichever side does the drag, and even when
                // the own loop could not start, so a window that counts on both is not left
                // halfway.
                send(hwnd, PF_WM_ENTERSIZEMOVE, 0, 0, unicode);
                if (own_loop) {
                    move_size_loop(hwnd, uint32_t(wparam), unicode);
                    // Cleared before WM_EXITSIZEMOVE, so the window no longer counts as being
                    // dragged while it handles that message.
                    g_move_size_loop.store(0);
                }
                send(hwnd, PF_WM_EXITSIZEMOVE, 0, 0, unicode);
            }
            return true;
        case PF_WM_RBUTTONUP: {
            PfPoint p = pf_point_from_lparam(lparam);
            // The button message carries a client point, WM_CONTEXTMENU a screen point. The
            // non-client message below has a screen point already and passes it on unchanged.
            if (!pf_client_to_screen(hwnd, &p)) return true;
            send(hwnd, PF_WM_CONTEXTMENU, WPARAM(hwnd), pf_make_lparam(p.x, p.y), unicode);
            return true;
        }
        case PF_WM_NCRBUTTONUP:
            send(hwnd, PF_WM_CONTEXTMENU, WPARAM(hwnd), lparam, unicode);
            return true;
        case PF_WM_CONTEXTMENU:
        case PF_WM_MOUSEWHEEL:
        case PF_WM_MOUSEHWHEEL: {
            // A child passes these on to its parent; a top-level window's
            // system menu is not carried.
            Basics b;
            // The parent's default handling does the same, so the message climbs until a window
            // handles it or the top is reached. Its point is in screen coordinates and wParam
            // stays as it was, so nothing needs converting on the way.
            if (basics_of(hwnd, &b) && b.parent) *result = send(b.parent, message, wparam, lparam, unicode);
            return true;
        }
        case PF_WM_SETCURSOR: {
            Basics b;
            if (!basics_of(hwnd, &b)) return true;
            // The parent decides first: if it answers nonzero the cursor is settled and the child
            // must not set another.
            if (b.parent && send(b.parent, PF_WM_SETCURSOR, wparam, lparam, unicode)) {
                *result = 1;
                return true;
            }
            // The narrowing to 16 signed bits matters: HTERROR is -2 and arrives as 0xFFFE, which
            // would otherwise read as 65534.
            int32_t hit = int16_t(pf_loword(uintptr_t(lparam)));
            if (hit == PF_HTERROR) return true;  // Windows beeps on a click here
            if (hit == PF_HTCLIENT) {
                // A class without a cursor leaves the present one alone and answers 0, so the
                // window can set its own.
                if (!b.class_cursor) return true;
                pf_set_cursor(b.class_cursor);
                *result = 1;
                return true;
            }
            // The edges of a maximised window cannot be dragged, so no sizing arrow is offered
            // even if the window itself answers a sizing code.
            uint32_t id = (b.style & PF_WS_MAXIMIZE) ? PF_IDC_ARROW : sizing_cursor(hit);
            pf_set_cursor(pf_load_cursor(id));
            *result = 1;
            return true;
        }
        case PF_WM_MOUSEACTIVATE: {
            Basics b;
            if (!basics_of(hwnd, &b)) return true;
            if (b.parent) {
                *result = send(b.parent, PF_WM_MOUSEACTIVATE, wparam, lparam, unicode);
                // A nonzero answer from the parent stands. The window's own style counts for a
                // top-level window, or when the parent gave 0.
                if (*result) return true;
            }
            *result = (b.ex_style & PF_WS_EX_NOACTIVATE) ? PF_MA_NOACTIVATE : PF_MA_ACTIVATE;
            return true;
        }
        case PF_WM_NCPAINT: {
            // wParam 1: the whole frame; else the region to paint, in
            // screen coordinates.
            HDC dc = wparam == 1 ? pf_get_window_dc(hwnd)
                                 : pf_get_dc_ex(hwnd, HRGN(wparam), PF_DCX_WINDOW | PF_DCX_INTERSECTRGN);
            if (!dc) return true;
            frame_draw(hwnd, dc);
            pf_release_dc(hwnd, dc);
            return true;
        }
        case PF_WM_NCACTIVATE: {
            // The caption takes the colours of the state at once (lParam -1:
            // not drawn now); the change is allowed.
            bool shown = false;
            {
                std::lock_guard<std::mutex> guard(table().lock);
                Window* w = window_locked(hwnd);
                if (!w) return true;
                // Stored for a hidden window too, so that its frame has the right colours when it
                // is next drawn.
                w->caption_active = wparam != 0;
                shown = (w->style & PF_WS_VISIBLE) != 0;
            }
            // The style bit says just that the window itself is shown; the second test also takes
            // its parents into account and runs after the lock is released.
            if (shown && lparam != -1 && pf_is_window_visible(hwnd))
                if (HDC dc = pf_get_window_dc(hwnd)) {
                    frame_draw(hwnd, dc);
                    pf_release_dc(hwnd, dc);
                }
            *result = 1;
            return true;
        }
        case PF_WM_CANCELMODE:
            // The capture may belong to another window of the thread, which must keep it.
            if (pf_get_capture() == hwnd) pf_release_capture();
            return true;
        default:
            return false;
    }
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

bool pf_adjust_window_rect(PfRect* rect, uint32_t style, bool menu) {
    return adjust(rect, style, menu, 0, pf_get_dpi_for_system());
}

bool pf_adjust_window_rect_ex(PfRect* rect, uint32_t style, bool menu, uint32_t ex_style) {
    return adjust(rect, style, menu, ex_style, pf_get_dpi_for_system());
}

bool pf_adjust_window_rect_ex_for_dpi(PfRect* rect, uint32_t style, bool menu, uint32_t ex_style, uint32_t dpi) {
    return adjust(rect, style, menu, ex_style, dpi);
}

// Frames count as part of the window. Windows of the calling thread are asked with WM_NCHITTEST
// and can let the point through; those of other threads are taken as they lie.
HWND pf_window_from_point(PfPoint point) { return window_from_point_hit(point, false, nullptr); }

HWND pf_child_window_from_point(HWND parent, PfPoint point) { return child_from_point(parent, point, PF_CWP_ALL); }

HWND pf_child_window_from_point_ex(HWND parent, PfPoint point, uint32_t flags) {
    return child_from_point(parent, point, flags);
}

// On success the window keeps the region handle itself, not a copy, and deletes it when another
// replaces it, so the caller must no longer change or delete it. On a 0 answer the region still
// belongs to the caller. Region 0 takes the shape away and makes the window a full rectangle
// again.
int32_t pf_set_window_rgn(HWND hwnd, HRGN region, bool redraw) {
    if (region && pf_get_object_type(region) != PF_OBJ_REGION) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return 0;
    }
    HRGN old = 0;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        old = w->window_region;
        w->window_region = region;
    }
    // Deleted only after the swap, when a hit test under the lock can no longer reach it. Setting
    // the same handle again must not delete the region now in use.
    if (old && old != region) pf_delete_object(old);
    set_window_pos(hwnd, 0, 0, 0, 0, 0,
                   PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE |
                       (redraw ? 0 : PF_SWP_NOREDRAW));
    // The shape cuts through frame and children as well as the client area, so these are repainted
    // too.
    if (redraw) pf_redraw_window(hwnd, nullptr, 0, PF_RDW_INVALIDATE | PF_RDW_ERASE | PF_RDW_FRAME | PF_RDW_ALLCHILDREN);
    return 1;
}

// Copies the shape into a region the caller has already created; the window keeps its own. A
// window without a shape gives the same PF_RGN_ERROR as a dead one, so that answer alone does not
// tell them apart.
int32_t pf_get_window_rgn(HWND hwnd, HRGN region) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w || !w->window_region) return PF_RGN_ERROR;
    return pf_combine_rgn(region, w->window_region, 0, PF_RGN_COPY);
}

}  // namespace kx
