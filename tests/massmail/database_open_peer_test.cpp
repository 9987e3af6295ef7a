// The recipient database as a mailing opens it, on SQLite through unixODBC
// (tests/peers): the checks of the table's columns, the order expression,
// a custom SELECT, the error reports and the log banner.

#include "massmail_test_support.h"

#include "core/runtime/kx_odbc.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace massmail_test;

namespace {

// Opens a mailing's recipient database on a real SQLite file and checks what is left afterwards:
// the table, the connection, and the error part and text. SetUp creates the file with a table
// people of one row, and settings points the operation at it; a test then sets column names or a
// custom SELECT and calls database_open. Since an operation that is already open answers true at
// once, a test that opens again after a success has to close first. The last two tests cover how
// database errors are reported and the banner written to a log file.
class DatabaseOpenPeer : public testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    std::string file;

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        // unixODBC finds its driver and data source files through these two variables, so they are
        // set before the environment is bound and the first connection made.
        setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
        // The environment is global to the process: the first test binds it and later ones reuse
        // it.
        if (!kx::odbc_environment)
            kx::odbc_bind();
        ASSERT_NE(kx::odbc_environment, nullptr);
        // The process id and the test's name keep parallel runs and other tests off this file.
        file = peers.value("ODBC_DIR") + "/open-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        // A file left by an earlier run with the same process id would make CREATE TABLE fail.
        unlink(file.c_str());
        const std::string cmd = "sqlite3 '" + file +
                                "' \"CREATE TABLE people(id INTEGER PRIMARY KEY, email VARCHAR(80), city VARCHAR(40), "
                                "gone INTEGER); INSERT INTO people(email, city) VALUES ('a@example.com', 'Oslo');\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        op.log.collect();
    }
    // googletest calls this even when an assertion in SetUp failed; unlink then merely returns an
    // error. The operation is destroyed later and may still have the file open, which POSIX
    // allows.
    void TearDown() override { unlink(file.c_str()); }

    // A mailing on the table people.
    void settings(const std::string& table = "people")
    {
        op.database_source = true;
        op.database_main().connection_string_set(mm_string("DRIVER={SQLite3};Database=" + file));
        op.table_name = mm_string(table);
    }

    std::string error() const { return mm_text(op.log.error_text); }

    CountingOperation op;
};

TEST_F(DatabaseOpenPeer, ColumnsAreCheckedAgainstTheTable)
{
    const struct {
        const char* note;
        const char* recipient;
        const char* key;
        const char* order;
        const char* removal;
        // Otherwise the error_part that the failed opening must record.
        int part; // 0: opens
        const char* error;
    } rows[] = {
        {"all present, blanks trimmed", "  email ", " id", " city ", " gone ", 0, ""},
        {"rand() in small letters", "email", "id", "rand()", "", 0, ""},
        {"unknown recipient column", "mail", "id", "", "", 20, "The Recipient Column 'mail' does not belong to table 'people'."},
        {"unknown key", "email", "key", "", "", 27, "The Primary Key 'key' does not belong to table 'people'."},
        {"unknown order column", "email", "id", "town", "", 28, "The Order Column 'town' does not belong to table 'people'."},
        {"unknown removal column", "email", "id", "", "removed", 30,
         "The Removal Column 'removed' does not belong to table 'people'."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        // Without closing, the row after a successful one would get true from the open database
        // and its columns would go unchecked.
        op.database_close();
        op.log.error_reset();
        settings();
        op.recipient_column = mm_string(r.recipient);
        op.primary_key = mm_string(r.key);
        op.order_column = mm_string(r.order);
        op.removal_column = mm_string(r.removal);
        const bool opened = op.database_open();
        EXPECT_EQ(opened, r.part == 0) << error();
        if (r.part != 0) {
            EXPECT_EQ(op.log.error_part, r.part);
            // rfind from position 0 tests for a beginning, so the report may go on after the
            // expected sentence.
            EXPECT_EQ(error().rfind(r.error, 0), 0u) << error();
            EXPECT_EQ(op.database_table, nullptr) << "a failed opening leaves no table";
            EXPECT_EQ(op.database_main().connection, nullptr) << "and no connection";
        } else {
            ASSERT_NE(op.database_table, nullptr);
            // Trims the row's text the way the opening is expected to, " city " to "city". An
            // empty order passes through both erase calls unchanged.
            std::string order = r.order;
            order.erase(0, order.find_first_not_of(' '));
            order.erase(order.find_last_not_of(' ') + 1);
            EXPECT_EQ(mm_text(op.database_table->ordering_column), order);
            if (order == "rand()") {
                // The order expression reaches the query as the user typed it.
                kx::String sql = mm_string("SELECT * FROM people");
                op.database_main().order_by_append(op.database_table, sql);
                EXPECT_EQ(mm_text(sql), "SELECT * FROM people\r\nORDER BY rand()");
            }
            // The cast reads the interpreter base's own recipient_column, which must hold the
            // trimmed name: "  email " arrives there as "email".
            EXPECT_EQ(mm_text(static_cast<ostrel::QMergeInterpreter&>(op).recipient_column), "email");
        }
    }
}

TEST_F(DatabaseOpenPeer, ACustomSelectFetchesNoColumns)
{
    // An empty table name is accepted here because a custom SELECT is set; without one the opening
    // fails with part 18.
    settings("");
    op.custom_select = mm_string("SELECT email FROM people");
    // Neither name is a column of people, so the opening would fail if the columns were checked.
    op.recipient_column = mm_string("nowhere");
    op.order_column = mm_string("nothing");
    ASSERT_TRUE(op.database_open()) << error();
    EXPECT_EQ(op.database_table, nullptr);
    EXPECT_TRUE(op.database_open()) << "already open";
    // With a table named too, the table's columns are still not fetched.
    op.database_close();
    // custom_select is still set from above; only the table name changes.
    settings();
    ASSERT_TRUE(op.database_open()) << error();
    ASSERT_NE(op.database_table, nullptr);
    EXPECT_FALSE(op.database_table->columns_loaded);
}

TEST_F(DatabaseOpenPeer, WhatIsMissingIsNamed)
{
    // No connection string is set yet, and that is reported before the missing table name.
    op.database_source = true;
    EXPECT_FALSE(op.database_open());
    EXPECT_EQ(op.log.error_part, 17);
    EXPECT_EQ(error().rfind("No database is specified.", 0), 0u) << error();
    settings("  ");
    EXPECT_FALSE(op.database_open());
    EXPECT_EQ(op.log.error_part, 18);
    EXPECT_EQ(error().rfind("No table name is specified.", 0), 0u) << error();
    // SQLite creates a missing file but not a missing folder, so this path cannot be opened.
    op.database_main().connection_string_set(mm_string("DRIVER={SQLite3};Database=/nonexistent/x.db"));
    op.table_name = mm_string("people");
    EXPECT_FALSE(op.database_open());
    EXPECT_EQ(op.log.error_part, 17);
    EXPECT_EQ(error().rfind("The database could not be opened:\r\n", 0), 0u) << error();
    // Also puts the good connection string back, so that the table is the one thing wrong.
    settings("missing_table");
    EXPECT_FALSE(op.database_open());
    EXPECT_EQ(op.log.error_part, 18);
    EXPECT_EQ(error().rfind("Unable to fetch database column information:\r\n\r\n", 0), 0u) << error();
    // Without a database the opening is a recorded mistake, not a failure.
    CountingOperation plain;
    EXPECT_TRUE(plain.database_open());
    // A part of 0 beside a filled error text is what marks this case, as the call itself answers
    // true.
    EXPECT_EQ(plain.log.error_part, 0);
    EXPECT_EQ(mm_text(plain.log.error_text).rfind("Attempted to open the database when no database is supposed to be used.", 0),
              0u);
}

TEST_F(DatabaseOpenPeer, ErrorTextsAreReportedAsTheyAre)
{
    settings();
    // Used as a printf format, this text would read arguments that do not exist; it has to come
    // out unchanged.
    op.database_main().error_text_set("near \"%s%n%d\": 100% wrong");
    op.database_error_log();
    const std::string log = mm_text(op.log.collected);
    EXPECT_NE(log.find("\r\nDATABASE ERROR:\r\nnear \"%s%n%d\": 100% wrong\r\n\r\n"), std::string::npos) << log;
    op.database_error_report("Reading failed: 50%", nullptr);
    EXPECT_NE(error().find("Reading failed: 50%\r\n\r\nnear \"%s%n%d\": 100% wrong"), std::string::npos) << error();
    // A blank error text writes nothing.
    op.log.collected.free();
    op.database_main().error_text_set("  \r\n");
    op.database_error_log();
    EXPECT_EQ(mm_text(op.log.collected), "");
}

TEST_F(DatabaseOpenPeer, TheBannerFramesTheHeader)
{
    const std::string path = peers.value("ODBC_DIR") + "/banner-" + std::to_string(getpid()) + ".log";
    for (const bool project : {false, true}) {
        SCOPED_TRACE(project ? "with a pseudo-project" : "without a project");
        unlink(path.c_str());
        CountingOperation b;
        b.log.path = mm_string(path);
        // This log goes to a real file instead of being collected, and create answers 0 on
        // success.
        ASSERT_EQ(b.log.create(), 0);
        if (project) {
            b.project_name_text = mm_string("Spring");
            b.pseudo_project = true;
        }
        b.log_banner_write();
        b.log.close();
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string rule = "=====================================\r\n";
        const std::string t = text.str();
        EXPECT_EQ(t.rfind(rule, 0), 0u) << t;
        // The 2 is the CR LF of the empty line after the closing rule.
        EXPECT_EQ(t.substr(t.size() - rule.size() - 2), rule + "\r\n") << t;
        EXPECT_NE(t.find("Send Operation"), std::string::npos) << t;
        // "Pseudo-Project:" contains "Project:", so one search serves both rounds.
        EXPECT_EQ(t.find("Project:") != std::string::npos, project) << t;
        if (project) {
            // The rule directly after the name shows that the project line is the last one inside
            // the frame.
            EXPECT_NE(t.find("Pseudo-Project:  Spring\r\n" + rule), std::string::npos) << t;
        } else {
            // The rule, the header's lines, the rule and an empty line.
            EXPECT_EQ(t.find("\r\n\r\n"), t.size() - 4) << t;
        }
    }
    unlink(path.c_str());
}

} // namespace
