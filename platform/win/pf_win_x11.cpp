// The X11 backend's connection and its thread: the one thread that calls
// Xlib, the jobs other threads hand it, the event dispatch to the components,
// the atom cache and the maps between our windows and the X windows.
//
// Xlib is not made thread-safe (no XInitThreads): nothing but the X thread
// touches the connection, so its locks would only cost. Other threads
// reach the server through post and call.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win/pf_win_backend.h"
#include "platform/threads/pf_helper_thread.h"
#include "platform/win/pf_win_x11_core.h"
#include "platform/win/pf_win_x11_internal.h"

namespace kx::win::x11 {

namespace {

struct Job {
    std::function<void()> fn;
    // For call: set when fn ran (or will never run), under the state's lock.
    std::shared_ptr<bool> done;
};

struct State {
    std::mutex lock;  // jobs, maps, atoms, components; never held while a job runs
    std::condition_variable finished;  // a call's job ran
    std::deque<Job> jobs;
    std::unordered_map<std::string, Atom> atoms;
    std::unordered_map<HWND, ::Window> xwindows;
    std::unordered_map<::Window, HWND> hwnds;
    std::vector<Component> components;
    bool components_registered = false;
    std::thread thread;
    int wake[2] = {-1, -1};
    // Set by the X thread alone (and by start before it runs).
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    int xfixes_base = -1;
    std::map<int, std::vector<EventHandler>> handlers;
    std::map<int, EventHandler> defaults;
    std::vector<std::function<void()>> idle;
    bool started = false;  // the thread has read the screen (under lock)
};

State& state() {
    static State* s = new State;  // outlives the static destructors of the layer
    return *s;
}

std::atomic<bool> g_running{false};
std::atomic<bool> g_stopping{false};
std::atomic<Time> g_last_time{CurrentTime};
std::atomic<std::thread::id> g_x_thread{};
std::mutex g_start_lock;  // start and stop
std::atomic<PfDisplayBackend> g_backend{PfDisplayBackend::headless};

void wake_up() {
    State& s = state();
    char c = 1;
    if (s.wake[1] >= 0) {
        ssize_t n = ::write(s.wake[1], &c, 1);
        (void)n;  // a full pipe already wakes the thread
    }
}

void drain_wake() {
    char buf[64];
    while (::read(state().wake[0], buf, sizeof buf) > 0) {
    }
}

// The time an event carries, for those that carry one.
void note_time(const XEvent& e) {
    Time t = CurrentTime;
    switch (e.type) {
    case KeyPress:
    case KeyRelease: t = e.xkey.time; break;
    case ButtonPress:
    case ButtonRelease: t = e.xbutton.time; break;
    case MotionNotify: t = e.xmotion.time; break;
    case EnterNotify:
    case LeaveNotify: t = e.xcrossing.time; break;
    case PropertyNotify: t = e.xproperty.time; break;
    case SelectionClear: t = e.xselectionclear.time; break;
    case SelectionRequest: t = e.xselectionrequest.time; break;
    case SelectionNotify: t = e.xselection.time; break;
    default: break;
    }
    if (t != CurrentTime) g_last_time.store(t);
}

void dispatch(XEvent& e) {
    State& s = state();
    note_time(e);
    auto it = s.handlers.find(e.type);
    if (it != s.handlers.end()) {
        for (auto& h : it->second)
            if (h(e)) return;
    }
    auto d = s.defaults.find(e.type);
    if (d != s.defaults.end()) d->second(e);
}

// Runs the jobs handed in so far; those they or other threads add wait
// for the next round, after the idle work, so a call made once an earlier
// call returned sees that round's idle work done.
bool run_jobs() {
    State& s = state();
    std::deque<Job> batch;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        batch.swap(s.jobs);
    }
    for (Job& job : batch) {
        job.fn();
        if (job.done) {
            std::lock_guard<std::mutex> guard(s.lock);
            *job.done = true;
            s.finished.notify_all();
        }
    }
    return !batch.empty();
}

// A server error (a window that went between a request and its answer, a
// property too large) is no reason to end the program: it is noted and
// the request's effect is lost, as the server already decided.
int on_error(Display*, XErrorEvent*) { return 0; }
// The connection is gone (the server ended): Xlib exits the process after
// this returns, as any X client ends with its display.
int on_io_error(Display*) { return 0; }

void thread_main() {
    State& s = state();
    int fd = ConnectionNumber(s.display);
    for (Component& p : s.components)
        if (p.start) p.start();
    core_windows_start();
    XFlush(s.display);
    {
        // The screen and its monitors are known: the start may return.
        std::lock_guard<std::mutex> guard(s.lock);
        s.started = true;
        s.finished.notify_all();
    }
    while (!g_stopping.load()) {
        run_jobs();
        while (XPending(s.display) > 0) {
            XEvent e;
            XNextEvent(s.display, &e);
            dispatch(e);
        }
        for (auto& fn : s.idle) fn();
        XFlush(s.display);
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.jobs.empty()) continue;
        }
        if (g_stopping.load()) break;
        if (XPending(s.display) > 0) continue;
        pollfd fds[2] = {{fd, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n > 0 && (fds[1].revents & POLLIN)) drain_wake();
        if (n > 0 && (fds[0].revents & (POLLERR | POLLHUP))) break;
    }
    run_jobs();
    core_windows_stop();
    for (auto it = s.components.rbegin(); it != s.components.rend(); ++it)
        if (it->stop) it->stop();
    XSync(s.display, False);
}

void register_components() {
    State& s = state();
    if (s.components_registered) return;
    s.components_registered = true;
    input_component_register();
    clipboard_component_register();
    dnd_component_register();
    tray_component_register();
}

bool start(const char* name) {
    std::lock_guard<std::mutex> start_guard(g_start_lock);
    if (g_running.load()) return false;
    State& s = state();
    register_components();
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
    if (::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(d);
        return false;
    }
    ::fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    s.display = d;
    s.screen = DefaultScreen(d);
    s.root = RootWindow(d, s.screen);
    int error_base = 0;
    s.xfixes_base = -1;
    if (XFixesQueryExtension(d, &s.xfixes_base, &error_base) == 0) s.xfixes_base = -1;
    g_stopping.store(false);
    g_running.store(true);
    g_backend.store(PfDisplayBackend::x11);
    // The thread owns the connection from here on; start waits for nothing
    // the thread does, so a component's start may already post jobs.
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.started = false;
    }
    s.thread = pf_helper_thread("kx-x11", [] {
        g_x_thread.store(std::this_thread::get_id());
        thread_main();
    });
    // Returns once the monitor list, the screen and the DPI are the
    // server's: the first window is placed on them, never on the headless
    // defaults.
    std::unique_lock<std::mutex> lk(s.lock);
    s.finished.wait(lk, [&s] { return s.started || g_stopping.load(); });
    return true;
}

void stop() {
    std::lock_guard<std::mutex> start_guard(g_start_lock);
    if (!g_running.load()) return;
    State& s = state();
    g_stopping.store(true);
    wake_up();
    s.thread.join();
    g_running.store(false);
    g_backend.store(PfDisplayBackend::headless);
    {
        // Jobs that came too late never run; their callers stop waiting.
        std::lock_guard<std::mutex> guard(s.lock);
        for (Job& j : s.jobs)
            if (j.done) *j.done = true;
        s.jobs.clear();
        s.finished.notify_all();
        s.xwindows.clear();
        s.hwnds.clear();
        s.atoms.clear();
    }
    XCloseDisplay(s.display);
    s.display = nullptr;
    s.handlers.clear();
    s.defaults.clear();
    s.idle.clear();
    ::close(s.wake[0]);
    ::close(s.wake[1]);
    s.wake[0] = s.wake[1] = -1;
    g_x_thread.store(std::thread::id());
}

}  // namespace

bool running() { return g_running.load() && !g_stopping.load(); }
Display* display() { return state().display; }
int screen() { return state().screen; }
::Window root() { return state().root; }
Time last_time() { return g_last_time.load(); }
int xfixes_event_base() { return state().xfixes_base; }

Atom atom(const char* name) {
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.atoms.find(name);
        if (it != s.atoms.end()) return it->second;
    }
    Atom a = None;
    std::string key(name);
    call([&] { a = XInternAtom(state().display, key.c_str(), False); });
    if (a != None) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.atoms.emplace(key, a);
    }
    return a;
}

bool on_x_thread() { return g_running.load() && std::this_thread::get_id() == g_x_thread.load(); }

void post(std::function<void()> fn) {
    if (!running()) return;
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.jobs.push_back(Job{std::move(fn), nullptr});
    }
    wake_up();
}

bool call(const std::function<void()>& fn) {
    if (!running()) return false;
    if (on_x_thread()) {
        fn();
        return true;
    }
    State& s = state();
    auto done = std::make_shared<bool>(false);
    // fn outlives the wait: the job is run or dropped before call returns.
    bool ran = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.jobs.push_back(Job{[&fn, &ran] {
                                 fn();
                                 ran = true;
                             },
                             done});
    }
    wake_up();
    std::unique_lock<std::mutex> lk(s.lock);
    s.finished.wait(lk, [&] { return *done; });
    return ran;
}

void event_handler_add(int type, EventHandler handler) { state().handlers[type].push_back(std::move(handler)); }

::Window xwindow_of(HWND hwnd) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.xwindows.find(hwnd);
    return it == s.xwindows.end() ? 0 : it->second;
}

HWND hwnd_of(::Window xwindow) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.hwnds.find(xwindow);
    return it == s.hwnds.end() ? 0 : it->second;
}

void component_add(Component component) { state().components.push_back(std::move(component)); }

// --- For the backend's own window handling (pf_win_x11_core.h) ---

void default_handler_set(int type, EventHandler handler) { state().defaults[type] = std::move(handler); }

void idle_add(std::function<void()> fn) { state().idle.push_back(std::move(fn)); }

void window_map_set(HWND hwnd, ::Window xwindow) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (xwindow) {
        s.xwindows[hwnd] = xwindow;
        s.hwnds[xwindow] = hwnd;
    } else {
        auto it = s.xwindows.find(hwnd);
        if (it == s.xwindows.end()) return;
        s.hwnds.erase(it->second);
        s.xwindows.erase(it);
    }
}

void components_window_made(HWND hwnd, ::Window xwindow) {
    for (Component& p : state().components)
        if (p.window_made) p.window_made(hwnd, xwindow);
}

void components_window_going(HWND hwnd, ::Window xwindow) {
    for (Component& p : state().components)
        if (p.window_going) p.window_going(hwnd, xwindow);
}

}  // namespace kx::win::x11

namespace kx {

namespace {
// Set by the first consultation and by every start: from then on the
// screen DCs ask nothing (a backend stopped on purpose stays stopped).
std::atomic<bool> g_consulted{false};
}  // namespace

bool pf_display_start_x11(const char* display_name) {
    g_consulted.store(true);
    return win::x11::start(display_name);
}

void pf_display_consult() {
    if (g_consulted.exchange(true)) return;
    pf_display_start(nullptr);
}

bool pf_display_start(PfDisplayBackend* running) {
    g_consulted.store(true);
    const char* sw = std::getenv("KORVEX_DISPLAY");
    bool ok = true;
    if (win::x11::running()) {
        // already started: answer what runs
    } else if (sw && *sw) {
        if (std::strcmp(sw, "x11") == 0) ok = win::x11::start(nullptr);
        else if (std::strcmp(sw, "headless") != 0) ok = false;
    } else {
        const char* d = std::getenv("DISPLAY");
        if (d && *d) win::x11::start(nullptr);
    }
    if (running) *running = pf_display_backend();
    return ok;
}

void pf_display_stop() { win::x11::stop(); }

PfDisplayBackend pf_display_backend() { return win::x11::g_backend.load(); }

}  // namespace kx
