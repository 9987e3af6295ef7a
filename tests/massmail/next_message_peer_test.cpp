// The per-recipient step on SQLite through unixODBC (tests/peers): a cell
// with two addresses, the sent-date filter, follow-ups, and the suppression
// database with its checks, its bound key and its table left unchanged.

#include "massmail_test_support.h"

#include "core/runtime/kx_odbc.h"
#include "message/kx_email.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace massmail_test;

namespace {

// Steps through the rows of a temporary SQLite file and judges the outcome by the step codes, the
// addresses handed out and the collected log. A stepping test inserts rows with the sqlite3 tool,
// fills in the database settings, validates, runs the select and then calls next_message until it
// reports a stop; that order matters, as the validation opens the connection the select uses. The
// operation class records hand-outs instead of passing them to workers. The fixture gives each
// test its own pair of files, one for recipients and one for suppressed addresses, and removes
// them afterwards.
class StepOperation : public CountingOperation {
public:
    std::vector<std::string> sent;
    StepOperation()
    {
        log.collect();
        from = mm_string("Sender <sender@example.test>");
        subject = mm_string("Hello");
        text_body = mm_string("Body\r\n");
        rejection_reasons.init(32);
        kx::SMTP_Server server;
        server.set(mm_string("smtp.example.test"), 25, 0, String(), String());
        smtp_servers.add(server);
    }
    void message_hand_out(Email* email, int) override
    {
        // Only the first recipient is noted. A message without one is recorded as an empty string,
        // so the hand-out still counts.
        sent.push_back(email->recipients.count > 0 ? mm_text(*email->recipients.at(0)) : std::string());
    }
    // Collects the code of each step, the stopping one included, because it is stored before the
    // loop ends. The limit of 100 steps keeps a run that never reports a stop from hanging the
    // test.
    std::vector<int> steps_run()
    {
        std::vector<int> results;
        for (int i = 0; i < 100; ++i) {
            const int r = next_message();
            results.push_back(r);
            // A rejected row can leave a current message with no recipients. It is released here
            // so that it does not stay in the list; a message that already has recipients is kept.
            if (r == STEP_REJECTED && email_current() && !email_current()->has_recipients())
                (void)email_release(email_current());
            if (r >= STEP_STOP)
                break;
        }
        return results;
    }
    std::string log_text() const { return mm_text(log.collected); }
};

class NextMessagePeer : public testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    std::string file, suppression;

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        // unixODBC finds its configuration through these two variables, so they are set before the
        // binding and before any connection is opened.
        setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
        // The environment is shared by the whole process, so the binding is done only if an
        // earlier test has not done it.
        if (!kx::odbc_environment)
            kx::odbc_bind();
        ASSERT_NE(kx::odbc_environment, nullptr);
        // The process id and the test's name keep parallel runs apart, for example
        // step-4321-SentDatesAndFollowUps.db.
        const std::string base = peers.value("ODBC_DIR") + "/step-" + std::to_string(getpid()) + "-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name();
        file = base + ".db";
        suppression = base + "-suppress.db";
        // A file left by a broken run under the same process id would make CREATE TABLE fail.
        unlink(file.c_str());
        unlink(suppression.c_str());
        sql(file, "CREATE TABLE people(id INTEGER PRIMARY KEY, email VARCHAR(200), sent VARCHAR(30), "
                  "fu_index INTEGER, fu_date VARCHAR(30));");
        sql(suppression, "CREATE TABLE \"Do Not Mail\"(addr VARCHAR(200), note VARCHAR(20));"
                         "INSERT INTO \"Do Not Mail\" VALUES ('o''neil@example.test', 'x'), ('', 'empty key');");
    }
    // GoogleTest calls this even when SetUp stopped at an assertion; the paths may then still be
    // empty, and unlink merely fails.
    void TearDown() override
    {
        unlink(file.c_str());
        unlink(suppression.c_str());
    }
    // The assertion returns from this helper only. The calling function carries on with the
    // failure recorded.
    static void sql(const std::string& db, const std::string& text)
    {
        const std::string cmd = "sqlite3 '" + db + "' \"" + escape(text) + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << text;
    }
    static std::string escape(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            // Within double quotes the shell still interprets these four characters, so each gets
            // a backslash: "Do Not Mail" with its quotes becomes \"Do Not Mail\". Apostrophes need
            // none there.
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                out.push_back('\\');
            out.push_back(c);
        }
        return out;
    }
    std::string dump(const std::string& db) { return test_support::command_output("sqlite3 '" + db + "' .dump"); }

    void database_settings(StepOperation& op)
    {
        op.database_source = true;
        op.database_main().connection_string_set(mm_string("DRIVER={SQLite3};Database=" + file));
        op.table_name = mm_string("people");
        op.recipient_column = mm_string("email");
        op.primary_key = mm_string("id");
    }
    // What the main loop does once the validation opened the database.
    void query(StepOperation& op)
    {
        // Ordering by id returns the rows in the order they were inserted, which the expected step
        // codes and address lists rely on.
        ASSERT_TRUE(op.database_main().bulk_execute(mm_string("SELECT * FROM people ORDER BY id")))
            << mm_text(op.database_main().last_error_get());
    }
};

} // namespace

TEST_F(NextMessagePeer, ACellWithTwoAddressesGivesTwoRecipientsFromOneRow)
{
    sql(file, "INSERT INTO people(email) VALUES ('ann@example.test, bob@example.test'), ('cy@example.test'), ('');");
    StepOperation op;
    database_settings(op);
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    query(op);
    const std::vector<int> results = op.steps_run();
    // The first row gives two steps of 0, the second row one more, the empty cell a rejection of
    // 1, and the end of the rows the stopping 3.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 1, 3}));
    EXPECT_EQ(op.sent, (std::vector<std::string>{"ann@example.test", "bob@example.test", "cy@example.test"}));
    EXPECT_EQ(op.rows_fetched, 3) << "the second address came without a fetch";
    EXPECT_NE(op.log_text().find("Empty recipient on row 3\r\n"), std::string::npos) << op.log_text();
    EXPECT_NE(op.log_text().find("All database records have been fetched (3 in total)."), std::string::npos);
}

TEST_F(NextMessagePeer, SentDatesAndFollowUps)
{
    // Each row aims at one outcome. With the filter at 2030, the 2020 date passes and the 2031
    // date counts as already sent. Index 5 lies beyond the two follow-ups, while index 2 is in
    // range but its date is too recent. The fixed dates keep the filter's result independent of
    // the day the test runs.
    sql(file, "INSERT INTO people(email, sent, fu_index, fu_date) VALUES "
              "('old@example.test', '2020-01-01 00:00:00', 0, NULL),"
              "('new@example.test', '2031-01-01 00:00:00', 1, NULL),"
              "('index@example.test', NULL, 5, NULL),"
              "('waiting@example.test', NULL, 2, datetime('now')),"
              "('zero@example.test', NULL, 0, '2001-01-01 00:00:00');");
    StepOperation op;
    database_settings(op);
    op.filter_sent_date = true;
    (void)op.sent_date_filter.parse("2030-01-01 00:00:00");
    op.sent_date_column = mm_string("sent");
    op.followups = true;
    op.followup_index_column = mm_string("fu_index");
    op.followup_date_column = mm_string("fu_date");
    FollowupMessage first, second;
    first.name = mm_string("First");
    first.text_body = mm_string("one");
    second.name = mm_string("Second");
    second.text_body = mm_string("two");
    // The waiting row is dated now, well inside these 7 days. SQLite's now is in UTC, but a time
    // zone's few hours cannot use up the interval.
    second.days = 7;
    op.followup_messages.add(first);
    op.followup_messages.add(second);
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    query(op);
    op.steps_run();
    const std::string log = op.log_text();
    EXPECT_NE(log.find("new@example.test: ALREADY SENT\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("index@example.test: FU/INDEX\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("waiting@example.test: FU/WAITING\r\n"), std::string::npos) << log;
    EXPECT_EQ(op.sent, (std::vector<std::string>{"old@example.test", "zero@example.test"})) << log;
}

TEST_F(NextMessagePeer, TheSuppressionDatabase)
{
    // Taken before any operation connects, so the comparison at the end covers the failed
    // validations as well as both key modes.
    const std::string before = dump(suppression);
    struct Case {
        const char* table;
        const char* column;
        int part;
        const char* text;
    } checks[] = {
        {"Nowhere", "addr", 94, "The suppression database does not have a table named \"Nowhere\"."},
        {"Do Not Mail", "address", 95, "The suppression database table does not have a column named \"address\"."},
    };
    for (const Case& c : checks) {
        // No recipient database is set up here, so the validation's error can only come from the
        // suppression settings.
        StepOperation op;
        op.suppression_source = mm_string("DRIVER={SQLite3};Database=" + suppression);
        op.suppression_table = mm_string(c.table);
        op.suppression_column = mm_string(c.column);
        EXPECT_FALSE(op.validate()) << c.table;
        EXPECT_EQ(op.log.error_part, c.part) << mm_text(op.log.error_text);
        EXPECT_EQ(mm_text(op.log.error_text), c.text);
    }
    {
        StepOperation op;
        op.suppression_source = mm_string("DRIVER={NoSuchDriver};Database=x");
        EXPECT_FALSE(op.validate());
        EXPECT_EQ(op.log.error_part, 93);
        // Searching backwards from position 0 matches only at the start, so this is a prefix test.
        // The text after the first line is left unchecked.
        EXPECT_EQ(mm_text(op.log.error_text).rfind("Failed to open suppression database.\r\n", 0), 0u);
    }
    // Key mode -1 finds o'neil by the lower-case address; a hostile
    // address stays a value; mode 0 looks up the empty key, which the
    // table holds, so every recipient is suppressed.
    for (int mode : {-1, 0}) {
        sql(file, "DELETE FROM people; INSERT INTO people(email) VALUES ('O''Neil@Example.test'), "
                  "('x''OR''1''=''1@example.test'), ('keep@example.test');");
        StepOperation op;
        database_settings(op);
        op.suppression_source = mm_string("DRIVER={SQLite3};Database=" + suppression);
        // Table and column are given in a different case from the one they were created with, and
        // the validation still has to find them.
        op.suppression_table = mm_string("do not mail");
        op.suppression_column = mm_string("ADDR");
        op.suppression_hash = mode;
        ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
        // Equal first and last characters show that the name was put in quotes; the bare name
        // would begin with a d and end with an l.
        EXPECT_EQ(mm_text(op.suppression_table_sql).front(), mm_text(op.suppression_table_sql).back());
        query(op);
        op.steps_run();
        const std::string log = op.log_text();
        EXPECT_NE(log.find("O'Neil@Example.test: SUPPRESSED\r\n"), std::string::npos) << mode << log;
        if (mode == -1) {
            // One of the three addresses is in the table, so the other two go out.
            EXPECT_EQ(op.sent.size(), 2u) << log;
        } else {
            EXPECT_TRUE(op.sent.empty()) << log;
        }
        // Two of the addresses contain an apostrophe, and a pasted text literal would need them
        // too, so a statement without one carries no key text.
        EXPECT_EQ(mm_text(op.suppression_database.last_sql).find("'"), std::string::npos)
            << "the key is bound, never spliced: " << mm_text(op.suppression_database.last_sql);
    }
    EXPECT_EQ(dump(suppression), before) << "the suppression table is unchanged";
}
