// A list's editing tools on a real display, used with xdotool and xclip as
// a user would: Ctrl+C puts the selected entry on the CLIPBOARD selection
// where xclip reads it, text that xclip offers comes in as entries with
// Ctrl+V, and F2 renames an entry in place to a name typed in Cyrillic.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ListEditTest : public x11_test::LogProgramTest {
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
};

TEST_F(ListEditTest, CopyPasteAndRenameInPlace)
{
    x11_test::WindowProgram p({LIST_EDIT_PROGRAM, log.c_str()}, "^Korvex list edit test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // Ctrl+C copies the selected entry; xclip reads it as UTF-8.
    x11_test::keys({"ctrl+c"});
    ASSERT_TRUE(wait_line_is(0, "copied"));
    EXPECT_TRUE(x11_test::wait_until(
        [] { return run_tool({"xclip", "-o", "-selection", "clipboard"}) == "Archive"; }))
        << run_tool({"xclip", "-o", "-selection", "clipboard"});

    // Two lines offered by xclip come in before the selected entry.
    {
        const std::string path = std::string(folder) + "/paste.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("Lists\nNotes\n", f);
        std::fclose(f);
        ASSERT_TRUE(x11_test::xclip_offer(observer, path));
    }
    x11_test::keys({"ctrl+v"});
    EXPECT_TRUE(gets("texts", "Inbox|Lists|Notes|Archive|草稿|البريد"));

    // F2 renames the selected entry (Archive, now the fourth) in place;
    // each Cyrillic letter is waited for in the box before the next (the
    // program writes the box's text when the next key, Right, arrives).
    run_tool({"xdotool", "key", "End"});
    run_tool({"xdotool", "key", "Up"});
    run_tool({"xdotool", "key", "Up"});
    ASSERT_TRUE(gets("texts", "Inbox|Lists|Notes|Archive|草稿|البريد"));
    run_tool({"xdotool", "key", "F2"});
    if (!gets("edit", "Archive")) {
        ADD_FAILURE() << "the box did not open with the entry's text";
        dump_log_on_failure();
        return;
    }
    const x11_test::SpareKeys keys(observer, "Почта");
    std::string typed;
    for (const char* letter : {"П", "о", "ч", "т", "а"}) {
        run_tool({"xdotool", "type", "--delay", "30", letter});
        run_tool({"xdotool", "key", "Right"});
        typed += letter;
        if (!gets("edit", typed)) {
            ADD_FAILURE() << "typed so far: " << typed;
            dump_log_on_failure();
            return;
        }
    }
    run_tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(gets("renamed", "Inbox|Lists|Notes|Почта|草稿|البريد"));
    dump_log_on_failure();
}

} // namespace
