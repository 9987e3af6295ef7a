// The "Macro Manager" window.

#include "dialogs/kx_macro_manager.h"

#include "controls/edit/kx_keystroke.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/sound/kx_sound_thread.h"

#include <string>

namespace kx {

namespace {

// Shows the stored macros as table rows, lets the user edit, add and delete them, and writes the
// table back to the macro store. The constructor builds columns, buttons and rows, so the window
// is filled before macro_manager_run opens it. Edits live only in the table until save() copies
// them out, which OK, Play and Record do before closing. A row's index is its slot number
// throughout, and result carries the user's choice back to the caller.
constexpr const char* k_title = "Macro Manager";
constexpr uint32_t k_style = 63;

std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

} // namespace

MacroManagerWindow::MacroManagerWindow()
{
    result = 0;
    title_set(k_title);
    state_file = globals_ini_path();
    state_group = String::from_cstr("Macros");
    placement.text_units_set(104, 24);
    table.settings_key_set("MacroTable");
    const char* const columns[][2] = {
        {"Slot", "The slot number for the macro."},
        {"Macro", "The keystrokes that the macro will play out."},
        {"Hotkey-Play", "The hotkey to play the macro (cannot be changed)."},
        {"Hotkey-Record", "The hotkey to begin recording over the macro (cannot be changed)."},
    };
    const uint32_t column_flags[] = {0x20100, 0, 256, 256};
    // The entries follow the order of enum Column, because c is both the array index and the
    // column number that cells are addressed by.
    for (int c = 0; c < 4; ++c) {
        table.column_add(columns[c][0], column_flags[c], 0, c == COLUMN_MACRO ? 4.0 : 1.0);
        (void)table.column_tip_set(c, columns[c][1]);
    }
    table.feature_button_add("Add", MACRO_COMMAND_ADD, "Add a new macro.", nullptr, 0, nullptr, nullptr);
    table.feature_button_add("Delete", MACRO_COMMAND_DELETE, "Delete the selected macro.", nullptr,
                             TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
    table.feature_button_add("Play", MACRO_COMMAND_PLAY, "Play the selected macro.", nullptr,
                             TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
    table.feature_button_add("Record", MACRO_COMMAND_RECORD, "Record a new macro in this slot.", nullptr,
                             TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
    table.menu_button_set(true);
    mode_set(TABLE_WINDOW_GROUP);
    ok_button_add()->tip_text_set("Save changes and exit.");
    cancel_button_add()->tip_text_set("Exit without saving.");
    help_button_add()->tip_text_set("Display help on this window.");
    help_topic = String::from_cstr("macro manager");
    fill();
}

// What macro_read returns is ignored, so a slot keeps its row whatever the outcome and the rows
// after it stay aligned with their slots.
void MacroManagerWindow::fill()
{
    int n = macros_count_get();
    if (n > MACRO_SLOTS_SHOWN_MAX)
        n = MACRO_SLOTS_SHOWN_MAX;
    table.row_count_set(n, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        table.cell_text_set(i, COLUMN_SLOT, std::to_string(i).c_str());
        String text;
        (void)macro_read(i, text);
        table.cell_text_set(i, COLUMN_MACRO, text_of(text).c_str());
        table.cell_text_set(i, COLUMN_PLAY, text_of(macro_play_shortcut_text(i)).c_str());
        table.cell_text_set(i, COLUMN_RECORD, text_of(macro_record_shortcut_text(i)).c_str());
    }
}

std::string MacroManagerWindow::macro_text(int row)
{
    std::string out;
    return table.cell_text_get(out, row, COLUMN_MACRO);
}

void MacroManagerWindow::save()
{
    // Must come before the cells are read, or text still being typed in a cell would not be
    // stored.
    table.cell_edit_commit();
    const int n = table.row_count();
    // Slots past the new count drop out of the store's range. After one of 14 rows is deleted, 13
    // is stored and slots 0 to 12 are rewritten.
    macros_count_set(n);
    for (int i = 0; i < n; ++i) {
        const std::string text = macro_text(i);
        String s;
        s.set(text.data(), int(text.size()));
        (void)macro_write(i, s);
    }
}

// The new slot exists only in the table until save() runs. The focus goes to its macro cell so
// that the keystrokes can be typed at once.
void MacroManagerWindow::slot_add()
{
    const int row = table.row_add();
    if (row < 0)
        return;
    table.cell_text_set(row, COLUMN_SLOT, std::to_string(row).c_str());
    (void)table.cell_focus(row, COLUMN_MACRO, 0);
    table.feature_buttons_update();
}

void MacroManagerWindow::slot_delete()
{
    const int row = table.current_row_get();
    // A negative row, meaning no current row, is also below 11 and takes this branch.
    if (row < MACRO_FIXED_SLOTS) {
        (void)system_sound_play("SystemHand");
        return;
    }
    (void)table.row_delete_current(0);
    // The rows after the deleted one have moved up, so the slot texts are written again: with slot
    // 12 deleted, the old 13 becomes 12.
    for (int i = 0; i < table.row_count(); ++i)
        table.cell_text_set(i, COLUMN_SLOT, std::to_string(i).c_str());
    table.feature_buttons_update();
    table.invalidate();
}

void MacroManagerWindow::slot_choose(bool record)
{
    const int row = table.current_row_get();
    if (row < 0 || row >= table.row_count()) {
        (void)system_sound_play("SystemHand");
        return;
    }
    // The slot is played or recorded after the window has closed, from the store, so the edits
    // have to be there first.
    save();
    // Slot 5 gives 6 to play and -6 to record; slot 0 gives 1 and -1. Neither form can yield 0,
    // which stays free for "nothing chosen".
    result = record ? ~row : row + 1;
    destroy(CLOSE_ASK);
}

void MacroManagerWindow::command(int32_t id)
{
    switch (id) {
    case COMMAND_OK:
        save();
        result = 0;
        destroy(CLOSE_ASK);
        return;
    case COMMAND_CANCEL:
        result = 0;
        destroy(CLOSE_ASK);
        return;
    case MACRO_COMMAND_ADD: slot_add(); return;
    case MACRO_COMMAND_DELETE: slot_delete(); return;
    case MACRO_COMMAND_PLAY: slot_choose(false); return;
    case MACRO_COMMAND_RECORD: slot_choose(true); return;
    default: TableWindow::command(id);
    }
}

int32_t macro_manager_run(WindowBase* parent)
{
    MacroManagerWindow w;
    // A window that could not be prepared answers 0, the same as Cancel.
    if (!w.prepare(parent, nullptr, k_style))
        return 0;
    // prepare leaves -1, which here would mean "record into slot 0".
    w.result = 0;
    // The columns share the width by their factors (the macro text the most).
    return w.run(1);
}

} // namespace kx
