#include "platform/runtime/pf_error.h"
#include "platform/security/pf_security.h"
#include "tests/support/test_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace kx {
namespace {

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

TEST(PfSecurity, CredentialsAreTheProcesssEffectiveOnes)
{
    PfCredentials c;
    pf_credentials(c);
    EXPECT_EQ(c.uid, geteuid());
    EXPECT_EQ(c.gid, getegid());
    EXPECT_EQ(pf_process_user(), geteuid());
    EXPECT_LE(c.group_count, PF_GROUPS_MAX);
}

TEST(PfSecurity, PrivilegesAreKnownByTheirWindowsNames)
{
    EXPECT_GE(pf_privilege_held("SeTakeOwnershipPrivilege"), 0);
    EXPECT_GE(pf_privilege_held("SeRestorePrivilege"), 0);
    pf_last_error_set(0);
    EXPECT_EQ(pf_privilege_held("SeNoSuchPrivilege"), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_SUCH_PRIVILEGE);
    EXPECT_EQ(pf_privilege_held(nullptr), -1);
}

TEST(PfSecurity, OwnerAccessNeverReachesGroupOrOthers)
{
    const std::string dir = test_world::temp_folder("pfsec");
    ASSERT_FALSE(dir.empty());
    struct Case {
        bool folder;
        mode_t before;
        uint32_t rwx;
        mode_t after;
    };
    const Case cases[] = {
        {false, 0644, 6, 0600},   {false, 0777, 6, 0700}, // a file keeps its execute bit
        {false, 0600, 7, 0600},                           // and never gains one
        {false, 0077, 6, 0600},   {false, 0644, 4, 0400},   {false, 0666, 0, 0000},
        {true, 0755, 7, 0700},    {true, 0777, 5, 0500},    {true, 01777, 7, 01700}, // the sticky bit stays
        {true, 0000, 7, 0700},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "/o" + std::to_string(n++);
        if (c.folder) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else {
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        EXPECT_EQ(pf_object_owner_access_set(path.c_str(), c.rwx), 0u) << path;
        EXPECT_EQ(mode_of(path), c.after) << std::oct << c.before << " rwx " << c.rwx;
        PfObjectMode m;
        EXPECT_EQ(pf_object_mode(path.c_str(), m), 0u);
        EXPECT_EQ(m.mode, c.after);
        EXPECT_EQ(m.folder, c.folder);
        EXPECT_EQ(m.owner, geteuid());
    }
}

TEST(PfSecurity, LinksAreFollowedToTheObject)
{
    const std::string dir = test_world::temp_folder("pfsec");
    const std::string file = dir + "/f";
    const std::string link = dir + "/l";
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(pf_object_owner_access_set(link.c_str(), 6), 0u);
    EXPECT_EQ(mode_of(file), 0600);
}

TEST(PfSecurity, MissingObjectsAndOtherUsersObjects)
{
    const std::string dir = test_world::temp_folder("pfsec");
    PfObjectMode m;
    EXPECT_EQ(pf_object_mode((dir + "/none").c_str(), m), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf_object_owner_access_set((dir + "/none").c_str(), 6), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf_object_owner_access_set((dir + "/no/none").c_str(), 6), PF_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(pf_object_owner_access_set("", 6), PF_ERROR_INVALID_NAME);

    // Someone else's file is refused and left as it was, root's process
    // included.
    std::string other;
    if (geteuid() == 0) {
        other = dir + "/theirs";
        const int fd = open(other.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    } else {
        other = "/";
    }
    const mode_t before = mode_of(other);
    EXPECT_EQ(pf_object_owner_access_set(other.c_str(), 7), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(mode_of(other), before);
}

} // namespace
} // namespace kx
