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

#include <dirent.h>
#include <string>
#include <vector>

using namespace massmail_test;

namespace {

class PassOperation : public CountingOperation {
public:
    std::vector<std::pair<int64_t, int64_t>> progress_calls;
    int completions = 0;
    explicit PassOperation(const std::string& folder)
    {
        log.collect();
        write_to_directory = mm_string(folder);
        threads = 2;
    }
    void progress_set(int64_t done, int64_t total) override { progress_calls.emplace_back(done, total); }
    void on_operation_complete(int) override { ++completions; }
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

std::vector<std::string> filed(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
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
    op.test_addresses.add(mm_string("tester@example.test"));

    Vector<String> none;
    EXPECT_FALSE(op.preview_send(none));
    EXPECT_TRUE(filed(folder).empty());

    Vector<String> two;
    two.add(mm_string("one@example.test"));
    two.add(mm_string("two@example.test"));
    EXPECT_FALSE(op.preview_send(two));
    const std::vector<std::string> files = filed(folder);
    ASSERT_EQ(files.size(), 3u);
    int to_one = 0, to_two = 0;
    for (const std::string& f : files) {
        to_one += contains(f, "X-Receiver: <one@example.test>\r\n");
        to_two += contains(f, "X-Receiver: <two@example.test>\r\n");
        EXPECT_FALSE(contains(f, "X-Receiver: <a@example.test>")) << f;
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
