// The sub-folders of a folder by their own bytes: what counts as a folder
// (links to folders do, files, FIFOs, links to files and dangling links do
// not), names that are not UTF-8, and folders that cannot be listed.

#include "platform/fs/pf_subfolders.h"

#include "platform/runtime/pf_error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Gives each test an empty folder of its own, under TMPDIR when that is an absolute path and under
// /tmp otherwise.
class Subfolders : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        const char* t = std::getenv("TMPDIR");
        dir = std::string(t && t[0] == '/' ? t : "/tmp") + "/pfsubXXXXXX";
        // mkdtemp replaces the six X characters in place, so dir holds the real name from here on.
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
};

TEST_F(Subfolders, OnlyFoldersAndLinksToFoldersWithTheirOwnBytes)
{
    // On POSIX a name may hold any byte except a slash and zero, so the backslash and newline must
    // come back unchanged, as must the bytes that are not UTF-8.
    for (const char* d : {"plain", ".hidden", "bad\xFF\xFE", "new\nline", "back\\slash"})
        ASSERT_EQ(mkdir((dir + "/" + d).c_str(), 0700), 0) << d;
    std::ofstream(dir + "/file") << "x";
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    // Relative link targets resolve from the folder holding the link, so they need no prefix.
    ASSERT_EQ(symlink("plain", (dir + "/to-folder").c_str()), 0);
    ASSERT_EQ(symlink("file", (dir + "/to-file").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("fifo", (dir + "/to-fifo").c_str()), 0);

    // The entry already present shows that listing appends to the vector instead of clearing it.
    std::vector<std::string> names{"kept"};
    ASSERT_TRUE(pf_subfolders_list(dir.c_str(), names));
    // Directory order is unspecified, so both sides are compared sorted.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "back\\slash", "bad\xFF\xFE", "kept", "new\nline", "plain",
                                               "to-folder"}));
    EXPECT_TRUE(pf_is_folder((dir + "/to-folder").c_str()));
    EXPECT_FALSE(pf_is_folder((dir + "/fifo").c_str()));
    EXPECT_FALSE(pf_is_folder(""));
}

TEST_F(Subfolders, WhatCannotBeListedIsRefusedAndTheListKept)
{
    std::ofstream(dir + "/file") << "x";
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint32_t error;
    };
    const std::vector<Case> cases = {
        {dir + "/missing", PF_ERROR_PATH_NOT_FOUND},
        {dir + "/file", PF_ERROR_PATH_NOT_FOUND},
        {dir + "/fifo", PF_ERROR_PATH_NOT_FOUND}, // refused unopened: no block
        {"", PF_ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // A fresh list for each case: a failed call must leave its one entry untouched, with
        // nothing added or removed.
        std::vector<std::string> names{"kept"};
        EXPECT_FALSE(pf_subfolders_list(c.path.c_str(), names)) << c.path;
        EXPECT_EQ(pf_last_error(), c.error) << c.path;
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
    }
    // Root bypasses permission bits and could list a folder of mode 0, so the denial can only be
    // observed as an ordinary user.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir((dir + "/locked").c_str(), 0), 0);
        std::vector<std::string> names;
        EXPECT_FALSE(pf_subfolders_list((dir + "/locked").c_str(), names));
        EXPECT_EQ(pf_last_error(), uint32_t(PF_ERROR_ACCESS_DENIED));
        (void)chmod((dir + "/locked").c_str(), 0700);
    }
}

} // namespace
