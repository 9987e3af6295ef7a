// The Unicode character map headless: the grid's 57,054 characters, Go To
// a block, characters collected by double click and handed over by
// Insert, the "Filter" setting read and written, and the favourites file
// written only when the favourites changed.

#include "dialogs/kx_unicode_charmap_window.h"

#include "core/string/kx_string.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Runs the character map with a lambda in g_on_shown acting as the user, then checks what the
// window leaves behind: text passed to the take callback, the ini file and the favourites file.
// The fixture makes a temporary folder per test, and prepare points a window at paths inside it,
// so it has to come before run. One test instead opens the window through the dialog slot, where
// the lambda is the sole way to reach it. Values seen while the window is up are copied to locals
// and compared after it has closed.
class UnicodeCharMapTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char d[] = "/tmp/ucmXXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
    }
    void TearDown() override
    {
        // rmdir removes an empty folder only, so both files go first. A file that was not written
        // makes remove fail, and that result is ignored.
        std::remove((dir + "/unicode_favorites.dat").c_str());
        std::remove((dir + "/rovevava.ini").c_str());
        rmdir(dir.c_str());
        PromptTest::TearDown();
    }
    std::string dir;
    std::string file_bytes(const std::string& name) const
    {
        // A missing file reads as an empty string, the same as an empty one; a caller that must
        // tell them apart needs stat.
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void ini_write(const std::string& text) const
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // window reads it. Earlier content is replaced.
        std::ofstream(dir + "/rovevava.ini", std::ios::binary) << text;
    }
    void prepare(UnicodeCharMapWindow& m) const
    {
        m.favorites_path = dir + "/unicode_favorites.dat";
        m.ini_path = dir + "/rovevava.ini";
    }
};

bool take(void* t, const char16_t* text, int32_t n)
{
    // Uses the given length and does not look for a terminator. assign replaces the target, so two
    // characters in the result mean they arrived in one call.
    static_cast<std::u16string*>(t)->assign(text, size_t(n));
    return true;
}

TEST_F(UnicodeCharMapTest, GoToArabicCollectAndInsert)
{
    size_t count = 0;
    uint16_t at_goto = 0;
    bool goto_on_top = false;
    bool insert_enabled_empty = true;
    g_on_shown = [&](WindowBase& win) {
        auto& m = static_cast<UnicodeCharMapWindow&>(win);
        count = m.grid.visible.size();
        // Read before anything is collected, when Insert must still be disabled.
        insert_enabled_empty = !m.insert_button.flag_test(CONTROL_DISABLED);
        // In the Filter page, Arabic chosen, Go To pressed as a click
        // presses it: the button lies in the drawer's page, so its command
        // comes by way of the page.
        m.drawer.folder_select(m.folder_filter, 0);
        m.blocks.select(12, 0); // Arabic
        m.goto_button.click(0, 0, 0);
        // Lets waiting messages be handled before the grid is read.
        messages_pump_no_input();
        at_goto = m.grid.current_char();
        // Tests that the current index lies in the top visible row. With 16 columns and top_row
        // 10, that is 160 up to 175.
        goto_on_top = m.grid.top_row * m.grid.columns <= m.grid.current &&
                      m.grid.current < (m.grid.top_row + 1) * m.grid.columns;
        // Two characters of the page double-clicked, as the window
        // delivers a second press (release with the double flag).
        for (uint16_t c : {uint16_t(0x0627), uint16_t(0x0628)}) {
            ASSERT_TRUE(m.grid.char_select(c));
            const int32_t i = m.grid.current;
            // Turns the index into a visible cell. With 16 columns and top_row 10, index 167 gives
            // column 7 and row 167 / 16 - 10 = 0.
            const int32_t col = i % m.grid.columns, row = i / m.grid.columns - m.grid.top_row;
            // Takes the midpoint between a column's left edge and the next entry, so column_x
            // needs one entry more than there are columns.
            const int x = (m.grid.column_x[size_t(col)] + m.grid.column_x[size_t(col) + 1]) / 2;
            const int y = m.grid.outer_rect().top + row * m.grid.cell_height + m.grid.cell_height / 2;
            m.grid.mouse_button_deliver(x, y, 0);
            m.grid.mouse_button_deliver(x, y, MOUSE_RELEASE | MOUSE_DOUBLE);
        }
        m.command(11021);
    };
    UnicodeCharMapWindow m;
    prepare(m);
    std::u16string got;
    // The mode, callback and target have to be in place before run, because the lambda already
    // uses Insert while the window is up.
    m.insert_mode = true;
    m.insert = take;
    m.target = &got;
    m.run(&w, 0);
    EXPECT_EQ(count, 57054u);
    // Sampled before the double clicks moved the current character to 0x0627 and 0x0628.
    EXPECT_EQ(at_goto, 0x0600);
    EXPECT_TRUE(goto_on_top) << "the block is shown from its first row";
    EXPECT_FALSE(insert_enabled_empty);
    EXPECT_EQ(got, u"\u0627\u0628");
}

TEST_F(UnicodeCharMapTest, OpenedForAUtf16EditboxThroughTheSlot)
{
    // Fills the slot called below; it is emptied again once the window has closed.
    dialog_windows_install();
    uint16_t start = 0;
    bool insert_shown = false;
    g_on_shown = [&](WindowBase& win) {
        auto& m = static_cast<UnicodeCharMapWindow&>(win);
        start = m.grid.current_char();
        insert_shown = m.insert_button.is_visible();
        m.char_insert(m.grid.current_char());
        m.command(11021);
    };
    std::u16string got;
    CharMapRequest rq;
    rq.owner = &w;
    rq.unicode = true;
    rq.start = 0x263A;
    rq.insert = take;
    rq.target = &got;
    // Calling through a null slot would crash, so the test stops here instead.
    ASSERT_NE(dialog_slots().character_map, nullptr);
    dialog_slots().character_map(rq);
    dialog_windows_uninstall();
    EXPECT_EQ(start, 0x263A);
    EXPECT_TRUE(insert_shown);
    EXPECT_EQ(got, u"\u263A");
}

TEST_F(UnicodeCharMapTest, FilterSettingAndFavouritesFile)
{
    // Expected values per row. A filter of 5 or "text" is rejected: the full set stays visible and
    // the value is written back empty. Filter 0 is kept and hides 96 characters, leaving 56958.
    struct Row {
        const char* note;
        const char* ini;
        std::vector<uint16_t> toggles;
        size_t visible;
        const char* filter_after;
        // Two bytes per character, low byte first: 0x00E9 becomes E9 00 and 0x263A becomes 3A 26.
        // The explicit length 4 in the rows is needed because the zero byte would otherwise end
        // the string after E9.
        std::string file_after; // "-" none written
    } rows[] = {
        {"a number that is no block", "[CharMapUnicode]\nFilter=5\n", {}, 57054, "", "-"},
        {"text as the filter", "[CharMapUnicode]\nFilter=text\n", {}, 57054, "", "-"},
        {"ASCII unchecked", "[CharMapUnicode]\nFilter=0\n", {}, 57054 - 96, "0", "-"},
        {"two favourites", "", {0x00E9, 0x263A}, 57054, "", std::string("\xE9\x00\x3A\x26", 4)},
        {"toggled twice: rewritten the same", "", {0x41, 0x41}, 57054, "", std::string("\xE9\x00\x3A\x26", 4)},
    };
    // Rows share one folder, so the ini file is rewritten and the favourites file removed before
    // each.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ini_write(row.ini);
        std::remove((dir + "/unicode_favorites.dat").c_str());
        // A starts-with test on the note: that row begins with a favourites file, and rewording
        // its note would silently drop this setup. Toggling 0x41 twice adds and removes it,
        // leaving the same four bytes.
        if (std::string(row.note).rfind("toggled", 0) == 0)
            std::ofstream(dir + "/unicode_favorites.dat", std::ios::binary) << std::string("\xE9\x00\x3A\x26", 4);
        size_t visible = 0;
        g_on_shown = [&](WindowBase& win) {
            auto& m = static_cast<UnicodeCharMapWindow&>(win);
            visible = m.grid.visible.size();
            for (uint16_t c : row.toggles) {
                // The favourite command acts on menu_char, so it is set anew before each command.
                m.menu_char = c;
                m.command(UNICODE_MAP_COMMAND_FAVORITE);
            }
        };
        UnicodeCharMapWindow m;
        prepare(m);
        m.run(&w, 0);
        EXPECT_EQ(visible, row.visible);
        const std::string ini = file_bytes("rovevava.ini");
        // The value up to its line's end, whatever the line ending.
        const size_t at = ini.find("Filter=");
        // The key must exist even in rows that began with an empty ini file, so closing the window
        // writes it regardless.
        ASSERT_NE(at, std::string::npos) << ini;
        const size_t end = ini.find_first_of("\r\n", at);
        // 7 is the length of "Filter=". With the key at 17 and the line end at 25, one character
        // is taken from 24. If no line end follows, substr stops at the end of the text.
        EXPECT_EQ(ini.substr(at + 7, end - at - 7), row.filter_after);
        struct stat st;
        const bool exists = stat((dir + "/unicode_favorites.dat").c_str(), &st) == 0;
        if (row.file_after == "-") {
            EXPECT_FALSE(exists);
        } else {
            EXPECT_EQ(file_bytes("unicode_favorites.dat"), row.file_after);
        }
    }
}

} // namespace
} // namespace kx
