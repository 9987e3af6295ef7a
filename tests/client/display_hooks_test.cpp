// The main window's display hooks without a display: the toolbar option
// follows the toolbar, the settings' display options take effect, and the
// message list's keys are declined until their commands come.

#include "client/display_hooks.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "controls/kx_controls.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace ostrel;
using namespace client_test;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }
bool close_allowed() { return true; }

class DisplayHooksTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    CloseAskFn saved_close = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
        saved_close = client_close_ask_set(close_allowed);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
        client_close_ask_set(saved_close);
    }
};

TEST_F(DisplayHooksTest, TheToolbarOptionFollowsTheToolbarAndTheApplyShowsOrHidesIt)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.toolbar.opened_get());
    w.toolbar_shown = 0;
    display_toolbar_sync(w);
    EXPECT_EQ(w.toolbar_shown, 1) << "the toolbar is there";

    w.toolbar.close_bar();
    display_toolbar_sync(w);
    EXPECT_EQ(w.toolbar_shown, 0) << "the toolbar is gone";

    w.toolbar_shown = 1;
    display_settings_apply(w, true);
    EXPECT_TRUE(w.toolbar.opened_get());
    w.toolbar_shown = 0;
    display_settings_apply(w, false);
    EXPECT_FALSE(w.toolbar.opened_get());
}

TEST_F(DisplayHooksTest, TheApplyTakesTheUnreadCountAndHyperlinkOptions)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ClientSettings* s = email_client().settings;
    ASSERT_NE(s, nullptr);
    s->find("ShowUnread")->checked_set(false);
    display_toolbar_sync(w);
    EXPECT_FALSE(display_unread_count_recorded());
    s->find("ShowUnread")->checked_set(true);
    s->find("HyperlinkPopup")->checked_set(false);
    display_settings_apply(w, false);
    EXPECT_TRUE(display_unread_count_recorded());
    EXPECT_FALSE(s->hyperlink_popup);
    s->find("HyperlinkPopup")->checked_set(true);
    display_settings_apply(w, true);
    EXPECT_TRUE(s->hyperlink_popup);
}

TEST_F(DisplayHooksTest, TheMessageListKeysAreDeclinedUntilTheirCommandsCome)
{
    const struct {
        uint32_t key;
        uint32_t modifiers;
    } keys[] = {{'E', 2}, {'T', 2}, {'Z', 3}};
    for (const auto& k : keys)
        EXPECT_FALSE(message_list_key(k.key, k.modifiers)) << char(k.key);
}

TreeControlBranch* branch_find(TreeControlBranch* b, const std::u16string& name)
{
    if (b->name == name)
        return b;
    for (int i = 0; i < b->children_get().count(); ++i)
        if (TreeControlBranch* found = branch_find(b->children_get().at(i), name))
            return found;
    return nullptr;
}

void branch_select(MainWindow& w, const std::u16string& name)
{
    TreeControlBranch* found = nullptr;
    for (int i = 0; !found && i < w.tree.main.count(); ++i)
        found = branch_find(w.tree.main.at(i), name);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(w.tree.branch_select(found, 0, TREE_EVENT_PROGRAM));
}

// The window runs the hooks itself: the toolbar option follows the toolbar
// at every branch change, and the display options take effect when the
// settings branches are left, not while moving between them.
TEST_F(DisplayHooksTest, TheWindowRunsTheHooksAtItsBranchChanges)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ClientSettings* s = email_client().settings;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(display_unread_count_recorded(), s->checked("ShowUnread")) << "after the settings load";
    w.toolbar.close_bar();
    branch_select(w, u"Contacts");
    EXPECT_EQ(w.toolbar_shown, 0);
    w.toolbar.open();
    branch_select(w, u"Curses");
    EXPECT_EQ(w.toolbar_shown, 1);

    s->hyperlink_popup = true;
    s->find("HyperlinkPopup")->checked_set(false);
    branch_select(w, u"Trusted");
    EXPECT_TRUE(s->hyperlink_popup) << "still under Settings";
    branch_select(w, u"Contacts");
    EXPECT_FALSE(s->hyperlink_popup) << "Settings left";
    s->find("HyperlinkPopup")->checked_set(true);
    branch_select(w, u"Mailboxes");
    EXPECT_FALSE(s->hyperlink_popup) << "not from Settings";
}

} // namespace
