// "Export to HTML file": the table element line by line for a table
// without rows, hidden columns kept and hidden rows left out, cells with
// markup and line breaks, titles beyond the 8-bit range, the file's
// failure message and report; python3's html5lib reads the cells back.

#include "tests/controls/table/table_csv_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kx {
namespace {

using namespace table_csv_world;

std::string html_of(TableControl& t)
{
    MemoryStream m;
    EXPECT_TRUE(t.html_write(m));
    return std::string(m.data.data ? m.data.data : "", size_t(m.data.length));
}

TEST_F(CsvTest, HtmlOfATableWithoutRows)
{
    t.column_add("Name", 0, 0);
    t.column_width_set(0, 120);
    t.column_add_wide(u"\u0416<b>", 0, 0);
    t.column_width_set(1, 80);
    EXPECT_EQ(html_of(t), "<table width=\"100%\" cellpadding=2 cellspacing=0 rules=all border=2 frame=box "
                          "align=center>\r\n"
                          "<col width=\"120*\">\r\n"
                          "<col width=\"80*\">\r\n"
                          "<thead style=\"font-weight: bold; font-size: 1.1em\"><tr>\r\n"
                          "<td>Name</td>\r\n"
                          "<td>&#1046;&lt;b&gt;</td>\r\n"
                          "</tr></thead>\r\n"
                          "</table>\r\n");
}

TEST_F(CsvTest, HtmlRowsAndCells)
{
    t.column_add("A", TABLE_COLUMN_MULTI_LINE, 0);
    t.column_add("Hidden", 0, 0);
    t.column_add("Secret", TABLE_COLUMN_PASSWORD, 0);
    t.check_column_add("On", 0, 0);
    t.column_hidden_set(1, true);
    t.rows_append(3, 0, 0);
    t.cell_text_set(0, 0, "a<b & c\r\nnext");
    t.cell_text_set(0, 1, "h");
    t.cell_text_set(0, 2, "pw");
    t.cell_checked_set(0, 3, true);
    t.cell_text_set(1, 0, "gone");
    t.row_hidden_set(1, true);
    t.cell_text_set(2, 0, "x");
    const std::string html = html_of(t);
    EXPECT_EQ(html.find("gone"), std::string::npos);
    EXPECT_EQ(html.find("pw"), std::string::npos);
    EXPECT_NE(html.find("<td>Hidden</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>h</td>"), std::string::npos);
    EXPECT_NE(html.find("a&lt;b &amp; c<br>\r\nnext"), std::string::npos) << html;

    // html5lib reads the cells back as the table holds them.
    std::string got;
    ASSERT_TRUE(python_pipe::run("import html5lib,sys\n"
                                 "doc = html5lib.parse(open(sys.argv[1], 'rb').read(), namespaceHTMLElements=False)\n"
                                 "out = []\n"
                                 "for tr in doc.iter('tr'):\n"
                                 "    out.append('|'.join(''.join(td.itertext()) for td in tr.findall('td')))\n"
                                 "sys.stdout.write('\\n'.join(out))\n",
                                 html, got));
    EXPECT_EQ(got, "A|Hidden|Secret|On\na<b & c\nnext|h||1\nx|||0");
}

TEST_F(CsvTest, HtmlFileFailureAndReport)
{
    fill(1, 1);
    EXPECT_FALSE(t.html_export_file(wpath("missing/t.htm")));
    ASSERT_EQ(fakes.boxes.size(), 1u);
    EXPECT_EQ(fakes.boxes[0].rfind("Export Table To HTML|Failed to create file.\r\n\r\n", 0), 0u) << fakes.boxes[0];
    EXPECT_TRUE(t.html_export_file(wpath("t.htm")));
    EXPECT_EQ(fakes.report, "Export Table To HTML|The export was successful.");
    EXPECT_EQ(file_read(path("t.htm")).rfind("<table width=", 0), 0u);
}

// The export shows a busy animation in a square in the middle of the
// window's content area while it writes, and stops it at the end.
TEST_F(CsvTest, HtmlExportShowsABusySquareInTheWindow)
{
    fill(3, 2);
    EXPECT_TRUE(t.html_export_file(wpath("busy.htm")));
    ASSERT_EQ(fakes.busy_squares.size(), 1u);
    EXPECT_EQ(fakes.busy_stopped, 1);
    const Rect area = tw.content_rect_get();
    const Rect& sq = fakes.busy_squares[0];
    EXPECT_EQ(sq.right - sq.left, sq.bottom - sq.top) << "a square";
    EXPECT_GT(sq.right - sq.left, 0);
    EXPECT_LE(std::abs((sq.left + sq.right) - (area.left + area.right)), 1) << "in the middle";
    EXPECT_LE(std::abs((sq.top + sq.bottom) - (area.top + area.bottom)), 1) << "in the middle";

    // Without a window (written to memory by a caller of its own) none.
    t.window_detach();
    (void)html_of(t);
    EXPECT_EQ(fakes.busy_squares.size(), 1u);
}

} // namespace
} // namespace kx
