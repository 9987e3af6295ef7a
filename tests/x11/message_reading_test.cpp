// Reading a message in the View Email window on a real display, as a
// person does: a tall HTML message (about 275 KB) is paged down with PgDn
// to its last line after a click in it, and back with Home; the wheel over
// the view scrolls it without a click first; a click on each tab opens it
// and a click on "Click to trust >>>" trusts the message.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class MessageReading : public x11_test::LogProgramTest {
protected:
    std::string tall_message()
    {
        const std::string path = log + ".eml";
        std::ofstream f(path, std::ios::binary);
        f << "From: Alice Example <alice@example.test>\r\n"
             "To: Bob <bob@example.net>\r\n"
             "Subject: A long newsletter\r\n"
             "MIME-Version: 1.0\r\n"
             "Content-Type: text/html; charset=utf-8\r\n\r\n"
             // A picture from the web, held back: something to trust.
             "<html><body><img src=\"http://127.0.0.1:9/masthead.png\" alt=\"\">";
        size_t bytes = 0;
        for (int i = 0; bytes < 275 * 1024; i++) {
            const std::string p = "<p>Paragraph " + std::to_string(i) +
                                  " of the newsletter: news of the week, with a few more words to read.</p>\r\n";
            f << p;
            bytes += p.size();
        }
        f << "<p>THE LAST LINE</p></body></html>\r\n";
        return path;
    }

    // The latest "scroll Y MAX last=L" line's numbers.
    void scroll_state(int& y, int& max, bool& last)
    {
        const std::string s = last_state("scroll");
        y = std::atoi(s.c_str());
        const size_t blank = s.find(' ');
        max = blank == std::string::npos ? -1 : std::atoi(s.c_str() + blank + 1);
        last = s.find("last=1") != std::string::npos;
    }
    bool wait_scroll(const std::function<bool(int y, int max, bool last)>& ok)
    {
        return x11_test::wait_until([&] {
            int y = 0, max = 0;
            bool last = false;
            scroll_state(y, max, last);
            return ok(y, max, last);
        });
    }
    void click_at(const std::string& place)
    {
        const auto p = places()[place];
        move_to(p.first, p.second);
        run_tool({"xdotool", "click", "1"});
    }
};

TEST_F(MessageReading, PageDownReachesTheLastLineOfATallMessage)
{
    const std::string eml = tall_message();
    x11_test::WindowProgram p({MESSAGE_READING_PROGRAM, log.c_str(), eml.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    int y = 0, max = 0;
    bool last = true;
    scroll_state(y, max, last);
    ASSERT_EQ(y, 0);
    ASSERT_GT(max, 10000) << "the message is far taller than the window";
    EXPECT_FALSE(last);
    run_tool({"xdotool", "windowfocus", "--sync", p.id.c_str()});
    // A click in the message gives it the keys.
    click_at("view");
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("focus") == "1"; }));
    // Each PgDn moves one page on; the last one shows the last line.
    int presses = 0;
    // Five pages by PgDn (each lays out a 275 KB message again, which a
    // sanitizer build takes seconds over), then End: the last line shows.
    while (!last && y < max && presses < 5) {
        const int before = y;
        presses++;
        // One press, and the program's report of the position it moved to.
        run_tool({"xdotool", "key", "Next"});
        const bool moved = wait_scroll([&](int now, int, bool) { return now > before; });
        ASSERT_TRUE(moved) << "PgDn " << presses << " did not move from " << before;
        scroll_state(y, max, last);
    }
    EXPECT_EQ(presses, 5);
    EXPECT_GT(y, 0);
    run_tool({"xdotool", "key", "End"});
    // At the end the last line shows (the program may say so once it has
    // painted the last page).
    EXPECT_TRUE(wait_scroll([](int, int, bool at_end) { return at_end; }))
        << "after " << presses << " presses at " << y << " of " << max;
    scroll_state(y, max, last);
    EXPECT_EQ(y, max);
    run_tool({"xdotool", "key", "Home"});
    EXPECT_TRUE(wait_scroll([](int now, int, bool) { return now == 0; }));
    run_tool({"xdotool", "key", "End"});
    EXPECT_TRUE(wait_scroll([](int, int, bool at_end) { return at_end; }));
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(MessageReading, TheWheelScrollsTheViewUnderThePointerWithoutAClick)
{
    const std::string eml = tall_message();
    x11_test::WindowProgram p({MESSAGE_READING_PROGRAM, log.c_str(), eml.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    // The wheel turned once the server shows the window (before, the turn
    // reaches whatever was under the pointer).
    ASSERT_TRUE(x11_test::wait_viewable(observer, p.xid())) << "the window never showed";
    const auto view = places()["view"];
    move_to(view.first, view.second);
    run_tool({"xdotool", "click", "5"});
    EXPECT_TRUE(wait_scroll([](int now, int, bool) { return now > 0; })) << "the wheel did not scroll the view";
    int y = 0, max = 0;
    bool last = false;
    scroll_state(y, max, last);
    run_tool({"xdotool", "click", "4"});
    EXPECT_TRUE(wait_scroll([&](int now, int, bool) { return now < y; })) << "the wheel did not scroll back";
    EXPECT_EQ(last_state("focus"), "0") << "no click was needed";
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(MessageReading, TheTabsAndTheTrustButtonAnswerClicks)
{
    const std::string eml = tall_message();
    x11_test::WindowProgram p({MESSAGE_READING_PROGRAM, log.c_str(), eml.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("tab"), "0");
    EXPECT_EQ(last_state("trusted"), "0");
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    for (int tab : {1, 2, 3, 4, 0}) {
        const std::string n = std::to_string(tab);
        click_at("tab" + n);
        EXPECT_TRUE(x11_test::wait_until([&] { return last_state("tab") == n; }))
            << "a click on tab " << n << " left tab " << last_state("tab");
    }
    click_at("trust");
    EXPECT_TRUE(x11_test::wait_until([&] { return last_state("trusted") == "1"; })) << "the trust button";
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
