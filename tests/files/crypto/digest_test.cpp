/*
 * Checks the MD5, SHA-1 and SHA-256 code, and the CRAM responses built on it, against published
 * vectors and against OpenSSL. The digest comparisons run through ours_hex, which picks an object
 * by Kind, feeds it the data in chosen piece sizes and returns lower-case hex, while openssl_hex
 * gives the reference in the same form. The CRAM tests send data as a base64 challenge, decode the
 * answer and compare it with the user name, a space and the HMAC in hex. The last test flips a
 * switch that lives outside the digest objects, so it has to be put back before other tests run.
 */
#include "files/crypto/kx_digest.h"

#include "core/text/kx_transfer.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

// The high half of each byte comes first, so 0x0f gives "0f" and the text is exactly 2 * n
// characters long. It carries no separators and can be compared directly with published digests.
std::string hex_of(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The values drive the choices in AnyDigest::of, evp_of and cram. Each of these names its first
// cases and sends whatever is left to the last one, so a new value here needs a new branch in all
// three.
enum Kind { MD5, SHA1, SHA256 };

// Holds one object of each class, so that the kind can be chosen at run time without allocation.
// The reference from of() points into this object and ends with it, which is why ours_hex keeps
// the AnyDigest as a local next to the reference.
struct AnyDigest {
    Md5Digest md5;
    Sha1Digest sha1;
    Sha256Digest sha256;
    // The casts give the arms of the conditional one common type. Without them the unrelated
    // classes Md5Digest and Sha1Digest would not combine. As every arm is an lvalue, the result
    // refers to the member itself and not to a copy.
    Digest& of(Kind k) { return k == MD5 ? static_cast<Digest&>(md5) : k == SHA1 ? static_cast<Digest&>(sha1) : sha256; }
};

const EVP_MD* evp_of(Kind k) { return k == MD5 ? EVP_md5() : k == SHA1 ? EVP_sha1() : EVP_sha256(); }

// OpenSSL reports the length through n (16, 20 or 32 here), and the buffer has the library's
// maximum digest size. The check is an EXPECT because an ASSERT returns without a value and cannot
// stand in a function that returns a string.
std::string openssl_hex(Kind k, const std::string& data)
{
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &n, evp_of(k), nullptr), 1);
    return hex_of(out, n);
}

// The piece sizes are used in turn and start over when the list ends; an empty list means one
// update with everything. With {3, 64, 1, 128} and 100 bytes the updates are 3, 64, 1 and 32, the
// last one cut to what is left. Sizes must be positive, because a list of zeros would never
// advance. Empty data causes no update call, so final then works on a freshly initialised object.
std::string ours_hex(Kind k, const std::string& data, const std::vector<int>& pieces)
{
    AnyDigest any;
    Digest& d = any.of(k);
    d.init();
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        const size_t piece = pieces.empty() ? data.size() : static_cast<size_t>(pieces[i % pieces.size()]);
        const size_t n = std::min(piece, data.size() - at);
        // The count is an int in this interface; the longest input of these tests is 1,000,000
        // bytes, so the cast loses nothing.
        d.update(data.data() + at, static_cast<int>(n));
        at += n;
    }
    // Sized for SHA-256, the longest of the three; size() tells how many of the bytes the chosen
    // digest filled.
    uint8_t out[32];
    d.final(out);
    return hex_of(out, static_cast<size_t>(d.size()));
}

// RFC 1321 A.5 and the FIPS 180-4 examples.
TEST(Digest, PublishedVectors)
{
    static const struct {
        Kind kind;
        std::string input;
        const char* hex;
    } rows[] = {
        {MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {SHA1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {SHA256, std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hex);
        EXPECT_EQ(ours_hex(row.kind, row.input, {}), row.hex);
        // The pieces add up to 247 bytes, which is 55 more than three 64-byte blocks. Each round
        // therefore starts 55 bytes further into a block, and as 55 and 64 share no factor, the
        // million-byte rows start a round at every offset in a block.
        EXPECT_EQ(ours_hex(row.kind, row.input, {1, 55, 64, 127}), row.hex);
    }
}

// Every length around the one- and two-block padding boundaries, fed whole
// and in the awkward piece sizes, against OpenSSL.
TEST(Digest, PaddingBoundariesAndPiecesMatchOpenssl)
{
    // The padding needs one marker byte and an eight-byte length, so 55 bytes are the most that
    // still fit into a 64-byte block with it, and 56 force another block. 63, 64 and 65 surround a
    // full block, and 127 leaves one byte missing from the second.
    static const std::vector<int> piecings[] = {{}, {1}, {55}, {56}, {63}, {64}, {65}, {127}, {3, 64, 1, 128}};
    std::string data;
    // As 7 is odd, the byte values repeat only after 256 positions, so blocks that were swapped,
    // skipped or hashed twice would change the digest.
    for (int i = 0; i < 300; ++i)
        data += static_cast<char>(i * 7 + 3);
    for (Kind k : {MD5, SHA1, SHA256})
        for (size_t n = 0; n <= data.size(); ++n) {
            // Up to 140 every length is tried. Beyond that only those at the padding and block
            // edges remain: 183, 184, 191, 192, 247, 248, 255 and 256.
            if (n > 140 && n % 64 != 55 && n % 64 != 56 && n % 64 != 63 && n % 64 != 0)
                continue;
            const std::string input = data.substr(0, n);
            const std::string expected = openssl_hex(k, input);
            for (const auto& pieces : piecings) {
                // Only the first piece size is named. The test for an empty list has to come
                // first, as there is no element 0 to read in that case.
                SCOPED_TRACE("kind " + std::to_string(k) + " length " + std::to_string(n) + " pieces " +
                             (pieces.empty() ? std::string("whole") : std::to_string(pieces[0])));
                // ASSERT ends the test at the first mismatch; a broken digest would otherwise
                // report thousands of them.
                ASSERT_EQ(ours_hex(k, input, pieces), expected);
            }
        }
}

TEST(Digest, RandomLengthsAndChunkingsMatchOpenssl)
{
    // The fixed seed makes the generator give the same sequence on each run, so a failing round
    // can be repeated.
    std::mt19937 rng(2026);
    for (int round = 0; round < 200; ++round) {
        // The first 180 rounds stay at or below 2000 bytes to cover many short inputs quickly; the
        // last 20 go up to 300000 for long runs of blocks. Zero is a possible length.
        const size_t n = std::uniform_int_distribution<size_t>(0, round < 180 ? 2000 : 300000)(rng);
        std::string data(n, '\0');
        for (auto& c : data)
            c = static_cast<char>(rng());
        std::vector<int> pieces;
        for (int i = 0; i < 5; ++i)
            pieces.push_back(std::uniform_int_distribution<int>(1, 300)(rng));
        for (Kind k : {MD5, SHA1, SHA256}) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_EQ(ours_hex(k, data, pieces), openssl_hex(k, data));
        }
    }
}

// The expected value is the digest of "abc" alone, so the three calls before it must leave both
// the buffered bytes and the length count untouched. No init is called either: a fresh object has
// to be ready for update.
TEST(Digest, UpdateIgnoresEmptyAndNegativeCounts)
{
    Md5Digest d;
    d.update("zzz", 0);
    d.update("zzz", -5);
    d.update(nullptr, 0);
    d.update("abc", 3);
    // One byte more than the 32 digits, all zero, supplies the end that EXPECT_STREQ needs.
    char hex[33] = {};
    d.final_hex(hex);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, OutputForms)
{
    // final_hex writes no terminator; the _hex_chars helpers write one.
    char buf[70];
    // The filler shows which bytes a call left alone. After the 40 digits of SHA-1, the 41st byte
    // must still be 'X'.
    std::memset(buf, 'X', sizeof buf);
    Sha1Digest s;
    s.update("abc", 3);
    s.final_hex(buf);
    EXPECT_EQ(std::string(buf, 41), "a9993e364706816aba3e25717850c26c9cd0d89dX");

    std::memset(buf, 'X', sizeof buf);
    md5_hex_chars(buf, "abc", 3);
    // 34 characters cover the 32 digits, the terminator and one untouched byte. The zero is added
    // as a single char because a string literal would end at it.
    EXPECT_EQ(std::string(buf, 34), std::string("900150983cd24fb0d6963f7d28e17f72") + '\0' + 'X');
    std::memset(buf, 'X', sizeof buf);
    sha256_hex_chars(buf, "abc", 3);
    EXPECT_EQ(buf[64], '\0');
    EXPECT_EQ(buf[65], 'X');
    // The buffer is not refilled here, so SHA-256 digits still lie behind the 40 of SHA-1. The
    // comparison succeeds only if the terminator is written at index 40.
    sha1_hex_chars(buf, "abc", 3);
    EXPECT_STREQ(buf, "a9993e364706816aba3e25717850c26c9cd0d89d");

    uint8_t bytes[32];
    md5_bytes(bytes, "abc", 3);
    EXPECT_EQ(hex_of(bytes, 16), "900150983cd24fb0d6963f7d28e17f72");
    sha1_bytes(bytes, "abc", 3);
    EXPECT_EQ(hex_of(bytes, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    sha256_bytes(bytes, "abc", 3);
    EXPECT_EQ(hex_of(bytes, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // The String forms, with a zero byte inside the input.
    const String in = make(std::string("a\0b", 3));
    // The same String takes all six results, so each call has to replace what the one before left.
    // The explicit length 3 keeps the zero byte and the 'b' behind it in the expected input too.
    String out;
    for (Kind k : {MD5, SHA1, SHA256}) {
        const std::string expected = openssl_hex(k, std::string("a\0b", 3));
        if (k == MD5)
            md5_hex(out, in);
        else if (k == SHA1)
            sha1_hex(out, in);
        else
            sha256_hex(out, in);
        EXPECT_EQ(text(out), expected);
        if (k == MD5)
            md5_raw(out, in);
        else if (k == SHA1)
            sha1_raw(out, in);
        else
            sha256_raw(out, in);
        const std::string raw = text(out);
        EXPECT_EQ(hex_of(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), expected);
    }
}

// Runs compute three times on one object. If any state survived a call, the next one would hash
// more than "abc" and the results would differ. The hex buffers have exactly 64 bytes with no room
// for a terminator, so they are compared by length.
TEST(Digest, ComputeLeavesTheObjectReady)
{
    Sha256Digest d;
    char first[64], second[64];
    d.compute_hex(first, "abc", 3);
    d.compute_hex(second, "abc", 3);
    EXPECT_EQ(std::string(first, 64), std::string(second, 64));
    uint8_t raw[32];
    d.compute(raw, "abc", 3);
    EXPECT_EQ(hex_of(raw, 32), std::string(first, 64));
    String out;
    EXPECT_STREQ(d.digest_string_hex(out, make("abc")), std::string(first, 64).c_str());
}

// --- CRAM responses ---

std::string b64(const std::string& s)
{
    // base64_encode rewrites its argument, so the text is first copied into a String of its own.
    String t = make(s);
    base64_encode(t, false);
    return text(t);
}

std::string unb64(const std::string& s)
{
    String t = make(s);
    base64_decode(t);
    return text(t);
}

// Takes the challenge in base64, as a server sends it, and returns the answer still in base64;
// callers that want the plain text pass it through unb64. Kinds other than MD5 go to the SHA-1
// function, so SHA256 is not a valid argument.
std::string cram(Kind k, const char* user, const std::string& challenge_b64, const std::string& key)
{
    String out;
    const bool ok = k == MD5 ? cram_md5_response(user, out, make(challenge_b64), make(key))
                             : cram_sha1_response(user, out, make(challenge_b64), make(key));
    EXPECT_TRUE(ok);
    return text(out);
}

TEST(Cram, Rfc2195Example)
{
    EXPECT_EQ(cram(MD5, "tim", "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+", "tanstaaftanstaaf"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
    // The same challenge broken over lines and with stray characters.
    EXPECT_EQ(cram(MD5, "tim", "PDE4OTYuNjk3MTcw\r\nOTUyQHBvc3Rv ZmZpY2UucmVz*dG9uLm1jaS5uZXQ+",
                   "tanstaaftanstaaf"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

// RFC 2202, the keys longer than a block included.
TEST(Cram, Rfc2202HmacVectors)
{
    // The key of the bytes 1 to 25, built in a lambda that is called at once so that the result
    // can be const.
    const std::string k25 = [] {
        std::string s;
        for (int i = 1; i <= 25; ++i)
            s += static_cast<char>(i);
        return s;
    }();
    static const std::string big_data1 = "Test Using Larger Than Block-Size Key - Hash Key First";
    static const std::string big_data2 = "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
    const struct {
        Kind kind;
        std::string key, data;
        const char* hex;
    } rows[] = {
        {MD5, std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {MD5, "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {MD5, std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {MD5, k25, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {MD5, std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {MD5, std::string(80, '\xaa'), big_data1, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {MD5, std::string(80, '\xaa'), big_data2, "6f630fad67cda0ee1fb1f562db3aa53e"},
        {SHA1, std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {SHA1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {SHA1, std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {SHA1, k25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {SHA1, std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {SHA1, std::string(80, '\xaa'), big_data1, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {SHA1, std::string(80, '\xaa'), big_data2, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hex);
        // The response is an HMAC over the decoded challenge, so encoding a vector's data as the
        // challenge turns any HMAC vector into a CRAM test. Decoded, the answer must be the user
        // name "u", a space and the published value.
        EXPECT_EQ(unb64(cram(row.kind, "u", b64(row.data), row.key)), std::string("u ") + row.hex);
    }
}

// Keys of every length from 0 to 130 (64 used as it is, 65 and more
// digested first) against OpenSSL's HMAC.
TEST(Cram, KeyLengthsMatchOpensslHmac)
{
    const std::string challenge = "<1896.697170952@postoffice.example.net>";
    for (Kind k : {MD5, SHA1})
        for (int n = 0; n <= 130; ++n) {
            std::string key;
            // The byte depends on the length as well, so no key is the beginning of another. Zero
            // bytes occur too: at n = 101 and i = 5 the sum is 256. The code must therefore take
            // the key's length from the String and not from a terminator.
            for (int i = 0; i < n; ++i)
                key += static_cast<char>(i * 31 + n);
            uint8_t mac[EVP_MAX_MD_SIZE];
            unsigned len = 0;
            HMAC(evp_of(k), key.data(), n, reinterpret_cast<const uint8_t*>(challenge.data()), challenge.size(), mac,
                 &len);
            SCOPED_TRACE(n);
            const std::string response = unb64(cram(k, "user name", b64(challenge), key));
            EXPECT_EQ(response, "user name " + hex_of(mac, len));
            // Nine characters of "user name" and one space make the 10, followed by 32 or 40 hex
            // digits. The space inside the name is passed through as it is.
            EXPECT_EQ(response.size(), 10u + (k == MD5 ? 32u : 40u));
        }
}

} // namespace

namespace {

// The portable code, where the processor's SHA instructions would
// otherwise be used, against OpenSSL.
TEST(Digest, PortableCodeMatchesOpenssl)
{
    // The choice stays in force until the call with false at the end. The loop uses EXPECT and not
    // ASSERT, so a mismatch cannot leave the test early and keep the portable code selected for
    // later tests.
    digest_select_portable(true);
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        std::string data(static_cast<size_t>(std::uniform_int_distribution<int>(0, 5000)(rng)), '\0');
        for (auto& c : data)
            c = static_cast<char>(rng());
        SCOPED_TRACE(round);
        // Pieces of 100 bytes make blocks straddle the updates for SHA-256, while SHA-1 gets its
        // data whole.
        EXPECT_EQ(ours_hex(SHA256, data, {100}), openssl_hex(SHA256, data));
        EXPECT_EQ(ours_hex(SHA1, data, {}), openssl_hex(SHA1, data));
    }
    digest_select_portable(false);
}

} // namespace
