// Import Messages from a MAPI source in the client itself, as a new user
// whose other mail program keeps its mail in ~/Maildir goes about it: the
// Maildir (written by python3's mailbox module) holds an Inbox message and
// the folder "Reports" with two messages and its sub-folder "2026" with
// one. File > Import messages, "A MAPI enabled email client", OK; in the
// MAPI window Browse shows the store's folder tree, "Reports" is picked and
// OK'd, then OK; in "Choose Destination" Home's folder "Archive" is chosen.
// Awaited on disk: Archive holds Reports' two messages and a new sub-folder
// "2026" holds the third, each byte for byte with its Message-ID, and the
// Inbox's message stays out. At 96 and at 144 dots per inch. With
// OSTREL_SCREENSHOT_DIR set, the windows are photographed there.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class MapiImportWalk : public x11_test::LogProgramTest {
protected:
    std::string root;
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        root = folder;
        for (const char* d : {"/data", "/config", "/config/Korvex", "/run", "/home"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        std::ofstream(root + "/config/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        const char* home = std::getenv("HOME");
        old_home = home ? home : "";
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ASSERT_TRUE(x11_test::mail_program_registered());
        // The other program's Maildir; no profiles file, so the MAPI layer
        // offers its one profile over ~/Maildir.
        std::ofstream(root + "/make.py")
            << "import mailbox,sys\n"
               "md=mailbox.Maildir(sys.argv[1],create=True)\n"
               "def msg(s): return ('From: Ann <ann@example.test>\\nTo: kim@example.test\\nSubject: '+s+"
               "'\\nMessage-ID: <'+s+'@mapi.example.test>\\nDate: Fri, 18 Dec 2026 09:00:00 +0000\\n\\n'+"
               "'About '+s+'.\\n').encode()\n"
               "md.add(msg('inbox-one'))\n"
               "r=md.add_folder('Reports'); r.add(msg('report-a')); r.add(msg('report-b'))\n"
               "md.add_folder('Reports.2026').add(msg('report-2026'))\n";
        ASSERT_EQ(std::system(("python3 '" + root + "/make.py' '" + root + "/home/Maildir'").c_str()), 0);
    }
    void TearDown() override
    {
        input_release_all();
        if (old_home.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", old_home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }
    std::string old_home;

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
    ::Window opened(const std::set<::Window>& before, const char* title)
    {
        ::Window w = 0;
        (void)x11_test::wait_until([&] {
            const std::string out =
                run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", title});
            w = 0;
            size_t at = 0;
            while (at < out.size() && w == 0) {
                const size_t end = out.find('\n', at);
                const std::string id = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
                if (!id.empty() && before.count(::Window(std::stoul(id))) == 0)
                    w = ::Window(std::stoul(id));
                at = end == std::string::npos ? out.size() : end + 1;
            }
            return w != 0;
        });
        return w;
    }
    bool gone(::Window w)
    {
        return x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(w) == 0; });
    }
    // The messages of a folder directory: each .eml file's Message-ID
    // with the file's bytes.
    static std::map<std::string, std::string> messages_in(const std::string& dir)
    {
        std::map<std::string, std::string> out;
        const std::string list = run_tool({"find", dir.c_str(), "-maxdepth", "1", "-name", "*.eml"});
        size_t at = 0;
        while (at < list.size()) {
            const size_t end = list.find('\n', at);
            const std::string path = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? list.size() : end + 1;
            if (path.empty())
                continue;
            const std::string text = bytes(path);
            const size_t id = text.find("Message-ID: <");
            out[id == std::string::npos ? path : text.substr(id + 13, text.find('>', id) - id - 13)] = text;
        }
        return out;
    }
    static std::string message(const std::string& s)
    {
        return "From: Ann <ann@example.test>\nTo: kim@example.test\nSubject: " + s + "\nMessage-ID: <" + s +
               "@mapi.example.test>\nDate: Fri, 18 Dec 2026 09:00:00 +0000\n\nAbout " + s + ".\n";
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
    void walk(int dpi);
};

void MapiImportWalk::walk(int dpi)
{
    const std::string tag = std::to_string(dpi) + "dpi";
    std::string seed = "'";
    seed += CLIENT_ITEMS_PROGRAM;
    seed += "' seed-two '";
    seed += log;
    seed += "'";
    ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
    const std::string home = root + "/data/Quorvanta/Email Client/Home";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[2\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
    x11_test::move_to(1, 1);
    // The tree starts on "Mailboxes": Down selects "Home", which the
    // destination tree then starts on.
    run_tool({"xdotool", "key", "Down"});

    // File > Import messages: the ninth entry.
    auto before = x11_test::viewable_windows(observer);
    x11_test::keys({"alt+f"});
    const ::Window menu = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu, 0u) << "no File menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    for (int i = 0; i < 8; ++i)
        run_tool({"xdotool", "key", "Down"});
    std::set<::Window> shown;
    for (::Window w : x11_test::viewable_windows(observer))
        shown.insert(w);
    run_tool({"xdotool", "key", "Return"});
    const ::Window source = opened(shown, "^Import Messages$");
    ASSERT_NE(source, 0u) << "File > Import messages asked nothing";
    ASSERT_TRUE(x11_test::focus_wait(observer, source));
    ASSERT_TRUE(x11_test::wait_painted(observer, source));
    // The second choice: a MAPI client.
    run_tool({"xdotool", "key", "Down"});
    look(source, "mapi-source-" + tag + ".png");
    shown.insert(source);
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(gone(source)) << "the source choice stayed";
    const ::Window settings = opened(shown, "^Import Messages$");
    ASSERT_NE(settings, 0u) << "no MAPI window after the source choice";
    ASSERT_TRUE(x11_test::focus_wait(observer, settings));
    ASSERT_TRUE(x11_test::wait_painted(observer, settings));

    // Browse sits at the folder path's right end, in the row above the
    // OK row: measured from the window's lower right corner, in pixels of
    // 96 dpi scaled to the screen's.
    const std::string geometry = run_tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(settings).c_str()});
    auto field = [&](const char* key) {
        const size_t at = geometry.find(std::string(key) + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(key) + 1);
    };
    const int right = field("X") + field("WIDTH"), bottom = field("Y") + field("HEIGHT");
    const int bx = right - 35 * dpi / 96, by = bottom - 77 * dpi / 96;
    shown.insert(settings);
    run_tool({"xdotool", "mousemove", std::to_string(bx).c_str(), std::to_string(by).c_str(), "click", "1"});
    const ::Window chooser = opened(shown, "^Choose Folder$");
    ASSERT_NE(chooser, 0u) << "Browse opened no folder chooser";
    ASSERT_TRUE(x11_test::focus_wait(observer, chooser));
    ASSERT_TRUE(x11_test::wait_painted(observer, chooser));
    look(chooser, "mapi-folders-" + tag + ".png");
    // Inbox, Reports (with 2026 below it): Down picks Reports.
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(gone(chooser)) << "the chooser stayed";
    ASSERT_TRUE(x11_test::focus_wait(observer, settings));
    look(settings, "mapi-settings-" + tag + ".png");
    shown.insert(chooser);
    run_tool({"xdotool", "key", "Return"});
    const ::Window destination = opened(shown, "^Choose Destination$");
    ASSERT_NE(destination, 0u) << "OK in the MAPI window led to no destination choice";
    ASSERT_TRUE(x11_test::focus_wait(observer, destination));
    ASSERT_TRUE(x11_test::wait_painted(observer, destination));
    // Home, then its Inbox, Outbox, Trash, Sent, Spam, Quarantine and
    // Archive.
    for (int i = 0; i < 7; ++i)
        run_tool({"xdotool", "key", "Down"});
    look(destination, "mapi-destination-" + tag + ".png");
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(gone(destination));

    // The Archive folder is the directory that holds the sub-folder 2026.
    std::string archive;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::string found = run_tool({"find", home.c_str(), "-mindepth", "2", "-maxdepth", "2", "-type", "d",
                                            "-name", "2026"});
        archive = found.substr(0, found.find('\n'));
        if (archive.size() > 5)
            archive.resize(archive.size() - 5);
        return !archive.empty() && messages_in(archive).size() == 2 && messages_in(archive + "/2026").size() == 1;
    })) << "the messages did not arrive: " << run_tool({"find", home.c_str(), "-name", "*.eml"});
    const auto reports = messages_in(archive);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.at("report-a@mapi.example.test"), message("report-a"));
    EXPECT_EQ(reports.at("report-b@mapi.example.test"), message("report-b"));
    const auto year = messages_in(archive + "/2026");
    ASSERT_EQ(year.size(), 1u);
    EXPECT_EQ(year.begin()->first, "report-2026@mapi.example.test");
    EXPECT_EQ(year.begin()->second, message("report-2026"));
    // Only the folder picked: the Inbox's message came nowhere.
    const std::string data = root + "/data";
    EXPECT_EQ(run_tool({"grep", "-rl", "--include=*.eml", "inbox-one", data.c_str()}), "");
    look(client.xid(), "mapi-imported-" + tag + ".png");
    EXPECT_EQ(client.close(observer), 0);
}

TEST_F(MapiImportWalk, AMaildirFolderTreeImportedAt96Dpi) { walk(96); }

TEST_F(MapiImportWalk, AMaildirFolderTreeImportedAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk(144);
}

} // namespace
