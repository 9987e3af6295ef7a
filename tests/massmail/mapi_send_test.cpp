// "Write to MAPI" through our mapi32.so over a Maildir++ store made by
// python3's mailbox module: a mailing's messages written into the named
// folder, each after the pulse, read back by python3's mailbox; without a
// folder they are submitted into the store's Outbox; a folder that is not
// there fails the validation with its MAPI code.

#include "massmail_test_support.h"

#include "platform/ole/pf_com.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace massmail_test;

namespace {

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// and a command that cannot be started gives an empty text, so a failure shows only when the
// caller compares the output.
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class MapiMailing : public SendOperation {
public:
    std::vector<std::string> statuses;
    int starts = 0;
    // A null text is kept as an empty one, because building a std::string from a null pointer is
    // undefined.
    void worker_status(int, const char* text) override { statuses.emplace_back(text ? text : ""); }
    // Called once for each message in the pulse test, which compares the count with the five
    // recipients. With false returned, the messages are already sent when start() comes back.
    bool worker_starting(int, int, int, const char*) override
    {
        ++starts;
        return false;
    }
};

class MapiSend : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("mapi_send");
        mapi_library_name_set("mapi32.dll");
        (void)kx::pf_ole_initialize();
        // The profile file written below lies in this folder, and the profile is looked up there,
        // so the machine user's own profiles stay out of the test.
        kx::framework_user_folder_set(mm_string(dir));
        test_world::write_file(dir + "/make.py", "import mailbox,sys\n"
                                                 "md=mailbox.Maildir(sys.argv[1]+'/Maildir',create=True)\n"
                                                 "md.add_folder('Mailing')\n");
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the COM start above keeps its matching end.
        ASSERT_EQ(std::system(("python3 '" + dir + "/make.py' '" + dir + "'").c_str()), 0);
        // The section name is the profile's name. The Store line gives the store's name and, after
        // the bar, the Maildir behind it.
        test_world::write_file(dir + "/mapi profiles.ini", "[Local Mail]\nStore=Personal|" + dir + "/Maildir\n");
        std::string csv = "Email,Name\r\n";
        for (int i = 1; i <= 5; ++i)
            csv += "m" + std::to_string(i) + "@example.test,Member " + std::to_string(i) + "\r\n";
        test_world::write_file(dir + "/list.csv", csv);
    }
    void TearDown() override { kx::pf_ole_uninitialize(); }

    // Fills in a complete mailing over the five-row list; the folder is the only setting the tests
    // vary. The column named in simple_merge supplies the address, and the Name column feeds
    // subject and body.
    void settings(MapiMailing& op, const char* folder)
    {
        op.log.collect();
        op.from = mm_string("News <news@example.test>");
        op.subject = mm_string("Hello [[Name]]");
        op.text_body = mm_string("Dear [[Name]].\r\n");
        op.recipient_files = mm_string(dir + "/list.csv");
        op.simple_merge = mm_string("Email");
        op.write_to_mapi = true;
        op.profile_name = mm_string("Local Mail");
        op.mapi_folder = mm_string(folder);
    }
    // "folder: subjects" as python3's mailbox reads the folder.
    std::string subjects(const char* folder)
    {
        // The list is sorted because a Maildir promises no order of its messages. The bodies are
        // stripped, so the line break at the end is not compared.
        test_world::write_file(dir + "/read.py", "import mailbox,sys\n"
                                                 "md=mailbox.Maildir(sys.argv[1]+'/Maildir',create=False)\n"
                                                 "f=md.get_folder(sys.argv[2])\n"
                                                 "print(sorted((m['subject'], m['to'], m.get_payload().strip()) for m in f))\n");
        return output_of("python3 '" + dir + "/read.py' '" + dir + "' '" + folder + "'");
    }
};

const char* k_five = "[('Hello Member 1', 'm1@example.test', 'Dear Member 1.'), ('Hello Member 2', "
                     "'m2@example.test', 'Dear Member 2.'), ('Hello Member 3', 'm3@example.test', 'Dear Member 3.'), "
                     "('Hello Member 4', 'm4@example.test', 'Dear Member 4.'), ('Hello Member 5', 'm5@example.test', "
                     "'Dear Member 5.')]\n";

} // namespace

TEST_F(MapiSend, EveryMessageWaitsForThePulseAndLandsInTheFolder)
{
    MapiMailing op;
    settings(op, "\\Mailing");
    // One message per 200 ms. The first goes at once and the other four each wait for a pulse,
    // which gives at least 4 x 200 = 800 ms and four waiting statuses. Only the lower bound is
    // checked, since a slow machine may take longer.
    op.pulse.set_per_span(1, 200);
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(op.start(), 0) << mm_text(op.log.error_text);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(op.message_successes, 5);
    EXPECT_EQ(op.starts, 5);
    EXPECT_EQ(subjects("Mailing"), k_five);
    // One message per pulse of 200 ms: the fifth waits for the fifth pulse.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 800);
    size_t pulses = 0;
    for (const std::string& s : op.statuses)
        pulses += s == "Waiting for next pulse";
    EXPECT_EQ(pulses, 4u);
    const std::string log = mm_text(op.log.collected);
    // The log doubles the backslash: the setting is \Mailing and the log line reads \\Mailing,
    // which takes four backslashes in the literal.
    EXPECT_NE(log.find("Write to MAPI: Profile='Local Mail' Folder='\\\\Mailing'\r\n"), std::string::npos) << log;
}

// Both folders are refused by validate(), before start() could send anything. They share one error
// part and differ in the code: 16 for the blank name, 15 for a folder the store does not have.
TEST_F(MapiSend, ABlankOrMissingFolderFailsTheValidationWithTheFoldersText)
{
    // The messages go only into the folder the Folder setting names; a
    // blank one names none.
    const struct {
        const char* folder;
        const char* text;
    } rows[] = {
        {"", "MAPI folder error, code 16: "},
        {"\\Nowhere", "MAPI folder error, code 15: "},
    };
    for (const auto& r : rows) {
        MapiMailing op;
        settings(op, r.folder);
        EXPECT_FALSE(op.validate()) << r.folder;
        EXPECT_EQ(op.log.error_part, 74) << r.folder;
        // Finding the text at position 0 makes this a test of how the message starts; what follows
        // the code is left open.
        EXPECT_EQ(mm_text(op.log.error_text).rfind(r.text, 0), 0u) << mm_text(op.log.error_text);
    }
}
