#pragma once
// The fixed keys under which mailbox secrets and message files were written
// before each user had a key of their own. They protect nothing (every
// installation holds them), so nothing is ever encrypted under them again:
// they stay only so that values and files written under them still read.

#include <cstdint>

namespace ostrel {

inline constexpr int LEGACY_KEY_BYTES = 56;

// The 448-bit Blowfish key of the five secrets in mailbox.dat.
extern const uint8_t legacy_secret_key[LEGACY_KEY_BYTES];
// The message key table: a mailbox's key is this table with its first
// 32-bit word (little-endian) XORed with the mailbox's key number.
extern const uint8_t legacy_message_key_table[LEGACY_KEY_BYTES];

} // namespace ostrel
