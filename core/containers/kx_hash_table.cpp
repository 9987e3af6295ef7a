/*
 * Hashes and compares String keys by length and bytes, and computes the sizes for table rebuilds.
 * The target functions return key counts, with 0 for no rebuild; hash_chains_for turns a count
 * into chains.
 */
#include "core/containers/kx_hash_table.h"

#include "core/string/kx_string.h"

#include <climits>
#include <cstring>

namespace kx {

uint32_t HashKey<String>::hash(const String& key)
{
    return hash_keyed_bytes(key.data, key.length > 0 ? static_cast<size_t>(key.length) : 0);
}

bool HashKey<String>::equal(const String& a, const String& b)
{
    return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, static_cast<size_t>(a.length)) == 0);
}

namespace {

// Caps first, because converting a double beyond int's range is undefined.
int to_int(double v) { return v >= INT_MAX ? INT_MAX : static_cast<int>(v); }

} // namespace

int hash_chains_for(int n)
{
    if (n < 0)
        n = 0;
    return to_int((static_cast<double>(n) + 1) * 1.25);
}

int hash_rebuild_target(int count, int chains)
{
    const int64_t c = count, nb = chains;
    if (c >= 4 * nb || (nb >= 400 && 16 * c <= nb)) {
        const int n = to_int(static_cast<double>(count) * 1.6);
        return n < 16 ? 16 : n;
    }
    return 0;
}

int hash_growth_target(int count, int chains)
{
    if (static_cast<int64_t>(count) <= 4 * static_cast<int64_t>(chains))
        return 0;
    // Integer form of rounding up: 9 keys on 2 chains give (45 + 1) / 2 = 23.
    return to_int(static_cast<double>((5 * static_cast<int64_t>(count) + 1) / 2));
}

int hash_load_target(int count, int chains)
{
    if (chains < 1 || count < chains)
        return 0;
    // 16 keys on 16 chains give 25, hence 32 chains.
    const int n = to_int(static_cast<double>(count) * 1.6);
    return n < 16 ? 16 : n;
}

} // namespace kx
