#pragma once
// AES-256-GCM sealing and HKDF-SHA256 key derivation, for what the program
// keeps secret on disk (account passwords, private keys, message files).
//
// A sealed text is the 12-byte nonce, the cipher text (as long as the plain
// text) and the 16-byte tag: AES_GCM_OVERHEAD bytes more than the plain
// text. Every seal draws a fresh random nonce, so sealing the same text
// twice gives two different results. Opening checks the tag over the cipher
// text and the associated data before anything is given out: a changed
// byte, a cut text, another key or other associated data fail as a whole.
//
// The cipher is OpenSSL's (libcrypto's EVP interface), the derivation the
// program's own HMAC-SHA-256; nothing here keeps a key beyond the call.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

constexpr int AES_GCM_KEY_BYTES = 32;
constexpr int AES_GCM_NONCE_BYTES = 12;
constexpr int AES_GCM_TAG_BYTES = 16;
constexpr int AES_GCM_OVERHEAD = AES_GCM_NONCE_BYTES + AES_GCM_TAG_BYTES;

// Seals n bytes at plain under the 32-byte key, binding aad (aad_n bytes,
// may be 0) to them, and appends the sealed text to out. False, out as it
// was, when the random source or the cipher fails or the result would not
// fit a String.
[[nodiscard]] bool aes_gcm_seal(const uint8_t* key, const void* aad, int aad_n, const void* plain, int n,
                                String& out);

// Opens a sealed text of n bytes: out receives the plain text. False, out
// emptied, when the text is shorter than AES_GCM_OVERHEAD or does not
// authenticate under the key and aad.
[[nodiscard]] bool aes_gcm_open(const uint8_t* key, const void* aad, int aad_n, const void* sealed, int n,
                                String& out);

// aes_gcm_open of the sealed text that begins at offset in text, decrypted
// where it lies (a message file read is not copied twice): text then holds
// the plain text alone. False, text emptied, as aes_gcm_open.
[[nodiscard]] bool aes_gcm_open_in_place(const uint8_t* key, const void* aad, int aad_n, String& text, int offset);

// HKDF with SHA-256 (RFC 5869): out_n bytes (at most 8,160) derived from
// the input key, the salt (may be empty) and the info text (at most 4,096
// bytes). False for arguments outside those bounds.
[[nodiscard]] bool hkdf_sha256(const uint8_t* key, int key_n, const void* salt, int salt_n, const void* info,
                               int info_n, uint8_t* out, int out_n);

// PBKDF2 with HMAC-SHA256 (RFC 8018): out_n bytes (1 to 64) stretched from
// a password of n bytes and a salt, for keeping a password as a salted hash
// that is slow to guess. False for arguments outside those bounds, fewer
// than 1 iteration, or a failing library call (out zeroed then).
[[nodiscard]] bool pbkdf2_sha256(const void* password, int n, const void* salt, int salt_n, int iterations,
                                 uint8_t* out, int out_n);

} // namespace kx
