// The editbox's "Discard Paragraphs Containing" tool on a real display, as
// a user reaches it: a right click in a multi-line editbox opens its menu,
// resting on "Editbox tools" and "More tools" opens them and a click
// chooses "Discard paragraphs containing..."; a word is typed into the dialog and OK pressed;
// the result box tells how many paragraphs went, and its Undo button
// brings them back. With OSTREL_SCREENSHOT_DIR set, screenshots of the
// dialog and of the result box at 96 and 144 dots per inch are left there.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// The editbox keeps its paragraphs with LF breaks.
const char* const k_before = "text apple pie\\nbanana split\\ncherry and apple\\ndate\\nPineapple";

class ParagraphTools : public x11_test::LogProgramTest {
protected:
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    // The pointer on a menu row once the program has placed it, until the
    // row is hot.
    void row_rest(const std::string& tag)
    {
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count(tag) == 1; })) << "no row " << tag;
        const auto at = places().at(tag);
        const std::string x = std::to_string(at.first), y = std::to_string(at.second);
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        ASSERT_TRUE(wait_line(0, [&](const std::string& l) { return l == "hot " + tag; })) << tag << " not hot";
    }
    void key_opening_by_click()
    {
        const size_t before = count_tagged("opened");
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(x11_test::wait_until([&] { return count_tagged("opened") > before; }))
            << "the context menu did not open";
    }
    // The viewable window of that title, empty when none came. Found by
    // the observer's own walk: xdotool's search ends at once, answering
    // nothing, on a window destroyed while it looks (a menu closing as its
    // choice opens the dialog).
    std::string window_named(const char* title)
    {
        const ::Window found = x11_test::wait_named_window(observer, title);
        return found ? std::to_string(found) : std::string();
    }
    void run_case(const std::string& dpi)
    {
        x11_test::WindowProgram p({PARAGRAPH_TOOLS_PROGRAM, log.c_str()}, "^Korvex paragraph tools test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto at = places();
        ASSERT_EQ(at.count("edit"), 1u);
        const std::string x = std::to_string(at.at("edit").first);
        const std::string y = std::to_string(at.at("edit").second);
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        ASSERT_NO_FATAL_FAILURE(key_opening_by_click());
        // Resting on "Editbox tools" and then "More tools" opens them; a
        // click chooses the tool.
        ASSERT_NO_FATAL_FAILURE(row_rest("Editbox_tools"));
        ASSERT_NO_FATAL_FAILURE(row_rest("More_tools"));
        ASSERT_NO_FATAL_FAILURE(row_rest("Discard_paragraphs_containing..."));
        run_tool({"xdotool", "click", "1"});
        const std::string dialog = window_named("Discard Paragraphs Containing");
        ASSERT_FALSE(dialog.empty()) << "the discard dialog did not open";
        ASSERT_TRUE(x11_test::focus_wait(observer, dialog)) << "the dialog took the keyboard";
        run_tool({"xdotool", "type", "--delay", "40", "apple"});
        screenshot("paragraphs-discard-dialog-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(0, "box 3 paragraphs were discarded.")) << "no result box";
        EXPECT_TRUE(wait_line_is(0, "text banana split\\ndate\\n"));
        const std::string box = window_named("Discard Paragraphs Containing");
        ASSERT_FALSE(box.empty());
        ASSERT_TRUE(x11_test::focus_wait(observer, box)) << "the result box took the keyboard";
        screenshot("paragraphs-discard-result-" + dpi + ".png");
        const auto buttons = places();
        ASSERT_EQ(buttons.count("button1"), 1u) << "no Undo button";
        const std::string ux = std::to_string(buttons.at("button1").first);
        const std::string uy = std::to_string(buttons.at("button1").second);
        const int texts = count_tagged("text");
        run_tool({"xdotool", "mousemove", "--sync", ux.c_str(), uy.c_str()});
        run_tool({"xdotool", "click", "1"});
        EXPECT_TRUE(x11_test::wait_until([&] { return int(count_tagged("text")) > texts; }));
        EXPECT_TRUE(wait_line_is(0, std::string(k_before))) << "Undo brought the paragraphs back";
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Discard Paragraphs Containing$"})
                .empty();
        })) << "the result box closed";
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(ParagraphTools, DiscardContainingFromTheMenuThenUndo) { run_case("96dpi"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(ParagraphTools, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("144dpi");
}

} // namespace
