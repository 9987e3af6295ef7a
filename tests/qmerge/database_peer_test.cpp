// The database layer through unixODBC against real drivers (tests/peers):
// SQLite (a file of its own per case) and a private PostgreSQL cluster
// through psqlODBC. What the layer writes is read back with the databases'
// own clients, sqlite3 and psql.

#include "qmerge/database/kx_database.h"

#include "core/runtime/kx_odbc.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through a macro of its own, Clang through __has_feature. That
// query sits in an inner #if because a compiler without __has_feature could not parse the call.
#define DATABASE_PEER_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DATABASE_PEER_LSAN 1
#endif
#endif
#ifdef DATABASE_PEER_LSAN
#include <sanitizer/lsan_interface.h>
#endif

using namespace kx;
using test_support::command_output;

namespace {

// The explicit length keeps zero bytes inside a value, which the binary comparisons below depend
// on. A String with no data becomes an empty std::string, since constructing one from a null
// pointer is not allowed.
std::string db_std(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
String db_kx(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// UTF-16 text of plain ASCII to 8-bit, for comparing defaults.
String narrow_of_test(const String& wide)
{
    // The String's length counts bytes, so "7" in UTF-16 has length 2 and runs the loop once. The
    // cast drops the high half of each unit, so text beyond ASCII would not compare correctly.
    std::string out;
    for (int i = 0; i < wide.length / 2; ++i)
        out += static_cast<char>(wide.data_w()[i]);
    return db_kx(out);
}

// Gives upper-case digits because SQLite's hex() prints them that way and the PostgreSQL queries
// wrap encode() in upper(). The byte E9 becomes "E9": 14 picks 'E' and 9 picks '9'.
std::string hex_upper(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: as a signed char, E9 would be negative and the shift would index
    // in front of the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The peers' ODBC configuration in this process's environment, and the
// driver manager bound.
// While it lives (and `on`), blocks allocated are not reported as leaks.
struct LeaksOfLoadedCodeIgnored {
    // Kept so that the destructor undoes exactly what the constructor did. The leak checker counts
    // disable and enable calls and they have to come in pairs.
    bool on;
    explicit LeaksOfLoadedCodeIgnored(bool on_) : on(on_)
    {
#ifdef DATABASE_PEER_LSAN
        if (on)
            __lsan_disable();
#endif
    }
    ~LeaksOfLoadedCodeIgnored()
    {
#ifdef DATABASE_PEER_LSAN
        if (on)
            __lsan_enable();
#endif
    }
    // A copy would run the destructor a second time and call enable once more than disable.
    LeaksOfLoadedCodeIgnored(const LeaksOfLoadedCodeIgnored&) = delete;
    LeaksOfLoadedCodeIgnored& operator=(const LeaksOfLoadedCodeIgnored&) = delete;
};

// Fixture for the cases against real drivers. SetUp prepares the process-wide ODBC environment.
// The helpers then give each case a file, the databases' own clients to check with, and a way to
// read a single value.
class DatabasePeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    std::string dir;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the cases can take the
        // peers and the driver manager for granted.
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_FALSE(peers.value("ODBCSYSINI").empty());
        // Both variables have to be set before the first bind, because unixODBC finds its driver
        // list and its data sources through them.
        setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
        // The environment belongs to the process and not to the fixture: the first case binds it
        // and later cases in the same process reuse it.
        if (!odbc_environment)
            odbc_bind();
        ASSERT_NE(odbc_environment, nullptr) << db_std(odbc_load_error);
        dir = peers.value("ODBC_DIR");
    }

    // A SQLite file of this case's own.
    std::string sqlite_file(const char* name) const
    {
        // The process id keeps test processes running side by side apart, and the name does the
        // same for cases within one process. A file left under the same id is removed first; that
        // there is none is no error.
        const std::string path = dir + "/" + name + "-" + std::to_string(getpid()) + ".db";
        unlink(path.c_str());
        return path;
    }
    std::string sqlite3(const std::string& file, const std::string& sql) const
    {
        // The statement stands between double quotes in a shell command, so it may use single
        // quotes freely, but a double quote, a dollar sign or a backtick would be taken by the
        // shell.
        return command_output("sqlite3 '" + file + "' \"" + sql + "\"");
    }
    std::string psql(const std::string& sql) const
    {
        // The switches skip the user's startup file and drop headers and alignment, so one value
        // prints as the bare value and a newline. Error output joins the result, so a failing
        // query shows up in the comparison.
        return command_output("PGPASSWORD='" + peers.value("PG_PASSWORD") + "' psql -X -q -A -t -h 127.0.0.1 -p " +
                              peers.value("PG_PORT") + " -U " + peers.value("PG_USER") + " -d " +
                              peers.value("PG_DATABASE") + " -c \"" + sql + "\" 2>&1");
    }

    // Runs the statement and reads the first row's column 1 as the type.
    static bool first_value(Database& db, const char* sql, int sql_type, Var& out)
    {
        // Execute, fetch and read have to come in this order, since a value can be read only from
        // a fetched row. Fetch must return 0, plain success; an empty result returns another code
        // and counts as failure. The type numbers callers pass are ODBC's: 4 is integer, 12
        // varchar, -1 long text, -4 long binary.
        if (!db.exec_direct(db_kx(sql)))
            return false;
        if (odbc_api.SQLFetch(db.statement) != 0)
            return false;
        return db.data_get_typed(out, sql_type, 1);
    }
};

TEST_F(DatabasePeer, SqliteByDsnAndWithoutOne)
{
    // Both connection strings open this one file, so the second round finds the table of the
    // first. That is why the table is dropped before it is created.
    const std::string file = sqlite_file("basics");
    const std::vector<std::string> connects = {"DSN=testsqlite;Database=" + file,
                                               "DRIVER={SQLite3};Database=" + file};
    for (const std::string& text : connects) {
        Database db;
        {
            // Connecting through a DSN leaves a few small blocks behind in
            // code the driver manager loads and unloads again (the leak
            // checker can name no frame of it); the same connect without a
            // DSN, here and in the row cases, is checked in full.
            const LeaksOfLoadedCodeIgnored ignored(text.rfind("DSN=", 0) == 0);
            ASSERT_TRUE(db.connect(db_kx(text), nullptr)) << db_std(db.last_error_get());
        }
        EXPECT_EQ(db_std(db.dbms_name_get()), "SQLite");
        EXPECT_TRUE(db.ping()) << db_std(db.last_error_get());
        EXPECT_FALSE(db.types.empty());
        EXPECT_NE(db.preferred[DB_KIND_INTEGER].sql_type, DB_TYPE_NONE);
        ASSERT_TRUE(db.exec_direct(db_kx("DROP TABLE IF EXISTS people")));
        ASSERT_TRUE(db.exec_direct(db_kx("CREATE TABLE people(id INTEGER PRIMARY KEY, name VARCHAR(40) DEFAULT 'nobody', "
                                         "age INTEGER DEFAULT 7, note TEXT)")));
        ASSERT_TRUE(db.exec_direct(db_kx("INSERT INTO people(name) VALUES ('a'), ('b'), ('c')")));
        // The count comes from the INSERT just executed, which has three value groups, so it has
        // to be read before another statement runs.
        EXPECT_EQ(db.row_count(), 3);
        DBTable* t = db.table_add(db_kx("people"), nullptr);
        ASSERT_TRUE(db.columns_load(t)) << db_std(db.last_error_get());
        ASSERT_EQ(t->columns.size(), 4u);
        // Defaults arrive as UTF-16 even for a number, so they are narrowed before comparing; the
        // 7 of age is compared as text.
        auto def = [&](const char* name) {
            const String& d = t->columns.at(name).default_value;
            return db_std(narrow_of_test(d));
        };
        EXPECT_EQ(def("name"), "nobody");
        EXPECT_EQ(def("age"), "7");
        EXPECT_EQ(t->columns.at("age").sql_type, 4);
        // Describing takes its columns from the statement executed last. The alias shows that the
        // result's own names are reported and not those of the table.
        ASSERT_TRUE(db.exec_direct(db_kx("SELECT id, name AS who FROM people")));
        std::vector<DBColumn> described;
        ASSERT_TRUE(db.result_columns_describe(described, nullptr)) << db_std(db.last_error_get());
        ASSERT_EQ(described.size(), 2u);
        EXPECT_EQ(db_std(described[1].name), "who");
        EXPECT_TRUE(db.disconnect());
    }
}

TEST_F(DatabasePeer, BadSqlitePathNamesTheSourceWithTheDriversRecords)
{
    Database db;
    // SQLite can create a missing file but not a missing folder, so this connect has to fail.
    EXPECT_FALSE(db.connect(db_kx("DRIVER={SQLite3};Database=/nonexistent/folder/x.db;PWD=hush"), nullptr));
    const std::string text = db_std(db.last_error_get());
    // Searching backwards from position 0 tests for a prefix. The connection string is quoted
    // without its PWD part, and the check after it makes sure the password appears nowhere else in
    // the message either.
    EXPECT_EQ(text.rfind("Unable to open data source \"DRIVER={SQLite3};Database=/nonexistent/folder/x.db\"\r\n\r\n"
                         "Error Code: ", 0), 0u) << text;
    EXPECT_EQ(text.find("hush"), std::string::npos);
    EXPECT_EQ(db.connection, nullptr);
}

TEST_F(DatabasePeer, PostgresqlTablesTypesAndASchema)
{
    Database db;
    ASSERT_TRUE(db.connect(db_kx("DSN=testpg"), nullptr)) << db_std(db.last_error_get());
    EXPECT_EQ(db_std(db.dbms_name_get()), "PostgreSQL");
    EXPECT_TRUE(db.ping());
    EXPECT_FALSE(db.types.empty());
    // The server outlives the test process, so a schema from an earlier run may still be there;
    // CASCADE removes its tables too.
    ASSERT_TRUE(db.exec_direct(db_kx("DROP SCHEMA IF EXISTS s37 CASCADE")));
    ASSERT_TRUE(db.exec_direct(db_kx("CREATE SCHEMA s37")));
    ASSERT_TRUE(db.exec_direct(db_kx("CREATE TABLE s37.people(id serial PRIMARY KEY, name varchar(40) DEFAULT 'nobody', "
                                     "flag boolean, born date)")));
    ASSERT_TRUE(db.exec_direct(db_kx("INSERT INTO s37.people(name) VALUES ('a'), ('b')")));
    EXPECT_EQ(db.row_count(), 2);
    DBTable* t = db.table_add(db_kx("s37.people"), nullptr);
    ASSERT_TRUE(db.columns_load(t)) << db_std(db.last_error_get());
    ASSERT_EQ(t->columns.size(), 4u);
    // PostgreSQL reports a default as an expression with quotes and a cast, where SQLite gave the
    // bare word nobody. The layer hands on what the driver says.
    EXPECT_EQ(db_std(narrow_of_test(t->columns.at("name").default_value)), "'nobody'::character varying");
    EXPECT_EQ(t->columns.at("name").column_size, 40);
    // A failing statement carries the server's record.
    EXPECT_FALSE(db.exec_direct(db_kx("SELECT * FROM s37.missing")));
    // 42P01 is PostgreSQL's code for an undefined table, so finding it shows that the server's own
    // diagnostic reached the message.
    EXPECT_NE(db_std(db.last_error_get()).find("Native State: 42P01"), std::string::npos) << db_std(db.last_error_get());
}

TEST_F(DatabasePeer, PostgresqlLostLinkReconnectsAndRunsTheStatementAgain)
{
    Database db;
    ASSERT_TRUE(db.connect(db_kx("DSN=testpg"), nullptr)) << db_std(db.last_error_get());
    Var pid;
    ASSERT_TRUE(first_value(db, "SELECT pg_backend_pid()", 4, pid)) << db_std(db.last_error_get());
    ASSERT_GT(pid.as_int(), 0);
    // The backend is ended from a second connection, and "t" means the signal was sent. The
    // Database under test learns of the loss only when it next uses its link.
    ASSERT_EQ(psql("SELECT pg_terminate_backend(" + std::to_string(pid.as_int()) + ")"), "t\n");
    Var again;
    // The flag lets the call connect again and repeat the statement. As the statement asks for the
    // backend's process id, its answer shows which session ran it.
    ASSERT_TRUE(db.exec_direct(db_kx("SELECT pg_backend_pid()"), Database::exec_reconnect))
        << db_std(db.last_error_get());
    ASSERT_EQ(odbc_api.SQLFetch(db.statement), 0);
    ASSERT_TRUE(db.data_get_typed(again, 4, 1));
    EXPECT_NE(again.as_int(), pid.as_int()) << "a new backend ran it";
}

// Every kind of value written as a literal and read back by the database's
// own client.
struct RoundTrip {
    // Names a column of the table rt: t holds text, b binary, d a date with time and f a truth
    // value.
    const char* column;
    Var value;
    std::string expected; // as the client prints it
};

std::vector<RoundTrip> round_trip_values(bool postgres)
{
    std::vector<RoundTrip> cases;
    auto text = [&](const char* column, const std::string& v, const std::string& expected) {
        // The value is set with its length, so a zero byte inside the text reaches the layer
        // instead of ending it.
        RoundTrip r{column, Var(), expected};
        r.value.set_string_n(v.data(), static_cast<int>(v.size()));
        cases.push_back(r);
    };
    // Text outside ASCII as the data source keeps it: psqlODBC's Unicode
    // driver takes UTF-8 through the 8-bit calls; SQLite keeps any bytes.
    const std::string e_acute = postgres ? "caf\xC3\xA9" : "caf\xE9";
    text("t", "it's", hex_upper("it's"));
    text("t", "a\\b\\\\c", hex_upper("a\\b\\\\c"));
    // Length 9 is spelled out because the literal would otherwise end at its zero byte. The
    // expected text has a space there: the layer writes a zero byte in text as a blank.
    text("t", std::string("zero\0byte", 9), hex_upper("zero byte"));
    text("t", "'; DROP TABLE rt; --", hex_upper("'; DROP TABLE rt; --"));
    text("t", e_acute, hex_upper(e_acute));
    // Zero bytes at both ends, a quote, a backslash and FF, which should read back as
    // 0001275CFF00.
    const std::string binary("\0\x01'\\\xFF\0", 6);
    text("b", binary, hex_upper(binary));
    // A date without a time gains midnight in PostgreSQL's timestamp column, while SQLite keeps
    // the ten characters it was given.
    RoundTrip day{"d", Var(), postgres ? "2019-07-04 00:00:00" : "2019-07-04"};
    day.value.set_date_ymd(2019, 7, 4);
    cases.push_back(day);
    RoundTrip when{"d", Var(), "2019-07-04 09:05:00"};
    when.value.set_datetime_fields(2019, 7, 4, 9, 5, 0);
    cases.push_back(when);
    RoundTrip on{"f", Var(true), postgres ? "t" : "1"};
    cases.push_back(on);
    RoundTrip off{"f", Var(false), postgres ? "f" : "0"};
    cases.push_back(off);
    return cases;
}

void round_trips(Database& db, bool postgres, const std::function<std::string(int, const char*)>& read_back)
{
    DBTable* t = db.table_add(db_kx("rt"), nullptr);
    ASSERT_TRUE(db.columns_load(t)) << db_std(db.last_error_get());
    // The id keeps rising across the styles, so no row collides with an earlier one and each read
    // finds the row just written. Ten values in styles 4 and 5 and two in style 0 make 22 rows.
    int id = 0;
    for (int style : {4, 5, 0}) {
        db.date_style = style;
        for (const RoundTrip& c : round_trip_values(postgres)) {
            // ODBC's escape (style 0) is for dates; the others are covered by style 4 and 5.
            if (style == 0 && std::string(c.column) != "d")
                continue;
            ++id;
            String literal;
            ASSERT_TRUE(db.value_literal(t, db_kx(c.column), c.value, literal)) << db_std(db.last_error_get());
            const std::string sql = "INSERT INTO rt(id, " + std::string(c.column) + ") VALUES (" + std::to_string(id) +
                                    ", " + db_std(literal) + ")";
            ASSERT_TRUE(db.exec_direct(db_kx(sql))) << sql << "\n" << db_std(db.last_error_get());
            // Style 5 puts a T between date and time. "2019-07-04 09:05:00" has 19 characters with
            // the blank at index 10, so that one is replaced; the plain date has 10 and stays.
            // PostgreSQL parses the literal into a timestamp, so the form does not show there.
            std::string expected = c.expected;
            // SQLite keeps a date as the text it was given.
            if (!postgres && style == 5 && expected.size() == 19)
                expected[10] = 'T';
            EXPECT_EQ(read_back(id, c.column), expected + "\n") << sql << " (style " << style << ")";
        }
    }
    EXPECT_EQ(db_std(db.sql_state), "");
}

TEST_F(DatabasePeer, SqliteLiteralRoundTrips)
{
    const std::string file = sqlite_file("literals");
    Database db;
    ASSERT_TRUE(db.connect(db_kx("DRIVER={SQLite3};Database=" + file), nullptr)) << db_std(db.last_error_get());
    ASSERT_TRUE(db.exec_direct(db_kx("CREATE TABLE rt(id INTEGER PRIMARY KEY, t VARCHAR(100), b BLOB, d TIMESTAMP, "
                                     "f BIT)")));
    round_trips(db, false, [&](int id, const char* column) {
        const std::string c = column;
        // Text and binary are read as hex so that zero bytes, quotes and bytes that are no UTF-8
        // pass unchanged through the client's output.
        const std::string expr = c == "t" || c == "b" ? "hex(" + c + ")" : c;
        return sqlite3(file, "SELECT " + expr + " FROM rt WHERE id = " + std::to_string(id));
    });
}

TEST_F(DatabasePeer, PostgresqlLiteralRoundTrips)
{
    Database db;
    ASSERT_TRUE(db.connect(db_kx("DSN=testpg"), nullptr)) << db_std(db.last_error_get());
    ASSERT_TRUE(db.exec_direct(db_kx("DROP TABLE IF EXISTS rt")));
    ASSERT_TRUE(db.exec_direct(db_kx("CREATE TABLE rt(id integer PRIMARY KEY, t varchar(100), b bytea, d timestamp, "
                                     "f boolean)")));
    round_trips(db, true, [&](int id, const char* column) {
        const std::string c = column;
        // Converting to UTF-8 first makes the bytes independent of the client's encoding.
        const std::string expr = c == "t"   ? "upper(encode(convert_to(t, 'UTF8'), 'hex'))"
                                 : c == "b" ? "upper(encode(b, 'hex'))"
                                            : c;
        return psql("SELECT " + expr + " FROM rt WHERE id = " + std::to_string(id));
    });
}

TEST_F(DatabasePeer, LongValuesReadWhole)
{
    // SQLite's driver copies what is left of a value at every part, so it
    // gets 10 MB of text; PostgreSQL below reads 100 MB.
    const std::string file = sqlite_file("long");
    Database db;
    ASSERT_TRUE(db.connect(db_kx("DRIVER={SQLite3};Database=" + file), nullptr)) << db_std(db.last_error_get());
    ASSERT_TRUE(db.exec_direct(db_kx("CREATE TABLE big(id INTEGER PRIMARY KEY, t TEXT, b BLOB)")));
    // The hex of 5242880 zero bytes is 10485760 characters '0', each then turned into 'x'. The
    // blob is random, so its expected value has to come from the client below.
    ASSERT_TRUE(db.exec_direct(db_kx("INSERT INTO big VALUES (1, replace(hex(zeroblob(5242880)), '0', 'x'), "
                                     "randomblob(1000000))")));
    Var text;
    ASSERT_TRUE(first_value(db, "SELECT t FROM big", -1, text)) << db_std(db.last_error_get());
    const String t = text.as_string();
    ASSERT_EQ(t.length, 10485760);
    EXPECT_EQ(std::string(t.data, static_cast<size_t>(t.length)), std::string(10485760, 'x'));
    // Text that is no UTF-8: every byte as stored. (SQLite's driver ends
    // a text at a zero byte itself; the parts with zero bytes are the
    // fake driver's cases.)
    Var odd;
    // None of this is valid UTF-8: C3 wants a continuation byte but 28 follows, FF never occurs,
    // and E9 opens a sequence that the end cuts off.
    ASSERT_TRUE(first_value(db, "SELECT CAST(X'C328FF41E9' AS TEXT)", 12, odd)) << db_std(db.last_error_get());
    EXPECT_EQ(db_std(odd.as_string()), "\xC3\x28\xFF\x41\xE9");
    // Binary with zero bytes of its own, part by part whole.
    Var blob;
    ASSERT_TRUE(first_value(db, "SELECT b FROM big", -4, blob)) << db_std(db.last_error_get());
    const String b = blob.as_string();
    ASSERT_EQ(b.length, 1000000);
    EXPECT_EQ(hex_upper(db_std(b)) + "\n", sqlite3(file, "SELECT hex(b) FROM big"));
}

TEST_F(DatabasePeer, PostgresqlHundredMegabytesReadWhole)
{
    Database db;
    ASSERT_TRUE(db.connect(db_kx("DSN=testpg"), nullptr)) << db_std(db.last_error_get());
    Var text;
    // 104857599 times 'x' and one 'y' make 104857600 characters. The differing last one shows that
    // the tail arrived and that the length is not merely right by count.
    ASSERT_TRUE(first_value(db, "SELECT repeat('x', 104857599) || 'y'", -1, text)) << db_std(db.last_error_get());
    const String t = text.as_string();
    ASSERT_EQ(t.length, 104857600);
    EXPECT_EQ(std::string(t.data, 4096), std::string(4096, 'x'));
    EXPECT_EQ(t.data[t.length - 1], 'y');
    Var blob;
    ASSERT_TRUE(first_value(db, "SELECT decode(repeat('00ff', 300000), 'hex')", -4, blob))
        << db_std(db.last_error_get());
    const String b = blob.as_string();
    ASSERT_EQ(b.length, 600000);
    std::string expected;
    // The count of 2 is needed because the literal starts with a zero byte and would append
    // nothing without it.
    for (int i = 0; i < 300000; ++i)
        expected.append("\0\xFF", 2);
    EXPECT_EQ(db_std(b), expected);
}

} // namespace
