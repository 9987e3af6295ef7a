/*
 * Exercises path conversion, per-user folder lookup, private-folder checks and file identity
 * against real directories. The folder tests share a fixture that saves four environment
 * variables, points HOME and TMPDIR into a fresh root, and puts the old values back at the end.
 * Because the environment belongs to the whole process, these tests cannot overlap in threads.
 * Several tests prepare the expected base path themselves before or between calls, so the order of
 * steps inside each test matters.
 */
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path.h"
#include "platform/runtime/pf_error.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace kx;

namespace {

TEST(PfPath, NativeNames)
{
    char out[64];
    // Mixes both separators with characters of different lengths. The 17 UTF-16 units become 20
    // bytes: the accented letter goes from one unit to two bytes, the last character from a
    // surrogate pair to four.
    const std::u16string in = u"C:\\data/M\u00FCller\\\U0001F4E7";
    const size_t n = pf_path_to_native(in.data(), in.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), "C:/data/M\xC3\xBCller/\xF0\x9F\x93\xA7");
    char16_t back[64];
    const size_t units = pf_path_from_native(out, n, back, 64);
    // The way back is not an exact inverse: separators stay forward slashes.
    EXPECT_EQ(std::u16string(back, units), u"C:/data/M\u00FCller/\U0001F4E7");
    // 0xFF never occurs in UTF-8, so it turns into one replacement character and the result has
    // two units.
    const size_t bad = pf_path_from_native("a\xFF", 2, back, 64);
    EXPECT_EQ(std::u16string(back, bad), u"a\uFFFD");
}

class PfFolders : public ::testing::Test {
protected:
    std::string root;
    // The places come from the environment: each test gets its own and the
    // process's own comes back afterwards.
    static constexpr const char* k_variables[] = {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::string saved[4];
    // An empty saved string could mean unset or set to nothing; this flag tells TearDown whether
    // to set or unset.
    bool was_set[4] = {};

    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            if (const char* v = std::getenv(k_variables[i])) {
                // Copied at once, since the setenv calls below may invalidate the pointer getenv
                // returned.
                saved[i] = v;
                was_set[i] = true;
            }
        root = test_world::temp_folder("ostrel-pf-");
        ASSERT_FALSE(root.empty());
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
        // With both XDG variables gone, the lookups must fall back to places under HOME.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        // Access is restored first because rm cannot empty a folder its owner may not read or
        // write.
        if (std::system(("chmod -R u+rwx '" + root + "'; rm -rf '" + root + "'").c_str()) != 0)
            ADD_FAILURE();
        for (int i = 0; i < 4; ++i) {
            if (was_set[i])
                setenv(k_variables[i], saved[i].c_str(), 1);
            else
                unsetenv(k_variables[i]);
        }
    }
    // Must match the name the library builds, including the effective user id, or the tests would
    // tamper with the wrong folder.
    std::string temp_base() const { return root + "/korvex-" + std::to_string(geteuid()); }
};

TEST_F(PfFolders, XdgPlaces)
{
    char out[4096];
    ASSERT_GT(pf_folder_home(out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), root + "/home");
    EXPECT_GT(pf_folder_config(out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), root + "/home/.config");
    EXPECT_GT(pf_folder_data(out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), root + "/home/.local/share");
    // The trailing slash must be dropped from the result.
    setenv("XDG_CONFIG_HOME", (root + "/cfg/").c_str(), 1);
    // A relative value is ignored, so the data folder stays at its default under HOME.
    setenv("XDG_DATA_HOME", "not/absolute", 1);
    EXPECT_GT(pf_folder_config(out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), root + "/cfg");
    EXPECT_GT(pf_folder_data(out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), root + "/home/.local/share");
    // Too small for the path: the call must return 0 and leave an empty string, not a cut-off
    // path.
    char tiny[4];
    EXPECT_EQ(pf_folder_config(tiny, sizeof tiny), 0u);
    EXPECT_EQ(tiny[0], 0);
}

TEST_F(PfFolders, TemporaryFolderIsPrivate)
{
    char out[4096];
    const size_t n = pf_folder_temp(out, sizeof out);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(out, n), temp_base() + "/temp");
    struct stat st;
    // lstat does not follow links, so a link to a folder would fail the next check.
    ASSERT_EQ(lstat(out, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Asking again finds the same folder.
    EXPECT_EQ(pf_folder_temp(out, sizeof out), n);
    // A folder that lets others in is refused, not used.
    ASSERT_EQ(chmod(temp_base().c_str(), 0777), 0);
    // Only the parent was loosened; the inner folder is still 0700, so the check has to cover the
    // parent too.
    EXPECT_EQ(pf_folder_temp(out, sizeof out), 0u);
    EXPECT_EQ(out[0], 0);
}

TEST_F(PfFolders, TemporaryFolderRefusesALink)
{
    // The target is itself private and owned by the user, leaving the link as the only ground for
    // refusal.
    ASSERT_EQ(mkdir((root + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((root + "/elsewhere").c_str(), temp_base().c_str()), 0);
    char out[4096];
    EXPECT_EQ(pf_folder_temp(out, sizeof out), 0u);
}

TEST_F(PfFolders, PrivateFolderIsTheUsersOwnAndClosedToOthers)
{
    ASSERT_EQ(mkdir((root + "/open").c_str(), 0700), 0);
    // chmod sets exactly 0750, whereas a mode given to mkdir is reduced by the umask.
    ASSERT_EQ(chmod((root + "/open").c_str(), 0750), 0);
    ASSERT_EQ(mkdir((root + "/kept").c_str(), 0700), 0);
    ASSERT_EQ(symlink((root + "/kept").c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(close(open((root + "/file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    static const struct {
        const char* name;
        bool ok;
        uint32_t error;
    } rows[] = {
        {"/made", true, PF_ERROR_SUCCESS},
        {"/kept", true, PF_ERROR_SUCCESS},
        {"/open", false, PF_ERROR_ACCESS_DENIED},
        {"/link", false, PF_ERROR_ACCESS_DENIED},
        {"/file", false, PF_ERROR_ACCESS_DENIED},
        {"/missing/made", false, PF_ERROR_FILE_NOT_FOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so an error left by the previous row cannot be mistaken for this
        // one's.
        pf_last_error_set(PF_ERROR_SUCCESS);
        EXPECT_EQ(pf_private_folder((root + row.name).c_str()), row.ok);
        EXPECT_EQ(pf_last_error(), row.error);
    }
    struct stat st;
    ASSERT_EQ(lstat((root + "/made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PfFolders, SameFileAndCurrentFolder)
{
    const std::string a = root + "/a", b = root + "/A";
    // Needs a case-sensitive file system; elsewhere the second mkdir would fail because the name
    // exists.
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    EXPECT_TRUE(pf_path_same_file(a.c_str(), (root + "/./a").c_str()));
    EXPECT_FALSE(pf_path_same_file(a.c_str(), b.c_str()));
    EXPECT_FALSE(pf_path_same_file(a.c_str(), (root + "/missing").c_str()));
    EXPECT_TRUE(pf_path_exists(a.c_str()));
    EXPECT_FALSE(pf_path_exists((root + "/missing").c_str()));
    char cwd[4096];
    ASSERT_GT(pf_path_current_folder(cwd, sizeof cwd), 0u);
    char tiny[2];
    EXPECT_EQ(pf_path_current_folder(tiny, sizeof tiny), 0u);
}

} // namespace
