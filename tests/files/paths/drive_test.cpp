#include "files/paths/kx_drive.h"
#include "platform/fs/pf_drive.h"

#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

using namespace path_test;

namespace {

void write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A fake /sys with a fixed disk sda (partition sda2) and a USB stick sdb
// (partition sdb1), and a mount table that mounts them into the home.
class DriveTest : public TempHome {
protected:
    std::string base;
    void SetUp() override
    {
        TempHome::SetUp();
        char real[PATH_MAX];
        ASSERT_NE(::realpath(root.c_str(), real), nullptr);
        base = real;
        ASSERT_EQ(std::system(("mkdir -p '" + base + "/sys/block/sda/sda2' '" + base + "/sys/block/sdb/sdb1' '" +
                               base + "/stick/inner' '" + base + "/with space' '" + base + "/fixed'")
                                  .c_str()),
                  0);
        write_file(base + "/sys/block/sda/removable", "0\n");
        write_file(base + "/sys/block/sdb/removable", "1\n");
        write_file(base + "/mountinfo",
                   "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                   "30 22 8:17 / " + base + "/stick rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
                   "31 30 0:40 / " + base + "/stick/inner rw - tmpfs tmpfs rw\n"
                   "32 22 8:16 / " + base + "/with\\040space rw - vfat /dev/sdb rw\n"
                   "33 22 0:50 / " + base + "/fixed rw - nfs server:/export rw\n");
        pf_drive_roots_set((base + "/sys").c_str(), (base + "/mountinfo").c_str());
    }
    void TearDown() override
    {
        pf_drive_roots_set(nullptr, nullptr);
        TempHome::TearDown();
    }
};

TEST_F(DriveTest, RemovableByMountAndSysBlock)
{
    struct Row {
        const char* path;
        bool removable;
    };
    static const Row rows[] = {
        {"/stick", true},               // a partition of a removable disk
        {"/stick/file.txt", true},      // a file (even a missing one) below the mount
        {"/stick/inner", false},        // a tmpfs mounted over a part of the stick
        {"/with space/x", true},        // an escaped mount point, the whole disk mounted
        {"/fixed", false},              // a network mount
        {"/sticky", false},             // a name that only starts like the mount point
        {"", false},                    // the root file system on the fixed disk
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const std::string p = base + r.path;
        EXPECT_EQ(pf_drive_path_is_removable(p.c_str()), r.removable);
        EXPECT_EQ(drive_path_is_removable_w(sw(p)), r.removable);
    }
}

TEST_F(DriveTest, MissingSysOrMountTableIsNotRemovable)
{
    pf_drive_roots_set((base + "/nowhere").c_str(), (base + "/mountinfo").c_str());
    EXPECT_FALSE(pf_drive_path_is_removable((base + "/stick").c_str()));
    pf_drive_roots_set((base + "/sys").c_str(), (base + "/no-mountinfo").c_str());
    EXPECT_FALSE(pf_drive_path_is_removable((base + "/stick").c_str()));
    EXPECT_FALSE(pf_drive_path_is_removable(""));
    EXPECT_FALSE(pf_drive_path_is_removable(nullptr));
}

TEST(Drive, NoDriveLettersHere)
{
    for (char c : {'A', 'C', 'E', 'z', '1'}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(drive_exists(c));
        EXPECT_EQ(drive_kind(c), 0);
        EXPECT_FALSE(drive_is_removable(c));
    }
    EXPECT_EQ(program_drive_letter(), 0);
    Vector<char> letters;
    drive_letters_list(letters);
    EXPECT_EQ(letters.count, 0);
}

TEST(Drive, ProgramFolderAndName)
{
    const std::string folder = t8(app_folder());
    const std::u16string name = tw(app_file_name_w());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    EXPECT_EQ(name, u"files_tests");
    EXPECT_EQ(t8(app_path("x.ini")), folder + "/x.ini");
    EXPECT_EQ(tw(app_folder_w()), u16(folder));
}

} // namespace
