// The HTML view against the test peers' HTTP server (tests/peers/httpd.py,
// which records every request): an untrusted document makes no request for
// any of its remote pictures, backgrounds, srcset candidates, CSS url()s or
// imports; a trusted one gets its pictures, on a worker, laid out again on
// the "GUI thread" when the host runs the posted function, with the host's
// user agent; remote style sheets never come.

#include "draw/browser/kx_html_view.h"
#include "net/kx_tls.h"

#include "tests/draw/draw_world.h"
#include "tests/support/command_output.h"
#include "tests/support/peers_env.h"
#include "tests/support/pixel_golden.h"
#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

// The request lines of the record that hold the text.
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

struct GuiQueue {
    std::mutex lock;
    std::vector<std::function<void()>> jobs;

    HtmlView::PostToGui poster()
    {
        return [this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock);
            jobs.push_back(std::move(job));
        };
    }
    // Runs what was posted; false when nothing was.
    bool run()
    {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(lock);
            now.swap(jobs);
        }
        for (auto& job : now)
            job();
        return !now.empty();
    }
};

TEST(HtmlViewRemote, UntrustedFetchesNothingTrustedPicturesArrive)
{
    DrawWorld world;
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const int port = peers.port("HTTP_PORT");
    ASSERT_GT(port, 0);
    const std::string record = peers.value("HTTP_RECORD");
    const std::string tag = "htmlview" + std::to_string(::getpid());
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // A 2 x 2 PNG (red, green / blue, white) for the server to hand out.
    const std::string png_b64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAAMIM/4EAAB/uBfsL2WiLAAAAAElFTkSuQmCC";
    const std::string posted = test_support::command_output(
        "/usr/bin/python3 -c \"import base64,urllib.request; print(urllib.request.urlopen(urllib.request.Request('" + base +
        "/post/" + tag + "', data=base64.b64decode('" + png_b64 + "'), headers={'Content-Type':'image/png'})).read().decode())\"");
    ASSERT_EQ(posted, "posted\n");
    const std::string picture = base + "/posted/" + tag;
    const std::string html =
        "<body style=\"margin:0\" background=\"" + picture + "?" + tag + "-body\">"
        "<img src=\"" + picture + "?" + tag + "-img\" width=20 height=20>"
        "<img src=\"data:,x\" srcset=\"" + picture + "?" + tag + "-srcset 2x\" width=20 height=20>"
        "<div style=\"width:20px;height:20px;background:url('" + picture + "?" + tag + "-url')\"></div>"
        "<style>@import url(" + base + "/text?text=p&" + tag + "-import);"
        " p { background-image: url(" + picture + "?" + tag + "-sheet) }</style><p>text</p></body>";

    {
        SCOPED_TRACE("untrusted");
        GuiQueue gui;
        HtmlView view;
        view.post_to_gui_set(gui.poster());
        view.load(html);
        view.layout(300);
        EXPECT_EQ(view.pending_fetches(), 0);
        // The engine asked for them; the policy refused them all.
        int asked = 0;
        for (const std::string& a : view.images_asked())
            asked += a.find(tag) != std::string::npos ? 1 : 0;
        EXPECT_GE(asked, 3);
        EXPECT_FALSE(gui.run());
        EXPECT_TRUE(recorded(record, tag + "-").empty());
    }
    {
        SCOPED_TRACE("trusted");
        GuiQueue gui;
        HtmlView view;
        HtmlLoadPolicy policy;
        policy.images_trusted = true;
        policy.user_agent = "Ostrel/21.0 " + tag;
        view.policy_set(policy);
        view.post_to_gui_set(gui.poster());
        int changed = 0;
        view.on_changed_set([&changed] { ++changed; });
        view.load(html);
        view.layout(300);
        // Bounded: the worker's own caps end it well before.
        for (int i = 0; i < 600 && !gui.run(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(view.pending_fetches(), 0);
        test_pixels::Surface s(300, 100);
        PfRect clip;
        clip.right = 300;
        clip.bottom = 100;
        view.draw(s.dc(), 0, 0, clip);
        EXPECT_EQ(s.pixel(2, 2), 0xFF0000u);   // the img's red quarter
        EXPECT_EQ(s.pixel(14, 14), 0xFFFFFFu); // its white one
        for (const char* use : {"-img", "-body", "-url", "-sheet"}) {
            SCOPED_TRACE(use);
            const auto lines = recorded(record, tag + use);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("Ostrel/21.0 " + tag), std::string::npos) << lines[0];
        }
        EXPECT_TRUE(recorded(record, tag + "-import").empty());
        EXPECT_TRUE(recorded(record, tag + "-srcset").empty());
    }
}

// https pictures come over TLS with the certificate checked: from the peer
// whose test CA is trusted, not when the CA is not.
TEST(HtmlViewRemote, HttpsPicturesOnlyFromAVerifiedServer)
{
    DrawWorld world;
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string tag = "htmlviewtls" + std::to_string(::getpid());
    const std::string plain = "http://127.0.0.1:" + std::to_string(peers.port("HTTP_PORT"));
    const std::string png_b64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAAMIM/4EAAB/uBfsL2WiLAAAAAElFTkSuQmCC";
    ASSERT_EQ(test_support::command_output(
                  "/usr/bin/python3 -c \"import base64,urllib.request; print(urllib.request.urlopen(urllib.request.Request('" +
                  plain + "/post/" + tag + "', data=base64.b64decode('" + png_b64 + "'))).read().decode())\""),
              "posted\n");
    // The server's certificate names localhost.
    const std::string html = "<body style=\"margin:0\"><img src=\"https://localhost:" +
                             std::to_string(peers.port("HTTPS_PORT")) + "/posted/" + tag + "\" width=20 height=20></body>";
    const struct {
        const char* note;
        bool ca_trusted;
        uint32_t pixel;
    } cases[] = {
        {"the test CA trusted", true, 0xFF0000},
        {"the test CA not trusted", false, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_TRUE(tls_trust_store_set(c.ca_trusted ? peers.value("PEERS_CA").c_str() : nullptr));
        GuiQueue gui;
        HtmlView view;
        HtmlLoadPolicy policy;
        policy.images_trusted = true;
        view.policy_set(policy);
        view.post_to_gui_set(gui.poster());
        view.load(html);
        for (int i = 0; i < 600 && !gui.run(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        test_pixels::Surface s(100, 40);
        PfRect clip;
        clip.right = 100;
        clip.bottom = 40;
        view.layout(100);
        view.draw(s.dc(), 0, 0, clip);
        EXPECT_EQ(s.pixel(3, 3), c.pixel);
    }
    ASSERT_TRUE(tls_trust_store_set(nullptr));
}

// A view dropped while its pictures are on their way waits for nothing
// and runs nothing afterwards.
TEST(HtmlViewRemote, ViewGoneBeforeThePicturesCome)
{
    DrawWorld world;
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string base = "http://127.0.0.1:" + std::to_string(peers.port("HTTP_PORT"));
    GuiQueue gui;
    {
        HtmlView view;
        HtmlLoadPolicy policy;
        policy.images_trusted = true;
        view.policy_set(policy);
        view.post_to_gui_set(gui.poster());
        view.load("<img src=\"" + base + "/trickle/2000?ms=50\"><img src=\"" + base + "/silent\">");
    }
    // Whatever was posted finds no view and does nothing.
    gui.run();
    SUCCEED();
}

} // namespace
