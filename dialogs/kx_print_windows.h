#pragma once
// The print dialog: the printer (CUPS's queues and "Print to PDF File",
// the default one chosen), the number of copies, the orientation, the
// sheet, and the page range when the caller gives bounds. "Print to PDF
// File" asks for the file through the Save dialog. The choices become the
// printer DC's device mode. Installed behind print_dialog_hook_set.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"

#include <string>
#include <vector>

namespace kx {

class ComboboxControl;
struct DialogSlots;

class PrintDialog : public DialogWindow {
public:
    explicit PrintDialog(const PrintDialogRequest& request);
    // Checks the range, asks the PDF printer's file and makes the DC; true
    // keeps the dialog open.
    bool on_ok() override;

    std::vector<PfPrinter> printers;
    ComboboxControl* printer = nullptr;
    Editbox* copies = nullptr;
    ComboboxControl* orientation = nullptr;
    ComboboxControl* paper = nullptr;
    Editbox* first_page = nullptr; // null without a range
    Editbox* last_page = nullptr;
    PrintDialogRequest request;
    PrintDialogAnswer answer;
    // The last refusal shown, for whoever watches.
    std::string refusal;

private:
    void refuse(Control* at, const char* text);
};

// The dialog behind print_dialog_hook_set.
bool print_dialog_window(const PrintDialogRequest& request, PrintDialogAnswer& answer);

// Installs the print dialog and the print options windows' slots (text
// and image printing); the uninstall puts back what it replaced.
void print_windows_install(DialogSlots& slots);
void print_windows_uninstall(DialogSlots& slots);

} // namespace kx
