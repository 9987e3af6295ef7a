// The stock question windows on a real display, answered as a user answers
// them: typing with xdotool, Tab to the OK button, Enter, Escape; a check
// list checked with Down and Space. The program writes the result with what
// the window gave and ends with it + 10.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class PromptWindowsTest : public x11_test::LogProgramTest {};

TEST_F(PromptWindowsTest, AnsweredByTypingTabEnterAndEscape)
{
    struct Row {
        const char* note;
        const char* kind;
        const char* title;
        // xdotool commands after the window has the keyboard: "type:TEXT"
        // or "key:KEYS" (space-separated key names).
        std::vector<std::string> steps;
        std::string result;
    };
    const std::vector<Row> rows = {
        {"typed, then Enter", "input", "Korvex input window", {"type:Quarterly reports", "key:Return"},
         "result 1 value=Quarterly reports"},
        {"typed, Tab to OK, Enter", "input", "Korvex input window", {"type:Drafts", "key:Tab", "key:Return"},
         "result 1 value=Drafts"},
        {"Escape cancels", "input", "Korvex input window", {"type:abc", "key:Escape"}, "result 0 value=abc"},
        {"0 refused, then 12", "positive", "Korvex input window",
         {"type:0", "key:Return", "wait:Error", "key:Return", "gone:Error", "key:BackSpace", "type:12", "key:Return"},
         "result 1 value=12"},
        {"a number in bounds", "number", "Korvex number window", {"key:ctrl+a", "type:42", "key:Return"},
         "result 1 value=42"},
        {"two mailboxes checked", "checklist", "Korvex check list",
         {"key:Home", "key:space", "key:Down Down", "key:space", "key:Return"}, "result 1 value=Inbox,Drafts"},
        {"Escape leaves the check list", "checklist", "Korvex check list", {"key:Home space", "key:Escape"},
         "result 0 value="},
        {"the tree's first branch, Enter", "tree", "Korvex tree choice", {"key:Home", "key:Return"},
         "result 1 value=box"},
        {"Escape leaves the tree choice", "tree", "Korvex tree choice", {"key:Home", "key:Escape"},
         "result 0 value=box"},
        {"the preselected branch, Enter", "tree", "Korvex tree choice", {"key:Return"}, "result 1 value=work"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::remove(log.c_str());
        const std::string title = std::string("^") + r.title + "$";
        x11_test::WindowProgram p({PROMPT_WINDOWS_PROGRAM, log.c_str(), r.kind}, title.c_str());
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        // The keyboard goes where the user clicks: into the value.
        const auto value = places()["value"];
        x11_test::move_to(value.first, value.second);
        run_tool({"xdotool", "click", "1"});
        for (const std::string& step : r.steps) {
            const std::string what = step.substr(step.find(':') + 1);
            if (step.rfind("type:", 0) == 0) {
                run_tool({"xdotool", "type", "--delay", "40", what.c_str()});
            } else if (step.rfind("gone:", 0) == 0) {
                // The box has gone and the window has the keyboard again.
                const std::string box = "^" + what + "$";
                EXPECT_TRUE(x11_test::wait_until([&] {
                    return run_tool({"xdotool", "search", "--onlyvisible", "--name", box.c_str()}).empty();
                }));
                EXPECT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard back";
            } else if (step.rfind("wait:", 0) == 0) {
                // The error box is up and has the keyboard: its Return
                // must not reach the prompt while the box is still taking
                // the focus on a loaded machine.
                const std::string box = "^" + what + "$";
                const std::string found = run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", box.c_str()});
                const std::string id = found.substr(0, found.find_first_of("\r\n "));
                EXPECT_TRUE(x11_test::focus_wait(observer, id)) << "the box took the keyboard";
            } else {
                std::vector<std::string> keys;
                size_t at = 0;
                while (at < what.size()) {
                    const size_t end = what.find(' ', at);
                    keys.push_back(what.substr(at, end == std::string::npos ? std::string::npos : end - at));
                    at = end == std::string::npos ? what.size() : end + 1;
                }
                for (const std::string& k : keys)
                    run_tool({"xdotool", "key", "--delay", "60", k.c_str()});
            }
        }
        EXPECT_TRUE(wait_line_is(0, r.result)) << "the log: " << last_state("result");
        const int code = p.wait_exit();
        EXPECT_EQ(code, r.result.rfind("result 1", 0) == 0 ? 11 : 10);
    }
    dump_log_on_failure();
}

} // namespace
