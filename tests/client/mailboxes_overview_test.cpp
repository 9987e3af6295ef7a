// The mailboxes overview in the main window without a display: its
// buttons follow the mailbox list and their captions the counts, a stale
// overview is brought up to date when "Mailboxes" is selected, and a press
// selects the mailbox's branch.

#include "client/mailboxes_overview.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "controls/kx_controls.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

// The counts the tree and the overview read, by folder.
std::map<const MailboxControl*, FolderCounts> g_counts;
FolderCounts counts_of(const MailboxControl& f)
{
    auto it = g_counts.find(&f);
    return it == g_counts.end() ? FolderCounts{} : it->second;
}

int quiet_box(const MessageBoxRequest&) { return 0; }

// Deletes without files, locks without asking, unlocks with "pw".
class QuietUi : public MailboxUi {
public:
    MailboxDeleteAnswer delete_ask(const Mailbox&) override
    {
        MailboxDeleteAnswer a;
        a.ok = true;
        return a;
    }
    bool lock_confirm(bool& always_ask) override
    {
        always_ask = true;
        return true;
    }
    bool password_ask(const char*, const char*, String& value) override
    {
        value = make("pw");
        return true;
    }
    void message_show(const char*, const char*) override {}
    void input_discard() override {}
};

std::string captions(const MailboxesOverview& o)
{
    std::string s;
    for (const auto& b : o.buttons)
        s += text(b->caption) + "@" + std::to_string(b->mailbox_index) + (b->flag_test(CONTROL_HIDDEN) ? "(hidden)" : "") +
             ";";
    return s;
}

class MailboxesOverviewTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    QuietUi ui;
    MessageBoxHook saved_box = nullptr;
    FolderCountsFn saved_counts = nullptr;
    Mailbox* home = nullptr;
    Mailbox* work = nullptr;
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        g_counts.clear();
        saved_box = message_box_hook_set(quiet_box);
        saved_counts = folder_counts_set(counts_of);
        (void)mailbox_ui_set(&ui);
        home = add("Home");
        work = add("Work");
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->create());
        ASSERT_NE(w->overview, nullptr);
    }
    void TearDown() override
    {
        w.reset();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        (void)mailbox_ui_set(nullptr);
        (void)folder_counts_set(saved_counts);
        message_box_hook_set(saved_box);
    }

    Mailbox* add(const char* name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(make(name));
        const std::string dir = world.client + "/" + name;
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        m->folder_set(make(dir));
        m->stock_folders_add();
        m->mailbox_password = make("pw");
        return m;
    }
    void counts_set(Mailbox* m, int32_t unread, int32_t outbox)
    {
        g_counts[m->folders.at(FOLDER_KIND_INBOX)] = FolderCounts{unread, unread};
        g_counts[m->folders.at(FOLDER_KIND_OUTBOX)] = FolderCounts{0, outbox};
    }
    bool select(const char* path) { return w->tree.path_select(path, 0); }
};

TEST_F(MailboxesOverviewTest, ButtonsFollowTheListAndTheirCaptionsTheCounts)
{
    MailboxesOverview& o = *w->overview;
    ASSERT_TRUE(select("Mailboxes"));
    EXPECT_TRUE(mailboxes_branch_selected());
    EXPECT_TRUE(o.is_visible());
    EXPECT_FALSE(w->pane.is_visible());
    EXPECT_FALSE(o.stale);
    EXPECT_EQ(captions(o), "Home@0;Work@1;");
    EXPECT_EQ(o.buttons[0]->icon.pointer, overview_mailbox_icon());

    // Counts as the tree's label update sees them: the overview on show
    // follows at once.
    struct Case {
        int32_t unread, outbox;
        const char* caption;
        bool new_mail;
    };
    const Case cases[] = {
        {3, 2, "Home [3/2]", true}, {0, 2, "Home [0/2]", false}, {4, 0, "Home [4]", true}, {0, 0, "Home", false}};
    for (const Case& k : cases) {
        counts_set(home, k.unread, k.outbox);
        w->labels_update(true);
        EXPECT_FALSE(o.stale);
        EXPECT_EQ(text(o.buttons[0]->caption), k.caption);
        EXPECT_EQ(o.buttons[0]->new_mail, k.new_mail) << k.caption;
        EXPECT_EQ(o.buttons[0]->icon.pointer, k.new_mail ? overview_new_mail_icon() : overview_mailbox_icon());
        EXPECT_EQ(text(o.buttons[1]->caption), "Work");
    }
}

TEST_F(MailboxesOverviewTest, StaleWhileAnotherBranchIsSelectedAndRefreshedOnSelection)
{
    MailboxesOverview& o = *w->overview;
    ASSERT_TRUE(select("Settings"));
    EXPECT_FALSE(o.is_visible());
    counts_set(work, 3, 2);
    w->labels_update(true);
    EXPECT_TRUE(o.stale);
    EXPECT_EQ(text(o.buttons[1]->caption), "Work");
    ASSERT_TRUE(select("Mailboxes"));
    EXPECT_FALSE(o.stale);
    EXPECT_TRUE(o.is_visible());
    EXPECT_EQ(text(o.buttons[1]->caption), "Work [3/2]");
    // Leaving it hides it again.
    ASSERT_TRUE(select("Settings"));
    EXPECT_FALSE(o.is_visible());
}

TEST_F(MailboxesOverviewTest, AButtonWithoutAValidPositionIsLeftAlone)
{
    MailboxesOverview& o = *w->overview;
    counts_set(home, 3, 2);
    counts_set(work, 1, 0);
    for (int32_t position : {-1, 2, 99}) {
        o.buttons[0]->mailbox_index = position;
        o.buttons[0]->caption = make("kept");
        o.buttons[1]->caption = make("Work");
        mailboxes_overview_refresh();
        EXPECT_FALSE(o.stale);
        EXPECT_EQ(text(o.buttons[0]->caption), "kept") << position;
        EXPECT_FALSE(o.buttons[0]->new_mail);
        EXPECT_EQ(text(o.buttons[1]->caption), "Work [1]") << position;
    }
    // A press of such a button selects nothing.
    ASSERT_TRUE(select("Settings"));
    TreeControlBranch* before = w->tree.selected_get();
    EXPECT_TRUE(o.buttons[0]->click_hook());
    EXPECT_EQ(w->tree.selected_get(), before);
}

TEST_F(MailboxesOverviewTest, DeleteMoveAndRenameMakeTheButtonsAgain)
{
    MailboxesOverview& o = *w->overview;
    ASSERT_TRUE(select("Mailboxes"));
    counts_set(home, 3, 2);
    mailbox_move(false, home);
    EXPECT_EQ(captions(o), "Work@0;Home [3/2]@1;");
    mailbox_move(false, home); // the last one stays where it is
    EXPECT_EQ(captions(o), "Work@0;Home [3/2]@1;");

    mailbox_delete(work);
    ASSERT_EQ(email_client().mailboxes.count, 1);
    EXPECT_EQ(captions(o), "Home [3/2]@0;");
    EXPECT_TRUE(o.is_visible());
    EXPECT_TRUE(o.buttons[0]->is_visible());
}

TEST_F(MailboxesOverviewTest, ALockedMailboxsButtonIsHiddenUntilUnlocked)
{
    MailboxesOverview& o = *w->overview;
    ASSERT_TRUE(select("Mailboxes"));
    ASSERT_TRUE(mailbox_lock_toggle(work));
    EXPECT_EQ(work->mailbox_state(), MAILBOX_LOCKED);
    EXPECT_EQ(captions(o), "Home@0;Work@1(hidden);");
    EXPECT_FALSE(o.buttons[1]->is_visible());
    ASSERT_TRUE(mailbox_lock_toggle(work));
    EXPECT_EQ(captions(o), "Home@0;Work@1;");
    EXPECT_TRUE(o.buttons[1]->is_visible());
}

TEST_F(MailboxesOverviewTest, APressSelectsTheMailboxsBranch)
{
    MailboxesOverview& o = *w->overview;
    ASSERT_TRUE(select("Mailboxes"));
    EXPECT_TRUE(o.buttons[1]->click_hook());
    EXPECT_EQ(w->tree.selected_get(), work->branch);
    EXPECT_FALSE(o.is_visible());
    EXPECT_TRUE(w->mailbox_pane->shown);
    EXPECT_EQ(w->mailbox_pane->folder, work->folders.at(FOLDER_KIND_INBOX));
}

} // namespace
