// The macro manager on a temporary globals.ini: a fresh store shows the
// eleven fixed slots with their hot keys; deleting a fixed slot is refused
// with the error sound, deleting a later one renumbers; Cancel after an
// edit leaves the file byte for byte; Play and Record store the edit
// first and answer slot + 1 or the slot's complement; an unreadable
// "NumMacros" counts as 11 and stored texts show as they are.

#include "dialogs/kx_macro_manager.h"

#include "controls/edit/kx_keystroke.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// Gives each test its own configuration folder and a program folder under a temporary path, so the
// macros are written to and read from a globals.ini that belongs to the test.
class MacroManagerTest : public PromptTest {
public:
    test_world::ConfigFolder config{"korvex-macro-manager"};
    std::string prefix = test_world::temp_folder("korvex-macro-manager-install");

    void SetUp() override
    {
        PromptTest::SetUp();
        std::filesystem::create_directories(prefix + "/bin");
        framework_folders_reset();
        // The program folder is set between the reset and the init, so that the init already finds
        // the temporary one.
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        ASSERT_TRUE(framework_user_folder_make());
    }
    void TearDown() override
    {
        // Forgets the temporary folders, so the next user of the framework's folders does not
        // inherit them.
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        PromptTest::TearDown();
    }
    static std::string file_bytes()
    {
        const String p = globals_ini_path();
        // Opened in binary mode so that line ends are not translated and the comparison is truly
        // byte for byte.
        std::ifstream f(std::string(p.data, size_t(p.length)), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Reads the macro back from the store, not from a window. The read's result is ignored, so a
    // slot that is not there shows as whatever text is left in the String.
    static std::string stored(int slot)
    {
        String text;
        (void)macro_read(slot, text);
        return narrow(text);
    }
    static std::string cell(MacroManagerWindow& m, int row, int column)
    {
        std::string out;
        return m.table.cell_text_get(out, row, column);
    }
    bool open_over(MacroManagerWindow& m) { return m.prepare(&w, nullptr, 63); }
};

TEST_F(MacroManagerTest, FreshStoreShowsElevenSlotsWithTheirHotKeys)
{
    MacroManagerWindow m;
    ASSERT_TRUE(open_over(m));
    ASSERT_EQ(m.table.row_count(), 11);
    // Slot 0 has a key of its own, slots 1 to 9 use their digit, and slot 10 takes Alt+0.
    const char* play[] = {"Ctrl+Shift+P", "Alt+1", "Alt+2", "Alt+3", "Alt+4", "Alt+5",
                          "Alt+6",        "Alt+7", "Alt+8", "Alt+9", "Alt+0"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(cell(m, i, 0), std::to_string(i));
        EXPECT_EQ(cell(m, i, 1), "");
        EXPECT_EQ(cell(m, i, 2), play[i]);
        // The record key is Shift plus the play key, so slot 3 has Shift+Alt+3. Slot 0 is the
        // exception, as its play key already holds Shift.
        EXPECT_EQ(cell(m, i, 3), i == 0 ? std::string("Ctrl+Shift+R") : "Shift+" + std::string(play[i]));
    }
    // The fixed hot keys end at slot 10, so the added slot 11 has a number but two empty key
    // cells.
    m.slot_add();
    EXPECT_EQ(m.table.row_count(), 12);
    EXPECT_EQ(cell(m, 11, 0), "11");
    EXPECT_EQ(cell(m, 11, 2), "");
    EXPECT_EQ(cell(m, 11, 3), "");
}

TEST_F(MacroManagerTest, DeleteRefusesFixedSlotsAndRenumbersLaterOnes)
{
    // Fourteen slots are the fixed 0 to 10 plus 11, 12 and 13, which leaves slots on both sides of
    // the one deleted.
    ASSERT_TRUE(globals_ini_write_int("Macros", "NumMacros", 14));
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(globals_ini_write_string("Macros", ("M" + std::to_string(i)).c_str(),
                                             ("text" + std::to_string(i)).c_str()));
    MacroManagerWindow m;
    ASSERT_TRUE(open_over(m));
    ASSERT_EQ(m.table.row_count(), 14);
    (void)sounds();
    // Row 5 is a fixed slot, so the delete must sound the error and leave the count at 14.
    ASSERT_TRUE(m.table.cell_focus(5, 1, 0));
    m.command(MACRO_COMMAND_DELETE);
    EXPECT_EQ(sounds(), "SystemHand");
    EXPECT_EQ(m.table.row_count(), 14);
    ASSERT_TRUE(m.table.cell_focus(12, 1, 0));
    m.command(MACRO_COMMAND_DELETE);
    // Reading the sounds also empties the record, so the earlier SystemHand does not show here.
    EXPECT_EQ(sounds(), "");
    ASSERT_EQ(m.table.row_count(), 13);
    EXPECT_EQ(cell(m, 12, 0), "12");
    EXPECT_EQ(m.macro_text(12), "text13"); // the old slot 13 is the new 12
    EXPECT_EQ(m.macro_text(11), "text11");
    // OK writes the renumbered list. The result stays 0 because no slot was chosen to play or
    // record.
    m.command(COMMAND_OK);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(macros_count_get(), 13);
    EXPECT_EQ(stored(12), "text13");
}

TEST_F(MacroManagerTest, CancelStoresNothing)
{
    ASSERT_TRUE(globals_ini_write_string("Macros", "M3", "a,b,Enter"));
    {
        // A first run leaves the window's own settings in the file.
        MacroManagerWindow m;
        ASSERT_TRUE(open_over(m));
        m.command(COMMAND_CANCEL);
    }
    const std::string before = file_bytes();
    MacroManagerWindow m;
    ASSERT_TRUE(open_over(m));
    // Makes two kinds of edit, a changed text and an added slot, either of which would alter the
    // file if it were stored.
    ASSERT_TRUE(m.table.cell_text_set(3, 1, "x,y"));
    m.slot_add();
    m.command(COMMAND_CANCEL);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(file_bytes(), before);
    EXPECT_EQ(stored(3), "a,b,Enter");
}

TEST_F(MacroManagerTest, PlayAndRecordStoreFirstAndAnswerTheSlot)
{
    // One press with its expected answer. Play gives slot + 1 and Record gives ~slot, so slot 4
    // answers 5 or -5 and slot 0 answers 1 or -1. That keeps 0 free for a window closed without
    // either.
    struct Case {
        int32_t command;
        int row;
        int32_t result;
    };
    const Case cases[] = {
        {MACRO_COMMAND_PLAY, 4, 5},
        {MACRO_COMMAND_RECORD, 4, -5},
        {MACRO_COMMAND_RECORD, 0, -1},
        {MACRO_COMMAND_PLAY, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MacroManagerWindow m;
        ASSERT_TRUE(open_over(m));
        m.result = 0;
        // The command's number is part of the text because the store lasts through the loop. Rows
        // 4 and 0 are each used twice, and a text left by the earlier case must not satisfy the
        // later check.
        const std::string text = "Ctrl+a,x" + std::to_string(c.command);
        ASSERT_TRUE(m.table.cell_text_set(c.row, 1, text.c_str()));
        ASSERT_TRUE(m.table.cell_focus(c.row, 1, 0));
        // Posted before run, so the modal loop finds the command waiting and ends without a user.
        m.command_post(c.command);
        EXPECT_EQ(m.run(0), c.result);
        EXPECT_EQ(stored(c.row), text);
    }
    // Without a current row: the error sound, and the window stays.
    MacroManagerWindow m;
    ASSERT_TRUE(open_over(m));
    m.table.current_row_clear();
    (void)sounds();
    // Called directly and not through run, since a refused Play leaves the window open and the
    // loop would not end.
    m.command(MACRO_COMMAND_PLAY);
    EXPECT_EQ(sounds(), "SystemHand");
    EXPECT_NE(m.hwnd, HWND(0));
}

TEST_F(MacroManagerTest, StoredValuesShowAsTheyAre)
{
    // A count that is not a number falls back to the eleven fixed slots.
    ASSERT_TRUE(globals_ini_write_string("Macros", "NumMacros", "many"));
    // Mixes a key name, a two-byte UTF-8 letter and a percent sign with no hex digits after it.
    // All must come through without being parsed or cleaned up.
    ASSERT_TRUE(globals_ini_write_string("Macros", "M2", "Ctrl+Shift+F5,\xC3\xA9,%zz"));
    MacroManagerWindow m;
    ASSERT_TRUE(open_over(m));
    EXPECT_EQ(m.table.row_count(), 11);
    EXPECT_EQ(m.macro_text(2), "Ctrl+Shift+F5,\xC3\xA9,%zz");
}

TEST_F(MacroManagerTest, InstalledBehindTheEditboxSlot)
{
    // A copy of the slots, put back at the end because the uninstall leaves macro_manager null
    // whatever was there before.
    const DialogSlots before = dialog_slots();
    dialog_windows_install();
    EXPECT_EQ(dialog_slots().macro_manager, &macro_manager_run);
    dialog_windows_uninstall();
    EXPECT_EQ(dialog_slots().macro_manager, nullptr);
    dialog_slots_set(before);
}

} // namespace
} // namespace kx
