// Edit fields on a real display, driven with xdotool: a spin button held
// down keeps stepping the number and a click on the other one steps it
// back once; "+" steps a date over the year's end; Ctrl+Alt with the
// keypad's Plus and Minus steps the integer at the caret; a password field
// counts what is typed, draws only masks and never writes the text out.
// With OSTREL_SCREENSHOT_DIR set, a screenshot of the window is left there.

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

std::string hex_units(const std::u16string& s)
{
    std::string out;
    for (char16_t u : s) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", unsigned(u));
        if (!out.empty())
            out.push_back(',');
        out.append(hex);
    }
    return out;
}

std::u16string units_of_hex(const std::string& hex)
{
    std::u16string out;
    std::istringstream in(hex);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            out.push_back(char16_t(std::stoul(part, nullptr, 16)));
    return out;
}

struct Point2 {
    int x = 0, y = 0, line = 0;
};

class EditFields : public x11_test::LogProgramTest {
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
    std::u16string text(const std::string& tag) { return units_of_hex(state_field(last_state(tag), "units")); }
    bool has_text(const std::string& tag, const std::u16string& want)
    {
        return x11_test::wait_until([&] { return text(tag) == want; });
    }
    // "place" and "button" lines by their tags.
    std::map<std::string, Point2> points(const char* kind)
    {
        std::map<std::string, Point2> out;
        for (const std::string& line : lines_of(log)) {
            std::istringstream in(line);
            std::string word, tag;
            in >> word >> tag;
            if (word != kind)
                continue;
            Point2 p;
            if (word == "button") {
                std::string n;
                in >> n;
                tag += "/" + n;
            }
            in >> p.x >> p.y >> p.line;
            out[tag] = p;
        }
        return out;
    }
    void click_at(int x, int y)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
        run_tool({"xdotool", "click", "1"});
    }
    void screenshot(const std::string& id, const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
};

TEST_F(EditFields, SpinsDatesNumbersAndPasswords)
{
    x11_test::WindowProgram p({EDIT_FIELDS_PROGRAM, log.c_str(), "plain"}, "^Korvex edit fields test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return !lines_of(log).empty() && lines_of(log).back() == "ready"; }));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    std::map<std::string, Point2> place = points("place");
    std::map<std::string, Point2> button = points("button");
    ASSERT_EQ(place.size(), 5u);
    ASSERT_TRUE(button.count("spin/0") && button.count("spin/1"));
    ASSERT_EQ(text("spin"), u"5");

    // Held down, the up button keeps stepping: well past one step.
    const Point2 up = button["spin/0"];
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(up.x).c_str(), std::to_string(up.y).c_str()});
    run_tool({"xdotool", "mousedown", "1"});
    const bool stepped = x11_test::wait_until([&] {
        const std::u16string t = text("spin");
        return !t.empty() && std::stoi(std::string(t.begin(), t.end())) >= 9;
    });
    const size_t up_from = lines_of(log).size();
    run_tool({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(stepped) << last_state("spin");
    // Released, one click on the down button is one step back from
    // wherever the repeats stopped: the release handled, no repeat comes.
    ASSERT_TRUE(wait_line_is(up_from, "released 0")) << "the window handled the release";
    const std::u16string held = text("spin");
    const int at = std::stoi(std::string(held.begin(), held.end()));
    const Point2 down = button["spin/1"];
    click_at(down.x, down.y);
    const std::string back = std::to_string(at - 1);
    EXPECT_TRUE(has_text("spin", std::u16string(back.begin(), back.end()))) << last_state("spin");

    // "+" in the date field: the last day of the year steps into the next.
    const Point2 date = place["date"];
    click_at(date.x + 2, date.y + date.line / 2);
    run_tool({"xdotool", "key", "End", "plus"});
    EXPECT_TRUE(has_text("date", u"01/01/20")) << last_state("date");

    // Ctrl+Alt with the keypad's Plus and Minus steps the integer at the
    // caret in any field, and types no "+" or "-" of its own. (The server
    // leaves those keys to its clients only without its own Ctrl+Alt keys,
    // the srvrkeys:none option.)
    run_tool({"setxkbmap", "-layout", "us", "-option", "", "-option", "srvrkeys:none"});
    const Point2 count = place["count"];
    click_at(count.x + 2, count.y + count.line / 2);
    x11_test::keys({"End", "ctrl+alt+KP_Add"});
    EXPECT_TRUE(has_text("count", u"Invoice 100")) << last_state("count");
    x11_test::keys({"ctrl+alt+KP_Subtract", "ctrl+alt+KP_Subtract"});
    EXPECT_TRUE(has_text("count", u"Invoice 98")) << last_state("count");
    run_tool({"setxkbmap", "-layout", "us", "-option", ""});

    // The password field: typed and counted, drawn only as masks, and the
    // text never reaches the log.
    const Point2 pw = place["pass"];
    click_at(pw.x + 2, pw.y + pw.line / 2);
    run_tool({"xdotool", "type", "--delay", "30", "hunter2"});
    EXPECT_TRUE(x11_test::wait_until([&] { return state_field(last_state("pass"), "length") == "7"; })) << last_state("pass");
    EXPECT_EQ(state_field(last_state("pass"), "drawn"), hex_units(u"*******"));
    screenshot(p.id, "edit-fields-96dpi.png");
    const std::string secret = hex_units(u"hunter2");
    for (const std::string& l : lines_of(log))
        EXPECT_EQ(l.find(secret), std::string::npos) << "the password's units never leave the field";
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
