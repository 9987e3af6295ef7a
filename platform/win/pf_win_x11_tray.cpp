// The X11 backend's notification area: each icon the layer holds
// (Shell_NotifyIcon) docked into the desktop's system tray by the XEmbed
// system-tray protocol, in a small X window of ours that draws the icon;
// clicks on it come back to the icon's window as its callback message.
//
// The tray (its manager owns the selection _NET_SYSTEM_TRAY_S<screen>) may
// be missing, start later or be replaced: while there is none the
// notification area is missing too (pf_tray_available_set), as Windows'
// is while Explorer is down; when one appears the program's windows are
// told "TaskbarCreated", as Windows tells them when the taskbar comes
// back, and the icons they add again are docked.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_tray.h"
#include "platform/win/pf_win_x11_internal.h"

namespace kx::win::x11 {

namespace {

// The system-tray protocol's opcodes and XEmbed's mapped flag.
constexpr long request_dock = 0;
constexpr long xembed_mapped = 1;
// The size an icon's window starts at, until the tray sizes it.
constexpr int start_size = 24;
// NIN_SELECT: a left click ended, for icons of version 3 and later.
constexpr uint32_t nin_select = PF_WM_USER + 0;

struct Docked {
    HWND hwnd = 0;
    uint32_t id = 0;
    HICON icon = 0;
    std::u16string tip;
    ::Window window = 0;
    int width = start_size;
    int height = start_size;
    bool argb = false;
    // The last press, for double clicks.
    unsigned last_button = 0;
    Time last_press = 0;
};

struct Tray {
    Atom selection = None;
    ::Window manager = 0;
    std::vector<Docked> docked;
};

Tray& tray() {
    static auto* t = new Tray;
    return *t;
}

std::atomic<bool> g_sync_posted{false};

Docked* docked_of(::Window w) {
    for (Docked& d : tray().docked)
        if (d.window == w) return &d;
    return nullptr;
}

// --- Drawing ---

int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

unsigned long channel(uint32_t value, unsigned long mask) {
    if (!mask) return 0;
    int s = shift_of(mask);
    unsigned long bits = mask >> s;
    return ((value * bits + 127) / 255) << s;
}

// The icon scaled (nearest pixel, its proportions kept) and centred on a
// width by height area, as 0xAARRGGBB with straight alpha.
std::vector<uint32_t> icon_pixels(HICON icon, int width, int height) {
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0);
    PfSize size;
    if (!icon || !pf_icon_argb(icon, &size, nullptr, 0) || size.cx <= 0 || size.cy <= 0) return out;
    std::vector<uint32_t> src(size_t(size.cx) * size_t(size.cy));
    if (!pf_icon_argb(icon, &size, src.data(), src.size())) return out;
    const int side = std::min(width, height);
    const int x0 = (width - side) / 2, y0 = (height - side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int sx = x * size.cx / side, sy = y * size.cy / side;
            out[size_t(y0 + y) * size_t(width) + size_t(x0 + x)] = src[size_t(sy) * size_t(size.cx) + size_t(sx)];
        }
    return out;
}

void draw(const Docked& d) {
    Display* dpy = display();
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, d.window, &a)) return;
    const int w = std::max(1, a.width), h = std::max(1, a.height);
    std::vector<uint32_t> px = icon_pixels(d.icon, w, h);
    XImage* image = XCreateImage(dpy, a.visual, unsigned(a.depth), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::calloc(size_t(image->bytes_per_line) * size_t(h), 1));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    GC gc = XCreateGC(dpy, d.window, 0, nullptr);
    Pixmap mask = None;
    if (d.argb) {
        // A tray that composites: premultiplied colour with alpha.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
                uint32_t alpha = p >> 24;
                auto pre = [&](int s) { return (((p >> s) & 0xFF) * alpha + 127) / 255; };
                XPutPixel(image, x, y, (alpha << 24) | (pre(16) << 16) | (pre(8) << 8) | pre(0));
            }
    } else {
        // Over the tray's own background: the icon's opaque pixels alone,
        // through a mask.
        const int stride = (w + 7) / 8;
        std::vector<char> bits(size_t(stride) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
                XPutPixel(image, x, y,
                          channel((p >> 16) & 0xFF, a.visual->red_mask) | channel((p >> 8) & 0xFF, a.visual->green_mask) |
                              channel(p & 0xFF, a.visual->blue_mask));
                if ((p >> 24) >= 128) bits[size_t(y) * size_t(stride) + size_t(x / 8)] |= char(1 << (x % 8));
            }
        mask = XCreateBitmapFromData(dpy, d.window, bits.data(), unsigned(w), unsigned(h));
        XClearWindow(dpy, d.window);
        XSetClipMask(dpy, gc, mask);
    }
    XPutImage(dpy, d.window, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    if (mask != None) XFreePixmap(dpy, mask);
    XFreeGC(dpy, gc);
    XDestroyImage(image);
}

// --- Docking ---

// The visual the tray asks its icons to use, when it composites them.
bool tray_argb_visual(Visual** visual) {
    Display* dpy = display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy, tray().manager, atom("_NET_SYSTEM_TRAY_VISUAL"), 0, 1, False, XA_VISUALID, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        VisualID id = VisualID(*reinterpret_cast<unsigned long*>(data));
        XVisualInfo want{};
        want.visualid = id;
        int n = 0;
        XVisualInfo* info = XGetVisualInfo(dpy, VisualIDMask, &want, &n);
        if (info && n > 0 && info->depth == 32) {
            *visual = info->visual;
            found = true;
        }
        if (info) XFree(info);
    }
    if (data) XFree(data);
    return found;
}

void tip_set(const Docked& d) {
    Display* dpy = display();
    const std::string utf8 = pf_utf8_string(d.tip);
    XChangeProperty(dpy, d.window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
}

void send_to_manager(long opcode, long data1, long data2) {
    Display* dpy = display();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = tray().manager;
    e.xclient.message_type = atom("_NET_SYSTEM_TRAY_OPCODE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(last_time());
    e.xclient.data.l[1] = opcode;
    e.xclient.data.l[2] = data1;
    e.xclient.data.l[3] = data2;
    XSendEvent(dpy, tray().manager, False, NoEventMask, &e);
}

void dock(const PfTrayIcon& icon) {
    Display* dpy = display();
    Docked d;
    d.hwnd = icon.hwnd;
    d.id = icon.id;
    d.icon = icon.icon;
    d.tip = std::u16string(icon.tip, std::find(icon.tip, icon.tip + 128, u'\0'));
    Visual* visual = DefaultVisual(dpy, screen());
    int depth = DefaultDepth(dpy, screen());
    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    Colormap colormap = None;
    if (tray_argb_visual(&visual)) {
        depth = 32;
        d.argb = true;
        colormap = XCreateColormap(dpy, root(), visual, AllocNone);
        a.colormap = colormap;
        a.background_pixel = 0;
        a.border_pixel = 0;
        mask |= CWColormap | CWBackPixel | CWBorderPixel;
    } else {
        visual = DefaultVisual(dpy, screen());
        a.background_pixmap = ParentRelative;
        mask |= CWBackPixmap;
    }
    d.window = XCreateWindow(dpy, root(), 0, 0, start_size, start_size, 0, depth, InputOutput, visual, mask, &a);
    if (colormap != None) XFreeColormap(dpy, colormap);  // the window keeps it
    // The size the icon asks for: a tray that sizes its sockets from the
    // client's hints (GTK's) would otherwise give it a single pixel.
    if (XSizeHints* hints = XAllocSizeHints()) {
        hints->flags = PMinSize | PBaseSize;
        hints->min_width = hints->min_height = start_size;
        hints->base_width = hints->base_height = start_size;
        XSetWMNormalHints(dpy, d.window, hints);
        XFree(hints);
    }
    const long info[2] = {0, xembed_mapped};
    XChangeProperty(dpy, d.window, atom("_XEMBED_INFO"), atom("_XEMBED_INFO"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    tip_set(d);
    send_to_manager(request_dock, long(d.window), 0);
    tray().docked.push_back(d);
}

void undock_all() {
    Display* dpy = display();
    for (Docked& d : tray().docked) XDestroyWindow(dpy, d.window);
    tray().docked.clear();
}

// Brings the docked icons in line with the layer's (X thread).
void sync() {
    g_sync_posted.store(false);
    Tray& t = tray();
    if (!t.manager) {
        undock_all();
        return;
    }
    std::vector<PfTrayIcon> icons = tray_icons();
    auto shown = [](const PfTrayIcon& i) { return !(i.state & PF_NIS_HIDDEN) && pf_is_window(i.hwnd); };
    // Gone or hidden: their windows go (the tray sees them go).
    for (auto it = t.docked.begin(); it != t.docked.end();) {
        auto icon = std::find_if(icons.begin(), icons.end(),
                                 [&](const PfTrayIcon& i) { return i.hwnd == it->hwnd && i.id == it->id; });
        if (icon == icons.end() || !shown(*icon)) {
            XDestroyWindow(display(), it->window);
            it = t.docked.erase(it);
        } else {
            ++it;
        }
    }
    for (const PfTrayIcon& i : icons) {
        if (!shown(i)) continue;
        auto d = std::find_if(t.docked.begin(), t.docked.end(),
                              [&](const Docked& k) { return k.hwnd == i.hwnd && k.id == i.id; });
        if (d == t.docked.end()) {
            dock(i);
            continue;
        }
        std::u16string tip(i.tip, std::find(i.tip, i.tip + 128, u'\0'));
        if (tip != d->tip) {
            d->tip = tip;
            tip_set(*d);
        }
        if (i.icon != d->icon) {
            d->icon = i.icon;
            draw(*d);
        }
    }
}

// Any thread: a change of the layer's icons.
void watch() {
    if (!g_sync_posted.exchange(true)) post(sync);
}

// --- The manager ---

void manager_watch(::Window w) {
    // Its end (DestroyNotify) tells that the tray is gone.
    XSelectInput(display(), w, StructureNotifyMask);
}

void manager_found(::Window w) {
    Tray& t = tray();
    undock_all();
    t.manager = w;
    manager_watch(w);
    pf_tray_available_set(true);
}

bool on_client_message(XEvent& e) {
    Tray& t = tray();
    const XClientMessageEvent& c = e.xclient;
    if (c.window != root() || c.message_type != atom("MANAGER") || Atom(c.data.l[1]) != t.selection) return false;
    // A tray started (or replaced the one there was).
    manager_found(::Window(c.data.l[2]));
    sync();
    broadcast_post_local(pf_register_window_message_w(u"TaskbarCreated"), 0, 0);
    return true;
}

bool on_destroy(XEvent& e) {
    Tray& t = tray();
    if (t.manager && e.xdestroywindow.window == t.manager) {
        t.manager = 0;
        undock_all();
        // The tray's icons went with it.
        pf_tray_available_set(false);
        return true;
    }
    // One of our icon windows the tray destroyed (it may reparent them
    // back to the root instead): docked again at the next change.
    Docked* d = docked_of(e.xdestroywindow.window);
    if (!d) return false;
    auto& list = t.docked;
    list.erase(list.begin() + (d - list.data()));
    return true;
}

bool on_expose(XEvent& e) {
    Docked* d = docked_of(e.xexpose.window);
    if (!d) return false;
    if (e.xexpose.count == 0) draw(*d);
    return true;
}

bool on_configure(XEvent& e) {
    Docked* d = docked_of(e.xconfigure.window);
    if (!d) return false;
    if (e.xconfigure.width != d->width || e.xconfigure.height != d->height) {
        d->width = e.xconfigure.width;
        d->height = e.xconfigure.height;
        draw(*d);
    }
    return true;
}

// --- Clicks ---

struct ButtonMessages {
    unsigned button;
    uint32_t down, up, dbl;
};

constexpr ButtonMessages button_messages[] = {
    {Button1, PF_WM_LBUTTONDOWN, PF_WM_LBUTTONUP, PF_WM_LBUTTONDBLCLK},
    {Button2, PF_WM_MBUTTONDOWN, PF_WM_MBUTTONUP, PF_WM_MBUTTONDBLCLK},
    {Button3, PF_WM_RBUTTONDOWN, PF_WM_RBUTTONUP, PF_WM_RBUTTONDBLCLK},
};

// The icon's callback message as its version has it: before version 4,
// wParam the id and lParam the mouse message; from 4 on, lParam the
// message with the id in its high word and wParam the pointer's screen
// position.
void callback(HWND hwnd, uint32_t id, uint32_t message, int x, int y) {
    PfTrayIcon icon;
    if (!pf_tray_icon_get(hwnd, id, &icon) || !icon.callback_message) return;
    if (icon.version >= 4)
        pf_post_message(hwnd, icon.callback_message, WPARAM(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16)),
                        LPARAM((message & 0xFFFF) | (id << 16)));
    else
        pf_post_message(hwnd, icon.callback_message, WPARAM(id), LPARAM(message));
}

uint32_t icon_version(HWND hwnd, uint32_t id) {
    PfTrayIcon icon;
    return pf_tray_icon_get(hwnd, id, &icon) ? icon.version : 0;
}

bool on_button(XEvent& e) {
    const XButtonEvent& b = e.xbutton;
    Docked* d = docked_of(b.window);
    if (!d) return false;
    const ButtonMessages* m = nullptr;
    for (const ButtonMessages& k : button_messages)
        if (k.button == b.button) m = &k;
    if (!m) return true;
    // The program places its menu at the pointer (GetCursorPos).
    pf_cursor_pos_report(PfPoint{b.x_root, b.y_root});
    uint32_t message = m->up;
    if (e.type == ButtonPress) {
        bool dbl = d->last_button == b.button && uint32_t(b.time - d->last_press) <= pf_get_double_click_time();
        d->last_button = dbl ? 0 : b.button;
        d->last_press = b.time;
        message = dbl ? m->dbl : m->down;
    }
    // The window reads the modifiers with the click (a Ctrl+right click is
    // not a plain one): they are the keyboard's as the click found them.
    const HWND hwnd = d->hwnd;
    const uint32_t id = d->id;
    const bool press = e.type == ButtonPress;
    const unsigned button = b.button;
    const int x = b.x_root, y = b.y_root;
    input_feed_with_state(hwnd, b.time, b.state, [=] {
        callback(hwnd, id, message, x, y);
        if (press || icon_version(hwnd, id) < 3) return;
        if (button == Button1) callback(hwnd, id, nin_select, x, y);
        if (button == Button3) callback(hwnd, id, PF_WM_CONTEXTMENU, x, y);
    });
    return true;
}

bool on_motion(XEvent& e) {
    Docked* d = docked_of(e.xmotion.window);
    if (!d) return false;
    pf_cursor_pos_report(PfPoint{e.xmotion.x_root, e.xmotion.y_root});
    callback(d->hwnd, d->id, PF_WM_MOUSEMOVE, e.xmotion.x_root, e.xmotion.y_root);
    return true;
}

// --- Start and stop ---

void start() {
    Display* dpy = display();
    Tray& t = tray();
    t.selection = atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screen())).c_str());
    // A tray announces itself to the root's StructureNotify listeners.
    XWindowAttributes a;
    long mask = StructureNotifyMask;
    if (XGetWindowAttributes(dpy, root(), &a)) mask |= a.your_event_mask;
    XSelectInput(dpy, root(), mask);
    event_handler_add(ClientMessage, on_client_message);
    event_handler_add(DestroyNotify, on_destroy);
    event_handler_add(Expose, on_expose);
    event_handler_add(ConfigureNotify, on_configure);
    event_handler_add(ButtonPress, on_button);
    event_handler_add(ButtonRelease, on_button);
    event_handler_add(MotionNotify, on_motion);
    XGrabServer(dpy);  // the owner cannot go between the question and the watch
    ::Window owner = XGetSelectionOwner(dpy, t.selection);
    if (owner) manager_watch(owner);
    XUngrabServer(dpy);
    t.manager = owner;
    pf_tray_available_set(owner != 0);
    tray_watch_set(watch);
    if (owner) sync();
}

void stop() {
    tray_watch_set(nullptr);
    undock_all();
    tray().manager = 0;
    g_sync_posted.store(false);
    // Headless, the notification area is there again.
    pf_tray_available_set(true);
}

}  // namespace

void tray_component_register() { component_add(Component{start, nullptr, nullptr, stop}); }

}  // namespace kx::win::x11
