// The window framework's tables and lists: fixed chain counts given with
// the first entry, and the typed operations the window code calls.

#include "window/kx_framework_tables.h"

#include "window/kx_window_base.h"

namespace kx {

namespace {

Vector<uint32_t> g_spare_values;

} // namespace

// Unlike animation_table_set, this gives an empty table no chains, so the table must be
// initialised before its first key. The pointer leads into the table's own bucket, so it must not
// be used after that key is removed.
KTV* key_table_get_or_add(HashTable<KTV, uint32_t>& table, uint32_t vk)
{
    if (table.buckets.count == 0)
        return nullptr;
    auto* b = table.find_or_insert(vk);
    return b ? &b->value : nullptr;
}

KTV* key_table_find(HashTable<KTV, uint32_t>& table, uint32_t vk)
{
    return table.buckets.count ? table.find_value(vk) : nullptr;
}

KTV key_table_take(HashTable<KTV, uint32_t>& table, Bucket<KTV, uint32_t>* position)
{
    if (!position)
        return KTV{};
    // Copied out first, because the bucket and the value in it are gone after the removal. A
    // caller walking the table must fetch the next bucket before it calls this.
    const KTV value = position->value;
    table.remove_bucket(position);
    return value;
}

bool shortcut_table_init(ShortcutTable& table)
{
    if (table.buckets.count != 0)
        return false;
    table.init(SHORTCUT_TABLE_CHAINS);
    return true;
}

// shortcut_table_init has to come first: without chains the shortcut is dropped, and the false
// looks the same as for a replaced command.
bool shortcut_table_set(ShortcutTable& table, uint64_t key, int32_t command)
{
    if (table.buckets.count == 0)
        return false;
    return table.set(key, command);
}

int32_t* shortcut_table_find(ShortcutTable& table, uint64_t key)
{
    return table.buckets.count ? table.find_value(key) : nullptr;
}

WindowAnimation** animation_table_set(AnimationTable& table, int32_t id, WindowAnimation* animation)
{
    if (table.buckets.count == 0)
        table.init(ANIMATION_TABLE_CHAINS);
    // Checked before the insertion, since find_or_insert would hand back the present bucket and
    // the assignment below would overwrite its animation. A caller can compare the slot with what
    // it passed to see whether its animation was taken.
    if (WindowAnimation** present = table.find_value(id))
        return present;
    auto* b = table.find_or_insert(id);
    if (!b)
        return nullptr;
    b->value = animation;
    return &b->value;
}

WindowAnimation** animation_table_find(AnimationTable& table, int32_t id)
{
    return table.buckets.count ? table.find_value(id) : nullptr;
}

Rect* reserved_area_find(HashTable<Rect, intptr_t>& table, intptr_t id)
{
    return table.buckets.count ? table.find_value(id) : nullptr;
}

// Compares pointers only and never looks into a window, so the search also works for one that is
// being destroyed.
int window_list_index_of(const Vector<WindowBase*>& list, const WindowBase* w)
{
    for (int i = 0; i < list.count; ++i)
        if (*list.get(i) == w)
            return i;
    return -1;
}

bool window_list_add_unique(Vector<WindowBase*>& list, WindowBase* w)
{
    if (window_list_index_of(list, w) >= 0)
        return false;
    list.add(w);
    return true;
}

bool window_list_remove_value(Vector<WindowBase*>& list, const WindowBase* w)
{
    const int i = window_list_index_of(list, w);
    if (i < 0)
        return false;
    list.remove(i);
    return true;
}

Vector<uint32_t>& framework_spare_values() { return g_spare_values; }

} // namespace kx
