#pragma once
// ContactListPane: the address book on the main window's "Contacts" branch.
// A row of command buttons, the sorted list of display names with its find
// box, and the editor of the selected contact on five tab pages. What the
// pane holds apart from its controls is a ContactList over the client's one
// store; the controls mirror its entries and editor values, and values move
// between them only at the list's editor_sync moments.
//
// GUI thread only.

#include "client/contacts/contact_editing.h"
#include "client/contacts/contact_list.h"
#include "controls/edit/kx_editbox.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_splitter.h"
#include "controls/kx_text_control.h"
#include "controls/pickers/kx_date_edit.h"
#include "draw/image/kx_dib.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_item_bar.h"
#include "controls/table/kx_table.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class ContactListPane;
struct ContactPaneValues;

inline constexpr int32_t COMMAND_CONTACT_ADD = 16444;
inline constexpr int32_t COMMAND_CONTACT_DELETE = 16445;
inline constexpr int32_t COMMAND_CONTACT_COMPOSE = 16446;
inline constexpr int32_t COMMAND_CONTACT_COMPOSE_TEMPLATE = 16489;
inline constexpr int32_t COMMAND_CONTACT_COMPOSE_EMAIL2 = 16503;
inline constexpr int32_t COMMAND_CONTACT_COMPOSE_EMAIL2_TEMPLATE = 16462;
inline constexpr int32_t COMMAND_CONTACT_COMPOSE_ASSISTANT = 16565;
inline constexpr int32_t COMMAND_CONTACT_NAMES_SWAP = 16495;
inline constexpr int32_t COMMAND_CONTACT_FIND = 16505;
inline constexpr int32_t COMMAND_CONTACT_FIND_NEXT = 16506;
inline constexpr int32_t COMMAND_CONTACT_MAP_HOME = 16541;
inline constexpr int32_t COMMAND_CONTACT_MAP_WORK = 16542;
inline constexpr int32_t COMMAND_PORTRAIT_PASTE = 16561;
inline constexpr int32_t COMMAND_PORTRAIT_BROWSE = 16562;
inline constexpr int32_t COMMAND_PORTRAIT_RESET = 16563;
inline constexpr int32_t COMMAND_CONTACT_RENAME = 16575;
inline constexpr int32_t COMMAND_CONTACT_FAVORITES = 16576;

// The list of display names: its selection moves the editor.
class ContactNameList : public kx::Listbox {
public:
    ContactListPane* pane = nullptr;
    void child_changing(kx::Listbox* list, int32_t code) override;
    bool child_changed(kx::Listbox* list, int32_t code) override;
    // "Add contact", and with a selection "Delete contact", "Rename
    // contact" and "Compose", before the list's own entries.
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int id) override;
    // Delete without Shift, Ctrl or Alt deletes the selected contact.
    bool key_down(uint32_t key, uint32_t modifiers) override;
};

// A field's editor: the commands of its buttons and menu that are the
// pane's (compose, swap names) go to the pane; a date editor's change
// recomputes the date texts.
template <class Base>
class ContactFieldControl : public Base {
public:
    ContactListPane* pane = nullptr;
    bool swap_entry = false; // "Swap first/last name" in the context menu
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int id) override;
    void change_end() override;
};
using ContactFieldEdit = ContactFieldControl<kx::Editbox>;
using ContactFieldDate = ContactFieldControl<kx::DateEditControl>;

// A field's combobox; the Groups box takes the store's groups each time
// its list is about to open.
class ContactFieldCombo : public ContactFieldControl<kx::ComboboxControl> {
public:
    bool groups = false;
    void combo_list_shown(kx::ComboboxControl* combo, bool open) override;
};

// The find box, remembering the texts searched for: its two feature
// buttons run the find and its continuation.
class ContactFindBox : public kx::HistoryComboboxControl {
public:
    ContactListPane* pane = nullptr;
    bool command_dispatch(int32_t command) override;
};

// A button of the pane: a press runs the pane's command.
class ContactPaneButton : public kx::ButtonControl {
public:
    ContactListPane* pane = nullptr;
    int32_t pane_command = 0;
    bool click_hook() override;
};

// The custom fields' table: its two columns share its width whenever that
// changes.
class CustomFieldsTable : public kx::TableControl {
public:
    void layout() override;

private:
    int fitted_width_ = 0;
    bool fitting_ = false;
};

// The selected contact's portrait; the default picture when it has none.
class PortraitControl : public kx::ImageControl {
public:
    kx::DIB picture;
    kx::DIB* picture_dib_get() override
    {
        return picture.is_empty() ? &portrait_default_picture() : &picture;
    }
};

class ContactListPane : public kx::GroupboxControl {
public:
    explicit ContactListPane(AddressBook& book);
    ~ContactListPane() override;
    ContactListPane(const ContactListPane&) = delete;
    ContactListPane& operator=(const ContactListPane&) = delete;

    ContactList model;
    kx::GroupboxControl list_group; // "Contact List"
    ContactNameList list;
    ContactFindBox find_box;
    kx::SplitterControl splitter; // between the list and the editor ("ContactSplitter")
    kx::ItemBarControl pages;
    // The Custom page: one row per custom field, its name and value.
    CustomFieldsTable custom_table;
    // The texts beside Birthday, Anniversary and Deceased.
    kx::TextControl* date_texts[3] = {};
    PortraitControl portrait;
    ContactPaneButton* portrait_buttons[3] = {}; // Paste, Browse, Reset
    // The web map service's query address the map buttons open.
    std::string map_service = CONTACT_MAP_SERVICE_DEFAULT;
    // The folder of the last portrait file chosen ("PortraitBrowseFP").
    kx::String portrait_browse_path;
    // The control that edits each field: an Editbox (or a combobox or date
    // box), a CheckboxControl, or for the custom fields the table.
    kx::Control* field_controls[CONTACT_FIELD_COUNT] = {};
    std::vector<std::unique_ptr<kx::Control>> owned;

    // list_fill: the model's entries rebuilt and shown, the editor loaded.
    void list_fill();
    // The editor's controls into the model's values, and back.
    void controls_to_editor();
    void editor_to_controls();
    // The list shows the model's entries and selection again.
    void list_show();
    // The list's selection moved to a position (the editor stored first).
    void list_select(int position);
    // The editor's controls stored into the selected contact, the controls
    // left as they are (the caret and the undo steps of the field being
    // typed in stay); a changed name re-sorts the list.
    void editor_store();
    // A digest of what the controls show that the selected contact does
    // not hold (each such field and its text); 0 when they show it as it
    // is, or no contact is selected.
    uint64_t editor_unstored_digest();
    // The pane's commands; false when the command is not the pane's or it
    // could not run (no selection: the caller beeps).
    bool command_run(int32_t command);
    // contact_create with a name: the new contact selected and shown.
    int contact_create(const kx::String& name_w);
    // The find with the find box's text; the hit's page shown and its text
    // selected in its editbox. False without a hit.
    bool contact_find(bool continue_search);
    // The portrait of the edited name shown (none: nothing), the picture
    // and its buttons enabled exactly when a contact is selected.
    void portrait_show();
    // The portrait commands: paste (one file of the clipboard, else its
    // picture), browse, reset. Nothing without a selection.
    void portrait_command(int32_t command);
    // map_open: the home (or company) address shown in the map service;
    // false (the caller beeps) when its first street line is empty.
    bool map_open(bool home);
    // The settings the pane keeps (contacts_settings_exchange): taken when
    // the pane is made and when the settings are read, given back before a
    // save.
    void values_take(const ContactPaneValues& values);
    void values_give(ContactPaneValues& values);
    // The editbox of a field; null for the checkboxes and the table.
    kx::Editbox* field_edit(int field) const;
    // The age and years texts beside the three dates, from the dates the
    // editor shows and today's date; the Other page laid out again.
    void date_texts_update();
    // The date texts for a day (year, month 1-12, day 1-31).
    void date_texts_for(int year, int month, int day);

private:
    bool syncing_ = false;
    // The text each Gender and date control showed after the last load: a
    // control left as it was keeps the contact's value, so a value these
    // controls cannot show (a date written "1970-05-09", a gender "X") is
    // never lost by looking at the contact.
    std::u16string loaded_text_[CONTACT_FIELD_COUNT];
    void build();
    void field_control_add(int page, int field, const char* key, const char* label, uint32_t flags);
};

// The pane of the client's main window, once made; null before.
ContactListPane* contact_list_pane();
void contact_list_pane_register(ContactListPane* pane);

} // namespace ostrel
