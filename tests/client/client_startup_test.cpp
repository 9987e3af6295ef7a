/*
 * Tests the steps that come before the client runs: claiming the single instance, preparing the
 * data folder, refusing a second start, choosing the first page and starting the mailbox ticks.
 * The fixture swaps the message box, the write-test box and the folder opener for recorders, which
 * append to lists shared by the whole file. A test calls one step and then reads those lists to
 * see what the user would have been shown. SetUp empties the lists and installs the recorders, and
 * TearDown puts the former functions back, so the order of the two matters.
 */
#include "client/client_startup.h"

#include "client/email_client.h"
#include "client/product_info.h"
#include "core/threads/kx_thread_lock.h"
#include "files/paths/kx_narrow_path.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/folder_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

// Holds its own copies, so the texts can be compared after the call that showed the box has
// returned.
struct Box {
    std::string title, text;
};
// The recorders are plain functions without a pointer to the fixture, which is why the lists are
// global. They outlive a test, so SetUp has to clear them.
std::vector<Box> g_boxes;
std::vector<std::string> g_write_tests;
std::vector<std::string> g_opened;
// The answer that write_test_recorder gives: true stands for the user asking to see the folder.
bool g_explore = false;

// A null title or text is recorded as an empty one, since a std::string must not be built from
// null.
int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back({r.title ? r.title : "", r.text ? r.text : ""});
    return 0;
}
bool write_test_recorder(WindowBase*, const char* t)
{
    g_write_tests.emplace_back(t);
    return g_explore;
}
bool open_recorder(const String& folder)
{
    g_opened.push_back(text(folder));
    return true;
}

// A fresh client world with every box recorded and no real program opened.
class ClientStartup : public ::testing::Test {
protected:
    ClientWorld world;
    MessageBoxHook saved_box = nullptr;
    WriteTestBoxFn saved_write = nullptr;
    FolderOpenFn saved_open = nullptr;

    void SetUp() override
    {
        g_boxes.clear();
        g_write_tests.clear();
        g_opened.clear();
        g_explore = false;
        // Each set call returns the function that was in place, which TearDown needs to restore
        // it.
        saved_box = message_box_hook_set(box_recorder);
        saved_write = write_test_box_set(write_test_recorder);
        saved_open = folder_open_set(open_recorder);
        client_startup_forget();
    }
    void TearDown() override
    {
        client_startup_forget();
        message_box_hook_set(saved_box);
        write_test_box_set(saved_write);
        folder_open_set(saved_open);
    }
};

// Ends right before the number, so that what follows in a message starts with the error code.
const std::string write_text_head = "Ostrel was unable to create a file in its main data folder.  This is usually a "
                                    "problem with security permissions on the folder.  The problem must be fixed "
                                    "before Ostrel can run.\r\n\r\nError code ";

TEST_F(ClientStartup, SecondInstanceIsRefusedWithItsMessage)
{
    // Another holder of the lock (another process's handle looks the same).
    NamedMutex other;
    // Takes the lock under the name the client uses, before the client asks for it.
    ASSERT_TRUE(other.create(CLIENT_INSTANCE_MUTEX_NAME, true));
    EXPECT_FALSE(client_instance_claim(nullptr));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Error");
    EXPECT_EQ(g_boxes[0].text, std::string("Another instance of ") + program_product_info.product_name +
                                   " is already running.");
    // Has to come before the next claim, which would otherwise still find the name taken.
    other.close();

    // Free again: this process takes it, and a second claim is a second
    // instance.
    g_boxes.clear();
    EXPECT_TRUE(client_instance_claim(nullptr));
    EXPECT_TRUE(g_boxes.empty());
    // The lock counts claims, not processes: a second claim by the holder itself is refused with a
    // box too. After the release the name can be claimed once more.
    EXPECT_FALSE(client_instance_claim(nullptr));
    EXPECT_EQ(g_boxes.size(), 1u);
    client_instance_release();
    EXPECT_TRUE(client_instance_claim(nullptr));
}

TEST_F(ClientStartup, DataFolderIsMadeAndLeftWithoutTheTestFile)
{
    // The folder does not have to exist beforehand. The step tries it out with testfile.tmp, which
    // must be gone afterwards.
    ASSERT_TRUE(client_data_folder_prepare(nullptr));
    struct stat st {};
    EXPECT_EQ(::stat(world.client.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(::stat((world.client + "/testfile.tmp").c_str(), &st), 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(g_write_tests.empty());
}

TEST_F(ClientStartup, UnwritableDataFolderStopsWithTheCodeAndItsSentence)
{
    struct Case {
        const char* name;
        bool explore;
    };
    for (const Case& c : {Case{"testfile.tmp is a folder", false}, Case{"explore chosen", true}}) {
        SCOPED_TRACE(c.name);
        g_write_tests.clear();
        g_opened.clear();
        g_explore = c.explore;
        // A folder under the name of the test file makes creating that file fail without touching
        // permissions, so this also works for root. The -p creates the data folder along the way.
        ASSERT_EQ(std::system(("mkdir -p '" + world.client + "/testfile.tmp'").c_str()), 0);
        EXPECT_FALSE(client_data_folder_prepare(nullptr));
        ASSERT_EQ(g_write_tests.size(), 1u);
        const std::string& t = g_write_tests[0];
        ASSERT_EQ(t.substr(0, write_text_head.size()), write_text_head);
        // "<code>: <sentence>", the sentence being the code's own.
        const std::string tail = t.substr(write_text_head.size());
        // stoi stops at the colon, so "21: ..." would give 21. The next check rebuilds the whole
        // tail from that number, which avoids naming an error that depends on the system.
        const int code = std::stoi(tail);
        EXPECT_GT(code, 0);
        EXPECT_EQ(tail, std::to_string(code) + ": " + file_error_text(code));
        // The folder is opened only if the box answered true, and then it is the data folder
        // itself.
        EXPECT_EQ(g_opened.size(), c.explore ? 1u : 0u);
        if (c.explore) {
            EXPECT_EQ(g_opened[0], world.client);
        }
        // Clears the way for the next case; rmdir also fails if something was left inside the
        // folder.
        EXPECT_EQ(std::system(("rmdir '" + world.client + "/testfile.tmp'").c_str()), 0);
    }
}

TEST_F(ClientStartup, ReadOnlyDataFolderGivesTheWriteTestMessage)
{
    // The folder must exist before it can be locked.
    ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
    test_world::FolderLock lock(world.client);
    if (!lock.locked())
        GTEST_SKIP() << "this file system cannot lock a folder against root";
    // The same message as with the blocked test file, though here the folder itself refuses the
    // write.
    EXPECT_FALSE(client_data_folder_prepare(nullptr));
    ASSERT_EQ(g_write_tests.size(), 1u);
    EXPECT_EQ(g_write_tests[0].substr(0, write_text_head.size()), write_text_head);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ClientStartup, DataFolderThatCannotBeMadeNamesFolderAndReason)
{
    // A file where the client's parent folder must be.
    ASSERT_EQ(std::system(("touch '" + world.data + "/Quorvanta'").c_str()), 0);
    EXPECT_FALSE(client_data_folder_prepare(nullptr));
    // A folder that cannot be made is reported through the ordinary message box, not the
    // write-test box.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Error");
    const std::string head = "Failed to access the main data directory:\r\n" + world.client + "\r\n\r\n";
    const std::string tail = "\r\n\r\nPlease check the directory's security settings.";
    const std::string& t = g_boxes[0].text;
    // Strictly greater, so there is at least one character between head and tail and the lengths
    // below cannot wrap.
    ASSERT_GT(t.size(), head.size() + tail.size());
    EXPECT_EQ(t.substr(0, head.size()), head);
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
    // The system's reason, without trailing white space.
    const std::string reason = t.substr(head.size(), t.size() - head.size() - tail.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), ' ');
    EXPECT_NE(reason.back(), '\n');
}

TEST_F(ClientStartup, AccessErrorTextTrimsTheSystemReason)
{
    // The blank and the line break after "denied." go; the empty line before the last sentence is
    // added by the text itself.
    EXPECT_EQ(text(data_folder_access_error_text(make("/d"), make("Access is denied. \r\n"))),
              "Failed to access the main data directory:\r\n/d\r\n\r\nAccess is denied.\r\n\r\n"
              "Please check the directory's security settings.");
}

TEST_F(ClientStartup, StartupRunsOnceOnly)
{
    struct Case {
        const char* name;
        uint8_t starting, running, closing;
    };
    const Case cases[] = {
        {"while it runs", 1, 0, 0},
        {"after it finished", 0, 1, 0},
        {"while closing", 0, 0, 1},
    };
    EmailClient& c = email_client();
    // One flag of the three is set per case, which shows that each of them alone stops a second
    // start.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.starting = k.starting;
        c.running = k.running;
        c.closing = k.closing;
        EXPECT_FALSE(client_startup(nullptr));
        // The state stays as it was and nothing was asked or shown.
        EXPECT_EQ(c.starting, k.starting);
        EXPECT_EQ(c.running, k.running);
        EXPECT_EQ(c.closing, k.closing);
        // No settings and a clipboard format of 0 show that the call turned back before it set up
        // either.
        EXPECT_EQ(c.settings, nullptr);
        EXPECT_EQ(message_clipboard_format(), 0u);
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(ClientStartup, ChecksRefuseWithoutAWindow)
{
    EXPECT_FALSE(client_startup_checks(nullptr));
    EXPECT_EQ(email_client().settings, nullptr);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ClientStartup, StartBranchFromTheSetting)
{
    struct Case {
        int32_t setting;
        bool inbox;
        StartBranch want;
    };
    // 0 opens the default inbox if there is one, else the mailboxes; 1 gives the mailboxes even
    // with an inbox, and 2 the contacts. The values 7 and -1 give what 0 would give.
    const Case cases[] = {
        {0, false, StartBranch::mailboxes},   {0, true, StartBranch::default_inbox},
        {1, true, StartBranch::mailboxes},    {2, false, StartBranch::contacts},
        {2, true, StartBranch::contacts},     {7, false, StartBranch::mailboxes},
        {-1, true, StartBranch::default_inbox},
    };
    for (const Case& k : cases)
        EXPECT_EQ(start_branch_choice(k.setting, k.inbox), k.want) << k.setting << " " << k.inbox;
}

TEST_F(ClientStartup, WorkersStartSetsTheAutomaticCheckTicks)
{
    EmailClient& c = email_client();
    struct Case {
        const char* name;
        uint8_t at_startup, periodic;
    };
    // The order matters, as the checks below find the mailboxes by index. The first one has both
    // flags set and shows that the check at start-up wins over the periodic one.
    const Case cases[] = {{"at start-up", 1, 1}, {"periodic", 0, 1}, {"never", 0, 0}};
    for (const Case& k : cases) {
        Mailbox* m = c.mailbox_add_by_name(make(k.name));
        ASSERT_NE(m, nullptr);
        m->check_at_startup = k.at_startup;
        m->use_periodic = k.periodic;
        // A value that none of the cases expects, so a tick left untouched would be noticed.
        m->last_receive_tick = 12345;
    }
    client_workers_start();
    // The highest tick marks a check due at start-up, the start tick makes a periodic mailbox
    // count from now, and 0 is left where no automatic check is wanted.
    EXPECT_EQ(c.mailbox_at(0)->last_receive_tick, 0xFFFFFFFFu);
    EXPECT_EQ(c.mailbox_at(1)->last_receive_tick, c.workers_started_tick);
    EXPECT_EQ(c.mailbox_at(2)->last_receive_tick, 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.mailbox_at(i)->last_send_tick, c.workers_started_tick);
    // The client object is shared with the other tests, so the mailboxes must go. Removing the
    // first until the count is 0 needs no index to keep in step.
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
}

} // namespace
