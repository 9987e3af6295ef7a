// trusted_address_post from a worker thread: each address reaches the main
// window as string message 16437 and is added there, so the list changes
// only on the thread that pumps the window's messages.

#include "client/spam_lists.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/main_string_messages.h"
#include "platform/win/pf_win.h"
#include "window/kx_string_message.h"
#include "window/kx_window_proc.h"

#include "tests/client/support/client_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// The main window's part here: its string messages go to the client's
// receiver as the main window hands them on.
class PostTarget : public WindowBase {
public:
    ~PostTarget() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    LRESULT on_string_message(uint32_t command, const char* text) override
    {
        return main_string_message_dispatch(command, String::from_cstr(text ? text : "")) ? 1 : 0;
    }
};

std::mutex g_lock;
std::vector<std::thread::id> g_added_on;
void record_added(bool)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_added_on.push_back(std::this_thread::get_id());
}

int lines(const std::string& s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

void pump()
{
    PfMsg m;
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        (void)pf_dispatch_message(&m);
}

TEST(TrustedAddressPost, FromAWorkerTheListChangesOnlyOnTheGuiThread)
{
    client_test::ClientWorld world;
    FrameworkWorld framework;
    ClientSettings settings;
    settings.controls_build(nullptr);
    settings.find("Friends")->text_set(String::from_cstr(""));
    email_client().settings = &settings;
    spam_lists_install();
    SpamListsUi ui;
    ui.trusted_added = record_added;
    const SpamListsUi old_ui = spam_lists_ui_set(ui);
    g_added_on.clear();

    // Without a main window a post does nothing.
    ASSERT_EQ(email_client().main_window, nullptr);
    trusted_address_post(String::from_cstr("nobody@example.com"));
    pump();
    EXPECT_TRUE(g_added_on.empty());

    ASSERT_TRUE(string_messages_register());
    PostTarget target;
    ASSERT_NE(native_attach(target), HWND(0));
    (void)trusted_post_window_set(&target);

    constexpr int k_posts = 40;
    std::atomic<bool> done{false};
    std::thread worker([&done] {
        for (int i = 0; i < k_posts; ++i)
            trusted_address_post(String::from_cstr(("Sender " + std::to_string(i) + " <S" + std::to_string(i) +
                                                    "@Example.com>")
                                                       .c_str()));
        done = true;
    });
    // The GUI thread pumps while the worker posts; bounded, not timed.
    for (int round = 0; round < 200000; ++round) {
        pump();
        if (done && lines(std::string(settings.text("Friends").data ? settings.text("Friends").data : "")) >= k_posts)
            break;
        std::this_thread::yield();
    }
    worker.join();
    pump();

    const String list = settings.text("Friends");
    const std::string text(list.data ? list.data : "", size_t(list.length));
    EXPECT_EQ(lines(text), k_posts);
    EXPECT_NE(text.find("s0@example.com\r\n"), std::string::npos);
    EXPECT_NE(text.find("s39@example.com\r\n"), std::string::npos);
    ASSERT_EQ(g_added_on.size(), size_t(k_posts));
    for (const std::thread::id& id : g_added_on)
        EXPECT_EQ(id, std::this_thread::get_id());

    (void)trusted_post_window_set(nullptr);
    (void)spam_lists_ui_set(old_ui);
    email_client().settings = nullptr;
}

} // namespace
