#pragma once
// The panes of the navigation tree's settings branches: "Settings" (the
// drawer of six folders), "Spam" (the scorer's numbers), "Curses" (the curse
// list and its penalties), "Trusted" (the trusted addresses with their two
// check boxes, and the trusted domains), "Incoming Script" and its "Test".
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

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_log_file_edit.h"
#include "controls/pickers/kx_sound_setting.h"
#include "controls/table/kx_table.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"
#include "core/values/kx_name_value_list.h"
#include "dialogs/kx_font_picker.h"

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace kx {
class Menu;
}

namespace ostrel {

class ClientSettings;
class SettingsPane;

// A context-menu entry a field adds after its own entries.
struct PaneMenuEntry {
    const char* text;
    int32_t command;
};

// A field showing a text setting.
class SettingEdit : public kx::Editbox {
public:
    ClientSettings* settings = nullptr;
    SettingsPane* pane = nullptr; // told of each edit
    const char* key = nullptr;
    // The list's changed mark this field sets on an edit (null: none).
    bool* changed_mark = nullptr;
    std::vector<PaneMenuEntry> menu_entries;
    // The setting's text as the field last showed or wrote it.
    kx::String mirrored;
    // A number field's width in digits (its label and spin buttons come on
    // top); 0: the field takes what its row leaves.
    int32_t width_chars = 0;

    // The field takes the setting's text when it changed elsewhere.
    void sync();
    void change_after(kx::Control* changed) override;
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    int natural_width_get() override;

private:
    bool syncing_ = false;
};

// The field in which Q-Merge text is written (the incoming script): a
// multi-line bound field with tabs and stored word wrap, whose menu offers
// "Insert variable" (11009) and "Insert function" (16451) while it is
// enabled, as do Shift+Alt+Ins and Ctrl+Alt+Ins; F1 on a function's name
// asks for that function's help topic, the name followed by "()".
class TemplateEditbox : public SettingEdit {
public:
    // The interpreter selector whose functions the chooser lists (44: the
    // incoming script's) and the template index of its variables (-1).
    int selector = 44;
    int template_index = -1;

    TemplateEditbox();
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool help_topic_fill(kx::String& topic, kx::String& document) override;
    // "Load Default" (11154): the setting's default replaces the text.
    bool default_load();
    // A word range [start, end) moved past every template tag (from "[["
    // up to the next "]]", or the text's end) that begins at or before its
    // start, and cut before the first tag that begins inside it; true when
    // a range outside tags remains. The spell check thus leaves the words
    // inside tags alone.
    bool word_range_filter(int32_t& start, int32_t& end) const;
    bool spell_check_range_adjust(int32_t& position, int32_t& limit) override;
};

// A check box showing a flag setting.
class SettingCheck : public kx::CheckboxControl {
public:
    ClientSettings* settings = nullptr;
    SettingsPane* pane = nullptr;
    const char* key = nullptr;

    void sync();
    bool checked_set(bool checked, uint32_t flags) override;
    using kx::CheckboxControl::checked_set;

private:
    bool syncing_ = false;
};

// "Display toolbar": no setting of its own, it shows and sets whether the
// main window's toolbar is on show.
class ToolbarCheck : public kx::CheckboxControl {
public:
    void sync();
    bool checked_set(bool checked, uint32_t flags) override;
    using kx::CheckboxControl::checked_set;

private:
    bool syncing_ = false;
};

// A drop-down list showing a setting: the chosen entry's id for a choice
// setting, the field's text for a text one (an editable list, where any
// text may be typed).
class SettingChoice : public kx::ComboboxControl {
public:
    ClientSettings* settings = nullptr;
    SettingsPane* pane = nullptr;
    const char* key = nullptr;

    void sync();
    // The setting takes the choice or the text (nothing while syncing).
    void store();
    void change_after(kx::Control* changed) override;

private:
    bool syncing_ = false;
    kx::Var mirrored_;
};

// A colour field showing a colour setting (0x00BBGGRR).
class SettingColour : public kx::ColorEditControl {
public:
    ClientSettings* settings = nullptr;
    SettingsPane* pane = nullptr;
    const char* key = nullptr;

    void sync();
    void changed() override;

private:
    bool syncing_ = false;
};

// What the pickers bound to a setting share: the setting they show.
class SettingBound {
public:
    virtual ~SettingBound() = default;
    ClientSettings* settings = nullptr;
    SettingsPane* pane = nullptr;
    const char* key = nullptr;

    // The picker takes the setting when it changed elsewhere.
    virtual void sync() = 0;
    virtual kx::Control* control() = 0;
};

// A picker of a text setting (the log files' pickers, the font list): the
// text is the setting.
template <class Base> class SettingTextPicker : public Base, public SettingBound {
public:
    // The room the text keeps beside the picker's buttons before its row
    // wraps, in characters; 0: what the picker asks.
    int32_t min_chars = 0;

    void sync() override;
    int natural_width_get() override;
    kx::Control* control() override { return this; }
    void change_after(kx::Control* changed) override;

private:
    bool syncing_ = false;
    kx::String mirrored_;
};

// The receive and send logs' file pickers: relative names are taken from
// the client's data folder, and the log can be viewed.
using SettingLogFile = SettingTextPicker<kx::LogFileEditControl>;
// "Text body font:": a comma-separated list of faces whose browse button
// appends an installed face.
using SettingFontList = SettingTextPicker<kx::FontComboboxControl>;

// The sound picker of a sound setting: the check box is the setting's
// value, the file, the volume and the device its companion entries.
class SettingSound : public kx::SoundSettingControl, public SettingBound {
public:
    void sync() override;
    kx::Control* control() override { return this; }
    // The setting takes the picker's state (nothing while syncing).
    void store();

    bool checked_set(bool checked, uint32_t flags) override;
    using kx::SoundSettingControl::checked_set;
    void subcontrol_checked(kx::Control* c, bool on) override;
    void scrollbar_changed(kx::Control* c, int code) override;
    void change_after(kx::Control* changed) override;
    void combo_changed(kx::ComboboxControl* combo, int32_t reason) override;

private:
    // The setting's entries as a list under the setting's names.
    void setting_to(kx::NameValueList& list) const;
    bool syncing_ = false;
    kx::String mirrored_;
};

// The "Spam Clauses" table: the rows of the clause table shown and edited
// in place ("Where" and "How" chosen from their lists, "What", "Score",
// "CS"), the program's two counts read-only; its menu adds "Find clause"
// and "Find clause/next".
class ClauseTableControl : public kx::TableControl {
public:
    ClauseTableControl();
    ~ClauseTableControl() override;
    ClauseTableControl(const ClauseTableControl&) = delete;
    ClauseTableControl& operator=(const ClauseTableControl&) = delete;
    // The reset to the shipped table, asked first.
    void default_restore() override;
    // The table never counts as being at its default.
    bool is_default() override { return false; }
    // The table shows the clause table's rows when they differ, and its
    // selected row.
    void sync();
    // A cell's value goes into its row of the clause table.
    void cell_store(int row, int column);
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    // The first layout with a width shares it out by the columns' factors.
    void layout() override;
    // The columns' widths by their factors, within the table's width.
    void widths_fit();

private:
    bool filling_ = false;
    bool fitted_ = false;
    int selected_shown_ = -1;
};

// One settings pane: its controls, laid out in rows by the group.
class SettingsPane : public kx::GroupboxControl, public kx::ComboboxOwnerHooks, public kx::TableOwner {
public:
    SettingsPane();
    ~SettingsPane() override;

    bool built = false;
    std::vector<std::unique_ptr<kx::Control>> owned;
    std::vector<SettingEdit*> edits;
    std::vector<SettingCheck*> checks;
    std::vector<SettingChoice*> choices;
    std::vector<SettingColour*> colours;
    // The sound picker, the log files' pickers and the font list.
    std::vector<SettingBound*> pickers;
    // A check box's dependents: enabled only while it is enabled and
    // checked.
    std::vector<std::pair<SettingCheck*, kx::Control*>> dependents;
    // The drawer of the "Settings" pane; null on the others.
    std::unique_ptr<kx::BarDrawer> drawer;
    // The "Display toolbar" box of the drawer; null on the others.
    ToolbarCheck* toolbar = nullptr;
    // The table of the "Clauses" pane; null on the others.
    std::unique_ptr<ClauseTableControl> clauses;
    // Run after a bound control wrote its setting (the main window applies
    // the settings it mirrors); null: nothing more.
    std::function<void()> on_change;

    // Controls made for the pane and kept by it; added in rows with
    // item_add by the builder.
    kx::TextControl* heading_add(const char* text, kx::Icon* icon);
    kx::TextControl* text_add(const char* text);
    SettingEdit* edit_add(ClientSettings& settings, const char* key, bool multiline, bool* changed_mark);
    // A template field bound to a text setting.
    TemplateEditbox* template_edit_add(ClientSettings& settings, const char* key);
    SettingCheck* check_add(ClientSettings& settings, const char* key, const char* text);
    kx::DividerControl* divider_add();
    // Made and kept, not yet placed (the builder places them in a folder
    // or a row of its own).
    SettingChoice* choice_add(ClientSettings& settings, const char* key, bool editable);
    SettingColour* colour_add(ClientSettings& settings, const char* key);
    SettingSound* sound_add(ClientSettings& settings, const char* key, const char* text);
    SettingLogFile* log_file_add(ClientSettings& settings, const char* key);
    SettingFontList* font_list_add(ClientSettings& settings, const char* key);
    kx::TextControl* label_make(const char* text);
    kx::ButtonControl* button_make(const char* text, int32_t command, const char* tip);
    template <typename T> T* keep(T* control)
    {
        owned.emplace_back(control);
        return control;
    }

    // The control of a key; null for none.
    SettingEdit* edit_of(const char* key) const;
    SettingCheck* check_of(const char* key) const;
    SettingChoice* choice_of(const char* key) const;
    SettingColour* colour_of(const char* key) const;
    SettingBound* picker_of(const char* key) const;

    // Every field takes its setting when it changed elsewhere, and its
    // enabled state.
    void sync();
    // Each bound control enabled as its setting's state and its check
    // box's rule say.
    void states_apply();
    // A bound control wrote its setting: the enable states and formats
    // are brought up to date.
    void changed();
    void combo_changed(kx::ComboboxControl* combo, int32_t reason) override;
    // A button of the pane sends its command to the window's commands.
    bool subcontrol_clicked(kx::Control* c) override;
    bool table_cell_changed(kx::TableControl* table, kx::Control* control, int row, int column) override;
};

// The settings pages' own commands ("Load Default" of the tester).
void settings_pages_install();

} // namespace ostrel
