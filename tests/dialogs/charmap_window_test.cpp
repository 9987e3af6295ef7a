// The 8-bit character map headless through its dialog slot: cells decoded
// in the code page shown, clicked characters collected and copied, the
// arrow keys wrapping in the grid, Insert only for a writable editbox, a
// remembered code page read back (a Unicode or unusable one falls back).

#include "dialogs/kx_charmap_window.h"

#include "dialogs/kx_calculator_window.h"
#include "dialogs/kx_calendar_window.h"
#include "dialogs/kx_unicode_charmap_window.h"

#include "controls/combo/kx_combobox.h"

#include "dialogs/kx_prompt_windows.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "platform/win/pf_win_metrics.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

class CharMapWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
};

std::u16string units(const String& s) { return s.length >= 2 ? std::u16string(s.data_w(), size_t(s.length / 2)) : u""; }

struct Inserted {
    std::string bytes;
    std::u16string text;
};
bool insert_narrow(void* t, const char* text, int32_t n)
{
    static_cast<Inserted*>(t)->bytes.assign(text, size_t(n));
    return true;
}
bool insert_wide(void* t, const char16_t* text, int32_t n)
{
    static_cast<Inserted*>(t)->text.assign(text, size_t(n));
    return true;
}

TEST_F(CharMapWindowTest, CollectCopyAndInsert)
{
    struct Row {
        const char* note;
        bool unicode;
        bool writable;
        int32_t command; // after clicking é and €
        bool insert_shown;
        std::string bytes;
        std::u16string text;
        std::u16string clipboard;
    } rows[] = {
        {"Copy", false, true, CHARMAP_COMMAND_COPY, true, "", u"", u"é€"},
        {"Insert into an 8-bit editbox", false, true, CHARMAP_COMMAND_INSERT, true, "\xE9\x80", u"", u""},
        {"a read-only editbox: no Insert", false, false, CHARMAP_COMMAND_INSERT, false, "", u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String empty;
        clipboard_set_text_w(empty);
        bool insert_on = false;
        std::u16string cell128, tip_ok;
        g_on_shown = [&](WindowBase& win) {
            auto& c = static_cast<CharMapWindow&>(win);
            insert_on = c.insert_button.is_visible() && !c.insert_button.flag_test(CONTROL_DISABLED);
            c.command(CHARMAP_CELL_COMMAND + 0xE9);
            c.command(CHARMAP_CELL_COMMAND + 0x80);
            insert_on = insert_on || (c.insert_button.is_visible() && !c.insert_button.flag_test(CONTROL_DISABLED));
            String t;
            c.cells[128 - 32].text_get_wide(t);
            cell128 = units(t);
            c.command(row.command);
        };
        Inserted got;
        CharMapRequest rq;
        rq.owner = &w;
        rq.unicode = row.unicode;
        rq.flags = row.unicode ? 0 : 32;
        rq.charset = 0; // ANSI
        rq.target = &got;
        if (row.unicode)
            rq.insert = insert_wide;
        else if (row.writable)
            rq.insert_narrow = insert_narrow;
        ASSERT_NE(dialog_slots().character_map, nullptr);
        dialog_slots().character_map(rq);
        EXPECT_EQ(cell128, u"€");
        EXPECT_EQ(insert_on, row.insert_shown);
        EXPECT_EQ(got.bytes, row.bytes);
        EXPECT_EQ(got.text, row.text);
        String clip;
        clipboard_get_text_w(clip);
        EXPECT_EQ(units(clip), row.clipboard);
    }
}

TEST_F(CharMapWindowTest, KeysWrapAndRememberedCodePage)
{
    struct Row {
        const char* stored;
        int32_t start;
        uint32_t key;
        int32_t focused;
        char16_t cell_c4; // byte 0xC4 as shown
    } rows[] = {
        {"1251", 63, 0x1000000A, 32, u'\u0414'},   // Right at a row's end; Cyrillic De
        {"65001", 224, 0x10000008, 32, u'\u00C4'}, // UTF-8 shows ANSI; Down on the last row
        {"-5", 32, 0x10000009, 63, u'\u00C4'},     // no code page: System Default
        {"text", 40, 0x10000007, 232, u'\u00C4'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        globals_ini_write_string("CharacterMap", "Codepage", row.stored);
        int32_t focused = -1;
        std::u16string c4;
        g_on_shown = [&](WindowBase& win) {
            auto& c = static_cast<CharMapWindow&>(win);
            c.cells[row.start - 32].focus_set(true);
            key(win, row.key);
            for (int i = 0; i < 224; ++i)
                if (c.focused_control_get() == &c.cells[i])
                    focused = 32 + i;
            String t;
            c.cells[0xC4 - 32].text_get_wide(t);
            c4 = units(t);
        };
        character_map_run(&w);
        EXPECT_EQ(focused, row.focused);
        EXPECT_EQ(c4, std::u16string(1, row.cell_c4));
    }
}

TEST_F(CharMapWindowTest, CharacterSetAndCodePageListsOpenTheMaps)
{
    // Lists made while the maps are installed have their buttons enabled
    // and open the map of their selection.
    CharsetComboboxControl charsets;
    ButtonControl* b = charsets.charmap_button_add();
    EXPECT_TRUE(combobox_charmap_available());
    charsets.parent_set(&w);
    charsets.value_select(204); // Cyrillic
    std::u16string c4;
    uint32_t flags = 0;
    g_on_shown = [&](WindowBase& win) {
        auto& c = static_cast<CharMapWindow&>(win);
        flags = c.open_flags;
        String t;
        c.cells[0xC4 - 32].text_get_wide(t);
        c4 = units(t);
    };
    EXPECT_FALSE(b->flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(charsets.menu_command(COMBO_COMMAND_CHARMAP));
    EXPECT_EQ(c4, u"\u0414");
    EXPECT_EQ(flags, 0x22u);

    CodePageComboboxControl pages;
    pages.entry_add("OEM United States", 437, nullptr, 0);
    ASSERT_TRUE(pages.value_set(Var(437)));
    pages.parent_set(&w);
    c4.clear();
    EXPECT_TRUE(pages.preview());
    EXPECT_EQ(c4, u"\u2500"); // box drawing in 437
    EXPECT_EQ(flags, 0x42u);
}

// The first show's width: "ClientWidth" when over 50 pixels, else half
// the primary monitor's width (none, 50 and a text all give that); and
// closing stores the same client width again, not a pixel less.
TEST_F(CharMapWindowTest, DefaultWidthFromClientWidth)
{
    const int32_t half = pf_get_system_metrics(PF_SM_CXSCREEN) / 2;
    struct Row {
        const char* stored;
        int32_t width;
    } rows[] = {{"700", 700}, {"50", half}, {"", half}, {"wide", half}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        globals_ini_write_string("CharacterMap", "ClientWidth", row.stored);
        int32_t width = -1;
        g_on_shown = [&](WindowBase& win) {
            const Rect r = win.client_rect_get();
            width = r.right - r.left + 1;
            win.command_post(11022);
        };
        character_map_run(&w);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(globals_ini_read_int("CharacterMap", "ClientWidth", 0), row.width);
    }
}

// Each desk tool's window names its help topic (F1 and its Help button
// open it where the help path exists).
TEST_F(CharMapWindowTest, DeskToolsNameTheirHelpTopics)
{
    std::vector<std::string> topics;
    g_on_shown = [&](WindowBase& win) {
        topics.emplace_back(win.help_topic.data ? win.help_topic.data : "", size_t(win.help_topic.length));
        win.command_post(11022);
    };
    (void)calculator_run(&w);
    (void)calendar_date_choose(&w, Date());
    (void)character_map_run(&w);
    unicode_charmap_show(&w);
    EXPECT_EQ(topics, (std::vector<std::string>{"calculator", "calendar", "character map", "unicode character map"}));
}

} // namespace
} // namespace kx
