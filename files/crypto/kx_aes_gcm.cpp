// AES-256-GCM and HKDF-SHA256 over OpenSSL (see files/crypto/kx_aes_gcm.h).

#include "files/crypto/kx_aes_gcm.h"

#include "core/string/kx_secure_clear.h"
#include "platform/runtime/pf_random.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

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
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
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

bool aes_gcm_open(const uint8_t* key, const void* aad, int aad_n, const void* sealed, int n, String& out)
{
    out.clear();
    if (!key || !sealed || n < AES_GCM_OVERHEAD || aad_n < 0 || (aad_n > 0 && !aad))
        return false;
    const auto* p = static_cast<const uint8_t*>(sealed);
    const int body_n = n - AES_GCM_OVERHEAD;
    const uint8_t* body = p + AES_GCM_NONCE_BYTES;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, AES_GCM_NONCE_BYTES, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, p) != 1)
        return false;
    int len = 0;
    if (aad_n > 0 && EVP_DecryptUpdate(ctx.get(), nullptr, &len, static_cast<const uint8_t*>(aad), aad_n) != 1)
        return false;
    char* room = out.set_length_or_null(body_n);
    if (!room && body_n > 0)
        return false;
    int done = 0;
    bool ok = body_n == 0 ||
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(room), &done, body, body_n) == 1;
    // The tag is checked last: until it holds, what was decrypted is not
    // the plain text of anything and is wiped.
    uint8_t tag[AES_GCM_TAG_BYTES];
    std::memcpy(tag, body + body_n, sizeof tag);
    int tail = 0;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, AES_GCM_TAG_BYTES, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(room) + done, &tail) == 1 &&
         done + tail == body_n;
    if (!ok) {
        secure_clear(out);
        return false;
    }
    return true;
}

bool hkdf_sha256(const uint8_t* key, int key_n, const void* salt, int salt_n, const void* info, int info_n,
                 uint8_t* out, int out_n)
{
    if (!key || key_n < 1 || !out || out_n < 1 || salt_n < 0 || info_n < 0)
        return false;
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return false;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx)
        return false;
    char digest[] = "SHA256";
    OSSL_PARAM params[5];
    int k = 0;
    params[k++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[k++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(key),
                                                    static_cast<size_t>(key_n));
    if (salt_n > 0)
        params[k++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<void*>(salt),
                                                        static_cast<size_t>(salt_n));
    if (info_n > 0)
        params[k++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<void*>(info),
                                                        static_cast<size_t>(info_n));
    params[k] = OSSL_PARAM_construct_end();
    const bool ok = EVP_KDF_derive(ctx, out, static_cast<size_t>(out_n), params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

} // namespace kx
