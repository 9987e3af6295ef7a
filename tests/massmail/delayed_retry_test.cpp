// Delayed retries: the escaping of the failure facts, the decision of a
// scan at a given time, retry files written on a temporary failure, and
// scans that give a file up, discard it or leave it waiting, with the
// operation's clock moved by the test.

#include "massmail_test_support.h"

#include "massmail/massmail_retry_file.h"
#include "message/kx_email.h"
#include "message/kx_email_header.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace massmail_test;

namespace {

// 20 Dec 2026 00:00:00 UTC in the clock's seconds.
int64_t day_start()
{
    int64_t s = 0;
    EXPECT_TRUE(retry_date_read(mm_string("20 Dec 2026 00:00:00 +0000"), s));
    return s;
}

int64_t at(int hour, int minute = 0) { return day_start() + hour * 3600 + minute * 60; }

class RetryOperation : public CountingOperation {
public:
    int64_t clock = 0;
    std::function<void()> on_clock; // runs when a scan asks the time
    RetryOperation(const std::string& folder)
    {
        log.collect();
        rejection_reasons.init(8);
        failure_reasons.init(8);
        delayed_retry = true;
        delayed_retry_dir = mm_string(folder);
    }
    int64_t retry_clock_utc_seconds() override
    {
        if (on_clock)
            on_clock();
        return clock;
    }
    std::string log_text() const { return mm_text(log.collected); }

    Email* failure(const std::string& recipient, int code)
    {
        Email* e = email_new();
        e->from = mm_string("Sender <sender@example.test>");
        e->subject = mm_string("Hello");
        e->text = mm_string("Body\r\n");
        e->recipient_add(mm_string(recipient));
        e->recipient_flags_set_all(0);
        e->index = 7;
        e->smtp_error_set(3004, mm_string(std::to_string(code) + " try \"later\"\r\nsecond line"), "busy");
        e->smtp_reply_set(code, mm_string(std::to_string(code) + " try later"));
        return e;
    }
    void fail(const std::string& recipient, int code, bool aborted = false)
    {
        Email* e = failure(recipient, code);
        e->aborted = aborted;
        String none;
        result_record(e, false, false, none);
    }
};

std::string header(const std::string& text, const char* name)
{
    String out;
    return kx::raw_header_get(mm_string(text), name, out, kx::RAW_GET_FIRST) ? mm_text(out) : "<none>";
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

} // namespace

TEST(DelayedRetry, TheEscapingTableAndItsReverse)
{
    struct Case {
        std::string plain, escaped;
    } cases[] = {
        {"two\r\nlines", "two\\0D\\0Alines"},
        {std::string("nul\0byte", 8), "nul\\00byte"},
        {"say \"hi\" it's a\\b", "say \\\"hi\\\" it\\'s a\\\\b"},
        {"plain \xe9 text", "plain \xe9 text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mm_text(retry_value_escape(mm_string(c.plain))), c.escaped);
        EXPECT_EQ(mm_text(retry_value_unescape(mm_string(c.escaped))), c.plain);
    }
    // An unknown escape goes with the two bytes after the backslash; a
    // cut-off escape at the end is dropped.
    EXPECT_EQ(mm_text(retry_value_unescape(mm_string("a\\xyzb"))), "azb");
    EXPECT_EQ(mm_text(retry_value_unescape(mm_string("a\\4"))), "a");
    EXPECT_EQ(mm_text(retry_value_unescape(mm_string("a\\"))), "a");
    EXPECT_EQ(mm_text(retry_value_single_line(mm_string("a\r\nb\rc\nd"))), "abcd");
}

TEST(DelayedRetry, TheScheduleOfOneRecipient)
{
    // Interval 60 minutes, duration 4 hours, first failure at 10:00.
    RetryFileFacts f;
    f.has_failure_date = true;
    f.failure_date = at(10);
    f.has_attempt_date = true;
    f.attempt_date = at(10);
    int64_t wait = 0;
    EXPECT_EQ(retry_decision(f, at(10, 30), 60, 4.0, false, wait), RETRY_WAIT);
    EXPECT_EQ(wait, 30 * 60 * 1000);
    EXPECT_EQ(retry_decision(f, at(11), 60, 4.0, false, wait), RETRY_RESEND);
    f.attempt_date = at(12);
    EXPECT_EQ(retry_decision(f, at(12, 1), 60, 4.0, false, wait), RETRY_WAIT);
    EXPECT_EQ(retry_decision(f, at(13), 60, 4.0, false, wait), RETRY_RESEND);
    // Failing again at 13:00: the next attempt would come at the end.
    f.attempt_date = at(13);
    EXPECT_EQ(retry_decision(f, at(13), 60, 4.0, false, wait), RETRY_GIVE_UP);
    // The final scan gives up whatever the dates; a failure date in the
    // future gives up at once; no attempt date discards the file; no
    // failure date counts the whole duration from now.
    f.attempt_date = at(10);
    EXPECT_EQ(retry_decision(f, at(10, 5), 60, 4.0, true, wait), RETRY_GIVE_UP);
    EXPECT_EQ(retry_decision(f, at(9), 60, 4.0, false, wait), RETRY_GIVE_UP);
    RetryFileFacts undated = f;
    undated.has_attempt_date = false;
    EXPECT_EQ(retry_decision(undated, at(10, 5), 60, 4.0, false, wait), RETRY_DISCARD);
    RetryFileFacts no_failure = f;
    no_failure.has_failure_date = false;
    EXPECT_EQ(retry_decision(no_failure, at(20), 60, 4.0, false, wait), RETRY_RESEND);
    // Dates read back as they were written (64-bit seconds, past 2038).
    for (int64_t s : {at(10), static_cast<int64_t>(day_start() + 40LL * 365 * 86400 + 17)}) {
        int64_t back = 0;
        ASSERT_TRUE(retry_date_read(retry_date_text(s), back));
        EXPECT_EQ(back, s);
    }
}

TEST(DelayedRetry, ATemporaryFailureIsFiledAndTheRestFailAtOnce)
{
    const std::string dir = test_world::temp_folder("delayed_retry_write_");
    RetryOperation op(dir);
    op.clock = at(10);
    op.fail("a@example.test", 451);
    EXPECT_EQ(op.message_failures, 0);
    EXPECT_EQ(op.recipient_failures, 0);
    EXPECT_TRUE(op.retry_files_pending);
    const std::string first = dir + "/Retry1.eml";
    ASSERT_TRUE(exists(first)) << op.log_text();
    struct stat st {};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = test_world::read_all(first);
    EXPECT_EQ(header(text, "X-QMDR-Failure-Date"), "20 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(header(text, "X-QMDR-Attempt-Date"), "20 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(header(text, "X-QMDR-To"), "a@example.test");
    EXPECT_EQ(header(text, "X-QMDR-Index"), "7");
    EXPECT_EQ(header(text, "X-QMDR-ErrorStatus"), "451");
    EXPECT_EQ(header(text, "X-QMDR-ErrorCode"), "3004");
    EXPECT_EQ(header(text, "X-QMDR-DB-Identity"), "<none>");
    const std::string escaped = header(text, "X-QMDR-ErrorMsg");
    EXPECT_EQ(escaped.find('\r'), std::string::npos);
    EXPECT_NE(escaped.find("\\\"later\\\"\\0D\\0Asecond line"), std::string::npos) << escaped;
    RetryFileFacts facts;
    ASSERT_TRUE(retry_file_read(mm_string(text), facts));
    EXPECT_NE(mm_text(facts.error_message).find("\"later\"\r\nsecond line"), std::string::npos);

    // 550 and aborted messages are never filed.
    op.fail("b@example.test", 550);
    op.fail("c@example.test", 451, true);
    EXPECT_FALSE(exists(dir + "/Retry2.eml"));
    EXPECT_EQ(op.message_failures, 2);
    EXPECT_EQ(op.recipient_failures, 2);

    op.fail("d@example.test", 421);
    EXPECT_TRUE(exists(dir + "/Retry2.eml"));
    // A deleted index file restarts the numbering.
    ASSERT_EQ(unlink((dir + "/qm_config.ini").c_str()), 0);
    op.fail("e@example.test", 451);
    EXPECT_EQ(header(test_world::read_all(first), "X-QMDR-To"), "e@example.test");

    // A folder that cannot be written: an ordinary failure, logged.
    RetryOperation lost(dir + "/missing/folder");
    lost.failure_script = mm_string("[[log(\"F:\" + To + \"\\r\\n\")]]");
    lost.fail("f@example.test", 451);
    EXPECT_EQ(lost.message_failures, 1);
    EXPECT_EQ(lost.recipient_failures, 1);
    EXPECT_NE(lost.log_text().find("Failed to create file \"" + dir + "/missing/folder/Retry1.eml\" for delayed retry: "),
              std::string::npos)
        << lost.log_text();
    EXPECT_NE(lost.log_text().find("F:f@example.test"), std::string::npos) << lost.log_text();
}

TEST(DelayedRetry, ScansWaitGiveUpAndDiscard)
{
    const std::string dir = test_world::temp_folder("delayed_retry_scan_");
    RetryOperation op(dir);
    op.failure_script = mm_string("[[log(\"F:\" + To + \":\" + -ErrorStatus- + \"\\r\\n\")]]");
    op.clock = at(10);
    op.fail("a@example.test", 451);
    const std::string file = dir + "/Retry1.eml";
    ASSERT_TRUE(exists(file));

    int queued = 0;
    op.clock = at(10, 20);
    EXPECT_EQ(op.delayed_retry_scan(false, queued), 40 * 60 * 1000);
    EXPECT_EQ(queued, 1);
    EXPECT_TRUE(exists(file));

    // Past the duration: given up, recorded once with its Failure Script.
    op.clock = at(14);
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_FALSE(exists(file));
    const std::string log = op.log_text();
    EXPECT_NE(log.find(">Unable to deliver for 4 hours; giving up on a@example.test\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("F:a@example.test:451"), std::string::npos) << log;
    EXPECT_EQ(op.message_failures, 1);
    EXPECT_EQ(op.recipient_failures, 1);
    EXPECT_TRUE(op.messages.empty());
    // Nothing left: the next scan lists nothing and the later ones cost nothing.
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_FALSE(op.retry_files_pending);

    // Planted files: blank, without an attempt date, with a huge header, CR
    // in a value, a path outside the ready-made folder. None crashes; the
    // blank and undated ones go without a send.
    op.retry_files_pending = true;
    test_world::write_file(dir + "/Retry5.eml", "   \r\n\r\n");
    test_world::write_file(dir + "/Retry6.eml", "X-QMDR-To: x@example.test\r\n\r\nbody\r\n");
    op.prepared_folder = mm_string(dir + "/prepared");
    ASSERT_EQ(mkdir((dir + "/prepared").c_str(), 0700), 0);
    test_world::write_file(dir + "/Retry7.eml",
                             "X-QMDR-Failure-Date: 20 Dec 2026 10:00:00 +0000\r\n"
                             "X-QMDR-Attempt-Date: 20 Dec 2026 10:00:00 +0000\r\n"
                             "X-QMDR-To: y@example.test\r\n\tBcc: z@example.test\r\n"
                             "X-QMDR-Filepath: /etc/passwd\r\n"
                             "X-QMDR-Unknown: gone\r\n"
                             "Subject: " + std::string(100000, 'x') + "\r\n\r\nbody\r\n");
    op.clock = at(15);
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_FALSE(exists(dir + "/Retry5.eml"));
    EXPECT_FALSE(exists(dir + "/Retry6.eml"));
    EXPECT_FALSE(exists(dir + "/Retry7.eml"));
    EXPECT_TRUE(exists("/etc/passwd"));
    EXPECT_NE(op.log_text().find("giving up on y@example.test Bcc: z@example.test\r\n"), std::string::npos)
        << "the folded value stays one line";
    EXPECT_EQ(op.message_failures, 2);
}

TEST(DelayedRetry, TheResentTextKeepsOnlyTheFailureDate)
{
    RetryFileFacts facts;
    const std::string text = "X-QMDR-Failure-Date: 20 Dec 2026 10:00:00 +0000\r\n"
                             "X-QMDR-Attempt-Date: 20 Dec 2026 11:00:00 +0000\r\n"
                             "x-qmdr-to: a@example.test\r\n"
                             "X-QMDR-Conversation: one\\0D\\0A\r\n  folded\r\n"
                             "Subject: Hi\r\n\r\nX-QMDR-To: in the body stays\r\n";
    ASSERT_TRUE(retry_file_read(mm_string(text), facts));
    EXPECT_EQ(mm_text(facts.text),
              "Subject: Hi\r\nX-QMDR-Failure-Date: 20 Dec 2026 10:00:00 +0000\r\n\r\nX-QMDR-To: in the body stays\r\n");
    EXPECT_EQ(mm_text(facts.to), "a@example.test");
    EXPECT_EQ(mm_text(facts.subject), "Hi");
    EXPECT_FALSE(retry_file_read(mm_string(" \r\n\t"), facts));
}

TEST(DelayedRetry, AFileAnotherOperationClaimedIsLeftToIt)
{
    // Two operations share the folder: both list the file, the other one
    // renames it first (between this scan's read and its claim), and this
    // one neither sends nor gives it up.
    const std::string dir = test_world::temp_folder("delayed_retry_claim_");
    RetryOperation op(dir);
    op.clock = at(10);
    op.fail("a@example.test", 451);
    const std::string file = dir + "/Retry1.eml";
    ASSERT_TRUE(exists(file));
    op.clock = at(14);
    const std::string taken = dir + "/taken-by-the-other";
    op.on_clock = [&] {
        if (exists(file)) {
            ASSERT_EQ(std::rename(file.c_str(), taken.c_str()), 0);
        }
    };
    int queued = 0;
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_EQ(op.log_text().find("giving up"), std::string::npos) << op.log_text();
    EXPECT_EQ(op.message_failures, 0);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_TRUE(exists(taken));

    // Unclaimed, the same file is claimed, given up once and gone.
    op.on_clock = nullptr;
    ASSERT_EQ(std::rename(taken.c_str(), file.c_str()), 0);
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_EQ(op.message_failures, 1);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_EQ(op.message_failures, 1);
}

namespace {

class PhaseOperation : public RetryOperation {
public:
    int progress_calls = 0;
    using RetryOperation::RetryOperation;
    bool retry_progress(int, int, int) override
    {
        ++progress_calls;
        return false;
    }
};

} // namespace

TEST(DelayedRetry, ThePhaseGivesUpWhatIsLeftAtTheEndOfTheDuration)
{
    // The file waits an hour by the retry clock, but the phase's duration
    // (1.8 s of ticks) ends first: its final scan gives the file up, with
    // the Failure Script seeing the message's body, and two idle scans end
    // the phase.
    const std::string dir = test_world::temp_folder("delayed_retry_phase_");
    PhaseOperation op(dir);
    op.clock = at(10);
    op.fail("a@example.test", 451);
    ASSERT_TRUE(exists(dir + "/Retry1.eml"));
    op.delayed_retry_duration = 0.0005;
    op.failure_script = mm_string("[[log(\"F:\" + To + \":\" + -Body- + \"|\\r\\n\")]]");
    op.part_needs_merge[FAILURE_SCRIPT_USES_BODY] = true;
    const auto started = std::chrono::steady_clock::now();
    op.delayed_retry_phase();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(exists(dir + "/Retry1.eml"));
    const std::string log = op.log_text();
    EXPECT_NE(log.find(">Unable to deliver for 0.0005 hours; giving up on a@example.test\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("F:a@example.test:Body\r\n|"), std::string::npos) << log;
    EXPECT_EQ(op.message_failures, 1);
    EXPECT_GT(op.progress_calls, 0);
    // Aborted before it starts: nothing happens.
    op.aborted_flag = true;
    op.delayed_retry_phase();
    EXPECT_EQ(log.size(), op.log_text().size());
}
