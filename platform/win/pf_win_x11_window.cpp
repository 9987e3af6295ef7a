// The X windows shown for the layer's top-level windows, and how they are
// kept in step with it.
//
// An X window is made when its window is first shown, unmapped while it is
// hidden and destroyed with it. A window with a caption gets the window
// manager's frame: its X window is the client area and the layer's own
// frame is not shown. A window without one (popups, the framework's own
// frames) shows its whole window rectangle, undecorated
// (_MOTIF_WM_HINTS). Tool-window popups without a caption (menus,
// tooltips) are override-redirect: the window manager neither places nor
// focuses them.
//
// Both ways: the layer's changes come through its display hooks, which
// only note the window; the X thread reads the record again and moves,
// maps, retitles the X window. What the server or the window manager
// changes (a move, the focus, a close request) goes to the window's own
// thread (window_thread_run), which calls the layer as SetWindowPos,
// SetActiveWindow and the close button do.
//
// Presentation: what a window drew (a DC given back) is noted as dirty and
// put on screen when the X thread has nothing else to do, with
// XShmPutImage where the server offers MIT-SHM and XPutImage otherwise.
//
// Icons: the icons WM_SETICON keeps (else the class's, which Windows shows
// for a window that set none) are published as _NET_WM_ICON, the small
// one and the big one as ARGB images, read from the icon handles whenever
// the handles change.

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_dwm.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_paint_internal.h"
#include "platform/win/pf_win_x11_core.h"
#include "platform/win/pf_win_xsettings.h"

namespace kx::win::x11 {

namespace {

int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }
bool empty(const PfRect& r) { return r.right <= r.left || r.bottom <= r.top; }
PfRect unite(const PfRect& a, const PfRect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return PfRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}
PfRect intersect(const PfRect& a, const PfRect& b) {
    PfRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return empty(r) ? PfRect{} : r;
}

// The image a window is presented through, the window's size.
struct Image {
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shared = false;
    int32_t w = 0, h = 0;
};

// What the X thread keeps of one of our X windows.
struct XWin {
    HWND hwnd = 0;
    ::Window xw = 0;
    bool mapped = false;
    bool argb = false;       // made with the 32-bit visual (layered)
    Colormap colormap = 0;
    int depth = 24;
    Visual* visual = nullptr;
    bool framed = false;     // the window manager's frame around the client area
    PfRect known;            // where the X window is (root coordinates), as last set or reported
    PfPoint offset;          // the X window's origin in the window's surface
    std::u16string title;
    bool title_set = false;
    uint32_t style = 0, ex_style = 0;
    bool style_set = false;
    long opacity = -1;       // _NET_WM_WINDOW_OPACITY as set; -1 none
    std::vector<PfRect> shape;  // in X window coordinates; empty: none
    bool shaped = false;
    COLORREF key = 0;
    bool keyed = false;      // LWA_COLORKEY: the shape follows the pixels
    std::vector<Atom> states;
    bool iconic = false;
    // WM_HINTS' input: false for a window that is never activated
    // (WS_EX_NOACTIVATE).
    bool input = true;
    PfRect dirty;            // X window coordinates
    Image img;
    PfPoint hint_min{-1, -1}, hint_max{-1, -1};  // WM_NORMAL_HINTS' sizes as last set
    HICON icon_small = 0, icon_big = 0;  // as _NET_WM_ICON was last written
    bool icons_set = false;
};

struct WindowsState {
    // The hooks' notes: any thread.
    std::mutex lock;
    std::unordered_set<HWND> changed;
    std::unordered_set<HWND> drawn;
    bool cursor_changed = false;
    bool job_posted = false;
    // X thread only.
    std::unordered_map<HWND, XWin> wins;
    bool shm = false;
    bool shm_allowed = true;
    Visual* argb_visual = nullptr;
    int randr_base = -1;
    HWND focused = 0;          // our window that has the X focus
    HWND foreground_seen = 0;  // the layer's foreground window as the X thread last saw it
    bool focus_left = false;   // the focus left our windows in this round
    HWND left_from = 0;        // the window it left
    HWND requested = 0;        // asked the server to focus it; no FocusIn yet
    ::Window wm_check = 0;
    Cursor cursor = 0;
    HCURSOR cursor_of = ~HCURSOR(0);
    bool randr_monitors = false;  // RandR 1.5: the server's monitor list
    ::Window settings_owner = 0;  // the XSETTINGS manager whose events we take
    std::map<std::string, std::string> settings;
    std::vector<PfMonitorDesc> monitors;  // as last given to the layer
};

WindowsState& ws() {
    static WindowsState* s = new WindowsState;
    return *s;
}

int g_trapped = 0;
int trap(Display*, XErrorEvent* e) {
    g_trapped = e->error_code;
    return 0;
}

// --- Images ---

void image_free(Image& im) {
    if (!im.image) return;
    Display* d = display();
    if (im.shared) {
        XShmDetach(d, &im.shm);
        XSync(d, False);
        shmdt(im.shm.shmaddr);
        im.image->data = nullptr;
    }
    XDestroyImage(im.image);
    im = Image{};
}

bool image_fit(XWin& x, int32_t w, int32_t h) {
    if (x.img.image && x.img.w == w && x.img.h == h) return true;
    image_free(x.img);
    if (w <= 0 || h <= 0) return false;
    Display* d = display();
    WindowsState& s = ws();
    if (s.shm && s.shm_allowed) {
        XImage* im = XShmCreateImage(d, x.visual, unsigned(x.depth), ZPixmap, nullptr, &x.img.shm, unsigned(w), unsigned(h));
        if (im) {
            x.img.shm.shmid = shmget(IPC_PRIVATE, size_t(im->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
            if (x.img.shm.shmid >= 0) {
                x.img.shm.shmaddr = im->data = static_cast<char*>(shmat(x.img.shm.shmid, nullptr, 0));
                x.img.shm.readOnly = False;
                bool ok = im->data != reinterpret_cast<char*>(-1);
                if (ok) {
                    g_trapped = 0;
                    auto old = XSetErrorHandler(trap);
                    XShmAttach(d, &x.img.shm);
                    XSync(d, False);
                    XSetErrorHandler(old);
                    ok = g_trapped == 0;
                    if (!ok) shmdt(x.img.shm.shmaddr);
                }
                // Marked for removal now: it goes when both sides let go.
                shmctl(x.img.shm.shmid, IPC_RMID, nullptr);
                if (ok) {
                    x.img.image = im;
                    x.img.shared = true;
                    x.img.w = w;
                    x.img.h = h;
                    return true;
                }
                // A server that cannot reach our memory (another machine):
                // plain images from here on.
                s.shm = false;
            }
            im->data = nullptr;
            XDestroyImage(im);
        }
    }
    XImage* im = XCreateImage(d, x.visual, unsigned(x.depth), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!im) return false;
    im->data = static_cast<char*>(std::malloc(size_t(im->bytes_per_line) * size_t(h)));
    if (!im->data) {
        XDestroyImage(im);
        return false;
    }
    x.img.image = im;
    x.img.w = w;
    x.img.h = h;
    return true;
}

// --- Properties ---

void set_atoms(::Window xw, const char* name, const std::vector<Atom>& atoms) {
    XChangeProperty(display(), xw, atom(name), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

void set_cardinal(::Window xw, const char* name, long value) {
    XChangeProperty(display(), xw, atom(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void title_set(XWin& x, const std::u16string& text) {
    std::string t = utf8(text);
    Display* d = display();
    XChangeProperty(d, x.xw, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    // WM_NAME in Latin-1 for window managers that read only that.
    std::string latin;
    for (char16_t c : text) latin += c < 0x100 ? char(c) : '?';
    XChangeProperty(d, x.xw, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin.data()), int(latin.size()));
}

bool has_caption(uint32_t style) { return (style & PF_WS_CAPTION) == PF_WS_CAPTION; }

void decorations_set(XWin& x) {
    // _MOTIF_WM_HINTS: flags (2: decorations), functions, decorations,
    // input mode, status.
    long hints[5] = {2, 0, x.framed ? 1 : 0, 0, 0};
    XChangeProperty(display(), x.xw, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

bool wm_present() {
    WindowsState& s = ws();
    Display* d = display();
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    s.wm_check = 0;
    if (XGetWindowProperty(d, root(), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        if (n == 1 && format == 32) s.wm_check = *reinterpret_cast<::Window*>(data);
        XFree(data);
    }
    return s.wm_check != 0;
}

void root_message(::Window xw, const char* type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xw;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// --- The layer's record, read under its lock ---

struct Snapshot {
    bool alive = false;
    bool child = false;
    HWND root = 0;
    PfRect child_area;  // a child's place in its top-level window's surface
    bool visible = false;
    PfRect rect, client;
    std::u16string text;
    uint32_t style = 0, ex_style = 0;
    HWND owner = 0;
    bool layered_set = false;
    COLORREF key = 0;
    uint8_t alpha = 255;
    uint32_t layered_flags = 0;
    std::vector<PfRect> region;  // window coordinates
    bool has_region = false;
    COLORREF background = 0xFFFFFF;
    PfPoint min_track, max_track;
    bool track_known = false;
    HICON icon_small = 0, icon_big = 0;  // the window's, else its class's
    // Its non-client rendering is off (DWMWA_NCRENDERING_POLICY
    // DISABLED): the program draws its own frame and caption.
    bool own_frame = false;
};

// The window manager frames a captioned window, unless the program draws
// the frame itself: that window shows its whole rectangle undecorated.
bool framed_of(const Snapshot& sn) { return has_caption(sn.style) && !sn.own_frame; }

Snapshot snapshot(HWND hwnd) {
    Snapshot s;
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_locked(hwnd);
    if (!w || w->destroying) return s;
    s.alive = true;
    if (w->parent) {
        s.child = true;
        Window& top = root_locked(*w);
        s.root = top.hwnd;
        PfPoint o = screen_origin_locked(*w);
        PfPoint t = screen_origin_locked(top);
        s.child_area = PfRect{o.x - t.x, o.y - t.y, o.x - t.x + width(w->rect), o.y - t.y + height(w->rect)};
        return s;
    }
    // Shown or hidden by ShowWindow and SetWindowPos; WS_VISIBLE taken out
    // of the style for a moment (SetWindowLong, a default handling run
    // unseen, WM_SETREDRAW) leaves a shown window mapped: withdrawn and
    // mapped again it would lose the keyboard focus.
    s.visible = (w->style & PF_WS_VISIBLE) != 0 || w->on_screen;
    s.rect = w->rect;
    s.client = w->client;
    s.text = w->text;
    s.style = (w->style & ~PF_WS_VISIBLE) | (s.visible ? PF_WS_VISIBLE : 0);
    s.ex_style = w->ex_style;
    s.owner = w->owner;
    s.background = background_color_locked(*w);
    s.min_track = w->min_track;
    s.max_track = w->max_track;
    s.track_known = w->track_known;
    s.icon_small = w->icon_small;
    s.icon_big = w->icon_big;
    for (const Property& p : w->props)
        if (p.name == u"PfDwmNcRenderingPolicy") s.own_frame = p.value == HANDLE(PF_DWMNCRP_DISABLED + 1);
    if (!s.icon_small && !s.icon_big && w->cls) {
        s.icon_small = w->cls->icon_small;
        s.icon_big = w->cls->icon;
    }
    if (w->paint && w->paint->layered_set && (w->ex_style & PF_WS_EX_LAYERED)) {
        s.layered_set = true;
        s.key = w->paint->layered_key;
        s.alpha = w->paint->layered_alpha;
        s.layered_flags = w->paint->layered_flags;
    }
    if (w->window_region) {
        if (auto* r = gdi::handle_as<gdi::Region>(w->window_region, PF_OBJ_REGION)) {
            s.has_region = true;
            int n = 0;
            const pixman_box32_t* b = pixman_region32_rectangles(&r->region.r, &n);
            for (int i = 0; i < n; ++i) s.region.push_back(PfRect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
        }
    }
    return s;
}

// --- Making and keeping X windows ---

void present(XWin& x);
void cursor_apply(XWin& x);
void wm_moveresize_update();

XWin* find(HWND hwnd) {
    auto it = ws().wins.find(hwnd);
    return it == ws().wins.end() ? nullptr : &it->second;
}

// Forgets a window's X window; with gone, one the server already destroyed.
void forget(HWND hwnd, bool gone) {
    WindowsState& s = ws();
    auto it = s.wins.find(hwnd);
    if (it == s.wins.end()) return;
    XWin& x = it->second;
    components_window_going(hwnd, x.xw);
    window_map_set(hwnd, 0);
    image_free(x.img);
    if (!gone) XDestroyWindow(display(), x.xw);
    if (x.colormap) XFreeColormap(display(), x.colormap);
    if (s.focused == hwnd) s.focused = 0;
    // The focus a destroyed window loses did not leave our windows: the
    // window's own close hands the activation on.
    if (gone && s.focus_left && s.left_from == hwnd) s.focus_left = false;
    if (s.requested == hwnd) s.requested = 0;
    if (s.foreground_seen == hwnd) s.foreground_seen = 0;
    s.wins.erase(it);
}

void destroy(HWND hwnd) { forget(hwnd, false); }

void hook_changed(HWND hwnd);

// Another program destroyed one of our X windows (xdotool windowclose,
// xkill's kin): the X window is forgotten at once (its input context, the
// pointer grab held for it, the focus the server gave it), and the window
// is closed as by its close button, so that its owner is enabled again, a
// modal loop over it ends and the focus moves on. A window that will not
// close (its owner refused) is shown again in an X window of its own.
bool on_destroyed_outside(HWND hwnd) {
    forget(hwnd, true);
    window_thread_run(hwnd, [hwnd] {
        send(hwnd, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0, true);
        if (pf_is_window(hwnd)) hook_changed(hwnd);
    });
    return true;
}

PfRect target_of(const XWin& x, const Snapshot& s) { return x.framed ? s.client : s.rect; }

XWin& make(HWND hwnd, const Snapshot& sn) {
    WindowsState& s = ws();
    Display* d = display();
    XWin x;
    x.hwnd = hwnd;
    x.framed = framed_of(sn);
    x.argb = (sn.ex_style & PF_WS_EX_LAYERED) && s.argb_visual;
    x.visual = x.argb ? s.argb_visual : DefaultVisual(d, screen());
    x.depth = x.argb ? 32 : DefaultDepth(d, screen());
    PfRect r = target_of(x, sn);
    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask | CWBitGravity | CWBackPixel;
    a.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    a.bit_gravity = NorthWestGravity;
    // What the server shows of an area before the window's frame reaches
    // it (made larger, uncovered): the class background, never black.
    COLORREF bg = sn.background;
    a.background_pixel = ((bg & 0xFF) << 16) | (bg & 0xFF00) | ((bg >> 16) & 0xFF);
    if (x.argb) {
        x.colormap = XCreateColormap(d, root(), x.visual, AllocNone);
        a.colormap = x.colormap;
        a.border_pixel = 0;
        a.background_pixel |= 0xFF000000u;
        mask |= CWColormap | CWBorderPixel;
    }
    bool popup = !has_caption(sn.style) && (sn.style & PF_WS_POPUP) && (sn.ex_style & PF_WS_EX_TOOLWINDOW);
    if (popup) {
        a.override_redirect = True;
        mask |= CWOverrideRedirect;
    }
    x.xw = XCreateWindow(d, root(), r.left, r.top, unsigned(std::max(width(r), 1)), unsigned(std::max(height(r), 1)),
                         0, x.depth, InputOutput, x.visual, mask, &a);
    x.known = r;
    // Where the window manager puts it: where the layer has it.
    XSizeHints hints{};
    hints.flags = PPosition | USPosition | PSize;
    hints.x = r.left;
    hints.y = r.top;
    hints.width = width(r);
    hints.height = height(r);
    XSetWMNormalHints(d, x.xw, &hints);
    XClassHint cls{const_cast<char*>("korvex"), const_cast<char*>("Korvex")};
    XSetClassHint(d, x.xw, &cls);
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    // A window that is never activated is never given the keyboard.
    x.input = !(sn.ex_style & PF_WS_EX_NOACTIVATE);
    wm.input = x.input ? True : False;
    wm.initial_state = (sn.style & PF_WS_MINIMIZE) ? IconicState : NormalState;
    XSetWMHints(d, x.xw, &wm);
    Atom protocols[2] = {atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING")};
    XSetWMProtocols(d, x.xw, protocols, 2);
    set_cardinal(x.xw, "_NET_WM_PID", long(getpid()));
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XChangeProperty(d, x.xw, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), int(std::strlen(host)));
    }
    // A layered window with WS_EX_TRANSPARENT lets the mouse through to
    // what lies beneath, as on Windows: an empty input shape.
    if ((sn.ex_style & (PF_WS_EX_LAYERED | PF_WS_EX_TRANSPARENT)) == (PF_WS_EX_LAYERED | PF_WS_EX_TRANSPARENT))
        XShapeCombineRectangles(d, x.xw, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    if (popup) set_atoms(x.xw, "_NET_WM_WINDOW_TYPE", {atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")});
    else if (!x.framed && sn.owner) set_atoms(x.xw, "_NET_WM_WINDOW_TYPE", {atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    else set_atoms(x.xw, "_NET_WM_WINDOW_TYPE", {atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    if (sn.owner)
        if (XWin* o = find(sn.owner)) XSetTransientForHint(d, x.xw, o->xw);
    window_map_set(hwnd, x.xw);
    XWin& stored = s.wins[hwnd] = std::move(x);
    cursor_apply(stored);
    components_window_made(hwnd, stored.xw);
    return stored;
}

// One icon as _NET_WM_ICON holds it: width, height, then the pixels
// 0xAARRGGBB from the top row down, each a CARDINAL (a long for Xlib).
// Nothing for a handle that is gone or an icon too large to publish.
void icon_append(HICON icon, std::vector<unsigned long>& out) {
    PfSize size;
    if (!icon || !pf_icon_argb(icon, &size, nullptr, 0) || size.cx < 1 || size.cy < 1 || size.cx > 512 ||
        size.cy > 512)
        return;
    std::vector<uint32_t> pixels(size_t(size.cx) * size_t(size.cy));
    if (!pf_icon_argb(icon, &size, pixels.data(), pixels.size())) return;
    out.push_back(unsigned(size.cx));
    out.push_back(unsigned(size.cy));
    for (uint32_t p : pixels) out.push_back(p);
}

void icons_apply(XWin& x, const Snapshot& sn) {
    if (x.icons_set && x.icon_small == sn.icon_small && x.icon_big == sn.icon_big) return;
    std::vector<unsigned long> data;
    icon_append(sn.icon_small, data);
    if (sn.icon_big != sn.icon_small) icon_append(sn.icon_big, data);
    if (data.empty())
        XDeleteProperty(display(), x.xw, atom("_NET_WM_ICON"));
    else
        XChangeProperty(display(), x.xw, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    x.icon_small = sn.icon_small;
    x.icon_big = sn.icon_big;
    x.icons_set = true;
}

void shape_apply(XWin& x, const Snapshot& sn) {
    Display* d = display();
    std::vector<PfRect> shape;
    bool want = sn.has_region;
    if (want) {
        for (const PfRect& r : sn.region) {
            PfRect m{r.left - x.offset.x, r.top - x.offset.y, r.right - x.offset.x, r.bottom - x.offset.y};
            shape.push_back(m);
        }
    }
    x.keyed = sn.layered_set && (sn.layered_flags & PF_LWA_COLORKEY);
    x.key = sn.key;
    if (x.keyed) return;  // the presentation works the shape out from the pixels
    if (!want) {
        if (x.shaped) XShapeCombineMask(d, x.xw, ShapeBounding, 0, 0, None, ShapeSet);
        x.shaped = false;
        x.shape.clear();
        return;
    }
    bool same = x.shaped && shape.size() == x.shape.size() &&
                std::equal(shape.begin(), shape.end(), x.shape.begin(), [](const PfRect& a, const PfRect& b) {
                    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
                });
    if (same) return;
    std::vector<XRectangle> rects;
    for (const PfRect& r : shape)
        rects.push_back(XRectangle{short(r.left), short(r.top), uint16_t(width(r)), uint16_t(height(r))});
    XShapeCombineRectangles(d, x.xw, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    x.shape = shape;
    x.shaped = true;
}

void states_apply(XWin& x, const Snapshot& sn) {
    std::vector<Atom> want;
    if (sn.style & PF_WS_MAXIMIZE) {
        want.push_back(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        want.push_back(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    if (sn.ex_style & PF_WS_EX_TOPMOST) want.push_back(atom("_NET_WM_STATE_ABOVE"));
    if (!has_caption(sn.style) && !(sn.style & PF_WS_MINIMIZE)) {
        // A window without a caption that covers its monitor is the
        // full-screen window of Windows' programs.
        for (const PfMonitorDesc& m : pf_monitors_get())
            if (m.rect.left == sn.rect.left && m.rect.top == sn.rect.top && m.rect.right == sn.rect.right &&
                m.rect.bottom == sn.rect.bottom)
                want.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
    }
    if (sn.ex_style & PF_WS_EX_TOOLWINDOW) want.push_back(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    if (!x.mapped) {
        set_atoms(x.xw, "_NET_WM_STATE", want);
    } else if (want != x.states) {
        // Once mapped the window manager owns the property: it is asked.
        for (Atom a : x.states)
            if (!std::binary_search(want.begin(), want.end(), a)) root_message(x.xw, "_NET_WM_STATE", 0, long(a), 0, 1, 0);
        for (Atom a : want)
            if (!std::binary_search(x.states.begin(), x.states.end(), a))
                root_message(x.xw, "_NET_WM_STATE", 1, long(a), 0, 1, 0);
    }
    x.states = want;
    bool iconic = (sn.style & PF_WS_MINIMIZE) != 0;
    if (x.mapped && iconic && !x.iconic) XIconifyWindow(display(), x.xw, screen());
    if (x.mapped && !iconic && x.iconic) XMapWindow(display(), x.xw);
    x.iconic = iconic;
}

// WM_NORMAL_HINTS: where the window is, and the sizes the user may give
// it: WM_GETMINMAXINFO's track sizes for a window with a sizing border
// (less the frame when the window manager draws it), its present size for
// one without.
void size_hints_apply(XWin& x, const Snapshot& sn, const PfRect& target) {
    PfPoint lo{width(target), height(target)}, hi = lo;
    if ((sn.style & PF_WS_THICKFRAME) && sn.track_known) {
        int32_t ncx = x.framed ? width(sn.rect) - width(sn.client) : 0;
        int32_t ncy = x.framed ? height(sn.rect) - height(sn.client) : 0;
        lo = PfPoint{std::max(1, sn.min_track.x - ncx), std::max(1, sn.min_track.y - ncy)};
        hi = PfPoint{std::max(lo.x, sn.max_track.x - ncx), std::max(lo.y, sn.max_track.y - ncy)};
    }
    if (lo.x == x.hint_min.x && lo.y == x.hint_min.y && hi.x == x.hint_max.x && hi.y == x.hint_max.y) return;
    XSizeHints hints{};
    hints.flags = PPosition | USPosition | PSize | PMinSize | PMaxSize;
    hints.x = target.left;
    hints.y = target.top;
    hints.width = width(target);
    hints.height = height(target);
    hints.min_width = lo.x;
    hints.min_height = lo.y;
    hints.max_width = hi.x;
    hints.max_height = hi.y;
    XSetWMNormalHints(display(), x.xw, &hints);
    x.hint_min = lo;
    x.hint_max = hi;
}

void sync(HWND hwnd) {
    WindowsState& s = ws();
    Snapshot sn = snapshot(hwnd);
    if (!sn.alive) {
        destroy(hwnd);
        return;
    }
    if (sn.child) {
        // A child moved, came or went: its top-level window shows it anew.
        if (XWin* x = find(sn.root)) x->dirty = PfRect{0, 0, x->known.right - x->known.left, x->known.bottom - x->known.top};
        return;
    }
    XWin* x = find(hwnd);
    if (!sn.visible) {
        if (x && x->mapped) {
            XWithdrawWindow(display(), x->xw, screen());
            x->mapped = false;
            // The server's focus goes back to the root with it: that is no
            // move to another program (the layer has chosen the window that
            // follows, whose focus is asked for in this round), and the
            // focus is asked for again when the window comes back.
            if (s.focused == hwnd) {
                s.focused = 0;
                s.foreground_seen = 0;
            }
            if (s.requested == hwnd) s.requested = 0;
        }
        return;
    }
    bool argb = (sn.ex_style & PF_WS_EX_LAYERED) && s.argb_visual;
    bool popup = !has_caption(sn.style) && (sn.style & PF_WS_POPUP) && (sn.ex_style & PF_WS_EX_TOOLWINDOW);
    if (x && (x->argb != argb || (x->style_set && popup != (!has_caption(x->style) && (x->style & PF_WS_POPUP) &&
                                                          (x->ex_style & PF_WS_EX_TOOLWINDOW))))) {
        // A visual or override-redirect cannot change: the window is made anew.
        destroy(hwnd);
        x = nullptr;
    }
    if (!x) x = &make(hwnd, sn);
    Display* d = display();
    if (!x->style_set || x->style != sn.style || x->ex_style != sn.ex_style || x->framed != framed_of(sn)) {
        x->framed = framed_of(sn);
        decorations_set(*x);
        x->style = sn.style;
        x->ex_style = sn.ex_style;
        x->style_set = true;
    }
    if (!x->title_set || x->title != sn.text) {
        title_set(*x, sn.text);
        x->title = sn.text;
        x->title_set = true;
    }
    long opacity = sn.layered_set && (sn.layered_flags & PF_LWA_ALPHA) ? long(uint32_t(sn.alpha) * 0x01010101u) : -1;
    if (opacity != x->opacity) {
        if (opacity < 0) XDeleteProperty(d, x->xw, atom("_NET_WM_WINDOW_OPACITY"));
        else set_cardinal(x->xw, "_NET_WM_WINDOW_OPACITY", opacity);
        x->opacity = opacity;
    }
    PfRect target = target_of(*x, sn);
    x->offset = PfPoint{target.left - sn.rect.left, target.top - sn.rect.top};
    if (width(target) > 0 && height(target) > 0) size_hints_apply(*x, sn, target);
    bool sized = width(target) != width(x->known) || height(target) != height(x->known);
    if (target.left != x->known.left || target.top != x->known.top || sized) {
        if (width(target) > 0 && height(target) > 0)
            XMoveResizeWindow(d, x->xw, target.left, target.top, unsigned(width(target)), unsigned(height(target)));
        x->known = target;
    }
    shape_apply(*x, sn);
    states_apply(*x, sn);
    icons_apply(*x, sn);
    if (!x->mapped) {
        // Shown without being made the foreground window (a balloon, a tip,
        // SW_SHOWNA): the window manager is told not to focus it as it maps,
        // so the keys being typed stay where they go.
        if (pf_get_foreground_window() != hwnd) {
            set_cardinal(x->xw, "_NET_WM_USER_TIME", 0);
        } else {
            XDeleteProperty(d, x->xw, atom("_NET_WM_USER_TIME"));
        }
        XMapWindow(d, x->xw);
        x->mapped = true;
        sized = true;
    }
    if (sized) x->dirty = PfRect{0, 0, width(target), height(target)};
}

// The layer made one of our windows the foreground window: the server's
// focus follows, through the window manager when there is one. Looked at
// once the round's windows are made and mapped.
void focus_follow() {
    WindowsState& s = ws();
    HWND fg = pf_get_foreground_window();
    if (fg == s.foreground_seen) return;
    if (!fg) {
        s.foreground_seen = 0;
        return;
    }
    XWin* x = find(fg);
    if (!x || !x->mapped) return;  // again once it is
    s.foreground_seen = fg;
    if (s.focused == fg || x->iconic) return;
    s.requested = fg;
    Display* d = display();
    if (wm_present()) {
        root_message(x->xw, "_NET_ACTIVE_WINDOW", 1, long(last_time()), 0, 0, 0);
    } else {
        // Mapped in this very round at the latest: the server maps before
        // it focuses.
        g_trapped = 0;
        auto old = XSetErrorHandler(trap);
        XSetInputFocus(d, x->xw, RevertToParent, CurrentTime);
        XSync(d, False);
        XSetErrorHandler(old);
    }
}

// The pixels of area (X window coordinates) into the image: the window's
// last finished frame (never its surface, which its thread may be drawing
// on), and its class background where the frame does not reach; false
// when the window is gone.
bool copy_from_surface(XWin& x, const PfRect& area) {
    std::shared_ptr<Presented> frame;
    COLORREF background;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_locked(x.hwnd);
        if (!w) return false;
        frame = presented_locked(*w);
        background = background_color_locked(*w);
    }
    std::unique_lock<std::mutex> guard;
    int32_t fw = 0, fh = 0;
    const uint32_t* pixels = nullptr;
    if (frame) {
        guard = std::unique_lock<std::mutex>(frame->lock);
        fw = frame->width;
        fh = frame->height;
        pixels = frame->pixels.data();
        background = frame->background;
    }
    XImage* im = x.img.image;
    const uint32_t alpha = x.argb ? 0xFF000000u : 0;
    const uint32_t fill =
        alpha | ((background & 0xFF) << 16) | (background & 0xFF00) | ((background >> 16) & 0xFF);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(im->data + intptr_t(y) * im->bytes_per_line);
        int32_t sy = y + x.offset.y;
        if (sy < 0 || sy >= fh) {
            std::fill(out + area.left, out + area.right, fill);
            continue;
        }
        const uint32_t* in = pixels + size_t(sy) * size_t(fw);
        for (int32_t px = area.left; px < area.right;) {
            int32_t sx = px + x.offset.x;
            if (sx < 0 || sx >= fw) {
                out[px++] = fill;
                continue;
            }
            int32_t n = std::min(area.right - px, fw - sx);
            if (alpha) {
                for (int32_t i = 0; i < n; ++i) out[px + i] = (in[sx + i] & 0xFFFFFFu) | alpha;
            } else {
                std::memcpy(out + px, in + sx, size_t(n) * 4);
            }
            px += n;
        }
    }
    return true;
}

// LWA_COLORKEY: the pixels of the key colour are cut out of the window.
void key_shape(XWin& x) {
    XImage* im = x.img.image;
    uint32_t key = ((x.key & 0xFF) << 16) | (x.key & 0xFF00) | ((x.key >> 16) & 0xFF);
    std::vector<XRectangle> rects;
    for (int32_t y = 0; y < x.img.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(im->data + intptr_t(y) * im->bytes_per_line);
        int32_t run = -1;
        for (int32_t px = 0; px <= x.img.w; ++px) {
            bool keep = px < x.img.w && (row[px] & 0xFFFFFFu) != key;
            if (keep && run < 0) run = px;
            if (!keep && run >= 0) {
                rects.push_back(XRectangle{short(run), short(y), uint16_t(px - run), 1});
                run = -1;
            }
        }
    }
    XShapeCombineRectangles(display(), x.xw, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
    x.shaped = true;
}

void present(XWin& x) {
    if (!x.mapped || empty(x.dirty)) return;
    int32_t w = width(x.known), h = height(x.known);
    PfRect area = intersect(x.dirty, PfRect{0, 0, w, h});
    x.dirty = PfRect{};
    if (empty(area) || !image_fit(x, w, h)) return;
    if (x.keyed) area = PfRect{0, 0, w, h};
    if (!copy_from_surface(x, area)) return;
    Display* d = display();
    GC gc = DefaultGC(d, screen());
    GC own = 0;
    if (x.argb) gc = own = XCreateGC(d, x.xw, 0, nullptr);
    if (x.img.shared) {
        XShmPutImage(d, x.xw, gc, x.img.image, area.left, area.top, area.left, area.top, unsigned(width(area)),
                     unsigned(height(area)), False);
        // The server has read the segment before the layer may draw into
        // the image again.
        XSync(d, False);
    } else {
        XPutImage(d, x.xw, gc, x.img.image, area.left, area.top, area.left, area.top, unsigned(width(area)),
                  unsigned(height(area)));
    }
    if (own) XFreeGC(d, own);
    if (x.keyed) key_shape(x);
}

// --- Cursors ---

const char* cursor_name(uint32_t id) {
    switch (id) {
        case PF_IDC_ARROW: return "default";
        case PF_IDC_IBEAM: return "text";
        case PF_IDC_WAIT: return "wait";
        case PF_IDC_CROSS: return "crosshair";
        case PF_IDC_UPARROW: return "up-arrow";
        case PF_IDC_SIZE:
        case PF_IDC_SIZEALL: return "move";
        case PF_IDC_ICON: return "default";
        case PF_IDC_SIZENWSE: return "nwse-resize";
        case PF_IDC_SIZENESW: return "nesw-resize";
        case PF_IDC_SIZEWE: return "ew-resize";
        case PF_IDC_SIZENS: return "ns-resize";
        case PF_IDC_NO: return "not-allowed";
        case PF_IDC_HAND: return "pointer";
        case PF_IDC_APPSTARTING: return "progress";
        case PF_IDC_HELP: return "help";
        default: return "default";
    }
}

// The older X cursor-font names, for themes without the freedesktop ones.
const char* cursor_fallback(uint32_t id) {
    switch (id) {
        case PF_IDC_IBEAM: return "xterm";
        case PF_IDC_WAIT: return "watch";
        case PF_IDC_CROSS: return "crosshair";
        case PF_IDC_UPARROW: return "sb_up_arrow";
        case PF_IDC_SIZE:
        case PF_IDC_SIZEALL: return "fleur";
        case PF_IDC_SIZENWSE: return "bottom_right_corner";
        case PF_IDC_SIZENESW: return "bottom_left_corner";
        case PF_IDC_SIZEWE: return "sb_h_double_arrow";
        case PF_IDC_SIZENS: return "sb_v_double_arrow";
        case PF_IDC_NO: return "circle";
        case PF_IDC_HAND: return "hand2";
        case PF_IDC_APPSTARTING: return "watch";
        case PF_IDC_HELP: return "question_arrow";
        default: return "left_ptr";
    }
}

Cursor cursor_make(HCURSOR handle, int32_t shown_count) {
    Display* d = display();
    if (!handle || shown_count < 0) {
        // No cursor: an empty one of a 1x1 pixmap.
        Pixmap p = XCreatePixmap(d, root(), 1, 1, 1);
        GC gc = XCreateGC(d, p, 0, nullptr);
        XSetForeground(d, gc, 0);
        XFillRectangle(d, p, gc, 0, 0, 1, 1);
        XFreeGC(d, gc);
        XColor black{};
        Cursor c = XCreatePixmapCursor(d, p, p, &black, &black, 0, 0);
        XFreePixmap(d, p);
        return c;
    }
    if (uint32_t id = pf_cursor_stock_id(handle)) {
        Cursor c = XcursorLibraryLoadCursor(d, cursor_name(id));
        if (!c) c = XcursorLibraryLoadCursor(d, cursor_fallback(id));
        return c;
    }
    // The program's own cursor: its pixels as an ARGB cursor.
    gdi::Icon* icon = gdi::icon_get(handle);
    if (!icon || icon->width <= 0 || icon->height <= 0) return 0;
    XcursorImage* im = XcursorImageCreate(icon->width, icon->height);
    if (!im) return 0;
    im->xhot = std::min<uint32_t>(icon->hotspot_x, uint32_t(icon->width - 1));
    im->yhot = std::min<uint32_t>(icon->hotspot_y, uint32_t(icon->height - 1));
    for (size_t i = 0; i < size_t(icon->width) * size_t(icon->height); ++i) {
        uint32_t c = i < icon->color.size() ? icon->color[i] : 0;
        uint32_t a;
        if (icon->alpha) {
            a = c >> 24;
        } else {
            // Where the AND mask is black the colour shows; where it is
            // white the screen does (an inverted pixel shows nothing here).
            bool shows = i >= icon->mask.size() || (icon->mask[i] & 0xFFFFFFu) == 0;
            a = shows ? 0xFF : 0;
        }
        // Xcursor wants premultiplied pixels.
        uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
        im->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    Cursor cur = XcursorImageLoadCursor(d, im);
    XcursorImageDestroy(im);
    return cur;
}

void cursor_apply(XWin& x) {
    if (ws().cursor) XDefineCursor(display(), x.xw, ws().cursor);
}

void cursor_update() {
    WindowsState& s = ws();
    HCURSOR h = pf_get_cursor();
    int32_t count = cursor_display_count();
    HCURSOR key = count < 0 ? 0 : h;
    if (key == s.cursor_of && s.cursor) return;
    Cursor c = cursor_make(h, count);
    if (!c) return;
    for (auto& [hwnd, x] : s.wins) XDefineCursor(display(), x.xw, c);
    if (s.cursor) XFreeCursor(display(), s.cursor);
    s.cursor = c;
    s.cursor_of = key;
}

// --- The screen, its monitors and the desktop's settings ---

// XSETTINGS (the desktop's settings manager): the settings as name and a
// text of the value, as last read.
using Settings = std::map<std::string, std::string>;

// The settings manager's window (the owner of _XSETTINGS_S<screen>), its
// events asked for; 0 when none runs.
::Window settings_manager() {
    Display* d = display();
    std::string name = "_XSETTINGS_S" + std::to_string(screen());
    ::Window owner = XGetSelectionOwner(d, atom(name.c_str()));
    WindowsState& s = ws();
    if (owner != 0 && owner != s.settings_owner) {
        // Another program's window: its property changes and its end.
        g_trapped = 0;
        auto old = XSetErrorHandler(trap);
        XSelectInput(d, owner, PropertyChangeMask | StructureNotifyMask);
        XSync(d, False);
        XSetErrorHandler(old);
        if (g_trapped != 0) owner = 0;
    }
    s.settings_owner = owner;
    return owner;
}

// The manager's _XSETTINGS_SETTINGS, read (pf_win_xsettings).
Settings settings_read() {
    Settings out;
    ::Window owner = settings_manager();
    if (owner == 0) return out;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    g_trapped = 0;
    auto old = XSetErrorHandler(trap);
    int status = XGetWindowProperty(display(), owner, atom("_XSETTINGS_SETTINGS"), 0, 1 << 20, False, AnyPropertyType,
                                    &type, &format, &n, &after, &data);
    XSync(display(), False);
    XSetErrorHandler(old);
    if (status != Success || data == nullptr) return out;
    std::string bytes(reinterpret_cast<char*>(data), format == 8 ? n : 0);
    XFree(data);
    return xsettings_parse(bytes);
}

// Xft.dpi from the resources on the root (xrdb), 0 when not given.
int32_t resources_dpi() {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    int32_t dpi = 0;
    if (XGetWindowProperty(display(), root(), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        std::string text(reinterpret_cast<char*>(data), n);
        XFree(data);
        size_t line = 0;
        while (line < text.size()) {
            size_t end = text.find('\n', line);
            if (end == std::string::npos) end = text.size();
            std::string l = text.substr(line, end - line);
            line = end + 1;
            if (l.rfind("Xft.dpi:", 0) != 0) continue;
            double v = std::atof(l.c_str() + 8);
            if (v >= 24 && v <= 960) dpi = int32_t(v + 0.5);
        }
    }
    return dpi;
}

// The desktop's DPI: the settings manager's Xft/DPI (in 1024ths), else the
// resources' Xft.dpi, else 96.
int32_t desktop_dpi(const Settings& settings) {
    auto it = settings.find("Xft/DPI");
    if (it != settings.end()) {
        double v = std::atof(it->second.c_str()) / 1024.0;
        if (v >= 24 && v <= 960) return int32_t(v + 0.5);
    }
    int32_t r = resources_dpi();
    return r > 0 ? r : 96;
}

// The monitors as the server has them: RandR 1.5's monitor list (what the
// desktop defined, else one per lit output), RandR's outputs before 1.5,
// else the screen; primary first. Each at the desktop's DPI, with the
// panel's own from its millimetres.
std::vector<PfMonitorDesc> monitors_read(int32_t dpi) {
    Display* d = display();
    WindowsState& s = ws();
    std::vector<PfMonitorDesc> list;
    auto add = [&list](PfMonitorDesc m) {
        for (const PfMonitorDesc& o : list)
            if (o.rect == m.rect) return;
        if (!empty(m.rect)) list.push_back(m);
    };
    if (s.randr_base >= 0 && s.randr_monitors) {
        int n = 0;
        if (XRRMonitorInfo* mons = XRRGetMonitors(d, root(), True, &n)) {
            for (int i = 0; i < n; ++i) {
                PfMonitorDesc m;
                m.rect = PfRect{mons[i].x, mons[i].y, mons[i].x + mons[i].width, mons[i].y + mons[i].height};
                m.primary = mons[i].primary != 0;
                if (mons[i].mwidth > 0 && mons[i].width > 0)
                    m.raw_dpi = int32_t(double(mons[i].width) * 25.4 / double(mons[i].mwidth) + 0.5);
                add(m);
            }
            XRRFreeMonitors(mons);
        }
    } else if (s.randr_base >= 0) {
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root());
        RROutput primary = XRRGetOutputPrimary(d, root());
        if (res) {
            for (int i = 0; i < res->noutput; ++i) {
                XRROutputInfo* out = XRRGetOutputInfo(d, res, res->outputs[i]);
                if (!out) continue;
                if (out->connection == RR_Connected && out->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, out->crtc)) {
                        PfMonitorDesc m;
                        m.rect = PfRect{crtc->x, crtc->y, crtc->x + int32_t(crtc->width), crtc->y + int32_t(crtc->height)};
                        m.primary = res->outputs[i] == primary;
                        if (out->mm_width > 0 && crtc->width > 0)
                            m.raw_dpi = int32_t(double(crtc->width) * 25.4 / double(out->mm_width) + 0.5);
                        add(m);
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(out);
            }
            XRRFreeScreenResources(res);
        }
    }
    if (list.empty()) {
        PfMonitorDesc m;
        m.rect = PfRect{0, 0, DisplayWidth(d, screen()), DisplayHeight(d, screen())};
        list.push_back(m);
    }
    // The primary monitor first, as Windows puts its top left at 0,0.
    std::stable_partition(list.begin(), list.end(), [](const PfMonitorDesc& m) { return m.primary; });
    list.front().primary = true;
    PfRect work_all{};
    {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, root(), atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                               &data) == Success &&
            data) {
            if (n >= 4 && format == 32) {
                auto* v = reinterpret_cast<long*>(data);
                work_all = PfRect{int32_t(v[0]), int32_t(v[1]), int32_t(v[0] + v[2]), int32_t(v[1] + v[3])};
            }
            XFree(data);
        }
    }
    for (PfMonitorDesc& m : list) {
        // The window manager's work area (panels left out) where it has
        // one; all of the monitor otherwise.
        PfRect w = empty(work_all) ? m.rect : intersect(work_all, m.rect);
        m.work = empty(w) ? m.rect : w;
        m.dpi = dpi;
    }
    return list;
}

// Reads the screen, its monitors and the desktop's settings again, gives
// them to the layer (the display DCs' screen, the monitor list) and, when
// notify and something a program reacts to changed, sends the notices
// Windows sends: WM_DISPLAYCHANGE for a new resolution, depth or monitor
// layout, WM_SETTINGCHANGE for changed settings (SPI_SETNONCLIENTMETRICS
// when the DPI, and so every metric, changed) and WM_SYSCOLORCHANGE for a
// new theme or colour scheme.
void screen_update(bool notify) {
    Display* d = display();
    WindowsState& s = ws();
    Settings settings = settings_read();
    int32_t dpi = desktop_dpi(settings);
    XWindowAttributes ra;
    XGetWindowAttributes(d, root(), &ra);
    PfScreen screen_now;
    screen_now.width = ra.width;
    screen_now.height = ra.height;
    screen_now.dpi = dpi;
    int depth = DefaultDepth(d, screen());
    screen_now.bits_pixel = depth >= 24 ? 32 : depth;
    std::vector<PfMonitorDesc> list = monitors_read(dpi);
    PfScreen before = pf_gdi_screen();
    bool display_changed = before.width != screen_now.width || before.height != screen_now.height ||
                           before.bits_pixel != screen_now.bits_pixel || list.size() != s.monitors.size();
    for (size_t i = 0; !display_changed && i < list.size(); ++i) display_changed = list[i].rect != s.monitors[i].rect;
    bool work_changed = list != s.monitors;
    pf_gdi_screen_set(screen_now);
    if (work_changed) pf_monitors_set(list.data(), list.size());
    s.monitors = list;
    bool dpi_changed = before.dpi != dpi;
    auto changed = [&](const char* name) {
        auto a = settings.find(name), b = s.settings.find(name);
        return (a == settings.end()) != (b == s.settings.end()) || (a != settings.end() && a->second != b->second);
    };
    bool colours_changed =
        changed("Net/ThemeName") || changed("Gtk/ColorScheme") || changed("Net/IconThemeName");
    bool settings_changed = settings != s.settings;
    s.settings = std::move(settings);
    if (!notify) return;
    if (display_changed) {
        const PfRect& p = list.front().rect;
        notice_broadcast(PF_WM_DISPLAYCHANGE, WPARAM(screen_now.bits_pixel),
                         LPARAM(uint32_t(width(p) & 0xFFFF) | uint32_t(height(p) & 0xFFFF) << 16));
    }
    if (colours_changed) notice_broadcast(PF_WM_SYSCOLORCHANGE, 0, 0);
    if (dpi_changed) notice_broadcast(PF_WM_SETTINGCHANGE, PF_SPI_SETNONCLIENTMETRICS, 0);
    else if (settings_changed) notice_broadcast(PF_WM_SETTINGCHANGE, 0, 0);
}

// --- Events ---

bool on_configure(XEvent& e) {
    HWND hwnd = hwnd_of(e.xconfigure.window);
    XWin* x = hwnd ? find(hwnd) : nullptr;
    if (!x) return false;
    int rx = e.xconfigure.x, ry = e.xconfigure.y;
    if (!e.xconfigure.send_event) {
        // Inside a window manager's frame the coordinates are the frame's:
        // the root's are asked for.
        ::Window child;
        XTranslateCoordinates(display(), x->xw, root(), 0, 0, &rx, &ry, &child);
    }
    PfRect now{rx, ry, rx + e.xconfigure.width, ry + e.xconfigure.height};
    if (now == x->known) return true;
    bool sized = width(now) != width(x->known) || height(now) != height(x->known);
    x->known = now;
    if (sized) x->dirty = PfRect{0, 0, width(now), height(now)};
    // The layer's window follows, on its own thread, as when Windows' user
    // drags it: the window rectangle keeps its frame around the new place.
    bool framed = x->framed;
    window_thread_run(hwnd, [hwnd, now, framed] {
        PfRect rect, client;
        {
            std::lock_guard<std::mutex> guard(table().lock);
            Window* w = window_locked(hwnd);
            if (!w) return;
            rect = w->rect;
            client = w->client;
        }
        PfRect r = now;
        if (framed) {
            r = PfRect{now.left - (client.left - rect.left), now.top - (client.top - rect.top),
                       now.right + (rect.right - client.right), now.bottom + (rect.bottom - client.bottom)};
        }
        set_window_pos(hwnd, 0, r.left, r.top, width(r), height(r), PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    });
    return true;
}

bool on_expose(XEvent& e) {
    HWND hwnd = hwnd_of(e.xexpose.window);
    XWin* x = hwnd ? find(hwnd) : nullptr;
    if (!x) return false;
    x->dirty = unite(x->dirty, PfRect{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                       e.xexpose.y + e.xexpose.height});
    return true;
}

// A window the layer never activates by a click or a focus from outside.
bool refuses_focus(HWND hwnd) {
    if (!pf_is_window_enabled(hwnd)) return true;
    if (XWin* x = find(hwnd); x && !x->input) return true;
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_locked(hwnd);
    return w && (w->ex_style & PF_WS_EX_NOACTIVATE);
}

bool on_focus_in(XEvent& e) {
    if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) return false;
    if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) return false;
    HWND hwnd = hwnd_of(e.xfocus.window);
    if (!hwnd) return false;
    WindowsState& s = ws();
    if (hwnd != s.requested && refuses_focus(hwnd)) {
        // Given by the window manager or another program to a window Windows
        // never activates (a disabled one, one that takes no activation):
        // the focus goes back to the layer's foreground window.
        s.focused = 0;
        s.foreground_seen = 0;
        return true;
    }
    s.focused = hwnd;
    s.focus_left = false;
    if (s.requested) {
        // The focus the layer asked for (or one asked before it, which the
        // next round corrects): the layer already made its choice.
        if (s.requested == hwnd) s.requested = 0;
        return true;
    }
    // The layer's foreground as it stands is seen: the focus is not to be
    // asked back for it before the layer has followed the server.
    s.foreground_seen = pf_get_foreground_window();
    window_thread_run(hwnd, [hwnd] {
        if (pf_get_foreground_window() != hwnd) window_activate(hwnd, PF_WA_ACTIVE);
    });
    return true;
}

bool on_focus_out(XEvent& e) {
    if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) return false;
    if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) return false;
    HWND hwnd = hwnd_of(e.xfocus.window);
    if (!hwnd) return false;
    WindowsState& s = ws();
    if (s.focused == hwnd) {
        s.focused = 0;
        s.focus_left = true;  // settled when the round's events are in
        s.left_from = hwnd;
    }
    return true;
}

// The focus left our windows for another program's: the active window of
// the thread goes inactive, as when Windows' user clicks elsewhere.
void focus_settle() {
    WindowsState& s = ws();
    if (!s.focus_left) return;
    s.focus_left = false;
    if (s.focused || s.requested) return;
    // Still with one of ours (a FocusOut the server sent before a FocusIn
    // this round did not carry): nothing left.
    ::Window now = 0;
    int revert = 0;
    XGetInputFocus(display(), &now, &revert);
    if (now != None && now != PointerRoot && hwnd_of(now)) return;
    HWND fg = pf_get_foreground_window();
    // Seen as it stands: the focus is not to be asked back for it.
    s.foreground_seen = fg;
    if (!fg || !find(fg)) return;
    window_thread_run(fg, [fg] {
        if (pf_get_active_window() == fg) window_activate(0, 0);
    });
}

bool on_client_message(XEvent& e) {
    if (e.xclient.window == root() && e.xclient.message_type == atom("MANAGER")) {
        // A settings manager took over: its settings are read.
        std::string name = "_XSETTINGS_S" + std::to_string(screen());
        if (Atom(e.xclient.data.l[1]) == atom(name.c_str())) screen_update(true);
        return false;
    }
    HWND hwnd = hwnd_of(e.xclient.window);
    if (!hwnd || e.xclient.message_type != atom("WM_PROTOCOLS")) return false;
    Atom what = Atom(e.xclient.data.l[0]);
    if (what == atom("WM_DELETE_WINDOW")) {
        // The window manager's close button: what Windows' own does. It
        // goes behind the input already queued, as a click on Windows'
        // close button comes after the input before it: a drag let go just
        // before is taken (and what it changed saved) before the close.
        window_thread_run(hwnd, [hwnd] {
            if (!queue_input_post(hwnd, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0))
                send(hwnd, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0, true);
        });
        return true;
    }
    if (what == atom("_NET_WM_PING")) {
        e.xclient.window = root();
        XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return true;
    }
    return false;
}

bool on_property(XEvent& e) {
    if (e.xproperty.window != root() && e.xproperty.window == ws().settings_owner) {
        if (e.xproperty.atom == atom("_XSETTINGS_SETTINGS")) screen_update(true);
        return true;
    }
    if (e.xproperty.window == root()) {
        if (e.xproperty.atom == atom("_NET_WORKAREA") || e.xproperty.atom == XA_RESOURCE_MANAGER) screen_update(true);
        if (e.xproperty.atom == atom("_NET_SUPPORTED") || e.xproperty.atom == atom("_NET_SUPPORTING_WM_CHECK"))
            wm_moveresize_update();
        return false;
    }
    HWND hwnd = hwnd_of(e.xproperty.window);
    XWin* x = hwnd ? find(hwnd) : nullptr;
    if (!x || e.xproperty.atom != atom("WM_STATE")) return false;
    // The window manager iconified or restored the window.
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(display(), x->xw, atom("WM_STATE"), 0, 2, False, atom("WM_STATE"), &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        if (n >= 1 && format == 32) state = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    bool iconic = state == IconicState;
    if (state < 0 || iconic == x->iconic) return true;
    x->iconic = iconic;
    window_thread_run(hwnd, [hwnd, iconic] {
        bool minimized = pf_is_iconic(hwnd);
        if (iconic && !minimized) show_window(hwnd, PF_SW_SHOWMINNOACTIVE);
        if (!iconic && minimized) show_window(hwnd, PF_SW_RESTORE);
    });
    return true;
}

// --- Moving and sizing by the window manager ---

std::atomic<bool> g_wm_moveresize{false};

// Whether the window manager offers _NET_WM_MOVERESIZE (asked again when
// the root's _NET_SUPPORTED changes).
void wm_moveresize_update() {
    bool found = false;
    if (wm_present()) {
        Display* d = display();
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, root(), atom("_NET_SUPPORTED"), 0, 4096, False, XA_ATOM, &type, &format, &n, &after,
                               &data) == Success &&
            data) {
            Atom a = atom("_NET_WM_MOVERESIZE");
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < n; ++i) found = found || atoms[i] == a;
            XFree(data);
        }
    }
    g_wm_moveresize.store(found);
}

// SC_MOVE / SC_SIZE's low bits (the edge, as HT* - HTLEFT + 1) as
// _NET_WM_MOVERESIZE's directions.
long moveresize_direction(uint32_t command) {
    uint32_t edge = command & 0xF;
    if ((command & 0xFFF0) == PF_SC_MOVE) return edge ? 8 : 10;  // _MOVE, _MOVE_KEYBOARD
    static const long sizes[9] = {9, 7, 3, 1, 0, 2, 5, 6, 4};  // keyboard, left, right, top, ...
    return edge < 9 ? sizes[edge] : 9;
}

bool hook_move_size(HWND hwnd, uint32_t command) {
    if (!g_wm_moveresize.load()) return false;
    long direction = moveresize_direction(command);
    post([hwnd, direction] {
        XWin* x = find(hwnd);
        if (!x || !x->mapped) return;
        Display* d = display();
        ::Window r, c;
        int rx = 0, ry = 0, wx, wy;
        unsigned int mask = 0;
        XQueryPointer(d, x->xw, &r, &c, &rx, &ry, &wx, &wy, &mask);
        // The window manager takes the pointer: the press that began the
        // drag holds it for us until given up.
        XUngrabPointer(d, CurrentTime);
        root_message(x->xw, "_NET_WM_MOVERESIZE", rx, ry, direction, Button1, 1);
    });
    return true;
}

// --- The hooks ---

void post_round() {
    WindowsState& s = ws();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.job_posted) return;
    s.job_posted = true;
    post([] {
        // Taken in the idle round below; the job only wakes the thread.
    });
}

void hook_changed(HWND hwnd) {
    {
        std::lock_guard<std::mutex> guard(ws().lock);
        ws().changed.insert(hwnd);
    }
    post_round();
}

void hook_drawn(HWND hwnd) {
    {
        std::lock_guard<std::mutex> guard(ws().lock);
        ws().drawn.insert(hwnd);
    }
    post_round();
}

void hook_cursor() {
    {
        std::lock_guard<std::mutex> guard(ws().lock);
        ws().cursor_changed = true;
    }
    post_round();
}

// After each round of events and jobs: the windows noted by the hooks are
// read again, then what was drawn goes on screen.
void idle() {
    WindowsState& s = ws();
    std::unordered_set<HWND> changed, drawn;
    bool cursor;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        changed.swap(s.changed);
        drawn.swap(s.drawn);
        cursor = s.cursor_changed;
        s.cursor_changed = false;
        s.job_posted = false;
    }
    focus_settle();
    for (HWND h : changed) sync(h);
    capture_follow();
    focus_follow();
    if (cursor) cursor_update();
    for (HWND h : drawn) {
        Snapshot sn;
        HWND top = h;
        {
            std::lock_guard<std::mutex> guard(table().lock);
            Window* w = window_locked(h);
            if (!w) continue;
            Window& t = root_locked(*w);
            top = t.hwnd;
            PfPoint o = screen_origin_locked(*w);
            PfPoint to = screen_origin_locked(t);
            sn.child_area = PfRect{o.x - to.x, o.y - to.y, o.x - to.x + width(w->rect), o.y - to.y + height(w->rect)};
        }
        if (XWin* x = find(top)) {
            PfRect a = sn.child_area;
            x->dirty = unite(x->dirty, PfRect{a.left - x->offset.x, a.top - x->offset.y, a.right - x->offset.x,
                                              a.bottom - x->offset.y});
        }
    }
    for (auto& [hwnd, x] : s.wins) present(x);
}

}  // namespace

void core_windows_start() {
    WindowsState& s = ws();
    Display* d = display();
    int major, minor;
    Bool pixmaps;
    s.shm = XShmQueryVersion(d, &major, &minor, &pixmaps) != 0;
    XVisualInfo vi;
    s.argb_visual = XMatchVisualInfo(d, screen(), 32, TrueColor, &vi) ? vi.visual : nullptr;
    int rr_error = 0;
    s.randr_base = -1;
    if (!XRRQueryExtension(d, &s.randr_base, &rr_error)) s.randr_base = -1;
    s.focused = s.foreground_seen = s.requested = 0;
    s.focus_left = false;
    s.cursor = 0;
    s.cursor_of = ~HCURSOR(0);
    default_handler_set(ConfigureNotify, on_configure);
    default_handler_set(Expose, on_expose);
    default_handler_set(FocusIn, on_focus_in);
    default_handler_set(FocusOut, on_focus_out);
    default_handler_set(ClientMessage, on_client_message);
    default_handler_set(PropertyNotify, on_property);
    s.randr_monitors = false;
    s.settings_owner = 0;
    s.settings.clear();
    s.monitors.clear();
    if (s.randr_base >= 0) {
        int rr_major = 0, rr_minor = 0;
        XRRQueryVersion(d, &rr_major, &rr_minor);
        s.randr_monitors = rr_major > 1 || (rr_major == 1 && rr_minor >= 5);
        XRRSelectInput(d, root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        default_handler_set(s.randr_base + RRScreenChangeNotify, [](XEvent& e) {
            XRRUpdateConfiguration(&e);
            screen_update(true);
            return true;
        });
        default_handler_set(s.randr_base + RRNotify, [](XEvent&) {
            screen_update(true);
            return true;
        });
    }
    // The settings manager's end: the settings fall back to the resources.
    default_handler_set(DestroyNotify, [](XEvent& e) {
        const ::Window gone = e.xdestroywindow.window;
        if (gone != 0 && gone == ws().settings_owner) {
            ws().settings_owner = 0;
            screen_update(true);
        }
        // Ours are forgotten before we destroy them: one still known went
        // by another program's hand.
        HWND hwnd = gone ? hwnd_of(gone) : 0;
        if (XWin* x = hwnd ? find(hwnd) : nullptr; x && x->xw == gone) return on_destroyed_outside(hwnd);
        return false;
    });
    // The root's properties (the work area, the resources) and the settings
    // managers' announcements too, beside what the components already asked
    // of the root.
    XWindowAttributes ra;
    XGetWindowAttributes(d, root(), &ra);
    XSelectInput(d, root(), ra.your_event_mask | PropertyChangeMask | StructureNotifyMask);
    screen_update(false);
    idle_add(idle);
    cursor_update();
    wm_moveresize_update();
    display_hooks_set(DisplayHooks{hook_changed, hook_drawn, hook_cursor, hook_move_size});
    // The windows shown before the backend started.
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        tops = table().top;
    }
    for (HWND h : tops) {
        sync(h);
        // What they drew before there was a display was never made a frame:
        // they draw again.
        window_thread_run(h, [h] {
            pf_redraw_window(h, nullptr, 0, PF_RDW_INVALIDATE | PF_RDW_ERASE | PF_RDW_FRAME | PF_RDW_ALLCHILDREN);
        });
    }
}

void core_windows_stop() {
    WindowsState& s = ws();
    display_hooks_set(DisplayHooks{});
    std::vector<HWND> all;
    for (auto& [hwnd, x] : s.wins) all.push_back(hwnd);
    for (HWND h : all) destroy(h);
    if (s.cursor) XFreeCursor(display(), s.cursor);
    s.cursor = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.changed.clear();
        s.drawn.clear();
        s.job_posted = false;
    }
    pf_monitors_set(nullptr, 0);
    // Headless again: the layer's own screen.
    pf_gdi_screen_set(PfScreen{});
    s.monitors.clear();
    s.settings.clear();
    s.settings_owner = 0;
}

void shm_allowed_set(bool allowed) { ws().shm_allowed = allowed; }

}  // namespace kx::win::x11
