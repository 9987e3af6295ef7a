// The clipboard inspector headless, on the program's own clipboard: the
// format preference, a selection kept across a refresh, the viewers by
// format (text, CF_LOCALE's lines, a CSV table, a picture with its size and
// average colour, the hex view for a format only an application knows, an
// empty clipboard), a burst of changes giving one refresh a second after
// the last on the test clock, the zoom limits, and pictures whose header
// claims more than their bytes hold.

#include "dialogs/kx_clipboard_inspector.h"

#include "platform/gdi/pf_gdi_bitmap.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_pump.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;
using controls_world::g_clock;

String bytes_of(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

String wide_of(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), int(s.size()));
    return out;
}

// A 32-bit bottom-up DIB of w x h pixels of one colour (B, G, R bytes).
std::string dib(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    PfBitmapInfoHeader hd;
    hd.width = w;
    hd.height = h;
    hd.bit_count = 32;
    hd.size_image = uint32_t(w * h * 4);
    std::string out(reinterpret_cast<const char*>(&hd), sizeof hd);
    for (int i = 0; i < w * h; ++i) {
        out.push_back(char(b));
        out.push_back(char(g));
        out.push_back(char(r));
        out.push_back(char(0xFF));
    }
    return out;
}

class ClipboardInspectorTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_TRUE(clipboard_clear());
        messages_pump_no_input();
    }
    void TearDown() override
    {
        (void)clipboard_clear();
        PromptTest::TearDown();
    }
    bool open(ClipboardInspectorWindow& c)
    {
        c.parent_set(&w);
        if (!c.style_set(63) || !c.hwnd)
            return false;
        c.refresh();
        return true;
    }
    static std::vector<std::string> names(ClipboardInspectorWindow& c)
    {
        std::vector<std::string> out;
        for (const ListboxEntry& e : c.format_list.entries)
            out.push_back(narrow(clipboard_format_name(uint32_t(e.value))));
        return out;
    }
    static std::string text_of(TextControl& t)
    {
        String s;
        t.text_get(s);
        return narrow(s);
    }
};

TEST(ClipboardInspectorPick, PreferenceOrder)
{
    const uint32_t csv = clipboard_format_csv(), rtf = clipboard_format_rtf(), html = clipboard_format_html();
    struct Row {
        std::vector<uint32_t> present;
        int64_t remembered;
        int64_t picked;
    };
    const Row rows[] = {
        {{}, -1, -1},
        {{1, 13, 16, 7}, -1, 13},             // Unicode text before CF_TEXT
        {{1, 13, 8, 2, 17}, -1, 8},           // CF_DIB before every text
        {{1, 13, 8}, 1, 1},                   // the remembered one while it is there
        {{13, 16}, 8, 13},                    // ... and not when it is gone
        {{13, html, rtf}, -1, rtf},           // RTF, then HTML
        {{13, html}, -1, html},
        {{15, csv, 13}, -1, csv},             // Csv before the file list
        {{15, 13}, -1, 15},
        {{0xC123, 0xC124}, -1, 0xC123},       // none preferred: the first
    };
    for (const Row& r : rows)
        EXPECT_EQ(clipboard_inspector_pick(r.present, r.remembered), r.picked) << r.present.size();
}

TEST(ClipboardInspectorLocale, FiveLinesForEnglishUnitedStates)
{
    EXPECT_EQ(clipboard_locale_text(0x0409), "Locale ID: 0x00000409\r\nCode page: 1252\r\n"
                                             "Language: 1033 - English (United States)\r\nSort ID: 0\r\n"
                                             "Sort version: 0\r\n");
    EXPECT_EQ(clipboard_locale_text(0), "Error");
}

TEST(ClipboardInspectorPicture, HeaderMustAgreeWithTheBytes)
{
    struct Row {
        const char* note;
        std::string bytes;
        bool kept;
    };
    std::string claims_more = dib(4, 4, 1, 2, 3);
    claims_more.resize(claims_more.size() - 8); // the last two pixels missing
    std::string huge = dib(1, 1, 0, 0, 0);
    PfBitmapInfoHeader hd;
    std::memcpy(&hd, huge.data(), sizeof hd);
    hd.width = 100000;
    hd.height = 100000;
    std::memcpy(huge.data(), &hd, sizeof hd);
    const Row rows[] = {
        {"whole", dib(3, 2, 10, 20, 30), true},
        {"rows cut short", claims_more, false},
        {"a header claiming ten billion pixels", huge, false},
        {"header only", dib(2, 2, 0, 0, 0).substr(0, 40), false},
        {"nothing", std::string(), false},
        {"a few bytes", std::string("\x28\0\0\0", 4), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        DIB d;
        String s = bytes_of(r.bytes);
        EXPECT_EQ(clipboard_picture_take(d, s), r.kept);
        EXPECT_EQ(d.is_empty(), !r.kept);
    }
}

TEST_F(ClipboardInspectorTest, EmptyClipboardShowsAnEmptyListAndText)
{
    ClipboardInspectorWindow c;
    ASSERT_TRUE(open(c));
    EXPECT_TRUE(c.format_list.entries.empty());
    EXPECT_EQ(c.selected_format(), -1);
    EXPECT_TRUE(c.text_view.is_visible());
    EXPECT_EQ(c.text_shown(), u"");
}

TEST_F(ClipboardInspectorTest, TextLocaleAndKeptSelection)
{
    const std::u16string text = u"caf\xE9 \x4E2D\x6587 text";
    ASSERT_TRUE(clipboard_set_text_w(wide_of(text)));
    ClipboardInspectorWindow c;
    ASSERT_TRUE(open(c));
    // Sorted by name; the synthesised formats and CF_LOCALE are there.
    EXPECT_EQ(names(c), (std::vector<std::string>{"CF_LOCALE", "CF_OEMTEXT", "CF_TEXT", "CF_UNICODETEXT"}));
    EXPECT_EQ(c.selected_format(), int64_t(PF_CF_UNICODETEXT));
    EXPECT_EQ(c.text_shown(), text);
    // The user picks CF_LOCALE: its five lines.
    ASSERT_TRUE(c.format_list.select_by_value(PF_CF_LOCALE));
    c.list_changed(&c.format_list, 0);
    // (The editbox keeps its lines ended by LF.)
    EXPECT_EQ(c.text_shown(), u"Locale ID: 0x00000409\nCode page: 1252\n"
                              u"Language: 1033 - English (United States)\nSort ID: 0\nSort version: 0\n");
    // A refresh keeps it selected while it is there.
    c.refresh();
    EXPECT_EQ(c.selected_format(), int64_t(PF_CF_LOCALE));
    // CF_TEXT through the locale's code page: what Windows-1252 holds.
    ASSERT_TRUE(c.format_list.select_by_value(PF_CF_TEXT));
    c.list_changed(&c.format_list, 0);
    EXPECT_EQ(c.text_shown(), u"caf\xE9 ?? text");
}

TEST_F(ClipboardInspectorTest, CsvBecomesATableAndAnUnknownFormatTheHexView)
{
    const uint32_t csv = clipboard_format_csv();
    // Ragged rows and bytes that are no UTF-8 show without a fault.
    ASSERT_TRUE(clipboard_set(bytes_of("Name,Age\r\nAnn,31\r\nBob\r\nCy,5,extra,\xFF\xFE\r\n"), csv, 0));
    const uint32_t own = clipboard_format_register("application/x-korvex-test");
    ASSERT_TRUE(clipboard_set(bytes_of(std::string("\x01\x02zz\0\xFF", 6)), own, CLIPBOARD_KEEP));
    ClipboardInspectorWindow c;
    ASSERT_TRUE(open(c));
    EXPECT_EQ(c.selected_format(), int64_t(csv));
    EXPECT_TRUE(c.table_view.is_visible());
    EXPECT_GE(c.table_view.column_count(), 2);
    // The table's import takes the records with as many fields as the
    // titles; the ragged ones are passed over.
    EXPECT_EQ(c.table_view.row_count(), 1);
    std::string cell;
    EXPECT_EQ(c.table_view.cell_text_get(cell, 0, 0), "Ann");
    ASSERT_TRUE(c.format_list.select_by_value(int32_t(own)));
    c.list_changed(&c.format_list, 0);
    EXPECT_TRUE(c.raw_view.is_visible());
    EXPECT_FALSE(c.table_view.is_visible());
    EXPECT_EQ(c.raw_view.data.length, 6);
}

TEST_F(ClipboardInspectorTest, PictureSizeAverageColourAndZoomLimits)
{
    // Text and a picture: the picture is selected.
    ASSERT_TRUE(clipboard_set_text_w(wide_of(u"x")));
    ASSERT_TRUE(clipboard_set(bytes_of(dib(30, 20, 0x40, 0x80, 0xC0)), PF_CF_DIB, CLIPBOARD_KEEP));
    ClipboardInspectorWindow c;
    ASSERT_TRUE(open(c));
    EXPECT_EQ(c.selected_format(), int64_t(PF_CF_DIB)); // the picture before the text
    EXPECT_TRUE(c.image_view.is_visible());
    EXPECT_EQ(text_of(c.size_text), "Size: 30 x 20");
    EXPECT_EQ(text_of(c.colour_text), "Average color: C08040");
    // Down to 0.1 and no further; up to 100 and no further.
    for (int i = 0; i < 20; ++i)
        (void)c.zoom_step(false);
    EXPECT_DOUBLE_EQ(c.zoom, 0.1);
    EXPECT_FALSE(c.zoom_step(false));
    EXPECT_EQ(c.image_view.display_width, 3);
    for (int i = 0; i < 1200; ++i)
        (void)c.zoom_step(true);
    EXPECT_DOUBLE_EQ(c.zoom, 100.0);
    EXPECT_FALSE(c.zoom_step(true));
    EXPECT_EQ(c.image_view.display_width, 3000);
    EXPECT_EQ(c.image_view.display_height, 2000);
    // Showing the picture again starts at 1.0.
    c.refresh();
    EXPECT_DOUBLE_EQ(c.zoom, 1.0);
}

TEST_F(ClipboardInspectorTest, ABurstOfChangesGivesOneRefreshASecondAfterTheLast)
{
    ClipboardInspectorWindow c;
    ASSERT_TRUE(open(c));
    const int before = c.refreshes;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(clipboard_set_text_w(wide_of(u"change " + std::u16string(1, char16_t(u'0' + i)))));
        messages_pump_no_input(); // the update notice reaches the window
        g_clock += 50;
        messages_pump_no_input();
    }
    EXPECT_EQ(c.refreshes, before);
    g_clock += 999 - 50;
    messages_pump_no_input();
    EXPECT_EQ(c.refreshes, before);
    g_clock += 1;
    messages_pump_no_input();
    EXPECT_EQ(c.refreshes, before + 1);
    EXPECT_EQ(c.text_shown(), u"change 9");
    g_clock += 5000;
    messages_pump_no_input();
    EXPECT_EQ(c.refreshes, before + 1);
}

} // namespace
} // namespace kx
