#pragma once
// The windows of a table's CSV export and import, installed in the dialog
// slots: the export's column choice with its options, the character-set
// question, a choice among radio options (the import's mode question), and
// the progress window. The column-mapping window is not here.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "window/kx_dialog_slots.h"

#include <string>

namespace kx
{

class ButtonControl;
class CheckboxControl;
class CheckListControl;
class ComboboxControl;
class RadioControl;

// "Export To CSV File": the columns as a check list, then "Export only
// selected rows", the encoding with its help button and "Export column
// names on first line", each when offered.
class TableExportWindow : public DialogWindow
{
public:
    explicit TableExportWindow(const TableExportRequest& request);
    bool control_command(Control* button) override;
    void collect(TableExportRequest& request) const;

    std::string url;
    CheckListControl* list = nullptr;
    CheckboxControl* selected = nullptr;
    ComboboxControl* encoding = nullptr;
    ButtonControl* help = nullptr;
    CheckboxControl* titles = nullptr;
};

// The character-set question: the system's code page or one of the list.
class CsvCharsetWindow : public DialogWindow
{
public:
    explicit CsvCharsetWindow(const CsvCharsetRequest& request);
    void collect(CsvCharsetRequest& request) const;

    RadioControl* system_set = nullptr;
    RadioControl* alternate = nullptr;
    ComboboxControl* sets = nullptr;
};

bool table_export_window(TableExportRequest& request);
bool csv_charset_window(CsvCharsetRequest& request);
bool option_choice_window(OptionChoiceRequest& request);
void table_progress_open(WindowBase* parent, const char* title, const char* text, Icon* icon);
bool table_progress_step(int64_t done, int64_t total);
void table_progress_close();
void table_export_report(WindowBase* parent, const String& path, const char16_t* title, const char16_t* message,
                         Icon* icon);

// Puts them in the dialog slots, and takes them out again.
void table_csv_windows_install(DialogSlots& slots);
void table_csv_windows_uninstall(DialogSlots& slots);

} // namespace kx
