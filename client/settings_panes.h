#pragma once
// The panes of the navigation tree's settings branches that hold the spam
// lists: "Curses" (the curse list and its penalties) and "Trusted" (the
// trusted addresses with their two check boxes, and the trusted domains).
//
// Each field is bound to a setting of ClientSettings by its key: a user's
// edit writes the setting at once (the list's changed mark set, so the
// next scorer configuration hands it over), and a setting changed
// elsewhere (a command that adds a curse or a trusted address, a load of
// client.dat) reaches the field at the pane's next sync. The main window
// builds a pane the first time its branch is selected and syncs the shown
// pane on its timer.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {
class Menu;
}

namespace ostrel {

class ClientSettings;

// A context-menu entry a field adds after its own entries.
struct PaneMenuEntry {
    const char* text;
    int32_t command;
};

// A field showing a text setting.
class SettingEdit : public kx::Editbox {
public:
    ClientSettings* settings = nullptr;
    const char* key = nullptr;
    // The list's changed mark this field sets on an edit (null: none).
    bool* changed_mark = nullptr;
    std::vector<PaneMenuEntry> menu_entries;
    // The setting's text as the field last showed or wrote it.
    kx::String mirrored;

    // The field takes the setting's text when it changed elsewhere.
    void sync();
    void change_after(kx::Control* changed) override;
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;

private:
    bool syncing_ = false;
};

// A check box showing a flag setting.
class SettingCheck : public kx::CheckboxControl {
public:
    ClientSettings* settings = nullptr;
    const char* key = nullptr;

    void sync();
    bool checked_set(bool checked, uint32_t flags) override;
    using kx::CheckboxControl::checked_set;

private:
    bool syncing_ = false;
};

// One settings pane: its controls, laid out in rows by the group.
class SettingsPane : public kx::GroupboxControl {
public:
    SettingsPane();
    ~SettingsPane() override;

    bool built = false;
    std::vector<std::unique_ptr<kx::Control>> owned;
    std::vector<SettingEdit*> edits;
    std::vector<SettingCheck*> checks;

    // Controls made for the pane and kept by it; added in rows with
    // item_add by the builder.
    kx::TextControl* heading_add(const char* text, kx::Icon* icon);
    kx::TextControl* text_add(const char* text);
    SettingEdit* edit_add(ClientSettings& settings, const char* key, bool multiline, bool* changed_mark);
    SettingCheck* check_add(ClientSettings& settings, const char* key, const char* text);
    kx::DividerControl* divider_add();

    // The edit or check box of a key; null for none.
    SettingEdit* edit_of(const char* key) const;
    SettingCheck* check_of(const char* key) const;

    // Every field takes its setting when it changed elsewhere.
    void sync();
};

} // namespace ostrel
