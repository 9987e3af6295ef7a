#include "client/secret_values.h"

#include "client/legacy_keys.h"
#include "platform/runtime/pf_memory.h"
#include "client/user_key.h"
#include "core/string/kx_secure_clear.h"
#include "files/crypto/kx_aes_gcm.h"
#include "files/crypto/kx_blowfish.h"

#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

constexpr const char* k_secrets_info = "Ostrel settings secrets";

int name_length(const char* name) { return name ? static_cast<int>(std::strlen(name)) : 0; }

bool legacy_open(const String& stored, String& plain)
{
    LegacyKey bytes = legacy_secret_key();
    String key;
    key.set(bytes.data(), LEGACY_KEY_BYTES);
    pf_memory_secure_zero(bytes.data(), bytes.size());
    Blowfish bf;
    const bool keyed = bf.set_key_string(key);
    secure_clear(key);
    return keyed && bf.decrypt_string(stored, plain);
}

} // namespace

bool secret_value_is_sealed(const String& stored)
{
    return stored.length >= 4 + AES_GCM_OVERHEAD && std::memcmp(stored.data, SECRET_SEALED_MARKER, 4) == 0;
}

bool secret_value_seal(const char* name, const String& plain, String& stored)
{
    stored.clear();
    if (plain.length == 0)
        return true;
    uint8_t key[USER_KEY_BYTES];
    if (!client_derived_key(k_secrets_info, nullptr, 0, true, key))
        return false;
    stored.set(SECRET_SEALED_MARKER, 4);
    const bool ok = aes_gcm_seal(key, name, name_length(name), plain.data, plain.length, stored);
    std::memset(key, 0, sizeof key);
    if (!ok)
        stored.clear();
    return ok;
}

bool secret_value_open(const char* name, const String& stored, String& plain, bool legacy_plain)
{
    secure_clear(plain);
    if (stored.length == 0)
        return true;
    if (secret_value_is_sealed(stored)) {
        uint8_t key[USER_KEY_BYTES];
        const bool keyed = client_derived_key(k_secrets_info, nullptr, 0, false, key);
        const bool ok = keyed && aes_gcm_open(key, name, name_length(name), stored.data + 4, stored.length - 4, plain);
        std::memset(key, 0, sizeof key);
        if (ok)
            return true;
        // A clear text does not begin with the marker and a nonce by chance:
        // a sealed value that does not open (the key is not this one) is
        // no password. A Blowfish text may, one time in four billion.
        if (legacy_plain) {
            secure_clear(plain);
            return false;
        }
    }
    if (legacy_plain) {
        plain = stored;
        return true;
    }
    if (legacy_open(stored, plain))
        return true;
    secure_clear(plain);
    return false;
}

} // namespace ostrel
