#pragma once
// The user's own key: 256 random bits from which the keys of the client's
// stored secrets (mailbox passwords, private keys) and encrypted message
// files are derived.
//
// It lives in "client.key", a file of exactly 32 bytes, mode 0600, in the
// client's folder of the user's settings ($XDG_CONFIG_HOME/Quorvanta/Email
// Client, made 0700): apart from the mail, so that a copy of the mail
// folder alone does not carry it. In portable mode it lives in the data
// folder ("Main" beside the program) instead, so that the secrets and the
// encrypted files travel on the drive with it.
//
// It is made on first need: the first secret or message file encrypted.
// A new key is written whole to a file of its own and then moved to its
// name without replacing anything, so two processes that make one at the
// same time end up with the same key (the one that came first). A file of
// another size is never replaced: it is reported unusable, and nothing is
// encrypted until the user sees to it. Once read, the key is kept for the
// life of the process.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

inline constexpr int USER_KEY_BYTES = 32;
inline constexpr const char* USER_KEY_FILE = "client.key";

// Where the key lives (8-bit path form); empty when no folder can be told.
kx::String client_user_key_path();

// The key into out. When there is none yet and create is set, one is made
// first. False when there is none (and none was made), or the file cannot
// be read or is not a key; out is then zeroed.
bool client_user_key(uint8_t (&out)[USER_KEY_BYTES], bool create);

// Derives a key for one use (its info text, and a salt such as a mailbox's
// key number) from the user's key: HKDF-SHA256. False as client_user_key.
bool client_derived_key(const char* info, const void* salt, int salt_n, bool create,
                        uint8_t (&out)[USER_KEY_BYTES]);

// Another installation's key (a set-up being imported), in force for the
// calling thread only while it is set: the secrets and message files that
// the import reads are opened with it, and writes go back to the user's
// own key once it is cleared (null). The user's own key file is never
// touched by it. Other threads (the mail workers) keep the own key.
void client_user_key_override_set(const uint8_t* key);

// Tests: forgets the key read so far, so that the next call reads the file
// again (another world, another key).
void client_user_key_forget();

} // namespace ostrel
