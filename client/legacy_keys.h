#pragma once
// The keys under which mailbox secrets and message files were written
// before each user had a key of their own. They protect nothing (every
// installation holds the default values), so nothing is ever encrypted under
// them again: they stay only so that values and files written under them
// still read.
//
// They are settings, not constants: each defaults to the value every older
// installation used, and a profile whose old data was written under other
// values sets those.

#include <array>
#include <cstdint>

namespace ostrel {

inline constexpr int LEGACY_KEY_BYTES = 56;

using LegacyKey = std::array<uint8_t, LEGACY_KEY_BYTES>;

// The 448-bit Blowfish key of the five secrets in mailbox.dat.
LegacyKey legacy_secret_key();
// The message key table: a mailbox's key is this table with its first
// 32-bit word (little-endian) XORed with the mailbox's key number.
LegacyKey legacy_message_key_table();

// Sets the two keys; a null argument puts that key back to its default.
// Safe from any thread; readers see the old or the new key whole.
void legacy_keys_set(const LegacyKey* secret_key, const LegacyKey* message_key_table);

// The three Blowfish keys of the address book's versions 1 and 2: the body
// key of each version and the key of the password field.
struct LegacyContactsKeys {
    LegacyKey body_v1;
    LegacyKey body_v2;
    LegacyKey header;
};

LegacyContactsKeys legacy_contacts_keys();
// Sets them; null puts all three back to their defaults.
void legacy_contacts_keys_set(const LegacyContactsKeys* keys);

} // namespace ostrel
