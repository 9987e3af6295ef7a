// Remote pictures of a shown message against the test peers' HTTP server
// (tests/peers/httpd.py records every request): an untrusted message makes
// no request at all, a trusted sender's message with its content trusted
// fetches its picture, and the same message in an untrusted folder (its
// content untrusted although the sender is trusted) fetches nothing.

#include "client/browser/browser_host.h"
#include "client/viewer/email_display.h"

#include "message/kx_cracked_email.h"
#include "tests/draw/draw_world.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

// Reads the whole record again at each call, so it can be polled while the server is still adding
// to it. A line counts once even if the text occurs in it twice.
size_t recorded(const std::string& record, const std::string& text)
{
    std::istringstream lines(test_world::read_all(record));
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line))
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Collects the jobs that the browser host posts, possibly from other threads, and runs them on the
// test's own thread inside run_until.
struct GuiQueue {
    std::mutex lock;
    std::vector<std::function<void()>> jobs;
    BrowserHost::Poster poster()
    {
        return [this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock);
            jobs.push_back(std::move(job));
        };
    }
    // Tests the condition after running the waiting jobs, so at least one round is made. The
    // default 4000 rounds of 5 ms give up after about 20 seconds or a little more.
    bool run_until(const std::function<bool()>& done, int rounds = 4000)
    {
        for (int i = 0; i < rounds; ++i) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> guard(lock);
                // The jobs are swapped out under the lock and run without it. A job may post
                // another one; with the lock still held that would deadlock on this non-recursive
                // mutex. New jobs wait for the next round.
                now.swap(jobs);
            }
            for (auto& j : now)
                j();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

class Trust : public EmailViewerHooks {
public:
    bool sender = false, content = false;
    void trust_flags_get(const kx::CrackedEmail&, bool& s, bool& c) override
    {
        s = sender;
        c = content;
    }
};

} // namespace

TEST(EmailDisplayPeers, RemotePicturesOnlyForTrustedContent)
{
    kx::DrawWorld world;
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("HTTP_PORT");
    ASSERT_GT(port, 0);
    const std::string record = peers.value("HTTP_RECORD");
    static const struct {
        bool sender, content;
        const char* why;
    } rows[] = {
        {false, false, "untrusted sender"},
        {true, false, "trusted sender in Spam: content untrusted"},
        {true, true, "trusted sender, TrustMedia2, Inbox"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // The process id and the row number make the tag unique, so requests recorded by earlier
        // runs or rows are not counted for this one.
        const std::string tag = "viewerpic" + std::to_string(::getpid()) + "n" + std::to_string(n++);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + tag + ".gif";
        // The address is used in three ways: an img, a CSS background and a table background. The
        // query parts keep them apart in the record, yet each contains the tag, so a request by
        // any of them is counted.
        const std::string raw = "From: Alice <alice@example.test>\r\nSubject: s\r\n"
                                "Content-Type: text/html\r\n\r\n<p>Look</p><img src=\"" + url +
                                "\" width=10 height=10><div style=\"background:url(" + url +
                                "?css)\">x</div><table background=\"" + url + "?bg\"><tr><td>y</td></tr></table>\r\n";
        Trust hooks;
        hooks.sender = row.sender;
        hooks.content = row.content;
        InlineImageFiles images;
        kx::CrackedEmail message;
        EmailDisplay d;
        email_display_compute(test_world::s8(raw), hooks, false, images, message, d);
        // Declared before the host, so it is destroyed after it: the poster holds a plain pointer
        // to this queue.
        GuiQueue gui;
        BrowserHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.poster_set(gui.poster());
        // What the view does with the display's download flags.
        host.content_trust_set(row.content || (d.download_flags & DLCTL_DLIMAGES) != 0);
        // Goes last, after the poster and the trust are set, because loading the document is what
        // may start the fetches.
        host.html_set(d.html);
        if (row.content) {
            // One request is enough here; which of the three references made it is left open.
            EXPECT_TRUE(gui.run_until([&] { return recorded(record, tag) > 0; }));
        } else {
            // Let anything that was started finish, then nothing is there.
            (void)gui.run_until([&] { return false; }, 100);
            // An absence cannot be waited for, so the 100 rounds above give stray requests at
            // least half a second to reach the record first.
            EXPECT_EQ(recorded(record, tag), 0u);
        }
    }
}
