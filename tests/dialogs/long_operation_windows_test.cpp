// The long-operation windows behind the network's, the HTTP requests' and
// the update check's hooks: what each installed call opens and answers.

#include "dialogs/kx_long_operation_windows.h"

#include "tests/dialogs/long_operation_world.h"

#include "controls/windows/kx_update_windows.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_progress_dialog.h"
#include "net/kx_http_request.h"
#include "net/kx_net_windows.h"
#include "system/report/kx_update_check.h"

namespace kx {
namespace {

using controls_world::g_clock;
using long_operation_test::answer_with;
using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;
using long_operation_test::text_of;

// Runs on the answered message boxes of LongOperationTest, with the update windows and then the
// long-operation windows installed. The tests call the installed tables directly, as the network,
// HTTP and update code would.
class LongOperationWindowsTest : public LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        update_windows_install();
        long_operation_windows_install();
        // The setter is the way to read the current table: null takes it out and the next line
        // puts it straight back.
        previous_http = http_progress_dialog_set(nullptr);
        http_progress_dialog_set(previous_http);
    }
    void TearDown() override
    {
        // Uninstalls run in the reverse order of SetUp, before the base class removes the message
        // windows.
        long_operation_windows_uninstall();
        update_windows_uninstall();
        LongOperationTest::TearDown();
    }
    const HttpProgressDialogCalls* previous_http = nullptr;
};

TEST_F(LongOperationWindowsTest, TheNetworkWindowsOpenTheDialogKitsWindows)
{
    const NetWindowCalls* calls = net_window_calls();
    ASSERT_NE(calls, nullptr);
    // What the later windows bring is still left to its defaults.
    EXPECT_EQ(calls->input_ask, nullptr);
    EXPECT_EQ(calls->result_show, nullptr);
    EXPECT_EQ(calls->locate_window_show, nullptr);

    void* dialog = calls->progress_open(&w, "Sending Email", "Sending to a@example.com", nullptr);
    ASSERT_NE(dialog, nullptr);
    auto* d = static_cast<ProgressDialog*>(dialog);
    EXPECT_EQ(text_of(d->status_line), "Sending to a@example.com");
    // Moves the test clock on by a second between opening and update, with no real waiting.
    g_clock += 1000;
    calls->progress_set(dialog, 0.5);
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.5);
    EXPECT_FALSE(calls->progress_cancelled(dialog));
    // command_post only queues the press, so progress_cancelled has to work through the waiting
    // messages itself to answer true.
    d->command_post(PROGRESS_COMMAND_ABORT);
    EXPECT_TRUE(calls->progress_cancelled(dialog)) << "the Abort press waiting in the queue";
    calls->progress_close(dialog);

    void* busy = calls->busy_open(&w, "Server Test", "Testing...", nullptr);
    ASSERT_NE(busy, nullptr);
    auto* b = static_cast<BusyWindow*>(busy);
    ASSERT_NE(b->abort_button, nullptr);
    calls->busy_text_set(busy, "Still testing...");
    EXPECT_EQ(text_of(b->message), "Still testing...");
    // The answer is set before the press, so a box raised while busy_aborted runs is closed with
    // button 1 and does not wait for a user.
    answer_with(1);
    b->command_post(BUSY_COMMAND_ABORT);
    EXPECT_TRUE(calls->busy_aborted(busy));
    calls->busy_close(busy);

    EXPECT_TRUE(calls->window_alive(&w));
    EXPECT_FALSE(calls->window_alive(nullptr));
    EXPECT_EQ(calls->modal_owner(&w), &w);
    // The latch has one holder: a second take fails until the release. The test ends with a
    // release, so it is not left held for later tests.
    ASSERT_TRUE(calls->busy_latch_take());
    EXPECT_FALSE(calls->busy_latch_take()) << "held";
    calls->busy_latch_release();
    EXPECT_TRUE(calls->busy_latch_take());
    calls->busy_latch_release();

    // Drops whatever the busy window's abort may have shown, so the comparison below sees just
    // these two boxes.
    g_boxes.clear();
    calls->box_show(&w, NET_BOX_SUCCESS, "Success", "Message sent successfully.", nullptr);
    calls->box_show(&w, NET_BOX_ERROR, "Error", "Failed to send email.", "550 no such user");
    // The world's hook writes down title and message only, so the detail text given to the error
    // box does not appear.
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Success|Message sent successfully.", "Error|Failed to send email."}));
}

TEST_F(LongOperationWindowsTest, TheHttpDialogIsTheProgressDialog)
{
    const HttpProgressDialogCalls* calls = previous_http;
    ASSERT_NE(calls, nullptr);
    void* dialog = calls->create(&w, "Download New Version", "Downloading...", nullptr, 0x40);
    ASSERT_NE(dialog, nullptr);
    auto* d = static_cast<ProgressDialog*>(dialog);
    EXPECT_TRUE(d->flags & PROGRESS_NO_REMAINING);
    // This text lands in the detail line, while the text given to the network's progress_open
    // landed in the status line.
    calls->text_set(dialog, "12 KB of 40 KB");
    EXPECT_EQ(text_of(d->detail_line), "12 KB of 40 KB");
    g_clock += 1000;
    EXPECT_FALSE(calls->progress_update(dialog, 0.3));
    EXPECT_DOUBLE_EQ(d->bar.fraction, 0.3);
    // command runs the press at once, unlike the queued one in the network test, and tick then
    // reports it.
    d->command(PROGRESS_COMMAND_ABORT);
    g_clock += 1000;
    EXPECT_TRUE(calls->tick(dialog));
    calls->destroy(dialog);
}

TEST_F(LongOperationWindowsTest, TheUpdateCheckUsesTheGlobalBusyWindow)
{
    // Read by swapping, as in SetUp. The table is back in place before the assertion, so a failure
    // does not leave it empty.
    const UpdateCheckCalls* calls = update_check_calls_set(nullptr);
    update_check_calls_set(calls);
    ASSERT_NE(calls, nullptr);
    void* busy = calls->busy_open(&w, "Check for Update", "Checking for a newer version...");
    ASSERT_NE(busy, nullptr);
    // The handle is the global busy window itself, and closing it must clear the global pointer.
    EXPECT_EQ(busy, busy_window_current);
    calls->busy_close(busy);
    EXPECT_EQ(busy_window_current, nullptr);
    // Its other windows stay the update windows'.
    EXPECT_EQ(calls->new_version_box, update_new_version_box);
}

} // namespace
} // namespace kx
