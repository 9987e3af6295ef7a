#include "platform/ole/pf_com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kx;

namespace {

std::atomic<int> g_ended{0};

// Writes its payload in the destructor, so a deletion that is not ordered
// after every other thread's last use shows as a race under TSan.
class Shared final : public PfObject<PfUnknown> {
public:
    int payload = 0;

private:
    ~Shared() override
    {
        payload = -1;
        g_ended.fetch_add(1);
    }
};

TEST(PfComThreads, ReferenceCountsHoldAcrossThreads)
{
    g_ended = 0;
    auto* object = new Shared;
    constexpr int k_threads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        object->add_ref(); // each thread's own reference
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                void* out = nullptr;
                ASSERT_EQ(object->query(PF_IID_IUNKNOWN, &out), PF_S_OK);
                static_cast<PfUnknown*>(out)->release();
            }
            (void)object->payload;
            object->release();
        });
    }
    object->release(); // the creator's: the last thread to finish ends it
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(g_ended.load(), 1);
}

uint32_t make_shared(const PfGuid& iid, void** out)
{
    auto* p = new Shared;
    const uint32_t hr = p->query(iid, out);
    p->release();
    return hr;
}

TEST(PfComThreads, ThreadsCreateWhileTheTableChanges)
{
    g_ended = 0;
    constexpr PfGuid k_class{0x5EC0B001, 0, 0, {9, 9, 9, 9, 9, 9, 9, 9}};
    constexpr PfGuid k_other{0x5EC0B002, 0, 0, {9, 9, 9, 9, 9, 9, 9, 9}};
    ASSERT_TRUE(pf_com_class_register(k_class, make_shared));
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&made, k_class] {
            EXPECT_EQ(pf_ole_initialize(), PF_S_OK);
            for (int i = 0; i < 2000; ++i) {
                void* out = nullptr;
                if (pf_co_create_instance(k_class, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN, &out) ==
                    PF_S_OK) {
                    static_cast<PfUnknown*>(out)->release();
                    made.fetch_add(1);
                }
            }
            pf_ole_uninitialize();
        });
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(pf_com_class_register(k_other, make_shared));
        pf_com_class_unregister(k_other);
    }
    for (std::thread& t : threads)
        t.join();
    pf_com_class_unregister(k_class);
    EXPECT_EQ(made.load(), 4 * 2000);
    EXPECT_EQ(g_ended.load(), made.load());
}

} // namespace
