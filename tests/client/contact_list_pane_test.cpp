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
#include "client/mailbox_pane.h"
#include "controls/kx_controls.h"
#include "controls/tree/kx_tree.h"
#include "client/compose/compose_command.h"
#include "client/client_commands.h"
#include "client/mailbox.h"
#include "system/process/kx_pump.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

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

    // A portrait clicked in a message list shows its correspondent the same way.
    contacts_commands_install();
    ASSERT_TRUE(p.list.select(0, LIST_EVENT_CLICK));
    ASSERT_TRUE(w.tree.path_select("Mailboxes", 0));
    portrait_contact_show(make_w(u"Mia@Moss.example"));
    EXPECT_TRUE(p.is_visible());
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Mia Moss");
    (void)portrait_contact_show_set(nullptr);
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

// The editor's choices and dates: Gender shows "Female" for "F" and keeps a
// value it has no entry for; a date the mask cannot show is kept unless the
// user types over it; the age texts follow the dates; the Groups list
// takes the store's groups as it opens; the countries are sorted. The
// list's Delete key and context menu.
TEST_F(ContactListPaneTest, ChoicesDatesAndTheListsKeysKeepWhatTheyCannotShow)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;
    const int anniversary = contact_field_find("Anniversary");
    const int deathday = contact_field_find("Deathday");
    book.at(1)->field_set(CONTACT_GENDER, make_w(u"F"));
    book.at(1)->field_set(CONTACT_BIRTHDAY, make_w(u"05/09/1970"));
    book.at(1)->field_set(anniversary, make_w(u"06/01/2000"));
    book.at(2)->field_set(CONTACT_GENDER, make_w(u"X"));
    book.at(2)->field_set(CONTACT_BIRTHDAY, make_w(u"1970-05-09"));

    ASSERT_TRUE(p.list.select(0, LIST_EVENT_CLICK)); // Anna Apple
    auto* gender = static_cast<ComboboxControl*>(p.field_controls[CONTACT_GENDER]);
    EXPECT_EQ(gender->selected_index(), 1);
    EXPECT_EQ(ustr(gender->text_get_wide()), u"Female");
    p.date_texts_for(2026, 5, 8);
    EXPECT_EQ(ustr(p.date_texts[0]->text_get_wide()), u" Age: 55") << "the day before the birthday";
    p.date_texts_for(2026, 5, 9);
    EXPECT_EQ(ustr(p.date_texts[0]->text_get_wide()), u" Age: 56");
    EXPECT_EQ(ustr(p.date_texts[1]->text_get_wide()), u" Years: 25");
    EXPECT_EQ(ustr(p.date_texts[2]->text_get_wide()), u"") << "no day of death";
    ASSERT_TRUE(p.field_edit(deathday)->text_set("01/02/2020"));
    p.date_texts_for(2026, 5, 9);
    EXPECT_EQ(ustr(p.date_texts[2]->text_get_wide()), u" Age: 49");
    ASSERT_TRUE(gender->select(0));

    ASSERT_TRUE(p.list.select(1, LIST_EVENT_CLICK)); // Mia Moss
    EXPECT_EQ(ustr(book.at(1)->field_get_w(CONTACT_GENDER)), u"M") << "the chosen entry's letter";
    EXPECT_EQ(ustr(book.at(1)->field_get_w(deathday)), u"01/02/2020");
    EXPECT_EQ(gender->selected_index(), -1) << "no entry for X";
    p.date_texts_for(2026, 5, 9);
    EXPECT_EQ(ustr(p.date_texts[0]->text_get_wide()), u"") << "not a month/day/year text";
    ASSERT_TRUE(p.list.select(2, LIST_EVENT_CLICK));
    EXPECT_EQ(ustr(book.at(2)->field_get_w(CONTACT_GENDER)), u"X") << "a value without an entry is kept";
    EXPECT_EQ(ustr(book.at(2)->field_get_w(CONTACT_BIRTHDAY)), u"1970-05-09") << "a date the mask cannot show";

    // The drop-downs' entries.
    auto* title = static_cast<ComboboxControl*>(p.field_controls[CONTACT_TITLE]);
    EXPECT_EQ(title->count(), 8);
    auto* country = static_cast<ComboboxControl*>(p.field_controls[contact_field_find("HomeCountry")]);
    ASSERT_GT(country->count(), 200);
    for (int i = 1; i < country->count(); ++i)
        ASSERT_LT(country->list.entries[size_t(i - 1)].text_wide, country->list.entries[size_t(i)].text_wide);
    auto* groups = static_cast<ContactFieldCombo*>(p.field_controls[CONTACT_GROUPS]);
    groups->combo_list_shown(groups, true);
    bool chess = false;
    for (int i = 0; i < groups->count(); ++i)
        chess = chess || groups->list.entries[size_t(i)].text_wide == u"Chess Club";
    EXPECT_TRUE(chess) << "the store's groups, title-cased";

    // The list's context menu; Delete (with Shift: nothing) deletes.
    Menu menu;
    ASSERT_TRUE(p.list.context_menu_build(menu, 0, Point(0, 0)));
    EXPECT_NE(menu.option_find(COMMAND_CONTACT_ADD), nullptr);
    EXPECT_NE(menu.option_find(COMMAND_CONTACT_DELETE), nullptr);
    EXPECT_NE(menu.option_find(COMMAND_CONTACT_RENAME), nullptr);
    (void)p.list.key_down(KEY_DELETE, KEY_MOD_SHIFT);
    EXPECT_EQ(book.count, 3) << "Shift+Delete does not delete";
    ASSERT_TRUE(p.list.key_down(KEY_DELETE, 0));
    EXPECT_EQ(book.count, 2);

}

namespace {

std::string g_compose_to;
int g_composed = 0;
int g_template_asked = 0;
void template_asked(int32_t, int32_t) { ++g_template_asked; }
bool shift_held() { return true; }

int compose_recorded(ComposeWindowSetup& setup)
{
    ++g_composed;
    g_compose_to = setup.fields.to.data ? setup.fields.to.data : "";
    return COMPOSE_OPEN_CANCEL;
}

} // namespace

// A double click on a contact composes to it: the list's own command, not
// taken as one more selection change.
TEST_F(ContactListPaneTest, ADoubleClickComposesToTheContact)
{
    contacts_commands_install();
    compose_commands_install();
    const ComposeOpenFn saved = compose_open_set(compose_recorded);
    EmailClient& c = email_client();
    Mailbox* m = c.mailbox_add_by_name(String::from_cstr("Home"));
    m->email = String::from_cstr("ann@example.test");
    m->folder_set(String::from_cstr((world.root + "/mail").c_str()));
    m->stock_folders_add();
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    MainWindow w;
    ASSERT_TRUE(w.create());
    c.running = 1;
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;
    g_composed = 0;
    const Rect r = p.list.entry_rect_get(1); // Mia Moss
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(p.list.click(x, y, 0));
    ASSERT_EQ(p.list.selected_text_get_wide(), u"Mia Moss");
    ASSERT_TRUE(p.list.double_click(x, y, 0));
    for (int i = 0; i < 20 && g_composed == 0; ++i)
        (void)messages_pump();
    EXPECT_EQ(g_composed, 1);
    EXPECT_EQ(g_compose_to, "<mia@moss.example>") << "no first or last name: the address alone";

    // With Shift held the Compose buttons ask for a template.
    g_template_asked = 0;
    (void)command_handler_set(COMMAND_CONTACT_COMPOSE_TEMPLATE, template_asked);
    (void)command_handler_set(COMMAND_CONTACT_COMPOSE_EMAIL2_TEMPLATE, template_asked);
    const ShiftHeldFn shift = command_shift_held_set(shift_held);
    EXPECT_TRUE(p.command_run(COMMAND_CONTACT_COMPOSE));
    EXPECT_TRUE(p.command_run(COMMAND_CONTACT_COMPOSE_EMAIL2));
    for (int i = 0; i < 20 && g_template_asked < 2; ++i)
        (void)messages_pump();
    (void)command_shift_held_set(shift);
    EXPECT_EQ(g_template_asked, 2);
    EXPECT_EQ(g_composed, 1) << "no plain compose with Shift";
    compose_commands_install();
    c.running = 0;
    (void)compose_open_set(saved);
}

// The settings save takes the contact being edited with it, though the
// selection never moved; reading the book again refills the list.
TEST_F(ContactListPaneTest, TheSaveTakesTheEditedContactAndAReloadRefillsTheList)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;
    const int phone = contact_field_find("HomePhone");
    ASSERT_TRUE(p.list.select(0, LIST_EVENT_CLICK)); // Anna Apple
    ASSERT_TRUE(p.field_edit(phone)->text_set_w(u"555 0100"));
    ASSERT_TRUE(address_book_exchange(false));
    AddressBook read;
    ASSERT_TRUE(read.load_own());
    ASSERT_EQ(read.count, 3);
    EXPECT_EQ(ustr(read.at(1)->field_get_w(phone)), u"555 0100");
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Anna Apple") << "the selection stays";

    // A contact only in memory is gone once the file is read again.
    book.add_new()->field_set(CONTACT_DISPLAY_NAME, make_w(u"Bea Bloom"));
    p.list_fill();
    ASSERT_EQ(listed(p).size(), 4u);
    ASSERT_TRUE(address_book_exchange(true));
    EXPECT_EQ(listed(p), (std::vector<std::u16string>{u"Anna Apple", u"Mia Moss", u"Zed Zulu"}));
}

// The address book's paths, merge mode, find texts, splitter and map
// service go with the client's settings and come back into the shown pane;
// a map service that is not a web address is not taken.
TEST_F(ContactListPaneTest, ThePanesSettingsGoWithTheClientSettings)
{
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;
    ASSERT_TRUE(p.find_box.text_set_w(u"chess \u00E9t\u00E9"));
    (void)p.contact_find(false);
    p.splitter.position = 0.4;
    p.portrait_browse_path = String::from_cstr("/home/user/Pictures/");
    ContactImportState& st = contacts_import_state();
    st.merge_mode = CONTACT_MERGE_UPDATE;
    st.import_path = String::from_cstr("/tmp/people.csv");
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));

    st = ContactImportState();
    contact_pane_values() = ContactPaneValues();
    p.values_take(contact_pane_values());
    ASSERT_EQ(p.find_box.count(), 0);
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    EXPECT_EQ(st.merge_mode, CONTACT_MERGE_UPDATE);
    EXPECT_STREQ(st.import_path.data, "/tmp/people.csv");
    EXPECT_STREQ(p.portrait_browse_path.data, "/home/user/Pictures/");
    EXPECT_DOUBLE_EQ(p.splitter.position, 0.4);
    ASSERT_EQ(p.find_box.count(), 1);
    EXPECT_EQ(p.find_box.list.entries[0].text_wide, u"chess \u00E9t\u00E9");
    EXPECT_EQ(p.map_service, CONTACT_MAP_SERVICE_DEFAULT);

    // A map service that would open a file or run something is refused.
    p.map_service = "file:///etc/passwd";
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    contact_pane_values() = ContactPaneValues();
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    EXPECT_EQ(p.map_service, CONTACT_MAP_SERVICE_DEFAULT);
    st = ContactImportState();
    contact_pane_values() = ContactPaneValues();
}

// The Custom page's table shows the contact's custom fields (commas and
// quotes in them included); an edited value and a new row reach the store
// as CSV text when the selection moves.
TEST_F(ContactListPaneTest, TheCustomPageEditsTheCustomFields)
{
    book.at(1)->field_set(CONTACT_CUSTOM_FIELDS, make_w(u"Field,Value\r\nHobby,chess\r\n\"Shoe, size\",\"4\"\"2\"\r\n"));
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ContactListPane& p = *w.contacts_pane;
    ASSERT_TRUE(p.list.select(0, LIST_EVENT_CLICK)); // Anna Apple
    TableControl& t = p.custom_table;
    ASSERT_EQ(t.row_count(), 2);
    std::u16string cell;
    EXPECT_EQ(t.cell_text_get_wide(cell, 1, 0), u"Shoe, size");
    EXPECT_EQ(t.cell_text_get_wide(cell, 1, 1), u"4\"2");
    ASSERT_TRUE(t.cell_text_set_w(0, 1, u"go"));
    (void)t.row_add_values({u"Pet", u"cat"});
    ASSERT_TRUE(p.list.select(1, LIST_EVENT_CLICK));
    EXPECT_EQ(t.row_count(), 0) << "Mia has none";
    std::vector<ContactCustomField> stored;
    custom_fields_parse(book.at(1)->field_get_w(CONTACT_CUSTOM_FIELDS), stored);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(ustr(stored[0].value), u"go");
    EXPECT_EQ(ustr(stored[1].name), u"Shoe, size");
    EXPECT_EQ(ustr(stored[1].value), u"4\"2");
    EXPECT_EQ(ustr(stored[2].name), u"Pet");
    EXPECT_EQ(ustr(book.at(2)->field_get_w(CONTACT_CUSTOM_FIELDS)), u"") << "no table rows, no text";
}
