// A mailing as the sending host of its templates, against the SMTP
// recorder (tests/peers): email_send delivers through the mailing's own
// settings, smtp_select sends the merged message through the chosen entry
// of the server table (the recorder's record of the login tells which),
// an unknown entry stops the mailing with its text, and a delayed send
// time holds the message on its worker.

#include "massmail_test_support.h"

#include "core/time/kx_date.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using namespace massmail_test;
using test_support::recorded_messages;
using test_support::unique_address;

namespace {

// One recipient file mailing on one worker through the lenient recorder;
// the server table holds "127.0.0.1" without login and "localhost" with
// alice's login, both on the recorder's port.
class HostMailing : public SendOperation {
public:
    explicit HostMailing(int port)
    {
        log.collect();
        from = mm_string("News <news@example.test>");
        kx::SMTP_Server plain;
        plain.set(mm_string("127.0.0.1"), uint32_t(port), 0, kx::String(), kx::String());
        smtp_servers.add(plain);
        kx::SMTP_Server second;
        second.set(mm_string("localhost"), uint32_t(port), 1, mm_string("alice"), mm_string("alicepw"));
        smtp_servers.add(second);
        smtp_timeout_ms = 20000;
        ehlo_domain = mm_string("client.example.test");
        threads = 1;
        subject = mm_string("Mailing");
    }
    std::string log_text() const { return mm_text(log.collected); }

    // The first status a worker shows while it holds a message; the wait
    // is then broken off, so nothing waits for the clock.
    std::mutex status_lock;
    std::string held_status;
    std::atomic<bool> status_seen{false};
    void worker_status(int, const char* status) override
    {
        std::lock_guard<std::mutex> guard(status_lock);
        if (held_status.empty() && status)
            held_status = status;
        status_seen = true;
    }
    bool worker_throttle_progress(int, double) override { return status_seen.load(); }
};

// A recipient file of "Email,Server" rows.
std::string recipients_file(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string csv = "Email,Server\r\n";
    for (const auto& r : rows)
        csv += r.first + "," + r.second + "\r\n";
    const std::string path = folder + "/list.csv";
    test_world::write_file(path, csv);
    return path;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(QMergeHostPeer, EmailSendDeliversThroughTheMailingsSettings)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string dir = peers.value("SMTP_DIR");
    const std::string folder = test_world::temp_folder("qmerge_host_send");
    const std::string member = unique_address("host-member");
    const std::string extra = unique_address("host-extra");
    HostMailing op(peers.port("SMTP_PORT"));
    op.smtp_servers.remove_last();
    op.recipient_files = mm_string(recipients_file(folder, {{member, "-"}}));
    op.simple_merge = mm_string("Email");
    op.text_body = mm_string("[[email_send(\"Desk <desk@example.test>\", \"" + extra +
                             "\", \"Copy from the mailing\", \"Subject: Extra\")]]Hello\r\n");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    ASSERT_EQ(op.start(), 0) << mm_text(op.log.error_text);
    EXPECT_FALSE(op.mailing_active());
    EXPECT_EQ(op.message_successes, 1) << op.log_text();
    EXPECT_FALSE(has(op.log_text(), "email_send() failed")) << op.log_text();
    const auto extras = recorded_messages(dir, extra);
    ASSERT_EQ(extras.size(), 1u) << op.log_text();
    EXPECT_TRUE(has(extras[0].data, "Subject: Extra\r\n"));
    EXPECT_TRUE(has(extras[0].data, "Copy from the mailing"));
    EXPECT_TRUE(has(extras[0].envelope, "\"helo\": \"client.example.test\"")) << extras[0].envelope;
    EXPECT_EQ(recorded_messages(dir, member).size(), 1u);
}

TEST(QMergeHostPeer, SmtpSelectSendsThroughTheChosenServer)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string dir = peers.value("SMTP_DIR");
    const std::string folder = test_world::temp_folder("qmerge_host_select");
    struct Row {
        std::string server; // as the template names it
        const char* auth;   // the recorder's "auth" for the message
    };
    // Each server twice, in turns, so that neither the rotation nor a
    // connection kept open from the last message can pass for the choice.
    const std::vector<Row> rows = {{"LocalHost", "\"auth\": \"alice\""},
                                   {"127.0.0.1", "\"auth\": null"},
                                   {"localhost", "\"auth\": \"alice\""},
                                   {"127.0.0.1", "\"auth\": null"}};
    std::vector<std::pair<std::string, std::string>> list;
    for (const Row& r : rows)
        list.push_back({unique_address("host-select"), r.server});
    HostMailing op(peers.port("SMTP_PORT"));
    op.recycle_connection = true;
    op.recipient_files = mm_string(recipients_file(folder, list));
    op.simple_merge = mm_string("Email");
    op.text_body = mm_string("[[smtp_select(Server)]]Hello\r\n");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    ASSERT_EQ(op.start(), 0) << mm_text(op.log.error_text);
    EXPECT_EQ(op.message_successes, int(rows.size())) << op.log_text();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(list[i].first + " via " + rows[i].server);
        const auto got = recorded_messages(dir, list[i].first);
        ASSERT_EQ(got.size(), 1u) << op.log_text();
        EXPECT_TRUE(has(got[0].envelope, rows[i].auth)) << got[0].envelope;
        EXPECT_TRUE(has(op.log_text(), list[i].first + ": selected " + rows[i].server + "\r\n")) << op.log_text();
    }
}

TEST(QMergeHostPeer, AnUnknownServerStopsTheMailingWithItsText)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string folder = test_world::temp_folder("qmerge_host_unknown");
    const std::string member = unique_address("host-unknown");
    HostMailing op(peers.port("SMTP_PORT"));
    op.recipient_files = mm_string(recipients_file(folder, {{member, "Nowhere"}}));
    op.simple_merge = mm_string("Email");
    op.text_body = mm_string("[[smtp_select(Server)]]Hello\r\n");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    (void)op.start();
    const std::string text = "smtp_select(): the server \"Nowhere\" is not present in the SMTP Server Table.";
    EXPECT_TRUE(has(op.log_text() + mm_text(op.log.error_text), text)) << op.log_text();
    EXPECT_EQ(op.message_successes, 0);
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), member).empty());
}

TEST(QMergeHostPeer, ADelayedSendTimeHoldsTheMessageOnItsWorker)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string folder = test_world::temp_folder("qmerge_host_delay");
    const std::string member = unique_address("host-delay");
    // A zone away from UTC, so that the time shown tells the two apart.
    struct Zone {
        std::string saved;
        bool had;
        Zone() : had(std::getenv("TZ") != nullptr)
        {
            if (had)
                saved = std::getenv("TZ");
            ::setenv("TZ", "JST-9", 1);
            ::tzset();
        }
        ~Zone()
        {
            if (had)
                ::setenv("TZ", saved.c_str(), 1);
            else
                ::unsetenv("TZ");
            ::tzset();
        }
    } zone;
    HostMailing op(peers.port("SMTP_PORT"));
    op.recipient_files = mm_string(recipients_file(folder, {{member, "-"}}));
    op.simple_merge = mm_string("Email");
    // A day ahead: the message is held until the wait is broken off.
    kx::DateTime when(kx::DateTime::now_utc);
    when.add_seconds(86400);
    const std::string call = "[[send_delay_utc(datetime_build(" + std::to_string(when.date.month) + ", " +
                             std::to_string(when.date.day) + ", " + std::to_string(when.date.year) + ", " +
                             std::to_string(when.time.hour) + ", " + std::to_string(when.time.minute) + ", " +
                             std::to_string(when.time.second) + "))]]";
    op.text_body = mm_string(call + "Hello\r\n");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    (void)op.start();
    EXPECT_EQ(op.message_successes, 0) << op.log_text();
    EXPECT_TRUE(recorded_messages(peers.value("SMTP_DIR"), member).empty());
    // The status shows the time in the local zone.
    kx::DateTime local = when;
    local.utc_to_local();
    kx::String shown;
    local.format(shown, op.time_format.data ? op.time_format.data : "");
    EXPECT_EQ(op.held_status, "Delaying until " + mm_text(shown)) << op.log_text();
}
