// The text editor's Open Nonstandard Document dialog and command, and the
// File Information dialog.

#include "folvane/folvane_preferences.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/pickers/kx_file_edit.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "dialogs/kx_prompt_windows.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "folvane/document_text.h"
#include "folvane/folvane_window.h"
#include "folvane/welcome_panel.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_text.h"
#include "window/kx_message_box.h"
#include "files/paths/kx_narrow_path.h"

#include <string>

namespace kx {

namespace {

// A row's label: the labels of a dialog share one width, the widest one's,
// and the values take the rest of the row.
constexpr uint32_t k_label_row = FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT);

// A null or empty String becomes an empty std::string, since building one from a null pointer is
// undefined. The length is taken from the String, not from a terminating zero.
std::string folvane_dialog_text(const String& s)
{
    return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string();
}

// "1,234,567 bytes", with " (1.18 MB)" above 1024 bytes.
std::string folvane_size_text(int64_t size)
{
    // A negative size counts as 0, so no minus sign enters the grouping below: -1 gives "0 bytes".
    const std::string digits = std::to_string(size < 0 ? 0 : size);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // The comma goes before a digit when the digits still to come, this one included, are a
        // multiple of three. "1234567" gets one at i = 1 (six left) and at i = 4 (three left); the
        // i > 0 test keeps "123456" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    out += " bytes";
    if (size > 1024)
        out += " (" + folvane_dialog_text(String::from_byte_size(size)) + ")";
    return out;
}

std::string folvane_time_text(const DateTime& t)
{
    String s;
    t.locale_text(s, LocalePicture(), LocalePicture(), 0);
    return folvane_dialog_text(s);
}

} // namespace

// Only fills the form: the caller creates and shows the window, and reads the choice from
// d.encoding afterwards. The screenshots build the same dialog, so a change here shows in both.
void nonstandard_dialog_build(FolvaneNonstandardDialog& d, const String& path, int preselected)
{
    DialogForm& f = d.form;
    (void)f.title_add("This will open a unicode document that has no byte order mark present, or an 8-bit document "
                      "that uses a different character set.");
    (void)f.text_add(k_label_row, "Filepath:");
    d.path = f.editbox_add(0);
    (void)d.path->text_set_w(path_wide_get(path).data_w());
    // The path is for display only. The code page is the one answer read from this dialog, so the
    // field takes no typing.
    d.path->options |= EDIT_READ_ONLY;
    (void)f.text_add(k_label_row, "Encoding:");
    d.encoding = f.control_new<CodePageComboboxControl>(0);
    d.encoding->encodings_add(ENCODINGS_SYSTEM_DEFAULT | ENCODINGS_SELECT_DEFAULT | ENCODINGS_UTF16);
    d.encoding->tips_set("Character Set",
                         "The character set that the file uses.  This affects the appearance of non-ASCII characters.",
                         nullptr, 0);
    // The entries must be in the list before one can be selected. Zero is passed on as a value
    // like any other; only a negative one leaves the list as encodings_add left it.
    if (preselected >= 0)
        (void)d.encoding->value_select(preselected);
    // OK is the default button: Enter in any field confirms.
    d.ok = d.standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
}

// Gives the chosen code page, or -1 when the window can't be created or is closed other than by
// OK. The code page remembered for this path is offered first.
int FolvaneWindow::nonstandard_code_page_choose(const String& path)
{
    FolvaneNonstandardDialog d;
    nonstandard_dialog_build(d, path, remembered_code_page(path));
    if (!d.create(this, "Open Nonstandard Document"))
        return -1;
    // Placed, laid out and put on the screen before its loop runs.
    d.show();
    (void)prompt_window_loop(d);
    if (d.result != DIALOG_RESULT_OK)
        return -1;
    // Read before d goes out of scope, as the dialog object still holds the control once its loop
    // has ended.
    return d.encoding->code_page_selected();
}

bool FolvaneWindow::open_nonstandard_command(bool welcome)
{
    String path;
    // The welcome panel's selection counts only while no document is open. If it yields no path,
    // the file dialog below asks for one.
    if (welcome && documents.count == 0 && welcome_panel)
        path = welcome_panel->selected_path_get();
    if (path.length == 0) {
        if (!open_file_choose(path, u"Open Nonstandard Document"))
            return false;
    }
    // Without a tab bar the window has no second place for a document, so the open one must agree
    // to close. Asking after the path is known spares the question when the file dialog is
    // cancelled.
    if (!tab_bar && documents.count > 0 && !close_query(0))
        return false;
    return open_nonstandard(path, 0, -1);
}

bool FolvaneWindow::import_html_command()
{
    // The dialog offers HTML files; the window's own list comes back after.
    const char16_t* const own_filter = file_filter;
    const char16_t* const own_extension = default_extension;
    // The filter is a list of label and pattern pairs, each ended by a zero. The literal's own
    // terminator adds the second zero that ends the whole list.
    file_filter = u"HTML Files (*.htm;*.html)\0*.htm;*.html\0All Files (*.*)\0*.*\0";
    default_extension = u"htm";
    String path;
    const bool chosen = open_file_choose(path, u"Import HTML As Text");
    // Put back before the choice is looked at, so a cancelled dialog restores them too and
    // import_html already runs with the window's own values.
    file_filter = own_filter;
    default_extension = own_extension;
    return chosen && import_html(path.data);
}

bool FolvaneWindow::import_html(const char* path)
{
    // A null or empty path never enters the loop and stays blank, so it is turned down without a
    // message, as is one made only of spaces, tabs and line ends.
    bool blank = true;
    for (const char* p = path; p && *p; ++p)
        blank = blank && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n');
    if (blank)
        return false;
    if (!tab_bar && documents.count > 0 && !close_query(0))
        return false;
    String html;
    // Read before text_load is called, so a file that can't be read gives its message without its
    // text being loaded. Zero means success; any other code is turned into words for the box.
    const int code = file_read_string(path, html, 0);
    if (code != 0) {
        const std::u16string text = u"Unable to open file " + u16_of_wide(path_wide_get(String::from_cstr(path))) +
                                    u"\r\n\r\n" + utf16_of_utf8(String::from_cstr(file_error_text(code)));
        kx::message_box_w(u"Error", text.c_str(), 0, this, nullptr);
        return false;
    }
    // A negative answer means no code page was found; the conversion is then given 0.
    int code_page = document_codepage_detect(html);
    if (code_page < 0)
        code_page = 0;
    String text;
    html_to_text(html, text, code_page, CP_UTF8_CODEPAGE, HTML_TO_TEXT_NO_WRAP, 0);
    (void)text_load(String::from_cstr(path), text);
    // The text is a new document: Save asks for a name.
    current_path_set("");
    last_document.clear();
    // There may be no current instance, and then there is no snapshot to delete.
    if (FolvaneInstance* in = current_instance_get())
        snapshot_delete(*in);
    (void)command_post(11534);
    return true;
}

void FolvaneWindow::file_information_command()
{
    const String path_w = current_path_get_w();
    // Text brought in by import_html ends here too until it is saved, because that method empties
    // the path.
    if (path_w.length == 0) {
        kx::message_box_w(u"File Information", u"The document has not been saved to a file.", MESSAGE_BOX_ERROR, this,
                          nullptr);
        return;
    }
    const String path = current_path_get();
    // The size and times come from the file on disk, so edits not yet saved don't show in them. A
    // negative size would appear as "0 bytes".
    const int64_t size = file_size(path.data);
    const DateTime written = file_time_of(path);
    DateTime created;
    // On failure the value is reset, so nothing the call may have left in it is shown as a date.
    if (!file_creation_datetime_w(path_w.data_w(), created))
        created = DateTime();

    FolvaneInformationDialog d;
    DialogForm& f = d.form;
    (void)f.text_add(k_label_row, "Filepath:");
    d.path = f.file_edit_add_w();
    (void)d.path->text_set_w(path_w.data_w());
    (void)d.path->copy_button_add(3);
    (void)d.path->explore_button_add();
    (void)f.text_add(k_label_row, "Modified:");
    d.modified = f.text_add(0, folvane_time_text(written).c_str());
    (void)f.text_add(k_label_row, "Created:");
    d.created = f.text_add(0, folvane_time_text(created).c_str());
    (void)f.text_add(k_label_row, "Size:");
    d.size = f.text_add(0, folvane_size_text(size).c_str());
    (void)f.text_add(k_label_row, "Type:");
    // Unlike the rows above, the type comes from the window's open document, not from a look at
    // the file.
    d.type = f.text_add(0, encoding_name_get());
    // OK alone, the default button: Enter closes the window.
    (void)d.standard_buttons_add(FORM_BUTTONS_KEEP_WINDOW_FLAGS | FORM_BUTTONS_SPACER | FORM_BUTTONS_NO_CANCEL |
                                 FORM_BUTTONS_WINDOW_DEFAULT);
    if (!d.create(this, "File Information"))
        return;
    // Placed, laid out and put on the screen before its loop runs.
    d.show();
    (void)prompt_window_loop(d);
}

} // namespace kx
