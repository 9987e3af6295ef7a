#pragma once
// The address book as the scripts' group_check2 sees it: whether the
// contact a script names by its e-mail address belongs to a group.
//
// The compose merge runs on the GUI thread and reads the client's address
// book itself. The incoming script runs on the receive worker while the GUI
// thread may reload the book (settings load or import) or change its
// contacts, so it reads a copy instead: every contact's two addresses and
// its groups, taken on the GUI thread each time a receive with a script is
// queued (script_contacts_take) and shared read-only afterwards. A script
// therefore sees the book as it was when its receive started.

#include "core/string/kx_string.h"

namespace ostrel {

class AddressBook;

// The contact whose Email, else Email2, is the bare address of address
// (the first such contact, ASCII case ignored, as AddressBook's
// find_by_address finds it), and whether its Groups list the UTF-16 group
// name (case ignored). False for a blank address or group.
bool contact_group_check(const AddressBook& book, const kx::String& address, const kx::String& group_w);

// GUI thread: the copy of the client's address book (client_dat) that the
// incoming script reads; an empty copy without one.
void script_contacts_take();
// Any thread: contact_group_check on the copy last taken; false before the
// first.
bool script_contacts_group_check(const kx::String& address, const kx::String& group_w);

} // namespace ostrel
