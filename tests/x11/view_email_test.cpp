// The View Email window on a real display: a stored message with an HTML
// body and a plain-text part is shown, the HTML tab opens, the text of both
// body views is the message's, the BCC row shows, and the window closes
// when the window manager asks; the Text view's words are selected with
// the pointer and Ctrl+A and copied with Ctrl+C where xclip reads them.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

class ViewEmail : public x11_test::LogProgramTest {
protected:
    std::string message_file()
    {
        const std::string path = log + ".eml";
        std::ofstream(path, std::ios::binary)
            << "From: Alice Example <alice@example.test>\r\n"
               "To: Bob <bob@example.net>\r\n"
               "BCC: dave@example.net\r\n"
               "Subject: =?utf-8?B?5Lya6K6uIC8gTWVldGluZw==?=\r\n"
               "MIME-Version: 1.0\r\n"
               "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
               "--alt\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
               "Hello Bob,\r\nthe meeting moves to Friday.\r\n"
               "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
               "<p>Hello <b>Bob</b>,</p><p>the meeting moves to <i>Friday</i>.</p>"
               "<script>document.write('injected')</script>\r\n"
               "--alt--\r\n";
        return path;
    }
};

TEST_F(ViewEmail, ShowsTheMessageInBothBodyViews)
{
    const std::string eml = message_file();
    x11_test::WindowProgram p({VIEW_EMAIL_PROGRAM, log.c_str(), eml.c_str()}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("tab"), "0");
    const std::string body = last_state("body");
    EXPECT_NE(body.find("Hello Bob,"), std::string::npos) << body;
    EXPECT_NE(body.find("the meeting moves to Friday."), std::string::npos) << body;
    EXPECT_EQ(body.find("injected"), std::string::npos) << body;
    const std::string text = last_state("text");
    EXPECT_NE(text.find("Hello Bob,"), std::string::npos) << text;
    EXPECT_NE(text.find("the meeting moves to Friday."), std::string::npos) << text;
    EXPECT_EQ(last_state("security"), "");
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(ViewEmail, TheTextViewsWordsAreSelectedAndCopied)
{
    const std::string eml = message_file();
    x11_test::WindowProgram p({VIEW_EMAIL_PROGRAM, log.c_str(), eml.c_str(), "text"}, "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("tab"), "1");
    // A press in the middle of the window lands in the view, below the
    // header rows and the tabs; it gives the view the keys (once the
    // server shows the window, where the program put it, with the keys).
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    std::istringstream geometry(x11_test::run_tool({"xdotool", "getwindowgeometry", "--shell", p.id.c_str()}));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
    }
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    x11_test::move_to(x + width / 2, y + height * 2 / 3);
    x11_test::run_tool({"xdotool", "click", "1"});
    x11_test::keys({"ctrl+a"});
    x11_test::keys({"ctrl+c"});
    std::string got;
    EXPECT_TRUE(x11_test::wait_until([&] {
        got = x11_test::run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
        return got.find("the meeting moves to Friday.") != std::string::npos;
    })) << got;
    EXPECT_NE(got.find("Hello Bob,"), std::string::npos) << got;
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
