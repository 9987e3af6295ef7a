// The operation log: when it writes, its size limit and notice, the line
// ends of messages, opening to add, and where the interpreter's reports go.

#include "qmerge_test_host.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

using namespace qmerge_test;

namespace {

std::string folder()
{
    static const std::string f = test_world::temp_folder("qm_log");
    return f;
}

TEST(OperationLog, WritesNothingUntilOpenOrCollecting)
{
    OperationLog log;
    log.write("dropped");
    log.printf("%d", 5);
    log.error_record("kept as the last message");
    EXPECT_EQ(text(log.collected), "");
    EXPECT_EQ(text(log.error_text), "kept as the last message");
    EXPECT_FALSE(log.is_open());

    log.collect();
    log.write("a");
    log.write_string(string_of("b"));
    log.printf("%d%s", 1, "c");
    log.write_strs("d", "e", nullptr);
    log.write_n("fgh", 2);
    EXPECT_EQ(text(log.collected), "ab1cdefg");
}

TEST(OperationLog, TheLimitCutsTheLogOnce)
{
    // The limit is checked after each write: 60 and 60 bytes under a limit
    // of 100 give 120 bytes and the notice; nothing after it.
    const std::string path = folder() + "/limit.log";
    OperationLog log;
    log.path = string_of(path);
    log.size_limit = 100;
    log.open_append();
    ASSERT_TRUE(log.is_open());
    log.write(std::string(60, 'a').c_str());
    log.write(std::string(60, 'b').c_str());
    EXPECT_TRUE(log.truncated);
    EXPECT_FALSE(log.is_open());
    log.write("more");
    const std::string written = test_world::read_all(path);
    EXPECT_EQ(written.size(), 137u);
    EXPECT_EQ(written.substr(120), "\r\n(log truncated)");

    // Exactly at the limit is still allowed.
    OperationLog exact;
    exact.collect();
    exact.size_limit = 10;
    exact.write("0123456789");
    EXPECT_FALSE(exact.truncated);
    exact.write("x");
    EXPECT_TRUE(exact.truncated);
    EXPECT_FALSE(exact.collecting);
    exact.write("y");
    EXPECT_EQ(text(exact.collected), "0123456789x\r\n(log truncated)") << "a collecting log keeps what it had";

    // Opened again, a file past the limit stays closed.
    log.truncated = false;
    log.open_append();
    EXPECT_FALSE(log.is_open());
    EXPECT_FALSE(log.truncated) << "left as it was";
    log.size_limit = 1000;
    log.open_append();
    EXPECT_TRUE(log.is_open());
    log.close();
}

TEST(OperationLog, OpeningAddsToTheFile)
{
    const struct {
        const char* note;
        const char* before; // null: no file
        const char* after;
    } cases[] = {
        {"a missing file is made", nullptr, "x"},
        {"an empty file gets no line break", "", "x"},
        {"old text gets a line break first", "old", "old\r\nx"},
        {"old text that ends a line gets none", "old\n", "old\nx"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string path = folder() + "/open" + std::to_string(n++) + ".log";
        if (c.before)
            test_world::write_file(path, c.before);
        OperationLog log;
        log.path = string_of(path);
        log.open_append();
        ASSERT_TRUE(log.is_open());
        log.write("x");
        log.close();
        EXPECT_EQ(test_world::read_all(path), c.after);
    }
    // Nothing to open: a blank path, a limit of 0, a collecting log.
    OperationLog blank;
    blank.path = string_of("  ");
    blank.open_append();
    EXPECT_FALSE(blank.is_open());
    OperationLog zero;
    zero.path = string_of(folder() + "/zero.log");
    zero.size_limit = 0;
    zero.open_append();
    EXPECT_FALSE(zero.is_open());
    OperationLog collecting;
    collecting.collect();
    collecting.path = string_of(folder() + "/collecting.log");
    collecting.open_append();
    EXPECT_FALSE(collecting.is_open());
}

// A star in the path names a fresh numbered file each time the log opens.
TEST(OperationLog, APatternPathOpensAFreshFile)
{
    const std::string pattern = folder() + "/run*.log";
    for (const char* number : {"00001", "00002"}) {
        SCOPED_TRACE(number);
        OperationLog log;
        log.path = string_of(pattern);
        log.open_append();
        ASSERT_TRUE(log.is_open());
        EXPECT_EQ(text(log.path), folder() + "/run" + number + ".log") << "the path holds the name opened";
        log.write("x");
        log.close();
        EXPECT_EQ(test_world::read_all(text(log.path)), "x");
    }
}

TEST(OperationLog, MessageLineEnds)
{
    const struct {
        const char* note;
        const char* before;
        const char* message;
        const char* after;
    } writes[] = {
        {"a message on an empty log", "", "Failed.", "Failed.\r\n"},
        {"a message after text starts a line", "text", "Failed.", "text\r\nFailed.\r\n"},
        {"a message ending its line gets no second break", "text\r\n", "Failed.\r\n", "text\r\nFailed.\r\n"},
        {"an LF ends a message too", "", "Failed.\n", "Failed.\n"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.note);
        OperationLog log;
        log.collect();
        log.write(c.before);
        log.error_set(17, c.message);
        EXPECT_EQ(text(log.collected), c.after);
        EXPECT_EQ(log.error_part, 17);
        EXPECT_EQ(text(log.error_text), c.message);
    }
    // The formatted form starts with CR LF and ends the log's line after.
    OperationLog log;
    log.collect();
    log.write("text");
    log.error_printf_part(20, "The Recipient Column '%s' does not belong to table '%s'.", "Email", "People");
    EXPECT_EQ(text(log.collected), "text\r\nThe Recipient Column 'Email' does not belong to table 'People'.\r\n");
    EXPECT_EQ(log.error_part, 20);
    log.error_printf("%s\r\n", "ends");
    EXPECT_EQ(text(log.collected).substr(text(log.collected).size() - 8), "\r\nends\r\n");
    EXPECT_EQ(text(log.error_text), "ends\r\n");
}

TEST(OperationLog, SetPathOpensToAdd)
{
    const std::string a = folder() + "/a.log";
    OperationLog log;
    log.set_path("   ");
    EXPECT_EQ(text(log.path), "") << "a blank path is ignored";
    log.set_path(a.c_str());
    EXPECT_EQ(text(log.path), a);
    ASSERT_TRUE(log.is_open());
    log.write("1");
    log.set_path(a.c_str());
    EXPECT_TRUE(log.is_open()) << "the same file stays open";
    log.write("2");
    const std::string upper = folder() + "/A.log";
    log.set_path(upper.c_str());
    EXPECT_EQ(text(log.path), upper) << "another name is another file here";
    ASSERT_TRUE(log.is_open());
    log.write("3");
    log.close();
    EXPECT_EQ(test_world::read_all(a), "12");
    EXPECT_EQ(test_world::read_all(upper), "3");
    // A relative path is taken against the program's folder.
    OperationLog relative;
    relative.size_limit = 0; // not opened
    relative.set_path("relative.log");
    EXPECT_TRUE(text(relative.path).size() > std::string("relative.log").size());
    EXPECT_EQ(text(relative.path).substr(text(relative.path).size() - 13), "/relative.log");
}

TEST(OperationLog, TheInterpreterReportsIntoItsLogFile)
{
    const std::string path = folder() + "/reports.log";
    TestHost host;
    host.log.collecting = false;
    host.log.path = string_of(path);
    host.log.open_append();
    EXPECT_EQ(merge(host, "[[1 2]]", 6).status, QM_ERROR);
    host.log.close();
    const std::string report = "\r\nA Q-Merge error has occurred in the Subject:\r\n"
                               "Syntax error:  no more characters were expected.\r\n[[1 2]]\r\n\r\n";
    EXPECT_EQ(test_world::read_all(path), report);
    // A closed log drops the report; the host still has the message.
    const Merged m = merge(host, "[[zz]]");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message.substr(0, 36), "Invalid variable in the Text Body: z");
    EXPECT_EQ(test_world::read_all(path), report);
}

// The log's own edge cases, one row each.
TEST(OperationLog, EdgeCases)
{
    {
        SCOPED_TRACE("a path without an extension gets .log when created");
        OperationLog log;
        log.path = string_of(folder() + "/created");
        EXPECT_EQ(log.create(), 0);
        EXPECT_TRUE(log.is_open());
        EXPECT_EQ(text(log.path), folder() + "/created.log");
        log.write("x");
        log.close();
        EXPECT_EQ(test_world::read_all(folder() + "/created.log"), "x");
    }
    {
        SCOPED_TRACE("create empties an old log into a new file of mode 0600");
        const std::string path = folder() + "/old.log";
        test_world::write_file(path, "old text");
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        OperationLog log;
        log.path = string_of(path);
        log.truncated = true;
        EXPECT_EQ(log.create(), 0);
        EXPECT_FALSE(log.truncated);
        log.write("new");
        log.close();
        EXPECT_EQ(test_world::read_all(path), "new");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    {
        SCOPED_TRACE("a blank path creates nothing");
        OperationLog log;
        log.path = string_of("  ");
        EXPECT_EQ(log.create(), 0);
        EXPECT_FALSE(log.is_open());
    }
    {
        SCOPED_TRACE("an over-limit file opened to add stays closed, truncated unchanged");
        const std::string path = folder() + "/big.log";
        test_world::write_file(path, std::string(200, 'z'));
        OperationLog log;
        log.path = string_of(path);
        log.size_limit = 100;
        log.truncated = true;
        log.open_append();
        EXPECT_FALSE(log.is_open());
        EXPECT_TRUE(log.truncated);
    }
    {
        SCOPED_TRACE("error_record rules");
        const struct {
            const char* before;
            const char* text;
            const char* after;
        } rows[] = {
            {"", "no break", "no break\r\n"},
            {"", "ends\r\n", "ends\r\n"},
            {"open line", "next", "open line\r\nnext\r\n"},
        };
        for (const auto& r : rows) {
            OperationLog log;
            log.collect();
            log.write(r.before);
            log.error_record(r.text);
            EXPECT_EQ(text(log.collected), r.after);
            EXPECT_EQ(text(log.error_text), r.text);
        }
    }
}

TEST(OperationLog, ReopeningOnlyAfterTruncation)
{
    const std::string path = folder() + "/reopen.log";
    OperationLog never;
    never.path = string_of(path);
    never.reopen_after_truncation();
    EXPECT_FALSE(never.is_open()) << "a log never truncated is left alone";
    EXPECT_EQ(never.size_limit, OperationLog::default_size_limit);

    OperationLog log;
    log.path = string_of(path);
    log.size_limit = 100;
    ASSERT_EQ(log.create(), 0);
    log.write(std::string(120, 'a').c_str());
    ASSERT_TRUE(log.truncated);
    log.reopen_after_truncation();
    ASSERT_TRUE(log.is_open());
    EXPECT_EQ(log.size_limit, 100 + OperationLog::reopen_size_step);
    log.write("report");
    log.close();
    EXPECT_EQ(test_world::read_all(path), std::string(120, 'a') + "\r\n(log truncated)\r\n\r\n\r\nreport");
}

TEST(OperationLog, TheErrorContext)
{
    OperationLog log;
    EXPECT_EQ(log.error_position, -1);
    EXPECT_EQ(log.error_part, 0);
    EXPECT_EQ(log.error_subpart, -1);
    log.collect();
    log.error_set_sub(36, 2, "Follow-up #2 has no body.");
    EXPECT_EQ(log.error_part, 36);
    EXPECT_EQ(log.error_subpart, 2);
    log.error_set_w(3, u"Anhang \u00e4 \u4e2d");
    EXPECT_EQ(text(log.error_text), "Anhang \xe4 ?") << "ANSI code page, '?' for the rest";
    EXPECT_EQ(log.error_part, 3);
    log.error_printf_part_w(4, u"%s <%d>", u"From", 7);
    EXPECT_EQ(text(log.error_text), "From <7>");
    log.error_printf_part_sub(55, 1, "Failed to create the log file \"%s\".", "x");
    EXPECT_EQ(log.error_subpart, 1);
    const std::string written = text(log.collected);
    EXPECT_EQ(written.substr(written.size() - 38), "\r\nFailed to create the log file \"x\".\r\n");
    // The setters write nothing.
    const size_t size = log.collected.length;
    log.error_part_set(92);
    log.error_subpart_set(5);
    log.error_position_set(17);
    log.error_text_set("noted");
    EXPECT_EQ(static_cast<size_t>(log.collected.length), size);
    EXPECT_EQ(log.error_position, 17);
    log.error_reset();
    EXPECT_EQ(log.error_position, -1);
    EXPECT_EQ(log.error_part, 0);
    EXPECT_EQ(log.error_subpart, -1);
    EXPECT_EQ(text(log.error_text), "");
    EXPECT_EQ(text(log.error_code_text), "");
}

} // namespace
