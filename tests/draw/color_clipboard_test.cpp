// Colours through the clipboard as text: what parses, what does not, and
// the hexadecimal form put there.

#include "core/values/kx_color.h"

#include "platform/win/pf_win_clipboard.h"
#include "system/clipboard/kx_clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kx {
namespace {

void clipboard_put(const char* text)
{
    String s;
    s.set(text, int(std::strlen(text)));
    ASSERT_TRUE(clipboard_set_text(s));
}

void clipboard_clear()
{
    ASSERT_TRUE(pf_open_clipboard(0));
    pf_empty_clipboard();
    pf_close_clipboard();
}

TEST(ColorClipboard, FromTheClipboardsText)
{
    struct Row {
        const char* note;
        const char* text; // null: an empty clipboard
        uint32_t colour;
    } rows[] = {
        {"HTML form", "#FF8000", 0x0080FF},
        {"bare hexadecimal, red first", "0000ff", 0xFF0000},
        {"the short form", "#abc", 0xCCBBAA},
        {"decimal channels with blanks and a line break", " 10, 20 ,30\r\n", 0x1E140A},
        {"black is a colour, not a failure", "000000", 0},
        {"words", "orange", COLOR_NONE},
        {"a channel out of range", "1,2,300", COLOR_NONE},
        {"empty text", "", COLOR_NONE},
        {"nothing on the clipboard", nullptr, COLOR_NONE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        if (row.text)
            clipboard_put(row.text);
        else
            clipboard_clear();
        EXPECT_EQ(Color::from_clipboard(), row.colour);
    }
}

TEST(ColorClipboard, ToTheClipboardAsHexadecimalText)
{
    ASSERT_TRUE(Color::to_clipboard(Color(0x10, 0xA0, 0xFF)));
    String text;
    ASSERT_TRUE(clipboard_get_text(text));
    EXPECT_EQ(std::string(text.data, size_t(text.length)), "10A0FF");
    EXPECT_EQ(Color::from_clipboard(), Color(0x10, 0xA0, 0xFF).value) << "the round trip";
    ASSERT_TRUE(Color::to_clipboard(Color(0x12345678)));
    ASSERT_TRUE(clipboard_get_text(text));
    EXPECT_EQ(std::string(text.data, size_t(text.length)), "785634") << "the fourth byte is no part of the text";
}

} // namespace
} // namespace kx
