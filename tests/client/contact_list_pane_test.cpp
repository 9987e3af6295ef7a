// The contact list pane on the main window's "Contacts" branch: the list
// shows the store sorted, the editor follows the selection, an edit reaches
// the store when the selection moves (a renamed entry re-sorted), the find
// shows the page of the hit with the text selected, favorites and delete
// keep the list and the editor in step.

#include "client/contacts/contact_list_pane.h"

#include "client/contacts/contacts_commands.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/compose/compose_open.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "controls/kx_controls.h"
#include "controls/tree/kx_tree.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/string_text.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make_w;
using test_world::ustr;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }
bool close_allowed() { return true; }

class ContactListPaneTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    AddressBook book;
    MessageBoxHook saved_box = nullptr;
    CloseAskFn saved_close = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
        saved_close = client_close_ask_set(close_allowed);
        for (const char16_t* n : {u"Zed Zulu", u"Anna Apple", u"Mia Moss"}) {
            KXAB_Contact* c = book.add_new();
            c->field_set(CONTACT_DISPLAY_NAME, make_w(n));
        }
        book.at(2)->field_set(CONTACT_GROUPS, make_w(u"chess club"));
        book.at(2)->field_set(CONTACT_EMAIL, make_w(u"mia@moss.example"));
        book.at(1)->field_set(54, make_w(u"1"));
        client_dat().address_book = &book;
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_dat().address_book = nullptr;
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
        client_close_ask_set(saved_close);
    }
    static std::vector<std::u16string> listed(const ContactListPane& p)
    {
        std::vector<std::u16string> v;
        for (int i = 0; i < p.list.count(); ++i)
            v.push_back(p.list.entry_text_get_wide(i));
        return v;
    }
    static std::u16string field(const ContactListPane& p, int f) { return ustr(p.field_edit(f)->text_get_wide()); }
};

TEST_F(ContactListPaneTest, TheContactsBranchShowsTheSortedListAndTheEditorFollowsTheSelection)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ASSERT_NE(w.contacts_pane, nullptr);
    ContactListPane& p = *w.contacts_pane;
    EXPECT_EQ(contact_list_pane(), &p);
    EXPECT_TRUE(p.is_visible());
    EXPECT_FALSE(w.pane.is_visible());
    EXPECT_EQ(listed(p), (std::vector<std::u16string>{u"Anna Apple", u"Mia Moss", u"Zed Zulu"}));
    EXPECT_TRUE(p.field_controls[CONTACT_DISPLAY_NAME]->flag_test(CONTROL_DISABLED)) << "no selection: the editor is off";
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f) {
        if (f != CONTACT_CUSTOM_FIELDS) {
            EXPECT_NE(p.field_controls[f], nullptr) << "field " << f << " has its control";
        }
    }

    EXPECT_TRUE(p.portrait_buttons[0]->flag_test(CONTROL_DISABLED)) << "Paste waits for a selection";
    ASSERT_TRUE(p.list.select(2, LIST_EVENT_CLICK));
    EXPECT_EQ(field(p, CONTACT_DISPLAY_NAME), u"Zed Zulu");
    for (ContactPaneButton* b : p.portrait_buttons)
        EXPECT_FALSE(b->flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(p.portrait.picture.is_empty()) << "no portrait file";
    EXPECT_FALSE(p.field_controls[CONTACT_DISPLAY_NAME]->flag_test(CONTROL_DISABLED));

    // A phone number typed, then the name changed: both reach the store
    // when the selection moves, and the renamed entry moves in the list.
    const int phone = contact_field_find("HomePhone");
    ASSERT_GE(phone, 0);
    ASSERT_TRUE(p.field_edit(phone)->text_set_w(u"555 0100"));
    ASSERT_TRUE(p.field_edit(CONTACT_DISPLAY_NAME)->text_set_w(u"Aaron Zulu"));
    ASSERT_TRUE(p.list.select(1, LIST_EVENT_CLICK));
    EXPECT_EQ(ustr(book.at(0)->field_get_w(phone)), u"555 0100");
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_DISPLAY_NAME)), u"Aaron Zulu");
    EXPECT_EQ(listed(p), (std::vector<std::u16string>{u"Aaron Zulu", u"Anna Apple", u"Mia Moss"}));
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Mia Moss") << "the clicked contact stays selected";
    EXPECT_EQ(field(p, CONTACT_DISPLAY_NAME), u"Mia Moss");

    // Another branch hides the pane; Contacts shows the same one again.
    ASSERT_TRUE(w.tree.path_select("Mailboxes", 0));
    EXPECT_FALSE(p.is_visible());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    EXPECT_EQ(w.contacts_pane.get(), &p);
    EXPECT_TRUE(p.is_visible());
}

TEST_F(ContactListPaneTest, FindFavoritesCreateAndDelete)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;

    // A hit in Groups shows the Other page with the text selected.
    ASSERT_TRUE(p.find_box.text_set_w(u"CHESS"));
    ASSERT_TRUE(p.command_run(COMMAND_CONTACT_FIND));
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Mia Moss");
    // The map of a contact without a home street: nothing to open (the
    // button beeps).
    EXPECT_FALSE(p.command_run(COMMAND_CONTACT_MAP_HOME));
    EXPECT_EQ(p.pages.current, int(CONTACT_PAGE_OTHER));
    EXPECT_EQ(ustr(p.field_edit(CONTACT_GROUPS)->selection_text_get()), u"chess");
    ASSERT_TRUE(p.find_box.text_set_w(u"nobody has this"));
    EXPECT_FALSE(p.contact_find(false));

    // Favorites only: Anna alone; off again keeps her selected.
    ASSERT_TRUE(p.list.select(0, LIST_EVENT_CLICK));
    ASSERT_TRUE(p.command_run(COMMAND_CONTACT_FAVORITES));
    EXPECT_EQ(listed(p), (std::vector<std::u16string>{u"Anna Apple"}));
    ASSERT_TRUE(p.command_run(COMMAND_CONTACT_FAVORITES));
    EXPECT_EQ(listed(p).size(), 3u);
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Anna Apple");

    // A new contact is split into its name parts and selected.
    EXPECT_EQ(p.contact_create(make_w(u"Dr. Jane Q. Public")), 3);
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Dr. Jane Q. Public");
    EXPECT_EQ(field(p, CONTACT_FIRST_NAME), u"Jane");
    EXPECT_EQ(field(p, CONTACT_MIDDLE_NAME), u"Q");
    EXPECT_EQ(field(p, CONTACT_LAST_NAME), u"Public");
    EXPECT_EQ(field(p, CONTACT_TITLE), u"Dr.");

    // Deleting the last entry selects the new last one.
    ASSERT_TRUE(p.list.select(3, LIST_EVENT_CLICK));
    ASSERT_EQ(p.list.selected_text_get_wide(), u"Zed Zulu");
    ASSERT_TRUE(p.command_run(COMMAND_CONTACT_DELETE));
    EXPECT_EQ(book.count, 3);
    EXPECT_EQ(listed(p).size(), 3u);
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Mia Moss");
    EXPECT_EQ(field(p, CONTACT_DISPLAY_NAME), u"Mia Moss");
}

// The viewer's "Find sender in contacts": the Contacts branch comes up with
// the sender's contact selected; an unknown sender finds nothing.
TEST_F(ContactListPaneTest, FindSenderShowsTheContactsBranchWithTheSendersContact)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Mailboxes", 0));
    EXPECT_FALSE(contacts_sender_find("Stranger <who@nowhere.example>"));
    ASSERT_TRUE(contacts_sender_find("\"M. Moss\" <MIA@moss.example>"));
    ASSERT_NE(w.contacts_pane, nullptr);
    ContactListPane& p = *w.contacts_pane;
    EXPECT_TRUE(p.is_visible());
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Mia Moss");
    EXPECT_EQ(field(p, CONTACT_EMAIL), u"mia@moss.example");
}

// The compose commands write to the pane's selected contact, with an
// address typed a moment ago; none while another branch shows.
TEST_F(ContactListPaneTest, ComposeTakesTheSelectedContactWithItsEdits)
{
    contacts_commands_install();
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;
    EXPECT_EQ(compose_contact_selected(), nullptr) << "no selection";
    ASSERT_TRUE(p.list.select(0, LIST_EVENT_CLICK));
    ASSERT_TRUE(p.field_edit(CONTACT_EMAIL)->text_set_w(u"anna@apple.example"));
    const KXAB_Contact* c = compose_contact_selected();
    ASSERT_EQ(c, book.at(1));
    EXPECT_EQ(ustr(c->field_get_w(CONTACT_EMAIL)), u"anna@apple.example");
    ASSERT_TRUE(w.tree.path_select("Mailboxes", 0));
    EXPECT_EQ(compose_contact_selected(), nullptr);
}

} // namespace
