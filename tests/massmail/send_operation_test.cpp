// The send operation's object: its defaults, the gate of start, the reset
// of the run's counters, the CSV cells of the address book's recipient
// text, the settings lines of the log with their masking, the result queue
// and the low-memory release.

#include "massmail_test_support.h"

#include "massmail/massmail_mapi_contact.h"
#include "net/kx_dns_statistics.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace massmail_test;

namespace {

// The folder is created on the first call and shared by later calls in this process, because the
// static is initialized once.
std::string send_op_folder()
{
    static const std::string f = test_world::temp_folder("mm_send");
    return f;
}

// Pins the values a run starts from when nothing is configured. Other tests here lean on them,
// such as the settings lines of a fresh object.
TEST(SendOperation, AFreshObjectsDefaults)
{
    CountingOperation op;
    // The cast is needed because the host part of the object may lie at another address than the
    // object itself.
    EXPECT_EQ(op.host, static_cast<QMergeHost*>(&op)) << "the operation is its interpreter's host";
    EXPECT_EQ(op.operation_type, 1);
    EXPECT_EQ(op.threads, 1);
    // The largest int stands for no limit; the settings log prints it as none for both the recycle
    // and the repeat limit.
    EXPECT_EQ(op.recycle_limit, 0x7fffffff);
    EXPECT_EQ(op.repeat_limit, 0x7fffffff);
    // A negative interval means no repetition, so a fresh operation logs no Repeat lines.
    EXPECT_EQ(op.repeat_interval, -1.0);
    EXPECT_EQ(op.preview_limit, 1000);
    EXPECT_EQ(op.identical_batch_size, 50);
    // The full int range excludes no value. range_reset() must come back to exactly these two
    // ends.
    EXPECT_EQ(op.range_low, INT32_MIN);
    EXPECT_EQ(op.range_high, INT32_MAX);
    EXPECT_TRUE(op.begin_reached);
    EXPECT_TRUE(op.canonicalize_output);
    EXPECT_TRUE(op.auto_parse_images);
    EXPECT_TRUE(op.log_parameters);
    EXPECT_TRUE(op.udt_detect_broad);
    EXPECT_EQ(op.udt_next_id, 1000);
    EXPECT_EQ(op.smtp_timeout_ms, 600000);
    EXPECT_EQ(op.throttle_wait_step, 133);
    EXPECT_EQ(op.text_body_encoding, 4);
    EXPECT_EQ(op.text_line_length, 0x7fffffff);
    EXPECT_EQ(op.delayed_retry_interval, 60);
    EXPECT_EQ(op.delayed_retry_duration, 4.0);
    EXPECT_EQ(op.dsn, 1);
    EXPECT_EQ(op.start_tick, -1);
    // The lengths are in bytes and belong to the algorithms: 128, 160 and 256 bits give 16, 20 and
    // 32.
    EXPECT_EQ(op.suppression_md5.digest_length, 16);
    EXPECT_EQ(op.suppression_sha1.digest_length, 20);
    EXPECT_EQ(op.suppression_sha256.digest_length, 32);
    EXPECT_FALSE(op.auto_detect_dns);
    // These are compared with the current settings and the resolver instead of fixed numbers,
    // because they depend on the machine's configuration.
    EXPECT_EQ(op.dns_port, kx::setting_dns_port());
    EXPECT_EQ(op.dns_timeout, kx::setting_dns_timeout());
    EXPECT_EQ(op.dns_servers.count, op.resolver.servers.count);
    EXPECT_EQ(mm_text(op.date_format), "m/d/yy");
    EXPECT_EQ(mm_text(op.time_format), "H:ii:ss");
    EXPECT_EQ(op.log.error_position, -1);

    // Moves both ends away from their defaults first; otherwise a reset that did nothing would
    // pass.
    op.range_low = 3;
    op.range_high = 9;
    op.range_reset();
    EXPECT_EQ(op.range_low, INT32_MIN);
    EXPECT_EQ(op.range_high, INT32_MAX);
}

// Refusals come back as status codes, 9 when the operation is not validated and 6 when it is
// already running. In both cases runs stays at 0, so nothing was started.
TEST(SendOperation, StartRunsOnlyAValidatedIdleOperation)
{
    CountingOperation op;
    EXPECT_EQ(op.start(), 9);
    EXPECT_EQ(op.runs, 0);
    op.validated = true;
    op.running = true;
    EXPECT_EQ(op.start(), 6);
    EXPECT_EQ(op.runs, 0);
    op.running = false;
    EXPECT_EQ(op.start(), 0);
    EXPECT_EQ(op.runs, 1);
}

// Each value is first set to something other than its reset state, so a field that the reset
// leaves out shows up. rejected is the counterexample and has to survive.
TEST(SendOperation, OnSendStartResetsTheRunsCounters)
{
    CountingOperation op;
    op.message_successes = op.message_failures = op.message_aborts = 4;
    op.bytes_sent = op.thread_ms = op.timing_ms = 5;
    op.recipient_successes = op.recipient_failures = 6;
    op.aborted_set(true);
    op.aborted_between_repetitions = true;
    op.run_stopped = true;
    op.terminal_status = 7;
    op.failure_reason_bytes = 8;
    op.immediate_retry_successes = op.delayed_retry_successes = 9;
    op.step_work.add(mm_string("x"));
    op.rejected = 11; // not a counter of this reset
    // The DNS statistics live outside the operation, yet starting a run must set them to zero as
    // well.
    kx::dns_count(&kx::DnsStatistics::queries);
    EXPECT_FALSE(op.on_send_start(0));
    EXPECT_EQ(op.message_successes + op.message_failures + op.message_aborts, 0);
    EXPECT_EQ(op.bytes_sent + op.thread_ms + op.timing_ms, 0);
    EXPECT_EQ(op.recipient_successes + op.recipient_failures, 0);
    EXPECT_FALSE(op.aborted_get());
    EXPECT_FALSE(op.aborted_between_repetitions);
    EXPECT_FALSE(op.run_stopped);
    EXPECT_EQ(op.terminal_status, 0);
    EXPECT_EQ(op.failure_reason_bytes, 0);
    EXPECT_EQ(op.immediate_retry_successes + op.delayed_retry_successes, 0);
    EXPECT_EQ(op.step_work.count, 0);
    // The reset also gives the table of failure reasons its buckets; the fixtures that call
    // result_record directly have to call init themselves.
    EXPECT_EQ(op.failure_reasons.buckets.count, 32);
    EXPECT_EQ(op.rejected, 11);
    EXPECT_EQ(kx::dns_query_count(), 0);
}

// The cells of one line, one call each.
std::string csv_cells(const std::string& before, const std::vector<std::u16string>& cells)
{
    // The stream is filled with earlier bytes first, because csv_cell_append looks at what is
    // already there to decide whether a comma is due.
    kx::MemoryStream line;
    (void)line.write(before.data(), static_cast<int>(before.size()));
    for (const auto& c : cells)
        csv_cell_append(line, mm_wide(c));
    return mm_text(line.data);
}

// A comma goes before a cell unless the stream is empty or ends in a line feed or a zero byte. A
// cell with a comma, quote, tab or line break is wrapped in quotes, and inner quotes are doubled.
TEST(SendOperation, CsvCellAppend)
{
    // Strings with a zero byte are given an explicit length, since a plain literal would end at
    // that byte.
    const struct {
        const char* note;
        std::string before;
        std::vector<std::u16string> cells;
        std::string after;
    } rows[] = {
        {"a comma is quoted: five bytes", "", {u"a,b"}, "\"a,b\""},
        {"the next cell after a comma", "", {u"a,b", u"x"}, "\"a,b\",x"},
        {"no comma after CR LF", "p\r\n", {u"y"}, "p\r\ny"},
        {"no comma after a zero byte", std::string("p\0", 2), {u"y"}, std::string("p\0y", 3)},
        {"a quote doubled inside quotes", "", {u"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {"tab, CR and LF are quoted", "", {u"a\tb", u"c\nd"}, "\"a\tb\",\"c\nd\""},
        {"UTF-16 in, UTF-8 out", "", {u"J\u00fcrgen \u4e2d"}, "J\xc3\xbcrgen \xe4\xb8\xad"},
        {"an empty cell still takes its comma", "", {u"a", u"", u"b"}, "a,,b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(csv_cells(r.before, r.cells), r.after);
    }
}

// Has Python's csv module read the output, so the quoting is judged by an independent parser and
// not just by the expected bytes above.
TEST(SendOperation, CsvCellsReadBackByPython)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not available";
    kx::MemoryStream text;
    // The second line holds the hard cases: a line break inside a cell, a character outside ASCII
    // and an empty last cell, which shows up as the closing bar in the expected output.
    const std::vector<std::vector<std::u16string>> lines = {
        {u"a,b", u"x", u"say \"hi\""},
        {u"multi\r\nline", u"J\u00fcrgen", u""},
    };
    for (const auto& cells : lines) {
        for (const auto& c : cells)
            csv_cell_append(text, mm_wide(c));
        (void)text.write("\r\n", 2);
    }
    const std::string folder = send_op_folder();
    test_world::write_file(folder + "/cells.csv", mm_text(text.data));
    test_world::write_file(folder + "/read.py",
                           "import csv, sys\n"
                           "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                           "    print('|'.join(c.replace('\\r\\n', '<CRLF>') for c in row))\n");
    // The script opens the file with newline='' so that the break inside the cell reaches the
    // parser unchanged, then prints it as <CRLF> to keep each row on one line of output.
    EXPECT_EQ(test_support::command_output("/usr/bin/python3 " + folder + "/read.py " + folder + "/cells.csv"),
              "a,b|x|say \"hi\"\nmulti<CRLF>line|J\xc3\xbcrgen|\n");
}

// Takes a plain function pointer, which the table's lambdas convert to because they capture
// nothing. Each call uses a new operation, so the result holds just the lines of that one setting.
std::string setting_lines(void (*write)(SendOperation&))
{
    CountingOperation op;
    op.log.collect();
    write(op);
    return mm_text(op.log.collected);
}

// Control characters are written as a backslash and two hex digits, so one setting stays on one
// line, and a real backslash is doubled to keep the two apart. A character that the ANSI code page
// lacks becomes a question mark.
TEST(SendOperation, LogSettingForms)
{
    // Password values turn into four asterisks whatever their length, and the key keeps its letter
    // case. A braced value is masked up to its closing brace: in pwd={se;cret} the semicolon does
    // not end the password.
    const struct {
        const char* note;
        void (*write)(SendOperation&);
        const char* line;
    } rows[] = {
        {"a boolean true", [](SendOperation& o) { o.log_setting("Expiration Date", kx::Var(true)); },
         "Expiration Date: Yes\r\n"},
        {"a boolean false", [](SendOperation& o) { o.log_setting("Test Mode", kx::Var(false)); }, "Test Mode: No\r\n"},
        {"a number", [](SendOperation& o) { o.log_setting("Threads", kx::Var(1)); }, "Threads: 1\r\n"},
        {"a tab as \\09, a backslash doubled",
         [](SendOperation& o) { o.log_setting("Subject", "a\tb\\c"); }, "Subject: a\\09b\\\\c\r\n"},
        {"CR LF as \\0d\\0a", [](SendOperation& o) { o.log_setting("Custom Headers", "X: 1\r\nY: 2"); },
         "Custom Headers: X: 1\\0d\\0aY: 2\r\n"},
        {"a UTF-16 value in the ANSI code page",
         [](SendOperation& o) { o.log_setting_w("Pre-Send Batch", mm_wide(u"m\u00e4il \u4e2d.sh")); },
         "Pre-Send Batch: m\xe4il ?.sh\r\n"},
        {"no password in a connection string",
         [](SendOperation& o) { o.log_setting("Database Connect String", "DSN=x;PWD=secret;Password=y"); },
         "Database Connect String: DSN=x;PWD=****;Password=****\r\n"},
        {"no password in any letter case, braced or last",
         [](SendOperation& o) { o.log_setting("Database Connect String", "pwd={se;cret};UID=u;PASSWORD=last"); },
         "Database Connect String: pwd=****;UID=u;PASSWORD=****\r\n"},
        {"a UTF-16 value is masked too",
         [](SendOperation& o) { o.log_setting_w("Suppression Source", mm_wide(u"DSN=s;pAsSwOrD=hidden")); },
         "Suppression Source: DSN=s;pAsSwOrD=****\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string line = setting_lines(r.write);
        EXPECT_EQ(line, r.line);
        EXPECT_EQ(line.find("secret"), std::string::npos);
        EXPECT_EQ(line.find("hidden"), std::string::npos);
    }
}

TEST(SendOperation, DeliverySettingsLines)
{
    // Several rows below are cut from this text by length. Dropping the last 4 characters removes
    // the final No and its line break, and substr(15) removes the whole first line, Test Mode: No
    // with its CR LF.
    const std::string fresh = "Test Mode: No\r\nPreview Mode: No\r\nLast Recipient Only: No\r\nThreads: 1\r\n"
                              "Direct Delivery: No\r\nImmediate Retries: 0\r\nRecycle Connection: No\r\n";
    // Most rows change one setting and show which lines appear with it, such as the preview limit
    // or the batch size. Lines that depend on a setting are left out when it is off, not logged as
    // empty.
    const struct {
        const char* note;
        void (*set)(SendOperation&);
        std::string lines;
    } rows[] = {
        {"a fresh object", [](SendOperation&) {}, fresh},
        {"the preview limit only in preview mode", [](SendOperation& o) { o.preview_mode = true; },
         "Test Mode: No\r\nPreview Mode: Yes\r\nPreview Limit: 1000\r\nLast Recipient Only: No\r\nThreads: 1\r\n"
         "Direct Delivery: No\r\nImmediate Retries: 0\r\nRecycle Connection: No\r\n"},
        {"identical mode with its batch size", [](SendOperation& o) { o.identical_mode = true; },
         "Test Mode: No\r\nPreview Mode: No\r\nLast Recipient Only: No\r\nThreads: 1\r\nIdentical Mode: Yes\r\n"
         "Identical Batch Size: 50\r\nDirect Delivery: No\r\nImmediate Retries: 0\r\nRecycle Connection: No\r\n"},
        {"the recycle limit none with recycling", [](SendOperation& o) { o.recycle_connection = true; },
         fresh.substr(0, fresh.size() - 4) + "Yes\r\nRecycle Limit: none\r\n"},
        {"a repeating operation", [](SendOperation& o) { o.repeat_interval = 5; },
         fresh + "Repeat Interval: 5\r\nRepeat Limit: none\r\nClose Database Between Repetitions: No\r\n"},
        {"no repetition in test mode, with the test addresses",
         [](SendOperation& o) {
             // An interval and a limit are both set here, yet test mode must keep all the Repeat
             // lines out.
             o.repeat_interval = 5;
             o.test_mode = true;
             o.repeat_limit = 3;
             o.test_addresses.add(mm_string("a@x.example"));
             o.test_addresses.add(mm_string("b@x.example"));
         },
         "Test Mode: Yes\r\nTest Address: a@x.example, b@x.example\r\n" + fresh.substr(15)},
        {"writing to a directory: no threads, on to the repetition",
         [](SendOperation& o) {
             // Writing to a directory replaces the lines from Threads to Recycle Connection, while
             // the repetition is still logged.
             o.write_to_directory = mm_string("/out");
             o.repeat_interval = 2;
             o.repeat_limit = 4;
         },
         "Test Mode: No\r\nPreview Mode: No\r\nLast Recipient Only: No\r\nWrite To Directory: /out\r\n"
         "Repeat Interval: 2\r\nRepeat Limit: 4\r\nClose Database Between Repetitions: No\r\n"},
        {"direct delivery with its retries",
         [](SendOperation& o) {
             o.direct_delivery = true;
             o.direct_delivery_retries = 2;
         },
         "Test Mode: No\r\nPreview Mode: No\r\nLast Recipient Only: No\r\nThreads: 1\r\nDirect Delivery: Yes\r\n"
         "Direct Delivery Retries: 2\r\nRetry Direct Delivery Failures Locally: No\r\nImmediate Retries: 0\r\n"
         "Recycle Connection: No\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        CountingOperation op;
        op.log.collect();
        r.set(op);
        op.delivery_settings_log();
        EXPECT_EQ(mm_text(op.log.collected), r.lines);
    }
}

// Entries leave in the order they came. An abort-all is dropped while another one is waiting, so
// three additions leave two entries.
TEST(SendOperation, TheResultQueueTakesOneAbortAll)
{
    CountingOperation op;
    SendResult abort_all;
    abort_all.kind = RESULT_ABORT_ALL;
    SendResult done;
    done.success = true;
    done.text = mm_string("250 OK");
    op.result_queue_add(abort_all);
    op.result_queue_add(done);
    op.result_queue_add(abort_all);
    EXPECT_EQ(op.result_queue.count, 2) << "an abort-all entry is queued once";
    SendResult out;
    ASSERT_TRUE(op.result_queue_take(out));
    EXPECT_EQ(out.kind, RESULT_ABORT_ALL);
    ASSERT_TRUE(op.result_queue_take(out));
    EXPECT_EQ(mm_text(out.text), "250 OK");
    // Taking from an empty queue returns false instead of waiting for an entry.
    EXPECT_FALSE(op.result_queue_take(out));
    op.result_queue_add(abort_all);
    EXPECT_EQ(op.result_queue.count, 1) << "once taken, it may be queued again";
    op.result_queue_clear();
    EXPECT_EQ(op.result_queue.count, 0);
}

TEST(SendOperation, TheLowMemoryReleaseEmptiesGrowingSuppressions)
{
    CountingOperation op;
    // The set needs its buckets before a digest can be stored. The key added next has 16
    // characters, the length of an MD5 digest.
    op.suppression_md5.digests.init(4);
    (void)op.suppression_md5.digests.set(mm_string("0123456789abcdef"), true);
    // The return value says whether memory was given up. Finished suppression sets are kept even
    // though they hold data, because suppressions_growing is false.
    EXPECT_FALSE(op.release()) << "nothing to give while the sets are not growing";
    EXPECT_EQ(op.suppression_md5.digests.count, 1);
    op.suppressions_growing = true;
    // While the sets are growing, the release empties them and clears the flag in the same call.
    EXPECT_TRUE(op.release());
    EXPECT_FALSE(op.suppressions_growing);
    EXPECT_EQ(op.suppression_md5.digests.count, 0);
}

TEST(SendOperation, TheHostAnswersForTheMailing)
{
    CountingOperation op;
    op.project_name_text = mm_string("Spring");
    op.project_path = mm_string("/p/spring.mmp");
    EXPECT_EQ(mm_text(op.project_name()), "Spring");
    EXPECT_EQ(mm_text(op.project_file()), "/p/spring.mmp");
    // Zero means that no particular local address was chosen.
    EXPECT_EQ(op.adapter_address(), 0u) << "no adapters";
    kx::IP_Address a(10, 0, 0, 1), b(10, 0, 0, 2);
    op.adapters.add(a);
    op.adapters.add(b);
    // Each call moves on to the next adapter and wraps around at the end, so two adapters give a,
    // b, a. The calls change the operation's state, so their order matters here.
    EXPECT_EQ(op.adapter_address(), a.to_value());
    EXPECT_EQ(op.adapter_address(), b.to_value());
    EXPECT_EQ(op.adapter_address(), a.to_value());
}

} // namespace
