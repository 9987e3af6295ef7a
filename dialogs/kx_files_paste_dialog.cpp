// The What/Where question for files pasted or dropped on an editbox.

#include "dialogs/kx_files_paste_dialog.h"

#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_prompt_windows.h"

namespace kx {

namespace {

// Builds a form with two radio groups from a FilesPasteRequest and writes the chosen indexes back
// into the same request. The constructor lays out the groups and checks the starting buttons;
// files_paste_dialog creates the window, runs the loop and calls collect only after OK, so a
// cancelled dialog leaves the request as it was. A button's position in its array is the number
// stored in what or where.
constexpr const char* k_what[4] = {"File contents", "Filenames", "Filepaths", "Hyperlinks"};
// The radio groups of the window: one for each question.
constexpr int32_t k_what_group = 1;
constexpr int32_t k_where_group = 2;

} // namespace

FilesPasteDialog::FilesPasteDialog(const FilesPasteRequest& rq)
{
    TextControl* message = form.text_add(FORM_NEW_ROW, rq.message ? rq.message : "");
    message->title_style_set();

    form.group_start(FORM_NEW_ROW, "What");
    for (int i = 0; i < 4; ++i) {
        what[i] = form.radio_add(FORM_NEW_ROW, k_what[i]);
        what[i]->group = k_what_group;
        what[i]->value = i;
    }
    form.container_end();

    form.group_start(FORM_NEW_ROW, "Where");
    const char* const where_texts[3] = {rq.selection ? "Overwrite selection" : "Insert at caret", "Insert at end",
                                        "Replace all contents"};
    for (int i = 0; i < 3; ++i) {
        where[i] = form.radio_add(FORM_NEW_ROW, where_texts[i]);
        where[i]->group = k_where_group;
        where[i]->value = i;
    }
    form.container_end();
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    flags2 |= WINDOW2_ESCAPE_CLOSES;

    // An index outside its group falls back to the first choice: what = 7 or -1 starts on "File
    // contents".
    const int32_t w = rq.what >= 0 && rq.what < 4 ? rq.what : 0;
    const int32_t r = rq.where >= 0 && rq.where < 3 ? rq.where : 0;
    for (int i = 0; i < 4; ++i)
        what[i]->checked_set(i == w, CHECKED_SET_QUIET);
    for (int i = 0; i < 3; ++i) {
        where[i]->checked_set(i == r, CHECKED_SET_QUIET);
        // Nothing to insert beside: an empty editbox takes the files as its
        // whole text whichever place is chosen.
        if (rq.empty)
            where[i]->enabled_set(false);
    }
    // The focus goes to the What group because its buttons stay enabled when rq.empty disables the
    // Where buttons.
    form.focus_control = what[w];
}

void FilesPasteDialog::collect(FilesPasteRequest& rq) const
{
    for (int i = 0; i < 4; ++i)
        if (what[i]->is_checked())
            rq.what = i;
    for (int i = 0; i < 3; ++i)
        if (where[i]->is_checked())
            rq.where = i;
}

bool files_paste_dialog(FilesPasteRequest& request)
{
    FilesPasteDialog d(request);
    if (!d.create(request.parent, request.title ? request.title : "Paste Files"))
        return false;
    // The window can be destroyed while the loop runs, so self is asked before the buttons are
    // read.
    const WindowRef self(&d);
    d.show();
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;
    d.collect(request);
    d.close_and_clear();
    return true;
}

} // namespace kx
