#pragma once
// What the sources of the X11 backend share: the connection, the thread
// that owns it, atoms, the X windows shown for our top-level windows and
// the dispatch of X events to the backend's components (windows and painting,
// keyboard and mouse, clipboard, drag and drop, tray icon). Only the
// backend's own .cpp files include this header: it brings in Xlib, which
// the rest of the window layer and the framework never see.
//
// Threads: Xlib is used from one thread alone, the backend's X thread. It
// sleeps in poll() on the connection and on a wake-up pipe, takes each
// event to the handlers registered for its type, and runs the jobs other
// threads hand it. Nothing else calls Xlib; a component that needs the server
// from another thread posts a job (post) or waits for one (call). A job or
// a handler never waits for a window procedure: what reaches the
// framework goes through the window layer's input and posting doors,
// which only queue.

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>

#include "platform/win/pf_win.h"

namespace kx::win::x11 {

// --- The connection ---

// Whether the backend runs (the connection is open and the X thread
// started).
bool running();
// The connection, the default screen and its root window; use them on the
// X thread only.
Display* display();
int screen();
::Window root();
// The atom of a name, interned once and cached; any thread.
Atom atom(const char* name);
// The newest server time carried by an event so far (for selection
// ownership and XDND, which need a real timestamp rather than
// CurrentTime).
Time last_time();
// The first event number of the XFixes extension, -1 when the server does
// not offer it.
int xfixes_event_base();

// --- The X thread ---

bool on_x_thread();
// Runs fn on the X thread: post returns at once; call waits until fn has
// run (and runs it at once when called on the X thread). Both do nothing
// (call answers false) when the backend does not run.
void post(std::function<void()> fn);
bool call(const std::function<void()>& fn);

// --- Events ---

// A component's handler for events of one type: an X core event type, or an
// extension's event base plus its number. Handlers of a type see each
// event in the order they were added, on the X thread, before the
// backend's own handling of it; one that answers true has consumed the
// event (no later handler and no default handling sees it). Added once,
// while the backend starts (see component_add), never removed.
using EventHandler = std::function<bool(XEvent& event)>;
void event_handler_add(int type, EventHandler handler);

// --- Our windows ---

// The X window shown for a top-level window (0 when it has none now), and
// the top-level window of one of our X windows (0 for any other). Any
// thread.
::Window xwindow_of(HWND hwnd);
HWND hwnd_of(::Window xwindow);

// A component of the backend: told on the X thread when the backend has opened
// the connection (start, where it adds its event handlers and makes its
// own windows), when an X window for a top-level window was made
// (window_made, before it is mapped: where a component sets properties such as
// XdndAware or makes an input context) or is about to be destroyed
// (window_going), and when the backend closes (stop).
struct Component {
    std::function<void()> start;
    std::function<void(HWND hwnd, ::Window xwindow)> window_made;
    std::function<void(HWND hwnd, ::Window xwindow)> window_going;
    std::function<void()> stop;
};
// Registers a component; called before the backend opens the connection.
void component_add(Component component);

// Input that reaches a window by a way of its own (a click on a tray
// icon, whose X window is not the window's): fn runs on the window's
// thread, in order with the window's other input, once the Shift, Ctrl
// and Alt that the input holds down while the event's state says they are
// up have gone up. Their releases went to no window of ours: Ctrl+F6 hides
// its window on the press, and without this Ctrl stays down for good and
// every right click on the icon reads as Ctrl+right click.
void input_feed_with_state(HWND hwnd, Time time, unsigned state, std::function<void()> fn);

// On the X thread, after each round has made and mapped its windows: the
// pointer grab for the window with the capture, when its X window was not
// viewable as it took the capture.
void capture_follow();

// Each component's registration (a component_add call), defined in the component's own
// file; the backend calls them all once, before it opens the connection.
// (A static library drops object files nothing refers to, so the components
// cannot register themselves from static initialisers.)
void input_component_register();      // keyboard, mouse, wheel, XIM
void clipboard_component_register();  // the CLIPBOARD selection
void dnd_component_register();        // XDND, both directions
void tray_component_register();       // the XEmbed tray icon

}  // namespace kx::win::x11
