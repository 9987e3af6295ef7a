// The help window on a real display, tried as a new user would with
// xdotool, at 96 and 144 dots per inch: a contents branch and a link open
// their topics, Back returns, typing in the Index field selects the first
// keyword that begins with it, a line dragged across and copied reads back
// from the clipboard with xclip, "mail or post" lists its topics when the
// " Search " button is clicked and the chosen one shows its words
// highlighted, and a favourite added with the "Add" button comes back
// when the document is opened again. Screenshots go to
// $OSTREL_SCREENSHOT_DIR when it is set.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// Mail help with a long title, Latin-1 accented text (the documents are
// 8-bit) and a table wider than the view.
const char k_document[] =
    "\\b+ Mail Help\\b\n"
    "\\topic \\toc\"Intro\" \\index\"welcome\" \\b+ Welcome to the mail program, a very long title that goes on and "
    "on past the edge of the view\\b\\para\n"
    "Read \\link\"toc:Sending\" how to send mail\\link  or look up \\link\"i:folder\" folders\\link .\n"
    "Caf\xe9 na\xefve r\xe9sum\xe9 \xc0 bient\xf4t \xfc" "ber Stra\xdf"
    "e.\n"
    "\\topic \\toc\"Sending\" \\index\"send\" \\b+ Sending\\b\\para\n"
    "Send mail by post or by \\link\"https://example.org/\" the web\\link .\n"
    "\\table\"border=1;nc=4;bcolor='0,0,0';dividerx=1;dividery=1;padding=2\" Column one\\tc Column two wide "
    "text\\tc Column three with more words\\tc Column four, the widest of all of them here\\tc\\tr a\\tc b\\tc c\\tc "
    "d\\tc\\tend\n"
    "\\topic \\toc\"Folders\" \\index\"folder\" \\b+ Folders\\b\\para\n"
    "Helpful folders keep your mail in order.\n"
    "\\topic \\toc\"Dates\" Dates and times.\n";

class HelpWindowDisplayTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        document = std::string(folder) + "/help.qdf";
        std::ofstream(document, std::ios::binary) << k_document;
        data = std::string(folder) + "/data";
    }
    size_t mark() { return x11_test::lines_of(log).size(); }
    bool wait_prefix(size_t from, const std::string& prefix)
    {
        return wait_line(from, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    void click(const std::string& tag, int button = 1, bool twice = false)
    {
        auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(at[tag].first).c_str(),
                  std::to_string(at[tag].second).c_str()});
        run_tool({"xdotool", "click", "--repeat", twice ? "2" : "1", std::to_string(button).c_str()});
    }
    void move(int x, int y)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }

    void read_as_a_user(const std::string& shots)
    {
        {
            x11_test::WindowProgram p({HELP_WINDOW_PROGRAM, log.c_str(), document.c_str(), data.c_str()},
                                      "^QDF Help Viewer test$");
            ASSERT_FALSE(p.id.empty()) << "the window did not appear";
            ASSERT_TRUE(wait_line_is(0, "ready"));
            ASSERT_TRUE(wait_prefix(0, "settled 0"));
            screenshot(shots + "_open.png");

            // A drag across the line of accented words selects it; Ctrl+C
            // puts its text on the clipboard, read back by xclip.
            size_t from = mark();
            {
                auto at = places();
                ASSERT_EQ(at.count("wordsfrom"), 1u);
                ASSERT_EQ(at.count("wordsto"), 1u);
                const auto a = at["wordsfrom"], b = at["wordsto"];
                move(a.first, a.second);
                run_tool({"xdotool", "mousedown", "1"});
                for (int step = 1; step <= 4; ++step)
                    move(a.first + (b.first - a.first) * step / 4, a.second);
                // Let go once the press is no quick click.
                EXPECT_TRUE(wait_line_is(from, "held")) << (dump_log_on_failure(), "");
                run_tool({"xdotool", "mouseup", "1"});
            }
            ASSERT_TRUE(wait_line_is(from, "selection 1")) << (dump_log_on_failure(), "");
            screenshot(shots + "_selected.png");
            x11_test::keys({"ctrl+c"});
            // Waited for until it holds the words: the clipboard may still
            // hold what an earlier case on this display put there.
            const std::string words = "Caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00c0 bient\u00f4t \u00fcber Stra\u00dfe.";
            std::string copied;
            EXPECT_TRUE(x11_test::wait_until([&] {
                copied = run_tool({"xclip", "-o", "-selection", "clipboard"});
                return copied == words;
            }));
            EXPECT_EQ(copied, words);
            from = mark();
            click("branch");
            ASSERT_TRUE(wait_line_is(from, "topic Sending")) << (dump_log_on_failure(), "");
            ASSERT_TRUE(wait_prefix(from, "settled 0"));
            screenshot(shots + "_sending.png");
            from = mark();
            click("back");
            ASSERT_TRUE(wait_line_is(from, "topic Intro"));
            ASSERT_TRUE(wait_prefix(from, "settled 0"));
            from = mark();
            click("link");
            ASSERT_TRUE(wait_line_is(from, "topic Sending")) << (dump_log_on_failure(), "");
            ASSERT_TRUE(wait_prefix(from, "settled 0"));
            from = mark();
            click("back");
            ASSERT_TRUE(wait_line_is(from, "topic Intro"));

            ASSERT_TRUE(wait_prefix(from, "settled 0"));
            from = mark();
            click("tab1");
            ASSERT_TRUE(wait_prefix(from, "settled 1"));
            from = mark();
            click("index");
            run_tool({"xdotool", "type", "--delay", "40", "FOL"});
            EXPECT_TRUE(wait_line_is(from, "indexsel folder")) << (dump_log_on_failure(), "");
            screenshot(shots + "_index.png");

            from = mark();
            click("tab2");
            ASSERT_TRUE(wait_prefix(from, "settled 2"));
            from = mark();
            click("search");
            run_tool({"xdotool", "type", "--delay", "30", "mail or post"});
            // The typed text enables the " Search " button; a click on it runs
            // the search.
            ASSERT_TRUE(wait_line_is(from, "go 1")) << (dump_log_on_failure(), "");
            click("go");
            ASSERT_TRUE(wait_line_is(from, "results 3")) << (dump_log_on_failure(), "");
            ASSERT_TRUE(wait_prefix(from, "settled 2"));
            // Sorted by title: Folders, Intro, Sending.
            from = mark();
            click("result0", 1, true);
            EXPECT_TRUE(wait_line_is(from, "topic Folders")) << (dump_log_on_failure(), "");
            EXPECT_TRUE(wait_prefix(from, "hilites 1")) << (dump_log_on_failure(), "");
            screenshot(shots + "_search.png");

            // The next page from the keyboard: at 144 dpi the Favorites tab
            // may lie past the strip's end, behind its scroll button.
            from = mark();
            run_tool({"xdotool", "key", "ctrl+Tab"});
            ASSERT_TRUE(wait_prefix(from, "settled 3")) << (dump_log_on_failure(), "");
            from = mark();
            click("add");
            ASSERT_TRUE(wait_line_is(from, "favorites 1")) << (dump_log_on_failure(), "");
            screenshot(shots + "_favorites.png");
            EXPECT_EQ(p.close(observer), 0);
        }
        // Opened again: the favourite is back.
        std::remove(log.c_str());
        x11_test::WindowProgram again({HELP_WINDOW_PROGRAM, log.c_str(), document.c_str(), data.c_str()},
                                      "^QDF Help Viewer test$");
        ASSERT_FALSE(again.id.empty());
        ASSERT_TRUE(wait_line_is(0, "ready"));
        EXPECT_TRUE(wait_line_is(0, "favorites 1")) << (dump_log_on_failure(), "");
        EXPECT_EQ(again.close(observer), 0);
    }

    std::string document, data;
};

TEST_F(HelpWindowDisplayTest, ReadAsAUserAt96Dpi) { read_as_a_user("help_window_96"); }

TEST_F(HelpWindowDisplayTest, ReadAsAUserAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    read_as_a_user("help_window_144");
}

} // namespace
