// The log picker: the "?" family, when the list shows, its order against
// python3's sort of the same entries, deleting to the Trash or for good,
// and the blank-text messages.

#include "tests/controls/pickers/picker_world.h"
#include "tests/support/command_output.h"

#include "controls/pickers/kx_log_file_edit.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utime.h>
#include <vector>

namespace kx {
namespace {

using namespace picker_world;

// These tests run the log picker's view, delete and copy commands on real files in a temporary
// folder, with the user's part scripted. ChoiceScript is both input and record: the test sets pick
// and tick, and choice_fake writes back what the list offered. LogUnderTest catches the paths
// handed to the external opener, and box_recorder keeps message boxes as "title|text". The fixture
// also points XDG_DATA_HOME into the temporary folder, so that Trash contents can be checked
// there, and undoes its hooks and the variable in TearDown.
struct ChoiceScript {
    int calls = 0;
    std::vector<std::string> entries;
    bool had_checkbox = false;
    int pick = 0;         // the entry chosen; -1 cancels
    bool tick = true;     // the checkbox as the user leaves it
};
ChoiceScript g_choice;

bool choice_fake(ListChoiceRequest& r)
{
    ++g_choice.calls;
    // Only the latest list is kept, while the call count adds up over the test. Both are recorded
    // before the cancel check, so a cancelled list can still be examined.
    g_choice.entries.clear();
    for (const std::u16string& e : r.entries)
        g_choice.entries.push_back(utf8(e));
    g_choice.had_checkbox = r.checkbox_text != nullptr;
    if (g_choice.pick < 0)
        return false;
    r.chosen = g_choice.pick;
    r.checked = g_choice.tick;
    return true;
}

// Reports success without starting a program, so view takes the path as opened and the test can
// read which file was named.
class LogUnderTest : public LogFileEditControl {
public:
    std::vector<std::string> opened;
    bool log_open_external(const String& path) override
    {
        opened.push_back(utf8(path));
        return true;
    }
};

std::vector<std::string> g_boxes;
int box_recorder(const MessageBoxRequest& r)
{
    // A request may carry wide or narrow strings; the wide one wins, and a null pointer becomes an
    // empty string.
    const std::string title = r.title_w ? utf8(std::u16string(r.title_w)) : (r.title ? r.title : "");
    const std::string text = r.text_w ? utf8(std::u16string(r.text_w)) : (r.text ? r.text : "");
    g_boxes.push_back(title + "|" + text);
    return 0;
}

class LogFileTest : public PickerTest {
public:
    void SetUp() override
    {
        PickerTest::SetUp();
        g_choice = ChoiceScript();
        g_boxes.clear();
        DialogSlots s;
        s.list_choice = choice_fake;
        previous_dialogs = dialog_slots_set(s);
        previous_box = message_box_hook_set(box_recorder);
        const char* old = std::getenv("XDG_DATA_HOME");
        had_data_home = old != nullptr;
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (old)
            old_data_home = old;
        ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    }
    void TearDown() override
    {
        // A variable that was not set is removed again rather than left empty, since the two
        // states differ for later tests.
        if (had_data_home)
            ::setenv("XDG_DATA_HOME", old_data_home.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        message_box_hook_set(previous_box);
        dialog_slots_set(previous_dialogs);
        // The base TearDown comes last, as it deletes the temporary folder and takes down the
        // world the hooks were installed over.
        PickerTest::TearDown();
    }
    // A log with its modification time (seconds since the epoch).
    std::string log(const std::string& name, long when)
    {
        // The file is written before utime is called, because writing would replace the
        // modification time with the current one.
        const std::string p = file("logs/" + name, "line\n");
        struct utimbuf t{when, when};
        ::utime(p.c_str(), &t);
        return p;
    }
    void put_log(LogUnderTest& l, const std::string& text)
    {
        put_combo(l);
        // The base folder is what relative text such as "logs/plain" is resolved against.
        l.base_folder_set_w(wide(dir));
        l.text_set_w(u16(text).c_str());
    }
    DialogSlots previous_dialogs;
    MessageBoxHook previous_box = nullptr;
    bool had_data_home = false;
    std::string old_data_home;
};

TEST_F(LogFileTest, QuestionMarkMakesAFamilyAndOneMatchListsOnlyForDeleting)
{
    log("app1.log", 1700000000);
    LogUnderTest l;
    put_log(l, dir + "/logs/app?.log");
    // One match: viewing opens it without a list.
    ASSERT_TRUE(l.view());
    EXPECT_EQ(g_choice.calls, 0);
    ASSERT_EQ(l.opened.size(), 1u);
    EXPECT_EQ(l.opened[0], dir + "/logs/app1.log");
    // Deleting always lists, with the checkbox.
    g_choice.tick = false;
    ASSERT_TRUE(l.delete_log());
    EXPECT_EQ(g_choice.calls, 1);
    EXPECT_TRUE(g_choice.had_checkbox);
    ASSERT_EQ(g_choice.entries.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/logs/app1.log"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/data/Trash/files/app1.log")) << "unticked: deleted for good";
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), "Delete Log|The log was deleted successfully.");

    // Two matches: the "?" family lists them; the choice names the file.
    log("app2.log", 1700000100);
    log("app3.log", 1700000200);
    // The list runs newest first, so index 0 is app3.log and index 1 is app2.log, which is 100
    // seconds older.
    g_choice.pick = 1;
    g_choice.tick = true;
    ASSERT_TRUE(l.delete_log());
    EXPECT_EQ(g_choice.entries.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/logs/app2.log")) << "the second newest was chosen";
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/Trash/files/app2.log")) << "ticked: in the Trash";
    EXPECT_TRUE(std::filesystem::exists(dir + "/logs/app3.log"));

    // Cancelling the list does nothing more.
    g_choice.pick = -1;
    // The count is taken before the call, so a message shown on cancel would be noticed.
    const size_t boxes = g_boxes.size();
    EXPECT_FALSE(l.delete_log());
    EXPECT_EQ(g_boxes.size(), boxes);
    EXPECT_TRUE(std::filesystem::exists(dir + "/logs/app3.log"));
}

TEST_F(LogFileTest, NothingFoundSaysSoByKind)
{
    // The folder itself exists, so only the files are missing. Text with "*" or "?" is reported as
    // a family without logs, a plain name as a missing file.
    folder("logs");
    struct Case {
        const char* text;
        const char* box;
    } cases[] = {
        {"/logs/none*.log", "Error|No logs were found."},
        {"/logs/none?.log", "Error|No logs were found."},
        {"/logs/absent.log", "Error|The log file does not exist."},
    };
    for (const Case& c : cases) {
        LogUnderTest l;
        put_log(l, dir + c.text);
        g_boxes.clear();
        EXPECT_FALSE(l.delete_log()) << c.text;
        ASSERT_EQ(g_boxes.size(), 1u) << c.text;
        EXPECT_EQ(g_boxes[0], c.box);
    }
}

// With the time stamps equal, names are compared without case and in reverse, giving new, C, b, a,
// z. A comparison by case would put C.log after a.log instead.
TEST_F(LogFileTest, ListOrderEqualsPythonsSort)
{
    // Two logs share a time stamp; names differ in case.
    log("b.log", 1700000000);
    log("a.log", 1700000000);
    log("C.log", 1700000000);
    log("z.log", 1600000000);
    log("new.log", 1710000000);
    LogUnderTest l;
    put_log(l, dir + "/logs/*.log");
    // Cancelling keeps all five files in place, which the script needs because it reads the same
    // folder afterwards.
    g_choice.pick = -1;
    EXPECT_FALSE(l.delete_log());
    ASSERT_EQ(g_choice.entries.size(), 5u);
    // Each line is rebuilt as local time, two spaces, a tab and the name. The sort key is the
    // lowercase line, with the exact line as tie-breaker.
    const std::string script =
        "import os,sys,time\n"
        "d=sys.argv[1]\n"
        "e=[time.strftime('%Y/%m/%d %H:%M:%S',time.localtime(os.stat(os.path.join(d,n)).st_mtime))+'  \\t'+n "
        "for n in os.listdir(d)]\n"
        "for x in sorted(e,key=lambda s:(s.lower(),s),reverse=True): print(x)\n";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // python3 starts. It is written beside the logs folder, not in it, and so does not list
    // itself.
    std::ofstream(dir + "/order.py") << script;
    const std::vector<std::string> py =
        test_support::text_lines(test_support::command_output("python3 " + dir + "/order.py " + dir + "/logs"));
    EXPECT_EQ(g_choice.entries, py);
    EXPECT_NE(g_choice.entries[0].find("new.log"), std::string::npos) << "newest first";
}

TEST_F(LogFileTest, BlankTextMessagesAndMenu)
{
    LogUnderTest l;
    put_log(l, "   ");
    g_messages.clear();
    EXPECT_FALSE(l.view());
    EXPECT_FALSE(l.delete_log());
    EXPECT_FALSE(l.copy_to_clipboard());
    const std::vector<std::string> expected = {"The log filepath must be specified.",
                                               "The log filepath must be specified.",
                                               "The filepath cannot be left blank."};
    EXPECT_EQ(g_messages, expected);
    EXPECT_EQ(menu_of(l).at(0), "Browse for file\tCtrl+B");
    EXPECT_FALSE(menu_has(l, "Delete log file")) << "blank text";
    // No x.log is created in this test: the menu entries depend on the text, not on the file being
    // there.
    l.text_set_w(u"x.log");
    EXPECT_TRUE(menu_has(l, "View log file"));
    EXPECT_TRUE(menu_has(l, "Delete log file"));
    // A path without a folder gets the base folder and the default
    // extension.
    log("plain.log", 1700000000);
    l.text_set_w(u16("logs/plain").c_str());
    ASSERT_TRUE(l.view());
    EXPECT_EQ(l.opened.back(), dir + "/logs/plain.log");
}

TEST_F(LogFileTest, ViewShowsTheTextWhenTheOpenerCannot)
{
    LogFileEditControl l; // the real opener: a program path is never handed to it
    put_combo(l);
    const std::string p = file("logs/run.sh", "#!/bin/sh\necho hi\n");
    // The execute permission, together with the script's first line, makes this file a program.
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    l.text_set_w(u16(p).c_str());
    g_boxes.clear();
    EXPECT_TRUE(l.view()) << "shown in the text window";
    EXPECT_TRUE(g_boxes.empty());
}

} // namespace
} // namespace kx
