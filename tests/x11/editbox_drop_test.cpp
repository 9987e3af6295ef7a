// Text and files entering editboxes on a real display, as a user does it
// with xdotool: text dragged from a GTK program (gtk_dnd_peer.py) into an
// editbox, a selected word dragged out of one editbox into another, and
// two files offered by xclip as text/uri-list pasted with Ctrl+V, answered
// "Filenames" and "Insert at end" in the What/Where question. With
// OSTREL_SCREENSHOT_DIR set, screenshots of the question at 96 and at 144
// dots per inch are left there to be looked at.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/gtk_peer.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

using x11_test::GtkPeer;

class EditboxDrop : public x11_test::LogProgramTest {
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
    bool gets(const std::string& tag, const std::string& value)
    {
        return x11_test::wait_until([&] { return state_field(last_state(tag), "text") == value; });
    }
    void screenshot(const std::string& id, const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    static void xdotool(const std::string& args)
    {
        EXPECT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << "xdotool " << args;
    }
    static std::string at(const std::pair<int, int>& p, int dx = 0, int dy = 0)
    {
        return std::to_string(p.first + dx) + " " + std::to_string(p.second + dy);
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string p = std::string(folder) + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Two files offered on the clipboard as a URI list, Ctrl+V, and the
    // question's window id once it is up ("" when it did not come).
    std::string question_open(const std::string& first, const std::string& second)
    {
        const std::string list = file("uris", "file://" + first + "\r\nfile://" + second + "\r\n");
        if (!x11_test::xclip_offer(observer, list, "text/uri-list"))
            return "";
        const size_t from = lines_of(log).size();
        if (!x11_test::chord({"Control_L", "v"}))
            return "";
        if (!wait_line_is(from, "prompt Paste Files"))
            return "";
        const std::string found = run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Paste Files$"});
        const std::string id = found.substr(0, found.find_first_of("\r\n "));
        if (id.empty() || !x11_test::focus_wait(observer, id))
            return "";
        return id;
    }
};

TEST_F(EditboxDrop, TextFromGtkAWordIntoTheOtherBoxAndTwoPastedFilesByName)
{
    x11_test::WindowProgram p({EDITBOX_DROP_PROGRAM, log.c_str()}, "^Korvex editbox drop test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    auto places = this->places();

    // A word selected with a double click and dragged into the other box:
    // copied (the framework's setting at its default).
    xdotool("mousemove " + at(places["a-word"]) + " click --repeat 2 --delay 80 1");
    xdotool("mousemove " + at(places["a-word"]) + " mousedown 1");
    int step = 0;
    // The hand keeps moving: the drag waits for a move after its delay.
    ASSERT_TRUE(x11_test::wait_until([&] {
        ++step;
        xdotool("mousemove " + at(places["a-word"], step % 3, 40 + step % 2));
        return count_of("drag started") > 0;
    })) << "the drag never began";
    ASSERT_TRUE(x11_test::wait_until([&] {
        ++step;
        xdotool("mousemove " + at(places["b-after"], step % 3, 0));
        return count_of("over b") > 0;
    })) << "the drag never came over the other box";
    xdotool("mouseup 1");
    EXPECT_TRUE(gets("b", "targetstart")) << last_state("b");
    EXPECT_EQ(state_field(last_state("a"), "text"), "") << "a did not change";

    // Text dragged from a GTK program onto the end of the first box.
    {
        GtkPeer peer({"source", "text", "fromGTK"});
        const std::string ready = peer.line("ready ");
        ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2);
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
        bool begun = false;
        for (int step = 1; step <= 10 && !begun; ++step) {
            xdotool("mousemove " + std::to_string(x - 6 * step) + " " + std::to_string(y));
            begun = x11_test::wait_until([&] { return peer.said("begin"); }, nullptr,
                                         std::chrono::milliseconds(step < 10 ? 500 : 30000));
        }
        ASSERT_TRUE(begun) << "GTK never began the drag";
        xdotool("mousemove " + at(places["a-after"]));
        xdotool("mousemove " + at(places["a-after"], 3, 1));
        (void)x11_test::wait_until([&] { return peer.said("accepted"); });
        xdotool("mouseup 1");
        EXPECT_TRUE(gets("a", "start_herefromGTK")) << last_state("a");
    }

    // Two files pasted: "Filenames", "Insert at end", OK.
    const std::string one = file("one.txt", "1");
    const std::string two = file("two words.txt", "2");
    xdotool("mousemove " + at(places["a-after"]) + " click 1");
    const std::string question = question_open(one, two);
    ASSERT_FALSE(question.empty()) << "the question did not take the keyboard";
    screenshot(question, "files-paste-96dpi.png");
    places = this->places();
    // The keyboard starts on the stored choice, "File contents": the arrow
    // checks "Filenames", Tab goes on through the radio buttons to "Insert
    // at caret", the arrow checks "Insert at end", and Enter is OK.
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Tab", "Tab", "Tab"});
    run_tool({"xdotool", "key", "Down"});
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(gets("a", "start_herefromGTK|one.txt|two_words.txt|")) << last_state("a");
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

// The question at 144 dots per inch, left as a screenshot, then cancelled
// with Escape: the text stays.
TEST_F(EditboxDrop, TheQuestionAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    x11_test::WindowProgram p({EDITBOX_DROP_PROGRAM, log.c_str()}, "^Korvex editbox drop test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    const std::string question = question_open(file("one.txt", "1"), file("two.txt", "2"));
    ASSERT_FALSE(question.empty()) << "the question did not take the keyboard";
    screenshot(question, "files-paste-144dpi.png");
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(x11_test::wait_until(
        [&] { return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Paste Files$"}).empty(); }));
    EXPECT_EQ(count_tagged("a"), 0u) << "the text did not change";
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
