// "Trust images" of the HTML display control against the test peers' HTTP
// server (tests/peers/httpd.py, which records every request): a picture
// from the web is not asked for while pictures are untrusted, nor after
// "Trust audio"; after "Trust images" the document is loaded again and the
// server records the picture's request.

#include "client/browser/html_save_trust.h"

#include "tests/draw/draw_world.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostrel;

namespace {

size_t requests_for(const std::string& record, const std::string& text)
{
    std::istringstream lines(test_world::read_all(record));
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line))
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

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
    // Runs what is posted until done() holds, or the rounds are used up.
    bool run_until(const std::function<bool()>& done, int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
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

TEST(HtmlTrustPeers, TrustImagesFetchesThePicture)
{
    kx::DrawWorld world;
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("HTTP_PORT");
    ASSERT_GT(port, 0);
    const std::string record = peers.value("HTTP_RECORD");
    const std::string tag = "trustpic" + std::to_string(::getpid());
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + tag + ".png";

    GuiQueue gui;
    HtmlViewControl view;
    ASSERT_TRUE(view.attach(nullptr));
    view.host().poster_set(gui.poster());
    view.restricted_mode_set();
    ASSERT_EQ(view.html_set("<body><p>Look</p><img src=\"" + url + "\" width=10 height=10></body>"), BH_S_OK);
    // Untrusted, then audio trusted: no request.
    EXPECT_FALSE(gui.run_until([&] { return requests_for(record, tag) > 0; }, 40));
    ASSERT_TRUE(view.menu_command(HTML_COMMAND_TRUST_AUDIO));
    EXPECT_FALSE(gui.run_until([&] { return requests_for(record, tag) > 0; }, 40));
    // Images trusted: the document loads again and the picture is asked for.
    ASSERT_TRUE(view.menu_command(HTML_COMMAND_TRUST_IMAGES));
    EXPECT_TRUE(gui.run_until([&] { return requests_for(record, tag) > 0; }, 4000));
}
