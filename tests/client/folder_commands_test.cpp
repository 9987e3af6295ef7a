// The folder commands, the import of message files and the search over all
// mailboxes, headless: the mailboxes live in a fresh data folder, the
// navigation tree is a tree control without a window, and test hosts
// answer the questions and record the boxes. The file system is checked
// after each command.

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_commands.h"
#include "client/folder_import.h"
#include "client/folder_properties.h"
#include "client/folder_stores.h"
#include "client/folder_search.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_ui.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"
#include "controls/edit/kx_search_options.h"
#include "core/text/kx_codepage.h"
#include "controls/tree/kx_tree.h"
#include "files/io/kx_file_info.h"
#include "platform/fs/pf_fd.h"
#include "platform/ole/pf_com.h"
#include "system/shell/kx_shell_folders.h"
#include "client/client_dat.h"
#include "client/mapi/mapi_import.h"

#include "tests/client/support/client_world.h"
#include "tests/support/locale_keeper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::bytes_of;
using client_test::bytes_put;
using client_test::ClientWorld;
using client_test::exists;

namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }
int run(const std::string& command) { return std::system(command.c_str()); }

std::string message(const std::string& subject, const std::string& body)
{
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\n" + body + "\r\n";
}

class ClockUi : public ClientUi {
public:
    uint32_t tick = 1000;
    std::vector<std::string> boxes;
    uint32_t now() override { return tick; }
    void pump(uint32_t ms) override { tick += ms; }
    bool settings_save() override { return true; }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
    void folder_changed(MailboxControl*) override {}
};

class QuietMailboxUi : public MailboxUi {
public:
    std::vector<std::string>* boxes = nullptr;
    WindowBase* owner() override { return nullptr; }
    void message_show(const char* title, const char* text) override { boxes->push_back(std::string(title) + "|" + text); }
    void hand_sound() override {}
    void relayout() override {}
    void input_discard() override {}
    int properties_shown = 0;
    bool properties_dialog(Mailbox&, const String&, int32_t) override { return ++properties_shown, false; }
};

class TestFolderUi : public FolderUi {
public:
    std::vector<std::string>* boxes = nullptr;
    FolderDeleteAnswer delete_answer{true, false, false};
    std::vector<std::string> delete_texts;
    std::deque<const char*> names; // null: Cancel
    std::vector<std::string> notes;
    bool empty_answer = true;
    bool trash_choice = true;
    bool alphabetize_answer = true;
    int alphabetize_asked = 0;
    void message_show(const char* title, const char* text) override { boxes->push_back(std::string(title) + "|" + text); }
    FolderDeleteAnswer delete_ask(const MailboxControl&, const String& text) override
    {
        delete_texts.push_back(str(text));
        return delete_answer;
    }
    bool empty_ask(const String&, bool& move_to_trash) override
    {
        move_to_trash = trash_choice;
        return empty_answer;
    }
    bool alphabetize_ask(const char*) override
    {
        ++alphabetize_asked;
        return alphabetize_answer;
    }
    bool name_ask(const String& note, String& name) override
    {
        notes.push_back(str(note));
        if (names.empty() || !names.front()) {
            if (!names.empty())
                names.pop_front();
            return false;
        }
        name = String::from_cstr(names.front());
        names.pop_front();
        return true;
    }
    std::deque<int> storage_choices; // empty: Abort
    std::vector<std::string> storage_asked;
    int storage_choose(const String& from, const String& to) override
    {
        storage_asked.push_back(str(from) + " -> " + str(to));
        if (storage_choices.empty())
            return 0;
        const int c = storage_choices.front();
        storage_choices.pop_front();
        return c;
    }
    // As the file system sees the kept path, not its bytes.
    bool folder_ensure(const String& directory) override { return kx::folder_exists(directory.data); }
    void explore(const String&) override {}
};

// The Folder Properties dialog: each run takes the next answer, which sees
// the values as loaded (and may change them) and answers OK with true; with
// none left it answers Cancel. What each run was shown is kept.
std::deque<std::function<bool(FolderProperties&)>> dialog_answers;
std::vector<FolderProperties> dialog_shown;
bool dialog_run(WindowBase*, const MailboxControl&, const TreeControlBranch*, FolderProperties& values)
{
    dialog_shown.push_back(values);
    if (dialog_answers.empty())
        return false;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer(values);
}

class TestSearchUi : public SearchUi {
public:
    std::string pattern;
    uint32_t direction = SEARCH_FORWARD;
    int mode = SEARCH_MODE_FAST;
    int asked = 0;
    std::vector<std::string> found_subjects;
    std::vector<std::string> none;
    int abort_after = -1; // aborted() answers true from this call on
    int abort_calls = 0;
    std::function<bool()> idle = [] { return true; };
    std::function<void()> on_pump = [] {};
    std::vector<std::string> boxes;
    bool wide = false;
    bool options_ask(SearchOptions& options, int& m) override
    {
        ++asked;
        if (wide)
            options.pattern_set_w(std::u16string(pattern.begin(), pattern.end()).c_str());
        else
            options.pattern_set(pattern.c_str());
        options.direction = direction;
        m = mode;
        return true;
    }
    void progress_open(const char*, const char*) override {}
    void progress_text(const String&, const String&, double) override {}
    bool aborted() override { return abort_after >= 0 && ++abort_calls > abort_after; }
    void progress_close() override {}
    void found(MailboxControl& folder, int index) override
    {
        String text;
        (void)folder.mailbox->message_file_read(folder.message_path(index).data, text);
        const std::string t = str(text);
        const size_t at = t.find("Subject: ");
        found_subjects.push_back(str(folder.display_path()) + ":" + t.substr(at + 9, t.find('\r', at) - at - 9));
        folder_select(&folder);
        folder.preview_index = index;
    }
    bool none_found(const String& text) override
    {
        none.push_back(str(text));
        return false;
    }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
    uint32_t now() override { return 0; }
    void pump() override { on_pump(); }
    bool workers_idle() override { return idle(); }
};

class FolderCommandsTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    ClockUi clock;
    QuietMailboxUi mailbox_host;
    TestFolderUi ui;
    TestSearchUi search;
    TreeControl tree;
    TreeControlBranch* mailboxes = nullptr;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        clear_client();
        EmailClient& c = email_client();
        c.settings = &settings;
        c.running = 1;
        c.navigation_tree = &tree;
        mailbox_host.boxes = &clock.boxes;
        ui.boxes = &clock.boxes;
        (void)client_ui_set(&clock);
        (void)mailbox_ui_set(&mailbox_host);
        (void)folder_ui_set(&ui);
        (void)search_ui_set(&search);
        messages_search_reset();
        dialog_answers.clear();
        dialog_shown.clear();
        old_dialog = folder_properties_runner_set(dialog_run);
        mailboxes = tree.branch_add("Mailboxes", nullptr, TREE_ADD_FROM_MAIN | TREE_ADD_UNFURLED);
    }
    FolderPropertiesRunner old_dialog = nullptr;
    void TearDown() override
    {
        (void)folder_properties_runner_set(old_dialog);
        pf_write_fault_clear();
        clear_client();
        (void)client_ui_set(nullptr);
        (void)mailbox_ui_set(nullptr);
        (void)folder_ui_set(nullptr);
        (void)search_ui_set(nullptr);
    }
    static void clear_client()
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.navigation_tree = nullptr;
        c.running = c.closing = 0;
    }

    // An idle mailbox with its stock folders on disk, stores open and its
    // branches keyed as the main window keys them.
    Mailbox* mailbox(const char* name)
    {
        EmailClient& c = email_client();
        Mailbox* m = c.mailbox_add_by_name(String::from_cstr(name));
        const std::string dir = world.root + "/" + name;
        m->folder_set(make(dir));
        m->stock_folders_add();
        EXPECT_EQ(run("mkdir -p '" + dir + "'"), 0);
        for (int i = 0; i < m->folders.count; ++i)
            EXPECT_EQ(run("mkdir -p '" + str(folder_directory(m->folders.at(i))) + "'"), 0);
        TreeControlBranch* own = tree.branch_add(name, mailboxes, 0);
        m->branch = own;
        folder_branches_rekey(*m);
        for (int i = 1; i < m->folders.count; ++i)
            (void)folder_ui_build(m->folders.at(i), UI_BUILD_NO_POPULATE);
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
    MailboxControl* create(Mailbox* m, MailboxControl* parent, const char* name)
    {
        select(parent ? parent : m->folders.at(0));
        ui.names.push_back(name);
        return folder_create(parent != nullptr, m);
    }
    void select(MailboxControl* f)
    {
        TreeControlBranch* b = folder_branch_of(*f);
        ASSERT_NE(b, nullptr);
        if (tree.selected_get() != b) {
            ASSERT_TRUE(tree.branch_select(b, 0, 0));
        }
    }
    void add(MailboxControl* f, const std::string& text)
    {
        folder_stores_open();
        ASSERT_NE(f->store, nullptr);
        String t = make(text);
        ASSERT_EQ(f->store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
    }
    std::string last_box() { return clock.boxes.empty() ? "" : clock.boxes.back(); }
};

// --- Delete ---

TEST_F(FolderCommandsTest, DeleteRefusesStockFoldersByName)
{
    Mailbox* m = mailbox("Home");
    for (int i = 0; i < STOCK_FOLDER_COUNT; ++i) {
        select(m->folders.at(i));
        folder_delete_command();
        EXPECT_EQ(last_box(), "Error|You cannot delete the \"" + str(m->folders.at(i)->name) + "\" folder.");
    }
    EXPECT_TRUE(ui.delete_texts.empty());
    EXPECT_EQ(m->folders.count, STOCK_FOLDER_COUNT);
}

TEST_F(FolderCommandsTest, DeleteCountsSubfoldersOverAllLevels)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* one = create(m, nullptr, "One");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(create(m, one, "Child"), nullptr);
    MailboxControl* three = create(m, nullptr, "Three");
    MailboxControl* a = create(m, three, "A");
    ASSERT_NE(create(m, a, "Deep"), nullptr);
    ASSERT_NE(create(m, three, "B"), nullptr);
    EXPECT_EQ(str(folder_delete_text(*one)),
              "Are you sure that the folder \"One\" should be deleted?  1 subfolder will be deleted as well.");
    EXPECT_EQ(str(folder_delete_text(*three)),
              "Are you sure that the folder \"Three\" should be deleted?  3 subfolders will be deleted as well.");
    EXPECT_EQ(str(folder_delete_text(*a->subfolders.at(0))), "Are you sure that the folder \"Deep\" should be deleted?");
}

TEST_F(FolderCommandsTest, DeleteRemovesOnlyWhatTheBoxesSay)
{
    struct Case {
        bool email, settings;
        std::vector<std::string> left;
    } cases[] = {
        {false, false, {"Sub/m2.eml", "m1.eml", "notes.txt", "propdlg.dat"}},
        {true, false, {"notes.txt", "propdlg.dat"}},
        {true, true, {"notes.txt"}},
    };
    // Under the world's locale and under a German one: what is deleted
    // follows no locale.
    const std::string skipped = test_support::under_locales({"de_DE.UTF-8"}, [&](const char* name) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + std::to_string(k.email) +
                         std::to_string(k.settings));
            clear_client();
            tree.branch_children_clear(mailboxes);
            email_client().settings = &settings;
            email_client().navigation_tree = &tree;
            email_client().running = 1;
            (void)run("rm -rf '" + world.root + "/Home'");
            Mailbox* m = mailbox("Home");
            MailboxControl* f = create(m, nullptr, "Work");
            ASSERT_NE(f, nullptr);
            MailboxControl* sub = create(m, f, "Sub");
            ASSERT_NE(sub, nullptr);
            add(f, message("m1", "one"));
            add(sub, message("m2", "two"));
            const std::string dir = str(f->folder_absolute());
            ASSERT_EQ(run("cd '" + dir + "' && mv *.eml m1.eml && cd Sub && mv *.eml m2.eml"), 0);
            bytes_put(dir + "/notes.txt", "mine");
            bytes_put(dir + "/propdlg.dat", "x");
            // A linked directory beside them is never entered.
            const std::string outside = world.root + "/outside";
            ASSERT_EQ(run("mkdir -p '" + outside + "' && echo keep > '" + outside + "/x.eml'"), 0);
            ASSERT_EQ(run("ln -sfn '" + outside + "' '" + str(sub->folder_absolute()) + "/Linked'"), 0);
            String linked = String::from_cstr("Linked");
            ASSERT_NE(sub->subfolder_add(linked, false), nullptr);
            ui.delete_answer = {true, k.email, k.settings};
            select(f);
            folder_delete_command();
            EXPECT_EQ(m->folders.count, STOCK_FOLDER_COUNT);
            EXPECT_EQ(folder_pane_by_path(make("Home\\Work")), nullptr);
            EXPECT_EQ(tree.child_find("Work", static_cast<TreeControlBranch*>(m->branch)), nullptr);
            // Sorted here by their bytes: sort(1) would follow the locale.
            std::vector<std::string> left;
            FILE* p = ::popen(("cd '" + dir + "' 2>/dev/null && find . -type f -printf '%P\\n'").c_str(), "r");
            char line[512];
            while (p && std::fgets(line, sizeof line, p)) {
                std::string s(line);
                s.pop_back();
                left.push_back(s);
            }
            if (p)
                ::pclose(p);
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, k.left);
            EXPECT_EQ(bytes_of(outside + "/x.eml"), "keep\n");
            EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
            // The settings file, read again, no longer lists the folder.
            {
                Mailbox again;
                again.folder_set(m->folder);
                EXPECT_FALSE(again.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
                EXPECT_EQ(again.folders.count, STOCK_FOLDER_COUNT);
            }
            (void)run("rm -rf '" + outside + "'");
        }
    });
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out:" << skipped;
}

// --- Create ---

TEST_F(FolderCommandsTest, CreateFollowsTheNameRules)
{
    Mailbox* m = mailbox("Home");
    ASSERT_NE(create(m, nullptr, "Projects"), nullptr);
    struct Case {
        const char* name;
        const char* box; // null: created
    } cases[] = {
        {"a~b", "Create Folder|Sorry, that is not a legal folder name."},
        {"why?", "Create Folder|Sorry, that is not a legal folder name."},
        {"   ", "Create Folder|Sorry, that is not a legal folder name."},
        {"a/b", "Create Folder|Sorry, that is not a legal folder name."},
        {"..", "Create Folder|Sorry, that is not a legal folder name."},
        {"PROJECTS", "Create Folder|A folder by that name already exists.  Please choose another name."},
        {"inbox", "Create Folder|A folder by that name already exists.  Please choose another name."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        clock.boxes.clear();
        select(m->folders.at(0));
        ui.names = {k.name, nullptr};
        EXPECT_EQ(folder_create(false, m), nullptr);
        EXPECT_EQ(last_box(), k.box);
        EXPECT_EQ(ui.names.size(), 0u); // asked again after the box, then Cancel
    }
    EXPECT_EQ(m->folders.count, STOCK_FOLDER_COUNT + 1);
    EXPECT_FALSE(exists(world.root + "/Home/a~b"));
}

TEST_F(FolderCommandsTest, CreateMakesDirectoryBranchAndSettings)
{
    Mailbox* m = mailbox("Home");
    // A subfolder asked for while the Inbox is selected is top-level.
    select(m->folders.at(0));
    ui.names = {"Lunch"};
    MailboxControl* f = folder_create(true, m);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->parent, nullptr);
    EXPECT_EQ(ui.notes.back(), "Mailbox:  Home");
    EXPECT_TRUE(client_test::exists(world.root + "/Home/Lunch"));
    EXPECT_EQ(folder_pane_by_path(make("Home\\Lunch")), f);
    EXPECT_EQ(folder_pane_current(), f);
    // A real subfolder under it.
    ui.names = {"Friday"};
    MailboxControl* sub = folder_create(true, m);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->parent, f);
    EXPECT_EQ(ui.notes.back(), "Parent folder:  Home\\Lunch");
    EXPECT_TRUE(exists(world.root + "/Home/Lunch/Friday"));
    EXPECT_EQ(folder_pane_by_path(make("Home\\Lunch\\Friday")), sub);
    EXPECT_EQ(folder_pane_by_path(make("Home")), m->folders.at(0));
    EXPECT_EQ(folder_pane_by_path(make("Home\\Nothing")), nullptr);
    EXPECT_EQ(folder_pane_by_path(make("Nobody")), nullptr);
    // The settings file names the new folders.
    EXPECT_NE(bytes_of(str(m->mailbox_settings_path())).find("Friday"), std::string::npos);
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    // The name typed last is offered again.
    ui.names = {nullptr};
    EXPECT_EQ(folder_create(false, m), nullptr);
}

// A name outside ASCII reaches the disk encoded once, whatever path made
// the directory: create, a subfolder, rename, the settings read again and
// delete. A folder that earlier versions made with the name encoded twice
// is still read where it lies.
TEST_F(FolderCommandsTest, NamesOutsideAsciiReachTheDiskOnce)
{
    namespace fs = std::filesystem;
    Mailbox* m = mailbox("Home");
    const std::string home = world.root + "/Home";
    auto messages = [](const std::string& dir) {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            n += e.path().extension() == ".eml";
        return n;
    };
    // The directories in a directory, by their bytes.
    auto entries = [](const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_directory())
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> stock = entries(home);
    const std::string top_name = "Projekte \xc3\x9c \xe6\x97\xa5\xe6\x9c\xac"; // Projekte Ü 日本
    MailboxControl* top = create(m, nullptr, top_name.c_str());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(str(top->name), top_name);
    // The properties after the create found the folder: no "does not
    // exist" question, nothing shown.
    EXPECT_TRUE(clock.boxes.empty()) << last_box();
    std::vector<std::string> want = stock;
    want.push_back(top_name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(home), want);
    EXPECT_TRUE(kx::folder_exists(top->folder_absolute().data));

    struct Case {
        const char* name;    // the subfolder made under the new folder
        const char* renamed; // then renamed to this, or null
    } cases[] = {
        {"\xc3\x9c" "berweisungen", nullptr},           // Überweisungen: Windows-1252 holds it
        {"\xe6\x97\xa5\xe6\x9c\xac", nullptr},           // 日本: it does not
        {"Plain", "Gr\xc3\xbc\xc3\x9f" "e \xd0\x9c\xd0\xb8\xd1\x80"}, // Grüße Мир
    };
    for (const Case& k : cases) {
        const std::string final_name = k.renamed ? k.renamed : k.name;
        SCOPED_TRACE(final_name);
        MailboxControl* sub = create(m, top, k.name);
        ASSERT_NE(sub, nullptr);
        if (k.renamed) {
            ASSERT_TRUE(folder_rename(*sub, make(k.renamed)));
        }
        EXPECT_EQ(str(sub->name), final_name);
        add(sub, message("s", "one"));
        ASSERT_TRUE(fs::is_directory(home + "/" + top_name + "/" + final_name));
        EXPECT_EQ(messages(home + "/" + top_name + "/" + final_name), 1);
        EXPECT_TRUE(clock.boxes.empty()) << last_box();
    }
    std::vector<std::string> subs;
    for (const Case& k : cases)
        subs.push_back(k.renamed ? k.renamed : k.name);
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(entries(home + "/" + top_name), subs);

    // mailbox.dat read again names the same directories.
    {
        Mailbox again;
        again.folder_set(m->folder);
        EXPECT_FALSE(again.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
        ASSERT_EQ(again.folders.count, STOCK_FOLDER_COUNT + 1);
        const MailboxControl* saved = again.folders.at(STOCK_FOLDER_COUNT);
        EXPECT_EQ(str(saved->name), top_name);
        EXPECT_EQ(str(saved->folder_absolute()), str(top->folder_absolute()));
        ASSERT_EQ(saved->subfolders.count, top->subfolders.count);
        for (int i = 0; i < saved->subfolders.count; ++i)
            EXPECT_EQ(str(saved->subfolders.at(i)->folder_absolute()), str(top->subfolders.at(i)->folder_absolute()));
    }

    // A subfolder whose directory earlier versions made: the name's UTF-8
    // bytes read as Windows-1252 and written as UTF-8 again.
    {
        const std::string name = top->subfolders.at(0)->name.data;
        String wide, twice;
        ASSERT_TRUE(string_to_wide(make(name), wide, 1252));
        ASSERT_TRUE(wide_to_multibyte(wide.data_w(), wide.length / 2, twice, CP_UTF8_CODEPAGE, nullptr, 0));
        const std::string single = home + "/" + top_name + "/" + name;
        const std::string earlier = home + "/" + top_name + "/" + str(twice);
        fs::rename(single, earlier);
        Mailbox again;
        again.folder_set(m->folder);
        EXPECT_FALSE(again.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
        const MailboxControl* saved = again.folders.at(STOCK_FOLDER_COUNT)->subfolders.at(0);
        EXPECT_TRUE(kx::folder_exists(saved->folder_absolute().data));
        EXPECT_FALSE(fs::exists(single)); // read there, not made anew
        EXPECT_EQ(messages(earlier), 1);
        fs::rename(earlier, single);
    }

    // Delete with both boxes leaves nothing of it on disk.
    ui.delete_answer = {true, true, true};
    select(top);
    folder_delete_command();
    EXPECT_EQ(m->folders.count, STOCK_FOLDER_COUNT);
    EXPECT_EQ(entries(home), stock);
}

// --- Rename and move ---

TEST_F(FolderCommandsTest, RenameKeepsFilesAndRefusesTakenNames)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* top = create(m, nullptr, "Lunch");
    ASSERT_NE(create(m, nullptr, "Dinner"), nullptr);
    MailboxControl* sub = create(m, top, "Friday");
    ASSERT_NE(create(m, top, "Monday"), nullptr);
    add(sub, message("s1", "fish"));
    const std::string file = str(sub->message_path(0));
    const std::string bytes = bytes_of(file);
    // Its own name in other case: accepted.
    EXPECT_TRUE(folder_rename(*top, make("LUNCH")));
    EXPECT_EQ(str(top->name), "LUNCH");
    // A sibling's name in other case: refused, nothing changed.
    EXPECT_FALSE(folder_rename(*top, make("dinner")));
    EXPECT_EQ(last_box(), "Rename Folder|There is already a folder by that name.");
    EXPECT_EQ(str(top->name), "LUNCH");
    EXPECT_FALSE(folder_rename(*sub, make("monday")));
    EXPECT_EQ(str(sub->name), "Friday");
    EXPECT_TRUE(exists(file));
    // A subfolder's directory follows its name, files whole.
    EXPECT_TRUE(folder_rename(*sub, make("Saturday")));
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(str(sub->folder_absolute()), str(top->folder_absolute()) + "/Saturday");
    EXPECT_EQ(bytes_of(str(sub->message_path(0))), bytes);
    EXPECT_NE(tree.child_find("Saturday", folder_branch_of(*top)), nullptr);
    EXPECT_EQ(folder_pane_by_path(make("Home\\LUNCH\\Saturday")), sub);
    // A stock folder keeps its name.
    EXPECT_FALSE(folder_rename(*m->folders.at(2), make("Bin")));
}

TEST_F(FolderCommandsTest, StorageMoveFailingHalfWayKeepsTheOldFolder)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* f = create(m, nullptr, "Lunch");
    ASSERT_NE(create(m, f, "Sub"), nullptr);
    for (int i = 0; i < 4; ++i)
        add(f, message("m" + std::to_string(i), std::string(100000, char('a' + i))));
    const std::string old_dir = str(f->folder_absolute());
    std::vector<std::string> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(bytes_of(str(f->message_path(i))));
    const std::string target = world.root + "/moved";
    // The third write fails: the copy stops half-way.
    pf_write_fault_set(2, ENOSPC, PF_FAULT_STOP);
    EXPECT_FALSE(folder_storage_change(*f, make(target), FOLDER_STORAGE_MOVE));
    pf_write_fault_clear();
    EXPECT_EQ(last_box(), "Move Folder|Failed to move folder.");
    EXPECT_EQ(str(f->folder_absolute()), old_dir);
    EXPECT_FALSE(exists(target));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes_of(str(f->message_path(i))), before[static_cast<size_t>(i)]);
    // Then the move succeeds: the files at the new place, the old tree gone.
    EXPECT_TRUE(folder_storage_change(*f, make(target), FOLDER_STORAGE_MOVE));
    EXPECT_EQ(str(f->folder_absolute()), target);
    EXPECT_EQ(str(f->subfolders.at(0)->folder_absolute()), target + "/Sub");
    EXPECT_FALSE(exists(old_dir));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes_of(str(f->message_path(i))), before[static_cast<size_t>(i)]);
    // Another folder's path is refused.
    EXPECT_FALSE(folder_storage_change(*f, m->folders.at(2)->folder_absolute(), FOLDER_STORAGE_MOVE));
    EXPECT_EQ(last_box(), "Move Folder|Another mail folder is already using that Local Storage path.");
    EXPECT_FALSE(folder_storage_change(*f, make("  "), FOLDER_STORAGE_MOVE));
    EXPECT_EQ(last_box(), "Error|The Local Storage field cannot be left blank.");
    // A missing old directory: the new one is made without asking.
    ASSERT_EQ(run("rm -rf '" + target + "'"), 0);
    const std::string fresh = world.root + "/fresh";
    EXPECT_TRUE(folder_storage_change(*f, make(fresh), FOLDER_STORAGE_MOVE));
    EXPECT_TRUE(exists(fresh));
    EXPECT_TRUE(exists(fresh + "/Sub"));
}

// The properties loop: it runs right after a folder is created, and each
// refusal shows its box, puts the old value back and shows the dialog
// again until the user's values hold or the user cancels.
TEST_F(FolderCommandsTest, PropertiesLoopRunsAfterCreateAndUntilTheValuesHold)
{
    Mailbox* m = mailbox("Home");
    ASSERT_NE(create(m, nullptr, "Dinner"), nullptr);
    ASSERT_EQ(dialog_shown.size(), 1u) << "no properties after Create";
    EXPECT_EQ(str(dialog_shown[0].name), "Dinner");
    EXPECT_TRUE(dialog_shown[0].name_enabled);
    dialog_shown.clear();

    // Create, then rename in the dialog: a sibling's name is refused and
    // the dialog comes back with the old name; then a free one is taken.
    dialog_answers = {[](FolderProperties& p) { return p.name = make("dinner"), true; },
                      [](FolderProperties& p) { return p.name = make("Brunch"), true; }};
    MailboxControl* f = create(m, nullptr, "Lunch");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dialog_shown.size(), 2u);
    EXPECT_EQ(str(dialog_shown[1].name), "Lunch") << "the old name was not put back";
    EXPECT_NE(std::find(clock.boxes.begin(), clock.boxes.end(), "Rename Folder|There is already a folder by that name."),
              clock.boxes.end());
    EXPECT_EQ(str(f->name), "Brunch");
    EXPECT_NE(tree.child_find("Brunch", static_cast<TreeControlBranch*>(m->branch)), nullptr);
    EXPECT_NE(bytes_of(str(m->folder_absolute()) + "/mailbox.dat").find("Brunch"), std::string::npos);
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);

    // A new storage path: blank refused; Abort in "Move Folder" shows the
    // dialog again with the old path; Move moves the files.
    add(f, message("m1", "soup"));
    const std::string old_dir = str(f->folder_absolute()), bytes = bytes_of(str(f->message_path(0)));
    const std::string target = world.root + "/brunch";
    dialog_shown.clear();
    clock.boxes.clear();
    dialog_answers = {[](FolderProperties& p) { return p.storage = make("  "), true; },
                      [&](FolderProperties& p) { return p.storage = make(target), true; },
                      [&](FolderProperties& p) { return p.storage = make(target), true; }};
    ui.storage_choices = {0, FOLDER_STORAGE_MOVE};
    select(f);
    EXPECT_TRUE(folder_properties(*f));
    ASSERT_EQ(dialog_shown.size(), 3u);
    EXPECT_EQ(clock.boxes.at(0), "Error|The Local Storage field cannot be left blank.");
    EXPECT_EQ(str(dialog_shown[2].storage), old_dir) << "Abort did not put the old path back";
    EXPECT_EQ(ui.storage_asked, std::vector<std::string>(2, old_dir + " -> " + target));
    EXPECT_EQ(str(f->folder_absolute()), target);
    EXPECT_FALSE(exists(old_dir));
    EXPECT_EQ(bytes_of(str(f->message_path(0))), bytes);

    // A folder whose directory is gone: the new one is made, nothing asked.
    ASSERT_EQ(run("rm -rf '" + target + "'"), 0);
    ui.storage_asked.clear();
    const std::string fresh = world.root + "/fresh";
    dialog_answers = {[&](FolderProperties& p) { return p.storage = make(fresh), true; }};
    EXPECT_TRUE(folder_properties(*f));
    EXPECT_TRUE(ui.storage_asked.empty());
    EXPECT_TRUE(exists(fresh));

    // Cancel changes nothing; the view values go in with OK.
    dialog_answers = {[](FolderProperties& p) { return p.viewer_type = 0, p.name = make("Gone"), false; }};
    EXPECT_FALSE(folder_properties(*f));
    EXPECT_EQ(str(f->name), "Brunch");
    EXPECT_EQ(f->viewer_type, 1);
    dialog_answers = {[](FolderProperties& p) { return p.viewer_type = 0, true; }};
    EXPECT_TRUE(folder_properties(*f));
    EXPECT_EQ(f->viewer_type, 0);
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);

    // The Inbox stands for its mailbox: the mailbox's properties open.
    dialog_shown.clear();
    EXPECT_FALSE(folder_properties(*m->folders.at(0)));
    EXPECT_EQ(mailbox_host.properties_shown, 1);
    EXPECT_TRUE(dialog_shown.empty());
}

TEST_F(FolderCommandsTest, MoveSwapsUserFoldersOnlyAndAsksWhenAlphabetizing)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* a = create(m, nullptr, "Alpha");
    MailboxControl* b = create(m, nullptr, "Beta");
    ASSERT_TRUE(a && b);
    select(a);
    folder_move_command(+1);
    EXPECT_EQ(str(m->folders.at(STOCK_FOLDER_COUNT)->name), "Beta");
    EXPECT_EQ(str(m->folders.at(STOCK_FOLDER_COUNT + 1)->name), "Alpha");
    EXPECT_EQ(folder_pane_current(), folder_pane_by_path(make("Home\\Alpha")));
    // The first user folder does not pass the stock folders.
    select(folder_pane_by_path(make("Home\\Beta")));
    folder_move_command(-1);
    EXPECT_EQ(str(m->folders.at(STOCK_FOLDER_COUNT)->name), "Beta");
    // A parent that sorts its children asks first; declining changes nothing.
    auto* own = static_cast<TreeControlBranch*>(m->branch);
    own->flags |= TREE_BRANCH_ALPHABETIZE;
    ui.alphabetize_answer = false;
    select(folder_pane_by_path(make("Home\\Beta")));
    folder_move_command(+1);
    EXPECT_EQ(ui.alphabetize_asked, 1);
    EXPECT_EQ(str(m->folders.at(STOCK_FOLDER_COUNT)->name), "Beta");
    EXPECT_NE(own->flags & TREE_BRANCH_ALPHABETIZE, 0u);
    // Every branch still leads to its folder.
    for (int i = 1; i < m->folders.count; ++i)
        EXPECT_EQ(folder_by_branch(folder_branch_of(*m->folders.at(i))), m->folders.at(i));
}

TEST_F(FolderCommandsTest, EmptyMovesToTrashOrDeletes)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* f = create(m, nullptr, "Lunch");
    for (int i = 0; i < 3; ++i)
        add(f, message("e" + std::to_string(i), "x"));
    select(f);
    ui.trash_choice = true;
    folder_empty_command();
    EXPECT_EQ(f->message_count(), 0);
    EXPECT_EQ(m->folders.at(FOLDER_KIND_TRASH)->message_count(), 3);
    // The trash itself empties for good.
    select(m->folders.at(FOLDER_KIND_TRASH));
    folder_empty_command();
    EXPECT_EQ(m->folders.at(FOLDER_KIND_TRASH)->message_count(), 0);
    EXPECT_EQ(run("ls '" + str(m->folders.at(FOLDER_KIND_TRASH)->folder_absolute()) + "' | grep -c eml >/dev/null"), 256);
    // Cancel: nothing.
    add(f, message("e9", "x"));
    ui.empty_answer = false;
    select(f);
    folder_empty_command();
    EXPECT_EQ(f->message_count(), 1);
}

// --- Import ---

TEST_F(FolderCommandsTest, ImportStoresRealMessageFilesUnreadByteForByte)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* f = create(m, nullptr, "Imported");
    const std::string src = world.root + "/src";
    ASSERT_EQ(run("mkdir -p '" + src + "'"), 0);
    // Messages as python3's email package writes them.
    ASSERT_EQ(run("python3 - '" + src + "' <<'EOF'\n"
                  "import sys, email.message, email.policy\n"
                  "for i, subject in enumerate(['Lunch on Friday', 'Caf\\u00e9 r\\u00e9sum\\u00e9']):\n"
                  "    m = email.message.EmailMessage(policy=email.policy.SMTP)\n"
                  "    m['From'] = 'Ann <ann@example.org>'\n"
                  "    m['To'] = 'bob@example.org'\n"
                  "    m['Subject'] = subject\n"
                  "    m.set_content('Hello \\u00e9t\\u00e9\\n' * 3)\n"
                  "    m.add_attachment(b'\\x00\\x01' * 50, maintype='application', subtype='octet-stream', filename='a.bin')\n"
                  "    open(sys.argv[1] + '/m%d.eml' % i, 'wb').write(m.as_bytes())\n"
                  "EOF"),
              0);
    bytes_put(src + "/empty.eml", "");
    bytes_put(src + "/junk.eml", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16));
    ASSERT_EQ(run("mkfifo '" + src + "/fifo.eml' && mkdir '" + src + "/dir.eml'"), 0);
    const std::string list = src + "/m0.eml;" + src + "/empty.eml;" + src + "/junk.eml;" + src + "/fifo.eml;" + src +
                             "/dir.eml;" + src + "/missing.eml;;" + src + "/m1.eml";
    EXPECT_EQ(messages_import_files(*f, make(list)), 2);
    ASSERT_EQ(f->message_count(), 2);
    EXPECT_EQ(bytes_of(str(f->message_path(0))), bytes_of(src + "/m0.eml"));
    EXPECT_EQ(bytes_of(str(f->message_path(1))), bytes_of(src + "/m1.eml"));
    EXPECT_FALSE(f->is_read(0));
    EXPECT_FALSE(f->is_read(1));
    EXPECT_EQ(f->unread_count(), 2);
}

// Dovecot's Maildir files, as `doveadm save` writes them.
TEST_F(FolderCommandsTest, ImportStoresDovecotMaildirFiles)
{
    if (run("command -v doveadm >/dev/null") != 0)
        GTEST_SKIP() << "doveadm is not installed";
    Mailbox* m = mailbox("Home");
    MailboxControl* f = create(m, nullptr, "Dovecot");
    // doveadm drops to the mail user, who must reach the folder: it lies
    // outside the test's private one.
    char dv_template[] = "/tmp/ostrel-dovecot-XXXXXX";
    ASSERT_NE(::mkdtemp(dv_template), nullptr);
    const std::string dv = dv_template;
    struct Remove {
        std::string dir;
        ~Remove() { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    } remove{dv};
    ASSERT_EQ(run("mkdir -p '" + dv + "/home' && printf 'base_dir = " + dv + "/run\\nstate_dir = " + dv +
                  "/state\\nlog_path = " + dv + "/log\\n' > '" + dv + "/dovecot.conf'"),
              0);
    // doveadm will not write mail as root: the files belong to nobody then.
    const std::string who = ::geteuid() == 0 ? "65534" : std::to_string(::geteuid());
    if (::geteuid() == 0) {
        ASSERT_EQ(run("chown -R 65534:65534 '" + dv + "'"), 0);
    }
    const std::string dove = "HOME='" + dv + "/home' USER=$(id -un " + who + " 2>/dev/null || echo nobody) doveadm -c '" +
                             dv + "/dovecot.conf' -o mail_location=maildir:'" + dv + "/Maildir' -o mail_uid=" + who +
                             " -o mail_gid=" + who + " -o first_valid_uid=0 -o first_valid_gid=0 save -m INBOX";
    for (const char* subject : {"Lunch with Dovecot", "Second"})
        ASSERT_EQ(run("printf 'From: d@example.org\\nTo: e@example.org\\nSubject: " + std::string(subject) +
                      "\\n\\nHello\\n' | " + dove + " 2>'" + dv + "/err'"),
                  0)
            << bytes_of(dv + "/err");
    std::string list;
    std::vector<std::string> files;
    FILE* p = ::popen(("ls '" + dv + "/Maildir/new' | sort").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string s(line);
        s.pop_back();
        files.push_back(dv + "/Maildir/new/" + s);
        list += files.back() + ";";
    }
    if (p)
        ::pclose(p);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(messages_import_files(*f, make(list)), 2);
    ASSERT_EQ(f->message_count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bytes_of(str(f->message_path(i))), bytes_of(files[static_cast<size_t>(i)]));
        EXPECT_FALSE(f->is_read(i));
    }
}

TEST_F(FolderCommandsTest, ImportCommandPathsAndCancel)
{
    struct Ui : ImportUi {
        int source = 0;
        bool files_ok = true, dest_ok = true;
        std::string files, dest, preselect;
        std::vector<std::string>* boxes = nullptr;
        int source_choose() override { return source; }
        bool files_choose(String& f) override
        {
            f = make(files);
            return files_ok;
        }
        bool destination_choose(const String& pre, String& path) override
        {
            preselect = str(pre);
            path = make(dest);
            return dest_ok;
        }
        void message_show(const char* t, const char* x) override { boxes->push_back(std::string(t) + "|" + x); }
        void busy_open(const char*, const char*) override {}
        void busy_close() override {}
    } host;
    host.boxes = &clock.boxes;
    (void)import_ui_set(&host);
    Mailbox* m = mailbox("Home");
    Mailbox* locked = mailbox("Secret");
    const std::string file = world.root + "/one.eml";
    bytes_put(file, message("imp", "body"));
    host.files = file;
    // A mailbox name alone imports into its Inbox.
    host.dest = "\\Home";
    select(m->folders.at(FOLDER_KIND_SENT));
    EXPECT_EQ(messages_import_command(), 1);
    EXPECT_EQ(host.preselect, "\\Home\\Sent");
    EXPECT_EQ(m->folders.at(0)->message_count(), 1);
    // Cancel in each window changes nothing.
    for (int step = 0; step < 3; ++step) {
        host.source = step == 0 ? -1 : 0;
        host.files_ok = step != 1;
        host.dest_ok = step != 2;
        EXPECT_EQ(messages_import_command(), -1);
    }
    host.source = 0;
    host.files_ok = host.dest_ok = true;
    EXPECT_EQ(m->folders.at(0)->message_count(), 1);
    host.dest = "\\Nobody\\Inbox";
    EXPECT_EQ(messages_import_command(), -1);
    EXPECT_EQ(last_box(), "Import Messages|Internal error - failed to open mail folder.");
    // Locked mailboxes are no destination.
    ASSERT_TRUE(locked->mailbox_state_set(MAILBOX_LOCKED));
    TreeControl choices;
    destination_tree_fill(choices);
    EXPECT_NE(choices.branch_find("Home\\Trash"), nullptr);
    EXPECT_EQ(choices.branch_find("Secret"), nullptr);
    (void)import_ui_set(nullptr);
}

// A Maildir tree made by python3's mailbox module, read through our MAPI
// layer: the folder's messages land byte for byte and read, its nested
// folders become sub-folders of the same names, a bad path is reported
// and the window offered again, and the settings are remembered.
TEST_F(FolderCommandsTest, ImportFromAMapiFolderTree)
{
    const std::string md = world.root + "/Maildir";
    const std::string script = "import mailbox,sys\n"
                               "md=mailbox.Maildir(sys.argv[1],create=True)\n"
                               "def msg(s): return ('From: a@example.org\\nSubject: '+s+'\\n\\nBody '+s+'\\n').encode()\n"
                               "md.add(msg('inbox'))\n"
                               "r=md.add_folder('Reports'); r.add(msg('r1')); r.add(msg('r2'))\n"
                               "md.add_folder('Reports.2026').add(msg('year'))\n"
                               "md.add_folder('Reports.2026.Q1').add(msg('quarter'))\n";
    bytes_put(world.root + "/make.py", script);
    ASSERT_EQ(run("python3 '" + world.root + "/make.py' '" + md + "'"), 0);
    bytes_put(world.root + "/mapi profiles.ini", "[Local Mail]\nStore=Personal|" + md + "\n");
    const String old_user = framework_user_folder();
    framework_user_folder_set(make(world.root));
    (void)pf_ole_initialize();
    struct Ui : ImportUi {
        std::vector<std::string> paths;
        size_t tries = 0;
        std::vector<std::string>* boxes = nullptr;
        std::string seen_folder;
        int source_choose() override { return 1; }
        bool mapi_choose(MapiImportSettings& s) override
        {
            seen_folder = str(s.folder_path);
            if (tries >= paths.size())
                return false;
            s.folder_path = make(paths[tries++]);
            return true;
        }
        bool destination_choose(const String&, String& path) override
        {
            path = make("\\Home");
            return true;
        }
        void message_show(const char* t, const char* x) override { boxes->push_back(std::string(t) + "|" + x); }
        void busy_open(const char*, const char*) override {}
        void busy_close() override {}
    } host;
    host.boxes = &clock.boxes;
    host.paths = {"Reports", "\\Reports"};
    (void)import_ui_set(&host);
    Mailbox* m = mailbox("Home");
    EXPECT_EQ(messages_import_command(), 4);
    EXPECT_EQ(host.tries, 2u);
    EXPECT_EQ(host.seen_folder, "Reports"); // the failed try's path offered again
    EXPECT_EQ(last_box(), "Import Messages|Failed to open MAPI folder, code 12\r\n\r\nNo MAPI folder was open.");
    EXPECT_EQ(str(client_dat().values.imp_folder), "\\Reports");
    MailboxControl* inbox = m->folders.at(0);
    ASSERT_EQ(inbox->message_count(), 2);
    std::vector<std::string> got, want;
    for (int i = 0; i < 2; ++i) {
        got.push_back(bytes_of(str(inbox->message_path(i))));
        EXPECT_TRUE(inbox->is_read(i));
    }
    FILE* p = ::popen(("cat '" + md + "'/.Reports/new/* '" + md + "'/.Reports/cur/* 2>/dev/null | grep -c Subject").c_str(), "r");
    char line[64] = {};
    if (p) {
        (void)std::fgets(line, sizeof line, p);
        ::pclose(p);
    }
    EXPECT_EQ(std::string(line), "2\n");
    for (const char* s : {"r1", "r2"})
        want.push_back(std::string("From: a@example.org\nSubject: ") + s + "\n\nBody " + s + "\n");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    ASSERT_EQ(inbox->subfolders.count, 1);
    MailboxControl* year = inbox->subfolders.at(0);
    EXPECT_EQ(str(year->name), "2026");
    ASSERT_EQ(year->message_count(), 1);
    EXPECT_EQ(bytes_of(str(year->message_path(0))), "From: a@example.org\nSubject: year\n\nBody year\n");
    ASSERT_EQ(year->subfolders.count, 1);
    EXPECT_EQ(str(year->subfolders.at(0)->name), "Q1");
    EXPECT_EQ(year->subfolders.at(0)->message_count(), 1);
    // The mailbox's settings, read again, list the new sub-folders.
    {
        Mailbox again;
        again.folder_set(m->folder);
        EXPECT_FALSE(again.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
        ASSERT_GT(again.folders.count, 0);
        const MailboxControl* saved = again.folders.at(0);
        ASSERT_EQ(saved->subfolders.count, 1);
        EXPECT_EQ(str(saved->subfolders.at(0)->name), "2026");
        ASSERT_EQ(saved->subfolders.at(0)->subfolders.count, 1);
        EXPECT_EQ(str(saved->subfolders.at(0)->subfolders.at(0)->name), "Q1");
    }
    (void)import_ui_set(nullptr);
    pf_ole_uninitialize();
    framework_user_folder_set(old_user);
}

// --- Search ---

TEST_F(FolderCommandsTest, SearchWrapsAcrossMailboxesAndStartsWhereAsked)
{
    Mailbox* a = mailbox("Alpha");
    Mailbox* b = mailbox("Beta");
    add(a->folders.at(0), message("a0", "Lunch at noon"));
    add(a->folders.at(0), message("a1", "nothing"));
    MailboxControl* sub = create(a, nullptr, "Notes");
    add(sub, message("a2", "more lunch"));
    add(b->folders.at(FOLDER_KIND_SENT), message("b0", "LUNCH"));
    search.pattern = "Lunch";
    search.direction = SEARCH_FROM_BEGINNING;
    select(b->folders.at(FOLDER_KIND_SENT)); // origin 2 ignores the selection
    messages_search(0);
    ASSERT_EQ(search.found_subjects.size(), 1u);
    EXPECT_EQ(search.found_subjects.back(), "Alpha\\:a0");
    messages_search(1);
    EXPECT_EQ(search.found_subjects.back(), "Alpha\\Notes:a2");
    messages_search(1);
    EXPECT_EQ(search.found_subjects.back(), "Beta\\Sent:b0");
    // After the last mailbox: the first again.
    messages_search(1);
    EXPECT_EQ(search.found_subjects.back(), "Alpha\\:a0");
    // Find previous from there wraps backward to the last mailbox.
    messages_search(2);
    EXPECT_EQ(search.found_subjects.back(), "Beta\\Sent:b0");
    EXPECT_EQ(search.asked, 1);
    // Messages of a locked mailbox are skipped.
    ASSERT_TRUE(b->mailbox_state_set(MAILBOX_LOCKED));
    messages_search(1);
    EXPECT_EQ(search.found_subjects.back(), "Alpha\\:a0");
    ASSERT_TRUE(b->mailbox_state_set(MAILBOX_IDLE));
    // A UTF-16 search text, as the window gives it, from the selection.
    search.wide = true;
    search.direction = SEARCH_FORWARD;
    select(a->folders.at(0));
    messages_search(0);
    EXPECT_EQ(search.found_subjects.back(), "Alpha\\Notes:a2");
    // No match: the count with thousands separators.
    search.pattern = "zebra";
    messages_search(0);
    ASSERT_EQ(search.none.size(), 1u);
    EXPECT_EQ(search.none.back(), "No matches found in 4 emails.");
}

TEST_F(FolderCommandsTest, MatchModesAndAttachments)
{
    const std::string with_attachment =
        "From: a@example.org\r\nTo: b@example.org\r\nSubject: report\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n--XX\r\nContent-Type: text/plain\r\n\r\n"
        "See the file.\r\n--XX\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Disposition: attachment; "
        "filename=\"notes.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        std::string("c2VjcmV0IHdhbHJ1cw==") + "\r\n--XX--\r\n";
    const std::string html = "From: a@example.org\r\nSubject: =?UTF-8?B?Q2Fmw6k=?=\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/html\r\n\r\n<p>big <b>sale</b> today</p>\r\n";
    struct Case {
        std::string text, pattern;
        int mode;
        bool match;
    } cases[] = {
        {with_attachment, "walrus", SEARCH_MODE_ATTACHMENTS, true},
        {with_attachment, "walrus", SEARCH_MODE_NO_ATTACHMENTS, false},
        {with_attachment, "walrus", SEARCH_MODE_FAST, false}, // still base64 in the raw text
        {with_attachment, "c2VjcmV0", SEARCH_MODE_FAST, true},
        {with_attachment, "see the", SEARCH_MODE_NO_ATTACHMENTS, true},
        {html, "sale today", SEARCH_MODE_NO_ATTACHMENTS, true},
        {html, "<b>", SEARCH_MODE_NO_ATTACHMENTS, false},
        {html, "Caf\xc3\xa9", SEARCH_MODE_NO_ATTACHMENTS, true},
        {"", "x", SEARCH_MODE_ATTACHMENTS, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pattern + " " + std::to_string(k.mode));
        SearchOptions o;
        o.pattern_set(k.pattern.c_str());
        EXPECT_EQ(message_matches(make(k.text), o, k.mode), k.match);
    }
}

// --- Refresh All ---

TEST_F(FolderCommandsTest, RefreshAllWaitsForWorkersAndCountsNewMail)
{
    Mailbox* m = mailbox("Home");
    add(m->folders.at(0), message("old", "x"));
    // A file dropped in by hand is new mail to the refresh.
    bytes_put(str(m->folders.at(0)->folder_absolute()) + "/EM999.eml", message("new", "y"));
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY)); // a receive runs
    int pumps = 0;
    search.idle = [&] { return m->mailbox_state() != MAILBOX_BUSY; };
    search.on_pump = [&] {
        if (++pumps == 5)
            (void)m->mailbox_state_set(MAILBOX_IDLE);
    };
    EXPECT_EQ(refresh_all(false), 1);
    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(search.boxes.back(), "Refresh All|All folders have been refreshed.  1 new emails were discovered.");
    EXPECT_EQ(m->folders.at(0)->message_count(), 2);
    EXPECT_EQ(email_client().idle_scheduler_depth, 0);
    // Abort while waiting: nothing, no box.
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY));
    search.on_pump = [] {};
    search.abort_after = 3;
    search.boxes.clear();
    EXPECT_EQ(refresh_all(false), -1);
    EXPECT_TRUE(search.boxes.empty());
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    search.abort_after = -1;
    EXPECT_EQ(refresh_all(true), 0);
    EXPECT_TRUE(search.boxes.empty());
}

} // namespace
