// The framework's tables and lists: replacing entries, chain counts given
// with the first entry, tables without chains, the key-translation
// entries, and the window lists.

#include "framework_world.h"

#include "window/kx_framework_tables.h"
#include "window/kx_window_animation.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Exercises the hashed tables and window lists through their set, find, take and remove functions.
// A table needs its chains before it can hold an entry: some get them from an explicit init,
// others with their first entry. The message, timer and shortcut setters return true for a new key
// and false for a replaced one, while the animation table leaves a present value alone. The last
// test runs a window's timer from inside its own handler to see how the table of running timers
// treats it.
class TablesTest : public ::testing::Test {
protected:
    FrameworkWorld world;
};

// The tests never call these four functions; they compare addresses to see which one a table
// holds.
LRESULT handler_a(WindowBase*, WPARAM, LPARAM) { return 1; }
LRESULT handler_b(WindowBase*, WPARAM, LPARAM) { return 2; }
void timer_a(WindowBase*) {}
void timer_b(WindowBase*) {}

TEST_F(TablesTest, ReplacingAHandlerReportsFalseAndKeepsTheSize)
{
    const uint32_t message = 0xC123;
    // The map is not assumed to be empty, so sizes are compared with this starting value.
    const int before = message_map_count();
    EXPECT_TRUE(message_map_set(message, handler_a));
    EXPECT_EQ(message_map_count(), before + 1);
    // False does not mean that nothing was stored: handler_b has taken the place of handler_a. For
    // message 0 below, false does mean a refusal.
    EXPECT_FALSE(message_map_set(message, handler_b));
    EXPECT_EQ(message_map_count(), before + 1);
    ASSERT_NE(message_map_slot(message), nullptr);
    EXPECT_EQ(*message_map_slot(message), handler_b);
    EXPECT_FALSE(message_map_set(0, handler_a)) << "message 0 is never mapped";
    EXPECT_EQ(message_map_slot(0xC124), nullptr);

    EXPECT_TRUE(timer_callback_set(4242, timer_a));
    EXPECT_FALSE(timer_callback_set(4242, timer_b));
    ASSERT_NE(timer_callback_slot(4242), nullptr);
    // The slot function returns a pointer to the stored callback, the find function the callback
    // itself.
    EXPECT_EQ(*timer_callback_slot(4242), timer_b);
    EXPECT_EQ(timer_callback_find(4242), timer_b);
}

TEST_F(TablesTest, ShortcutKeysWithSwappedHalvesStayTwoKeys)
{
    ShortcutTable table;
    EXPECT_FALSE(shortcut_table_set(table, shortcut_key(5, 9), 100)) << "no chains: nothing added";
    EXPECT_EQ(shortcut_table_find(table, shortcut_key(5, 9)), nullptr);
    EXPECT_TRUE(shortcut_table_init(table));
    EXPECT_EQ(table.buckets.count, SHORTCUT_TABLE_CHAINS);
    EXPECT_FALSE(shortcut_table_init(table)) << "a table with chains is left alone";
    EXPECT_TRUE(shortcut_table_set(table, shortcut_key(5, 9), 100));
    // The same two numbers the other way round. A key that lost their order would replace the
    // entry for (5, 9), and this call would return false.
    EXPECT_TRUE(shortcut_table_set(table, shortcut_key(9, 5), 200));
    EXPECT_FALSE(shortcut_table_set(table, shortcut_key(5, 9), 300)) << "replaced";
    // Four sets leave two entries: the first was refused for lack of chains and the last replaced
    // a value.
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(*shortcut_table_find(table, shortcut_key(5, 9)), 300);
    EXPECT_EQ(*shortcut_table_find(table, shortcut_key(9, 5)), 200);
    // A window's first shortcut gives its table the chains.
    WindowBase w;
    EXPECT_EQ(w.shortcuts.buckets.count, 0);
    // Unlike shortcut_table_set, which refuses a table without chains, shortcut_add creates them.
    EXPECT_TRUE(shortcut_add(w.shortcuts, 'K', 2, 11001));
    EXPECT_EQ(w.shortcuts.buckets.count, SHORTCUT_TABLE_CHAINS);
}

TEST_F(TablesTest, KeyEntriesAreMadeZeroedAndTakenAsValues)
{
    HashTable<KTV, uint32_t> keys;
    EXPECT_EQ(key_table_get_or_add(keys, 0x41), nullptr) << "no chains";
    keys.init(KEY_TABLE_CHAINS);
    // Points at the entry inside the table, so the assignment below changes what the table holds.
    KTV* a = key_table_get_or_add(keys, 0x41);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->code, 0u);
    EXPECT_FALSE(a->character);
    *a = KTV{'a', 'A', 0, true};
    EXPECT_EQ(key_table_get_or_add(keys, 0x41), a) << "present: the same entry";
    EXPECT_EQ(key_table_find(keys, 0x42), nullptr);
    // Copies the entry out and removes it from the table; the pointer a must not be used after
    // this.
    const KTV taken = key_table_take(keys, keys.find(0x41));
    EXPECT_EQ(taken.shifted, uint32_t('A'));
    EXPECT_EQ(keys.count, 0);
    // With no entry to take, the result is a zeroed value, so callers need no null check.
    const KTV none = key_table_take(keys, nullptr);
    EXPECT_EQ(none.code, 0u);
    EXPECT_EQ(none.shifted, 0u);
}

TEST_F(TablesTest, AnimationAndReservedAreaTables)
{
    AnimationTable table;
    EXPECT_EQ(animation_table_find(table, 1), nullptr);
    WindowAnimation a, b;
    // No init is needed here: the first set creates the chains.
    WindowAnimation** slot = animation_table_set(table, 1, &a);
    EXPECT_EQ(table.buckets.count, ANIMATION_TABLE_CHAINS);
    ASSERT_NE(slot, nullptr);
    // The second set returns the slot of the first, which still holds a and not b.
    EXPECT_EQ(animation_table_set(table, 1, &b), slot) << "a present id keeps its value";
    EXPECT_EQ(*slot, &a);

    WindowBase w;
    EXPECT_EQ(reserved_area_find(w.reserved_areas, 7), nullptr);
    w.content_rect_reserve(Rect(0, 0, 9, 9), 7);
    ASSERT_NE(reserved_area_find(w.reserved_areas, 7), nullptr);
    EXPECT_EQ(reserved_area_find(w.reserved_areas, 7)->right, 9);
}

TEST_F(TablesTest, WindowLists)
{
    WindowBase a, b;
    Vector<WindowBase*> list;
    EXPECT_TRUE(window_list_add_unique(list, &a));
    EXPECT_FALSE(window_list_add_unique(list, &a)) << "already there: unchanged";
    EXPECT_TRUE(window_list_add_unique(list, &b));
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(window_list_index_of(list, &b), 1);
    EXPECT_TRUE(window_list_remove_value(list, &a));
    EXPECT_FALSE(window_list_remove_value(list, &a));
    // After the removal b is the only entry left, and -1 stands for a window that is not in the
    // list.
    EXPECT_EQ(window_list_index_of(list, &a), -1);

    // The top-level list: a window leaves it once; one not in it changes
    // nothing.
    WindowBase top;
    // Setting the caption style is what enters the window in the top-level list, so the count is
    // read after it.
    ASSERT_TRUE(top.style_set(WINDOW_STYLE_CAPTION));
    const int count = top_level_windows().count;
    top_level_list_remove(&a);
    EXPECT_EQ(top_level_windows().count, count);
    top_level_list_remove(&top);
    EXPECT_EQ(top_level_windows().count, count - 1);
    EXPECT_TRUE(framework_spare_values().count == 0) << "nothing fills it";
}

// A handler that pumps and sees its own timer again: the nested WM_TIMER
// is dropped and the next one after the handling is dispatched.
class NestingWindow : public WindowBase {
public:
    int entered = 0;
    // Starts as true, so only a nested call that really ran and was refused can turn it false.
    bool nested_result = true;
    void on_timer(int32_t id) override
    {
        ++entered;
        // Only the first entry nests. Without that condition, a nested tick that got through would
        // call itself without end.
        if (entered == 1)
            nested_result = timer(uint32_t(id));
    }
};

TEST_F(TablesTest, TheRunningTimerTableDropsANestedTick)
{
    NestingWindow w;
    EXPECT_TRUE(w.timer(321));
    EXPECT_FALSE(w.nested_result);
    // The nested call was refused before it reached on_timer, so the handler ran once.
    EXPECT_EQ(w.entered, 1);
    EXPECT_EQ(w.timers_dispatched.buckets.count, RUNNING_TIMER_CHAINS);
    // The id leaves the running table when the handler returns; otherwise this later tick would be
    // dropped too.
    EXPECT_TRUE(w.timer(321));
    EXPECT_EQ(w.entered, 2);
}

} // namespace
} // namespace kx
