#include "core/threads/kx_thread.h"

#include "core/text/kx_charset.h"

#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/time/pf_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

using namespace kx;

namespace {

using testing::HasSubstr;

// The count as the other threads leave it.
int32_t refs(Thread* t) { return std::atomic_ref<int32_t>(t->references).load(); }

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", s.length); }

// Polls a condition for up to 10 s.
template <class F>
bool eventually(F condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// --- CriticalSection ---

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CriticalSection cs;
    cs.enter();
    cs.enter();
    EXPECT_TRUE(cs.try_enter()); // the owner may enter again
    bool other = true;
    std::thread([&] { other = cs.try_enter(); }).join();
    EXPECT_FALSE(other);
    cs.leave();
    cs.leave();
    cs.leave();
    std::thread([&] {
        other = cs.try_enter();
        if (other)
            cs.leave();
    }).join();
    EXPECT_TRUE(other);
}

TEST(CriticalSection, TimedTryEnterGivesUpAfterAbout25Ms)
{
    CriticalSection cs;
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        cs.enter();
        held = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cs.leave();
    });
    while (!held)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cs.try_enter_for());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 24);
    done = true;
    holder.join();
    EXPECT_TRUE(cs.try_enter_for());
    cs.leave();
}

constinit CriticalSection g_early_lock;

TEST(CriticalSectionDeathTest, TryEnterNeedsNoStartUp)
{
    // A fresh process in which no start-up code has run: a global lock
    // takes a try-enter, timed or not, as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool first = g_early_lock.try_enter();
            const bool timed = g_early_lock.try_enter_for();
            g_early_lock.leave();
            g_early_lock.leave();
            std::exit(first && timed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// --- Semaphore ---

TEST(Semaphore, StaysSignalledUntilReset)
{
    Semaphore s;
    EXPECT_TRUE(s.is_signalled());
    s.signal(); // already set: the count stays 1
    EXPECT_EQ(s.release(), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_TOO_MANY_POSTS);
    EXPECT_TRUE(s.wait());
    EXPECT_EQ(s.release(), 0);
    s.reset();
    EXPECT_FALSE(s.is_signalled());
    s.reset(); // already clear: nothing to take
    s.signal();
    EXPECT_TRUE(s.is_signalled());
    EXPECT_TRUE(s.wait());
    EXPECT_EQ(s.release(), 0);
    EXPECT_TRUE(s.create());
    EXPECT_TRUE(s.wait());
}

// --- Thread handles ---

std::atomic<int> g_proc_runs{0};

uint32_t count_and_return_7(void*)
{
    ++g_proc_runs;
    return 7;
}

uint32_t wait_for_flag(void* flag)
{
    auto* f = static_cast<std::atomic<bool>*>(flag);
    while (!f->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 5;
}

TEST(ThreadHandles, SuspendedThreadsRunOnlyWhenResumed)
{
    g_proc_runs = 0;
    ThreadHandle h = thread_create(count_and_return_7, nullptr, 3, 1);
    ASSERT_NE(h, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(g_proc_runs.load(), 0);
    EXPECT_TRUE(thread_is_running(h));
    thread_resume(h);
    EXPECT_TRUE(thread_wait(h));
    EXPECT_EQ(g_proc_runs.load(), 1);
    EXPECT_FALSE(thread_is_running(h));
    uint32_t code = 0;
    EXPECT_TRUE(pf_thread_exit_code(h, &code));
    EXPECT_EQ(code, 7u);
    thread_handle_close(h);
}

TEST(ThreadHandles, NullHandles)
{
    EXPECT_FALSE(thread_is_running(nullptr));
    EXPECT_FALSE(thread_terminate(nullptr));
    EXPECT_TRUE(thread_wait(nullptr));
    thread_resume(nullptr);
    thread_handle_close(nullptr);
    EXPECT_FALSE(thread_priority_set_handle(nullptr, 1));
}

TEST(ThreadHandles, TerminateGivesUpOnARunningThreadAndEndsASuspendedOne)
{
    std::atomic<bool> flag{false};
    ThreadHandle running = thread_create(wait_for_flag, &flag, 3, 0);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(thread_terminate(running));
    EXPECT_TRUE(thread_is_running(running)); // it cannot be killed: it goes on
    flag = true;
    EXPECT_TRUE(thread_wait(running));
    thread_handle_close(running);

    g_proc_runs = 0;
    ThreadHandle suspended = thread_create(count_and_return_7, nullptr, 3, 1);
    ASSERT_NE(suspended, nullptr);
    EXPECT_TRUE(thread_terminate(suspended));
    EXPECT_TRUE(thread_wait(suspended));
    uint32_t code = 1;
    EXPECT_TRUE(pf_thread_exit_code(suspended, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(g_proc_runs.load(), 0);
    thread_handle_close(suspended);
}

// --- Priorities ---

TEST(Priority, ThreadLevelsReadBack)
{
    // Lowering a thread's priority is always allowed; each case runs on a
    // fresh thread, since a lowered one may not come back up.
    static const struct {
        int set;
        int read;
    } k_cases[] = {{9, 3}, {-1, 3}, {3, 3}, {2, 2}, {1, 1}, {0, 0}};
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.set);
        int read = -1;
        bool ok = false;
        std::thread([&] {
            ok = thread_priority_set(c.set);
            read = thread_priority_get();
        }).join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(read, c.read);
    }
}

TEST(Priority, ThreadCreateAppliesTheLevel)
{
    static std::atomic<int> seen{-1};
    ThreadHandle h = thread_create(
        [](void*) -> uint32_t {
            seen = thread_priority_get();
            return 0;
        },
        nullptr, 1, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(thread_wait(h));
    thread_handle_close(h);
    EXPECT_EQ(seen.load(), 1);
}

TEST(PriorityDeathTest, RaisingIsRefusedQuietlyWithoutPrivilege)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    EXPECT_EXIT(
        {
            if (setresuid(65534, 65534, 65534) != 0)
                std::_Exit(3);
            bool raised = thread_priority_set(5);
            int after_raise = thread_priority_get();
            bool lowered = thread_priority_set(1);
            int after_lower = thread_priority_get();
            bool back = thread_priority_set(3);
            int after_back = thread_priority_get();
            std::fprintf(stderr, "[%d %d %d %d %d %d]", raised, after_raise, lowered, after_lower, back, after_back);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), HasSubstr("[0 3 1 1 0 1]"));
}

TEST(PriorityDeathTest, ProcessClassesReadBack)
{
    EXPECT_EXIT(
        {
            std::string out;
            for (int level : {9, 4, 5, 3, 2, 1, 0}) {
                const bool ok = process_priority_set(level);
                out += std::to_string(ok) + ":" + std::to_string(process_priority_get()) + " ";
            }
            // A thread keeps its own level when the class moves.
            thread_priority_set(2);
            process_priority_set(2);
            out += std::to_string(thread_priority_get());
            std::fprintf(stderr, "[%s]", out.c_str());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), HasSubstr(geteuid() == 0 ? "[1:3 1:4 1:4 1:3 1:2 1:0 1:0 2]" : "[1:3 0:3 0:3 1:3 1:2 1:0 1:0 2]"));
}

// --- Main thread and silent threads ---

TEST(MainThread, IsTheThreadThatBuiltTheGlobals)
{
    EXPECT_TRUE(is_main_thread());
    EXPECT_EQ(main_thread_id(), current_thread_id());
    bool other = true;
    std::thread([&] { other = is_main_thread(); }).join();
    EXPECT_FALSE(other);
}

TEST(SilentThreads, EnterAndLeave)
{
    EXPECT_FALSE(thread_is_silent());
    thread_silent_set(true);
    EXPECT_TRUE(thread_is_silent());
    bool other = true;
    std::thread([&] { other = thread_is_silent(); }).join();
    EXPECT_FALSE(other);
    thread_silent_set(false);
    EXPECT_FALSE(thread_is_silent());
    thread_silent_set_id(current_thread_id(), true);
    EXPECT_TRUE(thread_is_silent());
    thread_silent_set_id(current_thread_id(), false);
    EXPECT_FALSE(thread_is_silent());
}

TEST(SilentThreadsDeathTest, AWorkerStillRunningAtExitKeepsTheSet)
{
    // The process exits while a worker still enters and leaves the set and
    // looks names up in the charset index: neither may be torn down under
    // it (the sanitizer tree reports any use of a destroyed one).
    EXPECT_EXIT(
        {
            static std::atomic<int> rounds{0};
            ThreadHandle h = thread_create(
                [](void*) -> uint32_t {
                    for (;;) {
                        thread_silent_set(true);
                        (void)thread_is_silent();
                        thread_silent_set(false);
                        if (!charset_info_find("utf-8"))
                            std::_Exit(2);
                        ++rounds;
                    }
                },
                nullptr, 3, 0);
            if (!h)
                std::_Exit(3);
            while (rounds.load() < 100)
                std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SilentThreadsDeathTest, NoThreadIsSilentOnceTheProgramStopsRunning)
{
    EXPECT_EXIT(
        {
            thread_silent_set(true);
            const bool before = thread_is_silent();
            running_flag_clear();
            std::fprintf(stderr, "[%d %d]", before, thread_is_silent());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), HasSubstr("[1 0]"));
}

// --- Thread ---

std::atomic<int> g_destroyed{0};

// Waits for jobs on its first queue and answers each on its second: a
// command's text comes back with "ok:" before it; 11140 ends the run.
class EchoThread : public Thread {
public:
    ~EchoThread() override { ++g_destroyed; }

protected:
    void run() override
    {
        GenericCommand job;
        for (;;) {
            while (job_get(job)) {
                if (job.command == 11140) {
                    exit_code = 9;
                    return;
                }
                String reply;
                reply.set("ok:", 3);
                reply.append(job.text);
                reply_post_string(reply);
            }
            first_queue.wait();
        }
    }
};

// Runs until asked to stop, then lingers until let go.
class StubbornThread : public Thread {
public:
    std::atomic<bool> saw_stop{false};
    std::atomic<bool> let_go{false};
    ~StubbornThread() override { ++g_destroyed; }

protected:
    void run() override
    {
        while (!stop_is_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        saw_stop = true;
        while (!let_go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST(Thread, RunsTalksThroughItsQueuesAndIsDeletedByTheLastReference)
{
    g_destroyed = 0;
    auto* t = new EchoThread;
    EXPECT_EQ(refs(t), 1);
    ASSERT_TRUE(t->start(3));
    EXPECT_EQ(refs(t), 2);
    EXPECT_NE(t->handle_get(), nullptr);
    t->job_post_text(1, "one");
    t->job_post_int_text(2, 5, "two");
    GenericCommand reply;
    std::string replies;
    for (int n = 0; n < 2;) {
        if (t->reply_get(reply)) {
            replies += text_of(reply.text) + ";";
            EXPECT_EQ(reply.command, 1u);
            ++n;
        } else {
            t->second_queue.wait();
        }
    }
    EXPECT_EQ(replies, "ok:one;ok:two;");
    t->job_put(GenericCommand(11140));
    ASSERT_TRUE(eventually([&] { return t->finished.load(); }));
    EXPECT_EQ(t->handle_get(), nullptr);
    EXPECT_EQ(refs(t), 1);
    EXPECT_EQ(t->exit_code, 9);
    EXPECT_EQ(g_destroyed.load(), 0);
    t->release();
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(Thread, TheCreatorMayLetGoFirst)
{
    g_destroyed = 0;
    auto* t = new StubbornThread;
    ASSERT_TRUE(t->start(2));
    t->release(); // the run's reference keeps it alive
    EXPECT_EQ(g_destroyed.load(), 0);
    // The run cannot end before it is asked to stop: the object is still there.
    t->let_go = true;
    t->request_stop(); // the last look at it
    EXPECT_TRUE(eventually([] { return g_destroyed.load() == 1; }));
}

int fail_start(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(Thread, AFailedStartMarksItFinishedAndKeepsTheCount)
{
    g_destroyed = 0;
    auto* t = new EchoThread;
    const pf_thread_start_fn saved = pf_thread_start_hook_set(fail_start);
    const bool started = t->start(3);
    pf_thread_start_hook_set(saved);
    EXPECT_FALSE(started);
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(t->finished);
    EXPECT_EQ(refs(t), 1);
    EXPECT_EQ(t->handle_get(), nullptr);
    EXPECT_EQ(g_destroyed.load(), 0);
    t->release();
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(Thread, TerminateOnAThreadThatDoesNotRunChangesNothing)
{
    auto* t = new EchoThread;
    EXPECT_FALSE(t->terminate());
    EXPECT_FALSE(t->finished);
    EXPECT_FALSE(t->stop_is_requested());
    EXPECT_EQ(refs(t), 1);
    t->release();
}

TEST(Thread, TerminateStopsCooperativelyAndNothingIsFreedWhileTheRunGoesOn)
{
    g_destroyed = 0;
    auto* t = new StubbornThread;
    ASSERT_TRUE(t->start(3));
    EXPECT_TRUE(t->terminate());
    EXPECT_TRUE(t->stop_is_requested());
    EXPECT_TRUE(t->finished);
    EXPECT_EQ(t->handle_get(), nullptr);
    EXPECT_FALSE(t->terminate()); // no longer attached
    ASSERT_TRUE(eventually([&] { return t->saw_stop.load(); }));
    t->release(); // the owner goes on; the run still holds the object
    EXPECT_EQ(g_destroyed.load(), 0);
    t->let_go = true;
    EXPECT_TRUE(eventually([] { return g_destroyed.load() == 1; }));
}

// A one-way gate: closed until opened, then open for good.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> hold(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> hold(m_);
        cv_.wait(hold, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Each run (at most two) takes the next set of gates: it says it has begun,
// waits until the test lets it look whether it was asked to stop, then
// waits for the test's last word, looks again and ends.
class GatedThread : public Thread {
public:
    struct Run {
        Gate entered;
        Gate look;
        Gate looked;
        Gate end;
        std::atomic<int> saw_stop{-1};
        std::atomic<int> saw_stop_at_end{-1};
    };
    Run runs[2];
    std::atomic<int> started{0};
    ~GatedThread() override { ++g_destroyed; }

protected:
    void run() override
    {
        Run& r = runs[started++];
        r.entered.open();
        r.look.wait();
        r.saw_stop = stop_is_requested();
        r.looked.open();
        r.end.wait();
        r.saw_stop_at_end = stop_is_requested();
    }
};

GatedThread* g_restarting = nullptr;

// Stands in for the system's thread creation during a restart: the
// object's new run has been announced (on_starting) but its handle is not
// recorded yet. The first run, which terminate let go of, looks and ends
// right here.
int end_the_first_run_then_create(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    GatedThread* t = g_restarting;
    t->runs[0].look.open();
    t->runs[0].looked.wait();
    t->runs[0].end.open();
    // The creator's reference and the new run's remain once the first run is gone.
    while (refs(t) != 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pthread_create(id, attr, start, arg);
}

TEST(Thread, ARunLetGoOfKeepsItsStopAndLeavesTheNextRunAlone)
{
    // The first run ends either while the restart is under way or once the
    // second run is in place; either way it must see its stop request and
    // the second run must stay current, unfinished and not asked to stop.
    for (const bool during_restart : {true, false}) {
        SCOPED_TRACE(during_restart ? "the first run ends during the restart" : "the first run ends after it");
        g_destroyed = 0;
        auto* t = new GatedThread;
        ASSERT_TRUE(t->start(3));
        t->runs[0].entered.wait();
        ASSERT_TRUE(t->terminate());

        g_restarting = t;
        const pf_thread_start_fn saved = during_restart ? pf_thread_start_hook_set(end_the_first_run_then_create) : nullptr;
        const bool restarted = t->start(3);
        if (during_restart)
            pf_thread_start_hook_set(saved);
        ASSERT_TRUE(restarted);
        t->runs[1].entered.wait();
        const ThreadHandle second = t->handle_get();
        ASSERT_NE(second, nullptr);
        if (!during_restart) {
            t->runs[0].look.open();
            t->runs[0].looked.wait();
            t->runs[0].end.open();
            ASSERT_TRUE(eventually([&] { return refs(t) == 2; })); // the first run has let go
        }
        EXPECT_EQ(t->runs[0].saw_stop.load(), 1);
        EXPECT_EQ(t->runs[0].saw_stop_at_end.load(), 1);
        EXPECT_FALSE(t->finished);
        EXPECT_EQ(t->handle_get(), second);
        EXPECT_FALSE(t->stop_is_requested());

        t->runs[1].look.open();
        t->runs[1].looked.wait();
        EXPECT_EQ(t->runs[1].saw_stop.load(), 0);
        t->request_stop();
        t->runs[1].end.open();
        ASSERT_TRUE(eventually([&] { return t->finished.load(); }));
        EXPECT_EQ(t->runs[1].saw_stop_at_end.load(), 1);
        EXPECT_EQ(t->handle_get(), nullptr);
        EXPECT_EQ(refs(t), 1);
        t->release();
        EXPECT_EQ(g_destroyed.load(), 1);
    }
}

class ThrowingDestructorThread : public Thread {
public:
    ~ThrowingDestructorThread() noexcept(false) override { throw 1; }

protected:
    void run() override {}
};

TEST(Thread, AFaultInTheDestructorIsDropped)
{
    auto* t = new ThrowingDestructorThread;
    EXPECT_NO_THROW(t->release());
}

class BaseRunThread : public Thread {
protected:
    void run() override { Thread::run(); }
};

TEST(ThreadDeathTest, TheBaseRunEndsTheProgram)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set([](const char* m) { std::fprintf(stderr, "[%s]", m); });
            auto* t = new BaseRunThread;
            t->start(3);
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        testing::ExitedWithCode(1), HasSubstr("[Internal Fatal Error\r\nModule: kx_thread\r\nLine: 468]"));
}

class IdleThread : public Thread {
protected:
    void run() override {}
};

void test_header(const char* operation, String& out)
{
    out.append_cstr("Ostrel 21.0 \r\n");
    out.append_cstr(operation);
    out.append_cstr(" performed on today");
}

int64_t g_elapsed_seen = -1;

void test_completed(String& log, int64_t elapsed)
{
    g_elapsed_seen = elapsed;
    log.append_cstr("\r\n\r\n\r\nOperation completed: now");
}

TEST(Thread, StatusAndLogText)
{
    auto* t = new IdleThread;
    t->status_append_cstr("a");
    String b;
    b.set("b", 1);
    t->status_append(b);
    t->status_format("%d-%s-%I64d", 12, "x", -5000000000ll);
    t->status_append_strs("c", "d", "e", nullptr);
    String out;
    t->status_get(out);
    EXPECT_EQ(text_of(out), "ab12-x--5000000000cde");
    t->status_clear();
    t->status_get(out);
    EXPECT_EQ(out.length, 0);

    t->log_append("Server Test"); // no report service installed
    t->status_get(out);
    EXPECT_EQ(text_of(out), "Server Test\r\n");
    t->log_completed();
    t->status_get(out);
    EXPECT_EQ(text_of(out), "Server Test\r\n");

    t->status_clear();
    thread_report_hooks_set(test_header, test_completed);
    t->start_tick = pf_tick_count() - 1500;
    t->log_append("Server Test");
    t->log_completed();
    thread_report_hooks_set(nullptr, nullptr);
    t->status_get(out);
    EXPECT_EQ(text_of(out),
              "Ostrel 21.0 \r\nServer Test performed on today\r\n\r\n\r\n\r\nOperation completed: now");
    EXPECT_GE(g_elapsed_seen, 1500);
    EXPECT_LT(g_elapsed_seen, 60000);
    t->release();
}

TEST(Thread, JobPostFormat)
{
    auto* t = new IdleThread;
    t->job_post_format(42, "%s=%u", "count", 7u);
    GenericCommand job;
    ASSERT_TRUE(t->job_get(job));
    EXPECT_EQ(job.command, 42u);
    EXPECT_EQ(text_of(job.text), "count=7");
    t->reply_post_text(3, "r");
    ASSERT_TRUE(t->reply_get(job));
    EXPECT_EQ(job.command, 3u);
    EXPECT_FALSE(t->job_get(job));
    t->release();
}

// --- NamedMutex ---

std::string unique_name(const char* what) { return std::string("Quorvanta ") + what + " " + std::to_string(getpid()); }

TEST(NamedMutex, OwnershipBelongsToTheThread)
{
    NamedMutex empty;
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_FALSE(empty.create("", true));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(empty.acquire()); // no handle

    // first is created, owned, by a thread of its own, which lets go when told.
    const std::string name = unique_name("file_archive()");
    NamedMutex first;
    Gate created;
    Gate let_go;
    bool first_created = false;
    uint32_t first_error = 0;
    bool again = false;
    std::atomic<bool> releasing{false};
    bool released = false;
    std::thread owner([&] {
        first_created = first.create(name.c_str(), true);
        first_error = pf_last_error();
        again = first.acquire(); // owned: at once
        created.open();
        let_go.wait();
        releasing = true;
        released = first.release();
    });
    created.wait();
    EXPECT_TRUE(first_created);
    EXPECT_EQ(first_error, PF_ERROR_SUCCESS);
    EXPECT_TRUE(again);
    EXPECT_TRUE(first.is_owned());
    // This thread does not own it: it cannot let it go.
    EXPECT_FALSE(first.release());
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_OWNER);
    EXPECT_TRUE(first.is_owned());

    NamedMutex second;
    EXPECT_FALSE(second.create(name.c_str(), true));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(second.is_owned());
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_FALSE(second.release()); // holds nothing: nothing happens
    EXPECT_EQ(pf_last_error(), PF_ERROR_SUCCESS);

    NamedMutex third;
    EXPECT_TRUE(third.create(name.c_str(), false));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ALREADY_EXISTS);

    let_go.open();
    EXPECT_TRUE(second.acquire()); // waits for the owner's release
    EXPECT_TRUE(releasing);
    owner.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(first.is_owned());
    EXPECT_TRUE(second.is_owned());

    // The owner takes it again at once through another object, and lets go
    // as often; until then another thread cannot have it.
    EXPECT_TRUE(third.acquire());
    EXPECT_TRUE(third.release());
    auto other_thread_gets_it = [&] {
        bool got = false;
        std::thread([&] {
            bool existed = false;
            bool owned = false;
            pf_named_mutex* m = pf_named_mutex_create(name.c_str(), false, &existed, &owned);
            got = m && pf_named_mutex_wait(m, 0);
            if (got)
                got = pf_named_mutex_release(m);
            pf_named_mutex_close(m);
        }).join();
        return got;
    };
    EXPECT_FALSE(other_thread_gets_it());
    second.close(); // lets go first
    EXPECT_TRUE(other_thread_gets_it());
    third.close();
    first.close();

    // Once every handle is closed, the next creator owns it again.
    NamedMutex fresh;
    EXPECT_TRUE(fresh.create(name.c_str(), true));
    EXPECT_EQ(pf_last_error(), PF_ERROR_SUCCESS);
}

// Two processes: the child creates the mutex with ownership; the parent
// then finds it existing, waits for the child's release, and later takes
// over a mutex whose owner died.
TEST(NamedMutex, TwoProcesses)
{
    const std::string name = unique_name("single instance");
    int to_child[2];
    int to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        NamedMutex m;
        const bool created = m.create(name.c_str(), true);
        c = created ? 'c' : 'x';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1); // release now
        m.release();
        c = 'r';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1); // own it again, then die holding it
        c = m.acquire() ? 'a' : 'x';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    ASSERT_EQ(c, 'c');

    NamedMutex m;
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_FALSE(m.create(name.c_str(), true));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(m.is_owned());
    c = 'g';
    ASSERT_EQ(write(to_child[1], &c, 1), 1);
    EXPECT_TRUE(m.acquire());
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(c, 'r');
    m.release();

    ASSERT_EQ(write(to_child[1], &c, 1), 1);
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(c, 'a'); // the child owns it again
    ASSERT_EQ(write(to_child[1], &c, 1), 1); // and dies holding it
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(m.acquire()); // abandoned: acquired
    EXPECT_TRUE(m.is_owned());
    m.close();
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]})
        close(fd);
}

// --- Atomic counters ---

TEST(Interlocked, CountersAndTheirResults)
{
    int32_t n = 5;
    EXPECT_EQ(interlocked_increment(n), 6);
    EXPECT_EQ(interlocked_decrement(n), 5);
    EXPECT_EQ(interlocked_exchange_add(n, 10), 5);
    EXPECT_EQ(n, 15);
    n = INT32_MAX;
    EXPECT_EQ(interlocked_increment(n), INT32_MIN); // wraps, no overflow
    EXPECT_EQ(interlocked_decrement(n), INT32_MAX);

    int32_t shared = 0;
    std::thread a([&] {
        for (int i = 0; i < 100000; ++i)
            interlocked_increment(shared);
    });
    std::thread b([&] {
        for (int i = 0; i < 100000; ++i)
            interlocked_exchange_add(shared, 2);
    });
    a.join();
    b.join();
    EXPECT_EQ(shared, 300000);
}

} // namespace
