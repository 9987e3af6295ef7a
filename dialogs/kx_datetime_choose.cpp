// The Insert Date/Time form chooser: the current date and time shown in
// each of the fixed patterns, the choice remembered in globals.ini.

#include "dialogs/kx_file_prompts.h"

#include "controls/kx_check_box.h"
#include "controls/list/kx_listbox.h"
#include "core/time/kx_date.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_pump.h"

#include <cstring>
#include <string>

namespace kx {

namespace {

// The stored index is a position in this table: its order is part of
// globals.ini's format.
constexpr const char* k_patterns[DATETIME_PATTERN_COUNT] = {
    "m/d/y",           "m/d/y h:iiap",    "m/d/y HH:ii",     "m/d/yy",           "m/d/yy h:iiap",
    "m/d/yy HH:ii",    "d/m/y",           "d/m/y h:iiap",    "d/m/y HH:ii",      "d/m/yy",
    "d/m/yy h:iiap",   "d/m/yy HH:ii",    "yy/mm/dd",        "yy/mm/dd h:iiap",  "yy/mm/dd HH:ii",
    "d-M-y",           "d-M-y h:iiap",    "d-M-y HH:ii",     "d-M-yy",           "d-M-yy h:iiap",
    "d-M-yy HH:ii",    "MM D, yy",        "MM D, yy h:iiap", "MM D, yy HH:ii",   "yy-mm-ddTHH:ii:ss",
    "yy-mm-dd",
};

void text_set(String& out, const char* s) { out.set(s, int(std::strlen(s))); }

} // namespace

const char* datetime_pattern(int index)
{
    return index >= 0 && index < DATETIME_PATTERN_COUNT ? k_patterns[index] : nullptr;
}

// Returns true with pattern set, either straight from the stored index or after the dialog. On
// each false return pattern and the stored settings are left as they were.
bool datetime_format_choose(WindowBase* parent, String& pattern, const DateTime& when)
{
    // -1 (none) and anything past the table always ask.
    const int stored = globals_ini_read_int("Editbox", "InsertDT", -1);
    // The cast turns -1 into a huge number, so one comparison rejects negative and too large
    // values alike.
    const bool stored_valid = unsigned(stored) < unsigned(DATETIME_PATTERN_COUNT);
    // Both conditions are needed: with prompting off but no usable index stored, the user is still
    // asked.
    if (!setting_get_bool(SETTING_ID_PROMPT_DATE_FORMAT) && stored_valid) {
        text_set(pattern, k_patterns[stored]);
        return true;
    }

    DialogWindow d;
    d.size_request_set(76.5, 31);
    d.form.title_add("Choose the format of the current date/time to insert.");
    Listbox* list = d.form.list_add(FORM_NEW_ROW);
    list->min_rows = 10;
    list->double_click_command = FORM_COMMAND_OK;
    for (int i = 0; i < DATETIME_PATTERN_COUNT; ++i) {
        String shown;
        when.format(shown, k_patterns[i]);
        // The formatted text is copied by its length to get a terminated string. If formatting
        // gives nothing the entry is added empty, not left out, so list positions stay equal to
        // pattern indexes.
        const std::string text = shown.data && shown.length > 0 ? std::string(shown.data, size_t(shown.length)) : "";
        list->entry_add(text.c_str(), i, k_patterns[i], 0);
    }
    CheckboxControl* always = d.form.checkbox_add(FORM_NEW_ROW, "Always ask for the format");
    always->checked_set(true);
    always->tip_text_set("Uncheck this box if you wish to always use the selected format without prompting.");
    d.standard_buttons_add(0);

    if (!d.create(parent, "Insert Date/Time"))
        return false;
    // Both the message pump and the window loop can destroy the window, so it is checked before
    // the list is touched.
    const WindowRef self(&d);
    d.show();
    messages_pump_no_input();
    if (!self.alive() || !d.hwnd)
        return false;
    if (stored_valid)
        list->select(stored, 0);
    if (prompt_window_loop(d) != DIALOG_RESULT_OK)
        return false;
    const int chosen = list->selected_index_get();
    // OK with nothing selected ends here, before anything is stored.
    if (chosen < 0 || chosen >= DATETIME_PATTERN_COUNT)
        return false;
    text_set(pattern, k_patterns[chosen]);
    globals_ini_write_int("Editbox", "InsertDT", chosen);
    // Unticking the box stores false, and the next call returns the pattern saved above without
    // showing the dialog.
    setting_write(SETTING_ID_PROMPT_DATE_FORMAT, 0, Var(always->is_checked()));
    return true;
}

} // namespace kx
