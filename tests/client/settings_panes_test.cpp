// The "Curses" and "Trusted" panes of the main window without a display:
// built once when their branch is selected, bound to the settings both
// ways, and kept in client.dat.

#include "client/settings_panes.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/contacts/contact_list_pane.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/mailbox_pane.h"
#include "client/spam_lists.h"
#include "controls/kx_controls.h"
#include "core/values/kx_var.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::text;

namespace {

// SetUp installs this as the message box hook. It answers 0 to every request, so a box raised
// during a test returns at once and does not wait for a user.
int quiet_box(const MessageBoxRequest&) { return 0; }

// Searches depth first. A child is compared before its own subtree is entered, so with two
// branches of one name the first in that order wins. The branch passed in is not compared itself,
// and a null one gives null.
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

TreeControlBranch* fixed_branch(MainWindow& w, const std::u16string& name)
{
    // The top level is compared completely before a subtree is entered, so a top-level "Contacts"
    // wins over a branch of the same name deeper in the tree.
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* b = w.tree.main.at(i); b->name == name)
            return b;
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* found = branch_named(w.tree.main.at(i), name))
            return found;
    return nullptr;
}

// Gives the field's own form of the text, where lines end in LF. setting_text gives the stored
// form with CR LF, so the two differ for a list of several lines.
std::string edit_text(SettingEdit* e)
{
    Var v;
    e->value_get(v);
    return text(v.as_string());
}

// Typing at the end of the field.
bool type_at_end(SettingEdit* e, const char* s)
{
    // The caret may stand anywhere after the pane has filled the field. Without this move
    // "\ncasino" could land before "viagra" and the expected setting would not match.
    e->caret = e->length();
    return e->text_insert(s, int32_t(std::strlen(s)), 0, EDIT_SELECT_NONE);
}

// Reads the stored setting and not the control, so after an edit it shows whether the binding has
// written the text through.
std::string setting_text(const char* key) { return text(email_client().settings->text(key)); }

// The client and its client.dat values are shared by the whole process, so the fixture resets them
// on both sides of a test. No test may count on what another one left behind.
class SettingsPanesTest : public ::testing::Test {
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
        // The count is read again on each turn, because a removal shortens the list and brings the
        // next mailbox to index 0.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        // Puts back the hook that SetUp displaced, so the silent answer does not outlast the test.
        message_box_hook_set(saved_box);
    }

    // The ASSERT macros return from this helper alone, and the calling test runs on after a
    // failure. The first test therefore asserts for itself that the pane exists before it uses it.
    static void select(MainWindow& w, const char16_t* name)
    {
        TreeControlBranch* b = fixed_branch(w, name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(w.tree.branch_select(b, 0, TREE_EVENT_PROGRAM));
    }
};

TEST_F(SettingsPanesTest, CursesBranchShowsTheListAndItsPenalties)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ClientSettings& s = *email_client().settings;
    // Both settings are filled before the branch is selected, so the new pane has to read them
    // while it is built.
    s.find("Curses")->text_set(String::from_cstr("free money\r\nact now"));
    s.find("CurseScore")->text_set(String::from_cstr("25,30,45"));
    EXPECT_EQ(w.curses_pane, nullptr); // built only when first wanted
    select(w, u"Curses");
    ASSERT_NE(w.curses_pane, nullptr);
    SettingsPane* pane = w.curses_pane.get();
    EXPECT_EQ(w.settings_pane_shown, pane);
    EXPECT_TRUE(pane->is_visible());
    // The name pane and a settings pane share the place beside the tree, so showing one has to
    // hide the other.
    EXPECT_FALSE(w.pane.is_visible());
    SettingEdit* list = pane->edit_of("Curses");
    SettingEdit* penalties = pane->edit_of("CurseScore");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(penalties, nullptr);
    EXPECT_EQ(edit_text(list), "free money\nact now") << "the field breaks lines with LF";
    EXPECT_EQ(edit_text(penalties), "25,30,45");
    EXPECT_TRUE(list->multiline());
    EXPECT_FALSE(penalties->multiline());
    EXPECT_EQ(std::string(list->help_topic_get()), "curses");
    EXPECT_EQ(text(penalties->label), "Penalties:");
    // The rows: heading, explanation, list, penalties.
    int cursor = 0, rows = 0;
    for (Control* c = pane->item_first(cursor); c; c = pane->item_next(cursor))
        ++rows;
    EXPECT_EQ(rows, 4);
    // The branch has the pane's icon.
    EXPECT_NE(fixed_branch(w, u"Curses")->icon, nullptr);

    // Another branch hides it (Contacts shows the address book's pane, or
    // the name pane when there is no address book); coming back shows the
    // same pane.
    select(w, u"Contacts");
    EXPECT_EQ(w.settings_pane_shown, nullptr);
    EXPECT_FALSE(pane->is_visible());
    // contacts_pane may be null, hence the test before the call. The next line compares two bools
    // for inequality, which means that exactly one of the two panes is visible.
    const bool contacts_shown = w.contacts_pane && w.contacts_pane->is_visible();
    EXPECT_NE(w.pane.is_visible(), contacts_shown);
    select(w, u"Curses");
    // The same address as before shows that the pane was hidden and shown again, not built a
    // second time.
    EXPECT_EQ(w.curses_pane.get(), pane);
    EXPECT_TRUE(pane->is_visible());
}

TEST_F(SettingsPanesTest, AnEditWritesTheSettingAndMarksTheListChanged)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ClientSettings& s = *email_client().settings;
    s.find("Curses")->text_set(String::from_cstr("viagra"));
    select(w, u"Curses");
    SettingEdit* list = w.curses_pane->edit_of("Curses");
    ASSERT_NE(list, nullptr);
    // Setting the text or building the pane may already have raised the mark. Clearing it here
    // means that a true value below comes from the typing.
    s.curses_changed = false;
    ASSERT_TRUE(type_at_end(list, "\ncasino"));
    EXPECT_EQ(setting_text("Curses"), "viagra\r\ncasino") << "the list keeps CR LF";
    EXPECT_TRUE(s.curses_changed);
    // The trusted addresses the same way, with their own mark.
    select(w, u"Trusted");
    SettingEdit* friends = w.trusted_pane->edit_of("Friends");
    ASSERT_NE(friends, nullptr);
    // Cleared for the same reason as curses_changed above. The setting has to equal the typed
    // address exactly, so this list starts out empty.
    s.trusted_changed = false;
    ASSERT_TRUE(type_at_end(friends, "ann@example.com"));
    EXPECT_EQ(setting_text("Friends"), "ann@example.com");
    EXPECT_TRUE(s.trusted_changed);
    // The trusted domains have no mark of their own.
    SettingEdit* domains = w.trusted_pane->edit_of("TrustedDomains");
    ASSERT_NE(domains, nullptr);
    ASSERT_TRUE(type_at_end(domains, "example.org"));
    EXPECT_EQ(setting_text("TrustedDomains"), "example.org");
}

TEST_F(SettingsPanesTest, CheckBoxesAreBoundBothWays)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ClientSettings& s = *email_client().settings;
    // The two settings get opposite values, so a pane that mixed up its two boxes would fail here.
    s.find("TrustedAutoAdd")->checked_set(true);
    s.find("TrustMedia2")->checked_set(false);
    select(w, u"Trusted");
    SettingCheck* auto_add = w.trusted_pane->check_of("TrustedAutoAdd");
    SettingCheck* media = w.trusted_pane->check_of("TrustMedia2");
    ASSERT_NE(auto_add, nullptr);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(text(auto_add->text), "Auto-add trusted addresses");
    EXPECT_EQ(text(media->text), "Trust media");
    EXPECT_TRUE(auto_add->checked_get());
    EXPECT_FALSE(media->checked_get());
    // The user's click.
    (void)media->checked_set(true, CHECKED_SET_USER);
    // Each click reverses the value loaded above, false to true here and true to false below, so a
    // click that never reached its setting would be noticed.
    EXPECT_TRUE(s.checked("TrustMedia2"));
    (void)auto_add->checked_set(false, CHECKED_SET_USER);
    EXPECT_FALSE(s.checked("TrustedAutoAdd"));
    // Changed elsewhere: the next sync shows it.
    s.find("TrustedAutoAdd")->checked_set(true);
    // No message loop runs in the test, so the tick is delivered by hand with the main timer's id.
    w.on_timer(int32_t(MAIN_TIMER_ID));
    EXPECT_TRUE(auto_add->checked_get());
    // The sync has to run from the setting to the box. Run the other way, the box's old false
    // would overwrite the new true.
    EXPECT_TRUE(s.checked("TrustedAutoAdd"));
}

// A command that adds to a list while the pane shows it: the field follows
// at the next tick and the user's later edit keeps the addition.
TEST_F(SettingsPanesTest, AListChangedByACommandReachesTheShownPane)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    ClientSettings& s = *email_client().settings;
    s.find("Friends")->text_set(String::from_cstr("bob@example.com"));
    select(w, u"Trusted");
    SettingEdit* friends = w.trusted_pane->edit_of("Friends");
    s.trusted_address_add(String::from_cstr("Carol <Carol@Example.NET>"));
    // The command has changed the setting alone, and the field keeps its old text until the tick
    // below.
    EXPECT_EQ(edit_text(friends), "bob@example.com");
    w.on_timer(int32_t(MAIN_TIMER_ID));
    const std::string shown = edit_text(friends);
    EXPECT_NE(shown.find("bob@example.com"), std::string::npos);
    EXPECT_NE(shown.find("carol@example.net"), std::string::npos);
    // An edit writes the whole field back to the setting. Carol's address survives it because the
    // tick has already brought it into the field.
    ASSERT_TRUE(type_at_end(friends, "\ndan@example.com"));
    const std::string kept = setting_text("Friends");
    EXPECT_NE(kept.find("carol@example.net"), std::string::npos);
    EXPECT_NE(kept.find("dan@example.com"), std::string::npos);
}

TEST_F(SettingsPanesTest, TheCurseListsMenuHasItsTwoCommands)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    select(w, u"Curses");
    SettingEdit* list = w.curses_pane->edit_of("Curses");
    // The menu is filled directly and never opened. Its options are looked up by command id, so
    // their order does not matter.
    Menu menu;
    (void)list->context_menu_build(menu, 0, Point(0, 0));
    const MenuOption* load = menu.option_find(COMMAND_LOAD_DEFAULT_CURSES);
    const MenuOption* troubleshoot = menu.option_find(COMMAND_TROUBLESHOOT_CURSES);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(troubleshoot, nullptr);
    EXPECT_EQ(text(load->text), "Load default curses");
    EXPECT_EQ(text(troubleshoot->text), "Troubleshoot curses");
}

// An edit in the pane is what client.dat keeps.
TEST_F(SettingsPanesTest, EditsAreSavedInClientDat)
{
    {
        // This scope destroys the first window before the second one is created below.
        MainWindow w;
        ASSERT_TRUE(w.create());
        select(w, u"Curses");
        SettingEdit* penalties = w.curses_pane->edit_of("CurseScore");
        (void)penalties->select_all(true);
        // The replacement acts on the selection. With everything selected "10,20" becomes the
        // whole text, whatever penalties the field held before.
        ASSERT_TRUE(penalties->selection_replace("10,20"));
        select(w, u"Trusted");
        (void)w.trusted_pane->check_of("TrustMedia2")->checked_set(false, CHECKED_SET_USER);
        // The first argument is the direction: false writes the settings out.
        ASSERT_TRUE(client_settings_exchange(false, 0));
        EXPECT_TRUE(w.close_request(true));
    }
    // Drops the start-up state and the values in memory while the data folder stays, so what the
    // second window shows must have been read from the file.
    client_startup_forget();
    client_dat_reset();
    MainWindow w;
    ASSERT_TRUE(w.create());
    EXPECT_EQ(setting_text("CurseScore"), "10,20");
    EXPECT_FALSE(email_client().settings->checked("TrustMedia2"));
    select(w, u"Curses");
    EXPECT_EQ(edit_text(w.curses_pane->edit_of("CurseScore")), "10,20");
}

} // namespace
