// The Browser window against the test peers' HTTP server
// (tests/peers/httpd.py, which records every request): opened with flag 4
// it shows a page without fetching its picture; without the flag the same
// page's picture is asked for.

#include "client/browser/html_tool_windows.h"

#include "system/process/kx_pump.h"
#include "tests/controls/base/attached_window.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace ostrel;

namespace {

size_t requests_for(const std::string& record, const std::string& tag)
{
    std::istringstream lines(test_world::read_all(record));
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line))
        n += line.find(tag) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace

TEST(BrowserWindowPeer, FlagFourFetchesNoPicture)
{
    test_world::ConfigFolder config{"browserwindowpeer"};
    kx::FrameworkWorld world;
    kx::AttachedWindow parent;
    ASSERT_NE(kx::native_attach(parent), kx::HWND(0));
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string record = peers.value("HTTP_RECORD");
    const std::string base = "http://127.0.0.1:" + peers.value("HTTP_PORT");
    const std::string id = std::to_string(::getpid());
    const std::string without = "bwnopics" + id;
    const std::string with = "bwpics" + id;
    auto page = [&](const std::string& tag) {
        return "<p>page<img src=\"" + base + "/pictures/" + tag + ".png\" width=20 height=20></p>";
    };
    // The window without pictures first: by the time the other one's
    // picture has been asked for, its own would have been too.
    BrowserWindow no_pictures;
    ASSERT_TRUE(no_pictures.open(&parent, "Browser", page(without), 7));
    BrowserWindow pictures;
    ASSERT_TRUE(pictures.open(&parent, "Browser", page(with), 3));
    bool asked = false;
    for (int i = 0; i < 2000 && !asked; ++i) {
        (void)kx::messages_pump();
        asked = requests_for(record, with) > 0;
        if (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(asked) << "the window with pictures never asked for its picture";
    (void)kx::messages_pump();
    EXPECT_EQ(requests_for(record, without), 0u) << "flag 4 fetched the picture";
    std::string shown;
    ASSERT_TRUE(no_pictures.control.html_get(shown));
    EXPECT_NE(shown.find("page"), std::string::npos) << shown;
    no_pictures.destroy(kx::CLOSE_FINAL);
    pictures.destroy(kx::CLOSE_FINAL);
}
