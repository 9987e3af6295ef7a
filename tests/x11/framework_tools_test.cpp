// Two of the framework's small windows on a real display, tried as a new
// user would with xdotool at 96 and 144 dots per inch: Copy Files of three
// files in two folders into a new destination, which it offers to create,
// keeping their structure and showing its report; and a three-page
// settings wizard walked with Alt+Right, its message at a bad field
// answered, back with Alt+Left, its check box ticked and Finish clicked. Screenshots go
// to $OSTREL_SCREENSHOT_DIR when it is set.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_world.h"
#include "tests/x11/x11_support.h"

#if defined(COPY_FILES_PROGRAM) && defined(WIZARD_PROGRAM)

namespace {

using x11_test::run_tool;

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ToolWindowsTest : public x11_test::LogProgramTest {
protected:
    size_t mark() { return x11_test::lines_of(log).size(); }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    // Waits for a window shown that was not among before, which the
    // program gives the keys; answers it (0: none came).
    ::Window next_window(const std::set<::Window>& before)
    {
        const ::Window w = x11_test::wait_new_window(observer, before);
        if (w != 0) {
            EXPECT_TRUE(x11_test::wait_focused(observer, w)) << "the new window never had the keys";
        }
        return w;
    }
    std::set<::Window> shown() { return x11_test::viewable_windows(observer); }
    void click_place(const std::string& tag)
    {
        const auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        x11_test::move_to(at.at(tag).first, at.at(tag).second);
        ASSERT_TRUE(x11_test::click());
    }
};

// A window's name (WM_NAME); "" for none or a window gone.
std::string name_of(Display* d, ::Window w)
{
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// The server's top-level windows of a name that are not on show (made or
// kept but unmapped), for a failure's message: a window the program showed
// that the server never got to show.
int hidden_windows_named(Display* d, const std::string& name)
{
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    int hidden = 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state != IsViewable && name_of(d, children[i]) == name)
            ++hidden;
    }
    if (children)
        XFree(children);
    return hidden;
}

class CopyFilesDisplayTest : public ToolWindowsTest {
protected:
    // The tool keeps its destination in the settings: each case starts
    // from none, whatever ran before it in this program, so the field it
    // types into is empty.
    test_world::ConfigFolder config{"kx-copy-files-config-"};

    void three_files_copied(const std::string& shots)
    {
        ASSERT_FALSE(config.path.empty());
        const std::string root(folder);
        for (const char* d : {"/src", "/src/letters", "/src/letters/old"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        const std::string a = root + "/src/notes.txt", b = root + "/src/letters/to anna.txt",
                          c = root + "/src/letters/old/r\u00e9sum\u00e9.txt";
        std::ofstream(a) << "first file\n";
        std::ofstream(b) << "second file\n";
        std::ofstream(c) << "third file\n";
        const std::string destination = root + "/backup/mail";

        std::set<::Window> before = shown();
        x11_test::WindowProgram p({COPY_FILES_PROGRAM, log.c_str(), c.c_str(), a.c_str(), b.c_str()},
                                  "^Korvex copy files test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        before.insert(p.xid());
        // The dialog comes with the keys in its destination field.
        std::string dialog;
        ASSERT_TRUE(x11_test::wait_until([&] {
            dialog = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Copy Files$"});
            return !dialog.empty();
        })) << "the Copy Files dialog did not appear";
        dialog = dialog.substr(0, dialog.find('\n'));
        ASSERT_TRUE(x11_test::wait_focused(observer, std::stoul(dialog))) << "the dialog never had the keys";
        ASSERT_TRUE(x11_test::wait_painted(observer, std::stoul(dialog)));
        run_tool({"xdotool", "type", "--delay", "20", destination.c_str()});
        screenshot(shots + "_dialog.png");
        before = shown();
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count("ok") == 1; }));
        click_place("ok");
        // The destination does not exist: the question whether to make it,
        // answered with OK.
        const ::Window question = next_window(before);
        ASSERT_NE(question, 0u) << "no question about the missing folder";
        EXPECT_TRUE(x11_test::wait_painted(observer, question));
        screenshot(shots + "_question.png");
        before = shown();
        x11_test::keys({"Return"});
        ASSERT_TRUE(wait_line_is(0, "copied 3")) << (dump_log_on_failure(), "");
        EXPECT_EQ(file_text(destination + "/notes.txt"), "first file\n");
        EXPECT_EQ(file_text(destination + "/letters/to anna.txt"), "second file\n");
        EXPECT_EQ(file_text(destination + "/letters/old/r\u00e9sum\u00e9.txt"), "third file\n");
        // The report stays on show over the window. The question and the
        // progress dialog bear its title and may still stand a moment: the
        // report is the one where the program says it put it.
        int left = 0, top = 0, right = 0, bottom = 0;
        std::istringstream(last_state("report")) >> left >> top >> right >> bottom;
        ASSERT_LT(left, right) << (dump_log_on_failure(), "the program left no report on show");
        ::Window report = 0;
        EXPECT_TRUE(x11_test::wait_until([&] {
            for (::Window w : shown())
                if (name_of(observer, w) == "Copy Files" &&
                    x11_test::wait_rect(observer, w, left, top, right, bottom, std::chrono::milliseconds(0)))
                    report = w;
            return report != 0;
        })) << "no report; on show: " << x11_test::viewable_window_names(observer) << "; not on show of its title: "
            << hidden_windows_named(observer, "Copy Files") << "; the program " << (p.running() ? "runs" : "has ended");
        if (report != 0) {
            EXPECT_TRUE(x11_test::wait_painted(observer, report));
        }
        screenshot(shots + "_report.png");
        dump_log_on_failure();
    }
};

TEST_F(CopyFilesDisplayTest, ThreeFilesKeepTheirFoldersAt96Dpi) { three_files_copied("copy_files_96"); }

TEST_F(CopyFilesDisplayTest, ThreeFilesKeepTheirFoldersAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    three_files_copied("copy_files_144");
}

class WizardDisplayTest : public ToolWindowsTest {
protected:
    // Waits for the page's "page N" line after from and for its window to
    // have the keys.
    void page_shown(size_t from, int n)
    {
        ASSERT_TRUE(wait_line_is(from, "page " + std::to_string(n))) << (dump_log_on_failure(), "");
        const std::string title = "^Account Setup #" + std::to_string(n + 1) + " of 3$";
        std::string id;
        ASSERT_TRUE(x11_test::wait_until([&] {
            id = run_tool({"xdotool", "search", "--onlyvisible", "--name", title.c_str()});
            return !id.empty();
        })) << title;
        ASSERT_TRUE(x11_test::wait_focused(observer, std::stoul(id.substr(0, id.find('\n')))));
        ASSERT_TRUE(x11_test::wait_painted(observer, std::stoul(id.substr(0, id.find('\n')))));
    }
    // Alt+Right on a page whose field is wrong: the message at the field,
    // answered with Enter; the page stays.
    void refused(const std::string& message, const std::string& shot)
    {
        const size_t from = mark();
        const std::set<::Window> before = shown();
        x11_test::keys({"alt+Right"});
        ASSERT_TRUE(wait_line_is(from, "message " + message)) << (dump_log_on_failure(), "");
        ASSERT_NE(next_window(before), 0u) << "the message did not show";
        screenshot(shot);
        x11_test::keys({"Return"});
    }

    void walked(const std::string& shots)
    {
        x11_test::WindowProgram p({WIZARD_PROGRAM, log.c_str()}, "^Korvex wizard test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        page_shown(0, 0);
        screenshot(shots + "_page1.png");
        refused("This field cannot be left blank.", shots + "_blank.png");
        // Back on the page with the keys in the field.
        ASSERT_NO_FATAL_FAILURE(page_shown(0, 0));
        run_tool({"xdotool", "type", "--delay", "20", "Anna Apple"});
        screenshot(shots + "_name.png");
        size_t from = mark();
        x11_test::keys({"alt+Right"});
        page_shown(from, 1);
        run_tool({"xdotool", "type", "--delay", "20", "anna at home"});
        refused("This field must contain a valid email address.", shots + "_address.png");
        page_shown(0, 1);
        x11_test::keys({"ctrl+a"});
        run_tool({"xdotool", "type", "--delay", "20", "anna@example.org"});
        from = mark();
        x11_test::keys({"alt+Right"});
        page_shown(from, 2);
        screenshot(shots + "_page3.png");
        // Back and forth keep what was typed.
        from = mark();
        x11_test::keys({"alt+Left"});
        page_shown(from, 1);
        from = mark();
        x11_test::keys({"alt+Right"});
        page_shown(from, 2);
        click_place("check");
        from = mark();
        click_place("finish");
        EXPECT_TRUE(wait_line_is(from, "finished Anna Apple|anna@example.org|1")) << (dump_log_on_failure(), "");
        dump_log_on_failure();
    }
};

TEST_F(WizardDisplayTest, ThreePagesWalkedWithAltRightAt96Dpi) { walked("wizard_96"); }

TEST_F(WizardDisplayTest, ThreePagesWalkedWithAltRightAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walked("wizard_144");
}

} // namespace

#endif
