#pragma once
// The main window's Export Contacts (16447) and Import Contacts (16448):
// each asks for the address-book password first, then runs the export or
// the import wizard over the client's store.

#include "client/contacts/contact_editing.h"
#include "client/contacts/contacts_windows.h"

#include <string>

namespace kx {
class Serializer;
}

namespace ostrel {

inline constexpr int32_t COMMAND_CONTACTS_EXPORT = 16447;
inline constexpr int32_t COMMAND_CONTACTS_IMPORT = 16448;

// The paths and merge mode the two commands remember.
ContactImportState& contacts_import_state();

// What the contact list pane keeps in the settings besides the import's
// values; the pane takes them when it is made and gives them back before
// each save.
struct ContactPaneValues {
    kx::String portrait_browse_path;                      // "PortraitBrowseFP"
    std::string map_service = CONTACT_MAP_SERVICE_DEFAULT; // "ContactMapService"
    double splitter = 0.3;                                // "ContactSplitter"
    kx::Vector<kx::String, false> find_history;           // "ContactFind": UTF-8, newest first
};
ContactPaneValues& contact_pane_values();
// The address book's settings in the client's settings record, in either
// direction: "ExportFP", "ImportFP", "MergeMode", "ImportCSVHistory",
// "PortraitBrowseFP", "ContactFind", "ContactSplitter" and
// "ContactMapService". Loading takes only values of a fitting kind, and a
// shown pane takes them at once; saving takes the shown pane's first.
bool contacts_settings_exchange(kx::Serializer& s);

// contact_add_prompt: the name asked (starting with name_w; a name all in
// one letter case title-cased) until it is valid and not listed, then the
// contact created and selected in the pane. Null on Cancel or without the
// pane.
KXAB_Contact* contact_add_prompt(const kx::String& name_w);
// The viewer's "Add sender to contacts": the Contacts branch shown, the
// prompt started with the sender's name (its address when it has none),
// and the new contact given the address.
bool contacts_sender_add(const std::string& from_utf8);
// The viewer's "Find sender in contacts": the Contacts branch shown and the
// sender's contact selected; false (the caller beeps) when none matches.
bool contacts_sender_find(const std::string& from_utf8);

// The system's error sound (a command that could not run).
void contacts_error_sound();

// Registers the handlers of 16447 and 16448 and the pane's commands.
void contacts_commands_install();

} // namespace ostrel
