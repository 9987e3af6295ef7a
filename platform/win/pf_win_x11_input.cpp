// The X11 backend's keyboard and mouse: key events into virtual keys and
// scan codes, their text through the input method (XIM: dead keys,
// compose sequences, an input-method server's commits), pointer motion,
// buttons and the wheel, crossings for leave tracking, and the pointer
// grab that carries a mouse capture beyond our windows.
//
// Every event is handed to the thread of the window it came for
// (window_thread_run) and fed there through the layer's input doors, in the
// order the server sent them: the mouse doors ask windows (WM_NCHITTEST)
// as they go, which only their thread may answer without waiting, and the
// X thread never waits for a window procedure.
//
// The text of a key goes by TranslateMessage, as on Windows: each key
// press leaves what the input method made of it, and TranslateMessage
// takes it for that key (key_text_source_set) in place of the layout
// function; keys whose text the layout function knows better (Enter, Tab,
// Backspace, Escape, Ctrl with a letter) and keys typing nothing are left
// to it. Text that comes without a key of ours (an input-method server's
// commit) arrives as VK_PACKET keys, as Windows hands in text that no key
// typed.

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>
#include <clocale>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_x11_internal.h"
#include "platform/win/pf_win_x11_keysym.h"

namespace kx::win::x11 {

namespace {

// --- Virtual keys and scan codes ---

struct SymKey {
    KeySym sym;
    int32_t vk;
};

// Keys known by what they do, whichever place the layout gives them.
constexpr SymKey named_keys[] = {
    {XK_BackSpace, PF_VK_BACK},
    {XK_Tab, PF_VK_TAB},
    {XK_ISO_Left_Tab, PF_VK_TAB},
    {XK_Clear, PF_VK_CLEAR},
    {XK_Return, PF_VK_RETURN},
    {XK_KP_Enter, PF_VK_RETURN},
    {XK_Pause, PF_VK_PAUSE},
    {XK_Break, PF_VK_CANCEL},
    {XK_Scroll_Lock, PF_VK_SCROLL},
    {XK_Sys_Req, PF_VK_SNAPSHOT},
    {XK_Print, PF_VK_SNAPSHOT},
    {XK_Escape, PF_VK_ESCAPE},
    {XK_Delete, PF_VK_DELETE},
    {XK_Home, PF_VK_HOME},
    {XK_Left, PF_VK_LEFT},
    {XK_Up, PF_VK_UP},
    {XK_Right, PF_VK_RIGHT},
    {XK_Down, PF_VK_DOWN},
    {XK_Prior, PF_VK_PRIOR},
    {XK_Next, PF_VK_NEXT},
    {XK_End, PF_VK_END},
    {XK_Begin, PF_VK_CLEAR},
    {XK_Select, PF_VK_SELECT},
    {XK_Execute, PF_VK_EXECUTE},
    {XK_Insert, PF_VK_INSERT},
    {XK_Help, PF_VK_HELP},
    {XK_Menu, PF_VK_APPS},
    {XK_Num_Lock, PF_VK_NUMLOCK},
    {XK_Caps_Lock, PF_VK_CAPITAL},
    {XK_Shift_L, PF_VK_LSHIFT},
    {XK_Shift_R, PF_VK_RSHIFT},
    {XK_Control_L, PF_VK_LCONTROL},
    {XK_Control_R, PF_VK_RCONTROL},
    {XK_Alt_L, PF_VK_LMENU},
    {XK_Alt_R, PF_VK_RMENU},
    {XK_Meta_L, PF_VK_LMENU},
    {XK_Meta_R, PF_VK_RMENU},
    {XK_Super_L, PF_VK_LWIN},
    {XK_Super_R, PF_VK_RWIN},
    {XK_space, PF_VK_SPACE},
    // The keypad as Num Lock has it: digits, or the keys it doubles.
    {XK_KP_Space, PF_VK_SPACE},
    {XK_KP_Tab, PF_VK_TAB},
    {XK_KP_Home, PF_VK_HOME},
    {XK_KP_Left, PF_VK_LEFT},
    {XK_KP_Up, PF_VK_UP},
    {XK_KP_Right, PF_VK_RIGHT},
    {XK_KP_Down, PF_VK_DOWN},
    {XK_KP_Prior, PF_VK_PRIOR},
    {XK_KP_Next, PF_VK_NEXT},
    {XK_KP_End, PF_VK_END},
    {XK_KP_Begin, PF_VK_CLEAR},
    {XK_KP_Insert, PF_VK_INSERT},
    {XK_KP_Delete, PF_VK_DELETE},
    {XK_KP_Multiply, PF_VK_MULTIPLY},
    {XK_KP_Add, PF_VK_ADD},
    {XK_KP_Separator, PF_VK_DECIMAL},
    {XK_KP_Subtract, PF_VK_SUBTRACT},
    {XK_KP_Decimal, PF_VK_DECIMAL},
    {XK_KP_Divide, PF_VK_DIVIDE},
    {XK_KP_0, PF_VK_NUMPAD0},
    {XK_KP_1, PF_VK_NUMPAD1},
    {XK_KP_2, PF_VK_NUMPAD2},
    {XK_KP_3, PF_VK_NUMPAD3},
    {XK_KP_4, PF_VK_NUMPAD4},
    {XK_KP_5, PF_VK_NUMPAD5},
    {XK_KP_6, PF_VK_NUMPAD6},
    {XK_KP_7, PF_VK_NUMPAD7},
    {XK_KP_8, PF_VK_NUMPAD8},
    {XK_KP_9, PF_VK_NUMPAD9},
    // Browser, media and launch keys, where Windows has a key for them.
    {XF86XK_Back, PF_VK_BROWSER_BACK},
    {XF86XK_Forward, PF_VK_BROWSER_FORWARD},
    {XF86XK_Refresh, PF_VK_BROWSER_REFRESH},
    {XF86XK_Stop, PF_VK_BROWSER_STOP},
    {XF86XK_Search, PF_VK_BROWSER_SEARCH},
    {XF86XK_Favorites, PF_VK_BROWSER_FAVORITES},
    {XF86XK_HomePage, PF_VK_BROWSER_HOME},
    {XF86XK_AudioMute, PF_VK_VOLUME_MUTE},
    {XF86XK_AudioLowerVolume, PF_VK_VOLUME_DOWN},
    {XF86XK_AudioRaiseVolume, PF_VK_VOLUME_UP},
    {XF86XK_AudioNext, PF_VK_MEDIA_NEXT_TRACK},
    {XF86XK_AudioPrev, PF_VK_MEDIA_PREV_TRACK},
    {XF86XK_AudioStop, PF_VK_MEDIA_STOP},
    {XF86XK_AudioPlay, PF_VK_MEDIA_PLAY_PAUSE},
    {XF86XK_AudioPause, PF_VK_MEDIA_PLAY_PAUSE},
    {XF86XK_Mail, PF_VK_LAUNCH_MAIL},
    {XF86XK_AudioMedia, PF_VK_LAUNCH_MEDIA_SELECT},
    {XF86XK_MyComputer, PF_VK_LAUNCH_APP1},
    {XF86XK_Calculator, PF_VK_LAUNCH_APP2},
    {XF86XK_Sleep, PF_VK_SLEEP},
};

int32_t named_vk(KeySym sym) {
    if (sym >= XK_F1 && sym <= XK_F24) return PF_VK_F1 + int32_t(sym - XK_F1);
    for (const SymKey& k : named_keys)
        if (k.sym == sym) return k.vk;
    return 0;
}

// The keys of the US layout by their place (scan code), for the keys whose
// symbol names no key of their own (punctuation, dead keys, letters of
// other scripts): Windows' US virtual keys for those places.
int32_t place_vk(uint32_t scan) {
    static constexpr char row_q[] = "QWERTYUIOP";
    static constexpr char row_a[] = "ASDFGHJKL";
    static constexpr char row_z[] = "ZXCVBNM";
    if (scan >= 0x02 && scan <= 0x0A) return '1' + int32_t(scan - 0x02);
    if (scan == 0x0B) return '0';
    if (scan >= 0x10 && scan <= 0x19) return row_q[scan - 0x10];
    if (scan >= 0x1E && scan <= 0x26) return row_a[scan - 0x1E];
    if (scan >= 0x2C && scan <= 0x32) return row_z[scan - 0x2C];
    switch (scan) {
        case 0x0C: return PF_VK_OEM_MINUS;
        case 0x0D: return PF_VK_OEM_PLUS;
        case 0x1A: return PF_VK_OEM_4;
        case 0x1B: return PF_VK_OEM_6;
        case 0x27: return PF_VK_OEM_1;
        case 0x28: return PF_VK_OEM_7;
        case 0x29: return PF_VK_OEM_3;
        case 0x2B: return PF_VK_OEM_5;
        case 0x33: return PF_VK_OEM_COMMA;
        case 0x34: return PF_VK_OEM_PERIOD;
        case 0x35: return PF_VK_OEM_2;
        case 0x56: return PF_VK_OEM_102;
        default: return 0;
    }
}

struct Scan {
    uint32_t code = 0;
    bool extended = false;
};

// The PC scan code (set 1) of a key by its X keycode. The server's
// keycodes are the kernel's (evdev) plus 8; the kernel numbers the main
// block by the set-1 codes, and the keys behind the 0xE0 prefix by codes
// of their own.
Scan scan_of(unsigned keycode) {
    struct Extended {
        unsigned keycode;
        uint32_t code;
    };
    static constexpr Extended extended[] = {
        {104, 0x1C}, {105, 0x1D}, {106, 0x35}, {107, 0x37}, {108, 0x38}, {110, 0x47}, {111, 0x48},
        {112, 0x49}, {113, 0x4B}, {114, 0x4D}, {115, 0x4F}, {116, 0x50}, {117, 0x51}, {118, 0x52},
        {119, 0x53}, {121, 0x20}, {122, 0x2E}, {123, 0x30}, {133, 0x5B}, {134, 0x5C}, {135, 0x5D},
        {148, 0x21}, {163, 0x6C}, {164, 0x66}, {166, 0x6A}, {167, 0x69}, {171, 0x19}, {172, 0x22},
        {173, 0x10}, {174, 0x24}, {180, 0x32}, {181, 0x67}, {225, 0x65},
    };
    if (keycode == 77) return {0x45, true};    // Num Lock: 0x45 with the prefix, as Windows reports it
    if (keycode == 127) return {0x45, false};  // Pause
    if (keycode == 125) return {0x59, false};  // the keypad's =
    for (const Extended& e : extended)
        if (e.keycode == keycode) return {e.code, true};
    if (keycode >= 9 && keycode <= 96) return {keycode - 8, false};
    return {};
}

// The spacing form of a dead key: what WM_DEADCHAR carries.
char16_t dead_char(KeySym sym) {
    switch (sym) {
        case XK_dead_grave: return u'`';
        case XK_dead_acute: return u'\u00B4';
        case XK_dead_circumflex: return u'^';
        case XK_dead_tilde: return u'~';
        case XK_dead_macron: return u'\u00AF';
        case XK_dead_breve: return u'\u02D8';
        case XK_dead_abovedot: return u'\u02D9';
        case XK_dead_diaeresis: return u'\u00A8';
        case XK_dead_abovering: return u'\u02DA';
        case XK_dead_doubleacute: return u'\u02DD';
        case XK_dead_caron: return u'\u02C7';
        case XK_dead_cedilla: return u'\u00B8';
        case XK_dead_ogonek: return u'\u02DB';
        default: return 0;
    }
}

// --- What a key typed, for TranslateMessage ---

struct KeyText {
    uint32_t vk = 0;
    uint32_t scan = 0;
    bool extended = false;
    std::u16string text;
    bool dead = false;
    // The input method took the key into a sequence (a dead key, a
    // compose): it types nothing of its own.
    bool composing = false;
};

struct Texts {
    std::mutex lock;
    std::deque<KeyText> keys;  // oldest first
};

Texts& texts() {
    static auto* t = new Texts;
    return *t;
}

// Presses no TranslateMessage ever asked for are dropped beyond this.
constexpr size_t max_texts = 256;

void text_add(KeyText k) {
    Texts& t = texts();
    std::lock_guard<std::mutex> guard(t.lock);
    t.keys.push_back(std::move(k));
    while (t.keys.size() > max_texts) t.keys.pop_front();
}

bool control_char(char16_t c) { return c < 0x20 || c == 0x7F; }

bool thread_down(int32_t vk) { return (pf_get_key_state(vk) & 0x8000) != 0; }

// The key-text source: the text of the key message's own press, found by
// key and scan code among the presses in order (those before it never
// came to TranslateMessage and go).
bool key_text(uint32_t vk, LPARAM lparam, std::u16string* text, bool* dead) {
    const uint32_t data = uint32_t(lparam);
    const uint32_t scan = (data >> 16) & 0xFF;
    const bool extended = (data & (1u << 24)) != 0;
    KeyText k;
    {
        Texts& t = texts();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.keys.begin();
        for (; it != t.keys.end(); ++it)
            if (it->vk == vk && it->scan == scan && it->extended == extended) break;
        if (it == t.keys.end()) return false;
        k = std::move(*it);
        t.keys.erase(t.keys.begin(), it + 1);
    }
    if (k.dead) {
        *text = k.text;
        *dead = true;
        return true;
    }
    if (k.composing) {
        text->clear();
        return true;
    }
    if (k.text.empty()) return false;
    for (char16_t c : k.text)
        if (control_char(c)) return false;  // Windows' own rules for Enter, Tab, Ctrl+letter, Delete
    // Ctrl without Alt types Windows' control characters or nothing;
    // Ctrl with Alt is AltGr, whose text the press recorded (none on a key
    // without an AltGr character).
    if (thread_down(PF_VK_CONTROL) && !thread_down(PF_VK_MENU) && vk != PF_VK_PACKET) return false;
    *text = k.text;
    *dead = false;
    return true;
}

// --- Keyboard and input-method state (X thread) ---

struct Input {
    XIM im = nullptr;
    std::unordered_map<::Window, XIC> ics;
    unsigned num_mask = 0;     // the modifier Num Lock sets
    unsigned scroll_mask = 0;  // the one Scroll Lock sets, if any
    unsigned alt_mask = Mod1Mask;  // the one Alt sets
    unsigned level3_mask = 0;      // AltGr's (ISO_Level3_Shift), if any key gives it
    int scroll_indicator = -1;
    // The virtual key each key went down as, by keycode: its release is
    // the same key whatever Num Lock or Shift did meanwhile.
    std::array<int32_t, 256> down_vk{};
    // XInput 2's opcode, when the server has it (-1 without): its raw key
    // events come once for each time a key really goes down, never for the
    // server's repeats of a held key, and ahead of the key's own event.
    int xi_opcode = -1;
    // By keycode: a raw press that no key press has answered yet.
    std::array<bool, 256> raw_down{};
    // Presses the input method took (keycode and time): a server hands
    // back those it did not use, which must not be reported twice.
    std::deque<std::pair<unsigned, Time>> filtered;
    // The window of ours a FocusIn just came to: the server's KeymapNotify
    // that follows says which keys were down as the focus came.
    ::Window keymap_for = 0;
    // The window holding the capture's X window while the pointer is
    // grabbed for it.
    ::Window grab = 0;
    HWND grab_pending = 0;  // has the capture; its X window was not viewable yet
};

Input& input() {
    static auto* i = new Input;
    return *i;
}

// Any thread: whether the capture holds the pointer now.
std::atomic<HWND> g_capture{0};

// The server's event times as tick counts: both count milliseconds, from
// different starts.
std::atomic<bool> g_time_known{false};
std::atomic<uint32_t> g_time_offset{0};

uint32_t tick_of(Time t) {
    if (!g_time_known.load()) {
        g_time_offset.store(pf_tick_count() - uint32_t(t));
        g_time_known.store(true);
    }
    return uint32_t(t) + g_time_offset.load();
}

// Hands an event's input to the thread of its window; with for_thread it
// reaches the thread even if the window is destroyed before it runs.
void feed(HWND hwnd, Time time, std::function<void()> fn, bool for_thread = false) {
    uint32_t tick = tick_of(time);
    window_thread_run(
        hwnd,
        [tick, fn = std::move(fn)] {
            InputTime t(tick);
            fn();
        },
        for_thread);
}

// The text and symbol of a key press, through the window's input context
// (or the core keyboard without one).
std::u16string lookup(XIC ic, XKeyEvent& k, KeySym* sym) {
    char buf[64];
    *sym = NoSymbol;
    if (ic) {
        Status status = 0;
        int n = Xutf8LookupString(ic, &k, buf, sizeof buf - 1, sym, &status);
        if (status == XBufferOverflow) {
            std::vector<char> big(size_t(n) + 1);
            n = Xutf8LookupString(ic, &k, big.data(), int(big.size()) - 1, sym, &status);
            return n > 0 ? pf_utf16_string(big.data(), size_t(n)) : std::u16string();
        }
        if (status == XLookupChars || status == XLookupBoth) return pf_utf16_string(buf, size_t(std::max(n, 0)));
        return {};
    }
    // Without an input context the symbol says what was typed (the bytes
    // XLookupString gives are in the locale's encoding); the control
    // characters of Enter, Tab, Backspace, Escape and Ctrl with a letter
    // come as its bytes.
    int n = XLookupString(&k, buf, sizeof buf - 1, sym, nullptr);
    std::u16string out;
    if (char32_t c = keysym_unicode(*sym); c && !(k.state & ControlMask)) {
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        return out;
    }
    for (int i = 0; i < n; ++i) {
        if (uint8_t(buf[i]) >= 0x80) return {};
        out.push_back(char16_t(buf[i]));
    }
    return out;
}

int32_t vk_of(Display* d, const XKeyEvent& k, Scan scan) {
    // As the key is now (Num Lock and Shift decide the keypad's keys).
    KeySym now = NoSymbol;
    unsigned mods = 0;
    XkbLookupKeySym(d, KeyCode(k.keycode), k.state, &mods, &now);
    if (int32_t vk = named_vk(now)) return vk;
    // Letters and digits by the layout's own key, the rest by its place.
    KeySym base = XkbKeycodeToKeysym(d, KeyCode(k.keycode), int(XkbGroupForCoreState(k.state)), 0);
    if (base >= XK_a && base <= XK_z) return 'A' + int32_t(base - XK_a);
    if (base >= XK_A && base <= XK_Z) return int32_t(base);
    if (base >= XK_0 && base <= XK_9) return int32_t(base);
    if (int32_t vk = named_vk(base)) return vk;
    return place_vk(scan.code);
}

void locks_from_state(unsigned state, unsigned num_mask, unsigned scroll_mask) {
    bool scroll = scroll_mask ? (state & scroll_mask) != 0 : (pf_get_async_key_state(PF_VK_SCROLL) & 1) != 0;
    key_state_locks_set((state & LockMask) != 0, num_mask && (state & num_mask) != 0, scroll);
}

// Shift, Ctrl or Alt that the input holds down while the server says it
// is up: its release went to a window that was gone by then (a shortcut
// whose press closes its window leaves the key's releases without a
// window of ours, while Windows hands them to the window with the focus).
// The next key or button, whose state names the modifiers held, lets it
// go first, so F6 after Ctrl+Enter closed a window is not Ctrl+F6. The
// other way round, a key whose state names a modifier the input does not
// hold had the modifier's press go elsewhere (to a window of ours the focus
// was leaving as the press came): the left one is pressed first, so Alt+X
// typed is Alt+X here too and not a plain "x". Only a key does that: a
// button clicked with a modifier held in another program leaves it
// unknown, as on Windows. A modifier's own event carries the state from
// before it, and AltGr is Windows' left Ctrl with the right Alt.
void modifiers_from_state(HWND hwnd, unsigned state, int32_t vk, unsigned alt_mask, unsigned level3_mask,
                          bool key = false) {
    if (level3_mask && (state & level3_mask)) return;
    struct Side {
        int32_t vk;
        uint32_t scan;
        bool extended;
    };
    struct Group {
        unsigned mask;
        int32_t shared;
        Side left, right;
    };
    const Group groups[] = {
        {ShiftMask, PF_VK_SHIFT, {PF_VK_LSHIFT, 0x2A, false}, {PF_VK_RSHIFT, 0x36, false}},
        {ControlMask, PF_VK_CONTROL, {PF_VK_LCONTROL, 0x1D, false}, {PF_VK_RCONTROL, 0x1D, true}},
        {alt_mask, PF_VK_MENU, {PF_VK_LMENU, 0x38, false}, {PF_VK_RMENU, 0x38, true}},
    };
    for (const Group& g : groups) {
        if (vk == g.shared || vk == g.left.vk || vk == g.right.vk) continue;
        if (state & g.mask) {
            if (key && g.mask && !(pf_get_async_key_state(g.left.vk) & 0x8000) &&
                !(pf_get_async_key_state(g.right.vk) & 0x8000))
                pf_input_key_to(hwnd, uint32_t(g.left.vk), g.left.scan, true, g.left.extended);
            continue;
        }
        for (const Side& side : {g.left, g.right}) {
            if (pf_get_async_key_state(side.vk) & 0x8000)
                pf_input_key_to(hwnd, uint32_t(side.vk), side.scan, false, side.extended);
            else if ((pf_get_key_state(side.vk) & 0x8000) && !key_release_queued(side.vk))
                // Its release came while no window was active (a window
                // hidden into the tray) and reached no thread: this one
                // takes the keyboard's state, as Windows sets a thread's
                // key state afresh, with no message for a release it never
                // had. A release still waiting in this thread's queue (the
                // window busy while a chord was let go) is the thread's
                // own to take in its turn.
                key_state_thread_set(side.vk, false);
        }
    }
}

// A key's press or release, reported on its window's thread.
void key_feed(HWND hwnd, const XKeyEvent& k, int32_t vk, Scan scan, bool down, bool altgr, KeyText text,
              bool repeat = false) {
    const Input& in = input();
    unsigned num = in.num_mask, scroll = in.scroll_mask, state = k.state, alt = in.alt_mask, level3 = in.level3_mask;
    feed(hwnd, k.time, [=, text = std::move(text)]() mutable {
        // A lock key's own events carry the lock as it was before the
        // server turned it (which it does on the press or on the release,
        // by XKB's rules): its toggle is Windows' turn on the press, and
        // the other keys' events correct the toggles.
        if (vk != PF_VK_CAPITAL && vk != PF_VK_NUMLOCK && vk != PF_VK_SCROLL) locks_from_state(state, num, scroll);
        if (!altgr) modifiers_from_state(hwnd, state, vk, alt, level3, true);
        if (altgr) {
            // Windows types AltGr as the left Ctrl with the right Alt.
            if (down) pf_input_key(PF_VK_LCONTROL, 0x1D, true, false);
            pf_input_key(PF_VK_RMENU, 0x38, down, true);
            if (!down) pf_input_key(PF_VK_LCONTROL, 0x1D, false, false);
            return;
        }
        if (down) text_add(std::move(text));
        server_key_input(uint32_t(vk), scan.code, down, scan.extended, repeat);
    }, !down);  // a release whose window closed on the press still lets the key go up
}

// Text without a key of ours: VK_PACKET presses, one per unit.
void packet_feed(HWND hwnd, Time time, const std::u16string& text) {
    for (char16_t c : text) {
        feed(hwnd, time, [c] {
            KeyText k;
            k.vk = PF_VK_PACKET;
            k.text = std::u16string(1, c);
            text_add(std::move(k));
            pf_input_key(PF_VK_PACKET, 0, true, false);
            pf_input_key(PF_VK_PACKET, 0, false, false);
        });
    }
}

XIC ic_of(::Window w) {
    Input& in = input();
    auto it = in.ics.find(w);
    return it == in.ics.end() ? nullptr : it->second;
}

bool was_filtered(unsigned keycode, Time time) {
    for (const auto& f : input().filtered)
        if (f.first == keycode && f.second == time) return true;
    return false;
}

// Ctrl and Alt held without AltGr. X gives the pair no level of its own;
// Windows takes it for AltGr, but only on keys with an AltGr character.
bool ctrl_alt(unsigned state) {
    const Input& in = input();
    return (state & ControlMask) && (state & in.alt_mask) && !(in.level3_mask && (state & in.level3_mask));
}

// What Ctrl+Alt types on a key, as on Windows: the key's AltGr character
// when its layout gives it one of its own there, else nothing (the key
// arrives with both modifiers down, for the window's shortcuts).
std::u16string ctrl_alt_text(XIC ic, const XKeyEvent& k) {
    const Input& in = input();
    if (!in.level3_mask) return {};
    Display* d = display();
    XKeyEvent plain = k;
    plain.state &= ~(ControlMask | in.alt_mask);
    XKeyEvent level3 = plain;
    level3.state |= in.level3_mask;
    KeySym without = NoSymbol, with = NoSymbol;
    unsigned mods = 0;
    XkbLookupKeySym(d, KeyCode(k.keycode), plain.state, &mods, &without);
    XkbLookupKeySym(d, KeyCode(k.keycode), level3.state, &mods, &with);
    // A key whose third level repeats its first (letters of a layout
    // without AltGr, the keypad's operators) has no AltGr character.
    if (with == NoSymbol || with == without || dead_char(with)) return {};
    KeySym s;
    std::u16string text = lookup(ic, level3, &s);
    for (char16_t c : text)
        if (control_char(c)) return {};
    return text;
}

bool on_key(XEvent& event) {
    // The input method may rewrite the event it filters (a finished
    // sequence is put back as a press without a keycode): the key is read
    // from a copy.
    XEvent e = event;
    XKeyEvent& k = e.xkey;
    HWND hwnd = hwnd_of(k.window);
    if (!hwnd) return false;
    Display* d = display();
    Input& in = input();
    XIC ic = ic_of(k.window);
    const bool down = e.type == KeyPress;
    if (down && k.keycode == 0) {
        // The input method's own text (a composed character it put back,
        // or a server's commit) with no key of ours behind it.
        KeySym sym;
        std::u16string text = lookup(ic, k, &sym);
        if (!text.empty()) packet_feed(hwnd, k.time, text);
        return true;
    }
    const bool repeated_by_server = down && was_filtered(k.keycode, k.time);
    // Whether the press repeats a held key: without a raw press before it
    // it is the server's repeat. A press another client sent has no raw
    // one, nor has any on a server without XInput 2: there a press with no
    // release since the last is the repeat.
    bool repeat = false;
    if (down && k.keycode < 256) {
        if (in.xi_opcode >= 0 && !k.send_event) {
            repeat = !in.raw_down[k.keycode];
            in.raw_down[k.keycode] = false;
        } else {
            repeat = in.down_vk[k.keycode] != 0;
        }
    }
    const bool filtered = !repeated_by_server && XFilterEvent(&event, k.window);
    if (k.keycode >= 256) return true;
    const Scan scan = scan_of(k.keycode);
    KeySym sym = NoSymbol;
    unsigned sym_mods = 0;
    XkbLookupKeySym(d, KeyCode(k.keycode), k.state, &sym_mods, &sym);
    const bool altgr = sym == XK_ISO_Level3_Shift;
    if (!down) {
        int32_t vk = in.down_vk[k.keycode];
        in.down_vk[k.keycode] = 0;
        if (!vk) vk = vk_of(d, k, scan);
        if (vk || altgr) key_feed(hwnd, k, vk, scan, false, altgr, {});
        return true;
    }
    const int32_t vk = altgr ? 0 : vk_of(d, k, scan);
    KeyText text;
    text.vk = uint32_t(vk);
    text.scan = scan.code;
    text.extended = scan.extended;
    if (repeated_by_server) {
        // Handed back by the server unused: its key was reported when it
        // first came; only its text is new.
        KeySym s;
        std::u16string typed = lookup(ic, k, &s);
        if (!typed.empty()) packet_feed(hwnd, k.time, typed);
        return true;
    }
    if (filtered) {
        in.filtered.emplace_back(k.keycode, k.time);
        if (in.filtered.size() > 32) in.filtered.pop_front();
        text.composing = true;
        if (char16_t c = dead_char(sym)) {
            text.dead = true;
            text.composing = false;
            text.text = std::u16string(1, c);
        }
        // A sequence this key ended comes back at once as a press without
        // a keycode: its text is this key's.
        if (XEventsQueued(d, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(d, &next);
            if (next.type == KeyPress && next.xkey.keycode == 0 && next.xkey.window == k.window) {
                XNextEvent(d, &next);
                KeySym s;
                text.text = lookup(ic, next.xkey, &s);
                text.composing = false;
                text.dead = false;
            }
        }
    } else if (ctrl_alt(k.state)) {
        text.text = ctrl_alt_text(ic, k);
    } else {
        KeySym s;
        text.text = lookup(ic, k, &s);
    }
    if (!vk && !altgr) {
        // A key Windows has no code for: what it typed still arrives.
        if (!text.text.empty() && !text.dead) packet_feed(hwnd, k.time, text.text);
        return true;
    }
    in.down_vk[k.keycode] = vk;
    key_feed(hwnd, k, vk, scan, true, altgr, std::move(text), repeat);
    return true;
}

// --- The mouse ---

int32_t button_vk(unsigned button) {
    switch (button) {
        case Button1: return PF_VK_LBUTTON;
        case Button2: return PF_VK_MBUTTON;
        case Button3: return PF_VK_RBUTTON;
        case 8: return PF_VK_XBUTTON1;
        case 9: return PF_VK_XBUTTON2;
        default: return 0;
    }
}

// Moves the pointer to where the server saw it, unless it is there.
void move_to(int32_t x, int32_t y) {
    PfPoint p;
    pf_get_cursor_pos(&p);
    if (p.x != x || p.y != y) pf_input_mouse_move(x, y);
}

bool on_motion(XEvent& e) {
    Display* d = display();
    // Only the latest of the moves already queued counts.
    while (XEventsQueued(d, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(d, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
        XNextEvent(d, &e);
    }
    const XMotionEvent& m = e.xmotion;
    HWND hwnd = hwnd_of(m.window);
    if (!hwnd) return false;
    int32_t x = m.x_root, y = m.y_root;
    feed(hwnd, m.time, [x, y] { pf_input_mouse_move(x, y); });
    return true;
}

bool on_button(XEvent& e) {
    const XButtonEvent& b = e.xbutton;
    HWND hwnd = hwnd_of(b.window);
    if (!hwnd) return false;
    const bool down = e.type == ButtonPress;
    int32_t x = b.x_root, y = b.y_root;
    if (b.button >= 4 && b.button <= 7) {
        // The wheel: a notch per press (buttons 4/5 up and down, 6/7 left
        // and right); their releases say nothing.
        if (!down) return true;
        const bool horizontal = b.button >= 6;
        const int32_t delta = (b.button == 4 || b.button == 7) ? PF_WHEEL_DELTA : -PF_WHEEL_DELTA;
        feed(hwnd, b.time, [x, y, delta, horizontal] {
            move_to(x, y);
            pf_input_mouse_wheel(delta, horizontal);
        });
        return true;
    }
    const int32_t vk = button_vk(b.button);
    if (!vk) return true;
    const Input& in = input();
    const unsigned state = b.state, alt = in.alt_mask, level3 = in.level3_mask;
    feed(hwnd, b.time, [hwnd, x, y, vk, down, state, alt, level3] {
        modifiers_from_state(hwnd, state, vk, alt, level3);
        move_to(x, y);
        pf_input_mouse_button(vk, down);
    });
    return true;
}

bool on_crossing(XEvent& e) {
    // The KeymapNotify that follows an EnterNotify is not a focus's.
    if (e.type == EnterNotify) input().keymap_for = 0;
    const XCrossingEvent& c = e.xcrossing;
    HWND hwnd = hwnd_of(c.window);
    if (!hwnd) return false;
    // Moves between a window and its own children, and the crossings a grab
    // makes as it starts, change nothing the layer tracks. A grab's end does:
    // released outside the window that held the pointer, that window has been
    // left, and no other leave will come for it.
    if (c.mode == NotifyGrab || c.detail == NotifyInferior) return true;
    int32_t x = c.x_root, y = c.y_root;
    if (e.type == EnterNotify) {
        feed(hwnd, c.time, [x, y] { pf_input_mouse_move(x, y); });
    } else if (!g_capture.load()) {
        feed(hwnd, c.time, [x, y] { mouse_pointer_left(PfPoint{x, y}); });
    }
    return true;
}

// Keys the input holds down that the server says are up: their releases
// went to another window while it had the keyboard, or to one already
// gone. Windows sets a thread's key state afresh when one of its windows
// gets the focus; here the window taking the focus gets those releases
// before any key of its own. The keys are those of the KeymapNotify the
// server sends straight after the FocusIn: the keyboard as the focus came,
// in turn with the events around it. Asked for afresh (XQueryKeymap), the
// answer is the keyboard as it is now, and a key still down as the focus
// came, whose press was read and whose release is still to be read (a
// Shift held for a click, the Ctrl of Ctrl+Return), would be let go ahead
// of the input it was held for.
void keys_resync(::Window w, const char (&map)[32]) {
    HWND hwnd = hwnd_of(w);
    if (!hwnd) return;
    Input& in = input();
    for (unsigned code = 8; code < 256; ++code) {
        const int32_t vk = in.down_vk[code];
        if (!vk || (map[code >> 3] & (1 << (code & 7)))) continue;
        in.down_vk[code] = 0;
        const Scan scan = scan_of(code);
        window_thread_run(
            hwnd, [hwnd, vk, scan] { pf_input_key_to(hwnd, uint32_t(vk), scan.code, false, scan.extended); }, true);
    }
}

bool on_keymap(XEvent& e) {
    Input& in = input();
    const ::Window w = in.keymap_for;
    in.keymap_for = 0;
    if (w) keys_resync(w, e.xkeymap.key_vector);
    return true;
}

bool on_focus(XEvent& e) {
    if (e.type == FocusIn) input().keymap_for = e.xfocus.window;
    XIC ic = ic_of(e.xfocus.window);
    if (!ic) return false;
    if (e.type == FocusIn) XSetICFocus(ic);
    else XUnsetICFocus(ic);
    return false;  // the backend's own focus handling follows
}

// What the input method's server sends us.
bool on_client_message(XEvent& e) { return input().im && XFilterEvent(&e, None); }

// --- The capture ---

constexpr long pointer_events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                LeaveWindowMask;

// On the X thread: the pointer held for the window with the capture. A
// window takes the capture as it shows, often before its X window is made
// or mapped: the grab is tried again after each round until it is.
void grab_for(HWND capture) {
    Input& in = input();
    Display* d = display();
    ::Window w = capture ? xwindow_of(pf_get_ancestor(capture, PF_GA_ROOT)) : 0;
    in.grab_pending = 0;
    if (w && w == in.grab) return;
    if (in.grab) XUngrabPointer(d, CurrentTime);
    in.grab = 0;
    if (!w) {
        if (capture) in.grab_pending = capture;  // its X window is not made yet
        return;
    }
    const int r =
        XGrabPointer(d, w, True, unsigned(pointer_events), GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (r == GrabSuccess)
        in.grab = w;
    else if (r == GrabNotViewable)
        in.grab_pending = capture;
}

void capture_watch(HWND capture) {
    g_capture.store(capture);
    post([capture] { grab_for(capture); });
}

}  // namespace

void capture_follow() {
    Input& in = input();
    if (!in.grab_pending) return;
    if (in.grab_pending == g_capture.load()) grab_for(in.grab_pending);
    else in.grab_pending = 0;
}

namespace {

// --- Locks and the input method ---

void locks_read(Display* d) {
    Input& in = input();
    XkbStateRec st{};
    if (XkbGetState(d, XkbUseCoreKbd, &st) != Success) return;
    bool scroll = false;
    unsigned indicators = 0;
    if (in.scroll_indicator >= 0 && XkbGetIndicatorState(d, XkbUseCoreKbd, &indicators) == Success)
        scroll = (indicators >> in.scroll_indicator) & 1;
    else if (in.scroll_mask)
        scroll = (st.locked_mods & in.scroll_mask) != 0;
    key_state_locks_set((st.locked_mods & LockMask) != 0, in.num_mask && (st.locked_mods & in.num_mask) != 0,
                        scroll);
}

// The modifier a key symbol sets (Num Lock's is Mod2 on most keyboards,
// Scroll Lock usually has none); 0 when no key of it is a modifier.
unsigned modifier_of(Display* d, KeySym sym) {
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return 0;
    unsigned mask = 0;
    const KeyCode code = XKeysymToKeycode(d, sym);
    for (int m = 0; code && m < 8; ++m)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[m * map->max_keypermod + i] == code) mask |= 1u << m;
    XFreeModifiermap(map);
    return mask;
}

void lock_masks_read(Display* d) {
    Input& in = input();
    in.num_mask = modifier_of(d, XK_Num_Lock);
    in.scroll_mask = modifier_of(d, XK_Scroll_Lock);
    if (unsigned alt = modifier_of(d, XK_Alt_L)) in.alt_mask = alt;
    in.level3_mask = modifier_of(d, XK_ISO_Level3_Shift);
}

// The input method, opened in a UTF-8 locale so that its compose table
// covers all of Unicode whatever the program's own locale is.
XIM im_open(Display* d) {
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = now ? now : "C";
    const bool utf8 = saved.find("UTF-8") != std::string::npos || saved.find("utf8") != std::string::npos;
    if (!utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
    XSetLocaleModifiers("");
    XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
    if (!im) {
        // A server named in XMODIFIERS that does not answer: the built-in
        // method still composes.
        XSetLocaleModifiers("@im=none");
        im = XOpenIM(d, nullptr, nullptr, nullptr);
    }
    if (!utf8) std::setlocale(LC_CTYPE, saved.c_str());
    return im;
}

// XInput 2's raw key events, from any window: a raw press marks its key
// as really pressed, until the key's own press takes the mark.
void raw_keys_select(Display* d) {
    Input& in = input();
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return;
    int major = 2, minor = 0;
    if (XIQueryVersion(d, &major, &minor) != Success) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    if (XISelectEvents(d, DefaultRootWindow(d), &mask, 1) != Success) return;
    in.xi_opcode = opcode;
}

bool on_generic(XEvent& e) {
    Input& in = input();
    if (in.xi_opcode < 0 || e.xcookie.extension != in.xi_opcode) return false;
    const int type = e.xcookie.evtype;
    if (type != XI_RawKeyPress && type != XI_RawKeyRelease) return false;
    if (!XGetEventData(display(), &e.xcookie)) return true;
    const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
    if (raw->detail >= 0 && raw->detail < 256) in.raw_down[size_t(raw->detail)] = type == XI_RawKeyPress;
    XFreeEventData(display(), &e.xcookie);
    return true;
}

void start() {
    Display* d = display();
    Input& in = input();
    Bool detectable = False;
    // Held keys repeat as presses alone, without a release between.
    XkbSetDetectableAutoRepeat(d, True, &detectable);
    raw_keys_select(d);
    event_handler_add(GenericEvent, on_generic);
    lock_masks_read(d);
    Atom scroll_name = XInternAtom(d, "Scroll Lock", False);
    int index = -1;
    if (XkbGetNamedIndicator(d, scroll_name, &index, nullptr, nullptr, nullptr)) in.scroll_indicator = index;
    locks_read(d);
    in.im = im_open(d);
    key_text_source_set(key_text);
    capture_watch_set(capture_watch);
    event_handler_add(KeyPress, on_key);
    event_handler_add(KeyRelease, on_key);
    event_handler_add(MotionNotify, on_motion);
    event_handler_add(ButtonPress, on_button);
    event_handler_add(ButtonRelease, on_button);
    event_handler_add(EnterNotify, on_crossing);
    event_handler_add(LeaveNotify, on_crossing);
    event_handler_add(FocusIn, [](XEvent& e) {
        locks_read(display());
        return on_focus(e);
    });
    event_handler_add(FocusOut, on_focus);
    event_handler_add(KeymapNotify, on_keymap);
    event_handler_add(MappingNotify, [](XEvent& e) {
        // Another layout (setxkbmap, xmodmap): the symbols and the lock
        // modifiers are read again.
        XRefreshKeyboardMapping(&e.xmapping);
        lock_masks_read(display());
        return false;
    });
    event_handler_add(ClientMessage, on_client_message);
}

void window_made(HWND, ::Window w) {
    Display* d = display();
    Input& in = input();
    long mask = KeyPressMask | KeyReleaseMask | FocusChangeMask | KeymapStateMask | pointer_events;
    if (in.im) {
        XIC ic = XCreateIC(in.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w,
                           XNFocusWindow, w, nullptr);
        if (ic) {
            long im_mask = 0;
            XGetICValues(ic, XNFilterEvents, &im_mask, nullptr);
            mask |= im_mask;
            in.ics[w] = ic;
        }
    }
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a)) mask |= a.your_event_mask;
    XSelectInput(d, w, mask);
}

void window_going(HWND, ::Window w) {
    Input& in = input();
    auto it = in.ics.find(w);
    if (it != in.ics.end()) {
        XDestroyIC(it->second);
        in.ics.erase(it);
    }
    if (in.grab == w) {
        XUngrabPointer(display(), CurrentTime);
        in.grab = 0;
    }
}

void stop() {
    Input& in = input();
    capture_watch_set(nullptr);
    key_text_source_set(nullptr);
    for (auto& [w, ic] : in.ics) XDestroyIC(ic);
    in.ics.clear();
    if (in.im) XCloseIM(in.im);
    in.im = nullptr;
    in.grab = 0;
    in.grab_pending = 0;
    in.down_vk.fill(0);
    in.keymap_for = 0;
    in.filtered.clear();
    g_capture.store(0);
    g_time_known.store(false);
    Texts& t = texts();
    std::lock_guard<std::mutex> guard(t.lock);
    t.keys.clear();
}

}  // namespace

void input_feed_with_state(HWND hwnd, Time time, unsigned state, std::function<void()> fn) {
    const Input& in = input();
    const unsigned alt = in.alt_mask, level3 = in.level3_mask;
    feed(hwnd, time, [hwnd, state, alt, level3, fn = std::move(fn)] {
        modifiers_from_state(hwnd, state, 0, alt, level3);
        fn();
    });
}

void input_component_register() { component_add(Component{start, window_made, window_going, stop}); }

}  // namespace kx::win::x11
