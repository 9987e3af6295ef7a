#pragma once
// The Folder Properties dialog: one folder's name, local storage,
// alphabetized subfolders, view (viewer type, email viewer location, header
// display) and quota (maximum age and count). The dialog works on copies:
// FolderProperties holds the values as the controls show them, loading
// fills it from the folder, the name check runs on it on OK, and only a
// confirmed run writes it back. The window binds its controls to it; the
// engine runs without a display.
//
// GUI thread only.

#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>

namespace kx {
class CheckboxControl;
class ComboboxControl;
class Editbox;
class FolderEditControl;
class Control;
class GroupboxControl;
class TreeControlBranch;
class WindowBase;
} // namespace kx

namespace ostrel {

class LayoutPreviewControl;
class MailboxControl;

struct FolderProperties {
    // What the folder allows.
    bool name_enabled = false;    // user folders and subfolders only
    bool storage_enabled = false; // top-level folders only
    bool limits_apply = true;     // not the Outbox nor the Quarantine
    // The fields.
    kx::String name;
    kx::String storage; // absolute
    bool sorted = false;
    int32_t viewer_type = 1;
    int32_t layout = 3;
    bool show_headers = true;
    bool use_max_age = false;
    kx::String max_age;
    bool use_max_count = false;
    kx::String max_count;
};

// The folder's values into the fields; sorted is the branch's mark (with
// no branch: the tree's default, unsorted).
void folder_properties_load(FolderProperties& p, const MailboxControl& folder, const kx::TreeControlBranch* branch);
// The message of the name check (made even when the field is disabled);
// null when the name is good.
const char* folder_properties_check(const FolderProperties& p);
// The fields back into the folder (only after OK). True when the branch's
// sort mark must be toggled (it differs from the field).
bool folder_properties_save(const FolderProperties& p, MailboxControl& folder, const kx::TreeControlBranch* branch);

class FolderPropertiesWindow : public kx::DialogWindow {
public:
    // Without the quota the Quota group is not built (the Outbox and the
    // Quarantine).
    explicit FolderPropertiesWindow(bool with_quota = true);

    FolderProperties values;
    kx::GroupboxControl* folder_group = nullptr;
    kx::GroupboxControl* view_group = nullptr;
    kx::GroupboxControl* quota_group = nullptr;
    kx::Editbox* name_field = nullptr;
    kx::FolderEditControl* storage_field = nullptr;
    kx::CheckboxControl* sort_box = nullptr;
    kx::ComboboxControl* viewer_type_field = nullptr;
    kx::ComboboxControl* layout_field = nullptr;
    kx::CheckboxControl* headers_box = nullptr;
    // The folder pane's arrangement as the three View fields choose it.
    LayoutPreviewControl* preview = nullptr;
    kx::CheckboxControl* max_age_box = nullptr;
    kx::Editbox* max_age_field = nullptr;
    kx::CheckboxControl* max_count_box = nullptr;
    kx::Editbox* max_count_field = nullptr;

    // Runs the dialog on the folder: true on OK, with the folder holding
    // the new values (and its branch's sort mark toggled when changed).
    bool run_on(kx::WindowBase* parent, MailboxControl& folder, kx::TreeControlBranch* branch);
    // Runs the dialog on the folder's values: true on OK, with values as
    // the user left them; the folder is not changed.
    bool run_values(kx::WindowBase* parent, const MailboxControl& folder, const kx::TreeControlBranch* branch);

    // The controls from values, and back.
    void controls_load();
    void controls_read();
    bool on_ok() override;
    // The preview again from the View fields.
    void preview_draw();
    void combobox_changed(kx::ComboboxControl* combo, int32_t reason) override;
    void checkbox_changed(kx::Control* c, bool on) override;

    // "propdlg.dat" in the folder's local storage; empty when the field is
    // blank or names no folder (no view state then).
    kx::String state_path() const;
    // The window's position, its keyed controls' view state and the
    // storage field's history, in record 2 of that file.
    void view_state(bool saving);
};

// "Folder Properties" on the selected folder (the command 16405): the
// properties loop of the folder commands (folder_properties).
void folder_properties_selected();
// What runs the dialog: true on OK, with values (loaded from the folder)
// as the user left them; the folder itself is not changed. Tests replace
// it (null: the window).
using FolderPropertiesRunner = bool (*)(kx::WindowBase* parent, const MailboxControl& folder,
                                        const kx::TreeControlBranch* branch, FolderProperties& values);
FolderPropertiesRunner folder_properties_runner_set(FolderPropertiesRunner runner);
// Runs the dialog through the runner.
bool folder_properties_dialog(kx::WindowBase* parent, const MailboxControl& folder,
                              const kx::TreeControlBranch* branch, FolderProperties& values);

} // namespace ostrel
