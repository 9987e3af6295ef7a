// Trash Day, headless: mailboxes with their stock folders in a fresh data
// folder, a test host answering the dialog and the question; the folders'
// files are checked after the command.

#include "client/trash_day.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

// A null data pointer becomes an empty text; its length must then be 0, because the copy goes by
// length and not by a terminator.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }
// The command goes through the shell, so callers put paths in single quotes; 0 means success.
int run(const std::string& command) { return std::system(command.c_str()); }

class QuietClientUi : public ClientUi {
public:
    // The clock stands still and pump does nothing, so no test waits for real time.
    uint32_t now() override { return 1000; }
    void pump(uint32_t) override {}
    bool settings_save() override { return true; }
    void message_show(const char*, const char*) override {}
    void folder_changed(MailboxControl*) override {}
};

class TestTrashDayUi : public TrashDayUi {
public:
    // By default the choice is left as trash_day filled it in, so a test sets only what it wants
    // to differ.
    std::function<void(TrashDayChoice&)> choose = [](TrashDayChoice&) {};
    bool ok = true;
    bool confirm_answer = true;
    std::vector<std::string> questions, boxes;
    std::vector<std::string> offered;
    bool ask(TrashDayChoice& choice) override
    {
        // Copied before choose runs, so it holds what was offered and not what the test made of
        // it.
        offered = choice.mailboxes;
        choose(choice);
        return ok;
    }
    bool confirm(const char* text) override
    {
        questions.emplace_back(text);
        return confirm_answer;
    }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
};

class TrashDayTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    QuietClientUi client_host;
    TestTrashDayUi ui;

    void SetUp() override
    {
        // The email client is global, so mailboxes left by an earlier test are removed before this
        // one builds its own.
        clear();
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        email_client().running = 1;
        (void)client_ui_set(&client_host);
        (void)trash_day_ui_set(&ui);
    }
    void TearDown() override
    {
        // The mailboxes go while the test hosts are still installed; the hosts are withdrawn
        // afterwards, before the members they point to are destroyed.
        clear();
        (void)client_ui_set(nullptr);
        (void)trash_day_ui_set(nullptr);
    }
    static void clear()
    {
        EmailClient& c = email_client();
        // Removing from the front until the count is 0 avoids an index that shifts as the list
        // shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.running = 0;
    }
    // Makes an idle mailbox in its own directory under the test's data folder. The name is used as
    // a path inside a quoted shell command, so keep it free of quotes. The pointer is good until
    // clear removes the mailbox.
    Mailbox* mailbox(const std::string& name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(make(name));
        m->folder_set(make(world.client + "/" + name));
        m->stock_folders_add();
        for (int i = 0; i < m->folders.count; ++i)
            EXPECT_EQ(run("mkdir -p '" + str(m->folders.at(i)->folder_absolute()) + "'"), 0);
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
    void fill(MailboxControl* f, int n)
    {
        // The stores must be open before f->store is used. A failed ASSERT here leaves only this
        // helper, and the calling test goes on.
        folder_stores_open();
        ASSERT_NE(f->store, nullptr);
        for (int i = 0; i < n; ++i) {
            String t = make("From: a@example.org\r\nSubject: " + str(f->name) + std::to_string(i) + "\r\n\r\nx\r\n");
            ASSERT_EQ(f->store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
        }
    }
    static int files_in(const MailboxControl* f)
    {
        // Counts on disk, independently of message_count, so a message dropped from the store but
        // left as a file is noticed. grep -c prints 0 when nothing matches, so there is still a
        // number to read.
        const std::string command = "ls '" + str(f->folder_absolute()) + "' | grep -c '\\.eml$'";
        FILE* p = ::popen(command.c_str(), "r");
        int n = 0;
        if (p) {
            if (std::fscanf(p, "%d", &n) != 1)
                n = 0;
            ::pclose(p);
        }
        return n;
    }
};

} // namespace

TEST_F(TrashDayTest, NoMailboxesSaySoAndNothingIsAsked)
{
    trash_day();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "Trash Day|There are no Mailboxes.");
    // offered is filled only by ask, so its being empty fits a dialog that was never opened.
    EXPECT_TRUE(ui.offered.empty());
}

TEST_F(TrashDayTest, NothingCheckedCountsNothingAndDeletesNothing)
{
    Mailbox* m = mailbox("Home");
    fill(m->folders.at(FOLDER_KIND_TRASH), 2);
    ui.choose = [](TrashDayChoice& c) { c.trash = c.spam = c.quarantine = false; };
    trash_day();
    // The question comes even with nothing to delete, and the default answer is yes, so the mail
    // survives because no folder was chosen.
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "Are you sure you want to delete 0 emails in 0 folders?");
    EXPECT_EQ(m->folders.at(FOLDER_KIND_TRASH)->message_count(), 2);
}

// Spam and Quarantine go for good: none lands in the Trash just emptied.
// An unchecked mailbox keeps everything; an empty folder still counts.
TEST_F(TrashDayTest, CheckedFoldersEmptyForGoodAndTheOthersKeepTheirMail)
{
    Mailbox* home = mailbox("Home");
    Mailbox* work = mailbox("Work");
    fill(home->folders.at(FOLDER_KIND_TRASH), 2);
    fill(home->folders.at(FOLDER_KIND_SPAM), 3);
    fill(home->folders.at(FOLDER_KIND_INBOX), 1);
    fill(work->folders.at(FOLDER_KIND_SPAM), 4);
    ui.choose = [](TrashDayChoice& c) {
        // Trash is not set here: it is on by default, which is why it counts among the three
        // folders.
        c.spam = c.quarantine = true;
        c.checked[1] = false; // Work
    };
    trash_day();
    EXPECT_EQ(ui.offered, (std::vector<std::string>{"Home", "Work"}));
    ASSERT_EQ(ui.questions.size(), 1u);
    // Home's Trash (2), Spam (3) and its empty Quarantine.
    EXPECT_EQ(ui.questions[0], "Are you sure you want to delete 5 emails in 3 folders?");
    EXPECT_EQ(home->folders.at(FOLDER_KIND_TRASH)->message_count(), 0);
    EXPECT_EQ(home->folders.at(FOLDER_KIND_SPAM)->message_count(), 0);
    // The files must be gone too. An empty Trash directory also shows that the three Spam messages
    // were not moved there.
    EXPECT_EQ(files_in(home->folders.at(FOLDER_KIND_TRASH)), 0);
    EXPECT_EQ(files_in(home->folders.at(FOLDER_KIND_SPAM)), 0);
    EXPECT_EQ(home->folders.at(FOLDER_KIND_INBOX)->message_count(), 1);
    EXPECT_EQ(work->folders.at(FOLDER_KIND_SPAM)->message_count(), 4);
    EXPECT_EQ(files_in(work->folders.at(FOLDER_KIND_SPAM)), 4);
    // Cancel at the question keeps everything.
    fill(home->folders.at(FOLDER_KIND_TRASH), 1);
    ui.confirm_answer = false;
    trash_day();
    EXPECT_EQ(home->folders.at(FOLDER_KIND_TRASH)->message_count(), 1);
}
