// The main window's menus and toolbar: their texts, ids and enabled states
// as tables, then in the window itself without a display.

#include "client/client_menus.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_window.h"
#include "client/message_commands.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "client/product_info.h"
#include "controls/bars/kx_toolbar.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/kx_controls.h"
#include "window/kx_icon.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::text;

namespace {

// "text=id" of every option, separators as "-", disabled ones marked "!".
std::string options_text(const Menu& menu, bool states = false)
{
    std::string s;
    for (int i = 0; i < menu.count(); ++i) {
        const MenuOption* o = menu.at(i);
        // The ";" is put before an option, not after it, so the text has none at its end. An
        // option adds at least "-" or "=", so s is empty only before the first.
        if (!s.empty())
            s += ";";
        if (o->is_separator()) {
            s += "-";
            continue;
        }
        if (states && (o->flags & MENU_DISABLED))
            s += "!";
        std::string t = text(o->text);
        for (char& ch : t)
            if (ch == '\t')
                ch = '|';
        // An option that opens a submenu is written with the submenu's own id: "Color=16539" in
        // the Message menu comes from this branch.
        s += t + "=" + std::to_string(o->submenu ? int32_t(o->submenu->command_id) : o->command_id);
    }
    return s;
}

// Finds the first option with this id that opens no submenu, so an entry that merely holds a
// submenu is passed over even if its id matches. The result points into the menu, or is null when
// nothing matches.
const MenuOption* option_of(const Menu& menu, int32_t id)
{
    for (int i = 0; i < menu.count(); ++i)
        if (menu.at(i)->command_id == id && !menu.at(i)->submenu)
            return menu.at(i);
    return nullptr;
}

// These two have no effect of their own. They are installed because a command without a handler
// counts as disabled, whatever the client's state.
bool taken(MailboxControl*, int32_t, int32_t) { return true; }
void nothing(int32_t, int32_t) {}

// Every client command answered, so that only the client's state decides.
void all_answered()
{
    // Table commands get a handler one by one through their ids, while folder and viewer commands
    // go through a single handler for each group. They stay set until client_commands_reset, or
    // until another handler takes their place.
    const CommandEntry* t = command_table();
    for (int i = 0; i < COMMAND_TABLE_SIZE; ++i)
        (void)command_handler_set(t[i].id, nothing);
    (void)folder_command_handler_set(taken);
    (void)viewer_command_handler_set(taken);
}

// Handlers are shared by the whole process. Resetting them before and after a test means it starts
// with none of its predecessor's and leaves none behind.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override { client_commands_reset(); }
    void TearDown() override { client_commands_reset(); }
};

TEST_F(MenusTest, TheFixedMenus)
{
    struct Case {
        void (*build)(Menu&);
        // A std::string rather than a literal, because the File menu's entry 11398 carries the
        // product name, which is joined in at run time.
        std::string expected;
    };
    const Case cases[] = {
        {file_menu_build, std::string("&Open email file=16466;&Explore data folder=16450;&Save settings=11375;"
                                      "Associate file type with ") +
                              program_product_info.product_name +
                              "=11398;-;Export settings=11381;Import settings=11382;-;Export contacts=16447;"
                              "Import contacts=16448;Import messages=16501;-;View receive error log=16454;"
                              "View send error log=16455;-"},
        {client_menu_build, "&Compose|F4=16410;&Compose/template|Shift+F4=16489;&Receive all|F5=16435;"
                            "Receive one=16538;&Send all|F6=16434;-;Add curse=16439;Add spam clause=16458;"
                            "Add trusted address=16504;Add trusted domain=16552;-;Create mailbox=16400;"
                            "Mailbox properties=16479;Settings=16558;Customize toolbar=11367;-;"
                            "Help - Client Menu=16553"},
        {mailbox_menu_build, "Compose=16547;Create folder=16402;Delete mailbox=16406;Lock/unlock=16484;"
                             "Move mailbox up=16476;Move mailbox down=16477;Properties=16403;Receive=16409;"
                             "Send all=16531;Templates=16461"},
        {folder_menu_build, "Create subfolder=16540;Delete folder=16408;Empty folder=16486;Encrypt/decrypt=16490;"
                            "Move folder up=16554;Move folder down=16555;Open containing folder=11102;"
                            "Paste messages=16548;Properties=16405;Refresh folder=16497;"
                            "Search folder|Ctrl+F9=16415;Search/next|F9=16460;Search/previous|Shift+F9=16511;"
                            "Select all=16545"},
        {contacts_menu_build, "Address Book=16431;Add contact=16444;Delete contact=16445;Compose to contact=16446;"
                              "Compose/template=16465;-;Add sender to contacts=16453;"
                              "Find sender in contacts=16494;-;Address Book password=16543;"
                              "Export Contacts=16447;Import Contacts=16448"},
        {tools_menu_build, "&Mass mail=16457;Refresh all folders=16518;&Register as default client=16443;"
                           "Search all/start|Ctrl+F8=11182;Search all/next|F8=11173;"
                           "Search all/previous|Shift+F8=11090;Snooze=16580;Trash day=16496;"
                           "Undo last deletion=16520;-;Help - Tools Menu=16519"},
    };
    for (const Case& c : cases) {
        // A fresh menu for each builder, since the options of an earlier one would otherwise come
        // first in the text. States are not printed here, so no handler or client state is needed.
        Menu m;
        c.build(m);
        EXPECT_EQ(options_text(m), c.expected);
    }
}

TEST_F(MenusTest, MessageMenuFollowsTheDoubleClickSetting)
{
    // Two texts depend on the context given to the builder: dclick decides which entry carries the
    // double-click mark, and sender_trusted changes entry 16437. The whole menu is compared for
    // dclick 1, the other values through the table below.
    MenuContext x;
    x.dclick = 1;
    Menu m;
    message_menu_build(m, x);
    EXPECT_EQ(options_text(m),
              "Ban domain=16459;Ban sender=16468;-;Color=16539;-;Copy|Ctrl+C=16510;Delete|Del=16416;"
              "Edit|Ctrl+E=16488;Find related emails=16522;Forward|Ctrl+F=16412;Move to folder=16463;"
              "Recompose=16493;Redirect|Ctrl+D=16413;Reply|Dbl Click=16411;Reply to all|Ctrl+A=16452;"
              "Report phishing=16533;Resend=16537;Save to file|Ctrl+S=16414;Shred|Ctrl+Del=16491;"
              "Spam check|Ctrl+T=16475;Speak|Ctrl+Shift+Z=16573;-;Trust content: all|F7=16322;"
              "Trust content: audio=16323;Trust content: frames=16325;Trust content: images=16321;"
              "Trust content: objects=16327;Trust content: scripts=16326;Trust content: video=16324;"
              "Trust domain=16469;Trust sender=16437;-;Unsubscribe and delete|Alt+End=16464;View=16483");
    // Each value moves "Dbl Click" to its entry, and only there.
    struct Case {
        int32_t dclick;
        int32_t id;
        const char* text;
    };
    // The mark takes the place of an entry's shortcut: Edit shows Ctrl+E while dclick is 1 and
    // "Dbl Click" once it is 4. View spells it "Dbl click", and the comparison is exact, so the
    // difference in case counts.
    const Case cases[] = {
        {0, 16483, "View\tDbl click"},         {1, 16411, "Reply\tDbl Click"},
        {2, 16452, "Reply to all\tDbl Click"}, {3, 16463, "Move to folder\tDbl Click"},
        {4, 16488, "Edit\tDbl Click"},         {6, 16414, "Save to file\tDbl Click"},
        {7, 16416, "Delete\tDbl Click"},       {8, 16491, "Shred\tDbl Click"},
    };
    for (const Case& c : cases) {
        x.dclick = c.dclick;
        Menu menu;
        message_menu_build(menu, x);
        int marked = 0;
        // Counting over the whole menu finds a mark left on a second entry, which a look at the
        // expected entry alone would miss. "Dbl" is searched for because it is common to both
        // spellings.
        for (int i = 0; i < menu.count(); ++i)
            marked += text(menu.at(i)->text).find("Dbl") != std::string::npos;
        EXPECT_EQ(marked, 1) << c.dclick;
        ASSERT_NE(option_of(menu, c.id), nullptr);
        EXPECT_EQ(text(option_of(menu, c.id)->text), c.text) << c.dclick;
    }
    // The colours: 16800 + index, their values red, green, blue.
    const MenuOption* colour = m.at(3);
    ASSERT_NE(colour->submenu, nullptr);
    ASSERT_EQ(colour->submenu->count(), 16);
    EXPECT_EQ(text(colour->submenu->at(0)->text), "Default");
    EXPECT_EQ(text(colour->submenu->at(9)->text), "Magneta");
    EXPECT_EQ(colour->submenu->at(15)->command_id, 16815);
    // Red sits in the lowest byte, so the constant reads backwards: 255, 0, 0 is 0x0000FF, and
    // 160, 32, 240, in hex A0, 20, F0, becomes 0xF020A0.
    EXPECT_EQ(colour->submenu->at(4)->command_param, 0x0000FFu);  // red
    EXPECT_EQ(colour->submenu->at(13)->command_param, 0xF020A0u); // purple 160, 32, 240
    // A trusted sender says so.
    x.sender_trusted = true;
    // x still has dclick 8 from the last case. That marks Shred and leaves the text of 16437 to
    // the trusted flag.
    Menu trusted;
    message_menu_build(trusted, x);
    EXPECT_EQ(text(option_of(trusted, 16437)->text), "Trust sender (already trusted)");
}

// The enabled states by the client's state; all commands answered.
TEST_F(MenusTest, EnabledStates)
{
    all_answered();
    MenuContext none;
    // The contexts are built by copying, so each one states just what differs from its source. A
    // change to an early one, such as two, also reaches sent, inbox, outbox, user and locked.
    none.running = true;
    MenuContext one = none; // one mailbox, its inbox shown, with messages
    one.mailbox_selected = true;
    one.mailbox_count = 1;
    one.folder_usable = true;
    one.folder_kind = FOLDER_KIND_INBOX;
    one.folder_has_messages = true;
    MenuContext two = one;
    two.mailbox_count = 2;
    MenuContext sent = two; // a message selected in Sent
    sent.folder_kind = FOLDER_KIND_SENT;
    sent.message_selected = true;
    MenuContext inbox = sent;
    inbox.folder_kind = FOLDER_KIND_INBOX;
    MenuContext outbox = sent;
    outbox.folder_kind = FOLDER_KIND_OUTBOX;
    // Copied from two, so no message is selected. The folder's kind and the active search are what
    // differ, and they turn on 16408 and 16460 in the cases below.
    MenuContext user = two;
    user.folder_kind = FOLDER_KIND_USER;
    user.search_active = true;
    MenuContext locked = two; // the mailbox is locked: no folder
    // folder_kind still says inbox here, so the disabled 16540 and 16486 must come from these
    // flags and not from the kind.
    locked.folder_usable = false;
    locked.folder_has_messages = false;
    struct Case {
        int32_t id;
        const MenuContext* context;
        bool enabled;
    };
    // Pairs of cases show what a rule depends on. 16476 is off with one mailbox and on with two.
    // With a message selected, Reply (16411) is on in the inbox and off in Sent and the outbox,
    // Recompose (16493) the other way round, and Resend (16537) is on in Sent but off in the other
    // two.
    const Case cases[] = {
        {16476, &one, false}, {16477, &one, false}, {16476, &two, true},  {16477, &two, true},
        {16403, &none, false}, {16409, &none, false}, {16409, &one, true}, {16531, &one, true},
        {16493, &sent, true}, {16537, &sent, true},  {16412, &sent, true}, {16411, &sent, false},
        {16452, &sent, false}, {16533, &sent, false}, {16437, &sent, false},
        {16411, &inbox, true}, {16412, &inbox, true}, {16493, &inbox, false}, {16537, &inbox, false},
        {16437, &inbox, true}, {16412, &outbox, false}, {16493, &outbox, true}, {16537, &outbox, false},
        {16411, &outbox, false}, {16510, &two, false}, {16510, &inbox, true}, {16322, &inbox, true},
        {16322, &two, false}, {16464, &inbox, false}, {16539, &two, false}, {16539, &inbox, true},
        {16805, &inbox, true}, {16459, &two, false},
        {16408, &two, false}, {16408, &user, true}, {16540, &two, true},  {16540, &locked, false},
        {16486, &two, true},  {16486, &locked, false}, {16460, &two, false}, {16460, &user, true},
        {16511, &user, true}, {16545, &two, true},    {16548, &two, true},
        {16453, &two, false}, {16453, &inbox, true},  {16445, &inbox, false}, {16520, &inbox, false},
        {16538, &none, false}, {16538, &one, true},   {16435, &none, true},  {16410, &none, true},
        {11367, &none, true}, {11398, &none, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command_enabled(c.id, *c.context), c.enabled) << c.id << " " << c.context->folder_kind;
    // Each rule's own flag.
    MenuContext more = inbox;
    // The table above expects 16464, 16445 and 16520 to be off for inbox. This context adds three
    // flags to it and nothing else, so the flags are what turns them on.
    more.list_unsubscribe = true;
    more.contact_selected = true;
    more.undo_available = true;
    for (int32_t id : {16464, 16445, 16446, 16465, 16520})
        EXPECT_TRUE(command_enabled(id, more)) << id;
    // The same flag that adds "already trusted" to the text of 16437 also disables it, although
    // the inbox and a selected message would allow it.
    more.sender_trusted = true;
    EXPECT_FALSE(command_enabled(16437, more));
}

TEST_F(MenusTest, UnansweredCommandsStayDisabled)
{
    // The state is filled in far enough to allow commands such as 16537, which needs the Sent
    // folder and a selected message. What keeps them disabled is the missing handler.
    MenuContext x;
    x.running = true;
    x.mailbox_selected = true;
    x.mailbox_count = 2;
    x.folder_usable = true;
    x.folder_kind = FOLDER_KIND_SENT;
    x.message_selected = true;
    for (int32_t id : {16435, 16409, 16537, 16322, 16805, 16539, 16400})
        EXPECT_FALSE(command_enabled(id, x)) << id;
    (void)command_handler_set(16435, nothing);
    (void)folder_command_handler_set(taken);
    // 16435 was answered through its own id, whereas the single folder handler answers 16537,
    // 16805 and 16539 together.
    for (int32_t id : {16435, 16537, 16805, 16539})
        EXPECT_TRUE(command_enabled(id, x)) << id;
    EXPECT_FALSE(command_enabled(16322, x)); // the viewer's
    // A menu shows it.
    Menu m;
    client_menu_build(m);
    menu_states_update(m, x);
    // 94 characters are exactly the first four entries with their marks: 19 + 34 + 22 + 19.
    // Changing a text or shortcut among them, or how many are marked, changes this length too.
    EXPECT_EQ(options_text(m, true).substr(0, 94),
              "!&Compose|F4=16410;!&Compose/template|Shift+F4=16489;&Receive all|F5=16435;!Receive one=16538;");
}

TEST_F(MenusTest, TheToolbarCatalogue)
{
    ToolbarWindow host;
    ToolbarControl& tb = host.toolbar;
    toolbar_catalogue_build(tb);
    std::string groups;
    std::string shown;
    int buttons = 0;
    for (int i = 0; i < tb.item_count(); ++i) {
        const ToolItem* item = tb.item_at(i);
        if (item->kind == TOOL_KIND_TEXT)
            groups += item->text + ";";
        if (item->kind == TOOL_KIND_BUTTON)
            ++buttons;
        // Items of any kind are listed here, not just buttons. A visible group text or separator
        // would add its name, or a bare ";", so the expected list of five also requires those to
        // be hidden.
        if (!(item->flags & TOOL_HIDDEN))
            shown += item->name + ";";
    }
    EXPECT_EQ(groups, "Mailbox:;Folder:;Message:;Contact:;Tools:;");
    // 83 buttons and the help button.
    EXPECT_EQ(buttons, 84);
    EXPECT_EQ(shown, "Compose;Receive All;Send All;Address Book;Help;");
    struct Case {
        int32_t id;
        const char* name;
        const char* label;
        const char* shortcut;
    };
    // An empty label or shortcut is an expectation too: Speak has a shortcut and no label, Send
    // has neither. Labels are not simply the names broken in two, as "Unsubscribe and Delete"
    // against "Unsubscribe\nAnd Delete" shows.
    const Case cases[] = {
        {16466, "Open Email File", "Open\nEmail", ""},
        {16435, "Receive All", "Receive\nAll", "F5"},
        {16464, "Unsubscribe and Delete", "Unsubscribe\nAnd Delete", "Alt+End"},
        {16573, "Speak", "", "Ctrl+Shift+Z"},
        {16322, "Trust Content: All", "Trust\nAll", "F7"},
        {11090, "Search All/Previous", "Search All\nPrevious", "Shift+F8"},
        {16403, "Mailbox Properties", "Mailbox\nProperties", ""},
        {16531, "Send", "", ""},
    };
    for (const Case& c : cases) {
        const ToolItem* item = tb.item_find(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->name, c.name);
        EXPECT_EQ(item->label, c.label);
        EXPECT_EQ(item->shortcut, c.shortcut);
    }
    EXPECT_EQ(tb.item_find(11375)->tip, std::string("Save all settings and the Address Book.  This is also done "
                                                    "automatically when ") +
                                            program_product_info.product_name + " is closed.");
    EXPECT_EQ(tb.item_find(16580)->tip, "Block emails from being received for 45 minutes.");
    EXPECT_EQ(tb.item_find(16496)->tip, "Empty the Trash, Spam, and Quarantine folders in all Mailboxes.");
    // The colour button's drop-down lists the colours.
    // Its id is the toolbar's "no command", which the texts share.
    const ToolItem* colour = nullptr;
    // A search by id could stop at one of those texts, so the button is looked up by its name.
    for (int i = 0; i < tb.item_count(); ++i)
        if (tb.item_at(i)->name == "Color")
            colour = tb.item_at(i);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour->menu, nullptr);
    EXPECT_EQ(colour->menu->count(), 16);
    EXPECT_EQ(colour->menu->at(5)->command_id, 16805);
    // The enabled states: disabled until answered.
    MenuContext x;
    x.running = true;
    toolbar_states_update(tb, x);
    EXPECT_TRUE(tb.item_find(16435)->flags & TOOL_DISABLED);
    // Help stays enabled although the test sets no handler for it, so the update must not treat it
    // like an unanswered client command.
    EXPECT_FALSE(tb.item_find(TOOLBAR_CMD_HELP)->flags & TOOL_DISABLED);
    (void)command_handler_set(16435, nothing);
    // The update writes the disabled flags into the items, so it is run again now that the handler
    // is there.
    toolbar_states_update(tb, x);
    EXPECT_FALSE(tb.item_find(16435)->flags & TOOL_DISABLED);
}

TEST_F(MenusTest, EveryToolbarButtonHasAPictureOfItsOwn)
{
    ToolbarWindow host;
    ToolbarControl& tb = host.toolbar;
    toolbar_catalogue_build(tb);
    // Holds addresses, not pixels: it shows that no two buttons share an Icon object, but two
    // separate icons with equal pictures would pass.
    std::set<Icon*> seen;
    for (int i = 0; i < tb.item_count(); ++i) {
        ToolItem* item = tb.item_at(i);
        if (item->kind != TOOL_KIND_BUTTON)
            continue;
        SCOPED_TRACE(item->name);
        ASSERT_NE(item->icon, nullptr);
        EXPECT_EQ(item->glyph, 0);
        // The button borrows its icon from the client's images and must not free it, so the icon
        // has to outlive the toolbar.
        EXPECT_FALSE(item->icon_owned);
        EXPECT_TRUE(seen.insert(item->icon).second) << "a picture shared with another button";
        // The picture is read from the program's own images, drawn large
        // enough for the toolbar at 144 dpi.
        EXPECT_FALSE(item->icon->is_empty());
        EXPECT_GE(item->icon->picture.width(), 48);
    }
    // No insert may fail above, so the set's size is the number of buttons. Adding a button to the
    // catalogue therefore means raising this constant as well.
    EXPECT_EQ(seen.size(), size_t(CLIENT_TOOLBAR_PICTURE_COUNT));
    EXPECT_EQ(client_toolbar_icon(CLIENT_TOOLBAR_PICTURE_FIRST - 1), nullptr);
    // After the buttons' pictures, Starred Only's "on" picture, then none.
    Icon* on = client_toolbar_icon(CLIENT_TOOLBAR_STARRED_ON_PICTURE);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(seen.count(on), 0u);
    EXPECT_FALSE(on->is_empty());
    EXPECT_EQ(client_toolbar_icon(CLIENT_TOOLBAR_STARRED_ON_PICTURE + 1), nullptr);
}

// --- In the window ---

std::vector<int32_t> g_ran;
// Each call adds two numbers to one flat list, the id and then the value. Comparing the list with
// a single pair such as {16435, 0} therefore also proves that the handler ran exactly once.
void recorder(int32_t id, int32_t value)
{
    g_ran.push_back(id);
    g_ran.push_back(value);
}
// Answers at once with 0, as a real message box would wait for a user and hold up the test.
int quiet_box(const MessageBoxRequest&) { return 0; }

class MainMenusTest : public ::testing::Test {
protected:
    // Both worlds are built before SetUp and destroyed after TearDown, so they still stand while
    // TearDown empties the client.
    client_test::ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        client_commands_reset();
        g_ran.clear();
        // The previous hook is kept so that TearDown can put it back for the tests that follow.
        saved_box = message_box_hook_set(quiet_box);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        // Removes from the front until none is left, so no index goes stale as the list shrinks.
        // The MainWindow is a local of the test body and is already gone by now.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        client_commands_reset();
        message_box_hook_set(saved_box);
    }
};

TEST_F(MainMenusTest, TheMenuBarAndItsAccessKeys)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    std::string titles;
    std::string keys;
    for (int i = 0; i < w.menu_bar.count(); ++i) {
        titles += text(w.menu_bar.at(i)->title) + ";";
        // A menu without an access key shows as "." and keeps its place in the string. The key is
        // the capital of the letter after "&", so "Mailbo&x" gives X and leaves M to "&Message".
        // The ten letters expected below are all different.
        keys += char(w.menu_bar.at(i)->access_key ? w.menu_bar.at(i)->access_key : '.');
    }
    EXPECT_EQ(titles, "&File;&Client;Mailbo&x;Fol&der;&Message;Cont&acts;&Tools;&Interface;&Window;&Help;");
    EXPECT_EQ(keys, "FCXDMATIWH");
    // The File menu ends with the framework's Exit.
    EXPECT_EQ(w.menu_bar.at(0)->count(), 16);
    // The Message menu is empty until it opens.
    Menu* message = w.menu_bar.at(4);
    EXPECT_EQ(message->count(), 0);
    // Called directly because no menu opens in the test. It fills the same Menu object in place,
    // so the pointer taken above stays in use.
    w.menu_bar_menu_prepare(message);
    EXPECT_GT(message->count(), 30);
    // No message is selected: all of it is disabled.
    for (int i = 0; i < message->count(); ++i)
        if (!message->at(i)->is_separator()) {
            EXPECT_TRUE(message->at(i)->flags & MENU_DISABLED) << text(message->at(i)->text);
        }
}

TEST_F(MainMenusTest, OneMailboxAndReceiveOne)
{
    EmailClient& c = email_client();
    c.mailbox_add_by_name(make("Home & Away"))->stock_folders_add();
    MainWindow w;
    ASSERT_TRUE(w.create());
    (void)command_handler_set(COMMAND_RECEIVE_ONE, recorder);
    (void)command_handler_set(16409, recorder);
    // The mailbox's branch is selected.
    ASSERT_TRUE(w.tree.branch_select(static_cast<TreeControlBranch*>(c.mailbox_at(0)->branch), 0, TREE_EVENT_PROGRAM));
    Menu* mailbox = w.menu_bar.at(2);
    w.menu_bar_menu_prepare(mailbox);
    // Receive is enabled through the handler set above. The two Move entries are marked because a
    // single mailbox has nowhere to move.
    EXPECT_EQ(options_text(*mailbox, true),
              "!Compose=16547;Create folder=16402;Delete mailbox=16406;Lock/unlock=16484;"
              "!Move mailbox up=16476;!Move mailbox down=16477;Properties=16403;Receive=16409;"
              "!Send all=16531;Templates=16461");
    // "Receive one" lists the mailbox, its value the index.
    Menu* client = w.menu_bar.at(1);
    w.menu_bar_menu_prepare(client);
    // Index 3, after Compose, Compose/template and Receive all. It is read after the prepare call,
    // so it is the option as that call left it.
    const MenuOption* receive_one = client->at(3);
    ASSERT_NE(receive_one->submenu, nullptr);
    EXPECT_FALSE(receive_one->flags & MENU_DISABLED);
    EXPECT_FALSE(w.menu_open_refused(nullptr, receive_one->submenu));
    ASSERT_EQ(receive_one->submenu->count(), 1);
    const MenuOption* entry = receive_one->submenu->at(0);
    // A single "&" in a menu text marks the access key, so the one in the mailbox's name is
    // doubled to appear as a character.
    EXPECT_EQ(text(entry->text), "Home && Away");
    EXPECT_EQ(entry->command_id, COMMAND_RECEIVE_ONE);
    // Chosen, it reaches the handler with the mailbox's index.
    (void)w.command_run(uint32_t(entry->command_id), entry->command_param);
    // The id says only that one mailbox is to be received; the value, 0 for the first, says which.
    // Losing command_param on the way would go unnoticed for index 0 but pick the wrong mailbox
    // for any other.
    EXPECT_EQ(g_ran, (std::vector<int32_t>{COMMAND_RECEIVE_ONE, 0}));
}

TEST_F(MainMenusTest, CommandsReachTheDispatcherOnceRunning)
{
    EmailClient& c = email_client();
    c.mailbox_add_by_name(make("Home"))->stock_folders_add();
    c.mailbox_add_by_name(make("Work"))->stock_folders_add();
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(c.running);
    // The Address Book command selects "Contacts"; 15002 the second mailbox.
    (void)w.command_run(16431, 0);
    ASSERT_NE(w.tree.selected_get(), nullptr);
    EXPECT_TRUE(w.tree.selected_get()->name == u"Contacts");
    (void)w.command_run(15002, 0);
    EXPECT_EQ(w.tree.selected_get(), c.mailbox_at(1)->branch);
    // Before the client runs, nothing is the client's.
    (void)command_handler_set(16435, recorder);
    // The handler is already set, so the cleared flag is the only thing that can hold the command
    // back. The same call after the flag is restored adds exactly one pair to g_ran.
    c.running = 0;
    (void)w.command_run(16435, 0);
    EXPECT_TRUE(g_ran.empty());
    c.running = 1;
    (void)w.command_run(16435, 0);
    EXPECT_EQ(g_ran, (std::vector<int32_t>{16435, 0}));
    // In the Sent folder with all answered: Move mailbox both ways, the
    // folder's own entries on.
    all_answered();
    Mailbox* home = c.mailbox_at(0);
    TreeControlBranch* own = static_cast<TreeControlBranch*>(home->branch);
    // The tree and the mailbox number the folders differently: Sent is child 2 of the mailbox's
    // branch but entry 3 of its folders. A branch's position must not be used as a folder index;
    // folder_for_branch does the mapping.
    TreeControlBranch* sent = own->children_get().at(2);
    ASSERT_EQ(w.folder_for_branch(sent), home->folders.at(3));
    ASSERT_TRUE(w.tree.branch_select(sent, 0, TREE_EVENT_PROGRAM));
    Menu* folder = w.menu_bar.at(3);
    w.menu_bar_menu_prepare(folder);
    // Sent is a stock folder, so Delete folder is marked. No message was added and no search
    // started, so Empty folder, Select all and both Search/next and Search/previous are marked
    // too.
    EXPECT_EQ(options_text(*folder, true),
              "Create subfolder=16540;!Delete folder=16408;!Empty folder=16486;!Encrypt/decrypt=16490;"
              "Move folder up=16554;Move folder down=16555;Open containing folder=11102;Paste messages=16548;"
              "Properties=16405;Refresh folder=16497;!Search folder|Ctrl+F9=16415;!Search/next|F9=16460;"
              "!Search/previous|Shift+F9=16511;!Select all=16545");
    Menu* mailbox = w.menu_bar.at(2);
    w.menu_bar_menu_prepare(mailbox);
    // The selected folder belongs to the first mailbox, yet Move up is enabled: the rule looks at
    // the number of mailboxes, not at the position.
    EXPECT_FALSE(option_of(*mailbox, 16476)->flags & MENU_DISABLED);
    // The toolbar followed the selection.
    EXPECT_FALSE(w.toolbar.toolbar.item_find(16435)->flags & TOOL_DISABLED);
    EXPECT_TRUE(w.toolbar.toolbar.item_find(16493)->flags & TOOL_DISABLED); // no message selected
}

// The menu bar's Message menu and the toolbar follow the message selected
// in the shown folder, with the same kind rules as the list's context
// menu.
TEST_F(MainMenusTest, TheMessageMenuFollowsTheSelectedMessage)
{
    EmailClient& c = email_client();
    Mailbox* home = c.mailbox_add_by_name(make("Home"));
    home->folder_set(make((world.root + "/home").c_str()));
    home->stock_folders_add();
    (void)home->mailbox_state_set(MAILBOX_IDLE);
    // Folder counts now come from the stores, and the next call lets the context learn about the
    // selected message. Both hooks outlive the test body, so they are undone after the block
    // below.
    const FolderCountsFn old_counts = folder_counts_set(folder_store_counts);
    message_menu_context_install();
    {
        // The inner block destroys the window before the hooks it relies on are taken away.
        MainWindow w;
        ASSERT_TRUE(w.create());
        all_answered();
        MailboxPane& pane = *w.mailbox_pane;
        Menu* message = w.menu_bar.at(4);
        // Prepares the menu anew on each call, so the states are those of the present selection.
        // The result reads like "!16411;16416;", with "!" for disabled. An id that is not in the
        // menu gives "?;", which fails the comparison instead of dereferencing null.
        auto enabled = [&](std::initializer_list<int32_t> ids) {
            w.menu_bar_menu_prepare(message);
            std::string s;
            for (int32_t id : ids) {
                const MenuOption* o = option_of(*message, id);
                s += o ? ((o->flags & MENU_DISABLED) ? "!" : "") + std::to_string(id) + ";" : "?;";
            }
            return s;
        };
        for (int kind : {FOLDER_KIND_INBOX, FOLDER_KIND_SENT}) {
            MailboxControl* f = home->folders.at(kind);
            ASSERT_NE(f->store, nullptr);
            // The store's directory has to exist before message_add writes to it; -p also creates
            // missing parents and accepts a directory that is already there.
            ASSERT_EQ(std::system(("mkdir -p '" + text(f->store->folder) + "'").c_str()), 0);
            for (int i = 0; i < 2; ++i) {
                String t = make(("Subject: m" + std::to_string(i) + "\r\nFrom: a@example.net\r\n\r\nBody\r\n").c_str());
                ASSERT_EQ(f->store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
            }
        }
        struct Case {
            int kind;
            bool select;
            const char* states; // Reply, Delete, Move, Recompose, Forward
        };
        // All commands are answered, so the first and third case show that the lack of a selection
        // alone disables the five. With one, Reply is for the inbox and Recompose for Sent, while
        // Delete, Move and Forward work in both.
        const Case cases[] = {
            {FOLDER_KIND_INBOX, false, "!16411;!16416;!16463;!16493;!16412;"},
            {FOLDER_KIND_INBOX, true, "16411;16416;16463;!16493;16412;"},
            {FOLDER_KIND_SENT, false, "!16411;!16416;!16463;!16493;!16412;"},
            {FOLDER_KIND_SENT, true, "!16411;16416;16463;16493;16412;"},
        };
        for (const Case& k : cases) {
            MailboxControl* f = home->folders.at(k.kind);
            (void)w.folder_branch_select(*f); // false when already shown
            ASSERT_EQ(pane.folder, f);
            // The case before may have left a message selected, so each one starts from none.
            pane_selection_clear(pane);
            if (k.select) {
                ASSERT_TRUE(pane_select_only(pane, 1));
            }
            EXPECT_EQ(enabled({16411, 16416, 16463, 16493, 16412}), k.states) << k.kind << " " << k.select;
            // The toolbar's Delete button says the same.
            const ToolItem* del = w.toolbar.toolbar.item_find(16416);
            ASSERT_NE(del, nullptr);
            // Delete is allowed in both kinds of folder, so its button depends on the selection
            // alone and can be compared with k.select directly.
            EXPECT_EQ(!(del->flags & TOOL_DISABLED), k.select) << k.kind;
        }
    }
    (void)menu_context_fill_set(nullptr);
    (void)folder_counts_set(old_counts);
}

} // namespace
