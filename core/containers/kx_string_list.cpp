/*
 * Removes repeated texts from a list in place in one forward walk, ignoring ASCII case. One
 * routine looks each text up in a hash table of those met before, the other compares it only with
 * the last entry kept.
 */
#include "core/containers/kx_string_list.h"

#include <cstring>

namespace kx {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_ascii_i(const String& a, const String& b)
{
    if (a.length != b.length)
        return false;
    for (int i = 0; i < a.length; ++i)
        if (lower_ascii(a.data[i]) != lower_ascii(b.data[i]))
            return false;
    return true;
}

void lower_copy(const String& s, String& out)
{
    out.set(s.data, s.length);
    for (int i = 0; i < out.length; ++i)
        out.data[i] = lower_ascii(out.data[i]);
}

} // namespace

int string_list_remove_duplicates_i(Container<String>& list)
{
    // Seen texts are kept lowered, so equal-ignoring-case is equal-exactly.
    HashTable<bool, String> seen;
    seen.init(hash_chains_for(list.count));
    String key;
    int removed = 0;
    Iterator<String> it;
    it.begin(list);
    while (it.next()) {
        lower_copy(*it.current, key);
        // set gives false for a text already in the table: of "Ab", "x", "aB" the last lowers to
        // "ab" again and goes.
        if (!seen.set(key, true)) {
            it.remove();
            ++removed;
        }
    }
    return removed;
}

int string_list_remove_adjacent_duplicates_i(Container<String>& list)
{
    int removed = 0;
    Iterator<String> it;
    it.begin(list);
    while (it.next()) {
        // After a removal the walk's previous position is still the entry
        // kept last.
        const String* kept = list.peek_prev(it.state);
        // kept is null at the first entry. "a", "A", "b", "a" leaves "a", "b", "a".
        if (kept && equals_ascii_i(*kept, *it.current)) {
            it.remove();
            ++removed;
        }
    }
    return removed;
}

} // namespace kx
