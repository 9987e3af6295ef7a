#pragma once
// The typed operations on the window framework's tables and lists: the
// process-wide message map, timer callback table and key-translation
// tables, each window's shortcut, animation, reserved-area and
// running-timer tables and child list, and the global top-level window
// list. Each table gets a fixed number of chains the first time it is
// filled (message map 50, timers 13, keys 120 and 24, shortcuts 41,
// animations 26, running timers 7); a table without chains finds nothing
// and adds nothing.
//
// GUI thread only; nothing here is locked.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/values/kx_geometry.h"
#include "window/kx_window_input.h"
#include "window/kx_window_proc.h"

#include <cstdint>

namespace kx {

class WindowAnimation;
class WindowBase;

// Chain counts.
constexpr int MESSAGE_MAP_CHAINS = 50;
constexpr int TIMER_TABLE_CHAINS = 13;
constexpr int KEY_TABLE_CHAINS = 120;
constexpr int KEYPAD_TABLE_CHAINS = 24;
constexpr int SHORTCUT_TABLE_CHAINS = 41;
constexpr int ANIMATION_TABLE_CHAINS = 26;
constexpr int RUNNING_TIMER_CHAINS = 7; // room for 5 ids

// The message map: true when the message was new; a present message gets
// the new handler (its place and the map's size kept) and answers false.
// False too for message 0.
bool message_map_set(uint32_t message, MessageHandler handler);
// The slot of the message's handler, or null.
MessageHandler* message_map_slot(uint32_t message);

// The timer callback table, the same two operations.
bool timer_callback_set(uint32_t id, TimerCallback callback);
TimerCallback* timer_callback_slot(uint32_t id);

// A key-translation table: the key's entry, made (zeroed, as the newest
// key) when absent; null for a table without chains.
KTV* key_table_get_or_add(HashTable<KTV, uint32_t>& table, uint32_t vk);
KTV* key_table_find(HashTable<KTV, uint32_t>& table, uint32_t vk);
// The entry at the walk's current position as a value, its bucket removed;
// a zeroed entry for a null position.
KTV key_table_take(HashTable<KTV, uint32_t>& table, Bucket<KTV, uint32_t>* position);

// Shortcut tables (ShortcutTable of kx_window_input.h).
// A table without chains gets 41 (true); one with chains is left (false).
bool shortcut_table_init(ShortcutTable& table);
// True when the key was new, false when its command was replaced or the
// table has no chains.
bool shortcut_table_set(ShortcutTable& table, uint64_t key, int32_t command);
int32_t* shortcut_table_find(ShortcutTable& table, uint64_t key);

// A window's animation table: the id's value slot. A present id keeps its
// value; before the first addition the table gets 26 chains.
using AnimationTable = HashTable<WindowAnimation*, int32_t>;
WindowAnimation** animation_table_set(AnimationTable& table, int32_t id, WindowAnimation* animation);
WindowAnimation** animation_table_find(AnimationTable& table, int32_t id);

// A window's reserved areas: the rectangle kept under the id, or null.
Rect* reserved_area_find(HashTable<Rect, intptr_t>& table, intptr_t id);

// Window lists.
int window_list_index_of(const Vector<WindowBase*>& list, const WindowBase* w);
// False (unchanged) when the window is already in the list.
bool window_list_add_unique(Vector<WindowBase*>& list, WindowBase* w);
// Removes the first equal element; false when absent.
bool window_list_remove_value(Vector<WindowBase*>& list, const WindowBase* w);

// The global top-level window list: the first entry equal to the window
// leaves it; nothing when absent.
void top_level_list_remove(WindowBase* w);

// A list of 32-bit values that the framework keeps and nothing fills.
Vector<uint32_t>& framework_spare_values();

} // namespace kx
