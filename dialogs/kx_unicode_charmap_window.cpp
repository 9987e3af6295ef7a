// The Unicode character map window and its grid, over the engine's
// character lists, block filter and favourites file.

#include "dialogs/kx_unicode_charmap_window.h"

#include "core/string/kx_string.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_device_context.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

// Shows the 16-bit Unicode characters in a scrolling grid, lets the user collect some in a text
// box and hands them to a callback. The grid keeps a character list and a list of visible
// positions in it; the window owns the block filter, the favourites and the settings, and rebuilds
// the grid when they change. A double click travels from the grid to the window's char_insert, and
// Insert sends the collected text to the caller. Two grids and two text boxes serve the Characters
// and Favorites pages, with the text copied across on a page switch. Settings are loaded in
// on_create and written in on_destroy.
constexpr int32_t OPTION_COMMAND_HEX = 11530;
constexpr int32_t OPTION_COMMAND_DECIMAL = 11531;
constexpr int32_t OPTION_COMMAND_PRESENT = 11532;

bool combining(uint16_t c)
{
    // Marks that attach to the character before them. paint gives them a base to stand on, since
    // alone they would have none.
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// The face of the grid: the two of the Windows form, which the platform's
// font matching maps to an installed face with the widest coverage.
const char* unicode_face() { return unicode_charmap_face(); }

// A String without data becomes an empty path, which settings_load takes as not set.
std::string narrow_path(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

} // namespace

const char* unicode_charmap_face() { return "Arial Unicode MS"; }

// ===== Grid =====

UnicodeCharGridControl::UnicodeCharGridControl()
{
    font_face_set(unicode_face());
    text_zoom_set(0.75);
    // A double click collects the character under it.
    flags_set(CONTROL_DOUBLE_CLICKS);
    // The scrollbar stays hidden until metrics_compute has a parent and a rectangle to place it
    // by.
    scroll.flags_set(CONTROL_MANUAL_SHOW);
    scroll.vertical_set(true);
    scroll.hidden_set(true);
    subcontrol_add(&scroll);
}

void UnicodeCharGridControl::top_row_set(int32_t row)
{
    // Order matters in this clamp: with no rows total_rows - 1 is -1, and the outer max brings the
    // result back to 0.
    row = std::max(0, std::min(row, total_rows - 1));
    if (row == top_row)
        return;
    // Stored before the scrollbar is told, so that a notification coming back finds equal values
    // in scrollbar_changed and ends there.
    top_row = row;
    scroll.value_set(top_row, false);
    invalidate();
}

void UnicodeCharGridControl::scrollbar_changed(Control* bar, int)
{
    if (bar != &scroll || scroll.value == top_row)
        return;
    top_row = std::max(0, std::min(scroll.value, total_rows - 1));
    invalidate();
}

void UnicodeCharGridControl::rebuild()
{
    // A manual grid keeps the characters its owner put into chars (the favourites); just the
    // visible list is made anew.
    if (!manual) {
        if (only_present && parent_get()) {
            // The face's own ranges, as the system gives them: first
            // character and count pairs.
            DeviceContext& dc = measure_dc_get(parent_get());
            FontDescriptor fd;
            font_build(fd);
            dc.font_push(fd, false);
            Vector<uint16_t> ranges;
            const bool ok = dc.unicode_ranges_get(ranges);
            dc.font_pop();
            std::vector<uint16_t> pairs;
            // Turns a start and count into a first and last character: 0x20 with 0x5F characters
            // gives 0x20 to 0x7E. The sum is made in 32 bits and cut at 0xFFFF, so a range at the
            // top of the plane cannot wrap to a small number. Empty ranges are skipped, because
            // their last would lie before their first.
            for (int i = 0; ok && i + 1 < ranges.count; i += 2) {
                const uint32_t first = *ranges.get(i), n = *ranges.get(i + 1);
                if (n == 0)
                    continue;
                const uint32_t last = first + n - 1;
                pairs.push_back(uint16_t(first));
                pairs.push_back(uint16_t(std::min<uint32_t>(last, 0xFFFF)));
            }
            unicode_chars_build(chars, &pairs);
        } else {
            unicode_chars_build(chars, nullptr);
        }
    }
    visible_rebuild();
}

void UnicodeCharGridControl::visible_rebuild()
{
    // visible holds positions in chars, so a character is read as chars[visible[i]]. current and
    // hover are positions in visible, not characters; after a rebuild the old ones would name
    // other characters, hence the reset to -1.
    unicode_visible_build(chars, filter, visible);
    top_row = 0;
    hover = -1;
    current = -1;
    metrics_compute();
    invalidate();
}

void UnicodeCharGridControl::metrics_compute()
{
    // Derives the whole geometry from the control's rectangle and the parent's font. With a font
    // height of 16 the line is 12 and a cell 48 wide at least, so a width of 500 gives 10 columns;
    // with both codes shown the cell is 36 + 24 = 60 high. Painting, hit testing and keyboard
    // movement all rely on these values.
    const Rect r = outer_rect();
    const int32_t bar = parent_get() ? scroll.thickness_get() : 0;
    const int32_t width = std::max(0, r.right - r.left - bar);
    const int32_t height = std::max(0, r.bottom - r.top);
    const int32_t line = parent_get() ? std::max(8, int32_t(parent_get()->default_font_height() * 0.75)) : 12;
    const int32_t cell_w = line * 4;
    columns = std::max(2, width / std::max(1, cell_w));
    // Column edges, one more than there are columns: cell k spans column_x[k] to column_x[k + 1].
    // Hit testing uses the same edges as painting, so the two agree even where widths differ.
    column_x.assign(1, r.left);
    DivisionStepper step(width, columns);
    for (int32_t i = 0; i < columns; ++i)
        column_x.push_back(column_x.back() + step.next());
    // Rounded up, so a part-filled last row counts: 25 characters in 10 columns make 3 rows.
    total_rows = int32_t((visible.size() + size_t(columns) - 1) / size_t(columns));
    cell_height = line * 3 + line * ((show_hex ? 1 : 0) + (show_decimal ? 1 : 0));
    rows_per_page = std::max(1, height / std::max(1, cell_height));
    // A wider control or a shorter list can leave fewer rows than before, so the old top row is
    // clamped again.
    top_row = std::max(0, std::min(top_row, total_rows - 1));
    // paint comes through here each time, so the parent, the place and the visibility are set just
    // when they differ from what the scrollbar already has.
    if (bar > 0 && r.right > r.left) {
        const Rect place(r.right - bar + 1, r.top, r.right, r.bottom);
        if (scroll.parent_get() != parent_get())
            scroll.parent_set(parent_get());
        if (scroll.outer_rect() != place)
            scroll.rect_set(place);
        if (!scroll.is_visible()) {
            scroll.hidden_set(false);
            scroll.shown_set(true);
        }
        // The range ends at the last row, the same limit top_row_set uses, so the last row can be
        // scrolled to the top of the page.
        scroll.configure(0, std::max(0, total_rows - 1), rows_per_page, top_row);
    }
}

// One row of cells: the grid scrolls through the rest, and takes whatever
// height its page has to spare (a taller minimum made the page scroll and
// cut the collected text at large resolutions).
int UnicodeCharGridControl::min_height_get(int)
{
    if (!parent_get())
        return 100;
    // The same formula as cell_height in metrics_compute; the two must change together, or the
    // minimum no longer holds one full row.
    const int32_t line = std::max(8, int32_t(parent_get()->default_font_height() * 0.75));
    return line * 3 + line * ((show_hex ? 1 : 0) + (show_decimal ? 1 : 0));
}

void UnicodeCharGridControl::paint(DeviceContext& dc)
{
    // Brings the columns, the rows and the scrollbar in line with the present size before anything
    // is drawn from them.
    metrics_compute();
    Rect r = outer_rect();
    r.right -= parent_get() ? scroll.thickness_get() : 0;
    dc.rect_fill(r, 0xFFFFFF);
    dc.background_mode_set(true);
    // Null when no font was pushed; both ways out of this method pop only when there is one, to
    // keep the font stack balanced.
    FontData* small = font_select(dc);
    if (visible.empty()) {
        dc.text_color_set(0x000000);
        size_t start = 0;
        int32_t y = r.top + 4;
        // Draws the text piece by piece, split at the line breaks. The last piece ends at the
        // text's size, so start becomes size + 2 and the loop stops.
        while (start <= empty_text.size()) {
            size_t end = empty_text.find("\r\n", start);
            if (end == std::string::npos)
                end = empty_text.size();
            dc.text_out_a(r.left + 4, y, empty_text.data() + start, int(end - start));
            y += cell_height / 3;
            start = end + 2;
        }
        if (small)
            dc.font_pop();
        return;
    }
    FontDescriptor big;
    font_build(big);
    big.size *= 2;
    const int32_t codes = (show_hex ? 1 : 0) + (show_decimal ? 1 : 0);
    // Recovers the line height from the cell: 60 with two code rows gives 60 / 5 = 12.
    const int32_t line = cell_height / (3 + codes);
    // Only the rows that fit whole; the frames and codes first in the control's
    // font, then the glyphs in the large one, so that each font is
    // selected once a page.
    const int32_t last_row = std::min(total_rows, top_row + rows_per_page);
    auto cell_rect = [&](int32_t row, int32_t col) {
        return Rect(column_x[size_t(col)], r.top + (row - top_row) * cell_height, column_x[size_t(col) + 1],
                    r.top + (row - top_row + 1) * cell_height);
    };
    dc.text_color_set(0x000000);
    char code[16];
    for (int32_t row = top_row; row < last_row; ++row) {
        for (int32_t col = 0; col < columns; ++col) {
            // Row and column to a position in visible; the last row may run out early, and the
            // break leaves the rest of it white.
            const size_t i = size_t(row) * size_t(columns) + size_t(col);
            if (i >= visible.size())
                break;
            const uint16_t c = chars[size_t(visible[i])];
            const Rect cell = cell_rect(row, col);
            // The selected cell's colour wins over the hover colour when both fall on one cell.
            const uint32_t fill = int32_t(i) == current ? 0xFC8080 : int32_t(i) == hover ? 0xFFC8C8 : 0xFFFFFF;
            dc.rect_fill_framed(cell, fill, 0xC0C0C0, 1);
            // The codes stack from the top: the decimal one moves down a line just when the hex
            // one is shown. The glyph pass starts below them, at codes * line.
            int32_t y = cell.top + 1;
            if (show_hex) {
                const int n = std::snprintf(code, sizeof code, "%04X", unsigned(c));
                dc.text_out_a(cell.left + 3, y, code, n);
                y += line;
            }
            if (show_decimal) {
                const int n = std::snprintf(code, sizeof code, "%d", int(c));
                dc.text_out_a(cell.left + 3, y, code, n);
            }
        }
    }
    // Without the large font the glyphs are left out, and nothing is popped for it.
    if (dc.font_push(big, false)) {
        for (int32_t row = top_row; row < last_row; ++row) {
            for (int32_t col = 0; col < columns; ++col) {
                const size_t i = size_t(row) * size_t(columns) + size_t(col);
                if (i >= visible.size())
                    break;
                const uint16_t c = chars[size_t(visible[i])];
                const Rect cell = cell_rect(row, col);
                // A combining mark is shown on a figure space (the double
                // marks on two).
                char16_t glyph[3] = {c, 0, 0};
                int n = 1;
                // Tested before combining(), whose first range also holds these two and would give
                // them a single space.
                if (c == 0x360 || c == 0x361) {
                    glyph[0] = 0x2007;
                    glyph[1] = 0x2007;
                    glyph[2] = c;
                    n = 3;
                } else if (combining(c)) {
                    glyph[0] = 0x2007;
                    glyph[1] = c;
                    n = 2;
                }
                dc.text_out_at(cell.left + (cell.right - cell.left) / 4, cell.top + 1 + codes * line, glyph, n);
            }
        }
        dc.font_pop();
    }
    if (small)
        dc.font_pop();
}

int32_t UnicodeCharGridControl::char_at(Point p) const
{
    // Returns a position in visible, or -1 for a point outside the cells or past the last
    // character.
    const Rect r = outer_rect();
    if (cell_height < 1 || p.y < r.top || p.x < r.left)
        return -1;
    const int32_t row = (p.y - r.top) / cell_height;
    if (row > rows_per_page)
        return -1;
    int32_t col = -1;
    for (size_t k = 0; k + 1 < column_x.size(); ++k)
        if (p.x >= column_x[k] && p.x < column_x[k + 1])
            col = int32_t(k);
    if (col < 0)
        return -1;
    // With 10 columns and row 5 on top, the fourth cell of the third shown row is (5 + 2) * 10 + 3
    // = 73.
    const int32_t i = (top_row + row) * columns + col;
    return i >= 0 && size_t(i) < visible.size() ? i : -1;
}

uint16_t UnicodeCharGridControl::current_char() const
{
    // 0 stands for no character; char_insert, char_select and the context menu all test for it.
    return current >= 0 && size_t(current) < visible.size() ? chars[size_t(visible[size_t(current)])] : 0;
}

bool UnicodeCharGridControl::char_select(uint16_t c)
{
    if (c == 0)
        return false;
    // current_set divides by columns to find the row to scroll to, so the geometry has to exist
    // before the first selection.
    if (columns < 1)
        metrics_compute();
    // Searches the visible list, so a character whose block is filtered out is not found and the
    // selection stays.
    for (size_t i = 0; i < visible.size(); ++i)
        if (chars[size_t(visible[i])] == c) {
            current_set(int32_t(i));
            return true;
        }
    return false;
}

void UnicodeCharGridControl::current_set(int32_t index)
{
    if (visible.empty())
        return;
    // Callers may pass positions outside the list; the arrow and page keys count on this clamp.
    index = std::max(0, std::min(index, int32_t(visible.size()) - 1));
    if (index == current)
        return;
    current = index;
    // Scrolls no further than needed: a row above the page becomes its top, a row below it its
    // last. With 4 rows a page, going to row 9 puts row 6 on top.
    const int32_t row = columns > 0 ? index / columns : 0;
    if (row < top_row)
        top_row_set(row);
    else if (row >= top_row + rows_per_page)
        top_row_set(row - rows_per_page + 1);
    invalidate();
}

void UnicodeCharGridControl::only_present_set(bool on)
{
    if (only_present == on)
        return;
    // The character list itself depends on this option, so a full rebuild is needed, which also
    // clears the selection.
    only_present = on;
    rebuild();
}

bool UnicodeCharGridControl::key_down(uint32_t key, uint32_t modifiers)
{
    // With one of these modifier bits set the key is left unhandled for others.
    if (modifiers & 7)
        return false;
    if (visible.empty())
        return false;
    // Home and End go to the first and the last character, as in a list.
    if (key == 0x10000003 || key == 0x10000004) {
        current_set(key == 0x10000003 ? 0 : int32_t(visible.size()) - 1);
        return true;
    }
    // With nothing selected the first movement key just selects the first character, and the
    // arithmetic below can count on a valid position.
    if (current < 0 && key >= 0x10000005 && key <= 0x1000000A) {
        current_set(0);
        return true;
    }
    const int32_t col = columns > 0 ? current % columns : 0;
    const int32_t row = columns > 0 ? current / columns : 0;
    switch (key) {
    case 0x10000005:
        // Keeps the column while moving by a page; near the start it stops in row 0.
        current_set(std::max(0, row - rows_per_page) * columns + col);
        return true;
    case 0x10000006:
        // A short last row may have no cell in this column; current_set then takes the last
        // character.
        current_set(std::min(total_rows - 1, row + rows_per_page) * columns + col);
        return true;
    case 0x10000007:
        if (row > 0)
            current_set(current - columns);
        return true;
    case 0x10000008:
        // With 25 characters in 10 columns, Down from 18 asks for 28 and lands on 24. In the last
        // row the key does nothing but still counts as handled.
        if (row + 1 < total_rows)
            current_set(current + columns);
        return true;
    case 0x10000009:
        // Before the first position this asks for -1, which is clamped to 0, so the selection does
        // not wrap around.
        current_set(current - 1);
        return true;
    case 0x1000000A:
        current_set(current + 1);
        return true;
    default:
        return false;
    }
}

bool UnicodeCharGridControl::click(int x, int y, uint32_t)
{
    const int32_t i = char_at(Point(x, y));
    if (i >= 0)
        current_set(i);
    return true;
}

bool UnicodeCharGridControl::double_click(int x, int y, uint32_t)
{
    const int32_t i = char_at(Point(x, y));
    if (i >= 0)
        current_set(i);
    // The cast needs the grid's parent to be a UnicodeCharMapWindow. A double click beside the
    // cells passes 0, which char_insert answers with a sound.
    if (auto* w = static_cast<UnicodeCharMapWindow*>(parent_get()))
        w->char_insert(i >= 0 ? chars[size_t(visible[size_t(i)])] : 0);
    return true;
}

bool UnicodeCharGridControl::mouse_move(int x, int y, uint32_t)
{
    const int32_t i = char_at(Point(x, y));
    // Repaints when the pointer enters another cell, not on every movement within one.
    if (i != hover) {
        hover = i;
        invalidate();
    }
    return false;
}

void UnicodeCharGridControl::mouse_leave()
{
    if (hover >= 0) {
        hover = -1;
        invalidate();
    }
}

bool UnicodeCharGridControl::mouse_wheel_own(int, int, double notches)
{
    // Three rows a notch, with a positive turn going up. The fraction is cut off, so half a notch
    // moves one row; top_row_set keeps the result in range.
    top_row_set(top_row - int32_t(notches * 3));
    return true;
}

bool UnicodeCharGridControl::context_menu_build(Menu& menu, uint32_t, Point)
{
    auto* w = static_cast<UnicodeCharMapWindow*>(parent_get());
    // The menu acts on the character under the pointer, or on the selected one when the pointer is
    // over none.
    const uint16_t c = hover >= 0 ? chars[size_t(visible[size_t(hover)])] : current_char();
    if (!w || c == 0)
        return true;
    // The menu's commands arrive with an id alone, so the window has to remember which character
    // they are for.
    w->menu_char = c;
    menu.option_add("Insert character\tDbl Click", UNICODE_MAP_COMMAND_INSERT_CHAR, nullptr, 0);
    const bool fav = std::find(w->favorites.begin(), w->favorites.end(), c) != w->favorites.end();
    menu.option_add("Favorite", UNICODE_MAP_COMMAND_FAVORITE, nullptr, MENU_CHECKABLE | (fav ? MENU_CHECKED : 0));
    return true;
}

// ===== Window =====

void UnicodeMapDrawer::folder_changed(Control* d, int old_index, int new_index, uint32_t flags)
{
    BarDrawer::folder_changed(d, old_index, new_index, flags);
    // The window's constructor sets owner; until then a page change has nobody to tell.
    if (owner && d == this)
        owner->folder_switched(old_index, new_index);
}

UnicodeCharMapWindow::UnicodeCharMapWindow()
{
    size_request_set(70, 24);
    // Escape closes it as Exit would, as in every tool window.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    drawer.owner = this;
    favorites_grid.manual = true;
    favorites_grid.empty_text =
        "To designate a character as a favorite, right\r\nclick on it and check the \"Favorite\" box.";
}

UnicodeCharMapWindow::~UnicodeCharMapWindow() = default;

void UnicodeCharMapWindow::on_create()
{
    WindowBase::on_create();
    help_set(nullptr, "unicode character map");
    const char* tip = "Double click on a character to insert it here.  Then click the Copy or Insert button.";
    for (Editbox* e : {&text_box, &favorites_box}) {
        // The boxes hold 16-bit text, whose length is in bytes; this is why it is halved wherever
        // characters are counted.
        e->wide_set();
        e->tips_set("", tip, "", 0);
    }
    blocks.check_mode_set();
    // Entry i is block i. Position, value and the index into checked are the same number, and
    // go_to, block_check and folder_switched rely on that.
    for (int32_t i = 0; i < UNICODE_BLOCKS; ++i) {
        const UnicodeBlock* b = unicode_block_get(i);
        char text[160];
        std::snprintf(text, sizeof text, "%s (%X-%X)", b->name, unsigned(b->first), unsigned(b->last));
        blocks.entry_add(text, i, nullptr, 0);
    }
    goto_button.setup("Go To", nullptr, UNICODE_MAP_COMMAND_GOTO, "Jump to the first character in the selected range.");
    show_hex.text_set("Show hex value");
    show_hex.tips_set("Show Hex Value", "If checked, the hexadecimal code for each character is displayed.", "", 0);
    show_hex.change_command = OPTION_COMMAND_HEX;
    show_decimal.text_set("Show decimal value");
    show_decimal.tips_set("Show Decimal Value", "If checked, the decimal code for each character is displayed.", "", 0);
    show_decimal.change_command = OPTION_COMMAND_DECIMAL;
    show_present.text_set("Show only present characters");
    show_present.tips_set("Show Only Present Characters",
                          "If checked, only characters that exist in the font are displayed.  Because nonexistent "
                          "characters can still be displayed by using a fallback font, this option is not "
                          "particularly helpful.",
                          "", 0);
    show_present.change_command = OPTION_COMMAND_PRESENT;
    insert_button.setup("Insert", nullptr, 11021,
                        "Insert the chosen characters into the document, and close the Character Map.");
    exit_button.setup("Exit", nullptr, 11022, "Close the character map.");
    for (ButtonControl* b : {&insert_button, &exit_button})
        b->text_zoom_set(1.175);

    drawer.parent_set(this);
    // The page numbers are kept because later code compares the open page with them; the Options
    // page is needed just while it is filled.
    folder_characters = drawer.folder_add("Characters", &grid);
    folder_favorites = drawer.folder_add("Favorites", &favorites_grid);
    folder_filter = drawer.folder_add("Filter", &blocks);
    const int options = drawer.folder_add("Options", &show_hex);
    drawer.folder_control_add(folder_characters, &grid, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    drawer.folder_control_add(folder_characters, &text_box, LAYOUT_NEW_ROW);
    drawer.folder_control_add(folder_favorites, &favorites_grid, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    drawer.folder_control_add(folder_favorites, &favorites_box, LAYOUT_NEW_ROW);
    drawer.folder_control_add(folder_filter, &blocks, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    drawer.folder_control_add(folder_filter, &goto_button, LAYOUT_NEW_ROW);
    drawer.folder_control_add(options, &show_hex, LAYOUT_NEW_ROW);
    drawer.folder_control_add(options, &show_decimal, LAYOUT_NEW_ROW);
    drawer.folder_control_add(options, &show_present, LAYOUT_NEW_ROW);
    // insert_mode is read here, so it has to be set before run creates the window.
    if (insert_mode)
        insert_button.parent_set(this);
    exit_button.parent_set(this);

    // The order counts: the settings give the font option and the block checks, rebuild makes the
    // character list with them, and filter_apply then reads the checks back from the list. The
    // grid holds a pointer to checked, so later changes to the filter need no new assignment, just
    // a rebuild of the visible list.
    settings_load();
    grid.filter = &checked;
    grid.rebuild();
    filter_apply();
    favorites_grid_refresh();
}

void UnicodeCharMapWindow::settings_load()
{
    // A path set beforehand is kept; the standard one is used when there is none.
    if (favorites_path.empty())
        favorites_path = narrow_path(unicode_favorites_path());
    unicode_favorites_load(favorites_path, favorites);
    if (ini_path.empty())
        ini_path = narrow_path(rovevava_ini_path());
    IniSerializer ini;
    String file;
    file.set(ini_path.data(), int(ini_path.size()));
    ini.file = file;
    ini.path_enter("CharMapUnicode");
    // The starting values are the defaults: both codes shown, and characters not limited to those
    // of the font.
    Var filter(""), hex(true), dec(true), present(false);
    ini.value("Filter", filter);
    ini.value("ShowHex", hex);
    ini.value("ShowDecimal", dec);
    ini.value("ShowPresent", present);
    const String f = filter.as_string();
    unicode_filter_read(f.data ? std::string(f.data, size_t(f.length)) : std::string(), checked);
    for (int32_t i = 0; i < UNICODE_BLOCKS; ++i)
        blocks.entry_check_set(i, checked[size_t(i)]);
    show_hex.checked_set(hex.as_bool(), 0);
    show_decimal.checked_set(dec.as_bool(), 0);
    show_present.checked_set(present.as_bool(), 0);
    // Both grids show the codes alike, while the font option applies to the main grid alone. The
    // fields are written directly because on_create rebuilds the grid right after.
    for (UnicodeCharGridControl* g : {&grid, &favorites_grid}) {
        g->show_hex = show_hex.is_checked();
        g->show_decimal = show_decimal.is_checked();
    }
    grid.only_present = show_present.is_checked();
}

void UnicodeCharMapWindow::settings_save()
{
    IniSerializer ini;
    String file;
    file.set(ini_path.data(), int(ini_path.size()));
    ini.file = file;
    // Turns the same value() calls from reading into writing; the keys must match those in
    // settings_load.
    ini.saving = true;
    ini.path_enter("CharMapUnicode");
    const std::string f = unicode_filter_text(checked);
    Var filter(f.c_str()), hex(show_hex.is_checked()), dec(show_decimal.is_checked()),
        present(show_present.is_checked());
    ini.value("Filter", filter);
    ini.value("ShowHex", hex);
    ini.value("ShowDecimal", dec);
    ini.value("ShowPresent", present);
    // The favourites file is written just when a favourite was toggled since the last save.
    if (favorites_changed) {
        unicode_favorites_save(favorites_path, favorites);
        favorites_changed = false;
    }
}

void UnicodeCharMapWindow::on_destroy()
{
    // Saves first, while the check boxes still hold the values to be written.
    settings_save();
    WindowBase::on_destroy();
}

void UnicodeCharMapWindow::layout()
{
    if (!hwnd)
        return;
    ControlPositions list;
    control_positions_new(list);
    control_position_add(list, &drawer, LAYOUT_ROW_STRETCH);
    if (insert_mode)
        control_position_add(list, &insert_button, LAYOUT_NEW_ROW | LAYOUT_BUTTON_ROW);
    // Without Insert the Exit button has to start the button row itself; otherwise it joins the
    // one Insert began.
    control_position_add(list, &exit_button, insert_mode ? 0 : LAYOUT_NEW_ROW | LAYOUT_BUTTON_ROW);
    controls_arrange(0, list);
}

void UnicodeCharMapWindow::filter_apply()
{
    // Starts with every block on, so a block the list has no entry for yet stays visible.
    checked.assign(UNICODE_BLOCKS, true);
    for (int32_t i = 0; i < UNICODE_BLOCKS && i < blocks.count(); ++i)
        checked[size_t(i)] = blocks.entries[size_t(i)].selected();
    grid.visible_rebuild();
}

void UnicodeCharMapWindow::favorites_grid_refresh()
{
    // Sorted, so the grid shows favourites by character code and not in the order they were added.
    // The grid gets its own copy, which is why a toggle needs this call to show.
    std::sort(favorites.begin(), favorites.end());
    favorites_grid.chars = favorites;
    favorites_grid.visible_rebuild();
    favorites_refresh = false;
}

void UnicodeCharMapWindow::favorite_toggle(uint16_t c)
{
    unicode_favorite_toggle(favorites, c);
    favorites_refresh = true;
    favorites_changed = true;
    // With another page open the grid can wait: folder_switched refreshes it when Favorites is
    // opened.
    if (drawer.folder_get() == folder_favorites)
        favorites_grid_refresh();
}

void UnicodeCharMapWindow::block_check(uint16_t c)
{
    const int32_t b = unicode_block_of(c);
    if (b < 0)
        return;
    // Makes the character visible before it is selected. filter_apply clears the selection, so a
    // caller selects after this call; the check is also saved with the settings.
    blocks.entry_check_set(b, true);
    filter_apply();
}

void UnicodeCharMapWindow::go_to()
{
    // selected is the highlighted row, while the entry's selected() is its check mark. An
    // unchecked block has no cells in the grid to jump to.
    const int32_t b = blocks.selected;
    if (b < 0 || b >= UNICODE_BLOCKS || !blocks.entries[size_t(b)].selected())
        return;
    drawer.folder_select(folder_characters, 0);
    // The block shown from its start: its first character's row on top.
    if (grid.char_select(unicode_block_get(b)->first) && grid.columns > 0)
        grid.top_row_set(grid.current / grid.columns);
}

void UnicodeCharMapWindow::folder_switched(int old_index, int new_index)
{
    // Highlights the block of the selected character, so the filter opens at the place the user
    // came from.
    if (old_index == folder_characters && new_index == folder_filter) {
        const int32_t b = unicode_block_of(grid.current_char());
        if (b >= 0)
            blocks.select(b, 0);
    }
    // The two boxes act as one text: it is copied to the favourites box on entering that page and
    // back on leaving it.
    if (new_index == folder_favorites) {
        favorites_grid_refresh();
        favorites_box.text_set_w_n(text_box.text_get_wide().data_w(), text_box.text_get_wide().length / 2);
    }
    if (old_index == folder_favorites)
        text_box.text_set_w_n(favorites_box.text_get_wide().data_w(), favorites_box.text_get_wide().length / 2);
    enable_states_update();
}

UnicodeCharGridControl& UnicodeCharMapWindow::open_grid()
{
    // Every page other than Favorites works on the main grid, as open_box does with its text box.
    return drawer.folder_get() == folder_favorites ? favorites_grid : grid;
}

Editbox& UnicodeCharMapWindow::open_box() { return drawer.folder_get() == folder_favorites ? favorites_box : text_box; }

void UnicodeCharMapWindow::char_insert(uint16_t c)
{
    if (c == 0) {
        system_sound_play("SystemHand");
        return;
    }
    const char16_t u = c;
    open_box().text_insert(&u, 1, INSERT_WIDE, EDIT_SELECT_NONE);
    enable_states_update();
}

void UnicodeCharMapWindow::text_insert(const std::u16string& text)
{
    // Kept in the window as well, so the text can be read after the run even without a callback.
    inserted = text;
    if (insert && !text.empty())
        insert(target, text.data(), int32_t(text.size()));
    // The result is set before Exit's command is posted, so run returns 1 for an insertion.
    // Posting lets this handler finish before the window closes.
    result = 1;
    command_post(11022);
}

void UnicodeCharMapWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    // Asks the box of the open page, so this has to run after each page switch and each change of
    // the text.
    if (insert_mode)
        insert_button.enabled_set(!open_box().text_is_empty());
    goto_button.enabled_set(blocks.selected >= 0);
}

// Go To lies in the drawer's Filter page: a button inside a page tells
// the window it was clicked instead of posting its command.
bool UnicodeCharMapWindow::button_clicked(Control* c)
{
    if (c == &goto_button) {
        command(UNICODE_MAP_COMMAND_GOTO);
        return true;
    }
    return WindowBase::button_clicked(c);
}

void UnicodeCharMapWindow::command(int32_t id)
{
    switch (id) {
    case 11021: {
        const String t = open_box().text_get_wide();
        // Length is in bytes: 6 bytes are 3 characters, and anything under 2 gives an empty text.
        text_insert(t.length >= 2 ? std::u16string(t.data_w(), size_t(t.length / 2)) : std::u16string());
        return;
    }
    case UNICODE_MAP_COMMAND_INSERT_CHAR:
        char_insert(menu_char);
        return;
    case UNICODE_MAP_COMMAND_FAVORITE:
        if (menu_char)
            favorite_toggle(menu_char);
        return;
    case UNICODE_MAP_COMMAND_GOTO:
        go_to();
        return;
    case OPTION_COMMAND_HEX:
    case OPTION_COMMAND_DECIMAL:
        // The code rows change the cell height, so the metrics are computed again before the
        // repaint. The visible list stays the same, and with it the selection.
        for (UnicodeCharGridControl* g : {&grid, &favorites_grid}) {
            g->show_hex = show_hex.is_checked();
            g->show_decimal = show_decimal.is_checked();
            g->metrics_compute();
            g->invalidate();
        }
        return;
    case OPTION_COMMAND_PRESENT:
        grid.only_present_set(show_present.is_checked());
        return;
    default:
        WindowBase::command(id);
    }
}

bool UnicodeCharMapWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // The page keys scroll the grid even while a text box has the focus. On the Filter page they
    // are left to the block list.
    if ((modifiers & 7) == 0 && (uint32_t(key) == 0x10000005 || uint32_t(key) == 0x10000006) &&
        drawer.folder_get() != folder_filter)
        return open_grid().key_down(uint32_t(key), 0);
    // Home and End go to the grid too, unless the text being collected has
    // the keys (there they move the caret).
    const Control* focused = focused_control_get();
    if ((modifiers & 7) == 0 && (uint32_t(key) == 0x10000003 || uint32_t(key) == 0x10000004) &&
        drawer.folder_get() != folder_filter && focused != &text_box && focused != &favorites_box)
        return open_grid().key_down(uint32_t(key), 0);
    const bool r = WindowBase::key_hook(key, modifiers);
    // The key may have closed the window, as Escape does; without a handle there are no buttons to
    // update.
    if (hwnd)
        enable_states_update();
    return r;
}

int32_t UnicodeCharMapWindow::run(WindowBase* owner, uint16_t start_char)
{
    parent_set(owner);
    title_set_w(u"Unicode Character Map");
    style = 63;
    // Watches for the window's destruction during creation or the loop, after which its members
    // must not be read.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return 0;
    shown_set(true);
    bring_to_front();
    enable_states_update();
    // The block is checked first, since its rebuild clears the selection, then the layout gives
    // the grid its size, and with that the selection can scroll to the right row.
    if (start_char) {
        block_check(start_char);
        layout();
        grid.char_select(start_char);
    }
    prompt_window_loop(*this);
    return self.alive() ? result : 0;
}

void unicode_charmap_show(WindowBase* owner)
{
    UnicodeCharMapWindow w;
    w.run(owner, 0);
}

void unicode_charmap_request_run(const CharMapRequest& request)
{
    UnicodeCharMapWindow w;
    // The callback decides the mode: without one there is no Insert button, and the window just
    // shows characters.
    w.insert_mode = request.insert != nullptr;
    w.insert = request.insert;
    w.target = request.target;
    // A rectangle without width means the caller asks for no particular place.
    if (request.rect.right > request.rect.left)
        w.rect_request_set(request.rect);
    // Anything outside 1 to 0xFFFF becomes 0, which run takes as no start character. Without the
    // test the cast would turn 0x10041 into 0x41.
    const int32_t start = request.start > 0 && request.start <= 0xFFFF ? request.start : 0;
    w.run(request.owner, uint16_t(start));
}

} // namespace kx
