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

#include "controls/base/kx_control.h"
#include "controls/base/kx_mutuality.h"
#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_device_context.h"
#include "draw/kx_surface.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_types.h"
#include "window/kx_live_objects.h"
#include "window/kx_menu.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace kx {

struct FontDescriptor;
class Icon;
class IconAnimation;
struct IconAnimationFrame;
class Control;
class DDBitmap;
class DIB;
struct BalloonTip;
class Menu;
class Serializer;
class WindowAnimation;
class WindowBase;
class OleDataObject;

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
constexpr uint64_t WINDOW_HOVER = 0x80000;           // the pointer is over the window
constexpr uint64_t WINDOW_RELAYOUT_PENDING = 0x80000000ull;
constexpr uint64_t WINDOW_CLOSING = 0x100000000ull;   // its native window is being closed
constexpr uint64_t WINDOW_TRAY_MINIMIZED = 0x200000000ull; // minimised to the notification area

// The notification-area icon's id: the fixed icon and the animated one.
constexpr uint32_t TRAY_ID_FIXED = 0xFFFFFFFFu;
constexpr uint32_t TRAY_ID_ANIMATED = 0xFFFFFFFEu;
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
// The modifier with which a letter acts as a mnemonic by default (Ctrl).
constexpr int32_t KEY_MNEMONIC_CTRL = 2;
// The busy command when no long operation runs.
constexpr int32_t BUSY_NONE = 11000;
constexpr uint32_t BUSY_STAY_AWAKE = 1;
constexpr uint32_t BUSY_KEEP_INPUT = 2;

// --- Second flag word ---
// One bit with two names: the cannot-close style sets it, and the window
// menu sets it to hide Exit's shortcut; either way Alt+F4 no longer closes
// the window.
constexpr uint32_t WINDOW2_REPAINT_PENDING = 0x1;     // a whole repaint asked, not yet painted
constexpr uint32_t WINDOW2_ESCAPE_CLOSES = 0x2;       // Escape closes the window
constexpr uint32_t WINDOW2_CLOSE_DISABLED = 0x4;
constexpr uint32_t WINDOW2_EXIT_NO_SHORTCUT = 0x4;
constexpr uint32_t WINDOW2_CREATED = 0x800;           // had a native window at least once
constexpr uint32_t WINDOW2_NO_OFFSCREEN = 0x4000;     // the system composes it
// The window menu's wishes.
constexpr uint32_t WINDOW2_EXIT_ESC = 0x2;            // Exit shows "Esc" as its shortcut
constexpr uint32_t WINDOW2_MENU_BAR_SCROLLABLE = 0x8;
constexpr uint32_t WINDOW2_NO_MAXIMIZE_OPTION = 0x10;
constexpr uint32_t WINDOW2_NO_MINIMIZE_OPTION = 0x20;
constexpr uint32_t WINDOW2_WINDOW_MENU_ANYWHERE = 0x40; // a right click in the client opens it too
constexpr uint32_t WINDOW2_NO_BALLOON_OPTION = 0x80;
constexpr uint32_t WINDOW2_NO_ABOVE_ALL_OPTION = 0x100;
constexpr uint32_t WINDOW2_WINDOW_MENU_UNSORTED = 0x200;
constexpr uint32_t WINDOW2_FIT_PENDING = 0x10000;
constexpr uint32_t WINDOW2_FRAME_CHANGE_PENDING = 0x1000; // told to the system when it shows

// --- Automatic layout: an entry's flags ---
constexpr uint32_t LAYOUT_NO_ATTACH = 0x1;          // neither attached nor shown
constexpr uint32_t LAYOUT_HIDE = 0x2;               // placed but left hidden
constexpr uint32_t LAYOUT_NO_HGAP = 0x4;            // from here, no gap after controls
constexpr uint32_t LAYOUT_NO_VGAP = 0x8;            // from here, no gap below rows
constexpr uint32_t LAYOUT_HGAP = 0x10;
constexpr uint32_t LAYOUT_VGAP = 0x20;
constexpr uint32_t LAYOUT_NO_WRAP = 0x40;           // never to a new row for want of room
constexpr uint32_t LAYOUT_CENTRE_ROW = 0x80;
constexpr uint32_t LAYOUT_CENTRE_VERTICAL = 0x100;
constexpr uint32_t LAYOUT_KEEP_HIDDEN = 0x1000;     // hidden state left as it is
constexpr uint32_t LAYOUT_WRAP_POINT = 0x4000;
constexpr uint32_t LAYOUT_GROUP_SHIFT = 16;         // width groups 1 to 7
constexpr uint32_t LAYOUT_GROUP_MASK = 0x70000;
constexpr uint32_t LAYOUT_KEEP_MIN = 0x100000;      // no share of spare width
constexpr uint32_t LAYOUT_NEW_ROW = 0x400000;
constexpr uint32_t LAYOUT_SKIP = 0x800000;
constexpr uint32_t LAYOUT_FIXED_WIDTH = 0x1000000;
constexpr uint32_t LAYOUT_NO_STRETCH = 0x2000000;
constexpr uint32_t LAYOUT_STRETCH = 0x4000000;
constexpr uint32_t LAYOUT_INDENT = 0x8000000;
constexpr uint32_t LAYOUT_STACK = 0x10000000;
constexpr uint32_t LAYOUT_WRAP_SHARES = 0x20000000; // loses LAYOUT_KEEP_MIN when wrapped
constexpr uint32_t LAYOUT_ROW_STRETCH = 0x40000000;
constexpr uint32_t LAYOUT_BUTTON_ROW = 0x80000000u;
// --- Automatic layout: the call's flags (0x1, 0x2, 0x4, 0x8, 0x40 and
// 0x1000 as above, for every entry) ---
constexpr uint32_t LAYOUT_GROW = 0x200;              // the window grows to the controls
constexpr uint32_t LAYOUT_FIT = 0x400;               // exactly as high as the controls
constexpr uint32_t LAYOUT_NOTHING_STRETCHES = 0x800;
constexpr uint32_t LAYOUT_SPREAD = 0x2000;           // spare height around the rows
constexpr uint32_t LAYOUT_NO_LAST_GAP = 0x80000;
constexpr uint32_t LAYOUT_MEASURE = 0x200000;        // nothing attached, moved or shown

// --- What a window's state exchange leaves out or adds (bits) ---
constexpr uint32_t STATE_NO_OPTIONS = 0x1;
constexpr uint32_t STATE_NO_POSITION = 0x2;
constexpr uint32_t STATE_NO_VALUES = 0x4;
constexpr uint32_t STATE_FLAT = 0x8;            // no groups: everything at the current level
constexpr uint32_t STATE_CONTROL_STATES = 0x20; // the controls' further state too
// Every control, whatever its settings groups.
constexpr int32_t STATE_GROUP_ALL = INT32_MIN;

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

// --- Frame kinds ---
constexpr uint32_t FRAME_KIND_SYSTEM = 1;
constexpr uint32_t FRAME_KIND_BORDERLESS = 2; // own border below 1
constexpr uint32_t FRAME_KIND_FRAMEWORK = 3;  // frame and caption drawn by the framework
constexpr uint32_t FRAME_KIND_SHAPED = 4;     // a shape of the window's own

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
// The system's arrow cursor (IDC_ARROW).
constexpr uint32_t WINDOW_CURSOR_ARROW = 32512;
// A coordinate that is not set.
constexpr int WINDOW_POINT_UNSET = INT32_MIN;
// An edge that is not set.
constexpr int32_t WINDOW_RECT_UNSET = INT32_MIN;

// Placement modes: how a window's first rectangle is worked out.
constexpr uint32_t PLACEMENT_NONE = 0;
constexpr uint32_t PLACEMENT_SIZE = 1;       // a size in pixels, centred
constexpr uint32_t PLACEMENT_FRACTION = 2;   // a fraction of the work area, centred
constexpr uint32_t PLACEMENT_AT = 3;         // a size at a top-left corner
constexpr uint32_t PLACEMENT_ANCHOR = 4;     // a size beside an anchor rectangle
constexpr uint32_t PLACEMENT_TEXT = 5;       // a window position text
constexpr uint32_t PLACEMENT_TEXT_UNITS = 6; // characters by control-font sizes, centred

// A window's wish for where it first appears; the window's constructor
// asks for half the work area, centred.
struct PlacementRequest {
    uint32_t mode = PLACEMENT_NONE;
    Rect rect;               // mode 3: the corner; mode 4: the anchor (screen)
    int32_t width = 0;       // pixels, modes 1, 3 and 4
    int32_t height = 0;
    double fx = 0;           // mode 2: fractions; mode 6: average characters
    double fy = 0;           // and multiples of the control font size
    String text;             // mode 5
    int32_t max_width = 0x7FFFFFFF; // 0x7FFFFFFF: no limit
    int32_t max_height = 0x7FFFFFFF;
    uint8_t maximize_after = 0;
    uint8_t prefer_above = 0; // mode 4: above the anchor before below it

    // Mode 0, no limits, both bytes 0, half the primary screen's size.
    void init();
    void size_set(Size size);
    // The size plus the window's whole frame.
    void client_size_set(WindowBase* window, Size size);
    void fraction_set(double f) { fractions_set(f, f); }
    void fractions_set(double fx_in, double fy_in);
    void rect_set(const Rect& anchor);
    void text_units_set(double fx_in, double fy_in);
    // False, and nothing changed, for an empty text.
    bool text_set(const char* position_text);
    bool has_explicit_size() const;
    // The rectangle the request gives the window (out untouched for mode 0
    // or a null window); always inside the placement bounds.
    void compute(Rect* out, WindowBase* window) const;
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
    // E_INVALIDARG without an effect. Keeps the drag's description (the
    // data held until the drag leaves or drops) and tells the window.
    uint32_t drag_enter(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect) override;
    // E_INVALIDARG without an effect, E_NOINTERFACE with no drag entered;
    // the effect becomes none where the window does not take the drag.
    uint32_t drag_over(uint32_t key_state, PfPoint point, uint32_t* effect) override;
    uint32_t drag_leave() override;
    // Offers the drop to the window: as it is, then as files (wide names,
    // then 8-bit ones), then as text (both forms). Nobody taking it: the
    // effect becomes none and "SystemHand" sounds. A drop that arrives for
    // a drag of ours cancelled with Escape is ignored.
    uint32_t drop(PfDataObject* data, uint32_t key_state, PfPoint point, uint32_t* effect) override;

    int32_t count() const { return count_; }
    WindowBase& window() const { return window_; }
    // The drag over the window now (its data null when none).
    const DropDescription& description() const { return description_; }

private:
    void forget();

    WindowBase& window_;
    int32_t count_ = 1;
    DropDescription description_;
};

// The four drop deliveries, as the window routes them to its controls.
enum class DropKind : uint8_t { data, files, files_w, text };
struct DropDelivery {
    DropKind kind = DropKind::data;
    const DropDescription* drop = nullptr; // point in the control's units
    const Vector<String>* paths = nullptr; // files and files_w
    const String* text = nullptr;          // text: the 8-bit form
    const String* text_w = nullptr;        // text: the UTF-16 form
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

    // The scales, the control border width for them, then a re-layout of
    // the window is asked for.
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
    // Where the drag over the window is now (the point its drop target was
    // last given), in logical client coordinates as cursor_position_get
    // gives the pointer's; false when no drag is over the window or the
    // point lies outside the client area. A drag holds the pointer, so the
    // pointer's own position may lag behind it: what follows a drag reads
    // this.
    bool drag_position_get(Point& p) const;
    // The deliveries: true when the window took the drop. By default each
    // walks the visible controls under the drop point in attachment order:
    // the window's drop_before, the control's own delivery, then
    // drop_after; the first that takes it ends the walk, and the enabling
    // rules are evaluated again.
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

    // The standard window wants the interface hot keys (F1 to F12 and
    // Delete) that its focused control accepts, sent as the registered key
    // messages: true.
    virtual bool hot_keys_wanted();
    // A key the window may take first: true when taken.
    virtual bool key_hook(int32_t key, uint32_t modifiers);
    // The route through the controls (controls_key_down), which asks
    // key_hook.
    virtual bool key_down(int32_t key, uint32_t modifiers);

    // --- Operations the window procedure calls (kx_window_proc.h) ---
    //
    // Each has the framework's default; the ones marked "until painting"
    // are what a window does before the framework's painting takes them
    // over: nothing handled, so the system's default processing answers.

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
    // The screen, its resolution or a system setting changed: the window
    // is kept inside its monitor's work area, its size, frame and border
    // are worked out again, its tray icon added again, and its owned
    // windows told (kx_window_timers.cpp).
    virtual void on_system_change();
    virtual void on_enable(bool enabled);
    virtual void on_focus(bool gained);
    // Whether the focus change is the window's own to notice.
    virtual bool focus_change_accept(bool gaining, HWND other);
    // Sets the cursor for a screen point: 0 the window set it, 1 it
    // declines and nothing else may set it; anything else leaves it to
    // the system (until the frame's mouse handling).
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
    // A string message (kx_string_message.h): a command and a text posted
    // to the window; the answer is the message's result (default 0).
    virtual LRESULT on_string_message(uint32_t command, const char* text);
    virtual LRESULT on_string_message_w(uint32_t command, const char16_t* text);
    // Another instance of the program saved the state that windows of
    // this kind share (the sync message): by default the window loads it
    // again, state_exchange(true, SYNC_STATE_LOAD).
    virtual void on_instance_sync();
    // The state the window shares with its twins in other instances:
    // loading or saving what the bits name (SYNC_STATE_SAVE,
    // SYNC_STATE_LOAD); the default has nothing to share and answers true.
    virtual bool state_exchange(bool load, uint32_t what);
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
    // then on_timer. False, with nothing run, for an id whose handler is
    // still running further up the stack (a nested loop inside it).
    bool timer(uint32_t id);
    // The client size reaches the window (WM_SIZE): on_size, the frame, the
    // re-layout and the shape follow it, and while the user drags the
    // frame it is painted at once. Nothing while minimised.
    void size_apply(int32_t width, int32_t height);
    // The rectangle the system proposes while the window is moved or
    // sized (screen, inclusive edges; edge: the WMSZ_ side being dragged,
    // 0 for a move): true when the window changed it. Until the window's
    // geometry takes it over, nothing is changed.
    virtual bool moving_rect_adjust(Rect& rect);
    virtual bool sizing_rect_adjust(uint32_t edge, Rect& rect);

    // Input (kx_window_input.cpp). Keys as virtual-key codes; key_press
    // takes the framework's key code and modifiers (also a WM_CHAR's
    // character with the input state less Ctrl and Alt); points in client
    // coordinates for the mouse and screen coordinates for the wheel.
    virtual bool key_down_vk(uint32_t vk);
    virtual bool key_up_vk(uint32_t vk);
    virtual bool sys_key_up_vk(uint32_t vk);
    virtual bool key_press(uint32_t code, uint32_t modifiers);
    virtual void mouse_move(uint32_t state, Point point);
    // button 0 left, 1 right, 2 middle.
    virtual void mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam);
    // lines: positive scrolls down.
    virtual void wheel(Point screen, double lines);
    virtual void wheel_horizontal(Point screen, uint32_t state, double columns);
    // The context menu at a screen point, or at the window's keyboard
    // point (nothing until the menus).
    virtual void context_menu_open(Point screen, bool keyboard);
    // The window menu at a screen point.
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

    // Window states (kx_window_states.cpp). minimized_get: marked
    // minimised or iconic.
    virtual bool minimized_get();
    virtual bool minimized_set(bool on, uint32_t mode);
    virtual bool maximized_set(bool on, uint32_t mode);

    // --- Menus, the window menu and the standard commands (kx_window_menu.cpp) ---

    // The popup menu of this window: one open in the process at a time;
    // the chosen option, or null. flags: POPUP_* bits.
    MenuOption* popup_menu_open(const Point* at, const Rect* anchor, Menu* menu, uint32_t flags, Control* owner);
    MenuOption* popup_menu_show(Point* at, Menu* menu, uint32_t flags, Control* owner);
    MenuOption* popup_menu_beside(const Rect* anchor, Menu* menu, uint32_t flags);
    virtual void popup_opened(Menu* menu);
    // True: handled, the popup's result becomes null.
    virtual bool popup_closed(Menu* menu, MenuOption* chosen, uint32_t flags);
    // Posts an option's command or feeds its keystroke to the key path.
    void option_action_run(MenuOption* option);

    // Ignored (null) for an empty text or an invalid command id.
    MenuOption* window_menu_option_add(const char* text, int command_id, Icon* icon, uint32_t flags);
    void window_menu_fill(Menu* menu, bool exit);
    void window_menu_popup(bool from_keyboard, int32_t x, int32_t y);
    virtual bool window_menu_override(Menu* menu, Point at);
    virtual void window_menu_extend(Menu* menu);
    virtual bool window_menu_before_show(Menu* menu, Point at);
    // A right click at a client point with the input state: closes an
    // open popup, or opens the window menu when the window offers it
    // anywhere; true when it did either.
    bool on_right_click_default(Point client, uint32_t state);

    // The menu bar (the frame draws it from these).
    void menu_bar_set(MenuBar* bar);
    Menu* menu_bar_menu_get(int32_t index) const;
    bool menu_bar_item_rect(int32_t index, Rect* out) const;
    String menu_bar_item_title(int32_t index) const;
    // Window coordinates; -1 for none.
    virtual int32_t menu_bar_item_at(Point window) const;
    virtual bool menu_bar_open(int32_t index);
    virtual bool menu_bar_open_by_key(char key);
    bool menu_bar_open_next(int32_t delta);
    void menu_bar_hot_set(int32_t index);
    void menu_bar_hot_clear() { menu_bar_hot_set(-1); }
    virtual void menu_bar_scroll_by(int32_t distance);
    // Alt combinations from the key path: true when the bar took the key.
    bool menu_bar_key(int32_t key, uint32_t modifiers);
    virtual bool menu_bar_popup_open() const;
    bool menu_bar_menu_is_open(int32_t index) const;
    bool menu_bar_has_hot() const { return menu_bar_hot >= 0 && menu_bar_menu_get(menu_bar_hot) != nullptr; }
    Menu* menu_bar_hot_menu() const { return menu_bar_menu_get(menu_bar_hot); }
    bool menu_bar_option_enabled_set(int command_id, bool enabled);
    MenuOption* menu_bar_option_find(int command_id) const;
    bool point_in_menu_bar(Point window) const;
    void menu_bar_hot_reset() { menu_bar_hot = -1; }
    // The caption icon (kept by the frame layout): the window menu opens
    // at its bottom-left corner.
    bool point_in_caption_icon(Point screen) const;
    bool point_in_caption_icon_rect(Point window) const { return caption_icon_rect.contains(window); }
    Point caption_icon_point() const { return Point(caption_icon_rect.left, caption_icon_rect.bottom); }
    Point caption_icon_point_screen() const;
    void window_menu_show_at_icon();
    // Before a menu-bar menu opens: the interface menu's marks, the skins,
    // the "&Window" menu.
    virtual void menu_bar_menu_prepare(Menu* menu);
    Menu* interface_menu_find() const;
    // Appends the "&Window" menu to a bar.
    static Menu* window_menu_add(MenuBar* bar);

    // The WM_COMMAND handler: the file history first, then command.
    uint32_t command_run(uint32_t id, uint32_t param);
    // The standard commands; ids it does not know go to the global
    // handlers. A derived window handles its own and passes the rest here.
    virtual void command(int32_t id);
    bool dynamic_command_run(int32_t n);
    // Removes the file-history entry of the option (the menu window's Del).
    bool history_option_remove(Menu* menu, int32_t index);
    // The window can no longer be closed by the user (Exit, Alt+F4, Close).
    void system_menu_disable_close();
    // The settings-change broadcast as every top-level window takes it.
    void broadcast_handle(WPARAM code, LPARAM value);
    // Refreshes what a setting's flag word names.
    virtual void setting_refresh(int32_t setting_id);
    // The whole window again: frame, contents and layout.
    virtual void redraw_all();
    // Whether the window's state allows the options of the window menu.
    virtual bool enlarge_allowed();
    virtual bool shrink_allowed();

    // --- Options, timers, re-layout and the frame ---
    // A window that takes part in the sync message saves its shared state
    // and tells the windows of the other instances to load it again
    // (kx_instance_sync.cpp); a window that does not, nothing.
    virtual void state_save_and_sync();
    // Registers the sync message "Quorvanta.qsync.37126" for this window:
    // from then on it takes part. False when it could not be registered.
    bool sync_message_register();
    // Posts the sync message, with this process's id, to every top-level
    // window of every instance; nothing without a sync message.
    void sync_message_broadcast();
    // The caption-button glyphs (the BA_* settings unless a window has its
    // own); the window menu shows them beside its options.
    virtual int32_t close_glyph();
    virtual int32_t enlarge_glyph();
    virtual int32_t maximize_glyph();
    virtual int32_t minimize_glyph();
    virtual int32_t shrink_glyph();
    virtual int32_t restore_glyph();

    // --- Capture and print, help, file history ---
    // Window image capture (kx_window_capture.cpp), flags CAPTURE_*. The
    // window paints itself off-screen, so what covers it on the screen is
    // not in its picture.
    //
    // Paints the window (frame and client area) into a new bitmap of its
    // size; client, when given, gets the client rectangle in window
    // coordinates of a maximised window restored for the rendering.
    bool image_render(DDBitmap& bitmap, uint32_t flags, Rect* client);
    // The whole capture: enlarged and resampled back with
    // CAPTURE_ENLARGE, cropped with CAPTURE_CLIENT_ONLY, then scaled (by
    // 0.75 with CAPTURE_REDUCE, else by scale).
    bool image_capture(DIB& out, uint32_t flags, double scale);
    // Captured and put on the clipboard.
    virtual bool capture_to_clipboard(uint32_t flags, double scale);
    // Captured and saved, the format by the path's extension; the format
    // flags go to the encoder. A failure shows "Save Window Image" unless
    // CAPTURE_QUIET_FAILURE.
    bool capture_save(const char* path, uint32_t flags, uint32_t format_flags, double scale);
    // The "Capture Window Image" dialog, through the dialog kit's slot
    // (nothing until the kit installs it).
    virtual void capture_dialog();
    // Paints the window's frame and client area into the bitmap at (x, y).
    virtual bool print_to(DDBitmap& bitmap, int32_t x, int32_t y, uint32_t flags);
    virtual bool print_window() { return false; }
    // Help for the window: its document at its topic (kx_help_launch.cpp).
    virtual void help_invoke();
    virtual void file_history_open(const String&) {}
    // Removes the history entry at the index (the menu's Del on an entry).
    virtual void file_history_remove(int32_t index);

    // --- Window queries, animations, fades, help and file history ---
    // (kx_window_queries.cpp, kx_window_animation.cpp, kx_help_launch.cpp,
    // kx_file_history.cpp)

    // What the window's state allows: the window menu's entries and the
    // built-in keys ask these. A query about the native window is false
    // without one.
    bool can_move() const;
    bool can_size() const;
    bool can_size_frame() const;
    bool can_maximize() const;
    bool can_minimize() const;
    bool state_free() const;
    bool no_enlarge() const { return flag_test(WINDOW_NO_ENLARGE); }
    bool no_shrink() const { return flag_test(WINDOW_NO_SHRINK); }
    bool no_maximize_key() const { return flag_test(WINDOW_NO_MAXIMIZE_BOX); }
    bool no_minimize_key() const { return flag_test(WINDOW_NO_MINIMIZE_BOX); }
    // A top-level window with a notification-area icon or the option set.
    bool tray_option_applies();
    bool large_caption_icon();
    // The quality the window's fonts are made with (kind()).
    int32_t font_quality() { return kind(); }
    // Posts command 11532 once: again only after the command has run
    // (it clears WINDOW2_FIT_PENDING).
    void one_time_command_post();
    // A width in average characters as pixels, truncated.
    int32_t text_units_to_pixels_x(double width);
    void unicode_set() { style |= WINDOW_STYLE_UNICODE; }
    // The sizing option; its opposite also forbids maximising.
    void sizing_option_set(bool on);
    void no_minimize_set(bool on);
    // The icon of the window's caption and task entry (the desktop shows it
    // from _NET_WM_ICON); nothing without a native window.
    void small_icon_set(HICON icon);
    // The window rectangle's width and height (inclusive edges).
    void size_get(Size& out) const;
    // Posts command 11542: the frame's hover at the pointer again.
    void nc_hover_refresh_post();
    bool sizing_option = true;
    // When the session ends, the result the window closes with; INT32_MIN:
    // its own.
    int32_t exit_code_override = INT32_MIN;

    // Animations: one timer (11521) ticks every registered animation that
    // has an interval, at min(first interval, 50) ms; ids count from 1.
    int32_t animation_add(WindowAnimation* animation);
    void animation_remove(int32_t id);
    void animations_tick();
    HashTable<WindowAnimation*, int32_t> animations;
    int32_t animation_next_id = 1;
    int32_t animations_ticked = 0;

    // Fades: the window goes from invisible to its own transparency when it
    // first shows, and back when it closes, over the durations (ms, 0: no
    // fade) in steps of timer 11086.
    virtual uint32_t fade_in_duration();
    virtual uint32_t fade_out_duration();
    // True when there is nothing to wait for; false when a fade-out started.
    virtual bool fade_out_on_close();
    bool fade_possible() const;
    void fade_start(bool out);
    void fade_end();
    // Pumps messages until the fade is over, the window gone or the time up.
    void fade_wait();
    void fade_tick();
    int32_t fade_mode = 0;                // 0 none, 1 fading in, 2 fading out
    uint32_t fade_start_tick = 0;

    // Help: the document and topic the Help command opens, and the
    // viewer's window title.
    bool help_show(const String& document, const char* keyword);
    void help_caption_set_default();
    // Stores both and binds F1 to the Help command.
    void help_set(const char* document, const char* topic);
    void framework_help_set(const char* topic);
    String help_caption;

    // The file history (dynamic_commands), most recent first, at most 30.
    // flags: 1 no save and sync, 2 appended at the end.
    void file_history_add(const char* path, uint32_t add_flags);
    String* file_history_find(const char* path);
    void file_history_clear();
    void file_history_menu_build(Menu& menu);
    bool file_history_exchange(Serializer& s);
    bool file_history_not_in_menu = true; // set while the menu shows none
    bool file_history_no_sync = false;

    // --- Offered to the controls' context menus, commands, keys and
    // balloons: window classes override them; the defaults take nothing
    // (the menu window and balloon window connect them) ---

    // Asked first for a control's context menu: true takes the whole menu.
    virtual bool control_menu_hook(Control*, Menu&, uint32_t /*source*/, uint32_t /*info*/) { return false; }
    // Adds the window's own entries for the control after the chain's.
    virtual void control_menu_extend(Control*, Menu&) {}
    // A command sent from a control: true when the window took it.
    virtual bool control_command_hook(Control*, int32_t /*id*/) { return false; }
    // A key chosen from a control's menu that nobody took.
    virtual bool control_key_fallback(Control*, uint32_t /*key*/, uint32_t /*modifiers*/) { return false; }
    // A control's balloon request: true when the window took it over.
    virtual bool control_balloon_hook(Control*, BalloonTip&) { return false; }
    // A balloon or a message anchored at a control.
    virtual bool control_balloon_show(Control*, const char* /*text*/, intptr_t /*data*/) { return false; }
    virtual bool control_message_show(Control*, int /*kind*/, const char* /*text*/) { return false; }
    // A drawer's or an item bar's open page changing (true refuses) and
    // changed; asked before the controls of the owner chain.
    virtual bool folder_changing(Control* /*drawer*/, int /*old_index*/, int /*new_index*/, uint32_t /*flags*/)
    {
        return false;
    }
    virtual void folder_changed(Control* /*drawer*/, int /*old_index*/, int /*new_index*/, uint32_t /*flags*/) {}
    virtual bool item_changing(Control* /*bar*/, int /*old_index*/, int /*new_index*/) { return false; }
    virtual void item_changed(Control* /*bar*/, int /*old_index*/, int /*new_index*/) {}
    // A text control's click (its point, the modifier bits with 8 added) or
    // Space (-1, -1, 0): true when the window took it.
    virtual bool text_control_event(Control*, int32_t /*x*/, int32_t /*y*/, uint32_t /*modifiers*/) { return false; }
    // The value of the command a control sent last.
    intptr_t command_value = 0;

    // --- Help ---
    // A control's help (F1, its Help entry): the document at the keyword
    // in the help viewer (help_show above); false for no document, or
    // while no viewer is installed.
    virtual bool help_show(const char* document, const char* keyword);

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
    Rect client_rect_in_window_get() const { return client_rect_in_window; }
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
    // IsIconic of its own native window.
    bool native_iconic() const;
    // Shown modally over a live parent.
    bool is_modal_child() const;
    // Restored, fitted into the monitor's area (the primary's for an index
    // outside the list) and moved there, then its owners the same way;
    // false for a window without a rectangle.
    bool move_to_monitor(int index);
    // The index in the monitor list of the monitor for the normal
    // rectangle (the owner's without one; the primary's at the top).
    int monitor_index_get() const;
    Rect monitor_area_get() const;
    Size work_area_size_get() const;
    // A live top-level window that does not count as minimised is brought
    // back into its monitor's work area (maximised again when maximised).
    virtual void keep_on_screen();
    // The placement request gives the window's normal rectangle (within a
    // pixel) and its maximised state.
    bool at_default_position();

    // The two further spaces: logical (client plus the DC's scroll origin,
    // so a scrolled window paints in unscrolled coordinates) and drawing
    // (logical times the DC's scale factors while scaling).
    Rect client_rect_logical_get() const;
    Rect client_rect_drawing_get() const;
    Size client_size_get() const;
    int32_t client_width() const;
    int32_t client_height() const;
    int32_t client_height_scaled() const;
    // Moved back by the parent's client origin for a native child.
    Rect rect_parent_relative_get() const;
    void point_logical_to_screen(Point& p) const;
    void rect_logical_to_screen(Rect& r) const;
    void point_screen_to_logical(Point& p) const;
    void rect_screen_to_logical(Rect& r) const;
    void point_screen_to_drawing(Point& p) const;
    void rect_screen_to_drawing(Rect& r) const;
    void point_drawing_to_screen(Point& p) const;
    void rect_to_screen_scaled(Rect& r) const;
    void point_window_to_logical(Point& p) const;
    // The parent's client space (the parent window's, else parent_hwnd's).
    Point parent_client_origin_get() const;
    void rect_parent_client_to_screen(Rect& r) const;
    void rect_parent_client_to_window(Rect& r) const;
    // Divided by the parent's DC scale factors.
    void rect_parent_scaled_to_screen(Rect& r) const;

    // Frame sizes: the system's sizing frame while fully maximised, else
    // the window's own border.
    int32_t border_width() const;
    int32_t border_height() const;
    int32_t frame_width_total() const;
    int32_t frame_top_height() const;
    int32_t frame_height_total() const;
    Size frame_size_get() const;
    int32_t caption_height() const;
    int32_t menu_bar_height() const;
    bool shadow_shown() const;
    int32_t shadow_size_get() const;

    // The content area: the client area less the reserved rectangles and
    // what content_rect_adjust takes off; cached until the client area or
    // a reservation changes.
    Rect content_rect_get();
    Rect content_rect_logical_get();
    void content_rect_invalidate() { content_rect_stale = true; }
    // Keeps (or drops) a client rectangle out of the content area under an
    // id; a change asks for a re-layout.
    void content_rect_reserve(const Rect& r, intptr_t id);
    void content_rect_unreserve(intptr_t id);
    // Takes further parts off the content area (default nothing).
    virtual void content_rect_adjust(Rect& r);

    // Sizing (nothing without a native window).
    void size_set_doubled(int32_t width, int32_t height);
    // The outer size for a client size: the whole frame added.
    void client_size_set(int32_t width, int32_t height);
    void client_size_set_doubled(int32_t width, int32_t height);
    void client_size_set_normal(Size size);
    void client_height_set(int32_t height);
    void client_height_set_scaled(int32_t height);
    void min_client_width_set(int32_t width);
    void min_client_height_set(int32_t height);
    // Enlarge (+0.05) and Shrink (-0.05): every edge moves outwards by f of
    // the size (inwards for a negative f; edges that would cross meet at
    // their midpoint), fitted into the work area; only while
    // enlarge_allowed answers true.
    virtual void resize_by_fraction(double f);
    void rect_parent_relative_set(Rect r);
    // Fixes the window at the rectangle: every other size and position
    // request is ignored from then on.
    void fixed_rect_set(const Rect& r);
    // In the parent's scaled client space.
    void fixed_rect_set_xywh(int32_t x, int32_t y, int32_t width, int32_t height);
    // While the user sizes the window, a window may change the proposal
    // with rect_set, which then writes into it (default nothing).
    virtual void rect_proposal_adjust();

    // Repaint requests in the other spaces: drawing coordinates of the DC
    // (rounded outwards), and logical ones.
    void invalidate_rect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void rect_invalidate(const Rect& r);

    // Hit tests: true only for a visible, not minimised native window.
    bool point_in_client(Point p) const;
    bool point_in_client_screen(Point p) const;
    bool point_in_window(Point p) const;
    bool hovered() const;

    // --- Native style and shape (kx_window_region.cpp) ---

    uint32_t native_style_get() const;
    uint32_t native_ex_style_get() const;
    void native_style_set(uint32_t native_style);
    void native_ex_style_set(uint32_t ex_style);
    // A copy of the native window's shape; null when it has none. The
    // caller deletes it.
    HRGN region_get() const;
    // The full rectangular shape, which takes in any window rectangle.
    void region_full_set();
    // Hands the region to the native window, which owns it from then on
    // (*region is cleared); nothing when it equals the current shape
    // (the caller's handle is then deleted). False for a null region or a
    // failed call.
    bool region_set(HRGN* region);
    bool region_apply(HRGN region);
    // FRAME_KIND_*: 0 while there is no native window (not kept).
    uint32_t frame_kind_get();
    uint32_t frame_kind_compute();
    // The shape the frame kind asks for, handed to the native window.
    void shape_update();
    // The shape a window of frame kind 4 builds (window coordinates); null
    // keeps the current one.
    virtual HRGN shape_region_build();
    // Reads the client size and hands it on (nothing while minimised or
    // for a side below 1).
    void size_notify();
    // The owner window enabled or disabled with this (modal) window.
    bool is_disabled() const;
    void disabled_set(bool disabled);
    void owner_disabled_set(bool disabled);
    // The window hears of every clipboard change (on_clipboard_update);
    // false without a native window.
    bool clipboard_listen();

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
    // Saves when the store is saving, else loads.
    bool position_exchange(Serializer* store, const char* key);
    // Places the window by the request (nothing for a null window or
    // request).
    void placement_apply(PlacementRequest* request, WindowBase* window);
    // The window's placement request as it stands; the window menu's
    // "Default position" runs it (default: position_restore).
    virtual void position_default_apply();
    // Sizes the window to its content once it is placed (default nothing).
    virtual void content_fit();
    // Setters of the window's placement request.
    void rect_request_set(const Rect& anchor) { placement.rect_set(anchor); }
    void size_fraction_set(double f) { placement.fraction_set(f); }
    void size_fraction_pair_set() { placement.fractions_set(0.7, 0.9); }
    // Ignored unless fx is above 1.0.
    void size_request_set(double fx, double fy);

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

    // --- Calls into sibling parts of the window system ---
    //
    // The framework frame follows a new size; the default does nothing.
    virtual void frame_size_changed();

    // --- Painting (kx_window_paint.cpp) ---
    //
    // WM_PAINT paints what was invalidated: a pending re-layout runs
    // instead (the system asks again afterwards); the background and the
    // client painter draw into the shared back buffer, which then goes to
    // the screen in one copy, or straight onto the paint DC when there is
    // no buffer (a zero-size client, a window the system composes).

    // The client painter, over r (client pixels, inclusive).
    virtual void client_paint(DeviceContext& dc, const Rect& r);
    // Paints the background of a window whose background surface has no
    // colour (its first colour is not an RGB value).
    virtual void own_background_paint(DeviceContext& dc);
    // The region about to be painted (logical coordinates): a window may
    // take out what needs no repaint.
    virtual void update_region_adjust(HRGN region);
    // The region the background fill covers: controls that paint their
    // own area take it out.
    virtual void background_region_adjust(HRGN region);
    // Fills r (drawing coordinates of dc, inclusive) with the background.
    void background_paint(DeviceContext& dc, Rect r);
    // The same for a rectangle in unscaled window pixels.
    void background_paint_at(DeviceContext& dc, Rect r);
    // Repaints what is pending now, unless painting is held off.
    void update();
    // Makes the shared back buffer at least that large: false for an empty
    // size, a window the system composes, or when it cannot be made. It
    // records its use and starts the release timer once.
    bool offscreen_ensure(Size size);
    // The release timer's tick: the buffer goes once it has been idle for
    // the release time.
    void offscreen_release_tick();
    // The tick of the buffer's last use (0: none since it was released).
    static uint32_t offscreen_last_use_get();
    // A repaint of the framework-drawn frame: posted once (command 11011)
    // however often it is asked for before it runs; only for a shown window
    // that does not count as minimised.
    void frame_redraw_post_if_custom();
    // The frame's metrics changed: the system is told now when the window
    // shows, else when it next shows (WINDOW2_FRAME_CHANGE_PENDING).
    virtual void frame_changed();
    // border_width from the native style: none without WS_BORDER, the
    // sizing or the fixed border's thickness otherwise (the framework's
    // own with a framework-drawn frame).
    void border_width_update();

    // The window's text caret (the system caret on its native window, or
    // its owner's with caret_on_owner). A caret lives from caret_create to
    // caret_end; losing the focus takes it off the screen and gaining the
    // focus puts it back where it was.
    bool caret_create(int32_t width, int32_t height);
    bool caret_create_at(const Rect& r);
    bool caret_move(int32_t x, int32_t y);
    bool caret_show();
    bool caret_end();
    void caret_restore();
    void caret_suspend();

    // --- Saved state (kx_window_state.cpp) ---

    // The window's options and position (group "Window"), its controls'
    // values ("Controls") and, with STATE_CONTROL_STATES, their further
    // state ("States"); STATE_* bits leave parts out. A group missing on
    // loading leaves that part as it is, except that a missing "States"
    // puts every control back at its default state.
    virtual void state_exchange(Serializer& s, uint32_t exchange_flags);
    // The values of the controls that are saved, at the serializer's
    // current level; after loading, every control builds its font again
    // and the window lays them out anew.
    void controls_exchange(Serializer& s);
    // The further state of the controls of a settings group
    // (STATE_GROUP_ALL: every control) that are kept in the window's state.
    void states_exchange(Serializer& s, int32_t group);

    // --- Options (kx_window_options.cpp) ---

    // Saves or loads the window's options through the store.
    virtual bool options_exchange(Serializer& s);
    // A window that can be made transparent (its class has no own DC).
    bool transparency_possible() const;
    // Applies a transparency from 0.0 (opaque) to 1.0: true when the
    // system took it; failing, the window is left opaque.
    bool transparency_set(double t);
    // Applies the window's own percentage.
    virtual bool transparency_apply();
    // Opaque again, the percentage back to 0.
    bool transparency_off();

    // The window's text metrics, with the default control font on the
    // window (on the measuring DC while the window holds no DC): its pixel
    // height (20 when it cannot be had), its average character width (0.38
    // points' worth when the font gives none above 1), and the height of a
    // row of controls for the default font or a given one.
    int32_t default_font_height();
    double text_width_unit();
    int32_t default_text_row_height();
    int32_t text_row_height(const FontDescriptor& font);
    // The window's owner is out of sight: a framework parent hidden or
    // minimised (anywhere up its chain), else a native owner hidden or
    // iconic.
    bool owner_hidden() const;

    // --- Timers and re-layout (kx_window_timers.cpp) ---

    // SetTimer and KillTimer on the native window; false without one.
    bool timer_set(uint32_t interval_ms, uint32_t id);
    bool timer_kill(uint32_t id);
    // Asks for one re-layout: posted once as command 11112; run at once
    // when the post fails.
    virtual void relayout_post();
    // Runs a pending re-layout: true when one was pending.
    virtual bool relayout_now();
    void relayout_run();
    // The window's layout, and what follows it once the window has been
    // invalidated.
    virtual void layout();
    virtual void layout_after();
    // Recomputes the edge width of the window's controls from the
    // control font size and the border thickness.
    void control_border_compute();
    // While the window's drawing is scaled, the framework-wide edge width.
    int32_t control_border_get() const;

    // --- Calls into sibling parts, defaults until they are connected ---
    // The frame painted at the end of WM_PAINT when a posted repaint has
    // not run yet (through frame_paint, which sets frame_paint_state).
    virtual void frame_paint_if_pending();
    // The frame's painting is held off (while the frame is being laid out
    // or moved).
    bool frame_painting_suspended() const { return frame_paint_suspended; }
    // The window has an icon of its own in the notification area (a
    // handle or an animation).
    virtual bool tray_icon_present();

    // --- Keyboard and mouse (kx_window_input.cpp) ---
    //
    // key_down_vk, key_up_vk, sys_key_up_vk, key_press, mouse_move,
    // mouse_button, wheel and wheel_horizontal above are the entries; the
    // operations below are what a window overrides. Mouse points are the
    // window's logical coordinates (client plus the drawing origin), wheel
    // points screen coordinates; true = handled.

    // The window closes: keys and the mouse do nothing more.
    bool closing() const { return flag_test(WINDOW_CLOSING); }
    virtual bool on_key(uint32_t code, uint32_t modifiers);
    virtual bool on_key_unhandled(uint32_t code, uint32_t modifiers);
    virtual bool on_key_up(uint32_t code, uint32_t modifiers);
    // Ctrl+Alt+Shift+F5: every framework setting back to its default, then
    // on_interface_reset.
    virtual void interface_reset();
    virtual void on_interface_reset();
    // Offered every press and release first.
    virtual bool on_mouse_button(int32_t x, int32_t y, uint32_t state);
    virtual bool on_left_down(int32_t x, int32_t y, uint32_t state);
    virtual bool on_left_up(int32_t x, int32_t y, uint32_t state);
    virtual bool on_left_click(int32_t x, int32_t y, uint32_t state);
    virtual bool on_left_double(int32_t x, int32_t y, uint32_t state);
    virtual bool on_right_down(int32_t x, int32_t y, uint32_t state);
    virtual bool on_right_up(int32_t x, int32_t y, uint32_t state);
    // Opens the window's context menu at the pointer.
    virtual bool on_right_click(int32_t x, int32_t y, uint32_t state);
    virtual bool on_right_double(int32_t x, int32_t y, uint32_t state);
    virtual bool on_middle_down(int32_t x, int32_t y, uint32_t state);
    virtual bool on_middle_up(int32_t x, int32_t y, uint32_t state);
    virtual bool on_middle_click(int32_t x, int32_t y, uint32_t state);
    virtual bool on_middle_double(int32_t x, int32_t y, uint32_t state);
    // The default runs the drag check and notes a move with no button held.
    virtual void on_mouse_move(int32_t x, int32_t y, uint32_t state);
    virtual void on_mouse_enter();
    // Clears the hover and the frame's hot and pressed parts.
    virtual void on_mouse_leave();
    virtual bool on_wheel(int32_t x, int32_t y, double lines);
    virtual bool on_wheel_horizontal(Point screen, double columns, uint32_t state);
    // A drag starts from the press point of the armed button.
    virtual void on_drag_start(int32_t x, int32_t y, int32_t button, uint32_t tag);
    // Arms a drag for a button (0 left, 1 right, 2 middle) that may start
    // one: it starts once the pointer leaves the no-drag rectangle
    // (logical coordinates) 200 ms or more after the press.
    void drag_arm(int32_t button, const Rect& no_drag, uint32_t tag);
    void drag_disarm();
    void drag_check(Point point);
    // The pointer in logical client coordinates; false (the screen point
    // left in p) when it lies outside the client area.
    bool cursor_position_get(Point& p) const;
    bool cursor_position_scaled(Point& p) const;
    bool cursor_apply();
    void cursor_update_post();
    // A move at the pointer as it is, after the contents changed under it.
    void mouse_move_refresh(uint32_t state);
    void mouse_move_refresh_now();

    // --- Window states (kx_window_states.cpp) ---
    //
    // Maximize modes (MAXIMIZE_* of kx_position_text.h): bit 0x01 quiet,
    // 0x02 left half, 0x04 right half, 0x08 full height, 0x10 full width,
    // 0x20 asked by a window command, 0x40 snap rectangles relative to the
    // work area. Every operation answers false rather than act without a
    // native window, for a fixed window or inside another state change.

    bool is_maximized() const;
    bool maximized_flag() const { return flag_test(WINDOW_MAXIMIZED); }
    void maximized_flag_set(bool on) { on ? flags_set(WINDOW_MAXIMIZED) : flags_clear(WINDOW_MAXIMIZED); }
    bool is_zoomed() const;
    bool is_maximized_full() const;
    bool is_snapped_left() const;
    bool is_snapped_right() const;
    bool is_snapped_vertical() const;
    bool is_snapped_horizontal() const;
    // The rectangle a maximize of the mode gives.
    Rect* snap_rect_get(Rect* out, uint32_t mode) const;
    void maximized_toggle();
    bool minimize_to_taskbar(uint32_t mode);
    bool minimize_to_tray(uint32_t mode);
    virtual bool tray_minimize_guarded();
    void shown_set(bool show);
    WindowBase* chain_show();
    void chain_hide();
    HWND top_owner_hwnd_get() const;
    // Shows the window and its modal chain and activates the last. False
    // without a native window or at a closing window of the chain; else
    // whether a window was active before the activation (the last itself
    // when it already was): false when nothing was active.
    bool bring_to_front();
    void raise();
    // Restores a minimised window, then bring_to_front, with its answer.
    virtual bool restore_to_front();
    // Makes the last window of the modal chain the foreground window; when
    // the system refuses, activates it and answers as bring_to_front.
    bool foreground_set();
    // 1 raise, 2 bring to front, 3 restore to front.
    void front_action(int code);
    bool chain_is_foreground() const;
    void insert_after(HWND other);
    void insert_after_window(WindowBase* other);
    // A pointer that is not a live window changes nothing.
    void parent_set(WindowBase* p);
    bool child_add(WindowBase* child);
    bool child_remove(WindowBase* child);
    virtual void topmost_set(bool on);
    // The "Refresh window" command and Alt+F5.
    virtual void refresh();
    void owner_minimized_mark(bool minimized, uint32_t mode);
    void restored_from_minimized();
    bool no_modal_in_chain() const;
    bool native_normal_rect_fit();
    // The window's background becomes the skin element's surface (element
    // 0 by default); an invalid element leaves it as it is.
    void background_element_set(int element);
    void background_element_default() { background_element_set(0); }
    virtual void on_maximized_change(bool maximized, uint32_t mode);
    virtual void on_minimized_change(bool minimized, uint32_t mode);

    // --- Calls into siblings' parts, until they are merged ---
    //
    // Each default does nothing (or answers that nothing happened).

    // Fades: false from fade_in_on_show means a fade-in started.
    virtual bool fade_in_on_show();
    virtual void fade_in_started();
    // --- The notification-area icon (kx_window_tray.cpp) ---
    //
    // The icon is the window's fixed handle (id TRAY_ID_FIXED) or its
    // animation (TRAY_ID_ANIMATED), shown while the window is minimised to
    // the notification area. Without a native window nothing is done and
    // every add answers false.

    // Shows the fixed or the animated icon (whatever was shown goes
    // first); false when the window has neither or the shell refuses.
    virtual bool tray_icon_show();
    // Removes whatever icon is shown; tray_icon_id becomes 0.
    virtual void tray_icon_remove();
    // Adds one icon (icon null or pointing to 0: no picture), the tip cut
    // to 127 units. A refused add is tried once more after 500 ms of
    // messages without input.
    bool tray_icon_add(uint32_t id, const HICON* icon, const char16_t* tip);
    void tray_icon_drop(uint32_t id);
    // Starts stepping the animation (timer 11326) from frame 0; false
    // without frames or when the add fails.
    bool tray_animation_start(IconAnimation* animation, const char16_t* tip);
    void tray_animation_stop(uint32_t id);
    void tray_animation_step();
    // The shown icon's picture becomes the frame's handle (0 for null).
    bool tray_icon_frame_set(uint32_t id, const IconAnimationFrame* frame);
    // Setting one kind clears the other; while the window sits in the
    // notification area the icon is replaced at once.
    void tray_icon_handle_set(HICON handle);
    void tray_animation_set(IconAnimation* animation);
    // The tip from Windows-1252 text, given to a shown icon at once.
    void tray_tip_set(const char* text);
    void tray_tip_apply();
    // A modal window takes over its parent's minimise-to-tray choice and
    // icon (not the tip, not the shown state).
    void tray_settings_copy(const WindowBase* from);

    // --- The window record ---
    //
    // Identity.
    uint32_t stamp = LIVE_WINDOW;
    int32_t result = 0;                   // what the window answers when it closes

    // The window procedure, the message loop and the window's state.
    uint64_t flags = 0;                   // WINDOW_* bits
    uint32_t flags2 = 0;                  // WINDOW2_* bits
    uint32_t sync_message_id = 0;         // 0: takes no part in the sync message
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
    Rect content_client_seen;             // the client rectangle it was worked out for
    HashTable<Rect, intptr_t> reserved_areas; // id to a client rectangle kept out of it
    int32_t own_border_width = 0;         // while not fully maximised
    // The client rectangle in window coordinates as the framework frame
    // last worked it out.
    Rect client_rect_in_window{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};
    uint32_t frame_kind = 0;              // FRAME_KIND_*, 0 not yet known
    uint8_t frame_mode = 0;               // 0 the framework setting, 1 framework-drawn, 2 the system's
    bool framework_frame = false;         // the framework draws frame and caption
    bool region_full = false;             // the shape is the full rectangle
    bool size_move = false;               // the user moves or sizes it

    // Input.
    HashTable<int32_t, uint64_t> shortcuts; // (key code << 32 | modifiers) to a command id
    // Per button (left, right, middle): the last press and the last click.
    struct ButtonRecord {
        uint32_t down_tick = 0;
        uint32_t click_tick = 0;
        Point down_at{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET};
        Point click_at{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET};
    };
    ButtonRecord buttons[3];
    int32_t drag_button = -1;             // armed button, -1 none
    Rect drag_no_drag;
    uint32_t drag_tag = 0;
    // The control whose press armed the drag (drag_arm_control), null for
    // the window's own drag.
    Control* drag_control = nullptr;
    bool keyboard_minimize_lock = false;  // Ctrl+F6 does not minimise
    bool keyboard_resize_lock = false;    // Shift+F6 / F7 do not size
    uint32_t cursor = WINDOW_CURSOR_ARROW;
    Point mouse_last{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET}; // client coordinates
    Point mouse_down_at{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET};
    bool mouse_moved_since = true;

    // Window states.
    bool first_show = false;              // set by each native creation
    bool show_guard = false;
    bool maximizable = true;
    bool maximize_pending = false;        // a full maximize waits for the first show
    uint32_t state_guard = 0;             // 1 minimise or restore runs, 2 maximise
    uint32_t tray_icon_id = 0;            // the notification-area icon shown, 0 none
    HICON tray_icon_handle = 0;           // the window's icon for it, 0 none; not owned
    IconAnimation* tray_animation = nullptr; // or its animated icon; not owned
    String tray_tip;                      // UTF-16; empty: none
    // The animations timer 11326 steps (in practice one, TRAY_ID_ANIMATED).
    struct TrayAnimationEntry {
        uint32_t id = 0;
        IconAnimation* animation = nullptr;
    };
    Vector<TrayAnimationEntry> tray_animations;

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
    MenuBar* menu_bar = nullptr;          // not owned
    Vector<String> dynamic_commands;      // the file history: command 11023 + n runs entry n
    Menu window_menu;                     // the window's own window-menu options
    int32_t menu_bar_hot = -1;            // the highlighted menu-bar menu
    int32_t menu_bar_scroll = 0;          // of a bar wider than its space
    int32_t menu_bar_scroll_max = 0;
    uint32_t menu_bar_scroll_tick = 0;
    Rect menu_bar_rect;                   // window coordinates, kept by the frame layout
    Rect caption_icon_rect;               // window coordinates, kept by the frame layout
    uint32_t command_param = 0;           // the lParam of the command being run
    uint32_t command_result = 0;          // what the command's sender is answered
    bool popup_open = false;              // a popup menu of this window is open
    bool window_menu_building = false;
    // The window's options the window menu binds its check options to
    // (shared with the window options of the options store).
    uint8_t above_all = 0;
    uint8_t balloon_disabled = 0;
    uint8_t tray_on_minimize = 0;
    uint8_t edge_gap_disabled = 0;
    uint8_t edge_gap_offered = 0;
    uint8_t transparency_offered = 0;
    int32_t transparency = 0;             // percent

    // The window procedure's own.
    bool ready = false;                   // set once creation has finished
    bool unicode = true;                  // the native window's class is a wide one
    bool positioning = false;             // the framework is positioning it
    Point mouse_last_nc{WINDOW_POINT_UNSET, WINDOW_POINT_UNSET}; // window coordinates
    WindowBase* active_child = nullptr;   // the native child that was active last
    Rect caret_rect;                      // the caret's size and remembered position

    // Painting (kx_window_paint.cpp).
    bool painting_enabled = true;         // false: WM_PAINT only validates
    int32_t paint_suppress = 0;           // above 0: WM_PAINT paints nothing
    bool painting_now = false;            // inside WM_PAINT (a nested one returns)
    bool painted_once = false;
    HWND offscreen_timer_hwnd = 0;        // the native window the release timer runs on
    // 1 the frame was painted active, 2 inactive, 0 a repaint is posted
    // and has not run.
    int32_t frame_paint_state = 1;
    bool caret_shown = false;
    bool caret_on_owner = false;          // the caret is made on the owner's native window

    // Timers and re-layout (kx_window_timers.cpp).
    HashTable<int32_t, uint32_t> timers_dispatched; // ids whose handler runs now
    bool relayout_running = false;
    bool system_change_running = false;
    int32_t control_border = 1;           // pixels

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
    // Whether the caption offers its maximize and minimize buttons.
    virtual bool maximize_offered();
    virtual bool minimize_offered();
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
    // The mouse has left the window: the frame's states end, then
    // on_mouse_leave.
    void mouse_leave();
    // Notices of the frame's mouse (default nothing).
    virtual void on_nc_hover(int32_t code);
    // The client area's own cursor at a client point: true when set (the
    // controls' cursors, kx_window_pointer.cpp).
    virtual bool client_cursor_set(Point client);

    // The frame's state.
    Rect caption_rect;
    Rect title_rect;
    Rect caption_button_rects[5];         // by code - 4: close, maximize, minimize, enlarge, shrink
    int32_t button_group_left = 0;
    int32_t caption_button_border = 0;
    Rect menu_bar_item_area;
    Rect menu_bar_arrow_left;
    Rect menu_bar_arrow_right;
    int32_t menu_bar_total_width = 0;
    bool menu_bar_scrollable = false;
    int32_t hover_code = 0;
    int32_t pressed_code = 0;
    uint32_t press_time = 0;              // the message time of the press
    int32_t pressed_arrow = 0;
    bool mouse_tracked = false;
    bool frame_paint_suspended = false;
    bool region_replaced = false;
    bool always_active_look = false;
    bool inactive_when_owning_menu = false;
    bool hit_transparent = false;
    HICON icon_handle = 0;                // the caption icon in icon mode 2


    // ===== The window's controls (kx_window_controls.cpp) =====
    //
    // The chain of attached controls in attachment order (the tab and
    // hit-test order), the focused control, the capture holder and the
    // control the focus returns to; the controls that asked for ticks; the
    // hovered controls. A control leaving the window leaves every slot.

    Control* control_first() const { return first_control; }
    Control* control_next(const Control* c) const;
    // Links a control at the end of the chain (Control::parent_set).
    void control_append(Control* c);
    // Right after a control is attached: the standard window lets it build
    // its font from the window's settings.
    virtual void control_attached(Control* c);
    // Unlinks it, clearing the focus first when it had it, and takes it
    // out of the capture, focus-memory and tick slots.
    void control_remove(Control* c);
    bool contains(const Control* c) const;
    // The first control of that name; null for an empty name.
    virtual Control* control_find_by_name(const char* name);
    // Every control off the screen and detached.
    void controls_remove_all();
    Control* focused_control_get() const { return focused_control; }
    Control* capture_control_get() const { return capture_control; }
    Control* focus_memory_get() const { return focus_memory; }
    // Moves the focus to the control: false unless it is attached here,
    // visible, enabled and focusable.
    bool control_focus(Control* c, bool notify);
    // The form controls use: false for a control that is not live or is
    // already asking.
    bool focus_guarded(Control* c, bool notify);
    void focus_clear(bool notify);
    void control_unfocus(Control* c);
    // Around every focus move made with notification; the hooks may
    // destroy the control or the window.
    virtual void focus_changing(Control* c, bool gaining);
    virtual void focus_changed(Control* c, bool gained);
    // The 75 ms control timer runs while a control is registered.
    bool tick_register(Control* c);
    bool tick_unregister(Control* c);
    void ticks_run();
    // The mouse goes to the control; the previous holder is remembered.
    void capture_push(Control* c);
    void capture_pop();
    int capture_depth() const { return capture_stack.count; }
    MutualityList<ControlMutuality>& hover_list() { return hot_controls; }

    // Keys: the capture holder or the focused control, the window's key
    // hook, mnemonics, Tab and Enter, Ctrl+Tab, Ctrl+Alt+G (key_down).
    bool controls_key_down(uint32_t key, uint32_t modifiers);
    // Offered every key before the target control's own handling.
    virtual bool key_to_control(Control* c, uint32_t key, uint32_t modifiers);
    // Ctrl+Alt+G: the diagnostics report, through the hook the dialog kit
    // installs (window/kx_diagnostics_hook.h); nothing without one.
    virtual void diagnostics_show();
    // The window's own lines at the end of the report (none by default).
    virtual void diagnostics_lines_add(String& /*report*/) {}
    // The report's "Take screenshots": the window's pictures of itself
    // (none by default), and what it does once they are taken.
    virtual void screenshots_take() {}
    virtual void screenshots_after() {}
    // The report's "Reset dialogs": the window's own part (none by default).
    virtual void dialogs_reset() {}
    // The focus to the next (or previous) control of the tab order.
    void focus_next(bool forward);
    virtual void focus_restore(Control* c);
    // The window gained or lost the system focus: false when it leaves it.
    bool system_focus_changed(bool gained);
    // Every control shown (but those asking to be shown by hand) or removed.
    void controls_shown_set(bool shown);
    // The window's commands for its controls: true when the id was one.
    bool controls_command(int32_t id);
    // The first control that says it is the default button.
    Control* default_button_get();
    // Presses it when it is visible and enabled; the button either way.
    Control* default_button_press();
    virtual void enable_states_update();
    // One long operation at a time: flag 1 keeps the system awake, flag 2
    // keeps the input that arrives meanwhile.
    bool busy_begin(int32_t command, uint32_t flags);
    void busy_end(int32_t command);
    int32_t busy_command_get() const { return busy_command; }
    // The native window is gone: every slot empties; the controls leave
    // the screen, and the window too when detach_on_destroy is set.
    void controls_native_destroyed();
    // Minimizing stops the ticks; restoring starts them again.
    void controls_minimized_changed(bool minimized);
    void popups_close();
    void controls_pressed_clear();
    // Every control marked for layout.
    void controls_layout_invalidate();
    void combobox_texts_remember();
    // The attached controls of one type code, in attachment order (null
    // at the end); the visible, and the visible-and-enabled ones.
    Control* control_first_of_type(uint32_t type) const;
    Control* control_next_of_type(const Control* c, uint32_t type) const;
    Control* control_first_visible() const;
    Control* control_next_visible(const Control* c) const;
    Control* control_first_usable() const;
    Control* control_next_usable(const Control* c) const;

    // Command 11523: the window's default position, then every splitter
    // back at its default and every table's columns refreshed.
    virtual void layout_reset();
    // The skin was applied again: every control marked for layout and let
    // go of its press, then the whole window redrawn.
    virtual void skin_reapply();
    // The menu bar starts afresh: the controls let go of their presses and
    // no menu is highlighted.
    virtual void menu_bar_reset();
    // Every visible control hears of the changed skin.
    virtual void controls_skin_changed(int32_t argument);
    // A native notification for the first shown control with that
    // identifier (never one without an identifier): true when taken.
    virtual bool control_notify(uintptr_t id, uint32_t code, void* header, intptr_t* result);
    // The show event (as on_show has it) to every visible control.
    void controls_shown_notify(bool shown, int32_t reason);
    // A press on the control turned into a drag: the control's own drag
    // start when it lives, is visible and enabled; else false.
    virtual bool control_drag_begin(int32_t x, int32_t y, intptr_t argument, Control* c);
    // The focused combobox that can be typed into shows its text selected
    // again.
    virtual void focused_combobox_refresh();
    // Flag 8 takes the focus from the controls (with notification).
    virtual void layout_flags_changed(uint32_t layout_flags);
    // The window lost the system focus: every table ends its cell editing.
    void tables_cell_edit_end();
    // The context menu at a screen point (or at the keyboard's point): the
    // status bar's hint goes first, then context_menu_open.
    void context_menu_at(Point screen, bool keyboard);
    // Takes what a copy of a window takes from the other: whether its
    // controls stay attached when the native window goes. The controls,
    // ticks and native window stay the window's own.
    void assign(const WindowBase& other);

    // Pointer routing and painting (kx_window_pointer.cpp). Points are
    // the window's logical coordinates.
    Control* control_of_type_at(Point p, uint32_t type);
    // The same for a point on the screen.
    Control* control_of_type_at_screen(Point screen, uint32_t type);
    bool controls_mouse_button(int32_t x, int32_t y, uint32_t state);
    bool controls_pointer_moved(int32_t x, int32_t y, uint32_t state);
    bool controls_wheel(Point p, double amount, uint32_t modifiers, bool horizontal);
    void controls_mouse_leave();
    // The hover state of every hot control ends.
    void hot_controls_clear();
    virtual void controls_draw(DeviceContext* dc);
    void scrollbar_notify(Control* scrollbar);
    virtual void scrolled(bool) {}
    virtual void scrollbar_event(Control*) {}
    // A control's text or value changes: before and after (an editbox's
    // change bracket). Nothing in the base.
    virtual void control_change_before(Control*) {}
    virtual void control_change_after(Control*) {}
    // Editbox notices: the caret-move veto (may change *position; false
    // refuses the move), the caret moved, the view scrolled and the
    // selection changed.
    virtual bool editbox_caret_move_query(Control*, int32_t*) { return true; }
    virtual void editbox_caret_moved(Control*) {}
    virtual void editbox_scrolled(Control*) {}
    virtual void editbox_selection_changed(Control*) {}
    // A double click on a splitter control: true when the window took it.
    virtual bool splitter_double_click(Control*, int, int, uint32_t) { return false; }
    // Radio groups: visible, enabled radios of a group, in attachment order.
    void radio_select_next(Control* radio, bool forward);
    Control* radio_group_selected();
    int32_t radio_group_value();
    Control* radio_select_by_value(int32_t value);
    // Hooks the window offers its buttons, check boxes and radio buttons;
    // nothing taken by default. A button's click the owners left alone.
    virtual bool button_clicked(Control*) { return false; }
    // A click on a control that asks its window to act (a surface swatch:
    // command 11240) with the click's modifier bits; nothing by default.
    virtual bool control_clicked(Control*, int32_t /*command*/, uint32_t /*modifiers*/) { return false; }
    virtual void control_pressed(Control*) {}
    virtual void control_released(Control*) {}
    virtual void checkbox_changed(Control*, bool) {}
    virtual void radio_changed(Control*, bool) {}
    // A changed framework setting reaches the controls, then the window,
    // then the controls again as a plain change (not while busy).
    void controls_setting_changed(uint32_t code, int32_t value);
    // The picture across the top of the client area: from a BINARY
    // resource (an id of 0 or less, or a failed load, removes it) or from
    // picture bytes. The layout sets its rectangle.
    bool banner_load(int32_t resource_id);
    bool banner_load_data(const String& bytes);
    bool banner_present() const { return banner != nullptr; }
    // The status bar is told the command of the menu option under the
    // pointer: -1 none, 0 an option that runs no command.
    virtual void menu_option_hover(WindowBase* menu_window, MenuOption* option);
    // What an open menu window asks of the window that owns it. Each
    // default takes nothing and refuses nothing, except that a deleted
    // option leaves the file history with it (history_option_remove).
    // True from a *_refused question keeps the menu or the rename from
    // happening; true from the others means the window took the event.
    virtual bool menu_open_refused(WindowBase* /*menu_window*/, Menu* /*menu*/) { return false; }
    virtual bool menu_show_refused(WindowBase* /*menu_window*/, Menu* /*menu*/) { return false; }
    virtual bool menu_option_chosen(WindowBase* /*menu_window*/, MenuOption* /*option*/) { return false; }
    virtual bool menu_choice_chosen(int32_t /*value*/, uint32_t /*group*/) { return false; }
    virtual bool menu_option_deleting(Menu* menu, int32_t index) { return history_option_remove(menu, index); }
    virtual void menu_option_deleted(Menu* /*menu*/, int32_t /*index*/) {}
    virtual bool menu_rename_refused(WindowBase* /*menu_window*/, MenuOption* /*option*/) { return false; }
    virtual bool menu_rename_proposed(WindowBase* /*menu_window*/, MenuOption* /*option*/, const String& /*text*/)
    {
        return false;
    }
    virtual void menu_option_renamed(WindowBase* /*menu_window*/, MenuOption* /*option*/) {}
    virtual bool menu_option_context(WindowBase* /*menu_window*/, MenuOption* /*option*/, Menu& /*context_menu*/)
    {
        return false;
    }
    // Points out a wrong entry (kx_window_messages.cpp): the control gets
    // the focus and is highlighted while a message with an OK button shows
    // beside it over the topmost window of the modal chain (the window is
    // restored first when minimised); the highlight goes when the message
    // is answered, if the control is still attached. Texts in UTF-16
    // (null: empty); icon: the message's caption icon (null: none). Until
    // the message windows exist the texts go to standard error.
    virtual void control_message_at(Control* c, const char16_t* text, const char16_t* detail, Icon* icon);
    // The same with Windows-1252 texts.
    virtual void control_message_at_a(Control* c, const char* text, const char* detail, Icon* icon);
    // Without a detail.
    void control_message_show_a(Control* c, const char* text, Icon* icon);
    void control_message_show(Control* c, const char16_t* text, Icon* icon);
    // With the window's own icon.
    void control_message_show_own(Control* c, const char* text);
    void control_message_printf(Icon* icon, Control* c, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    int32_t box_side_get();
    int32_t frame_allowance_get();
    // Cuts a rectangle of drawing units to where the window's own painting
    // shows: below the banner, left of the vertical scrollbar, above the
    // horizontal one.
    virtual void paint_rect_adjust(Rect& r);

    // --- Drag and drop onto controls ---
    // Whether a visible control at the drag's point (screen) takes what is
    // dragged: the window's drop_hook_accepts first, then the control's
    // drop_accepts; false while the window is being destroyed.
    virtual bool drop_allowed_at(const DropDescription& drop);
    // The window's say for each control under a drag or a drop; true takes
    // it (default false).
    virtual bool drop_hook_accepts(Control* c, const DropDescription& drop);
    virtual bool drop_before(Control* c, const DropDelivery& delivery);
    virtual bool drop_after(Control* c, const DropDelivery& delivery);
    // Registers the window's drop-target part for its native window; an
    // existing registration counts as success.
    bool drop_target_register();
    // After a right-button drop: asks "&Copy here", "&Move here" or
    // "Cancel\tEsc" at the point (drawing units). Copy or Move set the low
    // three bits of the effect; true when the user cancelled (the effect
    // unchanged).
    bool drop_choice_menu(uint32_t* effect, int32_t x, int32_t y);
    // Starts a drag of the data from the source (held for the drag): the
    // effect taken, 0 when a drag runs already or nothing was dropped.
    static int32_t ole_drag_start(void* source, OleDataObject* data);
    // The source of the drag that runs, or null.
    static void* ole_drag_source();
    // The help keyword test (kx_window_messages.cpp): every attached
    // control, then the window, writes its help keywords into a new
    // temporary file (mode 0600, deleted when the program ends), which the
    // help viewer then shows over the window's help document; no viewer
    // starts while there is none.
    virtual void help_keywords_test();
    // The window's own keywords after its controls' (default none).
    virtual void help_keywords_write(String& /*out*/) {}
    // Writes the file of the test: its path, empty when it could not be
    // made.
    String help_keywords_file_write();

    int32_t mnemonic_modifiers = KEY_MNEMONIC_CTRL;
    Control* initial_focus_control = nullptr;
    Control* popup_control = nullptr;
    Control* status_bar = nullptr;
    // The window-level scrollbars along the bottom and the right edge of
    // the content area (made by a derived window, e.g. through the control
    // factory's code 7, and attached to it); deleted with the window while
    // owned.
    Control* horizontal_scrollbar = nullptr;
    Control* vertical_scrollbar = nullptr;
    bool horizontal_scrollbar_owned = true;
    bool vertical_scrollbar_owned = true;
    int32_t busy_command = BUSY_NONE;
    uint32_t busy_flags = 0;
    bool detach_on_destroy = false;
    // The banner picture and where the last arrangement put it (empty
    // until then; a new picture starts empty again).
    std::shared_ptr<DIB> banner;
    Rect banner_rect{0, 0, -1, -1};

    Control* first_control = nullptr;
    Control* last_control = nullptr;
    Control* focused_control = nullptr;
    Control* capture_control = nullptr;
    Control* focus_memory = nullptr;
    Vector<Control*> tick_controls;
    Vector<Control*> capture_stack;       // earlier holders, the latest last
    MutualityList<ControlMutuality> hot_controls;
    // ===== end of the window's controls =====

    // ===== Automatic control layout (kx_window_layout.cpp) =====
    //
    // A window hands its controls over as {control, layout flags} entries
    // in reading order (LAYOUT_* below); the layout breaks them into rows,
    // shares the width and height out, places and shows the controls and
    // may fit the window's height to them. All arithmetic is in whole
    // drawing units; SX and SY are the window's line size.

    // Lays the entries out inside the rectangle (inclusive edges): the
    // height used below its top, or -1 (and nothing changed) without a
    // native window, while busy, for an empty list or a rectangle without
    // width.
    int32_t controls_layout(uint32_t layout_flags, const Vector<ControlPosition>& entries, const Rect& rect);
    // In the whole layout area with margins and the banner, then fits the
    // window's height (LAYOUT_GROW, LAYOUT_FIT): the total height, or -1.
    int32_t controls_arrange(uint32_t layout_flags, const Vector<ControlPosition>& entries);
    // The same with the pairs given in place, up to a null control.
    int32_t controls_arrange_va(uint32_t layout_flags, std::initializer_list<ControlPosition> entries);
    // controls_layout in a given rectangle: no margins, banner or fitting.
    int32_t controls_arrange_in(uint32_t layout_flags, const Vector<ControlPosition>& entries, const Rect& rect);
    // The content rectangle less the window-level scrollbars, moved by the
    // drawing origin.
    Rect layout_rect_get();
    // Gives the layout area that height (window pixels).
    void height_fit(int32_t height);
    // Equal widths for the text buttons, aligned in the rectangle: 'a'
    // centred, 'b' right, anything else left; nothing moves when the row
    // does not fit.
    static void buttons_align(char alignment, WindowBase* window, const Rect& rect, const Vector<Control*>& buttons);
    // The window-level scrollbar the layout area leaves out
    // (horizontal_scrollbar or vertical_scrollbar; null while it has none).
    virtual Control* layout_scrollbar_get(bool horizontal);
    // The banner picture's size (0 x 0: no banner); the arrangement puts
    // the banner across the full width above the controls, at banner_rect.
    Size banner_picture_size_get() const;
    bool fitting = false;                 // a fit resizes the window: no second layout
    // ===== end of the automatic control layout =====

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

// Clamps the value in place into 2.0 .. 200.0.
void clamp_double_2_200(double& value);

// Where text is measured for a window: the window itself while it holds a
// device context (its paint pass), else the global measuring context, so
// that a window or control lays itself out before it first paints. Null
// gives the measuring context.
DeviceContext& measure_dc_get(WindowBase* window);

// A window pointer remembered with the window's serial.
using WindowRef = LiveRef<WindowBase, LIVE_WINDOW>;

} // namespace kx
