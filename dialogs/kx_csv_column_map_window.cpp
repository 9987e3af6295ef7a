// The CSV column-mapping window and its slot.

#include "dialogs/kx_csv_column_map_window.h"

#include "controls/combo/kx_combobox.h"
#include "core/text/kx_char.h"
#include "window/kx_stock_images.h"

#include <algorithm>

namespace kx {

namespace {

// Fills a two-column table with one row per file column and turns the chosen titles back into
// column indexes. table_columns_set has to run before columns_set, which looks for matches in the
// titles stored by the first. The cells hold only text, so mapping_get finds each index through
// titles_ and indexes_, two lists that run in parallel. csv_column_map_slot makes these calls in
// order, shows the window and writes the answer into the request.
constexpr uint32_t k_import_column_flags = 0x2000100;
constexpr uint32_t k_table_column_flags = 0x2000010;
// Every column an equal part of the width, at least its title's.
constexpr int k_fit_equal = 4;

bool same_title(const std::u16string& a, const std::u16string& b, bool ignore_case)
{
    // Case is compared one UTF-16 unit at a time, so titles of unequal length can't match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (!ignore_case || wchar_upper(a[i]) != wchar_upper(b[i]))
            return false;
    }
    return true;
}

} // namespace

CsvColumnMapWindow::CsvColumnMapWindow()
{
    title_set("Import From CSV File");
    placement.text_units_set(98.8, 26.6);
    caption_text_set("Choose which column in the table that each column in the import file will map to.");
    CheckboxControl* reset = reset_checkbox_add();
    reset->title_set("Reset Table Contents");
    reset->tip_text_set("If checked, all existing rows will be discarded from the table before the new rows are "
                        "imported.");
    ButtonControl* import = button_add("Import", COMMAND_OK, "Proceed with the import.", stock_image(STOCK_IMAGE_OK));
    import->default_set();
    button_add("Cancel", COMMAND_CANCEL, "Abort the import.", stock_image(STOCK_IMAGE_CANCEL));

    table.column_add("Import Column", k_import_column_flags, 0);
    table.column_tip_set(0, "Each column in the import source appears here.  These cannot be edited.");
    TableColumn* mapped = table.column_add("Table Column", k_table_column_flags, 0);
    table.column_tip_set(1, "For each cell in this column, select a table column from the drop down list.  The "
                            "column from the import file will be imported into this table column.");
    // Stays null when the column wasn't added or its editor is no combo box; table_columns_set
    // then stores the titles but fills no list.
    choices = mapped ? dynamic_cast<ComboboxControl*>(mapped->editor.get()) : nullptr;
    if (choices) {
        choices->wide_set(true);
        choices->list_mode_set();
        if (ButtonControl* clear = choices->clear_button_add())
            clear->tip_text_set("Clear the selection so that the column is not imported.");
    }
    table.menu_button_set(true);
}

void CsvColumnMapWindow::table_columns_set(const std::vector<std::u16string>& titles,
                                           const std::vector<int32_t>& indexes)
{
    titles_ = titles;
    indexes_ = indexes;
    // Makes the lists equally long, so that indexes_[i] exists for each title. A title without an
    // index gets -1, which reads as not mapped.
    indexes_.resize(titles_.size(), -1);
    if (!choices)
        return;
    // Emptied first, so a second call replaces the entries and doesn't append to them.
    choices->clear_all();
    for (size_t i = 0; i < titles_.size(); ++i)
        choices->entry_add_wide(titles_[i].c_str(), indexes_[i], nullptr, 0);
}

void CsvColumnMapWindow::columns_set(const std::vector<std::u16string>& import_names)
{
    table.row_count_set(int(import_names.size()), 0, 0, 0);
    for (size_t r = 0; r < import_names.size(); ++r) {
        table.cell_text_set_w(int(r), 0, import_names[r].c_str());
        const auto hit = std::find_if(titles_.begin(), titles_.end(), [&](const std::u16string& t) {
            return same_title(t, import_names[r], match_ignore_case);
        });
        // The table's own spelling goes into the cell, not the file's, because mapping_get
        // compares exactly: a file column "email" is stored as "Email" if the table says so. With
        // no match the cell is empty, meaning not imported.
        table.cell_text_set_w(int(r), 1, hit != titles_.end() ? hit->c_str() : u"");
    }
    table.columns_fit(k_fit_equal, 0);
}

std::vector<int32_t> CsvColumnMapWindow::mapping_get()
{
    std::vector<int32_t> out;
    for (int r = 0; r < table.row_count(); ++r) {
        std::u16string chosen;
        table.cell_text_get_wide(chosen, r, 1);
        int32_t index = -1;
        // An empty cell skips the search and gives -1. Among equal titles the first one's index is
        // taken.
        for (size_t i = 0; i < titles_.size() && !chosen.empty(); ++i)
            if (titles_[i] == chosen) {
                index = indexes_[i];
                break;
            }
        out.push_back(index);
    }
    return out;
}

bool csv_column_map_slot(CsvColumnMapRequest& rq)
{
    CsvColumnMapWindow w;
    w.table_columns_set(rq.table_columns, rq.table_indexes);
    w.columns_set(rq.file_columns);
    // A mapping the import brings back (the window shown again) is kept;
    // one with nothing chosen (the first showing) leaves the columns
    // matched by their titles.
    const bool chosen = std::any_of(rq.mapping.begin(), rq.mapping.end(), [](int32_t m) { return m >= 0; });
    // Entries belong to rows by position, so a mapping of another length can't be applied.
    if (chosen && rq.mapping.size() == rq.file_columns.size()) {
        for (size_t r = 0; r < rq.mapping.size(); ++r) {
            std::u16string title;
            for (size_t i = 0; i < rq.table_indexes.size() && i < rq.table_columns.size(); ++i)
                if (rq.table_indexes[i] == rq.mapping[r])
                    title = rq.table_columns[i];
            // An entry that matches no index empties the cell, which undoes the title match made
            // by columns_set; a column the user left out stays out.
            w.table.cell_text_set_w(int(r), 1, title.c_str());
        }
    }
    w.reset_checkbox->checked_set(rq.delete_rows, CHECKED_SET_QUIET);
    w.reset_checkbox->enabled_set(rq.offer_delete);
    if (rq.icon)
        w.icon_set(rq.icon);
    if (!w.show(rq.parent, rq.title))
        return false;
    const int32_t r = w.run(k_fit_equal);
    if (r != 1)
        return false;
    // Written only after the run has ended with 1, so a cancelled window leaves the request as it
    // came.
    rq.mapping = w.mapping_get();
    // A ticked box doesn't count when deleting wasn't offered.
    rq.delete_rows = rq.offer_delete && w.reset_checkbox->is_checked();
    return true;
}

} // namespace kx
