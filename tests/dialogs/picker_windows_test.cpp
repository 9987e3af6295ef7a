// The dialog kit behind the picker controls' slots: installed and taken
// away with the other windows, and a folder picker whose browser is the
// "Choose Directory" window, headless, with a folder name outside the 8-bit
// field's code page.

#include "controls/pickers/kx_folder_edit.h"
#include "controls/pickers/kx_picker_slots.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_folder_choice_window.h"
#include "dialogs/kx_picker_windows.h"
#include "dialogs/kx_image_preview.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace kx {
namespace {

using prompt_world::PromptTest;

class PickerWindowsTest : public PromptTest {
public:
    std::string dir;
    void SetUp() override
    {
        PromptTest::SetUp();
        dir = test_world::temp_folder("pickerwin");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        picker_windows_uninstall();
        if (!dir.empty())
            (void)std::system(("rm -rf '" + dir + "'").c_str());
        PromptTest::TearDown();
    }
};

TEST_F(PickerWindowsTest, InstalledWithTheDialogWindows)
{
    dialog_windows_install();
    EXPECT_EQ(picker_slots().file_match_choose, &file_match_choose);
    EXPECT_EQ(picker_slots().file_delete_confirm, &file_delete_confirm);
    EXPECT_EQ(picker_slots().folder_explore, &folder_explore);
    EXPECT_EQ(picker_slots().folder_choose, &folder_choice_window_choose);
    EXPECT_EQ(picker_slots().image_preview, &image_preview_show);
    dialog_windows_uninstall();
    EXPECT_EQ(picker_slots().image_preview, nullptr);
    EXPECT_EQ(picker_slots().folder_choose, nullptr);
    EXPECT_EQ(picker_slots().file_match_choose, nullptr);
}

TEST_F(PickerWindowsTest, AFolderPickerBrowsesInTheChooseDirectoryWindow)
{
    const std::string start = dir + "/start";
    const std::string named = dir + "/\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0"; // "папка"
    ASSERT_EQ(mkdir(start.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
    setenv("HOME", "/", 1);
    picker_windows_install();
    FolderEditControl e;
    e.browser = FOLDER_BROWSER_CHOICE_WINDOW;
    e.prompt_set("Pick the pickup folder.");
    e.text_set(start.c_str());
    prompt_world::g_on_shown = [&](WindowBase& shown) {
        auto* fw = dynamic_cast<FolderChoiceWindow*>(&shown);
        ASSERT_NE(fw, nullptr);
        String caption;
        fw->caption.text_get(caption);
        EXPECT_EQ(std::string(caption.data, size_t(caption.length)), "Pick the pickup folder.");
        EXPECT_EQ(fw->folder_get(), start);
        TreeControlBranch* b = fw->tree.folder_branch_find(named);
        ASSERT_NE(b, nullptr);
        (void)fw->tree.branch_select(b, 0, TREE_EVENT_DOUBLE_CLICK);
    };
    ASSERT_TRUE(e.browse());
    // The window answers a marked 8-bit path; the field shows the name as
    // UTF-16, which its code page cannot hold.
    EXPECT_TRUE(e.wide());
    const String narrow = e.folder_get();
    EXPECT_EQ(std::string(narrow.data, size_t(narrow.length)), "|" + named);
}

} // namespace
} // namespace kx
