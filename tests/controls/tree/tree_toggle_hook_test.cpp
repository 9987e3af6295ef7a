// The hook a derived tree is told before a branch opens or closes: a
// branch with no children yet shows its plus box and is filled on its
// first opening only, then opens.

#include "tests/controls/controls_world.h"

#include "controls/tree/kx_tree.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace controls_world;

// Fills a branch with two children the first time it is toggled.
class FillingTree : public TreeControl {
public:
    int told = 0;
    int filled = 0;
    void branch_toggle_before(TreeControlBranch* b) override
    {
        ++told;
        if (b->flags & TREE_BRANCH_CHILDLESS)
            return;
        ++filled;
        branch_add("one", b, 0);
        branch_add("two", b, 0);
        b->flags |= TREE_BRANCH_CHILDLESS | TREE_BRANCH_ALPHABETIZE;
    }
};

using TreeToggleHook = ControlsTest;

TEST_F(TreeToggleHook, AnEmptyBranchIsFilledOnItsFirstOpeningOnly)
{
    FillingTree tree;
    tree.collapsable = true;
    tree.options |= TREE_ALL_FURLERS;
    TreeControlBranch* b = tree.branch_add("folder", nullptr, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->has_children());

    EXPECT_TRUE(tree.branch_furl_toggle(b)) << "the hook's children let it open";
    EXPECT_TRUE(b->is_unfurled());
    EXPECT_EQ(b->child_count(), 2);
    EXPECT_TRUE(tree.branch_furl_toggle(b));
    EXPECT_FALSE(b->is_unfurled());
    EXPECT_TRUE(tree.branch_furl_toggle(b));
    EXPECT_EQ(tree.told, 3);
    EXPECT_EQ(tree.filled, 1);
    EXPECT_EQ(b->child_count(), 2);

    // A branch the hook leaves empty still does not open; a plain tree's
    // childless branch neither.
    TreeControlBranch* leaf = b->children_get().at(0);
    leaf->flags |= TREE_BRANCH_CHILDLESS;
    EXPECT_FALSE(tree.branch_furl_toggle(leaf)) << "filled already, no children";
    TreeControl plain;
    TreeControlBranch* p = plain.branch_add("x", nullptr, 0);
    EXPECT_FALSE(plain.branch_furl_toggle(p));
    EXPECT_FALSE(plain.branch_furl_toggle(nullptr));
}

} // namespace
} // namespace kx
