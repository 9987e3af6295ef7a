// The tree's branch store on a headless window: a new tree, permissions,
// adding by name and by path, numbering, sanitising, finding, paths,
// renaming (and the children's parent pointers after it), deleting with
// the re-selection, moving among siblings.

#include "tests/controls/controls_world.h"

#include "controls/tree/kx_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace controls_world;

// Builds small trees from names and paths and reads back their structure, order, selection and
// permissions. The stored names are UTF-16, so this helper turns them into 8-bit text for
// comparison, and the fixture joins a sibling table into one string to check order at a glance.
// Where a new branch lands depends on the add flags and, for some paths, on the current selection,
// so several tests select a branch first and rely on that selection staying put. Trees compare
// names without regard to case unless an option says otherwise.
std::string narrow(const std::u16string& s) { return tree_text_narrow(s); }

class TreeStore : public ControlsTest {
public:
    TreeControl tree;
    // The default flags split the text at separators and start at the main branches, so a
    // selection made earlier cannot shift where a branch lands. Tests that pass 0 add the text as
    // one plain name.
    TreeControlBranch* add(const char* path, uint32_t flags = TREE_ADD_PATH | TREE_ADD_FROM_MAIN)
    {
        return tree.branch_add(path, nullptr, flags);
    }
    // The names of a table in order, joined by commas.
    static std::string names(const TreeBranchTable& t)
    {
        std::string out;
        // The comma goes before each name but the first: A, B and C give "A,B,C", and an empty
        // table gives an empty string.
        for (int i = 0; i < t.count(); ++i)
            out += (i ? "," : "") + narrow(t.at(i)->name);
        return out;
    }
};

TEST_F(TreeStore, NewTreeAndItsBranches)
{
    EXPECT_EQ(tree.type_get(), CONTROL_TYPE_TREE);
    EXPECT_EQ(tree.main.count(), 0);
    EXPECT_TRUE(tree.is_default());
    EXPECT_EQ(tree.selected_get(), nullptr);
    EXPECT_EQ(tree.drag_mode, 1u);
    EXPECT_TRUE(tree.show_icons);
    EXPECT_FALSE(tree.collapsable);
    EXPECT_EQ(tree.separator, '\\');
    EXPECT_EQ(tree.clipboard_format_name, "Tree Clipboard Format");
    TreeControlBranch* b = add("Inbox", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->is_unfurled()) << "a tree that is not collapsable unfurls every branch";
    // is_default was true for the empty tree above; one added branch is enough to end that.
    EXPECT_FALSE(tree.is_default());
    EXPECT_EQ(b->owner_b, INT32_MIN);
    EXPECT_EQ(b->colour, 0xFFFFFFFFu);
    EXPECT_EQ(b->depth, 0);
    // This tree was never laid out, so the row rectangle still has its starting value.
    EXPECT_EQ(b->row_rect.left, -1);

    // In a collapsable tree a new branch starts furled unless asked.
    tree.collapsable = true;
    EXPECT_FALSE(add("Sent", 0)->is_unfurled());
    EXPECT_TRUE(add("Drafts", TREE_ADD_UNFURLED)->is_unfurled());
}

TEST_F(TreeStore, NoOptionBitsAllowNothing)
{
    // The returned pointer is the last level, B, and its parent A is the main branch. The pair
    // covers both sets of options, those for main branches and those for the others.
    TreeControlBranch* a = add("A\\B");
    TreeControlBranch* main_branch = a->parent;
    for (TreeControlBranch* b : {main_branch, a}) {
        SCOPED_TRACE(narrow(b->name));
        EXPECT_FALSE(tree.branch_may_rename(b));
        EXPECT_FALSE(tree.branch_may_delete(b));
        EXPECT_FALSE(tree.branch_may_insert_under(b));
        EXPECT_FALSE(tree.branch_may_move_up(b));
        EXPECT_FALSE(tree.branch_may_move_down(b));
    }
    // A null parent stands for inserting among the main branches, which is why TREE_INSERT_MAIN
    // allows it further down.
    EXPECT_FALSE(tree.branch_may_insert_under(nullptr));
    // Mixed on purpose: renaming is allowed only below the main level and deleting only on it, so
    // A and B must give opposite answers to both questions.
    tree.options = TREE_RENAME_OTHER | TREE_DELETE_MAIN | TREE_INSERT_MAIN;
    EXPECT_FALSE(tree.branch_may_rename(main_branch));
    EXPECT_TRUE(tree.branch_may_rename(a));
    EXPECT_TRUE(tree.branch_may_delete(main_branch));
    EXPECT_FALSE(tree.branch_may_delete(a));
    EXPECT_TRUE(tree.branch_may_insert_under(nullptr));
}

TEST_F(TreeStore, PathsCreateOnlyWhatIsMissing)
{
    TreeControlBranch* c = add("A\\B\\C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(tree.main.count(), 1);
    TreeControlBranch* a = tree.main.at(0);
    ASSERT_EQ(a->child_count(), 1);
    TreeControlBranch* b = a->children_get().at(0);
    ASSERT_EQ(b->child_count(), 1);
    EXPECT_EQ(b->children_get().at(0), c);
    // Depth counts from 0 at the main branches: A is 0, B is 1, C is 2.
    EXPECT_EQ(c->depth, 2);

    TreeControlBranch* d = add("A\\B\\D");
    EXPECT_EQ(tree.main.count(), 1);
    EXPECT_EQ(names(b->children_get()), "C,D");
    EXPECT_EQ(d->parent, b);
    // Counts all levels below A but not A itself: B, C and D.
    EXPECT_EQ(tree.main.at(0)->descendants_count(), 3);
}

TEST_F(TreeStore, LeadingSeparatorsStartAtTheMainBranches)
{
    TreeControlBranch* x = add("X\\Y");
    // Y stays selected through all the rows below. Row "V" needs it as a parent, and so do the
    // searches that start from the selection.
    ASSERT_TRUE(tree.branch_select(x, 0, 0));
    struct Row {
        const char* path;
        uint32_t flags;
        const char* expect_parent; // "" for a main branch
        const char* note;
    };
    const Row rows[] = {
        {"\\\\Z", TREE_ADD_PATH, "", "two separators ignore the selection"},
        {"\\W", TREE_ADD_PATH, "", "one separator too"},
        {"V", TREE_ADD_PATH, "Y", "no separator: under the selection"},
        {"U", TREE_ADD_PATH | TREE_ADD_FROM_MAIN, "", "flag 4: among the main branches"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TreeControlBranch* b = tree.branch_add(r.path, nullptr, r.flags);
        ASSERT_NE(b, nullptr);
        // A main branch has no parent, so null is compared as the empty string.
        EXPECT_EQ(b->parent ? narrow(b->parent->name) : "", r.expect_parent);
    }
    // Finding: two separators start at the main branches even with 0x400.
    EXPECT_EQ(tree.branch_find_w(u"\\\\Z", TREE_FIND_FROM_SELECTION), tree.branch_find("Z"));
    // V exists only under Y, so it is found from the selection and, in the next check, missed from
    // the main branches.
    EXPECT_NE(tree.branch_find_w(u"V", TREE_FIND_FROM_SELECTION), nullptr);
    EXPECT_EQ(tree.branch_find_w(u"V", 0), nullptr);
    EXPECT_EQ(tree.branch_find("x\\y"), x) << "finding ignores case";
    EXPECT_EQ(tree.branch_find("X\\Q"), nullptr);
    EXPECT_EQ(tree.branch_find("X\\"), tree.branch_find("X")) << "a trailing separator ends the walk";
}

TEST_F(TreeStore, NamesTakenAndNumbered)
{
    TreeControlBranch* first = add("Note", 0);
    EXPECT_EQ(add("Note", 0), first) << "no flag: the existing branch";
    EXPECT_EQ(add("NOTE", 0), first) << "names differing in case are one name";
    // With this flag a taken name gives null instead of the existing branch, and the difference in
    // case does not make it free.
    EXPECT_EQ(add("note", TREE_ADD_NEW_ONLY), nullptr);
    TreeControlBranch* second = add("Note", TREE_ADD_NUMBER);
    TreeControlBranch* third = add("Note", TREE_ADD_NUMBER);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(names(tree.main), "Note,Note1,Note2");

    // A number freed by a removal is taken again; a numbered name counts on
    // from its own number, past the taken ones.
    tree.main.remove(second);
    EXPECT_EQ(narrow(add("Note", TREE_ADD_NUMBER)->name), "Note1");
    add("Item7", 0);
    add("Item8", 0);
    // The name's own 7 is where counting starts: 7 and 8 are taken, so the result is Item9, not
    // Item71.
    EXPECT_EQ(narrow(add("Item7", TREE_ADD_NUMBER)->name), "Item9");
    // No plain "Item" existed yet, so this one keeps its name. The next add starts at 1 although
    // 7, 8 and 9 are in use.
    EXPECT_EQ(narrow(add("Item", 0)->name), "Item");
    EXPECT_EQ(narrow(add("Item", TREE_ADD_NUMBER)->name), "Item1") << "the unnumbered name counts from 1";

    // Thousands of one name (a pasted payload): each takes the next number
    // without trying the taken ones again.
    for (int i = 0; i < 20000; ++i)
        add("Copy", TREE_ADD_NUMBER);
    // The first of the 20000 takes plain "Copy", the others Copy1 to Copy19999, so 20000 is the
    // first number not used.
    EXPECT_NE(tree.branch_find("Copy19999"), nullptr);
    EXPECT_EQ(tree.branch_find("Copy20000"), nullptr);

    TreeControl sensitive;
    // Set before the first add, since the option decides whether "NOTE" counts as the name already
    // there.
    sensitive.options = TREE_CASE_SENSITIVE;
    TreeControlBranch* n = sensitive.branch_add("Note", nullptr, 0);
    EXPECT_NE(sensitive.branch_add("NOTE", nullptr, 0), n);
    EXPECT_EQ(sensitive.main.count(), 2);
}

TEST_F(TreeStore, NamesAreSanitised)
{
    // Set before any branch is added, because names are cleaned on their way into the tree.
    tree.illegal_chars = "*";
    struct Row {
        const char16_t* given;
        const char* stored;
        const char* note;
    };
    const Row rows[] = {
        {u"a\tb", "a b", "tab"},
        {u"c\nd\re", "c d e", "newline and return"},
        {u"f*g", "f g", "an illegal character"},
        {u"h\\i", "h i", "the separator would split the path: a space"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // With flags 0 a backslash is part of the name and not a path separator, so "h\i" makes
        // one branch stored as "h i".
        TreeControlBranch* b = tree.branch_add_w(r.given, nullptr, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(narrow(b->name), r.stored);
        // Path form 2 starts with two separators, which makes the search begin at the main
        // branches. Had the backslash stayed in the name, the search would look for "i" below "h"
        // and find nothing.
        EXPECT_EQ(tree.branch_find_w(tree.path_get(b, 2).c_str()), b) << "its path finds it";
    }
}

TEST_F(TreeStore, RenameKeepsChildrenPointingAtTheBranch)
{
    add("Box\\Kid1");
    add("Box\\Kid2");
    add("Other");
    TreeControlBranch* box = tree.branch_find("Box");
    TreeControlBranch* held = box;
    ASSERT_TRUE(tree.branch_rename(held, "Crate"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(narrow(held->name), "Crate");
    EXPECT_EQ(tree.branch_find("Crate"), held);
    EXPECT_EQ(tree.branch_find("Box"), nullptr);
    // Comparing each parent pointer with the pointer held after the call catches children still
    // pointing at anything else.
    for (int i = 0; i < held->child_count(); ++i)
        EXPECT_EQ(held->children_get().at(i)->parent, held);
    EXPECT_EQ(tree.selected_get(), held) << "the renamed branch is selected";
    EXPECT_EQ(names(tree.main), "Crate,Other") << "it keeps its place";
    // The child is reached through the new name, which checks the way down as well as the parent
    // pointer back up.
    EXPECT_EQ(tree.branch_find("Crate\\Kid2")->parent, held);
}

TEST_F(TreeStore, RenameRefusals)
{
    add("Alpha");
    TreeControlBranch* beta = add("Beta");
    struct Row {
        const char* to;
        bool ok;
        const char* note;
    };
    const Row rows[] = {
        {"ALPHA", false, "a sibling's name in other case"},
        {"Alpha", false, "a sibling's name"},
        {"BETA", false, "its own name in other case (case-blind tree)"},
        {"\t", true, "a tab becomes a space, which is a name"},
        {"", false, "empty"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Each row works on a copy of the pointer, so a refused rename leaves beta as it was for
        // the next row.
        TreeControlBranch* b = beta;
        EXPECT_EQ(tree.branch_rename(b, r.to), r.ok);
        // Only the tab row succeeds. Its branch is named "Beta" again, and beta is updated from
        // that call, so the last row starts from the same state as the others.
        if (r.ok) {
            TreeControlBranch* back = b;
            ASSERT_TRUE(tree.branch_rename(back, "Beta"));
            beta = back;
        }
    }
    tree.options |= TREE_CASE_SENSITIVE;
    TreeControl sensitive;
    sensitive.options = TREE_CASE_SENSITIVE;
    sensitive.branch_add("Alpha", nullptr, 0);
    TreeControlBranch* b = sensitive.branch_add("Beta", nullptr, 0);
    // "ALPHA" was refused in the case-blind tree above; here it differs from "Alpha" and is free.
    EXPECT_TRUE(sensitive.branch_rename(b, "ALPHA"));
}

TEST_F(TreeStore, DeleteSelectsNextThenPreviousThenParent)
{
    add("P\\A");
    add("P\\B");
    add("P\\C");
    TreeControlBranch* p = tree.branch_find("P");
    TreeControlBranch* b = tree.branch_find("P\\B");
    // B is the middle one of A, B, C. Deleting it leaves A and C and selects C; deleting C leaves
    // no next sibling, so A is selected; deleting A leaves only P.
    tree.branch_select(b, 0, 0);
    ASSERT_TRUE(tree.branch_delete(b));
    EXPECT_EQ(narrow(tree.selected_get()->name), "C") << "the next sibling";
    // Deletes whatever the previous deletion selected, so each step depends on the one before it
    // having chosen correctly.
    ASSERT_TRUE(tree.branch_delete(tree.selected_get()));
    EXPECT_EQ(narrow(tree.selected_get()->name), "A") << "the last: the previous sibling";
    ASSERT_TRUE(tree.branch_delete(tree.selected_get()));
    EXPECT_EQ(tree.selected_get(), p) << "an only child: the parent";
    // The tree is not collapsable, where new branches start unfurled, so it is the loss of the
    // last child that changes the mark.
    EXPECT_FALSE(p->is_unfurled()) << "left without children, it is marked furled";
    EXPECT_FALSE(tree.branch_delete(nullptr));

    // A selection below the deleted branch moves up out of it.
    add("Q\\R\\S");
    tree.branch_select(tree.branch_find("Q\\R\\S"), 0, 0);
    // S goes together with R, and R has no siblings, so the selection ends at the parent Q.
    ASSERT_TRUE(tree.branch_delete(tree.branch_find("Q\\R")));
    EXPECT_EQ(narrow(tree.selected_get()->name), "Q");
    EXPECT_TRUE(tree.branch_delete_by_path(u"\\Q"));
    EXPECT_EQ(tree.branch_find("Q"), nullptr);
}

TEST_F(TreeStore, PathFormsAndSeparators)
{
    TreeControlBranch* c = add("A\\B\\C");
    // The second argument equals the number of leading separators: 0, 1 or 2. With no branch and
    // form 2, only the two separators remain.
    EXPECT_EQ(narrow(tree.path_get(c, 0)), "A\\B\\C");
    EXPECT_EQ(narrow(tree.path_get(c, 1)), "\\A\\B\\C");
    EXPECT_EQ(narrow(tree.path_get(c, 2)), "\\\\A\\B\\C");
    EXPECT_EQ(narrow(tree.path_get(nullptr, 2)), "\\\\");
    tree.separator = '/';
    // Names are stored level by level, so a new separator changes how paths are written and read,
    // not the branches themselves.
    EXPECT_EQ(narrow(tree.path_get(c, 0)), "A/B/C");
    EXPECT_EQ(c->path_build(), "A\\B\\C") << "path_build always uses the backslash";
    EXPECT_EQ(narrow(c->path_build_w()), "A\\B\\C");
    EXPECT_EQ(tree.branch_find("//A/B/C"), c);
    EXPECT_EQ(c->root_get(), tree.branch_find("A"));
    EXPECT_TRUE(tree.branch_find("A")->contains(c));
    // A branch does not count as being inside itself.
    EXPECT_FALSE(c->contains(c));
    // 8-bit paths convert through code page 1252, "?" for what does not.
    TreeControlBranch* wide = tree.branch_add_w(u"\u00E9t\u00E9/\u4E2D", nullptr, TREE_ADD_PATH);
    ASSERT_NE(wide, nullptr);
    // In code page 1252 the accented letter is the byte E9, while the Chinese character has no
    // place there and becomes "?". The "t" is no hex digit, so the escape ends before it. The path
    // was given with "/", yet comes back with a backslash.
    EXPECT_EQ(wide->path_build(), "\xE9t\xE9\\?");
}

TEST_F(TreeStore, MovingAmongSiblings)
{
    add("One");
    add("Two");
    TreeControlBranch* three = add("Three");
    EXPECT_FALSE(tree.branch_move_up(three)) << "option bit 22 is clear";
    tree.options |= TREE_MOVE_MAIN;
    EXPECT_TRUE(tree.branch_move_up(three));
    EXPECT_EQ(names(tree.main), "One,Three,Two");
    // The first branch cannot go up nor the last one down: moving does not wrap around, even with
    // the option set.
    EXPECT_FALSE(tree.branch_move_up(tree.main.at(0)));
    EXPECT_FALSE(tree.branch_move_down(tree.main.at(2)));
    tree.alphabetize = true;
    // The move option is still set here, so the refusal comes from the alphabetical order alone.
    EXPECT_FALSE(tree.branch_may_move(three)) << "alphabetized siblings do not move";
}

TEST_F(TreeStore, SuffixHelpAndClearing)
{
    TreeControlBranch* in = add("In\\Sub");
    // The result tells whether the text changed, so setting the same suffix again returns false.
    EXPECT_TRUE(tree.branch_text_set(in, " (3)"));
    EXPECT_FALSE(tree.branch_text_set(in, " (3)")) << "unchanged";
    EXPECT_EQ(narrow(in->label_get()), "Sub (3)");
    // The suffix is only part of the label: the branch is still found as "Sub", not as "Sub (3)".
    EXPECT_TRUE(tree.branch_help_set_by_path("In\\Sub", "topic"));
    EXPECT_FALSE(tree.branch_help_set_by_path("In\\Nope", "topic"));
    // The selection is placed on the very branch that the clearing removes, so it has to move up
    // to "In".
    tree.branch_select(in, 0, 0);
    tree.branch_children_clear(tree.branch_find("In"));
    EXPECT_EQ(narrow(tree.selected_get()->name), "In") << "no selection is left inside what went";
    tree.reset();
    EXPECT_EQ(tree.main.count(), 0);
    EXPECT_EQ(tree.selected_get(), nullptr);
}

TEST_F(TreeStore, EncryptedNamesNeverInTheClear)
{
    // The tests' world has no configuration key: nothing comes out.
    std::string stored = "x";
    // stored begins as "x", so finding it empty proves that a failed call clears it. The test then
    // ends early and passes; the round trip below runs only where encryption succeeds.
    if (!tree_name_encrypt(u"Secret", stored)) {
        EXPECT_TRUE(stored.empty());
        return;
    }
    EXPECT_EQ(stored.find("Secret"), std::string::npos);
    std::u16string back;
    // The name must come back exactly, so the stored form is not merely unlike the name but can
    // also be read again.
    ASSERT_TRUE(tree_name_decrypt(stored, back));
    EXPECT_EQ(back, u"Secret");
}

} // namespace
} // namespace kx
