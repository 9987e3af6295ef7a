// Encrypted message files.
//
// An encrypted message text begins with a 12-byte header of three
// little-endian words: the magic 0xF302AD6E, the header's size (12) and the
// method. A text without it is a plain RFC 822 message.
//
// - Method 2, written now: AES-256-GCM (nonce, cipher text, tag) under a key
//   derived from the user's own key and the mailbox's key number, the
//   header being the associated data: a damaged or tampered file fails as a
//   whole instead of reading as other text.
// - Method 1, read only: Blowfish's stored-string form under the legacy
//   table with its first word XORed with the key number. Files written so
//   keep reading; encrypting a file again leaves them as they are.
// - Any other method: the header is removed and the rest read as it stands.
//
// Files are never rewritten in place: the new content goes to a new file
// that replaces the old one whole (file_replace_atomic), so a crash or a
// full disk leaves the old file or the new one, never a mix.

#include "client/legacy_keys.h"
#include "platform/runtime/pf_memory.h"
#include "client/mailbox.h"
#include "client/user_key.h"
#include "core/string/kx_secure_clear.h"
#include "files/crypto/kx_aes_gcm.h"
#include "files/crypto/kx_blowfish.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"

#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

constexpr uint32_t k_magic = 0xF302AD6E;
constexpr int k_header = 12;
constexpr uint32_t k_method_blowfish = 1;
constexpr uint32_t k_method_aes_gcm = 2;
constexpr const char* k_message_info = "Ostrel message files";

uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void put_le32(uint8_t* b, uint32_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

// The mailbox's key for the second method: its key number is the salt.
bool message_key(uint32_t ek, bool create, uint8_t (&key)[USER_KEY_BYTES])
{
    uint8_t salt[4];
    put_le32(salt, ek);
    return client_derived_key(k_message_info, salt, 4, create, key);
}

// An encrypted file's first words: at least a header, the magic, and a
// method above 0.
bool encrypted_header(const String& content)
{
    return content.length >= k_header && le32(content.data) == k_magic &&
           static_cast<int32_t>(le32(content.data + 8)) > 0;
}

} // namespace

void Mailbox::mailbox_key_init(Blowfish& context) const
{
    // Key number 0 (never given out, but a file may hold it) means the
    // table itself.
    LegacyKey table = legacy_message_key_table();
    put_le32(table.data(), le32(reinterpret_cast<const char*>(table.data())) ^ ek);
    String key;
    key.set(table.data(), LEGACY_KEY_BYTES);
    pf_memory_secure_zero(table.data(), table.size());
    (void)context.set_key_string(key);
    secure_clear(key);
}

bool Mailbox::message_text_decrypt(String& text, bool* was_encrypted) const
{
    if (was_encrypted)
        *was_encrypted = false;
    if (text.length < k_header || le32(text.data) != k_magic)
        return true;
    const auto size = static_cast<int32_t>(le32(text.data + 4));
    if (size < k_header || size > text.length)
        return true;
    const uint32_t method = le32(text.data + 8);
    if (method == k_method_aes_gcm) {
        // Decrypted where it lies: the header goes with the sealed text.
        uint8_t header[k_header];
        std::memcpy(header, text.data, k_header);
        uint8_t key[USER_KEY_BYTES];
        const bool ok = message_key(ek, false, key) && aes_gcm_open_in_place(key, header, k_header, text, size);
        std::memset(key, 0, sizeof key);
        if (!ok)
            return false;
    } else if (method == k_method_blowfish) {
        text.remove_first(size);
        Blowfish context;
        mailbox_key_init(context);
        if (!context.decrypt_string(text, text))
            return false;
    } else {
        text.remove_first(size);
        return true;
    }
    if (was_encrypted)
        *was_encrypted = true;
    return true;
}

bool Mailbox::message_text_encrypt(String& text) const
{
    if (text.length >= 4 && le32(text.data) == k_magic)
        return true;
    uint8_t key[USER_KEY_BYTES];
    if (!message_key(ek, true, key))
        return false;
    uint8_t header[k_header];
    put_le32(header, k_magic);
    put_le32(header + 4, k_header);
    put_le32(header + 8, k_method_aes_gcm);
    String out;
    (void)out.reserve(k_header + AES_GCM_OVERHEAD + text.length);
    out.set(header, k_header);
    const bool ok = aes_gcm_seal(key, header, k_header, text.data, text.length, out);
    std::memset(key, 0, sizeof key);
    if (!ok)
        return false;
    text.take(out);
    return true;
}

bool Mailbox::message_file_decrypt(const char* path) const
{
    String content;
    if (file_read_string(path, content, 0) != 0 || content.length < k_header)
        return false;
    if (!encrypted_header(content))
        return true;
    const int before = content.length;
    bool was = false;
    if (!message_text_decrypt(content, &was))
        return false;
    if (!was && content.length == before)
        return true; // nothing was removed: the file stays as it is
    const bool ok = file_replace_atomic(path, content.data, content.length) == 0;
    secure_clear(content);
    return ok;
}

bool Mailbox::message_file_encrypt(const char* path) const
{
    String content;
    if (file_read_string(path, content, 0) != 0)
        return false;
    if (encrypted_header(content))
        return true;
    const int before = content.length;
    if (!message_text_encrypt(content))
        return false;
    if (content.length == before)
        return true; // it began with the magic: left as it is
    return file_replace_atomic(path, content.data, content.length) == 0;
}

int Mailbox::message_file_read(const char* path, String& text) const
{
    text.clear();
    const int code = file_read_string(path, text, 0);
    if (code != 0)
        return code;
    if (!message_text_decrypt(text, nullptr)) {
        text.clear();
        return FILE_ERROR_CORRUPTED;
    }
    return 0;
}

} // namespace ostrel
