#pragma once
// The registry of live mailboxes. A job carries its mailbox as a
// pointer-sized word (intptr_t); before a worker or the folder drain uses
// it, mailbox_is_valid looks the address up here, under the registry's
// lock. Memory is never probed: an address that is not registered is not
// a mailbox, whatever its bytes say.
//
// Every Mailbox registers itself when constructed and leaves when
// destroyed, so the registry holds exactly the live ones.

#include <cstdint>

namespace ostrel {

class Mailbox;

void mailbox_register(const Mailbox* mailbox);
void mailbox_unregister(const Mailbox* mailbox);
// Registered and still carrying the live tag; false for null.
bool mailbox_is_valid(const void* p);
// The mailbox a job word names, or null when it names no live one.
Mailbox* mailbox_from_word(intptr_t word);
inline intptr_t mailbox_word(const Mailbox* mailbox) { return reinterpret_cast<intptr_t>(mailbox); }

} // namespace ostrel
