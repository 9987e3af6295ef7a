// The digests and Blowfish against OpenSSL on 100 MB of pseudo-random bytes:
// MD5, SHA-1 and SHA-256 against EVP_Digest, and Blowfish block encryption
// against the legacy provider's bf-ecb (skipped, with a note, when that
// provider does not load). The run ends with the ratio ours / OpenSSL for
// each pair (below 1 means ours is faster).

#include "files/crypto/kx_blowfish.h"
#include "files/crypto/kx_digest.h"

#include "bench/paired_rounds.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kx;

namespace {

constexpr int k_size = 100 * 1000 * 1000;

const std::string& data()
{
    static const std::string bytes = [] {
        std::string s(static_cast<size_t>(k_size), '\0');
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i + 8 <= s.size(); i += 8) {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            const uint64_t v = x * 0x2545F4914F6CDD1Dull;
            std::memcpy(&s[i], &v, 8);
        }
        return s;
    }();
    return bytes;
}

template <class D, class State>
void bm_ours(State& state)
{
    const std::string& in = data();
    uint8_t out[32];
    for (auto _ : state) {
        D d;
        d.compute(out, in.data(), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k_size);
}

template <class State>
void bm_openssl(State& state, const EVP_MD* md)
{
    const std::string& in = data();
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    for (auto _ : state) {
        EVP_Digest(in.data(), in.size(), out, &n, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k_size);
}

// The key, in this system's byte order and in the published one.
constexpr char k_key[] = "benchmark key 16";

template <class State>
void bm_blowfish_ours(State& state)
{
    const std::string& in = data();
    std::string out(in.size(), '\0');
    Blowfish bf;
    String key;
    key.set(k_key, 16);
    if (!bf.set_key_string(key))
        state.SkipWithError("key refused");
    for (auto _ : state) {
        bf.encrypt_blocks(k_size / 8, reinterpret_cast<uint8_t*>(out.data()),
                          reinterpret_cast<const uint8_t*>(in.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k_size);
}

EVP_CIPHER* g_bf_ecb = nullptr;

template <class State>
void bm_blowfish_openssl(State& state)
{
    const std::string& in = data();
    std::string out(in.size() + 8, '\0');
    uint8_t key[16];
    for (int i = 0; i < 16; i += 4)
        for (int j = 0; j < 4; ++j)
            key[i + j] = static_cast<uint8_t>(k_key[i + 3 - j]);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, g_bf_ecb, nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(out.data()), &n,
                          reinterpret_cast<const uint8_t*>(in.data()), k_size);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k_size);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy)
        g_bf_ecb = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    register_pair("MD5 / OpenSSL", state_side(bm_ours<Md5Digest, RoundState>),
                  state_side([](RoundState& s) { bm_openssl(s, EVP_md5()); }), 9);
    register_pair("SHA-1 / OpenSSL", state_side(bm_ours<Sha1Digest, RoundState>),
                  state_side([](RoundState& s) { bm_openssl(s, EVP_sha1()); }), 9);
    register_pair("SHA-256 / OpenSSL", state_side(bm_ours<Sha256Digest, RoundState>),
                  state_side([](RoundState& s) { bm_openssl(s, EVP_sha256()); }), 9);
    if (g_bf_ecb)
        register_pair("Blowfish (ECB blocks) / OpenSSL", state_side(bm_blowfish_ours<RoundState>),
                      state_side(bm_blowfish_openssl<RoundState>), 9);
    else
        std::printf("OpenSSL's legacy provider did not load: Blowfish has no reference here.\n");
    const int result = run_pairs(argc, argv, "ours / OpenSSL on 100 MB");
    EVP_CIPHER_free(g_bf_ecb);
    if (legacy)
        OSSL_PROVIDER_unload(legacy);
    if (deflt)
        OSSL_PROVIDER_unload(deflt);
    return result;
}
