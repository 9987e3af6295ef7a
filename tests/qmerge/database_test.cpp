// The database layer against a driver played by the test: the paths no
// local driver takes (SQL Server's MARS switch and -5017, the Firebird,
// MySQL and Oracle forms, drivers without SQLGetDiagRec, statements that
// fail without a record, missing entry points), and the layer's own texts:
// connection strings, passwords, identifier quoting, dates and literals.

#include "qmerge/database/kx_database.h"

#include "core/runtime/kx_odbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Plays an ODBC driver in memory and checks what the database layer sends to it and makes of its
// answers. A fixture swaps the layer's table of entry points for plain functions that share one
// FakeDriver through a global pointer. A test queues results, diagnostic records, rows or data
// parts there, calls Database methods, then compares return values, error texts and the recorded
// statements. The answers come from queues and cursors and mostly ignore handles and column
// numbers, so the order in which a test queues them must match the order of the layer's calls. The
// cases on plain TEST need no driver and check the formatting of names, dates and connection
// strings directly.
std::string std_of(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
// The length is passed explicitly, so zero bytes inside the text survive; std_of() relies on the
// length in the same way on the way back.
String kx_of(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// One diagnostic record.
struct FakeRecord {
    std::string state;
    int native;
    std::string text;
};

// One SQLGetData answer.
struct FakePart {
    // The ODBC return code: 0 for success, 1 for success with more data left, -1 for an error.
    int16_t result;
    // Handed over as it stands and never checked against bytes, so a test can announce more data
    // than the part holds, or -1 for NULL and -4 for an unknown total.
    OdbcLen indicator;
    std::string bytes;
};

using FakeCell = std::optional<std::string>; // integers as their decimal text
using FakeRow = std::vector<FakeCell>;       // column 1 first

// What SQLBindCol was told about one column. The pointers belong to the caller, and fake_fetch()
// writes through them, so they must stay valid until the column is unbound or bound again.
struct FakeBinding {
    int16_t c_type;
    void* value;
    OdbcLen size;
    OdbcLen* indicator;
};

// The driver the fakes play.
struct FakeDriver {
    std::string dbms_name = "Fake DBMS";
    std::string keywords = "FAKEWORD";
    std::string quote = "\"";
    int16_t connect_result = 0;
    int connects = 0;
    // Starts at a value that no check expects, so a test that finds 0 (no prompt) knows that the
    // connect call really passed it.
    uint16_t completion = 99;
    std::string connect_text;
    std::map<int32_t, uintptr_t> connect_attributes;
    std::vector<std::string> executed;
    // Taken from the front, one for each statement. Once the queue is empty statements succeed, so
    // a test only scripts up to its last failure.
    std::deque<int16_t> exec_results;
    std::deque<std::vector<FakeRecord>> exec_records; // pending after each failing exec
    std::vector<FakeRecord> records;                  // what SQLGetDiagRec / SQLError read now
    std::vector<FakeRow> type_rows;
    std::vector<FakeRow> column_rows;
    // Points at type_rows, column_rows or a vector owned by the test. It is not changed by running
    // a statement, so a test with its own rows must set it after connecting.
    std::vector<FakeRow>* result = nullptr;
    size_t next_row = 0;
    FakeRow* row = nullptr;
    // One map for the whole driver, whichever statement handle made the binding.
    std::map<int, FakeBinding> bindings;
    std::deque<FakePart> parts;
    // Starts above zero and counts up, so each handle given out is distinct and not null.
    uintptr_t next_handle = 0x1000;
    std::vector<std::pair<std::string, int>> described; // result columns: name, SQL type
    // An answer of 0 lets the normal row through. The native error is used only when the result is
    // -1.
    std::deque<std::pair<int16_t, int>> fetch_answers;  // forced SQLFetch results, with a native error
};

// The entry points take no user pointer, so the fakes can reach their state only through a global.
// It is null outside a fixture test; a Database local to a test body is destroyed before
// TearDown() clears it.
FakeDriver* g_fake = nullptr;

OdbcReturn fake_alloc_connect(OdbcHandle, OdbcHandle* dbc)
{
    *dbc = reinterpret_cast<OdbcHandle>(g_fake->next_handle++);
    return 0;
}
OdbcReturn fake_alloc_stmt(OdbcHandle, OdbcHandle* stmt)
{
    *stmt = reinterpret_cast<OdbcHandle>(g_fake->next_handle++);
    return 0;
}
OdbcReturn fake_ok_handle(OdbcHandle) { return 0; }
// Only option 2, which unbinds the columns, has an effect. Closing a cursor or resetting
// parameters leaves the bindings alone, as ODBC defines it.
OdbcReturn fake_free_stmt(OdbcHandle, OdbcUSmallInt option)
{
    if (option == 2)
        g_fake->bindings.clear();
    return 0;
}
OdbcReturn fake_set_connect_option(OdbcHandle, OdbcUSmallInt, OdbcULen) { return 0; }
OdbcReturn fake_set_stmt_option(OdbcHandle, OdbcUSmallInt, OdbcULen) { return 0; }
// Integer attributes travel inside the pointer argument, so the pointer value itself is stored and
// never followed. The older option calls above record nothing.
OdbcReturn fake_set_connect_attr(OdbcHandle, OdbcInteger attribute, void* value, OdbcInteger)
{
    g_fake->connect_attributes[attribute] = reinterpret_cast<uintptr_t>(value);
    return 0;
}
// Counts failed attempts too, and echoes the incoming text as the completed connection string,
// which lets a test compare the two directly.
OdbcReturn fake_driver_connect(OdbcHandle, void*, OdbcChar* in, OdbcSmallInt in_length, OdbcChar* out,
                               OdbcSmallInt out_size, OdbcSmallInt* out_length, OdbcUSmallInt completion)
{
    ++g_fake->connects;
    g_fake->completion = completion;
    // The length is used as a byte count, so the layer has to pass a real length and not the
    // negative marker for zero-terminated text.
    g_fake->connect_text.assign(reinterpret_cast<char*>(in), static_cast<size_t>(in_length));
    if (g_fake->connect_result == 0 && out_size > 0) {
        std::snprintf(reinterpret_cast<char*>(out), static_cast<size_t>(out_size), "%s", g_fake->connect_text.c_str());
        *out_length = static_cast<OdbcSmallInt>(g_fake->connect_text.size());
    }
    return g_fake->connect_result;
}
OdbcReturn fake_get_info(OdbcHandle, OdbcUSmallInt type, void* value, OdbcSmallInt size, OdbcSmallInt* length)
{
    std::string text;
    switch (type) {
    case 17: text = g_fake->dbms_name; break;
    case 18: text = "01.00"; break;
    case 29: text = g_fake->quote; break;
    case 89: text = g_fake->keywords; break;
    // Transaction support is a 16-bit number and not text, so this case writes it and leaves
    // before the string handling below. 2 means that transactions are supported for all
    // statements.
    case 46:
        *static_cast<uint16_t*>(value) = 2;
        return 0;
    // Other questions fail, which makes the layer cope with a driver that does not know them.
    default: return -1;
    }
    *length = static_cast<OdbcSmallInt>(text.size());
    // The length set above is the full one even when the copy is cut, and a null value asks for
    // the length alone.
    if (value && size > 0)
        std::snprintf(static_cast<char*>(value), static_cast<size_t>(size), "%s", text.c_str());
    return 0;
}
// Records the statement before deciding its result, so failed statements appear in the list as
// well. The text is read up to its terminator and the length argument is ignored.
OdbcReturn fake_exec_direct(OdbcHandle, OdbcChar* text, OdbcInteger)
{
    g_fake->executed.emplace_back(reinterpret_cast<char*>(text));
    // Records of an earlier statement must not be read as the reason for this one.
    g_fake->records.clear();
    if (g_fake->exec_results.empty())
        return 0;
    const int16_t r = g_fake->exec_results.front();
    g_fake->exec_results.pop_front();
    // A record list is taken with each scripted result, a successful one included, so the lists
    // pair with results by position. With results {-1, 0, -1} the second list goes to the 0.
    if (!g_fake->exec_records.empty()) {
        g_fake->records = g_fake->exec_records.front();
        g_fake->exec_records.pop_front();
    }
    return r;
}
// Reading does not use up the records: the caller counts from 1 and stops at 100, which means no
// more data.
OdbcReturn fake_get_diag_rec(OdbcSmallInt, OdbcHandle, OdbcSmallInt record, OdbcChar* state, OdbcInteger* native,
                             OdbcChar* text, OdbcSmallInt size, OdbcSmallInt* length)
{
    if (record < 1 || static_cast<size_t>(record) > g_fake->records.size())
        return 100;
    const FakeRecord& r = g_fake->records[static_cast<size_t>(record) - 1];
    // A state has five characters, plus the terminator.
    std::snprintf(reinterpret_cast<char*>(state), 6, "%s", r.state.c_str());
    *native = r.native;
    std::snprintf(reinterpret_cast<char*>(text), static_cast<size_t>(size), "%s", r.text.c_str());
    *length = static_cast<OdbcSmallInt>(r.text.size());
    return 0;
}
// The older call has no record number, so each read removes the record it returns and the next
// call gets the following one.
OdbcReturn fake_error(OdbcHandle, OdbcHandle, OdbcHandle, OdbcChar* state, OdbcInteger* native, OdbcChar* text,
                      OdbcSmallInt size, OdbcSmallInt* length)
{
    if (g_fake->records.empty())
        return 100;
    // Copied and not referenced, because the erase on the next line destroys the original.
    const FakeRecord r = g_fake->records.front();
    g_fake->records.erase(g_fake->records.begin());
    std::snprintf(reinterpret_cast<char*>(state), 6, "%s", r.state.c_str());
    *native = r.native;
    std::snprintf(reinterpret_cast<char*>(text), static_cast<size_t>(size), "%s", r.text.c_str());
    *length = static_cast<OdbcSmallInt>(r.text.size());
    return 0;
}
OdbcReturn fake_get_type_info(OdbcHandle, OdbcSmallInt)
{
    g_fake->result = &g_fake->type_rows;
    g_fake->next_row = 0;
    return 0;
}
// The catalog, schema and table arguments are ignored: each call starts the same column_rows again
// from the top.
OdbcReturn fake_columns(OdbcHandle, OdbcChar*, OdbcSmallInt, OdbcChar*, OdbcSmallInt, OdbcChar*, OdbcSmallInt,
                        OdbcChar*, OdbcSmallInt)
{
    g_fake->result = &g_fake->column_rows;
    g_fake->next_row = 0;
    return 0;
}
OdbcReturn fake_bind_col(OdbcHandle, OdbcUSmallInt column, OdbcSmallInt c_type, void* value, OdbcLen size,
                         OdbcLen* indicator)
{
    g_fake->bindings[column] = {c_type, value, size, indicator};
    return 0;
}
OdbcReturn fake_describe_col(OdbcHandle, OdbcUSmallInt column, OdbcChar* name, OdbcSmallInt name_size,
                             OdbcSmallInt* name_length, OdbcSmallInt* sql_type, OdbcULen* size, OdbcSmallInt*,
                             OdbcSmallInt*)
{
    // Columns count from 1. Zero or a number past the described columns is an error, and with
    // nothing described every column is.
    if (column < 1 || column > g_fake->described.size())
        return -1;
    const auto& d = g_fake->described[column - 1u];
    std::snprintf(reinterpret_cast<char*>(name), static_cast<size_t>(name_size), "%s", d.first.c_str());
    *name_length = static_cast<OdbcSmallInt>(d.first.size());
    *sql_type = static_cast<OdbcSmallInt>(d.second);
    *size = 40;
    return 0;
}
OdbcReturn fake_col_attribute(OdbcHandle, OdbcUSmallInt, OdbcUSmallInt, void*, OdbcSmallInt, OdbcSmallInt*,
                              OdbcLen* number)
{
    *number = 40;
    return 0;
}
// Delivers nothing. FakeRows installs it so that the slot is not null, while rows still come from
// fake_fetch().
OdbcReturn fake_extended_fetch(OdbcHandle, OdbcUSmallInt, OdbcLen, OdbcULen*, OdbcUSmallInt*) { return 0; }
// Scripted answers go first. A nonzero one returns without moving next_row, so the row it stands
// in front of is still there for the next fetch. Otherwise one row is copied into whatever is
// bound.
OdbcReturn fake_fetch(OdbcHandle)
{
    if (!g_fake->fetch_answers.empty()) {
        const auto a = g_fake->fetch_answers.front();
        g_fake->fetch_answers.pop_front();
        // Only a plain error leaves a record; for other results whatever records were there before
        // remain.
        if (a.first == -1)
            g_fake->records = {{"HY000", a.second, "fetch failed"}};
        if (a.first != 0)
            return a.first;
    }
    // With no result set, or past its last row, the answer is 100, no data.
    if (!g_fake->result || g_fake->next_row >= g_fake->result->size())
        return 100;
    g_fake->row = &(*g_fake->result)[g_fake->next_row++];
    for (auto& [column, b] : g_fake->bindings) {
        // A bound column beyond the width of the row reads as NULL, so short fake rows are enough.
        const FakeCell cell = static_cast<size_t>(column) <= g_fake->row->size() ? (*g_fake->row)[column - 1] : FakeCell();
        // NULL is told by the indicator alone; the buffer keeps its old bytes.
        if (!cell) {
            *b.indicator = -1;
            continue;
        }
        switch (b.c_type) {
        case 1:
            // The copy is cut to the buffer and terminated, but the indicator gets the full
            // length. 600 characters in a buffer of 257 leave 256 and an indicator of 600, which
            // is how the layer can see the cut.
            std::snprintf(static_cast<char*>(b.value), static_cast<size_t>(b.size), "%s", cell->c_str());
            *b.indicator = static_cast<OdbcLen>(cell->size());
            break;
        // Both C types are 16-bit integers. std::stoi throws on a cell that is not a number, so
        // such columns need decimal text.
        case 5:
        case -15:
            *static_cast<int16_t*>(b.value) = static_cast<int16_t>(std::stoi(*cell));
            *b.indicator = 2;
            break;
        case -16:
            *static_cast<int32_t*>(b.value) = std::stoi(*cell);
            *b.indicator = 4;
            break;
        // Other C types leave buffer and indicator untouched, so a test that reads them must get
        // its values through fake_get_data().
        default: break;
        }
    }
    return 0;
}
// Column number and C type are ignored: the next part in the queue answers whatever is asked. An
// empty queue gives 100.
OdbcReturn fake_get_data(OdbcHandle, OdbcUSmallInt, OdbcSmallInt, void* value, OdbcLen size, OdbcLen* indicator)
{
    if (g_fake->parts.empty())
        return 100;
    const FakePart p = g_fake->parts.front();
    g_fake->parts.pop_front();
    // Never writes past the caller's buffer, and adds no terminator. A test that wants one puts it
    // into the bytes itself.
    std::memcpy(value, p.bytes.data(), std::min(p.bytes.size(), static_cast<size_t>(size)));
    *indicator = p.indicator;
    // An error part comes with the native code -5017, the one failure the layer counts as a read
    // value.
    if (p.result == -1)
        g_fake->records = {{"HY000", -5017, "no more data"}};
    return p.result;
}

// Installs the fake driver for one test and puts the real slots back after.
class FakeOdbc : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so scripts and recorded calls do not carry
    // over between tests. Within one test they do, which is why the loops below clear what they
    // check.
    FakeDriver fake;
    OdbcApi saved_api;
    OdbcHandle saved_env = nullptr;

    void SetUp() override
    {
        saved_api = odbc_api;
        saved_env = odbc_environment;
        install_fakes();
    }
    // Can be called again in the middle of a test: it starts from an empty table, so a slot taken
    // out by one case is back for the next. It does not reset the script in fake.
    void install_fakes()
    {
        g_fake = &fake;
        // SQLDescribeCol, SQLColAttribute and SQLExtendedFetch stay null in this fixture; the test
        // of missing entry points depends on the first of them.
        odbc_api = OdbcApi();
        // Only has to be non-null, since a null environment makes connect() fail before it reaches
        // the driver.
        odbc_environment = reinterpret_cast<OdbcHandle>(0x10);
        odbc_api.SQLAllocConnect = fake_alloc_connect;
        odbc_api.SQLAllocStmt = fake_alloc_stmt;
        odbc_api.SQLFreeStmt = fake_free_stmt;
        odbc_api.SQLDisconnect = fake_ok_handle;
        odbc_api.SQLFreeConnect = fake_ok_handle;
        odbc_api.SQLSetConnectOption = fake_set_connect_option;
        odbc_api.SQLSetStmtOption = fake_set_stmt_option;
        odbc_api.SQLSetConnectAttr = fake_set_connect_attr;
        odbc_api.SQLDriverConnect = fake_driver_connect;
        odbc_api.SQLGetInfo = fake_get_info;
        odbc_api.SQLExecDirect = fake_exec_direct;
        // Both diagnostic calls are present. The layer prefers this one, and a test sets the slot
        // to null to send it through SQLError.
        odbc_api.SQLGetDiagRec = fake_get_diag_rec;
        odbc_api.SQLError = fake_error;
        odbc_api.SQLGetTypeInfo = fake_get_type_info;
        odbc_api.SQLColumns = fake_columns;
        odbc_api.SQLBindCol = fake_bind_col;
        odbc_api.SQLFetch = fake_fetch;
        odbc_api.SQLGetData = fake_get_data;
    }
    void TearDown() override
    {
        odbc_api = saved_api;
        odbc_environment = saved_env;
        g_fake = nullptr;
    }

    // A type-list row: name, SQL type, prefix, suffix, auto-increment.
    static FakeRow type_row(const char* name, int sql_type, FakeCell prefix = {}, FakeCell suffix = {}, int auto_unique = 0)
    {
        // The cells follow the SQLGetTypeInfo columns, and their position is what counts: prefix
        // and suffix are columns 4 and 5, the auto-increment flag is column 12. An empty optional
        // is NULL, which differs from an empty prefix text.
        return {std::string(name), std::to_string(sql_type), std::nullopt, prefix, suffix, std::nullopt, "1",
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::to_string(auto_unique), std::nullopt};
    }
};

// The switch is attribute 1224, and the user's own setting wins under either of its two names. The
// lower-case spelling in the second case shows that the search ignores letter case.
TEST_F(FakeOdbc, ConnectsWithoutPromptAndSetsMarsOnlyWhenTheTextNamesNeither)
{
    struct {
        const char* text;
        bool mars;
    } cases[] = {
        {"DSN=x", true},
        {"DSN=x;mars_connection=no", false},
        {"DSN=x;MultipleActiveResultSets=False", false},
    };
    for (const auto& c : cases) {
        // All cases share one fake, so an attribute set in the first case would otherwise still be
        // found in the second.
        fake.connect_attributes.clear();
        Database db;
        ASSERT_TRUE(db.connect(kx_of(c.text), nullptr)) << c.text;
        EXPECT_EQ(fake.connect_attributes.count(1224) != 0, c.mars) << c.text;
        EXPECT_EQ(fake.completion, 0) << "never a driver dialog";
        EXPECT_EQ(std_of(db.completed_connection_string), c.text);
        EXPECT_EQ(fake.connect_attributes.at(101), 0u) << "read-write";
        EXPECT_TRUE(db.transactions);
        EXPECT_EQ(std_of(db.delimiter), "\"");
    }
}

// The names are not all matched in the same way: SQL Server needs the exact text, so the one with
// 2019 added is not recognised, while Firebird is found with its version behind it.
TEST_F(FakeOdbc, DialectsFromTheDbmsName)
{
    struct {
        const char* name;
        bool server, mysql, firebird, oracle;
    } cases[] = {
        {"Microsoft SQL Server", true, false, false, false},
        {"Microsoft SQL Server 2019", false, false, false, false},
        {"MySQL", false, true, false, false},
        {"Firebird 3.0", false, false, true, false},
        {"Oracle", false, false, false, true},
        {"SQLite", false, false, false, false},
    };
    for (const auto& c : cases) {
        fake.dbms_name = c.name;
        Database db;
        ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
        EXPECT_EQ(db.is_sql_server(), c.server) << c.name;
        EXPECT_EQ(db.is_mysql(), c.mysql) << c.name;
        EXPECT_EQ(db.is_firebird(), c.firebird) << c.name;
        EXPECT_EQ(db.is_oracle(), c.oracle) << c.name;
    }
}

// connect() splits the driver's list at the commas and the lookup does not depend on the driver's
// letter case: Quux is found as QUUX, and the column name quux then gets quotes. The lookup is a
// free function, so the words are not tied to this Database.
TEST_F(FakeOdbc, DriverKeywordsJoinTheReservedWords)
{
    fake.keywords = "ZORBLE,Quux";
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    EXPECT_TRUE(reserved_word_is(kx_of("ZORBLE")));
    EXPECT_TRUE(reserved_word_is(kx_of("QUUX")));
    EXPECT_EQ(std_of(db.name_quoted(kx_of("quux"))), "\"quux\"");
}

// Each case takes one slot away and runs the shortest path that needs it. Where connect() comes
// first in the condition it has to succeed, because a failure there would leave another text than
// the expected one.
TEST_F(FakeOdbc, MissingEntryPointsFailWithTheirNames)
{
    struct {
        const char* expected;
        void (*remove)();
        bool (*run)(Database&);
    } cases[] = {
        {"SQLAllocConnect not linked", [] { odbc_api.SQLAllocConnect = nullptr; },
         [](Database& db) { return db.connect(kx_of("DSN=x"), nullptr); }},
        {"SQLDriverConnect not linked", [] { odbc_api.SQLDriverConnect = nullptr; },
         [](Database& db) { return db.connect(kx_of("DSN=x"), nullptr); }},
        {"SQLAllocStmt() function not linked.", [] { odbc_api.SQLAllocStmt = nullptr; },
         [](Database& db) { return db.connect(kx_of("DSN=x"), nullptr); }},
        {"SQLExecDirect() not linked.", [] { odbc_api.SQLExecDirect = nullptr; },
         [](Database& db) { return db.connect(kx_of("DSN=x"), nullptr) && db.exec_direct(kx_of("SELECT 1")); }},
        {"SQLColumns() not linked", [] { odbc_api.SQLColumns = nullptr; },
         [](Database& db) { return db.connect(kx_of("DSN=x"), nullptr) && db.columns_load(db.table_add(kx_of("t"), nullptr)); }},
        {"SQLDescribeCol() not linked.", [] {},
         [](Database& db) {
             std::vector<DBColumn> out;
             return db.connect(kx_of("DSN=x"), nullptr) && db.result_columns_describe(out, nullptr);
         }},
        {"SQLBindCol() not linked.", [] {},
         [](Database& db) {
             if (!db.connect(kx_of("DSN=x"), nullptr))
                 return false;
             // Removed only after connecting: connect() reads the type list through bound columns,
             // so the slot must still be there for that. The missing call is then met in
             // column_bind().
             odbc_api.SQLBindCol = nullptr;
             BulkIn in;
             DBColumn c;
             c.sql_type = 4;
             return db.column_bind(db.statement, in, c, 1);
         }},
        {"SQLGetTypeInfo not available", [] { odbc_api.SQLGetTypeInfo = nullptr; },
         [](Database& db) { return db.connect(kx_of("DSN=x"), nullptr) && db.type_info_load(); }},
    };
    for (const auto& c : cases) {
        // Puts back the slot that the previous case removed. SQLDescribeCol has nothing to remove,
        // as the table leaves it null.
        install_fakes();
        c.remove();
        Database db;
        EXPECT_FALSE(c.run(db)) << c.expected;
        EXPECT_EQ(std_of(db.last_error_get()), c.expected);
    }
}

TEST_F(FakeOdbc, NoEnvironmentGivesTheLoadError)
{
    odbc_environment = nullptr;
    Database db;
    EXPECT_FALSE(db.connect(kx_of("DSN=x"), nullptr));
    // Comparing lengths also holds when the load error is empty on the machine running the test.
    EXPECT_EQ(db.last_error_get().length, odbc_load_error.length);
}

// Both password settings disappear from the quoted source, since this text is shown to users. The
// records must be in place before connect(), because here no statement runs that would script
// them.
TEST_F(FakeOdbc, FailedOpenNamesTheSourceWithoutThePasswordAndKeepsTheRecords)
{
    fake.connect_result = -1;
    Database db;
    fake.records = {{"08001", 7, "[unixODBC]could not connect"}};
    EXPECT_FALSE(db.connect(kx_of("DRIVER={X};UID=u;PWD=secret;PASSWORD=other"), nullptr));
    const std::string text = std_of(db.last_error_get());
    EXPECT_EQ(text, "Unable to open data source \"DRIVER={X};UID=u\"\r\n\r\n"
                    "Error Code: 7   Native State: 08001\r\n[unixODBC]could not connect");
    EXPECT_EQ(std_of(db.sql_state), "08001");
    EXPECT_EQ(db.native_error, 7);
    // The handle that was allocated for the attempt must not stay behind as if it were a
    // connection.
    EXPECT_EQ(db.connection, nullptr);
}

TEST_F(FakeOdbc, DiagnosticBlocks)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    // Two records: two blocks, one empty line between, none at the end;
    // then the message after an empty line.
    fake.exec_results = {-1};
    fake.exec_records = {{{"42000", 1, "first"}, {"42S02", 2, "second"}}};
    EXPECT_FALSE(db.exec_direct(kx_of("SELECT x")));
    EXPECT_EQ(std_of(db.last_error_get()), "Error Code: 1   Native State: 42000\r\nfirst\r\n\r\n"
                                           "Error Code: 2   Native State: 42S02\r\nsecond\r\n\r\nSELECT x");
    // With several records the state of the last one is kept, although the text shows them in
    // order.
    EXPECT_EQ(std_of(db.sql_state), "42S02");
    // No record: the message alone, no leading empty line.
    fake.records.clear();
    // error_set() returns false, so a failing method can return its result directly. Without a
    // statement handle or records only the message remains.
    EXPECT_FALSE(db.error_set(nullptr, "plain message"));
    EXPECT_EQ(std_of(db.last_error_get()), "plain message");
    // The wide copy counts its length in bytes: 13 characters of two bytes each make 26.
    EXPECT_EQ(db.error_text_w.length, 2 * 13);
}

// Without SQLGetDiagRec the layer falls back to SQLError, and only there is a line break put after
// the last bracketed prefix. The test of the failed open shows the other path leaving such a
// prefix on the line.
TEST_F(FakeOdbc, SqlErrorPathPutsBracketedPrefixesOnTheirOwnLine)
{
    odbc_api.SQLGetDiagRec = nullptr;
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    fake.exec_results = {-1};
    fake.exec_records = {{{"S1000", 19, "[unixODBC][Fake Driver]table t is locked"}}};
    EXPECT_FALSE(db.exec_direct(kx_of("DELETE FROM t")));
    EXPECT_EQ(std_of(db.last_error_get()), "Error Code: 19   Native State: S1000\r\n[unixODBC][Fake Driver]\r\n"
                                           "table t is locked\r\n\r\nDELETE FROM t");
}

// A failure with no diagnostic record must not pass for success or leave an empty error, so the
// layer writes a reason itself and includes the result code. Before the first statement the text
// is an empty string and not null.
TEST_F(FakeOdbc, AStatementFailingWithoutARecordIsReportedFailed)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    EXPECT_STREQ(db.last_statement_text(), "");
    fake.exec_results = {-1};
    EXPECT_FALSE(db.exec_direct(kx_of("UPDATE t SET a = 1")));
    EXPECT_STREQ(db.last_statement_text(), "UPDATE t SET a = 1");
    EXPECT_EQ(std_of(db.last_error_get()),
              "The statement failed (result -1) and the driver gave no reason.\r\n\r\nUPDATE t SET a = 1");
}

TEST_F(FakeOdbc, LongStatementTextIsShortenedInTheMessage)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    fake.exec_results = {-1};
    fake.exec_records = {{{"42000", 1, "bad"}}};
    const std::string sql(2500, 'x');
    EXPECT_FALSE(db.exec_direct(kx_of(sql)));
    const std::string text = std_of(db.last_error_get());
    std::string shortened(1997, 'x');
    shortened += "...";
    // The limit is 2000 characters with the dots counted in: 1997 of the statement plus three.
    // Only the message is cut; last_sql keeps all 2500.
    EXPECT_EQ(text.substr(text.size() - 2000), shortened);
    EXPECT_EQ(std_of(db.last_sql).size(), 2500u);
}

TEST_F(FakeOdbc, LostLinkReconnectsOnceWithoutPromptAndRunsTheStatementAgain)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    ASSERT_TRUE(db.statement_push()); // a set-aside statement survives the reconnection
    EXPECT_EQ(fake.connects, 1);
    // The first failure may carry another state: the link is tested with
    // SELECT 1 on a statement of its own.
    fake.exec_results = {-1, -1, 0};
    // The scripted order is SELECT 2 failing with a state that does not name the link, SELECT 1
    // failing with 08S01, which proves the link is gone, and, after the reconnection, SELECT 2
    // succeeding.
    fake.exec_records = {{{"57P01", 0, "terminated"}}, {{"08S01", 0, "link failure"}}};
    EXPECT_TRUE(db.exec_direct(kx_of("SELECT 2"), Database::exec_reconnect));
    EXPECT_EQ(fake.connects, 2);
    EXPECT_EQ(fake.completion, 0);
    EXPECT_EQ(fake.executed, (std::vector<std::string>{"SELECT 2", "SELECT 1", "SELECT 2"}));
    // The set-aside entry stays on the stack, but its old handle died with the closed connection,
    // so popping must yield a usable new one.
    EXPECT_EQ(db.statement_stack.size(), 1u);
    db.statement_pop();
    EXPECT_NE(db.statement, nullptr) << "a fresh statement replaces the one of the closed connection";
    // Without the flag, or with another state: no reconnection.
    fake.exec_results = {-1};
    fake.exec_records = {{{"08S01", 0, "link failure"}}};
    EXPECT_FALSE(db.exec_direct(kx_of("SELECT 3")));
    fake.exec_results = {-1, 0};
    // SELECT 4 fails, then SELECT 1 succeeds. The link is alive, so the error belongs to the
    // statement and running it again would only repeat it.
    fake.exec_records = {{{"42000", 0, "syntax"}}};
    EXPECT_FALSE(db.exec_direct(kx_of("SELECT 4"), Database::exec_reconnect)) << "the link answers: no reconnection";
    EXPECT_EQ(fake.connects, 2);
}

// The type list is read during connect(), so the rows must be set before it. Three rows share SQL
// type 4: the auto-increment flag makes COUNTER the counter type, and INTEGER is chosen over int4
// for plain integers.
TEST_F(FakeOdbc, TypeRankingPicksThePreferredTypes)
{
    fake.type_rows = {type_row("INTEGER", 4), type_row("COUNTER", 4, {}, {}, 1), type_row("int4", 4),
                      type_row("VARCHAR", 12, "'", "'"), type_row("NVARCHAR", -9, "N'", "'"),
                      type_row("DATETIME", 11, "'", "'"), type_row("BIT", -7), type_row("", 12)};
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    EXPECT_EQ(db.types.size(), 7u) << "a nameless row is skipped";
    EXPECT_EQ(std_of(db.preferred[DB_KIND_INTEGER].type_name), "INTEGER");
    EXPECT_EQ(std_of(db.preferred[DB_KIND_COUNTER].type_name), "COUNTER");
    EXPECT_EQ(std_of(db.preferred[DB_KIND_TEXT].type_name), "VARCHAR");
    EXPECT_EQ(std_of(db.preferred[DB_KIND_TEXT_W].type_name), "NVARCHAR");
    EXPECT_EQ(std_of(db.preferred[DB_KIND_DATETIME].type_name), "DATETIME");
    EXPECT_EQ(std_of(db.preferred[DB_KIND_BOOLEAN].type_name), "BIT");
    EXPECT_EQ(std_of(db.preferred[DB_KIND_FLOAT].type_name), "INTEGER") << "an unlisted kind ranks 998: the first type";
    // Disconnecting empties the list and the preferred types, so nothing of one driver's types is
    // left for the next connection.
    EXPECT_TRUE(db.disconnect());
    EXPECT_TRUE(db.types.empty());
    EXPECT_EQ(db.preferred[DB_KIND_INTEGER].sql_type, DB_TYPE_NONE);
}

TEST_F(FakeOdbc, ColumnsWithDefaultsAndTheSchemaRetry)
{
    fake.type_rows = {type_row("VARCHAR", 12, "'", "'"), type_row("BIT", -7)};
    // COLUMN_NAME 4, DATA_TYPE 5, TYPE_NAME 6, COLUMN_SIZE 7, BUFFER_LENGTH 8, NULLABLE 11; the default comes
    // through SQLGetData.
    auto col = [](const char* name, int type, const char* type_name) {
        return FakeRow{std::nullopt, std::nullopt, std::nullopt, std::string(name), std::to_string(type),
                       std::string(type_name), "10", "10", std::nullopt, std::nullopt, "1"};
    };
    fake.column_rows = {col("Name", 12, "VARCHAR"), col("Flag", -7, "BIT"), col("Off", -7, "BIT"),
                        col("Note", 12, "VARCHAR"), col("Name", 12, "VARCHAR")};
    auto wide = [](const std::u16string& s) {
        return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    };
    // One part per column row, in the same order. "(('abc'))" is 9 characters or 18 bytes and
    // loses its brackets and quotes; the single character U+0001 becomes "1"; the empty default of
    // a BIT column becomes "0"; the text NULL becomes empty. The "x" of the repeated Name must not
    // replace abc.
    fake.parts = {{0, 18, wide(u"(('abc'))")}, {0, 2, wide(u"\x0001")}, {0, 0, wide(u"")}, {0, 8, wide(u"NULL")},
                  {0, 2, wide(u"x")}};
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    DBTable* t = db.table_add(kx_of("`dbo.Customers`"), nullptr);
    ASSERT_TRUE(db.columns_load(t)) << std_of(db.last_error_get());
    ASSERT_EQ(t->columns.size(), 4u) << "a repeated name is read once";
    auto def = [&](const char* name) {
        const String& d = t->columns.at(name).default_value;
        // Defaults are kept as UTF-16 with the length in bytes, so it is halved here. The pointer
        // may be null for an empty value, and a u16string must not be built from null.
        return std::u16string(d.data_w() ? d.data_w() : u"", static_cast<size_t>(d.length / 2));
    };
    EXPECT_EQ(def("Name"), u"abc");
    EXPECT_EQ(def("Flag"), u"1");
    EXPECT_EQ(def("Off"), u"0");
    EXPECT_EQ(def("Note"), u"");
    EXPECT_EQ(db.column_type_get(t, kx_of("Flag")), -7);
    // A null column name gives an error that names the call and its arguments, and no crash.
    EXPECT_EQ(db.field_info_get(t, nullptr), nullptr);
    EXPECT_EQ(std_of(db.last_error_get()), "field_info_get(`dbo.Customers`, NULL)");
    String missing = kx_of("Nope");
    EXPECT_EQ(db.field_info_get(t, &missing), nullptr);
    EXPECT_EQ(std_of(db.last_error_get()), "The column \"Nope\" is not a member of table \"`dbo.Customers`\".");
    EXPECT_EQ(db.table_find(&missing), nullptr);
    EXPECT_EQ(std_of(db.last_error_get()), "Invalid table: 'Nope'");
    // A column is found as listed, else ignoring letter case.
    struct Look {
        const char* name;
        const char* found; // null: none
    } looks[] = {{"Name", "Name"}, {"name", "Name"}, {"FLAG", "Flag"}, {"Nope", nullptr}, {"", nullptr},
                 {"Name ", nullptr}};
    for (const Look& l : looks) {
        // has_column() and column_exists() must agree for each name. "Name " is not found: blanks
        // are not trimmed in the lookup.
        const DBColumn* c = t->has_column(kx_of(l.name));
        EXPECT_EQ(t->column_exists(kx_of(l.name)), l.found != nullptr) << l.name;
        if (l.found) {
            ASSERT_NE(c, nullptr) << l.name;
            EXPECT_EQ(std_of(c->name), l.found);
        } else {
            EXPECT_EQ(c, nullptr) << l.name;
        }
    }
}

TEST_F(FakeOdbc, LongValuesInParts)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    std::string part(4096, 'a');
    // A driver ends each full text part with a zero, so a 4096-byte buffer carries 4095 bytes of
    // value. The indicators count down by that amount: 10000, 5905, 1810.
    part[4095] = 0;
    // Text: 4,095 bytes a part while more is left, then the rest by its indicator.
    fake.parts = {{1, 10000, part}, {1, 5905, part}, {0, 1810, std::string(1810, 'b') + '\0'}};
    String out;
    ASSERT_TRUE(db.unbound_string_get(1, out, false));
    EXPECT_EQ(std_of(out), std::string(8190, 'a') + std::string(1810, 'b'));
    // Binary with zero bytes when the driver cannot say how much is left:
    // each part whole.
    std::string bin(4096, '\0');
    bin[0] = 1;
    bin[4095] = 2;
    // Here -4 says that the total is unknown. Binary parts have no terminator, so all 4096 bytes
    // count; the 2 in the last byte would be lost if the text rule were applied.
    fake.parts = {{1, -4, bin}, {0, 3, std::string("\0\0\3", 3)}};
    ASSERT_TRUE(db.unbound_string_get(1, out, true));
    EXPECT_EQ(std_of(out), bin + std::string("\0\0\3", 3));
    // An indicator larger than the buffer never reads past it.
    fake.parts = {{0, 999999, std::string(4096, 'c')}};
    ASSERT_TRUE(db.unbound_string_get(1, out, false));
    // The buffer's 4096 bytes less the terminator's place, whatever the driver claims.
    EXPECT_EQ(out.length, 4095);
    // NULL: empty and read.
    fake.parts = {{0, -1, ""}};
    ASSERT_TRUE(db.unbound_string_get(1, out, false));
    EXPECT_EQ(out.length, 0);
    // Nothing at all.
    fake.parts = {};
    // An empty queue means no data, which is a failure and not an empty value, unlike the NULL
    // before it. No column name is known here, so the message gives the number.
    EXPECT_FALSE(db.unbound_string_get(3, out, false));
    EXPECT_EQ(std_of(db.last_error_get()), "Failed to fetch unbound string in column \"#3\"");
}

TEST_F(FakeOdbc, WideLongValuesInParts)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    std::u16string units(2048, u'w');
    // The terminator takes two bytes here, so a full part carries 4094 bytes and 6000 - 4094 =
    // 1906 are left. The second answer reuses the same bytes, of which only the first 1906 count.
    units[2047] = 0;
    const std::string part(reinterpret_cast<const char*>(units.data()), 4096);
    fake.parts = {{1, 6000, part}, {0, 1906, part}};
    String out;
    ASSERT_TRUE(db.unbound_wide_get(2, out));
    EXPECT_EQ(out.length, 4094 + 1906);
    fake.parts = {};
    EXPECT_FALSE(db.unbound_wide_get(2, out));
    EXPECT_EQ(std_of(db.last_error_get()), "Failed to fetch unbound unicode column \"#2\"");
}

// Text and binary buffers have one extra byte, so 300 becomes 301, and short columns get room for
// 256, so 10 becomes 257. Very wide columns (100000) and the long type -1, even with a length of
// 10, are not bound and have to be read in parts later.
TEST_F(FakeOdbc, ColumnBindingByType)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    struct {
        int sql_type;
        int buffer_length;
        int kind;
        int16_t c_type;
        OdbcLen size; // of the bound buffer; 0: not bound
    } cases[] = {
        {12, 10, BulkIn::bound_text, 1, 257},
        {12, 100000, BulkIn::unbound, 0, 0},
        {-3, 300, BulkIn::bound_text, -2, 301},
        {-1, 10, BulkIn::unbound, 0, 0},
        {4, 4, BulkIn::bound_number, -16, 4},
        {-5, 8, BulkIn::bound_number, -25, 8},
        {8, 8, BulkIn::bound_number, 8, 8},
        {-7, 1, BulkIn::bound_number, -7, 1},
        {11, 16, BulkIn::bound_timestamp, 11, 16},
        {10, 6, BulkIn::bound_time, 10, 6},
    };
    for (const auto& c : cases) {
        // Bindings left from connect() or from the case before would spoil the check that an
        // unbound column binds nothing.
        fake.bindings.clear();
        // No row is fetched in this test, so the recorded pointers are only compared and never
        // written through after this object is gone.
        BulkIn in;
        DBColumn col;
        col.name = kx_of("c");
        col.sql_type = c.sql_type;
        col.buffer_length = c.buffer_length;
        ASSERT_TRUE(db.column_bind(db.statement, in, col, 3)) << c.sql_type;
        EXPECT_EQ(in.kind, c.kind) << c.sql_type;
        EXPECT_EQ(in.bound, c.size ? 1 : 0) << c.sql_type;
        if (c.size) {
            ASSERT_EQ(fake.bindings.count(3), 1u) << c.sql_type;
            EXPECT_EQ(fake.bindings[3].c_type, c.c_type) << c.sql_type;
            EXPECT_EQ(fake.bindings[3].size, c.size) << c.sql_type;
        } else {
            EXPECT_TRUE(fake.bindings.empty()) << c.sql_type;
        }
    }
    BulkIn in;
    DBColumn col;
    col.name = kx_of("odd");
    col.sql_type = DB_TYPE_NONE;
    // Cleared first, so that the empty error below proves that the null type adds no message of
    // its own.
    db.error_clear();
    EXPECT_FALSE(db.column_bind(db.statement, in, col, 1));
    EXPECT_EQ(db.last_error_get().length, 0) << "the null type fails silently";
    col.sql_type = 555;
    col.buffer_length = 9;
    EXPECT_FALSE(db.column_bind(db.statement, in, col, 1));
    EXPECT_EQ(std_of(db.last_error_get()), "Unrecognized database data type 555 for column odd (size=9)");
}

TEST_F(FakeOdbc, TimestampsWithoutDateOrTime)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    // Lays the fields out as the driver would, as the raw structure of 16 bytes; the 16 in the
    // parts below is that size.
    auto stamp = [](int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
        OdbcTimestamp ts{y, mo, d, h, mi, s, 0};
        return std::string(reinterpret_cast<const char*>(&ts), sizeof ts);
    };
    Var v;
    fake.parts = {{0, 16, stamp(2019, 7, 4, 9, 5, 0)}};
    ASSERT_TRUE(db.data_get_typed(v, 11, 1));
    EXPECT_EQ(v.tag, VAR_DATETIME);
    EXPECT_EQ(v.datetime.date.day, 4);
    fake.parts = {{0, 16, stamp(2019, 7, 4, 0, 0, 0)}};
    ASSERT_TRUE(db.data_get_typed(v, 11, 1));
    EXPECT_EQ(v.tag, VAR_DATE) << "midnight is no time";
    fake.parts = {{0, 16, stamp(1899, 12, 30, 9, 5, 0)}};
    ASSERT_TRUE(db.data_get_typed(v, 11, 1));
    EXPECT_EQ(v.tag, VAR_TIME) << "1899-12-30 is no date";
    EXPECT_EQ(v.datetime.time.minute, 5);
    // The indicator says NULL, so the bytes do not matter: date and time both come out invalid,
    // and the call still succeeds.
    fake.parts = {{0, -1, stamp(0, 0, 0, 0, 0, 0)}};
    ASSERT_TRUE(db.data_get_typed(v, 11, 1));
    EXPECT_TRUE(v.datetime.date.is_invalid());
    EXPECT_TRUE(v.datetime.time.is_invalid());
    // An unknown type is an error before any data is looked at. The message ends after the colon
    // because no column name is known.
    EXPECT_FALSE(db.data_get_typed(v, 555, 1));
    EXPECT_EQ(std_of(db.last_error_get()), "Unrecognized database data type 555, column 1: ");
}

// The hook in the next test captures nothing, so that it can serve as a plain function pointer,
// and has to hand its texts out through globals.
std::string g_box_title, g_box_text;

TEST_F(FakeOdbc, BreakOnErrorShowsItsBox)
{
    const DatabaseBoxFn old = database_box_hook_set([](const char* title, const char* text) {
        g_box_title = title;
        g_box_text = text;
    });
    Database db;
    db.break_on_error_set(true);
    db.error_set(nullptr, "boom");
    // Put back before the checks, so that boxes from later tests do not end up in these variables.
    database_box_hook_set(old);
    EXPECT_EQ(g_box_title, "ODBC Error");
    EXPECT_EQ(g_box_text, "The following ODBC error has occurred.  The program will now enter the debugger because "
                          "Database::break_on_error_set(true) was called.\r\n\r\nboom");
}

TEST_F(FakeOdbc, NativeMinus5017CountsAsRead)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    Var v;
    // The part fails with -1 and fake_get_data() leaves the -5017 record, which the layer has to
    // look up before it decides that the value counts as read.
    fake.parts = {{-1, 0, std::string(4, '\0')}};
    EXPECT_TRUE(db.data_get_typed(v, 4, 1));
    // The bytes are a little-endian 32-bit integer, 0x2a = 42. The earlier failure must not hinder
    // a normal read.
    fake.parts = {{0, 4, std::string("\x2a\0\0\0", 4)}};
    ASSERT_TRUE(db.data_get_typed(v, 4, 1));
    EXPECT_EQ(v.as_int(), 42);
}

// Values that hold a semicolon or start with a blank are put in braces, so "a;b" stays one value,
// while "u" goes in bare. The table below checks the reverse direction.
TEST(DatabaseConnectionString, BracesAndPasswordRemoval)
{
    Database db;
    db.dsn = kx_of("a;b");
    db.user_name = kx_of("u");
    db.password = kx_of(" p");
    EXPECT_EQ(std_of(db.connection_string_get()), "DSN={a;b};UID=u;PWD={ p};");
    struct {
        const char* in;
        const char* out;
        const char* password;
    } cases[] = {
        {"DSN=x;UID=u;PWD={p;q};Extra=1", "DSN=x;UID=u;Extra=1", "p;q"},
        {"DSN=x;pwd=s", "DSN=x", "s"},
        {"PWD=a;DSN=x;Password=b;pwd={c}", "DSN=x", "a"},
        {"DSN=x;UID=u", "DSN=x;UID=u", ""},
        {"Driver={d};Extra={UID=v;PWD=w}", "Driver={d}", ""},
        {"DSN=x;PWD={unterminated", "DSN=x", "unterminated"},
    };
    for (const auto& c : cases) {
        String text = kx_of(c.in);
        // Changes the text in place and returns the first password found, though all of them are
        // removed: with a, b and c the result is "a". A semicolon inside braces does not end a
        // value. A setting whose braced value itself contains a password entry is dropped whole,
        // and that password is not returned.
        const String password = Database::connection_string_without_password(text);
        EXPECT_EQ(std_of(text), c.out) << c.in;
        EXPECT_EQ(std_of(password), c.password) << c.in;
    }
}

// Without a mode being set, names are quoted only where they need it: reserved words, a leading
// digit, blanks or a hyphen. Names that already have their delimiters are kept. A delimiter or
// apostrophe in the wrong place makes the name refused and not repaired, so it cannot end the
// identifier early.
TEST(DatabaseNames, QuotingList)
{
    Database db;
    db.delimiter = kx_of("\"");
    struct {
        const char* name;
        const char* quoted; // null: refused
    } cases[] = {
        {"Name", "Name"},           {"dbo.Table", "dbo.Table"},     {"MAX(ID)", "MAX(ID)"},
        {" Name\t", "Name"},        {"Order", "\"Order\""},         {"2nd", "\"2nd\""},
        {"first name", "\"first name\""}, {"e-mail", "\"e-mail\""}, {"COUNT(*)", "\"COUNT(*)\""},
        {"*", "*"},                 {"[Order]", "[Order]"},         {"\"Order\"", "\"Order\""},
        {"\"a\"b\"", nullptr},      {"x'; DROP TABLE t; --", nullptr}, {"[a]]", nullptr},
        {"a`b", nullptr},           {"   ", nullptr},
    };
    for (const auto& c : cases) {
        String n = kx_of(c.name);
        const bool ok = db.name_quote(n);
        EXPECT_EQ(ok, c.quoted != nullptr) << c.name;
        if (ok && c.quoted) {
            EXPECT_EQ(std_of(n), c.quoted) << c.name;
        }
    }
    // An opening bracket as delimiter is closed by its counterpart and not by itself.
    db.delimiter = kx_of("[");
    EXPECT_EQ(std_of(db.name_quoted(kx_of("Order"))), "[Order]");
    // Mode 1 quotes even a name that does not need it, and mode 0 leaves even a name with a blank
    // alone.
    db.delimiter_mode = 1;
    EXPECT_EQ(std_of(db.name_quoted(kx_of("Name"))), "[Name]");
    db.delimiter_mode = 0;
    EXPECT_EQ(std_of(db.name_quoted(kx_of("first name"))), "first name");
    EXPECT_EQ(db.name_quoted(kx_of("a'b")).length, 0) << "refused in every mode";
    // A lower bound and not an exact number, because keywords of a connected driver join the same
    // list.
    EXPECT_GE(reserved_word_count(), 301u);
    EXPECT_TRUE(reserved_word_is(kx_of("END-EXEC")));
    EXPECT_TRUE(reserved_word_is(kx_of("WRITETEXT")));
    EXPECT_FALSE(reserved_word_is(kx_of("NAME")));
}

TEST(DatabaseNames, DisplayTexts)
{
    EXPECT_STREQ(delimiter_mode_name(2), "Automatic");
    // Out of range the two lookups differ: this one gives null, so a caller must test for it,
    // while cursor_type_name() gives the text Unknown.
    EXPECT_EQ(delimiter_mode_name(3), nullptr);
    EXPECT_STREQ(cursor_type_name(1), "Keyset driven");
    EXPECT_STREQ(cursor_type_name(9), "Unknown");
    EXPECT_STREQ(date_style_name(5), "Universal (ISO 8601): 'yyyy-mm-ddThh:mm:ss'");
}

// Each style has to handle a value with a date only, a time only or both. A part that was never
// set is invalid and is left out together with its separator and, in style 3, its piece of the
// format mask.
TEST(DatabaseLiterals, DateStyles)
{
    DateTime both;
    both.date.set_ymd(2019, 7, 4);
    both.time = {9, 5, 0};
    DateTime date_only;
    date_only.date.set_ymd(2019, 7, 4);
    DateTime time_only;
    time_only.time = {9, 5, 0};
    const DateTime none;
    struct {
        int style;
        const DateTime* value;
        const char* expected;
    } cases[] = {
        {0, &both, "{ts '2019-07-04 09:05:00'}"},
        {0, &date_only, "{d '2019-07-04'}"},
        {0, &time_only, "{t '09:05:00'}"},
        {1, &both, "#7/4/2019 09:05:00#"},
        {1, &date_only, "#7/4/2019#"},
        {2, &both, "'2019-07-04 09:05:00'"},
        {3, &both, "to_date('2019/07/04 09:05:00', 'yyyy/mm/dd hh24:mi:ss')"},
        {3, &date_only, "to_date('2019/07/04', 'yyyy/mm/dd')"},
        {3, &time_only, "to_date('09:05:00', 'hh24:mi:ss')"},
        {5, &both, "'2019-07-04T09:05:00'"},
        {5, &time_only, "'T09:05:00'"},
        {4, &both, "'2019-07-04T09:05:00'"},
    };
    for (const auto& c : cases) {
        String out;
        date_literal_format(*c.value, c.style, out);
        EXPECT_EQ(std_of(out), c.expected) << c.style;
    }
    // With neither date nor time every style from 0 to 5 gives a bare NULL, without quotes or
    // escape braces.
    for (int style = 0; style <= 5; ++style) {
        String out;
        date_literal_format(none, style, out);
        EXPECT_EQ(std_of(out), "NULL") << style;
    }
}

// The prefix and suffix from the type list decide the form of each literal. The closing character
// is what gets doubled inside: an apostrophe becomes two between apostrophes but stays single
// between double quotes. Binary types with the prefix 0x or X' are written as hex digits.
TEST_F(FakeOdbc, LiteralTable)
{
    fake.type_rows = {type_row("VARCHAR", 12, "'", "'"), type_row("NVARCHAR", -9, "N'", "'"),
                      type_row("QTEXT", -1, "\"", "\""), type_row("TIMESTAMP", 11, "{ts '", "'}"),
                      type_row("VARBINARY", -3, "0x", std::nullopt), type_row("IMAGE", -4, "'", "'"),
                      type_row("BLOB", -2, "X'", "'"), type_row("XMLISH", -152, "<", ">")};
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    Var text;
    // The explicit length of 12 keeps the zero byte in the value. Text literals turn it into a
    // blank, since a zero would end the statement early for a driver that reads up to the
    // terminator.
    text.set_string_n("it's a \\ b\0c", 12);
    Var bin;
    bin.set_string_n("\0\x01\xff", 3);
    Var when;
    when.set_datetime_fields(2019, 7, 4, 9, 5, 0);
    struct {
        int type;
        const Var* value;
        const char* expected; // null: fails with no text
    } cases[] = {
        {12, &text, "'it''s a \\ b c'"},
        {-9, &text, "N'it''s a \\ b c'"},
        {-1, &text, "\"it's a \\ b c\""},
        {-152, &text, "<it's a \\ b\0c>"},
        {11, &when, "{ts '2019-07-04 09:05:00'}"},
        {-3, &bin, "0x0001FF"},
        {-2, &bin, "X'0001FF'"},
        {-7, &text, "1"},
        {4, &text, "0"},
        {-151, &text, nullptr},
        {1234, &text, nullptr},
    };
    for (const auto& c : cases) {
        String out;
        const bool ok = db.value_literal_typed(c.type, *c.value, out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.type;
        // The bracketed type keeps the zero byte, and the expected text, being a C string, would
        // stop at it. Its doubling is checked separately below.
        if (c.expected && c.type != -152) {
            EXPECT_EQ(std_of(out), c.expected) << c.type;
        }
        if (!c.expected) {
            EXPECT_EQ(out.length, 0) << c.type;
        }
    }
    Var quoted;
    quoted.set_cstring("a>b");
    String out;
    ASSERT_TRUE(db.value_literal_typed(-152, quoted, out));
    EXPECT_EQ(std_of(out), "<a>>b>") << "the closing character is doubled inside";
    Var empty;
    empty.set_string_empty();
    ASSERT_TRUE(db.value_literal_typed(-3, empty, out));
    // An empty binary value gives an empty quoted text, and not a prefix with no digits behind it.
    EXPECT_EQ(std_of(out), "''");
    // Reports failure but still fills in a text literal, so a caller has to look at the return
    // value and not at whether the text is empty.
    ASSERT_FALSE(db.value_literal_typed(DB_TYPE_NONE, text, out));
    EXPECT_EQ(std_of(out), "'it''s a \\ b c'");
    EXPECT_EQ(std_of(db.last_error_get()), "Unrecognized data type");
    Var number;
    number.set_double(2.5);
    ASSERT_TRUE(db.value_literal_typed(8, number, out));
    EXPECT_EQ(std_of(out), "2.5");
    // Outside the 32-bit range, so a detour through int would change the value.
    number.set_int64(-9000000000LL);
    ASSERT_TRUE(db.value_literal_typed(-5, number, out));
    EXPECT_EQ(std_of(out), "-9000000000");
    // Binary in plain quotes: apostrophes doubled, and never the raw bytes
    // of an unknown prefix.
    ASSERT_TRUE(db.value_literal_typed(-4, text, out));
    EXPECT_EQ(std_of(out), "'it''s a \\ b c'");
    Var none;
    ASSERT_TRUE(db.value_literal_typed(-3, bin, out));
}

// The dialect overrides the type list where the two disagree. MySQL treats the backslash as an
// escape, so it is doubled there and left single for PostgreSQL; the Oracle date becomes a to_date
// call although the row offers plain apostrophes.
TEST_F(FakeOdbc, DialectLiterals)
{
    fake.type_rows = {type_row("VARCHAR", 12, "'", "'"), type_row("DATE", 9, "'", "'"), type_row("BIT", -7)};
    Var text;
    text.set_cstring("a'b\\c");
    Var yes;
    yes.set_bool(1);
    Var day;
    day.set_date_ymd(2019, 7, 4);
    struct {
        const char* dbms;
        int type;
        const Var* value;
        const char* expected;
    } cases[] = {
        {"MySQL", 12, &text, "'a''b\\\\c'"},
        {"PostgreSQL", 12, &text, "'a''b\\c'"},
        {"Firebird", -7, &yes, "TRUE"},
        {"SQLite", -7, &yes, "1"},
        {"Oracle", 9, &day, "to_date('2019-07-04','yyyy-mm-dd')"},
        {"SQLite", 9, &day, "'2019-07-04'"},
    };
    for (const auto& c : cases) {
        fake.dbms_name = c.dbms;
        Database db;
        ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
        String out;
        ASSERT_TRUE(db.value_literal_typed(c.type, *c.value, out)) << c.dbms;
        EXPECT_EQ(std_of(out), c.expected) << c.dbms;
    }
}


// The rows and bulk reads a real driver here never takes.
class FakeRows : public FakeOdbc {
protected:
    // Held by the fixture because fake.result points at it, so it has to outlive the fetches.
    std::vector<FakeRow> rows;
    void SetUp() override
    {
        FakeOdbc::SetUp();
        // Has to follow the base SetUp(), which starts from an empty table. A later
        // install_fakes() would take these three slots away again.
        odbc_api.SQLDescribeCol = fake_describe_col;
        odbc_api.SQLColAttribute = fake_col_attribute;
        odbc_api.SQLExtendedFetch = fake_extended_fetch;
    }
    // Leaves out the link tests, so that a test can compare just the statements it asked for.
    std::vector<std::string> statements() const
    {
        std::vector<std::string> out;
        for (const std::string& s : fake.executed)
            if (s != "SELECT 1")
                out.push_back(s);
        return out;
    }
    // The four bytes in the machine's own order, as SQLGetData delivers an integer.
    static std::string int_bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
};

TEST_F(FakeRows, EmptyInsertFormsPerDialect)
{
    struct {
        const char* dbms;
        std::vector<std::string> expected;
    } cases[] = {
        {"Microsoft SQL Server", {"INSERT INTO t DEFAULT VALUES"}},
        {"Firebird", {"INSERT INTO t DEFAULT VALUES"}},
        {"MySQL", {"INSERT INTO t VALUES()"}},
        {"SQLite", {"INSERT INTO t"}},
    };
    for (const auto& c : cases) {
        fake.dbms_name = c.dbms;
        fake.executed.clear();
        Database db;
        ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
        // Whatever connecting may have run is dropped, leaving only what row_append() sends.
        fake.executed.clear();
        DBTable* t = db.table_add(kx_of("t"), nullptr);
        EXPECT_TRUE(db.row_append(t, {}, {}, {})) << c.dbms;
        EXPECT_EQ(statements(), c.expected) << c.dbms;
    }
    // MySQL's form failing: the others in turn until one succeeds (each
    // failure tests the link with SELECT 1 first).
    fake.dbms_name = "MySQL";
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    fake.executed.clear();
    // Read in pairs: VALUES() fails and its link test succeeds, the bare INSERT fails and its link
    // test succeeds, then DEFAULT VALUES succeeds. The results for SELECT 1 have to be scripted
    // too, or the failures would land on the wrong statements.
    fake.exec_results = {-1, 0, -1, 0, 0};
    DBTable* t = db.table_add(kx_of("t"), nullptr);
    EXPECT_TRUE(db.row_append(t, {}, {}, {}));
    EXPECT_EQ(statements(), (std::vector<std::string>{"INSERT INTO t VALUES()", "INSERT INTO t",
                                                      "INSERT INTO t DEFAULT VALUES"}));
}

TEST_F(FakeRows, ConditionsAndCalls)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    DBTable* t = db.table_add(kx_of("t"), nullptr);
    // The first entry takes the value that is passed in, the second brings its own text NULL. So
    // index_count is 1 for two entries, and one value is enough below. NULL has to become IS NULL,
    // since a comparison with = would never be true.
    t->indices = {{1, kx_of("ID"), String(), 0}, {0, kx_of("gone"), kx_of("NULL"), 0}};
    t->index_count = 1;
    String where;
    ASSERT_TRUE(db.build_where(t, {Var(5)}, where));
    EXPECT_EQ(std_of(where), "ID = 5 AND gone IS NULL");
    db.delimiter_mode = 1;
    ASSERT_TRUE(db.build_where(t, {Var(5)}, where));
    EXPECT_EQ(std_of(where), "\"ID\" = 5 AND \"gone\" IS NULL");
    db.delimiter_mode = 2;
    t->indices = {{3, kx_of("k"), String(), 4}};
    EXPECT_FALSE(db.build_where(t, {}, where));
    EXPECT_EQ(std_of(db.last_error_get()), "Illegal implicit indirect index");

    // A column outside the table: digits stay a number, anything else
    // (also the empty value) becomes a text literal.
    struct {
        Var value;
        // The minus sign is not a digit, so -1 becomes a quoted text while 12 stays a number.
        const char* expected;
    } clauses[] = {{Var(12), "x = 12"}, {Var(-1), "x = '-1'"}, {Var(), "x = ''"}};
    for (const auto& c : clauses) {
        String out;
        db.build_clause(out, nullptr, kx_of("x"), c.value);
        EXPECT_EQ(std_of(out), c.expected);
    }

    String sql = kx_of("SELECT a FROM t");
    // A condition that brings its own WHERE, in any letter case and after blanks, is appended on a
    // new line as it is. Otherwise the keyword is added. It has to be a whole word: "whereabouts"
    // only starts like it. A blank condition changes nothing.
    Database::where_append(sql, kx_of("  Where b = 1"));
    EXPECT_EQ(std_of(sql), "SELECT a FROM t\r\n  Where b = 1");
    sql = kx_of("SELECT a FROM t ");
    Database::where_append(sql, kx_of("whereabouts = 1"));
    EXPECT_EQ(std_of(sql), "SELECT a FROM t WHERE whereabouts = 1");
    Database::where_append(sql, kx_of(" \t"));
    EXPECT_EQ(std_of(sql), "SELECT a FROM t WHERE whereabouts = 1");

    fake.executed.clear();
    EXPECT_TRUE(db.call_proc(kx_of("refresh"), String(), nullptr));
    EXPECT_TRUE(db.call_func(kx_of("now"), String(), nullptr));
    // A name that would close the braces is refused before anything is sent, so the list below has
    // only the two valid calls.
    EXPECT_FALSE(db.call_proc(kx_of("x}; DROP TABLE t; {CALL y"), String(), nullptr));
    EXPECT_EQ(statements(), (std::vector<std::string>{"{CALL refresh}", "SELECT now()"}));
}

TEST_F(FakeRows, SqlServerReadsEveryValueOnDemand)
{
    fake.dbms_name = "Microsoft SQL Server";
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    fake.described = {{"id", 4}, {"name", 12}};
    rows = {{"7", "Ann"}};
    // Set after connect(), which reads the type list and thereby points result at type_rows.
    // Running a statement does not move it.
    fake.result = &rows;
    fake.next_row = 0;
    ASSERT_TRUE(db.bulk_execute(kx_of("SELECT id, name FROM t"))) << std_of(db.last_error_get());
    EXPECT_TRUE(fake.bindings.empty());
    ASSERT_EQ(db.bound.size(), 2u);
    EXPECT_EQ(db.bound[0].kind, BulkIn::on_demand);
    ASSERT_TRUE(db.bulk_load_row());
    // No value arrives with the row, so column 1 has to be read before column 2. Asking for column
    // 2 first uses both parts in this order and keeps the 7; later reads find the queue empty and
    // must come from the cache.
    fake.parts = {{0, 4, int_bytes(7)}, {0, 3, "Ann"}};
    Var v;
    ASSERT_TRUE(db.bulk_get(v, 2, 0)) << std_of(db.last_error_get());
    EXPECT_EQ(std_of(v.as_string()), "Ann");
    ASSERT_TRUE(db.bulk_get(v, 1, 0));
    EXPECT_EQ(v.as_int(), 7) << "cached on the way to column 2";
    ASSERT_TRUE(db.bulk_get(v, 2, 0));
    EXPECT_EQ(std_of(v.as_string()), "Ann") << "cached";
    EXPECT_TRUE(fake.parts.empty());
    // Changes the value held for the current row, so the next bulk_get() returns 8 without asking
    // the driver.
    ASSERT_TRUE(db.bulk_modify(Var(8), 1));
    ASSERT_TRUE(db.bulk_get(v, 1, 0));
    EXPECT_EQ(v.as_int(), 8);
    // The single row is used up. The end of the data returns false and also leaves bulk mode.
    EXPECT_FALSE(db.bulk_load_row());
    EXPECT_FALSE(db.bulk_mode);
}

TEST_F(FakeRows, FetchFailuresAndTruncatedTexts)
{
    Database db;
    ASSERT_TRUE(db.connect(kx_of("DSN=x"), nullptr));
    fake.described = {{"id", 4}, {"note", 12}};
    const std::string long_note(600, 'n');
    rows = {{"1", long_note}, {"2", long_note}, {"3", "x"}};
    fake.result = &rows;
    fake.next_row = 0;
    ASSERT_TRUE(db.bulk_execute(kx_of("SELECT id, note FROM t")));
    ASSERT_EQ(db.bound[1].kind, BulkIn::bound_text);

    // The buffer holds only the start: the rest is read, never past it.
    ASSERT_TRUE(db.bulk_load_row());
    // Queued after the row is loaded, because the layer asks for it only when bulk_get() sees the
    // indicator of 600 exceed the bound buffer.
    fake.parts = {{0, 600, long_note}};
    Var v;
    ASSERT_TRUE(db.bulk_get(v, 2, 0));
    EXPECT_EQ(std_of(v.as_string()), long_note);
    ASSERT_TRUE(db.bulk_load_row());
    fake.parts.clear();
    ASSERT_TRUE(db.bulk_get(v, 2, 0));
    EXPECT_EQ(std_of(v.as_string()), std::string(256, 'n')) << "the driver refused: the buffer to its terminator";

    // -5017: this row's values are read with SQLGetData.
    fake.fetch_answers = {{-1, -5017}};
    // The failed fetch does not reach the third row, yet the load counts as successful. The 9 read
    // below comes from the part, which shows that the 3 in the row was not used.
    ASSERT_TRUE(db.bulk_load_row());
    EXPECT_EQ(db.bound[0].bound, 0);
    fake.parts = {{0, 4, int_bytes(9)}};
    ASSERT_TRUE(db.bulk_get(v, 1, 0));
    EXPECT_EQ(v.as_int(), 9);

    // An invalid handle ends the read with its text.
    fake.records.clear();
    fake.fetch_answers = {{-2, 0}};
    EXPECT_FALSE(db.bulk_load_row());
    EXPECT_EQ(std_of(db.last_error_get()),
              "The database handle is not valid.  This can occur if the ODBC connection was lost.");
    EXPECT_FALSE(db.bulk_mode);
    // Bulk mode has ended with the failure, so a further call is a misuse with its own message and
    // not another attempt to fetch.
    EXPECT_FALSE(db.bulk_load_row());
    EXPECT_EQ(std_of(db.last_error_get()), "bulk_load_row() should not have been called.");
}

} // namespace
