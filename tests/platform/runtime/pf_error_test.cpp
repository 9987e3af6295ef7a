/*
 * Checks how system error numbers become Windows-style codes, how codes become text, and how the
 * last error is kept. text_of() is the common way to the texts and checks on each call that the
 * returned length fits the string written.
 */
#include "platform/runtime/pf_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

using namespace kx;

namespace {

std::string text_of(uint32_t code)
{
    char buf[512];
    size_t n = pf_error_text(code, buf, sizeof buf);
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
}

TEST(PfError, ErrnoMapsToTheWindowsNumbersTheProgramTestsFor)
{
    // Several errno values may share one code: EACCES and EPERM both give 5.
    static const struct {
        int err;
        uint32_t code;
    } rows[] = {
        {0, 0},        {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},   {EPERM, 5},     {EBADF, 6},
        {ENOMEM, 8},   {EXDEV, 17},   {EROFS, 19},   {EINVAL, 87},  {ENOSPC, 112},  {ENOSYS, 120},
        {ENOTEMPTY, 145}, {EBUSY, 170}, {EEXIST, 183}, {ENAMETOOLONG, 206},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.err);
        EXPECT_EQ(pf_error_from_errno(row.err), row.code);
    }
}

TEST(PfError, UnmappedErrnoKeepsItsOwnTextBehindTheApplicationBit)
{
    const uint32_t code = pf_error_from_errno(ECONNREFUSED);
    // The flag marks the rest as a plain errno value, so the text can still be found from the
    // code.
    EXPECT_EQ(code, pf_errno_code_flag | ECONNREFUSED);
    EXPECT_EQ(text_of(code), std::strerror(ECONNREFUSED));
}

TEST(PfError, TextsAreFixedSentencesAndEmptyWhenUnknown)
{
    EXPECT_EQ(text_of(0), "");
    EXPECT_EQ(text_of(2), "The file cannot be found.");
    EXPECT_EQ(text_of(32), "The file is being used by another process.");
    EXPECT_EQ(text_of(0x8000FFFF), "An unexpected failure occurred.");
    EXPECT_EQ(text_of(99999), "");
    for (uint32_t code : {2u, 5u, 87u, 123u, 1781u}) {
        std::string t = text_of(code);
        ASSERT_FALSE(t.empty()) << code;
        EXPECT_NE(t.back(), '\n') << code;
    }
}

TEST(PfError, TextIsCutToTheBufferAndTerminated)
{
    // Room for five characters and the NUL. The answer is 5, the length written, not that of the
    // whole sentence.
    char buf[6];
    EXPECT_EQ(pf_error_text(2, buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "The f");
}

TEST(PfError, LastErrorBelongsToTheThread)
{
    pf_last_error_set(PF_ERROR_SHARING_VIOLATION);
    // Starts at 1, so the 0 below must come from the new thread, whose last error is still unset.
    uint32_t seen = 1;
    std::thread([&] { seen = pf_last_error(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_SHARING_VIOLATION);
    errno = EACCES;
    // One call translates errno, stores the result as the last error and returns it.
    EXPECT_EQ(pf_last_error_from_errno(), 5u);
    EXPECT_EQ(pf_last_error(), 5u);
}

} // namespace
