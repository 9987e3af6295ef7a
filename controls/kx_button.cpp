// The push button: set-up, text and picture, pressing, repeating, the hot
// animation, the command route and painting.

#include "controls/kx_button.h"
#include "controls/kx_control_measure.h"

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/process/kx_process.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "core/text/kx_codepage.h"
#include "window/kx_menu.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Runs a push button from input to command and draws it. Mouse, key, hotkey and mnemonic input
// ends in command_run, which offers the click to a hook, then help, then the owners or the command
// queue. Setters store text and picture, layout splits the inner area between them, and paint uses
// those rectangles. The pressed flag, the hot state and last_click_tick are shared by input,
// timer_tick and paint, with window requests keeping the timer work going. Commands can destroy
// the button, so code that goes on after one checks a ControlRef first.
constexpr uint32_t k_key_enter = 13;
constexpr uint32_t k_key_space = 32;
constexpr uint32_t k_cursor_arrow = 32512;
constexpr uint32_t k_cursor_hand = 32649;
constexpr int k_ansi_code_page = 1252;
constexpr uint32_t k_click_pause_ms = 100;
constexpr uint32_t k_flash_pause_ms = 150;
constexpr double k_pressed_lightness = 0.96;
constexpr uint32_t k_text_element_small = 58;

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_int(double v) { return int(std::lround(v)); }

// Counts UTF-16 units up to the terminator, so a surrogate pair counts as two. A null pointer
// gives 0, which lets text_set_w take null as an empty text.
int units_of(const char16_t* t)
{
    int n = 0;
    while (t && t[n])
        ++n;
    return n;
}

} // namespace

ButtonControl::ButtonControl()
{
    type = CONTROL_TYPE_BUTTON;
    flags_set(CONTROL_HIT_OUTER);
    flag_8000_set();
    // The hand cursor is used if the system can load it, otherwise the arrow.
    cursor_set(pf_load_cursor(k_cursor_hand) ? k_cursor_hand : k_cursor_arrow);
    hot_tracking_set(2);
    skin_pair_set(0, SKIN_BUTTON_BACKGROUND, SKIN_BUTTON_TEXT);
    skin_pair_set(3, SKIN_BUTTON_BACKGROUND, SKIN_BUTTON_TEXT);
    text_layout.margins = Margins{0.25, 0.09, 0.25, 0.09};
    text_layout.format_code = FORMAT_CENTRE;
    text_layout.escape_char = '\\';
}

ButtonControl::ButtonControl(const ButtonControl& other) : Control(other) { members_copy(other); }

ButtonControl& ButtonControl::operator=(const ButtonControl& other)
{
    if (this != &other) {
        Control::operator=(other);
        members_copy(other);
    }
    return *this;
}

// The base part is copied; the text and its layout are moved. The steps depend on their order,
// because members_copy also assigns these two members.
ButtonControl::ButtonControl(ButtonControl&& other) noexcept : Control(other)
{
    // The texts' buffers are taken over; the icon holder is assigned as a
    // copy assigns it.
    text.take(other.text);
    text_layout = std::move(other.text_layout);
    // By now the source has given up its text, and members_copy would assign what is left there
    // over the text just taken. Text and layout are therefore parked in locals during the copy and
    // put back afterwards.
    String keep_text;
    keep_text.take(text);
    TextLayout keep_layout(std::move(text_layout));
    members_copy(other);
    text.take(keep_text);
    text_layout = std::move(keep_layout);
}

ButtonControl::~ButtonControl() = default;

// Shared by the copy constructor, the assignment and the move constructor, so a new member has to
// be added here to be carried over by any of them. Measured results such as text_width and the
// rectangles are copied too, along with the press and animation state.
void ButtonControl::members_copy(const ButtonControl& o)
{
    text = o.text;
    text_wide = o.text_wide;
    emphasis = o.emphasis;
    button_flags = o.button_flags;
    lines = o.lines;
    text_layout = o.text_layout;
    command = o.command;
    command_shift = o.command_shift;
    command_ctrl = o.command_ctrl;
    command_alt = o.command_alt;
    command_double = o.command_double;
    blocking_modifiers = o.blocking_modifiers;
    hotkey_id = o.hotkey_id;
    progress = o.progress;
    repeat_delay = o.repeat_delay;
    repeat_interval = o.repeat_interval;
    marching_outline = o.marching_outline;
    orientation = o.orientation;
    glyph_margin = o.glyph_margin;
    icon_position = o.icon_position;
    icon_height_factor = o.icon_height_factor;
    icon_width_factor = o.icon_width_factor;
    // A borrowed icon stays borrowed; an owned one is copied.
    icon.assign(o.icon);
    glyph = o.glyph;
    icon_rect = o.icon_rect;
    text_rect = o.text_rect;
    last_click_tick = o.last_click_tick;
    text_width = o.text_width;
    pressed_look_mode = o.pressed_look_mode;
    hot_start_tick = o.hot_start_tick;
    hot_state = o.hot_state;
    shortcut_char = o.shortcut_char;
}

// --- Measures ---

int ButtonControl::icon_gap_get()
{
    if (!parent_get())
        return 1;
    return (DeviceContext::hairline_width(parent_get()) + 1) / 2;
}

// An icon beside the text spans all the button's lines, one above or below it a single line. With
// a line height of 16, a factor of 1 and two lines, that is 32 pixels at the side and 16 above.
int ButtonControl::icon_height_get()
{
    double h = double(line_height_get()) * icon_height_factor;
    if (icon_position == BUTTON_ICON_LEFT || icon_position == BUTTON_ICON_RIGHT)
        h *= lines;
    return round_int(h);
}

int ButtonControl::icon_width_get() { return round_int(double(line_height_get()) * lines * icon_width_factor); }

// Decides whether layout, the measuring methods and paint reserve or use picture space, so they
// must all ask here. A glyph counts only while no icon is set, and the setting that hides icons
// does not affect it.
bool ButtonControl::icon_shown()
{
    if (glyph != 0 && !icon.pointer)
        return true;
    if (!icon.pointer || icon.pointer->is_empty())
        return false;
    // The setting hides the icons of buttons with text, small buttons aside.
    if (setting_get_bool(SETTING_ID_NO_BUTTON_ICONS) && text.length > 0 && !(button_flags & BUTTON_SMALL))
        return false;
    return true;
}

// --- Set-up ---

void ButtonControl::icon_borrow(Icon* picture)
{
    if (picture)
        icon.borrow(picture);
    else
        icon.reset();
}

void ButtonControl::setup(const char* t, Icon* picture, int32_t cmd, const char* tip)
{
    text_set(t);
    icon_borrow(picture);
    command = cmd;
    tip_text_set(tip);
}

void ButtonControl::ok_setup() { setup("OK", stock_image(STOCK_IMAGE_OK), COMMAND_OK, nullptr); }

void ButtonControl::cancel_setup() { setup("Cancel", stock_image(STOCK_IMAGE_CANCEL), COMMAND_CANCEL, nullptr); }

void ButtonControl::help_setup(const char* topic)
{
    text_set("Help");
    button_flags |= BUTTON_HELP;
    help_topic_set(topic);
    icon_borrow(stock_image(STOCK_IMAGE_HELP));
}

// Puts a picture of two and a half line heights above a reduced text. With hot tracking 0
// hot_drawing_allowed refuses, so no hot animation starts, and BUTTON_SMALL exempts the button
// from the setting that hides icons.
void ButtonControl::small_style_apply()
{
    icon_position = BUTTON_ICON_ABOVE;
    icon_height_factor = 2.5f;
    icon_width_factor = 2.5f;
    text_zoom_set(0.85);
    borderless_set(true);
    button_flags |= BUTTON_SMALL;
    hot_tracking_set(0);
    transparent_set(true);
    skin_pair_set(0, skin_indexes()[0], k_text_element_small);
    skin_pair_set(2, skin_indexes()[4], k_text_element_small);
}

void ButtonControl::fit_to_text()
{
    flags_set(CONTROL_WIDTH_IS_NATURAL);
    text_layout.margins.left = 1.0;
    text_layout.margins.right = 1.0;
}

// The icon has to go because icon_shown and paint prefer an icon to a glyph. A non-zero glyph also
// gets a margin of a fifth of its rectangle on each side. A button not yet on a window is left for
// its later layout.
void ButtonControl::glyph_set(int32_t g)
{
    if (g == glyph)
        return;
    glyph = g;
    icon.reset();
    if (g != 0)
        glyph_margin = 0.2f;
    if (flag_test(CONTROL_ON_WINDOW)) {
        layout();
        invalidate();
    }
}

void ButtonControl::emphasis_set(float e)
{
    if (e == emphasis)
        return;
    emphasis = e;
    invalidate();
}

// Gives a button without a title its text as title, less the first backtick: "Save `as" becomes
// "Save as", and further backticks stay. A title that exists is kept, so a later change of text
// does not alter it.
void ButtonControl::title_from_text()
{
    if (title_get().length > 0)
        return;
    String t;
    if (text_wide) {
        // The title is 8-bit: a UTF-16 title is kept behind its mark.
        const char16_t* w = text.data_w();
        // The length is in bytes, and each UTF-16 unit takes two.
        const int n = text.length / 2;
        String wide;
        const char16_t mark = 0xFEFF;
        wide.set_w(&mark, 1);
        bool removed = false;
        for (int i = 0; i < n; ++i) {
            if (!removed && w[i] == u'`') {
                removed = true;
                continue;
            }
            String one;
            one.set_w(&w[i], 1);
            wide.append(one);
        }
        t = wide;
    } else {
        bool removed = false;
        for (int i = 0; i < text.length; ++i) {
            if (!removed && text.data[i] == '`') {
                removed = true;
                continue;
            }
            t.append_bytes(&text.data[i], 1);
        }
    }
    if (t.length > 0)
        title_assign(t);
}

// Must run after text and text_wide are both set, since text_wide picks the marking routine and
// the unit size the layout reads the buffer with. The cached layout and text_width belong to the
// old text; -1 makes natural_width_get measure again.
void ButtonControl::text_to_layout()
{
    String marked;
    if (text_wide) {
        shortcut_text_mark_w(marked, text.length > 0 ? text.data_w() : u"");
        text_layout.char_size = 2;
    } else {
        shortcut_text_mark(marked, text.length > 0 ? text.data : "");
        text_layout.char_size = 1;
    }
    text_layout.text_take(marked);
    text_layout.layout_drop();
    text_width = -1;
}

void ButtonControl::relayout_if_shown()
{
    if (is_visible()) {
        layout();
        invalidate();
    }
}

// Stores 8-bit text. The kind of text is recorded before the layout is fed, and the relayout comes
// last so that it measures the new text.
bool ButtonControl::text_set(const char* t)
{
    text_store(text, t);
    text_wide = false;
    text_to_layout();
    title_from_text();
    relayout_if_shown();
    return true;
}

bool ButtonControl::text_set_w(const char16_t* t)
{
    text.set_w(t, units_of(t));
    text_wide = true;
    text_to_layout();
    title_from_text();
    relayout_if_shown();
    return true;
}

// Gives the text in 8-bit form. UTF-16 text is converted to code page 1252, so characters outside
// that page cannot survive; text_get_wide goes the other way with the same page.
String& ButtonControl::text_get(String& out)
{
    if (text_wide)
        wide_to_multibyte(text.data_w(), text.length / 2, out, k_ansi_code_page, nullptr, 0);
    else
        out = text;
    return out;
}

String& ButtonControl::text_get_wide(String& out)
{
    if (text_wide)
        out = text;
    else
        multibyte_to_wide(text.data, text.length, out, k_ansi_code_page);
    return out;
}

bool ButtonControl::context_menu_build(Menu& menu, uint32_t, Point)
{
    if (button_flags & BUTTON_COPY_TEXT_MENU)
        menu.option_add("Copy text to clipboard", COMMAND_COPY_TEXT, nullptr, 0);
    return false;
}

bool ButtonControl::menu_command(int32_t id)
{
    if (id == COMMAND_COPY_TEXT) {
        String t;
        if (text_wide)
            clipboard_set_text_w(text);
        else
            clipboard_set_text(text_get(t));
        return true;
    }
    return Control::menu_command(id);
}

// Offers the picture for use elsewhere, the icon before the glyph. Each has its own opt-out flag,
// so a button that withholds its icon can still offer a glyph.
void ButtonControl::image_offer(ControlImageRequest& request)
{
    if (!(button_flags & BUTTON_NO_MENU_ICON) && icon.pointer && !icon.pointer->is_empty()) {
        request.icon = icon.pointer;
        return;
    }
    if (!(button_flags & BUTTON_NO_MENU_GLYPH) && glyph != 0)
        request.glyph = glyph;
}

// --- Actions ---

bool ButtonControl::drawn_pressed() const
{
    if (flag_test(CONTROL_TRANSPARENT) || flag_test(CONTROL_COLLAPSED))
        return false;
    return pressed_look_mode == 2 || (pressed_look_mode == 1 && (button_flags & BUTTON_PRESSED));
}

// Changes the pressed state; calls that change nothing return at once, so a repeating button
// cannot start twice. Such a button runs its command right here on the press, then asks for timer
// ticks to repeat it. A release just cancels the ticks.
void ButtonControl::pressed_set(bool pressed, uint32_t modifiers)
{
    if (is_pressed() == pressed)
        return;
    if (pressed)
        button_flags |= BUTTON_PRESSED;
    else
        button_flags &= ~BUTTON_PRESSED;
    if (!flag_test(CONTROL_TRANSPARENT) && !flag_test(CONTROL_COLLAPSED))
        invalidate();
    if (repeat_interval == 0)
        return;
    if (!pressed) {
        window_requests_remove(CONTROL_REQUEST_REPEAT);
        return;
    }
    // The first repeat comes after the delay.
    last_click_tick = tick_count() + repeat_delay - repeat_interval;
    // The command may destroy this button, so the repeat is requested only if it still exists.
    const ControlRef self(this);
    command_run(modifiers);
    if (self.alive())
        window_requests_add(CONTROL_REQUEST_REPEAT);
}

// Shows the present state at once and holds it. The update is needed because the sleep blocks the
// thread, and a merely invalidated button would not be painted until afterwards.
void ButtonControl::press_pause(uint32_t ms)
{
    invalidate();
    if (WindowBase* w = parent_get())
        w->update();
    sleep_ms(ms);
}

// Plays a click that did not come from the mouse: pressed for 100 ms, released for 100 ms, then
// the command with no modifiers. Toggle and sticky buttons stay pressed and skip the second pause.
// Transparent and collapsed ones run the command without any pause.
void ButtonControl::click()
{
    if (!parent_get() || is_pressed())
        return;
    if (repeat_interval != 0) {
        const uint32_t now = tick_count();
        // Clicks closer together than the interval are dropped. The signed difference stays right
        // when the tick counter wraps, and it is negative while the stamp lies ahead, as
        // pressed_set leaves it when the delay exceeds the interval.
        if (int32_t(now - last_click_tick) < int32_t(repeat_interval))
            return;
        last_click_tick = now;
    }
    const ControlRef self(this);
    const bool shows = !flag_test(CONTROL_TRANSPARENT) && !flag_test(CONTROL_COLLAPSED);
    if (shows) {
        button_flags |= BUTTON_PRESSED;
        press_pause(k_click_pause_ms);
        if (!self.alive())
            return;
        if (!(button_flags & (BUTTON_TOGGLE | BUTTON_STICKY))) {
            button_flags &= ~BUTTON_PRESSED;
            press_pause(k_click_pause_ms);
            if (!self.alive())
                return;
        }
    }
    command_run(0);
}

// Draws attention to the button by showing it pressed for 150 ms. No command is run.
void ButtonControl::flash_press()
{
    if (!is_visible_enabled())
        return;
    const ControlRef self(this);
    button_flags |= BUTTON_PRESSED;
    press_pause(k_flash_pause_ms);
    if (!self.alive())
        return;
    button_flags &= ~BUTTON_PRESSED;
    invalidate();
}

// The common end of every way to click. The hook comes first and can consume the click, then a
// help button opens its help, and only then is a command chosen and routed. Each call out may
// destroy the button, hence the checks between them.
void ButtonControl::command_run(uint32_t modifiers)
{
    const ControlRef self(this);
    if (click_hook())
        return;
    if (!self.alive())
        return;
    if (button_flags & BUTTON_HELP) {
        help_show_own();
        return;
    }
    int32_t id = command;
    // Exactly one modifier selects its own command, even if that is COMMAND_NONE. Combinations
    // such as Shift with Ctrl match no case and keep the plain command.
    switch (modifiers & 7) {
    case MOUSE_SHIFT: id = command_shift; break;
    case MOUSE_CTRL: id = command_ctrl; break;
    case MOUSE_ALT: id = command_alt; break;
    default: break;
    }
    // Inside another control the command is sent directly, so its result is known: when it is
    // handled the routing ends, otherwise the click is reported. A button without an owner posts
    // its command and does not wait.
    if (Control* owner = subcontrol_owner_get()) {
        // No command (11000) is never sent; the owners still hear of the
        // click.
        if (id != COMMAND_NONE && owner->command_send(id, 0))
            return;
        if (!self.alive())
            return;
        // Walks outwards until an owner returns true, as an override like BreadcrumbControl's can.
        // The owner is guarded as well as the button, because the next step reads its own owner.
        // If none takes the click, the window is told.
        for (Control* o = owner; o; o = o->subcontrol_owner_get()) {
            const ControlRef up(o);
            if (o->subcontrol_clicked(this))
                return;
            if (!self.alive() || !up.alive())
                return;
        }
        if (WindowBase* w = parent_get())
            w->button_clicked(this);
        return;
    }
    if (id != COMMAND_NONE)
        command_post(id, 0);
}

// Gives the lightness factor for this moment and also moves the state on when the animation has
// run out. Brightening takes 250 ms and fading 500 ms: 125 ms in, t is 0.5 when brightening and
// 0.75 when fading.
double ButtonControl::hot_factor_get()
{
    switch (hot_state) {
    case BUTTON_HOT_IDLE: return 1.0;
    case BUTTON_HOT_FULL: return BUTTON_HOT_LIGHTNESS;
    default: break;
    }
    // Unsigned subtraction gives the true elapsed time even across a wrap of the tick counter.
    const double elapsed = double(uint32_t(tick_count() - hot_start_tick));
    double t = elapsed * (hot_state == BUTTON_HOT_BRIGHTENING ? 0.004 : 0.002);
    if (t > 1.0) {
        if (hot_state == BUTTON_HOT_BRIGHTENING) {
            hot_state = BUTTON_HOT_FULL;
            t = 1.0;
        } else {
            hot_state = BUTTON_HOT_IDLE;
            t = 0.0;
        }
    } else if (hot_state == BUTTON_HOT_FADING) {
        t = 1.0 - t;
    }
    return 1.0 + (BUTTON_HOT_LIGHTNESS - 1.0) * t;
}

// --- Input ---

bool ButtonControl::mouse_down(int, int, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED)) {
        system_sound_play_hand();
        return false;
    }
    bool pressed = true;
    if ((button_flags & BUTTON_TOGGLE) && !(button_flags & BUTTON_STICKY))
        pressed = !is_pressed();
    const ControlRef self(this);
    pressed_set(pressed, flags & 7);
    if (!self.alive())
        return true;
    if (WindowBase* w = parent_get())
        w->control_pressed(this);
    if (!self.alive())
        return true;
    if (Control* owner = subcontrol_owner_get())
        owner->subcontrol_pressed(this);
    return true;
}

// Toggle and sticky buttons keep their state on release, so they leave the event alone. For the
// others the window hears of the release before the pressed flag is cleared.
bool ButtonControl::mouse_up(int, int, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED) || (button_flags & (BUTTON_TOGGLE | BUTTON_STICKY)))
        return false;
    const ControlRef self(this);
    if (WindowBase* w = parent_get())
        w->control_released(this);
    if (self.alive())
        pressed_set(false, flags & 7);
    return true;
}

// The mouse click proper, where the command runs. A modifier listed in blocking_modifiers makes
// the button decline the click.
bool ButtonControl::click(int, int, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED) || (flags & blocking_modifiers & 7))
        return false;
    const ControlRef self(this);
    if (button_flags & BUTTON_CLICK_FOCUSES) {
        focus_set(true);
        if (!self.alive())
            return true;
    }
    // A repeating button ran its command when it was pressed; running it here too would add one
    // more on release.
    if (repeat_interval != 0)
        return true;
    command_run(flags & 7);
    return true;
}

bool ButtonControl::double_click(int, int, uint32_t flags)
{
    if (command_double == COMMAND_NONE || flag_test(CONTROL_DISABLED) || (flags & blocking_modifiers & 7))
        return false;
    command_post(command_double, 0);
    return true;
}

void ButtonControl::mouse_enter(int, int, uint32_t)
{
    if (marching_outline)
        window_requests_add(CONTROL_REQUEST_OUTLINE);
}

// Ends the marching outline and, except for toggle and sticky buttons, the press. For a repeating
// button clearing the press also cancels the repeat request.
void ButtonControl::mouse_leave()
{
    if (window_requests_get() & CONTROL_REQUEST_OUTLINE) {
        window_requests_remove(CONTROL_REQUEST_OUTLINE);
        invalidate();
    }
    if (!(button_flags & (BUTTON_TOGGLE | BUTTON_STICKY)))
        pressed_set(false, 0);
}

// Clears a press whose release never arrived here: a move without the left button means it has
// been let go. The event is not consumed.
bool ButtonControl::mouse_move(int, int, uint32_t flags)
{
    // Flag 8: the left button is still down.
    if (!(button_flags & (BUTTON_TOGGLE | BUTTON_STICKY)) && !(flags & 8))
        pressed_set(false, 0);
    return false;
}

// Enter and Space work only without modifiers. A repeating button is just pressed, and timer_tick
// releases it once the key is no longer held; an ordinary one plays the whole click.
bool ButtonControl::key_down(uint32_t key, uint32_t modifiers)
{
    if ((key != k_key_enter && key != k_key_space) || (modifiers & 7))
        return false;
    if (repeat_interval != 0)
        pressed_set(true, 0);
    else
        click();
    return true;
}

bool ButtonControl::hotkey_command(int id)
{
    if (id != hotkey_id || !is_visible_enabled())
        return false;
    click();
    return true;
}

// Mode 2 allows the hot look outright, mode 1 leaves it to the setting, and other modes rule it
// out.
bool ButtonControl::hot_drawing_allowed()
{
    const uint32_t mode = hot_tracking_get();
    return mode == 2 || (mode == 1 && setting_get_bool(SETTING_ID_SEPARATE_HOT));
}

// Starts brightening or fading, or jumps to the end state when animation is switched off. The base
// is told in every case, even if no hot look is drawn. States already on the wanted side are left
// alone, so repeated calls do not restart the animation.
void ButtonControl::hot_set(bool on)
{
    Control::hot_set(on);
    if (!hot_drawing_allowed())
        return;
    if (on) {
        if (flag_test(CONTROL_DISABLED) || hot_state == BUTTON_HOT_FULL || hot_state == BUTTON_HOT_BRIGHTENING)
            return;
        if (button_flags & BUTTON_NO_HOT_ANIMATION) {
            hot_state = BUTTON_HOT_FULL;
        } else {
            hot_state = BUTTON_HOT_BRIGHTENING;
            hot_start_tick = tick_count();
            window_requests_add(CONTROL_REQUEST_ANIMATION);
        }
    } else {
        if (hot_state != BUTTON_HOT_FULL && hot_state != BUTTON_HOT_BRIGHTENING)
            return;
        if (button_flags & BUTTON_NO_HOT_ANIMATION) {
            hot_state = BUTTON_HOT_IDLE;
        } else {
            hot_state = BUTTON_HOT_FADING;
            hot_start_tick = tick_count();
            window_requests_add(CONTROL_REQUEST_ANIMATION);
        }
    }
    invalidate();
}

void ButtonControl::focus_changed(bool focused)
{
    if (!focused && !(button_flags & (BUTTON_TOGGLE | BUTTON_STICKY)))
        pressed_set(false, 0);
}

// A disabled button drops its hot look at once instead of fading, and gives up all timer work
// before the base hears of the change.
void ButtonControl::enabled_changed(bool enabled)
{
    if (!enabled) {
        hot_state = BUTTON_HOT_IDLE;
        window_requests_remove(CONTROL_REQUEST_ANIMATION | CONTROL_REQUEST_REPEAT | CONTROL_REQUEST_OUTLINE);
        invalidate();
    }
    Control::enabled_changed(enabled);
}

void ButtonControl::pressed_clear()
{
    if (!(button_flags & (BUTTON_TOGGLE | BUTTON_STICKY)))
        pressed_set(false, 0);
}

// Drives outline, hot animation and repeat, each only while its window request is set.
void ButtonControl::timer_tick()
{
    const uint32_t requests = window_requests_get();
    const ControlRef self(this);
    if ((requests & CONTROL_REQUEST_OUTLINE) && Pen::marching_due())
        invalidate();
    if (requests & CONTROL_REQUEST_ANIMATION) {
        // An animation that has reached its end state gives up its ticks here, one tick after
        // hot_factor_get ended it.
        if (hot_state == BUTTON_HOT_IDLE || hot_state == BUTTON_HOT_FULL) {
            window_requests_remove(CONTROL_REQUEST_ANIMATION);
        } else {
            // Called for its effect on hot_state, not for the result: the animation then ends even
            // if the button is not being painted.
            hot_factor_get();
            invalidate();
        }
    }
    if ((requests & CONTROL_REQUEST_REPEAT) && is_pressed() && repeat_interval != 0) {
        // The real key state is polled because the press may have come from the mouse, Space or
        // Enter, and the release may go elsewhere. With none of them down the repeat stops.
        const bool held = key_down_async(PF_VK_LBUTTON) || key_down_async(PF_VK_SPACE) ||
                          key_down_async(PF_VK_RETURN);
        if (!held) {
            window_requests_remove(CONTROL_REQUEST_REPEAT);
            pressed_set(false, 0);
            return;
        }
        const uint32_t now = tick_count();
        if (!flag_test(CONTROL_DISABLED) && int32_t(now - last_click_tick) >= int32_t(repeat_interval)) {
            // Stamped before the command runs, since the button may not exist afterwards.
            last_click_tick = now;
            command_run(key_down_async(PF_VK_SHIFT) ? MOUSE_SHIFT : 0);
        }
    }
}

// Stores lower-case a to z as capitals, so 'k' is kept as 'K', and mnemonic_accepts compares
// exactly with that. Going through uint8_t keeps a byte such as 0xE9 from being sign-extended to
// 0xFFE9.
void ButtonControl::shortcut_char_set(char c)
{
    shortcut_char = (c >= 'a' && c <= 'z') ? char16_t(c - 'a' + 'A') : char16_t(uint8_t(c));
}

bool ButtonControl::mnemonic_accepts(char16_t c)
{
    if (shortcut_char == 0 || c != shortcut_char || !is_visible_enabled())
        return false;
    click();
    return true;
}

// --- Layout and measurement ---

void ButtonControl::relayout(uint32_t flags)
{
    Control::relayout(flags);
    control_line_height_ensure(*this);
    text_layout.font_set(font_get());
    text_layout.dc_set(&measure_dc_get(parent_get()));
    // The same font may have new pixels (the desktop's DPI changed): the
    // text is measured again.
    text_layout.layout_drop();
    text_width = -1;
    layout();
}

void ButtonControl::window_attached() { text_layout.dc_set(&measure_dc_get(parent_get())); }

// Splits the inner area between picture and text, then moves the picture towards the text.
// Rectangles include their right and bottom edges, hence the -1 and +1. An icon_rect ending at -1
// is empty and means no picture.
void ButtonControl::layout()
{
    if (!parent_get())
        return;
    Control::layout();
    text_rect = inner_rect();
    icon_rect = Rect(0, 0, -1, -1);
    const bool has_text = text.length > 0;
    if (icon_shown()) {
        const int iw = icon_width_get();
        const int ih = icon_height_get();
        const int gap = has_text ? icon_gap_get() : 0;
        const Rect in = inner_rect();
        if (icon_position == BUTTON_ICON_LEFT || icon_position == BUTTON_ICON_RIGHT) {
            int top = in.top;
            const int room = in.bottom - in.top + 1;
            if (room > ih)
                top += (room - ih) / 2;
            if (icon_position == BUTTON_ICON_LEFT) {
                icon_rect = Rect(in.left, top, in.left + iw - 1, top + ih - 1);
                // The text gets what the icon and the gap leave. In an inner width of 0 to 99 with
                // a 16-pixel icon and a gap of 1, the icon takes 0 to 15 and the text starts at
                // 17.
                text_rect.left += iw + gap;
            } else {
                icon_rect = Rect(in.right - iw + 1, top, in.right, top + ih - 1);
                text_rect.right -= iw + gap;
            }
        } else {
            const int left = in.left + std::max(0, (in.right - in.left + 1 - iw) / 2);
            if (icon_position == BUTTON_ICON_ABOVE) {
                icon_rect = Rect(left, in.top, left + iw - 1, in.top + ih - 1);
                text_rect.top += ih;
            } else {
                icon_rect = Rect(left, in.bottom - ih + 1, left + iw - 1, in.bottom);
                text_rect.bottom -= ih;
            }
        }
        icon_rect.make_square();
        // An icon or glyph alone is centred across the button, not put at
        // the side where a text would follow it.
        if (!has_text && (icon_position == BUTTON_ICON_LEFT || icon_position == BUTTON_ICON_RIGHT)) {
            const int free_w = (in.right - in.left + 1) - (icon_rect.right - icon_rect.left + 1);
            if (free_w > 0)
                icon_rect.offset_xy(icon_position == BUTTON_ICON_LEFT ? free_w / 2 : -(free_w / 2), 0);
        }
    }
    // At least one pixel is kept for a button too small for its picture, where the remaining
    // rectangle may be empty or inverted.
    text_layout.width_set(std::max(1, text_rect.right - text_rect.left + 1));
    text_layout.height_limit = std::max(1, text_rect.bottom - text_rect.top + 1);
    if (icon_rect.is_empty() || !has_text)
        return;
    if (icon_position == BUTTON_ICON_ABOVE || icon_position == BUTTON_ICON_BELOW) {
        // Icon and text centred together.
        const int free_h = (text_rect.bottom - text_rect.top + 1) - text_layout.content_height_with_margins();
        // The icon moves by the same half of the free height that text_draw puts above the text.
        // With 40 pixels of room and a text 20 high, both move down by 10 and stay together.
        if (free_h > 0) {
            const int d = free_h / 2;
            icon_rect.offset_xy(0, icon_position == BUTTON_ICON_ABOVE ? d : -d);
        }
    } else if (text_layout.format_code != FORMAT_LEFT) {
        // A width cached by natural_width_get is used if there is one, otherwise the text is
        // measured at the present limit. With a text area of 83 pixels and 43 used, 40 are free
        // and the icon moves 20 towards the text.
        const int used = (text_width >= 0 ? text_width : text_layout.text_width_max()) +
                         text_layout.margins.width_px(parent_get());
        const int free_w = (text_rect.right - text_rect.left + 1) - used;
        if (free_w > 0) {
            const int d = free_w / 2;
            icon_rect.offset_xy(icon_position == BUTTON_ICON_LEFT ? d : -d, 0);
        }
    }
}

// In orientation 1 the text lines, margins and borders add up; a side icon can only raise the line
// part, one above or below is added in full. One line of 16, margins of 4, a border of 1 and an
// icon 40 high above it give 62.
int ButtonControl::min_height_get(int width)
{
    if (orientation != 1)
        return text_layout.content_height_with_margins() + Control::min_height_get(width);
    int h = lines * line_height_get();
    const bool shown = icon_shown();
    if (shown && (icon_position == BUTTON_ICON_LEFT || icon_position == BUTTON_ICON_RIGHT))
        h = std::max(h, icon_height_get());
    h += text_layout.margins.height_px(parent_get()) + 2 * border_width_get();
    if (shown && (icon_position == BUTTON_ICON_ABOVE || icon_position == BUTTON_ICON_BELOW))
        h += icon_height_get();
    return h;
}

// The width at which the text need not wrap. A text of 50, margins of 8, a side icon of 16, a gap
// of 1 and borders of 1 give 77; with the icon above, the wider of 58 and 16 counts, giving 60.
int ButtonControl::natural_width_get()
{
    WindowBase* w = parent_get();
    if (!w)
        return 0;
    if (orientation != 1)
        return line_height_get() + 2 * border_width_get();
    // Measured once and cached until text or font changes. The width limit is lifted for this and
    // then restored, because layout set it for the actual button and drawing relies on it.
    if (text_width < 0) {
        text_layout.dc_set(&measure_dc_get(w));
        const int32_t keep = text_layout.width_limit;
        text_layout.width_set(TEXT_NO_LIMIT);
        text_width = text.length > 0 ? text_layout.text_width_max() : 0;
        text_layout.width_set(keep);
    }
    int width = text_width + text_layout.margins.width_px(w);
    if (icon_shown()) {
        const int iw = icon_width_get();
        if (icon_position == BUTTON_ICON_LEFT || icon_position == BUTTON_ICON_RIGHT)
            width += iw + (text.length > 0 ? icon_gap_get() : 0);
        else
            width = std::max(width, iw);
    }
    return width + 2 * border_width_get();
}

int ButtonControl::inner_height_get() const
{
    return Control::inner_height_get() - text_layout.margins.height_px(parent_get());
}

// --- Painting ---

bool ButtonControl::default_border_shown()
{
    if (!(button_flags & BUTTON_DEFAULT))
        return false;
    const uint32_t text_element = skin_text_index();
    if (text_element != SKIN_BUTTON_TEXT && text_element != SKIN_METER_FG)
        return false;
    // Another button holding the focus takes the default look away: Enter
    // presses the focused button.
    const WindowBase* w = parent_get();
    const Control* focused = w ? w->focused_control_get() : nullptr;
    return !focused || focused->type_get() != CONTROL_TYPE_BUTTON;
}

// Draws the text in one colour, centred vertically in orientation 1. The colour is set on each
// call because paint may draw the text twice. A pressed button shifts it by one pixel, as paint
// shifts the icon.
void ButtonControl::text_draw(DeviceContext& dc, uint32_t colour, bool pressed)
{
    if (text.length == 0)
        return;
    text_layout.text_colour = colour;
    int x = text_rect.left;
    int y = text_rect.top;
    if (orientation == 1) {
        const int block = text_layout.content_height_with_margins();
        y = text_rect.top + std::max(0, ((text_rect.bottom - text_rect.top + 1) - block) / 2);
    }
    if (pressed) {
        ++x;
        ++y;
    }
    text_layout.dc_set(&measure_dc_get(parent_get()));
    text_layout.draw(&dc, x, y);
}

// Paints from back to front: background, default border, progress band, picture, text, then an
// outline or focus frame. It relies on the rectangles of the last layout.
void ButtonControl::paint(DeviceContext& dc)
{
    Rect r = outer_rect();
    if (r.is_empty())
        return;
    Color text_colour = skin_color_get(int(skin_text_index()));
    const double shade = focus_shade_get();
    if (shade != 1.0)
        text_colour = text_colour.lightness_scaled(shade);
    const bool pressed = drawn_pressed();
    double factor = double(emphasis) * shade;
    // A pressed button is darkened to 0.96 and takes the hot lightness only if that was fully
    // reached; a running animation is ignored while it is pressed.
    if (pressed) {
        if (hot_state == BUTTON_HOT_FULL)
            factor *= BUTTON_HOT_LIGHTNESS;
        factor *= k_pressed_lightness;
    } else if (hot_state != BUTTON_HOT_IDLE) {
        factor *= hot_factor_get();
    }
    text_colour = text_colour.lightness_scaled(factor);

    const bool see_through = flag_test(CONTROL_TRANSPARENT) || flag_test(CONTROL_COLLAPSED);
    const bool highlighted = (button_flags & BUTTON_HIGHLIGHTED) != 0;
    // A transparent or collapsed button gets a background only while it is hot and has both the
    // hot-background and the highlighted flag.
    if (!see_through ||
        (hot_state != BUTTON_HOT_IDLE && (button_flags & (BUTTON_HOT_BACKGROUND | BUTTON_HIGHLIGHTED)) ==
                                             (BUTTON_HOT_BACKGROUND | BUTTON_HIGHLIGHTED))) {
        if (!highlighted) {
            // Without a background the rest is not painted either.
            if (!background_draw(dc, pressed ? 1 : 0, r, factor))
                return;
            if (see_through)
                text_colour = skin_color_get(int(skin_indexes()[7]));
        } else {
            if (const Surface* s = skin_element_get(SKIN_HIGHLIGHT_BACKGROUND))
                dc.surface_paint(r, *s, 0, factor);
            text_colour = skin_color_get(SKIN_HIGHLIGHT_TEXT);
        }
    }

    // The default border, unless another button holds the focus.
    if (default_border_shown()) {
        if (const Surface* s = skin_element_get(SKIN_DEFAULT_BUTTON_BORDER)) {
            uint32_t f = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 2 : 0;
            if (flag_test(CONTROL_ROUNDED))
                f |= 16;
            dc.surface_border_draw(r, *s, std::max(1, border_width_get()), f, factor);
        }
    }

    r.deflate(border_width_get());
    if (progress > 0.0) {
        Rect band = r;
        // Progress is a fraction and is capped at 1. At 0.25 in a width of 200 the band is 50
        // pixels wide and ends at left + 49.
        band.right = band.left + round_int(double(r.right - r.left + 1) * std::min(progress, 1.0)) - 1;
        dc.rect_fill(band, skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value);
    }

    if (icon_shown() && !icon_rect.is_empty()) {
        Rect ir = icon_rect;
        // A plain icon at factor 1 fills its rectangle. Scaled icons and glyphs are inset on each
        // side: with a margin of 0.2, a width of 20 loses 4 left and right and leaves 12.
        if (icon_height_factor != 1.0f || icon_width_factor != 1.0f || glyph != 0) {
            const int mx = int(double(ir.right - ir.left + 1) * glyph_margin);
            const int my = int(double(ir.bottom - ir.top + 1) * glyph_margin);
            ir = Rect(ir.left + mx, ir.top + my, ir.right - mx, ir.bottom - my);
        }
        if (pressed)
            ir.offset_xy(1, 1);
        if (icon.pointer) {
            const uint32_t flags = 1u | (flag_test(CONTROL_DISABLED) ? 4u : 0u);
            dc.icon_draw(*icon.pointer, ir, flags, setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY), 1.0);
        } else if (glyph != 0) {
            glyph_draw(dc, glyph, ir, text_colour.value);
        }
    }

    text_draw(dc, text_colour.value, pressed);
    // The text is drawn again in the highlight colour, clipped to the band, so a letter crossing
    // the band's edge changes colour at exactly that point. The clip has to be popped before the
    // outlines are drawn.
    if (progress > 0.0) {
        Rect band = r;
        band.right = band.left + round_int(double(r.right - r.left + 1) * std::min(progress, 1.0)) - 1;
        dc.clip_push_rect(band);
        text_draw(dc, skin_color_get(SKIN_HIGHLIGHT_TEXT).value, pressed);
        dc.clip_pop();
    }

    if (flag_test(CONTROL_ROUNDED)) {
        // The frame is drawn in by a quarter of the height at each end to clear the rounded
        // corners: 6 pixels for a height of 24.
        const int inset = (r.bottom - r.top + 1) / 4;
        r.left += inset;
        r.right -= inset;
    }
    // The marching outline takes the place of the focus frame while the mouse is over the button,
    // so the two are not drawn together.
    if (marching_outline && (window_requests_get() & CONTROL_REQUEST_OUTLINE)) {
        Pen pen;
        pen.create_marching(text_colour.value, 1);
        dc.rect_outline(r, pen);
    } else if (flag_test(CONTROL_FOCUSED) &&
               (flag_test(CONTROL_TRANSPARENT) || !setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE))) {
        Pen pen;
        pen.create_dotted(text_colour.value, &dc);
        Rect fr = r;
        fr.deflate(1);
        dc.frame_draw(fr, pen);
    }
}

} // namespace kx
