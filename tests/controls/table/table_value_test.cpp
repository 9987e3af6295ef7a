// A table's whole content as one value (a CSV text in three forms) and the
// keyed exchange of every cell as a setting of its own: the empty table,
// titles that match no column, the stop at a record of the wrong field
// count, check cells, byte-identical round trips, empty values left out
// and defaults on load, row ids, appended rows, and encrypted columns that
// never reach the record store or an INI file in the clear.

#include "tests/controls/base/installation_world.h"
#include "tests/controls/table/table_world.h"
#include "tests/support/test_world.h"

#include "core/streams/kx_stream.h"
#include "core/values/kx_serializer.h"
#include "files/store/kx_globfile.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kx {
namespace {

using namespace table_world;

// Checks that a table's content survives being turned into one CSV value or into separately keyed
// cells and read back. ValueTest sets up three columns, a text, a check and a number, and moves
// the value in and out as raw bytes so that comparisons are exact. KeyedTest adds an installation
// that can supply the cipher for encrypted columns. Stores opens a record store or an INI file for
// saving or loading, and close must follow each exchange before the file is read or opened again.
// Loading goes into a copy of the table whose rows are removed or replaced.
std::string bytes_of(const Var& v)
{
    // Reading from a copy leaves the caller's value as it was, whatever string_ref does to the Var
    // it is called on.
    Var copy = v;
    const String& s = copy.string_ref();
    // The length is passed along so that zero bytes inside the value are kept; a null pointer is
    // replaced because std::string must not be built from one.
    return std::string(s.data ? s.data : "", size_t(s.length));
}

std::string file_text(const std::string& path)
{
    // Binary mode keeps \r\n as it is on disk. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ValueTest : public TableTest {
public:
    void SetUp() override
    {
        // The base fixture has to be set up first, since the lines below already use its table.
        TableTest::SetUp();
        attach();
        t.value_mode = 1;
        t.column_add("Name", TABLE_COLUMN_MULTI_LINE, 0);
        t.check_column_add("On", 0, 0);
        t.column_add("Count", 0, 0);
        // The kind is set by index, so the number column must stay the third one added; the tests
        // rely on this order as well.
        t.columns[2].kind = TABLE_KIND_NUMBER;
    }
    std::string value()
    {
        Var v;
        t.value_get(v);
        return bytes_of(v);
    }
    void value_put(const std::string& bytes)
    {
        Var v;
        v.set_string_n(bytes.data(), int(bytes.size()));
        t.value_set(v);
    }
    // Cells are joined by commas and rows by semicolons, in storage order. A check cell reads as 1
    // or 0 and a blank number as nothing, so bob,,\r\n comes back as bob,0,.
    std::string cells()
    {
        std::string out;
        for (int r = 0; r < t.row_count(); ++r) {
            if (r)
                out += ';';
            for (int c = 0; c < t.column_count(); ++c) {
                std::string s;
                out += (c ? "," : "") + t.cell_text_get(s, r, c);
            }
        }
        return out;
    }
};

TEST_F(ValueTest, EmptyTableAndEmptyValue)
{
    // A table that has columns but no rows gives no title line either, just an empty value.
    EXPECT_EQ(value(), "");
    EXPECT_TRUE(t.is_default());
    t.rows_append(1, 0, 0);
    value_put("");
    EXPECT_EQ(t.row_count(), 0);
}

TEST_F(ValueTest, ReadingCases)
{
    const struct {
        const char* what;
        const char* value;
        // In the field-count case the titles set two fields; the record bob has one, so reading
        // ends there and the well-formed cid record after it is not taken. Columns without a title
        // in the value keep blank cells.
        const char* cells;
    } cases[] = {
        {"check X and numbers", "Name,On,Count\r\nann,X,3\r\nbob,,\r\n", "ann,1,3;bob,0,"},
        {"a title matching no column", "Name,Other,Count\r\nann,zz,3\r\n", "ann,0,3"},
        {"tab separated", "Name\tCount\r\nann\t4\r\n", "ann,0,4"},
        {"stops at the wrong field count", "Name,Count\r\nann,1\r\nbob\r\ncid,3\r\n", "ann,0,1"},
        {"UTF-8 titles without regard to case", "\xef\xbb\xbfname,COUNT\r\nann,5\r\n", "ann,0,5"},
        {"a byte-order mark alone", "\xef\xbb\xbf", ""},
    };
    for (const auto& c : cases) {
        // Each value replaces the rows of the case before it, which is why the lone byte-order
        // mark ends with no rows at all.
        value_put(c.value);
        EXPECT_EQ(cells(), c.cells) << c.what;
    }
}

TEST_F(ValueTest, RoundTripsAreByteIdentical)
{
    t.column_add_wide(u"Caf\u00e9", TABLE_COLUMN_WIDE, 0);
    t.rows_append(3, 0, 0);
    t.cell_text_set(0, 0, "two\r\nlines");
    t.cell_checked_set(0, 1, true);
    t.cell_int_set(0, 2, 42);
    t.cell_text_set(1, 0, "a \"quoted\", word");
    t.cell_text_set_w(1, 3, u"\u00e9t\u00e9");
    t.cell_text_set(2, 0, " blank ");
    t.row_hidden_set(2, true); // hidden rows are part of the value
    // Indexed by value_encoding. Form 0 writes the accented letter as the single byte E9, form 1
    // as UTF-8 after a byte-order mark. Cells with line ends, quotes or outer blanks are quoted,
    // and inner quotes are doubled. The null entry leaves form 2 to the round trip alone.
    const char* const expected[] = {
        "Name,On,Count,Caf\xe9\r\n\"two\r\nlines\",X,42,\r\n\"a \"\"quoted\"\", word\",,,\xe9t\xe9\r\n\" blank \",,,\r\n",
        "\xef\xbb\xbfName,On,Count,Caf\xc3\xa9\r\n\"two\r\nlines\",X,42,\r\n\"a \"\"quoted\"\", word\",,,\xc3\xa9t\xc3\xa9\r\n"
        "\" blank \",,,\r\n",
        nullptr,
    };
    for (int e = 0; e < 3; ++e) {
        t.value_encoding = e;
        Var first;
        t.value_get(first);
        if (expected[e]) {
            EXPECT_EQ(bytes_of(first), expected[e]) << e;
        }
        // The copy brings the columns and the encoding along, so the value is read and written
        // again under the same conditions.
        TableControl copy(t);
        copy.value_set(first);
        Var second;
        copy.value_get(second);
        EXPECT_EQ(bytes_of(second), bytes_of(first)) << e;
        EXPECT_EQ(copy.row_count(), 3) << e;
    }
}

// A record store of its own or an INI file, opened for one exchange.
class Stores {
public:
    explicit Stores(std::string folder) : dat(folder + "/table.dat"), ini(folder + "/table.ini") {}
    std::string dat, ini;
    // The serializer that open returns by reference is owned here, so the reference is valid only
    // until close.
    std::unique_ptr<GlobFile> glob;
    std::unique_ptr<IniSerializer> ini_s;
    Serializer& open(bool record_store, bool saving)
    {
        if (record_store) {
            glob = std::make_unique<GlobFile>();
            EXPECT_TRUE(glob->open_record(dat.c_str(), !saving, 0));
            return *glob;
        }
        ini_s = std::make_unique<IniSerializer>();
        ini_s->file = String::from_cstr(ini.c_str());
        ini_s->saving = saving ? 1 : 0;
        // The group has to be begun before any key is exchanged; saving and loading use the same
        // one.
        EXPECT_TRUE(ini_s->begin_group("Table"));
        return *ini_s;
    }
    void close()
    {
        if (glob) {
            // Only a store opened for saving is committed, and that has to happen before it is
            // closed.
            if (glob->saving) {
                EXPECT_TRUE(glob->commit());
            }
            EXPECT_TRUE(glob->close());
            glob.reset();
        }
        // The INI serializer needs no commit call; destroying it is enough before the file is read
        // back.
        ini_s.reset();
    }
};

class KeyedTest : public ValueTest {
public:
    TestInstallation install;
    void TearDown() override
    {
        // Runs for tests that never started the installation too, and before the base fixture
        // takes the table down.
        install.end();
        ValueTest::TearDown();
    }
};

TEST_F(KeyedTest, SkippedEmptiesTakeTheirDefaultOnLoad)
{
    // Row 1 has an empty name, which the save leaves out. On load the missing key takes this
    // default, so the cell comes back as nobody instead of empty.
    t.columns[0].default_text = "nobody";
    t.rows_append(2, 0, 0);
    t.cell_text_set(0, 0, "ann");
    t.cell_text_set(1, 0, "");
    t.cell_int_set(1, 2, 9);
    t.row_id_set(0, 70);
    t.row_id_set(1, 71);
    Stores st(test_world::temp_folder("keyed-"));
    for (bool record_store : {true, false}) {
        SCOPED_TRACE(record_store ? "record store" : "INI file");
        Serializer& s = st.open(record_store, true);
        // KEYED_ID in place of a column index exchanges the row's id under the given name.
        EXPECT_TRUE(t.keyed_exchange(s, TableControl::KEYED_SKIP_EMPTY, "Rows",
                                     {{0, "Name"}, {2, "Count"}, {TableControl::KEYED_ID, "Id"}}));
        st.close();

        TableControl back(t);
        back.parent_set(nullptr);
        // Without the copied rows, whatever is found below must have come from the store.
        back.rows_delete_all(0);
        Serializer& l = st.open(record_store, false);
        EXPECT_TRUE(back.keyed_exchange(l, 0, "Rows", {{0, "Name"}, {2, "Count"}, {TableControl::KEYED_ID, "Id"}}));
        st.close();
        ASSERT_EQ(back.row_count(), 2);
        std::string s0, s1, c1;
        EXPECT_EQ(back.cell_text_get(s0, 0, 0), "ann");
        EXPECT_EQ(back.cell_text_get(s1, 1, 0), "nobody");
        EXPECT_EQ(back.cell_text_get(c1, 1, 2), "9");
        EXPECT_EQ(back.row_id_get(1), 71u);

        // Appended after the rows there, the keys running from 0 again.
        Serializer& a = st.open(record_store, false);
        back.keyed_exchange(a, TableControl::KEYED_APPEND, "Rows", {{0, "Name"}});
        st.close();
        ASSERT_EQ(back.row_count(), 4);
        std::string s2;
        // Row 2 is the first appended row and gets the first stored name again, while rows 0 and 1
        // stay.
        EXPECT_EQ(back.cell_text_get(s2, 2, 0), "ann");
    }
}

// A table marked to store its value escaped keeps the value text's line
// ends out of the INI file and reads the same rows back.
TEST_F(KeyedTest, AnEscapedValueTextLeavesNoLineEndsInTheFile)
{
    t.value_mode = 1;
    t.settings_key_set("Rows");
    t.flags_set(CONTROL_VALUE_ESCAPED);
    t.rows_append(2, 0, 0);
    t.cell_text_set(0, 0, "two\r\nlines");
    t.cell_int_set(1, 2, 7);
    Var before;
    t.value_get(before);
    const std::string folder = test_world::temp_folder("keyed-esc-");
    Stores st(folder);
    ASSERT_TRUE(t.value_exchange(st.open(false, true)));
    st.close();
    const std::string file = file_text(st.ini);
    const size_t at = file.find("Rows=");
    ASSERT_NE(at, std::string::npos) << file;
    // The line ends at the file's own line end, after the whole value.
    const std::string line = file.substr(at, file.find_first_of("\r\n", at) - at);
    // This word follows the line end inside the first cell, so finding it on the same file line
    // shows that the break was escaped.
    EXPECT_NE(line.find("lines"), std::string::npos) << line;
    // The second record, with an empty name, an unchecked box and 7, shows the same for the line
    // end between records.
    EXPECT_NE(line.find(",,7"), std::string::npos) << line;

    TableControl copy(t);
    copy.row_count_set(0, 0, 0, 0);
    ASSERT_TRUE(copy.value_exchange(st.open(false, false)));
    st.close();
    Var after;
    copy.value_get(after);
    EXPECT_EQ(bytes_of(after), bytes_of(before));
    EXPECT_EQ(copy.row_count(), 2);
}

TEST_F(KeyedTest, EncryptedColumnsNeverInTheClear)
{
    install.start(std::string(112, '7').c_str(), "keyed-");
    ASSERT_NE(config_cipher(), nullptr);
    t.columns[0].flags |= TABLE_COLUMN_ENCRYPTED;
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "hunter2secret");
    const std::string folder = test_world::temp_folder("keyed-enc-");
    Stores st(folder);
    for (bool record_store : {true, false}) {
        SCOPED_TRACE(record_store ? "record store" : "INI file");
        Serializer& s = st.open(record_store, true);
        t.keyed_exchange(s, 0, "Rows", {{0, "Name"}});
        st.close();
        const std::string raw = file_text(record_store ? st.dat : st.ini);
        // An empty file would let the search below succeed without proving anything.
        EXPECT_FALSE(raw.empty());
        EXPECT_EQ(raw.find("hunter2secret"), std::string::npos);

        // The copy keeps the encrypted flag on its column, which is what makes the load decrypt
        // the cell.
        TableControl back(t);
        back.rows_delete_all(0);
        Serializer& l = st.open(record_store, false);
        back.keyed_exchange(l, 0, "Rows", {{0, "Name"}});
        st.close();
        std::string text;
        ASSERT_EQ(back.row_count(), 1);
        EXPECT_EQ(back.cell_text_get(text, 0, 0), "hunter2secret");
    }

    // A stored value that does not decrypt reads as empty.
    {
        // The block ends the writer's life before the same file is opened for loading.
        IniSerializer w;
        w.file = String::from_cstr(st.ini.c_str());
        w.saving = 1;
        ASSERT_TRUE(w.begin_group("Table"));
        Var v;
        // The literal is split because a hex escape takes in every hex digit that follows; joined,
        // 0ABCDEF would become part of \xff. The length is one byte plus seven characters.
        v.set_string_n("\xff" "0ABCDEF", 8);
        // A cell's key is the given name followed by the row number counted from 0.
        w.value("Name0", v);
    }
    TableControl back(t);
    back.rows_delete_all(0);
    Serializer& l = st.open(false, false);
    back.keyed_exchange(l, 0, "Rows", {{0, "Name"}});
    st.close();
    std::string text;
    EXPECT_EQ(back.cell_text_get(text, 0, 0), "");
}

TEST_F(KeyedTest, NoConfigurationKeyNoSecretStored)
{
    install.start(nullptr, "keyed-none-");
    // With no key there is no cipher, and the save must then keep the text out of the file instead
    // of writing it unencrypted.
    ASSERT_EQ(config_cipher(), nullptr);
    t.columns[0].flags |= TABLE_COLUMN_ENCRYPTED;
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "hunter2secret");
    Stores st(test_world::temp_folder("keyed-nokey-"));
    Serializer& s = st.open(false, true);
    t.keyed_exchange(s, 0, "Rows", {{0, "Name"}});
    st.close();
    EXPECT_EQ(file_text(st.ini).find("hunter2secret"), std::string::npos);
}

} // namespace
} // namespace kx
