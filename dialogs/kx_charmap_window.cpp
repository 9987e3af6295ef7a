// The 8-bit character map window over the character-map engine, and the
// character-map slot (the Unicode map for UTF-16 text).

#include "dialogs/kx_charmap_window.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_dialog_standins.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_unicode_charmap_window.h"
#include "draw/kx_skin.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/text/kx_codepage_names.h"
#include "platform/win/pf_win_metrics.h"
#include "window/kx_dialog_slots.h"

#include <algorithm>
#include <cstdio>

namespace kx {

namespace {

// A code page the list offers: one of the system's.
bool codepage_known(int32_t cp)
{
    // Zero is the list's "System Default" entry, so it passes without a trial conversion.
    if (cp == 0)
        return true;
    if (cp < 0)
        return false;
    // Converting the single byte 'A' is the test: a page that can't convert it counts as unknown,
    // and on_create then falls back to 0.
    String out;
    const char byte = 'A';
    return multibyte_to_wide(&byte, 1, out, cp);
}

} // namespace

CharMapWindow::CharMapWindow() { size_request_set(60, 11); }

CharMapWindow::~CharMapWindow() = default;

// Reads open_flags, insert and insert_wide to decide which controls get a parent, so all three
// must be set before the window is made. A callback attached later would get no Insert button
// here.
void CharMapWindow::on_create()
{
    WindowBase::on_create();
    help_set(nullptr, "character map");
    face_label.right_text_set("Font face:");
    codepage_label.right_text_set("Code page:");
    charset_label.right_text_set("Character set:");
    copy_label.right_text_set("Copy text:");
    face_list.editable_set(false);
    face_list.combo_flags |= COMBO_FIXED_LIST;
    std::vector<std::string> faces = font_family_names();
    // std::sort compares bytes, so a face starting with a capital comes before one starting with a
    // small letter.
    std::sort(faces.begin(), faces.end());
    face_list.entries_add(faces, 0);
    codepage_list.editable_set(false);
    copy_box.wide_set();
    copy_box.tips_set("Copy Text", "The text in this editbox will be copied to the clipboard when you click the 'Copy' button.",
                      "", 0);
    copy_button.setup("Copy", nullptr, CHARMAP_COMMAND_COPY,
                      "Copy these characters to the clipboard and close the character map.");
    copy_button.tips_set("Copy", "Copy these characters to the clipboard and close the character map.", "", 0);
    insert_button.setup("Insert", nullptr, CHARMAP_COMMAND_INSERT,
                        "Close the character map and insert these characters into the editbox.");
    for (int i = 0; i < 224; ++i) {
        // The command carries the byte, not the cell's index: cells[33] stands for byte 65 and
        // gets 20065, and the last cell gets 20255. command() takes the 20000 off again.
        cells[i].setup("", nullptr, CHARMAP_CELL_COMMAND + 32 + i, nullptr);
        cells[i].parent_set(this);
        // The grid is walked with the arrow keys: its cells take the focus.
        cells[i].flags_clear(CONTROL_UNFOCUSABLE);
        // The cells wear the skin's second highlight, not a button's face.
        cells[i].skin_pair_set(0, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
        cells[i].skin_pair_set(3, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    }
    // A row left out by the flags has controls without a parent. layout() tests the same flags,
    // and the two places must stay in step.
    if (open_flags & CHARMAP_FACE_ROW) {
        face_label.parent_set(this);
        face_list.parent_set(this);
    }
    if (open_flags & CHARMAP_CODEPAGE_ROW) {
        // "System Default" (0) and the system's code pages without the
        // Unicode forms.
        codepage_list.encodings_add(0x33);
        codepage_label.parent_set(this);
        codepage_list.parent_set(this);
    }
    if (open_flags & CHARMAP_CHARSET_ROW) {
        charset_label.parent_set(this);
        charset_list.parent_set(this);
    }
    // In pick mode a click on a cell is already the answer, so there is nothing to collect or
    // copy.
    if (!(open_flags & CHARMAP_PICK)) {
        copy_label.parent_set(this);
        copy_box.parent_set(this);
        copy_button.parent_set(this);
        if (insert || insert_wide)
            insert_button.parent_set(this);
    }
    // Must follow the filling of the code page list, because codepage_set selects in it. A
    // remembered page the system can no longer convert is replaced by 0.
    if (open_flags & CHARMAP_REMEMBER) {
        const int32_t cp = globals_ini_read_int("CharacterMap", "Codepage", 0);
        codepage_set(codepage_known(cp) ? cp : 0);
    }
    // Before the window's position is first worked out.
    default_size_request();
}

void CharMapWindow::on_destroy()
{
    // A negative value from the list is stored as 0, the system default.
    if (open_flags & CHARMAP_REMEMBER)
        globals_ini_write_int("CharacterMap", "Codepage", std::max(0, int32_t(codepage_list.list.selected_value_get())));
    // Rectangles are inclusive: the width is one more than right - left
    // (without it every close stored a pixel less).
    const Rect r = client_rect_get();
    globals_ini_write_int("CharacterMap", "ClientWidth", r.right - r.left + 1);
    WindowBase::on_destroy();
}

// A character set the list doesn't have returns false without rebuilding the cells. The list then
// keeps its selection, or takes value 1 if it had none.
bool CharMapWindow::charset_set(int32_t charset)
{
    if (!charset_list.value_select(charset)) {
        if (charset_list.list.selected < 0)
            charset_list.value_select(1);
        return false;
    }
    cells_rebuild();
    return true;
}

bool CharMapWindow::codepage_set(int32_t codepage)
{
    // Kept even when the list refuses the page below, since codepage_effective hands this field to
    // the engine next to the list's own value.
    stored_codepage = codepage;
    if (!codepage_list.value_select(codepage)) {
        if (codepage_list.list.selected < 0)
            codepage_list.value_select(0);
        return false;
    }
    cells_rebuild();
    return true;
}

// Gathers the three candidate pages (the character set's, the list's and the stored one), with a
// negative one from either list turned into 0. The engine chooses among them by the open flags.
// The cells, the clicks and the narrow Insert all ask here, so they agree on the page.
int32_t CharMapWindow::codepage_effective() const
{
    const int32_t charset_cp = charset_to_codepage(charset_list.list.selected_value_get());
    const int32_t list_cp = std::max(0, int32_t(codepage_list.list.selected_value_get()));
    return charmap_codepage_effective(open_flags, charset_cp < 0 ? 0 : charset_cp, list_cp, stored_codepage);
}

// Has to run after each change of face, character set or code page, because the cells hold decoded
// text and a font of their own and don't follow the lists by themselves.
void CharMapWindow::cells_rebuild()
{
    const int32_t cp = codepage_effective();
    String face;
    face_list.text_get(face);
    // The cell's index is the byte less 32, so byte 65 fills cells[33]. Bytes below 32 have no
    // cell.
    for (int b = 32; b < 256; ++b) {
        ButtonControl& c = cells[b - 32];
        const char16_t u = charmap_decode(b, cp);
        const char16_t text[2] = {u, 0};
        // A cell shows its character itself: a backslash there is no
        // button's format code.
        c.text_layout.escape_char = 0;
        c.text_set_w(text);
        const std::string tip = charmap_tip(b, u);
        // Widens the tip one byte to one UTF-16 unit, which is right for ASCII text, so
        // charmap_tip has to keep to ASCII.
        const std::u16string tip_w(tip.begin(), tip.end());
        const char16_t title[2] = {u, 0};
        c.tips_set_wide(title, tip_w.c_str());
        c.font_face_set(face.length > 0 ? face.data : nullptr);
        c.font_update();
    }
    layout();
    invalidate();
}

// Places the 224 cells as 7 rows of 32, then arranges the chosen rows of controls below them and
// fits the window's height to the result.
void CharMapWindow::layout()
{
    // cells_rebuild calls this too, and it may run before there is a native window to measure.
    if (!hwnd)
        return;
    // The rows under the grid first, for their height.
    ControlPositions rows;
    control_positions_new(rows);
    const uint32_t group = 1u << LAYOUT_GROUP_SHIFT;
    if (open_flags & CHARMAP_FACE_ROW) {
        control_position_add(rows, &face_label, LAYOUT_NEW_ROW | group);
        control_position_add(rows, &face_list, 0);
    }
    if (open_flags & CHARMAP_CODEPAGE_ROW) {
        control_position_add(rows, &codepage_label, LAYOUT_NEW_ROW | group);
        control_position_add(rows, &codepage_list, 0);
    }
    if (open_flags & CHARMAP_CHARSET_ROW) {
        control_position_add(rows, &charset_label, LAYOUT_NEW_ROW | group);
        control_position_add(rows, &charset_list, 0);
    }
    if (!(open_flags & CHARMAP_PICK)) {
        control_position_add(rows, &copy_label, LAYOUT_NEW_ROW | group);
        control_position_add(rows, &copy_box, 0);
        control_position_add(rows, &copy_button, 0);
        if (insert || insert_wide)
            control_position_add(rows, &insert_button, 0);
    }
    const Rect area = layout_rect_get();
    const int32_t line = default_font_height();
    const int32_t left = area.left + line;
    // One line's height is left free on each side. The floor of 32 keeps at least one pixel for
    // each column in a very narrow window.
    const int32_t width = std::max(32, (area.right - area.left) - 2 * line);
    const int32_t cell_h = line * 2;
    const int32_t top = area.top + line / 2;
    DivisionStepper step(width, 32);
    // Holds the 33 column edges as running sums. A cell's right edge is the next cell's left edge,
    // and column 31 reads x[32].
    std::vector<int32_t> x{left};
    for (int i = 0; i < 32; ++i)
        x.push_back(x.back() + step.next());
    for (int i = 0; i < 224; ++i) {
        Rect r;
        r.left = x[size_t(i % 32)];
        r.right = x[size_t(i % 32) + 1];
        // Cell 33 (byte 65) lands in row 1, column 1.
        r.top = top + (i / 32) * cell_h;
        r.bottom = r.top + cell_h;
        cells[i].shown_set(true);
        cells[i].rect_set(r);
    }
    Rect below = area;
    below.top = top + 7 * cell_h + line / 2;
    // The rows' height is known only after arranging them. With a line of 16 the grid part takes 8
    // + 7 * 32 + 8 = 240 pixels, so rows 60 high ask for 240 + 60 + 16 = 316. A height of 0 leaves
    // the window as it is.
    const int32_t h = controls_arrange_in(0, rows, below);
    if (h > 0)
        height_fit(below.top - area.top + h + line);
}

bool CharMapWindow::open(WindowBase* parent, uint32_t flags, int32_t start, const char* face, int32_t charset)
{
    // Stored before native_apply, since on_create reads the flags while the window is being made.
    open_flags = flags;
    parent_set(parent);
    title_set_w(u"Character Map");
    style = 0x3b;
    // Making the window runs other code that may destroy this object. The reference is asked
    // first, and only then is the member hwnd read.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    const String control_face = setting_control_font_face();
    // The caller's face is tried if it isn't empty, then the control font's. A face that isn't in
    // the list gives way to the first entry.
    if (!face_list.text_select(face && *face ? face : control_face.data ? control_face.data : ""))
        face_list.select(0);
    charset_set(charset);
    // charset_set returns without a rebuild when it refuses the set, and the face has just been
    // chosen as well, so the cells are filled here in either case.
    cells_rebuild();
    enable_states_update();
    shown_set(true);
    bring_to_front();
    // A start of 65 focuses cells[33]. With a start outside 32 to 255 the copy box takes the
    // focus, except in pick mode, where it isn't shown.
    if (start >= 32 && start <= 255)
        cells[start - 32].focus_set(true);
    else if (!(flags & CHARMAP_PICK))
        copy_box.focus_set(true);
    return true;
}

void CharMapWindow::default_size_request()
{
    int32_t width = globals_ini_read_int("CharacterMap", "ClientWidth", 0);
    // A missing entry reads as 0 and ends here too. On a screen 1920 pixels wide the client area
    // becomes 960.
    if (width <= 50)
        width = pf_get_system_metrics(PF_SM_CXSCREEN) / 2;
    const Size frame = frame_size_get();
    const int32_t w = width + frame.width, h = 11 * default_text_row_height() + frame.height;
    // Beside an editbox the anchor stays; the size is the request's.
    if (placement.mode == PLACEMENT_ANCHOR) {
        placement.width = w;
        placement.height = h;
    } else {
        placement.size_set(Size(w, h));
    }
}

// The loop's own result is not used. chosen stays 0 unless a cell was clicked in pick mode, and 0
// can't be mistaken for a cell because those begin at 32.
int32_t CharMapWindow::run_modal()
{
    prompt_window_loop(*this);
    return chosen;
}

void CharMapWindow::cell_click(int32_t byte)
{
    if (open_flags & CHARMAP_PICK) {
        // Stored before the command is posted, so that run_modal finds the byte when its loop
        // ends.
        chosen = byte;
        command_post(11022);
        return;
    }
    const char16_t u = charmap_decode(byte, codepage_effective());
    // The copy box is a wide one, so the character goes in as one UTF-16 unit. The buttons are
    // updated right after, as the first character is what enables Copy.
    copy_box.text_insert(&u, 1, INSERT_WIDE, EDIT_SELECT_NONE);
    enable_states_update();
}

void CharMapWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (open_flags & CHARMAP_PICK)
        return;
    const bool has_text = !copy_box.text_is_empty();
    copy_button.enabled_set(has_text);
    insert_button.enabled_set(has_text && (insert || insert_wide));
}

void CharMapWindow::command(int32_t id)
{
    // Accepts 20032 to 20255, the range on_create gave out. 20065 becomes byte 65.
    if (id >= CHARMAP_CELL_COMMAND + 32 && id < CHARMAP_CELL_COMMAND + 256) {
        cell_click(id - CHARMAP_CELL_COMMAND);
        return;
    }
    if (id == CHARMAP_COMMAND_COPY) {
        const String text = copy_box.text_get_wide();
        // The length counts bytes, so 2 means one UTF-16 unit. An empty box leaves the clipboard
        // as it was, but the command below is still posted.
        if (text.length >= 2)
            clipboard_set_text_w(text);
        command_post(11022);
        return;
    }
    if (id == CHARMAP_COMMAND_INSERT) {
        const String text = copy_box.text_get_wide();
        // Unlike Copy, Insert does nothing at all without text or a callback, and the window stays
        // open.
        if ((!insert && !insert_wide) || text.length < 2)
            return;
        // The wide callback wins when both are set, as it needs no conversion. Its count is in
        // units, half the byte length.
        if (insert_wide) {
            insert_wide(target, text.data_w(), text.length / 2);
            command_post(11022);
            return;
        }
        // The editbox takes 8-bit text in the code page shown.
        String bytes;
        // Failed or empty conversions skip the insert, yet the window's closing command is still
        // posted.
        if (wide_to_multibyte(text.data_w(), text.length / 2, bytes, codepage_effective(), "?", 0) && bytes.length > 0)
            insert(target, bytes.data, bytes.length);
        command_post(11022);
        return;
    }
    WindowBase::command(id);
}

bool CharMapWindow::key_down(int32_t key, uint32_t modifiers)
{
    // The grid's arrows before a cell's own key handling.
    const uint32_t k = uint32_t(key);
    // Only plain arrows are taken. With one of the three modifier bits set, or with the focus
    // outside the grid, the key goes on to the base class.
    if ((modifiers & 7) == 0 && k >= 0x10000007 && k <= 0x1000000A) {
        for (int i = 0; i < 224; ++i) {
            if (focused_control_get() != &cells[i])
                continue;
            // charmap_key_move works on bytes, hence 32 added before and taken off after. Its
            // result must stay within 32 to 255 or the index leaves the array.
            cells[charmap_key_move(32 + i, k) - 32].focus_set(true);
            return true;
        }
    }
    // The base's handling can end this window, so it is checked before use. The update is needed
    // because a key may have filled or emptied the copy box.
    const WindowRef self(this);
    const bool r = WindowBase::key_down(key, modifiers);
    if (self.alive() && hwnd)
        enable_states_update();
    return r;
}

void CharMapWindow::combobox_changed(ComboboxControl* box, int32_t)
{
    // Only a change in the code page list replaces the stored page. A new face or character set
    // just rebuilds the cells.
    if (box == &codepage_list)
        stored_codepage = codepage_list.list.selected_value_get();
    cells_rebuild();
}

int32_t character_map_run(WindowBase* parent)
{
    CharMapWindow w;
    // A start of -1 focuses no cell, and the null face means the control font's.
    if (!w.open(parent, 0x16, -1, nullptr, 1))
        return 0;
    return w.run_modal();
}

namespace {

void character_map_slot(const CharMapRequest& request)
{
    if (request.unicode) {
        unicode_charmap_request_run(request);
        return;
    }
    CharMapWindow w;
    // The target and its callback are set ahead of open, because on_create shows Insert only if a
    // callback is there.
    w.target = request.target;
    const uint32_t flags = request.flags;
    w.insert = request.insert_narrow;
    // The request's page counts only when no code page row, character set row or
    // CHARMAP_CHARSET_GIVES is asked for. With one of these flags it is left unused.
    if (request.code_page != 0 && !(request.flags & (CHARMAP_CODEPAGE_ROW | CHARMAP_CHARSET_ROW | CHARMAP_CHARSET_GIVES)))
        w.stored_codepage = request.code_page;
    // A rectangle without width means the request gave no place, and the default placement stays.
    if (request.rect.right > request.rect.left)
        w.rect_request_set(request.rect);
    if (!w.open(request.owner, flags, request.start, request.face.length > 0 ? request.face.data : nullptr,
                request.charset))
        return;
    w.run_modal();
}

} // namespace

void charmap_windows_install(DialogSlots& slots) { slots.character_map = character_map_slot; }

void charmap_windows_uninstall(DialogSlots& slots)
{
    // Clears the slot only while it still holds this function, so a handler installed later by
    // someone else survives.
    if (slots.character_map == character_map_slot)
        slots.character_map = nullptr;
}

} // namespace kx
