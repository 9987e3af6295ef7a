// Recording results into SQLite through unixODBC (tests/peers), checked
// with the sqlite3 tool: the write-backs of one message, the follow-up
// index, archive names, a database that refuses updates, and a key that
// would be SQL if it were spliced.

#include "massmail_test_support.h"

#include "core/runtime/kx_odbc.h"
#include "files/ops/kx_file_ops.h"
#include "message/kx_email.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace massmail_test;

namespace {

// Operation that already has a sender, subject, body and one SMTP server, so open() adds just the
// database settings before it calls validate(). Its log is collected in memory, which lets a
// failed check print what result_record reported.
class RecordingOperation : public CountingOperation {
public:
    std::vector<int32_t> hooked;
    RecordingOperation()
    {
        log.collect();
        from = mm_string("Sender <sender@example.test>");
        subject = mm_string("Hello");
        text_body = mm_string("Body\r\n");
        rejection_reasons.init(8);
        failure_reasons.init(8);
        kx::SMTP_Server server;
        server.set(mm_string("smtp.example.test"), 25, 0, String(), String());
        smtp_servers.add(server);
    }
    // Keeps the keys in call order. The three-recipient test expects 1, 2, 3 here although its
    // query shows changed columns in row 1 alone, so a call does not by itself mean that a date
    // was stored.
    void database_update_hook(const String&, int32_t key, Email*) override { hooked.push_back(key); }
    std::string log_text() const { return mm_text(log.collected); }
    // The two lists run in parallel: key n belongs to recipient n. The recipient flags are set to
    // 1, the state of accepted recipients, to match the success argument the tests pass to
    // result_record.
    Email* message(const std::vector<std::string>& recipients, const std::vector<Var>& keys)
    {
        Email* e = email_new();
        e->from = from;
        e->subject = subject;
        e->text = text_body;
        for (const std::string& r : recipients)
            e->recipient_add(mm_string(r));
        for (const Var& k : keys)
            e->row_key_add(k);
        e->recipient_flags_set_all(1);
        return e;
    }
};

// Each test works on its own database file through two separate routes: the operation writes
// through ODBC, while sql() and query() use the sqlite3 tool. A mistake in the ODBC layer
// therefore can't hide itself when the rows are read back.
class ResultsPeer : public testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    std::string file, dir;

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        // unixODBC finds its driver and source files through these variables, so they have to be
        // set before the ODBC environment is bound below.
        setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
        // The environment is a global that outlives a single test, so just the first test in the
        // process binds it.
        if (!kx::odbc_environment)
            kx::odbc_bind();
        ASSERT_NE(kx::odbc_environment, nullptr);
        // The process id and the test name keep parallel runs and neighbouring tests apart. A file
        // left under a reused process id is unlinked, because CREATE TABLE would fail on an
        // existing table.
        file = peers.value("ODBC_DIR") + "/results-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        unlink(file.c_str());
        dir = test_world::temp_folder("results_peer_");
    }
    void TearDown() override { unlink(file.c_str()); }
    // Runs statements through the shell. A fatal assertion leaves just this helper, not the test
    // that called it, so a failed statement is reported and the test goes on.
    void sql(const std::string& text)
    {
        std::string escaped;
        for (char c : text) {
            // These four characters keep a meaning inside the shell's double quotes. The single
            // quotes of SQL literals need no escape there.
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                escaped.push_back('\\');
            escaped.push_back(c);
        }
        ASSERT_EQ(std::system(("sqlite3 '" + file + "' \"" + escaped + "\"").c_str()), 0) << text;
    }
    // The text is passed without escaping, so it must not contain double quotes, backslashes,
    // dollar signs or backticks. The tool prints columns separated by a bar and NULL as nothing: a
    // row with id 2 and no follow-up reads 2|0||.
    std::string query(const std::string& text)
    {
        return test_support::command_output("sqlite3 '" + file + "' \"" + text + "\"");
    }
    // Sets the source and validates it first, then switches on both write-backs. Tests that want
    // just one of them turn the other off after this call, since open() would overwrite an earlier
    // choice.
    void open(RecordingOperation& op, const char* key = "id")
    {
        op.database_source = true;
        op.database_main().connection_string_set(mm_string("DRIVER={SQLite3};Database=" + file));
        op.table_name = mm_string("people");
        op.recipient_column = mm_string("email");
        op.primary_key = mm_string(key);
        ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
        ASSERT_NE(op.database_table, nullptr);
        op.store_sent_date = true;
        op.sent_date_column = mm_string("sent");
        op.followups = true;
        op.followup_index_column = mm_string("fu_index");
        op.followup_date_column = mm_string("fu_date");
    }
    // The integer key is what gives -TID- its integer type in the first test. The date columns are
    // text, so a query prints exactly the characters that were written.
    static constexpr const char* schema = "CREATE TABLE people(id INTEGER PRIMARY KEY, email VARCHAR(200), "
                                          "sent VARCHAR(30), fu_index INTEGER, fu_date VARCHAR(30));";
};

} // namespace

TEST_F(ResultsPeer, ThreeAcceptedRecipientsWriteBackOnceAndArchiveOnce)
{
    sql(std::string(schema) + "INSERT INTO people(id, email) VALUES (1, 'a@example.test'), (2, 'b@example.test'), "
                              "(3, 'c@example.test');");
    RecordingOperation op;
    open(op);
    op.archive_dir = mm_string(dir);
    // Occupies the first archive name. The copy has to move on to em000001.eml and leave this
    // content alone.
    test_world::write_file(dir + "/em000000.eml", "taken");
    // Logs the key and the written path for each recipient. The path is reported for the first
    // recipient alone, so the lines read S:1:/tmp/filed.eml, then S:2: and S:3: with nothing after
    // the colon.
    op.success_script = mm_string("[[log(\"S:\" + -TID- + \":\" + write_filepath() + \"|\")]]");
    ASSERT_EQ(op.success_log.open((dir + "/ok.txt").c_str(), kx::FILE_CREATE_ALWAYS), 0);
    Email* e = op.message({"a@example.test", "b@example.test", "c@example.test"}, {Var(1), Var(2), Var(3)});
    String path = mm_string("/tmp/filed.eml");
    op.result_record(e, true, false, path);
    (void)op.success_log.close();

    // A text column takes the date as the database layer writes dates.
    const std::string today = test_support::command_output("date +%m/%d/%Y");
    // The output of date ends with a line feed, which also ends row 1 here; that is why no break
    // stands between today and the 2 of the next row. The NULL index of row 1 has become 2.
    EXPECT_EQ(query("SELECT id, sent IS NOT NULL, fu_index, fu_date FROM people"),
              "1|1|2|" + today + "2|0||\n3|0||\n")
        << op.log_text();
    EXPECT_EQ(test_world::read_all(dir + "/ok.txt"), "a@example.test\r\nb@example.test\r\nc@example.test");
    EXPECT_EQ(test_world::read_all(dir + "/em000000.eml"), "taken");
    EXPECT_NE(test_world::read_all(dir + "/em000001.eml").find("Subject: Hello"), std::string::npos);
    EXPECT_FALSE(kx::path_exists((dir + "/em000002.eml").c_str())) << "one archive copy per message";
    const std::string log = op.log_text();
    EXPECT_NE(log.find("S:1:/tmp/filed.eml|"), std::string::npos) << log;
    EXPECT_NE(log.find("S:2:|"), std::string::npos) << log;
    EXPECT_NE(log.find("S:3:|"), std::string::npos) << log;
    EXPECT_EQ(op.variable_find("-TID-")->tag, kx::VAR_INT) << "the key keeps its column's type";
    EXPECT_EQ(op.hooked, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(op.terminal_status, 0);
}

// The stored index names the next mailing. NULL and 0 both count as nothing sent yet and become 2,
// while 5 becomes 6.
TEST_F(ResultsPeer, TheFollowUpIndexFromNullZeroAndFive)
{
    sql(std::string(schema) + "INSERT INTO people(id, email, fu_index) VALUES (1, 'a@x.test', NULL), "
                              "(2, 'b@x.test', 0), (3, 'c@x.test', 5);");
    RecordingOperation op;
    open(op);
    op.store_sent_date = false;
    for (int id : {1, 2, 3}) {
        String none;
        op.result_record(op.message({"r@x.test"}, {Var(id)}), true, false, none);
    }
    EXPECT_EQ(query("SELECT fu_index FROM people ORDER BY id"), "2\n2\n6\n") << op.log_text();
    EXPECT_EQ(op.terminal_status, 0) << op.log_text();
}

TEST_F(ResultsPeer, ADatabaseThatRefusesUpdates)
{
    // The trigger aborts updates but not reads, so validate() still succeeds and the error first
    // appears when the result is written back.
    sql(std::string(schema) + "INSERT INTO people(id, email) VALUES (1, 'a@x.test');"
                              "CREATE TRIGGER frozen BEFORE UPDATE ON people BEGIN SELECT RAISE(ABORT, 'frozen'); END;");
    // With follow-ups off, the sent date is the one update tried. Its error is logged both times,
    // but the status becomes 5 only when halt_on_sent_date_error is set.
    for (bool halt : {false, true}) {
        RecordingOperation op;
        open(op);
        op.followups = false;
        op.halt_on_sent_date_error = halt;
        String none;
        op.result_record(op.message({"a@x.test"}, {Var(1)}), true, false, none);
        EXPECT_EQ(op.terminal_status, halt ? 5 : 0) << op.log_text();
        EXPECT_NE(op.log_text().find("frozen"), std::string::npos) << "the database's own error is logged";
        if (halt) {
            EXPECT_NE(mm_text(op.terminal_error_text).find("The Successful Send Date could not be stored"),
                      std::string::npos);
        }
    }
    RecordingOperation op;
    open(op);
    op.store_sent_date = false;
    String none;
    op.result_record(op.message({"a@x.test"}, {Var(1)}), true, false, none);
    EXPECT_EQ(op.terminal_status, 5) << "a follow-up error always ends the run";
    EXPECT_NE(mm_text(op.terminal_error_text).find("Database error while storing the Followup "),
              std::string::npos)
        << op.log_text();
}

TEST_F(ResultsPeer, AKeyThatReadsAsSqlWritesBackToItsOwnRowOnly)
{
    // The doubled quotes store the key x' OR '1'='1. Spliced into a WHERE clause it would read id
    // = 'x' OR '1'='1' and match all three rows; the plain x row would show a key cut off at its
    // quote.
    sql("CREATE TABLE people(id VARCHAR(40) PRIMARY KEY, email VARCHAR(200), sent VARCHAR(30), "
        "fu_index INTEGER, fu_date VARCHAR(30));"
        "INSERT INTO people VALUES ('x'' OR ''1''=''1', 'a@x.test', NULL, 1, NULL), ('x', 'b@x.test', NULL, 1, NULL),"
        "('other', 'c@x.test', NULL, 1, NULL);");
    RecordingOperation op;
    open(op);
    // Comparing the dump before and after proves that an update happened at all.
    const std::string before = query(".dump");
    String none;
    op.result_record(op.message({"a@x.test"}, {Var(mm_string("x' OR '1'='1"))}), true, false, none);
    EXPECT_EQ(query("SELECT id, sent IS NOT NULL, fu_index FROM people ORDER BY email"),
              "x' OR '1'='1|1|2\nx|0|1\nother|0|1\n")
        << op.log_text();
    EXPECT_EQ(op.terminal_status, 0) << op.log_text();
    EXPECT_NE(before, query(".dump"));
}
