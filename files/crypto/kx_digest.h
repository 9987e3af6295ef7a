#pragma once
// The program's own MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4) behind
// one small interface, the one-shot helpers built on them, and the keyed
// challenge responses of the CRAM-MD5 and CRAM-SHA1 logins (RFC 2195, with
// HMAC as in RFC 2104).
//
// A digest object is a value kept on the stack: init, any number of
// update, one final. After a bare final the object must be given init
// before it is used again; compute and compute_hex end with init. Whole
// 64-byte blocks of an update are compressed straight from the caller's
// memory; only the head and the tail of an input pass through the 128-byte
// staging buffer. The digests use no heap memory.
//
// Hexadecimal form throughout: two lower-case characters per byte, high
// nibble first, no separators.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Digest {
public:
    // Completes the digest of everything given since init and writes size()
    // bytes to out.
    virtual void final(uint8_t* out) = 0;
    // 16 (MD5), 20 (SHA-1) or 32 (SHA-256).
    virtual int size() = 0;
    // Adds n bytes; n <= 0 adds nothing.
    virtual void update(const void* data, int n) = 0;
    // Starts a new digest.
    virtual void init() = 0;

    // final, then 2 * size() hexadecimal characters to out (no terminator).
    void final_hex(char* out);
    // update + final into out + init; returns out.
    uint8_t* compute(uint8_t* out, const void* data, int n);
    // update + final_hex into out + init; returns out.
    char* compute_hex(char* out, const void* data, int n);
    // out becomes the binary digest of in's bytes; returns out's text.
    const char* digest_string(String& out, const String& in);
    // out becomes the hexadecimal digest of in's bytes; returns out's text.
    const char* digest_string_hex(String& out, const String& in);

protected:
    Digest() = default;
    ~Digest() = default;
};

class Md5Digest final : public Digest {
public:
    Md5Digest() { init(); }
    void final(uint8_t* out) override;
    int size() override { return 16; }
    void update(const void* data, int n) override;
    void init() override;

    uint32_t a, b, c, d;
    uint32_t count_low, count_high; // bytes compressed so far, 64 bits
    uint32_t staged;
    uint8_t buffer[128];

    // Compresses n whole 64-byte blocks into the state.
    void compress(const uint8_t* blocks, uint32_t n);
};

class Sha1Digest final : public Digest {
public:
    Sha1Digest() { init(); }
    void final(uint8_t* out) override;
    int size() override { return 20; }
    void update(const void* data, int n) override;
    void init() override;

    uint32_t h[5];
    uint32_t count_low, count_high;
    uint32_t staged;
    uint8_t buffer[128];

    // Compresses n whole 64-byte blocks into the state.
    void compress(const uint8_t* blocks, uint32_t n);
};

class Sha256Digest final : public Digest {
public:
    Sha256Digest() { init(); }
    void final(uint8_t* out) override;
    int size() override { return 32; }
    void update(const void* data, int n) override;
    void init() override;

    uint32_t h[8];
    uint32_t count_low, count_high;
    uint8_t buffer[128];
    uint32_t staged;

    // Compresses n whole 64-byte blocks into the state.
    void compress(const uint8_t* blocks, uint32_t n);
};

// SHA-1 and SHA-256 compress with the processor's SHA instructions where
// it has them; with portable set it uses the portable code everywhere (for tests
// and measurements).
void digest_select_portable(bool portable);

// One-shot digests: out receives 16, 20 or 32 bytes.
void md5_bytes(uint8_t* out, const void* data, int n);
void sha1_bytes(uint8_t* out, const void* data, int n);
void sha256_bytes(uint8_t* out, const void* data, int n);
// 32, 40 or 64 hexadecimal characters and a zero byte (out holds 33, 41 or
// 65 bytes).
void md5_hex_chars(char* out, const void* data, int n);
void sha1_hex_chars(char* out, const void* data, int n);
void sha256_hex_chars(char* out, const void* data, int n);
// out becomes the binary digest of in.
void md5_raw(String& out, const String& in);
void sha1_raw(String& out, const String& in);
void sha256_raw(String& out, const String& in);
// out becomes the hexadecimal digest of in.
void md5_hex(String& out, const String& in);
void sha1_hex(String& out, const String& in);
void sha256_hex(String& out, const String& in);

// HMAC (RFC 2104) over d's 64-byte block: d.size() bytes to out. A key
// longer than the block is first replaced by its digest.
void hmac_bytes(Digest& d, const void* key, int key_length, const void* data, int n, uint8_t* out);

// The CRAM response: the challenge is decoded from Base64 (characters
// outside the alphabet skipped), HMAC over d (64-byte block) of it with the
// key (a key longer than 64 bytes is first replaced by its digest), and out
// becomes Base64 of user " " lower-case hexadecimal HMAC, on one line.
// Always true.
[[nodiscard]] bool hmac_digest(const char* user, String& out, String challenge, String key, Digest& d);
[[nodiscard]] bool cram_md5_response(const char* user, String& out, const String& challenge, const String& password);
[[nodiscard]] bool cram_sha1_response(const char* user, String& out, const String& challenge, const String& password);

} // namespace kx
