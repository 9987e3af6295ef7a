/*
 * Checks the block cipher against published vectors, then the string format built on it: text,
 * padding and a four-byte length, encrypted in independent blocks of 8. Keys arrive either as
 * 32-bit words with a bit count or as a string that is padded first, and the tests tie the two
 * together by comparing whole cipher objects. A key must be set before anything is encrypted.
 * Refusals are checked for what they leave behind as well as for their return value.
 */
#include "files/crypto/kx_blowfish.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a plain char from 0x80 up may be negative, and its shifted value
    // would index before the table.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// This system's key for a key of the published cipher: every group of four
// bytes reversed.
std::string reversed_groups(std::string key)
{
    // "0123456789abcdef" in hex becomes "67452301efcdab89". A tail shorter than four bytes stays
    // as it is.
    for (size_t i = 0; i + 4 <= key.size(); i += 4)
        std::swap(key[i], key[i + 3]), std::swap(key[i + 1], key[i + 2]);
    return key;
}

// Loads the key bytes into words in memory order, with no padding of its own. On a little-endian
// machine the bytes 67 45 23 01 become the word 0x01234567, which is why published keys have their
// groups reversed first. At most 64 bytes are copied, while the bit count still follows the full
// key size.
bool set_key_bytes(Blowfish& bf, const std::string& key)
{
    uint32_t words[16] = {};
    std::memcpy(words, key.data(), std::min(key.size(), sizeof words));
    return bf.set_key(words, static_cast<int>(key.size()) * 8);
}

// Encrypts the first 8 bytes of plain, which must hold at least that many.
std::string encrypt_block(const Blowfish& bf, const std::string& plain)
{
    uint8_t out[8];
    bf.encrypt_block(out, reinterpret_cast<const uint8_t*>(plain.data()));
    return std::string(reinterpret_cast<char*>(out), 8);
}

// The published Blowfish test vectors (keys in the published byte order).
TEST(Blowfish, PublishedVectors)
{
    static const struct {
        const char *key, *plain, *cipher;
    } rows[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        Blowfish bf;
        // Just the key is reordered; plain and cipher text are used in their published byte order.
        ASSERT_TRUE(set_key_bytes(bf, reversed_groups(unhex(row.key))));
        EXPECT_EQ(hex(encrypt_block(bf, unhex(row.plain))), row.cipher);
        uint8_t back[8];
        // The temporary from unhex lives until the end of this statement, so its pointer stays
        // valid during the call.
        bf.decrypt_block(back, reinterpret_cast<const uint8_t*>(unhex(row.cipher).data()));
        EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(back), 8)), row.plain);
    }
    // The all-zero key reads the same in either byte order.
    Blowfish zero;
    ASSERT_TRUE(set_key_bytes(zero, std::string(8, '\0')));
    EXPECT_EQ(hex(encrypt_block(zero, std::string(8, '\0'))), "4ef997456198dd78");
}

// Stored strings; the expected bytes come from
// `openssl enc -bf-ecb -nopad -provider legacy` (16-byte keys) and
// python3-cryptography (other lengths), each given the key with its groups
// of four bytes reversed and the padded plain text.
TEST(Blowfish, StoredStringsMatchOpenssl)
{
    // The keys have 16, 6, 9, 56 and 20 bytes, so padded and unpadded ones both occur. The cipher
    // text covers the text plus four bytes, rounded up to 8: "hello" gives 9, hence 16 bytes,
    // while "1234" fills one block exactly.
    static const struct {
        std::string key, plain;
        const char* cipher;
    } rows[] = {
        {"0123456789abcdef", "hello", "4bfb95b1cc4db0a3ead53eb80b521936"},
        {"Ostrel", "The quick brown fox jumps over the lazy dog",
         "66ede554a1e6f423a4dec174f4317f27c788f3295a9fab12fc48801d996a1d6f050a391f2176182fa70065939e29197e"},
        {"nine-byte", "1234", "6122e3b20fead4ba"},
        {unhex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30"
               "3132333435363738"),
         "12345", "e1554a5561bc74fcd95e963e39168d64"},
        {std::string(20, '\xff'), "", "f21e9a77b71c49bc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cipher);
        Blowfish bf;
        ASSERT_TRUE(bf.set_key_string(make(row.key)));
        String source = make(row.plain), encrypted;
        EXPECT_TRUE(bf.encrypt_string(source, encrypted));
        EXPECT_EQ(hex(text(encrypted)), row.cipher);
        // Encrypting into another string must leave the source unchanged.
        EXPECT_EQ(text(source), row.plain);
        String decrypted = make("old");
        EXPECT_TRUE(bf.decrypt_string(encrypted, decrypted));
        EXPECT_EQ(text(decrypted), row.plain);
    }
}

TEST(Blowfish, StoredStringLengthsAndInPlace)
{
    Blowfish bf;
    ASSERT_TRUE(bf.set_key_string(make("a key")));
    // A fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 rng(11);
    for (int n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::string plain(static_cast<size_t>(n), '\0');
        for (auto& c : plain)
            c = static_cast<char>(rng());
        String source = make(plain), out;
        EXPECT_TRUE(bf.encrypt_string(source, out));
        // Four bytes for the length, then rounded up to a multiple of 8: n = 4 gives 15 & ~7 = 8,
        // n = 5 gives 16 & ~7 = 16.
        EXPECT_EQ(out.length, (n + 11) & ~7);
        String in_place = make(plain);
        // Source and destination are the same object, and the string grows while it is also the
        // input. Equal results also show that the output depends on nothing but key and text, so
        // the padding cannot be random.
        EXPECT_TRUE(bf.encrypt_string(in_place, in_place));
        EXPECT_EQ(text(in_place), text(out));
        String back;
        EXPECT_TRUE(bf.decrypt_string(out, back));
        EXPECT_EQ(text(back), plain);
        EXPECT_TRUE(bf.decrypt_string(in_place, in_place));
        EXPECT_EQ(text(in_place), plain);
    }
    String s;
    // Even an empty string takes a whole block, because its length is stored.
    EXPECT_TRUE(bf.encrypt_string(s, s));
    EXPECT_EQ(s.length, 8);
    String four = make("abcd"), five = make("abcde"), out;
    EXPECT_TRUE(bf.encrypt_string(four, out));
    EXPECT_EQ(out.length, 8);
    EXPECT_TRUE(bf.encrypt_string(five, out));
    EXPECT_EQ(out.length, 16);
}

TEST(Blowfish, DecryptRefusesBadInput)
{
    Blowfish bf;
    ASSERT_TRUE(bf.set_key_string(make("k")));
    // None of these is a positive multiple of 8; 12 and 17 show that having a full block is not
    // enough. Such input is refused with the destination untouched.
    for (int n : {0, 7, 12, 17}) {
        SCOPED_TRACE(n);
        String dst = make("untouched");
        EXPECT_FALSE(bf.decrypt_string(make(std::string(static_cast<size_t>(n), 'x')), dst));
        EXPECT_EQ(text(dst), "untouched");
    }
    // One block whose length field is too large or negative.
    for (uint32_t length : {5u, 8u, 0x80000000u, 0xffffffffu}) {
        SCOPED_TRACE(length);
        uint8_t block[8] = {'a', 'b', 'c', 'd'};
        std::memcpy(block + 4, &length, 4);
        // Encrypted with the same key, so that decryption yields exactly this forged length.
        bf.encrypt_block(block, block);
        String dst = make("untouched");
        EXPECT_FALSE(bf.decrypt_string(make(std::string(reinterpret_cast<char*>(block), 8)), dst));
        // In contrast to a bad size, a bad length leaves the destination empty instead of
        // untouched.
        EXPECT_EQ(dst.length, 0);
    }
}

TEST(Blowfish, KeyLengths)
{
    static const struct {
        int bits;
        // Valid sizes are whole 32-bit words from 64 to 448 bits: 40 is too short, 100 is not a
        // multiple of 32, and 480 is one word too long.
        bool valid;
    } rows[] = {{0, false}, {32, false}, {40, false}, {64, true}, {96, true}, {100, false}, {448, true}, {480, false}};
    const uint32_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bits);
        EXPECT_EQ(Blowfish::key_bits_valid(row.bits), row.valid);
        Blowfish bf;
        ASSERT_TRUE(bf.set_key_string(make("before")));
        const Blowfish before = bf;
        EXPECT_EQ(bf.set_key(key, row.bits), row.valid);
        if (!row.valid) {
            // A refused key must leave the earlier one fully in force, so the whole object is
            // compared with its copy.
            EXPECT_EQ(std::memcmp(&bf, &before, sizeof bf), 0);
        }
    }
    // String keys are padded with zero bytes to 8, or to a multiple of 4.
    static const struct {
        // The padded forms give their size explicitly, since a string built from the bare literal
        // would end at the first zero byte.
        std::string key, padded;
    } strings[] = {
        {"abc", std::string("abc\0\0\0\0\0", 8)},
        {"123456789", std::string("123456789\0\0\0", 12)},
        {std::string(56, 'k'), std::string(56, 'k')},
    };
    for (const auto& row : strings) {
        SCOPED_TRACE(row.key);
        Blowfish a, b;
        ASSERT_TRUE(a.set_key_string(make(row.key)));
        ASSERT_TRUE(set_key_bytes(b, row.padded));
        // Identical objects mean that the string was padded as the row says: 3 bytes to 8, 9 to
        // 12, and 56 left alone.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
    Blowfish bf;
    // 57 bytes would pad to 60, or 480 bits, which is above the 448-bit limit.
    EXPECT_FALSE(bf.set_key_string(make(std::string(57, 'k'))));
    EXPECT_FALSE(bf.set_key_string(String()));
}

TEST(Blowfish, BlocksAreIndependentAndInvertible)
{
    Blowfish bf;
    ASSERT_TRUE(bf.set_key_string(make("independent")));
    std::string plain = std::string(8, 'A') + std::string(8, 'B') + std::string(8, 'A');
    std::string enc(plain.size(), '\0');
    bf.encrypt_blocks(3, reinterpret_cast<uint8_t*>(enc.data()), reinterpret_cast<const uint8_t*>(plain.data()));
    // Equal plain blocks give equal cipher blocks wherever they stand: nothing is chained from one
    // block to the next.
    EXPECT_EQ(enc.substr(0, 8), enc.substr(16, 8));
    EXPECT_EQ(enc.substr(0, 8), encrypt_block(bf, plain.substr(0, 8)));
    // Input and output are the same buffer here, so decrypting in place must work across several
    // blocks.
    bf.decrypt_blocks(3, reinterpret_cast<uint8_t*>(enc.data()), reinterpret_cast<const uint8_t*>(enc.data()));
    EXPECT_EQ(enc, plain);
}

} // namespace
