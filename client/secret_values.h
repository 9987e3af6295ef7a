#pragma once
// Secrets in the client's settings files (account passwords, the lock
// password, signing keys and their passwords).
//
// A secret is stored sealed: four marker bytes, then AES-256-GCM over the
// value (nonce, cipher text, tag) under a key derived from the user's own
// key (user_key.h), with the value's name as associated data, so that a
// sealed value moved under another name does not open. An empty value is
// stored empty. Nothing is ever stored in the clear.
//
// Reading also takes the forms written before: a value that is not sealed
// (or does not open) is read as Blowfish's stored-string form under the
// legacy key; a value that was kept in the clear before reads as it stands
// when the caller says so. A value that reads in no form gives the empty
// text.

#include "core/string/kx_string.h"

namespace ostrel {

// The marker that begins a sealed value.
inline constexpr char SECRET_SEALED_MARKER[4] = {'\x8E', 'S', 'V', '\x02'};

// Seals plain for storage under name; an empty value gives the empty text.
// False (stored emptied) when there is no key to seal with: the caller
// must not store the value then.
bool secret_value_seal(const char* name, const kx::String& plain, kx::String& stored);

// Reads a stored value. legacy_plain: the value was kept in the clear by
// earlier versions (a text that is not sealed is then taken as it stands,
// not as Blowfish). False, plain empty, when a non-empty value reads in no
// form.
bool secret_value_open(const char* name, const kx::String& stored, kx::String& plain, bool legacy_plain);

// Whether a stored value is in the sealed form.
bool secret_value_is_sealed(const kx::String& stored);

} // namespace ostrel
