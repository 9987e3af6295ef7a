// Sending single messages through a worker slot against the SMTP recorder
// on loopback (tests/peers): the servers in turn, recycling up to its
// limit, a message's own server, the connection watch and test copies.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "net/kx_http_request.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace massmail_test;

namespace {

// An operation that notes what its workers report.
class WatchedOperation : public CountingOperation {
public:
    std::vector<std::string> statuses;
    void worker_connection_status(int, const char* text) override { statuses.push_back(text ? text : ""); }
};

kx::SMTP_Server server_at(const char* host, int port)
{
    kx::SMTP_Server s;
    s.set(mm_string(host), uint32_t(port), 0, kx::String(), kx::String());
    return s;
}

struct Sender {
    WatchedOperation op;
    EmailJob job;
    int number = 0;
    Sender()
    {
        job.operation = &op;
        op.smtp_timeout_ms = 10000;
    }
    // Sends one new message to the address; the server it went through.
    std::string send(const std::string& to, bool& success, const char* own_server = nullptr)
    {
        if (job.reconfigure || number == 0) {
            job.reconfigure = false;
            op.job_smtp_configure(job);
        }
        kx::Email* m = op.email_new();
        m->from = mm_string("sender@example.test");
        m->to = mm_string(to);
        m->subject = mm_string("Message " + std::to_string(number));
        m->text = mm_string("Body\r\n");
        m->recipients.add(mm_string(to));
        if (own_server)
            m->server_name = mm_string(own_server);
        EXPECT_TRUE(job.assign(m, ++number));
        op.job_send(job);
        job.job_done();
        std::string server = mm_text(m->server_name);
        {
            kx::CriticalSectionGuard guard(op.result_queue_lock);
            const SendResult* r = op.result_queue.first();
            success = r && r->success;
        }
        op.result_queue_drain();
        return server;
    }
};

bool peers_ready(int& port, std::string& dir)
{
    const auto& env = test_peers::env();
    port = env.port("SMTP_PORT");
    dir = env.value("SMTP_DIR");
    return env.ok() && port > 0 && !dir.empty();
}

std::atomic<int> down_answers{0};
bool connection_down_for_a_while() { return down_answers.fetch_sub(1) <= 0; }

} // namespace

TEST(DeliveryPeer, ServersInTurnRecyclingAndTheMessagesOwnServer)
{
    int port = 0;
    std::string dir;
    ASSERT_TRUE(peers_ready(port, dir)) << test_peers::env().error;
    const char* hosts[] = {"127.0.0.1", "localhost", "LOCALHOST"};
    {
        Sender s;
        for (const char* h : hosts)
            s.op.smtp_servers.add(server_at(h, port));
        std::vector<std::string> used;
        const std::string to = test_support::unique_address("turn");
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            used.push_back(s.send(to, ok));
            EXPECT_TRUE(ok) << i;
        }
        EXPECT_EQ(used, (std::vector<std::string>{"127.0.0.1", "localhost", "LOCALHOST", "127.0.0.1", "localhost",
                                                  "LOCALHOST"}));
        EXPECT_EQ(s.op.message_successes, 6);
        const auto got = test_support::recorded_messages(dir, to);
        ASSERT_EQ(got.size(), 6u);
        EXPECT_NE(got[5].data.find("Subject: Message 5"), std::string::npos);
    }
    {
        Sender s;
        for (const char* h : hosts)
            s.op.smtp_servers.add(server_at(h, port));
        s.op.recycle_connection = true;
        s.op.recycle_limit = 2;
        std::vector<std::string> used;
        const std::string to = test_support::unique_address("recycle");
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            used.push_back(s.send(to, ok));
        }
        // A message that went over the open connection was not connected
        // anew, so it names no server.
        EXPECT_EQ(used, (std::vector<std::string>{"127.0.0.1", "", "localhost", "", "LOCALHOST", ""}));
        EXPECT_EQ(test_support::recorded_messages(dir, to).size(), 6u);
        // A message naming a server of the list goes through it alone; the
        // next one has every server again.
        s.op.recycle_connection = false;
        bool ok = false;
        EXPECT_EQ(s.send(to, ok, "localhost"), "localhost");
        EXPECT_TRUE(ok);
        EXPECT_EQ(s.job.connection.servers.count, 1);
        EXPECT_TRUE(s.job.reconfigure);
        (void)s.send(to, ok);
        EXPECT_EQ(s.job.connection.servers.count, 3);
        // A server that is not in the list leaves the rotation as it was.
        const std::string via = s.send(to, ok, "elsewhere.example.test");
        EXPECT_TRUE(ok);
        EXPECT_NE(via, "elsewhere.example.test");
        EXPECT_EQ(s.job.connection.servers.count, 3);
    }
}

TEST(DeliveryPeer, ConnectionWatchRetriesAndTestCopiesAreNot)
{
    int port = 0;
    std::string dir;
    ASSERT_TRUE(peers_ready(port, dir)) << test_peers::env().error;
    const int dns_port = test_peers::env().port("DNS_PORT");
    {
        Sender s;
        s.op.smtp_servers.add(server_at("127.0.0.1", port));
        s.op.check_connection = true;
        // The look-up that confirms the network is back asks the test zone.
        kx::IP_Address loopback;
        loopback.parse("127.0.0.1", true);
        s.op.dns_servers.add(loopback);
        s.op.dns_port = dns_port;
        s.op.dns_timeout = 500;
        down_answers = 2;
        kx::internet_connected_hook_set(connection_down_for_a_while);
        const std::string to = test_support::unique_address("watch");
        bool ok = false;
        (void)s.send(to, ok);
        kx::internet_connected_hook_set(nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(s.op.statuses, (std::vector<std::string>{"Connection Lost", "Connection Lost"}));
        EXPECT_EQ(test_support::recorded_messages(dir, to).size(), 1u);
    }
    {
        // A test copy to a closed port fails once, without the watch.
        Sender s;
        s.op.smtp_servers.add(server_at("127.0.0.1", 1));
        s.op.check_connection = true;
        s.op.test_mode = true;
        s.op.test_addresses.add(mm_string("tester@example.test"));
        down_answers = 1000;
        kx::internet_connected_hook_set(connection_down_for_a_while);
        bool ok = true;
        (void)s.send("someone@example.test", ok);
        kx::internet_connected_hook_set(nullptr);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(s.op.statuses.empty());
        EXPECT_EQ(s.op.message_failures, 1);
    }
}
