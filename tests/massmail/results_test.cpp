// Recording results without a database: the outcome lines, the counters,
// the failure file by its append mode, the result scripts and their
// pseudo-columns, test copies and the test addresses' envelopes.

#include "massmail_test_support.h"

#include "files/ops/kx_file_ops.h"
#include "message/kx_email.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace massmail_test;

namespace {

// Stands in for a front end: it notes the two callbacks of result_record and collects the log in
// memory. Without a database the tests see results through the counters, the log, the files and
// these notes.
class ResultOperation : public CountingOperation {
public:
    int recorded = 0;
    std::vector<std::string> permanent;
    ResultOperation()
    {
        log.collect();
        rejection_reasons.init(8);
        failure_reasons.init(8);
    }
    void on_result_recorded() override { ++recorded; }
    // The address is copied into a std::string because the message may be released before the test
    // looks at the list.
    void on_permanent_failure(const String& recipient, Email*) override { permanent.push_back(mm_text(recipient)); }
    std::string log_text() const { return mm_text(log.collected); }

    // Builds a message whose recipients are all flagged as accepted. The operation holds it in its
    // messages list, and result_record releases it outside test mode, so a test must not use the
    // pointer after recording.
    Email* message(const std::vector<std::string>& recipients)
    {
        Email* e = email_new();
        e->from = mm_string("Sender <sender@example.test>");
        e->subject = mm_string("Hello");
        e->text = mm_string("Body\r\n");
        for (const std::string& r : recipients)
            e->recipient_add(mm_string(r));
        e->recipient_flags_set_all(1);
        return e;
    }
    // A failure the SMTP client would leave: the reply, the error texts.
    Email* failure(const std::string& recipient, int code)
    {
        Email* e = message({recipient});
        // Clears the flags that message() has just set, so the recipients count as failures.
        e->recipient_flags_set_all(0);
        // The error code and the reply code are separate values: 3004 appears in scripts as
        // -ErrorStatus-'s companion -ErrorCode-, while the reply code set below becomes
        // -ErrorStatus-. The short text is the key under which the failure is tallied.
        e->smtp_error_set(3004, mm_string(std::to_string(code) + " refused"), "refused");
        e->smtp_reply_set(code, mm_string(std::to_string(code) + " refused"));
        return e;
    }
};

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

} // namespace

// One message to three recipients counts as one message success and three recipient successes. The
// script runs three times, but write_filepath() gives the path on the first run only and is blank
// afterwards.
TEST(ResultRecord, ASuccessLogsCountsAndRunsTheScriptOncePerRecipient)
{
    ResultOperation op;
    op.success_script = mm_string("[[log(\"S:\" + write_filepath() + \"|\" + To + \"\\r\\n\")]]");
    Email* e = op.message({"a@example.test", "b@example.test", "c@example.test"});
    e->log_line = mm_string("SENDING a@example.test:");
    e->bytes_sent = 1234;
    String path = mm_string("/tmp/written.eml");
    op.result_record(e, true, false, path);
    const std::string log = op.log_text();
    EXPECT_NE(log.find("SENDING a@example.test: success\r\n"), std::string::npos) << log;
    // The outcome line holds no "S:", so the count covers the script's lines alone.
    EXPECT_EQ(count_of(log, "S:"), 3u) << log;
    EXPECT_NE(log.find("S:/tmp/written.eml|a@example.test"), std::string::npos) << log;
    EXPECT_NE(log.find("S:|b@example.test"), std::string::npos) << log;
    EXPECT_NE(log.find("S:|c@example.test"), std::string::npos) << log;
    EXPECT_EQ(op.message_successes, 1);
    EXPECT_EQ(op.recipient_successes, 3);
    EXPECT_EQ(op.bytes_sent, 1234);
    EXPECT_EQ(op.recorded, 1);
    EXPECT_TRUE(op.messages.empty()) << "the message is released";
    EXPECT_EQ(op.result_message, nullptr);
}

// Records four messages with one operation, so the counters and the log build up: a 550, two 451
// failures and an abort give 4 failed messages, 4 failed recipients and 1 abort.
TEST(ResultRecord, FailuresAbortsAndTranscripts)
{
    ResultOperation op;
    op.failure_script = mm_string("[[log(\"F:\" + -ErrorStatus- + \":\" + -ErrorCode- + \"\\r\\n\")]]");
    Email* e = op.failure("x@example.test", 550);
    // The leading line break and spaces must be gone in the log, where >RCPT TO: follows directly
    // after the heading and its blank line.
    e->transcript = mm_string("\r\n  >RCPT TO:<x@example.test>\r\n550 refused\r\n");
    String none;
    op.result_record(e, false, false, none);
    std::string log = op.log_text();
    EXPECT_NE(log.find(">SMTP Error 3004:\r\n550 refused\r\n\r\nTranscript:\r\n\r\n>RCPT TO:"), std::string::npos)
        << log;
    EXPECT_NE(log.find("F:550:3004"), std::string::npos) << log;
    EXPECT_EQ(op.message_failures, 1);
    EXPECT_EQ(op.recipient_failures, 1);
    EXPECT_EQ(op.permanent, std::vector<std::string>{"x@example.test"});

    // Error 3007 logs no transcript, nor does a lone direct-delivery line.
    Email* quiet = op.failure("y@example.test", 451);
    // Replaces just the error code; the reply stays 451. The marker QUIET-ONE makes it possible to
    // search the whole collected log for this transcript.
    quiet->error_code = 3007;
    quiet->transcript = mm_string(">RCPT TO:<y@example.test>\r\nQUIET-ONE\r\n");
    op.result_record(quiet, false, false, none);
    // Keeps error 3004, whose transcript was logged above, so it is the single direct-delivery
    // line that keeps this one out.
    Email* direct = op.failure("z@example.test", 451);
    direct->transcript = mm_string(">Attempting direct delivery to mx.example.test\r\n");
    op.result_record(direct, false, false, none);
    log = op.log_text();
    EXPECT_EQ(log.find("QUIET-ONE"), std::string::npos) << log;
    EXPECT_EQ(log.find("Attempting direct delivery"), std::string::npos) << log;
    EXPECT_EQ(op.permanent.size(), 1u) << "451 is no permanent failure";

    // An aborted message counts in both counters; its recipients fail.
    Email* aborted = op.message({"w@example.test"});
    // No error or reply is set on this message. The aborted flag alone decides the word ABORTED in
    // the log and the extra count in message_aborts.
    aborted->aborted = true;
    aborted->recipient_flags_set_all(0);
    aborted->log_line = mm_string("SENDING w@example.test:");
    op.result_record(aborted, false, false, none);
    log = op.log_text();
    EXPECT_NE(log.find("SENDING w@example.test: ABORTED\r\n"), std::string::npos) << log;
    EXPECT_EQ(op.message_aborts, 1);
    EXPECT_EQ(op.message_failures, 4);
    EXPECT_EQ(op.recipient_failures, 4);
}

TEST(ResultRecord, TheFailureFileTakesWhatItsAppendModeSays)
{
    const std::string dir = test_world::temp_folder("results_failure_file_");
    // Mode 0 takes both failures, mode 1 just the temporary 451 and mode 2 just the permanent 550.
    // Each mode has its own operation and file, so no line carries over.
    for (int mode : {0, 1, 2}) {
        ResultOperation op;
        op.failure_append_mode = mode;
        const std::string path = dir + "/failures" + std::to_string(mode) + ".txt";
        ASSERT_EQ(op.failure_log.open(path.c_str(), kx::FILE_CREATE_ALWAYS), 0);
        String none;
        // The permanent failure is recorded first, which fixes the order of the two lines expected
        // in mode 0.
        op.result_record(op.failure("hard@example.test", 550), false, false, none);
        op.result_record(op.failure("soft@example.test", 451), false, false, none);
        (void)op.failure_log.close();
        const std::string text = test_world::read_all(path);
        // Each line is begun on a fresh line: the file ends without a break.
        const std::string expected = mode == 1   ? "soft@example.test"
                                     : mode == 2 ? "hard@example.test"
                                                 : "hard@example.test\r\nsoft@example.test";
        EXPECT_EQ(text, expected) << "mode " << mode;
        EXPECT_EQ(op.recipient_failures, 2) << "every failure counts, whatever the file takes";
    }
}

TEST(ResultRecord, ATestCopyOnlyCountsAndTheFrontEndKeepsIt)
{
    ResultOperation op;
    op.success_script = mm_string("[[log(\"SCRIPT RAN\")]]");
    op.test_mode = true;
    Email* e = op.message({"a@example.test", "b@example.test"});
    String none;
    // The third argument marks the result as a test copy. The counters still move, but the success
    // script set above must not run.
    op.result_record(e, true, true, none);
    EXPECT_EQ(op.recipient_successes, 2);
    EXPECT_EQ(op.message_successes, 1);
    EXPECT_EQ(op.log_text().find("SCRIPT RAN"), std::string::npos);
    EXPECT_EQ(op.messages.size(), 1u) << "test mode keeps the message for the front end";

    // A split copy for direct delivery only counts too, its failure tallied.
    op.test_mode = false;
    // Here the third argument is false, and split_copy alone marks the message as a copy.
    Email* split = op.failure("c@example.test", 550);
    split->split_copy = true;
    op.result_record(split, false, false, none);
    EXPECT_EQ(op.recipient_failures, 1);
    // The tally is keyed by the short error text, not by the reply, which reads 550 refused.
    EXPECT_NE(op.failure_reasons.find(mm_string("refused")), nullptr);
}

// Each message gets as many test addresses as it has recipients, and the position in the list is
// kept by the operation between messages. With two addresses and messages of 1, 2 and 1 recipients
// the picks are a, then b and a, then b.
TEST(ResultRecord, TestAddressesAreTakenInTurnAcrossMessages)
{
    ResultOperation op;
    op.test_addresses.add(mm_string("a@test"));
    op.test_addresses.add(mm_string("b@test"));
    std::vector<std::string> envelopes;
    for (int n : {1, 2, 1}) {
        std::vector<std::string> recipients;
        for (int i = 0; i < n; ++i)
            recipients.push_back("r" + std::to_string(i) + "@example.test");
        Email* e = op.message(recipients);
        // Starts as false so that the check below proves the call has set it.
        bool test_copy = false;
        (void)op.envelope_recipients_pick(e, test_copy);
        EXPECT_TRUE(test_copy);
        std::string list;
        for (int i = 0; i < e->alt_recipients.count; ++i)
            list += (i ? ", " : "") + mm_text(*e->alt_recipients.at(i));
        envelopes.push_back(list);
    }
    EXPECT_EQ(envelopes, (std::vector<std::string>{"a@test", "b@test, a@test", "b@test"}));
}

// Fills the script variables twice for the same message, with opposite flags, so each condition is
// seen both unmet and met.
TEST(ResultVariables, ThePseudoColumnsAndTheirConditions)
{
    ResultOperation op;
    op.hold_messages = true;
    Email* e = op.message({"Ann <ann@example.test>"});
    e->index = 9;
    e->html = mm_string("<p>hi</p>");
    // The highest byte comes first: 0A, 00, 01 and 02 read as 10.0.1.2.
    e->server_address = 0x0A000102;
    // The two lists are matched by position. The value that City takes later comes from
    // merge_kinds.
    e->merge_names.add(mm_string("City"));
    e->merge_kinds.add(mm_string("Oslo"));
    // A missing variable gives (unset), which keeps it distinct from a variable that exists but is
    // empty, as -Destination- is in the second half.
    const auto text_of = [&](const char* name) {
        const Var* v = op.variable_find(name);
        return v ? mm_text(v->as_string()) : std::string("(unset)");
    };

    // No -Message- in the script: no MIME text is built for it.
    op.result_variables_set(Var(), "Ann <ann@example.test>", e, false, true);
    EXPECT_EQ(e->mime.length, 0);
    EXPECT_EQ(text_of("-Message-"), "(unset)");
    EXPECT_EQ(text_of("-Body-"), "Body\r\n");
    EXPECT_EQ(text_of("-HTML-"), "<p>hi</p>");
    EXPECT_EQ(text_of("-Index-"), "9");
    EXPECT_EQ(text_of("-Destination-"), "10.0.1.2");
    EXPECT_EQ(text_of("ToEmail"), "ann@example.test");
    EXPECT_NE(text_of("MessageID"), "(unset)");
    EXPECT_EQ(text_of("-MessageID-"), "(unset)") << "the Message-ID has no dashes";
    EXPECT_EQ(op.variable_find("-TID-")->tag, kx::VAR_NULL) << "no database: a null key";
    EXPECT_EQ(text_of("City"), "(unset)") << "a blank column specification sets no column";
    EXPECT_EQ(op.result_message, e);

    // With a column specification in place, the second call sets City from the merge lists.
    op.simple_merge = mm_string("Email{e}");
    // A zero address must give an empty -Destination-, not 0.0.0.0.
    e->server_address = 0;
    // The fourth argument now asks for -Message-, and that makes the call build the MIME text
    // which the first call left empty.
    op.result_variables_set(Var(), "ann@example.test", e, true, false);
    EXPECT_GT(e->mime.length, 0);
    EXPECT_NE(text_of("-Message-").find("Subject: Hello"), std::string::npos);
    EXPECT_EQ(text_of("-Destination-"), "");
    EXPECT_EQ(text_of("City"), "Oslo");
}

// An explicit abort_operation ends the run with status 6 whatever the halt settings are. A script
// error ends it only with the matching setting, as 7 for the success script and 8 for the failure
// script; otherwise the status stays 0.
TEST(ResultRecord, ScriptsEndTheRunOnlyAsTheirSettingsSay)
{
    struct Case {
        const char* success_script;
        const char* failure_script;
        bool halt;
        bool success;
        int status;
        // A null text means that just the status is checked.
        const char* text;
    };
    const Case cases[] = {
        {"[[abort_operation]]", "", false, true, 6, "The Success Script aborted the operation."},
        {"", "[[abort_operation]]", false, false, 6, "The Failure Script aborted the operation."},
        {"[[no_such_function()]]", "", false, true, 0, nullptr},
        {"[[no_such_function()]]", "", true, true, 7,
         ">The operation is being aborted according to the \"Halt on errors in Success Script\" setting."},
        {"", "[[no_such_function()]]", true, false, 8,
         ">The operation is being aborted according to the \"Halt on errors in Failure Script\" setting."},
    };
    for (const Case& c : cases) {
        ResultOperation op;
        op.success_script = mm_string(c.success_script);
        op.failure_script = mm_string(c.failure_script);
        // Both settings can share one value because each case fills in just one of the two
        // scripts.
        op.halt_on_success_script_error = op.halt_on_failure_script_error = c.halt;
        // The message has to agree with the outcome passed to result_record: accepted recipients
        // for a success, a refused one with its 550 reply for a failure.
        Email* e = c.success ? op.message({"a@example.test"}) : op.failure("a@example.test", 550);
        String none;
        op.result_record(e, c.success, false, none);
        EXPECT_EQ(op.terminal_status, c.status) << c.success_script << c.failure_script << "\n" << op.log_text();
        if (c.text) {
            EXPECT_NE(op.log_text().find(c.text), std::string::npos) << op.log_text();
        }
        // The pointer must be cleared even when the script stopped early, or it would outlive the
        // message it refers to.
        EXPECT_EQ(op.result_message, nullptr);
    }
}

// The outcome chooses the folder, and the copy keeps its file name. After a success the source is
// removed as well, so the copy has to be made before the deletion.
TEST(ResultRecord, AReadyMadeFileIsCopiedAndDeletedAsItsOutcomeSays)
{
    const std::string dir = test_world::temp_folder("results_prepared_");
    ASSERT_EQ(mkdir((dir + "/ok").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/bad").c_str(), 0700), 0);
    ResultOperation op;
    op.prepared_folder = mm_string(dir);
    // Deletion is switched on for successes alone; the failed file must therefore exist in both
    // places at the end.
    op.copy_successes = op.delete_successes = true;
    op.success_folder = mm_string(dir + "/ok");
    op.copy_failures = true;
    op.failure_folder = mm_string(dir + "/bad");
    test_world::write_file(dir + "/good.eml", "good");
    test_world::write_file(dir + "/failed.eml", "failed");
    Email* good = op.message({"a@example.test"});
    good->prepared_path = mm_string(dir + "/good.eml");
    String none;
    op.result_record(good, true, false, none);
    Email* failed = op.failure("b@example.test", 550);
    failed->prepared_path = mm_string(dir + "/failed.eml");
    op.result_record(failed, false, false, none);
    EXPECT_EQ(test_world::read_all(dir + "/ok/good.eml"), "good") << op.log_text();
    EXPECT_FALSE(kx::path_exists((dir + "/good.eml").c_str()));
    EXPECT_EQ(test_world::read_all(dir + "/bad/failed.eml"), "failed") << op.log_text();
    EXPECT_TRUE(kx::path_exists((dir + "/failed.eml").c_str())) << "failures are not deleted here";
}

// The script's own log_open holds for the rest of that script. Afterwards the run's log is current
// again, with its path unchanged and still open for more lines.
TEST(ResultRecord, AScriptThatOpensAnotherLogLeavesTheRunsLogInPlace)
{
    const std::string dir = test_world::temp_folder("results_log_");
    ResultOperation op;
    // The constructor turned collecting on. It is turned off here because this test needs a real
    // file that the script can switch away from.
    op.log.collecting = false;
    op.log.path = mm_string(dir + "/run.log");
    ASSERT_EQ(op.log.create(), 0);
    // Two blocks of one script: the first opens the other log, the second writes to it. This shows
    // that the switch lasts from block to block.
    op.success_script = mm_string("[[log_open(\"" + dir + "/script.log\")]][[log(\"inside\")]]");
    Email* e = op.message({"a@example.test"});
    e->log_line = mm_string("SENDING a@example.test:");
    String none;
    op.result_record(e, true, false, none);
    // Written after the script has ended, so this line shows which file the log is really using,
    // beyond what its path says.
    op.log.write("after\r\n");
    op.log.close();
    const std::string run = test_world::read_all(dir + "/run.log");
    EXPECT_NE(run.find("SENDING a@example.test: success\r\n"), std::string::npos) << run;
    EXPECT_NE(run.find("after\r\n"), std::string::npos) << run;
    EXPECT_EQ(run.find("inside"), std::string::npos) << run;
    EXPECT_NE(test_world::read_all(dir + "/script.log").find("inside"), std::string::npos);
    EXPECT_EQ(mm_text(op.log.path), dir + "/run.log");
}
