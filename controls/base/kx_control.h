#pragma once
// Control: the root of every control a framework window holds.
//
// A control is a plain object embedded in (or allocated by) its window
// class, never a native window. It paints on its parent window's surface,
// takes the keys and mouse events its window routes to it, keeps its own
// geometry, state flags, texts and font, and may own subcontrols (an
// editbox's scrollbars, a check box's dependents) that move, show, hide,
// enable and paint with it. The owner-subcontrol relation and the window's
// hover list are two-sided links (kx_mutuality.h), so neither side keeps a
// pointer to an object that has gone.
//
// Whether a control still lives after a call that may have destroyed it
// is asked of the live-object registry (is_valid), never of the control's
// own memory: a stamp read there would come from freed memory, and a new
// control at the same address would pass. A ControlRef taken before the
// call tells a survivor from such a newcomer.
//
// Controls belong to the GUI thread.

#include "controls/base/kx_mutuality.h"
#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "core/values/kx_geometry.h"
#include "core/values/kx_var.h"
#include "draw/kx_font.h"
#include "platform/win/pf_win_drag_drop.h"
#include "window/kx_live_objects.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace kx {

class DeviceContext;
class DIB;
class FontData;
class Icon;
class Surface;
class Color;
class Menu;
class MenuOption;
class Serializer;
class WindowBase;
struct DropDescription;
class Control;

using ControlRef = LiveRef<Control, LIVE_CONTROL>;

// --- State flags, low word ---
constexpr uint64_t CONTROL_DISABLED = 0x1;
constexpr uint64_t CONTROL_ON_WINDOW = 0x2;          // shown on its window
constexpr uint64_t CONTROL_HIDDEN = 0x4;             // hidden while on its window
constexpr uint64_t CONTROL_NEVER_SHOW = 0x8;
constexpr uint64_t CONTROL_UNFOCUSABLE = 0x10;
constexpr uint64_t CONTROL_TRANSPARENT = 0x20;
constexpr uint64_t CONTROL_LAYOUT_FILL = 0x40;
constexpr uint64_t CONTROL_HIGHLIGHTED = 0x80;
constexpr uint64_t CONTROL_TIP_FROM_OWNER = 0x100;
constexpr uint64_t CONTROL_TIP_FLAG = 0x200;
constexpr uint64_t CONTROL_FOCUSED = 0x400;
constexpr uint64_t CONTROL_REGISTERED = 0x800;       // with its window's ticks
constexpr uint64_t CONTROL_NO_HWHEEL = 0x1000;       // the horizontal wheel goes to its scrollbar
constexpr uint64_t CONTROL_NO_CLICK_FOCUS = 0x2000;
constexpr uint64_t CONTROL_DOUBLE_CLICKS = 0x4000;
constexpr uint64_t CONTROL_COLLAPSE_WHEN_IDLE = 0x8000;
constexpr uint64_t CONTROL_COLLAPSED = 0x10000;
constexpr uint64_t CONTROL_CARET_SHOWN = 0x20000;
constexpr uint64_t CONTROL_FOCUS_MOVING = 0x40000;   // the window moves its focus to it
constexpr uint64_t CONTROL_NO_FONT_SIZE_MENU = 0x80000;
constexpr uint64_t CONTROL_HOVER_REPAINT = 0x100000;
constexpr uint64_t CONTROL_NEVER_DISABLED = 0x200000;
constexpr uint64_t CONTROL_KEYS_TO_FOCUSED_SUBCONTROL = 0x400000;
constexpr uint64_t CONTROL_WIDTH_IS_NATURAL = 0x800000;
constexpr uint64_t CONTROL_MOUSE_OVER = 0x1000000;
constexpr uint64_t CONTROL_FOCUS_RETURN = 0x2000000;
constexpr uint64_t CONTROL_RELAYOUT_ON_ZOOM = 0x4000000;
constexpr uint64_t CONTROL_BALLOON_UP = 0x8000000;
constexpr uint64_t CONTROL_MENU_CHAIN_END = 0x10000000;
constexpr uint64_t CONTROL_TAKES_FILE_DROPS = 0x20000000;
constexpr uint64_t CONTROL_BORDERLESS = 0x40000000;
constexpr uint64_t CONTROL_KEYS_TO_OWNER_FIRST = 0x80000000ull;

// --- State flags, high word (already shifted into the 64-bit word) ---
constexpr uint64_t CONTROL_NO_OWNER_CLIPS = 0x1ull << 32;
constexpr uint64_t CONTROL_PRESSING = 0x2ull << 32;
constexpr uint64_t CONTROL_LAYOUT_PENDING = 0x4ull << 32;
constexpr uint64_t CONTROL_CLIP_TO_SELF = 0x8ull << 32;
constexpr uint64_t CONTROL_FIXED_PITCH = 0x10ull << 32;
constexpr uint64_t CONTROL_NO_OPTIONS_BROADCAST = 0x20ull << 32;
// The same bit as a window's state sees it: the control's value is neither
// saved nor loaded with the window's controls.
constexpr uint64_t CONTROL_VALUE_NOT_SAVED = CONTROL_NO_OPTIONS_BROADCAST;
constexpr uint64_t CONTROL_DEPENDENT = 0x40ull << 32;
constexpr uint64_t CONTROL_OWN_FOCUS_CHAIN = 0x80ull << 32;
constexpr uint64_t CONTROL_NO_SHORTCUTS = 0x100ull << 32;
constexpr uint64_t CONTROL_MENU_OPEN = 0x200ull << 32;
constexpr uint64_t CONTROL_NO_FOCUS_COLORS = 0x400ull << 32;
constexpr uint64_t CONTROL_NO_FOCUS_SHADE = 0x800ull << 32;
constexpr uint64_t CONTROL_HAS_DEFAULT = 0x1000ull << 32;
constexpr uint64_t CONTROL_LAYOUT_CENTRED = 0x2000ull << 32;
constexpr uint64_t CONTROL_ROUNDED = 0x4000ull << 32;
constexpr uint64_t CONTROL_HIT_OUTER = 0x8000ull << 32;
constexpr uint64_t CONTROL_NO_WHEEL = 0x10000ull << 32;
constexpr uint64_t CONTROL_VALUE_ESCAPED = 0x20000ull << 32;
constexpr uint64_t CONTROL_MANUAL_SHOW = 0x40000ull << 32;
constexpr uint64_t CONTROL_NOT_IN_TAB_ORDER = 0x80000ull << 32;
constexpr uint64_t CONTROL_FONT_SIZE_MENU = 0x100000ull << 32;
constexpr uint64_t CONTROL_NO_STEP_TO_SUBCONTROLS = 0x200000ull << 32;
constexpr uint64_t CONTROL_CHANGED = 0x400000ull << 32;
constexpr uint64_t CONTROL_NOT_DEPENDENCY_SOURCE = 0x800000ull << 32;
constexpr uint64_t CONTROL_FONT_FIXED = 0x1000000ull << 32;
constexpr uint64_t CONTROL_DEPEND_INVERTED = 0x2000000ull << 32;
constexpr uint64_t CONTROL_BALLOON_ON_ENTER = 0x4000000ull << 32;
constexpr uint64_t CONTROL_MOUSE_PASSIVE = 0x8000000ull << 32;
constexpr uint64_t CONTROL_OUTSIDE_CLIENT = 0x10000000ull << 32;
constexpr uint64_t CONTROL_NOT_IN_WINDOW_STATE = 0x20000000ull << 32;
constexpr uint64_t CONTROL_ALWAYS_HIDDEN = 0x40000000ull << 32;

// --- Type codes (the classes that set them live above the base) ---
constexpr uint32_t CONTROL_TYPE_BASE = 0;
constexpr uint32_t CONTROL_TYPE_BUTTON = 1;
constexpr uint32_t CONTROL_TYPE_CHECKBOX = 2;
constexpr uint32_t CONTROL_TYPE_RADIO = 3;
constexpr uint32_t CONTROL_TYPE_EDITBOX = 4;
constexpr uint32_t CONTROL_TYPE_LISTBOX = 5;
constexpr uint32_t CONTROL_TYPE_COMBOBOX = 6;
constexpr uint32_t CONTROL_TYPE_SCROLLBAR = 7;
constexpr uint32_t CONTROL_TYPE_TEXT = 8;
constexpr uint32_t CONTROL_TYPE_TABLE = 9;
constexpr uint32_t CONTROL_TYPE_DRAWER = 10;
constexpr uint32_t CONTROL_TYPE_SPLITTER = 12;
constexpr uint32_t CONTROL_TYPE_WINDOWED = 14;
constexpr uint32_t CONTROL_TYPE_TREE = 15;
constexpr uint32_t CONTROL_TYPE_ITEM_BAR = 28;
constexpr uint32_t CONTROL_TYPE_GLYPH_COMBOBOX = 23;
constexpr uint32_t CONTROL_TYPE_SPACER = 40;
constexpr uint32_t CONTROL_TYPE_RICH_EDIT = 37;

// --- Mouse-button flags as the window delivers them ---
constexpr uint32_t MOUSE_SHIFT = 0x1;
constexpr uint32_t MOUSE_CTRL = 0x2;
constexpr uint32_t MOUSE_ALT = 0x4;
constexpr uint32_t MOUSE_RIGHT = 0x10;
constexpr uint32_t MOUSE_MIDDLE = 0x100;  // neither: the primary button
constexpr uint32_t MOUSE_RELEASE = 0x20;
constexpr uint32_t MOUSE_CLICK = 0x40;    // the release completes a click
constexpr uint32_t MOUSE_DOUBLE = 0x80;   // the release completes a double click

// --- Window requests (periodic service) ---
constexpr uint32_t CONTROL_REQUEST_REPEAT = 1;
constexpr uint32_t CONTROL_REQUEST_ANIMATION = 2;
constexpr uint32_t CONTROL_REQUEST_OUTLINE = 4;

// Keys the base itself acts on.
constexpr uint32_t CONTROL_KEY_F1 = 0x1000000B;
constexpr uint32_t CONTROL_KEY_F10 = 0x10000014;
constexpr uint32_t CONTROL_KEY_CONTEXT_MENU = 0x10000026;
constexpr uint32_t CONTROL_COMMAND_HELP = 11377;

// The repaint state.
constexpr uint32_t CONTROL_REPAINT_IDLE = 0;
constexpr uint32_t CONTROL_REPAINT_WHOLE = 1;
constexpr uint32_t CONTROL_REPAINT_INNER = 2;

// The empty rectangle of visibility tests: contains no point.
constexpr Rect CONTROL_RECT_NONE{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};

// A String as a C text ("" when it has no buffer).
inline const char* control_cstr(const String& s) { return s.data ? s.data : ""; }

// A C text into a String; null clears it.
inline void text_store(String& s, const char* t)
{
    if (t)
        s.set(t, int(std::strlen(t)));
    else
        s.clear();
}

// One entry of a list of tips: the text and the settings key it belongs
// to.
struct TipEntry {
    String text;
    String key;
};

// A balloon-help request as a control hands it to the balloon window.
struct BalloonTip {
    WindowBase* window = nullptr;
    const Control* control = nullptr;
    String text;
    String title;
    String shortcut;
    Rect anchor;       // the point the balloon points at, on the screen
    Rect control_rect; // the control (and its owner's) rectangle
    uint32_t flags = 0;
    uint32_t value = 0;
    // What the balloon window reads besides: a line below the text, the
    // look (0 plain, 1 balloon, 2 small balloon, 3 the default: 1), the
    // icon or glyph at the left in look 1, a fixed height in pixels (0:
    // from the text), and showing while balloon help is switched off.
    String detail;
    int32_t mode = 3;
    Icon* icon = nullptr;
    int32_t glyph = 0;
    int32_t fixed_height = 0;
    bool force = false;
};

// What the balloon window lends the controls. Until it installs them no
// balloon shows, the pointer is never over one and no control owns it.
struct ControlBalloonHooks {
    bool (*show)(const BalloonTip& tip) = nullptr;
    bool (*mouse_over)() = nullptr;
    void (*mouse_position_reset)() = nullptr;
    const Control* (*owner_control)() = nullptr;
    // Hides a balloon that covers the screen rectangle (a control taking
    // the focus must not sit under one).
    void (*hide_if_over)(const Rect& rect) = nullptr;
};
void control_balloon_hooks_set(const ControlBalloonHooks& hooks);
const ControlBalloonHooks& control_balloon_hooks();

// The capture of a control's image; until it is installed the context menu
// offers no "Capture control image" and the capture commands do nothing.
struct ControlCaptureHooks {
    void (*dialog)(Control& c) = nullptr;
    bool (*to_clipboard)(Control& c, uint32_t flags, double scale) = nullptr;
};
void control_capture_hooks_set(const ControlCaptureHooks& hooks);
const ControlCaptureHooks& control_capture_hooks();

// Commands of the context menu and the command route.
constexpr int CONTROL_COMMAND_NONE = 11000;
constexpr int CONTROL_COMMAND_MENU_AT_DEFAULT = 11082;
constexpr int CONTROL_COMMAND_LOAD_DEFAULT = 11154;
constexpr int CONTROL_COMMAND_MENU_UNDER = 11214;
constexpr int CONTROL_COMMAND_COPY_TEXT = 11219;
constexpr int CONTROL_COMMAND_IMAGE_TO_CLIPBOARD = 11312;
constexpr int CONTROL_COMMAND_CAPTURE = 11372;
constexpr int CONTROL_COMMAND_FONT_SIZE = 11497;
constexpr int CONTROL_COMMAND_FONT_TINY = 12900;
constexpr int CONTROL_COMMAND_FONT_NORMAL = 12902;
constexpr int CONTROL_COMMAND_FONT_HUGE = 12905;
// Entry flags of the control's own menu that the context menu reads.
constexpr uint32_t MENU_ENTRY_NEEDS_ENABLED = 0x8;
constexpr uint32_t MENU_ENTRY_SPLITTER = 0x40;
constexpr uint32_t MENU_ENTRY_FONT_STEP = 0x80;
constexpr uint32_t MENU_ENTRY_NEEDS_TEXT = 0x800;
// The popup flags of the menu under the control.
constexpr uint32_t CONTROL_MENU_UNDER_FLAGS = 384;
// An unset corner of context_menu_show.
constexpr int32_t CONTROL_MENU_AT_DEFAULT = INT32_MIN;

class Icon;

// What a menu or toolbar asks a control for: the picture of its entry, an
// icon (borrowed) or a glyph number.
struct ControlImageRequest {
    Icon* icon = nullptr;
    int32_t glyph = 0;
};

// One owner's restriction of a control's painting.
struct OwnerClip {
    const Control* owner = nullptr;
    Rect rect;
};

class Control {
public:
    Control();
    // A copy: a fresh life and serial, no window, no links (see the .cpp).
    Control(const Control& other);
    // Takes this control off its window first.
    Control& operator=(const Control& other);
    virtual ~Control();

    // A live control at that address: false for null, a deleted control, a
    // non-control; never reads p's memory.
    static bool is_valid(const void* p);
    uint64_t serial_get() const { return serial; }

    // --- Flags ---
    bool flag_test(uint64_t bits) const { return (state & bits) != 0; }
    void flags_set(uint64_t bits) { state |= bits; }
    void flags_clear(uint64_t bits) { state &= ~bits; }
    void flag_put(uint64_t bits, bool on) { on ? flags_set(bits) : flags_clear(bits); }
    uint64_t flags_get() const { return state; }

    // --- Accessors ---
    uint32_t type_get() const { return type; }
    WindowBase* parent_get() const { return parent; }
    Control* next_get() const { return next_control; }
    Control* prev_get() const { return prev_control; }
    const Rect& outer_rect() const { return outer; }
    const Rect& inner_rect() const { return inner; }
    void inner_rect_set(const Rect& r) { inner = r; }
    int32_t border_width_get() const { return border_width; }
    const String& name_get() const { return name; }
    void name_set(const char* n) { text_store(name, n); }
    const String& tip_text() const { return tip; }
    void tip_text_set(const char* t) { text_store(tip, t); }
    const String& title_get() const { return title; }
    void title_set(const char* t) { text_store(title, t); }
    // Any bytes: a UTF-16 title behind its U+FEFF mark too.
    void title_assign(const String& t) { title = t; }
    const String& shortcut_text_get() const { return shortcut_text; }
    void shortcut_text_set(const char* t) { text_store(shortcut_text, t); }
    const FontDescriptor& font_get() const { return font; }
    const String& settings_key_get() const { return settings_key; }
    const Var& default_value_get() const { return default_value; }
    uint32_t repaint_state_get() const { return repaint_state; }
    // The window resets it when it paints the control.
    void repaint_state_reset() { repaint_state = CONTROL_REPAINT_IDLE; }
    uint32_t window_requests_get() const { return window_requests; }
    uint32_t hot_tracking_get() const { return hot_tracking; }
    void hot_tracking_set(uint32_t mode) { hot_tracking = mode; }
    bool hot_get() const { return hot != 0; }
    bool painted_get() const { return painted != 0; }
    Control* focused_subcontrol_get() const { return focused_subcontrol; }
    Control* focus_return_get() const { return focus_return_target; }
    Control* link_owner_get() const { return link_owner; }
    uint32_t dependency_code_get() const { return dependency_code; }
    int32_t dependency_value_get() const { return dependency_value; }
    void dependency_value_set(int32_t v) { dependency_value = v; }
    const String& dependency_text_get() const { return dependency_text; }
    // Code 35 for a name, 0 for an empty one.
    void dependency_text_set(const char* t);
    void dependency_code_set(uint32_t code) { dependency_code = code; }
    double font_size_get() const { return font.size; }
    // Clamped to 2..200 points; false when that is the size already. With
    // relayout, a changed size re-measures the control (bit 1: its size
    // stays as it is).
    bool font_size_set(double points, bool relayout_after = false);
    uint32_t cursor_get() const { return cursor; }
    // The code page of the control's 8-bit text (-1: the ANSI code page).
    int32_t code_page_get() const { return code_page; }
    int32_t order_value_get() const { return order_value; }
    uint32_t menu_anchor_get() const { return menu_anchor; }
    void skin_copy(const Control* other);
    const uint32_t* skin_indexes() const { return skin; }
    void skin_pair_set(int pair, uint32_t background, uint32_t text);
    const Vector<int>& settings_groups() const { return groups; }

    // Shortcut table: a key with its modifiers to a command id.
    void shortcut_add(uint32_t key, uint32_t modifiers, int32_t command);
    // The command bound to the key, 0 when none.
    int32_t shortcut_find(uint32_t key, uint32_t modifiers) const;

    // Whether the type code says scrollbar and the scrollbar lies so.
    bool is_vertical_scrollbar() const { return type == CONTROL_TYPE_SCROLLBAR && !scrollbar_horizontal(); }
    bool is_horizontal_scrollbar() const { return type == CONTROL_TYPE_SCROLLBAR && scrollbar_horizontal(); }

    // ===== Virtual operations =====

    virtual void default_value_set(const Var& v);
    virtual void settings_key_set(const char* key);
    // Border width: 0 borderless or without a window; else the window's
    // control border.
    virtual void border_update();
    virtual void borderless_set(bool on);
    // The outer rectangle less every owner clip, cached.
    virtual Rect& paint_rect_get(Rect& out);
    virtual int inner_height_get() const;
    virtual int min_height_get(int width);
    virtual int max_width_get();
    virtual int natural_width_get();
    // Takes the control off its window: unregisters, drops the caret and
    // the screen, closes the subcontrols, clears the owner clips, detaches.
    virtual void close();
    virtual bool focus_set(bool on);
    virtual bool click_point_hits(Point p);
    virtual void hot_set(bool on);
    virtual bool mouse_hwheel(Point p, double delta, uint32_t flags);
    virtual bool mouse_hwheel_to_scrollbar(Point p, double delta, uint32_t flags);
    virtual bool mouse_wheel(Point p, double notches);
    virtual bool visible_contains_point(Point p);
    virtual void shown_changing(bool showing);
    virtual void shown_changed(bool shown);
    virtual void collapsed_changed() {}
    virtual bool subcontrol_clicked(Control*) { return false; }
    virtual void subcontrol_pressed(Control*) {}
    virtual void relayout(uint32_t flags);
    virtual void layout();
    virtual void layout_invalidate();
    virtual void timer_tick() {}
    // Dropped files it takes: visible, enabled, takes_file_drops, and the
    // data offers a file list.
    virtual bool drop_accepts(PfDataObject* data);
    // The drop deliveries the window routes to the control under the drop
    // point (in the control's units): true takes the drop.
    virtual bool drop(const DropDescription&) { return false; }
    virtual bool files_dropped(const DropDescription&, const Vector<String>&) { return false; }
    virtual bool files_dropped_w(const DropDescription&, const Vector<String>&) { return false; }
    virtual bool text_dropped(const DropDescription&, const String&, const String&) { return false; }
    virtual void paint(DeviceContext&) {}
    virtual void enabled_changed(bool enabled);
    virtual void focus_changed(bool) {}
    virtual void subcontrols_hidden_set(bool hide);
    virtual void hidden_changed(bool) {}
    virtual void window_attaching() {}
    virtual void window_attached() {}
    virtual bool key_down(uint32_t, uint32_t) { return false; }
    virtual bool mouse_down(int, int, uint32_t) { return false; }
    virtual bool mouse_up(int, int, uint32_t) { return false; }
    virtual bool click(int, int, uint32_t) { return false; }
    virtual bool double_click(int, int, uint32_t) { return false; }
    virtual bool middle_down(int, int, uint32_t) { return false; }
    virtual bool middle_up(int, int, uint32_t) { return false; }
    virtual bool middle_click(int, int, uint32_t) { return false; }
    virtual bool middle_double_click(int, int, uint32_t) { return false; }
    virtual bool right_down(int, int, uint32_t) { return false; }
    virtual bool right_up(int, int, uint32_t) { return false; }
    virtual bool right_click_own(int, int, uint32_t) { return false; }
    virtual bool right_double_click(int, int, uint32_t) { return false; }
    virtual bool hit_test_xy(int x, int y);
    virtual void mouse_enter(int, int, uint32_t) {}
    virtual bool hit_test(int x, int y);
    virtual void mouse_leave() {}
    virtual bool mouse_move(int, int, uint32_t) { return false; }
    virtual bool mouse_hwheel_own(int, int, double, uint32_t) { return false; }
    virtual bool mouse_wheel_own(int, int, double) { return false; }
    virtual void subcontrol_focus_changed(Control*, bool) {}
    virtual bool subcontrol_key(Control*, uint32_t, uint32_t) { return false; }
    virtual void subcontrols_register() {}
    virtual int spacing_get();
    virtual int spacing_horizontal_get() { return spacing_get(); }
    virtual int spacing_vertical_get() { return spacing_get(); }
    virtual void order_value_set(int v) { order_value = v; }
    virtual bool focus_to(Control* target);
    virtual void clear() {}
    virtual String& text_get(String& out);
    virtual bool text_set(const char*) { return false; }
    virtual bool text_set_w(const char16_t*) { return false; }
    virtual bool text_is_empty();
    // Nothing but blanks.
    virtual bool text_is_blank();
    virtual bool text_equals(const char* s);
    virtual bool text_equals_nocase(const char* s);
    virtual int text_length_get();
    virtual String& tip_text_get(String& out);
    // "" when the control has no topic of its own.
    virtual const char* help_topic_get();
    virtual void settings_group_add(int group);
    virtual int border_left_get() { return border_width; }
    virtual int border_top_get() { return border_width; }
    virtual int border_right_get() { return border_width; }
    virtual int border_bottom_get() { return border_width; }

    // The control's value: its text, in the base.
    virtual void value_get(Var& out);
    virtual bool value_set(const Var& v);
    virtual bool is_default();
    virtual void default_restore();
    // value_get (true) when set is false, else value_set.
    virtual bool value_transfer(Var& v, bool set);

    // Notifications from the control's parts; nothing in the base.
    virtual bool hotkey_command(int) { return false; }
    // Whether the control, when focused, wants the interface hot key (F1 to
    // F12 or Delete, a virtual-key code) as the framework's own key message
    // at the topmost window (kx_keyboard_hook.h): none in the base.
    virtual bool hot_key_accepts(uint32_t /*vk*/) { return false; }
    virtual void subcontrol_checked(Control*, bool) {}
    virtual bool scroll_action_offer(Control*, int) { return false; }
    virtual void scrollbar_changed(Control*, int) {}
    virtual bool subcontrol_middle_click(Control*, int, int, uint32_t) { return false; }
    virtual bool subcontrol_right_click(Control*, int, int) { return false; }
    virtual void framework_setting_changed(uint32_t, int) {}
    virtual void tab_focus_arrived() {}
    // A window's state exchange begins (before any control exchanges its
    // state); nothing in the base.
    virtual void window_state_preparing() {}
    virtual void activate() {}
    virtual void shortcut_char_set(char) {}
    virtual void font_step_changed() {}
    // A listbox building its context menu lets the control that owns it
    // add entries at the beginning, the middle and the end.
    virtual void menu_begin_hook(Menu& menu);
    virtual void menu_middle_hook(Menu& menu);
    virtual void menu_end_hook(Menu& menu);

    // Hooks named here because the base calls them.
    // Asked while giving the focus to a subcontrol: true when this owner
    // takes the request over (focus_give).
    virtual bool focus_redirect(Control*) { return false; }
    // The orientation of a scrollbar (type 7); the scrollbar class answers.
    virtual bool scrollbar_horizontal() const { return false; }
    // A click of the middle button: offered to each owner up the chain
    // (subcontrol_middle_click), then the control's own middle_click.
    virtual bool middle_click_route(int x, int y, uint32_t flags);
    // A click of the right button: the control's own right_click_own, the
    // focus, the owner's subcontrol_right_click, then the context menu of
    // the deepest subcontrol under the point (kx_control_menu.cpp).
    virtual bool right_click(int x, int y, uint32_t flags);
    // The context menu at the default place, its corner at the right and
    // bottom of rect_get.
    virtual void context_menu_show_at_control();
    // Sends a command from the control: false for an id below 1 and for
    // 11000. The window's command value becomes value; unless flag 2 the
    // window's command hook for controls comes first; then menu_command of
    // the control and each owner; Help then help_show_own; finally, with
    // flag 1, the command is posted to the window (true).
    virtual bool command_send(int32_t id, uint32_t flags, intptr_t value = 0);
    // Balloon help for the hovered control: balloon_tip_show (0) when a
    // hover balloon is up and the point lies in the control.
    virtual bool balloon_hover(int x, int y);
    // A splitter (type 12) as the layout reads it; the splitter class
    // answers. Divides a row into columns (else the window into rows).
    virtual bool splitter_divides_row() const { return false; }
    // Where it stands between its bounds, 0.5 in the middle.
    virtual double splitter_position_get() const { return 0.5; }
    // The length it divides: the row's width or the layout's height.
    virtual void splitter_extent_set(int) {}

    // A sliding group box tells its step control of each step it made (a
    // drawer redraws its tabs); nothing by default.
    virtual void group_slide_step(Control*) {}

    // Tabbed pages (a drawer, an item bar) ask the control and each owner
    // up its chain before the open page changes (true refuses the change)
    // and tell them after it changed. Nothing by default.
    virtual bool folder_changing(Control* /*drawer*/, int /*old_index*/, int /*new_index*/, uint32_t /*flags*/)
    {
        return false;
    }
    virtual void folder_changed(Control* /*drawer*/, int /*old_index*/, int /*new_index*/, uint32_t /*flags*/) {}
    virtual bool item_changing(Control* /*bar*/, int /*old_index*/, int /*new_index*/) { return false; }
    virtual void item_changed(Control* /*bar*/, int /*old_index*/, int /*new_index*/) {}

    // An owner is offered a double click on its splitter subcontrol: true
    // when it took it.
    virtual bool splitter_double_click(Control*, int, int, uint32_t) { return false; }

    // What the window asks of a control; the control classes that have
    // such a state answer (a check box, a radio, a list, a button).
    // Whether the upper-case character is its mnemonic (and it acted).
    virtual bool mnemonic_accepts(char16_t) { return false; }
    virtual bool default_button_is() const { return false; }
    // The default button pressed from the keyboard.
    virtual void default_press() {}
    virtual bool checked_get() const { return false; }
    virtual void checked_set(bool) {}
    // A radio button of the owner's chain changed its state (the owner's
    // radio-changed hook).
    virtual void subcontrol_radio_changed(Control*) {}
    // A menu or toolbar asks for the picture of the control's entry.
    virtual void image_offer(ControlImageRequest&) {}

    // The control's image: the pixels of its outer rectangle as its window
    // shows them (kx_control_capture.cpp). Flags as the window's capture
    // (window/kx_window_capture.h): CAPTURE_SAVED_MESSAGE, the success
    // report of a save; CAPTURE_QUIET_FAILURE, no box when a save fails;
    // CAPTURE_NO_CLEARTYPE, the window's fonts without ClearType for the
    // capture. A scale other than 1.0 resamples the picture to 24 bits.
    // False for a control that is not visible.
    bool image_capture(DIB& out, uint32_t flags, double scale);
    bool image_to_clipboard(uint32_t flags, double scale);
    // The type follows the path's extension; quality 100.
    bool image_save(const char* path, uint32_t flags, double scale);
    // Through the image print window (a dialog slot); false while none is
    // installed or when the capture fails.
    bool print_control();
    // A class that paints itself differently for a capture does it here;
    // it sees the picture once it is taken.
    virtual void capture_paint() {}
    virtual void capture_finished(DIB&) {}

    virtual int32_t radio_group_get() const { return 0; }
    virtual int32_t radio_value_get() const { return 0; }

    // A change of the control's text or value, before and after: the
    // changed control and then each owner up its subcontrol chain hear of
    // it (an editbox's change bracket). Nothing in the base.
    virtual void change_before(Control*) {}
    virtual void change_after(Control*) {}

    // What an owning control asks of the scrollbar it embeds (type 7; the
    // scrollbar class answers, any other control ignores it). The one call
    // that sets range, button size and value.
    virtual void configure(int32_t, int32_t, int32_t, int32_t) {}
    virtual void vertical_set(bool) {}
    virtual void steps_default() {}
    // How a wheel notch turns into a distance (0..5).
    virtual void wheel_mode_set(int32_t) {}
    // The value, clamped; notify: the owner hears of a change.
    virtual void scroll_value_set(int32_t, bool) {}
    virtual int32_t scroll_value_get() const { return 0; }

    // The value of the selected entry of a list; INT32_MIN without one.
    virtual int32_t list_value_get() { return INT32_MIN; }
    virtual void popups_close() {}
    virtual void pressed_clear() {}
    // A drawer or an item bar steps to its next folder or item (Ctrl+Tab).
    virtual bool ctrl_tab_step() { return false; }
    // Whether it takes the focus while its window has no system focus;
    // one that does not brings the focus to the window first.
    virtual bool focus_in_inactive_window() { return true; }
    // A status bar shows the hint of the command under the pointer (-1
    // none, 0 an option without a command).
    virtual void status_command_set(int32_t) {}
    // The window closes (its native window is about to go).
    virtual void window_closing() {}
    // The screen or a system setting changed.
    virtual void system_changed() {}
    // A combobox adds its current text to its history.
    virtual bool text_remembers() { return false; }
    virtual void text_remember() {}

    // Further questions and notices of the standard window; nothing in the
    // base, the classes that have such a part answer (splitter, table,
    // combobox, status bar, the controls that start drags).
    // A splitter returns to its default position (the window's layout
    // reset).
    virtual void splitter_position_reset() {}
    // A table refreshes its columns (the window's layout reset).
    virtual void columns_refresh() {}
    // A table ends the editing of its cell (the window lost the focus).
    virtual void cell_edit_end() {}
    // The skin changed; the argument is the window's.
    virtual void skin_changed(int32_t) {}
    // The identifier under which the control takes the window's native
    // notifications; 0 takes none.
    virtual uintptr_t notification_id_get() const { return 0; }
    // A native notification with that identifier: true when taken.
    virtual bool notification(uint32_t, void*, intptr_t*) { return false; }
    // The window was shown or hidden (reason as the window's on_show).
    virtual void window_shown(bool, int32_t) {}
    // A combobox that can be typed into.
    virtual bool is_editable_combobox() const { return false; }
    // A combobox's own highlight with its text selection.
    virtual void highlight_and_select(bool) {}
    // A status bar clears its hint text.
    virtual void hint_clear() {}
    // A press on the control turned into a drag (x, y and the window's
    // argument): true when the control started one.
    virtual bool drag_begin(int, int, intptr_t) { return false; }

    // ===== Geometry, layout and hit testing =====

    void rect_set(const Rect& r);
    void rect_set_device(int left, int top, int right, int bottom);
    void place(int left, int top, int right);
    void offset_by(int dx, int dy);
    void geometry_changed();
    void layout_pending_set_deep();
    int line_height_get() const { return line_height; }
    void line_height_set(int h) { line_height = h; }
    // Measures the line height in the window's surface: at least 1, 1 when
    // the font cannot be had; nothing without a window.
    void line_height_measure();
    // The outer and inner rectangles in the window's device pixels.
    Rect& rect_get(Rect& out) const;
    Rect& inner_rect_window_get(Rect& out) const;
    Rect& visible_rect_get(Rect& out);
    Rect& window_visible_rect_get(Rect& out);
    bool contains_point(Point p);
    bool contains_window_point(int x, int y);
    Control* subcontrol_at(Point p);
    Control* hit_subcontrol_deep(Point p);
    // Screen coordinates (through the window's scale and client corner).
    Rect& inner_rect_screen_get(Rect& out) const;
    Rect& screen_visible_rect_get(Rect& out);
    // rect_get moved by the window's client corner less its logical origin.
    Rect& client_rect_get(Rect& out) const;
    // Logical coordinates to the window's device pixels; an outside_client
    // control only takes the logical origin off.
    void to_window(Point& p) const;
    void to_window(Rect& r) const;
    // to_window, then relative to the outer rectangle's corner.
    void to_control(Point& p) const;
    bool screen_rect_contains(Point p);
    bool window_rect_contains(Point p);
    // The control is visible and the pointer lies in client_rect_get.
    bool is_under_mouse();
    // The control is visible and the pointer lies in its inner rectangle
    // on the screen.
    bool cursor_inside();
    // The width of a typical address in the control's font; 0 without a
    // window.
    int sample_address_width();

    // ===== Painting rectangle and invalidation =====

    void owner_clip_set(const Rect& r, const Control* owner);
    void owner_clips_clear();
    void owner_clip_remove(const Control* owner);
    // The window the control paints in: its unclipped host, else the
    // nearest owner's window, else its parent window.
    WindowBase* window_nearest() const;
    // The native host of a control that paints outside its window's client
    // area; the host window itself comes with the control painting.
    WindowBase* unclipped_host_get() const { return unclipped_host; }
    // The control or an owner up the chain paints through such a host.
    bool unclipped_in_chain() const;
    void invalidate();
    void rect_invalidate(int left, int top, int right, int bottom);
    void inner_invalidate();
    // Asks the window the control paints in (window_nearest) to repaint
    // a rectangle of the control's coordinates: pixels of the client area
    // for an outside_client control, the window's drawing units otherwise,
    // and the host's own pixels inside an unclipped host.
    void area_invalidate(WindowBase* w, Rect r) const;

    // ===== Skin pair, focus shade, hot state, painting (kx_control_paint.cpp) =====

    // The skin elements of the pair in force: highlighted, else disabled,
    // else focused (focus_shown), else hot, else normal.
    uint32_t skin_background_index();
    uint32_t skin_text_index();
    // The background element of the pair in force (null for an index the
    // skin does not have); the highlighted pair's background element.
    virtual const Surface* skin_element_current();
    const Surface* highlight_element_get() const;
    // The first colour of the pair's text element; shaded: its lightness
    // scaled by focus_shade_get when that is not 1.
    virtual void text_color_current_get(Color& out);
    virtual void text_color_shaded_get(Color& out);
    // The focus is drawn with the focused pair: the control or an owner
    // has it, the control keeps focus colours and SeparateFocus is on.
    virtual bool focus_shown();
    // The lightness factor of the focused control when the focus is shown
    // by shading instead: FocusBrightness clamped to 0.2 .. 2.0; else 1.
    virtual double focus_shade_get();
    bool hot_compute(Point p);
    void hot_update(Point p) { hot_set(hot_compute(p)); }
    // Bit 1: the subcontrols too; bit 2: no repaint.
    virtual void highlight_set(bool on, uint32_t flags);
    void transparent_set(bool on);
    // The window's paint pass: clipped to the paint rectangle; nothing
    // for a hidden control, one with a host of its own, or one wholly
    // outside the surface's clip area.
    void paint_dispatch(DeviceContext& dc);
    // The background: the skin surface of the pair in force over the
    // rectangle, shaded by focus_shade_get; nothing while transparent or
    // collapsed. flags: the surface flags (BlackControlEdge and rounded
    // add theirs).
    void paint_background(DeviceContext& dc);
    bool paint_background_rect(DeviceContext& dc, uint32_t flags, const Rect& r);
    bool background_draw(DeviceContext& dc, uint32_t flags, const Rect& r, double factor);
    // A raised 3-D frame of the border width in the first colour of the
    // background element in force (lit above and left, shaded below and
    // right); nothing while transparent or collapsed.
    void frame_draw(DeviceContext& dc, const Rect& r);
    // Takes the control's area out of the region the window paints its
    // background with (not for a hidden or transparent control).
    virtual void clip_exclude(HRGN region);
    void clip_exclude_self(HRGN region);
    // The rectangle, within the paint rectangle, in device pixels.
    void region_exclude(HRGN region, Rect r);
    // A control that must paint beyond its window's client area (an open
    // drop-down list) paints in a topmost popup of its own, owned by its
    // window: true shows it, false takes it away. The host follows the
    // control's geometry.
    void unclipped_host_update(bool show);
    // Moves the host to the control's place on the screen.
    void unclipped_host_place();
    // Stores the cursor (a system cursor id, 0 none).
    void cursor_set(uint32_t id) { cursor = id; }
    // Makes the window paint what is pending now (visible controls only).
    void window_repaint_now();
    // Points the control out: three rounds of highlighted and plain, 250 ms
    // each, painted at once; then the keys and clicks that arrived
    // meanwhile are dropped. Nothing for a control that is not visible.
    void highlight_blink();
    // A disabled control shows the "not allowed" cursor, an enabled one its
    // own; false (nothing set) for an enabled control without one.
    virtual bool cursor_apply(Point p);
    // The control's, else the first subcontrol's under the point.
    virtual bool cursor_apply_at(Point p);

    // ===== Attachment, visibility, enabling =====

    void parent_set(WindowBase* window);
    void window_detach();
    void window_register();
    void window_unregister();
    void window_requests_add(uint32_t bits);
    void window_requests_remove(uint32_t bits);
    bool command_post(int32_t id, intptr_t value);

    bool is_visible() const { return flag_test(CONTROL_ON_WINDOW) && !flag_test(CONTROL_HIDDEN); }
    // The not-focusable state (0x10) is clear.
    bool focusable() const { return !flag_test(CONTROL_UNFOCUSABLE); }
    bool is_visible_enabled() const { return is_visible() && !flag_test(CONTROL_DISABLED); }
    bool can_take_focus() const { return is_visible_enabled() && !flag_test(CONTROL_UNFOCUSABLE); }
    bool shown_set(bool show);
    void subcontrols_shown_set(bool show);
    bool hidden_set(bool hide);
    void enabled_set(bool enable);

    // ===== Focus =====

    void focus_state_set(bool focused, bool notify_window);
    void focus_drop();
    void focusable_set(bool allowed);
    bool focus_in_chain() const;
    Control* focus_owner_get();
    Control* focused_subcontrol_deep_get();
    Control* focus_leaf_get();
    bool focus_give(Control* target);
    void no_click_focus_set(bool recursive);
    bool caret_show(const Rect& r);
    void caret_hide();

    // ===== Subcontrols =====

    void subcontrol_add(Control* other);
    // A walk over the subcontrols in order (pos is the walk's state).
    Control* subcontrol_first(int& pos);
    Control* subcontrol_next(int& pos);
    Control* subcontrol_owner_get() const;
    void subcontrol_detach();
    bool has_subcontrol(const Control* c) const;
    bool contains_control(const Control* c) const { return c == this || has_subcontrol(c); }
    bool is_owned_by(const Control* c) const;
    void subcontrols_register_deep();
    // An owner up the chain is a table (type 9).
    bool is_inside_table() const;
    // How many subcontrol elements the list holds, emptied ones included.
    int subcontrol_slots() const { return subcontrols.count; }

    // ===== Pressing, hover, buttons, wheels, keys =====

    bool press_begin();
    bool press_end();
    // One mouse-button event as the window hands it on: true when the
    // release or the click operation took it.
    bool mouse_button_deliver(int x, int y, uint32_t flags);
    // Ends the hover state (the window's hover list forgets it).
    void hover_end();
    // The window's mouse-move entry for the control under the pointer
    // (flags: 1 Shift, 2 Ctrl, 4 Alt, 8 left, 16 right, 0x800 a replayed
    // move); true when the control or a subcontrol took the move.
    bool mouse_hover(uint32_t flags, int x, int y);
    // Collapses (needs collapse_when_idle and no focus) or expands the
    // control with its subcontrols; false when unchanged or for a
    // subcontrol.
    bool collapsed_set(bool collapse);
    // mouse_hover where the pointer is now, with the keys and buttons held;
    // nothing when the pointer is outside the window's client area.
    bool hover_from_cursor();
    // Leaves the hover state, with its subcontrols: false when not hovered.
    bool mouse_leave_all();
    bool hover_linked() const { return hover_side.linked(); }
    // A key for the control that receives the window's keys: its shortcut
    // table, the window's key hook, the owners of its innermost focused
    // subcontrol, then key_route.
    bool key_deliver(uint32_t key, uint32_t modifiers);
    bool key_route(uint32_t key, uint32_t modifiers);
    bool key_dispatch(Control* c, uint32_t key, uint32_t modifiers);

    // ===== Context menu, commands and fonts (kx_control_menu.cpp) =====

    // The control's own menu entries (added at construction); each adds
    // nothing for a command id outside 1..18025. MENU_WIDE marks UTF-16.
    MenuOption* menu_option_add(const void* text, int command, Icon* icon, uint32_t flags);
    MenuOption* menu_option_add_w(const char16_t* text, int command, Icon* icon, uint32_t flags);
    // "Minimize splitter\tDbl Clk" with entry flag 64.
    MenuOption* menu_minimize_splitter_add(int command);
    // A copy of the entry carrying the two values (value a, extra value b).
    MenuOption* menu_option_pair_add(const MenuOption& entry, int32_t a, int32_t b);
    // Unless the last entry already is one.
    void menu_separator_add();
    Menu* menu_submenu_add(const char* text, Icon* icon, uint32_t flags);
    // The own menu, made on first use.
    Menu& own_menu_get();
    // "Help\tF1" (11377).
    virtual void help_menu_option_add(Menu& menu, bool with_icon);
    // The "Font size" submenu (11497) with the six steps, the current one
    // checked.
    void font_size_menu_add(Menu& menu, bool with_icon);
    void font_size_option_check(Menu& menu);
    // A class adds its entries to its own menu for one opening: true ends
    // the walk up the owner chain. The base adds nothing.
    virtual bool context_menu_build(Menu& menu, uint32_t source, Point at);
    // The whole context menu for the control: false without a window,
    // when the window's hook took the menu, or when it stays empty.
    bool context_menu_fill(Menu& menu, uint32_t source, uint32_t info);
    // Builds, shows and carries out the context menu: x 0x80000000 is the
    // menu anchor of rect_get; x2 and y2 both 0x80000000 take the point.
    bool context_menu_show(int32_t x, int32_t y, int32_t x2, int32_t y2, uint32_t popup_flags_given);
    // A chosen entry: a command goes to command_send (flag 1, its value); a
    // key to the window's key hook, key_route up the chain, then the
    // window's key fallback.
    void menu_result_run(const MenuOption& chosen);
    // The framework commands of every control; false for any other id.
    virtual bool menu_command(int id);

    // The control's font from the interface settings, its face override,
    // size step and zoom, its style bits and character set override.
    void font_build(FontDescriptor& out) const;
    // The text zoom times the step's factor (the zoom alone outside -2..3).
    double font_size_factor() const;
    // Unless font_fixed: font_set (font_build).
    virtual void font_update();
    // Nothing while font_fixed or when equal; else copied and relayout (0).
    void font_set(const FontDescriptor& f);
    void font_copy_from(const Control* other);
    void font_style_add(uint32_t bits);
    void headline_font_set();
    void font_fixed_set(bool on);
    void font_face_set(const char* face) { text_store(font_face, face); }
    void text_zoom_set(double zoom) { text_zoom = zoom; }
    double text_zoom_get() const { return text_zoom; }
    // Pushes the control's font on the surface; the caller pops it.
    FontData* font_select(DeviceContext& dc);
    int32_t charset_get() const { return int32_t(font.charset); }
    // The system's ANSI set for the default set (1), else the font's.
    int32_t charset_effective() const;
    bool is_ansi() const { return charset_effective() == 0; }
    int language_get() const;
    // Cached: the interface font's code page without an override, else
    // the code page of the override.
    int code_page_get();
    bool charset_override_set(int32_t charset);
    int32_t charset_override_get() const { return charset_override; }
    // A grave accent before a letter or digit marks the shortcut: it goes,
    // the character is wrapped in the underline codes and becomes the
    // shortcut character (upper case). 8-bit and UTF-16 forms.
    String& shortcut_text_mark(String& out, const char* text);
    String& shortcut_text_mark_w(String& out, const char16_t* text);
    int32_t font_step_get() const { return font_step; }
    // The step for the link owner (or the control itself without one).
    void linked_group_font_size_set(int32_t step, bool rebuild);
    void font_size_step_apply(int32_t step, bool rebuild);
    // Makes this control the link owner of the given ones: a font-size
    // command on any member changes the whole group.
    void linked_controls_set(std::initializer_list<Control*> members);
    int linked_count() const { return linked.count; }
    uint32_t menu_source_get() const { return menu_source; }
    // What a control's context_menu_build may ask of the menu being
    // filled: the control it opens for, whether it opens at a given point
    // (a click) rather than at the control, and how many entries the menu
    // held before this control's turn.
    struct MenuFillState {
        Control* clicked = nullptr;
        bool point_given = false;
        int entries_before = 0;
    };
    const MenuFillState& menu_fill_state() const { return menu_fill; }
    uint32_t popup_flags_get() const { return popup_flags; }
    void popup_flags_set(uint32_t f) { popup_flags = f; }
    void menu_anchor_set(uint32_t code) { menu_anchor = code; }

    // ===== Value and options exchange with settings (kx_control_settings.cpp) =====

    // settings_key_set, then default_value_set.
    void setting_bind(const char* key, const Var& default_v);
    bool has_default_value() const { return default_value.tag != VAR_NULL; }
    // The value under the settings key; false without a key. Encrypted
    // values go through the configuration cipher and are never written
    // in the clear.
    virtual bool value_exchange(Serializer& s);
    // Whether value_get gives (and value_set takes) a text of UTF-16 units:
    // such a value travels through Serializer::value_utf16. None by default.
    virtual bool value_is_utf16() const { return false; }
    // The font-size step under key + "_FS" (not for a linked member); true.
    virtual bool options_exchange(Serializer& s);
    // Under the given key; the settings key is empty afterwards.
    bool value_exchange_keyed(const char* key, Serializer& s);
    bool options_exchange_keyed(const char* key, Serializer& s);
    bool exchange_keyed(const char* key, Serializer& s);
    // options_exchange on the control and its subcontrols (not for
    // no_options_broadcast).
    void options_exchange_deep(Serializer& s);
    // The control's further state (column widths, sort orders, the
    // font-size step ...) as a window's saved state carries it under the
    // group "States": in the base, its options.
    virtual bool state_exchange(Serializer& s) { return options_exchange(s); }
    // 0x80000000 is any group.
    bool in_settings_group(int group) const;
    bool value_encrypted_get() const { return value_encrypted != 0; }
    void value_encrypted_set(bool on) { value_encrypted = on ? 1 : 0; }

    // ===== Tips, balloon help, help topics, diagnostics (kx_control_tips.cpp) =====

    // A null title or shortcut and a value of 0 keep the previous ones.
    void tips_set(const char* title, const char* tip, const char* shortcut, uint32_t value);
    // UTF-16 title and tip, each stored behind the mark U+FEFF.
    void tips_set_wide(const char16_t* title, const char16_t* tip);
    uint32_t tip_value_get() const { return tip_value; }
    // Adds {text, key}: the title (unless it is UTF-16) as a line, then the
    // tip text; nothing for an empty text.
    virtual void tip_text_build(Vector<TipEntry>& list);
    // The control's own lines of the window's diagnostics report (none by
    // default); each ends in CR LF.
    virtual void diagnostics_lines_add(String& /*report*/) {}
    bool text_set_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Builds the balloon request and hands it on; true when it shows.
    bool balloon_tip_show(uint32_t flags);
    // The control's (or an owner's) chance to take its balloon request
    // over: true shows no balloon.
    virtual bool balloon_tip_hook(BalloonTip&) { return false; }
    // The balloon shown for the control came down.
    virtual void balloon_hidden() {}
    void balloon_hide_if_mine();
    bool balloon_message_show(const char* text, intptr_t data);
    bool message_show(int kind, const char* text);
    bool message_show_format(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void no_balloon_set(bool on) { no_balloon = on ? 1 : 0; }
    void painted_set(bool on) { painted = on ? 1 : 0; }
    void help_topic_set(const char* topic) { text_store(help_topic, topic); }
    void help_topic_set_deep(const char* topic);
    void help_document_set(const char* document) { text_store(help_document, document); }
    // The control's document, else the window's; "" without either.
    String& help_document_get(String& out) const;
    // The topic through help_topic_fill up the chain, else the window's
    // default, shown by the window: false without a window.
    virtual bool help_show(const char* topic);
    virtual bool help_show_own();
    // Fills an empty topic with help_topic_get; true ends the walk.
    virtual bool help_topic_fill(String& topic, String& document);
    // The topic and CR LF, when there is a topic.
    virtual void help_topic_write(String& out);
    // Lines describing the layout (each ending in CR LF); none in the base.
    virtual void diagnostic_text_append(String&) {}
    virtual Rect& tip_rect_get(Rect& out);
    virtual Rect& tip_rect_with_shadow_get(Rect& out);
    virtual Rect& tip_anchor_rect_get(Rect& out);

protected:
    uint32_t type = CONTROL_TYPE_BASE;

private:
    friend class WindowBase;

    void members_copy(const Control& other, bool construct);
    // The font-size group: a member leaves its owner's list; an owner
    // frees its members; a control going does both.
    void linked_remove(Control* member);
    void links_release_members();
    void links_forget();
    // The owner keeps no focus pointer to this control.
    void owner_forget_me();

    HashTable<int32_t, uint64_t> shortcuts; // command by key
    uint64_t serial = 0;
    Control* next_control = nullptr;
    Control* prev_control = nullptr;
    String tip;
    String title;
    String shortcut_text;
    String name;
    Rect paint_rect;
    Vector<OwnerClip> owner_clips;
    bool paint_rect_stale = true;
    uint32_t dependency_code = 0;
    int32_t dependency_value = INT32_MIN;
    String dependency_text;
    uint32_t menu_anchor = 6;
    uint32_t popup_flags = 0;
    uint32_t menu_source = 0;
    uint64_t state = 0;
    int32_t line_height = 0;
    int32_t charset_override = -1;
    int32_t code_page = -1;
    uint32_t repaint_state = CONTROL_REPAINT_IDLE;
    String font_face;
    double text_zoom = 1.0;
    uint32_t style_added = 0;
    uint32_t style_mask = 0;
    Rect outer;
    Vector<int> groups;
    String help_document;
    String help_topic;
    uint32_t hot_tracking = 1;
    Rect inner;
    uint32_t alignment = 96;
    uint32_t alignment2 = 96;
    Control* focus_return_target = nullptr;
    Control* focused_subcontrol = nullptr;
    int32_t order_value = -1;
    uint32_t tip_value = 0;
    uint8_t value_encrypted = 0;
    uint8_t painted = 0;
    uint8_t no_balloon = 0;
    uint8_t no_capture_entry = 0;
    uint8_t hot = 0;
    uint32_t window_requests = 0;
    int32_t font_step = 0;
    Control* link_owner = nullptr;
    Vector<Control*> linked;
    int32_t border_width = 0;
    uint32_t cursor = 32512; // the system arrow
    FontDescriptor font;
    String settings_key;
    Var default_value;
    Menu* own_menu = nullptr; // owned; made on first use
    Point menu_at;            // where the context menu being built opens
    bool menu_at_given = false; // menu_at is a point given to context_menu_show
    MenuFillState menu_fill;
    uint32_t skin[10];
    MutualityList<SubcontrolMutuality> subcontrols;
    Mutuality<SubcontrolMutuality> subcontrol_side;
    Mutuality<ControlMutuality> hover_side;
    WindowBase* parent = nullptr;
    WindowBase* unclipped_host = nullptr;

protected:
    // The placeholder's constructor sets these.
    void no_capture_entry_set(bool on) { no_capture_entry = on ? 1 : 0; }
    // A class's own rule over the border width border_update gave.
    void border_width_set(int32_t width) { border_width = width; }
};

// A control that only reserves a line in its window's layout: transparent,
// unfocusable, never hot, keeps its font; of no height while collapsed.
class PlaceholderControl : public Control {
public:
    PlaceholderControl();
    uint32_t collapsed_word = 0;
    int min_height_get(int width) override;
};

// --- The caption band across the top of a control (kx_control_tips.cpp) ---
//
// Not a control: embedded in its control, which reserves its height and
// paints it. Each owning class supplies the colour and the skin element.
class ControlCaption {
public:
    ControlCaption() = default;
    virtual ~ControlCaption() = default;
    ControlCaption(const ControlCaption&) = default;
    ControlCaption& operator=(const ControlCaption&) = default;

    // The text colour; false when the owner gives none.
    virtual bool text_color_get(Color&) { return false; }
    // The skin element of the band's background; -1 none.
    virtual int background_element_get() { return -1; }

    void text_set(const char* t) { text_store(text, t); }
    // Both margins, in points.
    void height_set(double points) { top_margin = bottom_margin = points; }
    // Both margins in the window's pixels.
    int margins_px(const WindowBase* window) const;
    // 0 for an empty text or an owner without a window; else the owner's
    // font height + the margins + twice its border width.
    int height_get(const Control& owner) const;
    // The band: its background, then the text (and icon) centred, clipped
    // to the rectangle, never starting left of it.
    void paint(DeviceContext& dc, Rect r, int border, double factor);

    String text;
    double top_margin = 0.1;
    double bottom_margin = 0.1;
    Icon* icon = nullptr;
};

// --- Control position lists ---
//
// What a window hands to its automatic layout: {control, layout flags}
// entries, always ended by one entry whose control is null.

constexpr uint32_t CONTROL_POSITION_LAST = 8;          // marks the last entry of a row
constexpr uint32_t CONTROL_POSITION_FRONT = 0x40000000; // an entry put in front

struct ControlPosition {
    Control* control = nullptr;
    uint32_t flags = 0;
};
using ControlPositions = Vector<ControlPosition>;

// An empty list: the terminating entry alone.
void control_positions_new(ControlPositions& list);
void control_positions_reset(ControlPositions& list);
// Before the terminating entry.
void control_position_add(ControlPositions& list, Control* c, uint32_t flags);
// Pairs until a null control.
void control_positions_add(ControlPositions& list, std::initializer_list<ControlPosition> entries);
void control_position_add_front(ControlPositions& list, Control* c);
void control_positions_last_mark(ControlPositions& list);
// Unless only the terminating entry is left.
void control_positions_drop_first(ControlPositions& list);
// The entry at i for 0 <= i < count, else null.
ControlPosition* control_position_at(ControlPositions& list, int i);
// The first entry, null for an empty list.
ControlPosition* control_positions_front(ControlPositions& list);

// A list of owned controls: each deleted, then the list emptied.
void controls_delete_all(Vector<Control*>& list);
void controls_parent_set(Vector<Control*>& list, WindowBase* window);

// --- Factory ---

using ControlCreate = Control* (*)();
using ControlCopy = Control* (*)(const Control& source);
// A concrete control library tells the base how to make and copy its
// class when it starts; the base never includes the classes.
void control_type_register(uint32_t code, ControlCreate create, ControlCopy copy);
// Forgets every registration (a test's world).
void control_types_clear();
// A new control of the class of the code; null for a code no class
// registered, and for the codes the factory never makes.
Control* control_create_by_type(uint32_t code);
// A copy made with the source's class; null for null, the base, or a code
// no class registered.
Control* control_clone(const Control* source);
void control_delete(Control* c);

} // namespace kx
