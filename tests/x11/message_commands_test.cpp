// The message commands on a real display, as a user would use them: an
// Inbox of two unread messages, a click on a row, a right click opens the
// list's context menu, and choosing "Mark all as read" in it marks both
// messages read in the summaries file (and the pane's count follows).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class MessageCommandsTest : public x11_test::LogProgramTest {
protected:
    std::string box;
    std::vector<std::string> files;

    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        box = std::string(folder) + "/box";
        const char* subjects[] = {"Quarterly report", "Lunch on Friday"};
        int n = 0;
        for (const char* s : subjects) {
            const std::string path = std::string(folder) + "/m" + std::to_string(n++) + ".eml";
            std::ofstream(path, std::ios::binary) << "From: Alice Example <alice@example.test>\r\n"
                                                  << "Subject: " << s << "\r\n"
                                                  << "Date: Tue, 01 Dec 2026 09:3" << n << ":00 +0000\r\n\r\n"
                                                  << "About " << s << ".\r\n";
            files.push_back(path);
        }
    }
    void TearDown() override
    {
        dump_log_on_failure();
        x11_test::LogProgramTest::TearDown();
    }

    // The read bits (0x02 of each record's flag word) of the Inbox's
    // summaries file: a 16-bit version word, then 432-byte records.
    std::vector<bool> read_marks()
    {
        std::ifstream in(box + "/email summaries.dat", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<bool> out;
        for (size_t at = 2; at + 432 <= bytes.size(); at += 432)
            out.push_back((uint8_t(bytes[at]) & 0x02) != 0);
        return out;
    }
};

TEST_F(MessageCommandsTest, ContextMenuMarksAllRead)
{
    x11_test::WindowProgram p({MESSAGE_COMMANDS_PROGRAM, log.c_str(), box.c_str(), files[0].c_str(), files[1].c_str()},
                              "^Message Commands Test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    EXPECT_EQ(read_marks(), (std::vector<bool>{false, false}));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.count("row0"), 1u);

    // A click makes the row current; a right click opens the menu.
    const std::set<::Window> before = x11_test::viewable_windows(observer);
    const size_t marked = x11_test::lines_of(log).size();
    move_to(place["row0"].first, place["row0"].second);
    run_tool({"xdotool", "click", "1"});
    run_tool({"xdotool", "click", "3"});
    // Once the server shows the menu, the pointer over its top option
    // makes that hot (unless one already is), and the program lists the
    // options' places. The menu opens with its corner at the click; its
    // submenu may reach the server first, so the pointer goes by the
    // click's point, not by the first new window.
    const ::Window menu = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu, 0u) << "the menu did not open";
    // Whether the server shows a menu of the program's (not its main
    // window) at a point: a menu grows to the program's size a moment
    // after it shows.
    const auto menu_has = [&](int px, int py) {
        const ::Window top = x11_test::top_window_at(observer, px, py);
        return top != 0 && top != p.xid();
    };
    {
        const int cx = place["row0"].first + 24, cy = place["row0"].second + 38;
        ASSERT_TRUE(x11_test::wait_until([&] { return menu_has(cx, cy); })) << "the menu never reached the click";
        move_to(cx, cy);
    }
    ASSERT_TRUE(wait_line(marked, [](const std::string& l) { return l.rfind("place c16556 ", 0) == 0; }))
        << "the menu shows its entries";
    place = places();
    EXPECT_EQ(place.count("c16416"), 1u) << "a current message: Delete is offered";
    // The option is clicked once the server's menu reaches it and the
    // pointer has made it hot.
    const int ox = place["c16556"].first, oy = place["c16556"].second;
    ASSERT_TRUE(x11_test::wait_until([&] { return menu_has(ox, oy); })) << "the menu never reached its option";
    const size_t from = x11_test::lines_of(log).size();
    move_to(ox, oy);
    ASSERT_TRUE(wait_line_is(from, "hot 16556")) << "Mark all as read made hot";
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(wait_line_is(0, "unread 0")) << "the count follows";
    EXPECT_TRUE(x11_test::wait_until([&] { return read_marks() == std::vector<bool>{true, true}; }))
        << "both messages are read in the summaries file";
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
