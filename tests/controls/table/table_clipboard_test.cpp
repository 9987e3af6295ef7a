// Copying from a table: one cell's stored text in its own form (8-bit or
// UTF-16), a whole column in display order with its hidden rows last, and
// nothing from a bad cell, an empty table or a password column, in which
// cases the clipboard keeps what it held.

#include "tests/controls/table/table_held.h"

#include "platform/win/pf_win_clipboard.h"
#include "system/clipboard/kx_clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_world;

void clipboard_empty()
{
    if (pf_open_clipboard(0)) {
        pf_empty_clipboard();
        pf_close_clipboard();
    }
}

std::string clipboard_8bit()
{
    String s;
    if (!clipboard_has_format(PF_CF_TEXT) || !clipboard_get_text(s))
        return "<none>";
    return std::string(control_cstr(s), size_t(s.length));
}

std::u16string clipboard_wide()
{
    String w;
    if (!clipboard_has_format(PF_CF_UNICODETEXT) || !clipboard_get_text_w(w))
        return u"<none>";
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

void clipboard_put(const char* text)
{
    String s;
    s.set(text, int(std::char_traits<char>::length(text)));
    ASSERT_TRUE(clipboard_set_text(s));
}

class ClipboardTest : public HeldTableTest {
public:
    void SetUp() override
    {
        HeldTableTest::SetUp();
        clipboard_empty();
    }
    void TearDown() override
    {
        clipboard_empty();
        HeldTableTest::TearDown();
    }
};

TEST_F(ClipboardTest, ACellGoesAsItsOwnKindOfText)
{
    table(4, 0);
    t->cell_text_set(1, 2, "plain caf\xC3\xA9");
    t->cell_text_set_w(2, 0, u"\u00FCber \u6F22\u5B57 \U0001F600");
    ASSERT_TRUE(t->cell_is_wide(2, 0));

    t->context_row = 1;
    t->context_column = 2;
    EXPECT_TRUE(t->cell_copy());
    EXPECT_TRUE(clipboard_has_format(PF_CF_TEXT));
    EXPECT_EQ(clipboard_8bit(), "plain caf\xC3\xA9") << "an 8-bit cell: its stored bytes";

    t->context_row = 2;
    t->context_column = 0;
    EXPECT_TRUE(t->cell_copy());
    EXPECT_EQ(clipboard_wide(), u"\u00FCber \u6F22\u5B57 \U0001F600") << "a UTF-16 cell as UTF-16 text";

    // A bad cell copies nothing and the clipboard keeps its text.
    clipboard_put("kept");
    for (auto [row, column] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}}) {
        t->context_row = row;
        t->context_column = column;
        EXPECT_FALSE(t->cell_copy());
    }
    EXPECT_EQ(clipboard_8bit(), "kept");
}

TEST_F(ClipboardTest, AColumnInDisplayOrderWithHiddenRowsLast)
{
    table(5, 0);
    t->cell_text_set_w(3, 1, u"\u00E9t\u00E9");
    t->row_hidden_set(2, true);
    ASSERT_TRUE(t->sort_by(0, false));
    std::u16string text;
    ASSERT_TRUE(t->column_text_get(1, text));
    EXPECT_EQ(text, u"4:1\r\n\u00E9t\u00E9\r\n1:1\r\n0:1\r\n2:1\r\n");
    EXPECT_FALSE(t->column_text_get(3, text));
    EXPECT_FALSE(t->column_text_get(-1, text));

    EXPECT_TRUE(t->column_copy(1));
    EXPECT_EQ(clipboard_wide(), u"4:1\r\n\u00E9t\u00E9\r\n1:1\r\n0:1\r\n2:1\r\n");

    // A number column reads as its numbers, blanks as empty lines; a check
    // column as 1 and 0.
    table(3, 0);
    t->columns[2].kind = TABLE_KIND_NUMBER;
    t->cell_int_set(0, 2, 1234);
    t->cell_int_set(1, 2, TABLE_BLANK_NUMBER);
    t->cell_int_set(2, 2, -5);
    EXPECT_TRUE(t->column_copy(2));
    EXPECT_EQ(clipboard_wide(), u"1234\r\n\r\n-5\r\n");
    t->check_column_add("D", 0, 0);
    t->cell_checked_set(1, 3, true);
    EXPECT_TRUE(t->column_copy(3));
    EXPECT_EQ(clipboard_wide(), u"0\r\n1\r\n0\r\n");
}

TEST_F(ClipboardTest, NothingFromAnEmptyTableOrAPasswordColumn)
{
    table(0, 0);
    clipboard_put("kept");
    EXPECT_FALSE(t->column_copy(0));
    EXPECT_EQ(clipboard_8bit(), "kept") << "an empty table leaves the clipboard as it was";

    table(3, 0);
    t->column_add("Password", TABLE_COLUMN_PASSWORD, 0);
    for (int r = 0; r < 3; ++r)
        t->cell_text_set(r, 3, "hunter2");
    std::u16string text;
    EXPECT_TRUE(t->column_text_get(3, text));
    EXPECT_EQ(text, u"") << "a password column's texts never leave the table";
    EXPECT_FALSE(t->column_copy(3));
    EXPECT_EQ(clipboard_8bit(), "kept");
}

} // namespace
} // namespace kx
