// HashTable: keyed access, insertion order, chain counts and rebuilds.

#include "tests/core/support/container_test_support.h"

#include "core/runtime/kx_memory.h"
#include "platform/runtime/pf_alloc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kx;

namespace {

using namespace container_test;
using Strs = std::vector<std::string>;

using Table = HashTable<String, String>;

// Follows the next links from the oldest entry, so comparing the result with a list checks the
// order of the keys as well as which ones are there.
std::vector<std::string> keys(const Table& t)
{
    std::vector<std::string> out;
    for (auto* b = t.first_bucket(); b; b = b->next)
        out.push_back(str(b->key));
    return out;
}

// Stores each name as both key and value, so keys() and strs() give equal lists until a test
// overwrites something. init has to come before set, because a table without chains refuses every
// key.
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
    // A third spelling matches neither entry, and a missing key is reported as a null pointer
    // rather than an empty value.
    EXPECT_EQ(t.find_value(text("SUBJECT")), nullptr);
}

TEST(HashTable, SetKeepsThePlaceOfAnExistingKey)
{
    Table t = table_of({"a", "b"});
    EXPECT_TRUE(t.set(text("c"), text("3")));
    // The value is replaced although set returns false: true means that a new key was added. A
    // table without chains also answers false, so the result alone does not tell a replacement
    // from a refusal.
    EXPECT_FALSE(t.set(text("a"), text("replaced")));
    EXPECT_EQ(keys(t), Strs({"a", "b", "c"}));
    EXPECT_EQ(strs(t), Strs({"replaced", "b", "3"}));
    EXPECT_EQ(t.count, 3);
    // For a key that is present this hands back the existing node. For a missing one, as with "d"
    // below, it appends a node whose value is still empty for the caller to fill.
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
    // The result says whether the order changed. The entry already at the end and a null bucket
    // are both accepted and answered with false.
    EXPECT_FALSE(t.move_to_tail(t.newest));
    EXPECT_FALSE(t.move_to_tail(nullptr));
    Strs back;
    // Walks the backward links, which keys() does not touch, so a move that mended only the
    // forward ones would show here.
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
    // There is no chain count to take a remainder by, so the table answers with this fixed marker
    // instead of a chain number.
    EXPECT_EQ(t.bucket_index(text("a")), 0x80000000u);
    EXPECT_EQ(t.chain_of(text("a")), nullptr);
    EXPECT_FALSE(t.remove_key(text("a")));
    t.init(3);
    EXPECT_TRUE(t.set(text("a"), text("1")));
    // clear gives up the chains together with the keys, so the table takes nothing more until init
    // is called again. Compare truncate(0), which keeps them.
    t.clear();
    EXPECT_EQ(t.buckets.count, 0);
    EXPECT_FALSE(t.set(text("a"), text("1")));
    // A negative chain count leaves the table without chains, just as if init had never run.
    t.init(-4);
    EXPECT_FALSE(t.set(text("a"), text("1")));
}

TEST(HashTable, TruncateKeepsTheNewest)
{
    Table t = table_of({"A", "B", "C", "D"});
    EXPECT_EQ(t.truncate(2), 2);
    EXPECT_EQ(keys(t), Strs({"C", "D"}));
    // The argument is how many keys to keep and the result is how many were removed: here none are
    // kept and the remaining two go.
    EXPECT_EQ(t.truncate(0), 2);
    EXPECT_EQ(t.count, 0);
    // Emptying by truncate leaves the chain array in place, which is why the next set works
    // without another init.
    EXPECT_EQ(t.buckets.count, 16);
    EXPECT_TRUE(t.set(text("E"), text("e")));
    EXPECT_EQ(keys(t), Strs({"E"}));
}

TEST(HashTable, GrowsByItselfPastOneKeyPerChain)
{
    HashTable<int, int> t;
    t.init(16);
    for (int i = 0; i < 16; ++i)
        t.set(i, i);
    EXPECT_EQ(t.buckets.count, 16); // as many keys as chains: not yet
    // The 17th key sets off the growth, but the new size is worked out from the 16 keys stored
    // before it. Counting 17 would give floor(17 * 1.6) = 27 keys and floor(28 * 1.25) = 35
    // chains.
    t.set(16, 16);
    // max(16, floor(16 * 1.6)) = 25 keys, floor(26 * 1.25) = 32 chains.
    EXPECT_EQ(t.buckets.count, 32);
    for (int i = 17; i < 5000; ++i) {
        t.set(i, i);
        // Checked after each key, not once at the end, since a later growth would hide a step at
        // which the table was overfull.
        ASSERT_LE(t.count, t.buckets.count) << "after key " << i;
    }
    // This call has a much higher limit than the automatic growth, more than four keys per chain,
    // so a table that keeps itself at one key per chain or less gives it nothing to do.
    EXPECT_FALSE(t.grow_if_full());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(*t.find_value(i), i);
    // The keys went in as 0, 1, 2 and so on, so the walk has to count upwards if the order
    // survived every rebuild.
    int expected = 0;
    for (auto* b = t.first_bucket(); b; b = b->next)
        ASSERT_EQ(b->key, expected++) << "insertion order";
}

TEST(HashTable, AnOwnerCanTurnTheGrowthOff)
{
    // A table its owner rebuilds by its own rule keeps its chains until
    // told; a move keeps the choice.
    HashTable<int, int> t;
    // Chosen before init, which must leave the choice alone.
    t.grows_by_load = false;
    t.init(16);
    for (int i = 0; i < 64; ++i)
        t.set(i, i);
    EXPECT_EQ(t.buckets.count, 16);
    EXPECT_FALSE(t.grow_if_full()) << "64 is not beyond 4 x 16";
    // With automatic growth off this key only lengthens a chain. It makes 65 keys, the first count
    // above 4 x 16, so the explicit call now rebuilds.
    t.set(64, 64);
    EXPECT_TRUE(t.grow_if_full());
    EXPECT_EQ(t.buckets.count, hash_chains_for(163)); // ceil(2.5 x 65)
    // The cast does what std::move would do and picks the move constructor. From here on only the
    // new table is used.
    HashTable<int, int> moved(static_cast<HashTable<int, int>&&>(t));
    EXPECT_FALSE(moved.grows_by_load);
    for (int i = 0; i <= 64; ++i)
        ASSERT_EQ(*moved.find_value(i), i);
}

TEST(HashTable, RehashWithZeroDecidesByItself)
{
    HashTable<int, int> small;
    small.init(16);
    for (int i = 0; i < 10; ++i)
        small.set(i, i);
    // Ten keys on 16 chains are below four per chain, and the table is too small for the shrinking
    // rule, so zero leaves it alone.
    small.rehash(0);
    EXPECT_EQ(small.buckets.count, 16);

    // Past 400 chains a nearly empty table shrinks to the minimum of 16 keys.
    HashTable<int, int> sparse;
    sparse.init(800);
    for (int i = 0; i < 60; ++i)
        sparse.set(i, i);
    sparse.rehash(0); // 16 * 60 > 800
    EXPECT_EQ(sparse.buckets.count, 800);
    // Dropping keys does not shrink the chain array: the 800 chains stay until the rehash below
    // finds the table sparse enough.
    sparse.truncate(10); // 16 * 10 <= 800
    sparse.rehash(0);
    EXPECT_EQ(sparse.buckets.count, hash_chains_for(16));
}

TEST(HashTable, RebuildingMovesNodesAndKeepsTheOrder)
{
    Table t;
    // Starting with two chains forces rebuilds while the keys are still being added.
    t.init(2);
    // Holds the addresses of values inside the nodes. They stay valid only because a rebuild
    // relinks the nodes and does not copy them.
    std::vector<String*> values;
    for (int i = 0; i < 100; ++i) {
        // 37 and 100 share no factor, so the numbers 0, 37, 74, 11 and so on hit each value below
        // 100 once. That gives 100 distinct keys in an order that is not sorted.
        const std::string k = "key" + std::to_string((i * 37) % 100);
        auto* b = t.find_or_insert(text(k.c_str()));
        b->value = text(k.c_str());
        values.push_back(&b->value);
    }
    // The table grew by itself several times on the way, and chose again
    // with rehash: the same nodes, in the same order, each in its chain.
    t.rehash(250);
    EXPECT_EQ(t.buckets.count, hash_chains_for(250));
    int i = 0;
    for (auto* b = t.first_bucket(); b; b = b->next, ++i) {
        EXPECT_EQ(&b->value, values[i]);
        EXPECT_EQ(t.find(b->key), b);
        // Each node remembers its chain, so a rebuild into a new array has to update that link as
        // well as the chain itself.
        EXPECT_EQ(b->chain, t.chain_of(b->key));
    }
    EXPECT_EQ(i, 100);
    t.rehash(t.buckets.count); // n equal to the chain count: nothing to do
    EXPECT_EQ(t.buckets.count, hash_chains_for(250));
}

// Growth is best effort: a table that cannot have a larger chain array works
// on in the chains it has, and the explicit rebuilds still apply their
// rules once memory is back.
void* refuse_large(void* block, size_t size) { return size >= 512 ? nullptr : std::realloc(block, size); }

// The hook turns away requests of 512 bytes or more and passes smaller ones on, so nodes can still
// be allocated while a larger chain array cannot. Tests call refuse() after init and give() before
// they expect a rebuild to succeed.
class HashTableWithoutRoomToGrow : public testing::Test {
protected:
    static void refuse() { pf_realloc_hook_set(refuse_large); }
    static void give() { pf_realloc_hook_set(nullptr); }
    // A failing ASSERT leaves the test body at once and may skip its own give(), so the hook is
    // taken out here too and cannot leak into later tests.
    void TearDown() override { give(); }
};

TEST_F(HashTableWithoutRoomToGrow, KeysShareTheChainsThereAre)
{
    HashTable<int, int> t;
    t.init(16);
    refuse();
    // From the 17th key on the table wants to grow and is refused, yet set must still succeed.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(t.set(i, i * 2));
    EXPECT_EQ(t.buckets.count, 16);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(*t.find_value(i), i * 2);
    give();
    // 64 >= 4 x 16: rebuilt for floor(64 * 1.6) = 102 keys, that is
    // floor((102 + 1) x 1.25) = 128 chains.
    t.rehash(0);
    EXPECT_EQ(t.buckets.count, 128);
}

TEST_F(HashTableWithoutRoomToGrow, GrowIfFullRebuildsOnceMemoryIsBack)
{
    Table t;
    t.init(2);
    std::vector<String*> values;
    values.reserve(100);
    refuse();
    for (int i = 0; i < 100; ++i) {
        const std::string k = "key" + std::to_string(i);
        auto* b = t.find_or_insert(text(k.c_str()));
        values.push_back(&b->value);
    }
    give();
    EXPECT_EQ(t.buckets.count, 2);
    EXPECT_TRUE(t.grow_if_full()); // 100 > 4 x 2: ceil(2.5 x 100) keys
    EXPECT_EQ(t.buckets.count, hash_chains_for(250));
    // After the rebuild 100 keys are far below four per chain, so a second call has no reason to
    // act.
    EXPECT_FALSE(t.grow_if_full());
    int i = 0;
    for (auto* b = t.first_bucket(); b; b = b->next, ++i)
        EXPECT_EQ(&b->value, values[i]);
}

// A cache that empties its table when memory runs short: the table's own
// growth may run that release pass in the middle of adding a key.
class ClearingCache : public LowMemoryReleaser {
public:
    explicit ClearingCache(HashTable<int, int>& table) : table_(table) {}
    bool release() override
    {
        // Gives memory back once and then reports that it has nothing left. The flag is set before
        // the table is cleared, so a nested call would return at once.
        if (released_)
            return false;
        released_ = true;
        table_.clear();
        return true;
    }

private:
    HashTable<int, int>& table_;
    bool released_ = false;
};

TEST_F(HashTableWithoutRoomToGrow, ATableEmptiedWhileGrowingTakesNoKey)
{
    HashTable<int, int> t;
    t.init(16);
    for (int i = 0; i < 16; ++i)
        t.set(i, i);
    // Declared after the table, so it is destroyed first and its reference never outlives what it
    // refers to.
    ClearingCache cache(t);
    refuse();
    // After trying to grow, set has to look at the chains again: they existed when the call began
    // and are gone now. It must refuse the key rather than link a node into a freed chain.
    const bool added = t.set(16, 16); // the growth's release pass frees every chain
    give();
    EXPECT_FALSE(added);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.buckets.count, 0);
    EXPECT_EQ(t.first_bucket(), nullptr);
}

TEST(HashTable, AssignSizesItself)
{
    Table source = table_of({"x", "y", "z"});
    Table copy;
    // The copy needs no init. It is sized for the three keys, floor((3 + 1) * 1.25) = 5 chains,
    // and does not take over the 16 of the source.
    copy.assign(source);
    EXPECT_EQ(copy.buckets.count, 5);
    EXPECT_EQ(keys(copy), Strs({"x", "y", "z"}));
    copy.set(text("x"), text("changed"));
    EXPECT_EQ(str(*source.find_value(text("x"))), "x");
    Table built(source);
    EXPECT_EQ(keys(built), Strs({"x", "y", "z"}));
}

TEST(HashTable, IntegerAndPointerKeysPickTheirChainByTheKeyedHash)
{
    // The value type comes first and the key type second. The pointer keys here are made from
    // plain numbers and are only hashed, never followed.
    HashTable<bool, void*> t;
    t.init(63);
    void* key = reinterpret_cast<void*>(uintptr_t{0x40});
    EXPECT_EQ(t.bucket_index(key), hash_keyed_u64(0x40) % 63);
    // Its low 32 bits equal those of the key above, so the expected chain depends on all 64 bits
    // being hashed.
    void* high = reinterpret_cast<void*>(uintptr_t{0x0000000700000040});
    EXPECT_EQ(t.bucket_index(high), hash_keyed_u64(0x0000000700000040) % 63);
    HashTable<int, int64_t> wide;
    wide.init(10);
    EXPECT_EQ(wide.bucket_index(int64_t{0x0000000100000002}), hash_keyed_u64(0x0000000100000002) % 10);
    HashTable<int, int> negative;
    negative.init(10);
    // A negative key is widened with its sign, so -1 is hashed as 64 one bits and not as
    // 0xFFFFFFFF.
    EXPECT_EQ(negative.bucket_index(-1), hash_keyed_u64(~uint64_t{0}) % 10);
    HashTable<int, unsigned int> ids;
    ids.init(63);
    EXPECT_EQ(ids.bucket_index(130u), hash_keyed_u64(130) % 63);
}

TEST(HashTable, AlignedAddressesSpreadOverTheChains)
{
    // Objects 64 bytes apart: by their value alone they would use one chain
    // in every 64 of a power-of-two table.
    HashTable<bool, void*> t;
    t.init(1024);
    // 1024 keys on 1024 chains is exactly one per chain, which does not yet trigger growth, so the
    // chain count stays a power of two.
    for (uintptr_t i = 0; i < 1024; ++i)
        t.set(reinterpret_cast<void*>(0x7f0000000000 + 64 * i), true);
    int longest = 0;
    for (int c = 0; c < t.buckets.count; ++c)
        longest = std::max(longest, t.buckets.data[c].count);
    // Taken by value, the addresses would fall on 16 chains with 64 keys each. The limit of 12
    // leaves room for the uneven spread of a good hash around its average of one.
    EXPECT_LE(longest, 12);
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
    // The state stands on the entry that iter_next returned last, here "b". Taking it out must
    // leave the state usable, so that the next step reaches "c".
    EXPECT_EQ(str(t.take_at(s)), "b");
    EXPECT_EQ(str(*t.iter_next(s)), "c");
    EXPECT_EQ(keys(t), Strs({"a", "c"}));
    EXPECT_EQ(t.find(text("b")), nullptr);
}

// --- Ordering ---

using Counts = HashTable<int, String>;

Counts counts_of(std::initializer_list<std::pair<const char*, int>> entries)
{
    Counts t;
    t.init(16);
    for (const auto& [k, v] : entries)
        t.set(text(k), v);
    return t;
}

std::vector<std::string> count_keys(const Counts& t)
{
    std::vector<std::string> out;
    for (auto* b = t.first_bucket(); b; b = b->next)
        out.push_back(str(b->key));
    return out;
}

// The backward links must mirror the forward ones after a relink.
std::vector<std::string> count_keys_backward(const Counts& t)
{
    std::vector<std::string> out;
    // Each key is put in front of the earlier ones, which turns the backward walk round. Both
    // helpers can then be compared with the same list.
    for (auto* b = t.newest; b; b = b->prev)
        out.insert(out.begin(), str(b->key));
    return out;
}

TEST(HashTableOrder, ByCountWalksLargestFirstAndLookUpsStay)
{
    Counts t = counts_of({{"a", 3}, {"b", 7}, {"c", 5}});
    // Sorting changes only the order of the walk. The keys stay in their chains, so the look-ups
    // below must still find them.
    t.sort_by_count();
    EXPECT_EQ(count_keys(t), Strs({"b", "c", "a"}));
    EXPECT_EQ(count_keys_backward(t), Strs({"b", "c", "a"}));
    EXPECT_EQ(*t.first(), 7);
    EXPECT_EQ(*t.last(), 3);
    for (const auto& [k, v] : std::vector<std::pair<const char*, int>>{{"a", 3}, {"b", 7}, {"c", 5}})
        EXPECT_EQ(*t.find_value(text(k)), v) << k;
    EXPECT_EQ(t.count, 3);
    // A key added afterwards goes to the end of the new order.
    t.set(text("d"), 9);
    EXPECT_EQ(count_keys(t), Strs({"b", "c", "a", "d"}));
    // Counts at the ends of the range compare without overflow.
    Counts extremes = counts_of({{"low", INT32_MIN}, {"high", INT32_MAX}, {"zero", 0}});
    extremes.sort_by_count();
    EXPECT_EQ(count_keys(extremes), Strs({"high", "zero", "low"}));
}

TEST(HashTableOrder, ByKeyIsTextOrderIgnoringCase)
{
    // As `LC_ALL=C sort -f` orders them: text, not numbers.
    Counts t = counts_of({{"b2", 1}, {"b10", 2}, {"a9", 3}});
    t.sort_by_key();
    // "b10" comes before "b2" because the second characters decide, and '1' is less than '2'.
    EXPECT_EQ(count_keys(t), Strs({"a9", "b10", "b2"}));
    Counts mixed = counts_of({{"beta", 1}, {"Alpha", 2}, {"GAMMA", 3}, {"delta", 4}});
    mixed.sort_by_key();
    // Plain byte order would put both capitalised words first: Alpha, GAMMA, beta, delta.
    EXPECT_EQ(count_keys(mixed), Strs({"Alpha", "beta", "delta", "GAMMA"}));
    EXPECT_EQ(count_keys_backward(mixed), Strs({"Alpha", "beta", "delta", "GAMMA"}));
}

TEST(HashTableOrder, SmallTablesStayAsTheyAre)
{
    Counts empty = counts_of({});
    // With no entries or a single one, both ends of the list must come out as they went in, null
    // or the same node.
    empty.sort_by_count();
    EXPECT_EQ(empty.first_bucket(), nullptr);
    EXPECT_EQ(empty.newest, nullptr);
    Counts one = counts_of({{"only", 1}});
    auto* b = one.first_bucket();
    one.sort_by_key();
    EXPECT_EQ(one.first_bucket(), b);
    EXPECT_EQ(one.newest, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->prev, nullptr);
}

TEST(HashTableOrder, ManyKeysKeepEveryEntry)
{
    Counts t;
    t.init(64);
    for (int i = 0; i < 1000; ++i) {
        // 7919 and 1000 share no factor, so every number from 0 to 999 turns up once, in mixed
        // order.
        String k = String::from_int(i * 7919 % 1000);
        t.set(k, i % 13);
    }
    t.sort_by_count();
    int seen = 0, last = INT32_MAX;
    for (auto* b = t.first_bucket(); b; b = b->next) {
        // Only 13 different counts are spread over 1000 keys, so neighbours are often equal. The
        // order among equal counts is left open.
        EXPECT_LE(b->value, last);
        last = b->value;
        EXPECT_EQ(t.find(b->key), b);
        ++seen;
    }
    EXPECT_EQ(seen, 1000);
}

} // namespace
