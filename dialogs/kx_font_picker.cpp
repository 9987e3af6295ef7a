// The font picker window and the font combobox.

#include "dialogs/kx_font_picker.h"

#include "core/string/kx_string.h"
#include "dialogs/kx_charmap_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/gdi/pf_font_families.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// Lets the user pick a font in a window with a live preview, and gives a combobox of font names a
// way to open that window. FontPickerWindow::run loads a FontDescriptor into the controls with
// font_set; control changes lead to preview_update, which reads the controls through font_get, and
// the same font_get fills the caller's descriptor at the end. The flags word decides which rows
// are shown and whether font_get takes size and character set from the controls or from the
// settings. FontComboboxControl::browse runs the picker on the first face in its text and puts the
// chosen face back.
std::string narrow_of(Control& c)
{
    String s;
    c.text_get(s);
    return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // The cast matters: isspace is undefined for the negative values a plain char can have in
    // UTF-8 text. A string of blanks ends with a == b and gives an empty one.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Blanks trimmed, every quotation mark removed.
std::string face_clean(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '"' && c != '\'')
            out += c;
    return trim(out);
}

bool iequal(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The size printed without trailing zeros.
std::string size_text(double points)
{
    char text[32];
    // "12.50" becomes "12.5", and "12.00" becomes "12." and then "12". The zeros of "100.00" are
    // stripped only as far as the point, so 100 keeps its own.
    std::snprintf(text, sizeof text, "%.2f", points);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// A stored size no screen has is junk, like one that is no number.
constexpr int32_t FONT_PICKER_SIZE_STORED_MAX = 16384;

double size_clamp(double points) { return std::clamp(points, FONT_PICKER_SIZE_MIN, FONT_PICKER_SIZE_MAX); }

} // namespace

std::string font_face_first(const std::string& text)
{
    // Without a comma find returns npos and the whole text is taken; "\"Serif\", Sans" gives
    // Serif. A name over the limit gives an empty string, since a shortened one could name another
    // font.
    const std::string face = face_clean(text.substr(0, text.find(',')));
    return face.size() <= FONT_FACE_LIMIT ? face : std::string();
}

// ===== FontPickerWindow =====

FontPickerWindow::FontPickerWindow() { title_set("Font Picker"); }

FontPickerWindow::~FontPickerWindow() = default;

void FontPickerWindow::system_fonts_note_add()
{
    // To be called before the window is created: on_create gives the note its parent only when
    // note_shown is already set.
    note.text_set("This will set the Control Font, Caption Font, Menu Bar Font, and Menu Font.");
    note.headline_font_set();
    note_shown = true;
}

void FontPickerWindow::font_set(const FontDescriptor& font)
{
    // Every caller takes the face alone: size, set and styles stay hidden.
    flags = FONT_PICKER_FACE_ONLY;
    const std::string f(font.face.data ? font.face.data : "", size_t(std::max(0, font.face.length)));
    face.text_set(f.c_str());
    // Kept beside the controls as fallbacks: size_given for size text that is no number,
    // style_given for the style bits whose boxes are hidden.
    size_given = size_clamp(font.size);
    style_given = font.style;
    size.text_set(size_text(font.size).c_str());
    bold.checked_set((font.style & FONT_BOLD) != 0, 0);
    underline.checked_set((font.style & FONT_UNDERLINE) != 0, 0);
    italics.checked_set((font.style & FONT_ITALIC) != 0, 0);
    charset.value_select(int32_t(font.charset));
    // Set only after the controls are filled. The assignment to flags above cleared it, so a
    // preview_update caused by the setters returns at once instead of drawing a half-loaded font.
    flags |= FONT_PICKER_SET;
    preview_update();
    layout();
}

void FontPickerWindow::font_get(FontDescriptor& font)
{
    const std::string f = face_clean(narrow_of(face));
    font.face.set(f.data(), int(std::min(f.size(), FONT_FACE_LIMIT)));
    if (flags & FONT_PICKER_NO_SIZE) {
        font.size = size_clamp(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE));
    } else {
        const std::string t = trim(narrow_of(size));
        char* end = nullptr;
        // The whole text must be a finite number: "12pt" stops at the p, so *end is not 0 and
        // size_given is used. Empty text becomes NAN and "inf" parses, but isfinite turns both
        // away.
        const double v = t.empty() ? NAN : std::strtod(t.c_str(), &end);
        font.size = size_clamp(std::isfinite(v) && end && *end == 0 ? v : size_given);
    }
    if (flags & FONT_PICKER_NO_CHARSET)
        font.charset = uint32_t(setting_get_int(SETTING_ID_CONTROL_FONT_CHARSET));
    else
        font.charset = uint32_t(charset.selected_index() >= 0 ? charset.charset_get() : 1);
    const struct {
        uint32_t hidden;
        uint32_t bit;
        CheckboxControl* box;
    } styles[] = {{FONT_PICKER_NO_BOLD, FONT_BOLD, &bold},
                  {FONT_PICKER_NO_UNDERLINE, FONT_UNDERLINE, &underline},
                  {FONT_PICKER_NO_ITALICS, FONT_ITALIC, &italics}};
    // A hidden style is skipped, so its bit stays as the caller passed it in; font must therefore
    // hold meaningful styles on entry.
    for (const auto& s : styles) {
        if (flags & s.hidden)
            continue;
        font.style = s.box->is_checked() ? (font.style | s.bit) : (font.style & ~s.bit);
    }
}

void FontPickerWindow::preview_update()
{
    if (!(flags & FONT_PICKER_SET))
        return;
    FontDescriptor f = preview.font_get();
    // font_get leaves hidden styles alone, so they are put in first; otherwise the preview would
    // keep its own bits instead of the caller's.
    f.style = style_given;
    font_get(f);
    // With the size hidden, only the preview is enlarged: a setting of 10 is shown at 12.5, while
    // font_get still returns 10.
    if (flags & FONT_PICKER_NO_SIZE)
        f.size = size_clamp(setting_get_double(SETTING_ID_CONTROL_FONT_SIZE) * 1.25);
    const std::string shown = face_clean(narrow_of(face));
    preview.flag_put(CONTROL_FONT_FIXED, false);
    preview.font_set(f);
    preview.font_fixed_set(true);
    // The face name is its own sample text; the letters stand in when no name is entered.
    preview.text_set(shown.empty() ? "AaBbYyZz" : shown.c_str());
    preview.invalidate();
}

void FontPickerWindow::charmap_show()
{
    CharMapWindow map;
    const std::string f = face_clean(narrow_of(face));
    uint32_t open_flags = 0x2;
    if (!(flags & FONT_PICKER_NO_CHARSET))
        open_flags |= 0x8;
    const int32_t set = charset.selected_index() >= 0 ? charset.charset_get() : 1;
    if (!map.open(this, open_flags, 0, f.c_str(), set))
        return;
    if (!(flags & FONT_PICKER_NO_CHARSET))
        map.charset_set(set);
    map.run_modal();
    const std::string back = face_clean(narrow_of(map.face_list));
    // The map's face and character set are taken over however the map was closed. An empty face
    // there leaves the picker's own as it was.
    if (!back.empty())
        face.text_set(back.c_str());
    if (!(flags & FONT_PICKER_NO_CHARSET))
        charset.value_select(map.charset_list.charset_get());
    preview_update();
}

bool FontPickerWindow::run(WindowBase* owner, FontDescriptor& font)
{
    parent_set(owner);
    style = 63;
    // Loaded before creation so that flags and the fallbacks are in place for anything that runs
    // while the native window is being made.
    font_set(font);
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    // Known to the desktop by its caption (see ColorPickerWindow::run_picker).
    if (title.length > 0 && title_w.length == 0)
        pf_set_window_text_a(hwnd, title.data);
    // Loaded again because on_create fills the character set list; on a first run the earlier call
    // had no entries to select from.
    font_set(font);
    // The size the user left it at, never below 200 by 100.
    const int32_t cx = globals_ini_read_int("FontPicker", "ClientX", 0);
    const int32_t cy = globals_ini_read_int("FontPicker", "ClientY", 0);
    // A stored width below 1 means no stored size. The height has no such test, as max lifts it: a
    // stored 150 by 0 opens at 200 by 100.
    if (cx >= 1 && cx <= FONT_PICKER_SIZE_STORED_MAX && cy <= FONT_PICKER_SIZE_STORED_MAX)
        client_size_set(std::max(200, cx), std::max(100, cy));
    layout();
    shown_set(true);
    bring_to_front();
    face.focus_set(true);
    const int32_t r = prompt_window_loop(*this);
    // The caller's font is written only past this point, so a cancelled picker leaves it
    // unchanged.
    if (!self.alive() || r == 0)
        return false;
    font_get(font);
    return true;
}

void FontPickerWindow::on_create()
{
    WindowBase::on_create();
    const int32_t stored = globals_ini_read_int("FontPicker", "ClientX", 0);
    // The default size is requested only when there is no usable stored width; run applies a
    // stored size later, after creation.
    if (stored < 1 || stored > FONT_PICKER_SIZE_STORED_MAX)
        size_request_set(104, 24);
    const char* labels[3] = {"Font face:", "Character set:", "Point size:"};
    TextControl* label_controls[3] = {&face_label, &charset_label, &size_label};
    for (int i = 0; i < 3; ++i) {
        label_controls[i]->text_set(labels[i]);
        label_controls[i]->layout_text.format_code_set(TEXT_FORMAT_RIGHT);
        label_controls[i]->parent_set(this);
    }
    if (note_shown)
        note.parent_set(this);
    face.tips_set("Font Face", "The font face that text is drawn with.", nullptr, 0);
    // The families are listed only into an empty list, so creating the window again does not add
    // them twice.
    if (face.count() == 0)
        face.entries_add(pf_font_families(0), 0);
    face.parent_set(this);
    size.tips_set("Point Size", "The height of the font, in points.  A point is 1/72 of an inch.", nullptr, 0);
    size.parent_set(this);
    bold.text_set("Bold");
    bold.tips_set(nullptr, "If checked, the font will have thicker strokes.", nullptr, 0);
    underline.text_set("Underline");
    underline.tips_set(nullptr, "If checked, the font will be underlined.", nullptr, 0);
    italics.text_set("Italics");
    italics.tips_set(nullptr, "If checked, the font will be in italics.", nullptr, 0);
    bold.parent_set(this);
    underline.parent_set(this);
    italics.parent_set(this);
    charset.charsets_add();
    charset.parent_set(this);
    group.caption.set("Preview", 7);
    group.parent_set(this);
    preview.parent_set(this);
    charmap_button.setup("`View character map", nullptr, FONT_PICKER_COMMAND_CHARMAP,
                         "Display all characters in the font.");
    charmap_button.tips_set("View Character Map", "Display all characters in the font.", nullptr, 0);
    charmap_button.parent_set(this);
    divider.parent_set(this);
    accept.setup("Accept", nullptr, 11021, nullptr);
    cancel.setup("Cancel", nullptr, 11022, nullptr);
    help.setup("Help", nullptr, 11377, nullptr);
    accept.parent_set(this);
    cancel.parent_set(this);
    help.parent_set(this);
}

void FontPickerWindow::on_destroy()
{
    // Must come before the base call, while hwnd can still be measured. A minimized window is not
    // recorded, as its size would say nothing about the one the user chose.
    if (hwnd && !minimized_get()) {
        const Rect r = layout_rect_get();
        // Rect edges are inclusive, hence the + 1: left 0 and right 199 make a width of 200.
        globals_ini_write_int("FontPicker", "ClientX", r.right - r.left + 1);
        globals_ini_write_int("FontPicker", "ClientY", r.bottom - r.top + 1);
    }
    WindowBase::on_destroy();
}

void FontPickerWindow::layout()
{
    if (!hwnd)
        return;
    const Rect area = layout_rect_get();
    // Every distance follows the font height: a line of 16 gives a gap of 8, rows of 24 and labels
    // 112 wide. The lower bound of 8 keeps the rows apart when the font reports a tiny height.
    const int line = std::max(8, default_font_height());
    const int gap = line / 2;
    const int row = line + line / 2;
    const int label_w = line * 7;
    const int right = area.right - gap;
    int y = area.top + gap;
    // A hidden control keeps its old rectangle. Below, y advances only past rows that are shown,
    // so later rows move up into the free space.
    const auto put = [&](Control& c, bool show, const Rect& r) {
        c.shown_set(show);
        if (show)
            c.rect_set(r);
    };
    put(note, note_shown, Rect(area.left + gap, y, right, y + row - 1));
    if (note_shown)
        y += row + gap;
    const int fx = area.left + gap + label_w + gap;
    put(face_label, true, Rect(area.left + gap, y, area.left + gap + label_w, y + row - 1));
    put(face, true, Rect(fx, y, right, y + row - 1));
    y += row + gap;
    const bool charset_on = !(flags & FONT_PICKER_NO_CHARSET);
    put(charset_label, charset_on, Rect(area.left + gap, y, area.left + gap + label_w, y + row - 1));
    put(charset, charset_on, Rect(fx, y, right, y + row - 1));
    if (charset_on)
        y += row + gap;
    const bool size_on = !(flags & FONT_PICKER_NO_SIZE);
    put(size_label, size_on, Rect(area.left + gap, y, area.left + gap + label_w, y + row - 1));
    put(size, size_on, Rect(fx, y, fx + line * 5, y + row - 1));
    if (size_on)
        y += row + gap;
    CheckboxControl* boxes[3] = {&bold, &underline, &italics};
    const uint32_t hide[3] = {FONT_PICKER_NO_BOLD, FONT_PICKER_NO_UNDERLINE, FONT_PICKER_NO_ITALICS};
    int bx = fx;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const bool on = !(flags & hide[i]);
        put(*boxes[i], on, Rect(bx, y, bx + line * 6, y + row - 1));
        if (on) {
            // Only a shown box moves bx, so the remaining boxes close up from the left.
            bx += line * 6 + gap;
            any = true;
        }
    }
    if (any)
        y += row + gap;
    put(charmap_button, true, Rect(fx, y, fx + line * 10, y + row - 1));
    y += row + gap;
    const int buttons_top = std::max(y + line * 4, area.bottom - gap - row + 1);
    const int preview_bottom = buttons_top - gap * 2;
    put(group, true, Rect(area.left + gap, y, right, preview_bottom));
    put(preview, true, Rect(area.left + gap * 2, y + line + gap / 2, right - gap, preview_bottom - gap));
    put(divider, true, Rect(area.left + gap, preview_bottom + gap / 2, right, preview_bottom + gap));
    const int bw = static_cast<int>(line * 5 * 1.175);
    int x = right - 3 * bw - 2 * gap;
    for (ButtonControl* b : {&accept, &cancel, &help}) {
        put(*b, true, Rect(x, buttons_top, x + bw - 1, buttons_top + row - 1));
        x += bw + gap;
    }
    invalidate();
}

void FontPickerWindow::command(int32_t id)
{
    if (id == FONT_PICKER_COMMAND_CHARMAP) {
        charmap_show();
        return;
    }
    WindowBase::command(id);
}

void FontPickerWindow::control_change_after(Control* c)
{
    // Only the two controls with typed text matter here; the checkboxes and list choices reach
    // preview_update through their own handlers below.
    if (c != &face && c != &size)
        return;
    preview_update();
    if (c == &size)
        layout();
}

// Which box changed does not matter, because preview_update reads all the shown controls again.
void FontPickerWindow::checkbox_changed(Control*, bool) { preview_update(); }

void FontPickerWindow::combobox_changed(ComboboxControl*, int32_t) { preview_update(); }

// ===== FontComboboxControl =====

FontComboboxControl::FontComboboxControl(uint32_t font_filter) : filter(font_filter)
{
    browse_button = feature_button_add("", FONT_COMBO_COMMAND_BROWSE, "Browse for a font.", 0, nullptr, nullptr);
    if (browse_button)
        browse_button->glyph_set(31); // the ellipsis of the other browse buttons
}

FontComboboxControl::~FontComboboxControl() = default;

void FontComboboxControl::list_mode_set()
{
    // From now on browse treats the text as a comma-separated list and adds to it instead of
    // replacing it.
    faces_list = true;
    append_button_add(2);
}

void FontComboboxControl::list_fill()
{
    // Once the list has entries, repeated calls do nothing until refill asks for a new listing.
    if (count() > 0 && !refill)
        return;
    refill = false;
    // Clearing the entries can take the text with them, so it is remembered and put back if it is
    // gone afterwards.
    const std::string keep = narrow_of(*this);
    entries_clear();
    list.list_flags |= LIST_SORTED;
    entries_add(pf_font_families(filter), 0);
    if (length() == 0 && !keep.empty())
        text_set(keep.c_str());
    filled = true;
}

bool FontComboboxControl::browse()
{
    // Copied before the picker opens. The search below computes its selection offsets in this
    // copy, so they fit the control only while its text is still the same.
    const std::string text = narrow_of(*this);
    FontDescriptor font;
    const std::string first = font_face_first(text);
    font.face.set(first.data(), int(first.size()));
    FontPickerWindow picker;
    // The combobox itself can be destroyed while the picker runs; after that no member may be
    // touched.
    const ControlRef self(this);
    if (!picker.run(parent_get(), font) || !self.alive())
        return false;
    std::string chosen(font.face.data ? font.face.data : "", size_t(std::max(0, font.face.length)));
    chosen = face_clean(chosen);
    if (chosen.empty())
        return false;
    // Recorded only once a face is chosen and before anything is changed, so cancelling adds no
    // undo step.
    undo_record();
    list_fill();
    if (faces_list) {
        // Find the face among the comma-separated ones.
        size_t start = 0;
        bool found = false;
        // With <=, the empty part after a trailing comma is visited too; it cannot match, as
        // chosen is not empty. The last part sets start to size + 1, which ends the loop.
        while (start <= text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string part = text.substr(start, end - start);
            if (iequal(face_clean(part), chosen)) {
                // Select the face itself, without its blanks.
                size_t a = start, b = end;
                while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
                    ++a;
                while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
                    --b;
                // Quotation marks stay inside the selection: in "Sans, \"Serif\"" the chosen Serif
                // selects 6 to 13.
                selection_set(int32_t(a), int32_t(b));
                found = true;
                break;
            }
            start = end + 1;
        }
        if (!found) {
            // "Sans" and a chosen Serif give "Sans, Serif" with 6 to 11 selected; blank text is
            // replaced by the face alone.
            const std::string appended = trim(text).empty() ? chosen : text + ", " + chosen;
            text_set(appended.c_str());
            selection_set(int32_t(appended.size() - chosen.size()), int32_t(appended.size()));
        }
    } else if (!text_select(chosen.c_str())) {
        // A face that is not among the entries is written as plain text.
        text_set(chosen.c_str());
    }
    focus_set(true);
    return true;
}

bool FontComboboxControl::subcontrol_clicked(Control* c)
{
    if (browse_button && c == browse_button) {
        (void)browse();
        return true;
    }
    return ComboboxControl::subcontrol_clicked(c);
}

bool FontComboboxControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool r = ComboboxControl::context_menu_build(menu, source, at);
    // A disabled combobox does not offer to change its font.
    if (!flag_test(CONTROL_DISABLED))
        menu.option_add("Browse for font\tCtrl+B", FONT_COMBO_COMMAND_BROWSE, nullptr, 0);
    return r;
}

bool FontComboboxControl::menu_command(int id)
{
    if (id == FONT_COMBO_COMMAND_BROWSE) {
        (void)browse();
        // Returned even when the user cancelled the picker: the command was handled here and must
        // not go on to the base.
        return true;
    }
    return ComboboxControl::menu_command(id);
}

bool FontComboboxControl::key_down(uint32_t key, uint32_t modifiers)
{
    // The value 2 must stand alone among the three low modifier bits, which is the Ctrl+B of the
    // menu text; B with a further one of them goes to the base.
    if ((key == 'B' || key == 'b') && (modifiers & 7) == 2) {
        (void)browse();
        return true;
    }
    return ComboboxControl::key_down(key, modifiers);
}

} // namespace kx
