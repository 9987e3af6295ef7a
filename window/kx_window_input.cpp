// Keyboard and mouse input of a framework window: virtual keys become the
// framework's key codes and modifiers and take their route (the window,
// its shortcuts, the global shortcuts, the built-in keys, the fallback);
// mouse buttons get the framework's own click and double-click detection,
// moves the hover and the drag start, the wheel the deepest child that
// takes it.

#include "window/kx_window_input.h"

#include "controls/base/kx_control.h"
#include "draw/kx_interface_menu.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"
#include "window/kx_framework_tables.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

// Turns Win32 key and mouse messages into the framework's own events for a window. On a key down
// the virtual key is looked up in two lazily built tables, and the resulting code and modifiers go
// through key_press stage by stage until one takes them. Mouse buttons keep a record per button of
// the last press and last click, from which releases are classed as click or double click; the
// press record also times the start of an armed drag. Handlers may destroy the window they run on,
// so the code checks validity again after calling out and before touching members. The tables, the
// popup menu pointer and the Alt-typing flag are shared by the whole process.
HashTable<KTV, uint32_t> g_main_keys;
HashTable<KTV, uint32_t> g_keypad_keys;
bool g_alt_typing = false;
bool g_released_since_drag = false;
// May outlive the window it points to, so read it through popup_menu_window_get, which checks that
// the window is still valid.
WindowBase* g_popup_menu_window = nullptr;
BalloonOwnerFn g_balloon_owner = nullptr;

// A press and release closer together than this, in place, is a click; a
// second click within the longer time is a double click.
constexpr uint32_t k_click_time = 500;
// Counted from the release that completed the first click, and tested at both the press and the
// release of the second.
constexpr uint32_t k_double_click_time = 1000;
// A drag waits this long after the press.
constexpr uint32_t k_drag_delay = 200;
// The interface font size grows or shrinks by this per key.
constexpr double k_font_size_step = 0.5;
// Enlarge and shrink by this share of the window.
constexpr double k_resize_step = 0.05;
// Deeper child chains than this have come back on themselves.
constexpr int k_child_depth_most = 64;

// F2 to F12 are written as offsets from KEY_F1, so "F2" is KEY_F1 + 1. A code appears once here,
// so key_name_find gives the same answer whatever the order.
constexpr KeyName k_key_names[] = {
    {"Ins", KEY_INSERT},   {"Del", KEY_DELETE},  {"PgUp", KEY_PAGE_UP},     {"PgDn", KEY_PAGE_DOWN},
    {"Home", KEY_HOME},    {"End", KEY_END},     {"Up", KEY_UP},            {"Down", KEY_DOWN},
    {"Left", KEY_LEFT},    {"Right", KEY_RIGHT}, {"Tab", KEY_TAB},          {"Bkspc", KEY_BACKSPACE},
    {"Space", KEY_SPACE},  {"Pause", KEY_BREAK}, {"Esc", KEY_ESCAPE},       {"Enter", KEY_ENTER},
    {"F2", KEY_F1 + 1},    {"F3", KEY_F1 + 2},   {"F4", KEY_F1 + 3},        {"F5", KEY_F1 + 4},
    {"F6", KEY_F1 + 5},    {"F7", KEY_F1 + 6},   {"F8", KEY_F1 + 7},        {"F9", KEY_F1 + 8},
    {"F10", KEY_F1 + 9},   {"F11", KEY_F1 + 10}, {"F12", KEY_F1 + 11},      {"F1", KEY_F1},
    {"PrtScr", KEY_PRINT_SCREEN},
};

// Holds the same code with and without Shift, so Shift shows in the modifiers alone. With
// character false, key_translate reports the key on its press instead of waiting for WM_CHAR.
void special(uint32_t vk, uint32_t code) { g_main_keys.set(vk, KTV{code, code, 0, false}); }

// The true flag makes key_translate leave a plain or shifted press to WM_CHAR. With Ctrl or Alt,
// or on a release, the codes given here are used.
void character(uint32_t vk, uint32_t code, uint32_t shifted) { g_main_keys.set(vk, KTV{code, shifted, 0, true}); }

void keypad(uint32_t vk, uint32_t navigation, uint32_t ch, uint32_t pad)
{
    g_keypad_keys.set(vk, KTV{navigation, ch, pad, true});
}

// True when two points lie within a circle of radius d, the border included.
bool near(Point a, Point b, int32_t d)
{
    // Widened before subtracting, since the difference of two 32-bit coordinates can overflow 32
    // bits.
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    // Far apart on one axis (an unset point among them) is never near, and
    // the squares below then stay small.
    if (dx > d || dx < -d || dy > d || dy < -d)
        return false;
    // With d = 9, an offset of (6, 6) gives 72 <= 81 and is near; (7, 7) gives 98 and is not,
    // though both axes pass the test above.
    return dx * dx + dy * dy <= int64_t(d) * d;
}

bool shown_and_enabled(HWND h) { return h && pf_is_window_visible(h) && pf_is_window_enabled(h); }

// The wheel for the window's children, depth first: each child's own
// children, then the child when the point lies on it.
bool wheel_offer(WindowBase* w, Point screen, double amount, bool horizontal, uint32_t state, int depth)
{
    if (depth > k_child_depth_most)
        return false;
    // The count is read again on each pass because a wheel handler may add or remove children
    // while the loop runs.
    for (int i = 0; i < w->children.count; ++i) {
        WindowBase* c = *w->children.get(i);
        if (!WindowBase::is_valid(c) || c == w)
            continue;
        // Descends before testing the child's own rectangle, so a grandchild that reaches outside
        // its parent still gets its turn.
        if (wheel_offer(c, screen, amount, horizontal, state, depth + 1))
            return true;
        // The handlers of the deeper windows may have destroyed this child, so it is checked again
        // before its handle and rectangle are read.
        if (!WindowBase::is_valid(c) || !c->hwnd_get() || !c->rect_get().contains(screen))
            continue;
        const bool taken = horizontal ? c->on_wheel_horizontal(screen, amount, state)
                                      : c->on_wheel(screen.x, screen.y, amount);
        if (taken)
            return true;
        // The handler may have destroyed w or shortened its list even though it refused the wheel.
        // Stopping here keeps the loop from reading a list that is gone.
        if (!WindowBase::is_valid(w) || i >= w->children.count)
            return false;
    }
    return false;
}

} // namespace

// --- Tables ---

void key_tables_build()
{
    // Makes repeated calls cheap: once both tables have buckets there is nothing to build.
    if (g_main_keys.buckets.count && g_keypad_keys.buckets.count)
        return;
    g_main_keys.init(120);
    g_keypad_keys.init(24);
    // Space types a character, so its plain press is left to WM_CHAR, but its code does not change
    // with Shift. With Alt it comes out as KEY_SPACE, which key_press uses for the window menu.
    g_main_keys.set(PF_VK_SPACE, KTV{KEY_SPACE, KEY_SPACE, 0, true});
    special(PF_VK_INSERT, KEY_INSERT);
    special(PF_VK_DELETE, KEY_DELETE);
    special(PF_VK_PRIOR, KEY_PAGE_UP);
    special(PF_VK_NEXT, KEY_PAGE_DOWN);
    special(PF_VK_HOME, KEY_HOME);
    special(PF_VK_END, KEY_END);
    special(PF_VK_UP, KEY_UP);
    special(PF_VK_DOWN, KEY_DOWN);
    special(PF_VK_LEFT, KEY_LEFT);
    special(PF_VK_RIGHT, KEY_RIGHT);
    special(PF_VK_TAB, KEY_TAB);
    special(PF_VK_BACK, KEY_BACKSPACE);
    // Windows sends this virtual key for Ctrl+Break and PF_VK_PAUSE for Pause alone; both become
    // KEY_BREAK.
    special(PF_VK_CANCEL, KEY_BREAK);
    special(PF_VK_ESCAPE, KEY_ESCAPE);
    special(PF_VK_RETURN, KEY_ENTER);
    for (uint32_t i = 0; i < 12; ++i)
        special(uint32_t(PF_VK_F1) + i, KEY_F1 + i);
    special(PF_VK_APPS, KEY_APPS);
    special(PF_VK_BROWSER_BACK, KEY_BROWSER_BACK);
    special(PF_VK_BROWSER_FORWARD, KEY_BROWSER_FORWARD);
    special(PF_VK_VOLUME_DOWN, KEY_VOLUME_DOWN);
    special(PF_VK_VOLUME_UP, KEY_VOLUME_UP);
    special(PF_VK_VOLUME_MUTE, KEY_VOLUME_MUTE);
    special(PF_VK_SCROLL, KEY_SCROLL_LOCK);
    special(PF_VK_PAUSE, KEY_BREAK);
    special(PF_VK_SNAPSHOT, KEY_PRINT_SCREEN);
    // The virtual keys of the letters equal their capital ASCII codes, so c serves as both the key
    // and the shifted character: 'A' is stored with 'a' unshifted and 'A' shifted.
    for (uint32_t c = 'A'; c <= 'Z'; ++c)
        character(c, c - 'A' + 'a', c);
    // Indexed by the digit, so it starts with the shifted 0: index 0 is ')', index 1 is '!'.
    static constexpr char k_digit_shifted[] = ")!@#$%^&*(";
    for (uint32_t d = 0; d < 10; ++d)
        character('0' + d, '0' + d, uint32_t(uint8_t(k_digit_shifted[d])));
    // The punctuation keys as the US layout has them.
    character(PF_VK_OEM_1, ';', ':');
    character(PF_VK_OEM_PLUS, '=', '+');
    character(PF_VK_OEM_COMMA, ',', '<');
    character(PF_VK_OEM_MINUS, '-', '_');
    character(PF_VK_OEM_PERIOD, '.', '>');
    character(PF_VK_OEM_2, '/', '?');
    character(PF_VK_OEM_3, '`', '~');
    character(PF_VK_OEM_4, '[', '{');
    character(PF_VK_OEM_5, '\\', '|');
    character(PF_VK_OEM_6, ']', '}');
    character(PF_VK_OEM_7, '\'', '"');
    // The keypad: its navigation key without Num Lock, its character with.
    keypad(PF_VK_NUMPAD0, KEY_INSERT, '0', KEY_PAD_0);
    keypad(PF_VK_NUMPAD1, KEY_END, '1', KEY_PAD_0 + 1);
    keypad(PF_VK_NUMPAD2, KEY_DOWN, '2', KEY_PAD_0 + 2);
    keypad(PF_VK_NUMPAD3, KEY_PAGE_DOWN, '3', KEY_PAD_0 + 3);
    keypad(PF_VK_NUMPAD4, KEY_LEFT, '4', KEY_PAD_0 + 4);
    // The 5 has no navigation meaning, so its own keypad code stands in that place.
    keypad(PF_VK_NUMPAD5, KEY_PAD_5, '5', KEY_PAD_5);
    keypad(PF_VK_NUMPAD6, KEY_RIGHT, '6', KEY_PAD_0 + 6);
    keypad(PF_VK_NUMPAD7, KEY_HOME, '7', KEY_PAD_0 + 7);
    keypad(PF_VK_NUMPAD8, KEY_UP, '8', KEY_PAD_0 + 8);
    keypad(PF_VK_NUMPAD9, KEY_PAGE_UP, '9', KEY_PAD_9);
    keypad(PF_VK_ADD, '+', '+', KEY_PAD_ADD);
    keypad(PF_VK_SUBTRACT, '-', '-', KEY_PAD_SUBTRACT);
    keypad(PF_VK_MULTIPLY, '*', '*', KEY_PAD_MULTIPLY);
    keypad(PF_VK_DIVIDE, '/', '/', KEY_PAD_DIVIDE);
    keypad(PF_VK_DECIMAL, KEY_DELETE, '.', KEY_PAD_DECIMAL);
    // Windows reports the keypad 5 as this key when Num Lock is off, hence the same entry as
    // PF_VK_NUMPAD5.
    keypad(PF_VK_CLEAR, KEY_PAD_5, '5', KEY_PAD_5);
}

const KTV* key_table_main_find(uint32_t vk)
{
    key_tables_build();
    return g_main_keys.find_value(vk);
}

const KTV* key_table_keypad_find(uint32_t vk)
{
    key_tables_build();
    return g_keypad_keys.find_value(vk);
}

bool key_modifiers_any(uint32_t mask) { return (mask & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT)) != 0; }

// Tries the keypad table first, then the main one. False means either an unknown key or one whose
// meaning comes through WM_CHAR, and out is then left untouched. Pressing A alone gives false,
// Ctrl+A gives 'A' with KEY_MOD_CTRL, and releasing A alone gives 'a' with no modifiers.
bool key_translate(uint32_t vk, KeyTranslation* out, bool characters_follow)
{
    if (!out)
        return false;
    uint32_t mods = 0;
    if (ctrl_key_state())
        mods |= KEY_MOD_CTRL;
    if (alt_key_state())
        mods |= KEY_MOD_ALT;
    const bool shift = shift_key_state();
    if (const KTV* k = key_table_keypad_find(vk)) {
        // Shift is not in mods yet, so a shifted keypad press is left to WM_CHAR just like a plain
        // one.
        if (mods == 0 && characters_follow)
            return false;
        if (shift)
            mods |= KEY_MOD_SHIFT;
        // With Ctrl or Alt the keypad key keeps its own identity, whatever Num Lock says: Ctrl
        // with keypad plus is KEY_PAD_ADD, which key_press tells apart from the main '+' key.
        if (mods & (KEY_MOD_CTRL | KEY_MOD_ALT)) {
            out->code = k->keypad;
            out->modifiers = mods;
            return true;
        }
        // A press without modifiers has already returned above, so this concerns releases: with
        // Num Lock on the key stood for a character and has no navigation code to report.
        if (mods == 0 && num_lock_on())
            return false;
        out->code = k->code;
        out->modifiers = mods;
        return true;
    }
    const KTV* k = key_table_main_find(vk);
    if (!k)
        return false;
    if (mods & (KEY_MOD_CTRL | KEY_MOD_ALT)) {
        if (shift)
            mods |= KEY_MOD_SHIFT;
        // Shortcuts name a letter by its capital and any other key by what
        // it types unshifted, so Ctrl+Shift+1 is '1' with Shift.
        out->code = (vk >= 'A' && vk <= 'Z') ? k->shifted : k->code;
        out->modifiers = mods;
        return true;
    }
    // On a release no WM_CHAR follows, so character keys go on and are reported with their
    // unshifted or shifted character.
    if (k->character && characters_follow)
        return false;
    // For named keys both codes are equal, so Shift+F6 is KEY_F6 with KEY_MOD_SHIFT.
    if (shift) {
        out->code = k->shifted;
        out->modifiers = KEY_MOD_SHIFT;
    } else {
        out->code = k->code;
        out->modifiers = 0;
    }
    return true;
}

// --- Shortcuts ---

uint64_t shortcut_key(uint32_t code, uint32_t modifiers) { return (uint64_t(code) << 32) | modifiers; }

// The id is checked before the table is touched, so a refused binding leaves the table as it was.
bool shortcut_add(ShortcutTable& table, uint32_t code, uint32_t modifiers, int32_t command)
{
    if (command < int32_t(COMMAND_ID_FIRST) || command > int32_t(COMMAND_ID_LAST))
        return false;
    shortcut_table_init(table);
    shortcut_table_set(table, shortcut_key(code, modifiers), command);
    return true;
}

// The whole mask is part of the key. Ctrl+F5 is looked up as 0x1000000F00000002, so a binding for
// Ctrl+Shift+F5, ending in 3, does not match it.
const int32_t* shortcut_find(const ShortcutTable& table, uint32_t code, uint32_t modifiers)
{
    // A table without buckets has had no shortcut added, so the lookup is skipped.
    if (table.buckets.count == 0)
        return nullptr;
    return table.find_value(shortcut_key(code, modifiers));
}

void shortcut_add_f1_help(ShortcutTable& table) { shortcut_add(table, KEY_F1, 0, int32_t(COMMAND_HELP)); }

const KeyName* key_name_find(uint32_t code)
{
    for (const KeyName& k : k_key_names) {
        if (k.code == code)
            return &k;
    }
    return nullptr;
}

// --- Process-wide values ---

bool alt_typing_get() { return g_alt_typing; }

void alt_typing_set(bool on) { g_alt_typing = on; }

bool released_since_drag_get() { return g_released_since_drag; }

void released_since_drag_set(bool on) { g_released_since_drag = on; }

// Integer division: 96 dots per inch give 9 pixels, 144 give 14. mouse_button uses the same
// distance to decide whether a press and its release were in place.
int32_t double_click_distance() { return screen_dpi_x() / 10; }

WindowBase* popup_menu_window_get()
{
    return WindowBase::is_valid(g_popup_menu_window) ? g_popup_menu_window : nullptr;
}

void popup_menu_window_set(WindowBase* window) { g_popup_menu_window = window; }

void balloon_help_owner_set(BalloonOwnerFn owner) { g_balloon_owner = owner; }

WindowBase* balloon_help_owner()
{
    WindowBase* w = g_balloon_owner ? g_balloon_owner() : nullptr;
    return WindowBase::is_valid(w) ? w : nullptr;
}

// --- Keys of a window ---

bool WindowBase::key_down_vk(uint32_t vk)
{
    // Alt pressed again starts a new Alt-typing (or none).
    if (vk == uint32_t(PF_VK_MENU))
        alt_typing_set(false);
    // While closing, the key counts as handled so that nothing further is done with it.
    if (closing())
        return true;
    // Print Screen counts on its release, as Windows reports it; a
    // keyboard that also reports its press is not heard twice.
    if (vk == uint32_t(PF_VK_SNAPSHOT))
        return false;
    // A key hides the balloon whichever window owns it. If this window owns it, the key is used up
    // by that; otherwise it goes on to its normal route.
    if (WindowBase* owner = balloon_help_owner()) {
        balloon_help_hide();
        if (owner == this)
            return true;
    }
    KeyTranslation t;
    if (!key_translate(vk, &t, true))
        return false;
    return key_press(t.code, t.modifiers);
}

// Translates with characters_follow off, so that letters and digits reach on_key_up as well,
// although their presses came through WM_CHAR.
bool WindowBase::key_up_vk(uint32_t vk)
{
    // Done before the closing test, so the process-wide flag does not stay set when Alt is
    // released over a closing window.
    if (vk == uint32_t(PF_VK_MENU))
        alt_typing_set(false);
    if (closing())
        return true;
    KeyTranslation t;
    if (!key_translate(vk, &t, false))
        return false;
    // The keyboard reports Print Screen only on its release.
    if (vk == uint32_t(PF_VK_SNAPSHOT))
        return key_press(t.code, t.modifiers);
    return on_key_up(t.code, t.modifiers);
}

bool WindowBase::sys_key_up_vk(uint32_t vk)
{
    if (vk == uint32_t(PF_VK_MENU))
        alt_typing_set(false);
    if (closing())
        return true;
    // A key released with Alt is the system's to see.
    return false;
}

// Runs the stages in order and stops at the first that takes the key. True also covers a window
// that was destroyed or began closing on the way, since the key must not travel on from there. The
// modifiers have to match a shortcut exactly, while the built-in keys look at Shift, Ctrl and Alt
// alone.
bool WindowBase::key_press(uint32_t code, uint32_t modifiers)
{
    if (closing())
        return false;
    // An open popup menu takes the key in place of this window, including its shortcuts. The
    // comparison with this keeps the menu's own call from forwarding to itself endlessly.
    WindowBase* menu = popup_menu_window_get();
    if (menu && menu != this)
        return menu->key_press(code, modifiers);
    if (on_key(code, modifiers))
        return true;
    if (!is_valid(this) || closing())
        return true;
    if (key_down(int32_t(code), modifiers))
        return true;
    if (!is_valid(this) || closing())
        return true;
    // The command may destroy the window, so the function returns without touching a member after
    // the dispatch.
    if (const int32_t* id = shortcut_find(shortcuts, code, modifiers)) {
        command_dispatch(uint32_t(*id), 0);
        return true;
    }
    if (shortcut_global_run(this, int(code), modifiers))
        return true;
    if (!is_valid(this))
        return true;
    // Other bits are dropped so that the switch below compares exact combinations: Ctrl+Shift
    // matches neither the Ctrl nor the Shift case.
    const uint32_t m = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    switch (m) {
    case KEY_MOD_ALT:
        // Space is 32 and so falls below this range, which leaves Alt+Space for the window menu
        // further down. With a menu bar, the bar's answer is final for these characters and the
        // rest of the Alt case is not tried.
        if (code >= 33 && code <= 255 && menu_bar && !alt_typing_get())
            return menu_bar_open_by_key(char(code));
        if (code == KEY_F4) {
            if (close_disabled())
                return false;
            destroy(CLOSE_ASK);
            return true;
        }
        if (code == KEY_F5) {
            refresh();
            return true;
        }
        if (code == KEY_SPACE) {
            window_menu_open(Point(0, 0), true);
            return true;
        }
        // Covers the ten keypad digits and the keypad plus. From here until Alt is released or
        // pressed again, Alt with a character does not open the menu bar. The key itself is still
        // returned as not handled.
        if (code >= KEY_PAD_0 && code <= KEY_PAD_ADD)
            alt_typing_set(true);
        // Returns directly instead of breaking out, so an Alt key that finds no use here does not
        // reach on_key_unhandled.
        return false;
    case KEY_MOD_CTRL:
        if (code == KEY_F4) {
            // Unlike Alt+F4, a refused Ctrl+F4 breaks out of the switch and is still offered to
            // on_key_unhandled.
            if (close_disabled())
                break;
            destroy(CLOSE_ASK);
            return true;
        }
        if (code == KEY_F6) {
            if (flag_test(WINDOW_NO_MINIMIZE_BOX) || keyboard_minimize_lock)
                break;
            minimized_set(true, 0x20);
            return true;
        }
        if (code == KEY_F7) {
            if (flag_test(WINDOW_NO_MAXIMIZE_BOX))
                break;
            maximized_set(!is_maximized(), 0x20);
            return true;
        }
        // These codes arrive because Ctrl is held; key_translate does not give them for a keypad
        // key without Ctrl or Alt. Ctrl with the main '=' key gives '=' and does not change the
        // font.
        if (code == KEY_PAD_ADD || code == KEY_PAD_SUBTRACT) {
            setting_control_font_size_add(code == KEY_PAD_ADD ? k_font_size_step : -k_font_size_step);
            key_messages_discard();
            return true;
        }
        break;
    case KEY_MOD_SHIFT:
        // When a flag or the lock forbids resizing, the key is not swallowed but goes on to
        // on_key_unhandled.
        if (code == KEY_F6 && !flag_test(WINDOW_NO_ENLARGE) && !keyboard_resize_lock) {
            resize_by_fraction(k_resize_step);
            return true;
        }
        if (code == KEY_F7 && !flag_test(WINDOW_NO_SHRINK) && !keyboard_resize_lock) {
            resize_by_fraction(-k_resize_step);
            return true;
        }
        break;
    case KEY_MOD_CTRL | KEY_MOD_ALT:
        if (code == KEY_F5) {
            capture_to_clipboard(0, 1.0);
            return true;
        }
        if (code == KEY_F6 || code == KEY_F7) {
            maximized_set(true, code == KEY_F6 ? 0x22 : 0x24);
            return true;
        }
        break;
    case KEY_MOD_CTRL | KEY_MOD_ALT | KEY_MOD_SHIFT:
        if (code == KEY_F5) {
            interface_reset();
            return true;
        }
        break;
    case 0:
        if (code == KEY_ESCAPE) {
            // A menu that was open in another window at the start has already taken the key. What
            // is found here is this window as the menu, or one opened by an earlier stage. It is
            // closed before Escape can close the window itself.
            if (popup_menu_window_get()) {
                popup_menu_close();
                return true;
            }
            if (flags2 & WINDOW2_ESCAPE_CLOSES) {
                destroy(CLOSE_ASK);
                return true;
            }
            break;
        }
        if (code == KEY_PRINT_SCREEN) {
            capture_dialog();
            // The window may be gone when the dialog returns. If it is still there, Print Screen
            // goes on to on_key_unhandled as well.
            if (!is_valid(this))
                return true;
        }
        break;
    default:
        break;
    }
    return on_key_unhandled(code, modifiers);
}

bool WindowBase::on_key(uint32_t, uint32_t) { return false; }

bool WindowBase::on_key_unhandled(uint32_t, uint32_t) { return false; }

bool WindowBase::on_key_up(uint32_t, uint32_t) { return false; }

void WindowBase::interface_reset()
{
    settings_defaults_apply(true);
    if (!is_valid(this))
        return;
    if (transparency_offered)
        transparency_off();
    on_interface_reset();
}

void WindowBase::on_interface_reset() {}

// --- The mouse ---

void WindowBase::mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam)
{
    // The message's own time, so clicks are judged by when they happened and a slow handler does
    // not stretch them.
    const uint32_t now = pf_get_message_time();
    last_input_tick_set(now);
    // The button indexes the records and the handler tables below, each of three entries. The
    // input tick above is set first, so refused events count as input too.
    if (button < 0 || button > 2 || input_suspended() || closing() || fatal_in_progress())
        return;
    if (balloon_help_owner() == this)
        balloon_help_hide();
    if (window_kind != WINDOW_KIND_MENU && popup_menu_window_get()) {
        // The click only closes the menu.
        popup_menu_close();
        return;
    }
    uint32_t state = input_state_from_mouse_keys(uint32_t(wparam));
    // A release message from Windows no longer lists the released button in wparam, so the bit is
    // added here to let handlers tell which button it was.
    if (button == 1)
        state |= INPUT_RIGHT;
    else if (button == 2)
        state |= INPUT_MIDDLE;
    const PfPoint raw = pf_point_from_lparam(lparam);
    const Point origin = window_origin_get();
    // Positions are kept with the window origin added, both in the records and in what handlers
    // receive; on_right_click takes it off again.
    const Point p(raw.x + origin.x, raw.y + origin.y);
    const int32_t d = double_click_distance();
    ButtonRecord& r = buttons[button];
    if (down) {
        r.down_tick = now;
        r.down_at = p;
        // A click_tick of 0 means there is no earlier click. The unsigned difference stays right
        // when the tick counter wraps: a click at 0xFFFFFFF0 and a press at 0x10 are 32 ms apart.
        // The record is kept, because the release has to confirm the double click.
        if (r.click_tick != 0 && near(p, r.click_at, d) && now - r.click_tick < k_double_click_time)
            state |= INPUT_DOUBLE_PRESS;
    } else {
        state |= INPUT_RELEASED;
        // A release of whichever button ends an armed drag, before a handler sees the event.
        drag_disarm();
        if (near(p, r.down_at, d) && now - r.down_tick < k_click_time) {
            state |= INPUT_CLICK;
            // Spends the press, so that a second release without a press of its own measures from
            // 0 and reads as far too long for a click.
            r.down_tick = 0;
            // Example: first click released at 1000, second press at 1300, released at 1380. 80 ms
            // makes it a click and 380 ms since the first makes it a double click. The record is
            // then cleared, so a third click starts a new pair.
            if (r.click_tick != 0 && near(p, r.click_at, d) && now - r.click_tick < k_double_click_time) {
                state |= INPUT_DOUBLE;
                r.click_tick = 0;
                r.click_at = Point(0, 0);
            } else {
                r.click_at = p;
                r.click_tick = now;
            }
        }
    }
    // The general handler sees the event first and can take it, and then none of the handlers for
    // single buttons run. The click records are already up to date by then.
    if (on_mouse_button(p.x, p.y, state) || !is_valid(this))
        return;
    using Op = bool (WindowBase::*)(int32_t, int32_t, uint32_t);
    // Indexed by button: 0 left, 1 right, 2 middle.
    static constexpr Op k_down[3] = {&WindowBase::on_left_down, &WindowBase::on_right_down, &WindowBase::on_middle_down};
    static constexpr Op k_up[3] = {&WindowBase::on_left_up, &WindowBase::on_right_up, &WindowBase::on_middle_up};
    static constexpr Op k_click[3] = {&WindowBase::on_left_click, &WindowBase::on_right_click,
                                      &WindowBase::on_middle_click};
    static constexpr Op k_double[3] = {&WindowBase::on_left_double, &WindowBase::on_right_double,
                                       &WindowBase::on_middle_double};
    if (down) {
        (this->*k_down[button])(p.x, p.y, state);
        return;
    }
    (this->*k_up[button])(p.x, p.y, state);
    if (!is_valid(this))
        return;
    // A double click carries both bits, so it is tested first. The handlers for a double click run
    // as down, up, click, down, up, double; the second click is not reported as a single one.
    if (state & INPUT_DOUBLE)
        (this->*k_double[button])(p.x, p.y, state);
    else if (state & INPUT_CLICK)
        (this->*k_click[button])(p.x, p.y, state);
}

void WindowBase::mouse_move(uint32_t state, Point point)
{
    if (!shown_and_enabled(hwnd) || closing())
        return;
    // The first move after a leave starts the hover. The flag goes up before on_mouse_enter, so a
    // move arriving from inside that handler does not enter twice.
    if (!flag_test(WINDOW_HOVER)) {
        flags_set(WINDOW_HOVER);
        pf_set_timer(hwnd, TIMER_MOUSE_LEAVE, TIMER_MOUSE_LEAVE_PERIOD, nullptr);
        on_mouse_enter();
        if (!is_valid(this) || !hwnd)
            return;
    }
    const Point origin = window_origin_get();
    on_mouse_move(point.x + origin.x, point.y + origin.y, state);
}

void WindowBase::on_mouse_move(int32_t x, int32_t y, uint32_t state)
{
    // The controls' handlers may destroy this window; self still tells whether it is alive
    // afterwards.
    const WindowRef self(this);
    controls_pointer_moved(x, y, state);
    if (!self.alive())
        return;
    // May start a drag, during which the window can go. The lines after it use the state argument
    // and a process-wide flag, no member.
    drag_check(Point(x, y));
    if (!(state & (INPUT_LEFT | INPUT_RIGHT | INPUT_MIDDLE)))
        released_since_drag_set(true);
}

void WindowBase::on_mouse_enter() {}

void WindowBase::on_mouse_leave()
{
    hot_controls_clear();
    if (!is_valid(this))
        return;
    // Lets the next mouse_move count as entering again and restart the leave timer.
    flags_clear(WINDOW_HOVER);
    hover_clear();
    if (!is_valid(this))
        return;
    mouse_last = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    mouse_last_nc = Point(WINDOW_POINT_UNSET, WINDOW_POINT_UNSET);
    // While a popup menu is open the menu bar keeps its hot item.
    if (!popup_menu_window_get())
        menu_bar_hot_clear();
    if (is_valid(this) && balloon_help_owner() == this)
        balloon_help_hide();
}

namespace {

// A point of the window's pointer routing in a control's units, as the
// control's own mouse operations take it.
Point drag_point_for_control(const WindowBase& w, const Control& c, Point p)
{
    // A control outside the client area has the offset taken off; others get the scaling. p is a
    // copy, so the caller's point stays as it was.
    if (c.flag_test(CONTROL_OUTSIDE_CLIENT))
        w.point_offset_sub(p);
    else
        w.point_scale(p);
    return p;
}

} // namespace

// Replaces whatever was armed before, control included. drag_check then decides on later moves
// whether the drag starts. no_drag is in the window's pointer units here, but in the control's
// units when armed through drag_arm_control.
void WindowBase::drag_arm(int32_t button, const Rect& no_drag, uint32_t tag)
{
    drag_button = button;
    drag_no_drag = no_drag;
    drag_tag = tag;
    drag_control = nullptr;
}

void drag_arm_control(WindowBase& window, int32_t button, const Rect& no_drag, Control* control)
{
    // Must come first, because drag_arm clears drag_control.
    window.drag_arm(button, no_drag, 0);
    window.drag_control = control;
}

void WindowBase::drag_disarm()
{
    // A button of -1 is the mark for nothing armed. The no-drag rectangle can keep its old value,
    // since drag_check tests the button before reading it.
    drag_button = -1;
    drag_tag = 0;
    drag_control = nullptr;
}

void WindowBase::drag_check(Point point)
{
    if (!is_valid(this) || drag_button < 0 || drag_button > 2 || closing() || !shown_and_enabled(hwnd))
        return;
    // Catches a button let go where this window got no release message.
    if (!mouse_button_down(drag_button)) {
        drag_disarm();
        return;
    }
    Control* control = drag_control;
    // The control may have been destroyed between the press and this move.
    if (control && !Control::is_valid(control)) {
        drag_disarm();
        return;
    }
    // Still inside the rectangle: the drag stays armed and a later move tests again.
    if (drag_no_drag.contains(control ? drag_point_for_control(*this, *control, point) : point))
        return;
    const int32_t b = drag_button;
    // Stays armed here too. After a press at 5000, a move at 5150 is too early and one at 5200 may
    // start the drag.
    if (mouse_activity_tick_get() - buttons[b].down_tick < k_drag_delay)
        return;
    // The tag is copied first because drag_disarm clears it. Disarming before the start keeps
    // moves handled during the drag from starting it again.
    const uint32_t tag = drag_tag;
    drag_disarm();
    if (control) {
        // The control's own drag: its drag_begin starts it.
        const Point at = drag_point_for_control(*this, *control, buttons[b].down_at);
        (void)control_drag_begin(at.x, at.y, b, control);
        return;
    }
    // Reports the point of the press, not the current one, so the drag begins with what was under
    // the pointer then.
    on_drag_start(buttons[b].down_at.x, buttons[b].down_at.y, b, tag);
}

void WindowBase::on_drag_start(int32_t, int32_t, int32_t, uint32_t) {}

bool WindowBase::on_mouse_button(int32_t x, int32_t y, uint32_t state) { return controls_mouse_button(x, y, state); }
// mouse_button ignores the results of these handlers for single buttons; to stop an event,
// on_mouse_button has to return true.
bool WindowBase::on_left_down(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_left_up(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_left_click(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_left_double(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_right_down(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_right_up(int32_t, int32_t, uint32_t) { return false; }

bool WindowBase::on_right_click(int32_t x, int32_t y, uint32_t)
{
    Point screen(x, y);
    const Point origin = window_origin_get();
    // The point came with the origin added, so that is removed before the client-to-screen
    // conversion.
    screen.x -= origin.x;
    screen.y -= origin.y;
    point_client_to_screen(screen);
    context_menu_at(screen, false);
    return true;
}

bool WindowBase::on_right_double(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_middle_down(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_middle_up(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_middle_click(int32_t, int32_t, uint32_t) { return false; }
bool WindowBase::on_middle_double(int32_t, int32_t, uint32_t) { return false; }

void WindowBase::wheel(Point screen, double lines)
{
    // Offers the wheel to the children alone. This window gets it when none took it, without a
    // test of where the point lies.
    if (wheel_offer(this, screen, lines, false, 0, 0) || !is_valid(this))
        return;
    on_wheel(screen.x, screen.y, lines);
}

void WindowBase::wheel_horizontal(Point screen, uint32_t state, double columns)
{
    if (wheel_offer(this, screen, columns, true, state, 0) || !is_valid(this))
        return;
    on_wheel_horizontal(screen, columns, state);
}

bool WindowBase::on_wheel(int32_t x, int32_t y, double lines)
{
    Point p(x, y);
    point_screen_to_drawing(p);
    // The vertical path carries no key or button state, so 0 is passed on.
    return controls_wheel(p, lines, 0, false);
}

bool WindowBase::on_wheel_horizontal(Point screen, double columns, uint32_t state)
{
    point_screen_to_drawing(screen);
    return controls_wheel(screen, columns, state, true);
}

bool WindowBase::cursor_position_get(Point& p) const
{
    const PfPoint m = mouse_position_get();
    // p is overwritten with the screen position before the test, so it does not keep its old value
    // when the result is false.
    p = Point(m.x, m.y);
    const Rect client = client_rect_screen_get();
    if (!hwnd || !client.contains(p))
        return false;
    const Point origin = window_origin_get();
    // From screen to client, then the origin added. With the pointer at 500, client.left at 300
    // and an origin of 40, x becomes 240.
    p.x += origin.x - client.left;
    p.y += origin.y - client.top;
    return true;
}

bool WindowBase::cursor_position_scaled(Point& p) const
{
    if (!cursor_position_get(p))
        return false;
    p.x = x_scale_round(double(p.x));
    // The cast cuts towards zero, so half is added away from zero first. At a scale of 1.5, 3
    // gives 4.5 and then 5, and -3 gives -4.5 and then -5.
    p.y = int32_t(p.y * y_scale_get() + (p.y >= 0 ? 0.5 : -0.5));
    return true;
}

bool WindowBase::cursor_apply()
{
    // False tells the caller that this window has no cursor of its own set.
    if (!cursor)
        return false;
    cursor_set(cursor_load_system(cursor));
    return true;
}

void WindowBase::cursor_update_post() { command_post(COMMAND_CURSOR_UPDATE); }

void WindowBase::mouse_move_refresh(uint32_t state)
{
    if (!hwnd)
        return;
    const PfPoint m = mouse_position_get();
    Point p(m.x, m.y);
    const Rect client = client_rect_screen_get();
    if (!client.contains(p))
        return;
    // Converts to plain client coordinates, since mouse_move adds the window origin itself.
    point_screen_to_client(p);
    mouse_move(state, p);
}

void WindowBase::mouse_move_refresh_now()
{
    // Modifiers and buttons share one word without overlapping bits: Ctrl with the left button is
    // 2 | 8 = 0xA.
    uint32_t state = 0;
    if (shift_key_down())
        state |= KEY_MOD_SHIFT;
    if (ctrl_key_down())
        state |= KEY_MOD_CTRL;
    if (alt_key_down())
        state |= KEY_MOD_ALT;
    if (mouse_button_down(0))
        state |= INPUT_LEFT;
    if (mouse_button_down(1))
        state |= INPUT_RIGHT;
    if (mouse_button_down(2))
        state |= INPUT_MIDDLE;
    mouse_move_refresh(state);
}

} // namespace kx
