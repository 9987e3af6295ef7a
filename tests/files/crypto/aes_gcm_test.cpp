/*
 * Checks sealing, opening and key derivation against fixed results made elsewhere and against each
 * other. Sealing appends nonce, cipher text and tag to the output string, and the two ways of
 * opening, into another string or where the bytes lie, must both give back the plain text. Sealed
 * bytes, key or associated data are then altered one at a time, and opening must fail with an
 * empty result. The derivation tests compare hex digests and end with arguments that must be
 * refused.
 */
#include "files/crypto/kx_aes_gcm.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

std::string unhex(const std::string& h)
{
    std::string out;
    // Stops before a lone last digit, so an odd-length string loses it and an empty one gives no
    // bytes.
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

std::string hex(const uint8_t* p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// A key of consecutive byte values counting up from first, so keys with different starts differ in
// every byte.
struct Key {
    uint8_t bytes[AES_GCM_KEY_BYTES];
    explicit Key(int first)
    {
        for (int i = 0; i < AES_GCM_KEY_BYTES; ++i)
            bytes[i] = static_cast<uint8_t>(first + i);
    }
};

// A text sealed by python3-cryptography's AESGCM (key 00..1f, nonce 64..6f,
// associated data "Password") opens here: the layout nonce, cipher text,
// tag is the library's own.
TEST(AesGcm, OpensWhatPythonCryptographySealed)
{
    const Key key(0);
    const std::string sealed =
        unhex("6465666768696a6b6c6d6e6f206eb0121c9b64be4d073c9abf1110128fd4dab6301176f6a527880ec6b2");
    String out;
    // The 42 bytes split into 12 of nonce, 14 of cipher text and 16 of tag; GCM does not pad, so
    // 14 is also the length of the text.
    ASSERT_TRUE(aes_gcm_open(key.bytes, "Password", 8, sealed.data(), static_cast<int>(sealed.size()), out));
    EXPECT_EQ(text(out), "hunter2 secret");
}

TEST(AesGcm, SealsAndOpensAnyLength)
{
    const Key key(7);
    // The lengths sit on both sides of the 16-byte AES block: nothing, a short block, a full one,
    // one byte over. 100001 is 6250 blocks and one byte.
    for (int n : {0, 1, 15, 16, 17, 4096, 100001}) {
        SCOPED_TRACE(n);
        std::string plain(static_cast<size_t>(n), '\0');
        // 31 is odd, so the values repeat only after 256 bytes; blocks swapped or repeated within
        // that span would show up in the comparison.
        for (int i = 0; i < n; ++i)
            plain[static_cast<size_t>(i)] = static_cast<char>(i * 31 + 7);
        String sealed = make("head");
        ASSERT_TRUE(aes_gcm_seal(key.bytes, "aad", 3, plain.data(), n, sealed));
        // Appended to what out held.
        EXPECT_EQ(sealed.length, 4 + n + AES_GCM_OVERHEAD);
        EXPECT_EQ(text(sealed).substr(0, 4), "head");
        // Unlike sealing, opening replaces what the string held: "old" must be gone from the
        // result.
        String back = make("old");
        ASSERT_TRUE(aes_gcm_open(key.bytes, "aad", 3, sealed.data + 4, sealed.length - 4, back));
        EXPECT_EQ(text(back), plain);
        // The same where it lies, past what comes before it.
        String in_place = sealed;
        // The last argument is the offset of the sealed bytes. "head", nonce and tag all go, and
        // the string is left holding the plain text alone.
        ASSERT_TRUE(aes_gcm_open_in_place(key.bytes, "aad", 3, in_place, 4));
        EXPECT_EQ(text(in_place), plain);
    }
    // A fresh nonce every time.
    String a, b;
    // Null associated data is accepted when its length is 0.
    ASSERT_TRUE(aes_gcm_seal(key.bytes, nullptr, 0, "same", 4, a));
    ASSERT_TRUE(aes_gcm_seal(key.bytes, nullptr, 0, "same", 4, b));
    EXPECT_NE(text(a), text(b));
}

// Whatever differs from what was sealed fails as a whole, and leaves
// nothing of the plain text in out.
TEST(AesGcm, RefusesWhatDoesNotAuthenticate)
{
    const Key key(1), other(2);
    String sealed;
    ASSERT_TRUE(aes_gcm_seal(key.bytes, "name", 4, "the secret text", 15, sealed));
    const std::string good = text(sealed);
    struct Row {
        const char* note;
        std::string bytes;
        // Points at the locals above, which outlive the table.
        const Key* key;
        const char* aad;
    };
    std::string flipped_body = good, flipped_tag = good, flipped_nonce = good;
    // Byte 3 after the nonce falls inside the 15 bytes of cipher text.
    flipped_body[AES_GCM_NONCE_BYTES + 3] ^= 1;
    flipped_tag[good.size() - 1] ^= 0x80;
    flipped_nonce[0] ^= 1;
    const Row rows[] = {
        {"a bit of the cipher text", flipped_body, &key, "name"},
        {"a bit of the tag", flipped_tag, &key, "name"},
        {"a bit of the nonce", flipped_nonce, &key, "name"},
        {"cut by one byte", good.substr(0, good.size() - 1), &key, "name"},
        {"only nonce and tag", good.substr(0, AES_GCM_OVERHEAD - 1), &key, "name"},
        {"empty", "", &key, "name"},
        {"another key", good, &other, "name"},
        {"other associated data", good, &key, "Name"},
        {"one byte more", good + "x", &key, "name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Starts non-empty, so that a length of 0 proves the failed call cleared it.
        String out = make("left over");
        // The associated data length is fixed at 4, so every row's aad must have four characters;
        // "Name" differs in case alone.
        EXPECT_FALSE(aes_gcm_open(row.key->bytes, row.aad, 4, row.bytes.data(), static_cast<int>(row.bytes.size()),
                                  out));
        EXPECT_EQ(out.length, 0);
        String in_place = make(row.bytes);
        // A failure here empties the string that held the sealed bytes, so a caller who still
        // needs them must keep a copy.
        EXPECT_FALSE(aes_gcm_open_in_place(row.key->bytes, row.aad, 4, in_place, 0));
        EXPECT_EQ(in_place.length, 0);
    }
}

// RFC 5869, test case 1.
TEST(AesGcm, HkdfMatchesTheRfcVector)
{
    const std::string ikm(22, '\x0b');
    const std::string salt = unhex("000102030405060708090a0b0c");
    const std::string info = unhex("f0f1f2f3f4f5f6f7f8f9");
    // 42 bytes need two SHA-256 outputs of 32, the second cut to 10, so the chaining between them
    // is covered too.
    uint8_t okm[42];
    ASSERT_TRUE(hkdf_sha256(reinterpret_cast<const uint8_t*>(ikm.data()), 22, salt.data(), 13, info.data(), 10, okm,
                            42));
    EXPECT_EQ(hex(okm, 42), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    uint8_t none[8];
    // Empty key material is refused.
    EXPECT_FALSE(hkdf_sha256(nullptr, 0, nullptr, 0, nullptr, 0, none, 8));
}

TEST(AesGcm, Pbkdf2MatchesKnownVectors)
{
    // Vectors of RFC 7914 section 11 style, computed with Python's hashlib.
    struct Row {
        const char* password;
        const char* salt;
        int iterations;
        // Must not exceed the 64-byte buffer in the loop. The row with 40 takes one whole 32-byte
        // block and 8 bytes of a second.
        int out_n;
        const char* expected;
        const char* note;
    };
    const Row rows[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af", "one round"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43",
         "many rounds"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9", "two blocks"},
        {"", "salt", 2, 24, "62865114acfb0cf96b985aa7d2471e827a682e3fed9e3b02", "empty password"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        uint8_t out[64];
        ASSERT_TRUE(pbkdf2_sha256(r.password, static_cast<int>(std::strlen(r.password)), r.salt,
                                  static_cast<int>(std::strlen(r.salt)), r.iterations, out, r.out_n));
        EXPECT_EQ(hex(out, r.out_n), r.expected);
    }
    uint8_t out[8];
    EXPECT_FALSE(pbkdf2_sha256("a", 1, "s", 1, 0, out, 8));
    // The buffer holds 8 bytes, so 65 has to be refused before anything is written.
    EXPECT_FALSE(pbkdf2_sha256("a", 1, "s", 1, 1, out, 65));
}

} // namespace
