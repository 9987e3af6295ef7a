// The update check's windows against the product information files and the
// revision histories that the harness's HTTP server (tests/peers) serves:
// each box is a message window, answered from the moment it shows.

#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_update_windows.h"

#include "tests/controls/controls_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/peers_env.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_text_codec.h"
#include "system/report/kx_update_check.h"

#include <deque>
#include <string>
#include <vector>

namespace kx {
namespace {

using controls_world::ControlsTest;

// What each window showed: "<title>|<message>|<buttons>" and, for a
// detail, "|<detail>".
std::vector<std::string> g_shown;
// The buttons the windows are answered with, in turn (then Esc).
std::deque<int> g_answers;

std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

void on_shown(MessageWindow& m)
{
    std::string line = narrow(m.title) + "|" + narrow(m.message.text_raw_get()) + "|";
    for (auto& b : m.buttons) {
        line += "[" + narrow(b->text);
        Vector<TipEntry> tips;
        b->tip_text_build(tips);
        // The tip's entry: the title, a line break, the tip text.
        if (tips.count > 0) {
            const std::string tip = narrow(tips.get(0)->text);
            const size_t br = tip.find("\r\n");
            if (br != std::string::npos && br + 2 < tip.size())
                line += ":" + tip.substr(br + 2);
        }
        line += "]";
    }
    if (auto* t = dynamic_cast<TextMessageWindow*>(&m))
        if (!t->detail.text_is_blank())
            line += "|" + narrow(t->detail.text_raw_get());
    g_shown.push_back(line);
    if (g_answers.empty()) {
        m.controls_key_down(27, 0);
        if (m.hwnd)
            m.answer(-1);
        return;
    }
    const int answer = g_answers.front();
    g_answers.pop_front();
    m.buttons[size_t(answer)]->click();
}

class UpdateWindowsPeer : public ControlsTest {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ControlsTest::SetUp();
        // The server answers in real time: on the test clock a busy
        // machine's slow answer would run past the fetch's timeout at
        // once, each poll's short sleep counting without waiting.
        pf_tick_source_set(previous_clock);
        pf_sleep_hook_set(previous_sleep);
        ASSERT_TRUE(peers.ok()) << peers.error;
        saved_ = product_info;
        site_ = "http://127.0.0.1:" + peers.value("HTTP_PORT") + "/";
        ProductInfo& p = product_info;
        p.product_name = "Ostrel";
        p.version_text = "21.0";
        p.catalogue_number = 37129;
        p.company_name = "Quorvanta Corporation";
        p.maker_web_site = site_.c_str();
        p.product_page_address = "https://www.quorvanta.example/ostrel/";
        p.support_address = "support@quorvanta.example";
        p.current_version_key = "CurrentVersion";
        p.installer_key = "Installer";
        p.history_key = "History";
        g_shown.clear();
        g_answers.clear();
        previous_hook_ = MessageWindow::shown_hook_set(on_shown);
        message_windows_install();
        update_windows_install();
    }
    void TearDown() override
    {
        update_windows_uninstall();
        message_windows_uninstall();
        MessageWindow::shown_hook_set(previous_hook_);
        update_product_file_url_set(String());
        product_info = saved_;
        ControlsTest::TearDown();
    }

    // The address at which the server answers with this text.
    std::string served(const std::string& body) const
    {
        String plain, encoded;
        plain.set(body.data(), int(body.size()));
        url_encode(encoded, plain, 0);
        return "text?status=200&text=" + narrow(encoded);
    }

    int check(const std::string& file)
    {
        const std::string url = site_ + served(file);
        String u;
        u.set(url.data(), int(url.size()));
        update_product_file_url_set(u);
        return check_for_update(&w, UPDATE_NO_BUSY_WINDOW);
    }

    test_world::FakeOpener opener_{"update-windows-open"};
    std::string site_;
    ProductInfo saved_;
    MessageWindow::ShownHook previous_hook_ = nullptr;
};

const std::string k_new_box =
    "Check For Update|There is a new version of Ostrel:  version 21.1.  Your current version is 21.0.  To upgrade "
    "to the new version, simply install it over the old version.|"
    "[Download:Download and install the new version.]"
    "[History:View the product's revision history.]"
    "[Home Page:Open the product's home page in a browser.]"
    "[`Cancel]";

TEST_F(UpdateWindowsPeer, ANewerVersionOpensTheNewVersionBoxAndAMissingHistoryIsNotAvailable)
{
    g_answers = {1, 0, 3};
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.1\r\n"), UPDATE_BOX_CLOSED);
    EXPECT_EQ(g_shown, (std::vector<std::string>{k_new_box, "Error|Sorry, this feature is not available.|[`OK]",
                                                 k_new_box}));
    EXPECT_TRUE(opener_.recorded().empty());

    // The same version: the most recent one, in an information box.
    g_shown.clear();
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.0\r\n"), UPDATE_LATEST);
    EXPECT_EQ(g_shown,
              std::vector<std::string>{"Check For Update|You have the most recent version of Ostrel, version 21.0.|[`OK]"});
}

TEST_F(UpdateWindowsPeer, AFetchedHistoryShowsInItsWindowAndTheBoxComesBack)
{
    // The history's text window, recorded in the shown windows' order.
    const UpdateTextWindowFn previous = update_text_window_set([](WindowBase*, const char* title, const String& text) {
        g_shown.push_back(std::string(title) + "|" + narrow(text));
    });
    g_answers = {1};
    const std::string history = served("Version 21.1: faster");
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.1\r\n[History]\r\n37129=" + history + "\r\n"), UPDATE_BOX_CLOSED);
    update_text_window_set(previous);
    ASSERT_EQ(g_shown.size(), 3u);
    EXPECT_EQ(g_shown[0], k_new_box);
    EXPECT_EQ(g_shown[1], "Revision History|Version 21.1: faster");
    EXPECT_EQ(g_shown[2], k_new_box);
}

} // namespace
} // namespace kx
