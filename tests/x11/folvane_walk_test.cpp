// The Folvane editor window on a real display, tried as a new user tries
// it: three files open in tabs (one with a long name in Japanese, Arabic
// and an emoji), a click on another tab, a change typed and the tab closed
// (the question, answered No), the other tabs closed, the recent documents
// panel, a file renamed in place and one deleted from the panel's menu.
// Then two instances of the user: the second, asked to open a file the
// first has, offers Switch, Reopen and Cancel, and Switch brings the first
// instance's window forward with that file's tab.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <functional>
#include <iterator>
#include <string>

#include "tests/x11/x11_support.h"

namespace {

namespace fs = std::filesystem;

using x11_test::run_tool;

class FolvaneWalkTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        LogProgramTest::SetUp();
        home = std::string(folder) + "/home";
        docs = home + "/Documents";
        fs::create_directories(docs);
        // The settings and the Trash of a user of the case's own.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* was = std::getenv(name);
            saved.emplace_back(name, was ? std::string(was) : std::string("\x01"));
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        fs::remove_all(home);
        LogProgramTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string p = docs + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    bool wait_state(const std::string& field, const std::string& value)
    {
        return x11_test::wait_until([&] { return state_field(last_state("state"), field) == value; });
    }
    void click_at(const std::string& tag)
    {
        const auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        x11_test::move_to(at.at(tag).first, at.at(tag).second);
        ASSERT_TRUE(x11_test::click());
    }
    // The index of the recent entry showing text; -1 when none.
    int recent_index(const std::string& text)
    {
        int found = -1;
        for (const std::string& line : x11_test::lines_of(log)) {
            const size_t blank = line.find(' ', 7);
            if (line.rfind("recent ", 0) == 0 && blank != std::string::npos && line.substr(blank + 1) == text)
                found = std::atoi(line.c_str() + 7);
        }
        return found;
    }
    void screenshot(const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name + ".png").c_str()});
    }
    // Waits for a shown top-level window whose name is exactly title.
    std::string wait_titled(const std::string& title)
    {
        std::string id;
        const std::string pattern = "^" + title + "$";
        (void)x11_test::wait_until([&] {
            id = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
            return !id.empty();
        });
        if (const size_t end = id.find('\n'); end != std::string::npos)
            id.resize(end);
        return id;
    }
    std::string home, docs;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(FolvaneWalkTest, ThreeFilesTabsCloseAskedAndTheRecentPanel)
{
    const std::string long_name = "長い名前の文書 مرحبا بالعالم 📄 with a long name.txt";
    const std::string a = file("alpha.txt", "alpha text\r\n");
    const std::string b = file(long_name, "日本語とعربي\r\n");
    const std::string c = file("gamma.txt", "gamma\r\n");
    x11_test::WindowProgram p({FOLVANE_WALK_PROGRAM, log.c_str(), a.c_str(), b.c_str(), c.c_str()},
                              "^Gamma-Folvane$");
    ASSERT_FALSE(p.id.empty()) << (dump_log_on_failure(), "the window did not appear");
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_state("count", "3")) << (dump_log_on_failure(), "");
    EXPECT_EQ(state_field(last_state("state"), "current"), "2") << "the last file opened is the current tab";
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place tab2 ", 0) == 0; }));
    screenshot("folvane_tabs");

    // A click on the first tab makes it current and the caption follows.
    click_at("tab0");
    ASSERT_TRUE(wait_state("current", "0")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(wait_line(0, [&](const std::string& l) { return l == "title " + a + " - Folvane"; }))
        << (dump_log_on_failure(), "");

    // A change typed into it, then its tab closed: the question, No.
    click_at("edit");
    run_tool({"xdotool", "type", "--delay", "30", "changed "});
    ASSERT_TRUE(wait_state("modified", "1")) << (dump_log_on_failure(), "the typing did not reach the editbox");
    std::set<::Window> before = x11_test::viewable_windows(observer);
    click_at("close");
    const ::Window question = x11_test::wait_new_window(observer, before);
    ASSERT_NE(question, 0u) << (dump_log_on_failure(), "no close question");
    ASSERT_TRUE(x11_test::wait_painted(observer, question));
    screenshot("folvane_close_question");
    ASSERT_TRUE(x11_test::wait_focused(observer, question));
    run_tool({"xdotool", "key", "n"});
    ASSERT_TRUE(wait_state("count", "2")) << (dump_log_on_failure(), "");
    std::ifstream kept(a, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "alpha text\r\n") << "No saved nothing";

    // The other two closed: the recent documents panel lists all three.
    click_at("close");
    ASSERT_TRUE(wait_state("count", "1")) << (dump_log_on_failure(), "");
    click_at("close");
    ASSERT_TRUE(wait_state("welcome", "1")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(wait_state("recent", "3")) << (dump_log_on_failure(), "");
    EXPECT_EQ(state_field(last_state("state"), "count"), "0");
    ASSERT_TRUE(x11_test::wait_until([&] { return recent_index("gamma") >= 0 && recent_index("alpha") >= 0; }))
        << (dump_log_on_failure(), "");
    EXPECT_GE(recent_index("長い名前の文書 مرحبا بالعالم 📄 with a long name"), 0);
    screenshot("folvane_welcome");

    // Rename in place: alpha becomes report, on the disk too.
    click_at("row" + std::to_string(recent_index("alpha")));
    run_tool({"xdotool", "key", "F2"});
    run_tool({"xdotool", "key", "ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "30", "report"});
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(x11_test::wait_until([&] { return fs::exists(docs + "/report.txt"); }))
        << (dump_log_on_failure(), "the file was not renamed");
    EXPECT_FALSE(fs::exists(a));
    ASSERT_TRUE(x11_test::wait_until([&] { return recent_index("report") >= 0; })) << (dump_log_on_failure(), "");

    // Delete from the panel's menu (its fourth entry), then the box's Delete.
    click_at("row" + std::to_string(recent_index("gamma")));
    before = x11_test::viewable_windows(observer);
    click_at("menu");
    const ::Window menu = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu, 0u) << (dump_log_on_failure(), "no menu");
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    screenshot("folvane_welcome_menu");
    // The keys, not the pointer, pick the entry.
    x11_test::move_to(1, 1);
    before = x11_test::viewable_windows(observer);
    run_tool({"xdotool", "key", "Home", "Down", "Down", "Down", "Return"});
    const ::Window sure = x11_test::wait_new_window(observer, before);
    ASSERT_NE(sure, 0u) << (dump_log_on_failure(), "no delete question");
    ASSERT_TRUE(x11_test::wait_painted(observer, sure));
    ASSERT_TRUE(x11_test::wait_focused(observer, sure));
    screenshot("folvane_delete_question");
    // Delete, the first button, is the default one.
    run_tool({"xdotool", "key", "Return"});
    const std::string trashed = home + "/.local/share/Trash/files/gamma.txt";
    ASSERT_TRUE(x11_test::wait_until([&] { return fs::exists(trashed); })) << (dump_log_on_failure(), "not in the Trash");
    EXPECT_FALSE(fs::exists(c));
    ASSERT_TRUE(wait_state("recent", "2")) << (dump_log_on_failure(), "");
    EXPECT_EQ(p.close(observer), 0);
}

// The diagnostics window's "Take screenshots" in the editor at 144 dots
// per inch (Ctrl+Alt+G and the report's button, from the keys), its output
// folder set to the case's: every picture of the
// editor written and decoded by ImageMagick (the JPEGs at quality 95, the
// window's picture 0.75 of 1,200 by 860 at the display's scale), no window
// of the tool left standing, and the user's globals.ini (the editor's
// settings, recent list and macros) byte-equal before and after.
TEST_F(FolvaneWalkTest, TakeScreenshotsWritesTheEditorsPicturesAndLeavesItsSettingsAlone)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    const std::string out = home + "/shots";
    fs::create_directories(home + "/.config/Korvex");
    {
        std::ofstream ini(home + "/.config/Korvex/globals.ini", std::ios::binary);
        ini << "[Screenshots]\nFolder=" << out << "\n[Folvane]\nFileHistoryCount=1\nFileHistory0=" << docs
            << "/earlier.txt\n[Macros]\nNumMacros=11\nMacro0=Ctrl+s\n";
    }
    const std::string mine = file("notes.txt", "my own notes\r\n");
    x11_test::WindowProgram p({FOLVANE_WALK_PROGRAM, log.c_str(), mine.c_str()}, "^Notes-Folvane$");
    ASSERT_FALSE(p.id.empty()) << (dump_log_on_failure(), "the window did not appear");
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_state("count", "1")) << (dump_log_on_failure(), "");
    const std::string globals = home + "/.config/Korvex/globals.ini";
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes(globals);
    const std::string title = last_state("title");

    // Ctrl+Alt+G, then "Take screenshots" from the keys: the report opens
    // with OK focused, and the tool is the seventh button Tab reaches after
    // it ("Show Korvex Greeting" is disabled without the interface
    // library, which this program does not have, and Tab passes it).
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    x11_test::keys({"ctrl+alt+g"});
    const std::string report = wait_titled("Korvex Debug Window");
    ASSERT_FALSE(report.empty()) << "Ctrl+Alt+G showed no report";
    ASSERT_TRUE(x11_test::focus_wait(observer, report));
    for (int i = 0; i < 7; ++i)
        x11_test::keys({"Tab"});
    x11_test::keys({"Return"});
    // The last picture, then the user's editor in front again.
    ASSERT_TRUE(x11_test::wait_until([&] { return fs::exists(out + "/37126/popup.bmp"); }, nullptr,
                                     std::chrono::seconds(60)))
        << (dump_log_on_failure(), "the run did not reach its last picture");
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the user's editor is not in front again";
    // The windows the tool opened kept their states in globals.ini as they
    // closed; the run ends by putting the file back as it was.
    EXPECT_TRUE(x11_test::wait_until([&] { return bytes(globals) == before; })) << bytes(globals);

    const char* const pictures[] = {"ss37126-01.jpg", "ss37126-02.jpg", "ss37126-03.jpg", "ss37126-04.jpg",
                                    "ss37126-05.jpg", "ss37126-06.jpg", "ss37126-07.jpg", "ss37126-08.jpg",
                                    "37126/open_nonstandard.bmp", "37126/popup.bmp"};
    for (const char* name : pictures) {
        const std::string path = out + "/" + name;
        ASSERT_TRUE(fs::exists(path)) << name;
        const bool jpeg = std::string(name).find(".jpg") != std::string::npos;
        const std::string info = run_tool({"identify", "-format", "%m %Q", path.c_str()});
        EXPECT_EQ(info.substr(0, jpeg ? 7 : 3), jpeg ? "JPEG 95" : "BMP") << name << ": " << info;
    }
    const int width = std::atoi(run_tool({"identify", "-format", "%w", (out + "/ss37126-01.jpg").c_str()}).c_str());
    EXPECT_NEAR(width, 1200 / 2 * 144 / 96 * 3 / 4, 16);
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
        for (const char* name : pictures)
            (void)run_tool({"convert", (out + "/" + name).c_str(),
                            (std::string(dir) + "/folvane_shots_" + fs::path(name).stem().string() + ".png").c_str()});
    // Nothing of the tool stands; the user's window and settings are theirs.
    for (const char* t : {"^Folvane$", "^Preferences$", "^Spell Check$", "^Customize Toolbar$", "^Restore Backup$",
                          "^Macro Manager$", "^Close$", "^Open Nonstandard Document$"})
        EXPECT_EQ(run_tool({"xdotool", "search", "--onlyvisible", "--name", t}), "") << t;
    EXPECT_EQ(state_field(last_state("state"), "count"), "1");
    EXPECT_EQ(last_state("title"), title);
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(FolvaneWalkTest, SecondInstanceSwitchesToTheFirst)
{
    // At 144 dots per inch, for the look of the tabs and of the empty panel.
    const x11_test::ScreenDpi dpi(observer, 144);
    const std::string x = file("Проект 项目 مشروع.txt", "x\r\n");
    const std::string y = file("notes.txt", "y\r\n");
    // A full recent list of 30 (the files need not exist to be listed).
    fs::create_directories(home + "/.config/Korvex");
    {
        std::ofstream ini(home + "/.config/Korvex/globals.ini", std::ios::binary);
        ini << "[Folvane]\nFileHistoryCount=30\n";
        for (int i = 0; i < 30; ++i) {
            const std::string name = i % 3 == 0   ? "report " + std::to_string(i) + ".txt"
                                     : i % 3 == 1 ? "|" + docs + "/会议记录 " + std::to_string(i) + " تقرير.txt"
                                                  : "a rather long file name that goes on and on " +
                                                        std::to_string(i) + ".log";
            ini << "FileHistory" << i << "=" << (name[0] == '|' ? name : docs + "/" + name) << "\n";
        }
    }
    x11_test::WindowProgram first({FOLVANE_WALK_PROGRAM, log.c_str(), x.c_str(), y.c_str()}, "^Notes-Folvane$");
    ASSERT_FALSE(first.id.empty()) << (dump_log_on_failure(), "the first window did not appear");
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_state("current", "1")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(x11_test::wait_painted(observer, first.xid()));
    screenshot("folvane_tabs_144");

    // The second instance has a log of its own; the question comes first.
    const std::string log2 = log + ".second";
    x11_test::WindowProgram second({FOLVANE_WALK_PROGRAM, log2.c_str(), x.c_str()}, "^Folvane$");
    ASSERT_FALSE(second.id.empty()) << "the second window did not appear";
    const std::string box = wait_titled("Warning");
    ASSERT_FALSE(box.empty()) << (dump_log_on_failure(), "no open-elsewhere question");
    ASSERT_TRUE(x11_test::focus_wait(observer, box));
    ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(box))));
    screenshot("folvane_open_elsewhere");
    // Switch to document, the first button, is the default one.
    run_tool({"xdotool", "key", "Return"});

    // Switch: the first instance selects the file's tab and takes the
    // keyboard (no window manager here: the server's focus is the active
    // window); the second opened nothing.
    ASSERT_TRUE(wait_state("current", "0")) << (dump_log_on_failure(), "");
    EXPECT_TRUE(x11_test::wait_focused(observer, first.xid())) << "the first window did not come forward";
    ASSERT_TRUE(wait_state("focus", "1")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(x11_test::wait_until([&] {
        for (const std::string& line : x11_test::lines_of(log2))
            if (line == "ready")
                return true;
        return false;
    }));
    bool second_empty = false;
    ASSERT_TRUE(x11_test::wait_until([&] {
        for (const std::string& line : x11_test::lines_of(log2))
            if (line.rfind("state ", 0) == 0)
                second_empty = state_field(line.substr(6), "count") == "0" &&
                               state_field(line.substr(6), "welcome") == "1" &&
                               state_field(line.substr(6), "recent") == "30";
        return second_empty;
    })) << "the second instance shows its recent panel with the 30 entries";
    // Its client area is painted whole: three quarters across the window, in the
    // list, is the panel's light background (or a line's text on it) never
    // the black of a window left unpainted.
    const ::Window second_xid = second.xid();
    ASSERT_TRUE(x11_test::wait_until([&] {
        XWindowAttributes a;
        ::Window child = 0;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(observer, second_xid, &a) ||
            !XTranslateCoordinates(observer, second_xid, DefaultRootWindow(observer), a.width * 3 / 4, a.height / 2, &x,
                                   &y, &child))
            return false;
        XImage* im = XGetImage(observer, DefaultRootWindow(observer), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!im)
            return false;
        const unsigned long pixel = XGetPixel(im, 0, 0);
        XDestroyImage(im);
        return (pixel & 0xFF) > 0x80 && ((pixel >> 8) & 0xFF) > 0x80 && ((pixel >> 16) & 0xFF) > 0x80;
    })) << "the second window's panel was not painted";
    screenshot("folvane_two_instances_144");
    EXPECT_EQ(second.close(observer), 0);
    EXPECT_EQ(first.close(observer), 0);
    std::remove(log2.c_str());
}

// Files in four encodings, an empty one and one of 10 MB open in tabs;
// CJK and Arabic typed into the UTF-8 one, saved with Ctrl+S (the mark
// kept, the text in UTF-8), and the file opened again in a new window at
// 144 dots per inch.
TEST_F(FolvaneWalkTest, FourEncodingsTypedSavedAndReopened)
{
    const std::string le = file("le.txt", std::string("\xFF\xFE" "l\0e\0\r\0\n\0", 10));
    const std::string be = file("be.txt", std::string("\xFE\xFF" "\0b\0e\0\r\0\n", 10));
    const std::string u8 = file("u8.txt", "\xEF\xBB\xBF" "u8 \xC3\xA9\r\n");
    const std::string plain = file("plain.txt", "plain\r\n");
    const std::string empty = file("empty.txt", "");
    std::string lines;
    for (int i = 0; lines.size() < 10u * 1024 * 1024; ++i)
        lines += "line " + std::to_string(i) + " of a file of ten megabytes, in plain ASCII text\r\n";
    const std::string big = file("big.txt", lines);
    x11_test::WindowProgram p({FOLVANE_WALK_PROGRAM, log.c_str(), le.c_str(), be.c_str(), u8.c_str(), plain.c_str(),
                               empty.c_str(), big.c_str()},
                              "^Big-Folvane$");
    ASSERT_FALSE(p.id.empty()) << (dump_log_on_failure(), "the window did not appear");
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_state("count", "6")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(wait_line(0, [&](const std::string& l) {
        return l.rfind("doc enc=ASCII wide=0 length=" + std::to_string(lines.size()) + " cut text=line 0 of", 0) == 0;
    })) << (dump_log_on_failure(), "the 10 MB file");
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
    ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place tab5 ", 0) == 0; }));
    screenshot("folvane_big");

    // Each tab shows its file in the encoding its mark says.
    const struct {
        const char* tab;
        const char* doc;
    } shown[] = {
        {"tab0", "doc enc=Unicode/LE wide=1 length=4 text=le\\r\\n"},
        {"tab1", "doc enc=Unicode/BE wide=1 length=4 text=be\\r\\n"},
        {"tab3", "doc enc=ASCII wide=0 length=7 text=plain\\r\\n"},
        {"tab4", "doc enc=ASCII wide=0 length=0 text="},
        {"tab2", "doc enc=UTF-8 wide=1 length=6 text=u8 \xC3\xA9\\r\\n"},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.tab);
        click_at(s.tab);
        ASSERT_TRUE(wait_line(0, [&](const std::string& l) { return l == s.doc; })) << (dump_log_on_failure(), "");
        if (std::string(s.tab) == "tab4")
            screenshot("folvane_empty");
    }

    // CJK and Arabic typed at the end of the UTF-8 document, then Ctrl+S.
    const std::string typed = "日本語 مرحبا";
    click_at("edit");
    run_tool({"xdotool", "key", "ctrl+End"});
    {
        const x11_test::SpareKeys keys(observer, typed);
        run_tool({"xdotool", "type", "--delay", "30", typed.c_str()});
        ASSERT_TRUE(wait_line(0, [&](const std::string& l) {
            return l == "doc enc=UTF-8 wide=1 length=15 text=u8 \xC3\xA9\\r\\n" + typed;
        })) << (dump_log_on_failure(), "the typing did not arrive");
    }
    ASSERT_TRUE(wait_state("modified", "1"));
    screenshot("folvane_typed");
    run_tool({"xdotool", "key", "ctrl+s"});
    const std::string expected = "\xEF\xBB\xBF" "u8 \xC3\xA9\r\n" + typed;
    const auto bytes_of = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(x11_test::wait_until([&] { return bytes_of(u8) == expected; }))
        << (dump_log_on_failure(), "saved: ") << bytes_of(u8);
    ASSERT_TRUE(wait_state("modified", "0")) << (dump_log_on_failure(), "");
    EXPECT_EQ(p.close(observer), 0);

    // Opened again, in a window at 144 dots per inch.
    const x11_test::ScreenDpi dpi(observer, 144);
    std::remove(log.c_str());
    x11_test::WindowProgram again({FOLVANE_WALK_PROGRAM, log.c_str(), u8.c_str()}, "^U8-Folvane$");
    ASSERT_FALSE(again.id.empty()) << "the window did not appear again";
    ASSERT_TRUE(wait_line(0, [&](const std::string& l) {
        return l == "doc enc=UTF-8 wide=1 length=15 text=u8 \xC3\xA9\\r\\n" + typed;
    })) << (dump_log_on_failure(), "");
    ASSERT_TRUE(x11_test::wait_painted(observer, again.xid()));
    screenshot("folvane_reopened_144");
    EXPECT_EQ(again.close(observer), 0);
}

} // namespace

namespace {

// The editor's command surface as a new user meets it: the Options menu
// hides and shows the status bar, the toolbar's New makes a document,
// Customize Toolbar shows a hidden button, File, "Document type" and the
// status bar's document-type pop-up change the encoding (the bar's last
// part shows it), and Help, About opens the About box; at 96 and at 144
// dots per inch.
class FolvaneCommandsWalkTest : public FolvaneWalkTest {
protected:
    // Opens a menu by its keys (or a click on a place), then chooses the
    // option with the tag ("c<id>" or "m<index>") once the menu is on the
    // screen and the pointer made it the hot one.
    void choose(const std::function<void()>& open, const std::string& tag, bool click = true)
    {
        const int opened = count_of("menu opened");
        const size_t placed = count_tagged("place");
        open();
        ASSERT_TRUE(wait_count("menu opened", opened + 1)) << "the menu opened";
        ASSERT_TRUE(x11_test::wait_until([&] { return count_tagged("place") > placed && places().count(tag) == 1; }))
            << tag << " placed";
        // The option's index: the "m" place at the same point, both read
        // from one reading of the log (a menu placed again as it opens
        // logs its places anew between two readings).
        const auto placed_now = places();
        const auto at = placed_now.at(tag);
        std::string index;
        for (const auto& [name, point] : placed_now)
            if (name.size() > 1 && name[0] == 'm' && std::isdigit(static_cast<unsigned char>(name[1])) && point == at)
                index = name.substr(1);
        ASSERT_FALSE(index.empty());
        // A menu still sliding open takes no choice: the pointer goes to
        // another option and back, each awaited as the hot one, before the
        // click chooses.
        std::string other;
        for (const char* candidate : {"m1", "m2", "m0", "m3"})
            if (places().count(candidate) == 1 && places().at(candidate) != at &&
                candidate != "m" + last_state("hotm")) {
                other = candidate;
                break;
            }
        ASSERT_FALSE(other.empty());
        if (!hover(places().at(other), other.substr(1)))
            screenshot("folvane_menu_stuck");
        ASSERT_EQ(last_state("hotm"), other.substr(1)) << other << " became the hot option";
        ASSERT_TRUE(hover(at, index)) << tag << " became the hot option";
        if (click) {
            ASSERT_TRUE(x11_test::click());
        }
    }
    // In an open submenu: points at the option (by its command) until it
    // is the hot one, then clicks it.
    void choose_open_submenu(const std::string& tag)
    {
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count(tag) == 1; })) << tag << " placed";
        const auto at = places().at(tag);
        std::string index;
        for (const auto& [name, point] : places())
            if (name.size() > 1 && name[0] == 'm' && std::isdigit(static_cast<unsigned char>(name[1])) && point == at)
                index = name.substr(1);
        ASSERT_FALSE(index.empty());
        ASSERT_TRUE(hover(at, index)) << tag << " became the hot option";
        ASSERT_TRUE(x11_test::click());
    }
    // Points at an option until the program says it is the hot one: a
    // menu still sliding open ignores the pointer, so it moves by a pixel
    // each time it is asked again.
    bool hover(std::pair<int, int> at, const std::string& index)
    {
        int step = 0;
        return x11_test::wait_until([&] {
            x11_test::move_to(at.first + (step++ % 2), at.second);
            return last_state("hotm") == index;
        });
    }
    bool wait_bars(const std::string& bars)
    {
        return x11_test::wait_until([&] { return last_state("bars") == bars; });
    }
    bool wait_part4(const std::string& name)
    {
        return x11_test::wait_until([&] {
            const std::string parts = last_state("parts");
            return parts.size() >= name.size() && parts.compare(parts.size() - name.size(), name.size(), name) == 0;
        });
    }
    void walk(const std::string& tag, bool full)
    {
        const std::string doc = file("walk " + tag + ".txt", "first line\r\nsecond\r\n");
        x11_test::WindowProgram p({FOLVANE_WALK_PROGRAM, log.c_str(), doc.c_str()}, "Folvane$");
        ASSERT_FALSE(p.id.empty()) << (dump_log_on_failure(), "the window did not appear");
        ASSERT_TRUE(wait_line_is(0, "ready")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
        ASSERT_TRUE(wait_state("count", "1"));
        ASSERT_TRUE(wait_bars("toolbar=1 status=1")) << (dump_log_on_failure(), "both bars with a document");
        ASSERT_TRUE(wait_part4("ASCII")) << (dump_log_on_failure(), "");
        EXPECT_EQ(last_state("parts").substr(0, 20), "Line 1/3|Column 1/10");
        screenshot("folvane_commands_" + tag);

        // The document type from the File menu's "Document type": UTF-8.
        ASSERT_NO_FATAL_FAILURE(choose([] { run_tool({"xdotool", "key", "alt+f"}); }, "c16012", false));
        ASSERT_NO_FATAL_FAILURE(choose_open_submenu("c16023"));
        ASSERT_TRUE(wait_part4("UTF-8")) << (dump_log_on_failure(), "the status bar shows the new type");
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("doc enc=UTF-8 ", 0) == 0; }));
        // Saved in its new encoding, so that closing asks nothing.
        ASSERT_TRUE(wait_state("modified", "1"));
        run_tool({"xdotool", "key", "ctrl+s"});
        ASSERT_TRUE(wait_state("modified", "0")) << (dump_log_on_failure(), "saved");

        // The document-type pop-up at the status bar's last part:
        // Unicode/LE, saved again.
        ASSERT_NO_FATAL_FAILURE(choose([&] { click_at("part4"); }, "m2"));
        ASSERT_TRUE(wait_part4("Unicode/LE")) << (dump_log_on_failure(), "the pop-up changed the type");
        ASSERT_TRUE(wait_state("modified", "1"));
        run_tool({"xdotool", "key", "ctrl+s"});
        ASSERT_TRUE(wait_state("modified", "0")) << (dump_log_on_failure(), "saved");
        // Options, "Status bar visible": off, then on again.
        ASSERT_NO_FATAL_FAILURE(choose([] { run_tool({"xdotool", "key", "alt+o"}); }, "c16005"));
        ASSERT_TRUE(wait_bars("toolbar=1 status=0")) << (dump_log_on_failure(), "the status bar went");
        ASSERT_NO_FATAL_FAILURE(choose([] { run_tool({"xdotool", "key", "alt+o"}); }, "c16005"));
        ASSERT_TRUE(wait_bars("toolbar=1 status=1")) << (dump_log_on_failure(), "the status bar came back");

        if (!full) {
            EXPECT_EQ(p.close(observer), 0);
            return;
        }

        // The toolbar's New: a second document.
        ASSERT_EQ(last_state("tools").find("16000"), std::string::npos) << "Print starts hidden";
        ASSERT_NO_FATAL_FAILURE(click_at("tool11373"));
        ASSERT_TRUE(wait_state("count", "2")) << (dump_log_on_failure(), "New made a document");

        // Options, "Customize toolbar": the first Print (row 6) shown, OK.
        ASSERT_NO_FATAL_FAILURE(choose([] { run_tool({"xdotool", "key", "alt+o"}); }, "c11367"));
        ASSERT_TRUE(wait_count("customize open", 1)) << (dump_log_on_failure(), "the Customize Toolbar window");
        const std::string customize = wait_titled("Customize Toolbar");
        ASSERT_FALSE(customize.empty());
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(customize))));
        screenshot("folvane_customize_" + tag);
        click_at("visible6");
        ASSERT_TRUE(x11_test::wait_until([&] { return last_state("tools").find("16000") != std::string::npos; }))
            << (dump_log_on_failure(), "Print shows at once");
        click_at("ok");
        ASSERT_TRUE(wait_count("customize closed", 1)) << (dump_log_on_failure(), "");
        const std::string ini = [&] {
            std::ifstream in(home + "/.config/Korvex/globals.ini", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        EXPECT_NE(ini.find("ToolbarCustm="), std::string::npos) << "the order is kept: " << ini;

        // Help, About.
        ASSERT_NO_FATAL_FAILURE(choose([] { run_tool({"xdotool", "key", "alt+h"}); }, "c11378"));
        const std::string about = wait_titled("About");
        ASSERT_FALSE(about.empty()) << (dump_log_on_failure(), "the About box");
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(about))));
        screenshot("folvane_about_" + tag);
        ASSERT_TRUE(x11_test::focus_wait(observer, about));
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] {
            return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^About$"}).empty();
        })) << "OK closed it";
        EXPECT_EQ(p.close(observer), 0);
    }
};

TEST_F(FolvaneCommandsWalkTest, MenusToolbarStatusBarAndAbout)
{
    walk("96", true);
    if (HasFatalFailure())
        return dump_log_on_failure();
    const x11_test::ScreenDpi dpi(observer, 144);
    std::remove(log.c_str());
    walk("144", false);
    dump_log_on_failure();
}

} // namespace

namespace {

// The editor's file windows as a new user meets them, at 96 and at 144
// dots per inch: File Information; Open (Ctrl+O) and Open Nonstandard
// Document through the file picker, a Windows-1251 file read with the
// encoding chosen in its dialog; that document made Unicode/LE and saved
// under a new name with Save As (`file` and `iconv` read it back); Restore
// Backup after a save, the restored file opened; and Print through the
// print window, the print dialog's PDF printer and the preview's "Print
// All", whose file `pdftotext` reads. At 96 dpi Print is Ctrl+P; at 144 dpi it is the command that
// prints and then closes the window.
class FolvaneFileWindowsWalkTest : public FolvaneCommandsWalkTest {
protected:
    static std::string bytes_of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Waits for the dialog kit window titled title to show (its line after
    // the shown ones counted before), then for it to take the keys.
    ::Window dialog_wait(const std::set<::Window>& before, int shown, const std::string& title)
    {
        if (!x11_test::wait_until([&] { return count_of("shown " + title) > shown; }))
            return 0;
        const ::Window w = x11_test::wait_new_window(observer, before);
        if (w == 0 || !x11_test::wait_painted(observer, w) || !x11_test::wait_focused(observer, w))
            return 0;
        return w;
    }
    // Sends what opens a window: a File menu option ("c<id>", the menu's
    // own window left out of what counts as new) or a key. Then waits for
    // the dialog kit window titled title to take the keys.
    ::Window open_dialog(const std::string& how, const std::string& title)
    {
        std::set<::Window> before = x11_test::viewable_windows(observer);
        const int shown = count_of("shown " + title);
        if (how.size() > 1 && how[0] == 'c' && std::isdigit(static_cast<unsigned char>(how[1]))) {
            choose([] { run_tool({"xdotool", "key", "alt+f"}); }, how, false);
            if (HasFatalFailure())
                return 0;
            before = x11_test::viewable_windows(observer);
            if (!x11_test::click())
                return 0;
        } else {
            run_tool({"xdotool", "key", how.c_str()});
        }
        return dialog_wait(before, shown, title);
    }
    // The file picker titled title, answered with path typed into its
    // path field.
    void picker_answer(const std::string& how, const std::string& title, const std::string& path,
                       const std::string& shot)
    {
        const size_t placed = count_tagged("place path");
        const ::Window picker = open_dialog(how, title);
        ASSERT_NE(picker, 0u) << (dump_log_on_failure(), "no picker ") << title << ", shown: " << last_state("shown");
        // The path field's place comes with the picker's line.
        ASSERT_TRUE(x11_test::wait_until([&] { return count_tagged("place path") > placed; }));
        if (!shot.empty())
            screenshot(shot);
        click_at("path");
        run_tool({"xdotool", "key", "ctrl+a"});
        run_tool({"xdotool", "type", "--delay", "20", path.c_str()});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(picker) == 0; }))
            << "the picker stayed";
    }
    void walk(const std::string& tag)
    {
        const std::string notes = file("notes " + tag + ".txt", "first version\r\n");
        const std::string le = file("le.txt", std::string("\xFF\xFE" "l\0e\0\r\0\n\0", 10));
        // "Привет мир" in Windows-1251.
        const std::string cyrillic = file("cp1251.txt", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\r\n");
        const std::string hello = "Привет мир";
        x11_test::WindowProgram p({FOLVANE_WALK_PROGRAM, log.c_str(), notes.c_str()}, "Folvane$");
        ASSERT_FALSE(p.id.empty()) << (dump_log_on_failure(), "the window did not appear");
        ASSERT_TRUE(wait_line_is(0, "ready")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
        ASSERT_TRUE(wait_state("count", "1"));
        ASSERT_TRUE(wait_bars("toolbar=1 status=1")) << (dump_log_on_failure(), "");

        // File, "File information": the dialog, closed with its OK.
        const ::Window info = open_dialog("c102", "File Information");
        ASSERT_NE(info, 0u) << (dump_log_on_failure(), "no File Information");
        screenshot("folvane_file_information_" + tag);
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(info) == 0; }));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));

        // A change saved: the first version goes to the backups.
        click_at("edit");
        run_tool({"xdotool", "key", "ctrl+End"});
        run_tool({"xdotool", "type", "--delay", "30", "second"});
        ASSERT_TRUE(wait_state("modified", "1")) << (dump_log_on_failure(), "");
        run_tool({"xdotool", "key", "ctrl+s"});
        ASSERT_TRUE(wait_state("modified", "0")) << (dump_log_on_failure(), "saved");
        EXPECT_EQ(bytes_of(notes), "first version\r\nsecond");

        // Ctrl+O: the picker, a UTF-16 file typed into its path field.
        ASSERT_NO_FATAL_FAILURE(
            picker_answer("ctrl+o", "Open Document", le, "folvane_open_picker_" + tag));
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l == "doc enc=Unicode/LE wide=1 length=4 text=le\\r\\n"; }))
            << (dump_log_on_failure(), "");
        ASSERT_TRUE(wait_state("count", "2"));

        // File, "Open nonstandard document": the picker, then the
        // encoding's drop-down, stepped down to Windows-1251, and OK.
        ASSERT_NO_FATAL_FAILURE(picker_answer("c16001", "Open Nonstandard Document", cyrillic, ""));
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("encoding ", 0) == 0; }))
            << (dump_log_on_failure(), "no encoding dialog");
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count("encoding") == 1; }));
        // The wheel over the closed drop-down steps through the code pages
        // down to Windows-1251; then Enter presses OK.
        {
            const auto at = places().at("encoding");
            x11_test::move_to(at.first, at.second);
        }
        for (int i = 0; i < 200 && last_state("encoding") != "1251"; ++i) {
            const size_t seen = count_tagged("encoding");
            ASSERT_TRUE(x11_test::click(5));
            ASSERT_TRUE(wait_line(0, [&](const std::string&) { return count_tagged("encoding") > seen; }))
                << (dump_log_on_failure(), "the wheel chose nothing");
        }
        ASSERT_EQ(last_state("encoding"), "1251") << (dump_log_on_failure(), "");
        screenshot("folvane_nonstandard_" + tag);
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_state("count", "3")) << (dump_log_on_failure(), "the file did not open");
        ASSERT_TRUE(wait_line(0, [&](const std::string& l) {
            return l.rfind("doc ", 0) == 0 && l.find("text=" + hello + "\\r\\n") != std::string::npos;
        })) << (dump_log_on_failure(), "not read as Windows-1251");

        // Made Unicode/LE at the status bar's pop-up, then File, "Save
        // document as" to a new name.
        ASSERT_NO_FATAL_FAILURE(choose([&] { click_at("part4"); }, "m2"));
        ASSERT_TRUE(wait_part4("Unicode/LE")) << (dump_log_on_failure(), "");
        const std::string saved = docs + "/saved " + tag + ".txt";
        ASSERT_NO_FATAL_FAILURE(picker_answer("c11158", "Save Document", saved, "folvane_save_as_picker_" + tag));
        ASSERT_TRUE(x11_test::wait_until([&] { return bytes_of(saved).size() == 26; }))
            << (dump_log_on_failure(), "saved: ") << bytes_of(saved).size();
        ASSERT_TRUE(wait_state("modified", "0")) << (dump_log_on_failure(), "");
        EXPECT_NE(run_tool({"file", "-b", saved.c_str()}).find("UTF-16, little-endian text, with CRLF line terminators"),
                  std::string::npos)
            << run_tool({"file", "-b", saved.c_str()});
        EXPECT_EQ(run_tool({"sh", "-c", "tail -c +3 \"$0\" | iconv -f UTF-16LE -t UTF-8", saved.c_str()}),
                  hello + "\r\n");
        EXPECT_EQ(bytes_of(cyrillic), "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\r\n") << "the source is untouched";

        // The notes' tab, File, "Restore backup": the newest backup (the
        // first version) chosen with Enter, its target confirmed with
        // Enter, and the restored file opened.
        click_at("tab0");
        ASSERT_TRUE(wait_state("current", "0")) << (dump_log_on_failure(), "");
        ASSERT_NO_FATAL_FAILURE(choose([] { run_tool({"xdotool", "key", "alt+f"}); }, "c11464"));
        const std::string restore = wait_titled("Restore Backup");
        ASSERT_FALSE(restore.empty()) << (dump_log_on_failure(), "no Restore Backup window");
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(restore))));
        ASSERT_TRUE(x11_test::focus_wait(observer, restore));
        screenshot("folvane_restore_backup_" + tag);
        const ::Window target = open_dialog("Return", "Restore");
        ASSERT_NE(target, 0u) << (dump_log_on_failure(), "no target question");
        screenshot("folvane_restore_target_" + tag);
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] { return bytes_of(notes) == "first version\r\n"; }))
            << (dump_log_on_failure(), "not restored: ") << bytes_of(notes);
        ASSERT_TRUE(wait_line(0, [](const std::string& l) {
            return l == "doc enc=ASCII wide=0 length=15 text=first version\\r\\n";
        })) << (dump_log_on_failure(), "the restored file was not opened");
        ASSERT_TRUE(wait_state("count", "3"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));

        // Print: the print window (Enter), the print dialog with its PDF
        // printer (Enter), and the PDF printer's Save dialog.
        const std::string pdf = docs + "/notes " + tag + ".pdf";
        std::set<::Window> before = x11_test::viewable_windows(observer);
        if (tag == "96")
            run_tool({"xdotool", "key", "ctrl+p"});
        else
            std::ofstream(log + ".command") << 16003; // print, then close the window
        const ::Window options = x11_test::wait_new_window(observer, before);
        ASSERT_NE(options, 0u) << (dump_log_on_failure(), "no print window");
        ASSERT_TRUE(x11_test::wait_painted(observer, options));
        ASSERT_TRUE(x11_test::wait_focused(observer, options));
        screenshot("folvane_print_window_" + tag);
        before.insert(options);
        run_tool({"xdotool", "key", "Return"});
        const ::Window printer = x11_test::wait_new_window(observer, before);
        ASSERT_NE(printer, 0u) << (dump_log_on_failure(), "no print dialog");
        ASSERT_TRUE(x11_test::wait_painted(observer, printer));
        ASSERT_TRUE(x11_test::wait_focused(observer, printer));
        screenshot("folvane_print_dialog_" + tag);
        const size_t shown = count_tagged("shown");
        ASSERT_NO_FATAL_FAILURE(picker_answer("Return", "Print to PDF File", pdf, ""));
        // The print window's "Print Preview" starts on: the preview's
        // "Print All".
        ASSERT_TRUE(wait_line(0, [&](const std::string&) {
            return count_tagged("shown") > shown + 1 && last_state("shown") == "Print Preview";
        })) << (dump_log_on_failure(), "no preview");
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count("print_all") == 1; }));
        const std::string preview = wait_titled("Print Preview");
        ASSERT_FALSE(preview.empty());
        ASSERT_TRUE(x11_test::wait_painted(observer, ::Window(std::stoul(preview))));
        ASSERT_TRUE(x11_test::focus_wait(observer, preview));
        screenshot("folvane_print_preview_" + tag);
        click_at("print_all");
        ASSERT_TRUE(x11_test::wait_until([&] {
            return run_tool({"pdftotext", pdf.c_str(), "-"}).find("first version") != std::string::npos;
        })) << (dump_log_on_failure(), "the PDF: ") << run_tool({"pdftotext", pdf.c_str(), "-"});
        if (tag == "96")
            EXPECT_EQ(p.close(observer), 0);
        else
            EXPECT_EQ(p.wait_exit(), 0) << "the window closes after printing";
        std::remove(pdf.c_str());
    }
};

TEST_F(FolvaneFileWindowsWalkTest, PickersEncodingSaveAsRestoreBackupAndPrint)
{
    walk("96");
    if (HasFatalFailure())
        return dump_log_on_failure();
    const x11_test::ScreenDpi dpi(observer, 144);
    std::remove(log.c_str());
    walk("144");
    dump_log_on_failure();
}

} // namespace
