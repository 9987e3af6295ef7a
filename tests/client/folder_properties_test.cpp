// The Folder Properties engine: what each kind of folder lets the user
// change, the name check (also on a disabled field), the limits the Outbox
// and the Quarantine keep, and the sort mark toggled only when it changed.

#include "client/folder_properties.h"

#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "controls/tree/kx_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

class FolderPropertiesTest : public ::testing::Test {
protected:
    Mailbox mailbox;
    void SetUp() override
    {
        mailbox.folder_set(String::from_cstr("/tmp/ostrel-folder-properties"));
        mailbox.stock_folders_add();
        String name = String::from_cstr("Work");
        ASSERT_NE(mailbox.folder_add(name), nullptr);
    }
};

TEST_F(FolderPropertiesTest, WhatEachKindOfFolderAllowsAndKeeps)
{
    struct Row {
        int index;
        bool name_enabled, storage_enabled, limits_apply;
    };
    const std::vector<Row> rows = {
        {0, false, true, true}, {1, false, true, false}, {2, false, true, true}, {3, false, true, true},
        {4, false, true, true}, {5, false, true, false}, {6, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        MailboxControl& f = *mailbox.folders.at(r.index);
        f.max_age_used = 0;
        f.max_age = 90;
        FolderProperties p;
        folder_properties_load(p, f, nullptr);
        EXPECT_EQ(p.name_enabled, r.name_enabled);
        EXPECT_EQ(p.storage_enabled, r.storage_enabled);
        EXPECT_EQ(p.limits_apply, r.limits_apply);
        EXPECT_EQ(str(p.max_age), "90");
        const std::string before = str(f.name);
        p.name = String::from_cstr("Renamed");
        p.use_max_age = true;
        p.max_age = String::from_cstr(" 30 days");
        p.layout = 0;
        EXPECT_FALSE(folder_properties_save(p, f, nullptr));
        EXPECT_EQ(str(f.name), r.name_enabled ? "Renamed" : before);
        // The Outbox and the Quarantine keep their limits.
        EXPECT_EQ(f.max_age_used, r.limits_apply ? 1 : 0);
        EXPECT_EQ(f.max_age, r.limits_apply ? 30 : 90);
        EXPECT_EQ(f.layout, 0);
    }
    // A subfolder's storage is not the user's to change.
    String sub = String::from_cstr("Child");
    MailboxControl* child = mailbox.folders.at(6)->subfolder_add(sub, false);
    ASSERT_NE(child, nullptr);
    FolderProperties p;
    folder_properties_load(p, *child, nullptr);
    EXPECT_TRUE(p.name_enabled);
    EXPECT_FALSE(p.storage_enabled);
    const std::string dir = str(child->folder_absolute());
    EXPECT_FALSE(folder_properties_save(p, *child, nullptr));
    EXPECT_EQ(str(child->folder_absolute()), dir);
}

TEST_F(FolderPropertiesTest, TheNameCheckHoldsEvenWhenTheFieldIsDisabled)
{
    struct Row {
        const char* name;
        bool good;
    };
    for (const Row& r : std::vector<Row>{{"Work", true}, {"a/b", false}, {"a:b", false}, {"", false}, {"  ", false},
                                         {"what?", false}, {"Ünïcode 文件", true}}) {
        SCOPED_TRACE(r.name);
        FolderProperties p;
        p.name = String::from_cstr(r.name);
        p.name_enabled = false;
        const char* m = folder_properties_check(p);
        EXPECT_EQ(m == nullptr, r.good);
        if (m) {
            EXPECT_STREQ(m, "The folder name is not valid.");
        }
    }
}

TEST_F(FolderPropertiesTest, TheSortMarkIsToggledOnlyWhenItChanged)
{
    TreeControl tree;
    TreeControlBranch* b = tree.branch_add("Work", nullptr, 0);
    ASSERT_NE(b, nullptr);
    MailboxControl& f = *mailbox.folders.at(6);
    for (bool marked : {false, true}) {
        for (bool wanted : {false, true}) {
            b->flags = marked ? (b->flags | TREE_BRANCH_ALPHABETIZE) : (b->flags & ~TREE_BRANCH_ALPHABETIZE);
            FolderProperties p;
            folder_properties_load(p, f, b);
            EXPECT_EQ(p.sorted, marked);
            p.sorted = wanted;
            EXPECT_EQ(folder_properties_save(p, f, b), marked != wanted);
        }
    }
}

} // namespace
