// The print dialog.

#include "dialogs/kx_print_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_balloon.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_print_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_proc.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

constexpr const char* k_title = "Print";
// Caps both the copies spinner and the check in on_ok, whose refusal text spells out 999
// separately, so change the two together. It must also fit the int16_t that on_ok narrows the
// count to.
constexpr int k_copies_most = 999;

struct Sheet {
    const char* name;
    int16_t code;
};
// The order matters: the paper list is filled in this order, and on_ok uses the selected index to
// look up the code here. Index 3, for example, is A3. Sorting or filtering the list alone would
// print on the wrong sheet.
constexpr Sheet k_sheets[] = {
    {"A4", PF_DMPAPER_A4},         {"Letter", PF_DMPAPER_LETTER}, {"Legal", PF_DMPAPER_LEGAL},
    {"A3", PF_DMPAPER_A3},         {"A5", PF_DMPAPER_A5},         {"Executive", PF_DMPAPER_EXECUTIVE},
};

void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    e->label_width_cache = -1;
}

String utf8_to_wide(const std::string& s)
{
    String w;
    String bytes;
    bytes.set(s.data(), int(s.size()));
    // 65001 is the UTF-8 code page.
    string_to_wide(bytes, w, 65001);
    return w;
}

PrintDialogHook g_previous_dialog = nullptr;
bool g_installed = false;

} // namespace

// Builds the form from the printer list and the request. The index of a printer in the list is
// also its index in printers, which on_ok relies on.
PrintDialog::PrintDialog(const PrintDialogRequest& rq) : request(rq)
{
    printers = pf_printers_enum();
    const uint32_t label_group = 1u << FORM_WIDTH_GROUP_SHIFT;

    printer = form.dropdown_list_add(FORM_NEW_ROW | label_group);
    label_set(printer, "Printer:");
    printer->title_set("Printer");
    printer->tip_text_set("The printer that prints the document, or a PDF file.");
    // Stays 0 when no printer is marked as default, so the first one is preselected.
    int chosen = 0;
    for (size_t i = 0; i < printers.size(); ++i) {
        const String name = utf8_to_wide(printers[i].name);
        // A printer whose name converts to nothing still gets an entry, which keeps the list and
        // printers in step.
        printer->entry_add_wide(name.data ? name.data_w() : u"", int32_t(i), nullptr, 0);
        if (printers[i].is_default)
            chosen = int(i);
    }
    printer->select(chosen);

    copies = form.editbox_add(FORM_NEW_ROW | label_group);
    label_set(copies, "Copies:");
    copies->title_set("Copies");
    copies->tip_text_set("How many copies are printed.");
    copies->incdec_set(1, k_copies_most);
    copies->text_set("1");

    orientation = form.dropdown_list_add(FORM_NEW_ROW | label_group);
    label_set(orientation, "Orientation:");
    orientation->entries_add_va("Portrait", "Landscape", nullptr);
    orientation->select((rq.options & PRINT_DIALOG_LANDSCAPE) ? 1 : 0);

    paper = form.dropdown_list_add(FORM_NEW_ROW | label_group);
    label_set(paper, "Paper:");
    // The starting paper is that of the preselected printer, or of the file printer when none were
    // found.
    const PfDevMode defaults = pf_printer_dev_mode(printers.empty() ? PF_PRINTER_FILE : printers[size_t(chosen)].name.c_str());
    for (const Sheet& s : k_sheets) {
        paper->entry_add(s.name, s.code, nullptr, 0);
    }
    paper->value_select(defaults.paper_size);
    // The printer's default may be a size k_sheets lacks; the list then starts at A4.
    if (paper->selected_index() < 0)
        paper->select(0);

    // Without a range both fields stay unset, and on_ok answers with the request's own limits.
    if (rq.has_range) {
        first_page = form.editbox_add(FORM_NEW_ROW | label_group);
        label_set(first_page, "Pages from:");
        first_page->incdec_set(rq.min_page, rq.max_page);
        first_page->text_set(std::to_string(rq.min_page).c_str());
        // No FORM_NEW_ROW here, so the last page stays on the row of the first.
        last_page = form.editbox_add(0);
        label_set(last_page, "to:");
        last_page->incdec_set(rq.min_page, rq.max_page);
        last_page->text_set(std::to_string(rq.max_page).c_str());
    }
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    form.focus_control = printer;
}

void PrintDialog::refuse(Control* at, const char* text)
{
    refusal = text;
    balloon_refuse(at, text);
}

// Returns true to keep the dialog open after a refusal, a cancelled file choice or a printer
// error, and false to let it close. The answer is written only at the end, once a device context
// exists, so a failed attempt leaves it as it was.
bool PrintDialog::on_ok()
{
    const int index = printer->selected_index();
    if (index < 0 || size_t(index) >= printers.size()) {
        refuse(printer, "Choose the printer.");
        return true;
    }
    const PfPrinter& chosen = printers[size_t(index)];
    const int32_t n = copies->int_get();
    if (n < 1 || n > k_copies_most) {
        refuse(copies, "The number of copies must be between 1 and 999.");
        return true;
    }
    int32_t first = request.min_page, last = request.max_page;
    if (first_page && last_page) {
        first = first_page->int_get();
        last = last_page->int_get();
        // Three comparisons are enough, since first <= last bounds the other ends. With pages 1 to
        // 10, entering 8 and 3 passes the two limits but is refused because 8 > 3.
        if (first < request.min_page || last > request.max_page || first > last) {
            refuse(first_page, ("Choose pages from " + std::to_string(request.min_page) + " to " +
                                std::to_string(request.max_page) + ", the first not after the last.")
                                   .c_str());
            return true;
        }
    }
    String output;
    if (chosen.to_file) {
        String path = documents_folder_w();
        // The length is in bytes: one UTF-16 unit.
        path.append_bytes(u"/", 2);
        String filter;
        const char16_t k_filter[] = u"PDF Files (*.pdf)\0*.pdf\0";
        // The filter holds embedded nulls, so its length is passed explicitly. Subtracting 1 drops
        // only the literal's implicit terminator; the written \0 after *.pdf stays.
        filter.set_w(k_filter, int(sizeof k_filter / sizeof k_filter[0]) - 1);
        String extension;
        extension.set_w(u"pdf", 3);
        String title;
        title.set_w(u"Print to PDF File", 17);
        // The file dialog runs while this window is open, and the window may be destroyed
        // meanwhile. After that no member may be touched, including chosen, which refers into
        // printers.
        const WindowRef self(this);
        if (!file_dialog_w(hwnd, FILE_DIALOG_SAVE, path, filter, extension, title))
            return true;
        if (!self.alive())
            return false;
        output = path;
    }
    // Starts from the printer's own settings so that those not offered here are kept; dm_fields
    // marks the three that are overridden.
    PfDevMode mode = pf_printer_dev_mode(chosen.name.c_str());
    mode.dm_fields |= PF_DM_ORIENTATION | PF_DM_PAPERSIZE | PF_DM_COPIES;
    mode.copies = int16_t(n);
    mode.orientation = orientation->selected_index() == 1 ? PF_DMORIENT_LANDSCAPE : PF_DMORIENT_PORTRAIT;
    const int sheet = paper->selected_index();
    // With no sheet selected, the printer's default size stays.
    if (sheet >= 0 && size_t(sheet) < sizeof k_sheets / sizeof k_sheets[0])
        mode.paper_size = k_sheets[sheet].code;
    const HDC dc = pf_create_printer_dc(chosen.name.c_str(), &mode);
    if (!dc) {
        String text = String::from_cstr("Unable to use the printer.\r\n\r\n");
        text.append(last_error_text());
        kx::message_box("Printer Error", text.data, MESSAGE_BOX_ERROR, this, nullptr);
        return true;
    }
    // An earlier device context still held here is released before it is replaced.
    if (answer.dc)
        pf_delete_dc(answer.dc);
    answer.dc = dc;
    answer.first_page = first;
    answer.last_page = last;
    answer.output_path = output;
    return false;
}

// Runs the dialog modally and hands over its result. On true the caller owns answer.dc and must
// release it; on false answer is untouched.
bool print_dialog_window(const PrintDialogRequest& request, PrintDialogAnswer& answer)
{
    PrintDialog d(request);
    WindowBase* parent = request.owner ? window_from_handle(request.owner) : nullptr;
    if (!d.create(parent, k_title))
        return false;
    // The loop dispatches messages that can destroy the window, so d is checked before its result
    // is read.
    const WindowRef self(&d);
    d.show();
    const int32_t result = prompt_window_loop(d);
    if (!self.alive())
        return false;
    if (result != DIALOG_RESULT_OK || !d.answer.dc) {
        if (d.answer.dc)
            pf_delete_dc(d.answer.dc);
        d.answer.dc = 0;
        d.close_and_clear();
        return false;
    }
    answer.dc = d.answer.dc;
    answer.first_page = d.answer.first_page;
    answer.last_page = d.answer.last_page;
    answer.output_path = d.answer.output_path;
    // Ownership has moved to the caller; clearing the handle keeps the dialog from holding it too.
    d.answer.dc = 0;
    d.close_and_clear();
    return true;
}

void print_windows_install(DialogSlots& slots)
{
    print_option_windows_install(slots);
    if (g_installed)
        return;
    // The guard matters: a second pass would save print_dialog_window as its own predecessor, and
    // uninstalling could no longer restore the earlier hook.
    g_installed = true;
    g_previous_dialog = print_dialog_hook_set(print_dialog_window);
}

void print_windows_uninstall(DialogSlots& slots)
{
    print_option_windows_uninstall(slots);
    if (!g_installed)
        return;
    g_installed = false;
    // Puts back the hook that was active before installation, so hooks set on top of this one
    // should be removed first.
    print_dialog_hook_set(g_previous_dialog);
    g_previous_dialog = nullptr;
}

} // namespace kx
