// The saves of changes, driven through the main timer's step under a fake
// clock: an import or an edit of contacts, a changed setting and a
// mailbox's changed settings reach their files a few seconds after the
// last change, once for a burst of changes, never while a question is
// asked, the client closes or the address book is locked; a save that
// fails (a full disk, a folder that takes no file) is reported once and
// leaves the old file as it was, and the next change saves again.

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_properties.h"
#include "client/main_timer.h"
#include "client/ui_queue.h"
#include "files/store/kx_globfile.h"
#include "platform/fs/pf_fd.h"

#include "client/client_startup.h"
#include "client/contacts/contact_list_pane.h"
#include "client/main_window.h"
#include "controls/kx_controls.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/files/support/write_fault_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }
String make_w16(const char16_t* s) { return string_test::make_w(std::u16string(s)); }
String wide(const std::string& s) { return string_test::make_w(std::u16string(s.begin(), s.end())); }

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file as a save leaves it: a replacement gives it a new inode.
struct FileMark {
    bool exists = false;
    ino_t inode = 0;
    bool operator==(const FileMark&) const = default;
};
FileMark mark_of(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_ino};
}

class FakeUi : public ClientUi {
public:
    uint32_t tick = 1000;
    bool modal = false;
    std::vector<std::string> boxes; // "title|text"

    uint32_t now() override { return tick; }
    // The user types on: the automatic save never comes.
    uint32_t input_idle_ms() override { return 0; }
    bool modal_open() override { return modal; }
    void pump(uint32_t ms) override { tick += ms; }
    void icon_step() override {}
    void icon_update() override {}
    void folder_queues_process() override {}
    void message_show(const char* title, const char* text) override
    {
        boxes.push_back(std::string(title) + "|" + text);
    }
};

class ChangesSaveTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    AddressBook book;
    FakeUi ui;
    std::string client_dat_path;
    // Each file's replacements seen at the steps.
    std::vector<std::pair<std::string, int>> watched;

    void SetUp() override
    {
        client_dat_reset();
        settings.controls_build(nullptr);
        EmailClient& c = email_client();
        clear_client();
        c.settings = &settings;
        client_dat().address_book = &book;
        (void)client_ui_set(&ui);
        GenericCommand job;
        while (ui_queue.get(job)) {
        }
        client_dat_path = str(client_settings_path());
        ASSERT_FALSE(client_dat_path.empty());
        ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
        // What the last session left: the settings and the address book
        // on disk, read back at the start.
        ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
        ASSERT_TRUE(book.save_own());
        ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
        c.running = 1;
    }
    void TearDown() override
    {
        pf_write_fault_clear();
        clear_client();
        client_dat().address_book = nullptr;
        client_dat_reset();
        (void)client_ui_set(nullptr);
    }
    static void clear_client()
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.running = c.starting = c.closing = c.suspended = 0;
        c.timer_step_active = 0;
        c.idle_scheduler_depth = 0;
        c.workers_started_tick = c.folder_queues_tick = 0;
    }

    // The main timer runs for ms milliseconds, a step every 50; the
    // replacements of the files are counted (replaced[path]).
    std::map<std::string, int> replaced;
    void run_for(uint32_t ms, const std::vector<std::string>& paths = {})
    {
        std::map<std::string, FileMark> marks;
        for (const std::string& p : paths)
            marks[p] = mark_of(p);
        for (uint32_t t = 0; t < ms; t += 50) {
            ui.tick += 50;
            client_idle_tick();
            for (const std::string& p : paths) {
                const FileMark now = mark_of(p);
                if (!(now == marks[p]))
                    ++replaced[p];
                marks[p] = now;
            }
        }
    }
    std::string contacts_path() const { return str(book.contacts_path); }

    // A CSV file of n contacts: "Person i", "person<i>@example.org".
    std::string csv_of(int n)
    {
        const std::string path = world.root + "/contacts.csv";
        std::ofstream out(path, std::ios::binary);
        out << "Name,E-mail Address,Home Phone\r\n";
        for (int i = 1; i <= n; ++i)
            out << "Person " << i << ",person" << i << "@example.org,555 01" << i << "\r\n";
        return path;
    }
    // The contacts in the file, by display name.
    std::vector<std::string> on_disk_names()
    {
        AddressBook read;
        std::vector<std::string> names;
        if (!read.load(book.contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0))
            return names;
        for (int i = 0; i < read.count; ++i)
            names.push_back(str(read.at(i)->field_text(CONTACT_DISPLAY_NAME)));
        return names;
    }
    // A setting as client.dat holds it.
    std::string saved_setting(const char* key)
    {
        ClientSettings read;
        read.controls_build(nullptr);
        GlobFile g;
        if (!g.open_record(client_dat_path.c_str(), true, 3))
            return "(none)";
        String version;
        (void)read.exchange(g, version);
        (void)g.close();
        return str(read.find(key)->text());
    }
};

TEST_F(ChangesSaveTest, AnImportOf100ContactsIsOnDiskAFewSecondsLaterInOneSave)
{
    run_for(1000, {contacts_path()});
    const std::string before = bytes_of(contacts_path());
    ASSERT_TRUE(book.load(csv_of(100).c_str(), true, CONTACT_MERGE_DUPLICATE, nullptr, 0));
    ASSERT_EQ(book.count, 100);
    // Quiet for less than the wait: nothing written yet.
    run_for(CHANGES_SAVE_QUIET_MS - 500, {contacts_path()});
    EXPECT_EQ(bytes_of(contacts_path()), before);
    run_for(1000, {contacts_path()});
    EXPECT_EQ(on_disk_names().size(), 100u) << "the import is on disk";
    run_for(10000, {contacts_path()});
    EXPECT_EQ(replaced[contacts_path()], 1) << "one save for the whole import";
    const std::vector<std::string> names = on_disk_names();
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "Person 1");
    EXPECT_EQ(names.back(), "Person 100");
    EXPECT_TRUE(ui.boxes.empty());
}

// Changes that follow one another closely are saved once, after the last;
// changes that never stop are still saved, at the latest wait.
TEST_F(ChangesSaveTest, ABurstOfChangesIsSavedOnceAfterTheLastAndEndlessChangesStillSave)
{
    SettingValue* threshold = settings.find("SpamThreshold");
    ASSERT_NE(threshold, nullptr);
    run_for(1000, {client_dat_path});
    for (int i = 0; i < 8; ++i) {
        threshold->text_set(make(std::to_string(120 + i)));
        run_for(1000, {client_dat_path});
    }
    EXPECT_EQ(replaced[client_dat_path], 0) << "nothing saved while the changes go on";
    run_for(CHANGES_SAVE_QUIET_MS + 600, {client_dat_path});
    EXPECT_EQ(replaced[client_dat_path], 1);
    EXPECT_EQ(saved_setting("SpamThreshold"), "127");

    replaced.clear();
    for (int i = 0; i < 100; ++i) {
        threshold->text_set(make(std::to_string(200 + i)));
        run_for(600, {client_dat_path});
    }
    EXPECT_GE(replaced[client_dat_path], 1) << "a minute of changes every 600 ms saved none";
    EXPECT_LE(replaced[client_dat_path], 60000 / CHANGES_SAVE_LONGEST_MS + 1);
}

// A changed setting, a remembered value of record 7 and a new contact, each
// on disk a few seconds later, the file replaced whole.
TEST_F(ChangesSaveTest, ChangedSettingsAndContactsReachTheirFiles)
{
    run_for(1000);
    settings.find("CheckSpam")->checked_set(false);
    client_dat().values.move_follow = true;
    KXAB_Contact* c = book.find_or_add(wide("Ann Example"), CONTACT_MERGE_DUPLICATE, nullptr);
    ASSERT_NE(c, nullptr);
    run_for(CHANGES_SAVE_QUIET_MS + 1000);
    EXPECT_EQ(saved_setting("CheckSpam"), "0");
    ClientValues read;
    GlobFile g;
    ASSERT_TRUE(g.open_record(client_dat_path.c_str(), true, 7));
    (void)client_values_exchange(read, g);
    (void)g.close();
    EXPECT_TRUE(read.move_follow);
    EXPECT_EQ(on_disk_names(), std::vector<std::string>{"Ann Example"});
    EXPECT_TRUE(ui.boxes.empty());
}

// Never while a question is up, the client starts or closes, the computer
// sleeps, or a long operation holds the scheduler: the save waits until
// none of these holds any more.
TEST_F(ChangesSaveTest, NoSaveWhileAQuestionIsAskedOrTheClientClosesOrStarts)
{
    EmailClient& c = email_client();
    struct Case {
        const char* what;
        std::function<void(bool)> set;
    } cases[] = {
        {"a modal window", [&](bool on) { ui.modal = on; }},
        {"the closing", [&](bool on) { c.closing = on; }},
        {"the start-up", [&](bool on) { c.starting = on; }},
        {"a suspension", [&](bool on) { c.suspended = on; }},
        {"a settings import", [&](bool on) { c.idle_scheduler_depth = on ? 1 : 0; }},
    };
    int threshold = 300;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        run_for(1000);
        settings.find("SpamThreshold")->text_set(make(std::to_string(++threshold)));
        k.set(true);
        run_for(CHANGES_SAVE_QUIET_MS * 3);
        EXPECT_NE(saved_setting("SpamThreshold"), std::to_string(threshold));
        k.set(false);
        run_for(CHANGES_SAVE_QUIET_MS + CHANGES_LOOK_PERIOD_MS + 100);
        EXPECT_EQ(saved_setting("SpamThreshold"), std::to_string(threshold));
    }
}

// A locked address book (a password not given since it was read) is never
// written, whatever changed in it; once unlocked, its changes are saved.
TEST_F(ChangesSaveTest, ALockedAddressBookIsNeverWritten)
{
    ASSERT_TRUE(book.password_set(make("secret")));
    ASSERT_TRUE(book.save_own());
    ASSERT_TRUE(client_settings_exchange(true, CLIENT_DAT_QUIET));
    ASSERT_FALSE(book.unlocked);
    const std::string before = bytes_of(contacts_path());
    run_for(1000, {contacts_path()});
    ASSERT_TRUE(book.load(csv_of(5).c_str(), true, CONTACT_MERGE_DUPLICATE, nullptr, 0));
    (void)book.find_or_add(wide("Zoe Locked"), CONTACT_MERGE_DUPLICATE, nullptr);
    run_for(CHANGES_SAVE_LONGEST_MS * 2, {contacts_path()});
    EXPECT_EQ(replaced[contacts_path()], 0);
    EXPECT_EQ(bytes_of(contacts_path()), before);
    book.unlocked = true;
    run_for(1000, {contacts_path()});
    EXPECT_EQ(replaced[contacts_path()], 1);
    EXPECT_EQ(on_disk_names().size(), 6u);
    const std::string sealed = bytes_of(contacts_path());
    EXPECT_EQ(sealed.find("Zoe Locked"), std::string::npos) << "written in clear";
    EXPECT_EQ(sealed.find("person1@example.org"), std::string::npos) << "written in clear";
}

// A save that fails (the disk full, the folder taking no new file) leaves
// the old file byte for byte, and the old file still loads; the failure is
// told once, in the words the program uses for it, however many changes
// fail after it; the next change once the disk takes files again saves.
TEST_F(ChangesSaveTest, AFailedSaveIsToldOnceAndKeepsTheOldFile)
{
    struct Case {
        const char* what;
        int error;
    } cases[] = {{"the disk is full", ENOSPC}, {"the folder takes no file", EACCES}};
    int round = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_fault::Disarm disarm;
        ui.boxes.clear();
        run_for(1000);
        const std::string old_settings = bytes_of(client_dat_path);
        const std::string old_contacts = bytes_of(contacts_path());
        const std::string old_threshold = saved_setting("SpamThreshold");
        const size_t old_count = on_disk_names().size();

        pf_write_fault_set(0, k.error, PF_FAULT_FULL);
        for (int i = 0; i < 3; ++i) {
            settings.find("SpamThreshold")->text_set(make(std::to_string(400 + 10 * round + i)));
            (void)book.find_or_add(wide("Failing " + std::to_string(round) + "-" + std::to_string(i)),
                                   CONTACT_MERGE_DUPLICATE, nullptr);
            run_for(CHANGES_SAVE_QUIET_MS + 1000);
        }
        pf_write_fault_clear();
        EXPECT_EQ(bytes_of(client_dat_path), old_settings);
        EXPECT_EQ(bytes_of(contacts_path()), old_contacts);
        EXPECT_EQ(saved_setting("SpamThreshold"), old_threshold) << "the old file loads";
        EXPECT_EQ(on_disk_names().size(), old_count) << "the old address book loads";
        ASSERT_EQ(ui.boxes.size(), 2u) << "each failure told once";
        EXPECT_EQ(ui.boxes[0].rfind("Error|Failed to save global settings.\r\n\r\n", 0), 0u) << ui.boxes[0];
        const std::string book_text = "Error|Failed to save the address book:\r\n" + contacts_path() +
                                      "\r\n\r\nPlease check the directory's security settings.";
        EXPECT_EQ(ui.boxes[1], book_text);
        EXPECT_EQ(book.count, int(old_count) + 3) << "nothing lost in memory";

        // The next change saves what memory holds.
        settings.find("SpamThreshold")->text_set(make("499"));
        (void)book.find_or_add(wide("After " + std::to_string(round)), CONTACT_MERGE_DUPLICATE, nullptr);
        run_for(CHANGES_SAVE_QUIET_MS + 1000);
        EXPECT_EQ(saved_setting("SpamThreshold"), "499");
        EXPECT_EQ(on_disk_names().size(), old_count + 4);
        EXPECT_EQ(ui.boxes.size(), 2u);
        ++round;
    }
}

// The properties of a mailbox applied: its mailbox.dat is saved a few
// seconds later, once the mailbox is idle (a busy one belongs to its
// worker).
TEST_F(ChangesSaveTest, AMailboxsChangedSettingsAreSavedOnceItIsIdle)
{
    EmailClient& c = email_client();
    Mailbox* m = c.mailbox_add_by_name(make("Home"));
    ASSERT_NE(m, nullptr);
    const std::string dir = world.root + "/Home";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    m->folder_set(make(dir));
    m->stock_folders_add();
    (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    run_for(1000);

    MailboxProperties p;
    mailbox_properties_load(p, *m);
    p.server = make("imap.example.org");
    p.auto_detect_in = 0;
    (void)m->mailbox_state_set(MAILBOX_BUSY);
    mailbox_properties_save(p, *m);
    run_for(CHANGES_SAVE_QUIET_MS * 3);
    auto saved_server = [&] {
        Mailbox read;
        read.folder_set(make(dir));
        read.stock_folders_add();
        (void)read.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET);
        return str(read.server);
    };
    EXPECT_EQ(saved_server(), "") << "saved while its worker held it";
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    run_for(1000);
    EXPECT_EQ(saved_server(), "imap.example.org");
    EXPECT_TRUE(ui.boxes.empty());
}

// The contact list pane of the main window: a field typed into, the
// selection left where it is, is on disk a few seconds later, and the
// field keeps the caret and what the user goes on typing.
class ChangesSaveEditorTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    AddressBook book;
    FakeUi ui;
    MessageBoxHook saved_box = nullptr;
    CloseAskFn saved_close = nullptr;

    static int quiet_box(const MessageBoxRequest&) { return 0; }
    static bool close_allowed() { return true; }

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
        saved_close = client_close_ask_set(close_allowed);
        for (const char* n : {"Zed Zulu", "Anna Apple"})
            book.add_new()->field_set(CONTACT_DISPLAY_NAME, wide(n));
        client_dat().address_book = &book;
        (void)client_ui_set(&ui);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = c.starting = c.closing = 0;
        client_dat().address_book = nullptr;
        client_startup_forget();
        client_dat_reset();
        (void)client_ui_set(nullptr);
        message_box_hook_set(saved_box);
        client_close_ask_set(saved_close);
    }
    void run_for(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 50) {
            ui.tick += 50;
            client_idle_tick();
        }
    }
    std::string saved_field(int field)
    {
        AddressBook read;
        if (!read.load(book.contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0))
            return "(no file)";
        const int i = read.find_by_name(wide("Zed Zulu"));
        return i < 0 ? "(no contact)" : str(read.at(i)->field_text(field));
    }
};

TEST_F(ChangesSaveEditorTest, AFieldTypedIntoIsOnDiskWithoutMovingTheSelection)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    c.running = 1;
    c.starting = c.closing = 0;
    ASSERT_TRUE(w.tree.path_select("Contacts", 0));
    ASSERT_NE(w.contacts_pane, nullptr);
    ContactListPane& p = *w.contacts_pane;
    ASSERT_TRUE(p.list.select(1, LIST_EVENT_CLICK));
    ASSERT_EQ(p.list.selected_text_get_wide(), u"Zed Zulu");
    run_for(1000);

    const int phone = contact_field_find("HomePhone");
    ASSERT_GE(phone, 0);
    Editbox* field = p.field_edit(phone);
    ASSERT_TRUE(field->text_set_w(u"555 01"));
    run_for(CHANGES_SAVE_QUIET_MS - 500);
    EXPECT_NE(saved_field(phone), "555 01") << "saved before the user stopped typing";
    run_for(1500);
    EXPECT_EQ(saved_field(phone), "555 01");
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Zed Zulu");
    EXPECT_EQ(field->text_get_wide(), make_w16(u"555 01")) << "the field as the user left it";

    // Typed on: saved again; a rename re-sorts the list and is saved too.
    ASSERT_TRUE(field->text_set_w(u"555 0100"));
    ASSERT_TRUE(p.field_edit(CONTACT_DISPLAY_NAME)->text_set_w(u"Aaron Zulu"));
    run_for(CHANGES_SAVE_QUIET_MS + 1000);
    AddressBook read;
    ASSERT_TRUE(read.load(book.contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0));
    const int i = read.find_by_name(wide("Aaron Zulu"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(str(read.at(i)->field_text(phone)), "555 0100");
    EXPECT_EQ(p.list.entry_text_get_wide(0), u"Aaron Zulu");
    EXPECT_EQ(p.list.selected_text_get_wide(), u"Aaron Zulu");
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
