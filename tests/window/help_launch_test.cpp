// Help launch: addresses to the desktop's opener (a recorder stands in for
// xdg-open), documents from the help folder to the viewer (a recorder
// script stands in for it), each as an argument array; and the refusals.

#include "framework_world.h"

#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"
#include "window/kx_error_box.h"
#include "window/kx_help_launch.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

using Args = std::vector<std::string>;

// Opens help topics and checks what would really be started, with recorders in place of the viewer
// and of the desktop's opener. The fixture builds a help folder, a second folder outside it and a
// viewer script that writes its arguments to a file. A test calls help_open or a window's help
// method, then viewer_args waits for that file, splits it into arguments and removes it for the
// next call. A refused request has to leave no record. The hooks are plain functions without
// access to the fixture, so the script's path and the last box text are globals.
std::string g_viewer;
std::string g_box_text;

// Supplies the start of the command, the program and its first switch. The document, the /c
// caption and the /k keyword are added after these. True means that there is a viewer.
bool recorder_viewer(Vector<String>& argv)
{
    argv.add(String::from_cstr(g_viewer.c_str()));
    argv.add(String::from_cstr("/help"));
    return true;
}

// Stands in for the message box so that no test waits for a click. The text is copied because the
// request is valid for certain only during the call, and a null text is kept as an empty one.
int box_recorder(const MessageBoxRequest& request)
{
    g_box_text = request.text ? request.text : "";
    return 1;
}

// The world is a member, so the framework is up before SetUp and goes down after TearDown. The
// hooks are therefore put back while it is still running.
class HelpLaunchTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    std::string folder;  // the help folder
    std::string outside; // a folder beside it
    std::string record;
    HelpViewerFn viewer_before = nullptr;
    MessageBoxHook box_before = nullptr;

    void SetUp() override
    {
        folder = test_world::temp_folder("help");
        outside = test_world::temp_folder("elsewhere");
        const std::string bin = test_world::temp_folder("viewer");
        // With an empty folder name the paths built below would start at the root of the file
        // system.
        ASSERT_FALSE(folder.empty() || outside.empty() || bin.empty());
        record = bin + "/record";
        // Each argument followed by a zero byte, made whole by a rename.
        g_viewer = bin + "/viewer";
        // The shell's printf repeats its format for each argument, so blanks, quotes and line
        // breaks inside one survive. The script writes to a .part file first, and a rename within
        // one folder is a single step, so a reader sees the whole record or none. Mode 0700 makes
        // the script executable.
        test_world::write_file(g_viewer,
                               "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + record + ".part\"\nmv \"" + record +
                                   ".part\" \"" + record + "\"\n",
                               0700);
        test_world::write_file(folder + "/guide.qdfc", "help");
        test_world::write_file(folder + "/korvex.qdfc", "help");
        test_world::write_file(folder + "/old.hlp", "help");
        test_world::write_file(outside + "/other.qdfc", "help");
        // The link has a fitting name and type and lies in the help folder. It can be refused only
        // by following it to where it leads.
        ASSERT_EQ(symlink((outside + "/other.qdfc").c_str(), (folder + "/link.qdfc").c_str()), 0);
        help_folder_set(folder.c_str());
        viewer_before = help_viewer_set(recorder_viewer);
        box_before = message_box_hook_set(box_recorder);
        g_box_text.clear();
    }
    void TearDown() override
    {
        help_folder_set(nullptr);
        help_viewer_set(viewer_before);
        message_box_hook_set(box_before);
    }

    // What the viewer was started with; waits for the started recorder to
    // finish writing (it runs on its own), at most a generous while.
    Args viewer_args()
    {
        // At most 1000 waits of 10 ms, ten seconds in all. If no record appears the loop ends
        // anyway and the caller gets an empty list, which fails its comparison.
        for (int i = 0; i < 1000 && access(record.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Args args;
        std::ifstream in(record, std::ios::binary);
        // Splits at the zero bytes. Since the record ends with one, no extra empty argument
        // appears at the end.
        for (std::string a; std::getline(in, a, '\0');)
            args.push_back(a);
        // Removed so that the next call waits for a new record instead of reading this one again.
        unlink(record.c_str());
        return args;
    }
    std::string real(const std::string& path)
    {
        char buf[4096];
        // The viewer is given the resolved path, so the expected one is resolved as well, in case
        // the temporary folder is itself reached through a link. A path that cannot be resolved is
        // returned unchanged.
        return realpath(path.c_str(), buf) ? std::string(buf) : path;
    }
};

TEST_F(HelpLaunchTest, TheViewerGetsEachPartAsOneArgument)
{
    struct Row {
        const char* keyword;
        std::string document;
        const char* caption;
        Args args;
        const char* note;
    };
    const std::string guide = real(folder + "/guide.qdfc");
    const std::string own = real(folder + "/korvex.qdfc");
    // After /help and the document come /c with the caption and /k with the keyword, each joined
    // to its value in one argument. An empty keyword drops its switch altogether, while a blank
    // caption for the framework's own document is replaced by Korvex Help.
    const Row rows[] = {
        {"Index", "guide.qdfc", "Guide", {"/help", guide, "/cGuide", "/kIndex"}, "caption and keyword"},
        {"say \"hi\" & $(x)", "guide.qdfc", "My \"Guide\"", {"/help", guide, "/cMy \"Guide\"", "/ksay \"hi\" & $(x)"},
         "quotes and shell characters pass unchanged"},
        {"", "guide.qdfc", "Guide", {"/help", guide, "/cGuide"}, "no keyword, no switch"},
        {"intro", "korvex.qdfc", "  ", {"/help", own, "/cKorvex Help", "/kintro"}, "the framework's own caption"},
        {"intro", folder + "/guide.qdfc", "G", {"/help", guide, "/cG", "/kintro"}, "an absolute path inside"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // True means the viewer was started, not that it has finished, which is why the arguments
        // are fetched by waiting.
        EXPECT_TRUE(help_open(0, r.keyword, String::from_cstr(r.document.c_str()), r.caption));
        const Args args = viewer_args();
        EXPECT_EQ(args, r.args);
    }
    // The framework's help at its default topic.
    EXPECT_TRUE(framework_help_show(nullptr));
    const Args args = viewer_args();
    EXPECT_EQ(args, (Args{"/help", own, "/cKorvex Help", "/kintroduction"}));
}

TEST_F(HelpLaunchTest, DocumentsOnlyFromTheHelpFolderAndOnlyOfTheViewersType)
{
    struct Row {
        std::string document;
        const char* note;
    };
    // The rows reach the same outside document in three ways: by a relative path, by an absolute
    // one and through the link. The document exists, so a missing file is not the reason for the
    // refusal. For a folder ending in /elsewhere the first of them reads ../elsewhere/other.qdfc.
    const Row rows[] = {
        {"", "empty"},
        {" \t\r\n", "blanks"},
        {"../" + outside.substr(outside.rfind('/') + 1) + "/other.qdfc", "out of the folder by .."},
        {outside + "/other.qdfc", "an absolute path elsewhere"},
        {"link.qdfc", "a link that leads out"},
        {"old.hlp", "WinHelp has no viewer here"},
        {"notes.txt", "another type"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_FALSE(help_open(0, "Index", String::from_cstr(r.document.c_str()), "Guide"));
    }
    EXPECT_NE(access(record.c_str(), F_OK), 0) << "the viewer never started";
    EXPECT_TRUE(g_box_text.empty()) << "refusals are silent";
}

TEST_F(HelpLaunchTest, WithoutAViewerNothingStarts)
{
    // Takes out the recorder that SetUp installed. The document itself is a good one, so the
    // missing viewer is the only thing that can stop the start.
    help_viewer_set(nullptr);
    Vector<String> argv;
    EXPECT_FALSE(help_viewer_command(argv)) << "no viewer by default";
    EXPECT_FALSE(help_open(0, "Index", String::from_cstr("guide.qdfc"), "Guide"));
    EXPECT_FALSE(framework_help_show("intro"));
    EXPECT_NE(access(record.c_str(), F_OK), 0);
}

// Claims to have a viewer but names a program that does not exist, so the failure comes at the
// start itself and not in an earlier check.
bool missing_viewer(Vector<String>& argv)
{
    argv.add(String::from_cstr("/nonexistent/folder/viewer"));
    return true;
}

TEST_F(HelpLaunchTest, AFailedStartShowsItsBox)
{
    help_viewer_set(missing_viewer);
    EXPECT_FALSE(help_open(0, "Index", String::from_cstr("guide.qdfc"), "Guide"));
    // Searching backwards from position 0 tests whether the text begins with these words. What
    // follows the program's name holds the temporary folder's path and differs from run to run.
    EXPECT_EQ(g_box_text.rfind("Unable to create process:\r\n/nonexistent/folder/viewer ", 0), 0u) << g_box_text;
}

TEST_F(HelpLaunchTest, OnlyWebAndMailAddressesGoToTheOpener)
{
    test_world::FakeOpener opener("opener");
    ASSERT_FALSE(opener.folder.empty());
    struct Row {
        const char* keyword;
        bool opened;
        const char* note;
    };
    // The address travels in the keyword. The last two rows have an accepted scheme, so the
    // control character alone gets them refused.
    const Row rows[] = {
        {"https://example.org/help?q=1&x=\"2\"", true, "https, one argument"},
        {"HTTP://example.org/", true, "the scheme in any case"},
        {"mailto:help@example.org", true, "mail"},
        {"ftp://example.org/help", false, "ftp is not opened"},
        {"file:///etc/passwd", false, "nor a file address"},
        {"http://example.org/\nx", false, "a line break"},
        {"https://example.org/\x1b[2J", false, "an escape"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The document is never looked at for an address.
        EXPECT_EQ(help_open(0, r.keyword, String::from_cstr("guide.qdfc"), "Guide"), r.opened);
        const Args args = opener.recorded();
        // An opened address arrives as exactly one argument, its quotes and ampersand untouched. A
        // refused one leaves the record empty.
        EXPECT_EQ(args, r.opened ? Args{r.keyword} : Args{});
    }
    // The document passed along is a valid one, so this also shows that a refused address does not
    // fall back to opening the document.
    EXPECT_NE(access(record.c_str(), F_OK), 0) << "no address reached the viewer";
}

TEST_F(HelpLaunchTest, AWindowsHelpBindsF1AndOpensItsDocument)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SHOW));
    w.help_set("guide.qdfc", "Start");
    // help_set has added F1 without modifiers to the window's shortcuts. The lookup returns a
    // pointer to the bound command, or null when the key is free.
    const int32_t* bound = shortcut_find(w.shortcuts, KEY_F1, 0);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(*bound, int32_t(COMMAND_HELP));
    w.help_caption = String::from_cstr("Window \"Help\"");
    w.help_invoke();
    const Args args = viewer_args();
    EXPECT_EQ(args,
              (Args{"/help", real(folder + "/guide.qdfc"), "/cWindow \"Help\"", "/kStart"}));
    // Points the window at the framework's own document, replacing both the document and the topic
    // given before.
    w.framework_help_set("Menus");
    EXPECT_STREQ(w.help_document.data, "korvex.qdfc");
    EXPECT_STREQ(w.help_topic.data, "Menus");
}

// A control's help (F1 in a control, its Help entry) reaches the viewer
// too: the control's document, else its window's, at the control's topic.
TEST_F(HelpLaunchTest, AControlsHelpOpensTheWindowsDocument)
{
    WindowBase w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SHOW));
    w.help_set("guide.qdfc", "Start");
    w.help_caption = String::from_cstr("Guide");
    Control c;
    c.parent_set(&w);
    // The control gets a topic but no document, so document and caption come from its window. The
    // topic stays its own: Fields, not the window's Start.
    c.help_topic_set("Fields");
    EXPECT_TRUE(c.help_show_own());
    EXPECT_EQ(viewer_args(), (Args{"/help", real(folder + "/guide.qdfc"), "/cGuide", "/kFields"}));
    // The cast picks the overload that takes a character pointer.
    EXPECT_FALSE(w.help_show(static_cast<const char*>(nullptr), "Fields")) << "no document, nothing starts";
    EXPECT_FALSE(w.help_show("", "Fields"));
    c.parent_set(nullptr);
}

} // namespace
} // namespace kx
