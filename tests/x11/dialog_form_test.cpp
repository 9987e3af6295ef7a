// A dialog built from a description on a real display, used as a new user
// uses it: typing into the focused field, Tab to the next one (which
// selects its text, so typing replaces it), Enter for the default OK; and
// Escape on a dialog that allows it. The program logs its result and the
// values of its named controls.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class DialogFormTest : public x11_test::LogProgramTest {};

TEST_F(DialogFormTest, TypedTabbedAndEndedByEnterOrEscape)
{
    struct Row {
        const char* note;
        const char* kind;
        std::function<void()> keys;
        int result;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows = {
        {"type, Tab, type, Enter", "settings",
         [] {
             run_tool({"xdotool", "type", "--delay", "40", "Ann Lee"});
             run_tool({"xdotool", "key", "Tab"});
             run_tool({"xdotool", "type", "--delay", "40", "25"});
             run_tool({"xdotool", "key", "Return"});
         },
         -2,
         {"value fullname Ann Lee", "value minutes 25", "value timeout 120", "value sound Chime",
          "value delete ", "value at_once X"}},
        {"Escape on a dialog that allows it", "escape", 
         [] {
             run_tool({"xdotool", "type", "--delay", "40", "x"});
             run_tool({"xdotool", "key", "Escape"});
         }, -4,
         {"value fullname x", "value minutes 10"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::remove(log.c_str());
        const std::string title = std::string("^Korvex dialog form ") + r.kind + "$";
        x11_test::WindowProgram p({DIALOG_FORM_PROGRAM, log.c_str(), r.kind}, title.c_str());
        ASSERT_FALSE(p.id.empty()) << "the dialog did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the dialog took the keyboard";
        r.keys();
        EXPECT_TRUE(wait_line_is(0, "result " + std::to_string(r.result)));
        for (const std::string& v : r.values)
            EXPECT_TRUE(wait_line_is(0, v)) << v;
        EXPECT_EQ(p.wait_exit(), r.result + 10);
    }
    dump_log_on_failure();
}

} // namespace
