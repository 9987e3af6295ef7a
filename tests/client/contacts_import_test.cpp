// The contact CSV reader against files another program wrote: python3's
// csv module, in UTF-8 and (through iconv) in UTF-16, with each separator
// the reader detects; the export read back by the same module.

#include "client/contacts/address_book.h"
#include "client/contacts/contact_editing.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make_w;
using string_test::text;
using test_world::ustr;

namespace {

// Answers the import's windows as a user who accepts everything would.
class AcceptingUi : public ContactStoreUi {
public:
    // One entry for each result window, so its size also shows that a load reports exactly once.
    std::vector<std::string> results;
    int resets = 0;
    void error_show(const char*) override {}
    // Accepts the map without changing it, so the columns stay as the reader itself assigned them.
    bool field_map_edit(Vector<int, true>&, const Vector<String, false>&, int) override { return true; }
    bool reset_confirm() override
    {
        // Counted because only the reset mode is expected to ask, and only once.
        ++resets;
        return true;
    }
    void import_result_show(int total, int added, int updated) override
    {
        // Keeps the finished sentence and not the three numbers, so the tests cover its wording
        // along with the counts.
        results.push_back(text(import_result_text(total, added, updated)));
    }
};

// The rows python writes: the columns by alias, in mixed case, a key used
// as a column name, birth parts, an eight-digit birthday, gender 2, a
// two-line street and a record with only an e-mail address.
const char* const k_writer =
    "import csv,sys\n"
    "seps={'comma':',','tab':'\\t','semicolon':';','bar':'|'}\n"
    "rows=[['name','FIRST NAME','e-mail','Email','Birth Year','Birth Month','Birth Day','Birthday','Gender',\n"
    "       'Home Street 2','Home Street','Hobby','job TITLE'],\n"
    "      ['Ann Lee','Ann','ann@example.com','keyed','1970','5','9','','2','old','1 Main St\\r\\nFlat 2','Chess',\n"
    "       'Boss, \"big\"'],\n"
    "      ['Bob','Bob','bob@example.com','','','','','19800102','1','','','',''],\n"
    "      ['','','only@example.com','','','','','','','','','',''],\n"
    "      ['\\u00c9mile \\u5f20','','','','','','','','','','','','']]\n"
    "for name in sys.argv[2:]:\n"
    "    with open(sys.argv[1]+name+'.csv','w',encoding='utf-8',newline='') as f:\n"
    "        csv.writer(f,delimiter=seps[name],quoting=csv.QUOTE_MINIMAL).writerows(rows)\n";

// Gives each test its own directory and an empty book, and writes the python script there before
// the test body runs. The script takes a path prefix, which must end in a slash, and then the
// names of the separators; it writes one file for each.
class ContactsImportTest : public ::testing::Test {
protected:
    ClientWorld world;
    AddressBook book;
    std::string py;

    void SetUp() override
    {
        py = world.root + "/write.py";
        bytes_put(py, k_writer);
    }
    // Returns void because ASSERT_TRUE leaves the function by a plain return. The binary mode
    // writes the bytes unchanged.
    static void bytes_put(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::u16string field(int contact, int index) const { return ustr(book.at(contact)->field_get_w(index)); }
};

TEST_F(ContactsImportTest, ReadsWhatPythonWrites)
{
    struct Row {
        const char* separator;
        const char* encoding; // iconv's name of the file's encoding; empty: python's UTF-8
    } rows[] = {
        {"comma", ""}, {"tab", ""}, {"semicolon", ""}, {"bar", ""},
        {"comma", "UTF-16"}, {"tab", "UTF-16LE"}, {"semicolon", "UTF-16"}, {"bar", "UTF-16"},
    };
    (void)test_support::command_output("python3 '" + py + "' '" + world.root + "/' comma tab semicolon bar");
    // Python has written its four files once, before the loop; the UTF-16 rows convert these and
    // do not run the script again.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.separator) + " " + r.encoding);
        std::string path = world.root + "/" + r.separator + ".csv";
        if (*r.encoding) {
            const std::string wide = world.root + "/in16.csv";
            // UTF-16LE writes no mark of its own: the reader needs one.
            const std::string mark = std::string(r.encoding) == "UTF-16LE" ? "printf '\\377\\376'; " : "";
            // The braces join the mark and iconv's output into one stream, so that a single
            // redirection puts both into the file in this order.
            std::string command = "{ " + mark + "iconv -f UTF-8 -t ";
            command += r.encoding;
            command += " '" + path + "'; } > '" + wide + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            path = wide;
        }
        // The duplicate mode appends to what is there, so without this the count would grow by
        // four with each row.
        book.clear();
        AcceptingUi ui;
        ASSERT_TRUE(book.load(path.c_str(), true, CONTACT_MERGE_DUPLICATE, &ui, 0));
        ASSERT_EQ(book.count, 4);
        EXPECT_EQ(field(0, CONTACT_DISPLAY_NAME), u"Ann Lee");
        EXPECT_EQ(field(0, CONTACT_FIRST_NAME), u"Ann");
        EXPECT_EQ(field(0, CONTACT_EMAIL), u"ann@example.com");
        // Joined from the columns 1970, 5 and 9 as month, day and year, without leading zeros.
        EXPECT_EQ(field(0, CONTACT_BIRTHDAY), u"5/9/1970");
        EXPECT_EQ(field(0, CONTACT_GENDER), u"F");
        EXPECT_EQ(field(0, CONTACT_HOME_STREET1), u"1 Main St");
        // The street cell holds two lines. The second one goes to this field and wins over "old",
        // although that column stands further left.
        EXPECT_EQ(field(0, CONTACT_HOME_STREET2), u"Flat 2") << "the second line replaces the earlier column";
        EXPECT_EQ(field(0, 21), u"Boss, \"big\"");
        // "e-mail" is the column name that fills the address. A column headed with the schema's
        // own key, "Email", is not taken for it and is kept as a custom field.
        EXPECT_EQ(field(0, CONTACT_CUSTOM_FIELDS), u"Field,Value\r\nEmail,keyed\r\nHobby,Chess\r\n");
        // The eight digits 19800102 are year, month and day; unlike the joined parts, the result
        // keeps its zeros.
        EXPECT_EQ(field(1, CONTACT_BIRTHDAY), u"01/02/1980");
        EXPECT_EQ(field(1, CONTACT_GENDER), u"M");
        // Bob's cells under "Email" and "Hobby" are empty, and empty cells leave no records.
        EXPECT_EQ(field(1, CONTACT_CUSTOM_FIELDS), u"");
        // A record without a name takes its e-mail address as the display name.
        EXPECT_EQ(field(2, CONTACT_DISPLAY_NAME), u"only@example.com");
        EXPECT_EQ(field(3, CONTACT_DISPLAY_NAME), u"\u00C9mile \u5F20");
        ASSERT_EQ(ui.results.size(), 1u);
        EXPECT_EQ(ui.results[0], "4 contacts were successfully imported.");
    }
}

TEST_F(ContactsImportTest, MergesByModeWithItsSentence)
{
    const std::string path = world.root + "/comma.csv";
    (void)test_support::command_output("python3 '" + py + "' '" + world.root + "/' comma");
    AcceptingUi ui;
    ASSERT_TRUE(book.load(path.c_str(), true, CONTACT_MERGE_DUPLICATE, &ui, 0));
    // The changed case shows that the update matches names regardless of case and leaves the
    // stored spelling alone.
    book.at(0)->field_set(CONTACT_DISPLAY_NAME, make_w(u"ANN LEE"));
    book.at(0)->field_set(CONTACT_COMPANY, make_w(u"Acme"));

    // The rows work on the same book one after the other, so their order matters: 4 contacts and 1
    // new make 5, the duplicates add 4 to make 9, and the reset leaves just the 4 from the file.
    struct Row {
        int mode;
        int count, resets;
        const char* sentence;
    } rows[] = {
        // The nameless record is new each time: it is named after its address.
        {CONTACT_MERGE_UPDATE, 5, 0,
         "4 contacts were successfully imported.  3 of those were updates, 1 was new."},
        {CONTACT_MERGE_DUPLICATE, 9, 0, "4 contacts were successfully imported."},
        {CONTACT_MERGE_RESET, 4, 1, "4 contacts were successfully imported."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        ui.results.clear();
        ui.resets = 0;
        ASSERT_TRUE(book.load(path.c_str(), true, r.mode, &ui, 0));
        EXPECT_EQ(book.count, r.count);
        EXPECT_EQ(ui.resets, r.resets);
        ASSERT_EQ(ui.results.size(), 1u);
        EXPECT_EQ(ui.results[0], r.sentence);
        if (r.mode == CONTACT_MERGE_UPDATE) {
            EXPECT_EQ(field(0, CONTACT_DISPLAY_NAME), u"ANN LEE") << "updated in place";
            EXPECT_EQ(field(0, CONTACT_COMPANY), u"Acme") << "no Company column: kept";
        }
        if (r.mode == CONTACT_MERGE_DUPLICATE) {
            // Index 5 is the first contact added by this load. "ANN LEE" already holds the name
            // when case is ignored, so a number is appended.
            EXPECT_EQ(field(5, CONTACT_DISPLAY_NAME), u"Ann Lee2");
        }
    }
}

TEST_F(ContactsImportTest, SurvivesWhatOtherProgramsWrite)
{
    const std::string big(1 << 20, 'x');
    // The length is given because a C string would stop after the "A"; it takes in the zeros
    // inside the literal and the one that ends it.
    const std::string zeros("Name,Notes\r\nA\0B,x\0y\r\n", 22);
    struct Row {
        std::string bytes;
        bool read;
        int contacts; // -1: any number
        const char* note;
    } rows[] = {
        {"", false, 0, "empty"},
        {"\xEF\xBB\xBF", false, 0, "a mark alone"},
        {"\xFF\xFE", false, 0, "a UTF-16 mark alone"},
        {"\xFF\xFE" "N", false, 0, "an odd byte after the mark"},
        {"Name,Notes\r\nA,\"" + big + "\"\r\n", true, 1, "a field of 1 MB"},
        {zeros, true, 1, "zero bytes"},
        {"Name,Notes\r\nA,\"unterminated\r\nB,x\r\n", true, -1, "a quote never closed"},
        {"Name,Notes\r\nA,x\"y\"z\r\n\"B\"\"\",\"q\"tail\r\n", true, 2, "quotes inside fields"},
        {"\"\r\n", false, 0, "a header of one quote"},
        {std::string(300000, ','), false, 0, "a header of 300,001 empty columns"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        book.clear();
        // Without a user interface there is nobody to confirm the reset, and the load goes ahead.
        const bool read = contacts_read(book, string_test::make(r.bytes), false, CONTACT_MERGE_RESET, nullptr, 0);
        EXPECT_EQ(read, r.read);
        // For the quote that is never closed, the reader only has to return true; how many
        // contacts it makes of the rest is left open.
        if (r.contacts >= 0) {
            EXPECT_EQ(book.count, r.contacts);
        }
    }
}

TEST_F(ContactsImportTest, ExportIsReadBackWithEveryColumn)
{
    const std::string path = world.root + "/comma.csv";
    (void)test_support::command_output("python3 '" + py + "' '" + world.root + "/' comma");
    ASSERT_TRUE(book.load(path.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
    const std::string out = world.root + "/out.csv";
    ASSERT_TRUE(contacts_export_to(book, out.c_str()));
    const std::string reader = world.root + "/read.py";
    // "utf-8-sig" drops a leading mark, which would otherwise become part of the first column's
    // name, and the empty newline argument leaves line breaks inside quoted cells to the csv
    // module.
    bytes_put(reader, "import csv,sys,io\n"
                      "rows=list(csv.DictReader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                      "print(len(rows),len(rows[0]))\n"
                      "custom=list(csv.reader(io.StringIO(rows[0]['Custom'])))\n"
                      "print(custom)\n"
                      "print(rows[0]['Home Street 2']+'|'+rows[0]['Birthday']+'|'+rows[3]['E-mail Display Name'])\n");
    const std::vector<std::string> lines =
        test_support::text_lines(test_support::command_output("python3 '" + reader + "' '" + out + "'"));
    ASSERT_EQ(lines.size(), 3u);
    // Four contacts, with one column for each of the 55 schema fields, the empty ones included.
    EXPECT_EQ(lines[0], "4 55");
    // The custom cell is a CSV text of its own inside the outer one, so the script needs a second
    // reader to take it apart.
    EXPECT_EQ(lines[1], "[['Field', 'Value'], ['Email', 'keyed'], ['Hobby', 'Chess']]");
    EXPECT_EQ(lines[2], "Flat 2|5/9/1970|\xC3\x89mile \xE5\xBC\xA0");

    // Read back by the reader itself, custom fields and all.
    AddressBook again;
    ASSERT_TRUE(again.load(out.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
    ASSERT_EQ(again.count, 4);
    // Compares with the book that was exported, so a field lost or altered on the way out or back
    // shows up with its number.
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i)
        EXPECT_EQ(ustr(again.at(0)->field_get_w(i)), field(0, i)) << i;

    // /proc/version is a file and not a directory, so no path below it can be opened, whatever
    // rights the user has.
    EXPECT_FALSE(contacts_export_to(book, "/proc/version/contacts.csv")) << "a path that cannot be written";
}

} // namespace

namespace {

TEST(ContactsImportText, ReadsUtf8WithoutAMarkAndTheCodePageOtherwise)
{
    ClientWorld world;
    // The pairs of rows give the same name from different bytes. A lone \xFC or \x80 cannot begin
    // a UTF-8 character, so those texts are read as Windows-1252, where \x80 is the euro sign.
    struct Row {
        std::string text;
        const char16_t* name;
    } rows[] = {
        {"Name\r\nB\xC3\xBCro\r\n", u"B\u00FCro"},           // UTF-8, as today's programs write it
        {"Name\r\nB\xFCro\r\n", u"B\u00FCro"},               // Windows-1252: not valid UTF-8
        {"\xEF\xBB\xBFName\r\nB\xC3\xBCro\r\n", u"B\u00FCro"}, // UTF-8 with its mark
        {"Name\r\n\xE2\x82\xAC 5\r\n", u"\u20AC 5"},
        {"Name\r\n\x80 5\r\n", u"\u20AC 5"},
    };
    for (const Row& r : rows) {
        AddressBook book;
        ASSERT_TRUE(contacts_read(book, string_test::make(r.text), false, CONTACT_MERGE_RESET, nullptr, 0));
        ASSERT_EQ(book.count, 1);
        EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_DISPLAY_NAME)), r.name);
    }
}

} // namespace

namespace {

// The reader keeps its own index of the names; it must answer as the
// store's lookups do.
TEST(ContactsImportText, FindsAndNumbersNamesAsTheStoreDoes)
{
    ClientWorld world;
    AddressBook book;
    // The names are set up to collide: "Ann" and "ann" differ only in case, "Unknown" is the name
    // given to nameless records, and "Bob007" ends in a number with leading zeros.
    for (const char16_t* n : {u"\u00C9MILE", u"Ann", u"ann", u"Unknown", u"Bob007"})
        book.add_new()->field_set(CONTACT_DISPLAY_NAME, make_w(n));
    book.at(2)->field_set(CONTACT_COMPANY, make_w(u"second"));
    // The last record has neither name nor company and still makes a contact.
    const std::string csv = "Name,Company\r\n\xC3\xA9mile,Acme\r\nANN,Beta\r\nbob007,x\r\n,\r\n";
    ASSERT_TRUE(contacts_read(book, string_test::make(csv), false, CONTACT_MERGE_UPDATE, nullptr, 0));
    // Three records find their contacts at 0, 1 and 4; only the nameless one is added.
    ASSERT_EQ(book.count, 6);
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_COMPANY)), u"Acme") << "case folded beyond ASCII";
    EXPECT_EQ(ustr(book.at(1)->field_get_w(CONTACT_COMPANY)), u"Beta") << "the first of two matches";
    EXPECT_EQ(ustr(book.at(2)->field_get_w(CONTACT_COMPANY)), u"second");
    EXPECT_EQ(ustr(book.at(4)->field_get_w(CONTACT_COMPANY)), u"x");
    EXPECT_EQ(ustr(book.at(5)->field_get_w(CONTACT_DISPLAY_NAME)), u"Unknown3") << "Unknown2 is the contact itself";

    ASSERT_TRUE(contacts_read(book, string_test::make(csv), false, CONTACT_MERGE_DUPLICATE, nullptr, 0));
    ASSERT_EQ(book.count, 10);
    EXPECT_EQ(ustr(book.at(6)->field_get_w(CONTACT_DISPLAY_NAME)), u"\u00E9mile2");
    EXPECT_EQ(ustr(book.at(7)->field_get_w(CONTACT_DISPLAY_NAME)), u"ANN2");
    // A name that already ends in a number has it counted up with its width kept, 007 to 008,
    // where others get a 2 appended.
    EXPECT_EQ(ustr(book.at(8)->field_get_w(CONTACT_DISPLAY_NAME)), u"bob008");
    EXPECT_EQ(ustr(book.at(9)->field_get_w(CONTACT_DISPLAY_NAME)), u"Unknown4");
    // Each name has to lead back to its own contact, which shows that the new names are unique
    // without regard to case. The "ann" at 2 is the exception, as the search stops at the "Ann"
    // before it.
    for (int i = 0; i < book.count; ++i)
        EXPECT_EQ(book.find_by_name(book.at(i)->field_get_w(CONTACT_DISPLAY_NAME)), i == 2 ? 1 : i) << i;
}

} // namespace
