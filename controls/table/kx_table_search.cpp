// TableControl: the tools that find a place in a long table: the text
// search over the cells with its one program-wide search text, the jump
// to a row number, the one-cell bookmark, and the statistics text with
// the window that shows it.

#include "controls/table/kx_table.h"

#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "core/numbers/kx_number_parse.h"
#include "core/search/kx_text_find.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "system/input/kx_input.h"
#include "system/text/kx_locale_info.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_error_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kx {

namespace {

// Column flag: the column takes no part in the statistics.
constexpr uint32_t k_column_no_statistics = 0x4000000;
// The "No occurrences" window: Warning's picture, the close box, Esc, the
// first button the default one.
constexpr uint32_t k_not_found_flags = 0x1801014;

// Each byte goes through unsigned char before it is widened, so a byte of 0x80 or more becomes
// 0x80 to 0xFF and is not sign-extended. The argument must not be null.
std::u16string ascii_w(const char* s)
{
    std::u16string out;
    while (*s)
        out += char16_t(static_cast<unsigned char>(*s++));
    return out;
}

// The length of a String counts bytes even when it holds UTF-16, hence the halving: 10 bytes give
// 5 code units. A null data_w() is swapped for an empty literal so that the constructor never gets
// a null pointer.
std::u16string from_string_w(const String& s)
{
    return std::u16string(s.data_w() ? s.data_w() : u"", size_t(s.length / 2));
}

// Counts of five digits or more grouped by "," in threes.
std::u16string grouped(int64_t v) { return from_string_w(String::from_int64_grouped_w(v)); }

// No grouping, whatever the size: 12345 stays "12345", where grouped() would put in a comma.
std::u16string plain(int64_t v) { return ascii_w(std::to_string(v).c_str()); }

// A decimal without trailing zeros, its integer part grouped as counts are.
std::u16string grouped_decimal(double v)
{
    // The number is formatted and grouped as 8-bit text inside the String, and only the finished
    // characters are widened one by one.
    String s;
    s.set_double(v);
    s.group_thousands(false);
    std::u16string out;
    for (int i = 0; i < s.length; ++i)
        out += char16_t(static_cast<unsigned char>(s.data[i]));
    return out;
}

// The cast to int64_t cuts towards zero, so half a byte is first added away from zero: 2.5 becomes
// 3, -2.5 becomes -3, 1.4 becomes 1.
std::u16string byte_size_w(double v)
{
    return from_string_w(String::from_byte_size_w(int64_t(v < 0 ? v - 0.5 : v + 0.5)));
}

bool ascii_only(const std::u16string& s)
{
    for (char16_t c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Code pages in which every byte below 0x80 is the ASCII character.
bool ascii_compatible(int code_page)
{
    // A code page missing from this list only costs speed, since its cells are then widened before
    // the compare. One listed wrongly would give wrong matches, because in_ascii() reads the raw
    // bytes as ASCII.
    return code_page == 65001 || code_page == 1252 || code_page == 0 || code_page == 20127 ||
           code_page == 28591;
}

// The search text, and a fast look into 8-bit ASCII cells: for an ASCII
// text and an ASCII needle the case-blind compare is A-Z against a-z alone,
// so the cell need not be widened. A letter of the needle is compared with
// the cell's byte with bit 0x20 set, which only A-Z and a-z map onto a
// lower-case letter; any other character is compared as it is.
struct Needle {
    // Kept as typed for the slow compare, which is told to ignore case itself.
    std::u16string text;
    std::string lower; // set when the text is ASCII
    std::string fold;  // 0x20 for a letter, 0 otherwise
    bool ascii = false;

    explicit Needle(const std::u16string& t) : text(t), ascii(ascii_only(t))
    {
        if (!ascii)
            return;
        // lower and fold grow in step, one entry per character, so the same index serves both. For
        // "Ab1" lower is "ab1" and fold is 0x20, 0x20, 0. A fold for characters other than letters
        // would mix some up: '[' (0x5B) with bit 0x20 set is '{' (0x7B).
        for (char16_t c : t) {
            const char l = char(char_lower_ascii(int(c)));
            lower += l;
            fold += (l >= 'a' && l <= 'z') ? char(0x20) : char(0);
        }
    }

    // 1 found; 0 not found in a plain ASCII cell; -1 not found in a cell
    // that holds other characters (look at it the slow way).
    int in_ascii(const char* p, size_t size) const
    {
        // Call this only when ascii is true and the text is not empty; otherwise lower and fold
        // hold nothing to compare with.
        const size_t n = lower.size();
        // The sizes are unsigned, so without this test size - n would wrap round to a huge number
        // for a cell shorter than the needle.
        if (size >= n) {
            const char first = lower[0], first_fold = fold[0];
            const size_t last = size - n;
            // The first character is tested alone to pass over most places cheaply. For "Ab1" in
            // "xAB1", last is 1: at i = 0 'x' fails, at i = 1 'A' folds to 'a', then 'B' and '1'
            // agree, k reaches 3 and the answer is 1.
            for (size_t i = 0; i <= last; ++i) {
                if (char(p[i] | first_fold) != first)
                    continue;
                size_t k = 1;
                while (k < n && char(p[i + k] | fold[k]) == lower[k])
                    ++k;
                if (k == n)
                    return 1;
            }
        }
        // Only a miss pays for this second pass. A match on ASCII bytes is final whatever else the
        // cell holds, while a single byte with its top bit set is enough to make a miss undecided.
        unsigned char high = 0;
        for (size_t i = 0; i < size; ++i)
            high |= static_cast<unsigned char>(p[i]);
        return (high & 0x80) ? -1 : 0;
    }
};

// How far ahead a forwards walk asks for the cells it will look at.
constexpr int k_prefetch_rows = 4;

// Asks for the row's cell array in steps of 64 bytes. A prefetch is only a hint and changes no
// result; text that a cell keeps outside the array is not asked for.
void cells_prefetch(const TableRow& r)
{
    const char* p = reinterpret_cast<const char*>(r.cells.data());
    const size_t bytes = r.cells.size() * sizeof(TableCell);
    for (size_t i = 0; i < bytes; i += 64)
        __builtin_prefetch(p + i);
}

// The search text of every table of the program.
std::u16string g_search_text;

} // namespace

// The caller gets the variable itself, so a write here changes what the next search in any table
// looks for. Emptying it makes search() ask for a text first.
std::u16string& table_search_text() { return g_search_text; }

// ===== Search =====

bool TableControl::search(bool ask, uint32_t flags)
{
    // The flag in the argument reverses the direction set in the options instead of setting it:
    // with both set, or neither, the walk goes forwards. The result is false only when nothing was
    // found and the user did not choose to revise. A cancelled prompt or an empty answer also
    // gives true, so true does not mean that a cell was found.
    bool backwards = ((search_options & SEARCH_BACKWARDS) != 0) != ((flags & SEARCH_BACKWARDS) != 0);
    WindowBase* parent = window_nearest();
    bool asking = ask || g_search_text.empty();
    for (;;) {
        if (asking) {
            TextPromptRequest request;
            request.parent = parent;
            request.title = "Search Table";
            request.prompt = "Enter the text to search for:";
            String text;
            // The prompt works on UTF-8 (code page 65001), so the shared text is converted on the
            // way in and back on the way out. The last search text is offered for editing, and
            // g_search_text stays as it was if the prompt is cancelled or left empty.
            wide_to_multibyte(g_search_text.data(), int(g_search_text.size()), text, 65001, nullptr, 0);
            if (!text_prompt_run(request, text))
                return true;
            String w;
            multibyte_to_wide(control_cstr(text), text.length, w, 65001);
            // An empty answer leaves nothing to look for.
            if (w.length == 0)
                return true;
            g_search_text = from_string_w(w);
            // A newly entered text is looked for forwards, whatever the options and the argument
            // say. This holds after Revise too.
            backwards = false;
        }
        // Read again on every round, after the prompt has closed, so that the walk fits the table
        // as it is now.
        const int rows_n = visible_row_count, columns_n = column_count();
        if (rows_n > 0 && columns_n > 0) {
            // Which columns are looked at.
            std::vector<char> searched(size_t(columns_n), 0);
            bool any = false;
            for (int c = 0; c < columns_n; ++c) {
                const TableColumn& col = columns[size_t(c)];
                // A password column's text never shows, so it is never found.
                if (col.flags & TABLE_COLUMN_PASSWORD)
                    continue;
                // Text-only mode takes every text column, read-only ones included. The other mode
                // adds number columns but leaves out read-only columns of both kinds.
                if (search_options & SEARCH_TEXT_ONLY)
                    searched[size_t(c)] = col.kind == TABLE_KIND_TEXT;
                else
                    searched[size_t(c)] = (col.kind == TABLE_KIND_TEXT || col.kind == TABLE_KIND_NUMBER) &&
                                          !(col.flags & TABLE_COLUMN_READ_ONLY);
                any = any || searched[size_t(c)];
            }
            int position = 0, column = 0;
            // The walk steps before it looks, so the start must be the place just before the first
            // cell wanted. When whole rows are selected, column is put on the edge of the row:
            // forwards from row 4 with three columns it starts at 2, and the first step lands on
            // row 5, column 0. The selected row is therefore looked at last.
            if (search_options & SEARCH_SELECTS_ROW) {
                position = std::max(single_selected_position(), 0);
                if (position >= rows_n)
                    position = 0;
                column = backwards ? 0 : columns_n - 1;
            } else if (current_cell_valid() && !rows[size_t(current_row)]->hidden) {
                position = rows[size_t(current_row)]->position;
                column = current_column;
            }
            const Needle needle(g_search_text);
            const bool fast = needle.ascii && ascii_compatible(table_code_page());
            // The columns whose plain cells the fast look may take.
            std::vector<char> quick(size_t(columns_n), 0);
            // Number columns stay out because their text has to be built by cell_text_get_wide().
            for (int c = 0; c < columns_n; ++c)
                quick[size_t(c)] = fast && columns[size_t(c)].kind == TABLE_KIND_TEXT;
            std::u16string hay;
            // One step for each visible cell, wrapping at the ends, so the cell started from comes
            // last. With 3 rows and 2 columns, forwards from (0,0), the six steps are (0,1),
            // (1,0), (1,1), (2,0), (2,1), (0,0). With no column to search there are no steps, and
            // the message below appears.
            const int64_t steps = any ? int64_t(rows_n) * columns_n : 0;
            // position counts places in the display order, while rows is indexed by record, so
            // display_order translates between them. record must be fetched again each time
            // position changes.
            const TableRow* record = rows[size_t(display_order[size_t(position)])].get();
            for (int64_t s = 0; s < steps; ++s) {
                if (backwards) {
                    if (--column < 0) {
                        column = columns_n - 1;
                        if (--position < 0)
                            position = rows_n - 1;
                        record = rows[size_t(display_order[size_t(position)])].get();
                    }
                } else if (++column >= columns_n) {
                    column = 0;
                    if (++position >= rows_n)
                        position = 0;
                    record = rows[size_t(display_order[size_t(position)])].get();
                    // The walk is bound by memory: the cells of a row some
                    // rows ahead are asked for while this one is looked at.
                    if (position + k_prefetch_rows < rows_n)
                        cells_prefetch(*rows[size_t(display_order[size_t(position + k_prefetch_rows)])]);
                }
                if (!searched[size_t(column)])
                    continue;
                const TableCell& cell = record->cells[size_t(column)];
                // Below zero means undecided, either because the fast look was not allowed or
                // because it met bytes outside ASCII. Both lead to the slow compare, which always
                // settles on 0 or 1.
                int hit = -1;
                if (quick[size_t(column)] && !(cell.flags & (TABLE_CELL_WIDE | TABLE_CELL_CONTROL)))
                    hit = needle.in_ascii(cell.text.data(), cell.text.size());
                const int row = display_order[size_t(position)];
                if (hit < 0) {
                    cell_text_get_wide(hay, row, column);
                    hit = wtext_find(hay.data(), int(hay.size()), needle.text.data(), int(needle.text.size()), 0,
                                     FIND_IGNORE_CASE) >= 0;
                }
                if (!hit)
                    continue;
                // Selecting takes the record index but scrolling takes the display position; the
                // two differ as soon as the table is sorted or rows are hidden.
                if (search_options & SEARCH_SELECTS_ROW) {
                    single_select_row(row);
                    row_show(position, 0);
                } else {
                    row_show(position, 0);
                    column_show(column, 0);
                    // cell_focus() is the fallback for a cell that current_cell_set() turns down.
                    if (!current_cell_set(row, column, 0))
                        cell_focus(row, column, 0);
                }
                return true;
            }
        }
        // Nothing found: OK ends, Revise asks again.
        MessageWindow w;
        w.ok_button_add();
        w.button_add("`Revise", "Change the search text and try again.", nullptr, nullptr);
        std::u16string message = u"No occurrences of \"" + g_search_text + u"\" were found.";
        // OK was added first and Revise second, and 1 is the answer for Revise. Any other way of
        // closing the window ends the search.
        if (w.run_w(parent, u"Search", message.c_str(), k_not_found_flags) != 1)
            return false;
        asking = true;
    }
}

// ===== Jump to row =====

void TableControl::jump_to_row_command()
{
    // An empty table has no valid range to ask for, so the command does nothing.
    const int n = row_count();
    if (n <= 0)
        return;
    char prompt[96];
    std::snprintf(prompt, sizeof prompt, "Which row do you want to jump to (1-%d)?", n);
    NumberPromptRequest request;
    request.parent = window_nearest();
    request.title = "Jump To Row";
    request.prompt = prompt;
    request.label = "Row:";
    request.minimum = 1;
    request.maximum = n;
    // The field takes as many digits as the largest row number has: 4 for 1500 rows.
    request.max_digits = int32_t(std::to_string(n).size());
    // Positions count from 0 and the prompt from 1. Without a current row the prompt starts at 1.
    const int here = current_row_position();
    int32_t value = here >= 0 ? here + 1 : 1;
    for (;;) {
        // With no number prompt installed, the command ends quietly, just as it does on cancel.
        const DialogSlots& slots = dialog_slots();
        if (!slots.number_prompt || !slots.number_prompt(request, value))
            return;
        // The count is read again instead of using n, so the answer is checked against the table
        // as it is after the prompt. A wrong value is kept in value and offered again.
        if (value >= 1 && value <= row_count())
            break;
        error_box_format(request.parent, nullptr, "The row must be between 1 and %d.", row_count());
    }
    jump_to_row(value);
}

// n is the place in the display order counted from 1, not the record index: in a sorted table, 1
// is the row shown at the top. False means that nothing was selected, scrolled or focused.
bool TableControl::jump_to_row(int n)
{
    if (n < 1 || n > row_count())
        return false;
    const int position = n - 1;
    // The range test above counts all rows, so a position may still have no row to show; a
    // negative answer catches that.
    const int row = display_row_get(position);
    if (row < 0)
        return false;
    if (selection_mode == 1) {
        single_select_row(row);
    } else if (selection_mode == 2 && (table_flags & TABLE_SELECTION_FOLLOWS_FOCUS)) {
        int selected = 0;
        for (const auto& r : rows)
            selected += r->selected ? 1 : 0;
        // The selection follows the jump only while at most one row is selected. A selection of
        // several rows is left alone, so that a jump does not destroy it.
        if (selected <= 1) {
            for (int r = 0; r < row_count(); ++r)
                if (r != row && rows[size_t(r)]->selected)
                    row_selected_set(r, false, 0);
            row_selected_set(row, true, 0);
        }
    }
    auto writable = [&](int c) {
        return c >= 0 && c < column_count() && !(columns[size_t(c)].flags & TABLE_COLUMN_READ_ONLY);
    };
    // The current column is kept if it is writable; otherwise the first writable one is taken, or
    // 0 if there is none. With column 0 read-only and current, and column 1 writable, the jump
    // lands in column 1.
    int column = current_column;
    if (!writable(column)) {
        column = 0;
        for (int c = 0; c < column_count(); ++c)
            if (writable(c)) {
                column = c;
                break;
            }
    }
    // Being focusable outranks being writable: if the chosen cell cannot take the focus, the first
    // one in the row that can is used, even a read-only one. If none can, column stays as chosen.
    if (!cell_focusable(row, column))
        for (int c = 0; c < column_count(); ++c)
            if (cell_focusable(row, c)) {
                column = c;
                break;
            }
    row_show(position, 0);
    column_show(column, 0);
    if (!current_cell_set(row, column, 0))
        cell_focus(row, column, 0);
    return true;
}

// ===== Bookmark =====

void TableControl::bookmark_set()
{
    // Without a valid current cell the earlier bookmark is kept.
    if (!current_cell_valid())
        return;
    // The record index is stored, not the display position, so it is the record that is marked and
    // not its place on the screen.
    bookmark_row = current_row;
    bookmark_column = current_column;
}

void TableControl::bookmark_return()
{
    // The table may have changed since the bookmark was set, so the cell is checked again before
    // use.
    if (!cell_valid(bookmark_row, bookmark_column))
        return;
    // Scrolling comes before the test for the current cell, so a bookmark on the current cell
    // still brings it back into view after the user has scrolled away.
    cell_show(bookmark_row, bookmark_column, 0);
    if (bookmark_row == current_row && bookmark_column == current_column)
        return;
    if (!current_cell_set(bookmark_row, bookmark_column, 0))
        cell_focus(bookmark_row, bookmark_column, 0);
}

// ===== Dates =====

bool TableControl::cell_datetime_get(DateTime& out, int row, int column)
{
    // out is cleared first and again after a failed parse, so false always comes with a default
    // DateTime and never with a half-read one. Only the date must be valid; a missing time is left
    // for the caller to deal with.
    out = DateTime();
    if (!cell_get(row, column))
        return false;
    std::string text;
    cell_text_get(text, row, column);
    // The locale decides how an ambiguous date is read: 03/04 is 3 April where the day comes
    // first, otherwise March 4.
    out.parse(text.c_str(), locale_day_first() ? 1 : 0);
    if (out.date.is_invalid()) {
        out = DateTime();
        return false;
    }
    return true;
}

// Only visible rows are looked at, and cells that hold no date are skipped. If no date is found
// the result is false and both outputs stay at their defaults.
bool TableControl::column_date_range(int column, DateTime& earliest, DateTime& latest)
{
    earliest = DateTime();
    latest = DateTime();
    if (column < 0 || column >= column_count())
        return false;
    bool found = false;
    DateTime d;
    for (int p = 0; p < visible_row_count; ++p) {
        const int row = display_order[size_t(p)];
        if (!cell_datetime_get(d, row, column))
            continue;
        // A date without a valid time counts from midnight.
        if (d.time.is_invalid())
            d.time = Time{0, 0, 0};
        // The first date found becomes both earliest and latest, since the defaults are not real
        // dates to compare with.
        if (!found || d.compare(earliest) < 0)
            earliest = d;
        if (!found || d.compare(latest) > 0)
            latest = d;
        found = true;
    }
    return found;
}

// ===== Statistics =====

String& TableControl::statistics_text(String& out)
{
    // An open cell editor is committed first, so the figures include what has just been typed.
    if (cell_editor)
        cell_edit_commit();
    const int n = row_count();
    std::u16string t;
    t += u"Number of rows:\t" + grouped(n) + u"\r\n";
    if (visible_row_count < n)
        t += u"Number of visible/hidden rows:\t" + grouped(visible_row_count) + u" / " +
             grouped(n - visible_row_count) + u"\r\n";
    if (current_row >= 0 && current_row < n)
        t += u"Input focus on row/column (1-based):\t" + grouped(rows[size_t(current_row)]->position + 1) + u" / " +
             grouped(current_column + 1) + u"\r\n";
    if (selection_mode == 2) {
        int selected = 0;
        for (const auto& r : rows)
            selected += r->selected ? 1 : 0;
        // A single selected row is not worth a line, so the count appears from two rows up.
        if (selected > 1)
            t += u"Number of selected rows:\t" + plain(selected) + u"\r\n";
    }
    t += u"Completely visible rows:\t" + plain(full_rows_visible) + u"\r\n";
    t += u"Partially visible rows:\t" + plain(rows_visible) + u"\r\n";

    if (n > 0) {
        // The rows that count: the visible ones, the pinned row aside.
        std::vector<int> counted;
        counted.reserve(size_t(visible_row_count));
        for (int p = 0; p < visible_row_count; ++p) {
            const int row = display_order[size_t(p)];
            if (row != pinned_row)
                counted.push_back(row);
        }
        // With no row to count, the divisor is 1, which avoids a division by zero and makes the
        // averages 0.
        const double divisor = counted.empty() ? 1.0 : double(counted.size());
        // Shared by both column loops below, so that they leave out the same columns.
        auto qualifies = [&](int c) {
            const TableColumn& col = columns[size_t(c)];
            return !col.hidden && !(col.flags & (k_column_no_statistics | TABLE_COLUMN_NEVER_SHOWN));
        };
        auto title = [&](int c) { return u"Column \"" + column_title_wide(c) + u"\" "; };
        String scratch;
        std::string text;
        for (int c = 0; c < column_count(); ++c) {
            if (!qualifies(c))
                continue;
            const TableColumn& col = columns[size_t(c)];
            if (column_is_check(c)) {
                int64_t checked = 0;
                for (int row : counted)
                    checked += cell_checked_get(row, c) ? 1 : 0;
                t += title(c) + u"checked/unchecked:\t" + grouped(checked) + u" / " +
                     grouped(int64_t(counted.size()) - checked) + u"\r\n";
                continue;
            }
            // The sort method, not the column kind, decides which figures make sense: a text
            // column sorted as numbers gets a total too.
            switch (col.sort_method) {
            case TABLE_SORT_NUMERIC:
            case TABLE_SORT_NUMERIC_BLANKS_LOW: {
                double total = 0;
                for (int row : counted) {
                    const TableCell& cell = rows[size_t(row)]->cells[size_t(c)];
                    if (col.kind == TABLE_KIND_NUMBER) {
                        // A blank number cell is stored as a marker value, which would spoil the
                        // total if it were added. The row still counts in the divisor: 10, 20 and
                        // a blank give a total of 30 and an average of 10.
                        if (int32_t(cell.value) != TABLE_BLANK_NUMBER)
                            total += double(int32_t(cell.value));
                        continue;
                    }
                    cell_text_get(text, row, c);
                    scratch.set(text.data(), int(text.size()));
                    total += scratch.parse_number_at(0);
                }
                t += title(c) + u"total/avg:\t" + grouped_decimal(total) + u" / " +
                     grouped_decimal(total / divisor) + u"\r\n";
                break;
            }
            case TABLE_SORT_DATE: {
                DateTime earliest, latest;
                // This break leaves the switch only, so a column without dates adds no line here
                // but is still looked at for empty cells below.
                if (!column_date_range(c, earliest, latest))
                    break;
                String e, l;
                earliest.locale_text(e, nullptr, nullptr, 0);
                latest.locale_text(l, nullptr, nullptr, 0);
                String ew, lw;
                multibyte_to_wide(control_cstr(e), e.length, ew, 65001);
                multibyte_to_wide(control_cstr(l), l.length, lw, 65001);
                t += title(c) + u"earliest date:\t" + from_string_w(ew) + u"\r\n";
                t += title(c) + u"latest date:\t" + from_string_w(lw) + u"\r\n";
                break;
            }
            case TABLE_SORT_MEMORY: {
                double total = 0;
                for (int row : counted) {
                    cell_text_get(text, row, c);
                    scratch.set(text.data(), int(text.size()));
                    const double v = scratch.parse_byte_size();
                    // Text that is no byte size is left out of the total, though its row still
                    // counts in the average.
                    if (v != KX_PARSE_NO_DOUBLE)
                        total += v;
                }
                t += title(c) + u"total/avg:\t" + byte_size_w(total) + u" / " + byte_size_w(total / divisor) +
                     u"\r\n";
                break;
            }
            default:
                break;
            }
        }
        // A second pass puts the lines about empty cells after all the other column lines. Check
        // columns were fully counted as checked or unchecked and are left out.
        for (int c = 0; c < column_count(); ++c) {
            if (!qualifies(c) || column_is_check(c))
                continue;
            int64_t empty = 0;
            for (int row : counted)
                empty += cell_text_empty(row, c) ? 1 : 0;
            if (empty)
                t += title(c) + u"empty cells:\t" + grouped(empty) + u"\r\n";
        }
    }
    // append_bytes() counts bytes, and each UTF-16 unit has two. The text is added behind whatever
    // out already holds.
    out.append_bytes(t.data(), int(t.size() * 2));
    return out;
}

} // namespace kx
