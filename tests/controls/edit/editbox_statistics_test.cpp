// The editbox's statistics window as the table window is asked for it: the
// report split into rows (breaks at CR, LF or CR LF, the first tab, one
// trailing colon), headings giving no row, odd units kept as they come,
// the window's fixed frame (title, state key, columns, buttons), and the
// whole report on the clipboard only when the window ends through "Copy".
// The table window is a fake in the dialog slots.

#include "tests/controls/edit/edit_world.h"

#include "system/config/kx_config.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_input.h"

namespace kx::edit_test {
namespace {

// Checks the request the editbox makes for its table window, without a real window. The fixture
// puts fake_table into the dialog slots; the fake stores the request in globals and returns
// g_result as the way the window ended. Tests then show a report, directly or through a key or
// menu command, and compare the stored request, the number of requests or the clipboard. SetUp
// empties the globals before each test and TearDown puts the earlier slots back.
struct Seen {
    std::u16string title;
    std::string state_key;
    std::string state_file;
    std::vector<std::u16string> cells;
    int32_t rows = -1;
    WindowBase* owner = nullptr;
};
std::vector<Seen> g_seen;
// Holds the newest request only, or nothing. The copy keeps pointers such as a button's tip as
// pointers, so those strings must outlive the call.
std::vector<TableReportRequest> g_last;
// What the fake returns: in these tests 1 leads to the copy, while 0 and -1 leave the clipboard
// alone.
int g_result = 0;

int fake_table(const TableReportRequest& r)
{
    Seen s;
    // A null title becomes a visible marker, since building a string from a null pointer is
    // undefined.
    s.title = r.title ? r.title : u"<null>";
    s.state_key = r.state_key ? r.state_key : "";
    s.state_file = test_world_str(r.state_file);
    s.cells = r.cells;
    s.rows = r.row_count;
    s.owner = r.owner;
    g_seen.push_back(s);
    g_last.clear();
    g_last.push_back(r);
    return g_result;
}

String wide_string(const std::u16string& u)
{
    String s;
    // The length is passed along, so a NUL inside the report does not end it.
    s.set_w(u.data(), int(u.size()));
    return s;
}

class EditStatistics : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        // Starting from the slots now in force changes only the table window and leaves the other
        // dialogs as they were.
        DialogSlots slots = dialog_slots();
        slots.table_report = fake_table;
        previous = dialog_slots_set(slots);
        g_seen.clear();
        g_last.clear();
        g_result = 0;
    }
    void TearDown() override
    {
        // Without this the fake would stay installed for whichever test runs next in the same
        // program.
        dialog_slots_set(previous);
        EditTest::TearDown();
    }
    DialogSlots previous;
};

TEST_F(EditStatistics, ReportLinesBecomeRows)
{
    using U = std::u16string;
    struct Row {
        const char* note;
        U report;
        // Name and value alternate, so two cells make one row.
        std::vector<U> cells;
    };
    const Row rows[] = {
        {"headings and blank lines only: an empty table", u"Text\r\n\r\nCursor\n", {}},
        {"one trailing colon goes", u"Words:\t5", {u"Words", u"5"}},
        {"a double colon loses only the last", u"Name::\tv", {u"Name:", u"v"}},
        {"no colon keeps every character", u"Name\tv", {u"Name", u"v"}},
        {"only the first tab splits", u"A:\tb\tc", {u"A", u"b\tc"}},
        {"CR, LF and CR LF each end a line", u"a:\t1\rb:\t2\nc:\t3\r\nd:\t4\r\n",
         {u"a", u"1", u"b", u"2", u"c", u"3", u"d", u"4"}},
        {"LF CR is two breaks", u"a:\t1\n\rb:\t2", {u"a", u"1", u"b", u"2"}},
        {"empty name and value stay empty", u":\t\r\n\tx", {u"", u"", u"", u"x"}},
        {"a NUL is a character like any other", U(u"a\0b:\t1\0", 7), {U(u"a\0b", 3), U(u"1\0", 2)}},
        {"lone surrogates pass as they are", u"\xD800:\t\xDC00", {u"\xD800", u"\xDC00"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // SetUp runs once for the whole table, so the record is emptied by hand before each row.
        g_seen.clear();
        Editbox& e = make(true, true);
        e.statistics_show(wide_string(r.report), nullptr);
        ASSERT_EQ(g_seen.size(), 1u) << "the window opens even without rows";
        EXPECT_EQ(g_seen[0].cells, r.cells);
        // The row with mixed line breaks has 8 cells and must report 4 rows.
        EXPECT_EQ(g_seen[0].rows, int32_t(r.cells.size() / 2));
    }
}

TEST_F(EditStatistics, TheWindowsFrame)
{
    Editbox& e = make(true, false);
    e.statistics_show(wide_string(u"Words:\t1"), nullptr);
    e.statistics_show(wide_string(u"Words:\t1"), u"Combobox Statistics");
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].title, u"Editbox Statistics");
    EXPECT_EQ(g_seen[1].title, u"Combobox Statistics");
    for (const Seen& s : g_seen) {
        EXPECT_EQ(s.state_key, "EditboxStats");
        EXPECT_EQ(s.state_file, test_world_str(globals_ini_path()));
        EXPECT_EQ(s.owner, &w);
    }
    // This is the request of the second call, because the fake replaces the earlier one. The own
    // title does not alter the rest of the frame.
    const TableReportRequest& r = g_last.at(0);
    EXPECT_EQ(r.frame_style, 1);
    EXPECT_EQ(r.icon_command, 11380);
    EXPECT_EQ(r.width, 104.0);
    EXPECT_EQ(r.height, 31.0);
    EXPECT_EQ(r.window_flags, 0x2u);
    ASSERT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(std::u16string(r.columns[0].heading), u"Statistic");
    EXPECT_EQ(r.columns[0].flags, 0x100u);
    EXPECT_EQ(std::u16string(r.columns[1].heading), u"Value");
    EXPECT_EQ(r.columns[1].flags, 0x20100u);
    EXPECT_EQ(r.columns[0].width_factor, 3.5);
    EXPECT_EQ(r.columns[1].width_factor, 3.5);
    EXPECT_EQ(r.sort_column, 0);
    EXPECT_EQ(r.sort_direction, 1);
    EXPECT_TRUE(r.menu_button);
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(std::u16string(r.buttons[0].text), u"Copy");
    EXPECT_EQ(r.buttons[0].command, 11021);
    EXPECT_EQ(std::u16string(r.buttons[0].tip), u"Copy the report text to the clipboard.");
    EXPECT_EQ(std::u16string(r.buttons[1].text), u"Close");
    EXPECT_EQ(r.buttons[1].command, 11022);
    EXPECT_EQ(r.buttons[1].tip, nullptr);
    EXPECT_EQ(r.run_argument, 4);
}

TEST_F(EditStatistics, AnEmptyReportOpensNothing)
{
    Editbox& e = make(true, false);
    e.statistics_show(String(), nullptr);
    e.statistics_show(wide_string(u""), u"Combobox Statistics");
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(EditStatistics, OnlyCopyPutsTheWholeReportOnTheClipboard)
{
    // The headings and the blank line give no table rows, so finding them on the clipboard proves
    // that the report itself was copied and not the cells.
    const std::u16string report = u"Text\r\nWords:\t2\r\n\r\nCursor\r\nLine:\t1";
    Editbox& e = make(true, false);
    g_result = 0;
    e.statistics_show(wide_string(report), nullptr);
    EXPECT_EQ(clipboard_text_w(), u"<none>") << "Close copies nothing";
    g_result = -1;
    e.statistics_show(wide_string(report), nullptr);
    EXPECT_EQ(clipboard_text_w(), u"<none>") << "closing the window copies nothing";
    g_result = 1;
    e.statistics_show(wide_string(report), nullptr);
    EXPECT_EQ(clipboard_text_w(), report);
}

TEST_F(EditStatistics, CtrlSAndTheMenuShowTheTextsReport)
{
    Editbox& e = make(true, false);
    e.text_set("two words");
    EXPECT_TRUE(e.key_down('S', KEY_MOD_CTRL));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].title, u"Editbox Statistics");
    // Stays false when the row is missing as well as when its value is not 2.
    bool words = false;
    for (size_t i = 0; i + 1 < g_seen[0].cells.size(); i += 2)
        if (g_seen[0].cells[i] == u"All/Words")
            words = g_seen[0].cells[i + 1] == u"2";
    EXPECT_TRUE(words);
    EXPECT_TRUE(e.menu_command(11380));
    EXPECT_EQ(g_seen.size(), 2u);
    // With no window installed the command shows nothing.
    dialog_slots_set(previous);
    // The command still counts as handled, and the record stays at 2 requests.
    EXPECT_TRUE(e.menu_command(11380));
    EXPECT_EQ(g_seen.size(), 2u);
}

} // namespace
} // namespace kx::edit_test
