// The HTML control's keys: the editor's shortcuts (asked before the editor
// acts on a key), Ctrl+\ hexadecimal character entry, the read-only view's
// keys, and the way keys go on to the control's window.
//
// The browser gives a key pressed with Ctrl as the control character it
// types (Ctrl+A is 1, Ctrl+[ 27); the window gives the letter with the Ctrl
// modifier. edit_key_route turns the window's keys into the browser's, and
// HtmlKeyEvent::to_window_key turns them back.

#include "client/browser/html_view_control.h"

#include "client/browser/html_design.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <algorithm>

namespace ostrel {

namespace {

constexpr int32_t k_vk_f1 = 112;
constexpr int32_t k_vk_f12 = 123;

// The control character a key typed with Ctrl gives (0: none): the
// letters, "[", "\" and "]"; Enter gives line feed.
int32_t control_character(uint32_t key)
{
    if (key >= 'a' && key <= 'z')
        key -= 32;
    if (key >= 'A' && key <= 'Z')
        return static_cast<int32_t>(key - 64);
    switch (key) {
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case kx::KEY_ENTER: return 10;
    default: return 0;
    }
}

// The virtual key of a named key of the window (0: none the editor reads).
int32_t virtual_key(uint32_t key)
{
    if (key >= kx::KEY_F1 && key <= kx::KEY_F12)
        return k_vk_f1 + static_cast<int32_t>(key - kx::KEY_F1);
    switch (key) {
    case kx::KEY_INSERT: return HTML_VK_INSERT;
    case kx::KEY_DELETE: return HTML_VK_DELETE;
    case kx::KEY_HOME: return HTML_VK_HOME;
    case kx::KEY_END: return HTML_VK_END;
    case kx::KEY_PAGE_UP: return HTML_VK_PRIOR;
    case kx::KEY_PAGE_DOWN: return HTML_VK_NEXT;
    case kx::KEY_UP: return HTML_VK_UP;
    case kx::KEY_DOWN: return HTML_VK_DOWN;
    case kx::KEY_LEFT: return HTML_VK_LEFT;
    case kx::KEY_RIGHT: return HTML_VK_RIGHT;
    default: return 0;
    }
}

// A key as the browser gives it: with Ctrl the control character, a named
// key its virtual key.
HtmlKeyEvent browser_form(const HtmlKeyEvent& key)
{
    HtmlKeyEvent k = key;
    const uint32_t code = static_cast<uint32_t>(key.key_code);
    if (code >= 0x10000000u) {
        if (const int32_t vk = virtual_key(code))
            k.key_code = vk;
    } else if (key.ctrl && !key.alt && code >= 0x20) {
        if (const int32_t c = control_character(code))
            k.key_code = c;
    }
    return k;
}

bool hex_digit(char16_t c, int& out)
{
    if (c >= u'0' && c <= u'9')
        out = c - u'0';
    else if (c >= u'a' && c <= u'f')
        out = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        out = c - u'A' + 10;
    else
        return false;
    return true;
}

bool popup_close()
{
    if (!kx::popup_menu_is_open())
        return false;
    kx::popup_menu_close();
    return true;
}

} // namespace

bool HtmlKeyEvent::to_window_key(const HtmlKeyEvent& key, uint32_t& code, uint32_t& modifiers)
{
    modifiers = (key.alt ? kx::KEY_MOD_ALT : 0) | (key.ctrl ? kx::KEY_MOD_CTRL : 0) |
                (key.shift ? kx::KEY_MOD_SHIFT : 0);
    const int32_t c = key.key_code;
    if (modifiers == kx::KEY_MOD_CTRL) {
        if (c >= 1 && c <= 26) {
            code = static_cast<uint32_t>(c + 64);
            return true;
        }
        if (c == 27 || c == 29) {
            code = c == 27 ? '[' : ']';
            return true;
        }
    }
    if (c >= k_vk_f1 && c <= k_vk_f12) {
        code = kx::KEY_F1 + static_cast<uint32_t>(c - k_vk_f1);
        return true;
    }
    if (c == HTML_VK_DELETE) {
        code = kx::KEY_DELETE;
        return true;
    }
    return false;
}

// ===== The route of the window's keys =====

bool RoveVavaControl::edit_key_route(uint32_t key, uint32_t modifiers)
{
    // A key this control handed to the window comes back here: it is the
    // window's.
    if (window_key_)
        return false;
    HtmlKeyEvent k;
    k.shift = (modifiers & kx::KEY_MOD_SHIFT) ? 1 : 0;
    k.ctrl = (modifiers & kx::KEY_MOD_CTRL) ? 1 : 0;
    k.alt = (modifiers & kx::KEY_MOD_ALT) ? 1 : 0;
    if (k.alt)
        return false;
    if (key >= 0x10000000u) {
        k.key_code = virtual_key(key);
        return k.key_code != 0 && host_.key_down(k);
    }
    if (k.ctrl) {
        // The shortcut first (the character), then the editor's own Ctrl
        // keys (the letter).
        if (const int32_t c = control_character(key)) {
            HtmlKeyEvent typed = k;
            typed.key_code = c;
            const kx::ControlRef self(this);
            if (host_.key_press(typed))
                return true;
            if (!self.alive())
                return true;
        }
        k.key_code = static_cast<int32_t>(key >= 'a' && key <= 'z' ? key - 32 : key);
        return host_.key_down(k);
    }
    if (key == kx::KEY_BACKSPACE) {
        k.key_code = HTML_VK_BACK;
        return host_.key_down(k);
    }
    k.key_code = static_cast<int32_t>(key);
    const kx::ControlRef self(this);
    const bool handled = host_.key_press(k);
    if (self.alive() && auto_smiley_available_ && auto_smiley_ && host_.designer()) {
        typed_tick_ = kx::tick_count();
        window_requests_add(REQUEST_SMILEY);
    }
    return handled;
}

void RoveVavaControl::ctrl_enter()
{
    kx::WindowBase* w = window_nearest();
    if (!w || window_key_)
        return;
    const kx::ControlRef self(this);
    window_key_ = true;
    (void)w->key_press(kx::KEY_ENTER, kx::KEY_MOD_CTRL);
    if (self.alive())
        window_key_ = false;
}

// ===== The editor's keys =====

bool RoveVavaControl::Host::on_edit_keypress(const HtmlKeyEvent& key) { return owner_.edit_keypress(key); }
bool RoveVavaControl::Host::on_edit_keydown(const HtmlKeyEvent& key) { return owner_.edit_keydown(key); }
bool RoveVavaControl::Host::on_edit_keyup(const HtmlKeyEvent& key) { return owner_.edit_keyup(key); }
bool RoveVavaControl::Host::on_keypress(const HtmlKeyEvent& key) { return owner_.view_keypress(key); }

bool RoveVavaControl::edit_keypress(const HtmlKeyEvent& key)
{
    if (key.alt)
        return false;
    const int32_t c = key.key_code;
    kx::WindowBase* w = window_nearest();
    int32_t result = 0;
    if (!key.ctrl) {
        if (c == kx::KEY_TAB) {
            if (w)
                w->focus_next(!key.shift);
            return true;
        }
        if (!key.shift && c == kx::KEY_ESCAPE)
            return popup_close();
        if (key.shift && c == kx::KEY_SPACE) {
            (void)host_.nb_space_insert();
            return true;
        }
        return false;
    }
    int32_t id = 0;
    if (!key.shift) {
        switch (c) {
        case 1: id = 11184; break;  // A select all
        case 2: id = 11366; break;  // B bold
        case 3: id = 11219; break;  // C copy
        case 4: id = 11006; break;  // D unselect
        case 5: id = 11257; break;  // E spell check
        case 6: id = 11314; break;  // F font face
        case 7: id = 11495; break;  // G background colour
        case 8: id = 11272; break;  // H link
        case 9: id = 11226; break;  // I italic
        case 10: ctrl_enter(); return true;
        case 11: id = 11466; break; // K foreground colour
        case 12: id = 16302; break; // L column
        case 13: id = 11215; break; // M picture
        case 14: id = 16312; break; // N table properties
        case 15: id = 11207; break; // O numbered list
        case 16: id = 11467; break; // P print
        case 17: id = 11469; break; // Q Attribute Editor
        case 18: id = 16301; break; // R row
        case 19: id = 11468; break; // S Edit Style
        case 20: id = 16300; break; // T table
        case 21: id = 11211; break; // U underline
        case 22: (void)host_.paste(); return true;
        case 23: id = 11208; break; // W bulleted list
        case 24: id = 11221; break; // X cut
        case 25: id = 11132; break; // Y redo
        case 26: id = 11222; break; // Z undo
        case 27: (void)host_.font_size_down(); return true;
        case 28: (void)hex_char_entry(); return true;
        case 29: id = 11200; break; // ] bigger
        default: return false;
        }
    } else {
        switch (c) {
        case 4: id = 11448; break;  // D date and time
        case 6: id = 11182; break;  // F find
        case 10: id = 16314; break; // J row down
        case 12: id = 11461; break; // L delete column
        case 14: id = 11173; break; // N find next
        case 16: id = 11090; break; // P find previous
        case 17: id = 16331; break; // Q quotation
        case 18: id = 16306; break; // R delete row
        case 20: id = 16308; break; // T delete table
        case 21: id = 16313; break; // U row up
        case 22: id = 16309; break; // V plain text
        case 26: id = 11407; break; // Z speak
        default: return false;
        }
    }
    (void)command_run(id, result);
    return true;
}

bool RoveVavaControl::edit_keydown(const HtmlKeyEvent& key)
{
    if (key.ctrl || key.shift || key.alt)
        return false;
    if (key.key_code == HTML_VK_DELETE) {
        // The selection goes; at a bare caret the character after it (the
        // Delete key's own work).
        HtmlDesigner* d = host_.designer();
        if (host_.selection_kind() == 0 && d)
            (void)d->del();
        else
            (void)host_.selection_delete_command();
        return true;
    }
    if (key.key_code == k_vk_f1) {
        (void)help_show_own();
        return true;
    }
    return false;
}

bool RoveVavaControl::edit_keyup(const HtmlKeyEvent& key)
{
    return key.key_code == HTML_VK_DELETE && !key.ctrl && !key.shift && !key.alt;
}

int32_t RoveVavaControl::hex_char_entry()
{
    HtmlDesigner* d = host_.designer();
    if (!host_.is_ready() || !d)
        return BH_E_FAIL;
    kx::HtmlTreeUnits units(host_.tree());
    const int32_t anchor = units.place_of(d->anchor());
    const int32_t caret = units.place_of(d->caret());
    const int32_t end = std::max(anchor, caret);
    // Four characters back: as many caret places as it takes (a tag
    // boundary is a place without a character).
    std::u16string text;
    int32_t from = std::min(anchor, caret);
    while (from > 0 && text.size() < 4) {
        --from;
        d->select_places(from, end);
        if (!host_.selection_text_get_w(text))
            text.clear();
    }
    int value = 0;
    bool ok = text.size() == 4;
    for (size_t i = 0; ok && i < 4; ++i) {
        int digit = 0;
        ok = hex_digit(text[i], digit);
        value = value * 16 + digit;
    }
    // A control character or half of a surrogate pair is no character to
    // put in a document.
    if (ok && (value < 0x20 || (value >= 0xD800 && value <= 0xDFFF)))
        ok = false;
    if (!ok) {
        d->select_places(anchor, caret);
        return BH_E_FAIL;
    }
    return host_.selection_text_replace(std::u16string(1, static_cast<char16_t>(value)), false);
}

// ===== The read-only view's keys =====

bool RoveVavaControl::view_keypress(const HtmlKeyEvent& given)
{
    if (window_key_)
        return false;
    const HtmlKeyEvent key = browser_form(given);
    const int32_t c = key.key_code;
    int32_t result = 0;
    kx::WindowBase* w = window_nearest();
    if (!key.ctrl && !key.alt) {
        if (c == kx::KEY_TAB) {
            if (w)
                w->focus_next(!key.shift);
            return true;
        }
        if (!key.shift && c == kx::KEY_ESCAPE && popup_close())
            return true;
    }
    if (key.ctrl && !key.alt && !key.shift) {
        switch (c) {
        case 2: (void)command_run(11090, result); return true;  // B find previous
        case 6: (void)command_run(11182, result); return true;  // F find
        case 10: ctrl_enter(); return true;                     // J
        case 14: (void)command_run(11173, result); return true; // N find next
        case 19: (void)command_run(11158, result); return true; // S Save As
        default: break;
        }
    }
    if (key.ctrl && key.shift && !key.alt && c == 26) {
        (void)command_run(11407, result); // Z speak
        return true;
    }
    const kx::ControlRef self(this);
    if (host_.BrowserHost::on_keypress(key))
        return true;
    if (!self.alive())
        return true;
    if (!w)
        return false;
    if (c == kx::KEY_ESCAPE && !key.ctrl && !key.shift && !key.alt) {
        if (!(w->flags2 & kx::WINDOW2_ESCAPE_CLOSES))
            return false;
        (void)w->destroy(kx::CLOSE_ASK);
        return true;
    }
    uint32_t code = 0;
    uint32_t modifiers = 0;
    if (!HtmlKeyEvent::to_window_key(key, code, modifiers))
        return false;
    window_key_ = true;
    const bool handled = w->key_press(code, modifiers);
    if (self.alive())
        window_key_ = false;
    return handled;
}

} // namespace ostrel
