// The mailbox commands headless: the mailboxes live in a fresh data folder,
// the navigation tree is a tree control without a window, and a test host
// answers the questions and records the boxes.

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/main_timer.h"
#include "controls/tree/kx_tree.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_choice_windows.h"

#include "tests/client/support/client_world.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/locale_keeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

// Goes by the length, so a zero byte inside the text is kept.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }

// Gives back the status of std::system, 0 when the command succeeded. Callers put paths in single
// quotes, so a path may hold spaces but no single quote.
int run(const std::string& command) { return std::system(command.c_str()); }

// Writes one byte, replacing what the file held. The folder must exist already; a failed open goes
// unnoticed here and shows up later as a file missing from a listing.
void touch(const std::string& path)
{
    std::ofstream out(path);
    out << "x";
}

// Every file and folder under root, relative, sorted by their bytes ("d/"
// for a folder): here, not by sort(1), whose order follows the locale.
std::vector<std::string> listing(const std::string& root)
{
    std::vector<std::string> out;
    // find does not follow links by default, so a link to a folder is printed without the slash
    // and nothing under it is listed. A missing root makes cd fail quietly, which gives an empty
    // listing just as an empty folder does.
    FILE* p = ::popen(
        ("cd '" + root + "' 2>/dev/null && find . -mindepth 1 \\( -type d -printf '%P/\\n' \\) -o -printf '%P\\n'").c_str(),
        "r");
    if (!p)
        return out;
    char line[4096];
    // Reads up to 4095 characters at a time, so a longer path would come out as two entries.
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        out.push_back(s);
    }
    ::pclose(p);
    // Byte order puts capitals before small letters: "Trash/" comes before "m1.eml". The expected
    // lists in the tests are written in this order.
    std::sort(out.begin(), out.end());
    return out;
}

// A client host with a made-up clock. Time moves on only when pump is called, so code that waits
// by pumping gets past its wait without real delay.
class ClockUi : public ClientUi {
public:
    uint32_t tick = 1000;
    int saves = 0;
    std::vector<std::string> boxes;
    uint32_t now() override { return tick; }
    void pump(uint32_t ms) override { tick += ms; }
    // Counts the call and reports success, since the count is above 0 after the increment.
    bool settings_save() override { return ++saves > 0; }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
    void folder_changed(MailboxControl*) override {}
};

// Answers the mailbox questions from fields that a test sets beforehand, and records what was
// asked. With windows set, the delete, lock, storage and chooser questions go to the base class,
// which shows real windows; passwords and the properties dialog are still answered from the
// queues.
class TestMailboxUi : public MailboxUi {
public:
    // Points at the clock host's list, so the boxes of both hosts land in one list in the order
    // shown. SetUp has to set it before a box can come up.
    std::vector<std::string>* boxes = nullptr;
    MailboxDeleteAnswer delete_answer;
    int delete_asked = 0;
    bool lock_answer = true;
    bool always_ask_answer = true;
    int lock_asked = 0;
    std::deque<const char*> passwords; // null: Cancel
    std::vector<std::string> prompts;
    // Each call of the properties dialog: false answers Cancel.
    std::deque<std::function<bool(Mailbox&)>> dialogs;
    // Unless a test chooses otherwise, a storage question is answered with abort and no files are
    // moved.
    int storage_choice = STORAGE_ABORT;
    int relayouts = 0;
    int sounds = 0;
    // Below 0 the chooser accepts the entry it was offered as preselected.
    int chosen = -1;
    // The questions' own windows are shown (and answered by the test).
    bool windows = false;

    WindowBase* owner() override { return nullptr; }
    void message_show(const char* title, const char* text) override { boxes->push_back(std::string(title) + "|" + text); }
    void hand_sound() override { ++sounds; }
    // The count goes up in both modes, so it tells whether the question was asked even when a real
    // window answers it.
    MailboxDeleteAnswer delete_ask(const Mailbox& m) override
    {
        ++delete_asked;
        return windows ? MailboxUi::delete_ask(m) : delete_answer;
    }
    bool lock_confirm(bool& always_ask) override
    {
        ++lock_asked;
        if (windows)
            return MailboxUi::lock_confirm(always_ask);
        // Written for a No as well as a Yes, as the real box can be changed before either button
        // is pressed.
        always_ask = always_ask_answer;
        return lock_answer;
    }
    bool password_ask(const char* title, const char* text, String& value) override
    {
        prompts.push_back(std::string(title) + "|" + text);
        // An empty queue answers Cancel like a null entry does, so code that asks again after a
        // wrong password comes to an end.
        if (passwords.empty())
            return false;
        const char* p = passwords.front();
        passwords.pop_front();
        if (!p)
            return false;
        value = String::from_cstr(p);
        return true;
    }
    bool properties_dialog(Mailbox& m, const String&, int32_t) override
    {
        // With no function left the dialog answers Cancel. A refused change that opens the dialog
        // again therefore ends there, unless the test queued a second function.
        if (dialogs.empty())
            return false;
        // Copied and taken off the queue before the call, so that each opening uses up one entry
        // and the function stays alive while it runs.
        auto d = dialogs.front();
        dialogs.pop_front();
        return d(m);
    }
    int storage_choose(const String& from, const String& to) override
    {
        return windows ? MailboxUi::storage_choose(from, to) : storage_choice;
    }
    int mailbox_choose(const Vector<String, false>& names, int preselected) override
    {
        return windows ? MailboxUi::mailbox_choose(names, preselected) : chosen < 0 ? preselected : chosen;
    }
    void relayout() override { ++relayouts; }
    void input_discard() override {}
};

// The mailboxes' world over a test base: the plain one, or the windows'
// world where the questions' own windows are shown and answered.
template <class Base> class MailboxWorld : public Base {
protected:
    // Declared first among the members, so it is destroyed last, after the settings, the hosts and
    // the tree.
    ClientWorld world;
    ClientSettings settings;
    ClockUi clock;
    TestMailboxUi ui;
    TreeControl tree;
    TreeControlBranch* mailboxes = nullptr;

    void SetUp() override
    {
        Base::SetUp();
        settings.controls_build(nullptr);
        // The client is one object shared by all tests in the program. This comes before the
        // pointers are set, because it also sets them to null.
        clear_client();
        EmailClient& c = email_client();
        c.settings = &settings;
        c.running = 1;
        c.navigation_tree = &tree;
        ui.boxes = &clock.boxes;
        (void)client_ui_set(&clock);
        (void)mailbox_ui_set(&ui);
        mailboxes = tree.branch_add("Mailboxes", nullptr, TREE_ADD_FROM_MAIN | TREE_ADD_UNFURLED);
    }
    void TearDown() override
    {
        // The client must let go of its mailboxes, the settings and the tree while these members
        // still exist. The two hosts are taken out next for the same reason.
        clear_client();
        (void)client_ui_set(nullptr);
        (void)mailbox_ui_set(nullptr);
        Base::TearDown();
    }
    // Leaves the client with no mailboxes, settings or tree and not running. A test that calls
    // this for each row has to set again what the row needs, and has to clear the tree's branches
    // itself.
    static void clear_client()
    {
        EmailClient& c = email_client();
        // Takes the first mailbox until none is left, as the rest move up after each removal.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.navigation_tree = nullptr;
        c.running = c.closing = 0;
    }

    // An idle mailbox with its six stock folders on disk and its branches
    // keyed as the main window keys them.
    Mailbox* mailbox(const char* name)
    {
        EmailClient& c = email_client();
        Mailbox* m = c.mailbox_add_by_name(String::from_cstr(name));
        const std::string dir = world.root + "/" + name;
        m->folder_set(make(dir));
        m->email = String::from_format("%s@example.org", name);
        m->stock_folders_add();
        EXPECT_EQ(run("mkdir -p '" + dir + "'"), 0);
        // Folder 0 is the mailbox itself and has its own branch; 1 is the Outbox and 2 the Trash.
        // Folders from 1 on become child branches, so child k stands for folder k + 1.
        for (int i = 0; i < m->folders.count; ++i)
            EXPECT_EQ(run("mkdir -p '" + str(folder_directory(m->folders.at(i))) + "'"), 0);
        const int index = c.mailbox_index(m);
        TreeControlBranch* own = tree.branch_add(name, mailboxes, 0);
        m->branch = own;
        // The key is "<mailbox index>/<folder index>": for the second mailbox, "1/0" is its own
        // branch and "1/1" its Outbox. The index is read after the mailbox was added, so it is its
        // place in the list.
        own->data = std::to_string(index) + "/0";
        for (int i = 1; i < m->folders.count; ++i) {
            TreeControlBranch* b = tree.branch_add(m->folders.at(i)->name.data, own, 0);
            b->data = std::to_string(index) + "/" + std::to_string(i);
        }
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
    // An ASSERT here leaves just this helper. The failure is recorded, but the calling test goes
    // on.
    void select(Mailbox* m) { ASSERT_TRUE(tree.branch_select(static_cast<TreeControlBranch*>(m->branch), 0, 0)); }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        const EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count; ++i)
            out.push_back(str(c.mailbox_at(i)->name));
        return out;
    }
    std::vector<std::string> branch_names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < mailboxes->children_get().count(); ++i) {
            const std::u16string& n = mailboxes->children_get().at(i)->name;
            // Each UTF-16 unit is cut to one char, which is right for the ASCII names used here.
            out.push_back(std::string(n.begin(), n.end()));
        }
        return out;
    }
};

using MailboxCommandsTest = MailboxWorld<::testing::Test>;

// --- Delete ---

TEST_F(MailboxCommandsTest, DeleteKeepsOrRemovesOnlyTheNamedFiles)
{
    // The first row removes the mailbox from the client but no file. Deleting email takes the mail
    // files, the summaries and the folders this leaves empty; Trash stays because of its
    // notes.txt. Deleting settings takes mailbox.dat, its backup and propdlg.dat. notes.txt in the
    // mailbox's folder survives each row.
    struct Case {
        bool email, settings;
        std::vector<std::string> left; // under the mailbox's folder afterwards
    } cases[] = {
        {false, false,
         {"Outbox/", "Outbox/email summaries.dat", "Outbox/m2.msg", "Quarantine/", "Sent/", "Spam", "Trash/",
          "Trash/notes.txt", "email summaries.dat", "m1.eml", "mailbox.dat", "mailbox.dat.bk1", "notes.txt",
          "propdlg.dat"}},
        {true, true, {"Spam", "Trash/", "Trash/notes.txt", "notes.txt"}},
        {true, false, {"Spam", "Trash/", "Trash/notes.txt", "mailbox.dat", "mailbox.dat.bk1", "notes.txt", "propdlg.dat"}},
    };
    // Under the world's locale and under a German one: what is deleted and
    // what the boxes say follow no locale.
    const std::string skipped = test_support::under_locales({"de_DE.UTF-8"}, [&](const char* name) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + std::to_string(k.email) +
                         std::to_string(k.settings));
            // Each row starts from an empty client and tree, and so does each further locale,
            // since the whole table runs once per locale.
            clear_client();
            tree.branch_children_clear(mailboxes);
            email_client().settings = &settings;
            email_client().navigation_tree = &tree;
            email_client().running = 1;
            (void)run("rm -rf '" + world.root + "/Work' '" + world.root + "/outside'");
            // A second mailbox that must come through untouched and that takes over as the
            // default.
            Mailbox* keep = mailbox("Home");
            Mailbox* m = mailbox("Work");
            // The default names the mailbox about to go, so the deletion has to pass it on. It
            // reads "Home" afterwards.
            settings.find("DefaultInbox")->text_set(make("Work"));
            const std::string dir = world.root + "/Work";
            for (const char* f : {"m1.eml", "mailbox.dat", "email summaries.dat", "mailbox.dat.bk1", "propdlg.dat",
                                  "notes.txt", "Outbox/m2.msg", "Outbox/email summaries.dat", "Trash/notes.txt"})
                touch(dir + "/" + f);
            // The backup as old as the file: the settings' save then makes no
            // second copy (whether the two writes above fell in one tick of the
            // file system's clock would decide it otherwise).
            ASSERT_EQ(run("touch -r '" + dir + "/mailbox.dat' '" + dir + "/mailbox.dat.bk1'"), 0);
            // The Spam folder is a link out of the data folder: never entered.
            ASSERT_EQ(run("mkdir -p '" + world.root + "/outside' && rmdir '" + dir + "/Spam' && ln -s '" + world.root +
                          "/outside' '" + dir + "/Spam'"),
                      0);
            // Named like a mail file, so it would be deleted if the link were followed.
            touch(world.root + "/outside/kept.eml");
            clock.saves = 0;
            select(m);
            ui.delete_answer = {true, k.email, k.settings};
            mailbox_delete(selected_mailbox());
            // The counter is not reset between rows, so it is only checked to be above 0.
            EXPECT_EQ(ui.delete_asked > 0, true);
            // The files left are listed; the link is left as it is.
            EXPECT_EQ(listing(dir), k.left);
            EXPECT_EQ(listing(world.root + "/outside"), std::vector<std::string>{"kept.eml"});
            EXPECT_EQ(names(), std::vector<std::string>{"Home"});
            EXPECT_EQ(branch_names(), std::vector<std::string>{"Home"});
            EXPECT_EQ(str(settings.text("DefaultInbox")), "Home");
            // One save for the whole deletion, although both the mailbox list and the default
            // changed.
            EXPECT_EQ(clock.saves, 1);
            EXPECT_EQ(keep->mailbox_state(), MAILBOX_IDLE);
        }
    });
    // Reached after the rows of the locales that could be used have run. The skip makes it visible
    // that some were left out.
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out:" << skipped;
}

TEST_F(MailboxCommandsTest, DeleteCancelledChangesNothing)
{
    Mailbox* m = mailbox("Work");
    touch(world.root + "/Work/m1.eml");
    // Both boxes are ticked but the question itself is answered No, so the ticks must count for
    // nothing.
    ui.delete_answer = {false, true, true};
    mailbox_delete(m);
    EXPECT_EQ(ui.delete_asked, 1);
    EXPECT_EQ(names(), std::vector<std::string>{"Work"});
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    EXPECT_EQ(listing(world.root + "/Work").size(), 6u); // m1.eml and the five folders: mailbox.dat not written
}

// --- Lock and unlock ---

TEST_F(MailboxCommandsTest, UnlockComparesThePasswordExactly)
{
    // A wrong password shows a box and asks again; Cancel ends the asking without a box. So
    // {"secret", Cancel} gives one box and stays locked, while {"SECRET", "Secret"} gives one box
    // and unlocks. Case counts in the comparison.
    struct Case {
        std::vector<const char*> answers;
        bool result;
        int wrong_boxes;
    } cases[] = {
        {{"secret", nullptr}, false, 1},
        {{nullptr}, false, 0},
        {{"SECRET", "Secret"}, true, 1},
        {{"Secret"}, true, 0},
    };
    for (const Case& k : cases) {
        clear_client();
        tree.branch_children_clear(mailboxes);
        email_client().settings = &settings;
        email_client().navigation_tree = &tree;
        email_client().running = 1;
        Mailbox* m = mailbox("Work");
        m->mailbox_password = make("Secret");
        // Locks directly, without the question, so that the toggle below takes the unlocking path.
        ASSERT_TRUE(mailbox_lock(m));
        // Cleared after the lock, so that the boxes and prompts counted below come from the
        // unlocking alone.
        clock.boxes.clear();
        ui.prompts.clear();
        // Replaces the whole queue, so no answer of an earlier row is left in it.
        ui.passwords.assign(k.answers.begin(), k.answers.end());
        EXPECT_EQ(mailbox_lock_toggle(m), k.result);
        EXPECT_EQ(m->mailbox_state(), k.result ? MAILBOX_IDLE : MAILBOX_LOCKED);
        EXPECT_EQ(int(clock.boxes.size()), k.wrong_boxes);
        for (const std::string& b : clock.boxes)
            EXPECT_EQ(b, "Password Incorrect|That is not the correct password.");
        ASSERT_FALSE(ui.prompts.empty());
        EXPECT_EQ(ui.prompts[0], "Unlock Mailbox|Please enter the password for the Mailbox \"Work\".");
    }
}

TEST_F(MailboxCommandsTest, LockingABusyMailboxShowsTheBusyBox)
{
    Mailbox* m = mailbox("Work");
    // With the question turned off, the toggle goes straight to the lock, and the busy state is
    // the one thing that can stop it.
    settings.find("ConfirmLock")->checked_set(false);
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY));
    select(m);
    EXPECT_FALSE(mailbox_lock_toggle(m));
    EXPECT_EQ(m->mailbox_state(), MAILBOX_BUSY);
    EXPECT_EQ(clock.boxes, std::vector<std::string>{
                               "Error|The mailbox is busy.  Please wait for it to complete the operation."});
    EXPECT_EQ(ui.lock_asked, 0);
}

TEST_F(MailboxCommandsTest, LockQuestionWritesItsBoxBack)
{
    // The box is stored whatever the answer: {false, false} leaves the mailbox idle but still
    // turns ConfirmLock off. The selection moves and the branch counts as locked only after a Yes.
    struct Case {
        bool yes, always;
        int32_t state;
    } cases[] = {{true, false, MAILBOX_LOCKED}, {false, true, MAILBOX_IDLE}, {false, false, MAILBOX_IDLE}};
    for (const Case& k : cases) {
        clear_client();
        tree.branch_children_clear(mailboxes);
        email_client().settings = &settings;
        email_client().navigation_tree = &tree;
        email_client().running = 1;
        Mailbox* m = mailbox("Work");
        TreeControlBranch* own = static_cast<TreeControlBranch*>(m->branch);
        // A folder of the mailbox is on show: locking goes to its own branch.
        ASSERT_TRUE(tree.branch_select(own->children_get().at(0), 0, 0));
        // Set again for each row, because a row with the box cleared leaves it off and the next
        // would not be asked.
        settings.find("ConfirmLock")->checked_set(true);
        ui.lock_answer = k.yes;
        ui.always_ask_answer = k.always;
        EXPECT_EQ(mailbox_lock_toggle(m), k.yes);
        EXPECT_EQ(m->mailbox_state(), k.state);
        EXPECT_EQ(settings.checked("ConfirmLock"), k.always);
        EXPECT_EQ(tree.selected_get() == own, k.yes);
        EXPECT_TRUE(branch_is_locked_mailbox(own) == k.yes);
    }
}

TEST_F(MailboxCommandsTest, LockWithoutSelectionAsksForOne)
{
    (void)mailbox("Work");
    // A mailbox exists but its branch is not selected, so the command asks for a selection instead
    // of falling back on the one mailbox there is.
    mailbox_lock_toggle_selected();
    EXPECT_EQ(clock.boxes, std::vector<std::string>{"Lock/Unlock Mailbox|You must select a Mailbox first."});
    EXPECT_FALSE(mailbox_lock_toggle(nullptr));
    // One sound over both calls. The null mailbox is refused with false.
    EXPECT_EQ(ui.sounds, 1);
}

// --- Properties: rename ---

TEST_F(MailboxCommandsTest, RenameToAnotherMailboxsNameIsRefused)
{
    Mailbox* m = mailbox("Work");
    (void)mailbox("Home");
    settings.find("DefaultInbox")->text_set(make("Work"));
    std::vector<std::string> seen;
    // The first opening renames to a name already taken and answers OK. After the box the dialog
    // opens again, and the second function notes that the name is back to "Work" before it
    // cancels. Without that second entry the restored name would go unseen.
    ui.dialogs.push_back([&](Mailbox& x) {
        x.name = make("Home");
        return true;
    });
    ui.dialogs.push_back([&](Mailbox& x) {
        seen.push_back(str(x.name));
        return false;
    });
    EXPECT_FALSE(mailbox_properties(make("Work"), String(), 0));
    EXPECT_EQ(seen, std::vector<std::string>{"Work"});
    EXPECT_EQ(clock.boxes, std::vector<std::string>{"Rename Mailbox|There is already a mailbox named \"Home\"."});
    EXPECT_EQ(names(), (std::vector<std::string>{"Work", "Home"}));
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    // The default follows a rename that succeeds, not one that was refused.
    EXPECT_EQ(str(settings.text("DefaultInbox")), "Work");
}

TEST_F(MailboxCommandsTest, RenameFollowsInTheTreeAndTheDefault)
{
    Mailbox* m = mailbox("Work");
    (void)mailbox("Home");
    settings.find("DefaultInbox")->text_set(make("Work"));
    ui.dialogs.push_back([&](Mailbox& x) {
        x.name = make("Office");
        return true;
    });
    EXPECT_TRUE(mailbox_properties(make("Work"), String(), 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"Office", "Home"}));
    EXPECT_EQ(branch_names(), (std::vector<std::string>{"Office", "Home"}));
    EXPECT_EQ(str(settings.text("DefaultInbox")), "Office");
    // The branch was renamed in place: its key still leads to the same mailbox.
    EXPECT_EQ(mailbox_by_branch(static_cast<TreeControlBranch*>(m->branch)), m);
    EXPECT_EQ(clock.saves, 1);
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
}

TEST_F(MailboxCommandsTest, StorageMoveCarriesTheFiles)
{
    Mailbox* m = mailbox("Work");
    touch(world.root + "/Work/m1.eml");
    touch(world.root + "/Work/Trash/t.eml");
    const std::string target = world.root + "/Moved";
    ui.storage_choice = STORAGE_MOVE;
    ui.dialogs.push_back([&](Mailbox& x) {
        // The dialog changes nothing but the path. The files are carried over after it returns, by
        // the answer to the storage question.
        x.folder_set(make(target));
        return true;
    });
    EXPECT_TRUE(mailbox_properties(make("Work"), String(), 0));
    EXPECT_TRUE(clock.boxes.empty());
    EXPECT_EQ(str(m->folder_absolute()), target);
    // The paths of the single folders must follow the mailbox's folder, or later mail would go to
    // the old place.
    EXPECT_EQ(str(folder_directory(m->folders.at(2))), target + "/Trash");
    const std::vector<std::string> moved = listing(target);
    EXPECT_NE(std::find(moved.begin(), moved.end(), "Trash/t.eml"), moved.end());
    EXPECT_NE(std::find(moved.begin(), moved.end(), "m1.eml"), moved.end());
    // Holds whether the old folder was emptied or removed, as the listing is empty in both cases.
    EXPECT_TRUE(listing(world.root + "/Work").empty());
}

TEST_F(MailboxCommandsTest, StorageRefusalsRestoreTheFolder)
{
    // The first two rows answer the storage question with move, so their refusal must come from
    // the check of the path. The last has a free path and is stopped by the answer alone, which
    // shows no box.
    struct Case {
        std::string folder;
        int choice;
        std::string box;
    } cases[] = {
        {"   ", STORAGE_MOVE, "Error|The Local Storage field cannot be left blank."},
        {"@HOME", STORAGE_MOVE, "Move Mailbox|Another mail folder is already using that Local Storage path."},
        {"/elsewhere-new", STORAGE_ABORT, ""},
    };
    for (const Case& k : cases) {
        clear_client();
        tree.branch_children_clear(mailboxes);
        email_client().settings = &settings;
        email_client().navigation_tree = &tree;
        email_client().running = 1;
        clock.boxes.clear();
        Mailbox* m = mailbox("Work");
        (void)mailbox("Home");
        const std::string old = str(m->folder_absolute());
        // "@HOME" and "/elsewhere-new" are marks for paths inside the data folder; the blank text
        // is passed on as it stands.
        const std::string wanted = k.folder == "@HOME" ? world.root + "/Home" : k.folder == "/elsewhere-new" ? world.root + "/New" : k.folder;
        ui.storage_choice = k.choice;
        ui.dialogs.push_back([&](Mailbox& x) {
            // The text is put in the field directly, as typed, so the blanks reach the check.
            x.folder = make(wanted);
            return true;
        });
        // The queue holds one function, so a dialog opened again after a refusal is cancelled and
        // the result is false.
        EXPECT_FALSE(mailbox_properties(make("Work"), String(), 0));
        EXPECT_EQ(str(m->folder_absolute()), old);
        EXPECT_EQ(clock.boxes, k.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.box});
        EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    }
}

TEST_F(MailboxCommandsTest, PropertiesChooserWithOneMailboxAsksNothing)
{
    Mailbox* m = mailbox("Work");
    std::vector<std::string> opened;
    ui.dialogs.push_back([&](Mailbox& x) {
        opened.push_back(str(x.name));
        return false;
    });
    // With a single mailbox its properties open directly, and the dialog's Cancel leaves it idle.
    mailbox_properties_choose();
    EXPECT_EQ(opened, std::vector<std::string>{"Work"});
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    clear_client();
    // The client is running but has no mailboxes, which gives a box instead of a dialog.
    email_client().running = 1;
    mailbox_properties_choose();
    EXPECT_EQ(clock.boxes, std::vector<std::string>{"Mailbox Properties|No mailboxes have yet been created."});
}

// --- Move up and down ---

TEST_F(MailboxCommandsTest, MoveUpAndDown)
{
    // Moving the first one up or the last one down changes nothing; there is no wrap from one end
    // to the other. In between, the mailbox swaps with its neighbour: moving index 2 up turns A,
    // B, C into A, C, B.
    struct Case {
        int index;
        bool up;
        std::vector<std::string> after;
    } cases[] = {
        {0, true, {"A", "B", "C"}},
        {2, false, {"A", "B", "C"}},
        {0, false, {"B", "A", "C"}},
        {2, true, {"A", "C", "B"}},
    };
    for (const Case& k : cases) {
        clear_client();
        tree.branch_children_clear(mailboxes);
        email_client().navigation_tree = &tree;
        email_client().running = 1;
        for (const char* n : {"A", "B", "C"})
            (void)mailbox(n);
        // Taken before the move, since the index may belong to another mailbox afterwards.
        Mailbox* moved = email_client().mailbox_at(k.index);
        mailbox_move(k.up, moved);
        EXPECT_EQ(names(), k.after);
        EXPECT_EQ(branch_names(), k.after);
        // Every branch still leads to its own mailbox's folders.
        const EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count; ++i) {
            Mailbox* m = c.mailbox_at(i);
            auto* own = static_cast<TreeControlBranch*>(m->branch);
            // The branch keys hold mailbox indexes, so a move has to renumber them. When A goes
            // from 0 to 1, a key left at "0/0" would open B's folder under A's name.
            EXPECT_EQ(folder_by_branch(own), m->folders.at(0));
            // Child 1 stands for folder 2, because folder 0 has the mailbox's own branch.
            EXPECT_EQ(folder_by_branch(own->children_get().at(1)), m->folders.at(2));
        }
    }
}

// --- Look-ups ---

TEST_F(MailboxCommandsTest, LookUps)
{
    Mailbox* a = mailbox("A");
    Mailbox* b = mailbox("B");
    // A display name around the address and capitals inside it: the look-up by address must see
    // past both, while the look-up by name compares exactly.
    b->email = make("Bee <Bee@Example.org>");
    EXPECT_EQ(mailbox_find_by_name(make("B")), b);
    EXPECT_EQ(mailbox_find_by_name(make("b")), nullptr);
    // Passes over the mailbox given, so that one can be checked for a clash with the others
    // without finding itself.
    EXPECT_EQ(mailbox_find_by_name_except(make("B"), b), nullptr);
    EXPECT_EQ(mailbox_find_by_address(make("Someone <bee@EXAMPLE.org>")), b);
    EXPECT_EQ(mailbox_find_by_address(make("a@example.org")), a);
    EXPECT_EQ(mailbox_find_by_address(make("no address")), nullptr);
    // Until the test names a default, the first mailbox serves as one.
    EXPECT_EQ(mailbox_default(), a);
    settings.find("DefaultInbox")->text_set(make("B"));
    EXPECT_EQ(mailbox_default(), b);
    auto* own = static_cast<TreeControlBranch*>(b->branch);
    ASSERT_TRUE(tree.branch_select(own->children_get().at(0), 0, 0));
    // With a folder's branch selected, the plain look-up climbs to the mailbox that owns it, while
    // the exact one accepts just the mailbox's own branch and gives null.
    EXPECT_EQ(selected_mailbox(), b);
    EXPECT_EQ(selected_mailbox_exact(), nullptr);
    EXPECT_EQ(folder_pane_current(), b->folders.at(1));
    select(b);
    EXPECT_EQ(selected_mailbox_exact_index(), 1);
    EXPECT_EQ(mailboxes_branch(), mailboxes);
    Vector<String, false> list;
    mailbox_names_list(list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(str(*list.at(1)), "B");
}

TEST_F(MailboxCommandsTest, OrErrorWithoutMailboxes)
{
    // With no mailbox to fall back on, the box is shown and the caller gets null.
    EXPECT_EQ(mailbox_or_error(), nullptr);
    EXPECT_EQ(clock.boxes, std::vector<std::string>{"Error|A new mailbox must first be created."});
}

// --- The Outbox ---

TEST_F(MailboxCommandsTest, OutboxAddModes)
{
    // Each row writes one .eml file to the Outbox; the rows differ in what happens next. Mode 1
    // adds a pending send if send_delay_mode is 1 and none if it is 0. Mode 2 puts an entry in the
    // caller's list. Mode 0 does neither, even with send_delay_mode 1.
    struct Case {
        int mode;
        int32_t send_delay_mode;
        bool with_list;
        int listed, pending;
    } cases[] = {
        {1, 1, false, 0, 1}, {1, 0, false, 0, 0}, {2, 0, true, 1, 0}, {0, 1, false, 0, 0},
    };
    for (const Case& k : cases) {
        clear_client();
        tree.branch_children_clear(mailboxes);
        email_client().settings = &settings;
        email_client().running = 1;
        (void)run("rm -rf '" + world.root + "/Work'");
        Mailbox* m = mailbox("Work");
        m->send_delay_mode = k.send_delay_mode;
        Vector<String, false> list;
        String text = make("From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n");
        // Rows without a list pass null, which is allowed in modes 0 and 1 here.
        EXPECT_TRUE(mailbox_outbox_add(m, text, k.with_list ? &list : nullptr, k.mode));
        EXPECT_EQ(list.count, k.listed);
        EXPECT_EQ(m->pending_sends.count, k.pending);
        const std::vector<std::string> files = listing(str(folder_directory(m->folders.at(1))));
        // Other files in the Outbox, such as summaries, are not counted. The length check comes
        // first because substr would throw for a name shorter than four characters.
        EXPECT_EQ(std::count_if(files.begin(), files.end(),
                                [](const std::string& f) { return f.size() > 4 && f.substr(f.size() - 4) == ".eml"; }),
                  1);
    }
}

// --- The overview caption ---

TEST(MailboxOverviewCaption, Counts)
{
    // The outbox part is dropped when it is 0, so 3 and 0 give "[3]". The unread part stays while
    // the outbox has something, so 0 and 2 give "[0/2]". With both 0 there are no brackets.
    struct Case {
        int unread, outbox;
        const char* caption;
    } cases[] = {
        {0, 0, "Work"}, {3, 2, "Work [3/2]"}, {3, 0, "Work [3]"}, {0, 2, "Work [0/2]"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(str(mailbox_overview_caption(make("Work"), k.unread, k.outbox)), k.caption);
}

// --- The dispatcher ---

TEST_F(MailboxCommandsTest, InstallEnablesTheMailboxCommands)
{
    // The command table is shared by the whole program, so it is reset before the check that the
    // commands are off, and again at the end so that no later test finds them installed.
    client_commands_reset();
    for (int32_t id : {16403, 16406, 16461, 16476, 16477, 16479, 16484})
        EXPECT_FALSE(command_available(id)) << id;
    mailbox_commands_install();
    for (int32_t id : {16403, 16406, 16461, 16476, 16477, 16479, 16484})
        EXPECT_TRUE(command_available(id)) << id;
    (void)mailbox("A");
    (void)mailbox("B");
    // The command acts on the selected mailbox. B is at index 1 and goes before A.
    select(email_client().mailbox_at(1));
    EXPECT_TRUE(main_command_dispatch(16476, 0));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"}));
    client_commands_reset();
}

} // namespace

// --- The questions' own windows, answered as a user would ---

namespace {

// What each message window showed: "<title>|<message>" (the window keeps
// its lines with LF), then its boxes ("[x] text" or "[ ] text") and its
// buttons (a backtick marks an access key).
std::vector<std::string> g_windows;
// Called for each message window as it is shown, once it is recorded. While empty, the window is
// recorded but not answered.
std::function<void(MessageWindow&)> g_answer;

std::string narrow_text(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

void window_shown(MessageWindow& m)
{
    std::string text;
    // The message is held either as UTF-16 units or as raw text, and the wide one is cut to a char
    // per unit, which does for the ASCII messages here.
    if (m.message.wide()) {
        const std::u16string u = m.message.units_get();
        text.assign(u.begin(), u.end());
    } else {
        text = narrow_text(m.message.text_raw_get());
    }
    std::string line = narrow_text(m.title) + "|" + text;
    for (auto& c : m.checkboxes)
        line += std::string(c->is_checked() ? " [x] " : " [ ] ") + narrow_text(c->text);
    for (auto& b : m.buttons)
        line += " <" + narrow_text(b->text) + ">";
    // Recorded before the answer runs, so the line shows the boxes as the window opened with them,
    // not as the test then sets them.
    g_windows.push_back(line);
    if (g_answer)
        g_answer(m);
}

} // namespace

class MailboxQuestionsTest : public MailboxWorld<prompt_world::PromptTest> {
protected:
    void SetUp() override
    {
        // The base builds the client and the host first; the hook goes in last, when a window
        // could be answered.
        MailboxWorld::SetUp();
        ui.windows = true;
        g_windows.clear();
        g_answer = nullptr;
        // The hook is shared by all message windows, so the one before is kept and put back in
        // TearDown.
        previous_hook = MessageWindow::shown_hook_set(window_shown);
    }
    void TearDown() override
    {
        MessageWindow::shown_hook_set(previous_hook);
        g_answer = nullptr;
        MailboxWorld::TearDown();
    }
    // Checks the boxes named by their positions, then presses a button.
    static std::function<void(MessageWindow&)> answer(std::vector<int> boxes, int button)
    {
        // Captures copies, because the function runs later, when the arguments are gone.
        return [boxes, button](MessageWindow& m) {
            // Toggles rather than sets: position 0 ticks "Delete email", which opens empty, but
            // clears "Always ask this question", which opens ticked.
            for (int b : boxes)
                m.checkboxes[size_t(b)]->toggle(0);
            if (button < 0)
                m.controls_key_down(KEY_ESCAPE, 0);
            else
                m.buttons[size_t(button)]->click();
        };
    }
    MessageWindow::ShownHook previous_hook = nullptr;
};

TEST_F(MailboxQuestionsTest, DeleteQuestionsBoxesChooseWhatGoes)
{
    // "neither" takes the mailbox off the list and leaves its files. "both" leaves notes.txt
    // alone: here Spam is a real, empty folder and Trash holds no foreign file, so all five
    // folders go. Cancel must ignore boxes that are already ticked.
    struct Case {
        const char* what;
        std::vector<int> boxes;
        int button; // 0 OK, 1 Cancel
        bool removed;
        std::vector<std::string> left;
    } cases[] = {
        {"neither",
         {},
         0,
         true,
         {"Outbox/", "Outbox/m2.msg", "Quarantine/", "Sent/", "Spam/", "Trash/", "email summaries.dat", "m1.eml",
          "mailbox.dat", "mailbox.dat.bk1", "notes.txt", "propdlg.dat"}},
        {"both", {0, 1}, 0, true, {"notes.txt"}},
        {"both, then Cancel",
         {0, 1},
         1,
         false,
         {"Outbox/", "Outbox/m2.msg", "Quarantine/", "Sent/", "Spam/", "Trash/", "email summaries.dat", "m1.eml",
          "mailbox.dat", "mailbox.dat.bk1", "notes.txt", "propdlg.dat"}},
    };
    // Under the world's locale and under a German one: what is deleted and
    // what the boxes say follow no locale.
    const std::string skipped = test_support::under_locales({"de_DE.UTF-8"}, [&](const char* name) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + k.what);
            clear_client();
            tree.branch_children_clear(mailboxes);
            email_client().settings = &settings;
            email_client().navigation_tree = &tree;
            email_client().running = 1;
            (void)run("rm -rf '" + world.root + "/Work'");
            g_windows.clear();
            Mailbox* m = mailbox("Work");
            const std::string dir = world.root + "/Work";
            for (const char* f : {"m1.eml", "mailbox.dat", "mailbox.dat.bk1", "email summaries.dat", "propdlg.dat",
                                  "notes.txt", "Outbox/m2.msg"})
                touch(dir + "/" + f);
            // As old as the file: no second copy at the settings' save.
            ASSERT_EQ(run("touch -r '" + dir + "/mailbox.dat' '" + dir + "/mailbox.dat.bk1'"), 0);
            g_answer = answer(k.boxes, k.button);
            mailbox_delete(m);
            // An ASSERT, as the next check reads the first entry.
            ASSERT_EQ(g_windows.size(), 1u);
            EXPECT_EQ(g_windows[0], "Delete Mailbox|Are you sure that the Mailbox \"Work\" should be deleted?"
                                    " [ ] Delete email [ ] Delete settings <`OK> <`Cancel>");
            // "Work" is the one mailbox, so an empty list means that it was removed.
            EXPECT_EQ(names().empty(), k.removed);
            EXPECT_EQ(listing(dir), k.left);
        }
    });
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out:" << skipped;
}

TEST_F(MailboxQuestionsTest, LockQuestionsAlwaysAskBoxIsWrittenBack)
{
    Mailbox* m = mailbox("Work");
    m->mailbox_password = make("pw");
    settings.find("ConfirmLock")->checked_set(true);
    // The "[x]" shows that the box opens with the setting's value, which each row turns on first.
    const std::string shown = "Lock Mailbox|Are you sure that the Mailbox should be locked?  A password is required "
                              "to unlock it. [x] Always ask this question <`Yes> <`No>";
    // In each row the mailbox stays idle. The last one shows that the cleared box is stored even
    // though the answer is No.
    struct Case {
        const char* what;
        std::vector<int> boxes;
        int button; // 0 Yes, 1 No, -1 Escape
        int32_t state;
        bool always;
    } cases[] = {
        {"No", {}, 1, MAILBOX_IDLE, true},
        {"Escape", {}, -1, MAILBOX_IDLE, true},
        {"unchecked, No", {0}, 1, MAILBOX_IDLE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        settings.find("ConfirmLock")->checked_set(true);
        g_windows.clear();
        g_answer = answer(k.boxes, k.button);
        EXPECT_FALSE(mailbox_lock_toggle(m));
        EXPECT_EQ(g_windows, std::vector<std::string>{shown});
        EXPECT_EQ(m->mailbox_state(), k.state);
        EXPECT_EQ(settings.checked("ConfirmLock"), k.always);
    }
    // Unchecked and Yes: locked, and the next lock asks nothing.
    settings.find("ConfirmLock")->checked_set(true);
    g_windows.clear();
    g_answer = answer({0}, 0);
    EXPECT_TRUE(mailbox_lock_toggle(m));
    EXPECT_EQ(m->mailbox_state(), MAILBOX_LOCKED);
    EXPECT_FALSE(settings.checked("ConfirmLock"));
    // The password still comes from the queue, not from a window. Unlocking is needed here so that
    // the mailbox can be locked a second time.
    ui.passwords.assign({"pw"});
    EXPECT_TRUE(mailbox_lock_toggle(m));
    // Cleared between the unlock and the second lock, so that the empty list at the end speaks for
    // that lock alone.
    g_windows.clear();
    EXPECT_TRUE(mailbox_lock_toggle(m));
    EXPECT_EQ(m->mailbox_state(), MAILBOX_LOCKED);
    EXPECT_TRUE(g_windows.empty());
}

TEST_F(MailboxQuestionsTest, MoveMailboxChoiceAnswersByItsButtons)
{
    const std::string buttons = " <Move Old Location (recommended)> <Copy Old Location> <Create New Location (not "
                                "recommended)> <`Abort>";
    // The choice follows the button's position, and Escape counts as Abort, so closing the window
    // moves no files.
    struct Case {
        int button; // -1 Escape
        int choice;
    } cases[] = {{0, STORAGE_MOVE}, {1, STORAGE_COPY}, {2, STORAGE_CREATE}, {3, STORAGE_ABORT}, {-1, STORAGE_ABORT}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        g_windows.clear();
        g_answer = answer({}, k.button);
        // Calls the base class's version by name, which shows the real window whatever the windows
        // flag says.
        EXPECT_EQ(ui.MailboxUi::storage_choose(make("/old"), make("/new")), k.choice);
        EXPECT_EQ(g_windows, std::vector<std::string>{"Move Mailbox|Please choose how the location of the folder "
                                                      "should be changed.\n\nOld location: /old\n\nNew "
                                                      "location: /new" +
                                                      buttons});
    }
}

TEST_F(MailboxQuestionsTest, StorageMoveChosenInTheWindowCarriesTheFiles)
{
    Mailbox* m = mailbox("Work");
    touch(world.root + "/Work/m1.eml");
    const std::string target = world.root + "/Moved";
    ui.dialogs.push_back([&](Mailbox& x) {
        x.folder_set(make(target));
        return true;
    });
    // Button 0 is "Move Old Location (recommended)". The answer given in the window must reach the
    // same move as the one set directly in the host.
    g_answer = answer({}, 0);
    EXPECT_TRUE(mailbox_properties(make("Work"), String(), 0));
    EXPECT_EQ(g_windows.size(), 1u);
    EXPECT_EQ(str(m->folder_absolute()), target);
    const std::vector<std::string> moved = listing(target);
    EXPECT_NE(std::find(moved.begin(), moved.end(), "m1.eml"), moved.end());
    EXPECT_TRUE(listing(world.root + "/Work").empty());
}

TEST_F(MailboxQuestionsTest, PropertiesChooserListsTheMailboxesWithTheSelectedOneFirst)
{
    (void)mailbox("Work");
    Mailbox* home = mailbox("Home");
    select(home);
    // The list keeps the mailboxes' own order, Work before Home; the selected mailbox is the
    // preselected entry, not the first. A pick then opens that mailbox, and Cancel opens none.
    struct Case {
        int pick; // -1 Cancel
        std::vector<std::string> opened;
    } cases[] = {{0, {"Work"}}, {-1, {}}, {1, {"Home"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pick);
        std::vector<std::string> entries;
        // Neither an entry nor the usual -1 for none, so a window that never came up fails the
        // check below.
        int preselected = -2;
        std::string title;
        // Refers to the locals of this pass, so it is set anew for each row and must run while the
        // chooser call below is still active.
        prompt_world::g_on_shown = [&](WindowBase& win) {
            auto& choice = static_cast<ListChoiceWindow&>(win);
            title = narrow_text(choice.title);
            for (int i = 0; i < choice.list.count(); ++i) {
                const std::u16string u = choice.list.entry_text_get_wide(i);
                entries.push_back(std::string(u.begin(), u.end()));
            }
            // Read before select() below changes the list's selection.
            preselected = choice.list.selected;
            if (k.pick < 0) {
                choice.cancel_button.click();
                return;
            }
            (void)choice.list.select(k.pick, LIST_EVENT_PROGRAM);
            choice.ok_button.click();
        };
        std::vector<std::string> opened;
        // The Cancel row leaves its function unused. Left in the queue, it would answer the next
        // row's dialog and write to a list that no longer exists.
        ui.dialogs.clear();
        ui.dialogs.push_back([&](Mailbox& x) {
            opened.push_back(str(x.name));
            return false;
        });
        mailbox_properties_choose();
        EXPECT_EQ(title, "Mailbox Properties");
        EXPECT_EQ(entries, (std::vector<std::string>{"Work", "Home"}));
        EXPECT_EQ(preselected, 1);
        EXPECT_EQ(opened, k.opened);
    }
}
