// Closing the client: compose windows asked newest first, a Receive Error
// window or another open window that puts the close off, a long command or
// a second request refusing it, a worker hung in a network call abandoned,
// and the temporary files gone. The closing's clock is the test's own, so
// nothing waits 30 s.

#include "client/client_close.h"

#include "client/client_dat.h"
#include "client/client_startup.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/main_window.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "controls/kx_controls.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;

namespace {

uint32_t g_now = 1000;
uint32_t fake_clock() { return g_now; }
void fake_wait(uint32_t ms)
{
    g_now += ms;
    (void)messages_pump_no_input();
}

// The timer step drains the UI queue as the main timer does, noting the
// jobs; during the closing it may ask for the close a second time.
std::vector<uint32_t> g_ui_jobs;
bool g_ask_again = false;
std::vector<bool> g_second_answers;
void drain_step()
{
    GenericCommand job;
    while (ui_queue.get(job))
        g_ui_jobs.push_back(job.command);
    if (g_ask_again && email_client().closing)
        g_second_answers.push_back(client_close());
}

// A registry of compose windows, newest last; each answers as set.
std::vector<int> g_compose; // 1 agrees, 2 keeps
int compose_newest()
{
    if (g_compose.empty())
        return 0;
    const int answer = g_compose.back();
    if (answer == 1)
        g_compose.pop_back();
    return answer;
}

int quiet_box(const MessageBoxRequest&) { return 0; }

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class ClientCloseTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    CloseTimerStepFn saved_step = nullptr;
    ComposeCloseFn saved_compose = nullptr;
    ClientWorker saved_workers[CLIENT_WORKER_COUNT];

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
        close_clock_set(fake_clock, fake_wait);
        saved_step = close_timer_step_set(drain_step);
        saved_compose = compose_newest_close_set(compose_newest);
        for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
            saved_workers[i] = client_workers()[i];
        g_ui_jobs.clear();
        g_compose.clear();
        g_ask_again = false;
        g_second_answers.clear();
        drain_step();
        g_ui_jobs.clear();
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        c.receive_error_windows = 0;
        // The workers' idle reports would clear these.
        c.receive_stop = c.send_stop = c.spam_stop = 0;
        for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
            client_workers()[i] = saved_workers[i];
        drain_step();
        GenericCommand job;
        for (JobQueue* q : {&receive_queue, &send_queue, &spam_filter_queue})
            while (q->get(job)) {
            }
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
        close_clock_set(nullptr, nullptr);
        close_timer_step_set(saved_step);
        compose_newest_close_set(saved_compose);
    }
    size_t close_jobs() const
    {
        size_t n = 0;
        for (uint32_t j : g_ui_jobs)
            n += j == JOB_CLOSE_AGAIN;
        return n;
    }
};

TEST_F(ClientCloseTest, ComposeWindowsAreAskedNewestFirst)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    // The older keeps its window, the newer agrees.
    g_compose = {2, 1};
    EXPECT_FALSE(client_close());
    EXPECT_EQ(g_compose.size(), 1u) << "the newer one closed";
    drain_step();
    EXPECT_EQ(close_jobs(), 1u) << "put off: the close is asked again";
    EXPECT_TRUE(c.running);
    EXPECT_FALSE(c.closing);
    EXPECT_FALSE(client_close());
    drain_step();
    EXPECT_EQ(close_jobs(), 1u) << "a refusal asks nothing again";
    EXPECT_TRUE(c.running);
    // Both agree, then nothing is left.
    g_compose = {1, 1};
    EXPECT_FALSE(client_close());
    EXPECT_FALSE(client_close());
    EXPECT_TRUE(g_compose.empty());
    EXPECT_TRUE(client_close());
    EXPECT_FALSE(c.running);
    EXPECT_EQ(close_report().steps, 4);
    EXPECT_TRUE(client_close()) << "not running: at once";
}

TEST_F(ClientCloseTest, AReceiveErrorWindowPutsTheCloseOff)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    c.receive_error_windows = 1;
    EXPECT_FALSE(client_close());
    drain_step();
    EXPECT_EQ(close_jobs(), 1u);
    EXPECT_TRUE(c.running);
    EXPECT_EQ(close_report().steps, 0) << "no step began";
    c.receive_error_windows = 0;
    EXPECT_TRUE(client_close());
}

TEST_F(ClientCloseTest, ASecondRequestDuringTheClosingIsRefused)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    // While a long command runs the close is refused, nothing put off.
    ASSERT_TRUE(w.busy_begin(16435, 0));
    EXPECT_FALSE(client_close());
    w.busy_end(16435);
    drain_step();
    EXPECT_EQ(close_jobs(), 0u);
    EXPECT_TRUE(email_client().running);
    g_ask_again = true;
    EXPECT_TRUE(client_close());
    ASSERT_FALSE(g_second_answers.empty());
    for (bool answer : g_second_answers)
        EXPECT_FALSE(answer);
}

// A loopback peer that takes the connection and never answers.
struct SilentPeer {
    int listener = -1;
    int port = 0;
    SilentPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0)
            return;
        socklen_t n = sizeof a;
        (void)::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~SilentPeer()
    {
        if (listener >= 0)
            ::close(listener);
    }
};

std::atomic<bool> g_hung_running{false};
std::atomic<int> g_hung_socket{-1};
int g_hung_port = 0;

uint32_t hung_worker(void*)
{
    g_hung_running = true;
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(g_hung_port));
    char byte = 0;
    // The greeting never comes: the worker waits in recv until the socket
    // is shut down under it.
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        g_hung_socket = s;
        (void)::recv(s, &byte, 1, 0);
    }
    ::close(s);
    g_hung_running = false;
    return 0;
}

TEST_F(ClientCloseTest, AWorkerHungInANetworkCallIsAbandoned)
{
    SilentPeer peer;
    ASSERT_GT(peer.port, 0);
    g_hung_port = peer.port;
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    Mailbox* kept = c.mailbox_add_by_name(String::from_cstr("Kept"));
    ASSERT_NE(kept, nullptr);
    // The temporary files of the session.
    const std::string temp = world.client + "/Temporary Files";
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    std::ofstream(temp + "/part.tmp") << "x";

    ClientWorker& receive = client_workers()[0];
    receive.thread = thread_create(hung_worker, nullptr, 3, 0);
    receive.running = &g_hung_running;
    receive.abandoned = false;
    ASSERT_NE(receive.thread, nullptr);
    for (int i = 0; i < 5000 && g_hung_socket.load() < 0; ++i)
        ::usleep(1000);
    ASSERT_GE(g_hung_socket.load(), 0) << "the worker is in its network call";

    const uint32_t start = g_now;
    EXPECT_TRUE(client_close());
    EXPECT_GE(g_now - start, WORKER_STOP_LIMIT_MS) << "the limit passed on the closing's clock";
    EXPECT_EQ(close_report().abandoned, 1);
    EXPECT_TRUE(receive.abandoned);
    EXPECT_TRUE(thread_is_running(receive.thread)) << "never killed";
    EXPECT_FALSE(c.running);
    // Nothing the worker can reach was freed.
    EXPECT_EQ(c.mailbox_index(kept), 0);
    EXPECT_FALSE(exists(temp));

    // The worker ends on its own once its call returns.
    ::shutdown(g_hung_socket.load(), SHUT_RDWR);
    EXPECT_TRUE(thread_wait(receive.thread));
    thread_handle_close(receive.thread);
    receive.thread = nullptr;
    c.mailbox_remove_at(0);
    g_hung_socket = -1;
}

// Another open window of the program is asked to close first; the close
// comes again once it has gone. A hidden one is not waited for.
TEST_F(ClientCloseTest, OtherOpenWindowsAreAskedFirst)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    WindowBase hidden;
    ASSERT_TRUE(hidden.style_set(WINDOW_STYLE_CAPTION));
    {
        WindowBase other;
        other.title_set("Other");
        ASSERT_TRUE(other.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU));
        other.shown_set(true);
        EXPECT_FALSE(client_close());
        drain_step();
        EXPECT_EQ(close_jobs(), 1u);
        EXPECT_TRUE(email_client().running);
    }
    EXPECT_TRUE(client_close());
}

} // namespace

namespace {

// The program's own timer step while closing: it hands the UI queue's jobs
// on, so the wait for the workers ends as soon as their last reports are
// handled instead of running into the 30 s limit.
TEST_F(ClientCloseTest, TheWorkersWaitEndsOnceTheirLastReportsAreHandled)
{
    (void)close_timer_step_set(nullptr);
    for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
        client_workers()[i].thread = nullptr;
    EmailClient& c = email_client();
    c.closing = 1;
    ui_queue.post(1); // an id no handler knows, as a worker's last report
    const uint32_t began = g_now;
    workers_stop();
    c.closing = 0;
    EXPECT_TRUE(ui_queue.empty());
    EXPECT_LT(g_now - began, 1000u) << "waited for a queue nobody drained";
}

// The folders' limits are applied once the workers have stopped: "MaxCount"
// 0 empties a Sent folder; the Inbox keeps its messages.
TEST_F(ClientCloseTest, TheFolderLimitsAreAppliedAtClose)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    EmailClient& c = email_client();
    Mailbox* box = c.mailbox_add_by_name(String::from_cstr("Limited"));
    ASSERT_NE(box, nullptr);
    box->folder_set(String::from_cstr((world.root + "/limited").c_str()));
    box->stock_folders_add();
    (void)box->mailbox_state_set(MAILBOX_IDLE);
    MessageStore stores[2];
    const int kinds[2] = {FOLDER_KIND_INBOX, FOLDER_KIND_SENT};
    for (int k = 0; k < 2; ++k) {
        MailboxControl* f = box->folders.at(kinds[k]);
        f->store_bind(stores[k]);
        f->store = &stores[k];
        f->max_count_used = 1;
        f->max_count = 0;
        for (int i = 0; i < 2; ++i) {
            String text = String::from_cstr("Subject: s\r\n\r\nx\r\n");
            ASSERT_EQ(stores[k].message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        }
    }
    EXPECT_TRUE(client_close());
    EXPECT_EQ(stores[0].summaries.count, 2) << "the Inbox has no limits";
    EXPECT_EQ(stores[1].summaries.count, 0);
    for (int k = 0; k < 2; ++k)
        box->folders.at(kinds[k])->store = nullptr;
    c.mailbox_remove_at(c.mailbox_index(box));
}

} // namespace
