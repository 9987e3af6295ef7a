#include "platform/fs/pf_fd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace kx;

namespace {

std::atomic<int> g_signals{0};

void count_signal(int) { g_signals.fetch_add(1, std::memory_order_relaxed); }

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return s;
}

TEST(PfWriteAll, GoesOnAfterInterruptedAndShortWrites)
{
    // A handler without SA_RESTART makes a pipe write that waits for the
    // reader return early: with the part written so far, or with EINTR when
    // nothing was.
    struct sigaction sa = {}, old = {};
    sa.sa_handler = count_signal;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string data = pattern(4 << 20);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    });
    std::atomic<bool> finished{false};
    const pthread_t writer = pthread_self();
    g_signals = 0;
    std::thread signaller([&] {
        while (!finished) {
            pthread_kill(writer, SIGUSR1);
            sched_yield();
        }
    });
    size_t written = 0;
    const bool ok = pf_write_all(fds[1], data.data(), data.size(), &written);
    finished = true;
    signaller.join();
    close(fds[1]);
    reader.join();
    close(fds[0]);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(got == data) << got.size() << " bytes arrived";
    EXPECT_GT(g_signals.load(), 0);
}

TEST(PfWriteAll, FailureKeepsErrnoAndTellsWhatWasWritten)
{
    size_t written = 99;
    errno = 0;
    EXPECT_FALSE(pf_write_all(-1, "x", 1, &written));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(written, 0u);

    // A file size limit stops the writes part of the way: the first write
    // is cut short at the limit, the next one fails.
    const int fd = memfd_create("kx-fd-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string data = pattern(5000);
    errno = 0;
    const bool ok = pf_write_all(fd, data.data(), data.size(), &written);
    const int err = errno;
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    close(fd);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(written, 1000u);
}

// The seam that makes writes fail: from the chosen operation on (stop),
// only there (once), or on writes that would make a file longer (full).
TEST(PfWriteFault, ModesFailTheChosenOperations)
{
    const int fd = memfd_create("kx-fault-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    size_t written = 99;

    pf_write_fault_set(1, ENOSPC, PF_FAULT_STOP);
    EXPECT_TRUE(pf_write_all(fd, "abcd", 4, &written));
    errno = 0;
    EXPECT_FALSE(pf_write_all(fd, "efgh", 4, &written));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(pf_fsync(fd));
    EXPECT_FALSE(pf_write_all(fd, "ijkl", 4, &written));
    EXPECT_EQ(pf_write_fault_count(), 4);

    pf_write_fault_set(1, EIO, PF_FAULT_ONCE);
    EXPECT_TRUE(pf_fsync(fd));
    errno = 0;
    EXPECT_FALSE(pf_write_all(fd, "efgh", 4, &written));
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(pf_write_all(fd, "ijkl", 4, &written));
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 8);

    // Full: inside the file writes go on; a longer write keeps what stays
    // inside and half of the rest.
    pf_write_fault_set(0, ENOSPC, PF_FAULT_FULL);
    ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
    EXPECT_TRUE(pf_write_all(fd, "XY", 2, &written));
    ASSERT_EQ(lseek(fd, 6, SEEK_SET), 6);
    EXPECT_FALSE(pf_write_all(fd, "0123456789", 10, &written));
    EXPECT_EQ(written, 6u); // 2 inside, 4 of the 8 beyond
    EXPECT_TRUE(pf_fsync(fd));
    pf_write_fault_clear();
    char back[16] = {};
    ASSERT_EQ(pread(fd, back, sizeof back, 0), 12);
    EXPECT_EQ(std::string(back, 12), "abXYij012345");

    // Disarmed, every operation still counts.
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    EXPECT_TRUE(pf_write_all(fd, "z", 1));
    EXPECT_TRUE(pf_fsync(fd));
    EXPECT_EQ(pf_write_fault_count(), 2);
    close(fd);
}

// Writes at an offset leave the descriptor's position alone, extend the
// file when they pass its end, and count as faults as plain writes do, a
// full disk judged at the offset written.
TEST(PfWriteFault, WritesAtAnOffsetCountAndFillAsWritesDo)
{
    const int fd = memfd_create("kx-fault-at-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    size_t written = 99;
    ASSERT_TRUE(pf_write_all(fd, "abcdefgh", 8));
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    EXPECT_TRUE(pf_write_all_at(fd, "XY", 2, 6, &written));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(pf_write_all_at(fd, "Z", 1, 10, &written)) << "past the end: the file grows";
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3) << "the position stays";

    pf_write_fault_set(1, ENOSPC, PF_FAULT_STOP);
    EXPECT_TRUE(pf_write_all_at(fd, "1", 1, 0));
    errno = 0;
    EXPECT_FALSE(pf_write_all_at(fd, "2", 1, 1, &written));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(pf_write_fault_count(), 2);

    // Full: judged where the write lands, not where the position stands
    // (at 3, inside the file).
    pf_write_fault_set(0, ENOSPC, PF_FAULT_FULL);
    EXPECT_TRUE(pf_write_all_at(fd, "ab", 2, 4, &written)) << "inside";
    EXPECT_FALSE(pf_write_all_at(fd, "0123456789", 10, 9, &written));
    EXPECT_EQ(written, 6u); // 2 inside, 4 of the 8 beyond
    pf_write_fault_clear();
    char back[32] = {};
    ASSERT_EQ(pread(fd, back, sizeof back, 0), 15);
    EXPECT_EQ(std::string(back, 15), std::string("1bcdabXY\0" "012345", 15));
    close(fd);
}

} // namespace
