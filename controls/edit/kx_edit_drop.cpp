// Text entering the editbox from outside and leaving it by dragging: the
// drag of the selection out, drops of text and files on the editbox, the
// paste command, the "What" / "Where" question for pasted and dropped
// files, and "Open from file".
//
// Dropped and pasted files are outside data: only plain files are read (a
// FIFO or a device is never opened to wait on), up to a size cap, and a
// file that cannot be read becomes an error paragraph in the text.

#include "controls/edit/kx_edit_units.h"
#include "controls/edit/kx_editbox.h"

#include "core/text/kx_codepage.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_units.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/fs/pf_file.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/clipboard/kx_data_object.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_ole_drag.h"
#include "draw/kx_skin.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

constexpr const char* k_section = "Editbox";
constexpr const char16_t* k_open_title = u"Open From File";

// The clipboard formats a drop on the editbox brings.
constexpr uint32_t k_cf_text = 1;
constexpr uint32_t k_cf_unicode = 13;
constexpr uint32_t k_cf_files = 15;

constexpr uint32_t k_effect_mask = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE | PF_DROPEFFECT_LINK;

// The largest file taken into an editbox; a larger one gives its error
// paragraph (or message) instead of filling the memory.
constexpr int64_t k_file_most = int64_t{64} << 20;

// String counts its length in bytes, so half of it is the number of UTF-16 units: a length of 10
// gives 5 units. A null buffer is replaced by an empty literal, because a std::u16string may not
// be built from a null pointer.
std::u16string u16_of(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }

// The counterpart of u16_of. The size is passed in units, and the text is taken by pointer and
// size rather than up to a terminator, so the zero units inside a dialog filter are part of what
// is handed over.
String string_of(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

// Widens byte by byte with no code page, so it suits ASCII alone: here the decimal error codes and
// the error texts.
std::u16string ascii_units(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool is_blank(char16_t c) { return c == ' ' || c == '\t'; }

// A plain file's bytes: 0, or a file error code (too large above the cap;
// anything but a plain file is refused without waiting on it).
int plain_file_read(const std::u16string& path, String& out)
{
    // Emptied first, and again on each failure after the buffer is sized, so the caller never
    // finds half a file next to an error code.
    out.clear();
    File f;
    const int code = f.open_w(path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ,
                              FILE_ATTRIBUTE_SEQUENTIAL_SCAN | PF_ATTR_PLAIN_ONLY);
    if (code != 0)
        return code;
    const int64_t size = f.size64();
    if (size < 0)
        return FILE_ERROR_READ_TO_MEMORY;
    if (size > k_file_most)
        return FILE_ERROR_TOO_LARGE;
    // An empty file is a success with no bytes; it must not reach the sizing and the read below.
    if (size == 0)
        return 0;
    // The narrowing to int loses nothing, because the size was checked against the 64 MiB cap
    // (67108864) above. A buffer that cannot be had is reported with the same code as a file over
    // the cap.
    if (!out.set_length_exact_or_null(int(size))) {
        out.clear();
        return FILE_ERROR_TOO_LARGE;
    }
    if (!f.read(out.data, int(size))) {
        out.clear();
        return FILE_ERROR_READ_TO_MEMORY;
    }
    return 0;
}

// Whether the bytes start with a byte-order mark (UTF-16 either way or
// UTF-8).
bool has_mark(const String& s)
{
    // Past the end this yields 0x100, a value no byte can have, so a file of one or two bytes
    // compares unequal without a read outside the buffer. That is why the lambda returns an int
    // and not a byte.
    const auto at = [&](int i) { return i < s.length ? uint8_t(s.data[i]) : 0x100; };
    return (at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
           (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF);
}

// A file's text as UTF-16 when it has a byte-order mark (big-endian units
// swapped, UTF-8 converted, the mark removed); false for text without one.
bool marked_units(const String& s, std::u16string& out)
{
    out.clear();
    if (!has_mark(s))
        return false;
    // 0xEF is enough to tell UTF-8 here, since has_mark has already checked all three bytes. A
    // file holding just the mark returns true with no units, so the caller does not go on to read
    // the mark itself as code page text.
    if (uint8_t(s.data[0]) == 0xEF) {
        String w;
        if (s.length > 3 && multibyte_to_wide(s.data + 3, s.length - 3, w, CP_UTF8_CODEPAGE))
            out = u16_of(w);
        return true;
    }
    const bool big = uint8_t(s.data[0]) == 0xFE;
    // An odd last byte is no unit.
    for (int i = 2; i + 1 < s.length; i += 2) {
        const uint8_t a = uint8_t(s.data[i]);
        const uint8_t b = uint8_t(s.data[i + 1]);
        // The first byte is the high one in big-endian text: FE FF 00 41 gives 0x0041, and so does
        // FF FE 41 00 through the other branch. The loop starts at 2 to leave out the mark.
        out.push_back(big ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
    }
    return true;
}

// "file:///" and the path in UTF-8, every byte but the unreserved ones and
// the separators escaped.
std::u16string file_link(const std::u16string& path)
{
    String w = string_of(path);
    String utf8;
    (void)wide_string_to_multibyte(w, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    static const char* const hex = "0123456789ABCDEF";
    std::u16string out = u"file:///";
    for (int i = 0; i < utf8.length; ++i) {
        const uint8_t c = uint8_t(utf8.data[i]);
        // The path's own leading separator is the link's third slash.
        if (i == 0 && c == '/')
            continue;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out.push_back(char16_t(c));
        } else {
            out.push_back(u'%');
            // High four bits first, then the low four: a space, 0x20, becomes "%20".
            out.push_back(char16_t(hex[c >> 4]));
            out.push_back(char16_t(hex[c & 15]));
        }
    }
    return out;
}

// Both kinds of slash end a folder part, and a path without one is returned whole.
// "/home/me/a.txt" gives "a.txt"; a path that ends in a slash gives an empty name.
std::u16string name_of(const std::u16string& path)
{
    const size_t cut = path.find_last_of(u"/\\");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The paths with every folder replaced by the files it holds.
std::vector<std::u16string> folders_expanded(const Vector<String>& paths)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < paths.count; ++i) {
        const std::u16string p = u16_of(*paths.get(i));
        if (p.empty())
            continue;
        // Whatever is not an existing folder passes through unchanged, including a path that does
        // not exist; nothing is opened here. The order of the given paths is kept, with a folder's
        // files standing in its place.
        if (!folder_exists_w(p.c_str())) {
            out.push_back(p);
            continue;
        }
        Vector<String> inside;
        (void)folder_list_tree_w(p.c_str(), inside, 0);
        // The listed entries are joined to the folder's own path, so the folder needs exactly one
        // separator at its end: "/a" and "/a/" both give "/a/x.txt" for the entry "x.txt". A
        // folder without files adds nothing to the result.
        std::u16string base = p;
        if (base.back() != u'/')
            base.push_back(u'/');
        for (int k = 0; k < inside.count; ++k)
            out.push_back(base + u16_of(*inside.get(k)));
    }
    return out;
}

// The stored "DropMode": a file insertion mode (0 to 8, 10 to 12); any
// other value is the first, the files' contents at the caret.
int32_t drop_mode_stored()
{
    const int v = globals_ini_read_int(k_section, "DropMode", 0);
    // 9 is left out because it belongs to no pair: contents, paths and names fill 0 to 8 in groups
    // of three, and links start at 10. The setting comes from a file that can be edited by hand,
    // so the range is checked on each read.
    return (v >= 0 && v <= 8) || (v >= 10 && v <= 12) ? v : 0;
}

// A mode's "What" (0 contents, 1 names, 2 paths, 3 links, as the dialog
// orders them) and "Where" (0 caret, 1 end, 2 replace all), and back.
void mode_split(int32_t mode, int32_t& what, int32_t& where)
{
    if (mode >= 10 && mode <= 12) {
        what = 3;
        where = mode - 10;
    } else if (mode >= 0 && mode <= 8) {
        // The stored modes go contents, paths, names, while the dialog has names before paths; the
        // table swaps the two. Mode 7 gives 7 / 3 = 2, so "What" 1 (names), and 7 % 3 = 1, so
        // "Where" 1 (end).
        static const int32_t k_what[3] = {0, 2, 1};
        what = k_what[mode / 3];
        where = mode % 3;
    } else {
        what = 0;
        where = 0;
    }
}

// Must stay the exact inverse of mode_split, since the result is stored and split again for the
// next question: names at the end are 6 + 1 = 7, links at the end 10 + 1 = 11. An unknown "What"
// counts as contents, and "Where" is forced into 0 to 2, so the result is a valid mode for any
// input.
int32_t mode_join(int32_t what, int32_t where)
{
    where = std::max(0, std::min(2, where));
    switch (what) {
    case 1:
        return 6 + where;
    case 2:
        return 3 + where;
    case 3:
        return 10 + where;
    default:
        return where;
    }
}

// The plural follows the count: 1 gives "1 file", while 0 and 2 give "0 files" and "2 files". The
// callers' opening text has to end with its own space.
std::string count_message(const char* format_start, int count, const char* format_end)
{
    return std::string(format_start) + std::to_string(count) + " file" + (count == 1 ? "" : "s") + format_end;
}

} // namespace

// ===== Drags over the editbox =====

bool Editbox::position_in_selection(int32_t pos) const
{
    if (!has_ordinary_selection())
        return false;
    // The end is exclusive: with 3 to 7 selected, position 3 is inside and 7 is not. A drop at the
    // end therefore counts as beside the selection and clears it.
    return pos >= selection_start() && pos < selection_end();
}

// Shows the caret shape at a place where text could land without moving the real caret, so a
// selection stays as it is while the drag passes over it. The mark is one pixel wide and is cut at
// the bottom of the text rectangle.
void Editbox::drop_mark_show(int32_t pos)
{
    if ((options & EDIT_NO_CARET) || !is_visible() || !position_valid(pos))
        return;
    const int32_t lh = std::max(1, layout_text.line_height());
    const int32_t y = multiline() ? layout_text.line_y(line_of(pos)) : 0;
    const int32_t left = text_rect.left + position_x(pos) - layout_text.h_scroll;
    const int32_t top = text_rect.top + y;
    caret_show(Rect(left, top, left + 1, std::min(top + lh - 1, text_rect.bottom)));
}

bool Editbox::drag_over(PfDataObject* data)
{
    if ((options & EDIT_READ_ONLY) || !is_visible_enabled() || masked())
        return false;
    // Forgets the position of the previous drag step before anything else can return. A stale
    // value would later send dropped files to a place the pointer has left.
    drop_position = -1;
    if (!data || (!data_object_has_format(data, k_cf_text) && !data_object_has_format(data, k_cf_unicode) &&
                  !data_object_has_format(data, k_cf_files)))
        return Control::drop_accepts(data);
    // Changing the focus can run handlers that destroy this editbox, so the reference is tested
    // after each focus call and before any member is used again.
    const ControlRef self(this);
    if (!flag_test(CONTROL_FOCUSED)) {
        if (Control* owner = subcontrol_owner_get())
            owner->focus_set(true);
        if (self.alive())
            focus_set(true);
        if (!self.alive())
            return false;
    }
    // The drag's own point: the pointer does not follow a drag that holds
    // it.
    WindowBase* w = window_nearest();
    Point p;
    if (w && w->drag_position_get(p)) {
        // Without a selection the real caret follows the drag and drop_position stays -1, so
        // files_paste_ask uses the caret. With an ordinary selection, moving the caret would lose
        // it, so the position is kept aside and just a mark is drawn.
        if (!has_ordinary_selection()) {
            caret_to_point(p);
        } else {
            int32_t line = 0;
            drop_position = position_at_point(p, line);
            drop_mark_show(drop_position);
        }
    }
    return true;
}

// ===== The drag of the selection =====

bool Editbox::right_down(int x, int y, uint32_t)
{
    // A secondary press on the selection may become a drag of it; the
    // context menu still comes with the release.
    if (flag_test(CONTROL_DISABLED) || password() || (options2 & EDIT2_NO_RIGHT_DRAG) ||
        setting_get_int(SETTING_ID_EDITBOX_TEXT_DRAGABLE) == 0 || !has_selection() ||
        !layout_text.point_in_selection(x, y))
        return false;
    // The drag is armed with a small rectangle around the press: a press at (100, 40) gives 98 to
    // 102 across and 38 to 42 down.
    if (WindowBase* w = window_nearest())
        drag_arm_control(*w, 1, Rect(x - 2, y - 2, x + 2, y + 2), this);
    return false;
}

void Editbox::drag_image_build(OleDataObject& data)
{
    // The first line of the selection, without the blanks around it.
    std::u16string t = edit_units::of(selection_text_get(), wide());
    // An 8-bit editbox keeps code page bytes, while the image is drawn with the wide text calls,
    // so the bytes are decoded first. If that fails, the units taken above stay in use.
    if (!wide()) {
        String w;
        const String bytes = selection_text_get();
        if (multibyte_to_wide(bytes.data ? bytes.data : "", bytes.length, w, code_page()))
            t = u16_of(w);
    }
    size_t from = 0;
    while (from < t.size() && is_blank(t[from]))
        ++from;
    size_t to = from;
    while (to < t.size() && t[to] != u'\r' && t[to] != u'\n')
        ++to;
    while (to > from && is_blank(t[to - 1]))
        --to;
    // A first line of nothing but blanks, or an empty one, gives no image; the drag itself goes on
    // without it.
    if (to == from)
        return;
    const std::u16string line = t.substr(from, to - from);
    MemoryDC dc;
    // The font is pushed on the shared measuring surface and popped again below if the push gave
    // one. The two must stay paired, or later measurements would use the wrong font.
    const FontData* font = measure_dc_get().font_push(font_get(), true);
    const int32_t text_width = measure_dc_get().text_width_w(line.data(), int(line.size()));
    const int32_t height = font ? std::max(1, font->line_height()) : std::max(1, layout_text.line_height());
    if (font)
        measure_dc_get().font_pop();
    const int32_t most = std::max(1, points_to_pixels(nullptr, 144.0)); // two inches
    // The margin is two thirds of the line height, half of it on each side: at a height of 18 and
    // a text width of 60 the image is 72 wide and the text starts at 6. Longer lines are cut at
    // the two-inch limit.
    const int32_t width = std::min(most, text_width + height * 2 / 3);
    if (width < 1 || !dc.dib_create(Size(width, height), 32))
        return;
    dc.rect_fill(Rect(0, 0, width - 1, height - 1), skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value & 0xFFFFFF);
    dc.font_push(font_get(), false);
    dc.text_color_set(skin_color_get(SKIN_HIGHLIGHT_TEXT).value & 0xFFFFFF);
    dc.text_draw_w(Rect(height / 3, 0, width - 1, height - 1), line.c_str(), TEXT_VCENTRE, int(line.size()));
    dc.font_pop();
    // The image goes to the drag; the memory surface lets it go.
    if (data.bitmap && data.owns_bitmap)
        pf_delete_object(data.bitmap);
    data.bitmap = dc.bitmap;
    data.owns_bitmap = true;
    // Ownership of the bitmap has passed to the data object. Without this reset the surface would
    // still hold the handle when it is destroyed at the end of the function.
    dc.bitmap = 0;
}

bool Editbox::drag_begin(int, int, intptr_t)
{
    // These are reset before the checks, so a refused drag leaves neither a pending state nor an
    // old drop position behind.
    drag_pending = false;
    drop_position = -1;
    const int32_t dragable = setting_get_int(SETTING_ID_EDITBOX_TEXT_DRAGABLE);
    // A password never leaves its field.
    if (!has_selection() || dragable == 0 || password())
        return false;
    const String stored = selection_text_get();
    if (stored.length == 0)
        return false;
    // Other programs take text with CR LF line breaks.
    const String text = edit_units::to_string(edit_units::crlf(edit_units::of(stored, wide())), wide());
    OleDataObject* data = new OleDataObject;
    data->part_add(wide() ? k_cf_unicode : k_cf_text, text);
    data->allowed_effects = PF_DROPEFFECT_COPY;
    // A move is offered when the setting is 2 and the selection is not a block. With any other
    // non-zero setting the drag can just copy, so the text stays in the editbox whatever the
    // target does.
    if (dragable == 2 && select_mode != EDIT_SELECT_BLOCK)
        data->allowed_effects |= PF_DROPEFFECT_MOVE;
    drag_image_build(*data);
    // The caret may stand at either end of the selection, so the two are put in order: caret 3 and
    // anchor 9 give the range 3 to 9. drop compares its position with this range.
    drag_from = std::min(caret, anchor);
    drag_to = std::max(caret, anchor);
    // The order of these seven values is fixed: the restore after the drag reads them by index,
    // and drop copies the same array into the selection of its undo step.
    const int32_t state[7] = {caret, select_mode, anchor, press_point.x, press_point.y, current_point.x,
                              current_point.y};
    std::copy(state, state + 7, drag_state);
    // Set before the drag starts, because drop may run on this same object inside ole_drag_start
    // and tells a drag from here by this flag.
    dragging = 1;
    const ControlRef self(this);
    const uint64_t serial_before = serial_get();
    const int32_t effect = WindowBase::ole_drag_start(this, data);
    data->release();
    // The editbox may have gone, or been replaced by another in its memory,
    // while the drag ran.
    if (!self.alive() || serial_get() != serial_before)
        return true;
    if (effect & PF_DROPEFFECT_MOVE) {
        // The text went elsewhere: the selection it had goes.
        caret = drag_state[0];
        select_mode = drag_state[1];
        anchor = drag_state[2];
        press_point = Point{drag_state[3], drag_state[4]};
        current_point = Point{drag_state[5], drag_state[6]};
        // The target may have changed this text during the drag, so the saved positions are
        // checked against the present text before the deletion. A negative anchor is let through
        // as one that is not set.
        if (position_valid(caret) && (anchor < 0 || position_valid(anchor)))
            (void)selection_delete();
    }
    if (self.alive()) {
        caret_update(true);
        dragging = 0;
    }
    return true;
}

// ===== Drops =====

bool Editbox::drop(const DropDescription& d, const String& text, const String& text_w)
{
    if (options & EDIT_READ_ONLY)
        return false;
    // The caller may give no effect to fill in. A local one then takes its place, so the code
    // below can read and write through the pointer without testing it each time.
    uint32_t spare = PF_DROPEFFECT_COPY;
    uint32_t* effect = d.effect ? d.effect : &spare;
    // A link is taken as a copy.
    if ((*effect & k_effect_mask) == PF_DROPEFFECT_LINK)
        *effect = (*effect & ~k_effect_mask) | PF_DROPEFFECT_COPY;
    int32_t line = 0;
    int32_t pos = position_at_point(d.point, line);
    if (!position_valid(pos))
        return false;
    drop_position = pos;
    const bool from_here = dragging != 0 && WindowBase::ole_drag_source() == this;
    bool new_place = true;
    if (from_here) {
        if (select_mode == EDIT_SELECT_BLOCK) {
            if (layout_text.point_in_selection(d.point.x, d.point.y)) {
                drop_position = -1;
                return false;
            }
        } else {
            // Strictly inside the dragged range there is nowhere to put the text, so the drop is
            // refused. The two ends are handled separately below: with 3 to 7 dragged, 4 to 6 are
            // refused and 3 and 7 make a copy.
            if (pos > drag_from && pos < drag_to) {
                drop_position = -1;
                return false;
            }
            if (pos == drag_from || pos == drag_to) {
                // Dropped on itself: the text stands twice.
                *effect = (*effect & ~k_effect_mask) | PF_DROPEFFECT_COPY;
                new_place = false;
            }
        }
    }
    const ControlRef self(this);
    const uint64_t serial_before = serial_get();
    // A drag with the secondary button asks whether to copy or move. A drop on the edge of its own
    // selection skips the question, as the effect has already been set to a copy.
    if (d.button == 1 && new_place) {
        WindowBase* w = window_nearest();
        if (w && w->drop_choice_menu(effect, d.point.x, d.point.y)) {
            // Cancelled: nothing arrives, so the source must delete nothing.
            if (self.alive() && serial_get() == serial_before) {
                drop_position = -1;
                caret_update(true);
            }
            *effect &= ~k_effect_mask;
            return true;
        }
        if (!self.alive() || serial_get() != serial_before)
            return false;
        // The text may have become shorter while the menu was open, so the position is read again
        // and held within the present length.
        pos = std::min(drop_position, length());
    }

    // One undo step; a drag from here undoes to the selection it started
    // with.
    if (EditboxUndo* step = undo_record()) {
        if (from_here)
            std::copy(drag_state, drag_state + 7, step->selection);
    }
    const String& given = wide() ? text_w : text;
    std::u16string u = wide() ? u16_of(given) : edit_units::of(given, false);
    drop_position = -1;

    if (from_here && (*effect & PF_DROPEFFECT_MOVE) && select_mode != EDIT_SELECT_BLOCK) {
        // A move within the editbox: done here, so the source deletes
        // nothing.
        *effect = (*effect & ~k_effect_mask) | PF_DROPEFFECT_COPY;
        // Normalized before it is counted: n is used for shifting the old range and for the new
        // selection, so it has to be the number of units really inserted.
        units_normalize(u);
        const int32_t n = int32_t(u.size());
        change_begin(false);
        int32_t from = drag_from;
        int32_t to = drag_to;
        bool done = units_replace(pos, 0, u);
        if (done) {
            // Text inserted at or before the old range pushes that range along by n, and the
            // deletion must follow it. With 6 to 9 moved to 2, the insertion of 3 units puts the
            // old text at 9 to 12.
            if (from >= pos) {
                from += n;
                to += n;
            }
            done = units_replace(from, to - from, std::u16string());
        }
        // If the old text stood before the drop point, its removal pulls the new text back by its
        // length: 2 to 5 moved to 8 ends up at 8 - 3 = 5. Otherwise the new text stays at pos. The
        // moved text is then selected from start to start + n.
        const int32_t start = done && pos > from ? pos - (to - from) : pos;
        select_mode = EDIT_SELECT_ORDINARY;
        anchor = std::min(start, length());
        caret_line_cache = -1;
        refresh();
        caret_move(std::min(start + n, length()), true);
        selection_changed_notify();
        if (self.alive())
            change_end();
        return true;
    }

    // A drop inside the selection leaves the selection in place for the insertion to deal with;
    // anywhere else it is cleared first, so that unrelated text is not replaced.
    if (!position_in_selection(pos)) {
        selection_clear();
        caret_move(pos, true);
    }
    // INSERT_NO_UNDO because undo_record has already opened the step for this drop; a second
    // record would split it in two.
    if (wide())
        (void)text_insert(u.data(), int32_t(u.size()), INSERT_NO_UNDO | INSERT_WIDE, 2);
    else
        (void)text_insert(given.data ? given.data : "", given.length, INSERT_NO_UNDO, 2);
    return true;
}

bool Editbox::files_dropped_w(const DropDescription&, const Vector<String>& paths)
{
    const std::string message = count_message("You have dropped ", paths.count, " on an editbox.");
    return files_paste_ask(paths, "Drop Files", message.c_str(), nullptr);
}

// ===== Files pasted or dropped =====

bool Editbox::files_paste()
{
    Vector<String> paths;
    if (!clipboard_get_files(paths, CLIPBOARD_FILES_WIDE))
        return false;
    const std::string message = count_message("You have pasted ", paths.count, " into an editbox.");
    return files_paste_ask(paths, "Paste Files", message.c_str(), nullptr);
}

// Turns a file's bytes into the form this editbox stores. A byte-order mark decides the encoding
// if there is one; otherwise the bytes are taken as the editbox's code page. In an 8-bit editbox
// unmarked bytes are kept as they are, while marked text is converted, with "?" for characters the
// code page lacks.
std::u16string Editbox::file_units_for_storage(const String& bytes) const
{
    std::u16string u;
    if (marked_units(bytes, u)) {
        if (wide())
            return u;
        String narrow;
        (void)wide_to_multibyte(u.data(), int(u.size()), narrow, code_page(), "?", 0);
        return edit_units::of(narrow, false);
    }
    if (!wide())
        return edit_units::of(bytes, false);
    String w;
    if (bytes.length > 0 && multibyte_to_wide(bytes.data, bytes.length, w, code_page()))
        return u16_of(w);
    // Reached when the file is empty or its bytes do not decode in the code page: each is then
    // taken over without decoding, so the text still arrives.
    return edit_units::of(bytes, false);
}

// For text that is already UTF-16, such as paths and links, where file_units_for_storage starts
// from raw bytes. In an 8-bit editbox a character outside the code page becomes "?".
std::u16string Editbox::units_for_storage(const std::u16string& text) const
{
    if (wide())
        return text;
    String narrow;
    (void)wide_to_multibyte(text.data(), int(text.size()), narrow, code_page(), "?", 0);
    return edit_units::of(narrow, false);
}

// Common end of files_dropped_w and files_paste. False means the files were not taken here; true
// means they were dealt with, which includes a dialog that was cancelled.
bool Editbox::files_paste_ask(const Vector<String>& paths, const char* title, const char* message, Icon* icon)
{
    // A mask takes text only as it is typed: files never go into one.
    if (!(options & EDIT_FILES_OFFERED) || masked() || files_offer_before(paths) || paths.count == 0)
        return false;
    const ControlRef self(this);
    // A position kept by drag_over is used once and then dropped, before the dialog opens, so a
    // later paste goes to the caret and not to the place of an old drop.
    if (drop_position >= 0) {
        if (!position_in_selection(drop_position)) {
            selection_clear();
            caret_move(std::min(drop_position, length()), true);
        }
        drop_position = -1;
    }
    int32_t mode = drop_mode;
    // A valid drop_mode on the editbox decides without a question. Any other value opens the
    // dialog, which starts from the last stored answer; the new answer is stored after the dialog
    // is confirmed.
    if (!((mode >= 0 && mode <= 8) || (mode >= 10 && mode <= 12))) {
        FilesPasteRequest rq;
        rq.parent = window_nearest();
        rq.title = title;
        rq.message = message;
        rq.icon = icon;
        rq.selection = has_ordinary_selection();
        rq.empty = length() == 0;
        mode_split(drop_mode_stored(), rq.what, rq.where);
        const DialogSlots& slots = dialog_slots();
        if (!slots.files_paste_dialog || !slots.files_paste_dialog(rq))
            return true;
        if (!self.alive())
            return false;
        mode = mode_join(rq.what, rq.where);
        globals_ini_write_int(k_section, "DropMode", mode);
    }

    if (mode <= 2) {
        std::u16string joined;
        std::vector<std::u16string> pieces;
        for (int i = 0; i < paths.count; ++i) {
            const String& path_w = *paths.get(i);
            const std::u16string path = u16_of(path_w);
            // The hooks around the read may take a file over, each by returning true: this one
            // before the file is opened, file_read_after once its bytes are there. Such a file
            // adds no piece, and the loop goes on with the next.
            if (file_read_before(path_w))
                continue;
            String bytes;
            const int code = plain_file_read(path, bytes);
            if (code != 0) {
                std::u16string piece = u"\r\n\r\nFailed to open file \"" + units_for_storage(path) + u"\"\r\nError code " +
                                       ascii_units(std::to_string(code)) + u": " +
                                       ascii_units(file_error_text(code)) + u"\r\n\r\n";
                pieces.push_back(piece);
                continue;
            }
            if (file_read_after(path_w, bytes))
                continue;
            pieces.push_back(file_units_for_storage(bytes));
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            joined += pieces[i];
            // A line break is put between two files if the earlier one does not end in one, so
            // that their lines do not run together: "a", "b\r\n" and "c" give "a\r\nb\r\nc".
            // Nothing is added after the last file.
            if (i + 1 < pieces.size() && !pieces[i].empty() && !edit_units::is_break(pieces[i].back()))
                joined += u"\r\n";
        }
        return text_insert_by_mode(edit_units::to_string(joined, wide()), mode) || true;
    }

    // Links count from 10 and the other modes run in threes, so mode 11 gives 1, the same "Where"
    // as mode 4 or 7.
    const int32_t where = mode >= 10 ? mode - 10 : mode % 3;
    std::u16string lines;
    for (const std::u16string& path : folders_expanded(paths)) {
        std::u16string line;
        if (mode >= 10)
            line = file_link(path);
        else if (mode >= 6)
            line = name_of(path);
        else
            line = path;
        lines += units_for_storage(line) + u"\r\n";
    }
    if (lines.empty())
        return true;
    change_begin(true);
    if (where == 0) {
        (void)text_insert(lines.data(), int32_t(lines.size()), INSERT_NO_BRACKET | INSERT_NO_UNDO | INSERT_WIDE, 0);
    } else {
        std::u16string all;
        if (where == 1) {
            all = units_get();
            // Trailing blanks and line breaks go first, then one break is added, so the list
            // starts on the line right after the last text: "abc \r\n\r\n" becomes "abc\r\n". A
            // text of blanks alone becomes empty and gets no break.
            while (!all.empty() && (is_blank(all.back()) || edit_units::is_break(all.back())))
                all.pop_back();
            if (!all.empty())
                all += u"\r\n";
        }
        all += lines;
        text_whole_replace(all, true);
    }
    if (self.alive())
        change_end();
    return true;
}

void Editbox::text_whole_replace(std::u16string u, bool caret_to_end_after)
{
    // Normalizing comes before the cut, since it may change the number of units and the limit
    // applies to what is stored.
    units_normalize(u);
    if (int32_t(u.size()) > limit)
        u.resize(size_t(limit));
    // The old selection and the cached caret line refer to the text being replaced. They are reset
    // around the store so that refresh and caret_move do not work with positions the new text may
    // not have.
    select_mode = EDIT_SELECT_NONE;
    anchor = -1;
    units_store(u);
    caret_line_cache = -1;
    flags_set(CONTROL_CHANGED);
    refresh();
    caret_move(caret_to_end_after ? length() : 0, true);
    selection_changed_notify();
    if (caret_to_end_after)
        caret_keep_visible();
}

// Takes "Where" as its mode: 0 inserts at the caret, 1 appends to the present text, and 2 replaces
// it. The text must already be in the editbox's stored form, with its length in bytes.
bool Editbox::text_insert_by_mode(const String& text, int32_t mode)
{
    if (text.length == 0)
        return false;
    const ControlRef self(this);
    change_begin(true);
    if (mode == 0) {
        (void)text_insert(text.data, wide() ? text.length / 2 : text.length, INSERT_NO_BRACKET | INSERT_NO_UNDO |
                                                                              (wide() ? INSERT_WIDE : 0u),
                          0);
    } else {
        std::u16string all = mode == 1 ? units_get() : std::u16string();
        all += edit_units::of(text, wide());
        text_whole_replace(all, true);
    }
    if (self.alive())
        change_end();
    return true;
}

// ===== Paste =====

bool Editbox::paste()
{
    if (options & EDIT_READ_ONLY)
        return false;
    // The order decides what wins: a handler may take over the whole paste, then files go before
    // text, and UTF-16 text before 8-bit text, which is decoded with the editbox's code page.
    if (paste_before())
        return true;
    if (clipboard_has_files())
        return files_paste();
    String w;
    if (!clipboard_get_text_w(w)) {
        String narrow;
        if (!clipboard_get_text(narrow) || !string_to_wide(narrow, w, code_page()))
            return false;
    }
    const std::u16string u = u16_of(w);
    // An empty 8-bit editbox that offers UTF-16 takes it for characters its
    // code page cannot hold.
    if (length() == 0 && !wide() && (options2 & EDIT2_UNICODE_OFFERED) && !(options2 & EDIT2_UNICODE_NOT_OFFERED) &&
        std::any_of(u.begin(), u.end(), [](char16_t c) { return c > 0xFF; }) && text_form_change_allowed(2))
        wide_set();
    return paste_text_w(w);
}

bool Editbox::paste_text_w(const String& text)
{
    std::u16string u = u16_of(text);
    // A leading byte-order mark is a sign of the encoding and not part of the text, so it goes
    // before the text is converted or inserted.
    if (!u.empty() && u[0] == 0xFEFF)
        u.erase(0, 1);
    if (wide())
        return paste_units(u);
    String narrow;
    if (!wide_to_multibyte(u.data(), int(u.size()), narrow, code_page(), "?", 0)) {
        narrow.clear();
        // If the conversion as a whole fails, the low byte of each unit is kept instead, which is
        // right for plain ASCII: 0x0041 still gives "A".
        for (char16_t c : u) {
            const char b = char(c & 0xFF);
            narrow.append_bytes(&b, 1);
        }
    }
    return paste_text(narrow);
}

bool Editbox::paste_text(const String& text)
{
    std::u16string u;
    if (wide()) {
        String w;
        if (text.length > 0 && !multibyte_to_wide(text.data, text.length, w, code_page()))
            return false;
        u = u16_of(w);
    } else {
        u = edit_units::of(text, false);
        if (options2 & EDIT2_TRIM_PASTED) {
            const auto space = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
            while (!u.empty() && space(u.back()))
                u.pop_back();
            size_t k = 0;
            while (k < u.size() && space(u[k]))
                ++k;
            u.erase(0, k);
        }
    }
    return paste_units(u);
}

bool Editbox::paste_units(std::u16string u)
{
    // Both paste paths end here, after the text has been brought to the editbox's form. The text
    // is filtered first and then offered to paste_text_ready, so that hook sees what would really
    // be inserted.
    units_normalize(u);
    // Control characters never arrive from the clipboard (Tab and the line
    // breaks excepted).
    u.erase(std::remove_if(u.begin(), u.end(),
                           [](char16_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }),
            u.end());
    if (u.empty())
        return false;
    String stored = edit_units::to_string(u, wide());
    // A true result means the hook has dealt with the paste. Otherwise the units are built again
    // from stored, so the steps below go by that string and not by the units made before the call.
    if (paste_text_ready(stored))
        return true;
    u = edit_units::of(stored, wide());
    if (u.empty())
        return false;
    if (!wide() && masked()) {
        // A mask takes the pasted text as its whole value, never a part.
        if (has_selection() && !nearly_all_selected())
            return false;
        std::string s(u.begin(), u.end());
        // A text the format cannot take is refused as typing refuses a
        // character: set as it is, the field would hold a text that is not
        // its mask's length.
        String fitted = String::from_cstr(s.c_str());
        // The text passes as it is if it has the mask's length and is_blank_text accepts it; if
        // not, reformat has to manage it. fitted is a trial copy: the text set below is the pasted
        // one.
        if ((fitted.length != format.count() || !format.is_blank_text(fitted)) && !format.reformat(fitted))
            return false;
        const bool r = text_set_undoable(s.c_str(), true);
        caret_move(0, true);
        return r;
    }
    if (wide())
        return text_insert(u.data(), int32_t(u.size()), INSERT_WIDE, 1);
    return text_insert(stored.data, stored.length, 0, 1);
}

// ===== Open from file =====


std::u16string Editbox::file_dialog_filter() const
{
    // The filter's pattern is the one its description names in brackets.
    const std::u16string description = file_filter ? std::u16string(file_filter) : std::u16string(u"Text Files (*.txt)");
    // Without a usable pair of brackets the filter shows all files. "Text Files (*.txt)" gives the
    // pattern "*.txt", and the result is the description, a zero, the pattern and a zero.
    // Searching from the end lets the description hold earlier brackets.
    std::u16string pattern = u"*.*";
    const size_t open = description.rfind(u'(');
    const size_t close = description.rfind(u')');
    if (open != std::u16string::npos && close != std::u16string::npos && close > open + 1)
        pattern = description.substr(open + 1, close - open - 1);
    std::u16string filter = description;
    filter.push_back(0);
    filter += pattern;
    filter.push_back(0);
    return filter;
}

void Editbox::open_from_file_command()
{
    if (!is_visible_enabled() || (options & EDIT_READ_ONLY))
        return;
    String path;
    // The dialog starts at the file opened last or, if none is stored, in the documents folder.
    // The 2 is a byte count: the separator is one UTF-16 unit.
    if (!globals_ini_read_string_w(k_section, "OpenFromFilepath", path) || path.length == 0) {
        path = documents_folder_w();
        path.append_bytes(u"/", 2);
    }
    const std::u16string filter = file_dialog_filter();
    WindowBase* w = window_nearest();
    const ControlRef self(this);
    if (!file_dialog_w(w ? w->hwnd : HWND(0), FILE_DIALOG_MUST_EXIST, path, string_of(filter),
                       string_of(default_extension ? std::u16string(default_extension) : std::u16string()),
                       string_of(k_open_title)))
        return;
    if (!self.alive())
        return;
    // Stored as soon as a file is chosen, before the question below, so the next dialog starts
    // there even if the user cancels now.
    globals_ini_write_string_w(k_section, "OpenFromFilepath", path);
    uint32_t flags = 0;
    // Nothing is asked when there is no text worth keeping or all of it is selected. Otherwise
    // answer 1 discards the contents, and any other answer that is not negative inserts the file
    // and keeps them.
    if (!text_is_blank() && !all_selected()) {
        const std::u16string question = u"Do you want to discard the editbox's current contents before inserting the "
                                        u"file \"" +
                                        u16_of(path) + u"\"?";
        const int answer =
            message_box_yes_no_cancel_w(k_open_title, question.c_str(), MESSAGE_BOX_WARNING, w, nullptr);
        if (!self.alive())
            return;
        // Closing the box is taken as Cancel: nothing changes.
        if (answer < 0)
            return;
        if (answer == 1)
            flags |= FILE_OPEN_REPLACE;
    }
    (void)file_open(path, flags);
}

bool Editbox::file_open_narrow(const char* path, uint32_t flags)
{
    String w;
    if (!multibyte_to_wide(path ? path : "", KX_ALL, w, CP_ANSI_CODEPAGE))
        return false;
    return file_open(w, flags);
}

// Reads one file and inserts it, or replaces the whole text when FILE_OPEN_REPLACE is set. False
// means file_read_before took over or the read failed; FILE_OPEN_SILENT suppresses the message box
// but not the false result.
bool Editbox::file_open(const String& path_w, uint32_t flags)
{
    const std::u16string path = u16_of(path_w);
    if (file_read_before(path_w))
        return false;
    String bytes;
    // An empty path gets its error code directly and is not given to the file layer.
    const int code = path.empty() ? FILE_ERROR_INVALID_NAME : plain_file_read(path, bytes);
    if (code != 0) {
        if (!(flags & FILE_OPEN_SILENT)) {
            const std::u16string text =
                u"Failed to open file \"" + path + u"\":\r\n" + ascii_units(file_error_text(code));
            message_box_w(k_open_title, text.c_str(), MESSAGE_BOX_ERROR, window_nearest(), nullptr);
        }
        return false;
    }
    if (file_read_after(path_w, bytes))
        return true;
    // With this flag the editbox takes the file's form: wide for a file with a mark, 8-bit for one
    // without. It has to happen before file_units_for_storage, which converts to whatever form is
    // set at that moment. An empty editbox just changes its unit size, while existing text goes
    // through unicode_toggle.
    if ((flags & FILE_OPEN_FORM_FROM_FILE) && has_mark(bytes) != wide()) {
        if (length() == 0) {
            layout_text.char_size = has_mark(bytes) ? 2 : 1;
            layout_text.text.clear();
        } else {
            (void)unicode_toggle();
        }
    }
    const std::u16string u = file_units_for_storage(bytes);
    if (!(flags & FILE_OPEN_REPLACE)) {
        if (wide())
            return text_insert(u.data(), int32_t(u.size()), INSERT_WIDE, 2) || true;
        const String stored = edit_units::to_string(u, false);
        return text_insert(stored.data ? stored.data : "", stored.length, 0, 2) || true;
    }
    const ControlRef self(this);
    change_begin(true);
    // The caret goes to the start here, so an opened file is shown from its top, unlike the pasted
    // files above, where it goes to the end.
    text_whole_replace(u, false);
    if (self.alive())
        change_end();
    return true;
}

} // namespace kx
