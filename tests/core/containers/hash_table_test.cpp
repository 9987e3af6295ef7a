// HashTable: keyed access, insertion order, chain counts and rebuilds.

#include "tests/core/support/container_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kx;

namespace {

using namespace container_test;
using Strs = std::vector<std::string>;

using Table = HashTable<String, String>;

std::vector<std::string> keys(const Table& t)
{
    std::vector<std::string> out;
    for (auto* b = t.first_bucket(); b; b = b->next)
        out.push_back(str(b->key));
    return out;
}

Table table_of(std::initializer_list<const char*> names, int chains = 16)
{
    Table t;
    t.init(chains);
    for (const char* n : names)
        t.set(text(n), text(n));
    return t;
}

TEST(HashTable, KeysAreCaseSensitive)
{
    Table t = table_of({});
    EXPECT_TRUE(t.set(text("Subject"), text("upper")));
    EXPECT_TRUE(t.set(text("subject"), text("lower")));
    EXPECT_EQ(str(*t.find_value(text("Subject"))), "upper");
    EXPECT_EQ(str(*t.find_value(text("subject"))), "lower");
    EXPECT_EQ(t.find_value(text("SUBJECT")), nullptr);
}

TEST(HashTable, SetKeepsThePlaceOfAnExistingKey)
{
    Table t = table_of({"a", "b"});
    EXPECT_TRUE(t.set(text("c"), text("3")));
    EXPECT_FALSE(t.set(text("a"), text("replaced")));
    EXPECT_EQ(keys(t), Strs({"a", "b", "c"}));
    EXPECT_EQ(strs(t), Strs({"replaced", "b", "3"}));
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.find_or_insert(text("b")), t.find(text("b")));
    auto* d = t.find_or_insert(text("d"));
    EXPECT_EQ(d->value.length, 0);
    EXPECT_EQ(keys(t), Strs({"a", "b", "c", "d"}));
}

TEST(HashTable, MoveToTailMakesAKeyTheNewest)
{
    Table t = table_of({"1", "2", "3"});
    EXPECT_TRUE(t.move_to_tail(t.first_bucket()));
    EXPECT_EQ(keys(t), Strs({"2", "3", "1"}));
    EXPECT_FALSE(t.move_to_tail(t.newest));
    EXPECT_FALSE(t.move_to_tail(nullptr));
    Strs back;
    for (const String& v : walk_back(t))
        back.push_back(str(v));
    EXPECT_EQ(back, Strs({"1", "3", "2"}));
    EXPECT_EQ(strs(t), Strs({"2", "3", "1"}));
}

TEST(HashTable, ATableWithoutChainsStoresNothing)
{
    Table t;
    EXPECT_FALSE(t.set(text("a"), text("1")));
    EXPECT_EQ(t.find_or_insert(text("a")), nullptr);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.bucket_index(text("a")), 0x80000000u);
    EXPECT_EQ(t.chain_of(text("a")), nullptr);
    EXPECT_FALSE(t.remove_key(text("a")));
    t.init(3);
    EXPECT_TRUE(t.set(text("a"), text("1")));
    t.clear();
    EXPECT_EQ(t.buckets.count, 0);
    EXPECT_FALSE(t.set(text("a"), text("1")));
    t.init(-4);
    EXPECT_FALSE(t.set(text("a"), text("1")));
}

TEST(HashTable, TruncateKeepsTheNewest)
{
    Table t = table_of({"A", "B", "C", "D"});
    EXPECT_EQ(t.truncate(2), 2);
    EXPECT_EQ(keys(t), Strs({"C", "D"}));
    EXPECT_EQ(t.truncate(0), 2);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.buckets.count, 16);
    EXPECT_TRUE(t.set(text("E"), text("e")));
    EXPECT_EQ(keys(t), Strs({"E"}));
}

TEST(HashTable, AutomaticRebuild)
{
    HashTable<int, int> t;
    t.init(16);
    for (int i = 0; i < 64; ++i)
        t.set(i, i);
    t.rehash(0);
    EXPECT_EQ(t.buckets.count, 128);

    HashTable<int, int> small;
    small.init(16);
    for (int i = 0; i < 10; ++i)
        small.set(i, i);
    small.rehash(0);
    EXPECT_EQ(small.buckets.count, 16);

    // Past 400 chains a nearly empty table shrinks to the minimum of 16 keys.
    HashTable<int, int> sparse;
    sparse.init(800);
    for (int i = 0; i < 60; ++i)
        sparse.set(i, i);
    sparse.rehash(0); // 16 * 60 > 800
    EXPECT_EQ(sparse.buckets.count, 800);
    sparse.truncate(10); // 16 * 10 <= 800
    sparse.rehash(0);
    EXPECT_EQ(sparse.buckets.count, hash_chains_for(16));
}

TEST(HashTable, RebuildingMovesNodesAndKeepsTheOrder)
{
    Table t;
    t.init(2);
    std::vector<String*> values;
    for (int i = 0; i < 100; ++i) {
        const std::string k = "key" + std::to_string((i * 37) % 100);
        auto* b = t.find_or_insert(text(k.c_str()));
        b->value = text(k.c_str());
        values.push_back(&b->value);
    }
    EXPECT_TRUE(t.grow_if_full());
    EXPECT_EQ(t.buckets.count, hash_chains_for(250));
    EXPECT_FALSE(t.grow_if_full());
    int i = 0;
    for (auto* b = t.first_bucket(); b; b = b->next, ++i) {
        EXPECT_EQ(&b->value, values[i]); // the same nodes, in the same order
        EXPECT_EQ(t.find(b->key), b);
        EXPECT_EQ(b->chain, t.chain_of(b->key));
    }
    EXPECT_EQ(i, 100);
    t.rehash(t.buckets.count); // n equal to the chain count: nothing to do
    EXPECT_EQ(t.buckets.count, hash_chains_for(250));
}

TEST(HashTable, AssignSizesItself)
{
    Table source = table_of({"x", "y", "z"});
    Table copy;
    copy.assign(source);
    EXPECT_EQ(copy.buckets.count, 5);
    EXPECT_EQ(keys(copy), Strs({"x", "y", "z"}));
    copy.set(text("x"), text("changed"));
    EXPECT_EQ(str(*source.find_value(text("x"))), "x");
    Table built(source);
    EXPECT_EQ(keys(built), Strs({"x", "y", "z"}));
}

TEST(HashTable, IntegerAndPointerKeysPickTheirChainByValue)
{
    HashTable<bool, void*> t;
    t.init(63);
    void* key = reinterpret_cast<void*>(uintptr_t{0x40});
    EXPECT_EQ(t.bucket_index(key), 0x40u % 63);
    // A 64-bit pointer counts with both halves.
    void* high = reinterpret_cast<void*>(uintptr_t{0x0000000700000040});
    EXPECT_EQ(t.bucket_index(high), (0x40u + 7u) % 63);
    HashTable<int, int64_t> wide;
    wide.init(10);
    EXPECT_EQ(wide.bucket_index(int64_t{0x0000000100000002}), 3u);
    HashTable<int, unsigned int> ids;
    ids.init(63);
    EXPECT_EQ(ids.bucket_index(130u), 130u % 63);
}

TEST(HashTable, ReplacingTheFirstValueKeepsItFirst)
{
    Table t = table_of({"first", "second"});
    t.set(text("first"), text("new"));
    IterState s;
    EXPECT_EQ(str(*t.iter_first(s)), "new");
    EXPECT_EQ(t.remove_key(text("second")), true);
    EXPECT_EQ(t.remove_key(text("second")), false);
    EXPECT_EQ(t.count, 1);
}

TEST(HashTable, TakeReturnsTheValue)
{
    Table t = table_of({"a", "b", "c"});
    IterState s;
    t.iter_start(s);
    t.iter_next(s);
    t.iter_next(s);
    EXPECT_EQ(str(t.take_at(s)), "b");
    EXPECT_EQ(str(*t.iter_next(s)), "c");
    EXPECT_EQ(keys(t), Strs({"a", "c"}));
    EXPECT_EQ(t.find(text("b")), nullptr);
}

} // namespace
