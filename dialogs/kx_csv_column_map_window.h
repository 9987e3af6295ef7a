#pragma once
// CsvColumnMapWindow: the window in which the user maps each column of a
// CSV file being imported onto a column of the table, or onto none. One
// row per file column: "Import Column" (read-only) and "Table Column" (a
// drop-down of the table's column titles with a clear button). The window
// only collects the mapping; the table's import checks it, reads the file
// and may open the window again.
//
// csv_column_map_slot is the dialog kit's csv_column_map slot.
//
// GUI thread only.

#include "dialogs/kx_table_window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class ComboboxControl;

class CsvColumnMapWindow : public TableWindow {
public:
    CsvColumnMapWindow();

    // The table's column titles offered (each with its column index as
    // value), in column order.
    void table_columns_set(const std::vector<std::u16string>& titles, const std::vector<int32_t>& indexes);
    // One row per file column, in file order, each preselected on the
    // table column of the same title.
    void columns_set(const std::vector<std::u16string>& import_names);
    // Per row: the index of the table column chosen, -1 none.
    std::vector<int32_t> mapping_get();

    ComboboxControl* choices = nullptr; // the "Table Column" cell editor
    // Titles are matched without regard to case.
    bool match_ignore_case = true;

private:
    std::vector<std::u16string> titles_;
    std::vector<int32_t> indexes_;
};

bool csv_column_map_slot(CsvColumnMapRequest& request);

} // namespace kx
