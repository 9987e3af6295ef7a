// The instance sync message: a window that saves its shared state tells
// the other instances; their windows load it again with the mask 82, while
// the sender's own windows, closing windows and windows that never
// registered ignore it. The second process is this test program again,
// running only InstanceSyncChild.Run with the variable below set.

#include "window/kx_instance_sync.h"

#include "platform/runtime/pf_process.h"
#include "platform/win/pf_win_instances.h"
#include "tests/support/self_child.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kx {
namespace {

constexpr const char* k_child_variable = "KX_INSTANCE_SYNC_CHILD";

class SyncWindow : public WindowBase {
public:
    std::vector<std::pair<bool, uint32_t>> exchanges;
    ~SyncWindow() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    bool state_exchange(bool load, uint32_t what) override
    {
        exchanges.emplace_back(load, what);
        return true;
    }
    using WindowBase::state_exchange;
};

template <class Done>
bool pump_until(Done done)
{
    for (int waited = 0; waited < 600 && !done(); ++waited) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            pf_dispatch_message(&m);
    }
    return done();
}

void pump_all()
{
    PfMsg m;
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        pf_dispatch_message(&m);
}

using Exchanges = std::vector<std::pair<bool, uint32_t>>;

TEST(InstanceSync, SaveBroadcastsAndOnlyOtherProcessesReload)
{
    FrameworkWorld world;
    SyncWindow w, bystander, closing;
    ASSERT_NE(native_attach(w), 0u);
    ASSERT_NE(native_attach(bystander), 0u);
    ASSERT_NE(native_attach(closing), 0u);

    // Before it registers the window takes no part: nothing saved.
    w.state_save_and_sync();
    EXPECT_TRUE(w.exchanges.empty());

    ASSERT_TRUE(w.sync_message_register());
    ASSERT_TRUE(closing.sync_message_register());
    EXPECT_EQ(w.sync_message_id, pf_register_window_message_a("Quorvanta.qsync.37126"));
    EXPECT_EQ(message_map_find(w.sync_message_id), sync_message_receive);

    // Saved with 80; the broadcast comes back to this process, which
    // ignores it.
    w.state_save_and_sync();
    EXPECT_EQ(w.exchanges, (Exchanges{{false, 80}}));
    pump_all();
    EXPECT_EQ(w.exchanges, (Exchanges{{false, 80}}));

    // From another process: a registered window that is not closing
    // reloads with 82; a closing one and one that never registered do not.
    closing.flags_set(WINDOW_CLOSING);
    const WPARAM other = WPARAM(pf_current_process_id() + 1);
    for (WindowBase* x : {static_cast<WindowBase*>(&w), static_cast<WindowBase*>(&bystander),
                          static_cast<WindowBase*>(&closing)})
        EXPECT_EQ(sync_message_receive(x, other, 0), 0);
    EXPECT_EQ(w.exchanges, (Exchanges{{false, 80}, {true, 82}}));
    EXPECT_TRUE(bystander.exchanges.empty());
    EXPECT_TRUE(closing.exchanges.empty());
    EXPECT_EQ(sync_message_receive(&w, WPARAM(pf_current_process_id()), 0), 0);
    EXPECT_EQ(w.exchanges.size(), 2u);
    closing.flags_clear(WINDOW_CLOSING);

    // Without a native window nothing is saved or sent.
    SyncWindow unborn;
    ASSERT_TRUE(unborn.sync_message_register());
    unborn.state_save_and_sync();
    EXPECT_TRUE(unborn.exchanges.empty());
}

TEST(InstanceSyncChild, Run)
{
    if (!std::getenv(k_child_variable))
        GTEST_SKIP() << "run by InstanceSync.ASecondProcessSavesAndTheFirstReloads";
    FrameworkWorld world;
    ASSERT_TRUE(pf_instances_joined());
    SyncWindow w;
    ASSERT_NE(native_attach(w), 0u);
    ASSERT_TRUE(w.sync_message_register());
    w.state_save_and_sync();
    EXPECT_EQ(w.exchanges, (Exchanges{{false, 80}}));
    std::printf("synced\n");
    std::fflush(stdout);
}

TEST(InstanceSync, ASecondProcessSavesAndTheFirstReloads)
{
    FrameworkWorld world;
    ASSERT_TRUE(pf_instances_joined());
    SyncWindow w, bystander;
    ASSERT_NE(native_attach(w), 0u);
    ASSERT_NE(native_attach(bystander), 0u);
    ASSERT_TRUE(w.sync_message_register());
    FILE* child = test_support::self_child_start("InstanceSyncChild.Run", k_child_variable, "1");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(test_support::self_child_line(child, "synced"), "synced\n");
    EXPECT_EQ(test_support::self_child_line(child, "[  PASSED  ]"), "[  PASSED  ] 1 test.\n");
    EXPECT_EQ(test_support::self_child_end(child), 0);
    ASSERT_TRUE(pump_until([&] { return !w.exchanges.empty(); }));
    pump_all();
    // Another test program of the user may sync meanwhile too: every
    // exchange is a load with 82.
    for (const auto& e : w.exchanges)
        EXPECT_EQ(e, std::make_pair(true, 82u));
    EXPECT_TRUE(bystander.exchanges.empty());
}

} // namespace
} // namespace kx
