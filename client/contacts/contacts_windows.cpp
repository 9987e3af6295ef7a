// The address book's import and export windows (see contacts_windows.h).

#include "client/contacts/contacts_windows.h"
#include "client/contacts/contacts_system_import.h"

#include "client/contacts/contact_editing.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "controls/pickers/kx_file_edit.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_table_window.h"
#include "dialogs/kx_tree_choice_window.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Called by field_map_edit with the window after it is shown and before its loop runs; empty when
// no one has set it.
FieldMapShownHook g_field_map_shown;

constexpr int32_t k_clear_command = 16580; // the "Maps To..." column's clear button

// Pairs of label and pattern, each ended by a NUL. The literal is 25 bytes with its implied
// terminator; contacts_export passes 24, which keeps both written NULs. A plain C-string copy
// would stop after the label.
constexpr const char k_csv_filter[] = "CSV Files (*.csv)\0*.csv\0";

// The table window of the field map, filled from map.
class FieldMapWindow : public TableWindow {
public:
    // Lays out one row for each CSV column, in file order, so row r stands for columns entry r and
    // map entry r. The second cell holds a field's label, not its number; field_map_row_field
    // turns it back.
    void build(const Vector<int, true>& map, const Vector<String, false>& columns)
    {
        icon_set(message_stock_icon("Import"));
        caption_text_set(FIELD_MAP_CAPTION);
        size_request_set(109.2, 38.0);
        help_topic = String::from_cstr(IMPORT_HELP_TOPIC);
        TableControl& t = table;
        (void)t.column_add("CSV Column Name", TABLE_COLUMN_READ_ONLY, 0, 1.0);
        (void)t.column_tip_set(0, "The name of each column in the CSV file.");
        TableColumn* maps = t.column_add("Maps To...", 0, 0, 1.0);
        (void)t.column_tip_set(1, "Determines which field in the Address Book that the CSV column is imported into.");
        // The list is filled only if the column's cell editor really is a combobox.
        if (auto* box = dynamic_cast<ComboboxControl*>(maps->control_template)) {
            box->list_mode_set();
            std::vector<int> order;
            for (int i = 0; i < CONTACT_FIELD_COUNT; ++i)
                order.push_back(i);
            // Only the order of display is sorted by label; each entry still carries its field
            // index i as its value.
            std::sort(order.begin(), order.end(), [](int a, int b) {
                return std::strcmp(contact_fields[a].label, contact_fields[b].label) < 0;
            });
            for (int i : order)
                (void)box->entry_add(contact_fields[i].label, i, nullptr, 0);
        }
        (void)t.feature_button_add("Clear", k_clear_command,
                                   "Clear the selection.  Use this when you don't want to import the field.", nullptr,
                                   TABLE_BUTTON_NEEDS_CURRENT, nullptr, nullptr);
        t.row_count_set(columns.count, 0, 0, 0);
        for (int r = 0; r < columns.count; ++r) {
            (void)t.cell_text_set(r, 0, columns.at(r)->data ? columns.at(r)->data : "");
            // A column beyond the end of the map counts as unmapped, like -1, and its cell stays
            // blank.
            const int f = r < map.count ? *map.at(r) : -1;
            if (f >= 0 && f < CONTACT_FIELD_COUNT)
                (void)t.cell_text_set(r, 1, contact_fields[f].label);
        }
        (void)ok_button_add();
        (void)cancel_button_add();
        (void)help_button_add();
    }

    void command(int32_t id) override
    {
        if (id == k_clear_command) {
            // A negative row means that none is current, and there is nothing to clear. The
            // emptied cell reads back as -1, so that column is not imported.
            const int row = table.current_row_get();
            if (row >= 0) {
                (void)table.cell_text_set(row, 1, "");
                table.invalidate();
            }
            return;
        }
        // Other commands, OK and Cancel among them, must reach the base class or the dialog would
        // not react to them.
        TableWindow::command(id);
    }
};

} // namespace

// Finds the field whose label the cell shows. The comparison is exact and the first match wins, so
// field labels need to be distinct. An empty or unknown text gives -1.
int field_map_row_field(TableWindow& w, int row)
{
    std::string label;
    w.table.cell_text_get(label, row, 1);
    for (int i = 0; i < CONTACT_FIELD_COUNT && !label.empty(); ++i)
        if (label == contact_fields[i].label)
            return i;
    return -1;
}

// Returns the hook it replaces, so a caller can put the former one back afterwards.
FieldMapShownHook field_map_shown_hook_set(FieldMapShownHook hook)
{
    FieldMapShownHook old = std::move(g_field_map_shown);
    g_field_map_shown = std::move(hook);
    return old;
}

bool field_map_edit(Vector<int, true>& map, const Vector<String, false>& columns, WindowBase* parent, int banner_id)
{
    (void)banner_id; // the import windows carry no banner pictures here
    // The user edits a copy; map is written only after a choice without duplicates was accepted,
    // so Cancel leaves it untouched.
    Vector<int, true> choices;
    for (int i = 0; i < map.count; ++i)
        choices.add(*map.at(i));
    for (;;) {
        // Each round builds a new window from choices. As these are updated before the duplicate
        // check, the user gets the rejected mapping back to correct and not the original one.
        FieldMapWindow w;
        w.build(choices, columns);
        if (!w.show(parent, FIELD_MAP_TITLE))
            return false;
        if (g_field_map_shown)
            g_field_map_shown(w);
        const int32_t result = w.run(1);
        if (result != COMMAND_OK && result != 1)
            return false;
        // Both bounds are needed: choices may be shorter or longer than the table. Entries without
        // a row keep their value.
        for (int r = 0; r < choices.count && r < w.table.row_count(); ++r)
            *choices.at(r) = field_map_row_field(w, r);
        // Gives the index of a field chosen for two columns, or a negative number when there is
        // none. The index is used for the label in the message.
        const int twice = field_map_duplicate(choices);
        if (twice < 0)
            break;
        char text[256];
        (void)std::snprintf(text, sizeof text, FIELD_MAP_TWICE_TEXT, contact_fields[twice].label);
        message_box(IMPORT_CONTACTS_TITLE, text, MESSAGE_BOX_ERROR, parent, message_stock_icon("Import"));
    }
    for (int i = 0; i < map.count && i < choices.count; ++i)
        *map.at(i) = *choices.at(i);
    return true;
}

void ContactWindowsUi::error_show(const char* text) { message_box("Error", text, MESSAGE_BOX_ERROR, parent_, nullptr); }

bool ContactWindowsUi::field_map_edit(Vector<int, true>& map, const Vector<String, false>& columns, int banner_id)
{
    // The qualified name is needed: inside the class, the plain name would find this member
    // instead of the free function.
    return ostrel::field_map_edit(map, columns, parent_, banner_id);
}

bool ContactWindowsUi::reset_confirm()
{
    return message_box_ok_cancel(IMPORT_CONTACTS_TITLE, IMPORT_RESET_CONFIRM_TEXT, MESSAGE_BOX_WARNING, parent_,
                                 message_stock_icon("Import"));
}

void ContactWindowsUi::import_result_show(int total, int added, int updated)
{
    const String text = import_result_text(total, added, updated);
    message_box(IMPORT_CONTACTS_TITLE, text.data, MESSAGE_BOX_INFORMATION, parent_, message_stock_icon("Import"));
}

bool contacts_export(AddressBook& book, String& export_path, const String& import_path, WindowBase* parent)
{
    // With no export made yet, the last import path becomes the suggestion. This is written to the
    // caller's string, so it stays even if the dialog is cancelled.
    if (export_path.length == 0)
        export_path = import_path;
    // The dialog works on a copy, so cancelling does not alter the remembered path with a
    // half-made choice.
    String path = export_path;
    String filter;
    filter.set(k_csv_filter, int(sizeof k_csv_filter - 1));
    if (!file_dialog_show_narrow(parent, FILE_DIALOG_SAVE, path, filter, String::from_cstr("csv"),
                                 String::from_cstr(EXPORT_CONTACTS_TITLE)) ||
        path.length == 0)
        return false;
    // Remembered before the write, so after a failed export the next attempt suggests the same
    // file.
    export_path = path;
    if (!contacts_export_to(book, path.data)) {
        message_box("Error", EXPORT_FAILED_TEXT, MESSAGE_BOX_ERROR, parent, nullptr);
        return false;
    }
    String path_w;
    (void)string_to_wide(path, path_w, 0);
    // Each char becomes one UTF-16 unit, which is right for ASCII texts only; a multi-byte
    // character in these constants would come out as several wrong units.
    const std::u16string done(EXPORT_DONE_TEXT, EXPORT_DONE_TEXT + std::strlen(EXPORT_DONE_TEXT));
    const std::u16string title(EXPORT_CONTACTS_TITLE, EXPORT_CONTACTS_TITLE + std::strlen(EXPORT_CONTACTS_TITLE));
    (void)export_result_show(parent, path_w, done.c_str(), title.c_str(), message_stock_icon("Export"),
                             EXPORT_NO_COMPRESSION);
    return true;
}

// --- The import wizard ---

ImportWizard::ImportWizard()
{
    // Controls appear in the order in which they are added, so the sequence of calls below is the
    // layout. The members kept here are read by on_ok and contacts_import_run.
    icon_set(message_stock_icon("Import"));
    size_request_set(93.6, 19.0);
    help_topic = String::from_cstr(IMPORT_HELP_TOPIC);
    TextControl* heading = form.text_add(FORM_NEW_ROW, IMPORT_WIZARD_HEADING);
    heading->title_style_set();
    from_system = form.radio_add(FORM_NEW_ROW, "From system address book");
    from_system->tips_set("From System Address Book",
                          "If checked, the contacts will be imported directly from the system address book "
                          "(using MAPI).",
                          nullptr, 0);
    from_csv = form.radio_add(FORM_NEW_ROW, "From a .CSV file");
    from_csv->tips_set("From a .CSV File", "If checked, the contacts will be imported from a .CSV file.", nullptr,
                       0);
    // Group numbers tie radio buttons together: 1 is the source, 2 the merge mode further down.
    // With a shared number, choosing a source would clear the merge mode.
    from_system->group = from_csv->group = 1;
    from_system->value = 0;
    from_csv->value = 1;
    // The caption keeps its own width: the row's room goes to the field.
    (void)form.text_add(FORM_NEW_ROW | FORM_INDENT | FORM_FIXED_WIDTH, "File: ");
    file = form.file_edit_add(0);
    file->filter_set("CSV Files (*.csv)", "csv");
    file->tips_set("Import File", "Enter the path and filename of the Address Book file to be imported.", nullptr,
                   0);
    form.group_start(FORM_NEW_ROW, "Merge Mode");
    // The row order fixes the meaning of merge[i]: 0 updates, 1 duplicates, 2 resets.
    // contacts_import_run uses these positions when it sets and reads the buttons, so reordering
    // the rows means changing it too. They are positions, not the merge mode constants.
    static const char* const k_merge[3][3] = {
        {"Update (overwrites existing contacts)", "Merge Mode: Update",
         "If checked, when a contact already exists, the imported data will update the existing data."},
        {"Duplicate (creates a duplicate contact if one already exists)", "Merge Mode: Duplicate",
         "If checked, imported data always goes into a new contact, even if a contact by the same name already "
         "exists."},
        {"Reset (deletes all existing contacts first)", "Merge Mode: Reset",
         "If checked, all contacts in the Address Book are deleted before the import takes place."},
    };
    for (int i = 0; i < 3; ++i) {
        merge[i] = form.radio_add(FORM_NEW_ROW, k_merge[i][0]);
        merge[i]->tips_set(k_merge[i][1], k_merge[i][2], nullptr, 0);
        merge[i]->group = 2;
        merge[i]->value = i;
    }
    form.container_end();
    (void)form.spacer_add(1.0);
    ButtonControl* ok =
        standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_HELP | FORM_BUTTONS_SPACER);
    if (ok)
        (void)ok->text_set("Import");
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

namespace {

String missing_file_text(const String& path)
{
    std::string text = "The file \"";
    text += path.data ? path.data : "";
    text += "\" does not exist.";
    return String::from_cstr(text.c_str());
}

} // namespace

// False lets the normal OK handling go on; true means the press was dealt with here and the wizard
// stays open. The system source needs no file and passes at once.
bool ImportWizard::on_ok()
{
    // A path that names no file is said at once and the wizard stays, with
    // what the user chose and typed, so that the path can be put right.
    if (!from_csv || !file || !from_csv->is_checked())
        return false;
    const String path = file->full_path_get();
    if (path.length > 0 && path_exists(path.data))
        return false;
    // The message box runs its own message loop, in which the wizard may be closed. The reference
    // tells whether it still exists before the focus goes back to the file field.
    const WindowRef self(this);
    kx::message_box("Error", missing_file_text(path).data, MESSAGE_BOX_ERROR, this, message_stock_icon("Import"));
    if (self.alive() && hwnd)
        control_focus(file, true);
    return true;
}

namespace {

// A string of blanks, tabs and line ends counts as empty, as does one of length 0, whose data is
// not read.
bool has_text(const String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (s.data[i] != ' ' && s.data[i] != '\r' && s.data[i] != '\n' && s.data[i] != '\t')
            return true;
    return false;
}

} // namespace

// Fills the wizard from state, runs it, copies the answers back to state and then imports from the
// system or from the file. Cancelling returns false with state unchanged.
bool contacts_import_run(AddressBook& book, ContactImportState& state, WindowBase* parent)
{
    if (!parent)
        return false;
    ImportWizard d;
    d.from_csv->checked_set(true, CHECKED_SET_QUIET);
    // The files imported before, one a line (UTF-16, CR LF after each).
    if (state.import_history.length >= 2) {
        const std::u16string all(state.import_history.data_w(), size_t(state.import_history.length / 2));
        std::vector<std::u16string> entries;
        size_t at = 0;
        while (at < all.size()) {
            // For "a.csv", CR LF, "b.csv", CR LF, the first end is 5 and at becomes 7, then end is
            // 12 and at 14, the full size, which stops the loop. A last line without CR LF runs to
            // the end of the text.
            size_t end = all.find(u"\r\n", at);
            if (end == std::u16string::npos)
                end = all.size();
            // Blank lines give no entry.
            if (end > at)
                entries.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        d.file->entries_add_wide(entries, 0);
    }
    // Without a usable import path, the last export file is suggested.
    d.file->path_set(has_text(state.import_path) ? state.import_path.data : state.export_path.data);
    const bool any = book.count > 0;
    // Maps the stored mode to the button's position, with Duplicate for any other value. The merge
    // buttons are checked and enabled only if the book holds contacts, since there is nothing to
    // merge with in an empty one.
    const int checked = state.merge_mode == CONTACT_MERGE_RESET ? 2 : state.merge_mode == CONTACT_MERGE_UPDATE ? 0 : 1;
    for (int i = 0; i < 3; ++i) {
        d.merge[i]->checked_set(any && i == checked, CHECKED_SET_QUIET);
        d.merge[i]->enabled_set(any);
    }
    if (!d.create(parent, IMPORT_CONTACTS_TITLE))
        return false;
    const WindowRef self(&d);
    d.show();
    // The wizard may be gone when the loop ends, so its controls are read only if it is still
    // alive.
    if (prompt_window_loop(d) != DIALOG_RESULT_OK || !self.alive())
        return false;

    // Duplicate is the starting value, so it also holds when no merge button is checked, as
    // happens with an empty book.
    state.merge_mode = CONTACT_MERGE_DUPLICATE;
    if (d.merge[0]->is_checked())
        state.merge_mode = CONTACT_MERGE_UPDATE;
    if (d.merge[2]->is_checked())
        state.merge_mode = CONTACT_MERGE_RESET;
    // History, source and path are taken from the controls before close_and_clear closes the
    // wizard.
    d.file->history_text_get(state.import_history);
    const bool system = d.from_system->is_checked();
    const String path = d.file->full_path_get();
    const uint32_t owner = parent->hwnd_get();
    d.close_and_clear();

    if (system) {
        // This branch ends here, so a system import leaves the remembered import path as it was.
        ContactWindowsUi ui(parent);
        return contacts_import_system_run(book, state.merge_mode, ui, owner);
    }

    // The file gone since Import was pressed.
    if (path.length == 0 || !path_exists(path.data)) {
        message_box("Error", missing_file_text(path).data, MESSAGE_BOX_ERROR, parent, message_stock_icon("Import"));
        return false;
    }
    // Set only after the file was found to exist, so a mistyped path does not replace the
    // remembered one.
    state.import_path = path;
    ContactWindowsUi ui(parent);
    (void)book.load(path.data, true, state.merge_mode, &ui, state.banner_id);
    return true;
}

} // namespace ostrel
