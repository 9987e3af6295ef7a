// The folder picker: the nearest existing folder of a dropped path, drops
// and pastes, both browsers, the menu, Ctrl+B and Ctrl+E, and the folder
// text with its variables.

#include "tests/controls/pickers/picker_world.h"
#include "tests/support/fake_opener.h"

#include "controls/kx_button.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace picker_world;

// These tests drive a real FolderEditControl through drops, paste, browsing and shortcut keys,
// then compare its text with the folders the test made on disk. The two recorders stand in for the
// choose and explore slots: they write each call into globals, and the chooser answers from
// g_choose_answer and g_choose_ok. The fixture installs them over the empty slots of PickerTest,
// whose TearDown puts the earlier slots back. The globals outlive a test, so SetUp clears the call
// lists; g_choose_answer is not reset, and a test whose chooser succeeds sets it first.
struct ChooseCall {
    std::string caption;
    std::string start;
};
std::vector<ChooseCall> g_choose_calls;
std::string g_choose_answer;
bool g_choose_ok = true;

bool choose_recorder(WindowBase*, const String& caption, String& folder)
{
    // The folder parameter goes both ways, so the starting folder has to be copied here, before
    // the answer overwrites it. A refused call is recorded too.
    g_choose_calls.push_back({std::string(caption.data, size_t(caption.length)),
                              std::string(folder.data ? folder.data : "", size_t(folder.length))});
    if (!g_choose_ok)
        return false;
    folder.set(g_choose_answer.data(), int(g_choose_answer.size()));
    return true;
}

std::vector<std::string> g_explored;
bool explore_recorder(WindowBase*, const String& folder, uint32_t)
{
    g_explored.push_back(utf8(folder));
    return true;
}

class FolderEditTest : public PickerTest {
public:
    void SetUp() override
    {
        // The base SetUp must run first: it saves the earlier slots and installs empty ones, which
        // would wipe out recorders set before it.
        PickerTest::SetUp();
        g_choose_calls.clear();
        g_explored.clear();
        g_choose_ok = true;
        PickerSlots s;
        s.folder_choose = choose_recorder;
        s.folder_explore = explore_recorder;
        picker_slots_set(s);
    }
};

TEST_F(FolderEditTest, TheNearestExistingFolderOfAPath)
{
    const std::string a = folder("a");
    const std::string f = file("a/f.txt");
    struct Case {
        std::string path;
        std::string expected;
    };
    // An existing file gives its parent, a missing tail is cut back level by level, and a path
    // with no existing folder gives an empty string.
    const Case cases[] = {
        {a, a},
        {a + "/", a},
        {f, a},
        {a + "/gone/deeper/x.txt", a},   // the last two levels missing
        {a + "\\gone\\x.txt", a},        // Windows separators too
        {"/no-such-top-level-folder/x", "/"}, // the root keeps its slash
        {"relative/name", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(utf8(FolderEditControl::nearest_folder(wide(c.path))), c.expected);
    }
}

TEST_F(FolderEditTest, ADroppedFileSetsItsFolderAsOneUndoableEdit)
{
    const std::string a = folder("a b");
    const std::string f = file("a b/x.txt");
    for (bool wide_text : {false, true}) {
        SCOPED_TRACE(wide_text);
        FolderEditControl e;
        if (wide_text)
            e.wide_set(true);
        put_combo(e);
        e.text_set("/before");
        EXPECT_TRUE(e.files_dropped_w(DropDescription(), paths({f})));
        EXPECT_EQ(text_u8(e), a);
        // A single undo has to bring back "/before", so a drop that cleared and then inserted as
        // two edits would fail here.
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(text_u8(e), "/before");
    }
}

TEST_F(FolderEditTest, TwoItemsAreRefusedWithAMessageAndNoExistingFolderIsNotTaken)
{
    FolderEditControl e;
    put_combo(e);
    e.text_set("/before");
    // The result is true although the text stays as it was: the drop counts as handled once the
    // message is shown. The path with no existing folder below returns false instead.
    EXPECT_TRUE(e.files_dropped_w(DropDescription(), paths({folder("a"), folder("b")})));
    EXPECT_EQ(combo_world::g_boxes, std::vector<std::string>{"Drop Files|Only a single folder can be dropped."});
    EXPECT_FALSE(e.files_dropped_w(DropDescription(), paths({"nowhere/x"})));
    EXPECT_EQ(text_u8(e), "/before");
}

TEST_F(FolderEditTest, PastedFilesActAsADrop)
{
    const std::string f = file("p/q.txt");
    FolderEditControl e;
    put_combo(e);
    Vector<String> list = paths({f});
    ASSERT_TRUE(clipboard_set_files_w(list));
    EXPECT_TRUE(e.paste());
    EXPECT_EQ(text_u8(e), dir + "/p");
}

TEST_F(FolderEditTest, TheChooseDirectoryWindowGetsThePromptAndTheFolder)
{
    FolderEditControl e;
    put_combo(e);
    e.browser = FOLDER_BROWSER_CHOICE_WINDOW;
    e.text_set(" /start ");
    // The answer starts with a bar that folder_get_w does not return, and ends with the three
    // UTF-8 bytes of the euro sign.
    g_choose_answer = "|/chosen/\xE2\x82\xAC";
    ASSERT_TRUE(e.browse());
    e.browse_prompt_copy_set();
    g_choose_ok = false;
    // The failed second call is still recorded, with the copy prompt, and the folder from the
    // first call stays.
    EXPECT_FALSE(e.browse());
    ASSERT_EQ(g_choose_calls.size(), 2u);
    EXPECT_EQ(g_choose_calls[0].caption, "Please select a folder.");
    EXPECT_EQ(g_choose_calls[0].start, "/start");
    EXPECT_EQ(g_choose_calls[1].caption, "Please choose the folder where the files should be copied to.");
    EXPECT_EQ(utf8(e.folder_get_w()), "/chosen/\xE2\x82\xAC");
    EXPECT_FALSE(e.wide()) << "the euro sign is in Windows-1252";
}

TEST_F(FolderEditTest, TheSystemBrowserStartsAtTheFolderText)
{
    const std::string start = folder("start");
    const std::string chosen = folder("chosen one");
    FolderEditControl e;
    put_combo(e);
    e.wide_set(true);
    e.text_set_w(u16(start).c_str());
    picker.folder_answer = u16(chosen);
    ASSERT_TRUE(e.browse());
    ASSERT_EQ(picker.folder_requests.size(), 1u);
    EXPECT_EQ(utf8(picker.folder_requests[0].title), "Please select a folder.");
    EXPECT_EQ(text_u8(e), chosen);
    // The scripted picker now reports a cancel, which must leave the earlier choice in the text.
    picker.answer = false;
    EXPECT_FALSE(e.browse());
    EXPECT_EQ(text_u8(e), chosen);
}

TEST_F(FolderEditTest, ABlankTextOffersBrowseButNotExplore)
{
    FolderEditControl e;
    put_combo(e);
    // The menu is built anew on each call, so the answer follows the text at that moment.
    auto has = [&](const char* t) {
        const std::vector<std::string> m = menu_of(e);
        return std::find(m.begin(), m.end(), t) != m.end();
    };
    e.text_set(" ");
    EXPECT_TRUE(has("Browse for folder\tCtrl+B"));
    EXPECT_FALSE(has("Explore folder\tCtrl+E"));
    e.text_set("/tmp");
    EXPECT_TRUE(has("Explore folder\tCtrl+E"));
}

TEST_F(FolderEditTest, CtrlBBrowsesAndCtrlEExploresTheExpandedFolder)
{
    test_world::EnvSet var("PICKER_TEST_ROOT", "/srv");
    FolderEditControl e;
    put_combo(e);
    e.browser = FOLDER_BROWSER_CHOICE_WINDOW;
    e.text_set("%PICKER_TEST_ROOT%/mail ");
    // The variable is expanded and the trailing space dropped: "%PICKER_TEST_ROOT%/mail " becomes
    // "/srv/mail", which is also what Ctrl+E hands to the explorer.
    EXPECT_EQ(utf8(e.folder_get_w()), "/srv/mail");
    EXPECT_TRUE(e.key_down('E', KEY_MOD_CTRL));
    EXPECT_EQ(g_explored, std::vector<std::string>{"/srv/mail"});
    g_choose_answer = "/picked";
    EXPECT_TRUE(e.key_down('B', KEY_MOD_CTRL));
    EXPECT_EQ(g_choose_calls.size(), 1u);
    EXPECT_EQ(text_u8(e), "/picked");
    EXPECT_EQ(e.edit_kind_get(), 8);
}

} // namespace
} // namespace kx
