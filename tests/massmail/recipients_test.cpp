// Recipient sources: plain files and files with a header line, their
// encodings, the check before a run, the address book as a source, and
// hostile files. Fixtures come from python3's csv module and iconv.

#include "massmail_test_support.h"

#include "core/text/kx_codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace massmail_test;

namespace {

using Strs = std::vector<std::string>;

// Feeds recipient lists to a send operation and checks which addresses and column values come
// back. The fixture gives a test its own temporary directory and an operation whose log is
// collected, and its helpers write plain, csv or UTF-16 input there. Most tests follow the order
// of a run: set recipient_files and simple_merge, run recipient_files_check, add
// recipient_file_names as sources, rewind, then call recipient_next until it returns false. The
// column values sit in op.simple_merge_columns and change with the record, so they must be copied
// during the walk. The address book tests replace the reading of contacts instead of using files.
class Recipients : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/recipients_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Collecting has to be on before a test runs, because several tests search
        // op.log.collected for what the walk logged.
        op.log.collect();
    }
    void TearDown() override
    {
        // Removes whatever files the test left. The quotes are enough for the shell because the
        // path comes from the fixed pattern above plus the letters and digits mkdtemp puts in.
        const std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = path(name);
        // Writes the bytes exactly as given, including NULs and lone line feeds, since the whole
        // string is streamed and not a C string. The stream is closed when the function returns,
        // so the file is complete before a test reads it.
        std::ofstream f(p, std::ios::binary);
        f << bytes;
        return p;
    }

    // The rows written by python3's csv writer (UTF-8, CR LF line ends).
    std::string csv_file(const std::string& name, const std::string& rows_literal) const
    {
        const std::string p = path(name);
        // The program is passed between single quotes, so rows_literal must use double quotes for
        // its strings and may not contain a single quote. Backslash escapes in it reach Python
        // untouched. newline="" keeps Python from translating the CR LF that the csv writer puts
        // out itself.
        std::string cmd = "python3 -c 'import csv,sys\nw=csv.writer(open(sys.argv[1],\"w\",newline=\"\",encoding=\"utf-8\"))\n";
        cmd += "w.writerows(" + rows_literal + ")' '" + p + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return p;
    }

    // The UTF-8 file converted by iconv to UTF-16 of that order, behind its mark.
    std::string utf16_file(const std::string& from, const std::string& name, bool big_endian) const
    {
        const std::string p = path(name);
        // Octal escapes for the shell's printf: \376\377 is FE FF for big endian, \377\376 is FF
        // FE for little endian. The mark is written by hand because iconv adds none when the
        // target names its byte order.
        const std::string mark = big_endian ? "\\376\\377" : "\\377\\376";
        std::string cmd = "{ printf '" + mark + "'; iconv -f UTF-8 -t ";
        cmd += big_endian ? "UTF-16BE" : "UTF-16LE";
        cmd += " '" + from + "'; } > '" + p + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return p;
    }

    // Checks the files as before a run, then walks every recipient.
    Strs walk(const std::string& files, const std::string& column = "")
    {
        op.recipient_files = mm_string(files);
        op.simple_merge = mm_string(column);
        EXPECT_TRUE(op.recipient_files_check()) << mm_text(op.log.error_text);
        // The check leaves the file names it found in recipient_file_names, and they become
        // sources here. A test that walks a second file on the same operation calls
        // recipient_sources_clear first, so that the earlier file is not walked again.
        op.recipient_files_add(op.recipient_file_names);
        op.recipient_sources_rewind();
        return walk_sources();
    }

    // Pulls recipients from the sources as they stand, so the caller must have rewound them.
    // Returns the addresses in order and, if values is given, adds one row of column texts per
    // address, which keeps both lists at the same length.
    Strs walk_sources(std::vector<std::vector<std::string>>* values = nullptr)
    {
        Strs out;
        kx::String a, w;
        // The guard turns a walk that would not end into a wrong result after 100,000 recipients
        // instead of a hanging test.
        for (int guard = 0; guard < 100000 && op.recipient_next(a, w, nullptr); ++guard) {
            out.push_back(mm_text(a));
            // The UTF-16 form says the same.
            kx::String back;
            (void)kx::wide_string_to_multibyte(w, back, kx::ANSI_CODEPAGE, "?", 0);
            // Characters the ANSI code page lacks become "?" in this conversion, so the two forms
            // are compared after the same loss and not as full Unicode text.
            EXPECT_EQ(mm_text(back), mm_text(a));
            if (values) {
                // The texts are copied now because the next record puts new values into the same
                // columns. Two addresses from one field therefore give two equal rows.
                std::vector<std::string> row;
                for (int i = 0; i < op.simple_merge_columns.count; ++i)
                    row.push_back(mm_text(op.simple_merge_columns.at(i)->value.as_string()));
                values->push_back(row);
            }
        }
        return out;
    }

    std::string error() const { return mm_text(op.log.error_text); }

    std::string dir;
    CountingOperation op;
};

TEST_F(Recipients, PlainLinesGiveTheirAddressesInOrder)
{
    // Line breaks, commas and semicolons all separate addresses, and a bare LF ends a line as well
    // as CR LF does. The line without an address and the blank lines yield nothing, which leaves
    // five recipients from the seven lines.
    const std::string f = write("plain.txt", "one@example.com\r\ntwo@example.com, three@example.com\r\n"
                                             "no address here\r\n\r\n\n\r\nfour@example.com;five@example.com\n");
    EXPECT_EQ(walk(f), Strs({"one@example.com", "two@example.com", "three@example.com", "four@example.com",
                              "five@example.com"}));
    EXPECT_FALSE(op.log_recipient_data);
}

TEST_F(Recipients, PlainFileInEveryEncodingGivesTheSameAddresses)
{
    const std::string body = "r\xC3\xA9mi@example.com\r\nb@example.com,\"Quoted, Name\" <c@example.com>\r\n";
    // Written without a mark because it is the input for iconv; a mark here would be converted too
    // and end up behind the one utf16_file writes.
    const std::string utf8 = write("a.txt", body);
    // The marked UTF-8 file sets the result that both UTF-16 files must match. Its first address
    // holds C3 A9, two bytes in UTF-8, which come back as the single byte E9.
    const Strs expected = walk(write("marked.txt", "\xEF\xBB\xBF" + body));
    EXPECT_EQ(op.recipient_encoding, 4);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "r\xE9mi@example.com") << "the 8-bit form in the ANSI code page";
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "UTF-16 BE" : "UTF-16 LE");
        op.recipient_sources_clear();
        EXPECT_EQ(walk(utf16_file(utf8, big ? "be.txt" : "le.txt", big)), expected);
        EXPECT_EQ(op.recipient_encoding, big ? 3 : 2);
    }
}

TEST_F(Recipients, HeaderColumnsTakeTheirTypes)
{
    // A letter in braces sets the type of a column and is cut from its name: Name{d} becomes Name
    // with type 14, Active{b} gives 1 and Score{n} gives 11. A bare name such as Email gets 12.
    const std::string f =
        csv_file("typed.csv", "[[\"Email\",\"Name{d}\",\"Active{b}\",\"Score{n}\"],[\"a@example.com\",\"1/2/2024\",\"1\",\"3.5\"]]");
    std::vector<std::vector<std::string>> values;
    op.recipient_files = mm_string(f);
    op.simple_merge = mm_string("Email");
    ASSERT_TRUE(op.recipient_files_check()) << error();
    op.recipient_files_add(op.recipient_file_names);
    op.recipient_sources_rewind();
    op.records_examined = 0; // the check read the first record too
    EXPECT_EQ(walk_sources(&values), Strs({"a@example.com"}));
    ASSERT_EQ(op.simple_merge_columns.count, 4);
    const struct {
        const char* name;
        int type;
    } expected[] = {{"Email", 12}, {"Name", 14}, {"Active", 1}, {"Score", 11}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mm_text(op.simple_merge_columns.at(i)->name), expected[i].name);
        EXPECT_EQ(op.simple_merge_columns.at(i)->type, expected[i].type);
        // The value carries the same number as its column, so the field was converted to the
        // column's type and not just kept as text.
        EXPECT_EQ(op.simple_merge_columns.at(i)->value.tag, expected[i].type) << expected[i].name;
    }
    EXPECT_EQ(op.recipient_column_index, 0);
    EXPECT_FALSE(op.recipient_column_missing);
    ASSERT_NE(op.simple_merge_column_find(mm_string("Score")), nullptr);
    EXPECT_EQ(op.simple_merge_column_find(mm_string("score")), nullptr) << "names match with their case";
    EXPECT_EQ(op.records_examined, 1);
}

TEST_F(Recipients, TheCheckNamesWhatIsWrongWithTheHeaders)
{
    const struct {
        const char* note;
        std::vector<std::string> files; // python literals of the rows
        std::string error;              // what the error text begins with
        bool second_path;               // the text ends with the second file's path
    } rows[] = {
        {"no recipient column",
         {"[[\"Name\",\"Active{b}\"],[\"x\",\"1\"]]"},
         "The Vavezi-Dizez column 'Email' is not present on the first line.\r\n\r\nColumns:  Name, Active",
         false},
        {"a name twice",
         {"[[\"Email\",\"Name\",\"Name\"],[\"a@example.com\",\"x\",\"y\"]]"},
         "The Vavezi-Dizez column \"Name\" appears more than once.",
         false},
        {"headers differing in case",
         {"[[\"Email\",\"Name\"],[\"a@example.com\",\"x\"]]", "[[\"Email\",\"name\"],[\"b@example.com\",\"y\"]]"},
         "Error - Simple Merge Columns do not match.  The first line of each Recipient File must be identical."
         "  File with problem:  ",
         true},
        {"headers differing in type",
         {"[[\"Email\",\"Score\"],[\"a@example.com\",\"1\"]]", "[[\"Email\",\"Score{n}\"],[\"b@example.com\",\"2\"]]"},
         "Error - Simple Merge Columns do not match.",
         true},
    };
    // Counts across the rows of the table, so that no file name is used twice in the directory
    // they share.
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        std::string files_text, last;
        for (const auto& rows_literal : r.files) {
            last = csv_file("h" + std::to_string(n++) + ".csv", rows_literal);
            // The specification joins paths with semicolons. After the loop, last holds the path
            // of the final file, which is the one the mismatch errors must name.
            files_text += (files_text.empty() ? "" : ";") + last;
        }
        // Puts one source in place first, so before is 1. With an empty list the comparison below
        // could not tell a check that restores the sources from one that drops them.
        op.recipient_text_add(mm_string("kept@example.com"));
        const int before = op.sources.count;
        op.recipient_files = mm_string(files_text);
        op.simple_merge = mm_string("Email");
        EXPECT_FALSE(op.recipient_files_check());
        EXPECT_EQ(op.log.error_part, 39);
        // rfind with position 0 can match only at the start, so this tests for a prefix; what
        // follows the expected text is left open.
        EXPECT_EQ(error().rfind(r.error, 0), 0u) << error();
        if (r.second_path) {
            EXPECT_NE(error().find("  File with problem:  " + last), std::string::npos) << error();
        }
        EXPECT_EQ(op.sources.count, before) << "the check cuts the sources back";
        op.recipient_sources_clear();
    }
}

TEST_F(Recipients, TrackingColumnsMustExist)
{
    const std::string f = csv_file("t.csv", "[[\"Email\",\"Name\"],[\"a@example.com\",\"x\"]]");
    op.recipient_files = mm_string(f);
    op.simple_merge = mm_string("Email");
    op.tracking_name_column = mm_string("Name");
    // The Name column exists and Company does not, so the first check gets past the name and stops
    // at the company with part 90.
    op.tracking_company_column = mm_string("Company");
    EXPECT_FALSE(op.recipient_files_check());
    EXPECT_EQ(op.log.error_part, 90);
    EXPECT_EQ(error().rfind("The Tracking Recipient Company column \"Company\" does not exist.", 0), 0u) << error();
    // Now both columns are missing and part 89 is reported, which shows that the name is checked
    // before the company.
    op.tracking_name_column = mm_string("Nobody");
    EXPECT_FALSE(op.recipient_files_check());
    EXPECT_EQ(op.log.error_part, 89);
}

TEST_F(Recipients, SeveralAddressesInOneFieldShareTheRecord)
{
    const std::string f = csv_file("multi.csv", "[[\"Email\",\"City\"],[\"a@example.com;b@example.com\",\"Oslo\"],"
                                                 "[\"c@example.com\",\"Rome\"]]");
    std::vector<std::vector<std::string>> values;
    op.recipient_files = mm_string(f);
    op.simple_merge = mm_string("Email");
    ASSERT_TRUE(op.recipient_files_check()) << error();
    op.recipient_files_add(op.recipient_file_names);
    op.recipient_sources_rewind();
    EXPECT_EQ(walk_sources(&values), Strs({"a@example.com", "b@example.com", "c@example.com"}));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0][1], "Oslo");
    EXPECT_EQ(values[1][1], "Oslo");
    EXPECT_EQ(values[2][1], "Rome");
}

TEST_F(Recipients, AQuotedLineBreakStaysInItsRecord)
{
    // Python turns the escapes into a real CR LF inside the field, and the csv writer quotes it.
    // The record then covers two lines of the file, and a reader that split at line breaks first
    // would lose the Tag column.
    const std::string f = csv_file("nl.csv", "[[\"Email\",\"Address\",\"Tag\"],"
                                              "[\"a@example.com\",\"1 Main St\\r\\nSpringfield\",\"t1\"],"
                                              "[\"b@example.com\",\"x\",\"t2\"]]");
    std::vector<std::vector<std::string>> values;
    op.recipient_files = mm_string(f);
    op.simple_merge = mm_string("Email");
    ASSERT_TRUE(op.recipient_files_check()) << error();
    op.recipient_files_add(op.recipient_file_names);
    op.recipient_sources_rewind();
    EXPECT_EQ(walk_sources(&values), Strs({"a@example.com", "b@example.com"}));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0][1], "1 Main St\r\nSpringfield");
    EXPECT_EQ(values[0][2], "t1");
}

TEST_F(Recipients, Utf16HeaderFilesAgreeInBothOrders)
{
    // Two names test the code page: U+00EB fits and becomes the byte EB, while U+0416 does not and
    // becomes "?". The second record also holds two addresses, so the walk gives three rows.
    const std::string utf8 = csv_file("u.csv", "[[\"Email\",\"Name\"],[\"a@example.com\",\"Zo\\u00eb\"],"
                                                "[\"b@example.com;c@example.com\",\"\\u0416\"]]");
    std::vector<std::vector<std::string>> le, be;
    Email message;
    for (const bool big : {false, true}) {
        op.recipient_sources_clear();
        op.recipient_files = mm_string(utf16_file(utf8, big ? "ube.csv" : "ule.csv", big));
        op.simple_merge = mm_string("Email");
        ASSERT_TRUE(op.recipient_files_check()) << error();
        op.recipient_files_add(op.recipient_file_names);
        op.recipient_sources_rewind();
        EXPECT_EQ(walk_sources(big ? &be : &le), Strs({"a@example.com", "b@example.com", "c@example.com"}));
    }
    EXPECT_EQ(le, be);
    ASSERT_EQ(le.size(), 3u);
    EXPECT_EQ(le[0][1], "Zo\xEB");
    EXPECT_EQ(le[1][1], "?") << "what the ANSI code page cannot hold";
    // The walk ended on the second record and its values are still in the columns. value_utf8
    // keeps the character as D0 96 although the 8-bit text of the same column shows "?".
    EXPECT_EQ(mm_text(op.simple_merge_columns.at(1)->value_utf8), "\xD0\x96");
    // A message receives the record's merge data.
    op.recipient_sources_rewind();
    kx::String a, w;
    ASSERT_TRUE(op.recipient_next(a, w, &message));
    ASSERT_EQ(message.merge_names.count, 2);
    EXPECT_EQ(mm_text(*message.merge_names.at(1)), "Name");
    ASSERT_GE(message.merge_texts.count, 2);
    // After the rewind the first record is read again, and the message gets its name as UTF-16
    // text.
    EXPECT_EQ(mm_text(*message.merge_texts.at(1)), mm_text(mm_wide(u"Zo\u00eb")));
}

TEST_F(Recipients, AFileThatCannotBeOpenedIsLoggedAndSkipped)
{
    const std::string good = write("good.txt", "a@example.com\r\n");
    // The files are added directly, without recipient_files_check, so the missing one is met
    // during the walk. The walk logs it and goes on to the next source.
    op.recipient_file_add(mm_string(path("missing.txt")));
    op.recipient_file_add(mm_string(good));
    op.recipient_sources_rewind();
    EXPECT_EQ(walk_sources(), Strs({"a@example.com"}));
    EXPECT_NE(mm_text(op.log.collected).find("\r\nFailed to open recipient file \"" + path("missing.txt") + "\": "),
              std::string::npos)
        << mm_text(op.log.collected);
}

TEST_F(Recipients, OpeningIsLoggedOnlyAfterTheValidation)
{
    const std::string f = write("log.txt", "a@example.com\r\n");
    // Set by hand here, as no validation runs in this test.
    op.validated = true;
    op.recipient_file_add(mm_string(f));
    op.recipient_sources_rewind();
    EXPECT_EQ(walk_sources(), Strs({"a@example.com"}));
    // The size is that of the file: 13 characters for the address and 2 for CR LF make 15 bytes.
    EXPECT_NE(mm_text(op.log.collected).find("Opening Recipient File: " + f + " (ASCII, 15 bytes)\r\n"),
              std::string::npos)
        << mm_text(op.log.collected);
    kx::String current;
    EXPECT_FALSE(op.recipient_file_current(current)) << "the walk is over";
}

TEST_F(Recipients, AnEmptySpecificationPassesWithoutColumns)
{
    // Starts out true so that the check has to switch it off; starting from false would prove
    // nothing.
    op.log_recipient_data = true;
    op.recipient_files = mm_string("");
    EXPECT_TRUE(op.recipient_files_check());
    EXPECT_FALSE(op.log_recipient_data);
    // One entry is a pattern that matches no file and the other a plain path that does not exist.
    // Together they make the check fail with part 24.
    op.recipient_files = mm_string(path("nothing-*.txt") + ";" + path("absent.txt"));
    EXPECT_FALSE(op.recipient_files_check());
    EXPECT_EQ(op.log.error_part, 24);
    EXPECT_EQ(error().rfind("Error in Recipient File specification:\r\n\r\n", 0), 0u) << error();
}

TEST_F(Recipients, TextSourcesAndTheirListText)
{
    op.recipient_text_add(mm_string(" \r\n\t"));
    EXPECT_EQ(op.sources.count, 0) << "blank texts are no source";
    op.recipient_text_add(mm_string("x@example.com, junk; \"Y\" <y@example.com>\r\nz@example.com"));
    op.recipient_file_add(mm_string(write("f.txt", "file@example.com\r\n")));
    kx::Var list;
    op.recipient_list_text(list);
    EXPECT_EQ(mm_text(list.as_string()), "x@example.com; y@example.com; z@example.com");
    op.recipient_sources_rewind();
    EXPECT_EQ(walk_sources(), Strs({"x@example.com", "\"Y\" <y@example.com>", "z@example.com", "file@example.com"}));
    op.database_source = true;
    kx::Var none;
    op.recipient_list_text(none);
    EXPECT_EQ(mm_text(none.as_string()), "") << "nothing when a database holds the recipients";
}

// Supplies the contacts from book, so a test decides what the address book holds. answer is the
// status of the read: 0 lets the load go on, and another value is handed back by
// address_book_recipients_load.
class AddressBookOperation : public CountingOperation {
public:
    Vector<MapiContact> book;
    int32_t answer = 0;
    int32_t address_book_read(Vector<MapiContact>& contacts) override
    {
        contacts = book;
        return answer;
    }
};

TEST(RecipientAddressBook, ComplexModeGivesTheHeaderAndTheValidContacts)
{
    AddressBookOperation op;
    MapiContact bad, good;
    bad.email = mm_wide(u"not an address");
    bad.full_name = mm_wide(u"Bad");
    good.email = mm_wide(u"good@example.com");
    good.full_name = mm_wide(u"Good, Person");
    good.company = mm_wide(u"Acme");
    op.book.add(bad);
    op.book.add(good);
    // Mode 2 writes a header line and one record per contact with a valid address. The load sets
    // simple_merge to the header's address column itself.
    op.address_book_mode = 2;
    op.recipient_files = mm_string("old.txt");
    ASSERT_EQ(op.address_book_recipients_load(), 0);
    EXPECT_EQ(mm_text(op.simple_merge), "email");
    EXPECT_EQ(mm_text(op.recipient_files), "") << "the sources were cleared";
    ASSERT_EQ(op.sources.count, 1);
    const std::string text = mm_text(op.sources.at(0)->text);
    EXPECT_EQ(text.rfind(std::string("\xEF\xBB\xBF") + mapi_recipient_header + "\r\n", 0), 0u);
    // Two line ends mean the header and one contact: the contact whose address is not valid was
    // dropped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    op.recipient_sources_rewind();
    kx::String a, w;
    ASSERT_TRUE(op.recipient_next(a, w, nullptr));
    EXPECT_EQ(mm_text(a), "good@example.com");
    EXPECT_EQ(op.simple_merge_columns.count, 34);
    // The name contains a comma, so it comes back whole only if the source text quotes the field.
    EXPECT_EQ(mm_text(op.simple_merge_column_find(mm_string("full_name"))->value.as_string()), "Good, Person");
    EXPECT_FALSE(op.recipient_next(a, w, nullptr));
}

TEST(RecipientAddressBook, SimpleModeWritesOneLinePerContact)
{
    AddressBookOperation op;
    MapiContact named, plain, none;
    named.email = mm_wide(u"n@example.com");
    named.full_name = mm_wide(u"Ann Lee");
    named.company = mm_wide(u"Acme");
    plain.email = mm_wide(u"p@example.com");
    op.book.add(named);
    op.book.add(plain);
    op.book.add(none);
    op.address_book_mode = 1;
    ASSERT_EQ(op.address_book_recipients_load(), 0);
    ASSERT_EQ(op.sources.count, 1);
    // The third contact has no address, yet it leaves an empty line, unlike in mode 2 where an
    // invalid contact is dropped. The name and the company are written only where the contact has
    // them.
    EXPECT_EQ(mm_text(op.sources.at(0)->text),
              "\xEF\xBB\xBF\"Ann Lee\" <n@example.com> (Acme)\r\np@example.com\r\n\r\n");
    AddressBookOperation empty;
    // A read that succeeds but brings no contacts gives 10. With answer at 61 the book is still
    // empty, so the status of the read is reported ahead of the empty book.
    EXPECT_EQ(empty.address_book_recipients_load(), 10);
    empty.answer = 61;
    EXPECT_EQ(empty.address_book_recipients_load(), 61) << "the read's own error";
}

TEST(RecipientColumns, Differs)
{
    auto list = [](std::initializer_list<std::pair<int, const char*>> cols) {
        Vector<SimpleMergeColumn> v;
        for (const auto& [type, name] : cols) {
            SimpleMergeColumn c;
            c.type = type;
            c.name = mm_string(name);
            v.add(c);
        }
        return v;
    };
    const struct {
        const char* note;
        Vector<SimpleMergeColumn> a, b;
        bool differ;
    } rows[] = {
        {"two empty lists", list({}), list({}), false},
        {"the same columns", list({{12, "Email"}, {11, "Score"}}), list({{12, "Email"}, {11, "Score"}}), false},
        {"another order", list({{12, "Email"}, {12, "Name"}}), list({{12, "Name"}, {12, "Email"}}), true},
        {"case", list({{12, "Email"}}), list({{12, "email"}}), true},
        {"type", list({{12, "Score"}}), list({{11, "Score"}}), true},
        {"count", list({{12, "Email"}}), list({{12, "Email"}, {12, "Name"}}), true},
        {"a prefix", list({{12, "Name"}}), list({{12, "Names"}}), true},
    };
    // Compares in both directions, because a comparison that ran over the first list alone would
    // miss an extra column in the second, as in the "count" row.
    for (const auto& r : rows) {
        EXPECT_EQ(differs(r.a, r.b), r.differ) << r.note;
        EXPECT_EQ(differs(r.b, r.a), r.differ) << r.note;
    }
}

TEST_F(Recipients, HostileFilesGiveErrorsOrRecipientsNeverACrash)
{
    // Makes a header of 10,001 columns, while the record below it fills just the first.
    std::string wide_header = "Email";
    for (int i = 0; i < 10000; ++i)
        wide_header += ",c" + std::to_string(i);
    const struct {
        const char* note;
        std::string bytes;
        const char* column;
    } rows[] = {
        {"NULs", std::string("a@example.com\0b@example.com\r\n\0\0\0", 33), ""},
        {"NULs with columns", std::string("Email\r\na@exa\0mple.com\r\n", 23), "Email"},
        {"odd UTF-16", std::string("\xFF\xFE" "a\0@\0b\0.\0c\0\r", 13), ""},
        {"lone surrogates", std::string("\xFF\xFE\x00\xD8" "a\0@\0b\0\x00\xDC\r\0\n\0", 16), ""},
        {"unterminated quote", "Email,Name\r\n\"a@example.com,\"x\r\nb@example.com,y\r\n", "Email"},
        {"a 10 MB field", "Email,Big\r\na@example.com," + std::string(10 * 1024 * 1024, 'x') + "\r\n", "Email"},
        {"10,000 columns", wide_header + "\r\na@example.com\r\n", "Email"},
        {"only a mark", "\xEF\xBB\xBF", "Email"},
        {"a mark and breaks", "\xFE\xFF\0\r\0\n", ""},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        op.recipient_sources_clear();
        op.recipient_files = mm_string(write("hostile" + std::to_string(n++), r.bytes));
        op.simple_merge = mm_string(r.column);
        // Either outcome is accepted for these inputs. A file that passes must be walked to its
        // end or to the guard's limit, and one that is refused must leave an error text.
        if (op.recipient_files_check()) {
            op.recipient_files_add(op.recipient_file_names);
            op.recipient_sources_rewind();
            (void)walk_sources();
        } else {
            EXPECT_FALSE(error().empty());
        }
    }
}

} // namespace
