// A tree's editing on a real display, used with xdotool and xclip as a
// user would: Ctrl+C puts the selected branch on the CLIPBOARD selection
// in the tree's own format, where xclip reads its bytes; Ctrl+V pastes it
// back under another branch; a click held still renames a branch in place
// to a name typed into the field.

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class TreeEditTest : public x11_test::LogProgramTest {
protected:
    std::string last(const std::string& tag)
    {
        std::string v;
        for (const std::string& line : x11_test::lines_of(log))
            if (line.rfind(tag + " ", 0) == 0)
                v = line.substr(tag.size() + 1);
        return v;
    }
    bool gets(const std::string& tag, const std::string& value)
    {
        return x11_test::wait_until([&] { return last(tag) == value; });
    }
    void click_on(const std::string& name)
    {
        const auto p = places()[name];
        x11_test::move_to(p.first, p.second);
        run_tool({"xdotool", "click", "1"});
    }
};

TEST_F(TreeEditTest, CopyPasteAndSlowClickRename)
{
    x11_test::WindowProgram p({TREE_EDIT_PROGRAM, log.c_str()}, "^Korvex tree edit test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    click_on("Work");
    ASSERT_TRUE(gets("selected", "Inbox\\Work"));
    // Ctrl+C: xclip reads the payload under the format's own name, once
    // the program has taken the key (it writes the tree after each) and
    // its display thread the selection.
    const size_t from = x11_test::lines_of(log).size();
    x11_test::keys({"ctrl+c"});
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("tree ", 0) == 0; }));
    std::string bytes;
    ASSERT_TRUE(x11_test::wait_until([&] {
        bytes = run_tool({"xclip", "-selection", "clipboard", "-t", "Tree Clipboard Format", "-o"});
        return bytes.size() >= 8;
    }));
    const std::string magic("\x81\xC2\x9B\x4F\x01\x00\x00\x00", 8);
    EXPECT_EQ(bytes.substr(0, 8), magic) << "magic and one record";
    const std::string work_utf16("W\0o\0r\0k\0", 8), plans_utf16("P\0l\0a\0n\0s\0", 10);
    EXPECT_NE(bytes.find(work_utf16), std::string::npos);
    EXPECT_NE(bytes.find(plans_utf16), std::string::npos) << "the offspring travel with it";
    EXPECT_NE(bytes.find("plans data"), std::string::npos);

    // Pasted back under Archive, with its offspring.
    click_on("Archive");
    ASSERT_TRUE(gets("selected", "Archive"));
    x11_test::keys({"ctrl+v"});
    EXPECT_TRUE(gets("tree", "Inbox{Work{Plans},Home},Archive{Work{Plans}},\xe8\x8d\x89\xe7\xa8\xbf"))
        << last("tree");

    // A click on Home held still: after 1.5 s the field opens with its name.
    click_on("Home");
    if (!x11_test::wait_until([&] { return last("edit") == "Home"; })) {
        ADD_FAILURE() << "the rename field did not open";
        dump_log_on_failure();
        return;
    }
    // The field holds the name selected: typing replaces it.
    run_tool({"xdotool", "type", "--delay", "40", "Post"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(gets("renamed", "Home Post"));
    EXPECT_TRUE(gets("tree", "Inbox{Work{Plans},Post},Archive{Work{Plans}},\xe8\x8d\x89\xe7\xa8\xbf"))
        << last("tree");
    dump_log_on_failure();
}

} // namespace

namespace {

// A right click on a branch selects it and opens the tree's context menu
// (its first entry, "Copy branch to clipboard", chosen by Enter, puts the
// branch on the CLIPBOARD selection), at 96 and at 144 dpi.
class TreeMenuTest : public TreeEditTest, public ::testing::WithParamInterface<int> {};

TEST_P(TreeMenuTest, ARightClickSelectsAndOpensTheMenu)
{
    std::unique_ptr<x11_test::ScreenDpi> dpi;
    if (GetParam() != 96)
        dpi = std::make_unique<x11_test::ScreenDpi>(observer, GetParam());
    x11_test::WindowProgram p({TREE_EDIT_PROGRAM, log.c_str()}, "^Korvex tree edit test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    const auto at = places()["Home"];
    const std::set<::Window> before = x11_test::viewable_windows(observer);
    x11_test::move_to(at.first, at.second);
    ASSERT_TRUE(x11_test::click(3));
    ASSERT_TRUE(gets("selected", "Inbox\\Home")) << "the branch under the button is selected";
    ASSERT_TRUE(wait_line_is(0, "menu"));
    const ::Window menu = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu, ::Window(0)) << "no menu shown";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir) {
        // The menu unfolds over a moment: the picture once it has.
        run_tool({"sleep", "0.6"});
        run_tool({"import", "-window", "root",
                  (std::string(dir) + "/tree_menu_" + std::to_string(GetParam()) + ".png").c_str()});
    }
    x11_test::keys({"Return"});
    ASSERT_TRUE(wait_line_is(0, "command 11429")) << (dump_log_on_failure(), "Copy branch to clipboard");
    std::string bytes;
    EXPECT_TRUE(x11_test::wait_until([&] {
        bytes = run_tool({"xclip", "-selection", "clipboard", "-t", "Tree Clipboard Format", "-o"});
        return bytes.find("Home") != std::string::npos ||
               bytes.find(std::string("H\0o\0m\0e\0", 8)) != std::string::npos;
    })) << bytes.size();
    EXPECT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(menu) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Dpi, TreeMenuTest, ::testing::Values(96, 144));

} // namespace
