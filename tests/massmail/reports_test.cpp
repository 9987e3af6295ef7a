// The reports of a send operation: the closing summary's cases, the
// performance and DNS sections, the SNMP text from two counter files
// (checked against python3's differences), the reason listings and the
// framed closing report with its flags.

#include "massmail_test_support.h"

#include "core/runtime/kx_memory.h"
#include "net/kx_dns_statistics.h"
#include "net/kx_interface_counters.h"
#include "system/time/kx_ticks.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace massmail_test;

namespace {

std::string reports_folder()
{
    // The static local makes the folder on the first call and hands the same path to later
    // callers, so tests sharing it must use different names inside it.
    static const std::string f = test_world::temp_folder("mm_reports");
    return f;
}

std::string joined(const std::string& a, const char* b)
{
    std::string out = a;
    out += b;
    return out;
}

// An operation whose summary hook adds a line of its own.
class HookedOperation : public CountingOperation {
public:
    // The text is appended as it stands, so it has to bring its own line end.
    std::string extra;
    // The hook's text lands after the standard lines, as the "Hook line" case shows, and becomes
    // part of the framed block in the closing report.
    void summary_append(kx::String& text) override { text.append_cstr(extra.c_str()); }
};

// Resets the process-wide DNS counters and the memory flag around a case.
class ReportsTest : public ::testing::Test {
protected:
    // Both states outlive a single test. Queries left over from another test would change the DNS
    // section, and a set memory flag would add the exhaustion line to a closing report.
    void SetUp() override
    {
        kx::dns_statistics_reset();
        // The old value has to be read before the next line clears it, or TearDown would restore
        // false whatever had been set.
        memory_flag = kx::low_memory_releasing_get();
        kx::low_memory_releasing_set(false);
    }
    void TearDown() override
    {
        kx::dns_statistics_reset();
        kx::low_memory_releasing_set(memory_flag);
    }
    bool memory_flag = false;
};

TEST_F(ReportsTest, ClosingSummaries)
{
    // setup is a plain function pointer, so the lambdas below cannot capture anything; each one
    // sets just the fields that differ from a new operation.
    struct Case {
        const char* name;
        void (*setup)(SendOperation&);
        const char* summary;
    };
    const Case cases[] = {
        {"one message to three recipients",
         [](SendOperation& op) {
             // One message with three recipient successes brings in the "to 3 recipients" wording;
             // where the two counts are equal, the summary names emails alone.
             op.message_successes = 1;
             op.recipient_successes = 3;
         },
         "1 email sent successfully to 3 recipients\r\nNo failures\r\n"},
        {"three sent, one failed",
         [](SendOperation& op) {
             // The percentage is the failed share of all messages: 1 of 3 + 1 is 25%.
             op.message_successes = 3;
             op.recipient_successes = 3;
             op.message_failures = 1;
             op.recipient_failures = 1;
         },
         "3 emails sent successfully\r\n1 failed email (25%)\r\n"},
        {"failed recipients in identical mode, user-abort failures, rejections",
         [](SendOperation& op) {
             // Here 2 of 12,002 messages failed, about 0.02%, which is shown as 0%. Numbers from
             // 10,000 up are grouped with commas.
             op.message_successes = 12000;
             op.recipient_successes = 12000;
             op.message_failures = 2;
             op.recipient_failures = 2;
             op.identical_mode = true;
             op.message_aborts = 1;
             op.rejected = 43210;
             op.tracked = 1;
             op.immediate_retries = 1;
             // This is the number the retry line prints; the 1 in immediate_retries does not
             // appear in it.
             op.immediate_retry_successes = 2;
             op.delayed_retry_successes = 5; // delayed retries are off
         },
         "12,000 emails sent successfully\r\n2 failed emails (0%)\r\n2 failed recipients\r\n"
         "1 failures were caused by user abort\r\n43,210 recipients rejected\r\n1 emails were tracked\r\n"
         "2 immediate retries were successful after failing on the first attempt\r\n"},
        {"CC/BCC failures only",
         [](SendOperation& op) {
             // No message failed, yet three recipients did, so the summary keeps "No failures" and
             // adds the CC/BCC remark instead of a failure count.
             op.message_successes = 2;
             op.recipient_successes = 2;
             op.recipient_failures = 3;
         },
         "2 emails sent successfully\r\nNo failures, although 3 CC/BCC's failed\r\n"},
        {"an empty database result set",
         [](SendOperation& op) {
             // With recipients_processed still zero the result set itself was empty, and the
             // summary is that single sentence. The next case has processed records and gets the
             // longer explanation.
             op.nothing_qualified = true;
             op.database_source = true;
         },
         "The database result set is empty.\r\n"},
        {"database records without addresses",
         [](SendOperation& op) {
             op.nothing_qualified = true;
             op.database_source = true;
             // The 5 blank and 2 illegal records account for all 7 processed, so not one had a
             // usable address and the text points at the recipient column.
             op.recipients_processed = 7;
             op.blank = 5;
             op.illegal = 2;
             op.rejection_reasons.init(32);
             op.rejection_reasons.set(mm_string("BLANK"), 5);
             op.recipient_column = mm_string("mail");
         },
         "No recipients qualified.\r\n\r\n7 database records were examined, but no email addresses were found in "
         "the \"mail\" column.  Please verify that you have specified the correct Recipient Column.\r\n"},
        {"CSV records without addresses",
         [](SendOperation& op) {
             // Without database_source the records are called CSV records, and the column name is
             // taken from simple_merge instead of recipient_column.
             op.nothing_qualified = true;
             op.recipients_processed = 3;
             op.simple_merge = mm_string("Email");
         },
         "No recipients qualified.\r\n\r\n3 CSV records were examined, but no email addresses were found in the "
         "\"Email\" column.  Please verify that you have specified the correct Vavezi-Dizez Recipient Column.\r\n"},
        {"aborted by the user",
         [](SendOperation& op) {
             // aborted_flag selects the "by the user" wording, while aborted, set in the next
             // case, selects "internally". The user's abort also leaves out the "No failures"
             // line, which the internal one keeps.
             op.aborted_flag = true;
             op.message_successes = 1;
             op.recipient_successes = 1;
         },
         "The operation was aborted by the user.\r\n\r\n1 email sent successfully\r\n"},
        {"aborted by the merge language",
         [](SendOperation& op) { op.aborted = true; },
         "The operation was aborted internally.\r\n\r\n0 emails sent successfully\r\nNo failures\r\n"},
        {"a fatal error",
         [](SendOperation& op) { op.fatal_error = true; },
         "A fatal error occurred.  The operation must abort.\r\n0 emails sent successfully\r\nNo failures\r\n"},
    };
    for (const Case& c : cases) {
        // A new operation for every case keeps the counters of one setup out of the next summary.
        CountingOperation op;
        c.setup(op);
        EXPECT_EQ(mm_text(op.operation_summary_text()), c.summary) << c.name;
    }

    HookedOperation hooked;
    hooked.extra = "Hook line\r\n";
    EXPECT_EQ(mm_text(hooked.operation_summary_text()), "0 emails sent successfully\r\nNo failures\r\nHook line\r\n");
}

TEST_F(ReportsTest, DelayedRetriesWaitingAfterAnAbort)
{
    std::string folder = reports_folder();
    folder += "/retries";
    ::mkdir(folder.c_str(), 0700);
    // The two Retry files are counted and Other.eml is not. No counter is set on the operation, so
    // the 2 in the text can come only from the folder.
    test_world::write_file(joined(folder, "/Retry1.eml"), "x");
    test_world::write_file(joined(folder, "/Retry2.eml"), "x");
    test_world::write_file(joined(folder, "/Other.eml"), "x");
    CountingOperation op;
    op.aborted_flag = true;
    op.delayed_retry = true;
    op.delayed_retry_dir = mm_string(folder);
    const std::string text = mm_text(op.operation_summary_text());
    EXPECT_NE(text.find("2 delayed retries are in queue.  They will be retried during the next Send Operation."),
              std::string::npos)
        << text;
}

TEST_F(ReportsTest, PerformanceSection)
{
    CountingOperation op;
    // start_tick has not been set yet, which the section takes to mean that no run has begun.
    EXPECT_EQ(op.performance_statistics_text(true).length, 0) << "before the first run";
    op.start_tick = static_cast<int32_t>(kx::tick_count());
    EXPECT_EQ(op.performance_statistics_text(true).length, 0) << "nothing sent: not even the heading";

    // Ten messages in 2000 ms are 5 a second, and 5 * 3600 gives the 18,000 emails per hour
    // expected below.
    op.message_successes = 10;
    op.bytes_sent = 20480;
    op.timing_ms = 2000;
    op.threads = 4;
    op.thread_ms = 4000;
    op.database_source = true;
    op.database_ms = 1500;
    op.throttled_messages = 12345;
    op.throttled_ms = 60000;
    const std::string text = mm_text(op.performance_statistics_text(true));
    // These are fragments rather than whole lines: labels, their order and the fixed figures are
    // pinned, while the formatted sizes and times between them stay open.
    const char* const lines[] = {"PERFORMANCE STATISTICS\r\nBytes sent: ", "\r\nThroughput: ", "/s\r\nThread time: ",
                                 "\r\nAverage thread throughput: ", "/s\r\nEmails per hour: 18,000\r\n",
                                 "Average email size: ", "\r\nDatabase time: ", "12,345 emails were throttled for a total of "};
    size_t at = 0;
    for (const char* line : lines) {
        // The search starts at the previous match, so a fragment that appears too early is not
        // found. After a miss the position stays put, and the remaining fragments still get a
        // meaningful check.
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in\n" << text;
        if (found != std::string::npos)
            at = found;
    }
    // The argument controls the heading only; with false the text begins at its first row.
    EXPECT_EQ(mm_text(op.performance_statistics_text(false)).rfind("Bytes sent: ", 0), 0u);

    op.write_to_directory = mm_string("/srv/pickup");
    EXPECT_EQ(op.performance_statistics_text(true).length, 0) << "delivery to a folder";
}

TEST_F(ReportsTest, DnsSectionAverageNeedsFiveQueries)
{
    CountingOperation op;
    // The section draws on two sources: the time belongs to the operation, while the number of
    // queries is kept for the whole process.
    op.dns_ms = 1000;
    // Four is one short of the number needed for an average, so the time and the count are shown
    // without it.
    kx::dns_statistics().queries.store(4);
    std::string text = mm_text(op.dns_statistics_text(true));
    EXPECT_EQ(text.rfind("DNS STATISTICS\r\nDNS time: ", 0), 0u) << text;
    EXPECT_NE(text.find("DNS queries: 4\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Average query time"), std::string::npos) << text;

    kx::dns_statistics().queries.store(5);
    text = mm_text(op.dns_statistics_text(false));
    EXPECT_EQ(text.rfind("DNS time: ", 0), 0u) << text;
    EXPECT_NE(text.find("Average query time: "), std::string::npos) << text;

    kx::dns_statistics_reset();
    // With no queries the section is a sentence rather than empty text; delivery through MAPI,
    // checked next, removes it altogether.
    EXPECT_EQ(mm_text(op.dns_statistics_text(false)), "No DNS queries were issued.\r\n");
    op.write_to_mapi = true;
    EXPECT_EQ(op.dns_statistics_text(true).length, 0);
}

TEST_F(ReportsTest, SnmpTextMatchesTheCounterDifferences)
{
    const std::string folder = reports_folder();
    const std::string start = joined(folder, "/snmp_start");
    const std::string end = joined(folder, "/snmp_end");
    // Nothing is written at this path, so the interface counters have no file to read and the
    // expected text consists of TCP and UDP rows alone.
    const std::string no_dev = joined(folder, "/no-dev");
    const std::string head_tcp = "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails "
                                 "EstabResets CurrEstab InSegs OutSegs RetransSegs InErrs OutRsts InCsumErrors\n";
    const std::string head_udp = "Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors "
                                 "InCsumErrors IgnoredMulti MemErrors\n";
    // Each protocol has a line of names followed by a line of values, as in /proc/net/snmp. The
    // start value of InSegs, 4294967000, lies 296 below 2^32, so that the counter wraps before the
    // second file.
    std::string a = head_tcp;
    a += "Tcp: 1 200 120000 -1 10 5 0 0 3 4294967000 1000 30 4 0 0\n";
    a += head_udp;
    a += "Udp: 500 7 1 600 0 0 0 0 0\n";
    std::string b = head_tcp;
    // InSegs has wrapped to 10704, a rise of 296 + 10704 = 11,000. RetransSegs goes from 30 to
    // 1030, exactly 1000, which tests the limit for grouping digits.
    b += "Tcp: 1 200 120000 -1 12 5 0 0 3 10704 1234567 1030 4 0 0\n";
    b += head_udp;
    b += "Udp: 20500 9 3 1600600 0 0 0 0 0\n";
    test_world::write_file(start, a);
    test_world::write_file(end, b);

    kx::SnmpExtension& snmp = kx::snmp_extension();
    snmp.set_paths(start, no_dev);
    CountingOperation op;
    // The starting snapshot has to be taken while the paths still name the first file; the build
    // after the switch then reads the second file and subtracts this snapshot.
    ASSERT_TRUE(snmp_snapshot_take(op.snmp_start));
    snmp.set_paths(end, no_dev);
    op.snmp_statistics_build();
    // The extension is reached by reference and keeps its paths after the test, so they are
    // pointed back at the system's own files.
    snmp.set_paths("/proc/net/snmp", "/proc/net/dev");

    // The script pairs name and value lines and keys each value by protocol and name, such as
    // TcpInSegs. It takes differences modulo 2^32 and reads results from 2^31 up as negative, so a
    // wrapped counter still gives a small rise. Commas are used from 10,000 up.
    std::string script = "python3 -c '\n"
                         "import sys\n"
                         "def read(p):\n"
                         "    d = {}\n"
                         "    lines = open(p).read().split(\"\\n\")\n"
                         "    for h, v in zip(lines[0::2], lines[1::2]):\n"
                         "        g = h.split(\":\")[0]\n"
                         "        for k, x in zip(h.split()[1:], v.split()[1:]): d[g + k] = int(x)\n"
                         "    return d\n"
                         "s, e = read(sys.argv[1]), read(sys.argv[2])\n"
                         "def diff(k):\n"
                         "    n = (e[k] - s[k]) % 2**32\n"
                         "    return n - 2**32 if n >= 2**31 else n\n"
                         "rows = [(\"TCP segments in\", \"TcpInSegs\"), (\"TCP segments out\", \"TcpOutSegs\"),\n"
                         "        (\"TCP receive errors\", \"TcpInErrs\"), (\"TCP segments retransmitted\", "
                         "\"TcpRetransSegs\"),\n"
                         "        (\"UDP datagrams in\", \"UdpInDatagrams\"), (\"UDP datagrams out\", "
                         "\"UdpOutDatagrams\"),\n"
                         "        (\"UDP datagram errors\", \"UdpInErrors\"), (\"UDP datagrams bounced\", "
                         "\"UdpNoPorts\")]\n"
                         "def grouped(n):\n"
                         "    return \"{:,}\".format(n) if abs(n) >= 10000 else str(n)\n"
                         "sys.stdout.write(\"\\r\\n\".join(\"%s: %s\" % (l, grouped(diff(k))) for l, k in rows) + "
                         "\"\\r\\n\")\n"
                         "' ";
    script += start;
    script += " ";
    script += end;
    const std::string want = test_support::command_output(script);
    // Empty output would mean that the script did not run properly, and comparing against it would
    // prove nothing.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(mm_text(op.snmp_text), want);
    EXPECT_NE(want.find("TCP segments in: 11,000\r\n"), std::string::npos) << "the wrapped counter: " << want;

    // Counts of four digits stay ungrouped.
    EXPECT_NE(want.find("TCP segments retransmitted: 1000\r\n"), std::string::npos) << want;

    // A run that repeats takes no snapshots and builds no text.
    op.repeat_interval = 5.0;
    // snmp_text still holds the text of the first build, so a length of zero shows that this call
    // clears it as well.
    op.snmp_statistics_build();
    EXPECT_EQ(op.snmp_text.length, 0);
}

TEST_F(ReportsTest, ReasonListingsLargestFirst)
{
    CountingOperation op;
    kx::String out;
    // The table has not been initialised here; the listing has to accept that and add nothing.
    op.rejection_reasons_text(out);
    EXPECT_EQ(out.length, 0);
    op.rejection_reasons.init(32);
    // The reasons go in neither rising nor falling by count, so the expected order can come only
    // from sorting.
    op.rejection_reasons.set(mm_string("BLANK"), 3);
    op.rejection_reasons.set(mm_string("ILLEGAL ADDRESS"), 12000);
    op.rejection_reasons.set(mm_string("INDEX"), 7);
    op.rejection_reasons_text(out);
    EXPECT_EQ(mm_text(out), "ILLEGAL ADDRESS: 12,000\r\nINDEX: 7\r\nBLANK: 3\r\n");

    op.message_aborts = 4;
    op.failure_reasons.init(32);
    // The rejection listing is removed first, so that a length of zero below speaks for the
    // failure listing alone.
    out.clear();
    op.failure_reasons_text(out);
    EXPECT_EQ(out.length, 0) << "no failure tallied: nothing, aborts or not";
    op.failure_reasons.set(mm_string("Timeout"), 2);
    op.failure_reasons.set(mm_string("SMTP Error 550"), 9);
    op.failure_reasons_text(out);
    // The abort line takes its place by size, 4 between 9 and 2, instead of being put at either
    // end. Failure rows start with the count, unlike rejection rows, where the reason comes first.
    EXPECT_EQ(mm_text(out), "9: SMTP Error 550\r\n4: Aborted by user\r\n2: Timeout\r\n");
}

// The framed lines of the closing report in the collected log.
std::vector<std::string> report_lines(const kx::String& log)
{
    std::vector<std::string> lines = test_support::text_lines(mm_text(log));
    return lines;
}

TEST_F(ReportsTest, ClosingReportFrame)
{
    HookedOperation op;
    op.log.collect();
    op.write_to_directory = mm_string("/srv/pickup"); // no statistics sections
    op.message_successes = 1;
    op.recipient_successes = 1;
    // Fifty characters make this the longest line of the summary, so it decides the width of the
    // frame.
    op.extra = std::string(50, 'x');
    op.extra += "\r\n";
    op.final_report_write(0);
    EXPECT_FALSE(op.completion_date.is_invalid());

    const std::vector<std::string> lines = report_lines(op.log.collected);
    ASSERT_GE(lines.size(), 4u);
    // The 50 characters and the "* " before them make 52, the length of the star lines.
    const std::string stars(52, '*');
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], stars);
    EXPECT_EQ(lines[2], "* 1 email sent successfully");
    EXPECT_EQ(lines[3], "* No failures");
    EXPECT_EQ(lines[4], joined("* ", std::string(50, 'x').c_str()));
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[lines.size() - 2], stars);
    // The loop covers the lines between the two star lines. Writing the bound as i + 2 keeps the
    // unsigned size from being subtracted below zero.
    for (size_t i = 2; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("* ", 0), 0u) << "line " << i << ": " << lines[i];
    const std::string all = mm_text(op.log.collected);
    EXPECT_EQ(all.find("PERFORMANCE"), std::string::npos);
    EXPECT_EQ(all.find("DNS STATISTICS"), std::string::npos);
}

TEST_F(ReportsTest, ClosingReportSectionsAndFlags)
{
    // Flag bits switch sections off: 1 drops the performance section, and 6, which is 2 + 4, drops
    // the DNS and SNMP sections together. With MAPI all three are gone even at flags 0.
    const struct {
        const char* name;
        bool mapi;
        int flags;
        bool performance, dns, snmp;
    } cases[] = {
        {"SMTP, flags 0", false, 0, true, true, true},
        {"SMTP, flags 1", false, 1, false, true, true},
        {"SMTP, flags 6", false, 6, true, false, false},
        {"MAPI, flags 0", true, 0, false, false, false},
    };
    for (const auto& c : cases) {
        CountingOperation op;
        op.log.collect();
        op.write_to_mapi = c.mapi;
        // Without a start tick and a sent message the performance section would be empty in every
        // case, and its flag could not be tested.
        op.start_tick = static_cast<int32_t>(kx::tick_count());
        op.message_successes = 2;
        op.recipient_successes = 2;
        op.bytes_sent = 5000;
        op.message_failures = 1;
        op.recipient_failures = 1;
        op.failure_reasons.init(32);
        op.failure_reasons.set(mm_string("SMTP Error 550"), 1);
        // The SNMP text is set directly, so no counter files are needed and its absence can be put
        // down to the flags or to MAPI.
        op.snmp_text = mm_string("TCP segments in: 5\r\n");
        op.final_report_write(c.flags);
        const std::string all = mm_text(op.log.collected);
        // The failure summary opens the log, ahead of the framed block and without its "* " marks;
        // neither the flags nor MAPI suppress it.
        EXPECT_EQ(all.rfind("\r\n---------------\r\nFAILURE SUMMARY\r\n---------------\r\n1: SMTP Error 550\r\n\r\n", 0),
                  0u)
            << c.name << "\n"
            << all;
        // The "* " in the searched text shows that the section stands inside the frame. Comparing
        // presence with the expected value checks shown and hidden sections in one line.
        EXPECT_EQ(all.find("* PERFORMANCE STATISTICS") != std::string::npos, c.performance) << c.name << "\n" << all;
        EXPECT_EQ(all.find("* DNS STATISTICS") != std::string::npos, c.dns) << c.name;
        EXPECT_EQ(all.find("* SNMP STATISTICS") != std::string::npos, c.snmp) << c.name;
        EXPECT_EQ(all.find("Memory was exhausted"), std::string::npos) << c.name;
    }

    CountingOperation closed;
    closed.start_tick = static_cast<int32_t>(kx::tick_count());
    closed.final_report_write(0);
    EXPECT_FALSE(closed.completion_date.is_invalid()) << "a closed log still records the times";

    // The flag is raised only now because the cases above expect no memory line; TearDown puts the
    // earlier value back.
    kx::low_memory_releasing_set(true);
    CountingOperation short_of_memory;
    short_of_memory.log.collect();
    // The value 7 combines the bits 1, 2 and 4 and so drops all three statistics sections, yet the
    // memory notice still has to appear in the frame.
    short_of_memory.final_report_write(7);
    EXPECT_NE(mm_text(short_of_memory.log.collected).find("* Memory was exhausted during the operation."),
              std::string::npos);
}

} // namespace
