// Verify Links against the peers' web server, each URL tagged so that the
// server's record shows how often it was asked: 200 good and 404 bad with
// its status and text; a redirect chain followed as the HTTP client
// follows it, a redirect without a Location bad with its status; a name
// the test DNS refuses bad with the client's code and text; an endless and
// a trickling body judged by their status without holding a worker;
// file:/// paths that exist and that do not; the same address in two cases
// asked once; a control character and a 100 KB URL bad and never asked;
// fewer links than workers; Cancel part-way (no report, every thread
// ends); Pause holding the links back; the chosen bad link returned.

#include "dialogs/kx_verify_links.h"

#include "tests/controls/base/attached_window.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_multi_progress.h"
#include "dialogs/kx_prompt_windows.h"
#include "net/kx_http_request.h"
#include "net/kx_tls.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

std::vector<std::string> g_boxes;
int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

// The bad-links list as shown, and the entry to choose (by a fragment of its
// text; empty: cancel).
std::vector<std::string> g_listed;
std::string g_choose;
void answer_choice(WindowBase& w)
{
    auto* lc = dynamic_cast<ListChoiceWindow*>(&w);
    if (!lc)
        return;
    g_listed.clear();
    int pick = -1;
    for (int i = 0; i < lc->list.count(); ++i) {
        g_listed.push_back(lc->list.entry_text_get(i));
        if (!g_choose.empty() && g_listed.back().find(g_choose) != std::string::npos)
            pick = i;
    }
    if (pick >= 0) {
        lc->list.select(pick, LIST_EVENT_PROGRAM);
        w.command_post(COMMAND_OK);
    } else {
        w.command_post(COMMAND_CANCEL);
    }
}

std::function<void(MultiProgressAbortWindow&, int, int)> g_pass;
int g_max_busy = 0;
void on_pass(MultiProgressAbortWindow& w, int handed, int done)
{
    g_max_busy = std::max(g_max_busy, handed - done);
    if (g_pass)
        g_pass(w, handed, done);
}

class VerifyLinksPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        controls_register();
        ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
        ASSERT_NE(native_attach(w), HWND(0));
        previous_box = message_box_hook_set(box_recorder);
        previous_shown = prompt_shown_hook_set(answer_choice);
        previous_pass = verify_links_pass_hook_set(on_pass);
        g_boxes.clear();
        g_listed.clear();
        g_choose.clear();
        g_pass = nullptr;
        g_max_busy = 0;
        tag = std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        verify_links_pass_hook_set(previous_pass);
        prompt_shown_hook_set(previous_shown);
        message_box_hook_set(previous_box);
        g_pass = nullptr;
        FrameworkWorld::drain();
        control_types_clear();
    }
    // A tagged address on the server.
    std::string http(const std::string& path, const std::string& key) const
    {
        const char* join = path.find('?') == std::string::npos ? "?" : "&";
        return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path + join + "tag=" + tag + "-" + key;
    }
    // How often the server was asked for a target holding the key.
    int asked(const std::string& key) const
    {
        std::istringstream lines(test_world::read_all(peers.value("HTTP_RECORD")));
        const std::string needle = "tag=" + tag + "-" + key + "\"";
        const std::string needle_amp = "tag=" + tag + "-" + key + "&";
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.find(needle) != std::string::npos || line.find(needle_amp) != std::string::npos;
        return n;
    }
    static std::string page(const std::vector<std::string>& hrefs)
    {
        std::string html = "<html><head><title>t</title></head><body>";
        for (const std::string& h : hrefs)
            html += "<a href=\"" + h + "\">x</a>\r\n";
        return html + "</body></html>";
    }

    FrameworkWorld world;
    AttachedWindow w;
    std::string tag;
    MessageBoxHook previous_box = nullptr;
    PromptShownHook previous_shown = nullptr;
    VerifyLinksPassHook previous_pass = nullptr;
};

TEST_F(VerifyLinksPeer, EachLinkJudgedAndTheBadOnesListed)
{
    std::string existing;
    const int fd = test_world::temp_file("kx-verify-links", existing);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string long_url = http("/sized/1", "long") + "&x=" + std::string(100000, 'a');
    const std::string ok = http("/sized/3", "ok");
    std::string ok_upper = ok;
    ok_upper.replace(0, 4, "HTTP");
    const std::string missing_file = "file://" + existing + "-missing";
    // From an encrypted connection to a plain one: not followed.
    // The Location goes percent-encoded, so the https request's own target
    // does not hold the plain one's tag.
    std::string to;
    for (char c : http("/sized/1", "downgraded")) {
        if (c == '?' || c == '=' || c == '&' || c == ':' || c == '/') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            to += hex;
        } else {
            to.push_back(c);
        }
    }
    const std::string downgrade =
        "https://localhost:" + peers.value("HTTPS_PORT") + "/redirect/302?to=" + to + "&tag=" + tag + "-https";
    const std::vector<std::string> hrefs = {
        ok,
        http("/status/404", "404"),
        http("/chain/3", "chain"),
        http("/chain/12", "longchain"),
        http("/redirect/301", "noloc"),
        downgrade,
        http("/endless", "endless"),
        http("/trickle/100000?ms=500", "trickle"),
        "http://no-such-host.invalid/x",
        "file://" + existing,
        missing_file,
        ok_upper,
        http("/sized/1", "ctl") + "\x01",
        long_url,
    };
    g_choose = "/status/404";
    String chosen;
    const std::string html = page(hrefs);
    String doc;
    doc.set(html.data(), int(html.size()));
    EXPECT_TRUE(html_links_verify(&w, doc, &chosen));
    EXPECT_EQ(std::string(chosen.data, size_t(chosen.length)), http("/status/404", "404"));
    std::remove(existing.c_str());

    // Good: 200, the followed chain, the endless and trickling bodies by
    // their status, the existing file. Bad, each with its reason.
    const int dns = http_request(nullptr, 0, String::from_cstr("http://no-such-host.invalid/x"), nullptr, nullptr);
    std::vector<std::string> expected = {
        http("/status/404", "404") + "   (404: Not found)",
        http("/chain/12", "longchain") + "   (302" +
            (std::string(http_status_text(302)).empty() ? "" : std::string(": ") + http_status_text(302)) + ")",
        downgrade + "   (302" +
            (std::string(http_status_text(302)).empty() ? "" : std::string(": ") + http_status_text(302)) + ")",
        http("/redirect/301", "noloc") + "   (301" +
            (std::string(http_status_text(301)).empty() ? "" : std::string(": ") + http_status_text(301)) + ")",
        "http://no-such-host.invalid/x   (" + std::to_string(dns) + ": " + http_status_text(dns) + ")",
        missing_file,
        http("/sized/1", "ctl") + "\x01",
        long_url,
    };
    std::vector<std::string> listed = g_listed;
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_GE(dns, 1001);
    EXPECT_LE(dns, 1014);

    EXPECT_EQ(asked("ok"), 1) << "the same address in another case is asked once";
    EXPECT_EQ(asked("404"), 1);
    EXPECT_EQ(asked("chain"), 4) << "the chain followed to its end";
    EXPECT_EQ(asked("longchain"), HTTP_MAX_REDIRECT_REQUESTS) << "the client's limit of requests";
    EXPECT_EQ(asked("endless"), 1);
    EXPECT_EQ(asked("https"), 1);
    EXPECT_EQ(asked("downgraded"), 0) << "no redirect from https to http";
    EXPECT_EQ(asked("ctl"), 0) << "a control character: never requested";
    EXPECT_EQ(asked("long"), 0) << "a 100 KB URL: never requested";
    EXPECT_LE(g_max_busy, VERIFY_LINKS_THREADS);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VerifyLinksPeer, FewLinksAllGoodAndNoLinks)
{
    // Three links on ten workers: seven retired at once, and the box.
    const std::string html = page({http("/sized/1", "a"), http("/sized/2", "b"), http("/chain/1", "c")});
    String doc;
    doc.set(html.data(), int(html.size()));
    EXPECT_FALSE(html_links_verify(&w, doc, nullptr));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Verify Links|No broken hyperlinks found.");
    EXPECT_EQ(asked("a"), 1);
    EXPECT_EQ(asked("b"), 1);
    EXPECT_LE(g_max_busy, 3);

    // No link at all: the box, and no thread.
    g_boxes.clear();
    String none = String::from_cstr("<p>http://text.example/ <a href=\"page.html\">x</a> <a href=\"mailto:a@b\">m</a>");
    EXPECT_FALSE(html_links_verify(&w, none, nullptr));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Verify Links|No hyperlinks found.");
}

TEST_F(VerifyLinksPeer, CancelPartWayEndsWithoutAReport)
{
    std::vector<std::string> hrefs;
    for (int i = 0; i < 30; ++i)
        hrefs.push_back(http("/trickle/20?ms=50", "c" + std::to_string(i) + "x"));
    const std::string html = page(hrefs);
    String doc;
    doc.set(html.data(), int(html.size()));
    int handed_at_cancel = -1;
    g_pass = [&](MultiProgressAbortWindow& win, int handed, int) {
        if (handed >= 12 && !win.aborting.load()) {
            handed_at_cancel = handed;
            win.abort_all();
        }
        // Nothing more is handed out once cancelled.
        if (win.aborting.load()) {
            EXPECT_EQ(handed, handed_at_cancel);
        }
    };
    EXPECT_FALSE(html_links_verify(&w, doc, nullptr));
    EXPECT_TRUE(g_boxes.empty()) << "no report after Cancel";
    EXPECT_TRUE(g_listed.empty());
    int asked_total = 0;
    for (int i = 0; i < 30; ++i)
        asked_total += asked("c" + std::to_string(i) + "x");
    // The requests running at the Cancel are abandoned (some before they
    // reached the server); the links left were never handed out.
    EXPECT_GE(handed_at_cancel, 12);
    EXPECT_LT(handed_at_cancel, 30);
    EXPECT_LE(asked_total, handed_at_cancel);
}

TEST_F(VerifyLinksPeer, PauseHoldsTheLinksBack)
{
    std::vector<std::string> hrefs;
    for (int i = 0; i < 15; ++i)
        hrefs.push_back(http("/sized/1", "p" + std::to_string(i) + "x"));
    const std::string html = page(hrefs);
    String doc;
    doc.set(html.data(), int(html.size()));
    int paused_passes = 0;
    int handed_while_paused = -1;
    bool held = true;
    g_pass = [&](MultiProgressAbortWindow& win, int handed, int) {
        if (handed >= 5 && paused_passes == 0 && !(win.flags & MULTI_PAUSED)) {
            win.command(MULTI_COMMAND_PAUSE);
            handed_while_paused = handed;
        }
        if (win.flags & MULTI_PAUSED) {
            if (handed != handed_while_paused)
                held = false;
            if (++paused_passes == 50)
                win.command(MULTI_COMMAND_PAUSE);
        }
    };
    EXPECT_FALSE(html_links_verify(&w, doc, nullptr));
    EXPECT_TRUE(held) << "no link went out while paused";
    EXPECT_GE(paused_passes, 50);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Verify Links|No broken hyperlinks found.");
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(asked("p" + std::to_string(i) + "x"), 1) << i;
}

TEST_F(VerifyLinksPeer, ARowsAbortEndsItsRequestAsAborted)
{
    // A server that never answers: the row's Abort ends the wait.
    const std::string silent = http("/silent", "silent");
    const std::string html = page({silent});
    String doc;
    doc.set(html.data(), int(html.size()));
    int passes = 0;
    g_pass = [&](MultiProgressAbortWindow& win, int handed, int done) {
        if (handed == 1 && done == 0 && ++passes == 20) {
            // The busy row's Abort button, pressed as a user does: the
            // only one enabled.
            win.actions_apply();
            int enabled = 0;
            for (int row = 0; row < VERIFY_LINKS_THREADS; ++row) {
                ButtonControl& abort = win.threads[size_t(row)]->abort_button;
                if (!abort.flag_test(CONTROL_DISABLED)) {
                    ++enabled;
                    abort.click();
                }
            }
            EXPECT_EQ(enabled, 1);
        }
    };
    EXPECT_FALSE(html_links_verify(&w, doc, nullptr));
    ASSERT_EQ(g_listed.size(), 1u);
    EXPECT_EQ(g_listed[0], silent + "   (" + std::to_string(HTTP_ERROR_ABORTED) + ": " +
                               http_status_text(HTTP_ERROR_ABORTED) + ")");
}

TEST_F(VerifyLinksPeer, TheProgramsEndClosesEveryBadLinksWindow)
{
    BadLinksWindow a;
    bool closed = false;
    prompt_shown_hook_set([](WindowBase&) {
        bad_links_windows_close_all();
    });
    Vector<String> lines;
    lines.add(String::from_cstr("http://a/   (404: Not found)"));
    int32_t index = -1;
    closed = !a.run(&w, "Verify Links", "The following links are bad.", lines, index, 0x7000000);
    EXPECT_TRUE(closed);
    EXPECT_EQ(a.hwnd, HWND(0));
    EXPECT_EQ(std::string(bad_link_of_line(*lines.at(0)).data), "http://a/");
}

} // namespace
} // namespace kx
