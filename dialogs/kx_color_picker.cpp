// The colour preview swatch, the colour picker window and its slot.

#include "dialogs/kx_color_picker.h"

#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_device_context.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {

// ===== ColorPreviewControl =====

ColorPreviewControl::ColorPreviewControl() { name_set("Color Preview"); }

ColorPreviewControl::~ColorPreviewControl() = default;

// A null pointer counts as empty text. The flag bit is recomputed from the stored length on each
// call, so clearing the text also stops paint from drawing a caption.
bool ColorPreviewControl::caption_set(const char* text)
{
    caption.set(text ? text : "", text ? int(std::strlen(text)) : 0);
    if (caption.length > 0)
        flags |= COLOR_PREVIEW_CAPTION;
    else
        flags &= ~COLOR_PREVIEW_CAPTION;
    invalidate();
    return true;
}

String& ColorPreviewControl::text_get(String& out)
{
    out = caption;
    return out;
}

void ColorPreviewControl::paint(DeviceContext& dc)
{
    const Rect r = outer_rect();
    // Right and bottom are inclusive here: a rectangle with right equal to left is still one pixel
    // wide, and only right below left means empty.
    if (r.right < r.left || r.bottom < r.top)
        return;
    const uint32_t contrast = Color(color).inverted_half().value;
    dc.rect_fill_framed(r, color & 0xFFFFFF, contrast, DeviceContext::hairline_width(&dc));
    if (!(flags & COLOR_PREVIEW_CAPTION) || caption.length <= 0)
        return;
    const bool was_transparent = dc.background_mode_get();
    dc.background_mode_set(true);
    dc.text_color_set(contrast);
    // The font is popped only when font_select returned one, so pushes and pops on the device
    // context stay balanced.
    FontData* font = font_select(dc);
    dc.text_draw_in_rect_a(r, caption.data, 0xc, caption.length, nullptr);
    if (font)
        dc.font_pop();
    dc.background_mode_set(was_transparent);
}

// The press position is ignored, since the whole swatch acts as one button. The click counts as
// handled even when there is no parent to tell.
bool ColorPreviewControl::click(int, int, uint32_t click_flags)
{
    if (WindowBase* w = parent_get())
        w->control_clicked(this, COLOR_PREVIEW_COMMAND_CLICKED, click_flags);
    return true;
}

// ===== The colour map =====

namespace {

// Made by the first picker and kept for the program's life: it is never
// destroyed at exit, when the window system may already be gone.
ColorMapControl* g_map = nullptr;

// The order red, green, blue, hue, saturation, luminosity is shared with FIELD_TIPS, the fields
// array, the values in fields_write and the index sum in layout. Change one and the others must
// follow.
constexpr const char* FIELD_LABELS[6] = {"Red:", "Green:", "Blue:", "Hue:", "Saturation:", "Luminosity:"};
constexpr const char* FIELD_TIPS[6] = {
    "The color's red component, as a number from 0-255.",
    "The color's green component, as a number from 0-255.",
    "The color's blue component, as a number from 0-255.",
    "The color's hue, as a number from 0-255.",
    "The color's saturation, as a number from 0-255.",
    "The color's luminosity, as a number from 0-255.",
};

// The widest stored width taken.
constexpr int32_t COLOR_PICKER_WIDTH_MAX = 16384;
// Modifier keys held during a press: no tracking.
constexpr uint32_t MODIFIERS = MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT;
// The primary button held during a move.
constexpr uint32_t MOVE_LEFT = 0x8;

std::string narrow_text(Control& c)
{
    String s;
    c.text_get(s);
    return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

// Strips white space at both ends, so " #FF0000 " becomes "#FF0000" and a string of blanks becomes
// empty. The casts to unsigned char are needed because isspace is undefined for negative char
// values.
std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

bool same_ignoring_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One of the framework's named colours by its name, ignoring case.
uint32_t named_colour(const std::string& text)
{
    const std::string want = trimmed(text);
    // Blank text is turned away before the list is walked, so it can't match anything.
    if (want.empty())
        return COLOR_NONE;
    Color c;
    String name;
    int index = 0;
    // The walk keeps its place in index, which both calls share, and ends at COLOR_NONE. The first
    // match wins, and entries without a name are passed over.
    for (uint32_t v = c.named_first(index, &name).value; v != COLOR_NONE; v = c.named_next(index, &name).value) {
        if (name.length > 0 && same_ignoring_case(std::string(name.data, size_t(name.length)), want))
            return v;
    }
    return COLOR_NONE;
}

} // namespace

ColorMapControl* color_map_control() { return g_map; }

ColorMapControl::ColorMapControl()
{
    name_set("Color Map");
    image_flags |= IMAGE_SQUARE;
    no_save = true;
}

ColorMapControl::~ColorMapControl() = default;

// Fills the picture once. If the bitmap can't be created, built stays false, paint draws nothing,
// and the next picker to open tries again.
void ColorMapControl::build()
{
    if (built)
        return;
    if (!picture.create(COLOR_MAP_SIDE, COLOR_MAP_SIDE, 24))
        return;
    // Dividing by side minus one lets the last pixel reach exactly 1. With a side of 100, column 0
    // is hue 0 and column 99 is hue 1, while row 0 has full saturation and row 99 has none.
    const double n = COLOR_MAP_SIDE - 1;
    for (int r = 0; r < COLOR_MAP_SIDE; ++r)
        for (int x = 0; x < COLOR_MAP_SIDE; ++x) {
            Color c;
            c.set_hsl_unit(x / n, (n - r) / n, 0.5);
            picture.pixel_set(x, r, c.value);
        }
    built = true;
}

bool ColorMapControl::mouse_down(int x, int y, uint32_t flags)
{
    return picker && picker->map_press(x, y, flags);
}

// A move counts only while the attached picker is tracking, that is, after map_press accepted a
// press.
bool ColorMapControl::mouse_move(int x, int y, uint32_t flags)
{
    if (!picker || !picker->tracking)
        return false;
    // The button is up although no release arrived here, so the drag ends now. Without this the
    // colour would go on following the mouse with no button held.
    if (!(flags & MOVE_LEFT)) {
        picker->tracking = false;
        press_end();
        return false;
    }
    return picker->map_drag(x, y);
}

bool ColorMapControl::mouse_up(int x, int y, uint32_t)
{
    return picker && picker->map_release(x, y);
}

void ColorMapControl::paint(DeviceContext& dc)
{
    const Rect r = outer_rect();
    if (!built || r.right < r.left || r.bottom < r.top)
        return;
    dc.dib_draw(picture, r, 0);
    if (!picker)
        return;
    // The marker: a small ring in the half-inverted colour of the spot.
    const Color c(picker->color);
    // Places the marker by scaling 0-255 to the drawn size. In a map 100 pixels wide, hue 128
    // lands at 128 * 100 / 255 = 50 pixels from the left. Saturation is flipped because full
    // saturation is the top row.
    const int mx = r.left + c.hue() * (r.right - r.left + 1) / 255;
    const int my = r.top + (255 - c.saturation()) * (r.bottom - r.top + 1) / 255;
    // The marker grows with the map but never shrinks below 2: a width of 200 gives 5, and a width
    // of 60 would give 1 and is raised to 2.
    const int half = std::max(2, (r.right - r.left + 1) / 40);
    const uint32_t ink = c.inverted_half().value;
    dc.patblt_fill(Rect(mx - half - 1, my - half - 1, mx + half + 1, my + half + 1), ink, 1);
}

// ===== ColorPickerWindow =====

ColorPickerWindow::ColorPickerWindow()
{
    title.set("Color Picker", 12);
    // Escape closes it as Cancel would.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    if (!g_map)
        g_map = new ColorMapControl();
}

// The map outlives each picker, so it must not keep a pointer to one that is going away. After
// on_destroy has already detached it, this second call does nothing.
ColorPickerWindow::~ColorPickerWindow() { map_detach(); }

void ColorPickerWindow::map_detach()
{
    // The test for this window matters: another picker may have taken the map over since, and must
    // not lose it when this one closes.
    if (g_map && g_map->picker == this) {
        g_map->picker = nullptr;
        g_map->parent_set(nullptr);
    }
}

// Builds the caption from this class's own title, which hides WindowBase::title, and hands the
// result to title_set. With a subtitle "Text" it reads "Color Picker - Text". Call it again after
// changing either string, as nothing else but open does.
void ColorPickerWindow::caption_update()
{
    std::string t(title.data ? title.data : "", size_t(std::max(0, title.length)));
    if (title.length > 0 && subtitle.length > 0)
        t += " - " + std::string(subtitle.data, size_t(subtitle.length));
    title_set(t.c_str());
}

// Stores the flags, owner, style and size request. The window is shown and run later by
// run_picker, so colours and hooks can be set in between.
void ColorPickerWindow::open(WindowBase* owner, uint32_t picker_flags)
{
    flags = picker_flags;
    caption_update();
    parent_set(owner);
    style = 0x3B | ((flags & COLOR_PICKER_TOOL) ? 0 : 0x20000);
    size_request_set(98.8, 1);
    enable_states_update();
}

// With set_flags 0 this goes into the undo list too. On a fresh picker, color_set(0x0000FF, 0)
// leaves the list as {0, 0x0000FF} with the position at 1.
void ColorPickerWindow::color_set(uint32_t colour, uint32_t set_flags)
{
    if (colour > 0xFFFFFF || colour == color)
        return;
    initial_color = colour;
    color_apply(colour, set_flags);
}

// Unlike color_set, this refreshes even when the colour is unchanged, and color_refresh calls
// color_changed_hook. A hook that calls back here needs its own stop condition, or the two would
// call each other without end.
void ColorPickerWindow::external_color_set(uint32_t colour)
{
    if (colour > 0xFFFFFF)
        return;
    color = initial_color = colour;
    const bool was = updating;
    // The old value is put back rather than cleared, so a call made while an outer write is in
    // progress leaves that write protected.
    updating = true;
    fields_write(true, true, true);
    updating = was;
    color_refresh();
}

// Gives 0-255, or -1 for text that is no usable number: empty, longer than three characters,
// holding anything but digits, or too large. " 42 " gives 42, while "300" and "-1" give -1.
// Callers take -1 as "still being typed" and leave the colour alone.
int32_t ColorPickerWindow::field_value(int i) const
{
    String s;
    const_cast<Editbox&>(fields[i]).text_get(s);
    const std::string t = trimmed(s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : "");
    if (t.empty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return -1;
    const int v = std::atoi(t.c_str());
    return v <= 255 ? v : -1;
}

// Writes the chosen groups from the current colour. Callers set updating first, so that change
// notices caused by text_set are ignored by field_changed. They leave out the group the user is
// editing, whose text must not be rewritten under the caret.
void ColorPickerWindow::fields_write(bool rgb, bool hsl, bool code)
{
    const Color c(color);
    char text[16];
    const int values[6] = {c.red(), c.green(), c.blue(), c.hue(), c.saturation(), c.lightness()};
    for (int i = 0; i < 6; ++i) {
        if ((i < 3 && !rgb) || (i >= 3 && !hsl))
            continue;
        std::snprintf(text, sizeof text, "%d", values[i]);
        fields[i].text_set(text);
    }
    if (code) {
        const String hex = c.hex_text();
        html.text_set(hex.data ? hex.data : "");
    }
}

// The common path for a new colour from the list, the clipboard, the map, undo or code. It does
// nothing while updating is set, which keeps a control being refreshed from applying its own value
// again.
void ColorPickerWindow::color_apply(uint32_t colour, uint32_t apply_flags)
{
    if (updating || colour > 0xFFFFFF)
        return;
    updating = true;
    // The old colour is pushed before the change and the new one after it. The first push matters
    // when the current colour came in without undo, as from external_color_set; otherwise it is
    // already the current entry and undo_push skips it.
    if (!(apply_flags & COLOR_APPLY_NO_UNDO))
        undo_push(color);
    color = colour;
    fields_write(true, true, true);
    updating = false;
    color_refresh();
    if (!(apply_flags & COLOR_APPLY_NO_UNDO))
        undo_push(color);
}

// Brings the swatch, bar, list, map and button states into line with color, then tells the hook
// last, when the controls already agree. The number fields are not written here; callers do that
// first, because the bar is set from the luminosity field.
void ColorPickerWindow::color_refresh()
{
    const WindowRef self(this);
    preview.color = color;
    preview.invalidate();
    const bool was = updating;
    updating = true;
    // The field is read rather than the colour, so the bar follows the number as typed, not one
    // worked back from the rounded colour. The bar runs the other way: luminosity 255 is position
    // 0. An unreadable field leaves the bar where it is.
    const int32_t l = field_value(5);
    if (l >= 0)
        luminosity.value_set(255 - l, false);
    // A colour that isn't in the list must not leave an older choice selected, so the box falls
    // back to its heading text.
    if (!common.value_select(int32_t(color))) {
        common.selection_clear();
        common.fixed_text_set("Common Colors");
    }
    updating = was;
    if (g_map && g_map->picker == this)
        g_map->invalidate();
    invalidate();
    enable_states_update();
    if (color_changed_hook)
        color_changed_hook(color);
}

void ColorPickerWindow::undo_push(uint32_t colour)
{
    // Pushing the colour already at the current position changes nothing, not even the entries
    // after it. That lets callers push before and after a change without making duplicates.
    if (undo_position >= 0 && undo_position < int32_t(undo.size()) && undo[size_t(undo_position)] == colour)
        return;
    // A new colour after some undo steps drops the entries beyond the position. With {A, B, C} at
    // position 0, pushing D gives {A, D} at position 1.
    if (undo_position + 1 < int32_t(undo.size()))
        undo.resize(size_t(std::max(0, undo_position + 1)));
    undo.push_back(colour);
    // Past the limit the oldest entries go, so the list keeps the latest 100 and the position
    // points at the last of them.
    if (undo.size() > size_t(COLOR_PICKER_UNDO_MAX))
        undo.erase(undo.begin(), undo.end() - COLOR_PICKER_UNDO_MAX);
    undo_position = int32_t(undo.size()) - 1;
    enable_states_update();
}

// Moves one entry back and applies it without touching the list. From {A, B, C} at position 2 the
// first step gives B, the second A, and further steps apply A again.
void ColorPickerWindow::undo_step()
{
    if (undo.empty())
        return;
    if (undo_position < 0 || undo_position >= int32_t(undo.size()))
        undo_position = int32_t(undo.size()) - 1;
    if (undo_position > 0)
        --undo_position;
    color_apply(undo[size_t(undo_position)], COLOR_APPLY_NO_UNDO);
}

// Turns a point into a colour of lightness 0.5 and applies it. The point is in the same
// coordinates as the map's outer_rect. A point outside changes nothing and returns false.
bool ColorPickerWindow::map_click(int x, int y, uint32_t apply_flags)
{
    if (!g_map)
        return false;
    const Rect r = g_map->outer_rect();
    // The rectangle is inclusive, so this is the side minus one and the far edge maps to exactly
    // 1. With n = 200, a point 100 across and 50 down gives hue 0.5 and saturation 0.75.
    const int n = std::min(r.right - r.left, r.bottom - r.top);
    const int px = x - r.left, py = y - r.top;
    if (n <= 0 || px < 0 || py < 0 || px > n || py > n)
        return false;
    Color c;
    c.set_hsl_unit(double(px) / n, double(n - py) / n, 0.5);
    color_apply(c.value, apply_flags);
    return true;
}

bool ColorPickerWindow::map_press(int x, int y, uint32_t modifiers)
{
    if (modifiers & MODIFIERS)
        return false;
    // The count starts in on_create. A press that comes too early is not taken, and tracking stays
    // off, so the moves after it pick nothing either.
    if (pf_tick_count() - open_tick < COLOR_PICKER_PRESS_DELAY_MS)
        return false;
    // The colour follows the mouse at once but without undo entries; otherwise one long drag could
    // push everything older out of the list. map_release adds the single entry for the drag.
    tracking = true;
    if (g_map)
        g_map->press_begin();
    (void)map_click(x, y, COLOR_APPLY_NO_UNDO);
    return true;
}

bool ColorPickerWindow::map_drag(int x, int y)
{
    if (!tracking)
        return false;
    (void)map_click(x, y, COLOR_APPLY_NO_UNDO);
    return true;
}

bool ColorPickerWindow::map_release(int x, int y)
{
    if (!tracking)
        return false;
    tracking = false;
    if (g_map)
        g_map->press_end();
    if (g_map) {
        const Rect r = g_map->outer_rect();
        // Both edges belong to the map. The final point is applied first and then pushed, so the
        // undo entry holds the colour the drag ended on.
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
            (void)map_click(x, y, COLOR_APPLY_NO_UNDO);
            undo_push(color);
        }
    }
    return true;
}

// Takes an edit of the code or of one number, works out the colour, and rewrites only the other
// groups. Half-typed input simply returns and leaves the last good colour in place until the text
// is complete.
void ColorPickerWindow::field_changed(Control* c)
{
    if (updating)
        return;
    Color next(color);
    bool rgb = false, hsl = false, code = false;
    if (c == &html) {
        const std::string t = trimmed(narrow_text(html));
        const std::string digits = !t.empty() && t[0] == '#' ? t.substr(1) : t;
        // Six hex digits are required, with or without "#". "#FF00" is therefore left alone while
        // the user is still typing.
        if (digits.size() != 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
            return;
        if (!next.parse_html(t.c_str()))
            return;
        rgb = hsl = true;
    } else if (c == &fields[0] || c == &fields[1] || c == &fields[2]) {
        // The three numbers are read together, as one edited field only makes sense with its two
        // neighbours. If one of them is blank, nothing changes.
        const int r = field_value(0), g = field_value(1), b = field_value(2);
        if (r < 0 || g < 0 || b < 0)
            return;
        next.set_rgb(r, g, b);
        hsl = code = true;
    } else if (c == &fields[3] || c == &fields[4] || c == &fields[5]) {
        const int h = field_value(3), s = field_value(4), l = field_value(5);
        if (h < 0 || s < 0 || l < 0)
            return;
        next.set_hsl(h, s, l);
        rgb = code = true;
    } else {
        return;
    }
    // Different HSL numbers can round to the same RGB colour. Nothing is then rewritten and no
    // undo entry is made.
    if (next.value > 0xFFFFFF || next.value == color)
        return;
    undo_push(color);
    color = next.value;
    updating = true;
    fields_write(rgb, hsl, code);
    updating = false;
    color_refresh();
    undo_push(color);
}

// Combines the bar's position with the hue and saturation shown in the fields. These are not taken
// from the colour, because black and white carry no hue: at either end of the bar it would be
// lost, and moving back would give a grey.
void ColorPickerWindow::luminosity_moved(int32_t position)
{
    if (updating)
        return;
    const int l = 255 - std::clamp(position, 0, 255);
    const int h = field_value(3), s = field_value(4);
    if (h < 0 || s < 0)
        return;
    Color next;
    next.set_hsl(h, s, l);
    char text[8];
    std::snprintf(text, sizeof text, "%d", l);
    updating = true;
    // Written before the comparison below, so the number keeps up with the bar even when the move
    // is too small to change the rounded colour.
    fields[5].text_set(text);
    updating = false;
    if (next.value == color)
        return;
    undo_push(color);
    color = next.value;
    updating = true;
    // The HSL group is left out on purpose: rewriting it from the colour would replace the hue and
    // saturation the next move relies on.
    fields_write(true, false, true);
    updating = false;
    color_refresh();
    undo_push(color);
}

// Tries the clipboard as a colour first and as a colour name second. Text over 64 characters is
// not looked up. A paste that yields no 24-bit colour returns false and changes nothing.
bool ColorPickerWindow::paste()
{
    uint32_t c = Color::from_clipboard();
    if (c == COLOR_NONE) {
        // A colour name ("Aqua, Light") as the common colours list has it.
        String text;
        if (clipboard_get_text(text) && text.length > 0 && text.length <= 64)
            c = named_colour(std::string(text.data, size_t(text.length)));
    }
    if (c > 0xFFFFFF)
        return false;
    color_apply(c, 0);
    return true;
}

bool ColorPickerWindow::build_text_copy()
{
    const Color c(color);
    char text[64];
    // Red is the lowest byte of the colour, so 0x0000FF is copied as "RGB32_BUILD(255,0,0)". The
    // longest result has 24 characters and fits the buffer.
    std::snprintf(text, sizeof text, "RGB32_BUILD(%d,%d,%d)", c.red(), c.green(), c.blue());
    String s;
    s.set(text, int(std::strlen(text)));
    return clipboard_set_text(s);
}

void ColorPickerWindow::on_create()
{
    WindowBase::on_create();
    open_tick = pf_tick_count();
    if (!no_state) {
        // A stored width no screen has is junk, like one that is no number.
        client_x = globals_ini_read_int("ColorPicker", "ClientX", 0);
        if (client_x > COLOR_PICKER_WIDTH_MAX)
            client_x = 0;
    }
    if (g_map) {
        // A picker still holding the map (one left open under this one)
        // lets it go: the map is drawn in one window at a time.
        if (g_map->picker && g_map->picker != this)
            g_map->picker->map_detach();
        // Returns at once when the picture has already been made by an earlier picker.
        g_map->build();
        g_map->picker = this;
        g_map->tips_set("Color Map", "Click on the Color Map to select a new color.", nullptr, 0);
        g_map->parent_set(this);
    }
    // The sun (U+2600) is no character of the 8-bit code page.
    luminosity_icon.text_set_w(u"\u2600");
    luminosity_icon.parent_set(this);
    luminosity.vertical_set(true);
    luminosity.range_set(0, 255);
    luminosity.tips_set("Luminosity", "This scrollbar controls the color's brightness.", nullptr, 0);
    luminosity.parent_set(this);
    // Only a frame here: the fields laid out over it take their presses.
    group.flags_set(CONTROL_MOUSE_PASSIVE);
    group.parent_set(this);
    preview.parent_set(this);
    for (int i = 0; i < 6; ++i) {
        labels[i].text_set(FIELD_LABELS[i]);
        labels[i].parent_set(this);
        // Three characters match what field_value accepts. The range alone doesn't replace the
        // check there, since a field can be empty while it is edited.
        fields[i].limit_set(3);
        fields[i].fixed_pitch_set(true);
        fields[i].range_set(0, 255);
        fields[i].spin_buttons_add();
        fields[i].tips_set(nullptr, FIELD_TIPS[i], nullptr, 0);
        fields[i].parent_set(this);
    }
    html_label.text_set("HTML code: ");
    html_label.parent_set(this);
    html.tips_set("HTML Code", "This is the color's hexadecimal representation for HTML or CSS.", nullptr, 0);
    html.limit_set(7);
    html.copy_button_add(0);
    html.feature_button_add("Paste", COLOR_PICKER_COMMAND_PASTE, "Paste the clipboard into the editbox.", 0, nullptr,
                            nullptr);
    html.parent_set(this);
    common.construct_list();
    common.tips_set(nullptr, "Choose from a list of common colors.", nullptr, 0);
    common.colours_add();
    common.parent_set(this);
    divider.parent_set(this);
    accept.setup("Accept", nullptr, COLOR_PICKER_COMMAND_ACCEPT, "Accept this color and close the window.");
    cancel.setup("Cancel", nullptr, COLOR_PICKER_COMMAND_CANCEL, "Discard this color and close the window.");
    undo_button.setup("Undo", nullptr, COLOR_PICKER_COMMAND_UNDO, "Undo the last change.");
    help.setup("Help", nullptr, COLOR_PICKER_COMMAND_HELP, "Get help on this dialog.");
    accept.parent_set(this);
    cancel.parent_set(this);
    undo_button.parent_set(this);
    help.parent_set(this);
    // The first fill must not look like user edits. The color_refresh after it also calls
    // color_changed_hook, so an owner hears the starting colour once before the user has done
    // anything.
    updating = true;
    fields_write(true, true, true);
    updating = false;
    color_refresh();
}

void ColorPickerWindow::on_destroy()
{
    // The width is saved while the native window still exists, whichever way the picker was
    // closed. The added 1 makes up for the inclusive right edge.
    if (!no_state && hwnd) {
        const Rect r = layout_rect_get();
        globals_ini_write_int("ColorPicker", "ClientX", r.right - r.left + 1);
    }
    map_detach();
    WindowBase::on_destroy();
}

// Sizes are derived from the font height. With a line of 16, gap is 8, row is 24 and the group is
// 8 + 48 + 5 * 32 + 8 = 224 high; the map takes that height as its side, so it stays square.
void ColorPickerWindow::layout()
{
    if (!hwnd)
        return;
    const Rect area = layout_rect_get();
    const int line = std::max(8, default_font_height());
    const int gap = line / 2;
    const int row = line + line / 2;
    // The group: the swatch, three rows of two fields, the code, the list.
    const int label_w = line * 5;
    // A field holds three digits beside its two spin buttons, each button
    // as wide as the editbox makes it.
    int spin_w = 0;
    // Either pointer may be null, and then adds no width. With two buttons 17 wide and a line of
    // 16, the field becomes max(64, 40 + 34) = 74.
    for (ButtonControl* b : {fields[0].spin_up, fields[0].spin_down})
        if (b)
            spin_w += std::max({1, b->natural_width_get(), b->min_height_get(0)});
    const int field_w = std::max(line * 4, line * 5 / 2 + spin_w);
    const int column_w = label_w + field_w + gap;
    const int group_w = 2 * column_w + 3 * gap;
    const int group_h = gap + row * 2 + 5 * (row + gap) + gap;
    const int side = group_h;
    int x = area.left + gap, y = area.top + gap;
    // The map is shared, so it is moved only while it belongs to this window.
    if (g_map && g_map->picker == this)
        g_map->rect_set(Rect(x, y, x + side - 1, y + side - 1));
    x += side + gap;
    luminosity_icon.rect_set(Rect(x, y, x + line, y + line));
    luminosity.rect_set(Rect(x, y + line + gap, x + line, y + side - 1));
    x += line + gap;
    group.rect_set(Rect(x, y, x + group_w, y + group_h - 1));
    int gx = x + gap, gy = y + gap;
    preview.rect_set(Rect(gx, gy, x + group_w - gap, gy + row * 2 - 1));
    gy += row * 2 + gap;
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 2; ++col) {
            // Column 0 holds fields 0-2 (RGB) and column 1 holds 3-5 (HSL): row 1 of column 1 is
            // field 4, saturation.
            const int i = r + 3 * col;
            const int cx = gx + col * (column_w + gap);
            labels[i].rect_set(Rect(cx, gy, cx + label_w - 1, gy + row - 1));
            fields[i].rect_set(Rect(cx + label_w, gy, cx + label_w + field_w, gy + row - 1));
        }
        gy += row + gap;
    }
    html_label.rect_set(Rect(gx, gy, gx + label_w - 1, gy + row - 1));
    html.rect_set(Rect(gx + label_w, gy, x + group_w - gap, gy + row - 1));
    gy += row + gap;
    common.rect_set(Rect(gx, gy, x + group_w - gap, gy + row - 1));
    y += group_h + gap;
    divider.rect_set(Rect(area.left + gap, y, area.right - gap, y + gap / 2));
    y += gap;
    // The row is aligned to the right edge, so it moves when the width changes. run_picker
    // measures the needed height from the help button, which must stay in the lowest row.
    ButtonControl* buttons[4] = {&accept, &cancel, &undo_button, &help};
    const int bw = line * 5;
    int bx = area.right - gap - 4 * bw - 3 * gap;
    for (ButtonControl* b : buttons) {
        b->rect_set(Rect(bx, y, bx + bw - 1, y + row - 1));
        bx += bw + gap;
    }
    for (Control* c = control_first(); c; c = control_next(c))
        c->shown_set(true);
    invalidate();
}

void ColorPickerWindow::enable_states_update()
{
    accept.enabled_set(!(flags & COLOR_PICKER_TOOL));
    undo_button.enabled_set(!undo.empty());
    WindowBase::enable_states_update();
}

void ColorPickerWindow::command(int32_t id)
{
    switch (id) {
    case COLOR_PICKER_COMMAND_PASTE: (void)paste(); return;
    case COLOR_PICKER_COMMAND_UNDO: undo_step(); return;
    case COLOR_PICKER_COMMAND_BUILD_TEXT: (void)build_text_copy(); return;
    case COLOR_PICKER_COMMAND_ACCEPT:
        // The disabled button is not enough, as the command can also be sent by other means; in
        // tool mode it stops here. Otherwise Accept goes on to the base class, like Cancel and
        // Help.
        if (flags & COLOR_PICKER_TOOL)
            return;
        break;
    default: break;
    }
    WindowBase::command(id);
}

bool ColorPickerWindow::key_hook(int32_t key, uint32_t modifiers)
{
    if (uint32_t(key) == KEY_F6 && (modifiers & 7) == 0) {
        command(COLOR_PICKER_COMMAND_BUILD_TEXT);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

void ColorPickerWindow::control_change_after(Control* c) { field_changed(c); }

void ColorPickerWindow::scrollbar_event(Control* c)
{
    if (c == &luminosity)
        luminosity_moved(luminosity.value);
}

void ColorPickerWindow::combobox_changed(ComboboxControl* box, int32_t)
{
    // The updating test keeps the selection made by color_refresh from being applied as a user's
    // choice. A negative index means nothing is selected.
    if (box != &common || updating || common.selected_index() < 0)
        return;
    const uint32_t v = uint32_t(common.list.selected_value_get());
    if (v <= 0xFFFFFF && v != color)
        color_apply(v, 0);
}

bool ColorPickerWindow::run_picker()
{
    // Creating the window and running its loop both process messages that may destroy this object.
    // The reference is checked after each, before members are touched.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    // The native window of a UTF-16 class takes its name from a UTF-16
    // title only: the 8-bit caption is given to it, so that the desktop
    // and its tools know the window by it.
    if (WindowBase::title.length > 0 && title_w.length == 0)
        pf_set_window_text_a(hwnd, WindowBase::title.data);
    // The width the user left it at, never below 250 by 100.
    if (client_x > 0)
        client_size_set(std::max(250, client_x), std::max(100, client_size_get().height));
    layout();
    // Laid out, the buttons' row ends the content: a window asked for one
    // line of height grows to hold it all, or only its caption would show.
    const Rect area = layout_rect_get();
    // This must stay the same formula as in layout, or the margins measured here won't match.
    const int gap = std::max(8, default_font_height()) / 2;
    Rect last, widest;
    help.rect_get(last);
    group.rect_get(widest);
    // The bottom edge is inclusive, hence the 1. With a line of 16 and the area starting at 0, the
    // buttons end at 271 and the needed height is 271 + 1 + 8 = 280.
    const int needed_h = last.bottom + 1 + gap - area.top;
    const int needed_w = widest.right + 1 + gap - area.left;
    const Size now = client_size_get();
    // The height is the content's: the request asked for one line only.
    if (needed_h != now.height || needed_w > now.width) {
        // The width only grows, which keeps a wider one chosen by the user, while the height is
        // set exactly. The second layout is needed because the buttons hang on the right edge.
        client_size_set(std::max(now.width, needed_w), needed_h);
        layout();
    }
    shown_set(true);
    bring_to_front();
    const int32_t r = prompt_window_loop(*this);
    if (!self.alive())
        return false;
    bool chosen = r != 0;
    // The hook's answer replaces the loop's result, and it is asked after Cancel as well.
    if (color_chosen_hook)
        chosen = color_chosen_hook(color);
    return chosen;
}

bool color_picker_run(WindowBase* owner, uint32_t& colour)
{
    ColorPickerWindow w;
    w.open(owner, COLOR_PICKER_TOOL);
    w.color_set(colour, 0);
    if (!w.run_picker())
        return false;
    colour = w.color;
    return true;
}

namespace {

bool color_picker_slot(ColorPickerRequest& request)
{
    ColorPickerWindow w;
    w.open(request.owner, 0);
    // An empty rectangle leaves the placement to the window's defaults.
    if (request.rect.right > request.rect.left)
        w.rect_request_set(request.rect);
    // A requested colour above 0xFFFFFF is ignored, and the picker then starts at 0, black. The
    // request's colour is overwritten only after a successful run.
    w.color_set(request.colour, 0);
    if (!w.run_picker())
        return false;
    request.colour = w.color;
    return true;
}

} // namespace

void color_picker_windows_install(DialogSlots& slots) { slots.color_picker = color_picker_slot; }

void color_picker_windows_uninstall(DialogSlots& slots)
{
    // Clears the slot only while it still holds this function, so a replacement installed later is
    // kept.
    if (slots.color_picker == color_picker_slot)
        slots.color_picker = nullptr;
}

} // namespace kx
