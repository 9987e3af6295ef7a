#pragma once
// WindowBase: the root of every framework window.
//
// A window is its own drawing surface (it derives from DeviceContext) and
// carries a second interface, the drop-target part, through which OLE
// delivers drag and drop; OLE holds a pointer to that part for as long as
// the window is registered, but its reference count never decides the
// window's life, which is the object's own.
//
// A WindowBase outlives its native window: the native window may be
// destroyed and made again. Code that keeps a window pointer across
// anything that can pump messages or call a hook asks whether the window
// still lives (is_valid, or a WindowRef taken before the call), never the
// window's own memory.
//
// The members are grouped by the part of the window system that uses them:
// the window procedure and message loop, the native window and its
// placement, input, painting, menus and commands, help, drag and drop. The
// virtual operations are the framework's defaults; a derived window
// overrides what it needs and passes everything else to its base.
//
// Windows belong to the GUI thread.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_device_context.h"
#include "draw/kx_surface.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_types.h"
#include "window/kx_live_objects.h"

#include <cstdint>

namespace kx {

class Icon;
class Menu;
class Serializer;
class WindowBase;

// --- Window flag word (the other bits belong to the window procedure) ---
constexpr uint64_t WINDOW_CHILD = 0x1;               // a child of its parent window
constexpr uint64_t WINDOW_NO_FOCUS_NOTICE = 0x8;     // system_focus_changed does nothing
constexpr uint64_t WINDOW_BUSY = 0x10;               // input is swallowed
constexpr uint64_t WINDOW_FIXED_SIZE = 0x20;
constexpr uint64_t WINDOW_NO_CONTROL_FOCUS = 0x4000; // no system focus on behalf of its controls
constexpr uint64_t WINDOW_OWN_BACKGROUND = 0x8000;   // paints its own background
constexpr uint64_t WINDOW_NEVER_FOCUS = 0x10000;     // never takes the system focus
constexpr uint64_t WINDOW_MINIMIZED = 0x20000;       // set along the modal chain
constexpr uint64_t WINDOW_MAXIMIZED = 0x40000;
constexpr uint64_t WINDOW_RELAYOUT_PENDING = 0x80000000ull;
constexpr uint64_t WINDOW_CLOSING = 0x100000000ull;   // its native window is being closed
constexpr uint64_t WINDOW_TRAY_MINIMIZED = 0x200000000ull; // minimised to the notification area
constexpr uint64_t WINDOW_CARET = 0x400000000ull;     // has a caret (made again on each focus)
constexpr uint64_t WINDOW_SHOWN_MODAL = 0x800000000ull; // shown modally over its parent
// The user may not close it (the cannot-close style sets both).
constexpr uint64_t WINDOW_NO_EXIT = 0x80;
constexpr uint64_t WINDOW_NO_CLOSE = 0x100;
constexpr uint64_t WINDOW_NO_MINIMIZE_BOX = 0x200;
constexpr uint64_t WINDOW_NO_MAXIMIZE_BOX = 0x400;
constexpr uint64_t WINDOW_NO_ENLARGE = 0x800;
constexpr uint64_t WINDOW_NO_SHRINK = 0x1000;
constexpr uint64_t WINDOW_OWN_DC = 0x2000000;

// --- Second flag word ---
// One bit with two names: the cannot-close style sets it, and the window
// menu sets it to hide Exit's shortcut; either way Alt+F4 no longer closes
// the window.
constexpr uint32_t WINDOW2_REPAINT_PENDING = 0x1;     // a whole repaint asked, not yet painted
constexpr uint32_t WINDOW2_CLOSE_DISABLED = 0x4;
constexpr uint32_t WINDOW2_EXIT_NO_SHORTCUT = 0x4;
constexpr uint32_t WINDOW2_CREATED = 0x800;           // had a native window at least once
constexpr uint32_t WINDOW2_NO_OFFSCREEN = 0x4000;     // the system composes it

// --- Close reasons (bits) ---
constexpr uint32_t CLOSE_ASK = 0;           // the window is asked
constexpr uint32_t CLOSE_NO_ASK = 0x1;      // may_close is skipped
constexpr uint32_t CLOSE_DEFERRED = 0x2;    // posted as command 11140
constexpr uint32_t CLOSE_NO_FADE = 0x4;
constexpr uint32_t CLOSE_FINAL = CLOSE_NO_ASK | CLOSE_NO_FADE; // the destructor's

// --- Style word ---
constexpr uint32_t WINDOW_STYLE_CAPTION = 0x1;
constexpr uint32_t WINDOW_STYLE_SYSTEM_MENU = 0x2;
constexpr uint32_t WINDOW_STYLE_MAXIMIZE_BOX = 0x4;
constexpr uint32_t WINDOW_STYLE_MINIMIZE_BOX = 0x8;
constexpr uint32_t WINDOW_STYLE_SIZING_BORDER = 0x10;
constexpr uint32_t WINDOW_STYLE_MODAL = 0x20;        // a modal popup over the owner
constexpr uint32_t WINDOW_STYLE_CHILD = 0x100;
constexpr uint32_t WINDOW_STYLE_DISABLED = 0x400;    // created disabled
constexpr uint32_t WINDOW_STYLE_OVERLAPPED = 0x800;  // never WS_POPUP from 0x1000
constexpr uint32_t WINDOW_STYLE_POPUP = 0x1000;
constexpr uint32_t WINDOW_STYLE_BORDER = 0x2000;
constexpr uint32_t WINDOW_STYLE_SHOW = 0x4000;       // shown on creation
constexpr uint32_t WINDOW_STYLE_ACTIVATE = 0x8000;   // shown and activated on creation
constexpr uint32_t WINDOW_STYLE_NO_CLOSE = 0x20000;
constexpr uint32_t WINDOW_STYLE_NO_DROP = 0x40000;   // no drop-target registration
constexpr uint32_t WINDOW_STYLE_UNICODE = 0x80000;
constexpr uint32_t WINDOW_STYLE_FIXED_SIZE = 0x10000;
constexpr uint32_t WINDOW_STYLE_NO_POSITION_LOAD = 0x100000;
// Caption, system menu, both boxes, sizing border, modal, shown active.
constexpr uint32_t WINDOW_STYLE_DEFAULT = 0x803F;

// --- Window kinds ---
constexpr int32_t WINDOW_KIND_PLAIN = 0;
constexpr int32_t WINDOW_KIND_MENU = 1;    // menu windows
constexpr int32_t WINDOW_KIND_BALLOON = 3; // the balloon-help window

// --- Frame-part codes: what a point of a window is (WindowBase::hit_test) ---
constexpr int32_t FRAME_PART_NONE = 0;          // outside the window
constexpr int32_t FRAME_PART_CLIENT = 1;
constexpr int32_t FRAME_PART_CAPTION = 2;
constexpr int32_t FRAME_PART_ICON = 3;
constexpr int32_t FRAME_PART_CLOSE = 4;
constexpr int32_t FRAME_PART_MAXIMIZE = 5;
constexpr int32_t FRAME_PART_MINIMIZE = 6;
constexpr int32_t FRAME_PART_ENLARGE = 7;
constexpr int32_t FRAME_PART_SHRINK = 8;
constexpr int32_t FRAME_PART_MENU_BAR = 9;
constexpr int32_t FRAME_PART_SCROLL_LEFT = 10;
constexpr int32_t FRAME_PART_SCROLL_RIGHT = 11;
constexpr int32_t FRAME_PART_TOP = 12;
constexpr int32_t FRAME_PART_TOP_LEFT = 13;
constexpr int32_t FRAME_PART_TOP_RIGHT = 14;
constexpr int32_t FRAME_PART_BOTTOM = 15;
constexpr int32_t FRAME_PART_BOTTOM_LEFT = 16;
constexpr int32_t FRAME_PART_BOTTOM_RIGHT = 17;
constexpr int32_t FRAME_PART_LEFT = 18;
constexpr int32_t FRAME_PART_RIGHT = 19;
constexpr int32_t FRAME_PART_TRANSPARENT = 20;   // the mouse goes to what lies beneath
// frame_border_paint: paint the border of a maximised window too.
constexpr uint32_t FRAME_BORDER_MAXIMIZED = 0x40;
// The frame's timers: the menu-bar scroll arrows' repeat, the mouse-leave
// watch.
constexpr uint32_t TIMER_MENU_BAR_SCROLL = 11306;
constexpr uint32_t TIMER_MOUSE_LEAVE = 11320;

// The system's arrow cursor (IDC_ARROW).
constexpr uint32_t WINDOW_CURSOR_ARROW = 32512;
// A coordinate that is not set.
constexpr int WINDOW_POINT_UNSET = INT32_MIN;
// An edge that is not set.
constexpr int32_t WINDOW_RECT_UNSET = INT32_MIN;

// A window's wish for where it first appears.
struct PlacementRequest {
    String name;          // the saved position's name, for a placement by name
    int32_t mode = 0;     // how the request is read
    Rect rect;            // a rectangle to place at or clear of
    double fraction = 0.5; // of the screen, for a size by fraction
};

// One drag over a window, as the drop-target part keeps it while the drag
// lasts.
struct DropDescription {
    PfDataObject* data = nullptr; // null while no drag is over the window
    Point point;                  // screen coordinates
    int32_t button = 0;           // 0 left, 1 right, 2 middle
    uint32_t* effect = nullptr;   // the effect of the call in progress
};

// The drop-target part of a window: the object OLE holds. Its reference
// count only counts; the window's life is the window's own.
class WindowDropTarget final : public PfDropTarget {
public:
    explicit WindowDropTarget(WindowBase& window) : window_(window) {}
    WindowDropTarget(const WindowDropTarget&) = delete;
    WindowDropTarget& operator=(const WindowDropTarget&) = delete;

    // IUnknown and IDropTarget.
    uint32_t query(const PfGuid& iid, void** out) override;
    // Count up or down and answer the new count; never delete anything.
    uint32_t add_ref() override;
    uint32_t release() override;
    // Until the drag-and-drop layer takes drops, every drag is refused
    // (no effect) and nothing is delivered.
    uint32_t drag_enter(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect) override;
    uint32_t drag_over(uint32_t key_state, PfPoint point, uint32_t* effect) override;
    uint32_t drag_leave() override;
    uint32_t drop(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect) override;

    int32_t count() const { return count_; }
    WindowBase& window() const { return window_; }

private:
    WindowBase& window_;
    int32_t count_ = 1;
};

class WindowBase : public DeviceContext {
public:
    // Builds the members, registers the window as live, then init.
    WindowBase();
    // Ends the window's life: it is no longer valid.
    ~WindowBase() override;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // The second step of construction: the members' initial values, no
    // native window.
    void init();

    // A live window: the registry of live objects is asked, never the
    // window's memory, so any pointer may be given.
    static bool is_valid(const WindowBase* window);
    bool is_valid() const { return is_valid(this); }

    // --- The drawing surface ---

    // The scales, then a re-layout of the window is asked for.
    void scale_set(Size viewport, Size window) override;
    // The font quality from the setting "Antialias3"; its value 255 means
    // automatic: ClearType when the screen smooths fonts that way, else
    // anti-aliased. The screen is asked once per window.
    int32_t kind() override;

    // --- State ---

    bool flag_test(uint64_t bits) const { return (flags & bits) != 0; }
    void flags_set(uint64_t bits) { flags |= bits; }
    void flags_clear(uint64_t bits) { flags &= ~bits; }
    bool own_background_get() const { return flag_test(WINDOW_OWN_BACKGROUND); }
    void own_background_set(bool on) { on ? flags_set(WINDOW_OWN_BACKGROUND) : flags_clear(WINDOW_OWN_BACKGROUND); }
    // The pending re-layout is marked once; the window procedure performs
    // it.
    void relayout_mark() { flags_set(WINDOW_RELAYOUT_PENDING); }
    HWND hwnd_get() const { return hwnd; }
    // The last window of the chain of windows shown modally over this one;
    // itself when none. A window in the chain that is no longer alive ends
    // it, and so does a chain that comes back on itself.
    WindowBase* modal_topmost_get();

    // --- Drag and drop (the window's drop operations) ---

    WindowDropTarget& drop_target() { return drop_target_; }
    // The native window drops land on.
    virtual HWND drop_window_handle();
    virtual void on_drag_enter(const DropDescription& drop);
    virtual void on_drag_leave();
    // Whether the window takes what is dragged where it is now.
    virtual bool drag_accept(const DropDescription& drop);
    // The deliveries: true when the window took the drop.
    virtual bool on_drop(const DropDescription& drop);
    virtual bool on_drop_files(const DropDescription& drop, const Vector<String>& paths);
    virtual bool on_drop_files_w(const DropDescription& drop, const Vector<String>& paths);
    virtual bool on_drop_text(const DropDescription& drop, const String& text, const String& text_w);

    // --- Hooks of the window's life ---

    // The window makes its controls (its native window exists then).
    virtual void on_create();
    virtual void on_destroy();
    virtual void native_created();
    // Calls on_destroy.
    virtual void native_destroying();
    // Idle work of the message loop: the default sleeps 20 ms and wants no
    // more, so the loop blocks for the next message; a window that
    // overrides it makes the loop poll.
    virtual bool on_idle();
    virtual void on_timer(int32_t id);

    // --- Hooks of input ---

    virtual bool hot_keys_wanted();
    // A key the window may take first: true when taken.
    virtual bool key_hook(int32_t key, uint32_t modifiers);
    // Calls key_hook.
    virtual bool key_down(int32_t key, uint32_t modifiers);

    // --- Operations the window procedure calls (kx_window_proc.h) ---
    //
    // Each has the framework's default; the ones marked "until input",
    // "until painting", "until states" are what a window does before the
    // framework's keyboard and mouse translation, its painting and its
    // window states take them over: nothing handled, so the system's
    // default processing answers.

    // The system's default processing of the message: 0 without a native
    // window.
    LRESULT default_process(uint32_t message, WPARAM wparam, LPARAM lparam);
    virtual void on_activate(bool active);
    // Whether closing is refused: the window's close-disabled style.
    virtual bool close_vetoed();
    virtual void on_clipboard_update();
    virtual bool on_app_command(int32_t command, uint32_t state);
    // A device arrived or left, or asks whether it may go: true allows.
    virtual bool on_device_change(WPARAM event, LPARAM data);
    // The screen, its resolution or a system setting changed.
    virtual void on_system_change();
    virtual void on_enable(bool enabled);
    virtual void on_focus(bool gained);
    // Whether the focus change is the window's own to notice.
    virtual bool focus_change_accept(bool gaining, HWND other);
    // Sets the cursor for a screen point: 0 the window set it, 1 it
    // declines and nothing else may set it; anything else leaves it to
    // the system (until input).
    virtual int32_t cursor_for_point(int32_t x, int32_t y);
    virtual void on_move();
    // Mouse events on the frame, in window coordinates: true when handled.
    virtual bool on_nc_left_down(int32_t x, int32_t y);
    virtual bool on_nc_left_up(int32_t x, int32_t y);
    virtual bool on_nc_right_down(int32_t x, int32_t y);
    virtual bool on_nc_right_up(int32_t x, int32_t y);
    virtual bool on_nc_mouse_move(int32_t x, int32_t y);
    // In screen coordinates.
    virtual void on_nc_left_double(int32_t x, int32_t y);
    // Whether the system may suspend.
    virtual bool query_suspend();
    virtual void on_power_event(uint32_t event);
    virtual bool on_notify(HWND from, uintptr_t id, uint32_t code, void* header, LRESULT* result);
    // The screen saver wants to start: true keeps it from starting.
    virtual bool on_screen_saver();
    // reason: 0 the window's own show, 1 another window was restored, 2
    // another was maximised, 3 the owner was minimised, 4 the owner was
    // restored. True when handled.
    virtual bool on_show(bool shown, int32_t reason);
    virtual void on_enter_size_move();
    virtual void on_exit_size_move();
    virtual void on_system_colours_change();
    // Whether the session may end: false refuses.
    virtual bool query_end_session();
    virtual void on_end_session();
    virtual void on_taskbar_created();
    virtual void on_taskbar_button_created();
    virtual void on_tray_left_down(uint32_t id);
    virtual void on_tray_left_up(uint32_t id);
    virtual void on_tray_mouse_move(uint32_t id);
    virtual void on_tray_right_down(uint32_t id);
    virtual void on_tray_right_up(uint32_t id);
    // Every message the map does not hold: true when handled (answers 0).
    virtual bool on_message(uint32_t message, WPARAM wparam, LPARAM lparam);
    // A framework broadcast (code, value).
    virtual void on_broadcast(WPARAM code, LPARAM value);
    // Ends what lasts only while the program is active (a drag, a hover).
    virtual void transient_state_cancel();
    // The window was restored from minimised or maximised.
    virtual void on_restored();
    // The client area's new size.
    virtual void on_size(int32_t width, int32_t height);
    // Runs the posted and sent commands (WM_COMMAND): the render-speed
    // measurement here, the standard window commands with the menus.
    virtual void command_dispatch(uint32_t id, LPARAM lparam);
    // A WM_TIMER: the framework's own timers first (timer_callback_add),
    // then on_timer.
    void timer(uint32_t id);
    // The client size reaches the window (on_size).
    void size_apply(int32_t width, int32_t height);
    // The rectangle the system proposes while the window is moved or
    // sized (screen, inclusive edges; edge: the WMSZ_ side being dragged,
    // 0 for a move): true when the window changed it. Until the window's
    // geometry takes it over, nothing is changed.
    virtual bool moving_rect_adjust(Rect& rect);
    virtual bool sizing_rect_adjust(uint32_t edge, Rect& rect);

    // Input (until input: nothing handled). Keys as virtual-key codes,
    // characters with the input state word, points in client coordinates
    // for the mouse and screen coordinates for the wheel.
    virtual bool key_down_vk(uint32_t vk);
    virtual bool key_up_vk(uint32_t vk);
    virtual bool sys_key_up_vk(uint32_t vk);
    virtual bool key_press(char16_t character, uint32_t state);
    virtual void mouse_move(uint32_t state, Point point);
    // button 0 left, 1 right, 2 middle.
    virtual void mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam);
    // lines: positive scrolls down.
    virtual void wheel(Point screen, double lines);
    virtual void wheel_horizontal(Point screen, uint32_t state, double columns);
    // The context menu at a screen point, or at the window's keyboard
    // point (nothing until the menus).
    virtual void context_menu_open(Point screen, bool keyboard);
    // The window menu at a screen point (nothing until the menus).
    virtual void window_menu_open(Point screen, bool keyboard);

    // Painting and the frame (until painting: the update region is
    // validated, nothing drawn; the system draws the frame).
    virtual void paint();
    // Whether the framework draws the window's frame and caption.
    virtual bool custom_frame_get();
    // Paints the framework-drawn frame: true when painted.
    virtual bool frame_paint();
    // Asks for the framework-drawn frame to be repainted.
    virtual void frame_redraw_post();
    // The frame part under a screen point (0 to 20, see the window
    // procedure's hit-test tables); -1 leaves the hit test to the system.
    virtual int32_t frame_part_at(Point screen);

    // Window states (until states: the native window's own show state).
    virtual bool minimized_get();
    virtual void minimized_set(bool on, uint32_t mode);
    virtual void maximized_set(bool on, uint32_t mode);

    // --- The native window's life (kx_window_lifecycle.cpp) ---

    // Closes the window (CLOSE_* bits). True when the window is gone or
    // was not live (or the close was deferred); false when a query refused
    // or a close of this window is already running. Closing the program's
    // main window ends the loop with the window's result.
    virtual bool destroy(uint32_t reason);
    // Stores the style word and makes the native window from it.
    bool style_set(uint32_t style_word);
    // (Re)makes the native window from the style word.
    bool native_apply();
    // Makes the native window; false leaves the window without one.
    bool native_create(uint32_t native_style, uint32_t ex_style);
    // The native style a style word asks for.
    static uint32_t native_style_for(uint32_t style_word);
    // Shows the window modally over the topmost window of the parent's
    // modal chain and runs its loop; the window's result code.
    int modal_run(WindowBase* parent);
    // The user may not close the window (Alt+F4, Close).
    bool close_disabled() const
    {
        return flag_test(WINDOW_NO_EXIT | WINDOW_NO_CLOSE) || (flags2 & WINDOW2_CLOSE_DISABLED) != 0;
    }
    // The queries and notices of a close, in the order the close runs them.
    // close_refused: the window is busy and refuses (default false);
    // may_close: asked unless CLOSE_NO_ASK, with the reason + 8.
    virtual bool close_refused();
    virtual bool may_close(uint32_t reason);
    virtual void on_closing_notify();
    virtual void on_closing();
    virtual void on_native_destroyed();
    // Before the native window is made, and after.
    virtual void on_native_creating();
    virtual void on_native_applied();

    // --- Geometry (kx_window_geometry.cpp) ---
    //
    // Rectangles are inclusive (right and bottom belong to them); the
    // native calls get and give exclusive ones. Spaces: screen; window
    // (from the window rectangle's corner, frame included); client (from
    // the client origin).

    // The window rectangle on the screen; the restored one while
    // minimised; every edge WINDOW_RECT_UNSET without a native window.
    Rect rect_get() const;
    // 0,0 at the top left; empty (0,0,0,0) when the system has none.
    Rect client_rect_get() const;
    Rect client_rect_screen_get() const;
    // The client area's corner on the screen; 0,0 without a native window.
    Point client_origin_get() const;
    // The rectangle the window has when neither maximised nor minimised.
    Rect normal_rect_get() const;
    Rect window_size_rect_get() const;
    void point_client_to_screen(Point& p) const;
    void point_screen_to_client(Point& p) const;
    void rect_client_to_screen(Rect& r) const;
    void rect_screen_to_client(Rect& r) const;
    void point_from_screen(Point& p) const;
    void point_window_to_screen(Point& p) const;
    void rect_screen_to_window(Rect& r) const;
    void rect_window_to_screen(Rect& r) const;
    // The one way the framework moves or sizes a window. flags bit 0: move
    // a maximised window too (else only its restored rectangle changes).
    void rect_set(const Rect& r, uint8_t flags = 0);
    // Sets the outer size within the minimums and the work area, centred
    // on the window's monitor.
    void size_set(int32_t width, int32_t height);
    // The smallest outer size (WINDOW_RECT_UNSET: that side unchanged);
    // the window manager keeps the user's drags above it.
    void min_size_set(int32_t width, int32_t height);
    // A rectangle the system proposes while the user sizes the window:
    // true when changed.
    bool move_proposal_filter(Rect* r);
    bool max_track_rect_get(Rect* r);
    // Repaint requests, coalesced: after a whole-window request, nothing
    // more is asked until the window has painted.
    bool can_invalidate() const;
    void invalidate();
    // A client rectangle (inclusive), clipped to the client area.
    void rect_invalidate_device(const Rect& r);
    // The work area of the monitor that holds the window (its owner's
    // when it has no rectangle, the primary's without one).
    Rect monitor_work_area_get() const;

    // Whether the window counts as minimised: never for a menu or other
    // window of a kind of its own (or one owned by such), else when the
    // top of its owner chain is marked minimised or iconic.
    bool is_minimized() const;
    // It or any window up its owner chain counts as minimised.
    bool any_minimized() const;
    // Restored, fitted into the monitor's area (the primary's for an index
    // outside the list) and moved there, then its owners the same way;
    // false for a window without a rectangle.
    bool move_to_monitor(int index);

    // --- Placement and the position text (kx_window_position.cpp) ---

    // The work area a window is placed in: its owner's monitor's, else
    // its own; beside an anchor without an owner, the anchor's monitor's
    // (the nearest monitor's when it lies on none).
    Rect placement_bounds() const;
    Rect anchor_bounds(const Rect& anchor) const;

    // The text for the window's current state; false without a native
    // window.
    bool position_text(String* out) const;
    // The live text, else the one kept when the native window went.
    void position_text_get(String* out) const;
    // Parses, fits into the work area and applies; false changes nothing
    // (a maximised window stays restored).
    bool position_text_apply(const char* text);
    // Through a settings store (empty key: "WindowPosition").
    bool position_load(Serializer* store, const char* key);
    bool position_save(Serializer* store, const char* key);
    // Through the registry: path in a root form ("\HKCU\Software\..."),
    // value empty for "WindowPosition". Loading never makes the key.
    bool position_load_registry(const char* path, const char* value);
    bool position_save_registry(const char* path, const char* value);
    // The window's kept position, when it has one (the default: the
    // registry's under position_registry_path).
    virtual bool position_restore();
    // Once per window: at its first native window, unless a position was
    // applied before.
    void position_load_once();

    // --- The message loop and posts (kx_message_loop.cpp) ---

    // Runs the loop until the window is gone, closing or the program
    // quits; the exit code of WM_QUIT, else 0.
    virtual int run();
    bool command_post(uint32_t id, LPARAM lparam = 0);
    void command_send(uint32_t id);
    void owner_command_post(uint32_t id);
    void broadcast_post(WPARAM code, LPARAM value);
    void children_broadcast_post(WPARAM code, LPARAM value);
    // Command 11054: repaints the window 100 times and shows the rate.
    void render_speed_show();

    // --- Focus and activation (kx_focus.cpp) ---

    bool has_focus();
    bool focus_within();
    virtual bool focus_take();
    virtual void focus_release();
    virtual void on_activate_child(bool active);
    void active_child_forget() { active_child = nullptr; }
    WindowBase* root_get();
    virtual void activate();
    bool is_active();
    void active_set();
    void capture_mouse();

    // --- Boxes (kx_error_box.h) ---

    void message_box(const char* title, const char* text, uint32_t flags, Icon* icon);
    void message_box_w(const char16_t* title, const char16_t* text, uint32_t flags, Icon* icon);
    bool message_box_ok_cancel(const char* title, const char* text, uint32_t flags, Icon* icon);
    bool message_box_yes_no(const char* title, const char* text, uint32_t flags, Icon* icon);
    // 1 Yes, 0 No, -1 Cancel, -2 closed without an answer.
    int close_question(const char16_t* text);

    // --- The window record ---
    //
    // Identity.
    uint32_t stamp = LIVE_WINDOW;
    int32_t result = 0;                   // what the window answers when it closes

    // The window procedure, the message loop and the window's state.
    uint64_t flags = 0;                   // WINDOW_* bits
    uint32_t flags2 = 0;                  // WINDOW2_* bits
    bool closing_mark = false;            // a close of this window runs
    bool topmost = false;
    uint32_t created_tick = 0;
    int32_t child_id = 0;                 // a native child's id
    HWND parent_hwnd = 0;                 // the native owner without a framework parent
    String class_name;                    // its own class; empty: the framework's
    uint32_t style = WINDOW_STYLE_DEFAULT; // WINDOW_STYLE_* bits
    int32_t window_kind = WINDOW_KIND_PLAIN;

    // The native window, its owner and the modal chain.
    HWND hwnd = 0;
    WindowBase* parent = nullptr;         // the owner
    WindowBase* modal_child = nullptr;    // the window shown modally over this one
    Vector<WindowBase*> children;         // windows this one owns

    // Placement and geometry.
    PlacementRequest placement;
    Size size_minimum{0x7FFFFFFF, 0x7FFFFFFF};
    Size size_maximum{INT32_MIN, INT32_MIN};
    int32_t min_width = 0;                // outer pixels
    int32_t min_height = 0;
    Rect restore_rect;                    // the normal rectangle while maximised
    uint32_t maximize_mode = 0;           // MAXIMIZE_* of the last maximise
    Rect fixed_rect;                      // with WINDOW_FIXED_SIZE
    Rect* rect_capture = nullptr;         // rect_set writes here while set
    String position_text_stored;          // kept when the native window goes
    bool position_loaded = false;
    String position_registry_path;        // empty: the registry keeps none
    String position_registry_value;
    Rect content_rect;                    // cached by content_rect_get
    bool content_rect_stale = true;
    int32_t border_width = 0;

    // Input.
    HashTable<int32_t, uint64_t> shortcuts; // (key code << 32 | modifiers) to a command id
    uint32_t cursor = WINDOW_CURSOR_ARROW;
    Point mouse_last{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET}; // client coordinates
    Point mouse_down_at{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET};
    bool mouse_moved_since = true;

    // Painting.
    Surface background;

    // Titles, icon and help.
    String title;                         // 8-bit; only one of the two is set
    String title_w;                       // UTF-16
    int32_t icon_mode = 1;                // 3: the window's own icon
    Icon* icon = nullptr;
    String help_document;
    String help_topic;

    // Menus and commands.
    Menu* menu_bar = nullptr;
    Vector<String> dynamic_commands;      // command 11023 + n runs entry n

    // The window procedure's own.
    bool ready = false;                   // set once creation has finished
    bool unicode = true;                  // the native window's class is a wide one
    bool positioning = false;             // the framework is positioning it
    Point mouse_last_nc{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET}; // window coordinates
    WindowBase* active_child = nullptr;   // the native child that was active last
    Rect caret_rect;                      // the caret's size and remembered position

    // --- The framework-drawn frame and caption (kx_window_frame.cpp) ---
    //
    // Rectangles in window coordinates (from the window rectangle's top-left
    // corner), inclusive. The layout is made again by every frame paint and
    // stays valid for the hit test until the next one.

    // The framework draws frame and caption (custom_frame_get answers it).
    void custom_frame_set(bool on);
    // The frame choice 1: always framework-drawn.
    void custom_frame_force();
    // The native window's style holds the whole caption (WS_CAPTION).
    bool has_caption() const;
    // WM_NCCALCSIZE's work on the proposed window rectangle (exclusive, as
    // the system gives it), in place.
    void content_rect_set(Rect& proposed);
    // WM_NCPAINT's work: true when the frame was painted.
    bool frame_nc_paint();
    // Lays out and paints caption, buttons, title, icon and menu bar into a
    // context whose origin is the window's top-left corner.
    void frame_paint(DeviceContext& dc);
    // The border; FRAME_BORDER_MAXIMIZED paints it for a maximised window
    // too.
    void frame_border_paint(DeviceContext& dc, uint32_t paint_flags);
    virtual void menubar_paint(DeviceContext& dc);
    // The frame-part code (FRAME_PART_*) of a point in window coordinates.
    virtual int32_t hit_test(int32_t x, int32_t y);
    // The caption and menu-bar part alone; 0 elsewhere.
    int32_t frame_hit_test(int32_t x, int32_t y);
    int32_t hit_test_screen(int32_t x, int32_t y);
    bool point_in_border_band(Point p) const;
    bool frame_active_look();
    // The caption font, pushed on the context (popped by the caller).
    FontData* caption_font_push(DeviceContext& dc);
    // The caption buttons' glyphs and whether each is offered.
    virtual int32_t close_glyph();
    virtual int32_t enlarge_glyph();
    virtual int32_t maximize_glyph();
    virtual int32_t minimize_glyph();
    virtual int32_t shrink_glyph();
    virtual int32_t restore_glyph();
    virtual bool maximize_offered();
    virtual bool minimize_offered();
    virtual bool enlarge_allowed();
    virtual bool shrink_allowed();
    // Titles: at most one of the 8-bit and the UTF-16 title holds text.
    void title_set(const char* text);
    void title_set_w(const char16_t* text);
    void title_set_parts_w(const char16_t* a, const char16_t* b);
    // The native window's text only (window lists); the caption keeps the
    // title.
    void caption_text_set(const char* text);
    void caption_text_set_w(const char16_t* text);
    String window_text_get() const;
    const char* class_name_get() const;
    void icon_set(Icon* new_icon);
    void icon_apply();
    HICON class_icon_get() const;

    // --- The mouse on the frame (kx_window_nc_mouse.cpp) ---

    virtual bool nc_hover_update(int32_t x, int32_t y, int32_t code);
    bool nc_hover_refresh();
    // What a click on a frame part does: true when handled.
    bool nc_action(int32_t code, int32_t x, int32_t y);
    void press_cancel();
    void arrow_press_cancel();
    void hover_clear();
    void menubar_scroll_left();
    void menubar_scroll_right();
    // Timer steps: the scroll arrows' repeat and the mouse-leave watch.
    void menubar_scroll_tick();
    void mouse_leave_tick();
    // Notices of the frame's mouse (default nothing).
    virtual void on_nc_hover(int32_t code);
    // The client area's own cursor at a client point: true when set.
    virtual bool client_cursor_set(Point client);

    // The frame's state.
    bool framework_frame = false;
    int32_t frame_choice = 0;             // 0 the setting NCAppearance, 1 framework, 2 system
    uint32_t frame_kind = 0;              // 0 unknown, 1 system, 2 borderless, 3 framework
    int32_t own_border_width = 0;         // pixels, while not fully maximised
    Rect client_rect_in_window;
    Rect caption_rect;
    Rect title_rect;
    Rect caption_icon_rect;
    Rect caption_button_rects[5];         // by code - 4: close, maximize, minimize, enlarge, shrink
    int32_t button_group_left = 0;
    int32_t caption_button_border = 0;
    Rect menu_bar_rect;
    Rect menu_bar_item_area;
    Rect menu_bar_arrow_left;
    Rect menu_bar_arrow_right;
    int32_t menu_bar_total_width = 0;
    int32_t menu_bar_scroll = 0;
    int32_t menu_bar_scroll_max = 0;
    uint32_t menu_bar_scroll_tick = 0;    // when it last scrolled
    bool menu_bar_scrollable = false;
    int32_t menu_bar_hot = -1;
    int32_t hover_code = 0;
    int32_t pressed_code = 0;
    uint32_t press_time = 0;              // the message time of the press
    int32_t pressed_arrow = 0;
    bool mouse_tracked = false;
    int32_t frame_paint_state = 0;        // 1 painted active, 2 inactive, 0 asked
    bool frame_paint_suspended = false;
    bool region_replaced = false;
    bool always_active_look = false;
    bool inactive_when_owning_menu = false;
    bool hit_transparent = false;
    HICON icon_handle = 0;                // the caption icon in icon mode 2

    // --- Seams: calls into other parts of the window system ---
    // Each default stands in until that part is joined in.

    // filled by r13p (painting): a frame-metrics change, the border width.
    virtual void frame_changed();
    virtual void border_width_update();
    // filled by r12 (input, states): the mouse tracking of the window's
    // mouse input (timer 11320), its leave, and bringing to the front.
    virtual void mouse_track_start();
    virtual void mouse_leave();
    virtual bool bring_to_front();
    // filled by r14 (menus): the menu bar's menus and its popup menus.
    // menu_bar_menu_get answers null past the last menu.
    virtual Menu* menu_bar_menu_get(int32_t index);
    virtual String menu_bar_item_title(int32_t index);
    virtual int32_t menu_bar_item_at(Point window_point);
    virtual bool menu_bar_open(int32_t index);
    virtual void menu_bar_hot_set(int32_t index);
    virtual void menu_bar_hot_clear();
    virtual void menu_bar_scroll_by(int32_t delta);
    virtual bool menu_bar_popup_open();
    // A popup menu is open (any window's).
    virtual bool popup_menu_open();

private:
    WindowDropTarget drop_target_;
    int8_t cleartype_ = -1;               // the screen's answer, once asked
};

// Raises right and bottom so that the rectangle is at least the size;
// left and top stay.
void rect_min_size_apply(Rect& r, const Size& minimum);

// Places a rectangle of the size beside the anchor inside the bounds
// (balloons, popups, placement beside an anchor), then fitted into the
// bounds. flags: 1 above or left first, 4 beside (else below or above),
// 8 clipped to the bounds' width, 16 to their height, 32 right-aligned,
// 64 centred on the anchor.
Rect& popup_rect_place(Rect& out, const Rect& bounds, const Rect& anchor, const Size& size, uint32_t flags);

// Every framework window made without a parent, in creation order; a
// window leaves the list when it closes.
const Vector<WindowBase*>& top_level_windows();
// Destroys the native window of a window that is being deleted in the
// middle of its own close (its destructor); the main window's ends the loop.
void native_window_release(WindowBase* window);
// Takes a window out of the list (its destructor).
void top_level_forget(WindowBase* window);

// A window pointer remembered with the window's serial.
using WindowRef = LiveRef<WindowBase, LIVE_WINDOW>;

} // namespace kx
