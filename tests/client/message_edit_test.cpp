// Ctrl+E on the message list: the current message opened in the editor's
// "Edit Message" window, edited and saved there, and the list's summary
// read again from the file; an unsaved edit changes nothing, and an
// encrypted message or an empty selection is never opened.

#include "client/message_edit.h"

#include "client/display_hooks.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "client/store/message_store.h"
#include "folvane/document_text.h"
#include "folvane/folvane_window.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

// What the user does in the editor: the new text (null: closes without
// saving), and what the window showed.
const char* g_edit_text = nullptr;
std::string g_edit_title;
int g_edit_runs = 0;

void message_edit_user(FolvaneWindow& w)
{
    ++g_edit_runs;
    g_edit_title = w.application_name.length > 1 ? std::string(1, char(w.application_name.data_w()[0])) : "";
    ASSERT_EQ(w.documents.count, 1);
    EXPECT_EQ(w.usage_mode, 1);
    if (!g_edit_text)
        return;
    ASSERT_TRUE(w.current_editbox_get()->text_set(g_edit_text));
    ASSERT_TRUE(w.save());
}

class MessageEditTest : public prompt_world::PromptTest {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    MessageEditRunFn old_run = nullptr;

    void SetUp() override
    {
        PromptTest::SetUp();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->email = make("Me <me@example.test>");
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        folder_stores_open();
        String text = make("From: Alice <alice@example.test>\r\nTo: me@example.test\r\nSubject: First\r\n\r\nBody\r\n");
        ASSERT_EQ(inbox().store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        old_run = message_edit_run_set(message_edit_user);
        g_edit_runs = 0;
    }
    void TearDown() override
    {
        (void)message_edit_run_set(old_run);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
        PromptTest::TearDown();
    }
    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    std::u16string subject() { return u16_of_wide(inbox().store->summaries.at(0)->subject_text()); }
};

TEST_F(MessageEditTest, CtrlEEditsTheMessageAndTheListShowsTheChange)
{
    MailboxPane pane;
    pane.folder_show(&inbox());
    MailboxPane* const was_active = MailboxPane::active;
    MailboxPane::active = &pane;

    // Nothing selected: nothing to edit.
    pane_selection_clear(pane);
    EXPECT_FALSE(message_list_key('E', 2));
    EXPECT_EQ(g_edit_runs, 0);

    ASSERT_TRUE(pane_select_only(pane, 0));
    g_edit_text = nullptr; // closed without saving
    EXPECT_TRUE(message_list_key('E', 2));
    EXPECT_EQ(g_edit_runs, 1);
    EXPECT_EQ(subject(), u"First");

    g_edit_text = "From: Alice <alice@example.test>\r\nTo: me@example.test\r\nSubject: Edited\r\n\r\nBody\r\n";
    EXPECT_TRUE(message_list_key('E', 2));
    EXPECT_EQ(g_edit_runs, 2);
    EXPECT_EQ(g_edit_title, "E"); // "Edit Message"
    EXPECT_EQ(subject(), u"Edited");
    std::ifstream in(std::string(inbox().message_path(0).data), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), g_edit_text);

    // Other keys still go on to the list.
    EXPECT_FALSE(message_list_key('T', 2));

    // The list's own keys and the menu's "Edit" reach the editor too.
    EXPECT_EQ(pane.current_index(), 0) << "the edited message stays current";
    g_edit_text = "From: Alice <alice@example.test>\r\nTo: me@example.test\r\nSubject: Keyed\r\n\r\nBody\r\n";
    EXPECT_TRUE(message_key_input(pane, 'E', 2));
    EXPECT_EQ(g_edit_runs, 3);
    EXPECT_EQ(subject(), u"Keyed");
    {
        const String raw = pane.preview.raw_text;
        EXPECT_NE(std::string(raw.data ? raw.data : "", size_t(raw.length > 0 ? raw.length : 0)).find("Subject: Keyed"),
                  std::string::npos)
            << "the preview shows the saved file";
    }
    g_edit_text = "From: Alice <alice@example.test>\r\nTo: me@example.test\r\nSubject: From the menu\r\n\r\nBody\r\n";
    EXPECT_TRUE(message_command(pane, COMMAND_EDIT, 0));
    EXPECT_EQ(g_edit_runs, 4);
    EXPECT_EQ(subject(), u"From the menu");
    MailboxPane::active = was_active;
    pane.folder_show(nullptr);
}

} // namespace
