#pragma once
// The container operations the mass-mail engine needs beyond core's: sizing
// a String-keyed table once for an expected count, rebuilding a crowded one
// by a factor, growing a vector to an index, taking addresses in turn and
// taking the first text or value out of any container.
//
// Core's Vector::shuffle and HashTable::random stay as they are: the
// random pick is uniform over the entries.

#include "core/containers/kx_container.h"
#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var.h"
#include "net/kx_ip_address.h"

#include <cmath>

namespace ostrel {

using kx::Container;
using kx::HashTable;
using kx::IP_Address;
using kx::String;
using kx::Var;
using kx::Vector;

// Gives a table without chains trunc((expected + 1) * 1.25) of them (0
// expected: 1, 100: 126) and answers true; a table that has chains
// already, even an empty one, is left alone (false).
template <class V, class K>
bool presize(HashTable<V, K>& table, int expected)
{
    if (table.buckets.count > 0)
        return false;
    const double n = (static_cast<double>(expected) + 1.0) * 1.25;
    table.init(n < 1.0 ? 1 : static_cast<int>(n));
    return true;
}

// A table whose count is above four entries per chain is rebuilt with
// ceil(count * factor) chains, keeping its insertion order (true); any
// other table is left alone (false).
template <class V, class K>
bool rebalance(HashTable<V, K>& table, double factor)
{
    const int count = table.count;
    if (4.0 * static_cast<double>(table.buckets.count) >= static_cast<double>(count))
        return false;
    const double wanted = std::ceil(static_cast<double>(count) * factor);
    const int chains = wanted < 1.0 ? 1 : static_cast<int>(wanted);
    // Every key moves, oldest first, to the end of its new chain.
    using Table = HashTable<V, K>;
    using Chain = typename Table::Chain;
    kx::Array<Chain> fresh;
    fresh.reset(chains);
    for (typename Table::BucketT* b = table.oldest; b; b = b->next) {
        kx::ListNode* node = Chain::node_of(b);
        b->chain->unlink_node(node);
        Chain* chain = fresh.data + kx::HashKey<K>::hash(b->key) % static_cast<uint32_t>(chains);
        chain->link_tail(node);
        b->chain = chain;
    }
    table.buckets = static_cast<kx::Array<Chain>&&>(fresh);
    return true;
}

// Element i of the vector, which is first grown to i + 1 default elements
// when it has at most i; null (and nothing changed) for a negative i.
template <class T>
T* at_grow(Vector<T>& vector, int i)
{
    if (i < 0)
        return nullptr;
    if (vector.count <= i)
        vector.resize(i + 1);
    return vector.at(i);
}

// The next address in rotation: the cursor's element, the cursor then one
// further; a cursor outside the vector starts again at the first. An empty
// vector gives 0.0.0.0 and leaves the cursor alone.
inline IP_Address next_round_robin(const Vector<IP_Address>& addresses, int& cursor)
{
    if (addresses.count < 1)
        return IP_Address();
    int i = cursor;
    if (i < 0 || i >= addresses.count)
        i = 0;
    cursor = i + 1;
    return *addresses.at(i);
}

// The first text of the container moved into out and removed: false, out
// unchanged, for an empty container; else what remove_first answers.
inline bool pop_first_string(Container<String>& container, String& out)
{
    if (container.count < 1)
        return false;
    out = *container.first();
    return container.remove_first();
}

inline String take_first_string(Container<String>& container)
{
    String out;
    (void)pop_first_string(container, out);
    return out;
}

// The same for values: out receives a copy of the first value.
inline bool pop_first_var(Container<Var>& container, Var& out)
{
    if (container.count < 1)
        return false;
    out = *container.first();
    return container.remove_first();
}

inline Var take_first_var(Container<Var>& container)
{
    Var out;
    (void)pop_first_var(container, out);
    return out;
}

} // namespace ostrel
