// The folder look-ups and moves: a folder by its directory (depth first,
// skipping the one given), by its "Mailbox\Folder\Sub" path (names ignoring
// case, the mailbox's name exact), two subfolders swapped keeping the kinds
// at their positions, and an unsigned value through a settings store.

#include "client/folder_operations.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "core/values/kx_name_value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// The stock folders take positions 0 to 5, so "Work" stands at 6, with "Alpha" and "Beta" as its
// subfolders 0 and 1. The indexes in the tests depend on this.
class FolderOperationsTest : public ::testing::Test {
protected:
    Mailbox* m = nullptr;
    MailboxControl* work = nullptr;
    MailboxControl* a = nullptr;
    MailboxControl* b = nullptr;
    void SetUp() override
    {
        m = email_client().mailbox_add_by_name(String::from_cstr("Home"));
        ASSERT_NE(m, nullptr);
        m->folder_set(String::from_cstr("/tmp/ostrel-folder-ops/Home"));
        m->stock_folders_add();
        String name = String::from_cstr("Work");
        work = m->folder_add(name);
        String na = String::from_cstr("Alpha"), nb = String::from_cstr("Beta");
        a = work->subfolder_add(na, false);
        b = work->subfolder_add(nb, false);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // pointers without checking them.
        ASSERT_TRUE(work && a && b);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        // The client object outlives the test, so a mailbox left here would still be found by name
        // in the next one.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
};

TEST_F(FolderOperationsTest, FoldersAreFoundByDirectoryAndByPath)
{
    EXPECT_EQ(folder_find_by_path(*m, m->folders.at(0)->folder_absolute(), nullptr), m->folders.at(0));
    EXPECT_EQ(folder_find_by_path(*m, b->folder_absolute(), nullptr), b);
    // The folder to skip is the very one that has this directory, and no other folder shares it,
    // so nothing is found.
    EXPECT_EQ(folder_find_by_path(*m, b->folder_absolute(), b), nullptr);
    EXPECT_EQ(folder_find_by_path(*m, String::from_cstr("/elsewhere"), nullptr), nullptr);
    EXPECT_TRUE(folder_contains(*work, b));
    EXPECT_FALSE(folder_contains(*a, b));

    struct Row {
        const char* path;
        MailboxControl* want;
    };
    // The mailbox name alone gives its first folder. A trailing backslash asks for a folder with
    // an empty name and finds none, and "home" fails because the case of the mailbox name counts.
    const std::vector<Row> rows = {
        {"Home", m->folders.at(0)},    {"Home\\inbox", m->folders.at(0)}, {"Home\\WORK", work},
        {"Home\\Work\\beta", b},       {"Home\\Work\\Gamma", nullptr},   {"home\\Work", nullptr},
        {"Nobody\\Work", nullptr},     {"Home\\", nullptr},              {"\\Work", nullptr},
        {"Home\\Sent", m->folders.at(3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(folder_pane_by_path(String::from_cstr(r.path)), r.want);
    }
}

TEST_F(FolderOperationsTest, SwappingSubfoldersKeepsTheKindsAtTheirPositions)
{
    // The two numbers are arbitrary marks that let the kinds be told apart after the swap.
    a->kind = 11;
    b->kind = 22;
    EXPECT_TRUE(children_swap(*work, 0, 1));
    EXPECT_EQ(work->subfolders.at(0), b);
    EXPECT_EQ(work->subfolders.at(1), a);
    // The kind belongs to the position: b came with 22 and now carries 11, the kind of position 0.
    EXPECT_EQ(work->subfolders.at(0)->kind, 11);
    EXPECT_EQ(work->subfolders.at(1)->kind, 22);
    EXPECT_FALSE(children_swap(*work, 1, 1));
    EXPECT_FALSE(children_swap(*work, 0, -1));
}

TEST_F(FolderOperationsTest, TopLevelFoldersMoveAmongTheirKind)
{
    String n1 = String::from_cstr("Play");
    MailboxControl* play = m->folder_add(n1);
    // A user folder's kind here equals its position, so "Play", added after "Work", has 7. The
    // move below exchanges the folders and leaves 6 and 7 where they were.
    ASSERT_EQ(play->kind, 7);
    // User folders swap with user folders, their kinds staying in place.
    EXPECT_TRUE(folder_move(*m, 6, 1));
    EXPECT_EQ(m->folders.at(6), play);
    EXPECT_EQ(m->folders.at(7), work);
    EXPECT_EQ(play->kind, 6);
    EXPECT_EQ(work->kind, 7);
    EXPECT_FALSE(folder_move(*m, 7, 1)) << "past the last folder";
    EXPECT_FALSE(folder_move(*m, 6, -1)) << "a user folder passed a stock folder";
    EXPECT_FALSE(folder_move(*m, 0, 1)) << "the Inbox moved";
    // A stock folder moves within the stock order; the Inbox stays first.
    m->stock_folder_order.set("\x00\x01\x02\x03\x04\x05", 6);
    // A stock folder's move changes the order bytes alone. Entry 3 trades places with entry 2, so
    // 0 1 2 3 4 5 becomes 0 1 3 2 4 5, and the folder list itself keeps its positions.
    EXPECT_TRUE(folder_move(*m, 3, -1));
    // The length is given on both sides because the first byte is zero, which would end a plain C
    // string at once.
    EXPECT_EQ(std::string(m->stock_folder_order.data, 6), std::string("\x00\x01\x03\x02\x04\x05", 6));
    EXPECT_EQ(m->folders.at(3)->kind, FOLDER_KIND_SENT) << "a stock folder left its position";
    EXPECT_FALSE(folder_move(*m, 1, -1)) << "a stock folder passed the Inbox";
    // Folder 5 is the last entry of the order, so there is nothing below it to trade with.
    EXPECT_FALSE(folder_move(*m, 5, 1));
    m->stock_folder_order.clear();
    EXPECT_FALSE(folder_move(*m, 3, 1)) << "no order to move in";
}

TEST_F(FolderOperationsTest, FoldersAreRemovedWhereverTheyAre)
{
    String nd = String::from_cstr("Deep");
    MailboxControl* deep = b->subfolder_add(nd, false);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(work->child_index(b), 1);
    // child_index looks one level down and no further, so a folder inside Beta gives -1 here.
    EXPECT_EQ(work->child_index(deep), -1) << "not a direct subfolder";
    EXPECT_EQ(m->folder_index(work), 6);
    MailboxControl stranger;
    EXPECT_FALSE(m->folder_remove(&stranger));
    // The mailbox searches its whole tree: "Deep" lies inside "Beta", which lies inside "Work".
    EXPECT_TRUE(m->folder_remove(deep));
    EXPECT_EQ(b->subfolders.count, 0);
    // subfolder_remove takes a direct child only. Beta is a sibling of Alpha, so the call fails
    // and Beta stays in place.
    EXPECT_FALSE(a->subfolder_remove(b)) << "removed from the wrong folder";
    EXPECT_TRUE(work->subfolder_remove(a));
    ASSERT_EQ(work->subfolders.count, 1);
    EXPECT_EQ(work->child_index(b), 0);
    EXPECT_TRUE(m->folder_remove(work));
    EXPECT_EQ(m->folders.count, 6);
    // With six folders the valid positions are 0 to 5. Both 6 and -1 are ignored and leave the
    // count alone.
    m->folder_remove_at(6);
    m->folder_remove_at(-1);
    EXPECT_EQ(m->folders.count, 6);
    m->folder_remove_at(5);
    EXPECT_EQ(m->folders.count, 5);
}

TEST_F(FolderOperationsTest, PathsArePointedIntoTheMovedFolder)
{
    const FolderMoved moved{String::from_cstr("/old/Box"), String::from_cstr("/new/Place")};
    struct Row {
        const char* path;
        const char* want;
    };
    // The old directory must match up to a separator or the end of the path. "/old/Boxes/Folder7"
    // begins with the letters of "/old/Box" but lies outside it, so the answer is empty, as for
    // any path that did not move.
    for (const Row& r : std::vector<Row>{{"/old/Box", "/new/Place"},
                                         {"/old/Box/Folder7", "/new/Place/Folder7"},
                                         {"/old/Box/Folder7/Deep", "/new/Place/Folder7/Deep"},
                                         {"/old/Boxes/Folder7", ""},
                                         {"/old", ""},
                                         {"/elsewhere/Box/Folder7", ""},
                                         {"", ""}}) {
        SCOPED_TRACE(r.path);
        const String got = folder_path_moved(String::from_cstr(r.path), moved);
        // An empty String may have null data, from which std::string must not be built.
        EXPECT_EQ(std::string(got.data ? got.data : "", size_t(got.length)), r.want);
    }
}

TEST_F(FolderOperationsTest, AnUnsignedValueGoesThroughTheStore)
{
    NameValueList store;
    store.saving = 1;
    // The value lies above 2147483647. Read back as a signed 32-bit number it would be -294967296,
    // so a sign mistake on the way would show.
    uint32_t v = 4000000000u;
    EXPECT_TRUE(serializer_exchange_unsigned(store, "Big", v));
    // The same call writes while saving is 1 and reads while it is 0.
    store.saving = 0;
    uint32_t back = 0;
    EXPECT_TRUE(serializer_exchange_unsigned(store, "Big", back));
    EXPECT_EQ(back, 4000000000u);
    // A missing key returns false and leaves the caller's value as it was, so 7 serves as the
    // default.
    uint32_t kept = 7;
    EXPECT_FALSE(serializer_exchange_unsigned(store, "Missing", kept));
    EXPECT_EQ(kept, 7u);
}

} // namespace
