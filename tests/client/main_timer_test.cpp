// The main timer's step, the UI job handlers and the mail operations of
// the GUI thread, headless under a fake clock: the host (ClientUi) records
// what would be shown, and its pump moves the clock on. Mailboxes live in a
// fresh data folder; the worker queues are read directly (no worker runs).

#include "client/client_jobs.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/main_timer.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mail_workers.h"
#include "client/workers/mailbox_registry.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }

class FakeUi : public ClientUi {
public:
    uint32_t tick = 1000;
    uint32_t idle = 0;
    int pumps = 0;
    int saves = 0;
    int icon_steps = 0;
    std::vector<int> icon_updates; // the icon wanted at each update
    std::vector<std::string> boxes; // "title|text"
    std::vector<std::string> forwards;
    // Runs inside a message window (a nested message pump).
    std::function<void()> while_shown;
    // Runs at each pump of the operations that wait.
    std::function<void()> on_pump;

    uint32_t now() override { return tick; }
    uint32_t input_idle_ms() override { return idle; }
    void pump(uint32_t ms) override
    {
        ++pumps;
        tick += ms;
        if (on_pump)
            on_pump();
    }
    bool settings_save() override { return ++saves > 0; }
    void icon_step() override { ++icon_steps; }
    void icon_update() override { icon_updates.push_back(window_icon_wanted()); }
    void message_show(const char* title, const char* text) override
    {
        boxes.push_back(std::string(title) + "|" + text);
        if (while_shown)
            while_shown();
    }
    void message_forward(const String& message, const String& recipient, const String& sender) override
    {
        forwards.push_back(str(message) + "|" + str(recipient) + "|" + str(sender));
    }
};

std::vector<GenericCommand> take_all(JobQueue& q)
{
    std::vector<GenericCommand> out;
    GenericCommand job;
    while (q.get(job))
        out.push_back(job);
    return out;
}

int count_of(const std::vector<GenericCommand>& jobs, uint32_t command)
{
    int n = 0;
    for (const GenericCommand& j : jobs)
        n += j.command == command;
    return n;
}

class MainTimerTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    FakeUi ui;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        EmailClient& c = email_client();
        clear_client();
        c.settings = &settings;
        c.running = 1;
        (void)client_ui_set(&ui);
        for (JobQueue* q : {&ui_queue, &receive_queue, &send_queue, &spam_filter_queue})
            (void)take_all(*q);
    }
    void TearDown() override
    {
        clear_client();
        ui.on_pump = nullptr;
        (void)client_ui_set(nullptr);
        for (JobQueue* q : {&ui_queue, &receive_queue, &send_queue, &spam_filter_queue})
            (void)take_all(*q);
    }
    static void clear_client()
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.running = c.starting = c.closing = c.suspended = 0;
        c.receive_stop = c.send_stop = c.spam_stop = 0;
        c.timer_step_active = 0;
        c.unread_total = -1;
        c.receive_error_windows = 0;
        c.idle_scheduler_depth = 0;
        c.idle_scheduler_tick = 0;
        c.workers_started_tick = c.folder_queues_tick = c.receive_not_before_tick = 0;
    }
    void set_flag(const char* key, bool on) { settings.find(key)->checked_set(on); }
    void set_text(const char* key, const std::string& v) { settings.find(key)->text_set(make(v)); }

    // An idle mailbox with its six stock folders on disk.
    Mailbox* mailbox(const char* name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(String::from_cstr(name));
        const std::string dir = world.root + "/" + name;
        m->folder_set(make(dir));
        m->email = String::from_format("%s@example.org", name);
        m->stock_folders_add();
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        for (int i = 0; i < m->folders.count; ++i)
            EXPECT_EQ(std::system(("mkdir -p '" + str(folder_directory(m->folders.at(i))) + "'").c_str()), 0);
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
};

// --- The step ---

TEST_F(MainTimerTest, EmptyQueueRunsSchedulerAndHandledJobPreventsIt)
{
    struct Case {
        bool job_waiting;
        bool received;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.job_waiting);
        clear_client();
        email_client().settings = &settings;
        email_client().running = 1;
        Mailbox* m = mailbox("box");
        m->last_receive_tick = TICK_DUE_NOW; // CheckAtStartup
        if (k.job_waiting)
            ui_queue_post(UI_RECV_LINE, 0, 0, "RECV: one line");
        client_idle_tick();
        const auto jobs = take_all(receive_queue);
        EXPECT_EQ(count_of(jobs, JOB_RECEIVE), k.received ? 1 : 0);
        EXPECT_EQ(m->last_receive_tick, k.received ? ui.tick : TICK_DUE_NOW);
        EXPECT_EQ(m->mailbox_state(), k.received ? MAILBOX_BUSY : MAILBOX_IDLE);
        EXPECT_EQ(email_client().timer_step_active, 0);
    }
}

TEST_F(MainTimerTest, NothingBeforeRunningOrWhileReentered)
{
    Mailbox* m = mailbox("box");
    m->last_receive_tick = TICK_DUE_NOW;
    email_client().running = 0;
    client_idle_tick();
    email_client().running = 1;
    email_client().timer_step_active = 1;
    client_idle_tick();
    EXPECT_TRUE(take_all(receive_queue).empty());
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
}

TEST_F(MainTimerTest, PeriodicReceiveAfterPeriodInAlsoAcrossTheWrap)
{
    for (uint32_t start : {1000u, 0xFFFFFFFFu - 100000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(start);
        clear_client();
        email_client().settings = &settings;
        email_client().running = 1;
        Mailbox* m = mailbox("box");
        m->use_periodic = 1;
        m->period_in = 5;
        m->last_receive_tick = start;
        ui.tick = start + 299999u;
        client_idle_tick();
        EXPECT_TRUE(take_all(receive_queue).empty());
        ui.tick = start + 300000u;
        client_idle_tick();
        EXPECT_EQ(count_of(take_all(receive_queue), JOB_RECEIVE), 1);
        EXPECT_EQ(m->last_receive_tick, start + 300000u);
    }
}

TEST_F(MainTimerTest, UnscheduledMailboxIsNeverReceived)
{
    Mailbox* m = mailbox("box");
    m->use_periodic = 1;
    m->period_in = 1;
    m->last_receive_tick = 0;
    ui.tick = 0x7FFFFFFF;
    client_idle_tick();
    EXPECT_TRUE(take_all(receive_queue).empty());
}

TEST_F(MainTimerTest, AtMostHundredJobsPerStep)
{
    Mailbox* m = mailbox("box");
    m->last_receive_tick = TICK_DUE_NOW;
    for (int i = 0; i < 250; ++i)
        ui_queue_post(UI_RECV_LINE, 0, 0, "RECV: line");
    client_idle_tick();
    EXPECT_EQ(take_all(ui_queue).size(), 150u);
    EXPECT_TRUE(take_all(receive_queue).empty());
}

TEST_F(MainTimerTest, FolderQueuesAtMostOnceASecondAndIconOnlyWithUnreadMail)
{
    struct Counting : FakeUi {
        int drains = 0;
        void folder_queues_process() override { ++drains; }
    } counting;
    (void)client_ui_set(&counting);
    set_flag("AnimateIcon", true);
    counting.tick = 5000;
    client_idle_tick();
    counting.tick = 5999;
    client_idle_tick();
    EXPECT_EQ(counting.drains, 1);
    counting.tick = 6000;
    client_idle_tick();
    EXPECT_EQ(counting.drains, 2);
    EXPECT_EQ(counting.icon_steps, 0); // no unread mail
    email_client().unread_total = 3;
    client_idle_tick();
    EXPECT_EQ(counting.icon_steps, 1);
    email_client().receive_error_windows = 1;
    client_idle_tick();
    EXPECT_EQ(counting.icon_steps, 1);
    (void)client_ui_set(&ui);
}

// --- Errors, logs and the automatic save ---

TEST_F(MainTimerTest, OpenReceiveErrorWindowBlocksSchedulingAndSecondWindow)
{
    set_flag("ReportReceiveFailures", true);
    Mailbox* m = mailbox("box");
    int inner_receives = -1;
    ui.while_shown = [&] {
        // What the nested message pump would run meanwhile.
        m->last_receive_tick = TICK_DUE_NOW;
        email_client().timer_step_active = 0;
        client_idle_tick();
        idle_scheduler();
        receive_error_show(String::from_cstr("second failure"));
        inner_receives = count_of(take_all(receive_queue), JOB_RECEIVE);
    };
    ui_queue_post(UI_RECEIVE_ERROR, 0, 0, "Login failed.\r\n  \r\n");
    client_idle_tick();
    EXPECT_EQ(inner_receives, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "Receive Error|Login failed.");
    EXPECT_EQ(ui.icon_updates, (std::vector<int>{RECEIVE_ERROR_ICON, NO_UNREAD_ICON}));
    EXPECT_EQ(email_client().receive_stop, 1);
    EXPECT_EQ(email_client().receive_error_windows, 0);
}

TEST_F(MainTimerTest, SendLogLinesOnlyWithBothSettings)
{
    const std::string log = world.root + "/outbox.log";
    set_text("OutboxLog", log);
    struct Case {
        bool use_log, log_all;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& k : cases) {
        (void)std::remove(log.c_str());
        set_flag("UseOutboxLog", k.use_log);
        set_flag("LogAllSend", k.log_all);
        ui_queue_post(UI_SENT_LINE, 0, 0, "SENT: hello");
        client_idle_tick();
        EXPECT_EQ(client_test::bytes_of(log), k.use_log && k.log_all ? "SENT: hello\r\n" : "")
            << k.use_log << k.log_all;
    }
}

TEST_F(MainTimerTest, ErrorReportsGoToTheLogsAndWindowsAsSet)
{
    const std::string in_log = world.root + "/in.log", out_log = world.root + "/out.log";
    set_text("InboxLog", in_log);
    set_text("OutboxLog", out_log);
    set_flag("UseInboxLog", true);
    set_flag("UseOutboxLog", true);
    set_flag("ReportReceiveFailures", false);
    set_flag("ReportSendFailures", true);
    receive_error_show(String::from_cstr("no server"));
    send_error_show(String::from_cstr("refused \r\n"));
    EXPECT_EQ(client_test::bytes_of(in_log), "no server\r\n");
    EXPECT_EQ(client_test::bytes_of(out_log), "refused \r\n");
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{"Send Error|refused"}));
    const auto sends = take_all(send_queue);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].command, JOB_SEND_DROP);
    EXPECT_EQ(count_of(take_all(receive_queue), JOB_RECEIVE_DROP), 1);
}

TEST_F(MainTimerTest, FirstAutosaveAfterHalfAnHourAndAMinuteWithoutInput)
{
    const uint32_t started = 0xFFFF0000u; // the save comes after the wrap
    email_client().workers_started_tick = started;
    struct Case {
        uint32_t after, idle;
        int saves;
    } cases[] = {
        {1799999, 600000, 0}, {1800000, 59999, 0}, {1800000, 60000, 1}, {1800001, 60000, 0},
    };
    for (const Case& k : cases) {
        ui.tick = started + k.after;
        ui.idle = k.idle;
        ui.saves = 0;
        autosave_tick_post();
        client_idle_tick();
        EXPECT_EQ(ui.saves, k.saves) << k.after << " " << k.idle;
    }
    EXPECT_EQ(email_client().workers_started_tick, started + 1800000u);
}

TEST_F(MainTimerTest, NoAutosaveWhileStartingOrWithoutStartTick)
{
    ui.tick = 5000000;
    ui.idle = 100000;
    email_client().workers_started_tick = 0;
    EXPECT_FALSE(autosave_if_due());
    email_client().workers_started_tick = 1;
    email_client().starting = 1;
    EXPECT_FALSE(autosave_if_due());
    email_client().starting = 0;
    EXPECT_TRUE(autosave_if_due());
}

// --- The busy protocol and the operations ---

TEST_F(MainTimerTest, AcquireGivesUpAfterThreeSecondsWithOneMessage)
{
    Mailbox* m = mailbox("box");
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY));
    for (bool with_message : {true, false}) {
        ui.boxes.clear();
        ui.pumps = 0;
        const uint32_t start = ui.tick;
        EXPECT_FALSE(mailbox_acquire(m, with_message));
        EXPECT_EQ(ui.tick - start, 3000u);
        EXPECT_EQ(ui.pumps, 6);
        EXPECT_EQ(ui.boxes.size(), with_message ? 1u : 0u);
    }
    EXPECT_EQ(ui.boxes.size(), 0u);
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    ui.boxes.clear();
    mailbox_acquire(m, true);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(m->mailbox_state(), MAILBOX_BUSY);
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_LOCKED));
    EXPECT_FALSE(mailbox_acquire(m, true));
    EXPECT_EQ(ui.pumps, 6);
}

TEST_F(MainTimerTest, BusyMessageText)
{
    Mailbox* m = mailbox("box");
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY));
    EXPECT_FALSE(mailbox_acquire(m, true));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "Error|The mailbox is busy.  Please wait for it to complete the operation.");
}

TEST_F(MainTimerTest, SendAllOnEmptyOutboxLeavesMailboxIdle)
{
    Mailbox* m = mailbox("box");
    send_all();
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    EXPECT_EQ(m->pending_sends.count, 0);
    EXPECT_TRUE(take_all(send_queue).empty());
}

TEST_F(MainTimerTest, SendAllListsTheOutboxAndTheSchedulerSendsOneEntryPerStep)
{
    Mailbox* m = mailbox("box");
    MessageStore out;
    out.folder = folder_directory(m->folders.at(FOLDER_KIND_OUTBOX));
    out.kind = FOLDER_KIND_OUTBOX;
    out.mailbox = m;
    for (int i = 0; i < 2; ++i) {
        String text = String::from_format("From: box@example.org\r\nTo: a@example.org\r\nSubject: %d\r\n\r\nbody\r\n", i);
        ASSERT_EQ(out.message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    send_all();
    ASSERT_EQ(m->pending_sends.count, 2);
    client_idle_tick();
    auto sends = take_all(send_queue);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].command, JOB_SEND);
    EXPECT_EQ(sends[0].c, mailbox_word(m));
    EXPECT_EQ(str(sends[0].text), "EM000000.eml");
    EXPECT_EQ(m->mailbox_state(), MAILBOX_BUSY);
    // The worker's end of the send: the mailbox is idle again and the next
    // entry goes out on the next idle step.
    ui_queue.put(GenericCommand(UI_SEND_FINISHED, 0, 0, mailbox_word(m)));
    client_idle_tick();
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    client_idle_tick();
    sends = take_all(send_queue);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(str(sends[0].text), "EM000001.eml");
}

// A worker that posts all the time (a large receive's progress) never lets
// a step find the queue empty: the scheduler still runs once a second
// after the step's jobs, so another mailbox's waiting send goes.
TEST_F(MainTimerTest, AQueueNeverFoundEmptyHoldsTheSchedulerBackAtMostASecond)
{
    Mailbox* receiving = mailbox("big");
    Mailbox* sending = mailbox("other");
    receiving->last_receive_tick = TICK_DUE_NOW;
    client_idle_tick(); // the receive is queued: the scheduler has run
    ASSERT_EQ(take_all(receive_queue).size(), 1u);
    ASSERT_EQ(receiving->mailbox_state(), MAILBOX_BUSY);
    ASSERT_TRUE(mailbox_send_pending_add(sending, make("EM000000.eml")));
    struct Step {
        uint32_t after_ms;
        size_t sends;
    } steps[] = {{50, 0}, {400, 0}, {499, 0}, {51, 1}};
    for (const Step& k : steps) {
        SCOPED_TRACE(k.after_ms);
        ui.tick += k.after_ms;
        ui_queue_post(UI_RECEIVE_PROGRESS, 1, 100, "big@example.org - #1");
        client_idle_tick();
        EXPECT_EQ(take_all(send_queue).size(), k.sends);
    }
    EXPECT_EQ(sending->mailbox_state(), MAILBOX_BUSY);
    EXPECT_EQ(sending->pending_sends.count, 0);
}

// Send all with the first mailbox busy receiving: the idle mailbox after
// it lists its Outbox at once; the busy one is listed once it is idle.
TEST_F(MainTimerTest, SendAllListsIdleMailboxesBeforeWaitingForABusyOne)
{
    Mailbox* receiving = mailbox("big");
    Mailbox* sending = mailbox("other");
    for (Mailbox* m : {receiving, sending}) {
        MessageStore out;
        out.folder = folder_directory(m->folders.at(FOLDER_KIND_OUTBOX));
        out.kind = FOLDER_KIND_OUTBOX;
        out.mailbox = m;
        String text = make("From: x@example.org\r\nTo: a@example.org\r\nSubject: s\r\n\r\nbody\r\n");
        ASSERT_EQ(out.message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    ASSERT_TRUE(receiving->mailbox_state_set(MAILBOX_BUSY));
    int waits = 0;
    int other_listed_at = -1;
    ui.on_pump = [&] {
        ++waits;
        if (other_listed_at < 0 && sending->pending_sends.count > 0)
            other_listed_at = waits;
        // The receive (and its spam check) ends after a few waits.
        if (waits == 5)
            (void)receiving->mailbox_state_set(MAILBOX_IDLE);
    };
    send_all();
    EXPECT_GE(other_listed_at, 1);
    EXPECT_LT(other_listed_at, 5);
    EXPECT_EQ(sending->pending_sends.count, 1);
    EXPECT_EQ(receiving->pending_sends.count, 1);
    // A mailbox locked meanwhile is passed over, not waited for.
    ui.on_pump = nullptr;
    receiving->pending_sends.clear();
    sending->pending_sends.clear();
    ASSERT_TRUE(receiving->mailbox_state_set(MAILBOX_LOCKED));
    send_all();
    EXPECT_EQ(receiving->pending_sends.count, 0);
    EXPECT_EQ(sending->pending_sends.count, 1);
}

// A message sent at once waits in the pending list until the mailbox is
// idle; Send All given meanwhile lists the Outbox again. Each file is
// queued once: a second send would find it already moved into Sent.
TEST_F(MainTimerTest, SendAllQueuesNoMessageThatAlreadyWaits)
{
    Mailbox* m = mailbox("box");
    MessageStore out;
    out.folder = folder_directory(m->folders.at(FOLDER_KIND_OUTBOX));
    out.kind = FOLDER_KIND_OUTBOX;
    out.mailbox = m;
    String first, second;
    for (String* path : {&first, &second}) {
        String text = make("From: box@example.org\r\nTo: a@example.org\r\nSubject: s\r\n\r\nbody\r\n");
        ASSERT_EQ(out.message_add(text, 0, nullptr, path, 0), STORE_OK);
    }
    // The first waits by its whole path, as a message sent at once does.
    ASSERT_TRUE(mailbox_send_pending_add(m, first));
    send_all();
    ASSERT_EQ(m->pending_sends.count, 2);
    EXPECT_EQ(str(*m->pending_sends.at(0)), str(first));
    EXPECT_EQ(str(*m->pending_sends.at(1)), "EM000001.eml");
    // A list keeps only the names that do not wait yet.
    ASSERT_TRUE(mailbox_send_pending_add(m, make("EM000001.eml\r\nEM000009.eml\r\n")));
    ASSERT_EQ(m->pending_sends.count, 3);
    EXPECT_EQ(str(*m->pending_sends.at(2)), "EM000009.eml\r\n");
    ASSERT_TRUE(mailbox_send_pending_add(m, make("EM000000.eml")));
    EXPECT_EQ(m->pending_sends.count, 3);
}

TEST_F(MainTimerTest, SentMessageMovesIntoSent)
{
    Mailbox* m = mailbox("box");
    MessageStore out;
    out.folder = folder_directory(m->folders.at(FOLDER_KIND_OUTBOX));
    out.kind = FOLDER_KIND_OUTBOX;
    out.mailbox = m;
    String text = String::from_cstr("From: box@example.org\r\nTo: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n");
    String path;
    ASSERT_EQ(out.message_add(text, 0, nullptr, &path, 0), STORE_OK);
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY));
    GenericCommand sent(UI_FILE_SENT, 0, 0, mailbox_word(m));
    sent.text = String::from_cstr("EM000000.eml");
    ui_queue.put(sent);
    ui_queue.put(GenericCommand(UI_SEND_FINISHED, 0, 0, mailbox_word(m)));
    client_idle_tick();
    EXPECT_FALSE(client_test::exists(str(path)));
    MessageStore outbox, sent_box;
    for (auto [store, kind] : {std::pair{&outbox, FOLDER_KIND_OUTBOX}, std::pair{&sent_box, FOLDER_KIND_SENT}}) {
        store->folder = folder_directory(m->folders.at(kind));
        store->kind = kind;
        store->mailbox = m;
        (void)store->folder_refresh(true);
    }
    EXPECT_EQ(outbox.summaries.count, 0);
    ASSERT_EQ(sent_box.summaries.count, 1);
    EXPECT_TRUE(sent_box.summaries.at(0)->flags & SUMMARY_READ);
    EXPECT_EQ(str(sent_box.summaries.at(0)->subject_text().to_low_bytes()), "hi");
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    EXPECT_EQ(m->last_send_tick, ui.tick);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MainTimerTest, ReceiveAllMakesEveryMailboxDueButThoseThatIgnoreIt)
{
    Mailbox* a = mailbox("a");
    Mailbox* b = mailbox("b");
    b->ignore_receive_all = 1;
    email_client().receive_not_before_tick = ui.tick + 100000;
    email_client().receive_stop = 1;
    receive_all();
    EXPECT_EQ(a->last_receive_tick, TICK_DUE_NOW);
    EXPECT_EQ(b->last_receive_tick, 0u);
    EXPECT_EQ(email_client().receive_not_before_tick, 0u);
    EXPECT_EQ(email_client().receive_stop, 0);
    EXPECT_TRUE(take_all(receive_queue).empty()); // the scheduler queues
    client_idle_tick();
    const auto jobs = take_all(receive_queue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].c, mailbox_word(a));
}

TEST_F(MainTimerTest, SnoozeHoldsReceivingUntilItsTick)
{
    Mailbox* m = mailbox("box");
    m->last_receive_tick = TICK_DUE_NOW;
    email_client().receive_not_before_tick = ui.tick + 1000;
    client_idle_tick();
    EXPECT_TRUE(take_all(receive_queue).empty());
    ui.tick += 1000;
    client_idle_tick();
    EXPECT_EQ(count_of(take_all(receive_queue), JOB_RECEIVE), 1);
    EXPECT_EQ(email_client().receive_not_before_tick, 0u);
}

TEST_F(MainTimerTest, ReceiveFinishedQueuesTheSpamFilterAndWorkersIdleClearStopFlags)
{
    Mailbox* m = mailbox("box");
    ASSERT_TRUE(m->mailbox_state_set(MAILBOX_BUSY));
    ui_queue.put(GenericCommand(UI_RECEIVE_FINISHED, 0, 0, mailbox_word(m)));
    client_idle_tick();
    EXPECT_EQ(m->last_receive_tick, ui.tick);
    EXPECT_EQ(m->mailbox_state(), MAILBOX_BUSY); // the spam filter has it now
    const auto spam = take_all(spam_filter_queue);
    ASSERT_EQ(spam.size(), 1u);
    EXPECT_EQ(spam[0].command, JOB_SPAM_FILTER);
    ui_queue.put(GenericCommand(UI_SPAM_FINISHED, 0, 0, mailbox_word(m)));
    EmailClient& c = email_client();
    c.receive_stop = c.send_stop = c.spam_stop = 1;
    for (uint32_t id : {UI_RECEIVE_IDLE, UI_SEND_IDLE, UI_SPAM_IDLE})
        ui_queue.put(GenericCommand(id));
    client_idle_tick();
    EXPECT_EQ(m->mailbox_state(), MAILBOX_IDLE);
    EXPECT_EQ(c.receive_stop + c.send_stop + c.spam_stop, 0);
}

TEST_F(MainTimerTest, JobsForAMailboxNoLongerListedAreIgnored)
{
    Mailbox* m = mailbox("box");
    const intptr_t word = mailbox_word(m);
    email_client().mailbox_remove_at(0);
    for (uint32_t id : {UI_RECEIVE_FINISHED, UI_SEND_FINISHED, UI_SPAM_FINISHED, UI_FILE_SENT})
        ui_queue.put(GenericCommand(id, 0, 0, word));
    client_idle_tick();
    EXPECT_TRUE(take_all(ui_queue).empty());
    EXPECT_TRUE(take_all(spam_filter_queue).empty());
}

TEST_F(MainTimerTest, ScriptMessageGoesToTheSendersOutboxAndIsQueuedAtOnce)
{
    Mailbox* a = mailbox("a");
    Mailbox* b = mailbox("b");
    set_text("DefaultInbox", "a");
    struct Case {
        const char* from;
        Mailbox* owner;
    } cases[] = {{"B Person <B@Example.org>", b}, {"stranger@example.net", a}};
    for (const Case& k : cases) {
        a->pending_sends.clear();
        b->pending_sends.clear();
        String text = String::from_format("From: %s\r\nTo: x@example.org\r\nSubject: s\r\n\r\nhi\r\n", k.from);
        ui_queue_post_16532(text);
        client_idle_tick();
        EXPECT_EQ(k.owner->pending_sends.count, 1) << k.from;
        EXPECT_EQ((k.owner == a ? b : a)->pending_sends.count, 0) << k.from;
    }
}

TEST_F(MainTimerTest, ForwardJobSplitsOffTheRecipient)
{
    Mailbox* m = mailbox("box");
    GenericCommand job(UI_JOB_FORWARD, 0, 0, reinterpret_cast<intptr_t>(m->folders.at(0)));
    job.text = String::from_cstr("Subject: s\r\n\r\nbody\r\nboss@example.org\r\n");
    ui_queue.put(job);
    client_idle_tick();
    ASSERT_EQ(ui.forwards.size(), 1u);
    EXPECT_EQ(ui.forwards[0], "Subject: s\r\n\r\nbody\r\n|boss@example.org|box@example.org");
}

TEST_F(MainTimerTest, ProgressJobsSetTheBars)
{
    struct Bars : FakeUi {
        std::vector<std::string> seen;
        void progress_set(ProgressBar bar, double f, bool enabled) override
        {
            seen.push_back(std::to_string(int(bar)) + ":" + std::to_string(int(f * 100)) + (enabled ? "+" : "-"));
        }
        void status_set(ProgressBar bar, const String& text) override
        {
            seen.push_back(std::to_string(int(bar)) + ":" + str(text));
        }
    } bars;
    (void)client_ui_set(&bars);
    ui_queue_post(UI_RECEIVE_PROGRESS, 1, 4, "Receiving");
    ui_queue_post(UI_SEND_PROGRESS, 3, 0, "");
    ui_queue_post(UI_JOB_SPAM_PROGRESS, 5, 0, nullptr);
    ui_queue_post_16440(1, 2, String::from_cstr("box - #2 of 2"));
    ui_queue_post(UI_SEND_IDLE, 0, 0, nullptr);
    client_idle_tick();
    EXPECT_EQ(bars.seen, (std::vector<std::string>{"0:25+", "0:Receiving", "2:50+", "2:box - #2 of 2", "1:0-", "1:Idle"}));
    (void)client_ui_set(&ui);
}

TEST_F(MainTimerTest, ResumeChecksPeriodicMailboxesFifteenSecondsLater)
{
    Mailbox* m = mailbox("box");
    m->use_periodic = 1;
    m->period_in = 10;
    auto_check_after_resume();
    ui.tick += 14999;
    client_idle_tick();
    EXPECT_TRUE(take_all(receive_queue).empty());
    ui.tick += 1;
    client_idle_tick();
    EXPECT_EQ(count_of(take_all(receive_queue), JOB_RECEIVE), 1);
}

} // namespace
