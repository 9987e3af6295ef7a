// The folder tree and the "Choose Directory" window headless: the top
// branches, exact paths for names the tree cannot show as they are, a
// folder listed once on its first opening, unreadable and vanished
// folders, a link to its own parent, special files never opened, network
// branches and their UNC paths, and the network search that finds
// nothing here.

#include "dialogs/kx_folder_choice_window.h"
#include "dialogs/kx_folder_tree.h"

#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using prompt_world::PromptTest;

// Each test works in a real temporary folder, held in dir without a trailing slash. The trees read
// the disk themselves, so the folders must be made before the branch above them is listed.
class FolderTreeTest : public PromptTest {
public:
    std::string dir;
    void SetUp() override
    {
        PromptTest::SetUp();
        dir = test_world::temp_folder("foldertree");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        // The empty check keeps the commands off "/locked" when no folder was made. A folder of
        // mode 0 cannot be emptied by an ordinary user, so its rights come back before the
        // removal; in tests without "locked" the chmod simply fails.
        if (!dir.empty()) {
            (void)chmod((dir + "/locked").c_str(), 0700);
            (void)std::system(("rm -rf '" + dir + "'").c_str());
        }
        PromptTest::TearDown();
    }
    // Makes one level only, so a parent must be made before its child. The assertion leaves this
    // helper, not the calling test.
    void folder(const std::string& rel) { ASSERT_EQ(mkdir((dir + "/" + rel).c_str(), 0700), 0) << rel; }
    // The child branches of a branch, by their real paths.
    static std::vector<std::string> child_paths(const FolderTreeControl& tree, TreeControlBranch* b)
    {
        std::vector<std::string> out;
        // A null branch or one without children gives an empty list, and children_get() is not
        // called on either.
        for (int i = 0; b && b->has_children() && i < b->children_get().count(); ++i)
            out.push_back(tree.folder_path_get(b->children_get().at(i)));
        return out;
    }
};

TEST_F(FolderTreeTest, TheTopBranchesAreTheRootAndTheHomeFolder)
{
    const char* old = std::getenv("HOME");
    // setenv may invalidate the pointer from getenv, so the value is copied now. Afterwards old
    // serves only to tell whether HOME was set.
    const std::string saved = old ? old : "";
    // HOME is set before the tree is built, because the top branches are decided in the
    // constructor; the second tree below is built after the next change for the same reason.
    setenv("HOME", (dir + "/").c_str(), 1);
    FolderTreeControl tree;
    const TreeBranchTable& main = tree.siblings_of(nullptr);
    ASSERT_EQ(main.count(), 2);
    EXPECT_EQ(tree.folder_path_get(main.at(0)), "/");
    EXPECT_EQ(tree.folder_path_get(main.at(1)), dir) << "the trailing slash is dropped";
    // Every branch shows its plus box before it is listed.
    EXPECT_TRUE(tree.options & TREE_ALL_FURLERS);
    EXPECT_FALSE(main.at(1)->flags & TREE_BRANCH_CHILDLESS);
    // A home that is not there is left out.
    setenv("HOME", (dir + "/missing").c_str(), 1);
    FolderTreeControl no_home;
    EXPECT_EQ(no_home.siblings_of(nullptr).count(), 1);
    if (old)
        setenv("HOME", saved.c_str(), 1);
}

TEST_F(FolderTreeTest, AwkwardNamesGiveTheirExactPaths)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string shown; // the branch's name in the tree
    };
    // Backslash separates names in the tree's own paths, so it is shown as a space, as are newline
    // and tab. In the row that is not UTF-8, 0xFF gives one U+FFFD; 0xC3 gives another because "("
    // cannot continue it, and "(" itself stays.
    const std::vector<Case> cases = {
        {"backslash", "back\\slash", u"back slash"},
        {"newline", "new\nline", u"new line"},
        {"tab", "a\tb", u"a b"},
        {"leading dot", ".hidden", u".hidden"},
        {"CJK", "\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9", u"\u6587\u4EF6\u5939"},
        {"Arabic", "\xD9\x85\xD8\xAC\xD9\x84\xD8\xAF", u"\u0645\u062C\u0644\u062F"},
        {"not UTF-8", "bad\xFF\xC3(", u"bad\uFFFD\uFFFD("},
        {"outside the BMP", "\xF0\x9F\x93\x81", u"\U0001F4C1"},
    };
    for (const Case& c : cases)
        folder(c.bytes);
    // Files, a FIFO and a link to a file are not folders; a FIFO is never
    // opened (opening one would block the listing).
    std::ofstream(dir + "/file.txt") << "x";
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir + "/file.txt").c_str(), (dir + "/filelink").c_str()), 0);

    // With "/" as the home folder, the search for dir starts from the root and does not depend on
    // the real home of whoever runs the test.
    setenv("HOME", "/", 1);
    FolderTreeControl tree;
    // The search lists the folders on the way down to dir but not dir itself; opening the branch
    // does that.
    TreeControlBranch* top = tree.folder_branch_find(dir);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(tree.branch_furl_toggle(top));
    // An exact count, so the file, the FIFO and the link to a file made above must all have been
    // left out.
    ASSERT_EQ(top->child_count(), int(cases.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeControlBranch* b = tree.folder_branch_find(dir + "/" + c.bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parent, top);
        EXPECT_EQ(b->name, c.shown);
        // The shown name has lost information, for example "back slash" for "back\slash", so the
        // path has to come from the bytes kept for the branch.
        EXPECT_EQ(tree.folder_path_get(b), dir + "/" + c.bytes) << "the real bytes";
        EXPECT_EQ(tree.folder_path_get_w(b), folder_name_wide(dir + "/" + c.bytes));
    }
    // Children are shown in alphabetical order once listed.
    EXPECT_EQ(top->flags & FOLDER_TREE_FILLED, FOLDER_TREE_FILLED);
}

TEST_F(FolderTreeTest, NamesShownAlikeAreBothKept)
{
    // "a b" and "a\nb" are both shown as "a b", while "Case" and "case" differ only in case.
    // Making the second pair needs a file system that tells case apart.
    folder("a b");
    folder("a\nb");
    folder("Case");
    folder("case");
    setenv("HOME", "/", 1);
    FolderTreeControl tree;
    TreeControlBranch* top = tree.folder_branch_find(dir);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(tree.branch_furl_toggle(top));
    std::vector<std::string> paths = child_paths(tree, top);
    // Sorted by bytes, so the tree's own order does not matter here: "C" comes before "a", and a
    // newline (0x0A) before a space (0x20).
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{dir + "/Case", dir + "/a\nb", dir + "/a b", dir + "/case"}));
    ASSERT_NE(tree.folder_branch_find(dir + "/a\nb"), nullptr);
    EXPECT_NE(tree.folder_branch_find(dir + "/a\nb"), tree.folder_branch_find(dir + "/a b"));
}

TEST_F(FolderTreeTest, AFolderIsListedOnItsFirstOpeningOnly)
{
    folder("sub");
    folder("sub/inner");
    setenv("HOME", "/", 1);
    FolderTreeControl tree;
    TreeControlBranch* top = tree.folder_branch_find(dir);
    ASSERT_NE(top, nullptr);
    TreeControlBranch* sub = tree.folder_branch_find(dir + "/sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->has_children()) << "not listed before it opens";
    // Read after the search, which lists the parent folders itself; the difference then counts
    // only what opening sub does.
    const int before = tree.listings;
    ASSERT_TRUE(tree.branch_furl_toggle(sub));
    EXPECT_TRUE(sub->is_unfurled());
    EXPECT_EQ(child_paths(tree, sub), std::vector<std::string>{dir + "/sub/inner"});
    EXPECT_EQ(tree.listings, before + 1);

    // A folder made since is not picked up by a second opening: nothing is
    // listed again.
    folder("sub/later");
    // The first call closes the branch and the second opens it again. Both report success, and
    // neither reads the disk.
    ASSERT_TRUE(tree.branch_furl_toggle(sub));
    ASSERT_TRUE(tree.branch_furl_toggle(sub));
    EXPECT_EQ(tree.listings, before + 1);
    EXPECT_EQ(sub->child_count(), 1);

    // A listed folder without sub-folders loses its plus box and does not
    // open.
    TreeControlBranch* inner = sub->children_get().at(0);
    // The folder is read at this point and found to have no sub-folders, so the opening is refused
    // and the childless flag set.
    EXPECT_FALSE(tree.branch_furl_toggle(inner));
    EXPECT_TRUE(inner->flags & TREE_BRANCH_CHILDLESS);
    EXPECT_FALSE(inner->has_children());
}

TEST_F(FolderTreeTest, UnreadableAndVanishedFoldersGetNoChildrenAndNoError)
{
    folder("locked");
    folder("locked/inside");
    folder("gone");
    setenv("HOME", "/", 1);
    FolderTreeControl tree;
    TreeControlBranch* gone = tree.folder_branch_find(dir + "/gone");
    ASSERT_NE(gone, nullptr);
    // Removed only after its branch exists, so the tree still offers a folder that the disk no
    // longer has.
    ASSERT_EQ(rmdir((dir + "/gone").c_str()), 0);
    EXPECT_FALSE(tree.branch_furl_toggle(gone));
    EXPECT_FALSE(gone->has_children());
    EXPECT_TRUE(gone->flags & TREE_BRANCH_CHILDLESS);

    // A folder replaced by a FIFO is refused without opening the FIFO.
    TreeControlBranch* fifo = tree.folder_branch_find(dir + "/locked/inside");
    ASSERT_NE(fifo, nullptr);
    ASSERT_EQ(rmdir((dir + "/locked/inside").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/locked/inside").c_str(), 0600), 0);
    EXPECT_FALSE(tree.branch_furl_toggle(fifo));
    EXPECT_FALSE(fifo->has_children());

    // Root can read a folder whatever its mode, so this part would prove nothing when run as root.
    if (geteuid() != 0) {
        // The first tree already listed "locked" on the way to "inside" and would not read it
        // again, so a new tree is needed. The mode is changed only once the new branch has been
        // found.
        FolderTreeControl fresh;
        TreeControlBranch* locked = fresh.folder_branch_find(dir + "/locked");
        ASSERT_NE(locked, nullptr);
        ASSERT_EQ(chmod((dir + "/locked").c_str(), 0), 0);
        EXPECT_FALSE(fresh.branch_furl_toggle(locked));
        EXPECT_FALSE(locked->has_children());
    }
    EXPECT_TRUE(prompt_world::g_boxes.empty());
}

TEST_F(FolderTreeTest, ALinkToItsOwnParentListsOneLevelPerOpening)
{
    folder("top");
    // The link's target is relative to "top", so "up" leads to dir and the folders repeat without
    // end.
    ASSERT_EQ(symlink("..", (dir + "/top/up").c_str()), 0);
    setenv("HOME", "/", 1);
    FolderTreeControl tree;
    TreeControlBranch* top = tree.folder_branch_find(dir + "/top");
    ASSERT_NE(top, nullptr);
    TreeControlBranch* at = top;
    std::string expected = dir + "/top";
    // Each round opens "top" and then "up" and adds "/up/top" to the path: after the first round
    // it is dir + "/top/up/top". Links are not resolved in the path, and one listing per opening
    // keeps the loop finite.
    for (int level = 0; level < 4; ++level) {
        const int before = tree.listings;
        ASSERT_TRUE(tree.branch_furl_toggle(at)) << level;
        EXPECT_EQ(tree.listings, before + 1);
        ASSERT_EQ(at->child_count(), 1) << level;
        TreeControlBranch* up = at->children_get().at(0);
        expected += "/up";
        EXPECT_EQ(tree.folder_path_get(up), expected);
        EXPECT_FALSE(up->has_children()) << "not listed until opened";
        // "up" leads to dir, whose only folder is "top".
        ASSERT_TRUE(tree.branch_furl_toggle(up));
        ASSERT_EQ(up->child_count(), 1);
        at = up->children_get().at(0);
        expected += "/top";
        EXPECT_EQ(tree.folder_path_get(at), expected);
    }
}

TEST_F(FolderTreeTest, NetworkBranchesGiveUncPaths)
{
    FolderTreeControl tree;
    // Clears the root and home branches, so the count below sees network entries only.
    tree.reset();
    FolderNetEntry share{"\\\\PC1\\Public", "", {}};
    FolderNetEntry pc{"\\\\PC1", "Front desk", {share, FolderNetEntry{"\\\\PC1\\  ", "", {}}}};
    FolderNetEntry group{"WORKGROUP", "", {pc}};
    FolderNetEntry top{"Microsoft Windows Network", "", {group}};
    // The result tells whether anything was added: true here for the one usable entry, false for
    // the empty list at the end.
    EXPECT_TRUE(tree.network_branches_add({top, FolderNetEntry{"", "", {}}, FolderNetEntry{" \t", "", {}}}, nullptr));
    EXPECT_EQ(tree.siblings_of(nullptr).count(), 1) << "nameless and blank entries are skipped";
    // The three backslashes are one separator followed by the two that begin the computer's name,
    // "\\PC1". The share is found as "Public", the last part of its full name.
    TreeControlBranch* b = tree.branch_find_w(u"Microsoft Windows Network\\WORKGROUP\\\\\\PC1\\Public");
    ASSERT_NE(b, nullptr);
    // The path starts at the computer; the network and workgroup branches above it only group the
    // tree and do not appear.
    EXPECT_EQ(tree.folder_path_get_w(b), u"\\\\PC1\\Public");
    EXPECT_EQ(tree.folder_path_get(b->parent), "\\\\PC1");
    EXPECT_EQ(b->parent->child_count(), 1) << "the blank share is skipped";
    // A drive's branch gives its root.
    TreeControlBranch* drive = tree.branch_add("C:", nullptr, 0);
    EXPECT_EQ(tree.folder_path_get_w(drive), u"C:\\");
    EXPECT_FALSE(tree.network_branches_add({}, nullptr));
}

TEST_F(FolderTreeTest, AddNetworkResourcesShowsItsErrorOnceAndIsHidden)
{
    setenv("HOME", "/", 1);
    FolderChoiceWindow fw;
    fw.state_file = String::from_cstr("-");
    fw.prepare(&w, dir);
    ASSERT_TRUE(open(fw));
    EXPECT_FALSE(fw.network_button.flag_test(CONTROL_HIDDEN));
    const size_t roots = size_t(fw.tree.siblings_of(nullptr).count());
    fw.command(FOLDER_CHOICE_COMMAND_NETWORK);
    messages_pump_no_input();
    // boxes() must also empty the record as it is read, since the same call is expected to give
    // nothing after the second command.
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Sorry, no network computers could be found."});
    // Set although nothing was found: it marks the search as made, not as successful.
    EXPECT_TRUE(fw.network_added);
    EXPECT_TRUE(fw.network_button.flag_test(CONTROL_HIDDEN));
    EXPECT_EQ(size_t(fw.tree.siblings_of(nullptr).count()), roots) << "the tree as it was";
    EXPECT_TRUE(fw.tree.network.empty());
    // Sent directly, as the hidden button can no longer be clicked; the command itself has to
    // refuse a second search.
    fw.command(FOLDER_CHOICE_COMMAND_NETWORK);
    messages_pump_no_input();
    EXPECT_TRUE(boxes().empty()) << "no second search";
}

TEST_F(FolderTreeTest, TheWindowStartsOnTheFolderAndOkGivesTheChosenOne)
{
    folder("one");
    folder("one/two");
    folder("other");
    setenv("HOME", "/", 1);
    {
        FolderChoiceWindow fw;
        fw.state_file = String::from_cstr((dir + "/state.ini").c_str());
        // Runs while run() is waiting. It refers to this block's window, so the hook must be
        // replaced before another window is shown, as is done further down.
        prompt_world::g_on_shown = [&](WindowBase&) {
            // The folder was passed with a trailing slash and comes back without it.
            EXPECT_EQ(fw.folder_get(), dir + "/one/two");
            EXPECT_FALSE(fw.ok_button.flag_test(CONTROL_DISABLED));
            TreeControlBranch* other = fw.tree.folder_branch_find(dir + "/other");
            ASSERT_NE(other, nullptr);
            (void)fw.tree.branch_select(other, 0, TREE_EVENT_DOUBLE_CLICK);
        };
        // The hook posts no OK, so the double-click alone both selects the folder and accepts the
        // window.
        EXPECT_TRUE(fw.run(&w, dir + "/one/two/"));
        EXPECT_EQ(fw.folder_get(), dir + "/other");
    }
    // Read only after the window's block has ended, so whatever the window saves has been written
    // by then.
    std::ifstream in(dir + "/state.ini");
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("[DirectoryPicker]"), std::string::npos) << all.str();

    // Cancel answers false; a folder that is not there selects nothing and
    // OK stays off.
    FolderChoiceWindow fw;
    // The same state file is used again, yet nothing is selected below: the folder chosen before
    // does not stand in for the missing one.
    fw.state_file = String::from_cstr((dir + "/state.ini").c_str());
    prompt_world::g_on_shown = [&](WindowBase&) {
        EXPECT_EQ(fw.tree.selected_get(), nullptr);
        EXPECT_TRUE(fw.ok_button.flag_test(CONTROL_DISABLED));
        fw.command_post(COMMAND_CANCEL);
    };
    EXPECT_FALSE(fw.run(&w, dir + "/missing"));
}

} // namespace
} // namespace kx
