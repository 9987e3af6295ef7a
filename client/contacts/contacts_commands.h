#pragma once
// The main window's Export Contacts (16447) and Import Contacts (16448):
// each asks for the address-book password first, then runs the export or
// the import wizard over the client's store.

#include "client/contacts/contacts_windows.h"

namespace ostrel {

inline constexpr int32_t COMMAND_CONTACTS_EXPORT = 16447;
inline constexpr int32_t COMMAND_CONTACTS_IMPORT = 16448;

// The paths and merge mode the two commands remember during the run.
ContactImportState& contacts_import_state();

// Registers the handlers of 16447 and 16448.
void contacts_commands_install();

} // namespace ostrel
