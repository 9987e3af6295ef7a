// An HTTP request behind the installed progress dialog against the peers'
// web server: a trickling body moves the dialog's bar, and an Abort pressed
// in the dialog ends the request with its aborted result.

#include "dialogs/kx_long_operation_windows.h"

#include "tests/controls/base/attached_window.h"
#include "tests/support/peers_env.h"
#include "tests/window/framework_world.h"

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_progress_dialog.h"
#include "net/kx_http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// The installed dialog's calls, watched: what the bar showed, and an Abort
// pressed once the bar has passed a fraction.
const HttpProgressDialogCalls* g_real = nullptr;
std::vector<double> g_shown;
double g_abort_after = 2.0;
ProgressDialog* g_dialog = nullptr;

void* watched_create(WindowBase* parent, const char* title, const char* text, const Icon* icon, uint32_t flags)
{
    void* d = g_real->create(parent, title, text, icon, flags);
    g_dialog = static_cast<ProgressDialog*>(d);
    return d;
}

bool watched_update(void* dialog, double fraction)
{
    ProgressDialog* d = static_cast<ProgressDialog*>(dialog);
    d->flags |= PROGRESS_SHOW_NEXT;
    const bool aborted = g_real->progress_update(dialog, fraction);
    g_shown.push_back(d->bar.fraction);
    if (fraction >= g_abort_after && !d->aborted())
        d->command(PROGRESS_COMMAND_ABORT);
    return aborted;
}

void watched_destroy(void* dialog)
{
    g_dialog = nullptr;
    g_real->destroy(dialog);
}

class LongOperationPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        controls_register();
        message_windows_install();
        ASSERT_NE(native_attach(w), HWND(0));
        long_operation_windows_install();
        g_real = http_progress_dialog_set(nullptr);
        ASSERT_NE(g_real, nullptr);
        watched = *g_real;
        watched.create = watched_create;
        watched.progress_update = watched_update;
        watched.destroy = watched_destroy;
        http_progress_dialog_set(&watched);
        g_shown.clear();
        g_abort_after = 2.0;
    }
    void TearDown() override
    {
        http_progress_dialog_set(g_real);
        long_operation_windows_uninstall();
        message_windows_uninstall();
        FrameworkWorld::drain();
        control_types_clear();
    }
    std::string http(const std::string& path) const { return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path; }

    FrameworkWorld world;
    AttachedWindow w;
    HttpProgressDialogCalls watched{};
};

TEST_F(LongOperationPeer, ATricklingBodyMovesTheBar)
{
    const std::string url = http("/trickle/40?ms=25");
    String body;
    const int code = http_request_with_dialog(&w, url.c_str(), &body, 0, "Download", "Downloading...", nullptr,
                                              nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(body.length, 40);
    ASSERT_GE(g_shown.size(), 2u) << "the bar moved while the body came";
    EXPECT_GT(g_shown.back(), g_shown.front());
    EXPECT_EQ(g_dialog, nullptr) << "the dialog went with the request";
}

TEST_F(LongOperationPeer, AbortInTheDialogEndsTheRequestAborted)
{
    g_abort_after = 0.2;
    const std::string url = http("/trickle/200?ms=25");
    String body;
    const int code = http_request_with_dialog(&w, url.c_str(), &body, 0, "Download", "Downloading...", nullptr,
                                              nullptr, nullptr, nullptr);
    EXPECT_EQ(code, HTTP_ERROR_ABORTED);
    EXPECT_EQ(body.length, 0);
    EXPECT_EQ(g_dialog, nullptr);
}

} // namespace
} // namespace kx
