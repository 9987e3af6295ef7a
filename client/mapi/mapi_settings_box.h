#pragma once
// The MAPI settings: whether to name a profile (its name and password),
// whether to name a message store (its name), and the folder path, with
// the drop-down lists filled from MAPI as they open and a folder chooser
// over the store's folder tree. The controls live in the hosting dialog's
// form; the host hands the box its list openings and commands.
//
// And the Import Messages window that hosts it (ImportMapiWindow).
//
// GUI thread only.

#include "client/mapi/mapi_import.h"
#include "dialogs/kx_dialog_window.h"

namespace kx {
class CheckboxControl;
class ComboboxControl;
class Editbox;
class TextControl;
} // namespace kx

namespace ostrel {

inline constexpr int32_t MAPI_BROWSE_COMMAND = 11350;

class MapiSettingsBox {
public:
    // Builds the controls into the form with their texts, tips, limits and
    // settings keys.
    void build(kx::DialogForm& form);
    void enable_states_update(bool enabled);
    void values_set(const MapiImportSettings& s);
    void values_get(MapiImportSettings& s) const;
    void settings_apply(MapiSession& session) const;
    void window_apply(MapiSession& session) const;
    int store_open(MapiSession& session) const;
    int root_open(MapiSession& session) const;
    int folder_open(MapiSession& session) const;
    // A drop-down list opening (true) or closing: the profile or store list
    // is filled afresh.
    void list_opening(kx::ComboboxControl* combo, bool opening);
    // Browse: true when it took the command.
    bool menu_command(int32_t id);
    void folder_choose();
    // Whether the control is one of the two check boxes.
    bool is_switch(const kx::Control* c) const;

    kx::WindowBase* host = nullptr;
    kx::CheckboxControl* use_profile = nullptr;
    kx::TextControl* name_label = nullptr;
    kx::ComboboxControl* profile_name = nullptr;
    kx::TextControl* password_label = nullptr;
    kx::Editbox* password = nullptr;
    kx::CheckboxControl* use_store = nullptr;
    kx::ComboboxControl* store_name = nullptr;
    kx::Editbox* folder_path = nullptr;
};

// "Import Messages" with the settings box: OK gives true.
class ImportMapiWindow : public kx::DialogWindow {
public:
    ImportMapiWindow();
    MapiSettingsBox box;

    bool control_command(kx::Control* button) override;
    // Browse is a feature button of the folder path: the editbox hands its
    // command to the window here and posts nothing, so command() never
    // sees it.
    bool control_command_hook(kx::Control* c, int32_t id) override;
    void combobox_list_shown(kx::ComboboxControl* combo, bool shown) override;
    void command(int32_t id) override;
};

// Runs the window over the settings; false on Cancel.
bool import_mapi_window_run(kx::WindowBase* owner, MapiImportSettings& settings);

} // namespace ostrel
