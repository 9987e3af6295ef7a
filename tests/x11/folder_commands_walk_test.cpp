// The folder commands in the client itself, as a user who has the mailboxes
// "Home" (with its folder "Archive") and "Work" (two unread messages in its
// Inbox) goes about them: Home selected in the tree with the keyboard,
// Mailbox > Create folder, "Plans" typed into "Create Folder", the folder's
// directory awaited on disk; the Folder Properties that follow rename it
// "Picnic", awaited in the mailbox's settings; Folder > Move folder up and
// Move folder down, each awaited as the new folder order in the settings;
// Folder > Delete folder and OK, the directory awaited gone; then Ctrl+F8,
// "Lunch" searched across both mailboxes, and the message reached: it is
// previewed long enough to be marked read, so the title's unread count
// drops by one. At 96 and at 144 dots per inch. With OSTREL_SCREENSHOT_DIR
// set, the windows are photographed there to be looked at.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class FolderCommandsWalk : public x11_test::LogProgramTest {
protected:
    std::string root;
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        root = folder;
        for (const char* d : {"/data", "/config", "/config/Korvex", "/run"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        // A user who has run the program before: no first-run skin choice.
        std::ofstream(root + "/config/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        // Who made it their mail program: no start asks about it.
        ASSERT_TRUE(x11_test::mail_program_registered());
    }
    void TearDown() override
    {
        input_release_all();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }
    static bool exists(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static ::Window window_titled(const char* pattern)
    {
        const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", pattern});
        const std::string id = out.substr(0, out.find_first_of("\r\n "));
        return id.empty() ? 0 : ::Window(std::stoul(id));
    }
    // A window of that title that was not among before, once it shows.
    ::Window opened(const std::set<::Window>& before, const char* title)
    {
        ::Window w = 0;
        (void)x11_test::wait_until([&] {
            const ::Window t = window_titled(title);
            w = t != 0 && before.count(t) == 0 ? t : 0;
            return w != 0;
        });
        return w;
    }
    static std::string title_of(::Window w)
    {
        std::string t = run_tool({"xdotool", "getwindowname", std::to_string(w).c_str()});
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        return t;
    }
    // The user folders' names as the mailbox's settings list them,
    // "FolderNames0" on, joined by commas.
    static std::string folder_order(const std::string& path)
    {
        return x11_test::run_tool({CLIENT_ITEMS_PROGRAM, "folders", path.c_str()});
    }
    // Opens a menu of the bar by its key, waits for its window, then moves
    // down to the entry and chooses it.
    bool menu_choose(const char* key, int downs)
    {
        const auto before = x11_test::viewable_windows(observer);
        x11_test::keys({key});
        const ::Window menu = x11_test::wait_new_window(observer, before);
        if (menu == 0 || !x11_test::wait_painted(observer, menu))
            return false;
        for (int i = 0; i < downs; ++i)
            run_tool({"xdotool", "key", "Down"});
        run_tool({"xdotool", "key", "Return"});
        return true;
    }
    void walk(const std::string& dpi);
    void crypt_walk(const std::string& dpi);
    // The directories in a directory, by their bytes, sorted.
    static std::set<std::string> directories_in(const std::string& dir)
    {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_directory())
                out.insert(e.path().filename().string());
        return out;
    }
    static size_t messages_in(const std::string& dir)
    {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            n += e.path().extension() == ".eml";
        return n;
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
};

void FolderCommandsWalk::walk(const std::string& dpi)
{
    const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed-two '" + log + "'";
    ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
    const std::string home = root + "/data/Quorvanta/Email Client/Home";
    const std::string settings = home + "/mailbox.dat";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear with Work's two unread messages";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    x11_test::move_to(1, 1);
    // The tree starts on "Mailboxes": Down selects the mailbox "Home".
    // Mailbox menu: its first entry (Compose) is disabled, so the first
    // Down reaches "Create folder".
    run_tool({"xdotool", "key", "Down"});
    auto before = x11_test::viewable_windows(observer);
    ASSERT_TRUE(menu_choose("alt+x", 1)) << "no Mailbox menu";
    const ::Window create = opened(before, "^Create Folder$");
    ASSERT_NE(create, 0u) << "Mailbox > Create folder opened no window";
    ASSERT_TRUE(x11_test::focus_wait(observer, create)) << "Create Folder never had the keys";
    run_tool({"xdotool", "type", "--delay", "20", "Plans"});
    look(create, "create-folder-" + dpi + ".png");
    before = x11_test::viewable_windows(observer);
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(x11_test::wait_until([&] { return exists(home + "/Plans"); })) << "no folder directory";

    // The new folder's properties follow: its name changed there.
    const ::Window properties = opened(before, "^Folder Properties$");
    ASSERT_NE(properties, 0u) << "no Folder Properties after Create";
    ASSERT_TRUE(x11_test::focus_wait(observer, properties)) << "Folder Properties never had the keys";
    EXPECT_TRUE(x11_test::wait_painted(observer, properties));
    x11_test::keys({"ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "20", "Picnic"});
    look(properties, "folder-properties-" + dpi + ".png");
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(x11_test::wait_until([&] { return folder_order(settings) == "Archive,Picnic"; }))
        << "the folder was not renamed: " << folder_order(settings);
    ASSERT_TRUE(x11_test::wait_until([&] { return window_titled("^Folder Properties$") == 0; }));
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));

    // Folder menu, its first entry highlighted; "Empty folder" (nothing to
    // empty) and "Encrypt/decrypt" are disabled and passed over: Move
    // folder up, then Move folder down.
    ASSERT_TRUE(menu_choose("alt+d", 2)) << "no Folder menu";
    EXPECT_TRUE(x11_test::wait_until([&] { return folder_order(settings) == "Picnic,Archive"; }))
        << "Move folder up: " << folder_order(settings);
    look(client.xid(), "moved-up-" + dpi + ".png");
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    ASSERT_TRUE(menu_choose("alt+d", 3)) << "no Folder menu";
    EXPECT_TRUE(x11_test::wait_until([&] { return folder_order(settings) == "Archive,Picnic"; }))
        << "Move folder down: " << folder_order(settings);
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));

    // Folder > Delete folder, OK.
    before = x11_test::viewable_windows(observer);
    ASSERT_TRUE(menu_choose("alt+d", 1)) << "no Folder menu";
    const ::Window question = opened(before, "^Delete Folder$");
    ASSERT_NE(question, 0u) << "Folder > Delete folder asked nothing";
    ASSERT_TRUE(x11_test::focus_wait(observer, question)) << "Delete Folder never had the keys";
    look(question, "delete-folder-" + dpi + ".png");
    run_tool({"xdotool", "key", "Return"});
    // Both boxes unchecked: the folder leaves the tree and the settings,
    // its summaries go; what else it holds stays on disk.
    EXPECT_TRUE(x11_test::wait_until([&] { return folder_order(settings) == "Archive"; }))
        << "Delete folder: " << folder_order(settings);
    EXPECT_FALSE(exists(home + "/Plans/email summaries.dat"));
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));

    // Search all: "Lunch" lies only in Work's Inbox.
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"ctrl+F8"});
    const ::Window search = opened(before, "^Search Messages$");
    ASSERT_NE(search, 0u) << "Ctrl+F8 opened no Search Messages";
    ASSERT_TRUE(x11_test::focus_wait(observer, search)) << "Search Messages never had the keys";
    run_tool({"xdotool", "type", "--delay", "20", "Lunch"});
    look(search, "search-messages-" + dpi + ".png");
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(x11_test::wait_until([&] { return title_of(client.xid()) == "[1] Ostrel"; }))
        << "the found message was not previewed: " << title_of(client.xid());
    look(client.xid(), "found-" + dpi + ".png");
    EXPECT_EQ(client.close(observer), 0);
}

// Encrypt/Decrypt of a folder and a search in it, as a user goes about
// them: Work's Inbox selected in the tree with the keyboard, Folder >
// Encrypt/decrypt, OK with "Encrypt" chosen: every message file awaited in
// its encrypted form, the report window shown; then the same with
// "Decrypt": every file awaited byte for byte as it was. Then Ctrl+F9,
// "Friday" searched: the found message is previewed with the text selected
// in its body, which Ctrl+C puts on the clipboard.
void FolderCommandsWalk::crypt_walk(const std::string& dpi)
{
    const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed-two '" + log + "'";
    ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
    // Work's two message files, as they are before.
    const std::string work = root + "/data/Quorvanta/Email Client/Work";
    std::map<std::string, std::string> plain;
    for (const auto& e : std::filesystem::recursive_directory_iterator(work)) {
        if (!e.is_regular_file())
            continue;
        const std::string b = bytes(e.path().string());
        if (b.compare(0, 10, "From: Ann ") == 0)
            plain[e.path().string()] = b;
    }
    ASSERT_EQ(plain.size(), 2u) << "the seeded messages are not where they were looked for";
    const auto all_encrypted = [&plain] {
        for (const auto& [path, text] : plain) {
            const std::string b = bytes(path);
            if (b.size() < 12 || b.compare(0, 4, "\x6e\xad\x02\xf3") != 0 || b[8] == 0)
                return false;
        }
        return true;
    };
    const auto all_plain = [&plain] {
        for (const auto& [path, text] : plain)
            if (bytes(path) != text)
                return false;
        return true;
    };
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear with Work's two unread messages";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    x11_test::move_to(1, 1);
    // The tree starts on "Mailboxes": Down selects "Home", Ctrl+Down its
    // last sibling "Work", whose branch shows its Inbox.
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "ctrl+Down"});

    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        // Folder menu on the Inbox: Create subfolder highlighted, Delete
        // folder (not a user folder) passed over, Empty folder, then
        // Encrypt/decrypt.
        auto before = x11_test::viewable_windows(observer);
        ASSERT_TRUE(menu_choose("alt+d", 2)) << "no Folder menu";
        const ::Window dialog = opened(before, "^Encrypt/Decrypt$");
        ASSERT_NE(dialog, 0u) << "Folder > Encrypt/decrypt opened no window";
        ASSERT_TRUE(x11_test::focus_wait(observer, dialog)) << "Encrypt/Decrypt never had the keys";
        EXPECT_TRUE(x11_test::wait_painted(observer, dialog));
        // The keys start on the "Encrypt" radio; Down chooses "Decrypt".
        if (!encrypt)
            run_tool({"xdotool", "key", "Down"});
        look(dialog, std::string(encrypt ? "encrypt-" : "decrypt-") + dpi + ".png");
        before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "Return"});
        if (encrypt)
            EXPECT_TRUE(x11_test::wait_until(all_encrypted)) << "the files were not encrypted";
        else
            EXPECT_TRUE(x11_test::wait_until(all_plain)) << "the files are not as they were";
        // The report follows in a window of the same title as the
        // progress before it, which a loaded program may still show: a
        // window of that title that closes by itself was the progress.
        ::Window report = 0;
        for (int tries = 0; tries < 4 && report == 0; ++tries) {
            const ::Window w = opened(before, "^Encrypt/Decrypt$");
            ASSERT_NE(w, 0u) << "no report";
            before.insert(w);
            if (x11_test::wait_painted(observer, w) && x11_test::focus_wait(observer, w))
                report = w;
        }
        ASSERT_NE(report, 0u) << "the report never had the keys";
        look(report, std::string(encrypt ? "encrypt-report-" : "decrypt-report-") + dpi + ".png");
        run_tool({"xdotool", "key", "alt+F4"});
        ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(report) == 0; }))
            << "Alt+F4 did not close the report";
        // A progress taken for the report was closed so; the report after
        // it still stands, and gets the keys in its turn.
        for (int closes = 0; closes < 2; ++closes) {
            const ::Window w = window_titled("^Encrypt/Decrypt$");
            if (w == 0)
                break;
            if (x11_test::focus_wait(observer, w, std::chrono::seconds(5))) {
                run_tool({"xdotool", "key", "alt+F4"});
                (void)x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(w) == 0; });
            }
        }
        ASSERT_TRUE(x11_test::wait_until([&] { return window_titled("^Encrypt/Decrypt$") == 0; }))
            << "Alt+F4 did not close the report";
        ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    }

    // Search folder: "Friday" lies in the second message's subject and
    // body; the body's is selected.
    auto before = x11_test::viewable_windows(observer);
    x11_test::keys({"ctrl+F9"});
    const ::Window search = opened(before, "^Search Messages$");
    ASSERT_NE(search, 0u) << "Ctrl+F9 opened no Search Messages";
    ASSERT_TRUE(x11_test::focus_wait(observer, search)) << "Search Messages never had the keys";
    run_tool({"xdotool", "type", "--delay", "20", "Friday"});
    look(search, "search-folder-" + dpi + ".png");
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(x11_test::wait_until([&] { return window_titled("^Search Messages$") == 0; }));
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    EXPECT_TRUE(x11_test::wait_until([&] {
        x11_test::keys({"ctrl+c"});
        return run_tool({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}) == "Friday";
    })) << "the hit was not selected in the preview's body";
    look(client.xid(), "search-hit-" + dpi + ".png");
    EXPECT_EQ(client.close(observer), 0);
}

TEST_F(FolderCommandsWalk, FoldersMadeRenamedMovedDeletedAndSearchedAt96Dpi) { walk("96dpi"); }

TEST_F(FolderCommandsWalk, FoldersMadeRenamedMovedDeletedAndSearchedAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

// A folder named in other scripts, as a user makes and uses it: Home
// selected, Mailbox > Create folder, "Projekte Ü 日本" typed; its directory
// awaited on disk under that name, encoded once and the only new one; the
// Folder Properties that follow closed with OK, which asks nothing more
// (the folder exists). Then "Lunch" found with Ctrl+F8 in Work's Inbox and
// moved into the new folder with Message > Move to folder, "Go to
// destination folder" checked: its file awaited in the folder's directory,
// the view on the folder. Folder > Delete folder, OK: the folder leaves the
// settings, its summaries go from that same directory, and no other
// directory was ever made.
TEST_F(FolderCommandsWalk, AFolderNamedInOtherScriptsIsMadeFilledAndDeletedWhereItIs)
{
    const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed-two '" + log + "'";
    ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
    const std::string home = root + "/data/Quorvanta/Email Client/Home";
    const std::string work_inbox = root + "/data/Quorvanta/Email Client/Work";
    const std::string settings = home + "/mailbox.dat";
    const std::string name = "Projekte \xc3\x9c \xe6\x97\xa5\xe6\x9c\xac";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear with Work's two unread messages";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    x11_test::move_to(1, 1);
    const std::set<std::string> stock = directories_in(home);
    run_tool({"xdotool", "key", "Down"});
    auto before = x11_test::viewable_windows(observer);
    ASSERT_TRUE(menu_choose("alt+x", 1)) << "no Mailbox menu";
    const ::Window create = opened(before, "^Create Folder$");
    ASSERT_NE(create, 0u) << "Mailbox > Create folder opened no window";
    ASSERT_TRUE(x11_test::focus_wait(observer, create)) << "Create Folder never had the keys";
    // Pasted: xdotool types "Ã" as its small letter.
    const std::string clip = log + ".name";
    std::ofstream(clip, std::ios::binary) << name;
    ASSERT_TRUE(x11_test::xclip_offer(observer, clip, "UTF8_STRING"));
    x11_test::keys({"ctrl+v"});
    look(create, "create-folder-scripts.png");
    before = x11_test::viewable_windows(observer);
    run_tool({"xdotool", "key", "Return"});
    std::set<std::string> want = stock;
    want.insert(name);
    EXPECT_TRUE(x11_test::wait_until([&] { return directories_in(home) == want; }))
        << "the directories: " << [&] {
               std::string all;
               for (const std::string& d : directories_in(home))
                   all += "[" + d + "] ";
               return all;
           }();

    // Its properties: OK asks nothing more and the settings list it.
    const ::Window properties = opened(before, "^Folder Properties$");
    ASSERT_NE(properties, 0u) << "no Folder Properties after Create";
    ASSERT_TRUE(x11_test::focus_wait(observer, properties)) << "Folder Properties never had the keys";
    EXPECT_TRUE(x11_test::wait_painted(observer, properties));
    before = x11_test::viewable_windows(observer);
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(x11_test::wait_until([&] { return window_titled("^Folder Properties$") == 0; }));
    EXPECT_TRUE(x11_test::wait_until([&] { return folder_order(settings) == "Archive," + name; }))
        << folder_order(settings);
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "a window stands in front: "
                                                              << title_of(x11_test::wait_new_window(observer, before));

    // "Lunch" found in Work's Inbox and moved into the new folder.
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"ctrl+F8"});
    const ::Window search = opened(before, "^Search Messages$");
    ASSERT_NE(search, 0u) << "Ctrl+F8 opened no Search Messages";
    ASSERT_TRUE(x11_test::focus_wait(observer, search)) << "Search Messages never had the keys";
    run_tool({"xdotool", "type", "--delay", "20", "Lunch"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(x11_test::wait_until([&] { return title_of(client.xid()) == "[1] Ostrel"; }))
        << "the found message was not previewed: " << title_of(client.xid());
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    const size_t work_before = messages_in(work_inbox);
    before = x11_test::viewable_windows(observer);
    // Message menu, its first entry highlighted: Ban domain, (Ban sender
    // is disabled) Color, Copy, Delete, Edit, Find related emails, Forward,
    // Move to folder.
    {
        const auto shown = x11_test::viewable_windows(observer);
        x11_test::keys({"alt+m"});
        const ::Window menu = x11_test::wait_new_window(observer, shown);
        ASSERT_NE(menu, 0u) << "no Message menu";
        ASSERT_TRUE(x11_test::wait_painted(observer, menu));
        for (int i = 0; i < 7; ++i)
            run_tool({"xdotool", "key", "Down"});
        look(menu, "message-menu-scripts.png");
        run_tool({"xdotool", "key", "Return"});
    }
    const ::Window move = opened(before, "^Move To Folder$");
    ASSERT_NE(move, 0u) << "Message > Move to folder opened no window";
    ASSERT_TRUE(x11_test::focus_wait(observer, move)) << "Move To Folder never had the keys";
    EXPECT_TRUE(x11_test::wait_painted(observer, move));
    // The tree opens on Work's Inbox, the mailbox's own branch: the branch
    // above it is Home's last folder, the new one.
    run_tool({"xdotool", "key", "Up"});
    look(move, "move-to-folder-scripts.png");
    run_tool({"xdotool", "key", "Return"});
    const std::string folder_dir = home + "/" + name;
    EXPECT_TRUE(x11_test::wait_until([&] { return messages_in(folder_dir) == 1; }))
        << messages_in(folder_dir) << " message file(s) in the folder";
    EXPECT_TRUE(x11_test::wait_until([&] { return messages_in(work_inbox) == work_before - 1; }))
        << messages_in(work_inbox) << " message file(s) left in Work's Inbox";
    EXPECT_EQ(directories_in(home), want);

    // Its branch selected in the tree (Home's last), Folder > Delete
    // folder, OK.
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"ctrl+Home"});
    ASSERT_TRUE(x11_test::wait_until([&] { return exists(folder_dir + "/email summaries.dat"); }));
    look(client.xid(), "moved-into-scripts.png");
    // Down: Mailboxes, Home, its folders Outbox ... Quarantine, Archive,
    // the new one.
    for (int i = 0; i < 9; ++i)
        run_tool({"xdotool", "key", "Down"});
    before = x11_test::viewable_windows(observer);
    ASSERT_TRUE(menu_choose("alt+d", 1)) << "no Folder menu";
    const ::Window question = opened(before, "^Delete Folder$");
    ASSERT_NE(question, 0u) << "Folder > Delete folder asked nothing";
    ASSERT_TRUE(x11_test::focus_wait(observer, question)) << "Delete Folder never had the keys";
    look(question, "delete-folder-scripts.png");
    run_tool({"xdotool", "key", "Return"});
    // Both boxes unchecked: the summaries go, the message file stays, in
    // the one directory there is.
    EXPECT_TRUE(x11_test::wait_until([&] { return folder_order(settings) == "Archive"; }))
        << "Delete folder: " << folder_order(settings);
    EXPECT_TRUE(x11_test::wait_until([&] { return !exists(folder_dir + "/email summaries.dat"); }));
    EXPECT_EQ(messages_in(folder_dir), 1u);
    EXPECT_EQ(directories_in(home), want);
    EXPECT_EQ(client.close(observer), 0);
}

TEST_F(FolderCommandsWalk, AFolderEncryptedDecryptedAndSearchedAt96Dpi) { crypt_walk("96dpi"); }

TEST_F(FolderCommandsWalk, AFolderEncryptedDecryptedAndSearchedAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    crypt_walk("144dpi");
}

} // namespace
