// The Q-Merge database built-ins in templates, against the real drivers
// (tests/peers): SQLite and PostgreSQL through psqlODBC. The interpreter
// holds the recipient table open as a mailing does; what the templates
// wrote is read back with sqlite3 and psql.

#include "qmerge/database/kx_database.h"
#include "qmerge/qmerge_interpreter.h"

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
using ostrel::QMergeInterpreter;
using test_support::command_output;

namespace {

std::string dbb_std(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
// The PostgreSQL schema of the running case: the cases run side by side
// on one server, and each drops and makes its own.
std::string dbb_schema()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "s39b_";
    for (const char c : std::string(info ? info->name() : "case"))
        name += char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

String dbb_kx(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

struct DbbDriver {
    const char* name;
    std::string connect;
    std::string table;
    std::function<std::string(const std::string&)> client;
    bool postgres;
};

// An interpreter with the recipient table open, as a mailing has it.
class DbbInterpreter : public QMergeInterpreter {
public:
    DbbInterpreter()
    {
        constants_define();
        log.collect();
    }
    // Merges a text body; the merged text, or the error.
    std::string run(const std::string& tmpl)
    {
        last_error_message.free();
        String t = dbb_kx(tmpl);
        const int status = merge_part(ostrel::QM_PART_TEXT_BODY, t, ostrel::QM_TEMPLATE_PLAIN, ostrel::QM_OUTPUT_NONE);
        return status == 0 ? dbb_std(t) : "error: " + dbb_std(last_error_message);
    }
    std::string text_of(const char* variable) { return dbb_std(variable_string(variable)); }
};

class DatabaseBuiltinsPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    std::string sqlite_path;

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
        if (!odbc_environment)
            odbc_bind();
        ASSERT_NE(odbc_environment, nullptr);
        sqlite_path = peers.value("ODBC_DIR") + "/builtins-" + std::to_string(getpid()) + ".db";
        unlink(sqlite_path.c_str());
    }
    void TearDown() override { unlink(sqlite_path.c_str()); }

    std::vector<DbbDriver> drivers() const
    {
        const std::string file = sqlite_path;
        const std::string pg = "PGPASSWORD='" + peers.value("PG_PASSWORD") + "' psql -X -q -A -t -h 127.0.0.1 -p " +
                               peers.value("PG_PORT") + " -U " + peers.value("PG_USER") + " -d " +
                               peers.value("PG_DATABASE") + " -c \"";
        return {
            {"sqlite", "DRIVER={SQLite3};Database=" + file, "recipients",
             [file](const std::string& sql) { return command_output("sqlite3 '" + file + "' \"" + sql + "\""); },
             false},
            {"postgresql", "DSN=testpg", dbb_schema() + ".recipients",
             [pg](const std::string& sql) { return command_output(pg + sql + "\" 2>&1"); }, true},
        };
    }

    // The recipients table, three rows in Oslo, open on the interpreter.
    static void open_recipients(DbbInterpreter& q, const DbbDriver& d)
    {
        Database& db = q.database_main();
        ASSERT_TRUE(db.connect(dbb_kx(d.connect), nullptr)) << dbb_std(db.last_error_get());
        if (d.postgres) {
            ASSERT_TRUE(db.exec_direct(dbb_kx("DROP SCHEMA IF EXISTS " + dbb_schema() + " CASCADE")));
            ASSERT_TRUE(db.exec_direct(dbb_kx("CREATE SCHEMA " + dbb_schema())));
            ASSERT_TRUE(db.exec_direct(dbb_kx("CREATE TABLE " + dbb_schema() + ".recipients(id serial PRIMARY KEY, email varchar(80), "
                                              "name varchar(40), city varchar(40))")));
        } else {
            ASSERT_TRUE(db.exec_direct(dbb_kx("CREATE TABLE recipients(id INTEGER PRIMARY KEY, email VARCHAR(80), "
                                              "name VARCHAR(40), city VARCHAR(40))")));
        }
        ASSERT_TRUE(db.exec_direct(dbb_kx("INSERT INTO " + d.table +
                                          "(email, name, city) VALUES ('ann@example.com', 'Ann', 'Oslo'), "
                                          "('Bob@Example.com', 'Bob', 'Oslo'), ('cy@example.com', 'Cy', 'Oslo')")));
        q.database_used = true;
        q.database_table_name = dbb_kx(d.table);
        q.database_table = db.table_add(q.database_table_name, nullptr);
        q.primary_key = dbb_kx("id");
        q.recipient_column = dbb_kx("email");
        Var email;
        email.set_cstring("ann@example.com");
        q.variable_define("-Email-", email);
    }
};

TEST_F(DatabaseBuiltinsPeer, RowsOfATemplate)
{
    for (const DbbDriver& d : drivers()) {
        SCOPED_TRACE(d.name);
        DbbInterpreter q;
        open_recipients(q, d);

        // Three matching rows walked in turn; then no isolated row.
        EXPECT_EQ(q.run("[[var a = db_acquire_row(\"Oslo\", \"city\")]][[name]],[[var b = db_acquire_next_row()]]"
                        "[[name]],[[var c = db_acquire_next_row()]][[name]],[[var e = db_acquire_next_row()]]"),
                  "Ann,Bob,Cy,");
        EXPECT_EQ(q.row_key.tag, VAR_NULL);
        EXPECT_EQ(q.run("[[var z = db_acquire_row(\"nobody\", \"city\")]][[z]]"), q.run("[[FALSE]]"));

        // Only the paired column, with the recipient's address first.
        EXPECT_EQ(q.run("[[var ok = db_add_row(\"name\", \"Smith\", \"city\")]][[name]]"), "Smith");
        EXPECT_EQ(d.client("SELECT email, name, coalesce(city, '-') FROM " + d.table + " WHERE id = 4"),
                  "ann@example.com|Smith|-\n");
        EXPECT_EQ(q.run("[[let city = \"Bergen\"]][[city]]"), "Bergen") << "the isolated row";
        EXPECT_EQ(d.client("SELECT city FROM " + d.table + " WHERE id = 4"), "Bergen\n");
        EXPECT_EQ(q.run("[[var del = db_delete_row()]][[del]]"), q.run("[[TRUE]]"));
        EXPECT_EQ(d.client("SELECT count(*) FROM " + d.table), "3\n");

        // Single values.
        const std::string t = d.table;
        EXPECT_EQ(q.run("[[db_get_number(\"" + t + ".id\", \"name = 'nobody'\")]]"), "0");
        EXPECT_EQ(q.run("[[db_get_string(\"" + t + ".name\", \"id = 3\")]]"), "Cy");
        EXPECT_EQ(q.run("[[var m = db_get_max(\"no_such_table.id\")]]"), "");
        const Var* m = q.variable_find("m");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->as_double(), -1.7e308);
        EXPECT_EQ(q.run("[[var n = db_get_max(\"" + t + ".id\")]][[n]]"), "3");
        EXPECT_EQ(q.run("[[db_call_func(\"upper\", \"it's\")]]"), "IT'S");
        EXPECT_EQ(q.run("[[db_get(\"" + t + ".na`me\", \"id = 3\")]]"), "") << "a refused name never reaches SQL";
        EXPECT_NE(dbb_std(q.log.collected).find("invalid column name: na`me"), std::string::npos);
        EXPECT_EQ(q.run("[[var x = db_execute(\"UPDATE " + t + " SET city = 'Moss' WHERE id = 3\")]]"), "");
        EXPECT_EQ(d.client("SELECT city FROM " + t + " WHERE id = 3"), "Moss\n");

        // UTF-16 text into the isolated row through a bound parameter.
        EXPECT_EQ(q.run("[[var r = db_acquire_row_id(2)]][[db_set_unicode(\"name\", charw(233) + charw(26085))]][[name]]"),
                  "\xc3\xa9\xe6\x97\xa5");
        EXPECT_EQ(d.client("SELECT name FROM " + t + " WHERE id = 2"), "\xc3\xa9\xe6\x97\xa5\n");
        q.row_key.clear();
        EXPECT_EQ(q.run("[[db_set_unicode(\"name\", \"x\")]]").substr(0, 7), "error: ") << "no row to alter";

        // The second database: é as UTF-8 bytes.
        ASSERT_TRUE(q.database_main().exec_direct(dbb_kx("UPDATE " + t + " SET name = '\xc3\xa9' WHERE id = 1")));
        EXPECT_EQ(q.run("[[var ok = db2_execute(\"\", \"SELECT name AS e FROM " + t +
                        " WHERE id = 1\")]][[var f = db2_fetch()]][[var u = db2_get_utf8(\"e\")]][[var h = "
                        "db2_get_html(\"e\")]][[db2_close()]]"),
                  "");
        EXPECT_EQ(q.text_of("u"), "\xc3\xa9");
        EXPECT_EQ(q.text_of("h"), "&eacute;");

        // A failing connect string is logged without its password.
        q.log.collected.free();
        q.run("[[var bad = db2_execute(\"DRIVER={SQLite3};Database=/nonexistent/x.db;PWD=secret\", \"SELECT 1\")]]");
        EXPECT_NE(dbb_std(q.log.collected).find("db2_execute(): Unable to open database"), std::string::npos);
        EXPECT_EQ(dbb_std(q.log.collected).find("secret"), std::string::npos) << dbb_std(q.log.collected);

        q.database_close();
        EXPECT_EQ(q.run("[[db_get_query()]]"), "error: Function db_get_query() requires a database.\r\n");
    }
}

TEST_F(DatabaseBuiltinsPeer, DuringABulkReadOfTheRecipients)
{
    for (const DbbDriver& d : drivers()) {
        SCOPED_TRACE(d.name);
        DbbInterpreter q;
        open_recipients(q, d);
        Database& db = q.database_main();
        q.database_table->ordering_column = dbb_kx("id");
        ASSERT_TRUE(db.bulk_load_all(q.database_table, {})) << dbb_std(db.last_error_get());
        ASSERT_TRUE(db.bulk_load_row());

        // An assignment changes the recipient's row and the value the next
        // merge field reads.
        EXPECT_EQ(q.run("[[name]]: [[let City = \"Paris\"]][[city]]"), "Ann: Paris");
        EXPECT_EQ(d.client("SELECT city FROM " + d.table + " WHERE id = 1"), "Paris\n");

        // Reads and deletes of other rows on statements of their own.
        EXPECT_EQ(q.run("[[var a = db_acquire_row(\"cy@example.com\")]][[name]]"), "Cy");
        q.row_key.clear();
        EXPECT_EQ(q.run("[[db_delete_recipient(\"Bob <bob@example.com>\")]]"), "1");
        EXPECT_EQ(d.client("SELECT count(*) FROM " + d.table + " WHERE email = 'Bob@Example.com'"), "0\n");
        EXPECT_NE(dbb_std(q.log.collected).find("db_delete_recipient(bob@example.com on row 2): ok"), std::string::npos);
        EXPECT_EQ(q.run("[[var l = db_acquire_last_row()]][[name]]"), "Cy");
        q.row_key.clear();

        ASSERT_TRUE(db.bulk_load_row()) << dbb_std(db.last_error_get());
        Var id;
        ASSERT_TRUE(db.bulk_get_by_name(id, dbb_kx("id"), 0));
        EXPECT_EQ(id.as_int(), 2) << "the read goes on with the next recipient";
        ASSERT_TRUE(db.bulk_load_row());
        EXPECT_EQ(q.run("[[email]]"), "cy@example.com");
        EXPECT_FALSE(db.bulk_load_row());
        q.database_close();
    }
}

} // namespace
