// The windows of a table's CSV export and import.

#include "dialogs/kx_table_csv_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/list/kx_listbox.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_animations.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_progress_dialog.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/shell/kx_shell.h"

#include <string>

namespace kx
{

namespace
{

// Builds the CSV windows from a request, runs them, and writes the user's choices back into the
// same request only after OK. Each window class fills its controls in its constructor and reads
// them in collect; run_dialog joins the two. The rest adapts the progress window, the export
// result message and a busy spinner to the signatures of the dialog slots. Install puts all of
// these into the slots, and uninstall empties the slots that still hold them.
constexpr int32_t k_encoding_help = 11349;

void label_set(Editbox* e, const char* text)
{
    e->label = String::from_cstr(text);
    // The cached width was for the old label, so it is reset together with the text.
    e->label_width_cache = -1;
}

// W needs create, show, collect and close_and_clear. False means that the window could not be
// created, was ended without OK or was destroyed in its loop; the request is unchanged then.
template <class W, class R> bool run_dialog(W& d, R& rq, const char* title)
{
    if (!d.create(rq.parent, title))
        return false;
    // The loop dispatches messages that can destroy the window, so its controls may be read only
    // if this reference is still alive afterwards.
    const WindowRef self(&d);
    d.show();
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;
    // collect reads the live controls and therefore comes before the closing.
    d.collect(rq);
    d.close_and_clear();
    return true;
}

} // namespace

// An option that is not offered leaves its control pointer null, which collect and control_command
// test. A null help_url becomes an empty string, since std::string cannot be built from null.
TableExportWindow::TableExportWindow(const TableExportRequest& rq) : url(rq.help_url ? rq.help_url : "")
{
    if (rq.icon)
        icon_set(rq.icon);
    form.text_add(FORM_NEW_ROW, rq.prompt ? rq.prompt : "");
    list = form.check_list_add();
    for (size_t i = 0; i < rq.columns.size(); ++i) {
        list->entry_add_wide(rq.columns[i].c_str(), int32_t(i), nullptr, 0);
        // checked may be shorter than columns: with 5 columns and 3 flags, columns 3 and 4 get no
        // initial check.
        if (i < rq.checked.size() && rq.checked[i])
            list->entry_check_set(int(i), true);
    }
    if (rq.offer_selected_rows) {
        selected = form.checkbox_add(FORM_NEW_ROW, "Export only selected rows");
        selected->checked_set(rq.selected_rows, CHECKED_SET_QUIET);
    }
    if (rq.offer_encoding) {
        encoding = form.dropdown_list_add(FORM_NEW_ROW);
        label_set(encoding, "Encoding: ");
        encoding->entries_add_va("8-bit ASCII", "UTF-8", "16-bit Unicode (little endian)",
                                 "16-bit Unicode (big endian)", nullptr);
        // The index in the list is itself the value of rq.encoding, so the order of the four
        // entries must not change. A value outside 0 to 3, such as 7, selects entry 0.
        encoding->select(rq.encoding >= 0 && rq.encoding <= 3 ? rq.encoding : 0);
        // A button beside the list no wider than it needs: the list takes
        // the row's spare width.
        help = form.button_add(LAYOUT_KEEP_MIN, "?");
        help->command = k_encoding_help;
        help->tip_text_set("About Unicode and its encodings.");
    }
    if (rq.offer_titles) {
        titles = form.checkbox_add(FORM_NEW_ROW, "Export column names on first line");
        titles->checked_set(rq.titles, CHECKED_SET_QUIET);
    }
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    form.focus_control = list;
}
bool TableExportWindow::control_command(Control* button)
{
    // Matched by pointer, not by command id; help is null when no encoding was offered.
    if (help && button == help) {
        shell_open(String::from_cstr(url.c_str()));
        return true;
    }
    return DialogWindow::control_command(button);
}
void TableExportWindow::collect(TableExportRequest& rq) const
{
    // The flags are overwritten in place and the vector does not grow, so the caller needs one
    // flag per column to learn the whole choice.
    for (size_t i = 0; i < rq.checked.size() && int(i) < list->count(); ++i)
        rq.checked[i] = list->entry_is_selected(int(i)) ? 1 : 0;
    if (selected)
        rq.selected_rows = selected->is_checked();
    // A negative index means no entry is selected, and the request keeps its encoding.
    if (encoding && encoding->selected_index() >= 0)
        rq.encoding = encoding->selected_index();
    if (titles)
        rq.titles = titles->is_checked();
}

CsvCharsetWindow::CsvCharsetWindow(const CsvCharsetRequest& rq)
{
    if (rq.icon)
        icon_set(rq.icon);
    form.text_add(FORM_NEW_ROW, "If the file is in a different character set, you may choose that here.");
    const std::string first = "The file is in the default character set:  " + rq.default_name;
    system_set = form.radio_add(FORM_NEW_ROW, first.c_str());
    alternate = form.radio_add(FORM_NEW_ROW, "Alternate character set:");
    sets = form.dropdown_list_add(0);
    sets->encodings_add(ENCODINGS_UTF16);
    // Entry 0 stays the choice when no entry has the requested code page. The search runs to the
    // end, so the last of several equal values wins.
    int at = 0;
    for (int i = 0; i < sets->count(); ++i)
        if (sets->list.entries[size_t(i)].value == rq.code_page)
            at = i;
    sets->select(at);
    (rq.alternate ? alternate : system_set)->checked_set(true, CHECKED_SET_QUIET);
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}
void CsvCharsetWindow::collect(CsvCharsetRequest& rq) const
{
    rq.alternate = alternate->is_checked();
    const int i = sets->selected_index();
    // The list's value is stored whichever radio button is on; rq.alternate tells which one it
    // was.
    if (i >= 0 && i < sets->count())
        rq.code_page = sets->list.entries[size_t(i)].value;
}

bool table_export_window(TableExportRequest& request)
{
    TableExportWindow d(request);
    return run_dialog(d, request, request.title ? request.title : "Export To CSV File");
}

bool csv_charset_window(CsvCharsetRequest& request)
{
    CsvCharsetWindow d(request);
    return run_dialog(d, request, request.title ? request.title : "Import From CSV File");
}

bool option_choice_window(OptionChoiceRequest& request)
{
    Vector<String> texts;
    // A null option becomes an empty text instead of being dropped, so the chosen index still fits
    // request.options.
    for (const char* o : request.options)
        texts.add(String::from_cstr(o ? o : ""));
    OptionChoiceWindow w;
    if (request.icon)
        w.icon_set(request.icon);
    w.setup(request.parent, request.title, request.prompt, texts);
    int32_t choice = request.choice;
    // A negative choice counts as a cancel even when run succeeds, and request.choice keeps its
    // old value.
    if (!w.run(choice) || choice < 0)
        return false;
    request.choice = choice;
    return true;
}

void table_progress_open(WindowBase* parent, const char* title, const char* text, Icon* icon)
{
    progress_dialog_open(parent, title, text, icon, 0);
}

bool table_progress_step(int64_t done, int64_t total)
{
    // The slot's answer is the reverse of progress_dialog_step's: true there is false here.
    return !progress_dialog_step(done, total);
}

void table_progress_close()
{
    progress_dialog_close();
}

void table_export_report(WindowBase* parent, const String& path, const char16_t* title, const char16_t* message,
                         Icon* icon)
{
    // export_result_show takes the message before the title, the slot the other way round.
    export_result_show(parent, path, message, title, icon, EXPORT_NO_COMPRESSION);
}

namespace
{

// The caller owns the returned spinner and must hand it to busy_animation_stop, which deletes it.
// Without a window the result is null, which the stop accepts.
WindowAnimation* busy_animation_start(WindowBase* window, const Rect& square)
{
    if (!window)
        return nullptr;
    auto* spinner = new SpinnerAnimation;
    spinner->start(*window);
    spinner->rect_set(square);
    return spinner;
}

void busy_animation_stop(WindowAnimation* animation)
{
    if (!animation)
        return;
    // The window's picture under the dots comes back with the next paint.
    animation->invalidate();
    delete animation;
}

} // namespace

// Overwrites what the slots held without saving it; the uninstall leaves null, not the earlier
// functions.
void table_csv_windows_install(DialogSlots& slots)
{
    slots.export_report = table_export_report;
    slots.table_export_dialog = table_export_window;
    slots.csv_charset_dialog = csv_charset_window;
    slots.option_choice = option_choice_window;
    slots.progress_open = table_progress_open;
    slots.progress_step = table_progress_step;
    slots.progress_close = table_progress_close;
    slots.busy_animation_start = busy_animation_start;
    slots.busy_animation_stop = busy_animation_stop;
}

// A slot is cleared only while it still holds the function installed here, so one replaced since
// then survives.
void table_csv_windows_uninstall(DialogSlots& slots)
{
    if (slots.export_report == table_export_report)
        slots.export_report = nullptr;
    if (slots.table_export_dialog == table_export_window)
        slots.table_export_dialog = nullptr;
    if (slots.csv_charset_dialog == csv_charset_window)
        slots.csv_charset_dialog = nullptr;
    if (slots.option_choice == option_choice_window)
        slots.option_choice = nullptr;
    // The start slot decides for both, because a spinner made by one implementation has to be
    // deleted by the matching stop. The progress slots below are treated the same way.
    if (slots.busy_animation_start == busy_animation_start) {
        slots.busy_animation_start = nullptr;
        slots.busy_animation_stop = nullptr;
    }
    if (slots.progress_open == table_progress_open) {
        slots.progress_open = nullptr;
        slots.progress_step = nullptr;
        slots.progress_close = nullptr;
    }
}

} // namespace kx
