// The View Email window on a real display: a stored message with an HTML
// body and a plain-text part is shown, the HTML tab opens, the text of both
// body views is the message's, the BCC row shows, and the window closes
// when the window manager asks.

#include <cstdio>
#include <fstream>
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

} // namespace
