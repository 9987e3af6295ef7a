// The operation log: when it writes, its size limit and notice, the line
// ends of messages, opening to add, and where the interpreter's reports go.

#include "qmerge_test_host.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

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
    log.message_write("kept as the last message");
    EXPECT_EQ(text(log.collected), "");
    EXPECT_EQ(text(log.last_message), "kept as the last message");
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
    log.open();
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
    log.open();
    EXPECT_FALSE(log.is_open());
    EXPECT_FALSE(log.truncated) << "left as it was";
    log.size_limit = 1000;
    log.open();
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
        log.open();
        ASSERT_TRUE(log.is_open());
        log.write("x");
        log.close();
        EXPECT_EQ(test_world::read_all(path), c.after);
    }
    // Nothing to open: a blank path, a limit of 0, a collecting log.
    OperationLog blank;
    blank.path = string_of("  ");
    blank.open();
    EXPECT_FALSE(blank.is_open());
    OperationLog zero;
    zero.path = string_of(folder() + "/zero.log");
    zero.size_limit = 0;
    zero.open();
    EXPECT_FALSE(zero.is_open());
    OperationLog collecting;
    collecting.collect();
    collecting.path = string_of(folder() + "/collecting.log");
    collecting.open();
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
        log.open();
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
        log.message_set(17, c.message);
        EXPECT_EQ(text(log.collected), c.after);
        EXPECT_EQ(log.message_code, 17);
        EXPECT_EQ(text(log.last_message), c.message);
    }
    // The formatted form starts with CR LF and ends the log's line after.
    OperationLog log;
    log.collect();
    log.write("text");
    log.message_set_printf(20, "The Recipient Column '%s' does not belong to table '%s'.", "Email", "People");
    EXPECT_EQ(text(log.collected), "text\r\nThe Recipient Column 'Email' does not belong to table 'People'.\r\n");
    EXPECT_EQ(log.message_code, 20);
    log.message_printf("%s\r\n", "ends");
    EXPECT_EQ(text(log.collected).substr(text(log.collected).size() - 8), "\r\nends\r\n");
    EXPECT_EQ(text(log.last_message), "ends\r\n");
}

TEST(OperationLog, PathSet)
{
    const std::string a = folder() + "/a.log";
    OperationLog log;
    log.path_set(a.c_str());
    EXPECT_EQ(text(log.path), a);
    log.open();
    ASSERT_TRUE(log.is_open());
    log.path_set(a.c_str());
    EXPECT_TRUE(log.is_open()) << "the same file stays open";
    const std::string upper = folder() + "/A.log";
    log.path_set(upper.c_str());
    EXPECT_FALSE(log.is_open()) << "another name is another file here";
    EXPECT_EQ(text(log.path), upper);
    // A relative path is taken against the program's folder.
    log.path_set("relative.log");
    EXPECT_TRUE(text(log.path).size() > std::string("relative.log").size());
    EXPECT_EQ(text(log.path).substr(text(log.path).size() - 13), "/relative.log");
}

TEST(OperationLog, TheInterpreterReportsIntoItsLogFile)
{
    const std::string path = folder() + "/reports.log";
    TestHost host;
    host.log.collecting = false;
    host.log.path = string_of(path);
    host.log.open();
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

} // namespace
