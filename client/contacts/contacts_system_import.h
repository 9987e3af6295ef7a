#pragma once
// The contact import from the system address book: every entry the MAPI
// layer reads becomes a contact (fax entries left out), its values stored
// by the import rule of the merge mode.
//
// GUI thread only.

#include "client/mapi/mapi_session.h"

namespace ostrel {

class AddressBook;
class ContactStoreUi;

struct SystemImportCounts {
    int code = 0; // the MAPI result code of the read
    int read = 0; // entries read, fax entries included
    int total = 0;
    int added = 0;
    int updated = 0;
};

// Reads the session's address book into the book. Nothing changes when the
// read fails or gives no entry; with the reset mode the book is cleared
// once entries were read.
SystemImportCounts contacts_import_system(AddressBook& book, int merge_mode, MapiSession& session);

// The same with its messages: the error texts, or the result message.
// True when contacts were imported (the caller refills its list).
bool contacts_import_system_run(AddressBook& book, int merge_mode, ContactStoreUi& ui, uint32_t parent_window);

} // namespace ostrel
