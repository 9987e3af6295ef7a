// AES-256-GCM and HKDF-SHA256 over OpenSSL (see files/crypto/kx_aes_gcm.h).

#include "files/crypto/kx_aes_gcm.h"

#include "core/string/kx_secure_clear.h"
#include "files/crypto/kx_digest.h"
#include "platform/runtime/pf_random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace kx {
namespace {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// A text longer than this cannot take the nonce and the tag within a String.
constexpr int k_max_plain = INT_MAX - 64 - AES_GCM_OVERHEAD;

// The cipher is fetched from the provider once: fetching it for every call
// costs more than sealing a small message. Kept for the life of the process
// (the library frees it at its exit).
const EVP_CIPHER* gcm_cipher()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

} // namespace

bool aes_gcm_seal(const uint8_t* key, const void* aad, int aad_n, const void* plain, int n, String& out)
{
    if (!key || n < 0 || n > k_max_plain || aad_n < 0 || (n > 0 && !plain) || (aad_n > 0 && !aad))
        return false;
    const int base = out.length;
    if (base > k_max_plain - n)
        return false;
    uint8_t nonce[AES_GCM_NONCE_BYTES];
    if (!pf_random_bytes(nonce, sizeof nonce))
        return false;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !gcm_cipher() || EVP_EncryptInit_ex(ctx.get(), gcm_cipher(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, AES_GCM_NONCE_BYTES, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1)
        return false;
    int len = 0;
    if (aad_n > 0 && EVP_EncryptUpdate(ctx.get(), nullptr, &len, static_cast<const uint8_t*>(aad), aad_n) != 1)
        return false;
    char* room = out.set_length_or_null(base + AES_GCM_OVERHEAD + n);
    if (!room)
        return false;
    auto* q = reinterpret_cast<uint8_t*>(room + base);
    std::memcpy(q, nonce, sizeof nonce);
    uint8_t* body = q + AES_GCM_NONCE_BYTES;
    int done = 0;
    bool ok = n == 0 || EVP_EncryptUpdate(ctx.get(), body, &done, static_cast<const uint8_t*>(plain), n) == 1;
    int tail = 0;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), body + done, &tail) == 1 && done + tail == n &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, AES_GCM_TAG_BYTES, body + n) == 1;
    if (!ok) {
        out.set_length(base);
        return false;
    }
    return true;
}

namespace {

// Decrypts the body_n bytes at body into room (which may be body itself)
// and checks the tag that follows them.
bool gcm_decrypt(const uint8_t* key, const void* aad, int aad_n, const uint8_t* nonce, const uint8_t* body,
                 int body_n, uint8_t* room)
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !gcm_cipher() || EVP_DecryptInit_ex(ctx.get(), gcm_cipher(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, AES_GCM_NONCE_BYTES, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1)
        return false;
    int len = 0;
    if (aad_n > 0 && EVP_DecryptUpdate(ctx.get(), nullptr, &len, static_cast<const uint8_t*>(aad), aad_n) != 1)
        return false;
    // The tag is read before the body is decrypted where it lies.
    uint8_t tag[AES_GCM_TAG_BYTES];
    std::memcpy(tag, body + body_n, sizeof tag);
    int done = 0;
    int tail = 0;
    return (body_n == 0 || EVP_DecryptUpdate(ctx.get(), room, &done, body, body_n) == 1) &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, AES_GCM_TAG_BYTES, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), room + done, &tail) == 1 && done + tail == body_n;
}

} // namespace

bool aes_gcm_open_in_place(const uint8_t* key, const void* aad, int aad_n, String& text, int offset)
{
    if (!key || offset < 0 || offset > text.length || text.length - offset < AES_GCM_OVERHEAD || aad_n < 0 ||
        (aad_n > 0 && !aad)) {
        secure_clear(text);
        return false;
    }
    auto* p = reinterpret_cast<uint8_t*>(text.data) + offset;
    uint8_t nonce[AES_GCM_NONCE_BYTES];
    std::memcpy(nonce, p, sizeof nonce);
    const int body_n = text.length - offset - AES_GCM_OVERHEAD;
    uint8_t* body = p + AES_GCM_NONCE_BYTES;
    // Until the tag holds, what was decrypted is not the plain text of
    // anything and is wiped.
    if (!gcm_decrypt(key, aad, aad_n, nonce, body, body_n, body)) {
        secure_clear(text);
        return false;
    }
    std::memmove(text.data, body, static_cast<size_t>(body_n));
    text.set_length(body_n);
    return true;
}

bool aes_gcm_open(const uint8_t* key, const void* aad, int aad_n, const void* sealed, int n, String& out)
{
    out.clear();
    if (!key || !sealed || n < AES_GCM_OVERHEAD || aad_n < 0 || (aad_n > 0 && !aad))
        return false;
    const auto* p = static_cast<const uint8_t*>(sealed);
    const int body_n = n - AES_GCM_OVERHEAD;
    char* room = out.set_length_or_null(body_n);
    if (!room && body_n > 0)
        return false;
    if (!gcm_decrypt(key, aad, aad_n, p, p + AES_GCM_NONCE_BYTES, body_n, reinterpret_cast<uint8_t*>(room))) {
        secure_clear(out);
        return false;
    }
    return true;
}

bool hkdf_sha256(const uint8_t* key, int key_n, const void* salt, int salt_n, const void* info, int info_n,
                 uint8_t* out, int out_n)
{
    // RFC 5869 over the program's own HMAC-SHA-256: a derivation for every
    // message file read must cost next to nothing, and the library's KDF
    // object costs more to set up than the whole derivation.
    if (!key || key_n < 1 || !out || out_n < 1 || out_n > 255 * 32 || salt_n < 0 || info_n < 0 ||
        (salt_n > 0 && !salt) || (info_n > 0 && !info) || info_n > 4096)
        return false;
    Sha256Digest d;
    uint8_t zeros[32] = {};
    uint8_t prk[32];
    // Extract: a missing salt is a block of zeros.
    hmac_bytes(d, salt_n > 0 ? salt : zeros, salt_n > 0 ? salt_n : 32, key, key_n, prk);
    // Expand: T(i) = HMAC(PRK, T(i - 1) | info | i).
    uint8_t block[32 + 4096 + 1];
    uint8_t t[32];
    int t_n = 0;
    for (int i = 1, done = 0; done < out_n; ++i) {
        std::memcpy(block, t, static_cast<size_t>(t_n));
        if (info_n > 0)
            std::memcpy(block + t_n, info, static_cast<size_t>(info_n));
        block[t_n + info_n] = static_cast<uint8_t>(i);
        d.init();
        hmac_bytes(d, prk, 32, block, t_n + info_n + 1, t);
        t_n = 32;
        const int n = out_n - done < 32 ? out_n - done : 32;
        std::memcpy(out + done, t, static_cast<size_t>(n));
        done += n;
    }
    OPENSSL_cleanse(prk, sizeof prk);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(block, sizeof block);
    return true;
}

bool pbkdf2_sha256(const void* password, int n, const void* salt, int salt_n, int iterations, uint8_t* out,
                   int out_n)
{
    if (!out || out_n < 1 || out_n > 64 || n < 0 || salt_n < 0 || iterations < 1 || (n > 0 && !password) ||
        (salt_n > 0 && !salt))
        return false;
    // The library takes no null pointer, even for nothing.
    static const unsigned char empty = 0;
    const char* p = n > 0 ? static_cast<const char*>(password) : reinterpret_cast<const char*>(&empty);
    const unsigned char* s = salt_n > 0 ? static_cast<const unsigned char*>(salt) : &empty;
    if (PKCS5_PBKDF2_HMAC(p, n, s, salt_n, iterations, EVP_sha256(), out_n, out) != 1) {
        OPENSSL_cleanse(out, static_cast<size_t>(out_n));
        return false;
    }
    return true;
}

} // namespace kx
