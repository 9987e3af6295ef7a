// Row operations and bulk reading through unixODBC against the real
// drivers (tests/peers): SQLite and the private PostgreSQL cluster through
// psqlODBC. Each case runs the same steps on both; what the layer wrote is
// read back with sqlite3 and psql.

#include "qmerge/database/kx_database.h"

#include "core/runtime/kx_odbc.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using test_support::command_output;

namespace {

// Goes by the stored length and not by a terminator, so the binary values read below keep their
// zero bytes.
std::string rows_std(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
// The PostgreSQL schema of the running case: the cases run side by side
// on one server, and each drops and makes its own.
std::string rows_schema()
{
    // Null when no test is running, hence the fallback name. For the case BulkReading the result
    // is "s39_bulkreading"; lower case because PostgreSQL folds unquoted names, so the schema has
    // one spelling whether it is quoted or not.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "s39_";
    for (const char c : std::string(info ? info->name() : "case"))
        name += char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

String rows_kx(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}
Var rows_text(const std::string& s)
{
    Var v;
    v.set_string(rows_kx(s));
    return v;
}
Var rows_int(int n)
{
    Var v;
    v.set_int(n);
    return v;
}
std::u16string rows_u16(const String& w)
{
    // Building a string from a null pointer is not allowed, so an empty String is replaced by an
    // empty literal. The length is in bytes, two for each UTF-16 unit.
    return std::u16string(w.data_w() ? w.data_w() : u"", static_cast<size_t>(w.length / 2));
}

// One driver: how to connect, the recipients table's name, and how its own
// client reads a value back.
struct RowsDriver {
    // Shown by SCOPED_TRACE, so that a failure in the shared steps tells which driver it belongs
    // to.
    const char* name;
    std::string connect;
    std::string table; // as the layer names it
    // Takes a statement and returns what the client printed, including the final newline.
    std::function<std::string(const std::string&)> client;
    // Chooses the steps that differ: table definitions, binary literals, functions on the server
    // and the limits of declared sizes.
    bool postgres;
};

// Fixture for cases that run the same steps on each driver. drivers() describes the databases, and
// recipients_make() puts one into a known state before the steps begin.
class DatabaseRowsPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    std::string sqlite_path;

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        // Has to come before the bind below, because unixODBC finds its drivers and data sources
        // through these variables.
        setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
        if (!odbc_environment)
            odbc_bind();
        ASSERT_NE(odbc_environment, nullptr) << rows_std(odbc_load_error);
        // One file per process. The cases of one process take turns with it, as it is removed
        // before and after each of them.
        sqlite_path = peers.value("ODBC_DIR") + "/rows-" + std::to_string(getpid()) + ".db";
        unlink(sqlite_path.c_str());
    }
    // Also runs when a case stops at a fatal assertion. The PostgreSQL schema stays behind until
    // the next run of the same case drops it.
    void TearDown() override { unlink(sqlite_path.c_str()); }

    std::vector<RowsDriver> drivers() const
    {
        // The lambda captures this local copy by value, so the returned drivers do not depend on
        // the fixture object.
        const std::string file = sqlite_path;
        // Ends inside an open double quote, which the lambda below closes after the statement.
        // Statements therefore must not contain double quotes themselves.
        const std::string pg = "PGPASSWORD='" + peers.value("PG_PASSWORD") + "' psql -X -q -A -t -h 127.0.0.1 -p " +
                               peers.value("PG_PORT") + " -U " + peers.value("PG_USER") + " -d " +
                               peers.value("PG_DATABASE") + " -c \"";
        return {
            {"sqlite", "DRIVER={SQLite3};Database=" + file, "recipients",
             [file](const std::string& sql) { return command_output("sqlite3 '" + file + "' \"" + sql + "\""); },
             false},
            {"postgresql", "DSN=testpg", rows_schema() + ".recipients",
             [pg](const std::string& sql) { return command_output(pg + sql + "\" 2>&1"); }, true},
        };
    }

    // A fresh recipients table with three rows in the city Oslo.
    static void recipients_make(Database& db, const RowsDriver& d)
    {
        if (d.postgres) {
            // CASCADE also takes the table and the function an earlier run left in the schema. The
            // id sequence goes with them and starts at 1 again.
            ASSERT_TRUE(db.exec_direct(rows_kx("DROP SCHEMA IF EXISTS " + rows_schema() + " CASCADE")));
            ASSERT_TRUE(db.exec_direct(rows_kx("CREATE SCHEMA " + rows_schema())));
            ASSERT_TRUE(db.exec_direct(rows_kx(
                "CREATE TABLE " + rows_schema() + ".recipients(id serial PRIMARY KEY, email varchar(80), name varchar(40), "
                "city varchar(40) DEFAULT 'nowhere', note text, photo bytea)")));
        } else {
            ASSERT_TRUE(db.exec_direct(rows_kx("DROP TABLE IF EXISTS recipients")));
            ASSERT_TRUE(db.exec_direct(rows_kx(
                "CREATE TABLE recipients(id INTEGER PRIMARY KEY, email VARCHAR(80) COLLATE NOCASE, name VARCHAR(40), "
                "city VARCHAR(40) DEFAULT 'nowhere', note TEXT, photo BLOB)")));
        }
        // No id is given, so Ann, Bob and Cy get 1, 2 and 3. The conditions on id in both cases
        // count on that.
        ASSERT_TRUE(db.exec_direct(rows_kx("INSERT INTO " + d.table +
                                           "(email, name, city) VALUES ('ann@example.com', 'Ann', 'Oslo'), "
                                           "('Bob@Example.com', 'Bob', 'Oslo'), ('cy@example.com', 'Cy', 'Oslo')")));
    }
};

TEST_F(DatabaseRowsPeer, ConditionsWritesAndReads)
{
    for (const RowsDriver& d : drivers()) {
        SCOPED_TRACE(d.name);
        Database db;
        ASSERT_TRUE(db.connect(rows_kx(d.connect), nullptr)) << rows_std(db.last_error_get());
        recipients_make(db, d);
        // The entry is registered under a short name and then given the real one, so the generated
        // SQL names "recipients" or the schema's table, depending on the driver.
        DBTable* t = db.table_add(rows_kx("r"), nullptr);
        t->name = rows_kx(d.table);

        // A direct index on ID with the value 5; a constant "NULL".
        t->indices = {{1, rows_kx("ID"), String(), 0}};
        // Kept in step with the list by hand, here and where the list is cleared.
        t->index_count = 1;
        String where;
        ASSERT_TRUE(db.build_where(t, {rows_int(5)}, where));
        EXPECT_EQ(rows_std(where), "ID = 5");
        // The same String is passed again, so this also shows that an earlier condition is cleared
        // and not kept or extended.
        ASSERT_TRUE(db.build_where(t, {}, where));
        EXPECT_EQ(rows_std(where), "") << "no value left adds nothing";
        // The constant needs no value from the list. It has to become IS NULL, because in SQL a
        // comparison with = NULL is never true.
        t->indices = {{0, rows_kx("note"), rows_kx("NULL"), 0}};
        ASSERT_TRUE(db.build_where(t, {}, where));
        EXPECT_EQ(rows_std(where), "note IS NULL");
        // The calls that follow pass their own conditions and should not pick up the ones tried
        // here.
        t->indices.clear();
        t->index_count = 0;

        // Appending: the given columns only; with none, a row of defaults.
        ASSERT_TRUE(db.row_append(t, {}, {rows_kx("Name"), rows_kx("email")}, {rows_text("O'Neil"), rows_text("dee@x.org")}))
            << rows_std(db.last_error_get());
        // 'nowhere' proves that city was left out of the INSERT, since the column's default
        // applies only then. The quote in O'Neil came through, and "Name" was matched to the
        // column name despite its capital.
        EXPECT_EQ(d.client("SELECT name, city FROM " + d.table + " WHERE email = 'dee@x.org'"), "O'Neil|nowhere\n");
        // This row and the one before it both have the default city, hence the count of 2. The
        // table now has five rows, the new ones with ids 4 and 5.
        ASSERT_TRUE(db.row_append(t, {}, {}, {})) << rows_std(db.last_error_get());
        EXPECT_EQ(d.client("SELECT count(*) FROM " + d.table + " WHERE city = 'nowhere'"), "2\n");
        EXPECT_FALSE(db.row_append(t, {}, {rows_kx("missing")}, {rows_text("x")}));
        EXPECT_EQ(rows_std(db.last_error_get()), "Column \"missing\" was not found in table \"" + d.table + "\"");
        // A column name with a quote in it is refused, as it would end a quoted name early in the
        // statement.
        EXPECT_FALSE(db.row_append(t, {}, {rows_kx("na\"me")}, {rows_text("x")}));

        // Updating with a condition that already says "where".
        ASSERT_TRUE(db.set(rows_text("Bergen; DROP TABLE x"), t, rows_kx("city"), rows_kx("where id = 2")))
            << rows_std(db.last_error_get());
        // The search is case-sensitive: the caller's lower-case word is there and no upper-case
        // WHERE was added in front of it.
        EXPECT_NE(rows_std(db.last_sql).find("\r\nwhere id = 2"), std::string::npos) << rows_std(db.last_sql);
        EXPECT_EQ(rows_std(db.last_sql).find("WHERE"), std::string::npos);
        // The semicolon and what follows it were stored as part of the city and not run as a
        // statement.
        EXPECT_EQ(d.client("SELECT city FROM " + d.table + " WHERE id = 2"), "Bergen; DROP TABLE x\n");
        EXPECT_FALSE(db.set(rows_text("x"), t, rows_kx("ci`ty"), rows_kx("id = 2")));
        EXPECT_EQ(rows_std(db.last_error_get()), "Database::set() invalid column: \"ci`ty\"");

        // UTF-16 text through a bound parameter.
        String w;
        // Five UTF-16 units: two accented letters, a t, a blank and a character that takes three
        // bytes in UTF-8. The client's output below shows them as UTF-8.
        w.set_w(u"\u00e9t\u00e9 \u65e5", 5);
        ASSERT_TRUE(db.set_unicode(w, t, rows_kx("note"), rows_kx("id = 1"))) << rows_std(db.last_error_get());
        EXPECT_EQ(d.client("SELECT note FROM " + d.table + " WHERE id = 1"), "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\n");
        String back;
        ASSERT_TRUE(db.get_where_unicode(back, t, rows_kx("note"), rows_kx("id = 1")));
        EXPECT_EQ(rows_u16(back), u"\u00e9t\u00e9 \u65e5");

        // Existence compares the bytes: a key differing in case is not
        // found even where the comparison ignores case (SQLite's NOCASE).
        EXPECT_TRUE(db.does_row_exist(t, rows_kx("email"), rows_text("Bob@Example.com")));
        EXPECT_FALSE(db.does_row_exist(t, rows_kx("email"), rows_text("bob@example.com")));
        EXPECT_FALSE(db.does_row_exist(t, rows_kx(""), rows_text("x")));
        EXPECT_EQ(rows_std(db.last_error_get()), "does_row_exist() called with empty Primary Key");

        // Single values, the largest, a sequence, a missing row.
        Var v;
        ASSERT_TRUE(db.get_where(v, t, rows_kx("name"), rows_kx("id = 3")));
        EXPECT_EQ(rows_std(v.as_string()), "Cy");
        EXPECT_EQ(db.get_int(t, rows_kx("id"), rows_kx("name = 'Cy'")), 3);
        // A missing row gives the smallest int. As a column could hold that number too, the error
        // text is what tells the cases apart.
        EXPECT_EQ(db.get_int(t, rows_kx("id"), rows_kx("name = 'nobody'")), INT32_MIN);
        EXPECT_EQ(rows_std(db.last_error_get()), "The result set was empty.");
        // The largest id is 5: three rows from the setup and two appended above.
        EXPECT_EQ(db.get_function_value(t, rows_kx("id"), {}), 5.0);
        // A separate entry, so that the wrong name does not disturb the table the remaining steps
        // use.
        DBTable* bad = db.table_add(rows_kx("bad"), nullptr);
        bad->name = rows_kx("no_such_table");
        // The value returned when the query fails, close to the lowest a double can hold.
        EXPECT_EQ(db.get_function_value(bad, rows_kx("id"), {}), -1.7e308);
        std::vector<Var> ids;
        ASSERT_TRUE(db.get(ids, t, rows_kx("id"), rows_kx("city = 'Oslo'"))) << rows_std(db.last_error_get());
        // Bob moved to Bergen above and the appended rows have the default city, so ids 1 and 3
        // are left. Their sum is compared because the order of the rows is not fixed.
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0].as_int() + ids[1].as_int(), 4);

        // Deleting by key; a blank condition deletes nothing.
        ASSERT_TRUE(db.delete_by_key(t, rows_kx("email"), rows_text("dee@x.org")));
        EXPECT_NE(rows_std(db.last_sql).find("WHERE email='dee@x.org'"), std::string::npos) << rows_std(db.last_sql);
        EXPECT_FALSE(db.delete_where(t, rows_kx("  ")));
        // Five rows less the one deleted by its key; the blank condition was refused and did not
        // empty the table.
        EXPECT_EQ(d.client("SELECT count(*) FROM " + d.table), "4\n");

        // Functions always with parentheses; procedures without when there
        // are no arguments.
        Var out;
        ASSERT_TRUE(db.call_func_args(rows_kx("upper"), {rows_text("it's")}, out)) << rows_std(db.last_error_get());
        EXPECT_EQ(rows_std(out.as_string()), "IT'S");
        // The name is checked before it goes into the statement, so text after the closing
        // parenthesis is not run.
        EXPECT_FALSE(db.call_func(rows_kx("upper('x'); DROP TABLE y; --"), String(), &out));
        if (d.postgres) {
            // Made inside the case's schema, so that dropping the schema removes it too. SQLite
            // has no stored procedures, so this part is for PostgreSQL.
            ASSERT_TRUE(db.exec_direct(rows_kx(
                "CREATE FUNCTION " + rows_schema() + ".plus(a int, b int) RETURNS int AS 'SELECT a + b' LANGUAGE sql")));
            ASSERT_TRUE(db.call_proc_args(rows_kx(rows_schema() + ".plus"), {rows_int(40), rows_int(2)}, out))
                << rows_std(db.last_error_get());
            // The arguments stand in ODBC's call escape as literals, and the function's result
            // comes back through the output value.
            EXPECT_EQ(rows_std(db.last_sql), "{CALL " + rows_schema() + ".plus(40,2)}");
            EXPECT_EQ(out.as_int(), 42);
        }
    }
}

TEST_F(DatabaseRowsPeer, BulkReading)
{
    for (const RowsDriver& d : drivers()) {
        SCOPED_TRACE(d.name);
        Database db;
        ASSERT_TRUE(db.connect(rows_kx(d.connect), nullptr)) << rows_std(db.last_error_get());
        recipients_make(db, d);
        DBTable* t = db.table_add(rows_kx("r"), nullptr);
        t->name = rows_kx(d.table);
        // Fixes the order of the rows, so the loads below can expect ids 1, 2 and 3 in turn.
        t->ordering_column = rows_kx("id");
        const std::string big(100000, 'q');
        // A text longer than its column's declared size (SQLite keeps it),
        // binary with zero bytes, a long text.
        const std::string over(300, 'z');
        // PostgreSQL enforces varchar(40) and would reject the 300 characters, so it keeps 'Ann'.
        // The photo is 00 FF 00 41 on both. The notes of the other two rows stay NULL for a later
        // check.
        ASSERT_TRUE(db.exec_direct(rows_kx("UPDATE " + d.table + " SET note = '" + big + "', name = '" +
                                           (d.postgres ? std::string("Ann") : over) + "', photo = " +
                                           (d.postgres ? "'\\x00ff0041'::bytea" : "X'00FF0041'") + " WHERE id = 1")));

        ASSERT_TRUE(db.bulk_load_all(t, {})) << rows_std(db.last_error_get());
        EXPECT_TRUE(db.bulk_mode);
        EXPECT_EQ(db.bulk_table, t);
        // Starting the read does not yet give a row; this call moves to the first one, and each
        // further call to the next.
        ASSERT_TRUE(db.bulk_load_row());
        Var v;
        // Column 3 first, then column 1.
        ASSERT_TRUE(db.bulk_get(v, 3, 0));
        // On SQLite 300 characters come out of a column declared with 40, so the declared size
        // cannot serve as a limit for the value.
        EXPECT_EQ(rows_std(v.as_string()), d.postgres ? "Ann" : over);
        ASSERT_TRUE(db.bulk_get(v, 1, 0));
        // Many ODBC drivers hand out the columns of a row only from left to right, so going back
        // from 3 to 1 needs the layer to keep or fetch the values itself.
        EXPECT_EQ(v.as_int(), 1);
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("note"), 0));
        EXPECT_EQ(rows_std(v.as_string()), big);
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("note"), Database::bulk_utf16));
        // 100000 characters at two bytes each. The same column was read as 8-bit text just before,
        // so one value can be asked for in both forms; the last unit, at index 99999, shows that
        // it is complete.
        EXPECT_EQ(v.text.length, 200000) << "UTF-16 bytes";
        EXPECT_EQ(v.text.data_w()[99999], u'q');
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("photo"), 0));
        EXPECT_EQ(rows_std(v.as_string()), std::string("\0\xff\0A", 4));
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("EMAIL"), 0)) << "names ignore case on a miss";
        EXPECT_EQ(rows_std(v.as_string()), "ann@example.com");
        EXPECT_EQ(db.bulk_get_column_index(rows_kx("nope")), -1);
        EXPECT_EQ(rows_std(db.last_error_get()), "Column \"nope\" does not appear in the result set.");

        // Changing a value in memory only; a pushed statement between rows
        // leaves the read going on with the next row.
        ASSERT_TRUE(db.bulk_modify_by_name(rows_text("Tromso"), rows_kx("city")));
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("city"), 0));
        EXPECT_EQ(rows_std(v.as_string()), "Tromso");
        // The client still sees the old city, so the change stayed in the row held in memory.
        EXPECT_EQ(d.client("SELECT city FROM " + d.table + " WHERE id = 1"), "Oslo\n");
        // Sets the statement of the running read aside, so that the update and the query work on
        // another one. The pop has to come before the next row is loaded, or the load would not
        // find its result set.
        ASSERT_TRUE(db.statement_push());
        ASSERT_TRUE(db.set(rows_text("Moss"), t, rows_kx("city"), rows_kx("id = 3")));
        Var other;
        ASSERT_TRUE(db.get_where(other, t, rows_kx("email"), rows_kx("id = 3")));
        db.statement_pop();
        ASSERT_TRUE(db.bulk_load_row()) << rows_std(db.last_error_get());
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("city"), 0));
        // The second row shows its own city, so the value changed in memory did not carry over
        // from the first.
        EXPECT_EQ(rows_std(v.as_string()), "Oslo");
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("id"), 0));
        EXPECT_EQ(v.as_int(), 2);
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("note"), 0));
        EXPECT_EQ(v.as_string().length, 0) << "a NULL text is empty";
        ASSERT_TRUE(db.bulk_load_row());
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("id"), 0));
        EXPECT_EQ(v.as_int(), 3);
        // Asked of the client and not of the running read, since whether an open result shows a
        // later update depends on the driver.
        EXPECT_EQ(d.client("SELECT city FROM " + d.table + " WHERE id = 3"), "Moss\n");
        EXPECT_FALSE(db.bulk_load_row());
        // Both the end of the rows and a failure return false; the empty error text is what marks
        // the end.
        EXPECT_EQ(db.last_error_get().length, 0) << "the end of the rows leaves no error";
        // Once the rows have run out the read is over, and asking for a value is refused with a
        // message instead of giving the last row's data.
        EXPECT_FALSE(db.bulk_get(v, 1, 0));
        EXPECT_EQ(rows_std(db.last_error_get()), "bulk_get() should not have been called");

        // Two result columns of one name: the later wins.
        ASSERT_TRUE(db.bulk_execute(rows_kx("SELECT name AS x, email AS x FROM " + d.table + " WHERE id = 2")));
        ASSERT_TRUE(db.bulk_load_row());
        ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("x"), 0));
        EXPECT_EQ(rows_std(v.as_string()), "Bob@Example.com");
        // The single row was read without loading on to the end, so the read is ended here before
        // the next one starts.
        db.bulk_end();

        // Outside bytes: invalid UTF-8 and a zero byte in a text, binary
        // with zero bytes; nothing is read past a buffer (the ASan tree).
        if (!d.postgres) {
            ASSERT_TRUE(db.bulk_execute(rows_kx("SELECT CAST(X'41FF00FE42' AS TEXT) AS t, X'00FF00' AS b")));
            ASSERT_TRUE(db.bulk_load_row());
            ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("t"), 0));
            // Only the bytes in front of the zero byte are compared, because SQLite's driver may
            // end a text there. The binary value after it must come back with all three bytes.
            EXPECT_EQ(rows_std(v.as_string()).substr(0, 2), "A\xff");
            ASSERT_TRUE(db.bulk_get_by_name(v, rows_kx("b"), 0));
            EXPECT_EQ(rows_std(v.as_string()), std::string("\0\xff\0", 3));
            db.bulk_end();
        }

        // Statements without a result set.
        ASSERT_TRUE(db.bulk_execute(rows_kx("  update " + d.table + " SET city = 'A' WHERE id = 3")));
        EXPECT_FALSE(db.bulk_mode);
        ASSERT_TRUE(db.bulk_execute(rows_kx("DELETE FROM " + d.table + " WHERE id = 3"))) << rows_std(db.last_error_get());
        EXPECT_FALSE(db.bulk_mode);
        ASSERT_TRUE(db.bulk_execute(rows_kx(d.postgres ? "CREATE TABLE " + rows_schema() + ".made(a int)" : std::string("CREATE TABLE made(a int)"))))
            << rows_std(db.last_error_get());
        // Three rows less the deleted one. The count also shows that the DELETE was carried out
        // and not merely accepted.
        EXPECT_EQ(d.client("SELECT count(*) FROM " + d.table), "2\n");
    }
}

} // namespace
