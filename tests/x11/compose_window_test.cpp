// The compose window on a real display, used as a new user would: the To,
// the subject and the body typed with xdotool, Send clicked; the message
// handed over is read back by Python's email parser with the typed
// subject, recipient and body, as text/plain.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ComposeWindowX11 : public x11_test::LogProgramTest {
protected:
    void click_at(const std::pair<int, int>& p)
    {
        x11_test::move_to(p.first, p.second);
        run_tool({"xdotool", "click", "1"});
    }
    std::string log_text()
    {
        std::string all;
        for (const std::string& l : x11_test::lines_of(log))
            all += l + "\n";
        return all;
    }
    void type(const char* text) { run_tool({"xdotool", "type", "--delay", "30", text}); }
};

TEST_F(ComposeWindowX11, TypedMessageIsHandedOverWhenSendIsClicked)
{
    const std::string out = log + ".eml";
    x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str()}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    // Clicks and keys once the server shows the window and gives it the
    // keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    auto place = places();
    ASSERT_EQ(place.count("to"), 1u);
    ASSERT_EQ(place.count("send"), 1u);
    click_at(place["to"]);
    type("bob@example.net");
    click_at(place["subject"]);
    type("Quarterly figures");
    click_at(place["body"]);
    type("Hello Bob, the figures are ready.");
    click_at(place["send"]);
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("handed ", 0) == 0; }))
        << "nothing was handed over: " << log_text();
    EXPECT_EQ(p.wait_exit(), 0);

    const std::string script = "import email,sys\n"
                               "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                               "print('to='+str(m['To']))\n"
                               "print('subject='+str(m['Subject']))\n"
                               "print('type='+m.get_content_type())\n"
                               "p=m if not m.is_multipart() else next(x for x in m.walk() "
                               "if x.get_content_type()=='text/plain')\n"
                               "print('body='+p.get_payload(decode=True).decode('utf-8').strip())\n";
    const std::string py = log + ".py";
    std::ofstream(py) << script;
    const std::string parsed = run_tool({"python3", py.c_str(), out.c_str()});
    EXPECT_NE(parsed.find("to=bob@example.net\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("subject=Quarterly figures\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("type=text/plain\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("body=Hello Bob, the figures are ready."), std::string::npos) << parsed;
    std::remove(py.c_str());
    std::remove(out.c_str());
}

TEST_F(ComposeWindowX11, TheBodysInsertVariableButtonOpensTheChooser)
{
    const std::string out = log + ".eml";
    x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str(), "template"}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    auto place = places();
    ASSERT_EQ(place.count("insert_variable"), 1u) << log_text();
    click_at(place["insert_variable"]);
    const auto chooser = [] {
        const std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Insert Variable$"});
        return ::Window(std::strtoul(ids.c_str(), nullptr, 10));
    };
    ::Window shown = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (shown = chooser()) != 0; })) << "no \"Insert Variable\" window";
    // Escape cancels it, pressed once, as a user does, to the window with
    // the keys once the chooser has painted and has them (the chooser
    // keeps what is typed from the moment it shows).
    ASSERT_TRUE(x11_test::wait_painted(observer, shown)) << "the chooser never painted";
    ASSERT_TRUE(x11_test::focus_wait(observer, shown)) << "the chooser never had the keys";
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(x11_test::wait_until([&] { return !chooser(); })) << "Escape left the chooser";
    EXPECT_EQ(count_of("handed"), 0);
    std::remove(out.c_str());
}

} // namespace
