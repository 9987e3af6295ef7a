#include "client/data_folder.h"

#include "client/mailbox.h"
#include "core/runtime/kx_product.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"
#include "platform/fs/pf_drive.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

// A fake /sys and mount table in which <root>/stick is a USB stick's
// partition and the rest lies on a fixed disk.
class FakeDrives {
public:
    explicit FakeDrives(const std::string& root)
    {
        char real[PATH_MAX];
        base = ::realpath(root.c_str(), real) ? real : root;
        (void)std::system(("mkdir -p '" + base + "/sys/block/sda/sda2' '" + base + "/sys/block/sdb/sdb1' '" + base +
                           "/stick/app' '" + base + "/fixed/app'")
                              .c_str());
        bytes_put(base + "/sys/block/sda/removable", "0\n");
        bytes_put(base + "/sys/block/sdb/removable", "1\n");
        bytes_put(base + "/mountinfo", "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                                       "30 22 8:17 / " + base + "/stick rw,nosuid shared:5 - vfat /dev/sdb1 rw\n");
        pf_drive_roots_set((base + "/sys").c_str(), (base + "/mountinfo").c_str());
    }
    ~FakeDrives() { pf_drive_roots_set(nullptr, nullptr); }
    FakeDrives(const FakeDrives&) = delete;
    FakeDrives& operator=(const FakeDrives&) = delete;
    std::string base;
};

// Saves one value into a record store the way the client's files are
// saved (with backups).
bool save_value(const std::string& path, int v)
{
    GlobFile g;
    g.backups = 1;
    if (!g.open_record(path.c_str(), false, 0))
        return false;
    Var x(v);
    const bool ok = g.value("V", x) && g.commit();
    return g.close() && ok;
}

TEST(DataFolder, InTheUsersDataFolderChosenOnce)
{
    ClientWorld world;
    EXPECT_FALSE(client_portable_mode_detect());
    EXPECT_EQ(text(client_data_folder()), world.client);
    EXPECT_EQ(text(client_data_folder_w()), text(string_test::make_w(string_test::widen(world.client))));
    EXPECT_EQ(text(client_data_path("x.dat")), world.client + "/x.dat");
    EXPECT_EQ(text(client_settings_path()), world.client + "/client.dat");
    EXPECT_EQ(text(client_temp_folder()), world.client + "/Temporary Files");
    EXPECT_EQ(text(client_temp_folder_w()), text(string_test::make_w(string_test::widen(world.client + "/Temporary Files"))));
    // Kept for the process, whatever the environment says later.
    setenv("XDG_DATA_HOME", (world.root + "/elsewhere").c_str(), 1);
    EXPECT_EQ(text(client_data_folder()), world.client);
}

// Portable mode under a fake drive probe: the program on a stick keeps its
// data in "Main" beside itself, and its saves make no backups there.
TEST(DataFolder, PortableModeFromTheDriveProbe)
{
    ClientWorld world;
    FakeDrives drives(world.root);
    struct Row {
        const char* note;
        const char* program;
        bool portable;
        const char* data; // below the fake root; null: the user's data folder
    };
    const Row rows[] = {
        {"on the stick", "/stick/app", true, "/stick/app/Main"},
        {"on the fixed disk", "/fixed/app", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ClientWorld::forget();
        client_program_folder_set((drives.base + row.program).c_str());
        EXPECT_EQ(client_portable_mode_detect(), row.portable);
        EXPECT_EQ(product_info.portable, row.portable ? 1 : 0);
        const std::string data = row.data ? drives.base + row.data : world.client;
        EXPECT_EQ(text(client_data_folder()), data);
        EXPECT_EQ(text(app_audio_folder()), drives.base + row.program + "/Audio");
        EXPECT_EQ(text(app_smilies_folder()), drives.base + row.program + "/Smilies");
        ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
        const std::string file = data + "/client.dat";
        ASSERT_TRUE(save_value(file, 1));
        ASSERT_TRUE(save_value(file, 2));
        EXPECT_EQ(exists(file + ".bk1"), !row.portable);
    }
}

// Loading never makes a file; saving does.
TEST(DataFolder, RecordStoreLoadingMakesNothing)
{
    ClientWorld world;
    const std::string file = world.root + "/propdlg.dat";
    GlobFile g;
    EXPECT_FALSE(g.open_record(file.c_str(), true, 0));
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(save_value(file, 7));
    EXPECT_TRUE(exists(file));
    GlobFile l;
    ASSERT_TRUE(l.open_record(file.c_str(), true, 0));
    Var v;
    EXPECT_TRUE(l.value("V", v));
    EXPECT_EQ(v.as_int(), 7);
    EXPECT_TRUE(l.close());
}

TEST(DataFolder, FolderNames)
{
    struct Row {
        const char* name;
        bool valid;
    };
    const Row rows[] = {
        {"Work 2024", true},   {"a:b", false},      {"   ", false},   {"", false},     {" \t\r\n", false},
        {"x\\y", false},       {"x/y", false},      {"\"q\"", false}, {"a;b", false},  {"<a>", false},
        {"why?", false},       {"*", false},        {" lead", true},  {"dot.ted", true}, {"Ünïcode", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(folder_name_is_valid(row.name), row.valid);
    }
    EXPECT_FALSE(folder_name_is_valid(nullptr));
}

class MailboxFilesDeleteTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox box;
    std::string root;

    void SetUp() override
    {
        root = world.client + "/Box";
        box.name = make("Box");
        box.folder_set(make(root));
        box.stock_folders_add();
        String work = make("Work");
        MailboxControl* user = box.folder_add(work);
        ASSERT_NE(user, nullptr);
        MailboxControl* sub = user->subfolders.add_new();
        sub->name = make("Sub");
        sub->kind = FOLDER_KIND_NESTED;
        sub->parent = user;
        sub->folder_set(make(root + "/Folder7/Sub"));
        box.folders.at(0)->folder_set(make(root));
        for (const char* d : {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine", "/Folder7", "/Folder7/Sub"})
            for (const char* f : {"email summaries.dat", "EM000001.eml", "old.MSG", "propdlg.dat", "notes.txt"}) {
                ASSERT_EQ(std::system(("mkdir -p '" + root + d + "'").c_str()), 0);
                bytes_put(root + d + "/" + f, "x");
            }
        for (const char* f : {"mailbox.dat", "mailbox.dat.bk1", "mailbox.dat.bk12", "mailbox.dat.bk25"})
            bytes_put(root + "/" + f, "x");
    }
};

TEST_F(MailboxFilesDeleteTest, WhatGoesWithEachFlag)
{
    // Without messages the message files stay, and with them the folders.
    mailbox_files_delete(&box, false, false);
    EXPECT_FALSE(exists(root + "/Trash/email summaries.dat"));
    EXPECT_FALSE(exists(root + "/Folder7/Sub/email summaries.dat"));
    EXPECT_TRUE(exists(root + "/Trash/EM000001.eml"));
    EXPECT_TRUE(exists(root + "/Trash/propdlg.dat"));
    EXPECT_TRUE(exists(root + "/mailbox.dat"));
    // With the messages and the settings only the other files stay.
    mailbox_files_delete(&box, true, true);
    for (const char* d : {"", "/Trash", "/Folder7/Sub"}) {
        SCOPED_TRACE(d);
        EXPECT_FALSE(exists(root + d + "/EM000001.eml"));
        EXPECT_FALSE(exists(root + d + "/old.MSG"));
        EXPECT_FALSE(exists(root + d + "/propdlg.dat"));
        EXPECT_TRUE(exists(root + d + "/notes.txt"));
    }
    for (const char* f : {"mailbox.dat", "mailbox.dat.bk1", "mailbox.dat.bk12", "mailbox.dat.bk25"})
        EXPECT_FALSE(exists(root + "/" + f)) << f;
    // Emptied, a folder goes too.
    for (const char* d : {"", "/Trash", "/Folder7/Sub", "/Folder7"})
        (void)std::remove((root + d + "/notes.txt").c_str());
    mailbox_files_delete(&box, true, true);
    EXPECT_FALSE(exists(root + "/Folder7"));
    EXPECT_FALSE(exists(root + "/Trash"));
    EXPECT_TRUE(exists(root + "/Spam/notes.txt"));
}

// Folders are kept relative to the data folder when they lie inside it,
// without a trailing separator, and made absolute again against it.
TEST(DataFolder, RelativeFolders)
{
    ClientWorld world;
    struct Row {
        std::string given, kept, absolute;
    };
    const Row rows[] = {
        {world.client + "/Box", "Box", world.client + "/Box"},
        {world.client + "/Box/Folder7/", "Box/Folder7", world.client + "/Box/Folder7"},
        {world.client + "/Box\\", "Box", world.client + "/Box"},
        {world.root + "/elsewhere/y/", world.root + "/elsewhere/y", world.root + "/elsewhere/y"},
        {"Box", "Box", world.client + "/Box"},
        {world.client, world.client, world.client}, // the data folder itself stays a folder
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        Mailbox m;
        m.folder_set(make(row.given));
        EXPECT_EQ(text(m.folder), row.kept);
        EXPECT_EQ(text(m.folder_absolute()), row.absolute);
    }
    // Without a folder there is no settings file.
    Mailbox none;
    EXPECT_EQ(none.mailbox_settings_path().length, 0);
    EXPECT_TRUE(none.mailbox_settings_exchange(true, 0));
    EXPECT_FALSE(none.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX));
    EXPECT_EQ(text(none.error_text), "Failed to save the Mailbox \"\" configuration file \"\".");
}

} // namespace
