// ColorEditControl: the colour swatch with its picker button.

#include "controls/pickers/kx_color_edit.h"

#include "core/values/kx_color.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_skin.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kx {

namespace {

// The button's symbol: the small down-pointing drop arrow.
constexpr int32_t k_button_glyph = 31;
constexpr int k_image_choose = 2092;
constexpr int k_image_copy = 2073;
constexpr int k_image_paste = 2078;
constexpr int k_image_undo = 2080;

// Copies the bytes out while the String returned by the Var is still alive. A null data pointer is
// replaced by "", since std::string may not be built from null.
std::string text_of(const Var& v)
{
    const String s = v.as_string();
    return std::string(s.data ? s.data : "", size_t(s.length));
}

} // namespace

// Every form other than COLOR_VALUE_DECIMAL gives hexadecimal. Red comes first in the text
// although it is the low byte of the word: 0x000080FF reads "FF8000" or "255,128,0". The longest
// text has 11 characters, well inside the buffer.
String color_value_text(uint32_t colour, int32_t form)
{
    const Color c(colour);
    char buf[32];
    if (form == COLOR_VALUE_DECIMAL)
        std::snprintf(buf, sizeof buf, "%d,%d,%d", c.red(), c.green(), c.blue());
    else
        std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.red(), c.green(), c.blue());
    String out;
    out.set(buf, int(std::char_traits<char>::length(buf)));
    return out;
}

ColorEditControl::ColorEditControl()
{
    type = CONTROL_TYPE_COLOR_EDIT;
    // The swatch sits on the surface of an ordinary edit field, as the
    // fields beside it do.
    skin_pair_set(0, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    button.glyph_set(k_button_glyph);
    // The focus stays with the field itself, whose key_down handles the shortcuts.
    button.focusable_set(false);
    subcontrol_add(&button);
    button.enabled_set(dialog_slots().color_picker != nullptr);
}

// The undo list comes along, while picker_running starts false again, so a copy made during a pick
// can open its own picker. The copied button still has to be added to this control.
ColorEditControl::ColorEditControl(const ColorEditControl& other)
    : Control(other), color(other.color), change_command(other.change_command), undo(other.undo),
      value_form(other.value_form), button(other.button)
{
    subcontrol_add(&button);
}

ColorEditControl::~ColorEditControl() = default;

void ColorEditControl::subcontrols_register()
{
    // The owner test makes a repeated call harmless: a button that already belongs here is not
    // added twice.
    if (button.subcontrol_owner_get() != this)
        subcontrol_add(&button);
}

void ColorEditControl::window_attaching() { button.parent_set(parent_get()); }

// ===== Colour =====

void ColorEditControl::undo_record()
{
    // A colour already in the list moves to the front instead of appearing twice: with B current,
    // [A, B, C] becomes [B, A, C]. One match is enough, since this keeps the list free of
    // duplicates.
    for (int i = 0; i < undo.count; ++i) {
        if (*undo.at(i) == color) {
            undo.remove(i);
            break;
        }
    }
    undo.insert(0, color);
    while (undo.count > COLOR_UNDO_MAX)
        undo.remove(undo.count - 1);
}

void ColorEditControl::color_set(uint32_t value, uint32_t flags)
{
    // Must come before the assignment below, because undo_record stores the colour that is about
    // to be replaced.
    if (!(flags & COLOR_SET_NO_UNDO))
        undo_record();
    // Catches the no-colour value and anything else beyond 24 bits: 0xFFFFFFFF is stored as 0.
    if (value & 0xFF000000u)
        value = 0;
    color = value;
    if (!(flags & COLOR_SET_QUIET))
        changed();
    else
        invalidate();
}

void ColorEditControl::changed()
{
    WindowBase* w = parent_get();
    if (change_command > 0 && w)
        (void)command_post(change_command, 0);
    // A cross-cast: the hooks are no base of WindowBase, so this finds them only in a window class
    // that derives from both, and gives null for a null window. The hook is called whether or not
    // a change command is set.
    if (auto* hooks = dynamic_cast<ColorEditWindowHooks*>(w))
        hooks->color_control_changed(this);
    invalidate();
}

void ColorEditControl::colors_swap(ColorEditControl& other)
{
    // Kept aside because the first color_set overwrites it. Both controls record an undo step and
    // give notice, this one first.
    const uint32_t mine = color;
    color_set(other.color, 0);
    other.color_set(mine, 0);
}

bool ColorEditControl::copy()
{
    return Color::to_clipboard(Color(color & 0xFFFFFFu));
}

bool ColorEditControl::paste()
{
    // Text that is no colour gives the no-colour value, which color_set
    // turns into black.
    color_set(Color::from_clipboard(), 0);
    return true;
}

bool ColorEditControl::undo_step()
{
    if (undo.count == 0)
        return false;
    // Read out before the removal, as at() points into the list. The replaced colour is not
    // recorded, so there is no redo: at C with [B, A], one step gives B with [A] left.
    const uint32_t previous = *undo.at(0);
    undo.remove(0);
    color_set(previous, COLOR_SET_NO_UNDO);
    return true;
}

bool ColorEditControl::picker_open()
{
    const DialogSlots& slots = dialog_slots();
    // picker_running turns away a second call that arrives while the picker is still open, for
    // example from another click or key.
    if (picker_running || !is_visible_enabled() || !slots.color_picker)
        return false;
    focus_set(true);
    ColorPickerRequest request;
    request.owner = parent_get();
    request.rect = outer_rect();
    if (request.owner)
        request.owner->rect_window_to_screen(request.rect);
    request.colour = color;
    // The control may be destroyed while the picker runs. The reference tells so afterwards, and
    // then no member may be touched, not even picker_running.
    const ControlRef self(this);
    picker_running = true;
    const bool chosen = slots.color_picker(request);
    if (!self.alive())
        return chosen;
    picker_running = false;
    if (chosen) {
        color_set(request.colour, 0);
        focus_set(true);
    }
    return chosen;
}

// ===== Value =====

bool ColorEditControl::color_read(const Var& v, int32_t form, uint32_t& out)
{
    // Set first, so that each failing return below leaves black in out.
    out = 0;
    if (form == COLOR_VALUE_NUMBER) {
        out = v.as_unsigned();
        return true;
    }
    std::string t = text_of(v);
    const size_t a = t.find_first_not_of(" \t\r\n");
    const size_t b = t.find_last_not_of(" \t\r\n");
    // Text of blanks alone has to be caught here, since substr throws when its start is npos. For
    // " 12 " a is 1 and b is 2, which keeps two characters.
    t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    Color c;
    if (form == COLOR_VALUE_HEX) {
        if (!t.empty() && t[0] == '#')
            t.erase(0, 1);
        // Checked before parsing: "#FF8000" passes with its six digits, while eight digits or a
        // second '#' are refused.
        if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        if (!c.parse_hex(t.c_str()))
            return false;
    } else if (!c.parse_rgb_triple(t.c_str())) {
        return false;
    }
    out = c.value & 0xFFFFFFu;
    return true;
}

void ColorEditControl::value_get(Var& out)
{
    if (value_form == COLOR_VALUE_NUMBER)
        out.set_int(int32_t(color));
    else
        out.set_string(color_value_text(color, value_form));
}

bool ColorEditControl::value_set(const Var& v)
{
    // Stays 0 when the value does not read, so such a value shows as black and the call still
    // returns true. The undo list is left as it is.
    uint32_t c = 0;
    (void)color_read(v, value_form, c);
    color_set(c, COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
    return true;
}

bool ColorEditControl::is_default() { return default_value_get().as_unsigned() == color; }

// ===== Layout and paint =====

int ColorEditControl::natural_width_get()
{
    const int h = min_height_get(0);
    if (!parent_get())
        return h;
    // The swatch adds 0.3 of the scaled dpi to the height: at 96 that is 28.8, rounded to 29.
    return h + int(std::lround(0.3 * measure_dc_get().dpi_x_scaled()));
}

void ColorEditControl::layout()
{
    Control::layout();
    if (!is_visible())
        return;
    const Rect own = outer_rect();
    Rect b = own;
    // Right edges are inclusive, hence the + 1: with right at 100 and a width of 20, the button
    // covers 81 to 100.
    b.left = own.right - std::max(0, button.natural_width_get()) + 1;
    button.rect_set(b);
}

void ColorEditControl::paint(DeviceContext& dc)
{
    // The field's surface first: the border round the swatch and the gap
    // before the button.
    paint_background(dc);
    Rect r = outer_rect();
    const int border = border_width_get();
    r.deflate(border);
    const Rect b = button.outer_rect();
    // Leaves one column of surface between the two: a button starting at 81 ends the swatch at 79.
    if (button.is_visible() && b.left <= r.right)
        r.right = b.left - 2;
    if (r.right < r.left || r.bottom < r.top)
        return;
    Color fill(color);
    if (flag_test(CONTROL_DISABLED))
        fill = fill.lightened(-0.15);
    (void)dc.rect_fill(r, fill.value & 0xFFFFFFu);
    if (flag_test(CONTROL_FOCUSED)) {
        // A dotted hairline in the colour's half-inverse, so it shows on
        // any colour.
        Rect f = r;
        f.deflate(border + 1);
        if (f.right >= f.left && f.bottom >= f.top) {
            Pen pen;
            if (pen.create_dotted(Color(color).inverted_half().value & 0xFFFFFFu, &dc))
                (void)dc.rect_outline(f, pen);
        }
    }
}

// ===== Menu and keys =====

bool ColorEditControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // A disabled field offers only the entries of the base class.
    if (!flag_test(CONTROL_DISABLED)) {
        menu.separator_add();
        menu.option_add("Choose color\tSpacebar", COLOR_COMMAND_CHOOSE, stock_image(k_image_choose),
                        dialog_slots().color_picker ? 0 : MENU_DISABLED);
        menu.option_add("Copy color\tCtrl+C", COLOR_COMMAND_COPY, stock_image(k_image_copy), 0);
        menu.option_add("Paste color\tCtrl+V", COLOR_COMMAND_PASTE, stock_image(k_image_paste), 0);
        if (undo.count > 0)
            menu.option_add("Undo\tCtrl+Z", COLOR_COMMAND_UNDO, stock_image(k_image_undo), 0);
    }
    return Control::context_menu_build(menu, source, at);
}

bool ColorEditControl::menu_command(int id)
{
    switch (id) {
    case COLOR_COMMAND_CHOOSE: (void)picker_open(); return true;
    case COLOR_COMMAND_COPY: (void)copy(); return true;
    case COLOR_COMMAND_PASTE: (void)paste(); return true;
    case COLOR_COMMAND_UNDO: (void)undo_step(); return true;
    default: return Control::menu_command(id);
    }
}

bool ColorEditControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Tested before the modifiers, so these keys open the picker with Ctrl held as well.
    if (key == KEY_SPACE || key == KEY_DOWN) {
        (void)picker_open();
        return true;
    }
    if (modifiers & KEY_MOD_CTRL) {
        switch (key) {
        case 'C': (void)copy(); return true;
        case 'V': (void)paste(); return true;
        case 'Z': (void)undo_step(); return true;
        default: break;
        }
    }
    return false;
}

bool ColorEditControl::click(int, int, uint32_t)
{
    // The field takes the focus even while no picker can open, so that its
    // keys (copy, paste, undo) work after a click.
    if (can_take_focus())
        focus_set(true);
    (void)picker_open();
    return true;
}

bool ColorEditControl::subcontrol_clicked(Control* c)
{
    if (c == &button) {
        (void)picker_open();
        return true;
    }
    return Control::subcontrol_clicked(c);
}

void ColorEditControl::activate() { (void)picker_open(); }

// ===== Settings =====

bool ColorEditControl::state_exchange(Serializer& s)
{
    // The base result is what the caller gets on each path; whether the colour itself was
    // exchanged is not reported. Without a settings key the colour is not exchanged at all.
    const bool r = Control::state_exchange(s);
    const String& key = settings_key_get();
    if (key.length == 0)
        return r;
    const std::string name(key.data, size_t(key.length));
    int value = int(color);
    if (s.saving) {
        (void)s.exchange_int(name.c_str(), value);
        return r;
    }
    // Loading starts from the default, not from the current colour, so the default stands if the
    // exchange leaves value alone.
    value = default_value_get().as_int();
    (void)s.exchange_int(name.c_str(), value);
    color_set(uint32_t(value), COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
    // Undo must not lead back to colours from before the load.
    undo.clear();
    return r;
}

} // namespace kx
