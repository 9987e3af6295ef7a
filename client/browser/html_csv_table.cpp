// CSV as a table: the column choice, the records written into a table of
// the edited document, the file and clipboard sources.

#include "client/browser/html_csv_table.h"

#include "client/browser/browser_document.h"
#include "client/browser/browser_host.h"
#include "client/browser/html_design.h"
#include "client/browser/html_view_control.h"
#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/text/kx_utf8.h"
#include "dialogs/kx_choice_windows.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"
#include "files/paths/kx_narrow_path.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>

namespace ostrel {

namespace {

// Turns CSV records into rows of td cells in the edited document. The two commands pick a source,
// a file or the clipboard, and both end in csv_table_import, which reads from a kx::Reader and
// asks for the columns through a callback. The first record settles separator, text kind and
// column choice; csv_next_record applies these to the later ones, and csv_row_write puts each
// result into the tree. The tree is edited directly, so csv_table_import wraps the work in one
// undo unit and reports the change to the host before closing it.
constexpr const char* k_csv_import_title = "Import CSV As Table";
constexpr const char* k_csv_paste_title = "Paste CSV as table";
constexpr const char* k_csv_new_table = "width=100% cellspacing=2 cellpadding=0 border=0";
constexpr uint32_t k_csv_box_flags = 0x800000;

std::u16string csv_units_of(const kx::String& s, bool wide)
{
    // The length counts bytes, so wide text of 6 bytes gives 3 units.
    if (!s.data || s.length <= 0)
        return std::u16string();
    if (wide)
        return std::u16string(s.data_w(), static_cast<size_t>(s.length / 2));
    return std::u16string(s.data, s.data + s.length);
}

std::u16string csv_ascii_w(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

std::string csv_utf8_of(const std::u16string& w)
{
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t c = w[i];
        // A surrogate pair becomes one code point and uses up both units: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes the
        // replacement character U+FFFD, so the output stays valid UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Control characters have no text form a document keeps (a C1
        // one reads back as a Windows-1252 character): they are left out.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c < 0xA0))
            continue;
        if (c == '\r') {
            // Line breaks as the document reads them back: LF alone.
            if (i + 1 < w.size() && w[i + 1] == u'\n')
                continue;
            c = '\n';
        }
        kx::utf8_append(out, c);
    }
    return out;
}

void csv_box(kx::WindowBase* owner, const char* title, const std::u16string& text)
{
    const std::u16string t = csv_ascii_w(title);
    kx::message_box_w(t.c_str(), text.c_str(), k_csv_box_flags, owner, nullptr);
}

void csv_failure_show(kx::WindowBase* owner, const char* title, int32_t hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    const kx::String reason = kx::hresult_error_text_w(static_cast<uint32_t>(hr));
    csv_box(owner, title, csv_ascii_w("Import failed, code ") + csv_ascii_w(code) + u"\r\n\r\n" +
                              csv_units_of(reason, true));
}

// The first row of a table, through its sections; -1 when none.
int32_t csv_first_row(const kx::HtmlDocTree& tree, int32_t table)
{
    // Looks at the table's own children and one level into its sections, so a row of a table
    // nested in a cell is not found. A section without rows is passed over, and the search goes on
    // with the next child.
    for (int32_t k : tree.nodes[static_cast<size_t>(table)].children) {
        const kx::HtmlDocNode& n = tree.nodes[static_cast<size_t>(k)];
        if (n.name == "tr")
            return k;
        if (n.name == "thead" || n.name == "tbody" || n.name == "tfoot")
            for (int32_t r : n.children)
                if (tree.nodes[static_cast<size_t>(r)].name == "tr")
                    return r;
    }
    return -1;
}

int32_t csv_index_in_parent(const kx::HtmlDocTree& tree, int32_t node)
{
    // The node must have a parent, since the parent's index is used unchecked. csv_table_import
    // adds one to the result to get the place right after a row.
    const int32_t parent = tree.nodes[static_cast<size_t>(node)].parent;
    const std::vector<int32_t>& kids = tree.nodes[static_cast<size_t>(parent)].children;
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i] == node)
            return static_cast<int32_t>(i);
    return -1;
}

// A record into a row: a cell a field, at the field's place among the
// row's cells, its text the field's. E_FAIL for a record without fields.
int32_t csv_row_write(kx::HtmlDocTree& tree, int32_t row, const std::vector<std::u16string>& fields)
{
    if (fields.empty())
        return BH_E_FAIL;
    // The cells of the row as it was (a new row has none), the fields'
    // cells before them.
    size_t at = 0;
    // Since at counts up from 0, the fields keep their order and push existing cells to the right:
    // a record "a", "b" written into a row holding "x" gives a, b, x.
    for (const std::u16string& f : fields) {
        const int32_t cell = tree_node_insert(tree, row, at++, "td", std::string());
        (void)element_inner_text_set(tree, cell, csv_utf8_of(f));
    }
    return BH_S_OK;
}

// The next record's fields as UTF-16, with only the checked columns:
// CSV_RECORD_NONE when the reader has no more, CSV_RECORD_EMPTY for a
// record without fields.
enum CsvRecordRead { CSV_RECORD_NONE, CSV_RECORD_EMPTY, CSV_RECORD_READ };
CsvRecordRead csv_next_record(kx::Reader& r, int kind, const char* separators, const std::vector<bool>& checked,
                              std::vector<std::u16string>& out)
{
    out.clear();
    kx::Vector<kx::String, false> fields;
    if (!kx::csv_read_record(r, fields, kind, 0, separators))
        return CSV_RECORD_NONE;
    // Tested before the column filter: a blank record is EMPTY, but one whose fields are all
    // unchecked is READ with out empty, which csv_row_write then refuses.
    if (fields.count == 0)
        return CSV_RECORD_EMPTY;
    const bool wide = kind != 0;
    for (int i = 0; i < fields.count; ++i) {
        // Columns are matched by position in the first record. With columns 0 and 2 of three
        // checked, "1,2,3,4" gives 1 and 3, since the fourth field has no entry in checked, and
        // "1,2" gives only 1.
        if (static_cast<size_t>(i) >= checked.size() || !checked[static_cast<size_t>(i)])
            continue;
        kx::String f = *fields.at(i);
        kx::csv_field_to_wide(f, wide, 0);
        // Read as wide whatever kind says, because the conversion on f has already run.
        out.push_back(csv_units_of(f, true));
    }
    return CSV_RECORD_READ;
}

} // namespace

bool csv_columns_choose(kx::WindowBase* owner, const char* title, const std::vector<std::u16string>& fields,
                        std::vector<bool>& checked)
{
    kx::ListChoiceWindow w;
    w.construct_checklist();
    (void)w.list.check_all_button_add();
    (void)w.list.uncheck_all_button_add();
    w.size_request_set(76.5, 24);
    // Each entry carries its column index as its value, and the answer is read back through that
    // value, so it does not depend on where the entry stands in the list.
    for (size_t i = 0; i < fields.size(); ++i)
        (void)w.list.entry_add_wide(fields[i].c_str(), static_cast<int32_t>(i), nullptr, 0);
    // The window can go away while the dialog runs, so its list is read only after self says it is
    // still alive. On a false return the caller's checked is left as it was.
    const kx::WindowRef self(&w);
    if (!w.setup_and_run(owner, title, "Which columns do you want to import?", kx::CHOICE_ALL_SELECTED) ||
        !self.alive())
        return false;
    checked.assign(fields.size(), false);
    for (int i = 0; i < w.list.count(); ++i) {
        const int32_t at = w.list.entry_value_get(i);
        if (at >= 0 && static_cast<size_t>(at) < checked.size())
            checked[static_cast<size_t>(at)] = w.list.entry_is_selected(i);
    }
    return true;
}

int32_t csv_table_import(BrowserHost& host, kx::WindowBase* owner, kx::Reader& r, const char* title,
                         const CsvColumnChoice& choose)
{
    // The reader must stand at the start of the CSV. Up to the opening of the undo unit nothing in
    // the document is touched, so a reader without a first record or a refused choice returns
    // BH_E_ABORT, without a message, and leaves the document as it was.
    if (!host.is_ready())
        return BH_E_FAIL;
    // 1. The first record, its separator and the text kind.
    kx::Vector<kx::String, false> first;
    int kind = 0;
    char separator = ',';
    if (!kx::csv_read_first_record(r, first, kind, separator))
        return BH_E_ABORT;
    const bool wide = kind != 0;
    // The first record serves twice: its fields are the names offered in the choice, and the
    // checked ones are also written as the first row. A header line thus lands in the table as
    // ordinary td cells.
    std::vector<std::u16string> names;
    for (int i = 0; i < first.count; ++i) {
        kx::String f = *first.at(i);
        kx::csv_field_to_wide(f, wide, 0);
        names.push_back(csv_units_of(f, true));
    }
    // 2. The columns.
    std::vector<bool> checked(names.size(), true);
    if (!choose || !choose(names, checked))
        return BH_E_ABORT;
    // The callback may hand back a vector of another size; a column it gave no answer for counts
    // as unchecked, and the loop below can index checked by names.
    checked.resize(names.size(), false);
    std::vector<std::u16string> record;
    for (size_t i = 0; i < names.size(); ++i)
        if (checked[i])
            record.push_back(names[i]);
    // No column at all would only leave an empty table behind.
    if (record.empty()) {
        csv_failure_show(owner, title, BH_E_FAIL);
        return BH_E_FAIL;
    }

    // 3. One undo unit; the layout once, at the end.
    int32_t hr = BH_S_OK;
    host.undo_unit_begin(title);
    kx::HtmlDocTree& tree = host.tree();
    int32_t table = host.table_enclosing_by_name();
    int32_t row = -1;
    bool made_table = false;
    // 4. The first record: a new table's first row, or a new row above the
    // caret's row.
    if (table < 0) {
        hr = host.table_insert(k_csv_new_table, &table);
        std::string tag;
        // A successful insert is not enough: the node must exist and be a table before its rows
        // are looked up. The tag comes back in capitals here, while node names in the tree are
        // compared in lower case.
        if (hr >= 0 && (table < 0 || element_tag_get(tree, table, tag) != BH_S_OK || tag != "TABLE"))
            hr = BH_E_NOINTERFACE;
        if (hr >= 0) {
            made_table = true;
            row = csv_first_row(tree, table);
            if (row < 0) {
                hr = BH_E_FAIL;
            } else {
                // Only the row's first cell is taken out, to make way for the record's cells. The
                // child list is copied because the detach changes the original.
                const std::vector<int32_t> kids = tree.nodes[static_cast<size_t>(row)].children;
                for (int32_t k : kids)
                    if (tree.nodes[static_cast<size_t>(k)].name == "td" || tree.nodes[static_cast<size_t>(k)].name == "th") {
                        tree_node_detach(tree, k);
                        break;
                    }
            }
        }
    } else {
        const int32_t caret_row = host.row_enclosing();
        // The caret's row counts only if the nearest table around it is the one found above.
        // Otherwise, or when the index is negative, the new row goes in at the top, index 0.
        const bool ours = caret_row >= 0 && element_enclosing(tree, caret_row, {"table"}) == table;
        const int32_t index = ours ? host.row_index() : 0;
        hr = host.row_insert(table, index < 0 ? 0 : index, &row);
    }
    if (hr >= 0)
        hr = csv_row_write(tree, row, record);
    // 5. The later records, each a row after the one before.
    const char separators[2] = {separator, 0};
    // hr is tested first, so after a failed row no further record is read. Blank records make no
    // row.
    for (CsvRecordRead got; hr >= 0 && (got = csv_next_record(r, kind, separators, checked, record)) != CSV_RECORD_NONE;) {
        if (got == CSV_RECORD_EMPTY)
            continue;
        // The new row joins the same parent as the row before it, be it a section or the table
        // itself. With the last row at index 1 the next goes to 2, then 3, so records keep their
        // order and stay above the rows that followed.
        const int32_t parent = tree.nodes[static_cast<size_t>(row)].parent;
        row = tree_node_insert(tree, parent, static_cast<size_t>(csv_index_in_parent(tree, row) + 1), "tr",
                               std::string());
        // A record of which no field is kept fails here.
        hr = csv_row_write(tree, row, record);
    }
    // Reached on failure as well, since rows may already have been written; the undo unit is
    // likewise closed on both outcomes.
    host.tree_changed();
    if (made_table) {
        // The caret into the table's first cell: the one it stood in went.
        const int32_t first_row = csv_first_row(tree, table);
        if (first_row >= 0 && !tree.nodes[static_cast<size_t>(first_row)].children.empty() && host.designer()) {
            const kx::HtmlTreePointer p{tree.nodes[static_cast<size_t>(first_row)].children[0], 0};
            host.designer()->select(p, p);
        }
    }
    host.undo_unit_end();
    // The message waits until the undo unit is closed, so the unit is not open while the box is
    // up.
    if (hr < 0) {
        csv_failure_show(owner, title, hr);
        return hr;
    }
    return BH_S_OK;
}

int32_t csv_table_import_file(BrowserHost& host, kx::WindowBase* owner, const std::u16string& path, const char* title,
                              const CsvColumnChoice& choose)
{
    kx::File f;
    const int code = f.open_w(path.c_str(), 0);
    if (code != 0) {
        const char* reason = kx::file_error_text(code);
        // The open code is no HRESULT, so its text comes from file_error_text and not through
        // csv_failure_show.
        csv_box(owner, title, u"Failed to open file \"" + path + u"\".\r\n\r\n" + csv_ascii_w(reason ? reason : ""));
        return BH_E_FAIL;
    }
    return csv_table_import(host, owner, f, title, choose);
}

int32_t csv_table_paste(BrowserHost& host, kx::WindowBase* owner, const CsvColumnChoice& choose)
{
    kx::Vector<kx::String> files;
    // Copied files take precedence over text. Once a file list has been fetched, the text is not
    // tried, even when the number of files is wrong.
    if (kx::clipboard_has_files() && kx::clipboard_get_files(files, kx::CLIPBOARD_FILES_WIDE)) {
        if (files.count != 1) {
            csv_box(owner, k_csv_paste_title,
                    csv_ascii_w("This tool only works if exactly one file is copied to the clipboard."));
            return BH_E_FAIL;
        }
        return csv_table_import_file(host, owner, csv_units_of(*files.get(0), true), k_csv_paste_title, choose);
    }
    kx::String text;
    if (!kx::clipboard_get_text_w(text) || text.length <= 0)
        return BH_E_FAIL;
    kx::MemoryStream m;
    // FF FE is the byte order mark of little-endian UTF-16. It goes before the clipboard's wide
    // text so that the stream reads like a UTF-16 file.
    static const char k_mark[2] = {'\xFF', '\xFE'};
    (void)m.write(k_mark, 2);
    (void)m.write(text.data, text.length);
    // The writes leave the position at the end; reading has to start at the mark.
    m.position = 0;
    return csv_table_import(host, owner, m, k_csv_paste_title, choose);
}

void csv_table_import_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    kx::WindowBase* owner = control.window_nearest();
    static const char16_t k_filter[] = u"CSV Files (*.csv)\0*.csv\0";
    kx::String filter;
    // The length is given because the filter holds zeros inside it. The array has 25 units, and
    // taking off one drops only the literal's own terminator: 17 for the label, a zero, 5 for the
    // pattern and a zero make 24.
    filter.set_w(k_filter, static_cast<int>(sizeof k_filter / sizeof k_filter[0]) - 1);
    kx::String ext;
    ext.set_w(u"csv", 3);
    kx::String title;
    const std::u16string t = csv_ascii_w(k_csv_import_title);
    title.set_w(t.data(), static_cast<int>(t.size()));
    kx::String path;
    if (!kx::file_dialog_w(owner ? owner->hwnd_get() : 0, kx::FILE_DIALOG_MUST_EXIST, path, filter, ext, title))
        return;
    (void)csv_table_import_file(h, owner, csv_units_of(path, true), k_csv_import_title,
                                [owner](const std::vector<std::u16string>& f, std::vector<bool>& c) {
                                    // The owner is captured by value, and the callback runs only
                                    // within the import call. The import's result is dropped, and
                                    // focus goes back to the document either way.
                                    return csv_columns_choose(owner, k_csv_import_title, f, c);
                                });
    (void)h.focus_restore(true, true);
}

void csv_table_paste_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    kx::WindowBase* owner = control.window_nearest();
    (void)csv_table_paste(h, owner, [owner](const std::vector<std::u16string>& f, std::vector<bool>& c) {
        return csv_columns_choose(owner, k_csv_paste_title, f, c);
    });
    (void)h.focus_restore(true, true);
}

} // namespace ostrel
