// The Mailbox Properties dialog's View group reaching what the user sees:
// after OK the folder on show in the main window takes the new viewer
// type, location and header lines at once, and "Apply View settings
// everywhere" changes every folder of every mailbox, sub-folders too, and
// the client's defaults.

#include "client/mailbox_properties_window.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_check_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make;

namespace {

class QuietUi : public MailboxUi {
public:
    bool lock_confirm(bool& always_ask) override
    {
        always_ask = true;
        return true;
    }
    bool password_ask(const char*, const char*, String&) override { return false; }
    void message_show(const char*, const char*) override {}
    void input_discard() override {}
};

class MailboxPropertiesViewTest : public prompt_world::PromptTest {
protected:
    client_test::ClientWorld world;
    QuietUi ui;
    std::unique_ptr<MainWindow> main;

    void SetUp() override
    {
        PromptTest::SetUp();
        client_startup_forget();
        client_dat_reset();
        (void)mailbox_ui_set(&ui);
    }
    void TearDown() override
    {
        main.reset();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        (void)mailbox_ui_set(nullptr);
        PromptTest::TearDown();
    }
    Mailbox* add(const char* name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(make(name));
        const std::string dir = world.client + "/" + name;
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        m->folder_set(make(dir));
        m->stock_folders_add();
        m->email = make("ann@example.test");
        m->server = make("mail.example.test");
        m->smtp_name = make("mail.example.test");
        return m;
    }
    void start()
    {
        main = std::make_unique<MainWindow>();
        ASSERT_TRUE(main->create());
        (void)main->rect_set(Rect(0, 0, 1199, 899));
        main->shown_set(true);
        main->layout();
    }
};

// The Inbox on show in the list viewer with the preview on the right and
// its headers: OK after choosing the table, the preview below and no
// header lines shows exactly that, without choosing the folder again.
TEST_F(MailboxPropertiesViewTest, OkChangesTheFolderOnShow)
{
    Mailbox* home = add("Home");
    Mailbox* work = add("Work");
    start();
    MailboxControl& inbox = *home->folders.at(0);
    inbox.viewer_type = VIEWER_LIST;
    inbox.layout_set(LAYOUT_RIGHT);
    inbox.show_headers = 1;
    ASSERT_TRUE(main->mailbox_pane);
    MailboxPane& pane = *main->mailbox_pane;
    pane.folder_show(&inbox);
    ASSERT_TRUE(pane.list.is_visible());
    ASSERT_TRUE(pane.preview.show_header_fields);
    const Rect before = pane.preview.outer_rect();

    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        (void)w.viewer_type->value_select(VIEWER_TABLE);
        (void)w.viewer_location->value_select(LAYOUT_BELOW);
        (void)w.show_headers->checked_set(false, CHECKED_SET_QUIET);
        w.command_post(MBP_COMMAND_OK);
    };
    ASSERT_TRUE(mailbox_properties_run(*home, main.get(), MAILBOX_PAGE_OPTIONS));
    EXPECT_EQ(pane.folder, &inbox);
    EXPECT_EQ(inbox.viewer_type, VIEWER_TABLE);
    EXPECT_TRUE(pane.table.is_visible());
    EXPECT_FALSE(pane.list.is_visible());
    EXPECT_FALSE(pane.preview.show_header_fields);
    // Below: the preview now spans the pane's width under the table.
    const Rect after = pane.preview.outer_rect();
    const Rect table = pane.table.outer_rect();
    EXPECT_NE(after.top, before.top);
    EXPECT_GT(after.top, table.bottom);
    EXPECT_LE(after.left, table.left);
    // Not applied everywhere: the other folders keep theirs.
    EXPECT_EQ(home->folders.at(1)->viewer_type, VIEWER_LIST);
    EXPECT_EQ(work->folders.at(0)->viewer_type, VIEWER_LIST);
}

// "Apply View settings everywhere": every folder of every mailbox, a
// sub-folder too, and the client's defaults take the three values.
TEST_F(MailboxPropertiesViewTest, ApplyEverywhereReachesEveryFolder)
{
    Mailbox* home = add("Home");
    Mailbox* work = add("Work");
    start();
    MailboxControl& work_inbox = *work->folders.at(0);
    MailboxControl* sub = work_inbox.subfolders.add_new();
    sub->name = make("Sub");
    sub->parent = &work_inbox;
    sub->mailbox = work;
    MailboxPane& pane = *main->mailbox_pane;
    pane.folder_show(&work_inbox);
    ASSERT_TRUE(pane.list.is_visible());

    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        (void)w.viewer_type->value_select(VIEWER_TABLE);
        (void)w.viewer_location->value_select(LAYOUT_LEFT);
        (void)w.show_headers->checked_set(false, CHECKED_SET_QUIET);
        (void)w.apply_everywhere->checked_set(true, CHECKED_SET_QUIET);
        w.command_post(MBP_COMMAND_OK);
    };
    ASSERT_TRUE(mailbox_properties_run(*home, main.get(), MAILBOX_PAGE_OPTIONS));
    for (Mailbox* m : {home, work})
        for (int i = 0; i < m->folders.count; ++i) {
            const MailboxControl& f = *m->folders.at(i);
            EXPECT_EQ(f.viewer_type, VIEWER_TABLE) << i;
            EXPECT_EQ(f.layout, LAYOUT_LEFT) << i;
            EXPECT_EQ(f.show_headers, 0) << i;
        }
    const MailboxControl& s = *work_inbox.subfolders.at(0);
    EXPECT_EQ(s.viewer_type, VIEWER_TABLE);
    EXPECT_EQ(s.layout, LAYOUT_LEFT);
    const ClientValues& v = client_dat().values;
    EXPECT_EQ(v.folder_viewer_type, VIEWER_TABLE);
    EXPECT_EQ(v.layout, LAYOUT_LEFT);
    EXPECT_FALSE(v.show_headers);
    // The other mailbox's folder on show follows at once.
    EXPECT_TRUE(pane.table.is_visible());
    EXPECT_FALSE(pane.preview.show_header_fields);
    EXPECT_LT(pane.preview.outer_rect().right, pane.table.outer_rect().left);
}

// A folder shown keeps its own "ShowHeaders".
TEST_F(MailboxPropertiesViewTest, AFolderShownTakesItsHeaderLines)
{
    Mailbox* home = add("Home");
    start();
    MailboxPane& pane = *main->mailbox_pane;
    home->folders.at(1)->show_headers = 0;
    pane.folder_show(home->folders.at(0));
    EXPECT_TRUE(pane.preview.show_header_fields);
    pane.folder_show(home->folders.at(1));
    EXPECT_FALSE(pane.preview.show_header_fields);
}

} // namespace
