// The mail workers' job protocol, on real threads (also built under
// ThreadSanitizer): a second start of a running worker, the idle job posted
// once per emptying of the queue, the drop of queued receives, send lists
// with an empty line and with a failing file, the progress posts (a total
// of 0, the suspend stop), and jobs whose mailbox word names no live
// mailbox. The receive engine and the sending of one file are replaced by
// recorders through their seams; the jobs they post are read off ui_queue.

#include "client/workers/mail_workers.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mailbox_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// A job copied off ui_queue into standard types, so that it outlives the GenericCommand which the
// next get() fills again.
struct Posted {
    uint32_t command;
    intptr_t a, b, c;
    std::string text;
};

// Goes by the length, not by a terminating zero. A null data pointer is read as "", which relies
// on the length being 0 then.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// Empties ui_queue without waiting. What it returns is complete for a worker only after that
// worker was joined.
std::vector<Posted> ui_take()
{
    std::vector<Posted> out;
    GenericCommand job;
    while (ui_queue.get(job))
        out.push_back({job.command, job.a, job.b, job.c, str(job.text)});
    return out;
}

// Reads ui_queue, blocking, until a job with that id arrived; every job
// read on the way is returned, the last one included.
std::vector<Posted> ui_until(uint32_t command)
{
    std::vector<Posted> out;
    GenericCommand job;
    for (;;) {
        // The queue is emptied before the wait, so a job posted before the call is found at once.
        // There is no time limit: if the job is never posted, the test hangs here.
        while (ui_queue.get(job)) {
            out.push_back({job.command, job.a, job.b, job.c, str(job.text)});
            // Jobs behind the match stay queued for the next ui_until or ui_take.
            if (job.command == command)
                return out;
        }
        ui_queue.wait();
    }
}

int count_of(const std::vector<Posted>& jobs, uint32_t command)
{
    int n = 0;
    for (const Posted& p : jobs)
        n += p.command == command;
    return n;
}

void queue_clear(JobQueue& q)
{
    GenericCommand job;
    while (q.get(job)) {
    }
}

// What the seams saw (written on the worker, read after the join).
std::vector<std::string> g_sent;
std::vector<Mailbox*> g_received;
// Codes for the coming sends, used up from the front. Once the list is empty, each further send
// succeeds.
std::vector<int> g_results;

// Notes the name before it picks the result, so a file that fails is in g_sent as well. With
// g_results {0, 5} the first call returns 0 and the second 5.
int record_send(Mailbox*, const char* name)
{
    g_sent.emplace_back(name);
    const int code = g_results.empty() ? SEND_OK : g_results.front();
    if (!g_results.empty())
        g_results.erase(g_results.begin());
    return code;
}

int record_receive(Mailbox* m)
{
    g_received.push_back(m);
    return 0;
}

class WorkerTest : public ::testing::Test {
protected:
    // Being constructed is enough for these to count as live mailboxes. They are destroyed after
    // TearDown, so each test joins its worker before it ends.
    Mailbox a, b;

    void SetUp() override
    {
        // The queues, the recorders and the seams are shared by the whole process, so a job left
        // by an earlier test would be taken by this test's worker.
        queue_clear(receive_queue);
        queue_clear(send_queue);
        queue_clear(spam_filter_queue);
        (void)ui_take();
        g_sent.clear();
        g_received.clear();
        g_results.clear();
        a.name = String::from_cstr("A");
        b.name = String::from_cstr("B");
        a.outgoing_server_used = String::from_cstr("smtp.example.test");
        send_file_set(record_send);
        receive_engine_set(record_receive);
    }
    void TearDown() override
    {
        send_file_set(nullptr);
        receive_engine_set(nullptr);
        (void)ui_take();
    }

    // The mailbox travels as a word in c, the same field in which the finished jobs name it. A
    // quit job needs neither mailbox nor text.
    static void put(JobQueue& q, uint32_t command, const Mailbox* m = nullptr, const char* text = nullptr)
    {
        GenericCommand job(command, 0, 0, mailbox_word(m));
        job.text.set(text, KX_ALL);
        q.put_taking(job);
    }
};

TEST_F(WorkerTest, ASecondStartReturnsAtOnce)
{
    std::thread worker([] { send_worker_proc(nullptr); });
    (void)ui_until(UI_SEND_IDLE); // the worker runs and waits
    EXPECT_TRUE(send_worker_running.load());
    // Runs on the test's own thread with no quit job queued yet, so a second loop would block here
    // instead of failing.
    EXPECT_EQ(send_worker_proc(nullptr), 0); // returns instead of taking jobs
    // The refused start must leave the flag alone, since it belongs to the first worker.
    EXPECT_TRUE(send_worker_running.load());
    put(send_queue, JOB_QUIT);
    worker.join();
    EXPECT_FALSE(send_worker_running.load());
}

TEST_F(WorkerTest, OneIdleJobPerEmptying)
{
    // Two jobs queued before the start: one emptying, one idle job.
    put(send_queue, JOB_SEND, &a, "one.eml");
    // Both jobs are queued before the thread exists, so the worker cannot find the queue empty
    // between them.
    put(send_queue, JOB_SEND, &a, "two.eml");
    std::thread worker([] { send_worker_proc(nullptr); });
    std::vector<Posted> got = ui_until(UI_SEND_IDLE);
    // A third job after the emptying: a second idle job.
    put(send_queue, JOB_SEND, &a, "three.eml");
    std::vector<Posted> more = ui_until(UI_SEND_IDLE);
    put(send_queue, JOB_QUIT);
    worker.join();
    got.insert(got.end(), more.begin(), more.end());
    // Takes in what was posted after the second idle job, so an extra idle job on quitting would
    // make the count 3.
    for (const Posted& p : ui_take())
        got.push_back(p);
    EXPECT_EQ(count_of(got, UI_SEND_IDLE), 2);
    EXPECT_EQ(count_of(got, UI_FILE_SENT), 3);
    EXPECT_EQ(count_of(got, UI_SEND_FINISHED), 3);
    EXPECT_EQ(g_sent, (std::vector<std::string>{"one.eml", "two.eml", "three.eml"}));
}

TEST_F(WorkerTest, DroppingReceivesFinishesEachMailboxAndKeepsOtherJobs)
{
    JobQueue q;
    put(q, JOB_RECEIVE, &a);
    put(q, 12345); // some other job X
    put(q, JOB_RECEIVE, &b);
    // Called directly on a local queue, with no worker running. The finished jobs come in queue
    // order, a before b, and job X stays behind alone.
    worker_queue_drop(q, JOB_RECEIVE, UI_RECEIVE_FINISHED);
    const std::vector<Posted> got = ui_take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, UI_RECEIVE_FINISHED);
    EXPECT_EQ(got[0].c, mailbox_word(&a));
    EXPECT_EQ(got[1].command, UI_RECEIVE_FINISHED);
    EXPECT_EQ(got[1].c, mailbox_word(&b));
    GenericCommand left;
    ASSERT_TRUE(q.get(left));
    EXPECT_EQ(left.command, 12345u);
    EXPECT_FALSE(q.get(left));
}

TEST_F(WorkerTest, TheReceiveWorkerRunsTheDropBeforeTheQueuedReceives)
{
    put(receive_queue, JOB_RECEIVE, &a);
    put(receive_queue, 12345);
    put(receive_queue, JOB_RECEIVE, &b);
    // The order is now drop, a, 12345, b. The drop runs first and takes out both receives, so the
    // engine is never called, yet two finished jobs arrive.
    receive_queue.put_front(GenericCommand(JOB_RECEIVE_DROP));
    std::thread worker([] { receive_worker_proc(nullptr); });
    std::vector<Posted> got = ui_until(UI_RECEIVE_IDLE);
    put(receive_queue, JOB_QUIT);
    worker.join();
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(count_of(got, UI_RECEIVE_FINISHED), 2);
    EXPECT_EQ(count_of(got, UI_RECEIVE_ERROR), 0);
}

TEST_F(WorkerTest, ReceiveJobsReportOnlyRealFailures)
{
    struct Row {
        const char* note;
        int code;
        int reports;
    } rows[] = {{"success", 0, 0}, {"aborted", 1, 0}, {"quiet 2", 2, 0}, {"a failure", 4, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        static int code;
        // A static needs no capture, so the lambda below can still convert to a plain function
        // pointer, as record_receive does.
        code = r.code;
        receive_engine_set([](Mailbox*) { return code; });
        a.error_text = String::from_cstr("server said no");
        mailbox_receive_job(&a);
        const std::vector<Posted> got = ui_take();
        // The finished job comes last whatever the code. Code 4 gives two jobs, the error and then
        // the finish; codes 0, 1 and 2 give the finish alone.
        ASSERT_EQ(static_cast<int>(got.size()), r.reports + 1);
        EXPECT_EQ(got.back().command, UI_RECEIVE_FINISHED);
        if (r.reports) {
            EXPECT_EQ(got[0].command, UI_RECEIVE_ERROR);
            EXPECT_NE(got[0].text.find("Receive Email Operation"), std::string::npos);
            EXPECT_NE(got[0].text.find("Mailbox: A\r\n"), std::string::npos);
            EXPECT_NE(got[0].text.find("Receive error #4\r\nserver said no\r\n\r\n"), std::string::npos);
        }
    }
}

TEST_F(WorkerTest, SendListsSkipEmptyLinesAndStopAtTheFirstFailure)
{
    struct Row {
        const char* note;
        std::vector<int> results;
        std::vector<std::string> tried;
        int sent;
        int reports;
    } rows[] = {
        {"both sent", {0, 0}, {"first.eml", "second.eml"}, 2, 0},
        {"the first fails with 3", {3, 0}, {"first.eml"}, 0, 1},
        {"the second is stopped (5)", {0, 5}, {"first.eml", "second.eml"}, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_sent.clear();
        // Replaces what the last row left over: after {3, 0} the 0 is still there, because
        // second.eml was never tried.
        g_results = r.results;
        put(send_queue, JOB_SEND, &a, "first.eml\r\n\r\nsecond.eml\r\n");
        // The quit is queued before the start, so the worker does the list and ends, and the join
        // needs no other signal. Each row needs a new thread.
        put(send_queue, JOB_QUIT);
        std::thread worker([] { send_worker_proc(nullptr); });
        worker.join();
        const std::vector<Posted> got = ui_take();
        EXPECT_EQ(g_sent, r.tried);
        EXPECT_EQ(count_of(got, UI_FILE_SENT), r.sent);
        EXPECT_EQ(count_of(got, UI_SEND_ERROR), r.reports);
        ASSERT_FALSE(got.empty());
        // Holds after a failure or a stop too. A stop (5) ends the list like a failure but posts
        // no error.
        EXPECT_EQ(got.back().command, UI_SEND_FINISHED);
        EXPECT_EQ(got.back().c, mailbox_word(&a));
        for (const Posted& p : got)
            if (p.command == UI_SEND_ERROR) {
                EXPECT_NE(p.text.find("Send Email Operation"), std::string::npos);
                EXPECT_NE(p.text.find("Server: smtp.example.test\r\nSend error #3\r\n"), std::string::npos);
            }
    }
}

TEST_F(WorkerTest, JobsNamingNoLiveMailboxAreDropped)
{
    int not_a_mailbox = 0x5E73C5D9; // the right first word, but not registered
    Mailbox* gone = new Mailbox;
    // The word is taken while the mailbox still lives; afterwards it is just a number that the
    // registry no longer knows.
    const intptr_t gone_word = mailbox_word(gone);
    delete gone;
    GenericCommand j1(JOB_SEND, 0, 0, reinterpret_cast<intptr_t>(&not_a_mailbox));
    j1.text = String::from_cstr("x.eml");
    send_queue.put_taking(j1);
    GenericCommand j2(JOB_SEND, 0, 0, gone_word);
    j2.text = String::from_cstr("y.eml");
    send_queue.put_taking(j2);
    put(send_queue, JOB_QUIT);
    std::thread worker([] { send_worker_proc(nullptr); });
    worker.join();
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(count_of(ui_take(), UI_FILE_SENT), 0);
    EXPECT_FALSE(mailbox_is_valid(nullptr));
    EXPECT_FALSE(mailbox_is_valid(&not_a_mailbox));
    EXPECT_TRUE(mailbox_is_valid(&a));
}

TEST_F(WorkerTest, ProgressPosts)
{
    receive_progress_scale = 0.5;
    receive_progress_offset = 0.25;
    // The posted value is (f * scale + offset) * 10000. Here f = 1 gives 0.5 + 0.25, so 7500;
    // below, 1 of 4 gives 0.125 + 0.25, so 3750.
    EXPECT_FALSE(receive_progress_post_ratio(1, 0, "total 0")); // read as 1: f = 1
    EXPECT_FALSE(receive_progress_post_ratio(1, 4, ""));
    // Send progress is not scaled: 3 and 100 arrive as they are. A false result means carry on.
    EXPECT_FALSE(send_progress_post(3, 100, "host - connecting"));
    std::vector<Posted> got = ui_take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].command, UI_RECEIVE_PROGRESS);
    EXPECT_EQ(got[0].a, 7500);
    EXPECT_EQ(got[0].b, 10000);
    EXPECT_EQ(got[0].text, "total 0");
    EXPECT_EQ(got[1].a, 3750);
    EXPECT_EQ(got[2].command, UI_SEND_PROGRESS);
    EXPECT_EQ(got[2].a, 3);
    EXPECT_EQ(got[2].b, 100);
    // These are globals, so they go back to the values that leave a ratio unchanged.
    receive_progress_scale = 1.0;
    receive_progress_offset = 0.0;

    EmailClient& client = email_client();
    client.send_stop = 1;
    // A stop still posts its progress and returns true. Suspension also returns true but posts
    // nothing, so one job is left from the three calls.
    EXPECT_TRUE(send_progress_post(1, 2, "stop"));
    client.send_stop = 0;
    client.suspended = 1;
    EXPECT_TRUE(receive_progress_post("suspending", 1, 2));
    EXPECT_TRUE(send_progress_post(1, 2, "suspending"));
    client.suspended = 0;
    got = ui_take();
    ASSERT_EQ(got.size(), 1u); // suspended posts post nothing
    EXPECT_EQ(got[0].text, "stop");
}

TEST_F(WorkerTest, TheSpamWorkerFinishesEachMailboxByDefault)
{
    put(spam_filter_queue, JOB_SPAM_FILTER, &b);
    put(spam_filter_queue, JOB_QUIT);
    std::thread worker([] { spam_worker_proc(nullptr); });
    worker.join();
    const std::vector<Posted> got = ui_take();
    // With no filter involved, the mailbox's finish is the single job posted.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, UI_SPAM_FINISHED);
    EXPECT_EQ(got[0].c, mailbox_word(&b));
}

TEST_F(WorkerTest, AClosingClientRunsNothingButFinishes)
{
    // Neither recorder is reached while closing is set, but both jobs still post their finish, in
    // the order of the calls.
    email_client().closing = 1;
    mailbox_send_job(&a, String::from_cstr("x.eml"));
    mailbox_receive_job(&a);
    // Put back before the checks, because a failing ASSERT leaves the test at once and the client
    // is shared with the other tests.
    email_client().closing = 0;
    const std::vector<Posted> got = ui_take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, UI_SEND_FINISHED);
    EXPECT_EQ(got[1].command, UI_RECEIVE_FINISHED);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(g_received.empty());
}

} // namespace
