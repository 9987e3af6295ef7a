// Delayed retries through the workers to the SMTP recorder (tests/peers):
// a 451 at DATA filed as a retry file and sent again an hour later, failing
// again into a new file that keeps its first failure date; a 550 failing at
// once; a file sent again to an address the recorder takes reaching it
// with "X-QMDR-Failure-Date" as its only retry header. The operation's
// clock is moved by the test.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "massmail/massmail_retry_file.h"
#include "message/kx_email.h"
#include "message/kx_email_header.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace massmail_test;
using test_support::recorded_messages;
using test_support::unique_address;

namespace {

class RetryMailing : public CountingOperation {
public:
    int64_t clock = 0;
    RetryMailing(const std::string& host, int port, const std::string& folder)
    {
        log.collect();
        rejection_reasons.init(8);
        failure_reasons.init(8);
        kx::SMTP_Server server;
        server.set(mm_string(host), uint32_t(port), 0, kx::String(), kx::String());
        smtp_servers.add(server);
        smtp_timeout_ms = 20000;
        ehlo_domain = mm_string("client.example.test");
        threads = 2;
        from = mm_string("Mailing <news@example.test>");
        subject = mm_string("Hello [[Name]]");
        part_needs_merge[NEEDS_SUBJECT] = true;
        text_body = mm_string("Dear [[Name]].\r\n");
        part_needs_merge[NEEDS_TEXT_BODY] = true;
        delayed_retry = true;
        delayed_retry_dir = mm_string(folder);
    }
    int64_t retry_clock_utc_seconds() override { return clock; }
    int recipient(const std::string& address, const std::string& name)
    {
        SimpleMergeColumn* c = simple_merge_column_find(mm_string("Name"));
        if (!c) {
            c = simple_merge_columns.add(SimpleMergeColumn());
            c->name = mm_string("Name");
        }
        c->value = Var(mm_string(name));
        current_address = mm_string(address);
        ++job_counter;
        return message_merge(email_new());
    }
};

int64_t at(int hour)
{
    int64_t s = 0;
    EXPECT_TRUE(retry_date_read(mm_string("20 Dec 2026 00:00:00 +0000"), s));
    return s + hour * 3600;
}

std::string header(const std::string& text, const char* name)
{
    String out;
    return kx::raw_header_get(mm_string(text), name, out, kx::RAW_GET_FIRST) ? mm_text(out) : "<none>";
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

} // namespace

TEST(DelayedRetryPeer, ADeferredMessageIsSentAgainAndAGoodOneArrivesOnce)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string dir = test_world::temp_folder("delayed_retry_peer_");
    RetryMailing op("127.0.0.1", peers.port("SMTP_PORT"), dir);
    const std::string deferred = unique_address("data-451");
    const std::string refused = unique_address("rcpt-550");
    op.clock = at(10);
    ASSERT_EQ(op.recipient(deferred, "D"), STEP_BUILT);
    ASSERT_EQ(op.recipient(refused, "R"), STEP_BUILT);
    op.workers_finish();
    EXPECT_EQ(op.message_failures, 1) << "only the 550 fails at once";
    EXPECT_EQ(op.recipient_failures, 1);
    ASSERT_TRUE(exists(dir + "/Retry1.eml")) << mm_text(op.log.collected);
    EXPECT_FALSE(exists(dir + "/Retry2.eml")) << "a 550 is never filed";
    const std::string first = test_world::read_all(dir + "/Retry1.eml");
    EXPECT_EQ(header(first, "X-QMDR-To"), deferred);
    EXPECT_EQ(header(first, "X-QMDR-ErrorStatus"), "451");

    // An hour later the scan hands it out again; the 451 files it anew
    // with its first failure date and the new attempt date.
    op.clock = at(11);
    int queued = 0;
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    EXPECT_EQ(queued, 1);
    op.workers_finish();
    EXPECT_FALSE(exists(dir + "/Retry1.eml"));
    ASSERT_TRUE(exists(dir + "/Retry2.eml")) << mm_text(op.log.collected);
    std::string second = test_world::read_all(dir + "/Retry2.eml");
    EXPECT_EQ(header(second, "X-QMDR-Failure-Date"), "20 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(header(second, "X-QMDR-Attempt-Date"), "20 Dec 2026 11:00:00 +0000");
    EXPECT_EQ(op.message_failures, 1);
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), deferred).empty());

    // The same file sent to an address the recorder takes: it arrives once,
    // the failure date its only retry header.
    const std::string fine = unique_address("retry-fine");
    const size_t p = second.find("X-QMDR-To: ");
    ASSERT_NE(p, std::string::npos);
    second.replace(p, second.find("\r\n", p) - p, "X-QMDR-To: " + fine);
    test_world::write_file(dir + "/Retry2.eml", second);
    op.clock = at(12);
    EXPECT_EQ(op.delayed_retry_scan(false, queued), -1);
    op.workers_finish();
    const auto got = recorded_messages(peers.value("SMTP_DIR"), fine);
    ASSERT_EQ(got.size(), 1u) << mm_text(op.log.collected);
    EXPECT_EQ(count_of(got[0].data, "X-QMDR-"), 1u) << got[0].data;
    EXPECT_EQ(header(got[0].data, "X-QMDR-Failure-Date"), "20 Dec 2026 10:00:00 +0000");
    EXPECT_NE(got[0].data.find("Dear D."), std::string::npos);
    EXPECT_EQ(op.delayed_retry_successes, 1);
    EXPECT_FALSE(exists(dir + "/Retry2.eml"));
    EXPECT_FALSE(exists(dir + "/Retry3.eml"));
    EXPECT_TRUE(op.messages.empty());
}
