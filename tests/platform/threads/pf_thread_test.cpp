#include "platform/runtime/pf_error.h"
#include "platform/threads/pf_named_mutex.h"
#include "platform/threads/pf_thread.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace kx;

namespace {

TEST(PfSemaphore, CountsUpToItsMaximum)
{
    pf_semaphore s;
    EXPECT_FALSE(pf_semaphore_wait(&s)); // never opened: the null handle
    EXPECT_EQ(pf_semaphore_release(&s), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(pf_semaphore_open(&s, 3, 2));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(pf_semaphore_open(&s, 0, 2));
    EXPECT_EQ(pf_semaphore_release(&s), 0);
    EXPECT_EQ(pf_semaphore_release(&s), 1);
    EXPECT_EQ(pf_semaphore_release(&s), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_TOO_MANY_POSTS);
    EXPECT_TRUE(pf_semaphore_wait(&s));
    EXPECT_TRUE(pf_semaphore_wait(&s));

    // A waiter wakes on a release, and fails when the semaphore closes.
    std::atomic<int> woke{0};
    std::thread waiter([&] {
        if (pf_semaphore_wait(&s))
            ++woke;
        if (!pf_semaphore_wait(&s))
            woke += 10;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woke.load(), 0);
    pf_semaphore_release(&s);
    while (woke.load() == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pf_semaphore_close(&s);
    waiter.join();
    EXPECT_EQ(woke.load(), 11);
}

// Waits until the semaphore it is given lets it go.
uint32_t wait_then_return(void* gate)
{
    return pf_semaphore_wait(static_cast<pf_semaphore*>(gate)) ? 77 : 1;
}

TEST(PfThread, WaitTimesOutAndTheExitCodeComesLater)
{
    pf_semaphore gate;
    ASSERT_TRUE(pf_semaphore_open(&gate, 0, 1));
    pf_thread* t = pf_thread_create(wait_then_return, &gate, 0, false);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(pf_thread_id(t), 0u);
    EXPECT_NE(pf_thread_id(t), pf_current_thread_id());
    EXPECT_EQ(pf_current_thread(), nullptr); // not started by pf_thread_create
    uint32_t code = 0;
    EXPECT_TRUE(pf_thread_exit_code(t, &code));
    EXPECT_EQ(code, pf_still_active);
    // The thread cannot end before the gate opens: the wait runs out.
    EXPECT_FALSE(pf_thread_wait(t, 20));
    EXPECT_TRUE(pf_thread_exit_code(t, &code));
    EXPECT_EQ(code, pf_still_active);
    EXPECT_EQ(pf_semaphore_release(&gate), 0);
    EXPECT_TRUE(pf_thread_wait(t, 0xFFFFFFFFu));
    EXPECT_TRUE(pf_thread_exit_code(t, &code));
    EXPECT_EQ(code, 77u);
    pf_thread_close(t);
    pf_semaphore_close(&gate);
    EXPECT_EQ(pf_thread_create(nullptr, nullptr, 0, false), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST(PfThread, ClosingFirstLetsTheThreadFinishAlone)
{
    static std::atomic<bool> ran{false};
    pf_thread* t = pf_thread_create(
        [](void*) -> uint32_t {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ran = pf_current_thread() != nullptr;
            return 0;
        },
        nullptr, 0, false);
    ASSERT_NE(t, nullptr);
    pf_thread_close(t);
    for (int i = 0; i < 1000 && !ran; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ran.load());
}

TEST(PfNamedMutex, NamesMapToDistinctSafeFiles)
{
    static const struct {
        const char* name;
        const char* file;
    } k_cases[] = {
        {"Quorvanta file_archive()", "Quorvanta%20file_archive%28%29.mutex"},
        {"Local\\Ostrel", "Local%5COstrel.mutex"},
        {"../x", "%2E.%2Fx.mutex"},
        {"a%20", "a%2520.mutex"},
        {"Ä", "%C3%84.mutex"},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.name);
        char path[4500];
        ASSERT_TRUE(pf_named_mutex_path(c.name, path, sizeof path));
        const char* slash = std::strrchr(path, '/');
        ASSERT_NE(slash, nullptr);
        EXPECT_STREQ(slash + 1, c.file);
    }
    // Long names keep their head and end in a hash of the whole name.
    const std::string a(300, 'a');
    std::string b = a;
    b.back() = 'b';
    char pa[4500];
    char pb[4500];
    ASSERT_TRUE(pf_named_mutex_path(a.c_str(), pa, sizeof pa));
    ASSERT_TRUE(pf_named_mutex_path(b.c_str(), pb, sizeof pb));
    EXPECT_STRNE(pa, pb);
    EXPECT_LT(std::strlen(std::strrchr(pa, '/') + 1), 255u);
    char small[8];
    EXPECT_FALSE(pf_named_mutex_path("x", small, sizeof small));
    EXPECT_FALSE(pf_named_mutex_path("", pa, sizeof pa));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

using test_world::EnvSet;

TEST(PfNamedMutex, LivesInAPrivateRuntimeFolder)
{
    const std::string folder = test_world::temp_folder("kxrun");
    ASSERT_FALSE(folder.empty());
    {
        EnvSet runtime("XDG_RUNTIME_DIR", folder.c_str());
        char path[4500];
        ASSERT_TRUE(pf_named_mutex_path("x", path, sizeof path));
        EXPECT_EQ(std::string(path), folder + "/korvex/x.mutex");
    }
    {
        // Without a runtime folder: a folder of the user's own in the temporary folder.
        EnvSet runtime("XDG_RUNTIME_DIR", nullptr);
        EnvSet tmp("TMPDIR", folder.c_str());
        char path[4500];
        ASSERT_TRUE(pf_named_mutex_path("x", path, sizeof path));
        EXPECT_EQ(std::string(path), folder + "/korvex-" + std::to_string(geteuid()) + "/x.mutex");
        // A folder others can enter is refused.
        const std::string open_folder = folder + "/korvex-" + std::to_string(geteuid());
        chmod(open_folder.c_str(), 0777);
        EXPECT_FALSE(pf_named_mutex_path("x", path, sizeof path));
        EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// Runs f on a thread of its own and gives back its result.
template <class F>
bool on_other_thread(F f)
{
    bool result = false;
    std::thread([&] { result = f(); }).join();
    return result;
}

TEST(PfNamedMutex, OwnershipBelongsToAThreadAndRecurses)
{
    const std::string name = "pf owner " + std::to_string(getpid());
    bool existed = true;
    bool owned = false;
    pf_named_mutex* a = pf_named_mutex_create(name.c_str(), true, &existed, &owned);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(owned);
    pf_named_mutex* b = pf_named_mutex_create(name.c_str(), false, &existed, &owned);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(owned);

    // Another thread can neither take it nor let it go, through either handle.
    for (pf_named_mutex* h : {a, b}) {
        uint32_t error = 0;
        EXPECT_FALSE(on_other_thread([&] {
            const bool ok = pf_named_mutex_wait(h, 0);
            error = pf_last_error();
            return ok;
        }));
        EXPECT_EQ(error, PF_ERROR_TIMEOUT);
        EXPECT_FALSE(on_other_thread([&] {
            const bool ok = pf_named_mutex_release(h);
            error = pf_last_error();
            return ok;
        }));
        EXPECT_EQ(error, PF_ERROR_NOT_OWNER);
    }

    // The owner takes it again at once, through either handle, and lets go
    // as often as it took it.
    EXPECT_TRUE(pf_named_mutex_wait(b, 0));
    EXPECT_TRUE(pf_named_mutex_release(a));
    EXPECT_FALSE(on_other_thread([&] { return pf_named_mutex_wait(b, 0); }));
    EXPECT_TRUE(pf_named_mutex_release(b));
    EXPECT_FALSE(pf_named_mutex_release(a));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_OWNER);

    // Closing a handle leaves the ownership with its thread while another
    // handle is open.
    ASSERT_TRUE(pf_named_mutex_wait(a, 0));
    pf_named_mutex_close(a);
    EXPECT_FALSE(on_other_thread([&] { return pf_named_mutex_wait(b, 0); }));
    EXPECT_TRUE(pf_named_mutex_release(b));

    // A thread that ends owning it leaves it abandoned: the next waiter gets
    // it. The kernel may still be taking the joined thread down, so the
    // waiter waits rather than tries once.
    EXPECT_TRUE(on_other_thread([&] { return pf_named_mutex_wait(b, 0); }));
    EXPECT_TRUE(pf_named_mutex_wait(b, 30000));
    EXPECT_TRUE(pf_named_mutex_release(b));
    pf_named_mutex_close(b);
}

TEST(PfNamedMutex, TimedWaitGivesUp)
{
    const std::string name = "pf wait " + std::to_string(getpid());
    bool existed = true;
    bool owned = false;
    pf_named_mutex* a = pf_named_mutex_create(name.c_str(), true, &existed, &owned);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(owned);
    pf_named_mutex* b = pf_named_mutex_create(name.c_str(), false, &existed, &owned);
    ASSERT_NE(b, nullptr);
    uint32_t error = 0;
    std::chrono::steady_clock::duration waited{};
    EXPECT_FALSE(on_other_thread([&] {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = pf_named_mutex_wait(b, 50);
        waited = std::chrono::steady_clock::now() - start;
        error = pf_last_error();
        return ok;
    }));
    EXPECT_EQ(error, PF_ERROR_TIMEOUT);
    EXPECT_GE(waited, std::chrono::milliseconds(45)); // millisecond ticks
    EXPECT_TRUE(pf_named_mutex_release(a));
    pf_named_mutex_close(a);
    pf_named_mutex_close(b);
}

} // namespace
