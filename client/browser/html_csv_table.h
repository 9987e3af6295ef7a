#pragma once
// CSV as a table: comma-separated text from a file or the clipboard
// written into the edited document, one table row per record, each field
// a cell's text (never markup). The user picks the columns from the first
// record; the whole import is one undo step and one layout.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {
class Reader;
class WindowBase;
}

namespace ostrel {

class BrowserHost;
class RoveVavaControl;

// The column choice: the first record's fields in, the check state of
// each out (all checked at first); false when the user cancelled.
using CsvColumnChoice = std::function<bool(const std::vector<std::u16string>& fields, std::vector<bool>& checked)>;

// The column choice's window: a check list with "Check All" and "Uncheck
// All", titled title.
bool csv_columns_choose(kx::WindowBase* owner, const char* title, const std::vector<std::u16string>& fields,
                        std::vector<bool>& checked);

// The import from a stream (its byte-order mark decides the text kind).
// With the caret outside any table a new table takes the records; inside
// one they go in above the caret's row, in order. S_OK, E_ABORT when the
// user cancelled or there was no record, else the failure, which was
// shown as "Import failed, code 0x%08X" titled title; the rows written
// before it stay.
int32_t csv_table_import(BrowserHost& host, kx::WindowBase* owner, kx::Reader& r, const char* title,
                         const CsvColumnChoice& choose);
// The same from a file; a file that cannot be opened gives its message.
int32_t csv_table_import_file(BrowserHost& host, kx::WindowBase* owner, const std::u16string& path, const char* title,
                              const CsvColumnChoice& choose);
// The clipboard's one file, or its text: two or more files give the
// message "This tool only works if exactly one file is copied to the
// clipboard." and change nothing.
int32_t csv_table_paste(BrowserHost& host, kx::WindowBase* owner, const CsvColumnChoice& choose);

// The editor's commands "Import CSV as table" (the file-open dialog first)
// and "Paste CSV as table".
void csv_table_import_command(RoveVavaControl& control);
void csv_table_paste_command(RoveVavaControl& control);

} // namespace ostrel
