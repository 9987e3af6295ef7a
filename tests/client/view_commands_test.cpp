// Snooze and Starred Only: 45 minutes without automatic receiving, across
// the tick counter's wrap too; Starred Only without a folder explains
// itself.

#include "client/view_commands.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "controls/bars/kx_toolbar.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/main_timer.h"
#include "client/settings_panes.h"
#include "controls/kx_controls.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;

namespace {

// Answers a message box with 0 without showing it, so that a box cannot stop the test run.
int quiet_box(const MessageBoxRequest&) { return 0; }

// Searches depth first, testing a child before its own children, so the first match in tree order
// wins. A null branch ends the loop at once and gives nullptr.
TreeControlBranch* branch_named(TreeControlBranch* under, const std::u16string& name)
{
    for (int i = 0; under && i < under->children_get().count(); ++i) {
        TreeControlBranch* b = under->children_get().at(i);
        if (b->name == name)
            return b;
        if (TreeControlBranch* found = branch_named(b, name))
            return found;
    }
    return nullptr;
}

// Tries the top-level branches by themselves before searching below them, so a fixed branch such
// as "Settings" wins over a mailbox or folder of the same name deeper down.
TreeControlBranch* fixed_branch(MainWindow& w, const std::u16string& name)
{
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* b = w.tree.main.at(i); b->name == name)
            return b;
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* found = branch_named(w.tree.main.at(i), name))
            return found;
    return nullptr;
}


// Clears the startup and client data states before and after a test, since they outlive the
// fixture, and silences message boxes. The tests then create a MainWindow and send commands
// through the dispatcher as the program does.
class ViewCommandsTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
    }

    // The assertions leave this helper, not the test that called it, so a caller goes on after a
    // failed selection.
    static void select(MainWindow& w, const char16_t* name)
    {
        TreeControlBranch* b = fixed_branch(w, name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(w.tree.branch_select(b, 0, TREE_EVENT_PROGRAM));
    }
};



TEST(Snooze, WaitsFortyFiveMinutesAcrossTheWrap)
{
    // With 45 minutes as 2,700,000 ms, a start of 0xFFFFFFFF - 1000 wraps to 2,698,999. For the
    // last two starts the sum is exactly 0, and snooze_until gives 1 instead, because 0 is taken
    // as no restriction.
    for (uint32_t now : {0u, 1000u, 0xFFFFFFFFu - 1000u, 0xFFFFFFFFu - SNOOZE_MS + 1u, 0u - SNOOZE_MS}) {
        SCOPED_TRACE(now);
        const uint32_t until = snooze_until(now);
        EXPECT_NE(until, 0u) << "0 would mean no restriction";
        EXPECT_EQ(until, now + SNOOZE_MS != 0 ? now + SNOOZE_MS : 1u);
        // The scheduler's wrap-safe test: not reached a tick before, reached at it.
        EXPECT_GT(int32_t(until - (now + SNOOZE_MS - 1)), 0);
        // The 1 allows for the start whose end was moved from 0 to 1; there the wait lasts a tick
        // longer.
        EXPECT_LE(int32_t(until - (now + SNOOZE_MS)), 1);
    }
}

std::vector<std::string> g_boxes;
// Records title and text as one string, with a null pointer read as "", and answers 0 like
// quiet_box.
int record_box(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

TEST_F(ViewCommandsTest, TheCommandsThroughTheDispatcher)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    view_commands_install();
    EmailClient& c = email_client();
    c.receive_not_before_tick = 0;
    // The command reads the clock somewhere between the two readings. Measured from the earlier
    // one the wait is therefore at least SNOOZE_MS, and from the later one at most that. The
    // subtraction is unsigned, so a wrap between them does no harm.
    const uint32_t before = tick_count();
    EXPECT_TRUE(main_command_dispatch(COMMAND_SNOOZE, 0));
    const uint32_t after = tick_count();
    EXPECT_GE(c.receive_not_before_tick - before, SNOOZE_MS);
    EXPECT_LE(c.receive_not_before_tick - after, SNOOZE_MS);
    // The client is shared, so the restriction is lifted before anything later could be held back
    // by it.
    c.receive_not_before_tick = 0;
    // Without a folder shown, Starred Only says what it needs.
    const MessageBoxHook before_box = message_box_hook_set(record_box);
    g_boxes.clear();
    EXPECT_TRUE(main_command_dispatch(COMMAND_STARRED_ONLY, 0));
    message_box_hook_set(before_box);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Starred Only|When enabled, only starred messages are shown.  This only applies to a single "
                          "mail folder.  You must first select the folder.");
}


// Starred Only shows its "on" picture on the toolbar's button while the
// folder shown lists its starred messages only: twice on the same folder
// gives the normal picture back, and another branch shows the normal one.
TEST_F(ViewCommandsTest, StarredOnlyPutsItsPictureOnTheToolbar)
{
    EmailClient& c = email_client();
    Mailbox* home = c.mailbox_add_by_name(String::from_cstr("Home"));
    home->folder_set(String::from_cstr((world.root + "/home").c_str()));
    home->stock_folders_add();
    (void)home->mailbox_state_set(MAILBOX_IDLE);
    MainWindow w;
    ASSERT_TRUE(w.create());
    view_commands_install();
    const ToolItem* button = w.toolbar.toolbar.item_find(COMMAND_STARRED_ONLY);
    ASSERT_NE(button, nullptr) << "the toolbar shows the button";
    Icon* normal = client_toolbar_icon(CLIENT_TOOLBAR_STARRED_PICTURE);
    Icon* on = client_toolbar_icon(CLIENT_TOOLBAR_STARRED_ON_PICTURE);
    // The two pictures must exist and differ, or comparing the button's icon below would prove
    // nothing.
    ASSERT_NE(on, nullptr);
    ASSERT_NE(on, normal);
    MailboxControl* inbox = home->folders.at(FOLDER_KIND_INBOX);
    (void)w.folder_branch_select(*inbox);
    // The command works on the folder shown in the pane. Without one it would show the explaining
    // box and leave the flag alone.
    ASSERT_EQ(w.mailbox_pane->folder, inbox);
    EXPECT_TRUE(main_command_dispatch(COMMAND_STARRED_ONLY, 0));
    EXPECT_TRUE(inbox->starred_only);
    // The item is looked up afresh after a command, so the check does not rely on the earlier
    // pointer still being valid.
    EXPECT_EQ(w.toolbar.toolbar.item_find(COMMAND_STARRED_ONLY)->icon, on);
    // Another branch: the folder is not shown, the picture is the normal one.
    select(w, u"Settings");
    EXPECT_EQ(w.toolbar.toolbar.item_find(COMMAND_STARRED_ONLY)->icon, normal);
    (void)w.folder_branch_select(*inbox);
    // The flag belongs to the folder and survived the visit to another branch, so the picture
    // returns with the folder and without a new command.
    EXPECT_EQ(w.toolbar.toolbar.item_find(COMMAND_STARRED_ONLY)->icon, on);
    EXPECT_TRUE(main_command_dispatch(COMMAND_STARRED_ONLY, 0));
    EXPECT_FALSE(inbox->starred_only);
    EXPECT_EQ(w.toolbar.toolbar.item_find(COMMAND_STARRED_ONLY)->icon, normal);
}


// The three status lines read "Idle" until a worker reports, and again
// once it has finished; without a main window none does.
TEST_F(ViewCommandsTest, TheStatusLinesTellWhetherTheWorkersAreIdle)
{
    // No window exists yet, and a status that cannot be read does not count as idle.
    EXPECT_FALSE(receive_status_idle());
    MainWindow w;
    ASSERT_TRUE(w.create());
    // Idleness is read from the text of the lines, so all three are given a known text first.
    client_ui().status_set(ProgressBar::receive, String::from_cstr("Idle"));
    client_ui().status_set(ProgressBar::send, String::from_cstr("Idle"));
    client_ui().status_set(ProgressBar::spam, String::from_cstr("Idle"));
    EXPECT_TRUE(receive_status_idle());
    EXPECT_TRUE(send_status_idle());
    EXPECT_TRUE(spam_status_idle());
    // The escaped bytes are a dash in UTF-8. Only the send line changes, and the other two must go
    // on reading as idle.
    client_ui().status_set(ProgressBar::send, String::from_cstr("Sending 1 of 2 \xE2\x80\x94 Home"));
    EXPECT_TRUE(receive_status_idle());
    EXPECT_FALSE(send_status_idle());
    EXPECT_TRUE(spam_status_idle());
    // A trailing blank is enough to make the line count as busy.
    client_ui().status_set(ProgressBar::spam, String::from_cstr("Idle "));
    EXPECT_FALSE(spam_status_idle()) << "only the exact text";
}

} // namespace
