// The command dispatcher and the command table, without a window: what
// runs, what is declined and what each entry's enabled state reads.

#include "client/client_commands.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_commands.h"
#include "client/main_timer.h"
#include "client/worker_queues.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/support/fake_opener.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::text;

namespace {

// The handler fakes and the host's logging methods append here as they are called, so one
// comparison checks ids, values and call order together. SetUp clears it for each test; a test
// that dispatches several cases in a loop has to clear it between them itself.
std::vector<std::string> g_log; // what ran, in order
// Kept apart from g_log so that a test can tell a command that ran from one that was answered only
// by a message box. Entries read "title: text".
std::vector<std::string> g_boxes;
// The Shift state the dispatcher sees through shift_held; SetUp puts it back to false so a held
// key does not carry over into the next test.
bool g_shift = false;

// A request may lack a title or a text; both are turned into empty strings, since building a
// std::string from a null pointer is undefined.
int quiet_box(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + ": " + (r.text ? r.text : ""));
    return 0;
}

// Logs the id it was given, not the one dispatched, which is how the Shift test sees 16409 arrive
// as 16435. Id 16435 with value 7 gives "run 16435,7".
void handler(int32_t id, int32_t value) { g_log.push_back("run " + std::to_string(id) + "," + std::to_string(value)); }
// The folder's name goes into the entry, so a test also sees which folder the dispatcher handed
// over. Returning true makes the command count as taken.
bool folder_handler(MailboxControl* f, int32_t id, int32_t value)
{
    g_log.push_back("folder " + text(f->name) + " " + std::to_string(id) + "," + std::to_string(value));
    return true;
}
bool viewer_handler(MailboxControl*, int32_t id, int32_t) { g_log.push_back("viewer " + std::to_string(id)); return true; }
bool address_book(int32_t id)
{
    g_log.push_back("address book " + std::to_string(id));
    // Just one id is accepted, so a test can tell the handler's answer from the mere fact that it
    // was called: 15000 is logged too, yet its dispatch returns false.
    return id == 15003;
}
bool shift_held() { return g_shift; }
void log_viewer(WindowBase*, const char* title, const char* path)
{
    g_log.push_back(std::string("log ") + title + " " + path);
}

// The dispatcher reaches the window through this interface, so the commands run without one. The
// methods that would act on the window log the call and, where they have an answer, report
// success.
class FakeHost : public CommandHost {
public:
    // Not owned: a test points it at a folder of a mailbox it added. Null means that no folder is
    // selected, which is the state each test starts in.
    MailboxControl* folder = nullptr;
    WindowBase* command_window() override { return nullptr; }
    MailboxControl* folder_current() override { return folder; }
    // Derived from the folder, so the current mailbox and the current folder cannot disagree.
    Mailbox* mailbox_current() override { return folder ? folder->mailbox : nullptr; }
    bool branch_path_select(const char* path) override
    {
        g_log.push_back(std::string("branch ") + path);
        return true;
    }
    bool mailbox_branch_select(int index) override
    {
        g_log.push_back("mailbox " + std::to_string(index));
        return true;
    }
    void window_update() override { g_log.push_back("update"); }
    bool help_topic_show(const char* topic) override
    {
        g_log.push_back(std::string("help ") + topic);
        return true;
    }
};

class CommandsTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the host and the settings and destroyed after them.
    client_test::ClientWorld world;
    FakeHost host;
    ClientSettings settings;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        g_log.clear();
        g_boxes.clear();
        g_shift = false;
        saved_box = message_box_hook_set(quiet_box);
        (void)command_host_set(&host);
        (void)command_shift_held_set(shift_held);
        (void)log_viewer_set(log_viewer);
        // Handlers live in process-wide state: the reset comes before the install so that those
        // registered by an earlier test are gone. Several tests count on 16435 being unavailable
        // at the start.
        client_commands_reset();
        client_commands_install();
        settings.controls_build(nullptr);
        EmailClient& c = email_client();
        c.settings = &settings;
        // Without this the dispatcher declines every command, and all tests but the one that
        // clears it again would see nothing run.
        c.running = 1;
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        // Each removal shortens the list, so index 0 stays valid until the count reaches 0.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
        // The settings are a member of the fixture; the global pointer has to go before the
        // fixture does.
        c.settings = nullptr;
        client_commands_reset();
        (void)command_host_set(nullptr);
        (void)command_shift_held_set(nullptr);
        (void)log_viewer_set(nullptr);
        message_box_hook_set(saved_box);
    }

    // The new mailbox gets its stock folders at once, because tests pick folders by index: 3 is
    // the one named "Sent". The mailbox stays in the client's list until TearDown removes it.
    Mailbox* mailbox(const char* name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(make(name));
        m->stock_folders_add();
        return m;
    }
};

TEST_F(CommandsTest, TheTableHoldsEveryIdOnceInOrder)
{
    const CommandEntry* t = command_table();
    std::set<int32_t> ids;
    for (int i = 0; i < COMMAND_TABLE_SIZE; ++i) {
        // insert reports false in second when the id is already there, which is how a duplicate
        // shows.
        EXPECT_TRUE(ids.insert(t[i].id).second) << t[i].id;
        if (i > 0) {
            EXPECT_LT(t[i - 1].id, t[i].id);
        }
        // Compares addresses, so the lookup must return the table's own entry and not an equal one
        // elsewhere.
        EXPECT_EQ(command_entry_find(t[i].id), &t[i]);
    }
    // With no duplicates this equals COMMAND_TABLE_SIZE; the literal makes an added or dropped
    // entry show up here.
    EXPECT_EQ(ids.size(), 132u);
    struct Case {
        int32_t id;
        const char* name;
        CommandRoute route;
    };
    const Case cases[] = {
        {11009, nullptr, CommandRoute::own},
        {16409, "Receive", CommandRoute::own},
        {16411, "Reply", CommandRoute::message},
        {16321, "Trust Content: Images", CommandRoute::viewer},
        {16453, "Add Sender To Contacts", CommandRoute::viewer},
        {16545, "Select all", CommandRoute::message},
        {16459, nullptr, CommandRoute::message},
        {16582, nullptr, CommandRoute::own},
        {16424, "Abort Spam-Checking", CommandRoute::own},
    };
    for (const Case& c : cases) {
        const CommandEntry* e = command_entry_find(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        // STREQ needs two strings to print and compare, so a missing name is read as "" on both
        // sides.
        EXPECT_STREQ(e->name ? e->name : "", c.name ? c.name : "") << c.id;
        EXPECT_EQ(e->route, c.route) << c.id;
    }
    // Neither the colours nor the mailbox branches nor the framework's own
    // are entries.
    for (int32_t id : {16800, 15001, 11367, 11398, 16566, 16539, 0, -1})
        EXPECT_EQ(command_entry_find(id), nullptr) << id;
}

TEST_F(CommandsTest, NothingIsDispatchedBeforeTheClientRuns)
{
    (void)command_handler_set(16435, handler);
    (void)folder_command_handler_set(folder_handler);
    (void)address_book_command_handler_set(address_book);
    // Cleared after the handlers are registered, so the refusals come from the running flag and
    // not from an absent handler. Even 16411, which shows a box when no folder is selected, stays
    // silent.
    email_client().running = 0;
    for (int32_t id : {16435, 16431, 16411, 16800, 15001, 15003, 11508})
        EXPECT_FALSE(main_command_dispatch(id, 0)) << id;
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(g_boxes.empty());
}

// Every entry: handled by what is here now, else declined.
TEST_F(CommandsTest, HandledAndDeclinedEntries)
{
    MailboxControl* inbox = mailbox("Home")->folders.at(0);
    // A folder is selected so that message commands such as 16411 get past the folder check and
    // are declined for want of a handler, without a box.
    host.folder = inbox;
    struct Case {
        int32_t id;
        bool handled;
        const char* log; // what ran; "" nothing
    };
    const Case cases[] = {
        {16431, true, "branch Contacts"},
        {16498, true, "branch Contacts"},
        {16558, true, "branch Settings"},
        {11508, true, "update"},
        {16519, true, "help tools menu"},
        {16553, true, "help client menu"},
        // Those whose handlers come with their own parts are declined.
        {16435, false, ""},
        {16434, false, ""},
        {16409, false, ""},
        {16404, false, ""},
        {16407, false, ""},
        {16424, false, ""},
        {16538, false, ""},
        {16400, false, ""},
        {16410, false, ""},
        {16402, false, ""},
        {16520, false, ""},
        {11182, false, ""},
        {16443, false, ""},
        // Message and viewer commands while nothing takes them.
        {16411, false, ""},
        {16322, false, ""},
        {16800, false, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because the check below reads entry 0 as the first thing this
        // case ran.
        g_log.clear();
        EXPECT_EQ(main_command_dispatch(c.id, 0), c.handled) << c.id;
        EXPECT_EQ(g_log.empty() ? std::string() : g_log[0], c.log) << c.id;
        // The enabled state reads the same registrations.
        EXPECT_EQ(command_available(c.id), c.handled) << c.id;
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CommandsTest, ARegisteredHandlerEnablesItsEntry)
{
    EXPECT_FALSE(command_available(16435));
    // The setter returns the handler it replaces: null here, and the handler itself when it is
    // taken out again below.
    EXPECT_EQ(command_handler_set(16435, handler), nullptr);
    EXPECT_TRUE(command_available(16435));
    EXPECT_TRUE(main_command_dispatch(16435, 7));
    EXPECT_EQ(g_log, std::vector<std::string>{"run 16435,7"});
    EXPECT_EQ(command_handler_set(16435, nullptr), handler);
    EXPECT_FALSE(command_available(16435));
    // Only an own entry takes a handler.
    for (int32_t id : {16411, 16321, 16800, 15001, 11367, 0})
        EXPECT_EQ(command_handler_set(id, handler), nullptr) << id;
    for (int32_t id : {16411, 16321, 16800, 15001, 11367})
        EXPECT_FALSE(command_available(id)) << id;
}

TEST_F(CommandsTest, ShiftWithReceiveReceivesEveryMailbox)
{
    (void)command_handler_set(16409, handler);
    (void)command_handler_set(16435, handler);
    EXPECT_TRUE(main_command_dispatch(16409, 0));
    g_shift = true;
    EXPECT_TRUE(main_command_dispatch(16409, 0));
    // Shift changes nothing else.
    EXPECT_TRUE(main_command_dispatch(16435, 0));
    // Three dispatches, 16409, 16409 with Shift, and 16435 with Shift: only the second changes its
    // id.
    EXPECT_EQ(g_log, (std::vector<std::string>{"run 16409,0", "run 16435,0", "run 16435,0"}));
}

TEST_F(CommandsTest, MailboxBranchCommandsStopAtTheMailboxCount)
{
    mailbox("Home");
    mailbox("Work");
    (void)address_book_command_handler_set(address_book);
    // The mailbox index is the id less 15001, so two mailboxes cover 15001 and 15002. Id 15003
    // gives 2, which equals the count and passes on to the address book, as does 15000 below the
    // range.
    EXPECT_TRUE(main_command_dispatch(15001, 0));
    EXPECT_TRUE(main_command_dispatch(15002, 0));
    // 15001 + the count is the address book's, whose answer is the answer.
    EXPECT_TRUE(main_command_dispatch(15003, 0));
    EXPECT_FALSE(main_command_dispatch(15000, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"mailbox 0", "mailbox 1", "address book 15003", "address book 15000"}));
    (void)address_book_command_handler_set(nullptr);
    EXPECT_FALSE(main_command_dispatch(15004, 0));
}

TEST_F(CommandsTest, MessageCommandsNeedAFolder)
{
    (void)folder_command_handler_set(folder_handler);
    (void)viewer_command_handler_set(viewer_handler);
    // No folder: the box, and the command counts as handled.
    for (int32_t id : {16411, 16321, 16805, 16545})
        EXPECT_TRUE(main_command_dispatch(id, 0)) << id;
    // Four ids from different groups were dispatched, so the same text is expected four times.
    EXPECT_EQ(g_boxes, std::vector<std::string>(4, "Error: Please select a folder first."));
    EXPECT_TRUE(g_log.empty());
    g_boxes.clear();
    Mailbox* home = mailbox("Home");
    host.folder = home->folders.at(3);
    EXPECT_TRUE(main_command_dispatch(16411, 0));
    // The value has to reach the folder handler unchanged: 0xFF is logged as 255.
    EXPECT_TRUE(main_command_dispatch(16804, 0xFF));
    EXPECT_TRUE(main_command_dispatch(16494, 0));
    EXPECT_TRUE(main_command_dispatch(16322, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"folder Sent 16411,0", "folder Sent 16804,255", "viewer 16494",
                                               "viewer 16322"}));
    EXPECT_TRUE(g_boxes.empty());
    // Without the viewer's handler its commands are declined, the folder's
    // still taken.
    (void)viewer_command_handler_set(nullptr);
    EXPECT_FALSE(main_command_dispatch(16322, 0));
    EXPECT_FALSE(command_available(16322));
    EXPECT_TRUE(command_available(16411));
}

TEST_F(CommandsTest, LogViewsOpenTheSettingsFiles)
{
    EXPECT_TRUE(main_command_dispatch(COMMAND_VIEW_RECEIVE_LOG, 0));
    EXPECT_TRUE(main_command_dispatch(COMMAND_VIEW_SEND_LOG, 0));
    ASSERT_EQ(g_log.size(), 2u);
    // The expected path comes from the same settings object the client uses; the separate check of
    // the file name below catches a wrong name that both would share.
    EXPECT_EQ(g_log[0], "log Receive Error Log " + text(settings.log_file_path("InboxLog")));
    EXPECT_EQ(g_log[1], "log Send Error Log " + text(settings.log_file_path("OutboxLog")));
    EXPECT_NE(g_log[0].find("Receive Errors.log"), std::string::npos);
}

TEST_F(CommandsTest, ExploreDataFolderHandsTheFolderToTheOpener)
{
    test_world::FakeOpener opener("ostrel-explore-");
    ASSERT_FALSE(opener.folder.empty());
    const std::string folder = text(client_data_folder());
    // The path is put in single quotes so that a space in it does not split it for the shell.
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    EXPECT_TRUE(main_command_dispatch(16450, 0));
    const std::vector<std::string> args = opener.recorded();
    // Exactly one argument means the folder was passed whole, even if its path holds spaces.
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], folder);
}

} // namespace

namespace {

// With the window's own viewer: a log nothing has been written to says so
// instead of showing an empty window.
TEST_F(CommandsTest, AnEmptyLogIsToldNotShown)
{
    (void)log_viewer_set(nullptr);
    // Telling the user still counts as handling the command.
    EXPECT_TRUE(main_command_dispatch(COMMAND_VIEW_SEND_LOG, 0));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Send Error Log: Nothing has been written to the log \"" +
                              text(settings.log_file_path("OutboxLog")) + "\" yet.");
}

} // namespace

TEST_F(CommandsTest, MailCommandsAreEnabledOnceInstalled)
{
    Mailbox* home = mailbox("Home");
    Mailbox* work = mailbox("Work");
    // Checked as unavailable before the install and available after it, so the change is due to
    // mail_commands_install alone.
    const int32_t ids[] = {16404, 16407, 16409, 16424, 16434, 16435, 16531, 16538};
    for (int32_t id : ids)
        EXPECT_FALSE(command_available(id)) << id;
    mail_commands_install();
    for (int32_t id : ids)
        EXPECT_TRUE(command_available(id)) << id;
    // "Receive one" names its mailbox by the entry's value.
    EXPECT_TRUE(main_command_dispatch(16538, 1));
    // Value 1 is a zero-based index, so it names Work, the second mailbox added, and Home must
    // stay untouched.
    EXPECT_EQ(work->last_receive_tick, TICK_DUE_NOW);
    EXPECT_NE(home->last_receive_tick, TICK_DUE_NOW);
    EXPECT_TRUE(main_command_dispatch(16424, 0));
    EXPECT_EQ(email_client().spam_stop, 1);
    EXPECT_TRUE(main_command_dispatch(16404, 0));
    EXPECT_EQ(email_client().send_stop, 1);
    EXPECT_TRUE(main_command_dispatch(16407, 0));
    EXPECT_EQ(email_client().receive_stop, 1);
    // These flags belong to the global client, so they would still be set in the next test.
    email_client().spam_stop = email_client().send_stop = email_client().receive_stop = 0;
    // The stops put their jobs on the workers' queues: leave them empty.
    for (JobQueue* q : {&receive_queue, &send_queue}) {
        GenericCommand job;
        while (q->get(job)) {
        }
    }
}
