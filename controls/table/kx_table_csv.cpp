// TableControl: CSV files in and out. The export writes the chosen columns
// of the visible rows in one of four text forms; the import reads a CSV
// text as new rows or new columns; "Copy row" and "Paste row" carry rows
// as UTF-16 CSV text through the clipboard.

#include "controls/table/kx_table.h"
#include "controls/table/kx_table_bulk.h"

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_file_dialog.h"
#include "system/text/kx_codepage_names.h"
#include "window/kx_dialog_slots.h"
#include "controls/windows/kx_message_window.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

const char* const TableControl::export_encoding_help_url = "https://www.unicode.org/faq/utf_bom.html";

namespace {

constexpr const char* k_export_title = "Export To CSV File";
constexpr const char* k_import_title = "Import From CSV File";

// The length is in bytes: 7 bytes give three units and the odd byte is dropped, while a single
// byte gives an empty text.
std::u16string units_of(const String& s)
{
    return s.length > 1 && s.data_w() ? std::u16string(s.data_w(), size_t(s.length / 2)) : std::u16string();
}

String string_w(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), int(s.size()));
    return out;
}

// A zero or negative length after the conversion yields an empty string, so the buffer is not read
// in that case.
std::string narrowed(const std::u16string& s, int code_page)
{
    String out;
    wide_to_multibyte(s.data(), int(s.size()), out, code_page, nullptr, 0);
    return std::string(out.length > 0 ? out.data : "", size_t(std::max(out.length, 0)));
}

std::u16string widened(const char* s, int n, int code_page)
{
    if (n <= 0)
        return std::u16string();
    String out;
    multibyte_to_wide(s, n, out, code_page);
    return units_of(out);
}

// Only for showing a path in an error message; the files themselves are opened by their wide path.
std::string narrow_path(const std::u16string& path)
{
    String narrow;
    path_to_narrow(string_w(path), narrow, 0);
    return std::string(narrow.length > 0 ? narrow.data : "", size_t(std::max(narrow.length, 0)));
}

// A UTF-16 field in the file's text form: the code page for kind 0, UTF-8
// for kind 1, UTF-16 units for kinds 2 and 3 (the writer swaps kind 3).
void field_of_kind(const std::u16string& text, int kind, int code_page, String& out)
{
    // The caller reuses one String for all fields, so the previous field is removed first.
    out.clear();
    if (kind == 0)
        wide_to_multibyte(text.data(), int(text.size()), out, code_page, nullptr, 0);
    else if (kind == 1)
        wide_to_multibyte(text.data(), int(text.size()), out, CP_UTF8_CODEPAGE, nullptr, 0);
    else
        out.set_w(text.data(), int(text.size()));
}

// One unit of the kind's separator or line end appended in the file's order.
void unit_append(MemoryStream& m, int kind, char16_t u)
{
    if (kind == 0 || kind == 1) {
        const char b = char(u);
        m.write(&b, 1);
    } else {
        // A comma, 0x2C, is written as 2C 00 for kind 2 and as 00 2C for kind 3. Kinds 0 and 1 cut
        // the unit to one byte, so only ASCII may be passed in.
        const uint8_t bytes[2] = {uint8_t(kind == 3 ? u >> 8 : u & 0xFF), uint8_t(kind == 3 ? u & 0xFF : u >> 8)};
        m.write(bytes, 2);
    }
}

// Gives an owner that writes the export itself the ready-made bytes: "\r\n" becomes 0D 00 0A 00
// for kind 2.
String unit_text(int kind, const char* ascii)
{
    MemoryStream m;
    for (const char* p = ascii; *p; ++p)
        unit_append(m, kind, char16_t(*p));
    return m.data;
}

// A record of UTF-16 fields in the kind's text, with "," between them and
// CR LF after them. Field flags as the field writer takes them.
bool record_append(MemoryStream& m, int kind, int code_page, const std::vector<std::u16string>& fields, int flags)
{
    String f;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            unit_append(m, kind, u',');
        field_of_kind(fields[i], kind, code_page, f);
        // On failure the stream keeps a partial record without its line end, so the caller has to
        // give up the output.
        if (!csv_write_record(m, kind, f, flags, nullptr))
            return false;
    }
    unit_append(m, kind, u'\r');
    unit_append(m, kind, u'\n');
    return true;
}

std::u16string field_wide(const String& field, int kind, int code_page)
{
    // The reader's UTF-8 fields are handled as UTF-16 already, like those of the wide kinds. Only
    // kind 0 still needs the code page.
    if (csv_text_kind_is_wide(kind) || kind == 1)
        return units_of(field);
    return widened(field.data, field.length, code_page);
}

// The export's windows bear the export icon, the import's the import icon.
Icon* title_icon(const char* title)
{
    return message_stock_icon(std::strcmp(title, k_export_title) == 0 ? "Export" : "Import");
}

void error_box(WindowBase* parent, const char* title, const std::string& text)
{
    message_box(title, text.c_str(), MESSAGE_BOX_ERROR, parent, title_icon(title));
}

} // namespace

// ===== Export =====

void TableControl::csv_export_command()
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    String path;
    // The import command reads and writes the same setting, so each dialog opens with the path
    // last chosen in either.
    globals_ini_read_string_w("Table", "ExportFP", path);
    String filter;
    static const char16_t k_filter[] = u"CSV Files (*.csv)\0*.csv\0";
    // The filter is a list of zero-terminated parts, so its inner zeros must be counted. The array
    // has 25 units; subtracting one drops only the terminator that the compiler adds and leaves
    // 24.
    filter.set_w(k_filter, int(sizeof(k_filter) / 2 - 1));
    String extension, title;
    extension.set_w(u"csv", 3);
    const std::u16string t = widened(k_export_title, int(std::char_traits<char>::length(k_export_title)), 0);
    title.set_w(t.data(), int(t.size()));
    if (!file_dialog_w(w->hwnd, FILE_DIALOG_SAVE, path, filter, extension, title))
        return;
    globals_ini_write_string_w("Table", "ExportFP", path);
    csv_export(units_of(path));
}

// A null path is passed on as an empty one.
bool TableControl::csv_export_to(const char* path)
{
    String narrow, wide;
    narrow.set(path ? path : "", KX_ALL);
    path_to_wide(narrow, wide, 0);
    return csv_export(units_of(wide));
}

bool TableControl::csv_export(const std::u16string& path)
{
    // An edit still open in a cell is committed first, otherwise the file would hold the old
    // value.
    if (cell_editor)
        cell_edit_commit();
    // Password columns stay out of files: their texts never leave the
    // table in the clear.
    std::vector<int> offered;
    TableExportRequest rq;
    rq.parent = parent_get();
    rq.title = k_export_title;
    rq.prompt = "Choose which columns will be exported.";
    rq.icon = title_icon(k_export_title);
    for (int c = 0; c < column_count(); ++c) {
        const uint32_t f = columns[size_t(c)].flags;
        if ((f & COLUMN_NOT_EXPORTED) || (f & TABLE_COLUMN_PASSWORD))
            continue;
        // offered, rq.columns and rq.checked grow together, so entry i of the dialog's answer
        // stands for table column offered[i]. Skipped columns make the two numberings differ.
        offered.push_back(c);
        rq.columns.push_back(column_title_wide(c));
        rq.checked.push_back(1);
    }
    rq.offer_selected_rows = selection_mode == 2 && any_selected();
    rq.offer_encoding = !(table_flags & EXPORT_FIXED_ENCODING);
    rq.encoding = std::clamp(value_encoding, 0, 3);
    rq.help_url = export_encoding_help_url;
    uint32_t options = EXPORT_OFFER_TITLES;
    rq.offer_titles = true;
    rq.titles = !(options & EXPORT_TITLES_UNCHECKED);
    csv_export_dialog_add(rq, options);
    // With no dialog installed nothing is exported, and the caller gets the same false as for a
    // cancelled dialog.
    const auto dialog = dialog_slots().table_export_dialog;
    if (!dialog || !dialog(rq))
        return false;
    csv_export_dialog_read(rq, options);
    // The encoding is remembered for the next export only if the user was able to choose it.
    if (rq.offer_encoding)
        value_encoding = std::clamp(rq.encoding, 0, 3);
    // The dialog's answer overrides whatever the options said about titles before.
    if (rq.titles)
        options &= ~EXPORT_NO_TITLES;
    else
        options |= EXPORT_NO_TITLES;
    std::vector<int> chosen;
    // The size test covers a dialog that hands back fewer check marks than it was given; the
    // missing ones count as unchecked.
    for (size_t i = 0; i < offered.size(); ++i)
        if (i < rq.checked.size() && rq.checked[i])
            chosen.push_back(offered[i]);

    // The write below does not pump messages, so pending ones such as repaints are handled before
    // it starts.
    if (parent_get())
        messages_pump();
    wait_cursor_push();
    std::string error;
    // The answer about selected rows counts only if the question was offered.
    const bool written = csv_export_write(path, chosen, rq.offer_selected_rows && rq.selected_rows,
                                          std::clamp(rq.encoding, 0, 3), options, error);
    wait_cursor_pop();
    if (!written) {
        error_box(parent_get(), k_export_title,
                  "Failed to create export file \"" + narrow_path(path) + "\".\r\n" + error);
        return false;
    }
    if (const auto report = dialog_slots().export_report)
        report(parent_get(), string_w(path), u"Export To CSV File", u"The export was successful.",
               title_icon(k_export_title));
    return true;
}

// Writes the byte order mark, then the titles and rows, unless the owner or the hook takes over
// the content. The encoding indexes the tables below directly, so it must lie in 0 to 3;
// csv_export clamps it.
bool TableControl::csv_export_write(const std::u16string& path, const std::vector<int>& export_columns,
                                    bool selected_only, int encoding, uint32_t options, std::string& error)
{
    File f;
    // An existing file is replaced as soon as this succeeds, so a later failure does not bring its
    // old content back.
    if (f.open_w(path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0) {
        error = control_cstr(f.error_text);
        return false;
    }
    // A write that fails (a full disk) leaves no half file behind and is
    // reported as the failure it is.
    auto failed = [&]() {
        // The text is copied before the file is closed and deleted, so that those calls cannot
        // replace the original reason.
        error = f.error_text.length > 0 ? control_cstr(f.error_text) : "The file could not be written.";
        (void)f.close_and_delete();
        return false;
    };
    if (!f.set_write_buffered(true))
        return failed();
    // Indexed by kind: none for the code page, then the marks of UTF-8, UTF-16 little-endian and
    // UTF-16 big-endian. The sizes below say how many bytes count.
    static const uint8_t k_marks[4][3] = {{0, 0, 0}, {0xEF, 0xBB, 0xBF}, {0xFF, 0xFE, 0}, {0xFE, 0xFF, 0}};
    static const int k_mark_sizes[4] = {0, 3, 2, 2};
    const int kind = encoding;
    if (k_mark_sizes[kind] > 0 && !f.write(k_marks[kind], k_mark_sizes[kind]))
        return failed();
    const String separator = unit_text(kind, ",");
    const String line_end = unit_text(kind, "\r\n");
    bool taken = false;
    // The owner is asked before the hook. Whoever takes the export finds the mark already written
    // and supplies titles and rows; closing the file stays with this method.
    if (TableOwner* w = owner_window())
        taken = w->table_csv_export_take(this, f, 0, encoding, separator, line_end);
    if (!taken)
        taken = csv_export_hook(f, 0, encoding);
    if (!taken) {
        int code_page = table_code_page();
        codepage_resolve(code_page);
        MemoryStream line;
        // Sized once and refilled for every record, so the fields follow the order of
        // export_columns.
        std::vector<std::u16string> fields(export_columns.size());
        auto flush_line = [&]() {
            const bool ok = f.write(line.data.data, line.data.length);
            line.reset();
            return ok;
        };
        if (!(options & EXPORT_NO_TITLES)) {
            for (size_t i = 0; i < export_columns.size(); ++i)
                fields[i] = column_title_wide(export_columns[i]);
            if (!record_append(line, kind, code_page, fields, 0) || !flush_line())
                return failed();
        }
        for (int r = 0; r < row_count(); ++r) {
            const TableRow& row = *rows[size_t(r)];
            // Hidden rows are left out even when they are selected.
            if (row.hidden || (selected_only && !row.selected))
                continue;
            for (size_t i = 0; i < export_columns.size(); ++i)
                cell_export_text(r, export_columns[i], fields[i]);
            if (!record_append(line, kind, code_page, fields, 0))
                return failed();
            // Records gather in memory and go out once 64 KB are reached. What remains after the
            // loop is written below.
            if (line.data.length >= 65536 && !flush_line())
                return failed();
        }
        if (line.data.length > 0 && !flush_line())
            return failed();
    }
    // With write buffering the last bytes may reach the disk only here, so a failing close counts
    // as a failed export, and the file is removed by its path.
    if (!f.close()) {
        error = f.error_text.length > 0 ? control_cstr(f.error_text) : "The file could not be written.";
        (void)file_remove_w(path.c_str(), 0);
        return false;
    }
    return true;
}

// ===== Import =====

void TableControl::csv_import_command()
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    // The owner may replace the whole command, before any dialog has appeared.
    if (TableOwner* o = owner_window())
        if (o->table_csv_import_command_take(this))
            return;
    String path;
    globals_ini_read_string_w("Table", "ExportFP", path);
    String filter, extension, title;
    static const char16_t k_filter[] = u"CSV Files (*.csv)\0*.csv\0";
    filter.set_w(k_filter, int(sizeof(k_filter) / 2 - 1));
    extension.set_w(u"csv", 3);
    title.set_w(u"Import From CSV File", 20);
    if (!file_dialog_w(w->hwnd, FILE_DIALOG_MUST_EXIST, path, filter, extension, title))
        return;
    globals_ini_write_string_w("Table", "ExportFP", path);
    csv_import_path(units_of(path), 0);
}

bool TableControl::csv_import_file(const char* path, uint32_t flags)
{
    String narrow, wide;
    narrow.set(path ? path : "", KX_ALL);
    path_to_wide(narrow, wide, 0);
    return csv_import_path(units_of(wide), flags);
}

bool TableControl::csv_import_path(const std::u16string& path, uint32_t flags)
{
    File f;
    if (f.open_w(path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0) {
        if (!(flags & IMPORT_QUIET))
            error_box(parent_get(), k_import_title,
                      "Failed to open import file \"" + narrow_path(path) + "\".\r\n" +
                          std::string(control_cstr(f.error_text)));
        return false;
    }
    const int64_t size = f.size64();
    // The owner is offered the path once the file is known to open and its size is known. Taking
    // it counts as success.
    if (TableOwner* o = owner_window())
        if (o->table_csv_import_path_take(this, path, size))
            return true;
    return csv_import(f, size, flags, 0, 3);
}

// Runs the numbered steps below in order. False means that there was no window, a dialog was
// missing or cancelled, no title line was found or the owner refused. True also covers an owner
// that took over, an import stopped halfway and a file with no records.
bool TableControl::csv_import(Reader& r, int64_t size, uint32_t flags, int code_page, int count_notify)
{
    WindowBase* window = parent_get();
    if (!window)
        return false;
    const bool quiet = (flags & IMPORT_QUIET) != 0;

    // 1. The text form and the reader's options.
    int kind = csv_text_kind(r);
    // Settled before the character set dialog can change kind, since it records what the text
    // itself showed.
    const bool had_mark = kind != 0;
    int reader_flags = (flags & IMPORT_ESCAPES) ? CSV_BACKSLASH : 0;
    if (csv_text_kind_is_wide(kind)) {
        uint16_t u = 0;
        // Peeking leaves the unit in place for the reader. In kind 3 the "#" arrives as 0x2300 and
        // is swapped to 0x0023 before the comparison.
        if (r.peek_u16_to(u) && (kind == 3 ? uint16_t((u >> 8) | (u << 8)) : u) == u'#')
            reader_flags |= CSV_COMMENTS;
    } else {
        uint8_t b = 0;
        if (r.peek_u8_to(b) && b == '#')
            reader_flags |= CSV_COMMENTS;
    }

    // 2. The character set of a text without a mark.
    int file_code_page = CP_ANSI_CODEPAGE;
    if (!had_mark && !quiet) {
        CsvCharsetRequest rq;
        rq.parent = window;
        rq.title = k_import_title;
        rq.default_name = ansi_codepage_name() ? ansi_codepage_name() : "";
        rq.alternate = code_page != 0;
        rq.code_page = code_page;
        rq.icon = title_icon(k_import_title);
        const auto dialog = dialog_slots().csv_charset_dialog;
        if (!dialog || !dialog(rq))
            return false;
        if (rq.alternate) {
            // UTF-16 changes the kind itself, because the reader must then split the text in
            // two-byte units. Any other choice stays kind 0 and is converted field by field with
            // its code page.
            if (rq.code_page == CP_UTF16LE)
                kind = 2;
            else if (rq.code_page == CP_UTF16BE)
                kind = 3;
            else
                file_code_page = rq.code_page;
        }
    } else if (!had_mark && code_page != 0) {
        // A quiet import cannot ask, so the caller's code page is used; 0 keeps the ANSI one.
        file_code_page = code_page;
    }
    codepage_resolve(file_code_page);

    // 3. The titles, with the separator they use.
    Vector<String, false> fields;
    // The title line settles the separator, and the record loop then reads with that one alone.
    char separator = ',';
    if (!csv_read_record_detect(r, fields, kind, reader_flags, separator)) {
        if (!quiet)
            error_box(window, k_import_title, "The CSV data does not contain column names on the first line.");
        return false;
    }
    std::vector<std::u16string> titles;
    // The titles are copied out as UTF-16 now, because the record loop reuses fields.
    for (int i = 0; i < fields.count; ++i)
        titles.push_back(field_wide(*fields.at(i), kind, file_code_page));
    const int field_count = fields.count;

    // 4. New rows or new columns.
    int mode = csv_import_mode;
    // 1 means ask, 2 means new columns, and other values mean new rows. The dialog's choice counts
    // from 0, so its second option becomes mode 2.
    if (mode == 1) {
        OptionChoiceRequest rq;
        rq.parent = window;
        rq.title = k_import_title;
        rq.prompt = "Would you like to import the CSV file as new rows, or as new columns?";
        rq.options = {"Import as new rows", "Import as new columns"};
        rq.icon = title_icon(k_import_title);
        const auto dialog = dialog_slots().option_choice;
        if (!dialog || !dialog(rq))
            return false;
        mode = rq.choice == 1 ? 2 : 0;
    }
    const bool as_columns = mode == 2;

    // 5-7. Which table column each file column fills.
    std::vector<int> mapping(titles.size(), -1);
    TableOwner* owner = owner_window();
    if (as_columns) {
        if (owner && owner->table_csv_columns_take(this, titles))
            return true;
        for (size_t i = 0; i < titles.size(); ++i) {
            // Negative means that the top bit of the flags is set; then the titles are kept wide.
            // Otherwise they go through the table's code page.
            if (csv_import_column_flags < 0) {
                column_add_wide(titles[i].c_str(), uint32_t(csv_import_column_flags), 0);
            } else {
                const std::string t = narrowed(titles[i], table_code_page());
                column_add(t.c_str(), uint32_t(csv_import_column_flags), 0, 1.0);
            }
            // The column was just appended, so it is the last one.
            mapping[i] = column_count() - 1;
        }
        relayout(0);
        invalidate();
    } else if (flags & IMPORT_BY_TITLE) {
        for (size_t i = 0; i < titles.size(); ++i) {
            // A title without a matching column stays at -1, and its values are dropped.
            int c = column_find_wide(titles[i].c_str());
            if (c < 0 && titles[i].find(u"\\\\") != std::u16string::npos) {
                // "Copy row" doubles the backslashes of its titles: a pasted
                // title finds its column in its single form too.
                std::u16string single;
                // Each pair becomes one backslash: two turn into one, three into two.
                for (size_t k = 0; k < titles[i].size(); ++k) {
                    single += titles[i][k];
                    if (titles[i][k] == u'\\' && k + 1 < titles[i].size() && titles[i][k + 1] == u'\\')
                        ++k;
                }
                c = column_find_wide(single.c_str());
            }
            mapping[i] = c;
        }
    } else if (!csv_import_map_hook(titles, mapping)) {
        CsvColumnMapRequest rq;
        rq.parent = window;
        rq.title = k_import_title;
        rq.file_columns = titles;
        for (int c = 0; c < column_count(); ++c) {
            if (columns[size_t(c)].flags & 0x1000)
                continue;
            rq.table_columns.push_back(column_title_wide(c));
            // The list leaves out some columns, so list positions and table indexes differ. With
            // column 1 left out, the second entry stands for column 2. The mapping that comes back
            // is used as table indexes, not list positions.
            rq.table_indexes.push_back(c);
        }
        rq.mapping.assign(titles.size(), -1);
        rq.offer_delete = row_count() > 0;
        rq.icon = title_icon(k_import_title);
        const auto dialog = dialog_slots().csv_column_map;
        // The same request is shown again after an error, so it still carries the mapping last
        // entered.
        for (;;) {
            if (!dialog || !dialog(rq))
                return false;
            // Brings a shorter or longer answer to one entry per file column, with -1 for those
            // missing.
            rq.mapping.resize(titles.size(), -1);
            std::vector<int> seen;
            bool twice = false;
            for (int m : rq.mapping) {
                if (m < 0)
                    continue;
                // Two file columns with one target would overwrite each other's value in every
                // row. Entries of -1 may repeat and are skipped above.
                if (std::find(seen.begin(), seen.end(), m) != seen.end())
                    twice = true;
                seen.push_back(m);
            }
            if (twice) {
                error_box(window, k_import_title, "Two Import Columns cannot map to the same Table Column.");
                continue;
            }
            if (seen.empty()) {
                error_box(window, k_import_title, "You must choose at least one column to import.");
                continue;
            }
            break;
        }
        mapping.assign(rq.mapping.begin(), rq.mapping.end());
        if (rq.offer_delete && rq.delete_rows)
            flags |= IMPORT_DELETE_ROWS;
    }

    // 8. The owner's last word, the progress.
    if (owner && owner->table_csv_import_refused(this, flags))
        return false;
    const auto slots = dialog_slots();
    const bool progress = !(flags & IMPORT_NO_PROGRESS) && slots.progress_open;
    if (progress)
        slots.progress_open(window, k_import_title, "Importing...", title_icon(k_import_title));
    // Does nothing if no progress window was opened, so both ways out can call it without a test.
    auto progress_close = [&]() {
        if (progress && slots.progress_close)
            slots.progress_close();
    };
    // The title record has been read already, so an owner that takes over finds the reader at the
    // first data record.
    if (owner && owner->table_csv_import_take(this, r, flags)) {
        progress_close();
        return true;
    }

    // 9. The rows as they stand.
    int kept_row = current_row, kept_column = current_column;
    if (flags & IMPORT_DELETE_ROWS) {
        row_count_set(0, 0, 0, 3);
        // The old current row no longer exists, so the first imported row takes its place.
        kept_row = 0;
    }
    if (!(flags & IMPORT_NO_PUMP)) {
        invalidate();
        messages_pump_no_input();
    }
    // Taken after the deletion, so the change reported to the owner at the end covers only what
    // the records added.
    const int old_count = row_count();
    int records = 0;
    {
        // The bulk change lasts until the end of this block; the repaint and the return to the
        // current cell come after it.
        TableBulkChange bulk(*this);
        int table_cp = table_code_page();
        codepage_resolve(table_cp);
        const char separators[2] = {separator, 0};

        // 10. The records. New rows are made in growing batches and the
        // count trimmed to what was read at the end.
        int next_row = as_columns ? 0 : row_count();
        int made = row_count();
        std::u16string wide;
        Var v;
        while (csv_read_record(r, fields, kind, reader_flags, separators)) {
            // A record with another number of fields than the title line is skipped and uses up no
            // row.
            if (fields.count != field_count)
                continue;
            const int row = next_row;
            if (as_columns) {
                rows_ensure(row + 1, 3);
            } else if (row >= made) {
                // From 100 rows the count jumps to 100 + 1024 = 1124; from 4000 it grows by half
                // to 6000. Large files thus need few resizes.
                made = row + std::max(1024, made / 2);
                row_count_set(made, 3, 3, count_notify);
            }
            for (int i = 0; i < field_count; ++i) {
                const int c = mapping[size_t(i)];
                // Covers unmapped fields as well as an index beyond the table that a hook or
                // dialog may have supplied.
                if (c < 0 || c >= column_count())
                    continue;
                wide = field_wide(*fields.at(i), kind, file_code_page);
                const TableCell* cell = cell_get(row, c);
                // Wide text cells take the UTF-16 text directly and lose nothing. All others,
                // including cells that hold a control, get it as a value in the table's code page.
                if (cell && columns[size_t(c)].kind == TABLE_KIND_TEXT && cell->is_wide() && !cell->control_get()) {
                    cell_text_set_w(row, c, wide.c_str());
                } else {
                    const std::string narrow = narrowed(wide, table_cp);
                    v.set_string_n(narrow.data(), int(narrow.size()));
                    cell_var_set(row, c, v);
                }
            }
            ++next_row;
            ++records;
            // A false answer stops the reading, but the rows read so far stay and the closing
            // steps run as usual.
            if (progress && slots.progress_step && !slots.progress_step(r.tell(), size))
                break;
        }
        // Removes the unused part of the last batch: with 100 old rows, 1124 made and 10 records
        // read, the count goes back to 110.
        if (!as_columns && made > next_row)
            row_count_set(next_row, 3, 3, count_notify);

        // 11. The end, whatever stopped the reading.
        rows_changed();
        progress_close();
        if (owner && row_count() != old_count)
            owner->table_row_count_changed(this, old_count, count_notify);
        window->enable_states_update();
        master_checks_apply();
    }
    invalidate();
    // Returns to the cell that was current before, if it still exists, without opening an editor.
    if (!(flags & IMPORT_KEEP_CELL) && cell_valid(kept_row, kept_column))
        current_cell_set(kept_row, kept_column, CURRENT_NO_EDIT);
    if (owner) {
        owner->table_csv_import_finished(this);
        if (as_columns)
            owner->table_csv_columns_imported(this, titles);
        else
            owner->table_csv_rows_imported(this, flags, records);
    }
    return true;
}

// ===== Copying and pasting rows =====

std::u16string TableControl::rows_copy_text()
{
    std::vector<int> chosen;
    selected_rows_for_each([&](int r) { chosen.push_back(r); }, TABLE_EACH_CURRENT | TABLE_EACH_ONLY_ROW);
    if (chosen.empty())
        return std::u16string();
    MemoryStream m;
    std::vector<std::u16string> fields(static_cast<size_t>(column_count()));
    // Every column is copied, hidden ones too, because rows_paste_text accepts only a text with
    // exactly as many fields as the table has columns.
    for (int c = 0; c < column_count(); ++c)
        fields[size_t(c)] = column_title_wide(c);
    // Only the titles are written with the backslash flag. The paste reads without escapes, which
    // is why the import by title also tries the single form.
    record_append(m, 2, 0, fields, CSV_BACKSLASH);
    for (int r : chosen) {
        for (int c = 0; c < column_count(); ++c) {
            // The field is emptied, not left out, so the field count still matches on paste.
            if (columns[size_t(c)].flags & TABLE_COLUMN_PASSWORD)
                fields[size_t(c)].clear();
            else
                cell_text_get_wide(fields[size_t(c)], r, c);
        }
        record_append(m, 2, 0, fields, 0);
    }
    return units_of(m.data);
}

bool TableControl::rows_copy()
{
    const std::u16string text = rows_copy_text();
    // With no row to copy, the clipboard keeps its content.
    if (text.empty())
        return false;
    return clipboard_set_text_w(string_w(text));
}

bool TableControl::rows_paste()
{
    String text;
    if (!clipboard_get_text_w(text))
        return false;
    return rows_paste_text(units_of(text));
}

// Reads the first record as a test, then imports the whole text by title. True means that the text
// had the right number of fields; the outcome of the import itself is not passed on.
bool TableControl::rows_paste_text(const std::u16string& text)
{
    MemoryStream probe;
    probe.write(text.data(), int(text.size() * 2));
    probe.seek_to(0);
    Vector<String, false> fields;
    if (!csv_read_record(probe, fields, 2, 0, ",") || fields.count != column_count())
        return false;
    MemoryStream m;
    static const uint8_t k_mark[2] = {0xFF, 0xFE};
    // The clipboard text is taken without a mark. Putting FF FE in front makes csv_import
    // recognise UTF-16 little-endian by itself, with no need for a character set.
    m.write(k_mark, 2);
    m.write(text.data(), int(text.size() * 2));
    m.seek_to(0);
    csv_import(m, m.data.length, IMPORT_QUIET | IMPORT_BY_TITLE | IMPORT_NO_PROGRESS | IMPORT_NO_PUMP, 0, 9);
    return true;
}

} // namespace kx
