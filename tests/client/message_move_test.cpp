// Moving messages between folders over real folder files, the target
// picked in the move window's tree (driven headless): refused into the
// same folder, "Go to destination folder" kept between moves, a failed add
// that keeps the message, and the ids recorded for the server only for a
// move out of the Inbox.

#include "client/message_move.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_tree_choice_window.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

// Copies by length, so the result does not depend on a terminating zero, and a null or empty
// String becomes an empty std::string.
std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// True for whatever stat can reach, a directory as well as a file; every stat error counts as
// absent.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// What the move window was given and what the test answers.
std::string g_preselected;
// Filled by appending, and cleared only in SetUp, so a second move in one test adds its path
// behind the first.
std::string g_shown_selection; // the tree's selection once prepared
std::string g_pick;            // the branch to choose; empty: Cancel
std::vector<std::string> g_boxes;
MailboxControl* g_went = nullptr;

// Takes the place of the user in the move window: the tree is built with no parent window, its
// initial selection is noted, and then the branch in g_pick is selected. The result tells
// move_command whether a folder was chosen. The cast to char keeps only the low byte, which is
// enough for the plain ASCII paths these tests choose from.
bool pick(TreeChoiceWindow& window, const char* preselected)
{
    g_preselected = preselected ? preselected : "";
    window.prepare(nullptr, preselected, 0);
    for (char16_t c : window.tree.selection_path_get())
        g_shown_selection.push_back(static_cast<char>(c));
    if (g_pick.empty())
        return false;
    return window.tree.path_select(g_pick.c_str(), 0);
}

void record_box(const char* title, const char* text, const char*)
{
    g_boxes.push_back(std::string(title ? title : "") + ": " + text);
}
void record_go(MailboxControl& folder) { g_went = &folder; }

// Gives each stock folder a real store in a temporary world and replaces the message box, the
// folder switch and the move window by recorders. Those hooks are global, so the old ones are kept
// here and put back in TearDown.
class MoveTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    Mailbox* box = nullptr;
    // The folders hold raw pointers to these stores, so each store is allocated on its own and
    // stays in place when the vector grows.
    std::vector<std::unique_ptr<MessageStore>> stores;
    DeleteUi old_ui;
    MoveChooseFn old_choose = nullptr;

    void SetUp() override
    {
        controls_register();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(String::from_cstr((world.root + "/box").c_str()));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            // Binding comes before the mkdir because the directory to create is read from the
            // store's folder.
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        g_preselected.clear();
        g_shown_selection.clear();
        g_pick.clear();
        g_boxes.clear();
        g_went = nullptr;
        // The setting outlives a single test, so it is switched off both before and after each
        // one.
        move_go_to_destination_set(false);
        DeleteUi ui;
        ui.box = record_box;
        ui.folder_go = record_go;
        old_ui = delete_ui_set(ui);
        old_choose = move_choose_set(pick);
    }
    void TearDown() override
    {
        (void)move_choose_set(old_choose);
        (void)delete_ui_set(old_ui);
        move_go_to_destination_set(false);
        // The stores belong to the fixture, not to the folders, so the folders let go of them
        // before the mailbox is removed.
        for (int i = 0; i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    // The kind doubles as the index into the mailbox's folder list, which relies on the order in
    // which the stock folders were added.
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    MessageStore& store(int kind) { return *folder(kind).store; }
    void fill(int kind, int n)
    {
        for (int i = 0; i < n; ++i) {
            const std::string t = "Subject: m " + std::to_string(i) + "\r\nMessage-ID: <id" + std::to_string(i) +
                                  "@example.net>\r\n\r\nBody\r\n";
            String text = String::from_cstr(t.c_str());
            ASSERT_EQ(store(kind).message_add(text, i == 0 ? SUMMARY_READ : 0, nullptr, nullptr, 3), STORE_OK);
        }
    }
};

TEST_F(MoveTest, MovedMessagesLandInTheChosenFolderAndLeaveTheirOwn)
{
    fill(FOLDER_KIND_SPAM, 3);
    // Taken before the move, because afterwards row 0 is the message that used to be in row 1.
    const std::string first = str(folder(FOLDER_KIND_SPAM).message_path(0));
    g_pick = "box\\Sent";
    // Three rows, with 0 and 2 selected and 2 current. The gap shows that removing the first
    // message does not make the second removal hit the wrong row.
    IndexSelection sel(3, {0, 2}, 2);
    ASSERT_TRUE(move_command(folder(FOLDER_KIND_SPAM), sel));
    EXPECT_EQ(g_preselected, "box\\Spam");
    EXPECT_EQ(g_shown_selection, "box\\Spam");
    ASSERT_EQ(store(FOLDER_KIND_SENT).summaries.count, 2);
    EXPECT_NE(store(FOLDER_KIND_SENT).summaries.at(0)->flags & SUMMARY_READ, 0u) << "the read state goes along";
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.at(1)->flags & SUMMARY_READ, 0u);
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.at(1)->colour, 3) << "and the colour";
    ASSERT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 1);
    EXPECT_FALSE(exists(first));
    EXPECT_EQ(sel.current, 0) << "the row of the current message, lowered by the one removed above it";
    EXPECT_EQ(store(FOLDER_KIND_TRASH).summaries.count, 0) << "a move is no delete";
    EXPECT_EQ(g_went, nullptr);
    EXPECT_TRUE(g_boxes.empty());
}

// Into a folder named outside ASCII: the message lands in that folder's one
// directory (its name encoded once) and leaves its own folder.
TEST_F(MoveTest, IntoAFolderNamedInOtherScripts)
{
    // The escapes are UTF-8 bytes. Encoding them a second time would give another directory name,
    // and the count of .eml files below would be 0.
    const std::string name = "Projekte \xc3\x9c \xe6\x97\xa5\xe6\x9c\xac";
    String wanted = String::from_cstr(name.c_str());
    MailboxControl* target = folder(FOLDER_KIND_INBOX).subfolder_add(wanted, true);
    ASSERT_NE(target, nullptr);
    // This store lives only as long as the test body, so the folder's pointer to it is cleared at
    // the end, before TearDown walks the mailbox.
    MessageStore target_store;
    target->store_bind(target_store);
    target->store = &target_store;
    fill(FOLDER_KIND_SPAM, 2);
    const std::string first = str(folder(FOLDER_KIND_SPAM).message_path(0));
    IndexSelection sel(2, {0}, 0);
    EXPECT_EQ(messages_move(folder(FOLDER_KIND_SPAM), sel, target), 1);
    EXPECT_EQ(target_store.summaries.count, 1);
    EXPECT_EQ(store(FOLDER_KIND_SPAM).summaries.count, 1);
    EXPECT_FALSE(exists(first));
    size_t files = 0;
    // With an error code a missing directory yields an empty loop and a failed count instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(world.root + "/box/" + name, ec))
        files += e.path().extension() == ".eml";
    EXPECT_EQ(files, 1u);
    EXPECT_TRUE(g_boxes.empty());
    target->store = nullptr;
}

TEST_F(MoveTest, IntoTheSameFolderIsRefusedAndCancelChangesNothing)
{
    fill(FOLDER_KIND_INBOX, 2);
    // The mailbox's own branch stands for the Inbox, so this picks the folder the message is
    // already in.
    g_pick = "box";
    IndexSelection sel(2, {0}, 0);
    EXPECT_FALSE(move_command(folder(FOLDER_KIND_INBOX), sel));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Move To Folder: You cannot move emails into the folder that they are already in.");
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);

    // An empty pick makes the window report Cancel, which must add no message box: the count stays
    // at 1.
    g_pick.clear();
    EXPECT_FALSE(move_command(folder(FOLDER_KIND_INBOX), sel));
    EXPECT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    EXPECT_EQ(g_boxes.size(), 1u);

    // Called directly, since the move window cannot hand over a null target. The result is -1
    // here, where a successful move returns the number of messages moved.
    EXPECT_EQ(messages_move(folder(FOLDER_KIND_INBOX), sel, nullptr), -1);
    EXPECT_EQ(g_boxes.back(), "Move To Folder: Internal error - failed to open mail folder.");

    IndexSelection none(2, {}, -1);
    EXPECT_FALSE(move_command(folder(FOLDER_KIND_INBOX), none));
    EXPECT_EQ(g_boxes.back(), "Move To Folder: Please select an email first.");
}

TEST_F(MoveTest, GoToDestinationShowsTheTargetAndIsRemembered)
{
    fill(FOLDER_KIND_INBOX, 2);
    move_go_to_destination_set(true);
    g_pick = "box\\Trash";
    IndexSelection sel(2, {1}, 1);
    ASSERT_TRUE(move_command(folder(FOLDER_KIND_INBOX), sel));
    // Compared by address: the folder handed to the hook must be the very target object, not
    // merely one of the same name.
    EXPECT_EQ(g_went, &folder(FOLDER_KIND_TRASH));
    EXPECT_TRUE(move_go_to_destination());
}

TEST_F(MoveTest, AFailedAddKeepsTheMessageInItsFolder)
{
    fill(FOLDER_KIND_INBOX, 2);
    // A plain file stands where a directory would be needed, so nothing can be created beneath it,
    // whatever rights the test runs with.
    const std::string blocker = world.root + "/blocker";
    std::ofstream(blocker) << "x";
    store(FOLDER_KIND_SENT).folder = String::from_cstr((blocker + "/Sent").c_str());
    g_pick = "box\\Sent";
    IndexSelection sel(2, {0, 1}, 0);
    EXPECT_FALSE(move_command(folder(FOLDER_KIND_INBOX), sel));
    ASSERT_EQ(store(FOLDER_KIND_INBOX).summaries.count, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(exists(str(folder(FOLDER_KIND_INBOX).message_path(i))));
    EXPECT_EQ(store(FOLDER_KIND_SENT).summaries.count, 0);
}

TEST_F(MoveTest, OnlyAMoveOutOfTheInboxRecordsIdsForTheServer)
{
    struct Case {
        int from;
        bool recorded;
    };
    // Both rounds use the same target and the same two server settings, so the source folder is
    // the only difference.
    for (const Case c : {Case{FOLDER_KIND_INBOX, true}, Case{FOLDER_KIND_SPAM, false}}) {
        SCOPED_TRACE(c.from);
        box->deleted_uids.clear();
        box->deleted_message_ids.clear();
        box->delete_from_server = 1;
        box->dfsowdfm = 1;
        fill(c.from, 1);
        g_pick = "box\\Quarantine";
        // Selects the newest row, here 0 as each source holds one message, and leaves no row
        // current (-1).
        IndexSelection sel(store(c.from).summaries.count, {store(c.from).summaries.count - 1}, -1);
        ASSERT_TRUE(move_command(folder(c.from), sel));
        EXPECT_EQ(box->deleted_message_ids.find(String::from_cstr("<id0@example.net>")) != nullptr, c.recorded);
    }
}

} // namespace
