#pragma once
// ContactList: what the contact list pane holds apart from its controls:
// the sorted list of display names (each entry's value the contact's index
// in the store), the selection, and the editor's 55 values. Values move
// between the editor and the selected contact only at the pane's moments
// (editor_sync): before the selection changes, before an export, an
// import, a save and the creation of a contact (store), and after the
// selection changed, the list was filled or a contact added (load). A
// changed display name renames the list entry and moves the portrait file.

#include "client/contacts/address_book.h"
#include "client/contacts/portraits.h"

#include <vector>

namespace ostrel {

// The editor's tab pages.
enum ContactPage : int {
    CONTACT_PAGE_NAME = 0,
    CONTACT_PAGE_CONTACT = 1,
    CONTACT_PAGE_WORK = 2,
    CONTACT_PAGE_OTHER = 3,
    CONTACT_PAGE_CUSTOM = 4,
};
// The page whose control edits a field; -1 outside 0..54.
int contact_field_page(int field);
// Whether a field's editor is a text field (editbox or combobox) the find
// can select text in: not the Gender drop-down, the checkboxes, the dates
// or the custom-fields table.
bool contact_field_is_text(int field);
// Whether a field is a checkbox ("1" or "0").
bool contact_field_is_check(int field);
// Whether a checkbox field's text reads as checked: not blank, "0" or
// "false" (in any case).
bool contact_check_text_true(const kx::String& w);

inline constexpr const char* CONTACT_DELETE_TITLE = "Delete Contact";
inline constexpr const char* CONTACT_DELETE_NONE_TEXT = "You must first select the contact that you wish to delete.";
inline constexpr const char* CONTACT_DELETE_ASK_TEXT =
    "Delete the contact \"%s\"?  The contact's data will be lost.  This cannot be undone.";
inline constexpr const char* CONTACT_FIND_TITLE = "Find Contact";

struct ContactListEntry {
    kx::String text; // UTF-16 display name
    int value = -1;  // the contact's index in the store
};

// Where a find stopped.
struct ContactFindHit {
    int position = -1; // list position; -1: no occurrence
    int field = -1;
    int page = -1;
    int offset = -1; // UTF-16 units into the field's value
    int length = 0;
};

class ContactList {
public:
    explicit ContactList(AddressBook& book) : book_(book) {}

    AddressBook& book() { return book_; }
    bool favorites_only = false;
    std::vector<ContactListEntry> entries; // sorted by text, case ignored
    int selected = -1;                     // list position; -1: none
    kx::String editor[CONTACT_FIELD_COUNT]; // the editor's values (UTF-16)
    bool editor_enabled = false;
    // What the last store did with the portrait of a renamed contact.
    PortraitMove last_portrait_move = PortraitMove::none;

    // Rebuilds the entries (without the non-favorites when favorites_only),
    // clears the selection, then editor_sync(true).
    void fill();
    KXAB_Contact* selected_contact() const;
    int selected_value() const { return selected >= 0 ? entries[size_t(selected)].value : -1; }
    // Stores the editor, selects the position (-1: none) and loads it.
    void select_position(int position);
    // select_position of the entry valued index; false when none.
    bool select_by_value(int index);
    // select_position of the entry whose text equals name exactly.
    bool select_by_name(const kx::String& name_w);
    // Moves values between the editor and the selected contact.
    void editor_sync(bool load);
    // contact_create: the editor stored, a contact named name_w with its
    // name parts appended and listed, then selected and loaded. Its index.
    int create(const kx::String& name_w);
    // Whether a list entry shows exactly this text.
    bool listed(const kx::String& name_w) const;
    // contact_delete's removal: the portrait deleted, the contact and its
    // entry removed, the values above it lowered, and the entry at the same
    // position (or the new last one) selected. False without a selection.
    bool remove_selected();
    // favorites_set: true when the mode changed; the selected contact stays
    // selected when it is still listed.
    bool favorites_set(bool on);
    // The find: from the first position, or after the selected one with
    // continue_search, wrapping once round; the first field (in field
    // order) holding the text, case ignored. A hit is selected.
    ContactFindHit find(const kx::String& text_w, bool continue_search);
    // Swaps the First name and Last name values.
    void names_swap();
    // The one-line address of the home (or company) fields as the editor
    // shows them.
    kx::String map_address(bool home) const;

    // --- The portrait of the name in the editor's Display name ---
    // portrait_show: the file decoded into picture; false (picture
    // emptied: the default picture is shown) when there is none or it does
    // not decode.
    bool portrait_load(kx::DIB& picture) const;
    // Takes image bytes (a file's or the clipboard's) through the crop
    // step; nothing without a selected contact or a name that gives no path.
    PortraitStore portrait_take(const kx::String& bytes, const PortraitCropFn& crop, kx::DIB& picture,
                                kx::String& error);
    // portrait_from_file: "Failed to load file." and the system's text
    // when the file cannot be read.
    PortraitStore portrait_take_file(const kx::String& path_w, const PortraitCropFn& crop, kx::DIB& picture,
                                     kx::String& error);
    // Deletes the portrait file; false without a selected contact.
    bool portrait_reset();

private:
    AddressBook& book_;
    void sort_keeping_selection();
};

} // namespace ostrel
