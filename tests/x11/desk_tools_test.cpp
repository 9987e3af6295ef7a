// The desk tools on a real display, opened from a form's fields with the
// editbox's keys as a new user would, at 96 and 144 dots per inch: in the
// calculator 2+3*4 typed with Enter, the display copied (xclip reads 14),
// F8's Convert Units from Feet to Centimeters (xclip reads 426.72...),
// Undo and Store clicked (the amount field holds 14); in the calendar a date
// moved with the arrows and stored into its field; in the character map
// "é" rested on (its balloon reads "é" and "233 (0xE9)"), "é" and "€"
// clicked and copied (xclip reads them); in the Unicode map
// Arabic chosen in the Filter page, Go To, two characters double-clicked
// and Insert (the UTF-16 field holds them). With OSTREL_SCREENSHOT_DIR
// set, each tool is photographed there.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class DeskToolsDisplay : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        const std::string root(folder);
        for (const char* d : {"/config", "/data"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    void TearDown() override
    {
        input_release_all();
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        x11_test::LogProgramTest::TearDown();
    }

    // The X id of the viewable window whose title matches, 0 when none
    // came within the bound.
    ::Window window_titled(const char* pattern)
    {
        ::Window found = 0;
        (void)x11_test::wait_until([&] {
            const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", pattern});
            const std::string id = out.substr(0, out.find_first_of("\r\n "));
            found = id.empty() ? 0 : ::Window(std::stoul(id));
            return found != 0;
        });
        return found;
    }
    void click(const std::string& tag)
    {
        const auto place = places();
        ASSERT_EQ(place.count(tag), 1u) << tag;
        x11_test::move_to(place.at(tag).first, place.at(tag).second);
        run_tool({"xdotool", "click", "1"});
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
    std::string clipboard_when(const std::string& want)
    {
        std::string copied;
        (void)x11_test::wait_until([&] {
            copied = run_tool({"timeout", "5", "xclip", "-o", "-selection", "clipboard"});
            return copied == want;
        });
        return copied;
    }
    // Opens a tool from a field with its key: the field clicked, its text
    // selected, the key pressed; answers the tool's window, focused.
    ::Window tool_open(const char* field, const char* key, const std::string& tool, const char* title)
    {
        const size_t from = x11_test::lines_of(log).size();
        click(field);
        run_tool({"xdotool", "key", "ctrl+a", key});
        EXPECT_TRUE(wait_line_is(from, "tool " + tool)) << tool << " did not open";
        const ::Window w = window_titled(title);
        EXPECT_NE(w, 0u) << title;
        EXPECT_TRUE(w && x11_test::wait_focused(observer, w)) << title << " never had the keys";
        return w;
    }

    void walk(const std::string& dpi)
    {
        x11_test::WindowProgram p({DESK_TOOLS_PROGRAM, log.c_str()}, "^Korvex desk tools test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the form never had the keys";

        // The calculator: precedence, the copied display, Store.
        ::Window calc = tool_open("amount", "ctrl+l", "calculator", "^Calculator$");
        ASSERT_NE(calc, 0u);
        run_tool({"xdotool", "type", "--delay", "40", "2+3*4"});
        run_tool({"xdotool", "key", "Return", "ctrl+c"});
        EXPECT_EQ(clipboard_when("14"), "14");
        look(calc, "desk-calculator-" + dpi + ".png");
        // Factorials: 20! exact, 21! and 25! their own values, not 2^64
        // (the copy is the display without its grouping commas).
        for (const auto& [n, shown] : {std::pair<const char*, const char*>{"20", "2432902008176640000"},
                                       std::pair<const char*, const char*>{"21", "5.109094217e+19"},
                                       std::pair<const char*, const char*>{"25", "1.551121004e+25"}}) {
            run_tool({"xdotool", "key", "F4"});
            run_tool({"xdotool", "type", "--delay", "40", n});
            click("factorial");
            run_tool({"xdotool", "key", "ctrl+c"});
            EXPECT_EQ(clipboard_when(shown), shown) << n << "!";
        }
        look(calc, "desk-calculator-factorial-" + dpi + ".png");
        // Five columns of buttons as wide as "Store", not the 104 text
        // units (800 pixels at 96 dpi) of a plain tool window.
        const std::string geometry = run_tool({"xdotool", "getwindowgeometry", std::to_string(calc).c_str()});
        const size_t size_at = geometry.find("Geometry: ");
        ASSERT_NE(size_at, std::string::npos) << geometry;
        const int width = std::atoi(geometry.c_str() + size_at + 10);
        const int dots = dpi == "144dpi" ? 144 : 96;
        EXPECT_GT(width, 0);
        EXPECT_LT(width, 520 * dots / 96) << geometry;
        run_tool({"xdotool", "key", "F4"});
        run_tool({"xdotool", "type", "--delay", "40", "2+3*4"});
        run_tool({"xdotool", "key", "Return"});
        // Convert Units with F8 over the 14: its window comes up and takes
        // the keys; Distance, Feet to Centimeters and OK multiply the
        // display by 30.48 (the copy reads the new number).
        size_t from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "F8"});
        ASSERT_TRUE(wait_line_is(from, "tool units")) << (dump_log_on_failure(), "no Convert Units");
        const ::Window units = window_titled("^Convert Units$");
        ASSERT_NE(units, 0u) << "Convert Units is not on the screen";
        ASSERT_TRUE(x11_test::wait_focused(observer, units)) << "Convert Units never had the keys";
        look(units, "desk-units-" + dpi + ".png");
        click("category1");
        click("from1");
        click("to0");
        look(units, "desk-units-chosen-" + dpi + ".png");
        click("ok");
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", "^Convert Units$"})
                .empty();
        })) << "Convert Units stayed open";
        ASSERT_TRUE(x11_test::wait_focused(observer, calc)) << "the calculator never had the keys back";
        run_tool({"xdotool", "key", "ctrl+c"});
        EXPECT_EQ(clipboard_when("426.7200000017"), "426.7200000017");
        look(calc, "desk-calculator-converted-" + dpi + ".png");
        // Undo brings the number back, and Store hands it to the field.
        run_tool({"xdotool", "key", "ctrl+z"});
        from = x11_test::lines_of(log).size();
        click("store");
        EXPECT_TRUE(wait_line_is(from, "text amount 14")) << (dump_log_on_failure(), "");

        // The calendar on the field's date: Right a day, Down a week, Store.
        click("date");
        run_tool({"xdotool", "type", "--delay", "30", "12/10/2024"});
        ::Window calendar = tool_open("date", "ctrl+d", "calendar", "^Calendar$");
        ASSERT_NE(calendar, 0u);
        run_tool({"xdotool", "key", "Right", "Down"});
        look(calendar, "desk-calendar-" + dpi + ".png");
        from = x11_test::lines_of(log).size();
        click("store");
        EXPECT_TRUE(wait_line_is(from, "text date 12/18/2024")) << (dump_log_on_failure(), "");

        // The character map: two cells clicked collect their characters,
        // Copy puts them on the clipboard and closes the map.
        ::Window map = tool_open("text", "ctrl+m", "charmap", "^Character Map$");
        ASSERT_NE(map, 0u);
        // The pointer resting on a cell: its balloon is titled with the
        // character and tells its codes.
        from = x11_test::lines_of(log).size();
        {
            const auto place = places();
            ASSERT_EQ(place.count("cell233"), 1u);
            x11_test::move_to(place.at("cell233").first, place.at("cell233").second);
        }
        std::string balloon;
        EXPECT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("balloon ", 0) == 0; }, &balloon))
            << (dump_log_on_failure(), "no balloon over the cell");
        EXPECT_EQ(balloon, "balloon \xc3\xa9|233 (0xE9)");
        look(map, "desk-charmap-balloon-" + dpi + ".png");
        click("cell233");
        click("cell128");
        look(map, "desk-charmap-" + dpi + ".png");
        click("copy");
        EXPECT_EQ(clipboard_when("\xc3\xa9\xe2\x82\xac"), "\xc3\xa9\xe2\x82\xac");
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", "^Character Map$"})
                .empty();
        })) << "the map stayed open";
        // The Unicode map: the Filter page; its first row clicked (that
        // toggles its check box: Space puts it back), Down to Arabic, whose
        // check box Space toggles off and on, Go To; two of Arabic's
        // characters double-clicked; Insert.
        ::Window unicode = tool_open("wide", "ctrl+m", "unicode", "^Unicode Character Map$");
        ASSERT_NE(unicode, 0u);
        // The map's places come with its first tick.
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place tabfilter ", 0) == 0; }));
        // The page needs no scrollbar of its own, the grid fills it and
        // the collected text shows whole.
        EXPECT_TRUE(wait_line_is(0, "unicode layout 0 1 1")) << (dump_log_on_failure(), "");
        look(unicode, "desk-unicode-open-" + dpi + ".png");
        size_t at = x11_test::lines_of(log).size();
        click("tabfilter");
        ASSERT_TRUE(wait_line(at, [](const std::string& l) { return l.rfind("place block0 ", 0) == 0; }))
            << "the Filter page did not open";
        // The list of blocks scrolls by itself: the page has no scrollbar.
        EXPECT_TRUE(wait_line_is(at, "unicode layout 0 1 1")) << (dump_log_on_failure(), "");
        click("block0");
        run_tool({"xdotool", "key", "space"});
        at = x11_test::lines_of(log).size();
        for (int i = 0; i < 12; ++i)
            run_tool({"xdotool", "key", "Down"});
        ASSERT_TRUE(wait_line_is(at, "arabic checked current")) << (dump_log_on_failure(), "");
        at = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "space"});
        ASSERT_TRUE(wait_line_is(at, "arabic unchecked current"));
        at = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "space"});
        ASSERT_TRUE(wait_line_is(at, "arabic checked current"));
        look(unicode, "desk-unicode-filter-" + dpi + ".png");
        at = x11_test::lines_of(log).size();
        click("goto");
        // The grid shows the Arabic block's first characters.
        ASSERT_TRUE(wait_line(at, [](const std::string& l) { return l.rfind("place char1536 ", 0) == 0; }))
            << (dump_log_on_failure(), "Go To did not show Arabic");
        ASSERT_TRUE(wait_line_is(at, "unicode shown"));
        // The first two characters shown from U+0606 on (U+0600 to U+0605
        // are signs that print nothing by themselves).
        std::vector<int> codes;
        for (const auto& [tag, point] : places()) {
            if (tag.rfind("char", 0) != 0)
                continue;
            const int code = std::stoi(tag.substr(4));
            if (code >= 0x0606 && code <= 0x06FF)
                codes.push_back(code);
        }
        std::sort(codes.begin(), codes.end());
        ASSERT_GE(codes.size(), 2u);
        std::string expected = "text wide ";
        for (size_t i = 0; i < 2; ++i) {
            const auto place = places();
            const std::pair<int, int> point = place.at("char" + std::to_string(codes[i]));
            x11_test::move_to(point.first, point.second);
            run_tool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
            expected += char(0xC0 | (codes[i] >> 6));
            expected += char(0x80 | (codes[i] & 0x3F));
        }
        look(unicode, "desk-unicode-" + dpi + ".png");
        at = x11_test::lines_of(log).size();
        click("insert");
        EXPECT_TRUE(wait_line_is(at, expected)) << (dump_log_on_failure(), "");
        look(p.xid(), "desk-form-" + dpi + ".png");
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the form did not take the keys back";
        // The Unicode map again: End in its grid goes to the last character
        // (U+FFFD), Escape closes the map.
        unicode = tool_open("wide", "ctrl+m", "unicode", "^Unicode Character Map$");
        ASSERT_NE(unicode, 0u);
        ASSERT_TRUE(wait_line_is(0, "unicode shown"));
        // A click on a character gives the grid the keys.
        for (const auto& [tag, point] : places())
            if (tag.rfind("char", 0) == 0) {
                x11_test::move_to(point.first, point.second);
                run_tool({"xdotool", "click", "1"});
                break;
            }
        at = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "End"});
        EXPECT_TRUE(wait_line(at, [](const std::string& l) { return l.rfind("place char65533 ", 0) == 0; }))
            << (dump_log_on_failure(), "End did not show the last character");
        look(unicode, "desk-unicode-end-" + dpi + ".png");
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", "^Unicode Character Map$"})
                .empty();
        })) << "Escape left the map open";
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the form did not take the keys back";
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("result ", 0) == 0; }));
        EXPECT_EQ(p.wait_exit(), 0);
    }
};

TEST_F(DeskToolsDisplay, CalculatorCalendarAndCharacterMapAt96Dpi) { walk("96dpi"); }

TEST_F(DeskToolsDisplay, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
