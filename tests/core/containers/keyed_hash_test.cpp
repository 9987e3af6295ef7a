// The keyed hash that places hash-table keys, and what it buys: keys built
// to collide under the plain byte sum spread over the chains.

#include "tests/core/support/container_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kx;

namespace {

using namespace container_test;

// The reference test message of every length 0 to 63: the bytes 00 01 02 ...
std::vector<unsigned char> counting_bytes(size_t n)
{
    std::vector<unsigned char> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<unsigned char>(i);
    return m;
}

TEST(SipHash, ReferenceVectorsOf24)
{
    // The reference implementation's vectors: key 00 01 ... 0f, the message
    // of each length 0 to 63 as above.
    static const uint64_t vectors[64] = {
        0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d, 0xcf2794e0277187b7,
        0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462, 0x9e0082df0ba9e4b0,
        0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7, 0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
        0xa129ca6149be45e5, 0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
        0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8, 0xb8ad50c6f649af94,
        0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad, 0xde4daaaca71dc9a5, 0xa6a2506687956571,
        0xad87a3535c49ef28, 0x32d892fad841c342, 0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238,
        0x15e034d40fa197ae, 0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
        0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95, 0xf935451de4f21df2,
        0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb, 0xe612a3cb9ecba951, 0xc766e62cfcadaf96,
        0xee64435a9752fe72, 0xa192d576b245165a, 0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea,
        0x245731c13ca42499, 0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
        0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
    };
    const SipKey key{0x0706050403020100, 0x0f0e0d0c0b0a0908};
    for (size_t n = 0; n < 64; ++n) {
        SCOPED_TRACE(n);
        const std::vector<unsigned char> m = counting_bytes(n);
        EXPECT_EQ(siphash_2_4(key, m.data(), n), vectors[n]);
    }
}

TEST(SipHash, ReferenceVectorsOf13)
{
    // The reference implementation built with one compression and three
    // finalisation rounds, under the all-zero key: lengths around the 8-byte
    // blocks.
    struct Row {
        size_t n;
        uint64_t hash;
    };
    static const Row rows[] = {
        {0, 0xd1fba762150c532c},  {1, 0x68a914128e01e473},  {7, 0x2f098ab0c751325a},
        {8, 0xead411e67ebe2eea},  {9, 0x75927f9d95124362},  {15, 0xf30eb725bb91c9ea},
        {16, 0x8972188433a5c5b7}, {17, 0x4883c49a2c009c1d}, {63, 0x385d3e39e5f37359},
    };
    const SipKey zero{0, 0};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        const std::vector<unsigned char> m = counting_bytes(row.n);
        EXPECT_EQ(siphash_1_3(zero, m.data(), row.n), row.hash);
    }
}

uint32_t folded(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

TEST(KeyedHash, TablesHashThroughTheProcessKey)
{
    const SipKey& key = hash_table_key();
    EXPECT_EQ(&key, &hash_table_key()); // drawn once
    EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);

    const char* subject = "Subject";
    EXPECT_EQ(hash_keyed_bytes(subject, 7), folded(siphash_1_3(key, subject, 7)));
    EXPECT_EQ(hash_keyed_bytes(nullptr, 0), folded(siphash_1_3(key, nullptr, 0)));
    EXPECT_EQ(HashKey<String>::hash(text("Subject")), hash_keyed_bytes(subject, 7));
    EXPECT_EQ(HashKey<String>::hash(String()), hash_keyed_bytes(nullptr, 0));

    // A 64-bit value hashes as its eight little-endian bytes.
    const uint64_t v = 0x0123456789abcdef;
    const unsigned char le[8] = {0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
    EXPECT_EQ(hash_keyed_u64(v), folded(siphash_1_3(key, le, 8)));
    EXPECT_EQ(HashKey<int64_t>::hash(int64_t{0x0123456789abcdef}), hash_keyed_u64(v));
}

// Texts that are permutations of the same 4-byte words: the plain sum gives
// every one of them the same value.
std::vector<std::string> words_permuted(int count)
{
    std::vector<std::string> words = {"From", "Rcpt", "Subj", "Date", "Repl", "Mime", "Xmsg", "Recv", "Path"};
    std::sort(words.begin(), words.end());
    std::vector<std::string> keys;
    do {
        std::string k;
        for (const std::string& w : words)
            k += w;
        keys.push_back(k);
    } while (static_cast<int>(keys.size()) < count && std::next_permutation(words.begin(), words.end()));
    return keys;
}

TEST(KeyedHash, KeysCollidingUnderTheByteSumSpreadOverTheChains)
{
    constexpr int k_keys = 50000;
    const std::vector<std::string> keys = words_permuted(k_keys);
    ASSERT_EQ(static_cast<int>(keys.size()), k_keys);
    const uint32_t sum = hash_bytes(keys[0].data(), static_cast<int>(keys[0].size()));
    for (const std::string& k : keys)
        ASSERT_EQ(hash_bytes(k.data(), static_cast<int>(k.size())), sum) << k;

    HashTable<int, String> t;
    t.init(63);
    for (int i = 0; i < k_keys; ++i)
        ASSERT_TRUE(t.set(text(keys[i].c_str()), i));
    ASSERT_EQ(t.count, k_keys);
    EXPECT_LE(t.count, t.buckets.count);

    // Probes: a successful lookup of the j-th key of a chain compares j keys.
    // Placed by the sum, all keys would share one chain: 25,000 probes a
    // lookup on average.
    int64_t probes = 0;
    int longest = 0;
    for (int c = 0; c < t.buckets.count; ++c) {
        const int64_t n = t.buckets.data[c].count;
        probes += n * (n + 1) / 2;
        longest = std::max(longest, static_cast<int>(n));
    }
    const double average = static_cast<double>(probes) / k_keys;
    RecordProperty("longest_chain", longest);
    EXPECT_LT(average, 2.0);
    EXPECT_LE(longest, 16);
    for (int i = 0; i < k_keys; i += 97)
        ASSERT_EQ(*t.find_value(text(keys[i].c_str())), i);
}

} // namespace
