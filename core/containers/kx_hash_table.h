#pragma once
// HashTable: the dictionary, which remembers the order in which keys came.
//
// A table is an Array of chains, each a List of Buckets, plus an
// insertion-order list threaded through the buckets. Walks (the common
// table's iteration, first, last, random, to_array) follow insertion order,
// never the hash: replacing the value of a key keeps its place, and only
// move_to_tail makes a key the newest. Keyed operations are the table's own;
// the common operations that would add a value without a key, at an end or
// at a position are refused.
//
// A constructed table has no chains and stores nothing until init gives it
// some (assign sizes itself); clear returns it to that state. A table grows
// by itself: a key added when the keys already fill the chains (one key per
// chain) first rebuilds it with about two chains per key, so chains stay
// short however many keys come. That growth is best effort: when the larger
// chain array cannot be had the table keeps its chains and works on. The
// explicit rebuilds, rehash and grow_if_full, stay for owners that size a
// table themselves; an owner that rebuilds by a rule of its own turns the
// automatic growth off (grows_by_load). Rebuilding relinks the existing
// nodes, so pointers to values stay valid.
//
// A key's chain is its HashKey hash modulo the chain count. The built-in
// key types hash through the process's keyed hash (kx_hash.h), so outside
// text cannot be built to share a chain.

#include "core/containers/kx_array.h"
#include "core/containers/kx_hash.h"
#include "core/containers/kx_list.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace kx {

class String;

// Hash and equality of a key type: integers, bool and enums hash their
// value widened to 64 bits, pointers their address, Strings their bytes
// (so String keys are case-sensitive), all through the process's keyed
// hash. Other key types specialise it; one whose keys outside data can
// choose hashes their bytes with hash_keyed_bytes or hash_keyed_u64. The
// hash a specialisation returns picks the chain as it is: one that always
// gives the same value puts every key in one chain.
template <class K>
struct HashKey {
    static uint32_t hash(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            return hash_keyed_u64(reinterpret_cast<uintptr_t>(key));
        else
            return hash_keyed_u64(static_cast<uint64_t>(key));
    }
    static bool equal(const K& a, const K& b) { return a == b; }
};

template <>
struct HashKey<String> {
    static uint32_t hash(const String& key);
    // Equal length and equal bytes.
    static bool equal(const String& a, const String& b);
};

// One key of a table: the payload of a chain node.
template <class V, class K>
struct Bucket {
    K key{};
    List<Bucket>* chain = nullptr; // the chain holding this bucket's node
    Bucket* next = nullptr;        // the key added after this one
    Bucket* prev = nullptr;        // the key added before this one
    V value{};
};

// Chain counts, independent of the types.
// floor((n + 1) * 1.25) chains for n keys.
int hash_chains_for(int n);
// The key count an automatic rebuild aims at, max(16, floor(1.6 * count)),
// when the table is full (count >= 4 * chains) or, past 400 chains, nearly
// empty (16 * count <= chains); else 0.
int hash_rebuild_target(int count, int chains);
// ceil(2.5 * count) when count > 4 * chains; else 0.
int hash_growth_target(int count, int chains);
// The key count a table grows by itself to, max(16, floor(1.6 * count)),
// which gives about two chains per key, when its keys fill its chains
// (count >= chains >= 1) before one more is added; else 0.
int hash_load_target(int count, int chains);

template <class V, class K>
class HashTable : public Container<V> {
public:
    using BucketT = Bucket<V, K>;
    using Chain = List<BucketT>;

    Array<Chain> buckets;       // the chains; their count is the chain count
    BucketT* oldest = nullptr;  // first in insertion order
    BucketT* newest = nullptr;  // last in insertion order
    // The automatic growth on insertion; off for a table whose owner
    // rebuilds it by its own rule (the keyed hash keeps longer chains fair).
    bool grows_by_load = true;

    HashTable() = default;
    HashTable(const HashTable& other) : Container<V>() { assign(other); }
    HashTable(HashTable&& other) noexcept : Container<V>() { steal(other); }
    HashTable& operator=(const HashTable& other)
    {
        assign(other);
        return *this;
    }
    HashTable& operator=(HashTable&& other) noexcept
    {
        if (this != &other) {
            clear();
            steal(other);
        }
        return *this;
    }
    ~HashTable() override = default;

    // --- Keyed operations ---

    // Empties the table and gives it max(n, 0) empty chains.
    void init(int n)
    {
        buckets.reset(max_int(n, 0));
        this->count = 0;
        oldest = nullptr;
        newest = nullptr;
    }
    // 0x80000000 for a table without chains.
    unsigned bucket_index(const K& key) const
    {
        const int nb = buckets.count;
        return nb < 1 ? 0x80000000u : HashKey<K>::hash(key) % static_cast<uint32_t>(nb);
    }
    Chain* chain_of(const K& key) const
    {
        const unsigned i = bucket_index(key);
        return i < static_cast<unsigned>(buckets.count) ? buckets.data + i : nullptr;
    }
    BucketT* find(const K& key) const
    {
        Chain* chain = chain_of(key);
        return chain ? find_in(chain, key) : nullptr;
    }
    V* find_value(const K& key) const
    {
        BucketT* b = find(key);
        return b ? &b->value : nullptr;
    }
    // The key's bucket, made (with a default value, as the newest key) when
    // missing; null for a table without chains.
    BucketT* find_or_insert(const K& key)
    {
        Chain* chain = chain_of(key);
        if (!chain)
            return nullptr;
        BucketT* b = find_in(chain, key);
        return b ? b : insert_node(chain, key);
    }
    // True when the key was new; false when its value was replaced, or when
    // the table has no chains (nothing stored).
    bool set(const K& key, const V& value)
    {
        Chain* chain = chain_of(key);
        if (!chain)
            return false;
        if (BucketT* b = find_in(chain, key)) {
            b->value = value;
            return false;
        }
        BucketT* b = insert_node(chain, key);
        if (!b)
            return false;
        b->value = value;
        return true;
    }
    // Adds the key as the newest. A table whose keys fill its chains grows
    // first, and the key then goes to its chain as the chains now stand
    // (the growth's allocation may have run a release pass that emptied
    // or rebuilt the table).
    BucketT* insert_node(Chain* chain, const K& key)
    {
        if (!chain)
            return nullptr;
        if (grows_by_load && this->count >= buckets.count) {
            grow_by_load();
            chain = chain_of(key);
            if (!chain)
                return nullptr;
        }
        BucketT* b = chain->append_slot();
        b->key = key;
        b->chain = chain;
        link_newest(b);
        ++this->count;
        return b;
    }
    bool remove_bucket(BucketT* b)
    {
        if (!b)
            return false;
        unlink_order(b);
        b->chain->delete_node(Chain::node_of(b));
        --this->count;
        return true;
    }
    bool remove_key(const K& key) { return remove_bucket(find(key)); }
    // Makes the bucket the newest; false when null or already newest.
    bool move_to_tail(BucketT* b)
    {
        if (!b || b == newest)
            return false;
        unlink_order(b);
        link_newest(b);
        return true;
    }
    void assign(const HashTable& other)
    {
        if (&other == this)
            return;
        init(hash_chains_for(other.count));
        for (BucketT* b = other.oldest; b; b = b->next)
            set(b->key, b->value);
    }
    // Rebuilds with hash_chains_for(n) chains; n < 1 decides by itself
    // (hash_rebuild_target) and may leave the table alone.
    void rehash(int n)
    {
        if (n < 1) {
            n = hash_rebuild_target(this->count, buckets.count);
            if (n < 1)
                return;
        }
        if (n == buckets.count)
            return;
        Array<Chain> fresh;
        fresh.reset(hash_chains_for(n));
        relink_into(fresh);
    }
    bool grow_if_full()
    {
        const int n = hash_growth_target(this->count, buckets.count);
        if (n < 1)
            return false;
        rehash(n);
        return true;
    }
    BucketT* first_bucket() const { return oldest; }

    // --- Ordering ---

    // A three-way comparison of two entries: negative, zero or positive.
    using BucketCompare = int (*)(const BucketT* a, const BucketT* b);
    // Re-orders the entry order (what walks follow) by the comparison. The
    // sort is not stable: entries that compare equal end in no defined
    // order. Chains, keys, values and the count stay, so look-ups by key
    // find what they found before.
    void sort(BucketCompare compare)
    {
        if (this->count < 2 || !compare)
            return;
        std::vector<BucketT*> order;
        order.reserve(static_cast<size_t>(this->count));
        for (BucketT* b = oldest; b; b = b->next)
            order.push_back(b);
        std::sort(order.begin(), order.end(), [compare](const BucketT* a, const BucketT* b) {
            return compare(a, b) < 0;
        });
        BucketT* previous = nullptr;
        for (BucketT* b : order) {
            b->prev = previous;
            if (previous)
                previous->next = b;
            previous = b;
        }
        order.back()->next = nullptr;
        oldest = order.front();
        newest = order.back();
    }
    // Ascending by key ignoring the case of A-Z (String keys); descending by
    // value (integer values). Templates, so that a table of other types
    // never instantiates them.
    template <class B = BucketT>
    static int compare_bucket_key_i(const B* a, const B* b)
    {
        return a->key.compare_i(b->key);
    }
    template <class B = BucketT>
    static int compare_bucket_value_desc(const B* a, const B* b)
    {
        return b->value < a->value ? -1 : (a->value < b->value ? 1 : 0);
    }
    template <class B = BucketT>
    void sort_by_key()
    {
        sort(compare_bucket_key_i<B>);
    }
    template <class B = BucketT>
    void sort_by_count()
    {
        sort(compare_bucket_value_desc<B>);
    }

    // --- Container ---

    V* add(const V&) override { container_refuse(kx_core_line::hash_add); }
    V* add(const V*) override { container_refuse(kx_core_line::hash_add_pointer); }
    V* add_owned(V* x) override
    {
        if (x)
            container_refuse(kx_core_line::hash_add);
        return nullptr;
    }
    void append(Container<V>&) override { container_refuse(kx_core_line::hash_append); }
    void add(const V&, int n) override
    {
        if (n > 0)
            container_refuse(kx_core_line::hash_add);
    }
    void to_array(V* out) const override
    {
        for (BucketT* b = oldest; b; b = b->next)
            *out++ = b->value;
    }
    // Frees the chains themselves: the table stores nothing until init.
    void clear() override
    {
        buckets.clear();
        this->count = 0;
        oldest = nullptr;
        newest = nullptr;
    }
    bool remove_at(IterState& s) override
    {
        BucketT* b = as_bucket(s.current);
        if (!b)
            return false;
        remove_bucket(b);
        s.current = 0;
        return true;
    }
    int remove_first(int n) override
    {
        int k = 0;
        while (k < n && remove_bucket(oldest))
            ++k;
        return k;
    }
    bool remove_first() override { return remove_bucket(oldest); }
    int remove_last(int n) override
    {
        int k = 0;
        while (k < n && remove_bucket(newest))
            ++k;
        return k;
    }
    bool remove_last() override { return remove_bucket(newest); }
    V* first() const override { return value_of(oldest); }
    V* last() const override { return value_of(newest); }
    V* random() const override { return this->count < 2 ? first() : value_of(nth(random_int(this->count))); }
    V* current(const IterState& s) const override { return value_of(as_bucket(s.current)); }
    V* iter_first(IterState& s) const override
    {
        s = {as_word(oldest), oldest ? as_word(oldest->next) : 0, 0};
        return value_of(oldest);
    }
    V* iter_last(IterState& s) const override
    {
        s = {as_word(newest), 0, newest ? as_word(newest->prev) : 0};
        return value_of(newest);
    }
    V* iter_next(IterState& s) const override { return value_of(step(s, as_bucket(s.next))); }
    V* peek_next(const IterState& s) const override { return value_of(as_bucket(s.next)); }
    bool iter_start(IterState& s) const override
    {
        s = {0, as_word(oldest), 0};
        return this->count != 0;
    }
    bool iter_start_back(IterState& s) const override
    {
        s = {0, 0, as_word(newest)};
        return this->count != 0;
    }
    V* iter_prev(IterState& s) const override { return value_of(step(s, as_bucket(s.previous))); }
    V* peek_prev(const IterState& s) const override { return value_of(as_bucket(s.previous)); }
    // Keeps the newest n keys; n <= 0 empties the table but keeps its chains
    // and gives the old count.
    int truncate(int n) override
    {
        if (n <= 0) {
            const int old = this->count;
            init(buckets.count);
            return old;
        }
        return this->count > n ? remove_first(this->count - n) : 0;
    }
    int keep_last(int n) override
    {
        const int64_t k = static_cast<int64_t>(this->count) - n;
        return remove_first(k > this->count ? this->count : static_cast<int>(k));
    }
    V* add_front(const V*) override { container_refuse(kx_core_line::hash_add_front_pointer); }
    V* add_front(const V&) override { container_refuse(kx_core_line::hash_add_front); }
    V* add_front_owned(V* x) override
    {
        if (x)
            container_refuse(kx_core_line::hash_add_front);
        return nullptr;
    }
    void prepend(Container<V>&) override { container_refuse(kx_core_line::hash_prepend); }
    V take_at(IterState& s) override
    {
        BucketT* b = as_bucket(s.current);
        if (!b)
            return V();
        V v(static_cast<V&&>(b->value));
        remove_bucket(b);
        s.current = 0;
        return v;
    }
    V take_random() override
    {
        if (this->count < 1)
            return V();
        BucketT* b = nth(random_int(this->count));
        V v(static_cast<V&&>(b->value));
        remove_bucket(b);
        return v;
    }
    bool rotate_left(int) override { container_refuse(kx_core_line::hash_rotate_left); }
    bool rotate_right(int) override { container_refuse(kx_core_line::hash_rotate_right); }

private:
    static BucketT* as_bucket(intptr_t word) { return reinterpret_cast<BucketT*>(word); }
    static intptr_t as_word(const BucketT* b) { return reinterpret_cast<intptr_t>(b); }
    static V* value_of(BucketT* b) { return b ? &b->value : nullptr; }
    static BucketT* step(IterState& s, BucketT* b)
    {
        if (b)
            s = {as_word(b), as_word(b->next), as_word(b->prev)};
        return b;
    }
    static BucketT* find_in(Chain* chain, const K& key)
    {
        for (ListNode* n = chain->head; n; n = n->next) {
            BucketT* b = Chain::payload_of(n);
            if (HashKey<K>::equal(b->key, key))
                return b;
        }
        return nullptr;
    }
    // Moves every node into the new chains, in insertion order, and takes
    // them over; the old chains, now empty, are freed.
    void relink_into(Array<Chain>& fresh)
    {
        const auto nb = static_cast<uint32_t>(fresh.count);
        for (BucketT* b = oldest; b; b = b->next) {
            ListNode* node = Chain::node_of(b);
            b->chain->unlink_node(node);
            Chain* chain = fresh.data + HashKey<K>::hash(b->key) % nb;
            chain->link_tail(node);
            b->chain = chain;
        }
        buckets = static_cast<Array<Chain>&&>(fresh);
    }
    // The table's own growth (hash_load_target); nothing when it is not due
    // or the memory cannot be had, and the table then keeps its chains.
    void grow_by_load()
    {
        const int n = hash_load_target(this->count, buckets.count);
        if (n < 1)
            return;
        Array<Chain> fresh;
        // A release pass run by the allocation may have emptied the table
        // down to no chains: it then stays without any.
        if (fresh.try_reset(hash_chains_for(n)) && buckets.count > 0)
            relink_into(fresh);
    }
    BucketT* nth(int r) const
    {
        BucketT* b = oldest;
        for (; r > 0 && b; --r)
            b = b->next;
        return b;
    }
    void link_newest(BucketT* b)
    {
        b->next = nullptr;
        b->prev = newest;
        if (newest)
            newest->next = b;
        else
            oldest = b;
        newest = b;
    }
    void unlink_order(BucketT* b)
    {
        if (b->prev)
            b->prev->next = b->next;
        else
            oldest = b->next;
        if (b->next)
            b->next->prev = b->prev;
        else
            newest = b->prev;
        b->next = nullptr;
        b->prev = nullptr;
    }
    void steal(HashTable& other)
    {
        buckets = static_cast<Array<Chain>&&>(other.buckets);
        this->count = other.count;
        oldest = other.oldest;
        newest = other.newest;
        grows_by_load = other.grows_by_load;
        other.count = 0;
        other.oldest = nullptr;
        other.newest = nullptr;
    }
};

// The registry of low-memory releasers takes its storage straight from the
// C library (see StorageRoute): a registration must not start a release
// pass. These element types serve that registry alone.
template <>
struct StorageRoute<Bucket<bool, void*>> {
    static constexpr bool direct = true;
};
template <>
struct StorageRoute<List<Bucket<bool, void*>>> {
    static constexpr bool direct = true;
};

} // namespace kx
