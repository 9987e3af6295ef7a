// CSV files in and out of a table: the export's four text forms byte for
// byte and its quoting, which rows and columns it writes, its failure and
// report; the import's byte-order marks, comments, character-set question,
// separators, modes and column mapping, and what it does with bad records.
// python3's csv module reads what the table writes and writes what the
// table reads.

#include "tests/controls/table/table_csv_world.h"

#include "controls/windows/kx_message_window.h"

#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_csv_world;

// Comparing hex keeps byte-order marks and zero bytes readable when a check fails.
std::string hex(const std::string& s) { return python_pipe::hex(s); }

// ===== Export =====

TEST_F(CsvTest, BigEndianExportIsByteExact)
{
    t.column_add("T", 0, 0);
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "a");
    fakes.export_encoding = 3;
    ASSERT_TRUE(t.csv_export(wpath("be.csv")));
    // The mark feff comes first, then one unit per character with its high byte first: 0054 is T,
    // 0061 is a, and 000d 000a ends each line, the last one included.
    EXPECT_EQ(hex(file_read(path("be.csv"))), "feff0054000d000a0061000d000a");
    // The encoding picked in the dialog is kept in the table.
    EXPECT_EQ(t.value_encoding, 3);
    EXPECT_EQ(fakes.report, "Export To CSV File|The export was successful.");
}

TEST_F(CsvTest, EncodingsWriteTheirMarkSeparatorAndLineEnd)
{
    t.column_add("A", 0, 0);
    t.column_add("B", 0, 0);
    t.rows_append(1, 0, 0);
    // The letter is set as UTF-16 so that the expected bytes do not depend on how 8-bit cell text
    // is read.
    t.cell_text_set_w(0, 0, u"\u00e9");
    t.cell_text_set(0, 1, "x");
    // The same two lines in each form. The accented letter shows the difference: e9 as a single
    // byte, c3a9 in UTF-8, e900 in little-endian and 00e9 in big-endian UTF-16. Only encoding 0
    // writes no mark.
    const struct {
        int encoding;
        const char* bytes;
    } cases[] = {
        {0, "412c420d0ae92c780d0a"},
        {1, "efbbbf412c420d0ac3a92c780d0a"},
        {2, "fffe41002c0042000d000a00e9002c0078000d000a00"},
        {3, "feff0041002c0042000d000a00e9002c0078000d000a"},
    };
    // Each pass writes to the same path, so this also needs an export to replace the earlier file
    // completely.
    for (const auto& c : cases) {
        fakes.export_encoding = c.encoding;
        ASSERT_TRUE(t.csv_export(wpath("e.csv"))) << c.encoding;
        EXPECT_EQ(hex(file_read(path("e.csv"))), c.bytes) << c.encoding;
    }
}

TEST_F(CsvTest, FieldsAreQuotedByTheRule)
{
    t.column_add("A", 0, 0);
    // Quotes are expected around fields with a comma, semicolon, bar, tab, quote or line break,
    // those with a space at either end, and those starting with # or an apostrophe. An inner quote
    // is doubled, so a"b is written as "a""b". A backslash alone calls for no quoting.
    const char* const texts[] = {"plain", "a\"b", "x;y", "p|q", "end ", "#tag", " lead", "'q", "a,b", "t\tu",
                                 "l1\r\nl2", "back\\slash"};
    const int n = int(sizeof texts / sizeof texts[0]);
    t.rows_append(n, 0, 0);
    for (int r = 0; r < n; ++r)
        t.cell_text_set(r, 0, texts[r]);
    // Row 10 is set again once the column allows several lines, so the line break expected in the
    // file does not depend on what a single-line column made of it in the loop.
    t.columns[0].flags |= TABLE_COLUMN_MULTI_LINE;
    t.cell_text_set(10, 0, "l1\r\nl2");
    // Without titles the first line of the file is row 0.
    fakes.export_titles = false;
    ASSERT_TRUE(t.csv_export(wpath("q.csv")));
    EXPECT_EQ(file_read(path("q.csv")), "plain\r\n\"a\"\"b\"\r\n\"x;y\"\r\n\"p|q\"\r\n\"end \"\r\n\"#tag\"\r\n"
                                        "\" lead\"\r\n\"'q\"\r\n\"a,b\"\r\n\"t\tu\"\r\n\"l1\r\nl2\"\r\n"
                                        "back\\slash\r\n");
}

TEST_F(CsvTest, RowsAndColumnsExported)
{
    t.column_add("Text", 0, 0);
    t.check_column_add("Check", 0, 0);
    t.column_add("Num", 0, 0);
    t.columns[2].kind = TABLE_KIND_NUMBER;
    // This column and the password column are filled below like the others, so their absence from
    // the file comes from their flags and not from empty cells.
    t.column_add("Never", TableControl::COLUMN_NOT_EXPORTED, 0);
    t.column_add("Secret", TABLE_COLUMN_PASSWORD, 0);
    t.rows_append(3, 0, 0);
    const char* const words[] = {"b", "a", "hidden"};
    for (int r = 0; r < 3; ++r) {
        t.cell_text_set(r, 0, words[r]);
        t.cell_text_set(r, 3, "never");
        t.cell_text_set(r, 4, "pw");
    }
    // A checked cell is written as X and an unchecked one as nothing. The blank number is also an
    // empty field, so row 1 becomes "a,,".
    t.cell_checked_set(0, 1, true);
    t.cell_int_set(0, 2, 7);
    t.cell_int_set(1, 2, TABLE_BLANK_NUMBER);
    // The hidden row is left out of the file altogether.
    t.row_hidden_set(2, true);
    t.sort_by(0, true); // shown a, b: the file keeps storage order
    ASSERT_TRUE(t.csv_export(wpath("r.csv")));
    EXPECT_EQ(file_read(path("r.csv")), "Text,Check,Num\r\nb,X,7\r\na,,\r\n");
    // The list offered: neither the 0x800 column nor the password column.
    ASSERT_EQ(fakes.last_export.columns.size(), 3u);
    EXPECT_FALSE(fakes.last_export.offer_selected_rows);
    EXPECT_TRUE(fakes.last_export.offer_encoding);

    // Titles left out, one column unchecked, only the selected rows.
    t.multi_select_enable();
    // Row 1 is counted in storage order, not in the sorted order shown: it holds "a", and "a" is
    // what gets written. With the check column unticked, the line is "a," because the number is
    // blank.
    t.row_selected_set(1, true);
    fakes.export_titles = false;
    fakes.export_unchecked = {1};
    fakes.export_selected = true;
    ASSERT_TRUE(t.csv_export(wpath("s.csv")));
    EXPECT_TRUE(fakes.last_export.offer_selected_rows);
    EXPECT_EQ(file_read(path("s.csv")), "a,\r\n");
}

TEST_F(CsvTest, FixedEncodingIsNeitherOfferedNorRemembered)
{
    fill(1, 1);
    t.table_flags |= TableControl::EXPORT_FIXED_ENCODING;
    // The table's value is 1 and the dialog would answer 2, so a table that remembered the answer
    // would end with 2.
    t.value_encoding = 1;
    fakes.export_encoding = 2;
    ASSERT_TRUE(t.csv_export(wpath("f.csv")));
    EXPECT_FALSE(fakes.last_export.offer_encoding);
    EXPECT_EQ(t.value_encoding, 1);
}

TEST_F(CsvTest, ExportCancelledOrFailedLeavesNoFile)
{
    fill(1, 1);
    fakes.export_ok = false;
    // Cancelling in the dialog is the user's own choice, so the call returns false without a
    // message box. Reading a file that does not exist gives an empty string here.
    EXPECT_FALSE(t.csv_export(wpath("c.csv")));
    EXPECT_EQ(file_read(path("c.csv")), "");
    EXPECT_TRUE(fakes.boxes.empty());

    fakes.export_ok = true;
    fakes.export_encoding = 1;
    // The directory does not exist, so creating the file fails after the dialog has been accepted.
    EXPECT_FALSE(t.csv_export(wpath("missing/x.csv")));
    ASSERT_EQ(fakes.boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after the line break is not compared.
    EXPECT_EQ(fakes.boxes[0].rfind("Export To CSV File|Failed to create export file \"" + path("missing/x.csv") +
                                       "\".\r\n",
                                   0),
              0u)
        << fakes.boxes[0];
    EXPECT_EQ(fakes.report, "");
    // The choice is kept all the same.
    EXPECT_EQ(t.value_encoding, 1);
}

TEST_F(CsvTest, ExportWithoutAnyDialogIsCancelled)
{
    fill(1, 1);
    DialogSlots none;
    // Setting the slots returns the earlier ones. They must be put back, or the fakes would stay
    // disconnected.
    const DialogSlots kept = dialog_slots_set(none);
    EXPECT_FALSE(t.csv_export(wpath("n.csv")));
    dialog_slots_set(kept);
}

// python3's csv module reads every encoding back to the cells.
TEST_F(CsvTest, PythonReadsEveryEncoding)
{
    t.column_add("Name", 0, 0);
    t.column_add("Note", TABLE_COLUMN_MULTI_LINE, 0);
    const char* const cells[][2] = {{"plain", "a \"quoted\" word"},
                                    {"comma, semi; bar|", "two\r\nlines"},
                                    {" lead", "trail "},
                                    {"#hash", "caf\xc3\xa9"}};
    t.rows_append(4, 0, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            t.cell_text_set_w(r, c, u16(cells[r][c]).c_str());
    // Unit separator 1f ends each field and record separator 1e each row. The cells contain
    // commas, quotes and line breaks, so those could not mark the structure without ambiguity.
    std::string expected = "Name\x1fNote\x1f\x1e";
    for (auto& row : cells)
        expected += std::string(row[0]) + "\x1f" + row[1] + "\x1f\x1e";
    // The index is the encoding number. Python's utf-16 codec takes the byte order from the mark
    // and so serves both 2 and 3, and utf-8-sig drops the mark, which would otherwise become part
    // of the first title.
    const char* const codecs[] = {"cp1252", "utf-8-sig", "utf-16", "utf-16"};
    for (int e = 0; e < 4; ++e) {
        fakes.export_encoding = e;
        ASSERT_TRUE(t.csv_export(wpath("p.csv")));
        // Opening with newline='' keeps the line break inside the quoted field as it was written,
        // and writing through stdout.buffer sends the bytes out without translation.
        const std::string script = std::string("import csv,sys\n"
                                               "with open(sys.argv[1], newline='', encoding='") +
                                   codecs[e] +
                                   "') as f:\n"
                                   "    out = ''.join(''.join(x + '\\x1f' for x in row) + '\\x1e' for row in "
                                   "csv.reader(f))\n"
                                   "sys.stdout.buffer.write(out.encode('utf-8'))\n";
        std::string got;
        ASSERT_TRUE(python_pipe::run(script, file_read(path("p.csv")), got)) << e;
        EXPECT_EQ(got, expected) << e;
    }
}

// ===== Import =====

TEST_F(CsvTest, Utf16ImportAsksNoQuestion)
{
    t.column_add("A", 0, 0);
    t.column_add("B", 0, 0);
    const std::u16string text = u"A,B\r\n\u00e9,x\r\n";
    std::string bytes = "\xff\xfe";
    // The units are copied in the machine's own byte order, which agrees with the ff fe mark on a
    // little-endian machine.
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    file_write(path("u.csv"), bytes);
    t.csv_import_path(wpath("u.csv"), TableControl::IMPORT_BY_TITLE);
    // The mark already settles the encoding, so there is nothing to ask.
    EXPECT_EQ(fakes.charset_asked, 0);
    EXPECT_EQ(cells(), "\xc3\xa9,x");
    expect_balanced();
}

TEST_F(CsvTest, ImportCases)
{
    // In the expected text a comma separates cells and a semicolon separates rows. A file column
    // with no matching title, such as "other", is dropped. A record whose field count differs from
    // the title line is skipped and reading goes on, while an unclosed quote yields no row.
    const struct {
        const char* name;
        const char* file;
        uint32_t flags;
        const char* cells;
    } cases[] = {
        {"comments", "# comment\r\nName,Age\r\n# skipped\r\nann,3\r\n", TableControl::IMPORT_BY_TITLE, "ann,3"},
        {"semicolons", "Name;Age\r\nann;3\r\nbob;4\r\n", TableControl::IMPORT_BY_TITLE, "ann,3;bob,4"},
        {"tabs", "Name\tAge\r\nann\t3\r\n", TableControl::IMPORT_BY_TITLE, "ann,3"},
        {"titles without regard to case", "name,AGE,other\r\nann,3,x\r\n", TableControl::IMPORT_BY_TITLE, "ann,3"},
        {"a record one field short is skipped", "Name,Age\r\nann\r\nbob,4\r\n", TableControl::IMPORT_BY_TITLE,
         "bob,4"},
        {"quoted line break", "Name,Age\r\n\"two\r\nlines\",5\r\n", TableControl::IMPORT_BY_TITLE, "two\r\nlines,5"},
        {"escapes with 0x100", "Name,Age\r\n\"a\\\"b\",5\r\n",
         TableControl::IMPORT_BY_TITLE | TableControl::IMPORT_ESCAPES, "a\"b,5"},
        {"a byte-order mark alone", "\xef\xbb\xbf", TableControl::IMPORT_BY_TITLE, ""},
        {"an unclosed quote", "Name,Age\r\n\"open,5\r\n", TableControl::IMPORT_BY_TITLE, ""},
    };
    for (const auto& c : cases) {
        TableControl fresh;
        // Imports add to the rows already there, so each case starts from an empty table with the
        // same two columns.
        t.reset_all();
        // The first column allows several lines because one case imports a quoted line break into
        // it.
        t.column_add("Name", TABLE_COLUMN_MULTI_LINE, 0);
        t.column_add("Age", 0, 0);
        file_write(path("i.csv"), c.file);
        t.csv_import_path(wpath("i.csv"), c.flags | TableControl::IMPORT_QUIET);
        EXPECT_EQ(cells(), c.cells) << c.name;
        expect_balanced();
    }
}

TEST_F(CsvTest, CharsetQuestionDecidesTheCodePage)
{
    // The column holds UTF-16 so that the Cyrillic text can be compared exactly.
    t.column_add("Name", TABLE_COLUMN_WIDE, 0);
    // python3 writes the file in Windows-1251.
    std::string bytes;
    // The doubled backslashes leave the escapes for Python to decode. Each of the six letters then
    // becomes one byte in Windows-1251, and with no mark in the file only the answer to the
    // question can tell how to read them.
    ASSERT_TRUE(python_pipe::run("import csv,sys,io\n"
                                 "b = io.StringIO(newline='')\n"
                                 "w = csv.writer(b)\n"
                                 "w.writerow(['Name']); w.writerow(['\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442'])\n"
                                 "sys.stdout.buffer.write(b.getvalue().encode('cp1251'))\n",
                                 "", bytes));
    file_write(path("c.csv"), bytes);
    fakes.charset_code_page = 1251;
    t.csv_import_path(wpath("c.csv"), TableControl::IMPORT_BY_TITLE);
    EXPECT_EQ(fakes.charset_asked, 1);
    std::u16string s;
    EXPECT_EQ(t.cell_text_get_wide(s, 0, 0), u"\u041f\u0440\u0438\u0432\u0435\u0442");

    // Cancelled: nothing happens.
    fakes.charset_ok = false;
    t.csv_import_path(wpath("c.csv"), TableControl::IMPORT_BY_TITLE);
    // The single row is the one from the first import: the cancelled one neither added to it nor
    // removed it.
    EXPECT_EQ(t.row_count(), 1);
    expect_balanced();

    // 1200 reads a file without a mark as UTF-16.
    fakes.charset_ok = true;
    fakes.charset_code_page = 1200;
    const std::u16string text = u"Name\r\nw\r\n";
    file_write(path("w.csv"), std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    t.csv_import_path(wpath("w.csv"), TableControl::IMPORT_BY_TITLE);
    // The second import appends its row below the first, and the result is compared as UTF-8.
    EXPECT_EQ(cells(), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82;w");
}

TEST_F(CsvTest, PythonWrittenFilesImport)
{
    t.column_add("Name", TABLE_COLUMN_MULTI_LINE, 0);
    t.column_add("Note", TABLE_COLUMN_MULTI_LINE, 0);
    const char* const codecs[] = {"utf-8-sig", "utf-16", "utf-16-be"};
    for (const char* codec : codecs) {
        // Without clearing, the rows of one codec would still be there when the next is checked.
        t.row_count_set(0, 0, 0, 0);
        std::string bytes;
        // Python's utf-16 codec writes a mark by itself but utf-16-be does not, so the script adds
        // fe ff in that case. The bare line feed inside the quoted field must arrive unchanged,
        // not as a carriage return and line feed.
        const std::string script =
            std::string("import csv,sys,io\n"
                        "b = io.StringIO(newline='')\n"
                        "w = csv.writer(b)\n"
                        "w.writerows([['Name','Note'],['a \"q\" b','two\\nlines'],['caf\\u00e9','x,y']])\n"
                        "data = b.getvalue()\n"
                        "if '") +
            codec +
            "' == 'utf-16-be':\n"
            "    sys.stdout.buffer.write(b'\\xfe\\xff' + data.encode('utf-16-be'))\n"
            "else:\n"
            "    sys.stdout.buffer.write(data.encode('" +
            codec + "'))\n";
        ASSERT_TRUE(python_pipe::run(script, "", bytes)) << codec;
        file_write(path("py.csv"), bytes);
        t.csv_import_path(wpath("py.csv"), TableControl::IMPORT_BY_TITLE);
        EXPECT_EQ(cells(), "a \"q\" b,two\nlines;caf\xc3\xa9,x,y") << codec;
    }
    // All three files carry a mark, so no pass needed the character-set question.
    EXPECT_EQ(fakes.charset_asked, 0);
}

TEST_F(CsvTest, MappingWindowChecksItsChoices)
{
    t.column_add("A", 0, 0);
    t.column_add("B", 0, 0);
    // The mapping window is offered two table columns, not three, because of this flag.
    t.column_add("Hidden from mapping", 0x1000, 0);
    fakes.charset_code_page = 0;
    file_write(path("m.csv"), "x,y\r\n1,2\r\n");
    // Two on one, then none, then a good answer.
    fakes.map_answers = {{0, 0}, {-1, -1}, {1, 0}};
    t.csv_import_path(wpath("m.csv"), 0);
    ASSERT_EQ(fakes.boxes.size(), 2u);
    EXPECT_EQ(fakes.boxes[0], "Import From CSV File|Two Import Columns cannot map to the same Table Column.");
    EXPECT_EQ(fakes.boxes[1], "Import From CSV File|You must choose at least one column to import.");
    EXPECT_EQ(fakes.map_asked, 3);
    EXPECT_EQ(fakes.last_map.table_columns.size(), 2u);
    EXPECT_FALSE(fakes.last_map.offer_delete);
    EXPECT_EQ(cells(), "2,1,");

    // With rows, deleting them is offered and taken.
    fakes.map_answers = {{0, -1}};
    fakes.map_delete = {true};
    t.csv_import_path(wpath("m.csv"), 0);
    EXPECT_TRUE(fakes.last_map.offer_delete);
    EXPECT_EQ(cells(), "1,,");

    // Without a mapping window the import ends there.
    DialogSlots s = dialog_slots();
    // Only this one slot is emptied, so the other dialogs still answer and the import gets as far
    // as the mapping.
    s.csv_column_map = nullptr;
    dialog_slots_set(s);
    t.csv_import_path(wpath("m.csv"), 0);
    EXPECT_EQ(cells(), "1,,");
    expect_balanced();
}

TEST_F(CsvTest, ModesAndTheQuestion)
{
    t.column_add("A", 0, 0);
    file_write(path("c.csv"), "\xef\xbb\xbfX,Y\r\n1,2\r\n3,4\r\n");
    // Mode 2 adds a column for each file title beside the existing ones. Column A gets nothing
    // from the file, so every imported row starts with an empty cell.
    t.csv_import_mode = 2;
    t.csv_import_path(wpath("c.csv"), 0);
    ASSERT_EQ(t.column_count(), 3);
    EXPECT_EQ(t.column_title(1), "X");
    EXPECT_EQ(cells(), ",1,2;,3,4");

    t.reset_all();
    t.column_add("X", 0, 0);
    // Mode 1 asks which way to import. The choice here matches by title, so X is filled and Y,
    // which the table lacks, is ignored.
    t.csv_import_mode = 1;
    fakes.mode_choice = 0;
    t.csv_import_path(wpath("c.csv"), TableControl::IMPORT_BY_TITLE);
    EXPECT_EQ(fakes.mode_asked, 1);
    EXPECT_EQ(cells(), "1;3");
    // Refusing the question leaves the rows of the previous import in place.
    fakes.mode_ok = false;
    t.csv_import_path(wpath("c.csv"), TableControl::IMPORT_BY_TITLE);
    EXPECT_EQ(cells(), "1;3");
    expect_balanced();
}

TEST_F(CsvTest, ImportMessagesAndOwners)
{
    t.column_add("A", 0, 0);
    // The title line has three fields but all are empty, so there is nothing to match columns by
    // and the record below it is not imported.
    file_write(path("e.csv"), "\xef\xbb\xbf,,\r\n1,2,3\r\n");
    t.csv_import_path(wpath("e.csv"), TableControl::IMPORT_BY_TITLE);
    t.csv_import_path(wpath("none.csv"), 0);
    ASSERT_EQ(fakes.boxes.size(), 2u);
    EXPECT_EQ(fakes.boxes[0], "Import From CSV File|The CSV data does not contain column names on the first line.");
    EXPECT_EQ(fakes.boxes[1].rfind("Import From CSV File|Failed to open import file \"" + path("none.csv") + "\".\r\n",
                                   0),
              0u);
    // Quiet: no box.
    t.csv_import_path(wpath("none.csv"), TableControl::IMPORT_QUIET);
    EXPECT_EQ(fakes.boxes.size(), 2u);

    // The window hears of the new row count with the file's notify value.
    file_write(path("ok.csv"), "\xef\xbb\xbf" "A\r\n1\r\n2\r\n");
    // Earlier notifications are read and dropped, so the notes below belong to this import.
    joined();
    t.csv_import_path(wpath("ok.csv"), TableControl::IMPORT_BY_TITLE);
    const std::string notes = joined();
    EXPECT_NE(notes.find("window.count 0,3,0"), std::string::npos) << notes;
    EXPECT_NE(notes.find("window.enabling"), std::string::npos) << notes;
    EXPECT_EQ(fakes.progress_opened, 1);
    EXPECT_EQ(fakes.progress_closed, 1);
    expect_balanced();
}

// Every window and box of the export bears the export icon, every one of
// the import the import icon.
TEST_F(CsvTest, ExportAndImportWindowsBearTheirIcons)
{
    Icon* const exported = message_stock_icon("Export");
    Icon* const imported = message_stock_icon("Import");
    ASSERT_NE(exported, nullptr);
    ASSERT_NE(imported, nullptr);
    t.column_add("A", 0, 0);
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "x");
    ASSERT_TRUE(t.csv_export(wpath("i.csv")));
    // The dialog comes up before the file is created, so the failing export logs a dialog and then
    // a box, but no report.
    EXPECT_FALSE(t.csv_export(wpath("missing/i.csv")));
    // No mark: the character-set question; then the mode and the mapping.
    file_write(path("n.csv"), "A\r\n1\r\n");
    t.csv_import_mode = 1;
    fakes.map_answers = {{0}};
    t.csv_import_path(wpath("n.csv"), 0);
    // Opening the file comes before any question: even with mode 1 still set, a missing file logs
    // a single box.
    t.csv_import_path(wpath("none.csv"), 0);
    // The list is compared in order, so it checks the sequence of windows as well as their icons.
    const std::vector<std::pair<std::string, const Icon*>> expected = {
        {"export dialog", exported}, {"report", exported}, {"export dialog", exported}, {"box", exported},
        {"charset", imported},       {"mode", imported},   {"map", imported},           {"progress", imported},
        {"box", imported}};
    EXPECT_EQ(fakes.icons, expected);
}

TEST_F(CsvTest, CancelledProgressKeepsTheRowsRead)
{
    t.column_add("A", 0, 0);
    std::string file = "\xef\xbb\xbf" "A\r\n";
    for (int i = 0; i < 10; ++i)
        file += std::to_string(i) + "\r\n";
    file_write(path("p.csv"), file);
    // Ten records are waiting and the third progress step cancels. The rows read so far are kept
    // rather than rolled back, and the progress window is still closed exactly once.
    fakes.cancel_at = 3;
    t.csv_import_path(wpath("p.csv"), TableControl::IMPORT_BY_TITLE);
    EXPECT_EQ(cells(), "0;1;2");
    EXPECT_EQ(fakes.progress_closed, 1);
    expect_balanced();
}

TEST_F(CsvTest, BigFieldsAndRecords)
{
    t.column_add("A", TABLE_COLUMN_MULTI_LINE, 0);
    t.column_add("B", 0, 0);
    // A field of 10 MB, and a record of 100,000 fields (skipped: its
    // count differs).
    std::string file = "\xef\xbb\xbf" "A,B\r\n\"" + std::string(10 * 1024 * 1024, 'x') + "\",b\r\n";
    // The first field has no comma before it, which makes exactly 100,000 fields on one line
    // against the two titles.
    for (int i = 0; i < 100000; ++i)
        file += i ? ",f" : "f";
    file += "\r\nlast,row\r\n";
    file_write(path("big.csv"), file);
    t.csv_import_path(wpath("big.csv"), TableControl::IMPORT_BY_TITLE);
    // The oversized record is skipped without losing the reader's place: the line after it is
    // still imported, as row 1.
    ASSERT_EQ(t.row_count(), 2);
    std::string s;
    EXPECT_EQ(t.cell_text_get(s, 0, 0).size(), size_t(10 * 1024 * 1024));
    EXPECT_EQ(t.cell_text_get(s, 1, 0), "last");
}

// ===== Copying and pasting rows =====

TEST_F(CsvTest, CopyRowText)
{
    t.column_add("Back\\slash", 0, 0);
    t.column_add("Password", TABLE_COLUMN_PASSWORD, 0);
    t.column_add("Plain", 0, 0);
    t.rows_append(2, 0, 0);
    t.cell_text_set(0, 0, "c:\\dir");
    t.cell_text_set(0, 1, "secret");
    t.cell_text_set(0, 2, "a,b");
    // No current row and two rows: nothing.
    EXPECT_EQ(utf8(t.rows_copy_text()), "");
    t.current_cell_set(0, 0, TableControl::CURRENT_NO_EDIT);
    // A backslash is doubled in the title line but not in the cells. The password column keeps its
    // title while its text is left out, so "secret" does not reach the copied text and the field
    // count still matches the titles.
    EXPECT_EQ(utf8(t.rows_copy_text()), "Back\\\\slash,Password,Plain\r\nc:\\dir,,\"a,b\"\r\n");
}

TEST_F(CsvTest, PasteRows)
{
    t.column_add("Back\\slash", 0, 0);
    t.column_add("B", 0, 0);
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "x\\y");
    t.cell_text_set(0, 1, "1");
    t.current_cell_set(0, 0, TableControl::CURRENT_NO_EDIT);
    const std::u16string copied = t.rows_copy_text();
    EXPECT_EQ(utf8(copied), "Back\\\\slash,B\r\nx\\y,1\r\n");
    joined();
    // The title line is not pasted as a row, and the new row goes after the existing one. The
    // cell's single backslash comes back unchanged, so copying and pasting reverse each other.
    EXPECT_TRUE(t.rows_paste_text(copied));
    EXPECT_EQ(cells(), "x\\y,1;x\\y,1");
    // The first number equals the row count before the paste, 1, just as the import into an empty
    // table reported 0.
    EXPECT_NE(joined().find("window.count 1,9,0"), std::string::npos);
    // One field too few: refused, nothing changes.
    EXPECT_FALSE(t.rows_paste_text(u"Only\r\nrow\r\n"));
    EXPECT_EQ(t.row_count(), 2);
    expect_balanced();
}

} // namespace
} // namespace kx
