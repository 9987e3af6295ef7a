#pragma once
// What the sources of the window layer share: the window table, the
// records behind the handles, the per-thread queues and the seams the next
// steps (painting, input, non-client areas, the X11 backend) fill. Only
// files of platform/win include this header; the framework sees pf_win*.h.
//
// Locks: one for the table (windows, classes, the queue registry) and one
// per queue. The table's lock may be taken first and a queue's inside it,
// never the other way round. The drawing layer's lock may be taken inside
// either (a window's shape region is read under the table's lock). No lock is held while a window procedure, a
// timer procedure or anything outside the layer runs.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_tray.h"

namespace kx::win {

struct Queue;
struct PaintState;

// --- Text ---

// Windows-1252 and UTF-16, converted with platform/text.
std::u16string widen(const char* text);
std::u16string widen(const char* text, size_t len);
std::string narrow(const char16_t* text);
std::string narrow(const char16_t* text, size_t len);
// Text into a caller's buffer of size units (at least 1), cut to fit with
// its zero; answers the units copied.
template <class Char>
size_t copy_cut(const Char* text, size_t len, Char* buf, size_t size) {
    size_t n = std::min(len, size - 1);
    std::copy_n(text, n, buf);
    buf[n] = 0;
    return n;
}
template <class Char>
size_t copy_cut(const std::basic_string<Char>& text, Char* buf, size_t size) {
    return copy_cut(text.data(), text.size(), buf, size);
}
// Ignoring case, as the atom tables compare names.
bool same_name(const std::u16string& a, const std::u16string& b);
// Whether a class-name pointer is an atom (below 0x10000, MAKEINTATOM).
inline bool is_int_atom(const void* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

// --- Classes ---

struct WindowClass {
    ATOM atom = 0;
    std::u16string name;
    std::string name_a;  // for GetClassInfoA's pointers
    uint32_t style = 0;
    WNDPROC proc = nullptr;
    bool unicode = false;  // registered with the W form
    int32_t class_extra = 0;
    int32_t window_extra = 0;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HICON icon_small = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    std::u16string menu_name;
    std::string menu_name_a;
    bool menu_name_set = false;
    std::vector<uint8_t> extra;
    int32_t windows = 0;  // live windows of the class
};

// The class of a name (or atom) for an instance, or a CS_GLOBALCLASS one;
// under the table's lock.
WindowClass* class_find_locked(const std::u16string& name, ATOM atom, HINSTANCE instance);

// --- Windows ---

struct Property {
    std::u16string name;
    HANDLE value = 0;
};

struct Window {
    HWND hwnd = 0;
    WindowClass* cls = nullptr;
    uint32_t thread = 0;
    std::shared_ptr<Queue> queue;
    WNDPROC proc = nullptr;
    bool unicode = false;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    HINSTANCE instance = 0;
    HMENU id = 0;
    intptr_t user_data = 0;
    HWND parent = 0;  // 0 for a top-level window
    HWND owner = 0;
    std::vector<HWND> children;  // z-order, top first
    // Window and client rectangles in the parent's client coordinates
    // (screen for a top-level window).
    PfRect rect;
    PfRect client;
    // The placement: the restored rectangle, the iconic and maximised
    // positions, and whether a restore from iconic maximises again.
    PfRect normal;
    PfPoint min_position{-1, -1};
    PfPoint max_position{-1, -1};
    bool restore_maximized = false;
    std::u16string text;
    // On the screen: shown by ShowWindow or SetWindowPos and not hidden
    // since. SetWindowLong taking WS_VISIBLE away (and giving it back) does
    // not take a window off the screen, as on Windows: the framework does
    // so for a moment around default processing, and a display that
    // followed the bit would hide the window, and the keyboard with it.
    bool on_screen = false;
    std::vector<uint8_t> extra;
    std::vector<Property> props;
    HICON icon_small = 0;
    HICON icon_big = 0;
    bool created = false;     // WM_NCCREATE has been answered
    bool announced = false;   // its parents were told of its creation
    bool destroying = false;  // DestroyWindow has begun
    // Painting: the painting step keeps the update region here and marks
    // the window with window_paint_needed_set; GetMessage makes WM_PAINT
    // for a marked window once posted and input messages are taken.
    HRGN update_region = 0;
    bool needs_paint = false;
    // The rest of the painting step's state (surface, DCs, due flags,
    // layered attributes; pf_win_paint_internal.h); it gives back its
    // drawing objects when the record goes.
    std::shared_ptr<PaintState> paint;
    // The window's shape (SetWindowRgn), in window coordinates; 0 for the
    // whole rectangle. The window owns the region. Hit testing and
    // painting both keep to it.
    HRGN window_region = 0;
    // Of a top-level window that owns none: the window of its family
    // (itself or one it owns) that was active last (GetLastActivePopup).
    HWND last_active = 0;
    // The caption's colours: active or inactive, as WM_NCACTIVATE's
    // default last set them.
    bool caption_active = false;
    // The sizes the user may drag the window to, as WM_GETMINMAXINFO last
    // answered them (the display hands them to the window manager).
    PfPoint min_track{}, max_track{};
    bool track_known = false;
};

struct Table {
    std::mutex lock;
    struct Slot {
        std::unique_ptr<Window> window;
        uint16_t reuse = 1;
    };
    std::vector<Slot> slots;     // slot n is at n - 1
    std::vector<uint32_t> free;  // freed slot numbers
    std::vector<HWND> top;       // top-level windows, z-order, top first
    std::vector<std::unique_ptr<WindowClass>> classes;
    std::unordered_map<uint32_t, std::shared_ptr<Queue>> queues;  // by thread id
    uint32_t default_places = 0;  // windows placed by CW_USEDEFAULT so far
};

Table& table();
// The live window of a handle, under the table's lock; null otherwise
// (the last error untouched).
Window* window_locked(HWND hwnd);
// The same, setting the last error to 1400 when there is none.
Window* window_checked_locked(HWND hwnd);
// The sibling list a window is in (its parent's children, or the top-level
// windows).
std::vector<HWND>& siblings_locked(Window& w);
// The screen position of a window's client origin.
PfPoint client_origin_screen_locked(const Window& w);
// hwnd and its descendants, for the hwnd filter of GetMessage.
std::vector<HWND> family_locked(HWND hwnd);
// Marks a window as waiting for WM_PAINT (or not); keeps its queue's count.
void window_paint_needed_set(Window& w, bool needed);

// --- Window procedures ---

// Calls a window's procedure, converting text-carrying messages between the
// caller's character set and the procedure's. 0 with 1400 for a dead
// window.
LRESULT call_window(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool caller_unicode);
LRESULT call_proc(WNDPROC proc, bool proc_unicode, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam,
                  bool caller_unicode);
// Sends a message to a window of any thread and waits for the answer, as
// SendMessage does; the layer's own sends (creation, positions, styles)
// go through here.
LRESULT send(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool caller_unicode);

// What GetWindowLongPtr(GWLP_WNDPROC) answers for a procedure of the other
// character set: a handle that CallWindowProc resolves.
WNDPROC proc_handle_make(WNDPROC proc, bool unicode);
bool proc_handle_resolve(WNDPROC handle, WNDPROC* proc, bool* unicode);

// The client rectangle the default procedure computes in WM_NCCALCSIZE from
// the window rectangle and the styles (pf_win_nc.cpp).
PfRect default_client_rect(const PfRect& window, uint32_t style, uint32_t ex_style);
// The screen, as platform/gdi describes it (the default size of a window
// made with CW_USEDEFAULT).
PfRect screen_rect();

// Internal SetWindowPos and ShowWindow, also used by creation and the
// default procedure.
bool set_window_pos(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
bool show_window(HWND hwnd, int32_t command);
bool destroy_window(HWND hwnd);
// The defaults of WM_GETMINMAXINFO for a window, then what the window
// answers to it (pf_win_nc.cpp).
PfMinMaxInfo min_max_info(HWND hwnd);
// Where a maximised window goes: what WM_GETMINMAXINFO answers, moved to
// the work area of the window's own monitor.
PfRect maximized_rect(HWND hwnd);

// --- Queues ---

// A message sent by another thread, waiting for (or being handled by) the
// window's thread. The sender keeps it alive with the receiver; the answer
// fields are guarded by the sender's queue lock.
struct SentMessage {
    HWND hwnd = 0;
    uint32_t message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    bool unicode = true;  // the form of wparam and lparam
    std::shared_ptr<Queue> sender;  // null for a notification (no answer)
    // Text of WM_SETTEXT and the buffer of WM_GETTEXT, kept here so a
    // sender that stopped waiting leaves nothing the receiver could write
    // into.
    std::u16string text;
    std::vector<char16_t> buffer;
    bool marshalled = false;
    // The answer.
    bool done = false;
    bool replied = false;     // ReplyMessage answered it early
    bool window_gone = false; // the window was destroyed before it
    bool thread_ended = false;
    LRESULT result = 0;
    // Work of the layer's own for the receiving thread in place of a
    // message (window_thread_run): run while the window lives, never
    // answered.
    std::function<void()> job;
    // The job runs even when the window went before it (work for the
    // thread rather than for the window).
    bool job_for_thread = false;
};

struct Timer {
    HWND hwnd = 0;
    uintptr_t id = 0;
    uint32_t interval = 0;
    uint32_t due = 0;
    TIMERPROC proc = nullptr;
    // WM_TIMER, or WM_SYSTIMER for the layer's own timers (the caret's
    // blink), which SetTimer and KillTimer neither see nor touch.
    uint32_t message = PF_WM_TIMER;
};

struct Queue {
    uint32_t thread = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<PfMsg> posted;  // Unicode form
    std::deque<PfMsg> input;   // from the input step (queue_input_post)
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool alive = true;
    bool quit = false;
    int32_t quit_code = 0;
    int32_t paint_count = 0;  // windows of the thread waiting for WM_PAINT
    std::vector<Timer> timers;
    uint32_t changes = 0;     // counts arrivals; WaitMessage waits for it to move
    uint32_t seen = 0;        // the count the thread last looked at
    uint32_t new_bits = 0;    // QS_* of arrivals since the thread last looked
    // When the thread last looked at its queue, and whether it sleeps in
    // GetMessage or WaitMessage now: other threads read them to tell a hung
    // thread, without the queue's lock.
    std::atomic<uint32_t> last_look{0};
    std::atomic<bool> waiting{false};
    // The owner thread's own state.
    uint32_t msg_time = 0;
    PfPoint msg_pos;
    // The messages being handled now, innermost last: a sent message of
    // another thread, or null for a direct call or a dispatch.
    std::vector<std::shared_ptr<SentMessage>> handling;
    // The thread's input state, as Windows keeps it per thread: its focus
    // window, its active top-level window and the window holding the
    // mouse capture (0 for none). All three are guarded by the table's
    // lock: moving the foreground to another thread clears focus and active
    // in the thread that loses it, and the mouse input of another thread
    // reads capture there. Only the owner thread sets its capture;
    // capture_seq orders the captures of the threads (the latest stands
    // for the foreground thread's).
    HWND focus = 0;
    HWND active = 0;
    HWND capture = 0;
    uint64_t capture_seq = 0;
};

// The calling thread's queue, made at first use; its end comes with the
// thread's.
std::shared_ptr<Queue> current_queue();
std::shared_ptr<Queue> queue_of_thread(uint32_t thread);
// Wakes the queue's thread after a change (the queue's lock held).
void queue_changed_locked(Queue& q, uint32_t bits);
// Handles every message other threads have sent to this thread.
void sent_messages_handle(Queue& q);
// Drops the posted messages and timers of a destroyed window.
void queue_forget_window(Queue& q, HWND hwnd);
// Ends a thread's queue: its windows go without messages, waiting senders
// get 0.
void queue_end(const std::shared_ptr<Queue>& q);

// Runs job on the thread that owns hwnd, the next time it handles sent
// messages (GetMessage, PeekMessage, a SendMessage of its own), while the
// window lives; returns at once. How the display hands over what must
// happen on the window's own thread (a move by the window manager, the
// activation, a close request). False when the window or its thread is
// gone.
// With for_thread, the job runs on that thread even when the window has
// gone by then (a key's release, which the thread's key state must see
// whichever window it came to).
bool window_thread_run(HWND hwnd, std::function<void()> job, bool for_thread = false);
// The same for a thread named by its id, in order with the jobs and sent
// messages already waiting there; false when the thread has no queue.
bool thread_run(uint32_t thread, std::function<void()> job);
// A system notice (WM_DISPLAYCHANGE, WM_SETTINGCHANGE, WM_SYSCOLORCHANGE,
// WM_POWERBROADCAST, ...) sent to every top-level window, each on its own
// thread (window_thread_run), as Windows sends them; returns at once.
void notice_broadcast(uint32_t message, WPARAM wparam, LPARAM lparam);

// Hardware input for the thread that owns hwnd (the input step's door):
// taken after posted messages, before WM_PAINT and WM_TIMER.
bool queue_input_post(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);

// The time input messages carry and double clicks are timed by: the
// display's own event time, on the calling thread while an InputTime
// stands, else the tick count.
uint32_t input_time();
void input_time_set(bool given, uint32_t time);
struct InputTime {
    explicit InputTime(uint32_t time) { input_time_set(true, time); }
    ~InputTime() { input_time_set(false, 0); }
    InputTime(const InputTime&) = delete;
    InputTime& operator=(const InputTime&) = delete;
};

// The cursor position stamped on queued messages; the input step installs
// its own. The default is (0, 0).
using CursorPosFn = PfPoint (*)();
CursorPosFn cursor_pos_source_set(CursorPosFn fn);
PfPoint cursor_pos();

// --- Focus, activation and capture ---

// Activates a top-level window of the calling thread as SetActiveWindow
// does, the WM_NCACTIVATE / WM_ACTIVATE(APP) / focus sequence included;
// how is WA_ACTIVE (1) or WA_CLICKACTIVE (2). Answers the previously active
// window; 0 with the last error set when hwnd cannot be activated.
HWND window_activate(HWND hwnd, uint32_t how);
// What a window going away (destroyed, hidden or disabled) leaves behind:
// the focus and activation move on to another window, the capture is
// released with WM_CAPTURECHANGED. Called on the owner thread before the
// window's WM_DESTROY and after it is hidden or disabled.
void focus_window_leaving(HWND hwnd);
void capture_window_leaving(HWND hwnd);
// A window minimised by ShowWindow: the focus leaves it and, with
// activate_next (SW_MINIMIZE), the activation moves on when it had it.
void focus_window_minimized(HWND hwnd, bool activate_next);
// Keeps the top-level windows that w owns (and theirs) right above it in
// z-order, as Windows keeps owned windows above their owner; under the
// table's lock.
void owned_above_locked(const Window& w);
// DefWindowProc's share of activation (WM_ACTIVATE gives the focus to the
// window) and of keys (Alt+F4, Alt alone and F10 ask for SC_CLOSE and
// SC_KEYMENU).
LRESULT focus_def_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT key_def_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode);

// The pointer left every window of the program (onto another program's
// window or the bare desktop): the position is reported and a tracked
// window hears WM_MOUSELEAVE / WM_NCMOUSELEAVE, as a move onto no window
// of ours would. The display backend calls it on the window's thread.
void mouse_pointer_left(PfPoint at);
// Told (on the thread that changed it, no lock held) of each change of the
// window that holds the capture for input, 0 when none does: the display
// backend holds the pointer for it. Answers the previous watcher.
using CaptureWatchFn = void (*)(HWND capture);
CaptureWatchFn capture_watch_set(CaptureWatchFn fn);

// --- Non-client areas and the mouse ---

// The frame on each side of a window of the styles at the DPI (the caption
// not counted): what a maximised window puts outside its work area.
int32_t frame_width(uint32_t style, uint32_t ex_style, uint32_t dpi);
// The default procedure's handling of the non-client, mouse, cursor and
// size-move messages (pf_win_nc.cpp); false for any other message.
bool nc_default(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode, LRESULT* result);
// The window under a screen point as WindowFromPoint finds it, with the
// answer of its WM_NCHITTEST in *hit. any_thread: the hit test is sent to
// windows of other threads too (waiting as SendMessage does), as the mouse
// input needs it.
HWND window_from_point_hit(PfPoint point, bool any_thread, int32_t* hit);
// The window whose move or size loop of the layer's own holds the mouse
// now, 0 for none (pf_win_nc.cpp).
HWND move_size_loop_window();
// Draws the window's frame, caption with its title and buttons, client
// edge and scroll-bar places as Windows 10 draws them without themes,
// into a DC in window coordinates: what WM_NCPAINT's default paints
// through a window DC.
void frame_draw(HWND hwnd, HDC dc);

// --- Timers ---

// Which messages a GetMessage or PeekMessage takes.
struct Filter {
    bool any = true;           // hwnd 0: everything of the thread
    bool thread_only = false;  // hwnd -1: messages without a window
    std::vector<HWND> family;  // a window and its descendants
    uint32_t min = 0, max = 0;
    bool hwnd_ok(HWND h) const;
    bool message_ok(uint32_t m) const;
};

// The WM_TIMER of the earliest due timer that passes the filter, into msg;
// with remove, the timer's next expiry is set. Under the queue's lock.
bool timer_take_locked(Queue& q, const Filter& f, bool remove, PfMsg* msg);
// Milliseconds until the next timer that passes the filter is due (0 when
// one is, 0xFFFFFFFF when there is none); under the queue's lock.
uint32_t timer_wait_locked(const Queue& q, const Filter& f);
// Whether the thread holds a timer (hwnd, id) with that procedure: the
// only procedures DispatchMessage calls for a WM_TIMER.
bool timer_proc_valid(Queue& q, HWND hwnd, uintptr_t id, TIMERPROC proc);

// --- Keyboard and carets ---

// Takes the next input message that passes the filter, for GetMessage and
// PeekMessage: a key goes to the thread's focus window as of now (else to
// its active window as a system key), passes the thread's keyboard hooks
// and sets the thread's key state as it leaves the queue.
bool input_take(Queue& q, const Filter& f, bool remove, PfMsg* out);
// The calling thread's key state as GetKeyState reads it: a key message
// taken by the thread sets it (pf_win_keystate).
void key_state_thread_set(int32_t vk, bool down);
// Whether the calling thread's input still holds a release of the key (a
// sided modifier's left or right one): until it is taken, the thread's
// state has the key down, as Windows' does.
bool key_release_queued(int32_t vk);
// The lock keys' toggles as the keyboard itself keeps them (the display
// server's lock state): set into the reported state, and taken on by each
// thread's state when it next takes a key message. A toggle already as
// given changes nothing.
void key_state_locks_set(bool caps, bool num, bool scroll);
// What TranslateMessage types for a key message, when the display backend
// knows it better than the layout function (composed and dead keys, input
// methods, other layouts): true with the UTF-16 units to post (none, one,
// or more: a surrogate pair, an accent that did not compose) and whether
// the key is a dead key (WM_DEADCHAR / WM_SYSDEADCHAR); false leaves the
// key to the layout function (pf_key_to_char_set). Answers the previous
// source; null removes it.
using KeyTextFn = bool (*)(uint32_t vk, LPARAM lparam, std::u16string* text, bool* dead);
KeyTextFn key_text_source_set(KeyTextFn fn);
// A WM_SYSTIMER being dispatched: the caret's blink.
void system_timer_dispatch(const PfMsg& msg);
// The calling thread's caret goes when its window (or a parent) is
// destroyed.
void caret_window_destroyed(HWND hwnd);
// An ended thread's keyboard hooks go with it.
void keyboard_thread_ended(uint32_t thread);
// A key from the display server, as pf_input_key, where the server says
// whether a press repeats a held key: its previous-state bit is that word
// and not the key state, which lags behind a release that went to a window
// already gone or is still on its way.
bool server_key_input(uint32_t vk, uint32_t scan, bool down, bool extended, bool repeat);

// --- The notification area (pf_win_tray.cpp) ---

// The icons the notification area holds now.
std::vector<PfTrayIcon> tray_icons();
// Told after each change of the icons or of the area's presence (on the
// thread that made it, no lock held); answers the previous watcher.
using TrayWatchFn = void (*)();
TrayWatchFn tray_watch_set(TrayWatchFn fn);

// --- Atoms ---

// An atom table of names with reference counts: global atoms live in one,
// and class names and registered messages share another, as Windows' user
// atom table holds both. The global table can be replaced by a store shared
// between the program's instances (the X11 step).
class AtomStore {
public:
    virtual ~AtomStore() = default;
    // 0 when full (or with an invalid name).
    virtual ATOM add(const std::u16string& name) = 0;
    virtual ATOM find(const std::u16string& name) = 0;
    // False when the atom is not in the table.
    virtual bool name(ATOM atom, std::u16string* out) = 0;
    virtual bool remove(ATOM atom) = 0;
};
AtomStore& user_atoms();

// --- The clipboard (pf_win_clipboard.cpp) ---

// Another program changed the content of a display backend's clipboard
// store: apply (run under the clipboard's lock, while no thread has the
// clipboard open: at once or at the close) brings the store up to date;
// then what was made from the old content is freed, the owner forgotten
// and the listeners get WM_CLIPBOARDUPDATE. Never from a thread that the
// store's own calls may wait for.
void clipboard_outside_change(std::function<void()> apply);

// --- Other framework processes (pf_win_instances.cpp) ---

// Posts to this process's own top-level windows only.
void broadcast_post_local(uint32_t message, WPARAM wparam, LPARAM lparam);
// Hands a registered message posted to HWND_BROADCAST to the user's other
// framework processes; nothing unless this process joined them.
void instances_broadcast(uint32_t message, WPARAM wparam, LPARAM lparam);
// The datagram that carries a broadcast post.
std::vector<uint8_t> instances_datagram(const std::u16string& name, WPARAM wparam, LPARAM lparam);
// What the listener does with a datagram: refuses one without the
// sender's credentials, from another user, malformed or naming a message
// this process never registered; posts the rest to HWND_BROADCAST here
// alone. True when posted.
bool instances_deliver(const uint8_t* data, size_t size, bool has_credentials, uint32_t uid);
// The datagram that asks another instance for a WM_COPYDATA (a null
// class or title: any), and what its listener does with one: refuses it
// without the sender's credentials, from another user or malformed; else
// delivers it to the window found on a thread of its own and answers the
// socket at reply_path. True when taken.
std::vector<uint8_t> instances_copy_data_request(uint32_t id, const char16_t* class_name, const char16_t* title,
                                                 const PfCopyDataStruct& data);
bool instances_copy_data_take(const uint8_t* data, size_t size, bool has_credentials, uint32_t uid,
                              const std::string& reply_path);
// A text for a window of another instance (pf_instances_text): its
// datagram, what is read from one, and what the listener does with one:
// refuses it without the sender's credentials, from another user or
// malformed (a count beyond the datagram or over the limits, an odd byte
// count of a wide text, unknown flags, a class or title the flags do not
// give); else hands it to the text receiver on a thread of its own and
// answers the socket at reply_path. True when taken.
struct InstancesTextRequest {
    uint32_t id = 0;
    uint32_t command = 0;
    uint32_t timeout_ms = 0;
    bool has_class = false, has_title = false, wide = false, send = false, activate = false;
    std::u16string class_name, title;
    std::string bytes;
};
std::vector<uint8_t> instances_text_request(uint32_t id, const char16_t* class_name, const char16_t* title,
                                            uint32_t command, const void* bytes, size_t size, uint32_t flags,
                                            uint32_t timeout_ms);
bool instances_text_parse(const uint8_t* data, size_t size, InstancesTextRequest* out);
bool instances_text_take(const uint8_t* data, size_t size, bool has_credentials, uint32_t uid,
                         const std::string& reply_path);
AtomStore& global_atoms();
// Installs the global atom store (null: the process's own); answers the
// previous one.
AtomStore* global_atom_store_set(AtomStore* store);

// --- The display backend ---

// What the layer tells the display (the X11 backend): window_changed when
// a window was shown, hidden, moved, sized, restacked, restyled, retitled,
// reshaped, made layered or destroyed (the display reads the record
// again); surface_drawn when a DC of a window was given back, so what it
// drew is to be shown; cursor_changed when the current cursor or its
// display count changed; move_size when the default procedure starts
// an interactive move or size (WM_SYSCOMMAND SC_MOVE / SC_SIZE, the
// command's low bits saying which edge), answering whether the display
// (its window manager) does it. Called from any thread, the table's lock possibly
// held: a hook only notes the change and returns. Headless there are none.
struct DisplayHooks {
    void (*window_changed)(HWND hwnd) = nullptr;
    void (*surface_drawn)(HWND hwnd) = nullptr;
    void (*cursor_changed)() = nullptr;
    bool (*move_size)(HWND hwnd, uint32_t command) = nullptr;
};
// Installs the hooks (all null: none).
void display_hooks_set(const DisplayHooks& hooks);
// Whether a display is shown on (hooks are installed).
bool display_active();
// Marks the calling thread as delivering for the system (a message of
// another process, a system notice) while it lives in scope: its sends are
// not held to the GUI-thread rule of pf_cross_thread_send_check_set.
struct SystemSender {
    SystemSender();
    ~SystemSender();
    SystemSender(const SystemSender&) = delete;
    SystemSender& operator=(const SystemSender&) = delete;
};
void display_window_changed(HWND hwnd);
void display_surface_drawn(HWND hwnd);
void display_cursor_changed();
bool display_move_size(HWND hwnd, uint32_t command);
// ShowCursor's display count as it stands (the cursor shows at 0 or more).
int32_t cursor_display_count();

}  // namespace kx::win
