// The browser host's status checks against the test peers' HTTP server
// (tests/peers/httpd.py, which records every request): a web picture that
// also lies in the message's folder makes no request while the content is
// untrusted (the local copy shows); trusted, its status is asked on a
// worker and, the server not having it, the local copy replaces it.

#include "client/browser/browser_host.h"

#include "tests/draw/draw_world.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostrel;

namespace {

std::vector<std::string> recorded(const std::string& record, const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream lines(test_world::read_all(record));
    std::string line;
    while (std::getline(lines, line))
        if (line.find(text) != std::string::npos)
            out.push_back(line);
    return out;
}

std::u16string w(const std::string& s) { return std::u16string(s.begin(), s.end()); }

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
    // Runs what is posted (the view's picture fetches and the status
    // checks both post here) until done() holds.
    bool run_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 4000; ++i) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> guard(lock);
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

} // namespace

TEST(BrowserHostPeers, StatusCheckOnlyWhenTrusted)
{
    kx::DrawWorld world;
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("HTTP_PORT");
    ASSERT_GT(port, 0);
    const std::string record = peers.value("HTTP_RECORD");
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string folder = test_world::temp_folder("peer");

    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        const std::string tag = std::string("bhstatus") + (trusted ? "t" : "u") + std::to_string(::getpid());
        std::ofstream(folder + "/" + tag + ".png") << "x";
        const std::string remote = base + "/missing/" + tag + ".png";
        GuiQueue gui;
        BrowserHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.poster_set(gui.poster());
        host.local_folder_set(w(folder));
        host.content_trust_set(trusted);
        host.html_set("<p><img src=\"" + remote + "\" width=10 height=10></p>");
        if (trusted)
            ASSERT_TRUE(gui.run_until([&] { return host.status_checks_pending() == 0; }));
        else
            EXPECT_EQ(host.status_checks_pending(), 0);
        // Untrusted: nothing at all. Trusted: the one status request (the
        // view fetches the picture itself as well, as trusted pictures are).
        const std::vector<std::string> lines = recorded(record, tag);
        size_t heads = 0;
        for (const std::string& l : lines)
            heads += l.find("\"method\": \"HEAD\"") != std::string::npos ? 1 : 0;
        if (trusted)
            EXPECT_EQ(heads, 1u);
        else
            EXPECT_TRUE(lines.empty());
        std::string html;
        host.html_get(html);
        EXPECT_NE(html.find("file://" + folder + "/" + tag + ".png"), std::string::npos) << html;
    }
}
