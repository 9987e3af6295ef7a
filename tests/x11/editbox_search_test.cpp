// Search and the statistics report in a multi-line editbox on a real
// display, driven with xdotool: F3 with no search made opens the search
// window for searching only (a stand-in that answers "beta"), which then
// finds and selects the first hit; F3 selects the next, Shift+F3 goes
// back; Ctrl+S shows the report (a stand-in table that ends through
// "Copy") and the whole report is read back from the clipboard with xclip.
// With OSTREL_SCREENSHOT_DIR set, screenshots at 96 and 144 dots per inch
// are left there.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class EditboxSearch : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        dump_log_on_failure();
        x11_test::LogProgramTest::TearDown();
    }
    // Sends keys and waits until the editbox says its selection is the one
    // wanted.
    bool key_selects(const char* key, int anchor, int caret)
    {
        const size_t from = lines_of(log).size();
        run_tool({"xdotool", "key", key});
        const std::string want = "state anchor=" + std::to_string(anchor) + " caret=" + std::to_string(caret);
        return wait_line_is(from, want);
    }
    void screenshot(const std::string& id, const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    void run_case(const char* shot)
    {
        x11_test::WindowProgram p({EDITBOX_SEARCH_PROGRAM, log.c_str()}, "^Korvex editbox search test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(x11_test::wait_until([&] { return count_of("ready") == 1; }));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

        // No search made yet: the window opens for searching only, then its
        // search runs and selects the first "beta".
        ASSERT_TRUE(key_selects("F3", 6, 10));
        EXPECT_EQ(count_of("search-window flags=0"), 1);
        ASSERT_TRUE(key_selects("F3", 17, 21)) << "the next hit";
        ASSERT_TRUE(key_selects("F3", 28, 32));
        ASSERT_TRUE(key_selects("shift+F3", 17, 21)) << "backwards";
        EXPECT_EQ(count_of("search-window flags=0"), 1) << "the shared text is searched again, no window";
        screenshot(p.id, shot);

        // The cursor report copied whole (the text's counts under "All/",
        // then the caret's): X programs get its breaks as LF.
        const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
        const ::Window before = XGetSelectionOwner(observer, clipboard);
        const size_t from = lines_of(log).size();
        x11_test::keys({"ctrl+s"});
        std::string table;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("table rows=", 0) == 0; }, &table));
        EXPECT_NE(table, "table rows=0");
        ASSERT_TRUE(x11_test::wait_until([&] {
            const ::Window owner = XGetSelectionOwner(observer, clipboard);
            return owner != None && owner != before;
        })) << "the program took the clipboard";
        const std::string got = run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
        EXPECT_EQ(got.rfind("All/Characters:\t32\n", 0), 0u) << got;
        EXPECT_NE(got.find("\nAll/Words:\t6\n"), std::string::npos) << got;
        EXPECT_NE(got.find("\nCursor/"), std::string::npos) << got;
        EXPECT_NE(got.find("\nAll/Lines:\t3\n"), std::string::npos) << got;
        EXPECT_EQ(got.find('\r'), std::string::npos);
        EXPECT_EQ(p.close(observer), 0);
    }
};

TEST_F(EditboxSearch, F3FindsTheNextHitAndTheReportIsCopied) { run_case("editbox-search-96dpi.png"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(EditboxSearch, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("editbox-search-144dpi.png");
}

} // namespace
