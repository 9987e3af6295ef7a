// A mailing into the SMTP recorder (tests/peers) ended, as a kill would
// end it, at each step of one recipient (the crash seam, massmail_crash.h),
// then sent again excluding the recipients of its Success File and its
// Sending File: every recipient has exactly one copy at the recorder, but
// for the one recipient whose note was synced while its message's end had
// not gone yet, who has none (the run loses that one rather than sending
// it twice). The lists hold the recipients the killed run reached, and the
// second run adds the rest.

#include "massmail_test_support.h"

#include "massmail/massmail_crash.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace massmail_test;
using test_support::recorded_messages;

namespace {

class RecordedMailing : public SendOperation {
public:
    RecordedMailing(int port, const std::string& folder)
    {
        log.collect();
        from = mm_string("News <news@example.test>");
        kx::SMTP_Server server;
        server.set(mm_string("127.0.0.1"), uint32_t(port), 0, kx::String(), kx::String());
        smtp_servers.add(server);
        smtp_timeout_ms = 20000;
        ehlo_domain = mm_string("client.example.test");
        threads = 1;
        recipient_files = mm_string(folder + "/list.csv");
        simple_merge = mm_string("Email");
        subject = mm_string("News for [[Name]]");
        text_body = mm_string("Dear [[Name]],\r\nthe news.\r\n");
        success_file = mm_string(folder + "/sent.log");
        sending_file = mm_string(folder + "/sending.log");
    }
};

// The step and recipient the armed seam ends the process at.
MailingStep g_step = MailingStep::handed;
std::string g_target;

void kill_there(MailingStep step, const char* recipient)
{
    if (step == g_step && g_target == recipient)
        ::raise(SIGKILL);
}

std::vector<std::string> lines_of(const std::string& path)
{
    std::vector<std::string> out;
    const std::string text = test_world::read_all(path);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

struct Case {
    MailingStep step;
    const char* name;
    bool target_sent;   // the recorder holds the target's copy after the kill
    bool target_listed; // the Success File names the target after the kill
    bool target_noted;  // the Sending File names the target after the kill
};

} // namespace

TEST(MailingCrashPeer, AMailingKilledAtEachStepOfARecipientAndSentAgainNeverSendsTwice)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string dir = peers.value("SMTP_DIR");
    const Case cases[] = {
        {MailingStep::handed, "handed", false, false, false},
        {MailingStep::sending, "sending", false, false, false},
        {MailingStep::ending_noted, "ending_noted", false, false, true},
        {MailingStep::delivered, "delivered", true, false, true},
        {MailingStep::recorded, "recorded", true, true, true},
    };
    constexpr int count = 6, target = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = test_world::temp_folder("mailing_crash");
        std::vector<std::string> addresses;
        std::string csv = "Email,Name\r\n";
        for (int i = 0; i < count; ++i) {
            addresses.push_back(test_support::unique_address("crash-mailing"));
            csv += addresses.back() + ",Member " + std::to_string(i) + "\r\n";
        }
        test_world::write_file(folder + "/list.csv", csv);
        g_step = c.step;
        g_target = addresses[target];

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)mailing_crash_set(kill_there);
            RecordedMailing op(peers.port("SMTP_PORT"), folder);
            if (!op.validate())
                ::_exit(2);
            (void)op.start();
            ::_exit(3); // the seam never ended it
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not killed: " << status;

        // What the killed run left: nobody twice, the target as far as its
        // step went, and every listed recipient at the recorder (the main
        // loop hands a message on while the one before may still be on its
        // way, so those before the target may be anywhere on theirs).
        const std::vector<std::string> listed = lines_of(folder + "/sent.log");
        const std::vector<std::string> noted = lines_of(folder + "/sending.log");
        const auto has = [](const std::vector<std::string>& v, const std::string& a) {
            return std::find(v.begin(), v.end(), a) != v.end();
        };
        for (int i = 0; i < count; ++i) {
            const std::string& a = addresses[size_t(i)];
            const size_t got = recorded_messages(dir, a).size();
            EXPECT_LE(got, 1u) << "after the kill, " << a;
            if (has(listed, a)) {
                EXPECT_EQ(got, 1u) << a << " is listed but was not sent";
            }
            if (i > target) {
                EXPECT_EQ(got, 0u) << a << " was sent after the kill";
            }
        }
        EXPECT_EQ(recorded_messages(dir, g_target).size(), c.target_sent ? 1u : 0u);
        EXPECT_EQ(has(listed, g_target), c.target_listed);
        EXPECT_EQ(has(noted, g_target), c.target_noted);
        std::set<std::string> reached(listed.begin(), listed.end());
        reached.insert(noted.begin(), noted.end());

        // Sent again, skipping both lists.
        RecordedMailing again(peers.port("SMTP_PORT"), folder);
        again.exclusions_external = mm_string(folder + "/sent.log;" + folder + "/sending.log");
        ASSERT_TRUE(again.validate()) << mm_text(again.log.error_text);
        ASSERT_EQ(again.start(), 0) << mm_text(again.log.error_text);
        const bool lost = c.step == MailingStep::ending_noted;
        EXPECT_EQ(again.message_successes, count - int(reached.size()));
        for (int i = 0; i < count; ++i) {
            const std::string& a = addresses[size_t(i)];
            const size_t got = recorded_messages(dir, a).size();
            // A message before the target that the run noted and never
            // listed was on its way as the run died: it is skipped, and has
            // its copy unless the kill came between its note and its end
            // (the moment a note cannot cover). Never two.
            if (i != target && has(noted, a) && !has(listed, a)) {
                EXPECT_LE(got, 1u) << a;
                continue;
            }
            EXPECT_EQ(got, i == target && lost ? 0u : 1u) << a;
        }
        const std::vector<std::string> all_listed = lines_of(folder + "/sent.log");
        std::set<std::string> seen(all_listed.begin(), all_listed.end());
        EXPECT_EQ(seen.size(), all_listed.size()) << "a recipient listed twice";
        // Every recipient is in the Success File but those the killed run
        // noted and never listed: the message before the target may have
        // been on its way as the run died, and such a recipient is skipped,
        // not sent again, so no run lists it.
        for (int i = 0; i < count; ++i) {
            const std::string& a = addresses[size_t(i)];
            if (i == target && (lost || c.step == MailingStep::delivered))
                continue;
            if (has(noted, a) && !has(listed, a))
                continue;
            EXPECT_TRUE(seen.count(a)) << a << " is not in the Success File";
        }
    }
}
