#pragma once
// Windows, classes, message queues and timers: the stand-in for the part of
// Win32 USER that the framework's windows are built on.
//
// Windows are records in a handle table, never reached through pointers a
// caller holds: every call looks its window up by handle, and a handle whose
// window was destroyed is refused with error 1400 (ERROR_INVALID_WINDOW_
// HANDLE), so a window procedure may destroy its own window while it
// handles a message.
//
// Every thread that makes a window or calls a queue function gets a message
// queue. A window belongs to the thread that made it; messages posted to it
// go to that thread's queue, messages sent to it from another thread wait
// in that queue until the thread takes them in GetMessage, PeekMessage,
// WaitMessage or while it waits in a send of its own. When a thread ends,
// its windows are destroyed without further messages and sends still
// waiting for it answer 0.
//
// Every call may be made from any thread. No lock is held while a window
// procedure or a timer procedure runs.
//
// Text: the _a forms take Windows-1252, the _w forms UTF-16. A window is
// Unicode when its class was registered with the W form (or its procedure
// set with SetWindowLongPtrW); text-carrying messages (WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH, WM_CHAR, WM_SYSCHAR, WM_NCCREATE, WM_CREATE)
// are converted between the caller's form and the procedure's. The message
// functions without a suffix are the Unicode (W) forms, as a Unicode build
// of a Windows program names them.
//
// Geometry: the default procedure takes a window's frame, caption, edges
// and scroll bars off its rectangle by its styles in WM_NCCALCSIZE, as
// Windows 10 does (pf_win_nc.h). A maximised window fills the work area of
// its monitor (pf_win_monitor.h) with its frame outside it.
//
// Every call sets the thread's last error on failure and answers as its
// Windows namesake does.

#include <cstddef>
#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// --- Classes ---

struct PfWndClassA {
    uint32_t style = 0;
    WNDPROC proc = nullptr;
    int32_t class_extra = 0;   // bytes, zeroed
    int32_t window_extra = 0;  // bytes per window, zeroed
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    const char* menu_name = nullptr;
    const char* class_name = nullptr;
};
struct PfWndClassW {
    uint32_t style = 0;
    WNDPROC proc = nullptr;
    int32_t class_extra = 0;
    int32_t window_extra = 0;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    const char16_t* menu_name = nullptr;
    const char16_t* class_name = nullptr;
};

// A class name may also be given as its atom: a pointer value below
// 0x10000, as Windows' MAKEINTATOM.
inline const char* pf_make_int_atom_a(ATOM atom) { return reinterpret_cast<const char*>(uintptr_t(atom)); }
inline const char16_t* pf_make_int_atom_w(ATOM atom) { return reinterpret_cast<const char16_t*>(uintptr_t(atom)); }

// Registers a class for its instance; names compare ignoring case. Answers
// the class atom; 0 with 1410 when the instance (or a CS_GLOBALCLASS
// class) has the name already, 87 for no procedure, no name or negative
// extra sizes (and, here, sizes above 64 KB).
ATOM pf_register_class_a(const PfWndClassA& wc);
ATOM pf_register_class_w(const PfWndClassW& wc);
// False with 1411 when there is no such class, 1412 while windows of it
// exist.
bool pf_unregister_class_a(const char* class_name, HINSTANCE instance);
bool pf_unregister_class_w(const char16_t* class_name, HINSTANCE instance);
// Fills the record (the names point at the class's own copies, alive
// while the class is) and answers true; false with 1411 when none.
bool pf_get_class_info_a(HINSTANCE instance, const char* class_name, PfWndClassA* out);
bool pf_get_class_info_w(HINSTANCE instance, const char16_t* class_name, PfWndClassW* out);
// The window's class name into buf (size in units with the terminator);
// its length, 0 on failure.
int32_t pf_get_class_name_a(HWND hwnd, char* buf, int32_t size);
int32_t pf_get_class_name_w(HWND hwnd, char16_t* buf, int32_t size);
// GCL_* / GCLP_* values and class extra bytes (0 on failure: 1400, 1413).
uintptr_t pf_get_class_long_ptr(HWND hwnd, int32_t index);
uint32_t pf_get_class_long(HWND hwnd, int32_t index);
uintptr_t pf_set_class_long_ptr(HWND hwnd, int32_t index, uintptr_t value);

// --- Windows ---

// Creates a window with Windows' message sequence: WM_GETMINMAXINFO (for an
// overlapped or sizable window), WM_NCCREATE (FALSE fails the creation and
// WM_NCDESTROY follows), WM_NCCALCSIZE, WM_CREATE (-1 fails it, WM_DESTROY
// and WM_NCDESTROY follow), WM_SIZE and WM_MOVE, WM_PARENTNOTIFY up the
// parents of a child (unless WS_EX_NOPARENTNOTIFY), and, with WS_VISIBLE,
// what ShowWindow sends. CW_USEDEFAULT places and sizes an overlapped
// window (0 for the others); with it in x, y is the show command.
// parent: a child's parent, a top-level window's owner (its root window).
// 0 with 1407 for an unknown class, 1406 for a child without a parent,
// 1400 for a dead parent.
HWND pf_create_window_ex_a(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int32_t x,
                           int32_t y, int32_t cx, int32_t cy, HWND parent, HMENU menu, HINSTANCE instance,
                           void* param);
HWND pf_create_window_ex_w(uint32_t ex_style, const char16_t* class_name, const char16_t* title, uint32_t style,
                           int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent, HMENU menu, HINSTANCE instance,
                           void* param);
// Destroys a window: windows it owns first; WM_PARENTNOTIFY for a child;
// hidden with WM_WINDOWPOSCHANGING/CHANGED when visible; WM_DESTROY to the
// window and then to its children (each before its own); WM_NCDESTROY to
// the children (innermost first) and then the window. Its timers, posted
// messages and properties go with it. Only the thread that made the window
// may destroy it (else 5).
bool pf_destroy_window(HWND hwnd);
bool pf_is_window(HWND hwnd);
bool pf_is_window_unicode(HWND hwnd);
// The thread that made the window (a Linux thread id); 0 for none. pid,
// when given, receives the process id.
uint32_t pf_get_window_thread_process_id(HWND hwnd, uint32_t* pid);

// Window longs: GWL_STYLE and GWL_EXSTYLE (changes send WM_STYLECHANGING
// and WM_STYLECHANGED), GWLP_USERDATA, GWLP_ID, GWLP_HINSTANCE,
// GWLP_HWNDPARENT (the owner of a top-level window), GWLP_WNDPROC
// (subclassing) and the window's extra bytes (4 bytes at an index with
// the 32-bit forms, 8 with the pointer forms). The setters answer the old
// value; failures answer 0 with 1400 or 1413. The A and W forms differ only
// for GWLP_WNDPROC: setting a procedure with one form makes the window ANSI
// or Unicode; reading it with the other form answers a handle that only
// CallWindowProc can call, which converts, as Windows does.
int32_t pf_get_window_long(HWND hwnd, int32_t index);
int32_t pf_set_window_long(HWND hwnd, int32_t index, int32_t value);
intptr_t pf_get_window_long_ptr_a(HWND hwnd, int32_t index);
intptr_t pf_get_window_long_ptr_w(HWND hwnd, int32_t index);
intptr_t pf_set_window_long_ptr_a(HWND hwnd, int32_t index, intptr_t value);
intptr_t pf_set_window_long_ptr_w(HWND hwnd, int32_t index, intptr_t value);

// Relations. GetParent answers a child's parent, a popup's owner, else 0.
HWND pf_get_parent(HWND hwnd);
// Moves the window under another parent (0: the desktop); answers the old
// parent. Its rectangle keeps its numbers in the new parent's client
// coordinates. Refuses (87) a parent inside the window itself.
HWND pf_set_parent(HWND hwnd, HWND parent);
// GW_*: siblings in z-order (top first), the owner, the top child.
HWND pf_get_window(HWND hwnd, uint32_t relation);
// GA_PARENT answers 0 for a top-level window (there is no desktop window
// record here); GA_ROOT the top-level window; GA_ROOTOWNER that window's
// last owner.
HWND pf_get_ancestor(HWND hwnd, uint32_t flags);
bool pf_is_child(HWND parent, HWND hwnd);
// Top-level windows in z-order; every descendant of parent, each followed
// by its own (depth first). Windows made during the walk are not visited;
// windows destroyed during it are skipped.
bool pf_enum_windows(WNDENUMPROC proc, LPARAM lparam);
bool pf_enum_child_windows(HWND parent, WNDENUMPROC proc, LPARAM lparam);
bool pf_enum_thread_windows(uint32_t thread_id, WNDENUMPROC proc, LPARAM lparam);
// Top-level windows (FindWindow), or the children of parent after
// child_after (FindWindowEx; parent 0: the top-level windows), by class
// (name or atom; null: any) and title (null: any), both ignoring case.
HWND pf_find_window_a(const char* class_name, const char* title);
HWND pf_find_window_w(const char16_t* class_name, const char16_t* title);
HWND pf_find_window_ex_a(HWND parent, HWND child_after, const char* class_name, const char* title);
HWND pf_find_window_ex_w(HWND parent, HWND child_after, const char16_t* class_name, const char16_t* title);

// Titles, through WM_GETTEXT, WM_SETTEXT and WM_GETTEXTLENGTH (the default
// procedure keeps the text). size counts units with the terminator; the
// result counts units copied without it.
int32_t pf_get_window_text_a(HWND hwnd, char* buf, int32_t size);
int32_t pf_get_window_text_w(HWND hwnd, char16_t* buf, int32_t size);
bool pf_set_window_text_a(HWND hwnd, const char* text);
bool pf_set_window_text_w(HWND hwnd, const char16_t* text);
int32_t pf_get_window_text_length_a(HWND hwnd);
int32_t pf_get_window_text_length_w(HWND hwnd);

// Properties, by name ignoring case. GetProp answers 0 for none;
// RemoveProp answers the value it removed.
bool pf_set_prop_a(HWND hwnd, const char* name, HANDLE value);
bool pf_set_prop_w(HWND hwnd, const char16_t* name, HANDLE value);
HANDLE pf_get_prop_a(HWND hwnd, const char* name);
HANDLE pf_get_prop_w(HWND hwnd, const char16_t* name);
HANDLE pf_remove_prop_a(HWND hwnd, const char* name);
HANDLE pf_remove_prop_w(HWND hwnd, const char16_t* name);

// The default window procedure for the messages this layer handles so far:
// WM_NCCREATE keeps the title, WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH,
// WM_CLOSE destroys the window, WM_WINDOWPOSCHANGING asks WM_GETMINMAXINFO
// for a resized overlapped or sizable window and keeps the size within it,
// WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE, WM_NCCALCSIZE takes the
// frame off by the styles, WM_NCHITTEST answers the part under the point,
// WM_NCPAINT draws the frame, WM_SETICON / WM_GETICON keep the icons,
// WM_SYSCOMMAND closes, minimises, maximises and restores (SC_MOVE and
// SC_SIZE only send WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE: there is no
// interactive loop without a display), clicks on the caption, its buttons
// and the sizing frame send their WM_SYSCOMMAND and a double click on the
// caption maximises or restores, WM_RBUTTONUP and WM_NCRBUTTONUP send
// WM_CONTEXTMENU, a child passes WM_CONTEXTMENU, WM_MOUSEWHEEL,
// WM_MOUSEHWHEEL, WM_SETCURSOR and WM_MOUSEACTIVATE to its parent,
// WM_SETCURSOR sets the class cursor in the client area and the sizing
// arrows on the frame, WM_MOUSEACTIVATE answers MA_ACTIVATE (MA_NOACTIVATE
// for WS_EX_NOACTIVATE), WM_NCACTIVATE redraws the caption in the state's
// colours and answers TRUE, WM_CANCELMODE releases the window's capture,
// Alt+F4 closes, WM_QUERYOPEN and WM_QUERYENDSESSION answer TRUE, WM_PAINT
// validates through BeginPaint and EndPaint, WM_ERASEBKGND fills with the
// class background brush (a brush, or a COLOR_* index + 1) and answers 1 (0
// without one), WM_PRINT draws by its PRF_* flags (pf_win_paint.h);
// anything else 0.
LRESULT pf_def_window_proc_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT pf_def_window_proc_w(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
// Calls a procedure read with GetWindowLongPtr (or one of the program's
// own), converting the message when it is a procedure of the other
// character set.
LRESULT pf_call_window_proc_a(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT pf_call_window_proc_w(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);

// --- Geometry and show state ---

// Screen coordinates. An iconic window's rectangle is Windows' parking
// place, 160 by 28 at (-32000, -32000); its normal rectangle is in its
// placement.
bool pf_get_window_rect(HWND hwnd, PfRect* out);
// The client area at (0, 0).
bool pf_get_client_rect(HWND hwnd, PfRect* out);
bool pf_client_to_screen(HWND hwnd, PfPoint* point);
bool pf_screen_to_client(HWND hwnd, PfPoint* point);
// From one window's client coordinates to another's (0: the screen);
// answers the offset, x in the low word and y in the high word; 0 with the
// last error set on failure (set it to 0 first to tell an offset of 0).
int32_t pf_map_window_points(HWND from, HWND to, PfPoint* points, uint32_t count);
// x, y in the parent's client coordinates (screen for top-level windows).
bool pf_move_window(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint);
// Moves, sizes, restacks (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
// HWND_NOTOPMOST or a sibling to go below), shows or hides by the SWP_*
// flags, with WM_WINDOWPOSCHANGING (unless SWP_NOSENDCHANGING), WM_NCCALCSIZE
// when the size or the frame changes, and WM_WINDOWPOSCHANGED.
bool pf_set_window_pos(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
// SW_* with WM_SHOWWINDOW when the visibility changes; minimising and
// maximising keep the normal rectangle in the placement. Answers whether
// the window was visible before.
bool pf_show_window(HWND hwnd, int32_t command);
bool pf_is_window_visible(HWND hwnd);  // the window and all its parents
bool pf_is_iconic(HWND hwnd);
bool pf_is_zoomed(HWND hwnd);
bool pf_get_window_placement(HWND hwnd, PfWindowPlacement* out);
bool pf_set_window_placement(HWND hwnd, const PfWindowPlacement& placement);
// Sends WM_CANCELMODE (when disabling) and WM_ENABLE when the state
// changes; answers whether the window was disabled before.
bool pf_enable_window(HWND hwnd, bool enable);
bool pf_is_window_enabled(HWND hwnd);

// --- Messages ---

// Posts to the window's thread; hwnd 0 posts to the calling thread (a
// thread message); HWND_BROADCAST to every top-level window. False with
// 1400 for a dead window, 1159 for a system message that carries a
// pointer, 1816 when the queue holds 10,000 messages (Windows' limit).
bool pf_post_message(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
bool pf_post_message_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
// False with 1444 for a thread without a queue.
bool pf_post_thread_message(uint32_t thread_id, uint32_t message, WPARAM wparam, LPARAM lparam);
bool pf_post_thread_message_a(uint32_t thread_id, uint32_t message, WPARAM wparam, LPARAM lparam);
// Makes the thread's next GetMessage answer WM_QUIT with the code, once
// the posted messages before it are taken.
void pf_post_quit_message(int32_t exit_code);

// On the window's own thread a direct call of its procedure; from another
// thread the message waits in the window's queue until that thread takes
// it, while the sender goes on handling messages sent to itself, so two
// threads sending to each other do not deadlock. 0 (with 1400) for a dead
// window, 0 when the window is destroyed or its thread ends before
// answering. HWND_BROADCAST sends to every top-level window and answers 0.
LRESULT pf_send_message(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT pf_send_message_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
// As SendMessage, waiting at most timeout_ms for another thread's answer
// (SMTO_BLOCK: handling no sends meanwhile; SMTO_ABORTIFHUNG: failing at
// once when the thread has not looked at its queue for 5 seconds;
// SMTO_NOTIMEOUTIFNOTHUNG: waiting on while it has). Nonzero on success
// with the answer in result; 0 with 1460 on time-out, 1400 for a dead
// window or one destroyed meanwhile, and, with SMTO_ERRORONEXIT, when the
// thread ended.
LRESULT pf_send_message_timeout(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t flags,
                                uint32_t timeout_ms, uintptr_t* result);
LRESULT pf_send_message_timeout_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t flags,
                                  uint32_t timeout_ms, uintptr_t* result);
// Windows belong to the GUI threads: a worker never sends to a window (it
// posts). A send that would wait for another thread's window, made from a
// thread that owns no window, is a fault of the caller: with the check on
// it ends the program with a report naming the message and the window. The
// check is on in debug and sanitizer builds (no NDEBUG) and off otherwise;
// this switches it, answering the previous setting. The layer's own
// deliveries (a message of another process, a system notice) are not
// checked.
bool pf_cross_thread_send_check_set(bool on);
// A send that does not wait for another thread's answer.
bool pf_send_notify_message(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
bool pf_send_notify_message_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
// Whether the message being handled was sent by another thread with
// SendMessage (a notification is not), also after ReplyMessage.
bool pf_in_send_message();
// Answers the sender of the message being handled now, letting it go on;
// false when the message was not sent by another thread or was answered.
bool pf_reply_message(LRESULT result);

// Takes the next message: messages sent by other threads are handled
// first, then posted messages, WM_QUIT once no posted message is left,
// input, WM_PAINT, WM_TIMER. Sleeps until one comes or a timer is due.
// hwnd: a window of the thread and its children; 0: everything of the
// thread; (HWND)-1: thread messages only. The filter range min..max (0, 0:
// all) does not hold back WM_QUIT. Answers 0 for WM_QUIT, -1 (with 1400)
// for a bad window filter, else 1.
int32_t pf_get_message(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max);
int32_t pf_get_message_a(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max);
// The same without sleeping; PM_NOREMOVE leaves the message where it is.
bool pf_peek_message(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove);
bool pf_peek_message_a(PfMsg* msg, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove);
// Sleeps until a message the thread has not yet looked at arrives (or a
// timer is due); handles sent messages.
bool pf_wait_message();
// MsgWaitForMultipleObjects without objects: WAIT_OBJECT_0 when a message
// of the kinds in wake_mask (QS_*) is waiting or arrives, WAIT_TIMEOUT
// after timeout_ms (INFINITE: never).
uint32_t pf_msg_wait_for_multiple_objects(uint32_t timeout_ms, uint32_t wake_mask);
// High word: the kinds of messages waiting; low word: those that arrived
// since the thread last looked.
uint32_t pf_get_queue_status(uint32_t flags);
// Calls the window's procedure with the message (a WM_TIMER of a timer made
// with a procedure calls that procedure instead) and answers its result; 0
// with 1400 for a dead window.
LRESULT pf_dispatch_message(const PfMsg* msg);
LRESULT pf_dispatch_message_a(const PfMsg* msg);
// Posts WM_CHAR (WM_SYSCHAR) for a WM_KEYDOWN (WM_SYSKEYDOWN) that types a
// character. True for every key message, as Windows answers.
bool pf_translate_message(const PfMsg* msg);
// The time and cursor position of the message last taken by the thread.
uint32_t pf_get_message_time();
uint32_t pf_get_message_pos();  // x in the low word, y in the high, signed

// What TranslateMessage types: the character of a key (a virtual-key code
// with the key message's lParam) or 0. The default is the US layout for
// letters, digits, the space, the punctuation keys, the keypad, Enter,
// Escape, Backspace and Tab, with Shift, Caps Lock and Ctrl read through
// the key-state function below. The input step installs the keyboard
// layout; null restores the default. Answers the previous one.
using PfKeyToCharFn = char16_t (*)(uint32_t vk, LPARAM lparam);
PfKeyToCharFn pf_key_to_char_set(PfKeyToCharFn fn);
// The key state the default translation reads, as GetKeyState answers it
// (high bit down, low bit toggled). The default is pf_get_key_state, the
// thread's state as of the key message it took last; null restores it.
using PfKeyStateFn = int16_t (*)(int32_t vk);
PfKeyStateFn pf_translate_key_state_set(PfKeyStateFn fn);

// --- Registered messages and atoms ---

// A message number from 0xC000 to 0xFFFF, the same for the same name
// ignoring case, process-wide, never unregistered. 0 with 87 for an empty
// name.
uint32_t pf_register_window_message_a(const char* name);
uint32_t pf_register_window_message_w(const char16_t* name);

// Global atoms: strings of up to 255 characters with reference counts,
// 0xC000 and up; "#n" and values below 0xC000 are integer atoms, never
// counted. Process-wide here; atoms between instances of the program need
// a store they share, which the X11 step installs.
ATOM pf_global_add_atom_a(const char* name);
ATOM pf_global_add_atom_w(const char16_t* name);
ATOM pf_global_find_atom_a(const char* name);  // 0 with 2 when absent
ATOM pf_global_find_atom_w(const char16_t* name);
uint32_t pf_global_get_atom_name_a(ATOM atom, char* buf, int32_t size);
uint32_t pf_global_get_atom_name_w(ATOM atom, char16_t* buf, int32_t size);
// 0 on success; the atom itself on failure (6).
ATOM pf_global_delete_atom(ATOM atom);

// --- Timers ---

// A window timer (hwnd of the calling thread) is known by (hwnd, id) and a
// second SetTimer of the same pair replaces it; answers id, or 1 for id 0.
// A thread timer (hwnd 0) gets a fresh id unless id names a thread timer of
// the thread, which is then replaced. The period is kept within 10 ms and
// 0x7FFFFFFF ms. A due timer makes one WM_TIMER (wParam the id, lParam the
// procedure) when the queue has nothing else to give, never more than one
// at a time however late the thread is. 0 with 1400 for a dead window, 5
// for a window of another thread.
uintptr_t pf_set_timer(HWND hwnd, uintptr_t id, uint32_t elapse_ms, TIMERPROC proc);
// False with 87 when there is no such timer.
bool pf_kill_timer(HWND hwnd, uintptr_t id);
// The period of a running window or thread timer; 0 when there is none.
uint32_t pf_timer_interval_get(HWND hwnd, uintptr_t id);

}  // namespace kx
