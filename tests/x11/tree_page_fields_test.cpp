// A settings-like window with a tree page on a real display, tried with
// xdotool as a new user would: a click on "Dates" slides the page (down:
// direction 1) and puts the keys into the date field, which takes
// "12312024" as 12/31/2024; a click on "Colors" slides back (direction 3)
// and Ctrl+V pastes "FF8000" into the colour field; on "Files" two files
// dragged from a GTK program are dropped on the file list and "Preview
// List" reports them in a window closed by its frame. At 144 dots per inch the file list's empty page and
// the log picker's "Choose Log" list are shown. With OSTREL_SCREENSHOT_DIR
// set, screenshots of each step are left there to be looked at.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/gtk_peer.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::GtkPeer;
using x11_test::lines_of;
using x11_test::move_to;
using x11_test::run_tool;

class TreePageWalk : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    void start(x11_test::WindowProgram& p)
    {
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    }
    // The latest "row PATH X Y" line of each branch.
    std::map<std::string, std::pair<int, int>> rows()
    {
        std::map<std::string, std::pair<int, int>> out;
        for (const std::string& l : lines_of(log)) {
            char path[64];
            int x = 0, y = 0;
            if (std::sscanf(l.c_str(), "row %63s %d %d", path, &x, &y) == 3)
                out[path] = {x, y};
        }
        return out;
    }
    // A click on the branch's row, until the page shows, with the slides
    // the change played.
    void branch_click(const std::string& name, const char* closing, const char* opening)
    {
        const size_t from = lines_of(log).size();
        const auto r = rows().at(name);
        move_to(r.first + 3, r.second);
        move_to(r.first, r.second);
        run_tool({"xdotool", "click", "1"});
        ASSERT_TRUE(wait_line_is(from, "branch " + name)) << "the " << name << " page did not show";
        EXPECT_TRUE(wait_line_is(from, closing)) << "the old page did not slide away";
        EXPECT_TRUE(wait_line_is(from, opening)) << "the new page did not slide in";
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string p = std::string(folder) + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Escape in the window, once it has the keyboard again, ends it.
    void close(x11_test::WindowProgram& p)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window did not take the keyboard back";
        const size_t from = lines_of(log).size();
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("result ", 0) == 0; }));
        EXPECT_EQ(p.wait_exit(), 0);
    }
    // No window of the title on the screen any more.
    bool gone(const char* title)
    {
        return x11_test::wait_until(
            [&] { return run_tool({"xdotool", "search", "--onlyvisible", "--name", title}).empty(); });
    }
};

TEST_F(TreePageWalk, BranchesSlideADateIsTypedAColourPastedFilesDroppedAndPreviewed)
{
    x11_test::WindowProgram p({TREE_PAGE_FIELDS_PROGRAM, log.c_str()}, "^Korvex tree page test$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    screenshot("tree-page-colors-96dpi.png");

    // "Dates" lies below "Colors": both slides go down.
    ASSERT_NO_FATAL_FAILURE(branch_click("Dates", "slide close 1", "slide open 1"));
    size_t from = lines_of(log).size();
    run_tool({"xdotool", "key", "Home"});
    run_tool({"xdotool", "type", "--delay", "40", "12312024"});
    EXPECT_TRUE(wait_line_is(from, "date 12/31/2024")) << "the date field did not take the date";
    screenshot("tree-page-date-96dpi.png");

    // Back up to "Colors": direction 3; the keys go to the colour field.
    ASSERT_NO_FATAL_FAILURE(branch_click("Colors", "slide close 3", "slide open 3"));
    ASSERT_TRUE(x11_test::xclip_offer(observer, file("colour.txt", "FF8000"), "UTF8_STRING"));
    from = lines_of(log).size();
    ASSERT_TRUE(x11_test::chord({"Control_L", "v"}));
    EXPECT_TRUE(wait_line_is(from, "color FF8000")) << "the colour was not pasted";
    screenshot("tree-page-color-pasted-96dpi.png");

    // "Files": two files dragged from a GTK program onto the list.
    ASSERT_NO_FATAL_FAILURE(branch_click("Files", "slide close 1", "slide open 1"));
    const std::string one = file("one.txt", "a\nb\n");
    const std::string two = file("two.txt", "12345");
    {
        GtkPeer source({"source", "uris", "file://" + one, "file://" + two});
        const std::string ready = source.line("ready ");
        ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2);
        const auto at = places();
        ASSERT_EQ(at.count("files"), 1u);
        from = lines_of(log).size();
        move_to(x, y);
        run_tool({"xdotool", "mousedown", "1"});
        bool begun = false;
        for (int step = 1; step <= 10 && !begun; ++step) {
            move_to(x - 6 * step, y);
            begun = x11_test::wait_until([&] { return source.said("begin"); }, nullptr,
                                         std::chrono::milliseconds(step < 10 ? 500 : 30000));
        }
        ASSERT_TRUE(begun) << "GTK never began the drag";
        move_to(at.at("files").first, at.at("files").second);
        move_to(at.at("files").first + 3, at.at("files").second + 1);
        (void)x11_test::wait_until([&] { return source.said("accepted"); });
        run_tool({"xdotool", "mouseup", "1"});
        std::string got;
        EXPECT_TRUE(wait_line(
            from,
            [&](const std::string& l) {
                return l.rfind("files ", 0) == 0 && l.find(one) != std::string::npos && l.find(two) != std::string::npos;
            },
            &got))
            << "the two files did not reach the list";
    }
    screenshot("tree-page-files-96dpi.png");

    // "Preview List": the report names both, with their sizes.
    const auto at = places();
    ASSERT_EQ(at.count("preview"), 1u);
    from = lines_of(log).size();
    move_to(at.at("preview").first + 2, at.at("preview").second);
    move_to(at.at("preview").first, at.at("preview").second);
    run_tool({"xdotool", "click", "1"});
    std::string report;
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("report ", 0) == 0; }, &report))
        << "no report";
    EXPECT_NE(report.find(one + " (4 bytes"), std::string::npos) << report;
    EXPECT_NE(report.find(two + " (5 bytes"), std::string::npos) << report;
    EXPECT_NE(report.find("Total files: 2"), std::string::npos) << report;
    const std::string found = run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Preview List$"});
    const std::string shown = found.substr(0, found.find_first_of("\r\n "));
    ASSERT_FALSE(shown.empty()) << "the report window did not show";
    ASSERT_TRUE(x11_test::focus_wait(observer, shown)) << "the report window did not take the keyboard";
    screenshot("tree-page-preview-96dpi.png");
    // Closed by its frame's close box, as the window manager asks.
    x11_test::close_request(observer, ::Window(std::stoul(shown)));
    EXPECT_TRUE(gone("^Preview List$")) << "the report window did not close";
    close(p);
    dump_log_on_failure();
}

// At 144 dots per inch: the file list's empty page and the log picker's
// list of two logs, newest first, left as screenshots.
TEST_F(TreePageWalk, TheFilesPageAndTheLogListAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    (void)file("old.log", "old\n");
    (void)file("new.log", "new\n");
    const std::string logs = std::string(folder) + "/*.log";
    x11_test::WindowProgram p({TREE_PAGE_FIELDS_PROGRAM, log.c_str(), logs.c_str()}, "^Korvex tree page test$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    screenshot("tree-page-colors-144dpi.png");
    ASSERT_NO_FATAL_FAILURE(branch_click("Dates", "slide close 1", "slide open 1"));
    screenshot("tree-page-date-144dpi.png");
    ASSERT_NO_FATAL_FAILURE(branch_click("Files", "slide close 1", "slide open 1"));
    screenshot("tree-page-files-144dpi.png");
    // The page has the room the tree does not need: the log picker shows
    // its whole path.
    std::string field;
    for (const std::string& l : lines_of(log))
        if (l.rfind("log field ", 0) == 0)
            field = l;
    int room = 0, text = 0;
    ASSERT_EQ(std::sscanf(field.c_str(), "log field %d %d", &room, &text), 2) << field;
    EXPECT_GE(room, text) << field;
    const auto at = places();
    ASSERT_EQ(at.count("view"), 1u);
    const size_t from = lines_of(log).size();
    move_to(at.at("view").first + 2, at.at("view").second);
    move_to(at.at("view").first, at.at("view").second);
    const std::set<::Window> before = x11_test::viewable_windows(observer);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(from, "shown Choose Log")) << "the list of logs did not come";
    // Said as it shows, before the server has mapped it and moved the
    // keyboard there: Escape waits for both.
    const ::Window chooser = x11_test::wait_new_window(observer, before);
    ASSERT_TRUE(chooser != 0 && x11_test::wait_focused(observer, chooser)) << "the list of logs never had the keys";
    screenshot("tree-page-choose-log-144dpi.png");
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(gone("^Choose Log$"));
    close(p);
    dump_log_on_failure();
}

} // namespace
