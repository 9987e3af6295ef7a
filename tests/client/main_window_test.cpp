// The main window without a display: its start-up, tree, timers, close
// and state file.

#include "client/main_window.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/main_string_messages.h"
#include "client/email_client.h"
#include "client/folder_properties.h"
#include "client/main_window_state.h"
#include "client/mailbox.h"
#include "client/mailbox_pane.h"
#include "client/message_commands.h"
#include "client/message_delete.h"
#include "client/message_move.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "dialogs/kx_tree_choice_window.h"
#include "files/store/kx_globfile.h"
#include "client/product_info.h"
#include "controls/kx_controls.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

// The hooks are plain functions with no context argument, so what they record has to live in
// globals; SetUp clears them for the next test.
std::vector<int32_t> g_commands;
void command_recorder(int32_t id) { g_commands.push_back(id); }
bool g_close_allowed = true;
bool close_answer() { return g_close_allowed; }
std::vector<std::string> g_boxes;
// Takes the place of the message box so that no test waits for a user. It records "title: text",
// with a null title or text counted as empty, and DamagedClientDatIsToldAndKept reads that record.
int quiet_box(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + ": " + (r.text ? r.text : ""));
    return 0;
}

// Gives the label as plain text: the name plus its suffix, so "Home" and " [0/0]" become "Home
// [0/0]". A UTF-16 unit outside ASCII turns into "?", so names in other scripts must be compared
// through the name field itself.
std::string branch_text(const TreeControlBranch* b)
{
    std::string s;
    for (char16_t c : b->name)
        s.push_back(c < 128 ? char(c) : '?');
    return s + b->label_suffix;
}

// Start-up state, settings, hooks and the mail client outlive a single window, so this fixture
// resets them before a test and clears them again afterwards. A test's MainWindow is a local and
// is therefore gone before TearDown removes the mailboxes.
class MainWindowTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    CommandSinkFn saved_sink = nullptr;
    CloseAskFn saved_close = nullptr;

    void SetUp() override
    {
        controls_register();
        // A start-up still on record would make the next create() fail, since a second start-up is
        // refused until this call.
        client_startup_forget();
        client_dat_reset();
        g_commands.clear();
        g_boxes.clear();
        g_close_allowed = true;
        // Each setter hands back the hook that was in place; TearDown puts these back so that
        // later tests do not run with this fixture's functions.
        saved_box = message_box_hook_set(quiet_box);
        saved_sink = main_command_sink_set(command_recorder);
        saved_close = client_close_ask_set(close_answer);
        saved_folder_dialog = folder_properties_runner_set(no_folder_dialog);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        // Removing at index 0 until the count is zero avoids tracking indexes that shift as the
        // list shrinks.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
        main_command_sink_set(saved_sink);
        client_close_ask_set(saved_close);
        (void)folder_properties_runner_set(saved_folder_dialog);
    }
    // The command's dialog is not this test's business.
    static bool no_folder_dialog(WindowBase*, const MailboxControl&, const TreeControlBranch*, FolderProperties&)
    {
        return false;
    }
    FolderPropertiesRunner saved_folder_dialog = nullptr;
};

TEST_F(MainWindowTest, FirstStartShowsTheFixedBranchesAndCountsZero)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    std::string mains;
    for (int i = 0; i < w.tree.main.count(); ++i)
        mains += branch_text(w.tree.main.at(i)) + ";";
    EXPECT_EQ(mains, "Contacts;Mailboxes [0/0/0];Settings;");
    // "Settings" holds "Spam" (with its three) and "Incoming Script" (with
    // "Test").
    TreeControlBranch* settings = w.tree.main.at(2);
    // An assertion rather than an expectation, because the lines below index into these children.
    ASSERT_EQ(settings->children_get().count(), 2);
    EXPECT_EQ(branch_text(settings->children_get().at(0)), "Spam");
    EXPECT_EQ(settings->children_get().at(0)->children_get().count(), 3);
    EXPECT_EQ(branch_text(settings->children_get().at(1)->children_get().at(0)), "Test");
    // An initial branch of 0 without a default inbox: "Mailboxes".
    ASSERT_NE(w.tree.selected_get(), nullptr);
    EXPECT_EQ(branch_text(w.tree.selected_get()), "Mailboxes [0/0/0]");
    // The number in brackets is the unread count: CountsAndTitleFollowMovesDeletesAndMarks shows
    // it drop when a message is marked as read while the total stays.
    EXPECT_EQ(text(w.title), std::string("[0] ") + program_product_info.product_name);
    EXPECT_TRUE(w.timers_running);
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, MAIN_TIMER_ID), 50u);
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, AUTOSAVE_TIMER_ID), 120000u);
    // The message clipboard format is registered under its name; the sound
    // device is there, silent or not.
    ASSERT_NE(message_clipboard_format(), 0u);
    // Looks the name up again from the number, which shows that the number belongs to this very
    // format and is not just nonzero.
    EXPECT_EQ(text(clipboard_format_name(message_clipboard_format())), "Internet Message (rfc822/rfc1522)");
    EXPECT_NE(client_sound_output(), nullptr);
    // A second start-up is refused.
    EXPECT_FALSE(client_startup(&w));
}

// The period has to follow the window's state in both directions. Going through minimise and
// restore twice shows that the slow period, 2500, does not stick and that the fast one, 50, does
// not block a later change.
TEST_F(MainWindowTest, MinimisingSlowsTheMainTimer)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    w.shown_set(true);
    const struct {
        bool minimised;
        uint32_t period;
    } steps[] = {{true, 2500}, {false, 50}, {true, 2500}, {false, 50}};
    for (const auto& s : steps) {
        (void)w.minimized_set(s.minimised, 0);
        EXPECT_EQ(pf_timer_interval_get(w.hwnd, MAIN_TIMER_ID), s.period) << s.minimised;
        // The window keeps its own copy of the period beside the platform's timer; the two must
        // agree after each change.
        EXPECT_EQ(w.main_period, s.period);
    }
    EXPECT_EQ(main_timer_period(true), 2500u);
    EXPECT_EQ(main_timer_period(false), 50u);
}

// A close has two outcomes. When the hook says no, nothing may have been stopped or written yet;
// when it says yes, the timers stop and the state file is saved. The question must therefore come
// before any shutdown step.
TEST_F(MainWindowTest, RefusedCloseLeavesTimersAndStateAlone)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    const std::string state = world.client + "/tovranag.dat";
    g_close_allowed = false;
    EXPECT_FALSE(w.close_request(true));
    EXPECT_TRUE(w.timers_running);
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, MAIN_TIMER_ID), 50u);
    // access() returns nonzero because the file does not exist, so the refused close wrote no
    // state.
    EXPECT_NE(::access(state.c_str(), F_OK), 0);

    // Allowed: the timers stop and the state is saved.
    g_close_allowed = true;
    // A state that fails to load keeps its toolbar flag at true, so saving false makes the check
    // below depend on what is in the file.
    w.toolbar_shown_set(false);
    EXPECT_TRUE(w.close_request(true));
    EXPECT_FALSE(w.timers_running);
    // An interval of 0 means that the timer no longer exists.
    EXPECT_EQ(pf_timer_interval_get(w.hwnd, MAIN_TIMER_ID), 0u);
    MainWindowState s;
    ASSERT_TRUE(main_window_state_load(state.c_str(), s));
    EXPECT_FALSE(s.toolbar_shown);
}

// Hiding the toolbar and closing: the next start shows no toolbar; a
// damaged state file starts with it shown.
TEST_F(MainWindowTest, HiddenToolbarStaysHiddenAfterARestart)
{
    {
        // Each block is one run of the program. The window has to be destroyed and the start-up
        // forgotten before the next one can be created over the same data folder.
        MainWindow w;
        ASSERT_TRUE(w.create());
        EXPECT_EQ(w.toolbar_shown, 1);
        EXPECT_TRUE(w.toolbar.opened_get());
        // The menu's check option flips the flag, then sends the command.
        w.toolbar_shown = 0;
        // The command does not toggle anything itself: it brings the toolbar in line with the
        // flag, which the menu has already changed. Sending it without changing the flag first
        // would leave the toolbar open.
        w.command(COMMAND_DISPLAY_TOOLBAR);
        EXPECT_FALSE(w.toolbar.opened_get());
        EXPECT_TRUE(w.close_request(true));
    }
    client_startup_forget();
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        // The flag and the toolbar are checked separately, because the loaded flag must also have
        // been applied to the control.
        EXPECT_EQ(w.toolbar_shown, 0);
        EXPECT_FALSE(w.toolbar.opened_get());
    }
    client_startup_forget();
    (void)std::system(("printf 'damaged' > '" + world.client + "/tovranag.dat'").c_str());
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        EXPECT_EQ(w.toolbar_shown, 1);
    }
}

// Covers the way from mailboxes to branches and back: the labels and their order, the folder
// behind a branch, and what a click and a double click on a folder do.
TEST_F(MainWindowTest, MailboxBranchesAndTheirCommands)
{
    EmailClient& c = email_client();
    Mailbox* home = c.mailbox_add_by_name(make("Home"));
    home->stock_folders_add();
    String name = make("Projects");
    // Added after the stock folders, so it takes index 6 in the mailbox and comes last in the
    // tree.
    ASSERT_NE(home->folder_add(name), nullptr);
    Mailbox* work = c.mailbox_add_by_name(make("Work"));
    work->stock_folders_add();
    // Mailboxes made before the start-up stand for those client.dat lists.
    MainWindow w;
    ASSERT_TRUE(w.create());
    TreeControlBranch* mailboxes = w.tree.main.at(1);
    ASSERT_EQ(mailboxes->children_get().count(), 2);
    TreeControlBranch* own = mailboxes->children_get().at(0);
    EXPECT_EQ(branch_text(own), "Home [0/0]");
    std::string under;
    for (int i = 0; i < own->children_get().count(); ++i)
        under += branch_text(own->children_get().at(i)) + ";";
    EXPECT_EQ(under, "Outbox [0];Trash [0];Sent [0];Spam [0];Quarantine [0];Projects [0];");
    // Each branch leads back to its folder.
    EXPECT_EQ(w.folder_for_branch(own), home->folders.at(0));
    // The inbox, folder 0, has no child branch of its own because the mailbox's branch stands for
    // it. Child branches are therefore one behind the folder list: child 5 is folder 6,
    // "Projects".
    EXPECT_EQ(w.folder_for_branch(own->children_get().at(5)), home->folders.at(6));
    // "Contacts" has no folder behind it, so callers must be ready for null.
    EXPECT_EQ(w.folder_for_branch(w.tree.main.at(0)), nullptr);

    // A double click on a folder branch opens its properties; any other
    // selection shows its pane.
    TreeControlBranch* trash = own->children_get().at(1);
    // The single click creates the pane and shows the folder, but sends no command; the check on
    // g_commands would otherwise mix it up with the double click below.
    EXPECT_TRUE(w.tree.branch_select(trash, 0, TREE_EVENT_MOUSE));
    EXPECT_TRUE(g_commands.empty());
    ASSERT_TRUE(w.mailbox_pane);
    EXPECT_EQ(w.mailbox_pane->folder, home->folders.at(FOLDER_KIND_TRASH));
    EXPECT_TRUE(w.mailbox_pane->shown);
    EXPECT_TRUE(w.tree_event_after(&w.tree, TREE_EVENT_DOUBLE_CLICK, trash, nullptr, 0));
    EXPECT_EQ(g_commands, std::vector<int32_t>{COMMAND_FOLDER_PROPERTIES});
}

// A client.dat that lists two mailboxes, one with a CJK name and one
// locked at start-up: both show, the locked one as " [locked]".
TEST_F(MainWindowTest, ClientDatMailboxesShowTheirBranches)
{
    const char* names[] = {"受信箱 東京", "Locked"};
    for (const char* n : names) {
        const std::string folder = world.client + "/" + n;
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        // A short-lived mailbox whose only purpose is to write mailbox.dat into its folder. It is
        // gone at the end of the loop's turn, so the start-up below has to read the name and lock
        // setting from disk.
        Mailbox m;
        m.name = make(n);
        // A path outside ASCII goes as the marked UTF-8 form.
        m.folder_set(make("|" + folder));
        m.stock_folders_add();
        m.lock_at_startup = std::string(n) == "Locked" ? 1 : 0;
        (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
        ASSERT_EQ(::access((folder + "/mailbox.dat").c_str(), F_OK), 0);
    }
    {
        GlobFile g;
        ASSERT_TRUE(g.open((world.client + "/client.dat").c_str(), false));
        // The list lives in record 0: a count in NumInboxes, then the entries Inbox1, Inbox2 and
        // so on, numbered from 1. The count has to match the entries written here.
        ASSERT_TRUE(g.record_select(0));
        int n = 2;
        ASSERT_TRUE(g.exchange_int("NumInboxes", n));
        // The list holds folders: outside ASCII in the marked UTF-8 form.
        String a = make(std::string("|") + names[0]), b = make(names[1]);
        ASSERT_TRUE(g.exchange_string("Inbox1", a));
        ASSERT_TRUE(g.exchange_string("Inbox2", b));
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
    // For a look at it on a display: the world's data folder kept there.
    if (const char* keep = std::getenv("OSTREL_KEEP_CLIENT_WORLD"))
        (void)std::system(("rm -rf '" + std::string(keep) + "' && cp -a '" + world.data + "' '" + keep + "'").c_str());
    MainWindow w;
    ASSERT_TRUE(w.create());
    TreeControlBranch* mailboxes = w.tree.main.at(1);
    ASSERT_EQ(mailboxes->children_get().count(), 2);
    // Compared as UTF-16, because branch_text would turn each of these characters into "?".
    EXPECT_EQ(mailboxes->children_get().at(0)->name, u"受信箱 東京");
    EXPECT_EQ(mailboxes->children_get().at(0)->label_suffix, " [0/0]");
    EXPECT_EQ(branch_text(mailboxes->children_get().at(1)), "Locked [locked]");
    // The second list entry is index 1, and 3 is the state of a mailbox that was locked at
    // start-up.
    EXPECT_EQ(email_client().mailbox_at(1)->mailbox_state(), 3);
}

// Writes a menu as one string, with "-" for a separator and ";" after each entry. Searching for
// "Send all;-;Copy branch path;" thus checks three neighbours and their order at once, and the
// closing ";" keeps a text from matching the start of a longer one.
std::string menu_texts(const Menu& m)
{
    std::string s;
    for (int i = 0; i < m.count(); ++i) {
        const MenuOption* o = m.at(i);
        s += o->is_separator() ? std::string("-") : text(o->text);
        s += ";";
    }
    return s;
}

// Two mailboxes are the smallest set in which one can only move down and the other only move up.
// The table names one text a menu must have and one it must lack for each kind of branch.
TEST_F(MainWindowTest, BranchContextMenus)
{
    EmailClient& c = email_client();
    for (const char* n : {"First", "Last"}) {
        Mailbox* m = c.mailbox_add_by_name(make(n));
        m->stock_folders_add();
    }
    MainWindow w;
    ASSERT_TRUE(w.create());
    TreeControlBranch* mailboxes = w.tree.main.at(1);
    struct Case {
        const char* name;
        TreeControlBranch* branch;
        const char* has;
        const char* lacks;
    };
    const Case cases[] = {
        {"first mailbox", mailboxes->children_get().at(0), "Move mailbox down;", "Move mailbox up;"},
        {"last mailbox", mailboxes->children_get().at(1), "Move mailbox up;", "Move mailbox down;"},
        {"a folder", mailboxes->children_get().at(0)->children_get().at(0), "Send all;-;Copy branch path;",
         "Compose;"},
        {"Mailboxes", mailboxes, "Create mailbox;", "Copy branch path;"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // control_menu_extend gets the tree and not a branch, so the menu depends on what is
        // selected; the selection has to be made first.
        ASSERT_TRUE(w.tree.branch_select(k.branch, 0, TREE_EVENT_PROGRAM));
        Menu menu;
        w.control_menu_extend(&w.tree, menu);
        const std::string texts = menu_texts(menu);
        EXPECT_NE(texts.find(k.has), std::string::npos) << texts;
        EXPECT_EQ(texts.find(k.lacks), std::string::npos) << texts;
    }
    // A locked mailbox offers only to be unlocked.
    ASSERT_TRUE(c.mailbox_at(1)->mailbox_state_set(MAILBOX_LOCKED));
    // The loop ended with "Mailboxes" selected, so the locked mailbox has to be selected again
    // before its menu is built.
    ASSERT_TRUE(w.tree.branch_select(mailboxes->children_get().at(1), 0, TREE_EVENT_PROGRAM));
    Menu menu;
    w.control_menu_extend(&w.tree, menu);
    // The whole text is compared here, not a part, to show that nothing else is offered. The tab
    // stands between the caption and its hint and belongs to the entry's text.
    EXPECT_EQ(menu_texts(menu), "Unlock\tDbl Clk;-;Copy branch path;");
}

// A damaged client.dat: the window still comes up, the user is told, and
// the file is left as it was for its owner to recover.
TEST_F(MainWindowTest, DamagedClientDatIsToldAndKept)
{
    // The start-up has not run yet, so the folder is made by hand to hold the damaged file.
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    const std::string path = world.client + "/client.dat";
    ASSERT_EQ(std::system(("printf 'not a settings file' > '" + path + "'").c_str()), 0);
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        EXPECT_EQ(w.tree.main.count(), 3);
        ASSERT_FALSE(g_boxes.empty());
        // rfind with position 0 can only match at the very start, so this is a prefix test on the
        // title that quiet_box recorded.
        EXPECT_EQ(g_boxes[0].rfind("Error: ", 0), 0u) << g_boxes[0];
        // The close is part of the test: saving on the way out must not overwrite the damaged file
        // either.
        EXPECT_TRUE(w.close_request(true));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "not a settings file");
}

TEST_F(MainWindowTest, PowerEventsAndSessionEnd)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    struct Step {
        uint32_t event;
        uint8_t suspended;
        uint32_t ticks_added;
    };
    // The steps build on each other. Event 4 sets the suspended flag and runs the main tick once,
    // while 18, 2 and 7 leave the flag at 0 and add no tick. The second 4 shows that the client
    // can be suspended again, and the final 7 that clearing an already clear flag is harmless.
    const Step steps[] = {{4, 1, 1}, {18, 0, 0}, {4, 1, 1}, {2, 0, 0}, {7, 0, 0}};
    for (const Step& s : steps) {
        const uint32_t before = w.main_ticks;
        w.on_power_event(s.event);
        EXPECT_EQ(c.suspended, s.suspended) << s.event;
        EXPECT_EQ(w.main_ticks - before, s.ticks_added) << s.event;
    }
    // The session's end is not a request here: asked whether it may end,
    // the window asks the client nothing and says yes.
    g_close_allowed = false;
    EXPECT_TRUE(w.query_end_session());
    // Being asked is not yet the end, so the timers and the client must still be running in case
    // the session goes on.
    EXPECT_TRUE(w.timers_running);
    EXPECT_TRUE(email_client().running);
}

// main_key_command is tested as a plain table first, then one key goes through a real window to
// show that the result reaches the command sink.
TEST_F(MainWindowTest, KeysOfTheMainWindow)
{
    struct Case {
        uint32_t key, modifiers;
        int32_t command;
    };
    // A command of 0 means that the key is not taken. The modifiers must match exactly: KEY_F4
    // gives 16410 alone, 16489 with 1 and nothing with 2, and KEY_F1 + 9 answers to 6 but not to 2
    // alone.
    const Case cases[] = {
        {KEY_F4, 0, 16410},     {KEY_F4, 1, 16489},      {KEY_F5, 0, 16435},  {KEY_F6, 0, 16434},
        {KEY_F7, 0, 16322},     {KEY_F1 + 7, 2, 11182},  {KEY_F1 + 7, 0, 11173}, {KEY_F1 + 7, 1, 11090},
        {KEY_F1 + 8, 2, 16415}, {KEY_F1 + 8, 0, 16460},  {KEY_F1 + 8, 1, 16511}, {KEY_F1 + 9, 6, 16470},
        {KEY_END, 4, 16464},    {KEY_END, 0, 0},         {KEY_F4, 2, 0},      {KEY_F1 + 9, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(main_key_command(c.key, c.modifiers), c.command) << std::hex << c.key << " " << c.modifiers;
    MainWindow w;
    ASSERT_TRUE(w.create());
    EXPECT_TRUE(w.key_press(KEY_F5, 0));
    EXPECT_EQ(g_commands, std::vector<int32_t>{16435});
}

} // namespace

// A move's "Go to destination folder" selects the target's branch, a
// nested folder's too (its parents unfurled), and the pane shows it.
TEST_F(MainWindowTest, GoToDestinationSelectsTheFoldersBranch)
{
    EmailClient& c = email_client();
    Mailbox* home = c.mailbox_add_by_name(make("Home"));
    home->stock_folders_add();
    String name = make("Projects");
    MailboxControl* projects = home->folder_add(name);
    ASSERT_NE(projects, nullptr);
    String deep = make("Deep");
    // A folder below "Projects" whose branch can only be selected once its parents are open.
    MailboxControl* nested = projects->subfolder_add(deep, true);
    ASSERT_NE(nested, nullptr);
    MainWindow w;
    ASSERT_TRUE(w.create());
    // Covers a stock folder, a nested one and the inbox, which is shown by the mailbox's own
    // branch. The inbox comes last, and the check after the loop counts on it being the selection.
    for (MailboxControl* target : {home->folders.at(FOLDER_KIND_SENT), nested, home->folders.at(FOLDER_KIND_INBOX)}) {
        // Called the way the move code does it, not on the window directly, so it also shows that
        // create() connected the window to this interface.
        delete_ui().folder_go(*target);
        ASSERT_NE(w.tree.selected_get(), nullptr);
        EXPECT_EQ(w.folder_for_branch(w.tree.selected_get()), target) << target->name.data;
        ASSERT_TRUE(w.mailbox_pane);
        EXPECT_EQ(w.mailbox_pane->folder, target);
    }
    // A folder the tree does not show leaves the selection alone.
    MailboxControl stray;
    // The folder belongs to no mailbox, so no branch can match; the answer is false and the
    // earlier selection stays.
    EXPECT_FALSE(w.folder_branch_select(stray));
    EXPECT_EQ(w.folder_for_branch(w.tree.selected_get()), home->folders.at(FOLDER_KIND_INBOX));
}

// The tree's counts and the title follow a delete, a move and a read mark
// at once, without waiting for a receive.
TEST_F(MainWindowTest, CountsAndTitleFollowMovesDeletesAndMarks)
{
    EmailClient& c = email_client();
    Mailbox* home = c.mailbox_add_by_name(make("Home"));
    // Gives the mailbox a place on disk inside the test's world, since this test stores real
    // messages.
    home->folder_set(make((world.root + "/home").c_str()));
    home->stock_folders_add();
    (void)home->mailbox_state_set(MAILBOX_IDLE);
    // The labels take their numbers from this hook, so here they come from what the stores really
    // hold. The old hook is put back at the end of the test.
    const FolderCountsFn old_counts = folder_counts_set(folder_store_counts);
    // Answers the move's folder question without a display: it fills the window's tree as the
    // dialog would, then picks Spam by its path. The lambda captures nothing, which lets it serve
    // as a plain function pointer.
    const MoveChooseFn old_choose = move_choose_set([](TreeChoiceWindow& window, const char* preselected) {
        window.prepare(nullptr, preselected, 0);
        return window.tree.path_select("Home\\Spam", 0);
    });
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        // The store folders have to exist before message_add can write into them.
        for (int i = 0; i < home->folders.count; ++i)
            ASSERT_EQ(std::system(("mkdir -p '" + text(home->folders.at(i)->store->folder) + "'").c_str()), 0);
        MailboxControl& inbox = *home->folders.at(FOLDER_KIND_INBOX);
        for (int i = 0; i < 5; ++i) {
            String t = make(("Subject: m" + std::to_string(i) + "\r\n\r\nBody\r\n").c_str());
            ASSERT_EQ(inbox.store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
        }
        // What a receive does: the lists are counted again.
        w.labels_update(true);
        TreeControlBranch* own = static_cast<TreeControlBranch*>(home->branch);
        // Joins the mailbox's label, its folders' labels and the window title into one string, so
        // one comparison catches a change in any of them, including a count that should have
        // stayed.
        auto labels = [&] {
            std::string s = branch_text(own);
            for (int i = 0; i < own->children_get().count(); ++i)
                s += ";" + branch_text(own->children_get().at(i));
            return s + ";" + text(w.title);
        };
        const std::string app = std::string(" ") + program_product_info.product_name;
        // The first number is unread and the second the total. Five new messages give "Home [5/5]"
        // and "[5]" in the title.
        EXPECT_EQ(labels(), "Home [5/5];Outbox [0];Trash [0];Sent [0];Spam [0];Quarantine [0];[5]" + app);
        ASSERT_TRUE(w.folder_branch_select(inbox));
        MailboxPane& pane = *w.mailbox_pane;
        struct Step {
            const char* what;
            std::vector<int> select;
            std::string after;
        };
        // The steps build on each other. Deleting two of five leaves 3/3 and puts 2 in Trash;
        // moving one leaves 2/2 and puts 1 in Spam; reading one leaves 1/2, so only the unread
        // number and the title drop.
        const Step steps[] = {
            {"delete", {0, 1}, "Home [3/3];Outbox [0];Trash [2];Sent [0];Spam [0];Quarantine [0];[3]" + app},
            {"move", {0}, "Home [2/2];Outbox [0];Trash [2];Sent [0];Spam [1];Quarantine [0];[2]" + app},
            {"read", {0}, "Home [1/2];Outbox [0];Trash [2];Sent [0];Spam [1];Quarantine [0];[1]" + app},
        };
        for (const Step& step : steps) {
            // Selection goes by position in the list, and positions shift when messages leave, so
            // the old selection is dropped before each step.
            pane_selection_clear(pane);
            for (int index : step.select)
                pane_select_set(pane, index, true);
            const std::string what = step.what;
            if (what == "delete") {
                PaneSelection selection(pane);
                ASSERT_TRUE(selected_delete(inbox, selection, REMOVE_TO_TRASH));
            } else if (what == "move") {
                PaneSelection selection(pane);
                ASSERT_TRUE(move_command(inbox, selection) > 0);
            } else {
                ASSERT_TRUE(read_state_set(inbox, step.select[0], READ_STATE_READ));
            }
            // labels_update is not called between the steps: the commands themselves must have
            // brought the labels up to date.
            EXPECT_EQ(labels(), step.after) << step.what;
        }
    }
    (void)move_choose_set(old_choose);
    (void)folder_counts_set(old_counts);
}

namespace {

// Another instance reaches the main window with compose requests, message
// files and the request to come to the front only.
TEST(InstanceCommands, OnlyComposeAndOpenReachTheMainWindow)
{
    using ostrel::instance_command_allowed;
    const char* main = ostrel::CLIENT_MAIN_WINDOW_CLASS;
    EXPECT_TRUE(instance_command_allowed(main, 16410));
    EXPECT_TRUE(instance_command_allowed(main, 16517));
    EXPECT_TRUE(instance_command_allowed(main, 0));
    // 16435 is what KEY_F5 sends inside the window, yet it is refused here: a command that the
    // user may give from the keyboard is not thereby open to another instance.
    for (uint32_t refused : {16437u, 16026u, 11140u, 16435u, 1u})
        EXPECT_FALSE(instance_command_allowed(main, refused)) << refused;
    // The same 16437 that was just refused passes for another window class, so the limit is tied
    // to the main window's class.
    EXPECT_TRUE(instance_command_allowed("Korvex Window/W", 16437));
}

} // namespace
