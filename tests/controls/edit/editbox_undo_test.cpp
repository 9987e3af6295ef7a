// The editbox's undo list: three typed characters give three steps and
// undo walks back to the empty text; a new edit drops the redo steps; undo
// then redo returns to the text shown before; the 100-step cut; the text
// budget that still keeps the minimum of steps; a compound edit that is one
// step; the whole-text setters and the low-memory request that empty the
// list; the keys that undo and redo.

#include "tests/controls/edit/edit_world.h"

#include "core/runtime/kx_memory.h"

namespace kx::edit_test {
namespace {

using EditUndo = EditTest;

void type_text(Editbox& e, const char* s)
{
    for (; *s; ++s)
        ASSERT_TRUE(e.char_type(static_cast<unsigned char>(*s)));
}

TEST_F(EditUndo, ThreeCharactersGiveThreeSteps)
{
    Editbox& e = make();
    type_text(e, "abc");
    ASSERT_EQ(e.undo_list.count, 3);
    EXPECT_EQ(test_world_str(e.undo_list.get(0)->text), "");
    EXPECT_EQ(test_world_str(e.undo_list.get(1)->text), "a");
    EXPECT_EQ(test_world_str(e.undo_list.get(2)->text), "ab");
    const char* back[] = {"ab", "a", ""};
    for (const char* t : back) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(units(e), widen(t));
        EXPECT_EQ(e.caret, int32_t(std::char_traits<char>::length(t)));
    }
    EXPECT_FALSE(e.undo()) << "a fourth undo has nothing left";
    // Redo walks forward again to the text shown before the first undo.
    const char* forward[] = {"a", "ab", "abc"};
    for (const char* t : forward) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(e.redo());
        EXPECT_EQ(units(e), widen(t));
    }
    EXPECT_FALSE(e.redo());
}

TEST_F(EditUndo, NewEditDropsRedo)
{
    Editbox& e = make();
    type_text(e, "ab");
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"a");
    type_text(e, "x");
    EXPECT_EQ(units(e), u"ax");
    EXPECT_FALSE(e.redo());
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"a");
}

TEST_F(EditUndo, UndoThenRedoRestoresSelectionAndText)
{
    Editbox& e = make();
    type_text(e, "hello");
    e.selection_set(1, 4);
    ASSERT_TRUE(e.char_type('X'));
    EXPECT_EQ(units(e), u"hXo");
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"hello");
    ASSERT_TRUE(e.redo());
    EXPECT_EQ(units(e), u"hXo");
    EXPECT_FALSE(e.redo());
}

TEST_F(EditUndo, HundredStepCut)
{
    Editbox& e = make();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(e.char_type('a' + i % 26));
    ASSERT_EQ(e.undo_list.count, 100);
    EXPECT_EQ(e.undo_list.get(0)->text.length, 0);
    ASSERT_TRUE(e.char_type('z'));
    EXPECT_EQ(e.undo_list.count, 100);
    EXPECT_EQ(e.undo_list.get(0)->text.length, 1) << "the oldest step went";
    EXPECT_EQ(e.undo_index, 99);
}

TEST_F(EditUndo, BudgetKeepsTheMinimumOfSteps)
{
    Editbox& e = make(true);
    const int32_t sizes[] = {0x180000, 0x100000, 0x19999};
    for (int32_t m : sizes) {
        std::string big(size_t(m), 'x');
        EditboxUndo* step = e.undo_list.add_new();
        step->kind = 1;
        step->text.set(big.data(), int(big.size()));
    }
    e.undo_index = 2;
    // The new step for the empty text: three steps are at or above the
    // budget, but with four steps the minimum of 11 keeps them all.
    ASSERT_NE(e.undo_record(), nullptr);
    EXPECT_EQ(e.undo_list.count, 4);
    EXPECT_EQ(e.undo_list.get(0)->text.length, 0x180000);
    EXPECT_EQ(e.undo_index, 3);
}

TEST_F(EditUndo, BudgetCutsAboveTheMinimum)
{
    // Fifteen steps of 1 MiB each: from the second on the running total is
    // at the budget, so all but the first count; the minimum keeps 11.
    Editbox& e = make(true);
    const std::string mib(0x100000, 'y');
    for (int i = 0; i < 15; ++i) {
        EditboxUndo* step = e.undo_list.add_new();
        step->kind = 1;
        step->text.set(mib.data(), int(mib.size()));
    }
    e.undo_index = 14;
    ASSERT_NE(e.undo_record(), nullptr);
    EXPECT_EQ(e.undo_list.count, 11);
    EXPECT_EQ(e.undo_index, 10);
}

TEST_F(EditUndo, CompoundEditIsOneStep)
{
    Editbox& e = make();
    type_text(e, "ab");
    const int32_t before = e.undo_list.count;
    ASSERT_NE(e.undo_record(), nullptr);
    e.undo_suspend();
    type_text(e, "cde");
    EXPECT_EQ(e.undo_record(), nullptr) << "suspended";
    e.undo_resume();
    EXPECT_EQ(e.undo_list.count, before + 1);
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"ab") << "one undo takes the whole compound edit back";
    e.undo_resume(); // below 0 it stays 0
    EXPECT_EQ(e.undo_nesting, 0);
}

TEST_F(EditUndo, ResetsAndLowMemory)
{
    Editbox& e = make();
    type_text(e, "ab");
    ASSERT_GT(e.undo_list.count, 0);
    e.text_set("new");
    EXPECT_EQ(e.undo_list.count, 0) << "a programmatic text is no step back";
    e.caret_move(3, true);
    EXPECT_FALSE(e.undo());
    type_text(e, "x");
    EXPECT_TRUE(e.undo_releaser.release());
    EXPECT_EQ(e.undo_list.count, 0);
    EXPECT_FALSE(e.undo_releaser.release()) << "nothing left to give";
    // clear() empties the text as an edit that can be undone.
    e.clear();
    EXPECT_EQ(units(e), u"");
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"newx");
    // The copy of an editbox releases through its own list.
    std::unique_ptr<Control> copy(editbox_copy(e));
    EXPECT_EQ(static_cast<Editbox&>(*copy).undo_releaser.box, copy.get());
}

TEST_F(EditUndo, UndoKeysAndUtf16)
{
    Editbox& e = make(false, true);
    e.text_set_w(u"\U0001F600");
    e.caret_move(2, true);
    ASSERT_TRUE(e.key_down('x', 0));
    EXPECT_EQ(units(e), u"\U0001F600x");
    const uint64_t beeps = edit_beep_count();
    EXPECT_TRUE(e.key_down('Z', 2));
    EXPECT_EQ(units(e), u"\U0001F600");
    EXPECT_EQ(e.caret, 2);
    EXPECT_TRUE(e.key_down('Y', 2));
    EXPECT_EQ(units(e), u"\U0001F600x");
    EXPECT_EQ(edit_beep_count(), beeps);
    EXPECT_TRUE(e.key_down(8, 4)) << "Alt+Backspace undoes";
    EXPECT_EQ(units(e), u"\U0001F600");
}

} // namespace
} // namespace kx::edit_test
