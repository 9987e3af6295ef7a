#pragma once
// The address book's import and export windows: the field map of an
// import, the reset question, the result message, and the export through
// the save dialog. ContactWindowsUi hands them to AddressBook::load.

#include "client/contacts/address_book.h"
#include "dialogs/kx_dialog_window.h"

#include <functional>

namespace kx {
class FileEditControl;
class RadioControl;
class TableWindow;
class WindowBase;
} // namespace kx

namespace ostrel {

inline constexpr const char* FIELD_MAP_TITLE = "Import Contacts:  Field Map";
inline constexpr const char* FIELD_MAP_CAPTION =
    "Here you may control how each column in the CSV file maps to a field in the Address Book.";
inline constexpr const char* IMPORT_HELP_TOPIC = "import contacts";

// The windows of an import, owned by parent.
class ContactWindowsUi : public ContactStoreUi {
public:
    explicit ContactWindowsUi(kx::WindowBase* parent) : parent_(parent) {}
    void error_show(const char* text) override;
    bool field_map_edit(kx::Vector<int, true>& map, const kx::Vector<kx::String, false>& columns,
                        int banner_id) override;
    bool reset_confirm() override;
    void import_result_show(int total, int added, int updated) override;

private:
    kx::WindowBase* parent_;
};

// The field map window: one row per CSV column, its name and the field it
// feeds (a drop-down of the fields' labels, sorted, with a button that
// clears the choice). OK with a field chosen twice says so and shows the
// window again as the user left it. False when the user cancels; else map
// holds the choices (-1 for a cleared one).
bool field_map_edit(kx::Vector<int, true>& map, const kx::Vector<kx::String, false>& columns,
                    kx::WindowBase* parent, int banner_id);
// Called with each field map window once it is shown (tests answer it).
using FieldMapShownHook = std::function<void(kx::TableWindow&)>;
FieldMapShownHook field_map_shown_hook_set(FieldMapShownHook hook);
// The field a row of the window names (-1 for an empty or unknown cell).
int field_map_row_field(kx::TableWindow& w, int row);

// The export command: the save dialog ("Export Contacts", CSV files) at
// export_path (the import path when empty), the store written as plain
// CSV, then the export result or "Failed to export contacts.". The chosen
// path becomes export_path. False when cancelled or failed.
bool contacts_export(AddressBook& book, kx::String& export_path, const kx::String& import_path,
                     kx::WindowBase* parent);

// What the import wizard reads and writes of the contact list pane.
struct ContactImportState {
    int merge_mode = CONTACT_MERGE_DUPLICATE; // "MergeMode"
    kx::String import_path;                   // "ImportFP", 8-bit
    kx::String import_history;                // "ImportCSVHistory": the file box's remembered entries
    kx::String export_path;                   // "ExportFP": the start path when no import path is set
    int banner_id = 0;
};

inline constexpr const char* IMPORT_WIZARD_HEADING = "Where should the contacts be imported from?";

// The wizard's window (tests answer it through the prompt windows' hook).
class ImportWizard : public kx::DialogWindow {
public:
    kx::RadioControl* from_system = nullptr;
    kx::RadioControl* from_csv = nullptr;
    kx::FileEditControl* file = nullptr;
    kx::RadioControl* merge[3] = {}; // Update, Duplicate, Reset
    ImportWizard();
    // Import with "From a .CSV file" and no file at the path: the error,
    // and the wizard stays open.
    bool on_ok() override;
};

// The import wizard: the source (the system address book through the MAPI
// layer, or a CSV file), the merge mode (disabled
// with an empty store, which always imports as duplicate); then the CSV
// file loaded through the field map, the reset question and the result.
// True when an import ran (the caller refills its list).
bool contacts_import_run(AddressBook& book, ContactImportState& state, kx::WindowBase* parent);

} // namespace ostrel
