// The run's bookkeeping: rejections with their log lines, file lines and
// tallies, the failure tally and its bound, and the host statistics log
// read back by python3 and checked against idn2.

#include "massmail_test_support.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using namespace massmail_test;
using namespace ostrel;

namespace {

// A reason that was not tallied comes back as -1 rather than 0, so a failed comparison tells a
// missing key from an entry whose count is wrong.
int rejections_tally_of(const HashTable<int, String>& table, const char* key)
{
    const auto* b = table.find(mm_string(key));
    return b ? b->value : -1;
}

} // namespace

TEST(Rejections, RecordedLoggedFiledAndTallied)
{
    const std::string folder = test_world::temp_folder("rejections");
    const std::string file = folder + "/rejected.log";
    CountingOperation op;
    op.log.collect();
    op.rejection_reasons.init(32);
    ASSERT_EQ(op.rejection_log.open(file.c_str(), kx::FILE_CREATE_ALWAYS), 0);
    op.host_stats_path = mm_string(folder + "/hosts.txt");
    op.host_stats.init(63);

    const std::string embedded = "ERROR IN HTML EMBEDDED FILES: the file \"x.png\" was not found";
    // The tally key ends before an opening parenthesis, so INDEX(3) and INDEX(7) add up to 2 under
    // INDEX, while the file line keeps the reason with its number.
    op.rejection_record(mm_string("a@one.test"), "INDEX(3)");
    op.rejection_record(mm_string("b@one.test"), "INDEX(7)");
    // A colon cuts more than a parenthesis does: both the tally key and the file line end at
    // "ERROR IN HTML EMBEDDED FILES", and just the log keeps the file name that follows.
    op.rejection_record(mm_string("c@Two.test"), embedded.c_str());
    op.rejection_record(mm_string("bad"), "ILLEGAL ADDRESS");
    // The formatted reason becomes "ILLEGAL ADDRESS AND MORE", which gets a tally entry of its own
    // and leaves op.illegal at the 1 counted for the plain reason.
    op.rejection_printf(mm_string("d@two.test"), "ILLEGAL ADDRESS %s", "AND MORE");
    (void)op.rejection_log.close();

    EXPECT_EQ(op.rejected, 5);
    EXPECT_EQ(op.illegal, 1) << "only the exact reason counts as illegal";
    EXPECT_EQ(rejections_tally_of(op.rejection_reasons, "INDEX"), 2);
    EXPECT_EQ(rejections_tally_of(op.rejection_reasons, "ERROR IN HTML EMBEDDED FILES"), 1);
    EXPECT_EQ(rejections_tally_of(op.rejection_reasons, "ILLEGAL ADDRESS AND MORE"), 1);
    EXPECT_NE(mm_text(op.log.collected).find(embedded + "\r\n"), std::string::npos) << "the log has it whole";

    const auto lines = test_support::text_lines(test_world::read_all(file));
    ASSERT_EQ(lines.size(), 5u);
    // "yy/mm/dd hh:ii:ss " (a four-digit year) then the recipient, ": " and
    // the reason.
    EXPECT_EQ(lines[0][4], '/');
    // The date takes 10 characters, a space 1 and the time 8, so the stamp fills indexes 0 to 18,
    // the separator is at 19 and the recipient starts at 20.
    EXPECT_EQ(lines[0][19], ' ');
    EXPECT_EQ(lines[2].substr(20), "c@Two.test: ERROR IN HTML EMBEDDED FILES");
    EXPECT_EQ(lines[0].substr(20), "a@one.test: INDEX(3)");

    // The domains' rejection counts, lower-cased; a recipient without a
    // domain counts nowhere.
    String one = mm_string("one.test"), two = mm_string("TWO.test"), none;
    // The lookups get named strings because the argument is changed in place: "TWO.test" goes in
    // and is "two.test" afterwards, as checked below.
    ASSERT_NE(op.host_stats_find(one), nullptr);
    EXPECT_EQ(op.host_stats_find(one)->rejections, 2);
    EXPECT_EQ(op.host_stats_find(two)->rejections, 2);
    EXPECT_EQ(mm_text(two), "two.test");
    // Five rejections leave two entries: a and b share one.test, c and d share two.test whatever
    // their case, and "bad" has no domain.
    EXPECT_EQ(op.host_stats.count, 2);
    // An empty domain yields a null pointer, so a caller has to test the result before using the
    // entry.
    EXPECT_EQ(op.host_stats_count(none, HOST_REJECTIONS), nullptr);
    EXPECT_EQ(op.host_stats.count, 2) << "an empty domain changes nothing";
}

TEST(Rejections, FailureTextsShortenedAndBounded)
{
    // The rows pin how a failure text becomes a key: one leading ">" goes, the text ends at a
    // colon, and a final full stop is dropped. ">>x." therefore gives ">x", with the second ">"
    // kept, and a text of nothing but white space is not counted.
    struct Case {
        const char* text;
        const char* tallied; // null: nothing
    } cases[] = {
        {">SMTP Error 550: mailbox unavailable.", "SMTP Error 550"},
        {"Timeout.", "Timeout"},
        {"  \r\n\t ", nullptr},
        {"SMTP Error 421", "SMTP Error 421"},
        {">>x.", ">x"},
    };
    for (const Case& c : cases) {
        // Each case gets an operation of its own, so a count of 1 can come from that case's text
        // alone.
        CountingOperation op;
        op.failure_reasons.init(32);
        op.failure_reason_count(mm_string(c.text));
        if (!c.tallied) {
            EXPECT_EQ(op.failure_reasons.count, 0) << c.text;
            continue;
        }
        EXPECT_EQ(rejections_tally_of(op.failure_reasons, c.tallied), 1) << c.text;
        EXPECT_EQ(op.failure_reasons.count, 1) << c.text;
    }

    CountingOperation op;
    op.failure_reasons.init(32);
    op.message_aborts = 4;
    String listing;
    op.failure_reasons_text(listing);
    EXPECT_EQ(mm_text(listing), "") << "no tally, no listing, even with aborts";
    op.failure_reason_count(mm_string("Timeout"));
    op.failure_reasons_text(listing);
    // The abort line is made from message_aborts when the listing is built; it appears now because
    // one real failure has been tallied.
    EXPECT_NE(mm_text(listing).find("4: Aborted by user\r\n"), std::string::npos);
    EXPECT_NE(mm_text(listing).find("1: Timeout\r\n"), std::string::npos);

    // 131,073 bytes of texts: the tally empties and stays empty.
    CountingOperation bounded;
    bounded.failure_reasons.init(32);
    const std::string chunk(1000, 'x');
    // Each text is 1000 letters and one digit, 1001 bytes, and i % 7 gives just seven different
    // keys. The byte count grows on repeats too: 128 * 1001 = 128,128 bytes for 7 entries.
    for (int i = 0; i < 128; ++i)
        bounded.failure_reason_count(mm_string(chunk + std::to_string(i % 7)));
    EXPECT_EQ(bounded.failure_reason_bytes, 128 * 1001);
    EXPECT_EQ(bounded.failure_reasons.count, 7);
    // The remaining 131,073 - 128,128 = 2,945 bytes arrive as one new text, which brings the total
    // exactly to the figure checked next.
    bounded.failure_reason_count(mm_string(std::string(131073 - 128 * 1001, 'y')));
    EXPECT_EQ(bounded.failure_reason_bytes, 131073);
    // A short text after the bound would show up in the listing if counting had started again.
    bounded.failure_reason_count(mm_string("Timeout"));
    String empty;
    bounded.failure_reasons_text(empty);
    EXPECT_EQ(mm_text(empty), "");
}

TEST(Rejections, HostStatisticsLogReadByPython)
{
    const std::string folder = test_world::temp_folder("hoststats");
    const std::string path = folder + "/hosts.txt";
    CountingOperation op;
    op.host_stats_path = mm_string(path);
    op.project_name_text = mm_string("Spring News");
    op.host_stats.init(63);
    // The names are given unsorted and in mixed case, so the expected file proves both the
    // lower-casing and the alphabetical order of the blocks.
    const char* domains[] = {"Zeta.test", "alpha.test", "xn--bcher-kva.example", "Beta.test"};
    for (const char* d : domains) {
        String domain = mm_string(d);
        (void)op.host_stats_count(domain, HOST_SUCCESSES);
    }
    // This spelling reaches the entry made by "Beta.test", which is why one block shows a success
    // and a failure together.
    String beta = mm_string("beta.test");
    // The returned pointer leads to the stored entry, so the texts set through it reach the
    // written file. Their tallies, 3 and 5, are set by hand and do not change the failure count of
    // 1.
    HostStats* stats = op.host_stats_count(beta, HOST_FAILURES);
    ASSERT_NE(stats, nullptr);
    (void)stats->failure_texts.set(mm_string("SMTP Error 550"), 3);
    (void)stats->failure_texts.set(mm_string("Timeout"), 5);
    String header = mm_wide(u"Send Operation\r\nStarted: now\r\n\r\n");
    op.host_stats_log_write(header);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Python asserts the UTF-16 little-endian byte order mark and decodes the rest, so the
    // encoding is checked by something other than the code under test. A wrong mark stops the
    // script before it prints any text.
    const std::string text = test_support::command_output(
        "python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); assert d[:2]==b'\\xff\\xfe'; "
        "sys.stdout.write(d[2:].decode('utf-16-le'))\" " + path);
    // The readable form of the xn-- name comes from idn2, and the cut at the first newline leaves
    // the bare name for the expected block.
    const std::string unicode = test_support::command_output("idn2 --decode xn--bcher-kva.example");
    ASSERT_FALSE(unicode.empty());
    const std::string decoded = unicode.substr(0, unicode.find('\n'));
    const std::string expected = "Send Operation\r\nStarted: now\r\n\r\nProject: Spring News\r\n\r\n"
                                 "alpha.test\r\nSuccesses: 1\r\nRejections: 0\r\nFailures: 0\r\n\r\n"
                                 "beta.test\r\nSuccesses: 1\r\nRejections: 0\r\nFailures: 1\r\n"
                                 "5: Timeout\r\n3: SMTP Error 550\r\n\r\n"
                                 "xn--bcher-kva.example (" + decoded + ")\r\nSuccesses: 1\r\nRejections: 0\r\nFailures: 0\r\n\r\n"
                                 "zeta.test\r\nSuccesses: 1\r\nRejections: 0\r\nFailures: 0\r\n\r\n";
    EXPECT_EQ(text, expected);

    // A path that cannot be made is said in the log, nothing else.
    CountingOperation failing;
    failing.log.collect();
    // The folder "missing" is never created, so creating the log inside it has to fail.
    failing.host_stats_path = mm_string(folder + "/missing/hosts.txt");
    failing.host_stats_log_write(header);
    // rfind with position 0 matches at the start only, so this is a prefix test; the end of the
    // message is left open.
    EXPECT_EQ(mm_text(failing.log.collected).rfind("\r\nFailed to create the host statistics log: ", 0), 0u)
        << mm_text(failing.log.collected);
}
