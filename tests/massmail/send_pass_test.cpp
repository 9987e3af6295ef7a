// A pass over the held messages with real workers filing into a folder:
// every message handed out and recorded, the preview pass sending each to
// a test address without its Cc and Bcc and giving them back, and the
// abort-all request queued once.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

using namespace massmail_test;

namespace {

// An operation that files its messages in a folder instead of sending them, and keeps what the
// pass reports through its two overrides, so that a test can check how often and with what numbers
// they were called.
class PassOperation : public CountingOperation {
public:
    std::vector<std::pair<int64_t, int64_t>> progress_calls;
    int completions = 0;
    explicit PassOperation(const std::string& folder)
    {
        log.collect();
        write_to_directory = mm_string(folder);
        // Two workers may finish in either order, so the tests count files and results and do not
        // rely on which message was filed first.
        threads = 2;
    }
    void progress_set(int64_t done, int64_t total) override { progress_calls.emplace_back(done, total); }
    void on_operation_complete(int) override { ++completions; }
    // The message belongs to the operation that made it: the tests do not free it and find it
    // again in op.messages. Cc and Bcc are set as text, while the recipient list gets just the To
    // address.
    Email* held(const std::string& to)
    {
        Email* m = email_new();
        m->from = mm_string("sender@example.test");
        m->to = mm_string(to);
        m->cc = mm_string("copy@example.test");
        m->bcc = mm_string("hidden@example.test");
        m->subject = mm_string("Held");
        m->text = mm_string("Body\r\n");
        m->recipients.add(mm_string(to));
        return m;
    }
};

// Gives the text of each .EML file in directory order, which is no fixed order. A folder that
// cannot be opened gives an empty list, the same answer as a folder without messages.
std::vector<std::string> filed(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // A name shorter than four characters would make size() - 4 wrap round and substr
            // throw, so the length is tested first.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".EML")
                out.push_back(test_world::read_all(folder + "/" + name));
        }
        closedir(d);
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(SendPass, EveryHeldMessageIsHandedOutAndRecorded)
{
    const std::string folder = test_world::temp_folder("send_pass_");
    ASSERT_FALSE(folder.empty());
    PassOperation op(folder);
    for (int i = 0; i < 5; ++i)
        op.held("r" + std::to_string(i) + "@example.test");
    EXPECT_FALSE(op.messages_send());
    EXPECT_EQ(op.message_successes, 5);
    EXPECT_EQ(filed(folder).size(), 5u);
    EXPECT_TRUE(op.jobs.empty());
    EXPECT_TRUE(op.messages.empty()); // recorded and released
    ASSERT_EQ(op.progress_calls.size(), 5u);
    // Five messages give five calls, and the last says 4 of 5, not 5 of 5: the done count leaves
    // out the message then in hand.
    EXPECT_EQ(op.progress_calls.back(), std::make_pair(int64_t(4), int64_t(5)));
    EXPECT_EQ(op.completions, 1);
}

TEST(SendPass, PreviewSendsEachMessageToATestAddressAndKeepsIt)
{
    const std::string folder = test_world::temp_folder("send_preview_");
    ASSERT_FALSE(folder.empty());
    PassOperation op(folder);
    op.held("a@example.test");
    op.held("b@example.test");
    op.held("c@example.test");
    // This is the operation's own list, filled so that the test can see that a preview neither
    // uses it nor loses it.
    op.test_addresses.add(mm_string("tester@example.test"));

    Vector<String> none;
    // An empty address list sends nothing, and does not fall back on the operation's own test
    // address.
    EXPECT_FALSE(op.preview_send(none));
    EXPECT_TRUE(filed(folder).empty());

    Vector<String> two;
    two.add(mm_string("one@example.test"));
    two.add(mm_string("two@example.test"));
    EXPECT_FALSE(op.preview_send(two));
    const std::vector<std::string> files = filed(folder);
    // Three files, not six: the messages are shared out between the two addresses, not copied to
    // each.
    ASSERT_EQ(files.size(), 3u);
    int to_one = 0, to_two = 0;
    for (const std::string& f : files) {
        // The bool adds 0 or 1 to the count. Three messages over two addresses must come out as
        // two for the first and one for the second.
        to_one += contains(f, "X-Receiver: <one@example.test>\r\n");
        to_two += contains(f, "X-Receiver: <two@example.test>\r\n");
        EXPECT_FALSE(contains(f, "X-Receiver: <a@example.test>")) << f;
        // The search covers the whole file, headers included, so the copy addresses must be gone
        // from the written text and not just from the delivery.
        EXPECT_FALSE(contains(f, "copy@example.test")) << f;
        EXPECT_FALSE(contains(f, "hidden@example.test")) << f;
    }
    EXPECT_EQ(to_one, 2);
    EXPECT_EQ(to_two, 1);
    EXPECT_TRUE(contains(mm_text(op.log.collected), "\r\nPreview Mode:  sending test emails to one@example.test, two@example.test\r\n"))
        << mm_text(op.log.collected);
    // The messages stay, with their Cc, Bcc and the operation's test
    // addresses back.
    ASSERT_EQ(op.messages.size(), 3u);
    EXPECT_EQ(mm_text(op.messages[0]->cc), "copy@example.test");
    EXPECT_EQ(mm_text(op.messages[0]->bcc), "hidden@example.test");
    EXPECT_EQ(op.messages[0]->alt_recipients.count, 0);
    EXPECT_FALSE(op.test_mode);
    ASSERT_EQ(op.test_addresses.count, 1);
    EXPECT_EQ(mm_text(*op.test_addresses.at(0)), "tester@example.test");
}

TEST(SendPass, AbortAllIsQueuedOnceAndStopsTheWorkers)
{
    const std::string folder = test_world::temp_folder("send_abort_");
    ASSERT_FALSE(folder.empty());
    PassOperation op(folder);
    op.abort_all_post();
    op.abort_all_post();
    EXPECT_EQ(op.result_queue.count, 1);
    op.result_queue_drain();
    EXPECT_EQ(op.result_queue.count, 0);
    EXPECT_EQ(mm_text(op.log.collected), "\r\nAborting all threads...\r\n");
    op.result_queue_clear();
}

namespace {

// A server that takes connections and never says a word: the worker that
// connects waits for a greeting that does not come.
class SilentServer {
public:
    int port = 0;
    // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads back
    // which one. If a step fails, port stays 0 and no thread is started, which is why the test
    // checks the port first.
    SilentServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int c = accept(listener_, nullptr, nullptr);
            if (c < 0)
                return;
            char b[256];
            // Reads until the client's end goes (its socket shut).
            while (recv(c, b, sizeof b, 0) > 0) {
            }
            peer_gone = true;
            close(c);
        });
    }
    // The shutdown wakes a thread still blocked in accept. The listener is closed after the join,
    // so its number cannot be reused while the thread may still use it. A thread in recv ends when
    // its connection does, and the join waits for that.
    ~SilentServer()
    {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    std::atomic<bool> peer_gone{false};

private:
    int listener_ = -1;
    std::thread thread_;
};

class HungOperation : public CountingOperation {
public:
    HungOperation(int port)
    {
        log.collect();
        kx::SMTP_Server server;
        server.set(mm_string("127.0.0.1"), uint32_t(port), 0, kx::String(), kx::String());
        smtp_servers.add(server);
        // Two minutes is far above the ten seconds the operation allows a worker at the end, so
        // the worker's own timeout cannot end the wait first.
        smtp_timeout_ms = 120000;
        threads = 1;
    }
};

} // namespace

TEST(SendPass, AWorkerHeldByASilentPeerIsGivenUpAfterTenSeconds)
{
    SilentServer server;
    ASSERT_GT(server.port, 0);
    // The operation outlives the test: the worker it gives up is left to
    // end by itself and may still reach it.
    static HungOperation* op = new HungOperation(server.port);
    Email* m = op->email_new();
    m->from = mm_string("sender@example.test");
    m->subject = mm_string("Held");
    m->text = mm_string("Body\r\n");
    m->recipients.add(mm_string("someone@example.test"));
    op->message_queue(m, 1);
    // The worker is connected and waits for the greeting.
    for (int i = 0; i < 500 && !op->any_worker_busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(op->any_worker_busy());
    // Busy does not yet mean connected, so a little more time lets the worker reach its wait for
    // the greeting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    op->abort_request();
    op->abort_all_post();
    op->abort_all_post();
    EXPECT_EQ(op->result_queue.count, 1) << "two requests give one entry";
    const auto started = std::chrono::steady_clock::now();
    op->workers_finish();
    const auto waited = std::chrono::steady_clock::now() - started;
    // Half a second below the ten is allowed as timing slack. A much shorter wait would mean that
    // the worker ended by itself or was dropped too soon.
    EXPECT_GE(waited, std::chrono::milliseconds(9500));
    const std::string log = mm_text(op->log.collected);
    EXPECT_NE(log.find("Killing hung thread 1 status=2\r\n"), std::string::npos) << log;
    EXPECT_TRUE(op->jobs.size() == 0);
    EXPECT_TRUE(op->messages.empty()) << "the hung worker's message is left to it, not freed";
    // Its socket was shut: the peer sees the client's end go.
    for (int i = 0; i < 500 && !server.peer_gone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.peer_gone);
}
