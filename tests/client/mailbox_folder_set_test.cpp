// The operations on a mailbox's whole folder list, over real folders: the
// stock folders made anew (a list of eight leaves the six in their order),
// the stock folders' directories made under a base whose parents are
// missing, the name shown as the sender, and the deletion history
// forgetting folders that go (a folder with its sub-folders, a whole
// mailbox, a list made anew), so an undo never reaches a folder that is
// gone.

#include "client/mailbox_folder_set.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

bool is_dir(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FolderSetTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::vector<std::unique_ptr<MessageStore>> stores;
    DeleteUi old_ui;

    void SetUp() override
    {
        clear();
        deletion_history_clear();
        old_ui = delete_ui_set(DeleteUi());
    }
    void TearDown() override
    {
        clear();
        deletion_history_clear();
        (void)delete_ui_set(old_ui);
    }
    static void clear()
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    Mailbox* mailbox(const std::string& name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(s8(name));
        m->folder_set(s8(world.root + "/" + name));
        m->stock_folders_add();
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
    // A store for the folder, its directory made.
    void bind(MailboxControl& f)
    {
        auto store = std::make_unique<MessageStore>();
        f.store_bind(*store);
        ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
        f.store = store.get();
        stores.push_back(std::move(store));
    }
    void bind_all(Mailbox* m)
    {
        for (int i = 0; i < m->folders.count; ++i)
            bind(*m->folders.at(i));
    }
    // One message added to the folder and deleted into the Trash: one
    // history group whose source is the folder.
    void delete_one(MailboxControl& f)
    {
        String text = s8("Subject: x\r\nMessage-ID: <x@example.net>\r\n\r\nBody\r\n");
        ASSERT_EQ(f.store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        IndexSelection sel(f.store->summaries.count, {f.store->summaries.count - 1}, -1);
        ASSERT_TRUE(selected_delete(f, sel, REMOVE_TO_TRASH));
    }
    static void unbind(Mailbox* m)
    {
        for (int i = 0; i < m->folders.count; ++i)
            m->folders.at(i)->store = nullptr;
    }
};

std::string names_of(const Mailbox* m)
{
    std::string out;
    for (int i = 0; i < m->folders.count; ++i)
        out += str(m->folders.at(i)->name) + "(" + std::to_string(m->folders.at(i)->kind) + ");";
    return out;
}

TEST_F(FolderSetTest, StockFoldersCreateLeavesExactlyTheSixInTheirOrder)
{
    Mailbox* m = mailbox("box");
    for (const char* extra : {"Projects", "Later"}) {
        String n = s8(extra);
        ASSERT_NE(m->folder_add(n), nullptr);
    }
    ASSERT_EQ(m->folders.count, 8);
    mailbox_stock_folders_create(m);
    EXPECT_EQ(names_of(m), "Inbox(0);Outbox(1);Trash(2);Sent(3);Spam(4);Quarantine(5);");
    for (int i = 0; i < m->folders.count; ++i)
        EXPECT_EQ(m->folders.at(i)->mailbox, m);
    // An empty list gets the same.
    Mailbox* empty = email_client().mailbox_add_by_name(s8("empty"));
    mailbox_stock_folders_create(empty);
    EXPECT_EQ(names_of(empty), names_of(m));
    mailbox_stock_folders_create(nullptr);
}

TEST_F(FolderSetTest, FolderDirsCreateMakesMissingParentsAndLeavesTheInbox)
{
    Mailbox* m = mailbox("box");
    const std::string inbox_before = str(m->folders.at(FOLDER_KIND_INBOX)->folder_absolute());
    const std::string base = world.root + "/not/there/yet";
    ASSERT_FALSE(is_dir(world.root + "/not"));
    EXPECT_TRUE(mailbox_folder_dirs_create(m, base.c_str()));
    for (int i = FOLDER_KIND_OUTBOX; i < STOCK_FOLDER_COUNT; ++i) {
        const MailboxControl* f = m->folders.at(i);
        const std::string want = base + "/" + str(f->name);
        EXPECT_TRUE(is_dir(want)) << want;
        EXPECT_EQ(str(f->folder_absolute()), want);
    }
    EXPECT_EQ(str(m->folders.at(FOLDER_KIND_INBOX)->folder_absolute()), inbox_before);
    EXPECT_FALSE(is_dir(base + "/Inbox"));
    // A base that exists already: nothing is lost, the folders are reused.
    EXPECT_TRUE(mailbox_folder_dirs_create(m, base.c_str()));

    // A base under a plain file cannot be made: false, the folders keep
    // the directories they had.
    ASSERT_EQ(std::system(("touch '" + world.root + "/file'").c_str()), 0);
    EXPECT_FALSE(mailbox_folder_dirs_create(m, (world.root + "/file/sub").c_str()));
    EXPECT_EQ(str(m->folders.at(FOLDER_KIND_TRASH)->folder_absolute()), base + "/Trash");

    // A mailbox with only its Inbox makes nothing.
    Mailbox* lone = email_client().mailbox_add_by_name(s8("lone"));
    String inbox = s8("Inbox");
    ASSERT_NE(lone->folder_add(inbox), nullptr);
    EXPECT_TRUE(mailbox_folder_dirs_create(lone, (world.root + "/lone").c_str()));
    EXPECT_FALSE(is_dir(world.root + "/lone"));
    EXPECT_FALSE(mailbox_folder_dirs_create(m, ""));
}

TEST_F(FolderSetTest, DisplayNameIsTheSigNameElseTheName)
{
    struct Case {
        const char* name;
        const char* sig_name;
        const char* shown;
    } cases[] = {
        {"Work", "", "Work"},
        {"Work", "Ann Example", "Ann Example"},
        {"Home", " ", " "},
        {"\xe5\xae\xb6", "", "\xe5\xae\xb6"},
    };
    for (const Case& k : cases) {
        Mailbox m;
        m.name = s8(k.name);
        m.sig_name = s8(k.sig_name);
        EXPECT_STREQ(mailbox_display_name(&m), k.shown) << k.name << "/" << k.sig_name;
    }
    EXPECT_STREQ(mailbox_display_name(nullptr), "");
}

TEST_F(FolderSetTest, TheDeletionHistoryForgetsFoldersThatGo)
{
    Mailbox* a = mailbox("a");
    Mailbox* b = mailbox("b");
    String sub_name = s8("Sub");
    MailboxControl* sub = a->folders.at(FOLDER_KIND_SENT)->subfolder_add(sub_name, true);
    ASSERT_NE(sub, nullptr);
    bind_all(a);
    bind_all(b);
    bind(*sub);

    // A folder forgotten takes its sub-folders' groups with it.
    delete_one(*sub);
    delete_one(*a->folders.at(FOLDER_KIND_INBOX));
    delete_one(*b->folders.at(FOLDER_KIND_INBOX));
    ASSERT_EQ(deletion_history_count(), 3);
    deletion_history_forget(*a->folders.at(FOLDER_KIND_SENT));
    EXPECT_EQ(deletion_history_count(), 2);

    // A mailbox removed: its groups go, the other mailbox's stay, and the
    // undo restores into the one that is left.
    unbind(a);
    sub->store = nullptr;
    email_client().mailbox_remove_at(email_client().mailbox_index(a));
    ASSERT_EQ(deletion_history_count(), 1);
    EXPECT_EQ(deletion_history_last_folder(), b->folders.at(FOLDER_KIND_INBOX));
    EXPECT_EQ(deletion_undo_last(), 1);
    EXPECT_EQ(b->folders.at(FOLDER_KIND_INBOX)->store->summaries.count, 1);

    // The list made anew forgets the old folders.
    delete_one(*b->folders.at(FOLDER_KIND_SPAM)); // for good: no group
    delete_one(*b->folders.at(FOLDER_KIND_OUTBOX));
    ASSERT_EQ(deletion_history_count(), 1);
    unbind(b);
    mailbox_stock_folders_create(b);
    EXPECT_EQ(deletion_history_count(), 0);
    EXPECT_EQ(deletion_undo_last(), -1);
}

} // namespace

namespace {

// Settings read again make a folder's sub-folders anew: the history
// forgets the old ones.
TEST_F(FolderSetTest, SubFoldersReadAgainLeaveTheHistory)
{
    Mailbox* m = mailbox("box");
    String sub_name = s8("Sub");
    MailboxControl* sub = m->folders.at(FOLDER_KIND_SENT)->subfolder_add(sub_name, true);
    ASSERT_NE(sub, nullptr);
    ASSERT_FALSE(m->mailbox_settings_exchange(false, 2));
    bind_all(m);
    bind(*sub);
    delete_one(*sub);
    delete_one(*m->folders.at(FOLDER_KIND_INBOX));
    ASSERT_EQ(deletion_history_count(), 2);
    sub->store = nullptr;
    ASSERT_FALSE(m->mailbox_settings_exchange(true, 2));
    ASSERT_EQ(m->folders.at(FOLDER_KIND_SENT)->subfolders.count, 1);
    EXPECT_EQ(deletion_history_count(), 1);
    EXPECT_EQ(deletion_history_last_folder(), m->folders.at(FOLDER_KIND_INBOX));
    unbind(m);
}

} // namespace
