// Drop-down lists on a real display, driven by xdotool as a user would: a
// fixed list opened by a click and chosen from by a click, an editable
// combobox opened by Alt+Down and chosen from by keys, typing with
// auto-complete, and a click outside that closes an open list. The open
// list is a popup of its own that reaches beyond its window near the
// screen's bottom edge.

#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class ComboDropTest : public x11_test::LogProgramTest {
protected:
    // The latest line that starts with the tag and a space, without them.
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
    static Box box_of(const std::string& text)
    {
        Box b;
        std::istringstream in(text);
        in >> b.left >> b.top >> b.right >> b.bottom;
        return b;
    }
    // The screen point of an open list's row, once the program wrote it.
    bool row(const std::string& tag, int index, int& x, int& y)
    {
        std::string found;
        const bool ok = x11_test::wait_until([&] {
            for (const std::string& line : x11_test::lines_of(log))
                if (line.rfind("row " + tag + " " + std::to_string(index) + " ", 0) == 0)
                    found = line;
            return !found.empty();
        });
        std::istringstream in(found.substr(found.find(' ', 4 + tag.size()) + 1));
        int i = 0;
        in >> i >> x >> y;
        return ok;
    }
    void click_at(int x, int y)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
        run_tool({"xdotool", "click", "1"});
    }
    void screenshot(const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    // Clears the log's open lines by counting: the number of lines so far.
    size_t mark() { return x11_test::lines_of(log).size(); }
    // Waits until an open list is on the screen at its row's point, over
    // the main window: the program writes the rows' places once it has
    // shown the list, which its display thread maps a moment later.
    bool list_shown(::Window main, int x, int y)
    {
        return x11_test::wait_until([&] {
            const ::Window top = x11_test::top_window_at(observer, x, y);
            return top != 0 && top != main;
        });
    }
};

TEST_F(ComboDropTest, OpenChooseTypeAndCloseOutside)
{
    x11_test::WindowProgram p({COMBO_DROP_PROGRAM, log.c_str()}, "^Korvex combo drop test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    auto at = places();
    ASSERT_EQ(at.count("edit"), 1u);
    ASSERT_EQ(at.count("fixed"), 1u);
    ASSERT_EQ(at.count("away"), 1u);
    const Box window = box_of(last("window"));

    // A click on the fixed list opens it; a click on a row chooses.
    size_t from = mark();
    click_at(at["fixed"].first, at["fixed"].second);
    ASSERT_TRUE(wait_line_is(from, "open fixed 1")) << (dump_log_on_failure(), "");
    int x = 0, y = 0;
    ASSERT_TRUE(row("fixed", 2, x, y));
    ASSERT_TRUE(list_shown(p.xid(), x, y)) << "the fixed list is on the screen";
    screenshot("combo_fixed_open.png");
    click_at(x, y);
    EXPECT_TRUE(gets("text", "fixed Blue sel=none")) << last("text");
    EXPECT_TRUE(gets("open", "fixed 0"));

    // Alt+Down opens the editable one; Down, Down and Return choose.
    click_at(at["edit"].first, at["edit"].second);
    from = mark();
    x11_test::keys({"alt+Down"});
    ASSERT_TRUE(wait_line_is(from, "open edit 1")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(row("edit", 0, x, y));
    // Ten rows do not fit below the field near the screen's bottom edge:
    // the list reaches beyond its window, above it, and stays on the
    // screen (1080 rows).
    const Box edit_list = box_of(last("list edit"));
    EXPECT_TRUE(edit_list.top < window.top || edit_list.bottom > window.bottom) << last("list edit");
    EXPECT_LE(edit_list.bottom, 1079);
    EXPECT_GE(edit_list.top, 0);
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Down"});
    screenshot("combo_edit_open.png");
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(gets("open", "edit 0"));
    EXPECT_TRUE(gets("text", "edit apricot sel=none")) << last("text");

    // Typing completes from the entries, the completion selected.
    x11_test::keys({"ctrl+a", "BackSpace"});
    run_tool({"xdotool", "type", "--delay", "60", "blu"});
    EXPECT_TRUE(gets("text", "edit blueberry sel=9-3")) << last("text");

    // An open list closes on a click outside it; the text stays.
    from = mark();
    x11_test::keys({"alt+Down"});
    ASSERT_TRUE(wait_line_is(from, "open edit 1")) << (dump_log_on_failure(), "");
    ASSERT_TRUE(row("edit", 0, x, y));
    ASSERT_TRUE(list_shown(p.xid(), x, y)) << "the list is on the screen before the click outside it";
    click_at(at["away"].first, at["away"].second);
    EXPECT_TRUE(gets("open", "edit 0"));
    EXPECT_EQ(last("text").rfind("edit blueberry", 0), 0u) << last("text");
    screenshot("combo_closed.png");
    dump_log_on_failure();
}

} // namespace
