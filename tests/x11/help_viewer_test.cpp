// The program run as the help viewer, as separate processes on a real
// display: a viewer opened at a keyword; a second copy for the same
// caption brings the first to the front showing its own keyword and ends
// without a window of its own; the fatal texts of a bad command line; and
// the keyword test, whose list is deleted when it lies in the user's
// temporary folder and kept elsewhere.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/pf_process.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// Topic "Printing" shows its text on red: how a look at the window tells
// which topic it shows.
const char k_document[] =
    "\\topic \\toc\"Intro\" \\index\"welcome\" Welcome text.\\para\n"
    "\\topic \\toc\"Printing\" \\index\"printing\" \\colorb\"255,0,0\" How to print.\\para\n";

class HelpViewerDisplayTest : public x11_test::ProgramTest {
protected:
    char root[32] = "/tmp/ostrel-help-XXXXXX";
    std::string document, temp, home;
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        if (const char* h = std::getenv("HOME"))
            home = h;
        ASSERT_NE(::mkdtemp(root), nullptr);
        const std::string r = root;
        for (const std::string& d : {r + "/data", r + "/config", r + "/run", r + "/config/Korvex", r + "/tmp",
                                     r + "/tmp/korvex-" + std::to_string(::geteuid()),
                                     r + "/tmp/korvex-" + std::to_string(::geteuid()) + "/temp"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0) << d;
        temp = r + "/tmp/korvex-" + std::to_string(::geteuid()) + "/temp";
        std::ofstream(r + "/config/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
        // The instances' sockets live in the runtime folder: the test's own.
        ::setenv("XDG_RUNTIME_DIR", (r + "/run").c_str(), 1);
        ::setenv("TMPDIR", (r + "/tmp").c_str(), 1);
        document = r + "/manual.qdf";
        std::ofstream(document) << k_document;
    }
    void TearDown() override
    {
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            ::unsetenv(v);
        if (!home.empty())
            ::setenv("HOME", home.c_str(), 1);
        (void)std::system(("rm -rf '" + std::string(root) + "'").c_str());
        x11_test::ProgramTest::TearDown();
    }
    // The windows titled exactly so.
    int windows_titled(const std::string& title)
    {
        const std::string out = run_tool({"xdotool", "search", "--name", ("^" + title + "$").c_str()});
        int n = 0;
        for (char c : out)
            n += c == '\n';
        return n;
    }
    // Red pixels in the window: the "Printing" topic is shown.
    bool shows_red(const std::string& id)
    {
        const std::string shot = std::string(root) + "/shot.png";
        run_tool({"import", "-window", id.c_str(), shot.c_str()});
        const std::string red = run_tool(
            {"convert", shot.c_str(), "-fill", "black", "+opaque", "#FF0000", "-format", "%[fx:mean>0]", "info:"});
        return red == "1";
    }
    // Runs a copy of the program to its end; its exit code (-1: it did
    // not end within the bound).
    static int run_to_end(std::initializer_list<const char*> args)
    {
        std::vector<const char*> argv{"timeout", "30"};
        argv.insert(argv.end(), args);
        argv.push_back(nullptr);
        int code = -1;
        if (!kx::pf_process_spawn(argv.data(), nullptr, kx::PF_PROCESS_WAIT, &code))
            return -1;
        return code == 124 ? -1 : code;
    }
};

TEST_F(HelpViewerDisplayTest, ASecondCopyHandsItsKeywordToTheFirst)
{
    x11_test::WindowProgram first({OSTREL_PROGRAM, "/help", "/cManual", "/kwelcome", document.c_str()}, "^Manual$");
    ASSERT_FALSE(first.id.empty()) << "the viewer did not open";
    ASSERT_TRUE(x11_test::wait_painted(observer, first.xid()));
    EXPECT_FALSE(shows_red(first.id)) << "it opened at \"welcome\"";
    // The same caption in the quoted form, another document that is not
    // even there: the first window shows "printing", no second one opens.
    const std::string missing = std::string(root) + "/other.qdf";
    EXPECT_EQ(run_to_end({OSTREL_PROGRAM, "/HELP", "/c\"Manual\"", "/k\"printing\"", missing.c_str()}), 0);
    EXPECT_TRUE(x11_test::wait_until([&] { return shows_red(first.id); })) << "the keyword reached the first copy";
    EXPECT_EQ(windows_titled("Manual"), 1);
    // Another caption is another viewer.
    {
        x11_test::WindowProgram other({OSTREL_PROGRAM, "/help", "/cOther", document.c_str()}, "^Other$");
        EXPECT_FALSE(other.id.empty());
        EXPECT_EQ(other.close(observer), 0);
    }
    EXPECT_EQ(first.close(observer), 0);
}

TEST_F(HelpViewerDisplayTest, BadCommandLinesAndTheKeywordTest)
{
    // Two documents, and an unknown switch: the fatal report, then exit 1.
    const std::string second = std::string(root) + "/second.qdf";
    for (auto args : {std::initializer_list<const char*>{OSTREL_PROGRAM, "/help", document.c_str(), second.c_str()},
                      std::initializer_list<const char*>{OSTREL_PROGRAM, "/help", "/zap", document.c_str()}}) {
        x11_test::WindowProgram bad(args, "^FATAL ERROR$");
        ASSERT_FALSE(bad.id.empty()) << "no fatal report";
        // Enter answers the box (its OK button).
        ASSERT_TRUE(x11_test::focus_wait(observer, bad.xid()));
        run_tool({"xdotool", "key", "--window", bad.id.c_str(), "Return"});
        EXPECT_EQ(bad.wait_exit(), 1);
    }
    // Three keywords, one missing: the report; the list in the temporary
    // folder goes, one elsewhere stays.
    const std::string in_temp = temp + "/keywords.txt", elsewhere = std::string(root) + "/keywords.txt";
    for (const std::string& list : {in_temp, elsewhere}) {
        std::ofstream(list) << "welcome\nprinting\n  nowhere  ";
        const std::string t = "/t" + list;
        x11_test::WindowProgram test({OSTREL_PROGRAM, "/help", t.c_str(), document.c_str()}, "^Test Keywords$");
        ASSERT_FALSE(test.id.empty()) << "no report";
        x11_test::close_request(observer, test.xid());
        EXPECT_EQ(test.wait_exit(), 0);
        struct stat st {};
        EXPECT_EQ(::stat(list.c_str(), &st) == 0, list == elsewhere) << list;
    }
}

// Tried as a new user would: F1 in the client's main window opens the
// program's help in the viewer, from the installation's data folder (an
// installation of the program's own in the test's folder: the program
// linked into its bin folder, the build's data beside it with the help
// document added); File, Print prints the topic shown, the printer's
// window is answered, and the Save picker takes a name typed at once.
TEST_F(HelpViewerDisplayTest, F1OpensTheHelpAndItsTopicPrintsToAPdfFile)
{
    const std::string r = root, bin = r + "/inst/bin", data = r + "/inst/share/korvex";
    ASSERT_EQ(std::system(("mkdir -p '" + bin + "' '" + data + "'").c_str()), 0);
    const std::string program = bin + "/ostrel";
    if (::link(OSTREL_PROGRAM, program.c_str()) != 0) {
        ASSERT_EQ(std::system(("cp '" OSTREL_PROGRAM "' '" + program + "'").c_str()), 0);
    }
    const std::string built = std::string(OSTREL_PROGRAM).substr(0, std::string(OSTREL_PROGRAM).rfind('/')) +
                              "/../share/korvex";
    ASSERT_EQ(std::system(("ln -s '" + built + "'/* '" + data + "/'").c_str()), 0);
    const std::string json = r + "/help.json";
    std::ofstream(json) << R"({"topics": [{"title": "", "properties": "", "commands": []},
        {"title": "Getting started", "properties": "",
         "commands": [[43, [{"s": "Welcome to the mail program, printed from its help."}]], [30, []]]}],
        "toc": [[1, "Getting started"]], "index": [[1, "welcome"]]})";
    ASSERT_EQ(std::system(("python3 '" QDFC_WRITER "' '" + json + "' '" + data + "/help37129.qdfc'").c_str()), 0);
    ::setenv("HOME", r.c_str(), 1);
    // A user who has run this installation before and made it their mail
    // program: no welcome window and no question stand in front of the
    // main window.
    ASSERT_EQ(std::system(("'" + program + "' /reinstall >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(x11_test::client_settings_seeded());

    x11_test::WindowProgram client({program.c_str()}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    ASSERT_TRUE(x11_test::wait_painted(observer, client.xid()));
    ASSERT_TRUE(x11_test::focus_wait(observer, client.xid()));
    x11_test::keys({"F1"});
    // The viewer is a process of its own: its window is found by title.
    std::string help;
    ASSERT_TRUE(x11_test::wait_until([&] {
        help = run_tool({"xdotool", "search", "--name", "^Ostrel Help$"});
        return !help.empty();
    })) << "F1 opened no help";
    help = help.substr(0, help.find('\n'));
    const ::Window help_xid = ::Window(std::stoul(help));
    // The viewer is no child of the test's: should the case stop early, it
    // is ended by its process id, which its window names.
    struct ViewerEnd {
        pid_t pid = 0;
        ~ViewerEnd()
        {
            if (pid > 0)
                (void)::kill(pid, SIGTERM);
        }
    } viewer_end;
    const std::string pid = run_tool({"xdotool", "getwindowpid", help.c_str()});
    if (!pid.empty())
        viewer_end.pid = pid_t(std::stol(pid));
    ASSERT_TRUE(x11_test::wait_painted(observer, help_xid));
    ASSERT_TRUE(x11_test::focus_wait(observer, help_xid));
    // The window shows before its document has loaded, and File's Print
    // is offered only once it has: the topic's title in the table of
    // contents (ink in the tree's blank area below its heading) says so.
    EXPECT_TRUE(x11_test::wait_until([&] {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, help_xid, &a))
            return false;
        const int x0 = a.width / 50, y0 = a.height * 3 / 20, w = a.width / 4, h = a.height / 4;
        XImage* image = XGetImage(observer, help_xid, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image)
            return false;
        std::set<unsigned long> colours;
        for (int y = 0; y < h && colours.size() < 2; y += 2)
            for (int x = 0; x < w && colours.size() < 2; ++x)
                colours.insert(XGetPixel(image, x, y));
        XDestroyImage(image);
        return colours.size() > 1;
    })) << "the help window never showed its topic";

    // File, Print: the print window with the topic shown checked.
    std::set<::Window> before = x11_test::viewable_windows(observer);
    x11_test::keys({"alt+f"});
    // The File menu is the new window that opens inside the help window's
    // rectangle, below its menu bar (another window of the client's may
    // come up meanwhile).
    XWindowAttributes ha{};
    ASSERT_TRUE(XGetWindowAttributes(observer, help_xid, &ha));
    ::Window menu = 0;
    EXPECT_TRUE(x11_test::wait_until([&] {
        for (::Window w : x11_test::viewable_windows(observer)) {
            XWindowAttributes wa{};
            if (before.count(w) || !XGetWindowAttributes(observer, w, &wa))
                continue;
            if (wa.x >= ha.x && wa.x < ha.x + ha.width && wa.y > ha.y && wa.y < ha.y + ha.height)
                menu = w;
        }
        return menu != 0;
    }));
    ASSERT_NE(menu, 0u) << "no File menu";
    // Its letters reach it once it is painted (the window it opened from
    // keeps the keys and hands them on).
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"p"});
    const ::Window print = x11_test::wait_new_window(observer, before);
    ASSERT_NE(print, 0u) << "no print window";
    ASSERT_TRUE(x11_test::wait_painted(observer, print));
    ASSERT_TRUE(x11_test::wait_focused(observer, print));
    // Return from the first drop-down (the size field keeps Return) is
    // Print; then the printer's window, whose OK answers Return too.
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"Tab", "Return"});
    const ::Window printer = x11_test::wait_new_window(observer, before);
    ASSERT_NE(printer, 0u) << "no printer window";
    ASSERT_TRUE(x11_test::wait_painted(observer, printer));
    ASSERT_TRUE(x11_test::wait_focused(observer, printer));
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"Return"});
    const ::Window save = x11_test::wait_new_window(observer, before);
    ASSERT_NE(save, 0u) << "no Save picker";
    ASSERT_TRUE(x11_test::wait_painted(observer, save));
    ASSERT_TRUE(x11_test::wait_focused(observer, save));
    // The name field has the keys, its caret after the folder.
    run_tool({"xdotool", "type", "walk.pdf"});
    x11_test::keys({"Return"});
    const std::string pdf = r + "/walk.pdf";
    std::string text;
    EXPECT_TRUE(x11_test::wait_until([&] {
        text = run_tool({"pdftotext", "-layout", pdf.c_str(), "-"});
        return text.find("Page 1") != std::string::npos;
    })) << "nothing printed to " << pdf;
    EXPECT_NE(text.find("Welcome to the mail program, printed from its help."), std::string::npos) << text;

    x11_test::close_request(observer, help_xid);
    EXPECT_TRUE(x11_test::wait_until([&] { return windows_titled("Ostrel Help") == 0; }));
    viewer_end.pid = 0;
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace
