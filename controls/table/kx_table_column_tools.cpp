// The table's column tools: the whole-column changes the header's menu
// offers (search and replace in a column, trimming, filling, resetting,
// checking, pasting new rows), the two hooks that frame each change, the
// column sums and the small per-column operations windows call.

#include "controls/table/kx_table.h"
#include "controls/table/kx_table_column_search.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"
#include "core/numbers/kx_number_parse.h"
#include "core/search/kx_text_find.h"
#include "core/text/kx_codepage.h"
#include "platform/runtime/pf_global.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_memory.h"
#include "system/config/kx_globals_ini.h"
#include "system/ole/kx_ole.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {

namespace {

// Search window flags: the column's window, a text that is only searched,
// UTF-16 text.
constexpr uint32_t k_search_window_column = 0x20;
constexpr uint32_t k_search_window_search_only = 0x2;
constexpr uint32_t k_search_window_wide = 0x80;
// The expression compiler's caseless option, as the editbox search passes it.
constexpr uint32_t k_regex_caseless = 0x8;

// ----- Text forms -----

std::u16string widened(const std::string& s, int code_page)
{
    // The String's length counts bytes, so the number of UTF-16 units is half of it. Empty input
    // and a failed conversion both come back as an empty text, so a caller can't tell them apart.
    String w;
    if (s.empty() || !multibyte_to_wide(s.data(), int(s.size()), w, code_page))
        return {};
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

std::string narrowed(const std::u16string& s, int code_page)
{
    // The conversion's own result isn't looked at; the text is built from what it left in n, and a
    // null buffer or a negative length gives an empty string.
    String n;
    if (s.empty())
        return {};
    wide_to_multibyte(s.data(), int(s.size()), n, code_page, "?", 0);
    return std::string(n.data ? n.data : "", size_t(std::max(n.length, 0)));
}

// One unit per byte, and back.
std::u16string bytes_as_units(const std::string& s)
{
    // Going through unsigned char keeps bytes from 0x80 up positive: byte 0xE9 becomes unit
    // 0x00E9, not 0xFFE9. Position i means the same place in both forms, which is what lets found
    // positions serve as editor carets.
    std::u16string u(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        u[i] = char16_t(static_cast<unsigned char>(s[i]));
    return u;
}

std::string units_as_bytes(const std::u16string& u)
{
    // Undoes bytes_as_units without loss as long as every unit is at most 0xFF. A larger unit
    // keeps just its low byte, so real UTF-16 has to go through narrowed first, as option_units
    // does.
    std::string s(u.size(), '\0');
    for (size_t i = 0; i < u.size(); ++i)
        s[i] = char(u[i] & 0xFF);
    return s;
}

// A text of the options (8-bit or UTF-16 by is_wide) in the units of a
// cell's form.
std::u16string option_units(const SearchOptions& o, const String& text, bool wide, int code_page)
{
    if (text.length <= 0)
        return {};
    // The form of the options and the form of the cell are independent, so there are four cases.
    // For an 8-bit cell the result is bytes spread over units, not UTF-16: with code page 1252 a
    // UTF-16 euro sign (0x20AC) turns into the single unit 0x0080, matching how the cell's own
    // text is handed over.
    if (o.is_wide) {
        const std::u16string w(text.data_w() ? text.data_w() : u"", size_t(text.length / 2));
        return wide ? w : bytes_as_units(narrowed(w, code_page));
    }
    const std::string n(text.data, size_t(text.length));
    return wide ? widened(n, code_page) : bytes_as_units(n);
}

// ----- The plain engine -----

int32_t plain_find(SearchOptions& o, const std::u16string& units, bool wide, int code_page, int32_t start,
                   int32_t& length)
{
    // Set before the early returns, so a caller reads 0 when nothing is found. A start equal to
    // the text's size is accepted, since an expression can still match emptily at the end.
    length = 0;
    const std::u16string needle = option_units(o, o.pattern, wide, code_page);
    const int32_t n = int32_t(units.size());
    if (needle.empty() || start < 0 || start > n)
        return -1;
    // The walk goes forwards, whatever the direction of an editbox search.
    const uint32_t flags = o.engine_flags() & ~uint32_t(FIND_BACKWARDS);
    // The expression is compiled on first use and kept in the options, separately for wide and
    // 8-bit text. Later calls, one or more for each cell, reuse it without looking at the pattern
    // or the case flag again.
    if (o.advanced_mode == SEARCH_MODE_REGEX) {
        Regex& expression = wide ? o.regex_wide : o.regex_narrow;
        const uint32_t options = (flags & FIND_IGNORE_CASE) ? k_regex_caseless : 0;
        if (!expression.code) {
            const bool compiled = wide ? expression.compile_w(needle.c_str(), options)
                                       : expression.compile(units_as_bytes(needle).c_str(), options);
            if (!compiled)
                return -1;
        }
        // Here offset goes both ways: it carries the start in and the match's position out. The
        // 8-bit expression runs over real bytes, whose positions equal those of the units.
        int offset = start, found = 0;
        const std::string bytes = wide ? std::string() : units_as_bytes(units);
        const bool hit = wide ? expression.find_w(units.data(), n, offset, &found)
                              : expression.find(bytes.data(), n, offset, &found);
        length = found;
        return hit ? offset : -1;
    }
    // With FIND_STAR_PIECES the length found can differ from the pattern's, so the same search is
    // run a second time with FIND_RETURN_END to learn where the match ends. A match at 4 ending at
    // 9 gives length 5. Without that flag the pattern's own length is used.
    int at, end = -1;
    if (wide) {
        at = wtext_find(units.data(), n, needle.data(), int(needle.size()), start, flags);
        if (at >= 0 && (flags & FIND_STAR_PIECES))
            end = wtext_find(units.data(), n, needle.data(), int(needle.size()), start, flags | FIND_RETURN_END);
    } else {
        const std::string bytes = units_as_bytes(units), key = units_as_bytes(needle);
        at = text_find(bytes.data(), n, key.data(), int(key.size()), start, flags);
        if (at >= 0 && (flags & FIND_STAR_PIECES))
            end = text_find(bytes.data(), n, key.data(), int(key.size()), start, flags | FIND_RETURN_END);
    }
    if (at < 0)
        return -1;
    length = (flags & FIND_STAR_PIECES) ? std::max(end - at, 0) : int32_t(needle.size());
    return at;
}

// The replacement goes in literally, also after a regular expression match: no group references
// are expanded. The position and length must come from a find over this same text, because
// std::u16string::replace throws for a position past the end.
int32_t plain_replace_one(SearchOptions& o, std::u16string& units, bool wide, int code_page, int32_t at,
                          int32_t length)
{
    const std::u16string with = option_units(o, o.replacement, wide, code_page);
    units.replace(size_t(at), size_t(length), with);
    return int32_t(with.size());
}

int32_t plain_replace_all(SearchOptions& o, std::u16string& units, bool wide, int code_page)
{
    // Takes the installed engine rather than the plain functions, so an engine that brings its own
    // find or replace_one is used here too.
    const ColumnSearchEngine& engine = column_search_engine();
    int32_t count = 0, start = 0;
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // isn't matched again. Replacing "a" by "aa" in "aba": match at 0, resume at 2 in "aaba",
    // match at 3, resume at 5 in "aabaa", done with a count of 2. The bound includes the text's
    // size so that an empty match at the very end still counts.
    while (start <= int32_t(units.size())) {
        int32_t length = 0;
        const int32_t at = engine.find(o, units, wide, code_page, start, length);
        if (at < 0)
            break;
        const int32_t put = engine.replace_one(o, units, wide, code_page, at, length);
        ++count;
        // An empty match moves on by one so the loop ends.
        start = at + put + (length == 0 ? 1 : 0);
    }
    return count;
}

// Replacing with a question for each occurrence inside the open cell
// editor: the editbox run from its caret, forwards, without wrapping and
// without its closing messages (the column search reports for every cell).
uint32_t editor_replace(SearchOptions& o, Control* editor)
{
    // An editor of another kind, or none at all, answers with a code that makes column_search end
    // its walk.
    Editbox* e = dynamic_cast<Editbox*>(editor);
    if (!e)
        return SEARCH_STOPPED_EARLY;
    // The options are shared with other searches, so the three settings changed for this run are
    // put back afterwards.
    const uint8_t report = o.report_results, wrap = o.wrap_around;
    const uint32_t direction = o.direction;
    o.report_results = 0;
    o.wrap_around = 0;
    o.direction = SEARCH_FORWARD;
    const uint32_t r = o.run_in_editbox(e, false, nullptr);
    o.report_results = report;
    o.wrap_around = wrap;
    o.direction = direction;
    return r;
}

// Holds the engine exactly as installed, null members included; the defaults are filled in when it
// is read.
ColumnSearchEngine g_engine;

// Each member is filled on its own, so an engine may bring just a find and keep the plain
// functions for the rest.
ColumnSearchEngine engine_with_defaults(ColumnSearchEngine e)
{
    if (!e.find)
        e.find = plain_find;
    if (!e.replace_one)
        e.replace_one = plain_replace_one;
    if (!e.replace_all)
        e.replace_all = plain_replace_all;
    if (!e.replace_in_editor)
        e.replace_in_editor = editor_replace;
    return e;
}

// ----- Small helpers -----

// The digits with ',' between groups of three, four digits included.
std::string grouped(int64_t v)
{
    // Adding 1 before negating, and 1 again as unsigned, keeps the smallest int64_t from
    // overflowing. A comma goes in wherever the digits left are a multiple of three: 1234567 has 7
    // digits, so commas come before index 1 and index 4, giving "1,234,567".
    const bool negative = v < 0;
    std::string digits = std::to_string(negative ? -(v + 1) + uint64_t(1) : uint64_t(v));
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// Line breaks count as blank just at the ends of the whole text. The per-line steps use the
// narrower test, since they must keep the breaks that separate the lines.
bool is_space_or_tab(char16_t c) { return c == u' ' || c == u'\t'; }
bool is_trim_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The trim steps in their order over one text in units; the units removed.
template <class S> int64_t trim_text(S& t, uint32_t flags)
{
    using C = typename S::value_type;
    const size_t before = t.size();
    auto blank = [](C c) { return is_trim_blank(char16_t(static_cast<std::make_unsigned_t<C>>(c))); };
    auto space = [](C c) { return is_space_or_tab(char16_t(static_cast<std::make_unsigned_t<C>>(c))); };
    if (flags & TableControl::TRIM_LEADING) {
        size_t i = 0;
        while (i < t.size() && blank(t[i]))
            ++i;
        t.erase(0, i);
    }
    if (flags & TableControl::TRIM_TRAILING) {
        size_t n = t.size();
        while (n > 0 && blank(t[n - 1]))
            --n;
        t.erase(n);
    }
    // Drops spaces and tabs at the start of each line, the first included, and keeps every line
    // break: "  a\r\n\tb" becomes "a\r\nb". A line made of blanks stays as an empty line.
    if (flags & TableControl::TRIM_LINE_LEADING) {
        S out;
        out.reserve(t.size());
        bool line_start = true;
        for (C c : t) {
            if (line_start && space(c))
                continue;
            line_start = c == C('\r') || c == C('\n');
            out.push_back(c);
        }
        t.swap(out);
    }
    // Blanks are written at once and taken back if a line break or the end follows. In "a b
    // \r\nc" the space after "a" is kept because "b" resets the count; the two after "b" are
    // pending when '\r' arrives and are erased, giving "a b\r\nc".
    if (flags & TableControl::TRIM_LINE_TRAILING) {
        S out;
        out.reserve(t.size());
        size_t pending = 0; // spaces and tabs held back until the line goes on
        for (C c : t) {
            if (space(c)) {
                out.push_back(c);
                ++pending;
                continue;
            }
            if (c == C('\r') || c == C('\n'))
                out.erase(out.size() - pending);
            pending = 0;
            out.push_back(c);
        }
        out.erase(out.size() - pending);
        t.swap(out);
    }
    // Runs last, on text the other steps have already shortened. It joins runs of the space
    // character alone: "a   b" becomes "a b", while tabs stay and separate runs, so "a \t b" is
    // left as it is.
    if (flags & TableControl::TRIM_REDUCE_SPACES) {
        S out;
        out.reserve(t.size());
        for (C c : t)
            if (!(c == C(' ') && !out.empty() && out.back() == C(' ')))
                out.push_back(c);
        t.swap(out);
    }
    // Every step removes and none adds, so the difference can't be negative. For 8-bit text it
    // counts bytes.
    return int64_t(before - t.size());
}

// The column's own editor goes before the control template. Null when the column has neither or
// the one chosen isn't a combobox.
ComboboxControl* column_combobox(const TableColumn& c)
{
    Control* e = c.editor ? c.editor.get() : c.control_template;
    return dynamic_cast<ComboboxControl*>(e);
}

// A value outside the range is replaced by the default, not moved to the nearest limit: 7 for a
// setting of 0 to 2 with default 1 reads as 1.
int setting_in_range(const char* key, int def, int low, int high)
{
    const int v = globals_ini_read_int("Table", key, def);
    return v < low || v > high ? def : v;
}

} // namespace

// The old engine is returned as it was installed, without the defaults filled in, so handing it
// back later restores the exact former state.
ColumnSearchEngine column_search_engine_set(const ColumnSearchEngine& engine)
{
    const ColumnSearchEngine old = g_engine;
    g_engine = engine;
    return old;
}

// Each thread has one copy, filled afresh on every call. The reference stays valid while the
// thread runs, but a later call on that thread rewrites what it refers to.
const ColumnSearchEngine& column_search_engine()
{
    static thread_local ColumnSearchEngine filled;
    filled = engine_with_defaults(g_engine);
    return filled;
}

// ===== The two hooks =====

bool TableControl::column_tool_begin(int32_t, int, const char*)
{
    // The column tools stop without changing anything when this answers true. Here it ends any
    // cell editing first, so no editor is open on a cell while the tool rewrites it, and lets the
    // tool go on.
    cell_edit_end(false);
    return false;
}

// Counterpart of column_tool_begin: opens the editor again on the current cell, if there is still
// a valid one, after the tool has written its texts.
void TableControl::column_tool_end(int32_t, int, int)
{
    if (current_cell_valid())
        cell_edit_start(current_row, current_column);
}

// True says that the command is known, not that anything changed: a missing column or a cancelled
// dialog still gives true. False leaves the command to the caller.
bool TableControl::column_tool_run(int32_t command, int column)
{
    switch (command) {
    case COLUMN_SEARCH:
    case COLUMN_SEARCH_CONTINUE:
        column_search(column, command == COLUMN_SEARCH_CONTINUE);
        return true;
    case COLUMN_TRIM:
        column_trim_dialog(column);
        return true;
    case COLUMN_FILL:
        column_fill_dialog(column);
        return true;
    case COLUMN_RESET:
        column_reset(column);
        return true;
    case COLUMN_CHECK_ALL:
        column_checks_set(column, 2);
        return true;
    case COLUMN_UNCHECK_ALL:
        column_checks_set(column, 0);
        return true;
    case COLUMN_TOGGLE_ALL:
        column_checks_set(column, 1);
        return true;
    case COLUMN_PASTE_ROWS:
        rows_paste_new(column);
        return true;
    default:
        return false;
    }
}

// ===== Set Entire Column =====

void TableControl::column_fill_dialog(int column)
{
    const TableColumn* c = column_get(column);
    if (!c)
        return;
    ColumnFillRequest rq;
    rq.parent = parent_get();
    rq.wide = (c->flags & TABLE_COLUMN_WIDE) != 0;
    if (ComboboxControl* combo = column_combobox(*c)) {
        // The dialog must not accept more than the combobox would. Its entries are offered as
        // UTF-16 whatever the column's form, and a combobox in list mode restricts the choice to
        // them.
        rq.text_limit = std::min(rq.text_limit, combo->limit);
        for (const ListboxEntry& e : combo->list.entries)
            rq.entries.push_back(e.is_wide() ? e.text_wide : widened(e.text, table_code_page()));
        if (combo->list_mode()) {
            rq.fixed_list = true;
            rq.clearable = (combo->combo_flags & COMBO_CLEARABLE) != 0;
        }
    }
    // The dialog may outlive the table, so self is asked before any member is touched again.
    const auto dialog = dialog_slots().column_fill_dialog;
    const ControlRef self(this);
    if (!dialog || !dialog(rq) || !self.alive())
        return;
    column_fill(column, rq.mode, rq.text, rq.start, rq.scope);
}

// Mode 0 writes the text, mode 1 counts up from start, and any other mode writes a new GUID into
// each cell. Scope 1 takes just empty cells, scope 2 just filled ones, and other values all
// visible rows. The text must be in the column's own form, as it is read by the column's flag.
// Answers the number of changed cells, or -1 if the column is missing or the tool was stopped
// before it began.
int TableControl::column_fill(int column, int mode, const String& text, int64_t start, int scope)
{
    if (!column_get(column))
        return -1;
    const ControlRef self(this);
    if (column_tool_begin(COLUMN_FILL, column, "Set Entire Column") || !self.alive())
        return -1;
    const bool wide_column = (columns[size_t(column)].flags & TABLE_COLUMN_WIDE) != 0;
    std::u16string text_w;
    std::string text_8;
    if (wide_column) {
        if (text.length > 0)
            text_w.assign(text.data_w(), size_t(text.length / 2));
    } else if (text.length > 0) {
        text_8.assign(text.data, size_t(text.length));
    }
    int64_t number = start;
    int changed = 0;
    // Follows the display order, so numbers run down the rows as the user sees them. Hidden rows
    // and rows outside the scope are passed over before a number is taken and leave no gaps.
    for (int p = 0; p < int(display_order.size()); ++p) {
        const int row = display_order[size_t(p)];
        const TableRow* r = row_record(row);
        if (!r || r->hidden)
            continue;
        std::string now;
        cell_text_get(now, row, column);
        if ((scope == 1 && !now.empty()) || (scope == 2 && now.empty()))
            continue;
        if (mode == 0) {
            if (wide_column) {
                std::u16string now_w;
                cell_text_get_wide(now_w, row, column);
                if (now_w != text_w && cell_text_set_w(row, column, text_w.c_str()))
                    ++changed;
            } else if (now != text_8 && cell_text_set(row, column, text_8.c_str())) {
                ++changed;
            }
        } else if (mode == 1) {
            // The number advances even if the cell already holds it. Starting at 5 over cells "x",
            // "6", "y" leaves "5", "6", "7" and counts two changes.
            const std::string digits = std::to_string(number++);
            if (now != digits && cell_text_set(row, column, digits.c_str()))
                ++changed;
        } else {
            String guid;
            if (guid_new_text(guid) && cell_text_set(row, column, control_cstr(guid)))
                ++changed;
        }
        // Setting a cell's text can bring down the table, so this is asked before the next row is
        // read. The closing hook is left out then, as it would use the dead table.
        if (!self.alive())
            return changed;
    }
    column_tool_end(COLUMN_FILL, column, changed);
    return changed;
}

// ===== Trim column whitespace =====

void TableControl::columns_to_chooser(std::vector<std::u16string>& names, std::vector<int>& indexes)
{
    // The two lists stay parallel: names[k] belongs to column indexes[k]. With three columns of
    // which column 1 can't be chosen, the indexes are 0 and 2, so a position in the list is not a
    // column number.
    names.clear();
    indexes.clear();
    for (int i = 0; i < column_count(); ++i) {
        if (!column_choosable(i))
            continue;
        names.push_back(column_title_wide(i));
        indexes.push_back(i);
    }
}

void TableControl::column_trim_dialog(int column)
{
    ColumnTrimRequest rq;
    rq.parent = parent_get();
    std::vector<int> indexes;
    columns_to_chooser(rq.column_names, indexes);
    rq.column_indexes.assign(indexes.begin(), indexes.end());
    rq.column = column;
    // Values written by hand outside their range read as the defaults.
    rq.leading = setting_in_range("TrimColumnLeading", 1, 0, 2);
    rq.trailing = setting_in_range("TrimColumnTrailing", 1, 0, 2);
    rq.reduce = setting_in_range("TrimColumnReduce", 0, 0, 1) == 1;
    // The user may pick another column in the dialog, which is why everything below uses rq.column
    // instead of the parameter. A negative one means there is nothing to trim.
    const auto dialog = dialog_slots().column_trim_dialog;
    const ControlRef self(this);
    if (!dialog || !dialog(rq) || !self.alive() || rq.column < 0)
        return;
    // The choices are stored once the dialog is accepted, so cancelling leaves the former
    // settings. They are stored before trimming, so they are kept even if no cell changes.
    globals_ini_write_int("Table", "TrimColumnLeading", rq.leading);
    globals_ini_write_int("Table", "TrimColumnTrailing", rq.trailing);
    globals_ini_write_bool("Table", "TrimColumnReduce", rq.reduce);
    // For each end, 1 trims the whole text and 2 trims every line; 0 sets no flag. The two ends
    // are independent, so leading 2 with trailing 1 is a valid mix.
    uint32_t flags = 0;
    if (rq.leading == 1)
        flags |= TRIM_LEADING;
    else if (rq.leading == 2)
        flags |= TRIM_LINE_LEADING;
    if (rq.trailing == 1)
        flags |= TRIM_TRAILING;
    else if (rq.trailing == 2)
        flags |= TRIM_LINE_TRAILING;
    if (rq.reduce)
        flags |= TRIM_REDUCE_SPACES;
    int64_t characters = 0;
    const int cells = column_trim(rq.column, &characters, flags);
    if (!self.alive())
        return;
    std::string message = "No cells were trimmed.";
    if (cells > 0)
        message = grouped(characters) + " characters were trimmed from " + grouped(cells) + " cells.";
    kx::message_box("Trim Column Whitespace", message.c_str(), MESSAGE_BOX_INFORMATION, parent_get(), nullptr);
}

// Answers the number of cells that lost something and, if asked, the total removed. That total is
// zeroed first, so it is also defined when the column is missing or the hook stops the tool.
int TableControl::column_trim(int column, int64_t* characters, uint32_t flags)
{
    if (characters)
        *characters = 0;
    if (!column_get(column))
        return 0;
    const ControlRef self(this);
    if (column_tool_begin(COLUMN_TRIM, column, "Trim Column") || !self.alive())
        return 0;
    int cells = 0;
    int64_t removed = 0;
    for (int row = 0; row < row_count(); ++row) {
        if (rows[size_t(row)]->hidden)
            continue;
        const int64_t n = cell_text_trim(row, column, flags);
        if (n > 0) {
            removed += n;
            ++cells;
        }
    }
    if (characters)
        *characters = removed;
    // cell_text_trim edits the stored texts in place, without the cell setters, so the table is
    // redrawn here once for all rows.
    invalidate();
    column_tool_end(COLUMN_TRIM, column, cells);
    return cells;
}

int64_t TableControl::cell_text_trim(int row, int column, uint32_t flags)
{
    // A missing cell gives -1 and a cell with nothing to trim gives 0; column_trim counts neither.
    // The caller has to redraw.
    TableCell* c = cell_get(row, column);
    if (!c)
        return -1;
    return c->is_wide() ? trim_text(c->text_w, flags) : trim_text(c->text, flags);
}

// ===== Reset, checks, new rows =====

void TableControl::column_reset(int column)
{
    // The column's refresh_mode decides: 0 leaves the column alone, 1 resets each cell through
    // cell_reset, and anything else empties the text.
    const TableColumn* c = column_get(column);
    if (!c || c->refresh_mode == 0)
        return;
    if (column == current_column)
        cell_edit_end(false);
    // Copied out so that the loop doesn't read the column's record while cells are being changed.
    const int32_t mode = c->refresh_mode;
    const bool wide = (c->flags & TABLE_COLUMN_WIDE) != 0;
    for (int row = 0; row < row_count(); ++row) {
        if (rows[size_t(row)]->hidden)
            continue;
        if (mode == 1)
            cell_reset(row, column, 0);
        else if (wide)
            cell_text_set_w(row, column, u"");
        else
            cell_text_set(row, column, "");
    }
    invalidate();
}

// Mode 2 checks and 0 unchecks every visible row; any other mode flips each cell by itself, so a
// mixed column stays mixed, with the states swapped. False if the column is missing or doesn't
// hold checks.
bool TableControl::column_checks_set(int column, int mode)
{
    const TableColumn* c = column_get(column);
    if (!c || !(c->kind == TABLE_KIND_CHECK || (c->kind == TABLE_KIND_CONTROL && c->control_type == 2)))
        return false;
    // One notice for the whole column, after the loop.
    const uint8_t notify = notify_enabled;
    notify_enabled = 0;
    for (int row = 0; row < row_count(); ++row) {
        if (rows[size_t(row)]->hidden)
            continue;
        const bool on = mode == 2 ? true : mode == 0 ? false : !cell_checked_get(row, column);
        cell_checked_set(row, column, on);
    }
    // Restores the former value instead of setting 1, so a table whose notices were already off
    // stays that way. It has to come before the notice below, whose row of -1 stands for the whole
    // column.
    notify_enabled = notify;
    feature_buttons_update();
    invalidate();
    cell_changed_notify(-1, column, nullptr);
    return true;
}

bool TableControl::rows_paste_new(int column)
{
    if (!column_get(column))
        return false;
    // The clipboard's text is read whole: its zero bytes split it like line
    // breaks.
    std::string text;
    // If the clipboard can't be opened or holds no such text, the text stays empty and the call
    // goes on: no row is added, but the rows are still sorted and the answer is true.
    if (clipboard_open()) {
        if (const HANDLE h = pf_get_clipboard_data(PF_CF_TEXT)) {
            pf_global* block = reinterpret_cast<pf_global*>(h);
            if (const char* p = static_cast<const char*>(global_lock(block))) {
                // As much as the clipboard reads of any text.
                const int64_t n = std::min<int64_t>(global_size(block), 99999999);
                if (n > 0)
                    text.assign(p, size_t(n));
                (void)global_unlock(block);
            }
        }
        (void)pf_close_clipboard();
    }
    // The text has been copied and the clipboard closed by now, so it isn't held open while rows
    // are added.
    return rows_paste_new_text(column, text);
}

bool TableControl::rows_paste_new_text(int column, const std::string& text)
{
    if (!column_get(column))
        return false;
    std::vector<std::string> parts;
    size_t begin = 0;
    // The extra round at i == size closes the last part, which needs no line break after it. Parts
    // that are empty after trimming are dropped, which also swallows the gap inside "\r\n": "a\r\n
    // b \n\nc" gives the three parts "a", "b" and "c".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\0')
            continue;
        size_t a = begin, b = i;
        while (a < b && is_trim_blank(char16_t(static_cast<unsigned char>(text[a]))))
            ++a;
        while (b > a && is_trim_blank(char16_t(static_cast<unsigned char>(text[b - 1]))))
            --b;
        if (b > a)
            parts.emplace_back(text, a, b - a);
        begin = i + 1;
    }
    if (!parts.empty()) {
        // All rows are added in one call and then filled from the first new index on. A negative
        // index means no rows came, and nothing is written.
        const int first = rows_append(int(parts.size()), 0, 0);
        if (first >= 0)
            for (size_t i = 0; i < parts.size(); ++i)
                cell_text_set(first + int(i), column, parts[i].c_str());
    }
    // Sorting waits until every text is in place: doing it earlier could move the new rows away
    // from the indexes counted from first.
    sort_rows_by_column(0);
    return true;
}

// ===== Sums =====

int32_t TableControl::column_sum_int(int column)
{
    if (!column_get(column))
        return 0;
    // Unsigned, because signed overflow is undefined in C++: 2147483647 plus 1 comes out as
    // -2147483648. The pinned row and hidden rows are left out, as in the other sums.
    uint32_t sum = 0; // wraps as a 32-bit sum would
    for (int row = 0; row < row_count(); ++row)
        if (row != pinned_row && !rows[size_t(row)]->hidden)
            sum += uint32_t(cell_int_get(row, column));
    return int32_t(sum);
}

double TableControl::column_sum_number(int column)
{
    double sum = 0;
    if (!column_get(column))
        return sum;
    for (int row = 0; row < row_count(); ++row)
        if (row != pinned_row && !rows[size_t(row)]->hidden)
            sum += cell_number_get(row, column);
    return sum;
}

double TableControl::column_sum_size(int column)
{
    double sum = 0;
    if (!column_get(column))
        return sum;
    for (int row = 0; row < row_count(); ++row) {
        if (row == pinned_row || rows[size_t(row)]->hidden)
            continue;
        std::string t;
        cell_text_get(t, row, column);
        String s;
        s.set(t.data(), int(t.size()));
        // Sizes are added from the cell's text. One that doesn't parse is skipped, so a single
        // unreadable cell doesn't spoil the sum.
        const double v = s.parse_byte_size();
        if (v != KX_PARSE_NO_DOUBLE)
            sum += v;
    }
    return sum;
}

// ===== Small per-column operations =====

const char* TableControl::column_help_topic_get(int column)
{
    ButtonControl* b = header_button_get(column);
    return b ? b->help_topic_get() : nullptr;
}

bool TableControl::column_tip_set(int column, const char* text)
{
    ButtonControl* b = header_button_get(column);
    if (!b)
        return false;
    b->tip_text_set(text);
    return true;
}

bool TableControl::column_title_set(int column, const char* text)
{
    TableColumn* c = column_get(column);
    if (!c)
        return false;
    // The header button takes its text from the column's title.
    c->title = text ? text : "";
    // The 8-bit title takes over, so a UTF-16 title set before must go along with its flag.
    c->title_w.clear();
    c->title_is_wide = false;
    header_button_get(column);
    invalidate();
    return true;
}

bool TableControl::column_never_shown_set(int column, bool on)
{
    TableColumn* c = column_get(column);
    if (!c)
        return false;
    // Nothing to change counts as success and saves the sorting below.
    if (((c->flags & TABLE_COLUMN_NEVER_SHOWN) != 0) == on)
        return true;
    if (on)
        c->flags |= TABLE_COLUMN_NEVER_SHOWN;
    else
        c->flags &= ~TABLE_COLUMN_NEVER_SHOWN;
    // Clearing the flag doesn't bring the button back by itself: it stays hidden while the column
    // is hidden or the table isn't visible.
    if (ButtonControl* b = header_button_get(column))
        b->hidden_set(on || c->hidden || !is_visible());
    // A column that is never shown gives up its place in the sort. Both calls pass SORT_NO_ROWS,
    // and the rows are sorted once, below.
    if (on && column == sort_column)
        sort_apply(SORT_PROMOTE_SECONDARY | SORT_NO_ROWS | SORT_NO_NOTIFY);
    else if (on && column == secondary_sort_column)
        sort_apply(SORT_KEEP_PRIMARY | SORT_NO_ROWS | SORT_NO_NOTIFY);
    sort_rows_by_column(0);
    return true;
}

bool TableControl::column_is_read_only(int column) const
{
    // A missing column reads as read-only, so a caller asking before an edit is told no.
    if (column < 0 || column >= column_count())
        return true;
    return (columns[size_t(column)].flags & TABLE_COLUMN_READ_ONLY) != 0;
}

bool TableControl::column_is_password(int column) const
{
    if (column < 0 || column >= column_count())
        return false;
    return (columns[size_t(column)].flags & TABLE_COLUMN_PASSWORD) != 0;
}

// ===== Column search =====

int32_t TableControl::column_search(int column, bool continuing)
{
    // Answers -1 if the search can't run here, -2 if the search window is missing, is cancelled or
    // outlives the table, and 1 when it stops at a match, with or without replacing it. Otherwise
    // it gives the number of changes, 0 if nothing was found.
    const TableColumn* col = column_get(column);
    if (!is_visible_enabled() || !col || row_count() == 0)
        return -1;
    search_column = column;
    SearchOptions& o = search_global();
    const bool wide = column_has_wide(column);
    const int code_page = table_code_page();
    const ComboboxControl* combo = column_combobox(*col);
    // A combobox in list mode counts as read-only too, since its cells take their text from the
    // list.
    const bool read_only = (col->flags & TABLE_COLUMN_READ_ONLY) || (combo && combo->list_mode());
    const ControlRef self(this);
    if (!continuing || search_position < 0) {
        if (o.pattern.length <= 0) {
            String clip;
            if (wide ? clipboard_get_text_w(clip) : clipboard_get_text(clip)) {
                if (wide)
                    o.pattern_set_w(clip.data_w() ? clip.data_w() : u"", clip.length / 2);
                else
                    o.pattern_set(control_cstr(clip));
            }
        }
        SearchWindowRequest rq;
        rq.parent = parent_get();
        rq.options = &o;
        rq.title = "Search Column";
        rq.flags = k_search_window_column | (read_only ? k_search_window_search_only : 0) |
                   (wide ? k_search_window_wide : 0);
        rq.replace_icon = o.is_replace != 0;
        const auto window = dialog_slots().search_window;
        if (!window || !window(rq) || !self.alive())
            return -2;
        search_caret = -1;
    }
    // Cleared in the shared options themselves, so the engine sees a plain search as well.
    if (read_only)
        o.is_replace = 0;
    const bool replacing = o.is_replace != 0;
    // Replacing without replace_all belongs to neither of these: it changes one match and stops
    // there, like a search.
    const bool replace_silently = replacing && o.replace_all && !o.prompt_on_replace;
    const bool replace_prompting = replacing && o.replace_all && o.prompt_on_replace;
    const int n = int(display_order.size());

    // Where the walk starts, and where inside the start cell.
    const int current_position = current_row >= 0 && current_row < row_count() ? current_row_position() : -1;
    // A read-only column goes on with the next row, an editable one with the current row from the
    // caret. Past the last row the start wraps: position 4 of 5 gives 5, which becomes 0.
    int start = current_position >= 0 ? current_position + (read_only ? 1 : 0) : 0;
    if (start >= n)
        start = 0;
    int32_t start_offset = 0;
    const int start_row = display_order[size_t(start)];
    // Starting at the selection's end keeps a repeated search from finding the same match: one at
    // 3 with length 4 is left selected, so the next search begins at 7. Replacing silently always
    // takes whole cells and needs no offset.
    if (!replace_silently && start_row == current_row && column == current_column) {
        if (Editbox* e = dynamic_cast<Editbox*>(cell_editor))
            start_offset = std::max(e->caret, e->has_ordinary_selection() ? e->selection_end() : 0);
        else if (search_caret >= 0 && search_position == start)
            start_offset = search_caret; // still the cell the last step stopped in
    }
    search_position = start;
    // Must come after the caret was read above, since it ends the editor that holds it.
    cell_edit_end(false);
    if (!self.alive())
        return 0;

    // plain_replace_all asks for the engine again and so refills the copy this refers to; with the
    // same engine installed the contents are the same.
    const ColumnSearchEngine& engine = column_search_engine();
    auto units_of = [&](int row) {
        const TableCell* c = cell_get(row, column);
        if (!c)
            return std::u16string();
        if (wide) {
            std::u16string w;
            return cell_text_get_wide(w, row, column);
        }
        std::string t;
        return bytes_as_units(cell_text_get(t, row, column));
    };
    auto units_store = [&](int row, const std::u16string& units) {
        if (wide)
            cell_text_set_w(row, column, units.c_str());
        else
            cell_text_set(row, column, units_as_bytes(units).c_str());
    };

    int32_t changes = 0, cells = 0, skipped = 0;
    bool ended = false;
    // Goes through each display position once, wrapping at the end: with 5 rows and start 3 the
    // order is 3, 4, 0, 1, 2. The offset applies to the first of them.
    for (int step = 0; step < n && !ended; ++step) {
        const int position = (start + step) % n;
        const int row = display_order[size_t(position)];
        const TableRow* r = row_record(row);
        if (!r || r->hidden)
            continue;
        int32_t from = step == 0 ? start_offset : 0;
        std::u16string units = units_of(row);
        if (replace_silently) {
            const int32_t made = engine.replace_all(o, units, wide, code_page);
            if (made > 0) {
                units_store(row, units);
                changes += made;
                ++cells;
            }
            if (!self.alive())
                return changes;
            continue;
        }
        // Makes a cell count once in the final message, however many rounds change it.
        bool counted = false;
        // A cell may hold several matches; each round moves past one.
        for (int round = 0; round <= int(units.size()) + 1 && !ended; ++round) {
            int32_t length = 0;
            const int32_t at = engine.find(o, units, wide, code_page, from, length);
            if (at < 0)
                break;
            if (!replace_prompting) {
                int32_t caret = at + length;
                if (replacing) {
                    // The caret goes behind the new text, whose length may differ from the
                    // match's, so the next step doesn't look inside the replacement.
                    const int32_t put = engine.replace_one(o, units, wide, code_page, at, length);
                    units_store(row, units);
                    caret = at + put;
                    ++changes;
                }
                if (!self.alive())
                    return 1;
                if (selection_mode == 2 && read_only) {
                    rows_select_all(false, false);
                    row_selected_set(row, true);
                }
                search_position = position;
                current_cell_set(row, column, 0);
                if (!self.alive())
                    return 1;
                // Kept for the next step in case this cell has no open editbox to read a caret
                // from.
                search_caret = caret;
                if (Editbox* e = dynamic_cast<Editbox*>(cell_editor)) {
                    if (replacing)
                        e->caret_move(caret, true);
                    else
                        e->selection_set(at, caret);
                }
                return 1;
            }
            // Replacing with a question for each occurrence, in the editor.
            if (!(row == current_row && column == current_column && cell_editor)) {
                if (!cell_show_and_focus(row, column) || !self.alive())
                    break;
            }
            cell_edit_start(row, column);
            Editbox* e = dynamic_cast<Editbox*>(cell_editor);
            if (!e || !engine.replace_in_editor) {
                ended = true;
                search_position = position;
                break;
            }
            // The editor's run starts at its caret, so it has to stand on this occurrence for the
            // first question to be about it.
            e->caret_move(at, true);
            // Zeroed for each run, because the totals below add up what every run reports.
            o.replaced_count = o.ignored_count = 0;
            const uint32_t result = engine.replace_in_editor(o, e);
            if (!self.alive())
                return changes;
            changes += o.replaced_count;
            skipped += o.ignored_count;
            if (o.replaced_count > 0 && !counted) {
                ++cells;
                counted = true;
            }
            if (result == SEARCH_NONE_REPLACED || result == SEARCH_STOPPED || result == SEARCH_STOPPED_EARLY) {
                ended = true;
                if (result == SEARCH_NONE_REPLACED && !o.replace_all)
                    search_position = position;
                break;
            }
            // On after the editor's caret, past the occurrence at least.
            e = dynamic_cast<Editbox*>(cell_editor);
            // Advancing by at least one unit keeps an empty match from being found forever: at 4
            // with length 0 and the caret still at 4, the next search starts at 5. The editor and
            // its text are fetched again, since the run may have changed both.
            const int32_t caret = e ? e->caret : at + length;
            units = e ? e->units_get() : units_of(row);
            from = std::max(caret, at + std::max(length, int32_t(1)));
            if (from > int32_t(units.size()))
                break;
        }
    }
    // A search or single replacement that hit something has already returned, so it gets here just
    // when nothing was found. Skipped occurrences take precedence: 3 changes in 2 cells with 1200
    // skipped read "3 changes in 2 cells, 1,200 occurrences skipped."
    std::string message = "No occurrences found.";
    if (replacing && skipped > 0)
        message = std::to_string(changes) + " changes in " + std::to_string(cells) + " cells, " + grouped(skipped) +
                  " occurrences skipped.";
    else if (replacing && changes > 0)
        message = std::to_string(changes) + " changes in " + std::to_string(cells) + " cells were made.";
    kx::message_box("Search Column", message.c_str(), MESSAGE_BOX_INFORMATION, parent_get(), nullptr);
    return changes;
}

} // namespace kx
