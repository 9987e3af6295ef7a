// The file picker's actions through a recording xdg-open: the exact
// argument array, names with blanks, quotes and shell characters kept
// inert, and each refusal's message.

#include "tests/controls/pickers/picker_world.h"
#include "tests/support/fake_opener.h"

#include "system/clipboard/kx_clipboard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kx {
namespace {

using namespace picker_world;

// What the fake slots were asked to do, in order. Each delete question is kept as "title|file".
struct SlotCalls {
    std::vector<std::string> previews;
    std::vector<std::string> explored;
    std::vector<std::string> delete_questions;
    bool refuse_delete = false;
};
// Points to the fixture's calls from SetUp() to TearDown(). The recorders use it without a check,
// so they must not run outside that time.
SlotCalls* g_calls = nullptr;

bool preview_recorder(WindowBase*, const String& path, Icon*)
{
    g_calls->previews.push_back(utf8(path));
    return true;
}
bool explore_recorder(WindowBase*, const String& folder, uint32_t)
{
    g_calls->explored.push_back(utf8(folder));
    return true;
}
// Here true means refused, unlike the two recorders above, where true reports success.
bool delete_recorder(WindowBase*, const String& file, const String& title)
{
    g_calls->delete_questions.push_back(utf8(title) + "|" + utf8(file));
    return g_calls->refuse_delete;
}

std::vector<std::string> g_wide_boxes;
// A box may come with wide or narrow text; both are stored as UTF-8 in the form "title|text", so
// the tests need not know which was used. A null title or text becomes an empty string.
int wide_box_recorder(const MessageBoxRequest& r)
{
    if (r.text_w)
        g_wide_boxes.push_back(utf8(std::u16string(r.title_w ? r.title_w : u"")) + "|" +
                               utf8(std::u16string(r.text_w)));
    else
        g_wide_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

// Records message boxes and slot calls on top of the picker's world. The slots are not filled by
// default: a test that leaves out slots_install() exercises the fallback to the desktop's opener.
class FileActionsTest : public PickerTest {
public:
    void SetUp() override
    {
        PickerTest::SetUp();
        g_calls = &calls;
        g_wide_boxes.clear();
        previous_box_w = message_box_hook_set(wide_box_recorder);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp(), so that the hook found there is back before the
        // base class cleans up.
        message_box_hook_set(previous_box_w);
        g_calls = nullptr;
        PickerTest::TearDown();
    }
    void slots_install()
    {
        PickerSlots s;
        s.image_preview = preview_recorder;
        s.folder_explore = explore_recorder;
        s.file_delete_confirm = delete_recorder;
        picker_slots_set(s);
    }
    SlotCalls calls;
    MessageBoxHook previous_box_w = nullptr;
};

TEST_F(FileActionsTest, EditAndOpenHandTheFileToTheOpenerAsOneArgument)
{
    test_world::FakeOpener opener("picker-open");
    ASSERT_FALSE(opener.folder.empty());
    // Blanks, both kinds of quotes, a command substitution, separators, a leading dash that could
    // pass for an option, and letters outside ASCII.
    const char* names[] = {"plain.txt", "two words.txt", "quote\" and ' $(touch x);|&.txt", "-dash.txt",
                           "\xD0\xB4\xD0\xB0.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = file(name, "text");
        FileEditControl f;
        put_combo(f);
        f.wide_set(true);
        f.path_set(("|" + path).c_str());
        EXPECT_TRUE(f.edit_file());
        // Comparing with a list of one checks the number of arguments too: a name split at its
        // blank would give two.
        EXPECT_EQ(opener.recorded(), std::vector<std::string>{path});
        EXPECT_TRUE(f.open_file("Open File", nullptr));
        EXPECT_EQ(opener.recorded(), std::vector<std::string>{path});
    }
    // A file x here would mean that the $(touch x) in one of the names had been carried out.
    EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
}

TEST_F(FileActionsTest, EditRefusesABlankTextAMissingFileAndAProgram)
{
    test_world::FakeOpener opener("picker-edit");
    FileEditControl f;
    put_combo(f);
    f.text_set("");
    EXPECT_FALSE(f.edit_file());
    f.text_set((dir + "/missing.txt").c_str());
    EXPECT_FALSE(f.edit_file());
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.txt"));
    // If run, the script leaves a file named after itself with .ran added, so even a start that
    // bypassed the opener would be noticed.
    const std::string script = file("run.sh", "#!/bin/sh\ntouch \"$0.ran\"\n");
    // The execute permission is what makes this file count as a program; its contents are plain
    // text.
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    f.text_set(script.c_str());
    EXPECT_FALSE(f.edit_file());
    EXPECT_FALSE(opener.ran());
    EXPECT_FALSE(std::filesystem::exists(script + ".ran"));
    ASSERT_EQ(g_wide_boxes.size(), 3u);
    EXPECT_EQ(g_wide_boxes[0], "Edit File|Please specify a filename.");
    EXPECT_EQ(g_wide_boxes[1], "Edit File|The file does not exist.");
    // Only the beginning is compared, because rfind() with position 0 matches at the start or not
    // at all. The text after the blank line is left open.
    EXPECT_EQ(g_wide_boxes[2].rfind("Edit File|Unable to edit file:\r\n" + script + "\r\n\r\n", 0), 0u);
}

TEST_F(FileActionsTest, EditOfAMissingFileWithOption0x80CreatesItEmptyThenOpensIt)
{
    test_world::FakeOpener opener("picker-create");
    FileEditControl f;
    put_combo(f);
    f.file_options = FILE_EDIT_CREATE_MISSING;
    const std::string path = dir + "/new file.txt";
    f.text_set(path.c_str());
    EXPECT_TRUE(f.edit_file());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{path});
    // The parent folders are missing, so the file can't be created and the user is told so. The
    // option creates a file, not the folders leading to it.
    f.text_set((dir + "/no/such/folder/x.txt").c_str());
    EXPECT_FALSE(f.edit_file());
    ASSERT_EQ(g_wide_boxes.size(), 1u);
    EXPECT_EQ(g_wide_boxes[0].rfind("Edit File|Unable to create file:\r\n" + dir + "/no/such/folder/x.txt\r\n\r\n", 0),
              0u);
}

TEST_F(FileActionsTest, OpenWithMatchingAndAWildcardThatMatchesNothingRunsNothing)
{
    test_world::FakeOpener opener("picker-match");
    FileEditControl f;
    put_combo(f);
    f.file_options = FILE_EDIT_OPEN_MATCHES;
    f.text_set((dir + "/*.none").c_str());
    EXPECT_FALSE(f.open_file("Open File", nullptr));
    EXPECT_FALSE(opener.ran());
    // No match is a quiet failure: the call returns false without a message.
    EXPECT_TRUE(g_wide_boxes.empty());
}

TEST_F(FileActionsTest, OpenFailureShowsTheSystemsText)
{
    test_world::FakeOpener opener("picker-fail");
    // Makes the fake opener end with status 3, so the hand-over itself works and the failure comes
    // from the program that was started.
    test_world::EnvSet status("FAKE_OPEN_STATUS", "3");
    FileEditControl f;
    put_combo(f);
    const std::string path = file("doc.odt");
    f.text_set(path.c_str());
    // The title given here is also the title of the message box.
    EXPECT_FALSE(f.open_file("View Log", nullptr));
    ASSERT_EQ(g_wide_boxes.size(), 1u);
    EXPECT_EQ(g_wide_boxes[0].rfind("View Log|Unable to open file:\r\n" + path + "\r\n\r\n", 0), 0u);
}

TEST_F(FileActionsTest, PreviewShowsPicturesThroughTheSlotWhateverTheCaseOfTheExtension)
{
    slots_install();
    FileEditControl f;
    put_combo(f);
    // The contents are no picture and the preview still goes ahead, so the choice rests on the
    // extension, compared without regard to case.
    const std::string png = file("shot.PNG", "not really a picture");
    f.text_set(png.c_str());
    EXPECT_TRUE(f.preview());
    EXPECT_EQ(calls.previews, std::vector<std::string>{png});
    f.text_set((dir + "/none.png").c_str());
    EXPECT_FALSE(f.preview());
    ASSERT_EQ(g_wide_boxes.size(), 1u);
    EXPECT_EQ(g_wide_boxes[0], "Preview|The file \"" + dir + "/none.png\" does not exist.");
}

TEST_F(FileActionsTest, WithoutAPreviewWindowAPictureOpensInTheDesktopsViewerButNeverRuns)
{
    test_world::FakeOpener opener("picker-view");
    FileEditControl f;
    put_combo(f);
    const std::string png = file("a b.png", "x");
    f.text_set(png.c_str());
    EXPECT_TRUE(f.preview());
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{png});
    // Once the picture may be executed, handing it over could start it as a program, so preview()
    // refuses it despite its extension.
    ASSERT_EQ(chmod(png.c_str(), 0700), 0);
    EXPECT_FALSE(f.preview());
    // The first preview did run the opener, but recorded() has read that run since, so this
    // answers for the second one alone.
    EXPECT_FALSE(opener.ran());
    ASSERT_EQ(g_wide_boxes.size(), 1u);
    EXPECT_EQ(g_wide_boxes[0], "Preview|Failed to preview image \"" + png + "\".");
}

TEST_F(FileActionsTest, CopyPutsTheFileOnTheClipboardAsAOneFileList)
{
    FileEditControl f;
    put_combo(f);
    const std::string path = file("c d.txt");
    f.text_set(path.c_str());
    ASSERT_TRUE(f.copy_to_clipboard());
    Vector<String> got;
    // Read back from the clipboard as a list of files and not as text, which is the form a file
    // manager pastes from.
    ASSERT_TRUE(clipboard_get_files(got, CLIPBOARD_FILES_WIDE));
    ASSERT_EQ(got.count, 1);
    EXPECT_EQ(utf8(*got.get(0)), path);
    f.text_set((dir + "/gone.txt").c_str());
    EXPECT_FALSE(f.copy_to_clipboard());
    // This message arrives in g_messages and not in g_wide_boxes, where the edit and open messages
    // of the other tests are found.
    EXPECT_EQ(g_messages, std::vector<std::string>{"The file does not exist."});
}

TEST_F(FileActionsTest, DeleteAsksThenDeletesPermanently)
{
    slots_install();
    FileEditControl f;
    put_combo(f);
    const std::string path = file("del.txt", "x");
    f.text_set(path.c_str());
    // Refused first, then allowed, on the same file: the question is asked both times, and the
    // file goes only after the second answer.
    calls.refuse_delete = true;
    EXPECT_FALSE(f.delete_file());
    EXPECT_TRUE(std::filesystem::exists(path));
    calls.refuse_delete = false;
    EXPECT_TRUE(f.delete_file());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(calls.delete_questions, (std::vector<std::string>{"Delete File|" + path, "Delete File|" + path}));
}

TEST_F(FileActionsTest, DeleteWithABlankTextOnlyPlaysTheSound)
{
    slots_install();
    FileEditControl f;
    put_combo(f);
    // Blanks alone count as no name, so no question is asked and the sound is the only sign to the
    // user.
    f.text_set("  ");
    EXPECT_FALSE(f.delete_file());
    EXPECT_TRUE(calls.delete_questions.empty());
    EXPECT_EQ(sounds(), "SystemHand");
}

TEST_F(FileActionsTest, ExploreOpensTheFilesFolderAndABareNameTheBaseFolder)
{
    slots_install();
    FileEditControl f;
    put_combo(f);
    f.base_folder_set("/base/folder");
    struct Case {
        const char* text;
        const char* folder;
    };
    // The folder is what stands before the last slash. For "/top.txt" that would be nothing, so
    // the root "/" is given, while a name without a slash, or no name, falls back to the base
    // folder.
    const Case cases[] = {
        {"/data/mail/in.txt", "/data/mail"},
        {"name.txt", "/base/folder"},
        {"/top.txt", "/"},
        {"", "/base/folder"},
    };
    for (const Case& c : cases) {
        f.text_set(c.text);
        EXPECT_TRUE(f.explore_folder());
    }
    EXPECT_EQ(calls.explored,
              (std::vector<std::string>{"/data/mail", "/base/folder", "/", "/base/folder"}));
}

TEST_F(FileActionsTest, WithoutTheDialogKitExploreHandsTheFolderToTheOpener)
{
    test_world::FakeOpener opener("picker-explore");
    const std::string sub = folder("with space");
    FileEditControl f;
    put_combo(f);
    // Only the folder exists; the file named in it was not created, and exploring works all the
    // same.
    f.text_set((sub + "/x.txt").c_str());
    EXPECT_TRUE(f.explore_folder());
    // On this route the folder keeps its closing slash, whereas the slot is given it without one,
    // as in "/data/mail". The blank in its name does not split the argument.
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{sub + "/"});
}

} // namespace
} // namespace kx
